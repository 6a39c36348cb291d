#pragma once
// The integrity pass of the index rebuild (maintenance.h), run once every index file is new.

#include "datastore/maintenance.h"
#include "datastore/store.h"

namespace datastore::detail {

// Recounts, repairs and removes as maintenance.h says, gathering into `r` what it found (r.findings),
// what stopped it and whether the whole rebuild is complete. Leaves no table open.
void checkIntegrity(Context& c, RunResult& r);

}  // namespace datastore::detail
