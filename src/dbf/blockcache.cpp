#include "dbf/blockcache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "dbf/files.h"

namespace dbf {

namespace {

size_t gBudget = size_t{128} << 20;

constexpr uint32_t kMostAhead = 16;  // blocks read at once when reading goes forward (at most a chunk)

}  // namespace

void setRecordCacheBudget(size_t bytes) {
    gBudget = bytes;
}
size_t recordCacheBudget() {
    return gBudget;
}

struct BlockCache::Slot {
    BlockCache* owner = nullptr;
    uint64_t block = 0;
    uint32_t valid = 0;  // bytes of the block that are in the file
    bool used = false;   // read (or brought in) since the sweep last passed
};

// The blocks of one thread's caches. Their memory comes in chunks of 2 MB (one huge page where the
// system gives them, so that reading records all over a large table does not also miss the address
// translations), each given back as soon as none of its blocks is held.
//
// Free blocks are handed out from chunks already in memory before a chunk is mapped again: a chunk
// mapped anew costs a fault that clears 2 MB (and may wait for the system to gather a huge page),
// which a file opened for a moment after a large one was closed must not pay for one block.
struct BlockPool {
    static constexpr size_t kChunk = size_t{2} << 20;
    static constexpr uint32_t kPerChunk = kChunk / BlockCache::kBlock;

    std::vector<BlockCache::Slot> slots;
    std::vector<char*> chunks;  // null while given back
    std::vector<uint32_t> chunkUse;
    std::vector<std::vector<uint32_t>> chunkFree;  // free slots of each chunk in memory
    std::vector<uint32_t> roomy;                   // chunks in memory that may have free slots
    std::vector<bool> inRoomy;
    std::vector<uint32_t> idle;  // chunks given back, all of whose slots are free
    size_t inUse = 0;
    bool spare = false;  // one chunk with no block held stays, for the next file opened
    size_t hand = 0;

    ~BlockPool() {
        for (char* c : chunks)
            if (c) ::munmap(c, kChunk);
    }

    char* data(uint32_t s) const {
        return chunks[s / kPerChunk] + static_cast<size_t>(s % kPerChunk) * BlockCache::kBlock;
    }

    // A slot to fill: a free one, a new one while the budget allows, else the one the sweep finds
    // unused since it last passed.
    uint32_t take() {
        bool held = false;
        const uint32_t s = pick(held);
        if (held) return s;  // taken from another block: its chunk counts it already
        const uint32_t c = s / kPerChunk;
        if (chunkUse[c]++ == 0) spare = false;
        ++inUse;
        return s;
    }

    // Straight from the system (and back to it on release), aligned so that it can be one huge page.
    static char* mapChunk() {
        void* m = ::mmap(nullptr, 2 * kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        char* base = static_cast<char*>(m);
        char* aligned = base + (kChunk - reinterpret_cast<uintptr_t>(base) % kChunk) % kChunk;
        if (aligned > base) ::munmap(base, static_cast<size_t>(aligned - base));
        if (aligned + kChunk < base + 2 * kChunk)
            ::munmap(aligned + kChunk, static_cast<size_t>(base + 2 * kChunk - (aligned + kChunk)));
        ::madvise(aligned, kChunk, MADV_HUGEPAGE);
        return aligned;
    }

    // Chunk c is mapped (a new one or one given back before): all its slots free, lowest first.
    void mapped(uint32_t c) {
        chunks[c] = mapChunk();
        std::vector<uint32_t>& f = chunkFree[c];
        f.clear();
        for (uint32_t s = (c + 1) * kPerChunk; s > c * kPerChunk; --s) f.push_back(s - 1);
        if (!inRoomy[c]) {
            roomy.push_back(c);
            inRoomy[c] = true;
        }
    }

    uint32_t freeSlot() {
        for (;;) {
            while (!roomy.empty()) {
                const uint32_t c = roomy.back();
                std::vector<uint32_t>& f = chunkFree[c];
                if (chunks[c] && !f.empty()) {
                    const uint32_t s = f.back();
                    f.pop_back();
                    return s;
                }
                roomy.pop_back();
                inRoomy[c] = false;
            }
            if (!idle.empty()) {
                const uint32_t c = idle.back();
                idle.pop_back();
                mapped(c);
                continue;
            }
            const uint32_t c = static_cast<uint32_t>(chunks.size());
            slots.resize(slots.size() + kPerChunk);
            chunks.push_back(nullptr);
            chunkUse.push_back(0);
            chunkFree.emplace_back();
            inRoomy.push_back(false);
            try {
                mapped(c);
            } catch (...) {
                idle.push_back(c);
                throw;
            }
        }
    }

    uint32_t pick(bool& held) {
        const size_t budget = std::max<size_t>(kPerChunk, gBudget / BlockCache::kBlock);
        if (inUse < budget) return freeSlot();
        // At the budget, one held block goes; above it (the budget was lowered) more go, for good.
        for (size_t over = inUse - budget; over > 0; --over) release(unhook());
        const uint32_t s = unhook();
        slots[s].owner = nullptr;
        held = true;
        return s;
    }

    // The held block the sweep finds unused since it last passed, taken from its file.
    uint32_t unhook() {
        for (;;) {
            const uint32_t s = static_cast<uint32_t>(hand);
            hand = (hand + 1) % slots.size();
            BlockCache::Slot& slot = slots[s];
            if (!slot.owner) continue;  // free, or being filled by the load that took it
            if (slot.used) {
                slot.used = false;
                continue;
            }
            slot.owner->slots_[slot.block] = BlockCache::kNoSlot;
            return s;
        }
    }

    void trim(size_t keep) {
        while (inUse > keep) release(unhook());
        // A chunk that still holds blocks keeps its memory: the free blocks in it are handed back one by
        // one (runs of neighbours at once); they come back as zeros when taken again.
        for (uint32_t c = 0; c < chunks.size(); ++c) {
            if (!chunks[c] || chunkUse[c] == 0) continue;
            std::vector<uint32_t> free = chunkFree[c];
            std::sort(free.begin(), free.end());
            for (size_t i = 0; i < free.size();) {
                size_t j = i + 1;
                while (j < free.size() && free[j] == free[j - 1] + 1) ++j;
                ::madvise(data(free[i]), (j - i) * BlockCache::kBlock, MADV_DONTNEED);
                i = j;
            }
        }
    }

    // A slot no longer held; its chunk goes back once none of its blocks is held (but for one kept,
    // which spares a file opened for a moment the cost of a fresh chunk).
    void release(uint32_t s) {
        BlockCache::Slot& slot = slots[s];
        slot.owner = nullptr;
        slot.used = false;
        --inUse;
        const uint32_t c = s / kPerChunk;
        chunkFree[c].push_back(s);
        if (!inRoomy[c]) {
            roomy.push_back(c);
            inRoomy[c] = true;
        }
        if (--chunkUse[c] > 0) return;
        if (!spare) {
            spare = true;
            return;
        }
        ::munmap(chunks[c], kChunk);
        chunks[c] = nullptr;
        std::vector<uint32_t>().swap(chunkFree[c]);
        idle.push_back(c);
    }
};

namespace {

// Shared by the thread and its caches: a cache that outlives the thread (or is destroyed after the
// thread's own objects, at the end of the program) still has its pool.
std::shared_ptr<BlockPool> threadPool() {
    thread_local const std::shared_ptr<BlockPool> pool = std::make_shared<BlockPool>();
    return pool;
}

}  // namespace

size_t recordCacheBytes() {
    return threadPool()->inUse * BlockCache::kBlock;
}

void trimRecordCache(size_t bytes) {
    threadPool()->trim(bytes / BlockCache::kBlock);
}

BlockCache::BlockCache() : pool_(threadPool()) {}

BlockCache::~BlockCache() {
    clear();
}

bool BlockCache::read(const File& file, uint64_t off, char* out, size_t n) {
    BlockPool& p = *pool_;
    while (n) {
        const uint64_t block = off / kBlock;
        const size_t in = static_cast<size_t>(off % kBlock);
        const size_t take = std::min(n, kBlock - in);
        uint32_t s = slotOf(block);
        if (s == kNoSlot) s = load(file, block);
        Slot& slot = p.slots[s];
        if (in + take > slot.valid) return false;
        std::memcpy(out, p.data(s) + in, take);
        slot.used = true;
        off += take;
        out += take;
        n -= take;
    }
    return true;
}

uint32_t BlockCache::load(const File& file, uint64_t block) {
    BlockPool& p = *pool_;
    // Reading forward: more blocks at a time, as long as they are not here already.
    ahead_ = block == lastMiss_ + 1 ? std::min(ahead_ * 2, kMostAhead) : 1;
    uint32_t count = 1;
    while (count < ahead_ && slotOf(block + count) == kNoSlot) ++count;
    if (slots_.size() < block + count) slots_.resize(block + count, kNoSlot);
    uint32_t taken[kMostAhead];
    char* buffers[kMostAhead];
    for (uint32_t i = 0; i < count; ++i) {
        taken[i] = p.take();
        buffers[i] = p.data(taken[i]);
    }
    size_t got = 0;
    try {
        got = file.readBlocks(block * kBlock, buffers, count, kBlock);
    } catch (...) {
        for (uint32_t i = 0; i < count; ++i) p.release(taken[i]);
        throw;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const size_t start = static_cast<size_t>(i) * kBlock;
        const uint32_t valid = got > start ? static_cast<uint32_t>(std::min(got - start, kBlock)) : 0;
        if (i > 0 && valid == 0) {  // past the end of the file
            p.release(taken[i]);
            continue;
        }
        Slot& slot = p.slots[taken[i]];
        slot.owner = this;
        slot.block = block + i;
        slot.valid = valid;
        // Counted as used: a block read ahead is wanted soon, and must not be the first the sweep
        // gives back when the cache is full (it would be read again when its turn comes).
        slot.used = true;
        slots_[block + i] = taken[i];
    }
    lastMiss_ = block + count - 1;
    if (detail::blocksRead) detail::blocksRead(file.path(), block, count);
    return taken[0];
}

void BlockCache::wrote(uint64_t off, const char* data, size_t n) {
    BlockPool& p = *pool_;
    const uint64_t end = off + n;
    for (uint64_t block = off / kBlock; block * kBlock < end && block < slots_.size(); ++block) {
        const uint32_t s = slots_[block];
        if (s == kNoSlot) continue;
        Slot& slot = p.slots[s];
        const uint64_t base = block * kBlock;
        const size_t from = static_cast<size_t>(std::max(off, base) - base);
        const size_t to = static_cast<size_t>(std::min(end, base + kBlock) - base);
        if (from > slot.valid) {  // bytes in between that were never read: not known here
            slots_[block] = kNoSlot;
            p.release(s);
            continue;
        }
        std::memcpy(p.data(s) + from, data + (base + from - off), to - from);
        slot.valid = std::max<uint32_t>(slot.valid, static_cast<uint32_t>(to));
    }
}

void BlockCache::truncated(uint64_t size) {
    BlockPool& p = *pool_;
    for (uint64_t block = size / kBlock; block < slots_.size(); ++block) {
        const uint32_t s = slots_[block];
        if (s == kNoSlot) continue;
        const size_t keep = static_cast<size_t>(size - std::min(size, block * kBlock));
        if (keep == 0) {
            slots_[block] = kNoSlot;
            p.release(s);
        } else {
            p.slots[s].valid = std::min<uint32_t>(p.slots[s].valid, static_cast<uint32_t>(keep));
        }
    }
}

void BlockCache::clear() {
    BlockPool& p = *pool_;
    for (uint32_t& s : slots_)
        if (s != kNoSlot) {
            p.release(s);
            s = kNoSlot;
        }
    std::vector<uint32_t>().swap(slots_);
    lastMiss_ = ~uint64_t{0};
    ahead_ = 1;
}

}  // namespace dbf
