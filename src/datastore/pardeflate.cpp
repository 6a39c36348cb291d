#include "datastore/pardeflate.h"

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace datastore {

namespace {

constexpr size_t kWindow = 32 * 1024;  // how far back a deflate match reaches
constexpr int kLevel = 9;
constexpr int kMemLevel = 8;  // zlib's default, as the archives always had

struct Block {
    std::vector<char> dictionary;  // the input just before this block (empty for the first)
    std::vector<char> input;
    bool last = false;
    std::vector<char> output;
    uint32_t crc = 0;
    std::string error;  // zlib's complaint, when it had one
};

// One worker's deflater, made once and reset for every block.
class Deflater {
  public:
    Deflater() {
        if (deflateInit2(&z_, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void run(Block& b) {
        b.crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(b.input.data()), static_cast<uInt>(b.input.size())));
        deflateReset(&z_);
        if (!b.dictionary.empty() &&
            deflateSetDictionary(&z_, reinterpret_cast<const Bytef*>(b.dictionary.data()),
                                 static_cast<uInt>(b.dictionary.size())) != Z_OK) {
            b.error = "deflateSetDictionary";
            return;
        }
        // The bound of one deflate call, and room for the empty stored block of the flush.
        b.output.resize(deflateBound(&z_, static_cast<uLong>(b.input.size())) + 16);
        z_.next_in = reinterpret_cast<Bytef*>(b.input.data());
        z_.avail_in = static_cast<uInt>(b.input.size());
        size_t written = 0;
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(b.output.data() + written);
            z_.avail_out = static_cast<uInt>(b.output.size() - written);
            const int rc = deflate(&z_, b.last ? Z_FINISH : Z_SYNC_FLUSH);
            written = b.output.size() - z_.avail_out;
            if (rc == Z_STREAM_END || (!b.last && rc == Z_OK && z_.avail_out > 0 && z_.avail_in == 0)) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                b.error = z_.msg ? z_.msg : "deflate";
                return;
            }
            b.output.resize(b.output.size() * 2);  // never expected: the bound is a bound
        }
        b.output.resize(written);
    }

  private:
    z_stream z_{};
};

}  // namespace

ParallelDeflate::ParallelDeflate(unsigned threads, size_t blockSize)
    : workers_(threads), blockSize_(std::max(blockSize, kWindow)) {}

ParallelDeflate::~ParallelDeflate() = default;

ParallelDeflate::Totals ParallelDeflate::compress(const Read& read, const Write& write,
                                                  const Waiting& waiting) {
    Totals totals;
    const size_t inFlight = 2 * workers_.size();
    struct Submitted {
        std::unique_ptr<Block> block;
        Workers::Ticket ticket;
    };
    std::deque<Submitted> blocks;  // in stream order
    auto readBlock = [&] {
        auto b = std::make_unique<Block>();
        b->input.resize(blockSize_);
        size_t got = 0;
        while (got < blockSize_) {
            const size_t n = read(b->input.data() + got, blockSize_ - got);
            if (n == 0) break;
            got += n;
        }
        b->input.resize(got);
        totals.in += got;
        return b;
    };
    try {
        // One block is read ahead, so that the one before it knows whether it ends the stream.
        std::unique_ptr<Block> next = readBlock();
        bool ended = false;
        while (!ended || !blocks.empty()) {
            while (!ended && blocks.size() < inFlight) {
                std::unique_ptr<Block> b = std::move(next);
                if (b->input.size() == blockSize_) {
                    next = readBlock();
                    b->last = next->input.empty();
                } else {
                    b->last = true;
                }
                if (b->last) ended = true;
                if (!ended) {
                    // The next block is primed with the end of this one.
                    const size_t keep = std::min(kWindow, b->input.size());
                    next->dictionary.assign(b->input.end() - static_cast<std::ptrdiff_t>(keep),
                                            b->input.end());
                }
                Block* job = b.get();
                const Workers::Ticket t = workers_.add([job] {
                    // One deflater a worker, made once and reset for every block.
                    thread_local Deflater deflater;
                    deflater.run(*job);
                });
                blocks.push_back({std::move(b), t});
            }
            Submitted& front = blocks.front();
            workers_.wait(front.ticket, [&] {
                if (waiting) waiting(totals.in);
            });
            const Block& b = *front.block;
            if (!b.error.empty()) throw std::runtime_error("zlib: " + b.error);
            write(b.output.data(), b.output.size());
            totals.out += b.output.size();
            totals.crc =
                static_cast<uint32_t>(crc32_combine(totals.crc, b.crc, static_cast<z_off_t>(b.input.size())));
            blocks.pop_front();
            if (waiting) waiting(totals.in);
        }
    } catch (...) {
        // The blocks go only once no worker holds them.
        workers_.abandon();
        throw;
    }
    return totals;
}

}  // namespace datastore
