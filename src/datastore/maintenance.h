#pragma once
// Re-creation of the tables and rebuild of their indexes with the integrity pass.
//
// Re-creation brings every table to its current structure: the new table is written under its
// temporary stem beside the old one, every visible record appended (fields matched by name; the
// recipes' one-digit season becomes four digits), the copy counted, and only then the old table
// replaced by renaming. The old index is erased; the caller rebuilds the indexes right after.
//
// A temporary table left by an interrupted run is dealt with first:
// - the real table opens: the temporary one is an unfinished copy and is removed;
// - the real table is missing: the temporary one, when it opens, was complete (the real table is
//   removed only after its copy is complete) and becomes the table; otherwise it is removed;
// - the real table exists but cannot be read: both are kept as they are, the user is told, and the
//   table is left alone.
// A table that cannot be read is never erased: it is kept, reported, and the others go on.
//
// The index rebuild erases and builds every index file from its table, then recounts the usage
// counters of the catalogues, adds the catalogue entries that recipes and ingredients name, repairs
// coded recipe fields and removes duplicate and orphan cost-sheet lines. Names and codes are compared
// whole, upper-cased as the index keys are.

#include <string>

#include "datastore/store.h"

namespace datastore {

struct RunResult {
    bool refused = false;   // another re-creation or rebuild was running
    bool complete = false;  // every step ran to its end
    std::string stopped;    // what stopped or spoilt the run (UTF-8), when not complete
};

// UT_CREARDBF: re-creates the twenty tables of c.folder (closes every table first and leaves none open).
RunResult recreateTables(Context& c);

// UT_CREARCDX: rebuilds every index of c.folder and runs the integrity pass (leaves no table open).
RunResult rebuildIndexes(Context& c);

// The message that ends the index rebuild: the success text only after a complete run.
std::string rebuildEndText(const RunResult& r);

}  // namespace datastore
