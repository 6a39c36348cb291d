#pragma once
// The memory the engine keeps for speed, for all the files one thread has open: copies of table
// blocks (blockcache.h) and decoded index leaves (cdx_store.h). Both fill as files are read, up to a
// budget each, and give back their least recently used first.

#include <cstddef>

namespace dbf {

// Other budgets for the life of the object; the ones before are put back after it. A job that reads
// each table through once (the index rebuild) gains nothing from more than a small working set. With
// GiveBack, the record blocks beyond those held when it began are also handed back to the system at its
// end, so that a job that reads much once (a change carried into many rows) leaves the caches as it
// found them, not full.
class CacheLimits {
  public:
    enum AtEnd { Keep, GiveBack };
    CacheLimits(size_t recordBytes, size_t indexBytes, AtEnd atEnd = Keep);
    ~CacheLimits();
    CacheLimits(const CacheLimits&) = delete;
    CacheLimits& operator=(const CacheLimits&) = delete;

  private:
    size_t records_, index_, held_;
    AtEnd atEnd_;
};

// Hands memory the program has freed back to the system, which the allocator would otherwise keep
// for later (after a large job, so that it does not stay resident).
void releaseFreeMemory();

}  // namespace dbf
