#pragma once
// Deflate at level 9 on every core, in the manner of pigz: the input is cut into blocks that worker
// threads compress at once, each block primed with the 32 KB of input before it (so its matches reach
// back across the cut as one deflater's would) and ended on a byte boundary by an empty stored block
// (Z_SYNC_FLUSH); the last block ends the stream (Z_FINISH). Joined in their order the blocks are one
// valid raw deflate stream that any inflater reads, as a zip entry of method 8 holds it. The CRC-32 of
// the input is combined from the blocks' own.
//
// The thread that calls compress() reads the input and writes the output in order; only the
// compression runs on the workers, which live as long as the object (inside the operation that made
// it). At most two blocks per worker are in memory at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace datastore {

class ParallelDeflate {
  public:
    static constexpr size_t kDefaultBlock = 1u << 20;

    // `threads` 0: one per core. Blocks of `blockSize` bytes of input (at least 32 KB).
    explicit ParallelDeflate(unsigned threads = 0, size_t blockSize = kDefaultBlock);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    struct Totals {
        uint64_t in = 0;   // bytes read
        uint64_t out = 0;  // bytes written
        uint32_t crc = 0;  // CRC-32 of what was read
    };
    // Input: `read` fills up to n bytes and returns how many, 0 at the end. Output: `write` takes the
    // stream in order. `waiting` runs on the calling thread with the bytes read so far, after each block
    // written and while the next one is not ready (for progress and the interface's events). Whatever
    // these throw comes back to the caller once the workers have let go of the blocks.
    using Read = std::function<size_t(char* buffer, size_t n)>;
    using Write = std::function<void(const char* data, size_t n)>;
    using Waiting = std::function<void(uint64_t read)>;
    Totals compress(const Read& read, const Write& write, const Waiting& waiting = {});

    unsigned threads() const;

  private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
    size_t blockSize_;
};

}  // namespace datastore
