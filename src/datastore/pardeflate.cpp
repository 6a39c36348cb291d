/*
 * Compresses a byte stream into one raw deflate stream by cutting it into blocks that a pool of
 * worker threads deflate at once, while the calling thread reads, submits and writes in order.
 * compress() reads one block ahead to learn which block is last, primes each block with the tail
 * of the one before, and keeps up to two blocks per worker submitted. The Pool's mutex guards the
 * queue, the ending flag and every block's done flag. Each worker's Deflater turns a Block's input
 * into output and a CRC, and compress() writes the front block once it is done and folds its CRC
 * into the total. On any exception the Pool takes back the queued blocks and waits for the busy
 * ones before the blocks are freed.
 */
#include "datastore/pardeflate.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dbf/error.h"

namespace datastore {

namespace {

// Also the smallest block size, so a full block always holds a whole window with which to prime
// the next one.
constexpr size_t kWindow = 32 * 1024;  // how far back a deflate match reaches
constexpr int kLevel = 9;
constexpr int kMemLevel = 8;  // zlib's default, as the archives always had

// One stretch of the stream, owned by compress()'s deque; a worker fills output, crc and error,
// then done is set under the pool's mutex.
struct Block {
    std::vector<char> dictionary;  // the input just before this block (empty for the first)
    std::vector<char> input;
    bool last = false;
    std::vector<char> output;
    uint32_t crc = 0;
    std::string error;  // zlib's complaint, when it had one
    bool done = false;
};

// One worker's deflater, made once and reset for every block.
class Deflater {
  public:
    // Negative window bits ask zlib for raw deflate with no header or trailer, so the blocks can
    // be joined; a failed init is thrown as bad_alloc, which serve() stores as the block's error.
    Deflater() {
        if (deflateInit2(&z_, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void run(Block& b) {
        // The CRC covers this block's input alone; compress() combines it with the running total
        // using the block's length.
        b.crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(b.input.data()), static_cast<uInt>(b.input.size())));
        // Reset drops the previous block's state and history, so the dictionary below is the only
        // history this block sees.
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
            // Blocks other than the last end with Z_SYNC_FLUSH, so they stop on a byte boundary
            // and the next block's bits can follow directly; only the last one is marked final by
            // Z_FINISH.
            const int rc = deflate(&z_, b.last ? Z_FINISH : Z_SYNC_FLUSH);
            written = b.output.size() - z_.avail_out;
            // A sync flush is complete when all input is taken and output room is still left over;
            // if avail_out reached 0 the flush may be unfinished, so the loop goes on with more
            // room.
            if (rc == Z_STREAM_END || (!b.last && rc == Z_OK && z_.avail_out > 0 && z_.avail_in == 0)) break;
            // Z_BUF_ERROR only means no progress for lack of room, which the growth below answers;
            // any other code is kept as the block's error.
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

// Shared by the workers and the calling thread; mutex guards queue, ending and the done flag of
// every submitted Block.
struct ParallelDeflate::Pool {
    std::mutex mutex;
    std::condition_variable work;  // a block is waiting, or the pool ends
    std::condition_variable done;  // a block is compressed
    std::deque<Block*> queue;
    bool ending = false;
    std::vector<std::thread> workers;

    explicit Pool(unsigned n) {
        for (unsigned i = 0; i < n; ++i) workers.emplace_back([this] { serve(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex);
            ending = true;
        }
        work.notify_all();
        for (std::thread& t : workers) t.join();
    }

    void serve() {
        std::unique_ptr<Deflater> deflater;
        for (;;) {
            Block* b = nullptr;
            {
                std::unique_lock lock(mutex);
                // Once ending is set, workers still take what is queued and return only when the
                // queue is empty.
                work.wait(lock, [this] { return ending || !queue.empty(); });
                if (queue.empty()) return;
                b = queue.front();
                queue.pop_front();
            }
            try {
                // The deflater is made on first use and kept for the thread's life, so zlib's
                // state is allocated once per worker, not once per block.
                if (!deflater) deflater = std::make_unique<Deflater>();
                deflater->run(*b);
            } catch (const std::exception& e) {
                b->error = dbf::errorText(e);
            }
            {
                // done is set under the mutex so that a waiter's predicate cannot miss it between
                // its check and its sleep.
                std::lock_guard lock(mutex);
                b->done = true;
            }
            done.notify_all();
        }
    }

    void submit(Block* b) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(b);
        }
        work.notify_one();
    }

    // Waits a little for `b`; whether it is done.
    bool wait(Block* b, std::chrono::milliseconds patience) {
        std::unique_lock lock(mutex);
        // Returns false when the patience runs out, so the caller can report progress between
        // waits.
        return done.wait_for(lock, patience, [b] { return b->done; });
    }

    // Takes back the blocks not yet begun and waits for those being compressed.
    void drain(std::deque<std::unique_ptr<Block>>& blocks) {
        std::unique_lock lock(mutex);
        for (const auto& b : blocks) {
            const auto it = std::find(queue.begin(), queue.end(), b.get());
            if (it != queue.end()) {
                // A block still queued will never be started, so it is marked done here; otherwise
                // the wait below would never end for it.
                queue.erase(it);
                b->done = true;
            }
        }
        // Blocks already taken by a worker are waited for, because the deque that owns them is
        // freed when the exception leaves compress().
        done.wait(lock, [&] {
            return std::all_of(blocks.begin(), blocks.end(), [](const auto& b) { return b->done; });
        });
    }
};

// 0 threads means one per core, and at least 1 when the core count is reported as 0; a smaller
// block size is raised to the window, e.g. 1000 becomes 32768.
ParallelDeflate::ParallelDeflate(unsigned threads, size_t blockSize)
    : pool_(std::make_unique<Pool>(threads ? threads : std::max(1u, std::thread::hardware_concurrency()))),
      blockSize_(std::max(blockSize, kWindow)) {}

ParallelDeflate::~ParallelDeflate() = default;

unsigned ParallelDeflate::threads() const {
    return static_cast<unsigned>(pool_->workers.size());
}

ParallelDeflate::Totals ParallelDeflate::compress(const Read& read, const Write& write,
                                                  const Waiting& waiting) {
    Totals totals;
    // Up to two blocks per worker are submitted ahead, e.g. 8 for 4 workers, so the workers stay
    // busy while the front block is written.
    const size_t inFlight = 2 * pool_->workers.size();
    std::deque<std::unique_ptr<Block>> blocks;  // submitted, in stream order
    auto readBlock = [&] {
        auto b = std::make_unique<Block>();
        b->input.resize(blockSize_);
        // read may return fewer bytes than asked, so it is called until the block is full or it
        // returns 0.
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
                // A short block ends the stream. Empty input gives an empty first block, which is
                // last and whose Z_FINISH makes a valid empty stream. With 1 MB blocks and exactly
                // 2 MB of input, block two is full but its look-ahead is empty, so block two is
                // last and the empty look-ahead is never submitted.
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
                // The worker gets a raw pointer; moving the unique_ptr into the deque next leaves
                // the Block itself where it is.
                pool_->submit(b.get());
                blocks.push_back(std::move(b));
            }
            // Output goes strictly in stream order: only the oldest submitted block is waited for,
            // even when later ones finish first.
            Block* front = blocks.front().get();
            while (!pool_->wait(front, std::chrono::milliseconds(40)))
                if (waiting) waiting(totals.in);
            // Thrown inside the try, so the catch below drains the pool before it reaches the
            // caller.
            if (!front->error.empty()) throw std::runtime_error("zlib: " + front->error);
            write(front->output.data(), front->output.size());
            totals.out += front->output.size();
            // crc32_combine appends the block's CRC as if its bytes followed those already
            // counted, so the result is the CRC of the whole input; 0 is the CRC of empty input.
            totals.crc = static_cast<uint32_t>(
                crc32_combine(totals.crc, front->crc, static_cast<z_off_t>(front->input.size())));
            blocks.pop_front();
            if (waiting) waiting(totals.in);
        }
    } catch (...) {
        pool_->drain(blocks);
        throw;
    }
    return totals;
}

}  // namespace datastore
