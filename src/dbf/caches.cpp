/*
 * CacheLimits swaps in new record and leaf budgets and restores the saved ones when destroyed.
 * CacheMark records the bytes held when made. giveBack trims leaves first and gives up if that
 * refuses, then trims records, then calls malloc_trim.
 */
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

CacheMark::CacheMark() : records_(recordCacheBytes()), leaves_(cdx::leafCacheBytes()) {}

bool CacheMark::giveBack() const {
    if (!cdx::trimLeafCache(leaves_)) return false;
    trimRecordCache(records_);
    releaseFreeMemory();
    return true;
}

void releaseFreeMemory() {
    malloc_trim(0);
}

}  // namespace dbf
