/*
 * Reads every stored record of one table on several worker threads and hands each one to `visit`.
 * The records 1..count are cut into `stretches_` nearly equal ranges, one `Workers` job each. Each
 * job reads its range in chunks through the shared read-only handle and converts the text to
 * Windows-1252 when the table is stored in another code page. The calling thread waits for the
 * jobs in order, passing the shared `done` counter to `waiting`. A failure raises `stop` so the
 * other jobs end early, and the first failure is rethrown once every job has ended.
 */
#include "datastore/tablescan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "datastore/workers.h"
#include "dbf/record_scan.h"

namespace datastore::detail {

TableScan::TableScan(const std::filesystem::path& table)
    : table_(dbf::DbfFile::open(table, false, dbf::File::Lock::None)),
      stretches_(scanStretches ? scanStretches : std::max(1u, std::thread::hardware_concurrency())) {}

void TableScan::run(const Visit& visit, const std::function<void(uint64_t)>& waiting) {
    const uint32_t count = table_.count();
    const uint32_t length = table_.recordLength();
    // A chunk holds as many whole records as fit in `kChunkBytes`, but never fewer than one, so a
    // record longer than a chunk is still read one at a time.
    const uint32_t perChunk = std::max<uint32_t>(1, static_cast<uint32_t>(dbf::kChunkBytes / length));
    const bool asStored = table_.codePage() == dbf::CodePage::Ansi1252;
    std::atomic<uint64_t> done{0};
    std::atomic<bool> stop{false};
    Workers workers(stretches_);
    std::vector<Workers::Ticket> tickets;
    for (unsigned s = 0; s < stretches_; ++s) {
        // Example: 10 records in 3 stretches give 1..3, 4..6 and 7..10. With fewer records than
        // stretches, some stretches get from > to and read nothing.
        const uint32_t from = static_cast<uint32_t>(uint64_t(count) * s / stretches_) + 1;
        const uint32_t to = static_cast<uint32_t>(uint64_t(count) * (s + 1) / stretches_);
        tickets.push_back(workers.add([&, s, from, to] {
            std::string chunk, record;
            try {
                for (uint32_t first = from; first <= to && !stop; first += perChunk) {
                    const uint32_t n = std::min(perChunk, to - first + 1);
                    table_.readRange(first, n, chunk);
                    for (uint32_t i = 0; i < n; ++i) {
                        std::string_view rec(chunk.data() + size_t(i) * length, length);
                        if (!asStored) {
                            record.assign(rec);
                            table_.textToAnsi(record);
                            rec = record;
                        }
                        visit(s, first + i, rec);
                    }
                    done += n;
                }
            } catch (...) {
                stop = true;  // the other stretches end at their next chunk, not at their end
                throw;
            }
        }));
    }
    std::exception_ptr failure;
    // Every ticket is waited for even after a failure. The jobs capture `done`, `stop` and `visit`
    // by reference, so none may still be running when run() returns. Only the first failure is
    // kept.
    for (const Workers::Ticket t : tickets) {
        try {
            workers.wait(t, [&] { waiting(done.load()); });
        } catch (...) {
            stop = true;
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    // One last call, so the final count is reported even when the jobs ended between polls.
    waiting(done.load());
}

}  // namespace datastore::detail
