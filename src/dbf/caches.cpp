#include "dbf/caches.h"

#include <malloc.h>

#include "dbf/blockcache.h"
#include "dbf/cdx_store.h"

namespace dbf {

CacheLimits::CacheLimits(size_t recordBytes, size_t indexBytes, AtEnd atEnd)
    : records_(recordCacheBudget()),
      index_(cdx::leafCacheBudget()),
      held_(recordCacheBytes()),
      atEnd_(atEnd) {
    setRecordCacheBudget(recordBytes);
    cdx::setLeafCacheBudget(indexBytes);
}

CacheLimits::~CacheLimits() {
    setRecordCacheBudget(records_);
    cdx::setLeafCacheBudget(index_);
    if (atEnd_ == GiveBack) trimRecordCache(held_);
}

void releaseFreeMemory() {
    malloc_trim(0);
}

}  // namespace dbf
