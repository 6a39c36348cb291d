#pragma once
// The memory the engine keeps for speed, for all the files one thread has open: copies of table
// blocks (blockcache.h) and decoded index leaves (cdx_store.h). Both fill as files are read, up to a
// budget each, and give back their least recently used first.

#include <cstddef>

namespace dbf {

// Other budgets for the life of the object; the ones before are put back after it. A job that reads
// each table through once (the index rebuild) gains nothing from more than a small working set.
class CacheLimits {
  public:
    CacheLimits(size_t recordBytes, size_t indexBytes);
    ~CacheLimits();
    CacheLimits(const CacheLimits&) = delete;
    CacheLimits& operator=(const CacheLimits&) = delete;

  private:
    size_t records_, index_;
};

// What the caches hold when it is made; giveBack() trims them to that again and hands the memory freed
// back to the system: what one large job read (an import, a run of price changes) does not stay.
class CacheMark {
  public:
    CacheMark();
    // False, giving back nothing, when called from inside an index operation (a progress report).
    bool giveBack() const;

  private:
    size_t records_, leaves_;
};

// Hands memory the program has freed back to the system, which the allocator would otherwise keep
// for later (after a large job, so that it does not stay resident).
void releaseFreeMemory();

}  // namespace dbf
