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

// Both runs gather what they have to tell instead of telling it as they go: what they created or
// recovered, what they could not do, and what the integrity pass changed. The caller shows it once, when
// the work is over (closingText, and the list of findings). Only the questions are asked on the way, each
// kind once, its answer applied to every case. Before any of it the folder is checked (folderProblem):
// a folder that cannot be worked on stops the run with that one message.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "datastore/store.h"

namespace datastore {

// What the integrity pass changed, by kind: a heading, how many cases, and the first cases (the log file
// in the data folder holds every one of them).
struct Findings {
    struct Kind {
        std::string heading;
        uint64_t count = 0;
        std::vector<std::string> cases;  // at most kListed
    };
    static constexpr size_t kListed = 500;

    std::vector<Kind> kinds;
    std::filesystem::path log;  // the file holding the whole list; empty when it could not be written

    bool empty() const { return kinds.empty(); }
    // The list as one text (UTF-8, lines separated by "\n"): each heading with its cases, and where the
    // whole list is when not every case is shown.
    std::string text() const;
};

// The name of the integrity pass's log file in the data folder.
inline constexpr const char* kFindingsLog = "integridad.log";

struct RunResult {
    bool refused = false;               // another re-creation or rebuild was running
    bool blocked = false;               // the folder could not be worked on (folderProblem): nothing was done
    bool complete = false;              // every step ran to its end
    std::string stopped;                // what stopped or spoilt the run, in short (UTF-8), when not complete
    std::vector<std::string> problems;  // what could not be done, each as the user is told it
    std::vector<std::string> done;      // what was done besides the run's own work (a recovery)
    std::vector<std::string> created;   // tables created because they were missing ("dietas.dbf")
    bool dropped = false;               // records of a table cut short were dropped (recovery.h)
    Findings findings;                  // the integrity pass's changes
};

// UT_CREARDBF: re-creates the twenty tables of c.folder (closes every table first and leaves none open).
RunResult recreateTables(Context& c);

// UT_CREARCDX: rebuilds every index of c.folder and runs the integrity pass (leaves no table open).
RunResult rebuildIndexes(Context& c);

// The message that ends the index rebuild: the success text only after a complete run.
std::string rebuildEndText(const RunResult& r);

// The one message that ends a re-creation (may be empty: none ran) and the index rebuild after it: what
// was created or recovered and why the repair ran (reasons), how the rebuild ended, and what could not be
// done. The integrity pass's findings are not in it (Findings::text).
std::string closingText(const RunResult& recreation, const RunResult& rebuild,
                        const std::vector<std::string>& reasons, const std::filesystem::path& folder);

}  // namespace datastore
