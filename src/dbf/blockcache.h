#pragma once
// The records of open tables, read through blocks of the files held in memory: a walk or a seek reads a
// record with a copy from a block, not a system call, and a block comes in with one read (several
// neighbouring blocks at once when reading goes forward through a file).
//
// Blocks are copies, read with pread: a table that another program shortens while it is open cannot
// fault the program the way a mapping of the file would; what is no longer in the file is reported by
// read() returning false. Writes go to the file and to the cached copies at once (write-through), so a
// block never has to be written back and can be dropped at any time.
//
// All the files opened by one thread share one budget of blocks, given back least recently used first
// (a clock sweep), so a large table walked in random order keeps at most the budget in memory and an
// idle file's blocks go to the busy one. A cache is used only by the thread that made it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace dbf {

class File;
struct BlockPool;

// Bytes of blocks held by the files of one thread; tests lower it to make blocks come and go.
void setRecordCacheBudget(size_t bytes);
size_t recordCacheBudget();
// Bytes of blocks the files of this thread hold now.
size_t recordCacheBytes();
// Gives blocks back (in the order the sweep would) until at most `bytes` are held, and hands the memory
// of the blocks given back to the system, so that a large job leaves no more resident than it found.
void trimRecordCache(size_t bytes);

class BlockCache {
  public:
    static constexpr size_t kBlock = 4096;

    BlockCache();
    ~BlockCache();
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Copies n bytes at `off` of `file` to `out`; false (nothing copied) when they are not all in the file.
    bool read(const File& file, uint64_t off, char* out, size_t n);
    // `file` now holds `data` at `off`: copies of those bytes follow.
    void wrote(uint64_t off, const char* data, size_t n);
    // The file now ends at `size`: nothing past it is kept.
    void truncated(uint64_t size);
    // Drops every block (the file was replaced).
    void clear();
    // Whether the block holding byte `off` is here.
    bool holds(uint64_t off) const { return slotOf(off / kBlock) != kNoSlot; }

    struct Slot;  // a block of the shared budget (blockcache.cpp)

  private:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
    uint32_t slotOf(uint64_t block) const { return block < slots_.size() ? slots_[block] : kNoSlot; }
    uint32_t load(const File& file, uint64_t block);
    friend struct BlockPool;

    std::shared_ptr<BlockPool> pool_;
    std::vector<uint32_t> slots_;  // by block number: the slot holding it
    uint64_t lastMiss_ = ~uint64_t{0};
    uint32_t ahead_ = 1;  // blocks read at once while reading goes forward
};

namespace detail {
// Tests and benchmarks only: told of every read of blocks from a file into a cache (the first block's
// number and how many), so that they can count what a job reads.
inline std::function<void(const std::filesystem::path& file, uint64_t block, uint32_t count)> blocksRead;
}  // namespace detail

}  // namespace dbf
