// The re-creation of a table in the program's own format, side by side on the cores (see tablecopy.h).
#include "datastore/tablecopy.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "datastore/internal.h"
#include "datastore/tablescan.h"
#include "datastore/workers.h"
#include "dbf/error.h"
#include "dbf/record_scan.h"

namespace datastore::detail {

namespace fs = std::filesystem;

namespace {

bool sameKindAndSize(const dbf::FieldDef& a, const dbf::FieldDef& b) {
    return a.type == b.type && a.width == b.width && a.decimals == b.decimals;
}

// The memos the records point to, ticked off block by block: a copy writes each memo once, in blocks
// of its own, one after another from the first block to the end of the file. The memo file is as a
// copy leaves it when the memos cover it that way: each block once, none left over.
class MemoCover {
  public:
    explicit MemoCover(const dbf::FptFile& memo) : memo_(memo), first_(firstBlock()), size_(memo.size()) {
        const uint64_t next = memo.nextFree();
        possible_ = memo.blockSize() == dbf::FptFile::kNewBlockSize && next >= first_ &&
                    next <= kMostBlocks && size_ == next * memo.blockSize();
        if (possible_) ticked_ = std::vector<std::atomic<uint64_t>>((next + 63) / 64);
    }

    bool possible() const { return possible_; }

    // One pointer of a record: a text memo, not empty, lying in blocks no other memo took. Throws
    // dbf::Error when it points outside the file.
    bool take(uint32_t block) {
        const dbf::FptFile::Head h = memo_.head(block, size_);
        if (h.type != 1 || h.length == 0) return false;
        const uint64_t end = block + memo_.blocksFor(h.length);
        if (end > memo_.nextFree()) return false;
        for (uint64_t b = block; b < end; ++b) {
            const uint64_t bit = uint64_t{1} << (b % 64);
            if (ticked_[b / 64].fetch_or(bit, std::memory_order_relaxed) & bit) return false;
        }
        count_.fetch_add(end - block, std::memory_order_relaxed);
        return true;
    }

    // Every block from the first to the end taken (each once, as take() made sure).
    bool whole() const { return count_.load() == memo_.nextFree() - first_; }

  private:
    // Larger memo files are copied rather than ticked off (the marks would take 32 MB).
    static constexpr uint64_t kMostBlocks = uint64_t{1} << 28;
    uint32_t firstBlock() const { return (512 + memo_.blockSize() - 1) / memo_.blockSize(); }

    const dbf::FptFile& memo_;
    uint64_t first_;
    uint64_t size_;  // the memo file's, which nothing writes while it is looked at
    bool possible_ = false;
    std::vector<std::atomic<uint64_t>> ticked_;
    std::atomic<uint64_t> count_{0};
};

struct NotAsCopied {};

}  // namespace

std::optional<RecordCopy> RecordCopy::plan(const dbf::DbfFile& from, const std::vector<dbf::FieldDef>& to,
                                           bool oneDigitSeason) {
    if (from.codePage() != dbf::CodePage::Ansi1252) return std::nullopt;
    if (from.otherFormat() || (from.memo() && from.memo()->isDbt())) return std::nullopt;
    RecordCopy plan;
    for (size_t i = 0; i < to.size(); ++i) {
        const int j = from.fieldIndex(to[i].name);
        if (j < 0) continue;  // a field the table did not have yet: blank
        const dbf::FieldDef& had = from.fields()[static_cast<size_t>(j)];
        const size_t source = static_cast<size_t>(j);
        if (sameKindAndSize(had, to[i])) {
            const How how = to[i].type == dbf::FieldType::Memo        ? How::Memo
                            : to[i].type == dbf::FieldType::Character ? How::Bytes
                                                                      : How::Field;
            plan.steps_.push_back({how, source, i});
        } else if (oneDigitSeason && to[i].name == "REEPOCA" && had.type == dbf::FieldType::Numeric &&
                   to[i].type == dbf::FieldType::Numeric) {
            plan.steps_.push_back({How::Season, source, i});
        } else {
            return std::nullopt;
        }
    }
    return plan;
}

bool RecordCopy::sameLayout(const dbf::DbfFile& from, const dbf::DbfFile& to) const {
    if (from.recordLength() != to.recordLength() || steps_.size() != to.fields().size()) return false;
    for (const Step& s : steps_)
        if (s.how == How::Season || from.fieldOffset(s.from) != to.fieldOffset(s.to)) return false;
    return true;
}

// The memos of a stretch of records, read at once when they lie close together in the memo file (as the
// program's appends and a copy leave them): one read for the stretch instead of two for each memo.
void RecordCopy::readMemos(const dbf::DbfFile& from, std::string_view records, std::string& span,
                           uint32_t& first) const {
    // Farther apart, they are read one by one: the blocks between would be read for nothing, and each
    // worker would hold them.
    constexpr uint64_t kMostSpan = 4u << 20;
    // Read past the last memo's head, for its text.
    constexpr uint64_t kAfterLast = 64u << 10;
    span.clear();
    const dbf::FptFile* memo = from.memo();
    if (!memo || memo->isDbt() || from.codePage() != dbf::CodePage::Ansi1252) return;
    uint32_t low = std::numeric_limits<uint32_t>::max(), high = 0;
    const size_t length = from.recordLength();
    for (size_t at = 0; at + length <= records.size(); at += length) {
        const std::string_view old = records.substr(at, length);
        if (old[0] == dbf::DbfFile::kDeleted) continue;
        for (const Step& s : steps_) {
            if (s.how != How::Memo) continue;
            try {
                if (const uint32_t block = from.memoBlock(s.from, old); block != 0) {
                    low = std::min(low, block);
                    high = std::max(high, block);
                }
            } catch (const dbf::Error&) {
                // the copy meets it again in its turn and stops there
            }
        }
    }
    if (high == 0 || uint64_t{high - low} * memo->blockSize() > kMostSpan) return;
    first = low;
    memo->readSpan(low, static_cast<size_t>(uint64_t{high - low} * memo->blockSize() + kAfterLast), span);
}

void RecordCopy::convert(const dbf::DbfFile& from, uint32_t first, uint32_t n, const dbf::DbfFile& to,
                         Stretch& out) const {
    const size_t inLength = from.recordLength(), outLength = to.recordLength();
    const uint32_t blockSize = to.memo() ? to.memo()->blockSize() : dbf::FptFile::kNewBlockSize;
    // The worker's own buffers, which keep their room from one stretch to the next (they go with the
    // workers' threads at the end of the copy).
    thread_local std::string in, blank, record, span, text;
    from.readRange(first, n, in);
    uint32_t spanFirst = 0;
    readMemos(from, in, span, spanFirst);
    to.blankRecord(blank);
    // A table of the structure's own layout: each record is taken whole, and only what is not as the copy
    // writes it is written anew.
    const bool whole = sameLayout(from, to);
    out.read = n;
    out.length = outLength;
    if (out.records.size() < static_cast<size_t>(n) * outLength)
        out.records.resize(static_cast<size_t>(n) * outLength);
    // A field written anew through the engine's encoding, in the record being made.
    const auto encode = [&](char* made, size_t field, const dbf::Value& v) {
        record.assign(made, outLength);
        to.encode(field, v, record);
        std::memcpy(made, record.data(), outLength);
    };
    for (uint32_t k = 0; k < n; ++k) {
        const std::string_view old(in.data() + static_cast<size_t>(k) * inLength, inLength);
        if (old[0] == dbf::DbfFile::kDeleted) continue;
        from.checkFlag(first + k, old);
        char* made = out.records.data() + static_cast<size_t>(out.count) * outLength;
        std::memcpy(made, whole ? old.data() : blank.data(), outLength);
        for (const Step& s : steps_) {
            const dbf::FieldDef& field = to.fields()[s.to];
            const size_t at = to.fieldOffset(s.to);
            switch (s.how) {
                case How::Bytes:
                case How::Field:
                    if (s.how == How::Bytes || from.holdsAsWritten(s.from, old)) {
                        if (!whole)
                            std::memcpy(made + at, old.data() + from.fieldOffset(s.from), field.width);
                    } else {
                        encode(made, s.to, dbf::convertValue(from.decode(s.from, old), field));
                    }
                    break;
                case How::Season:
                    encode(made, s.to, migratedSeason(std::get<double>(from.decode(s.from, old))));
                    break;
                case How::Memo: {
                    // the pointer is the writer's to set, once the memo's place in the new file is known
                    std::memcpy(made + at, blank.data() + at, field.width);
                    const uint32_t block = from.memoBlock(s.from, old);
                    if (block == 0) break;
                    std::optional<std::string_view> memo;
                    if (!span.empty()) memo = from.memo()->textIn(span, spanFirst, block);
                    if (!memo) {
                        text = from.readMemo(block);
                        memo = text;
                    }
                    if (memo->empty()) break;  // no memo: the pointer stays blank
                    out.pointers.push_back(
                        {out.count, s.to, static_cast<uint32_t>(out.memos.size() / blockSize)});
                    dbf::FptFile::formatMemo(out.memos, *memo, blockSize);
                    break;
                }
            }
        }
        ++out.count;
    }
}

bool alreadyAsCopied(const fs::path& path, const std::vector<dbf::FieldDef>& fields,
                     std::atomic<uint32_t>& done) {
    try {
        TableScan scan(path);
        const dbf::DbfFile& t = scan.table();
        if (!t.storedAs(fields)) return false;
        std::vector<size_t> memoFields;
        for (size_t i = 0; i < t.fields().size(); ++i)
            if (t.fields()[i].type == dbf::FieldType::Memo) memoFields.push_back(i);
        std::optional<MemoCover> cover;
        if (t.memo()) {
            cover.emplace(*t.memo());
            if (!cover->possible()) return false;
        }
        // Text is always as written: the other fields are looked at.
        std::vector<size_t> looked;
        for (size_t i = 0; i < t.fields().size(); ++i)
            if (t.fields()[i].type != dbf::FieldType::Character) looked.push_back(i);
        scan.run(
            [&](unsigned, uint32_t, std::string_view record) {
                if (record[0] != dbf::DbfFile::kActive) throw NotAsCopied{};
                for (const size_t i : looked)
                    if (!t.holdsAsWritten(i, record)) throw NotAsCopied{};
                for (const size_t i : memoFields)
                    if (const uint32_t block = t.memoBlock(i, record); block != 0 && !cover->take(block))
                        throw NotAsCopied{};
            },
            [&](uint64_t n) { done = static_cast<uint32_t>(n); });
        return !cover || cover->whole();
    } catch (const NotAsCopied&) {
        return false;
    } catch (const dbf::Error&) {
        return false;  // the copy meets it again and says what it is
    }
}

uint32_t copyRecords(const fs::path& fromPath, const fs::path& toPath, const RecordCopy& plan,
                     std::atomic<uint32_t>& done) {
    const dbf::DbfFile from = dbf::DbfFile::open(fromPath, false, dbf::File::Lock::Shared);
    dbf::DbfFile to = dbf::DbfFile::open(toPath, true, dbf::File::Lock::Exclusive);
    const uint32_t count = from.count();
    const uint32_t perStretch =
        std::max<uint32_t>(1, static_cast<uint32_t>(dbf::kChunkBytes / from.recordLength()));
    const uint32_t stretches = count == 0 ? 0 : (count - 1) / perStretch + 1;
    uint32_t copied = 0;
    {
        Workers workers(std::min(std::max(1u, std::thread::hardware_concurrency()), std::max(1u, stretches)));
        // Stretches converted ahead of the one being written: enough to keep every worker busy, few
        // enough that what waits stays small.
        const size_t ahead = 2 * size_t{workers.size()};
        std::deque<std::pair<Workers::Ticket, std::shared_ptr<RecordCopy::Stretch>>> pending;
        // Stretches written go back to be filled again, with the room they have.
        std::vector<std::shared_ptr<RecordCopy::Stretch>> spare;
        uint32_t next = 0;
        const auto start = [&] {
            const uint32_t first = next * perStretch + 1;
            const uint32_t n = std::min(perStretch, count - first + 1);
            std::shared_ptr<RecordCopy::Stretch> out;
            if (spare.empty()) {
                out = std::make_shared<RecordCopy::Stretch>();
            } else {
                out = std::move(spare.back());
                spare.pop_back();
            }
            pending.emplace_back(
                workers.add([&plan, &from, &to, first, n, out] { plan.convert(from, first, n, to, *out); }),
                out);
            ++next;
        };
        // The disk starts on what is written while the rest is converted: the stretches written so far,
        // page by page, never the page the next one goes on.
        dbf::DbfFile::Written started;
        std::string record;
        for (; next < stretches && pending.size() < ahead;) start();
        while (!pending.empty()) {
            auto [ticket, out] = std::move(pending.front());
            pending.pop_front();
            workers.wait(ticket);
            if (next < stretches) start();
            if (!out->memos.empty()) {
                const uint32_t base = to.memo()->writeBlocks(out->memos);
                const size_t length = to.recordLength();
                for (const RecordCopy::Stretch::MemoAt& m : out->pointers) {
                    record.assign(out->records, m.record * length, length);
                    to.setMemoBlock(m.field, base + m.block, record);
                    out->records.replace(m.record * length, length, record);
                }
            }
            to.appendRecords(out->written(), out->count);
            to.startWriteback(started);
            copied += out->count;
            done += out->read;
            out->memos.clear();
            out->pointers.clear();
            out->count = out->read = 0;
            spare.push_back(std::move(out));
        }
    }
    to.writeHeader(false);
    to.sync();
    return copied;
}

}  // namespace datastore::detail
