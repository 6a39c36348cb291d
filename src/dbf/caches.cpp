#include "dbf/caches.h"

#include <malloc.h>

#include "dbf/blockcache.h"
#include "dbf/cdx_store.h"

namespace dbf {

CacheLimits::CacheLimits(size_t recordBytes, size_t indexBytes)
    : records_(recordCacheBudget()), index_(cdx::leafCacheBudget()) {
    setRecordCacheBudget(recordBytes);
    cdx::setLeafCacheBudget(indexBytes);
}

CacheLimits::~CacheLimits() {
    setRecordCacheBudget(records_);
    cdx::setLeafCacheBudget(index_);
}

void releaseFreeMemory() {
    malloc_trim(0);
}

void largeBlocksFromTheSystem() {
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
}

}  // namespace dbf
