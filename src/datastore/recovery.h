#pragma once
// What a start does before anything else looks at the data folder: work that stopped half way is
// finished or undone, and tables whose header does not count what their file holds are mended.
//
// - The record of work (journal.h): a restore or an import killed before it began to put files in
//   place leaves the data as it was, and its work folder goes; killed while it put them in place, it is
//   finished (every new file was complete and flushed before the first one moved). A re-creation or an
//   index rebuild that was interrupted is run again.
// - What interrupted work left without a record (an earlier version of the program kept none): work
//   folders of a restore or an import, and the copy a pack writes beside its table (the table is as it
//   was while the copy is there).
// - A table whose file holds whole records past the count of its header (a writer killed after its
//   records and before its header) keeps them: the count is mended. A table cut short inside a record
//   keeps its whole records; a copy of the file as it was is kept beside it first, and the records
//   dropped are named.
// Each of these is said once. Whatever changed a table asks for the re-creation and the index rebuild,
// which the caller runs next (their closing message carries what was said here).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datastore/schema.h"

namespace datastore {

struct Recovery {
    std::vector<std::string> told;  // what was interrupted and what was done, each once (UTF-8)
    bool repair = false;            // the re-creation and the index rebuild must run now
    bool restored = false;          // a restore was finished: what follows a restore is due
    bool stopped = false;           // something could not be resolved (told): nothing may work on the folder
    bool dropped = false;           // records of a table cut short were dropped
};

// Before anything else at a start (every table closed). A folder that another copy of the program is
// working on is left alone.
Recovery finishInterruptedWork(const std::filesystem::path& folder);

// Mends one table of the folder as the start does (whole records past the count kept, a table cut
// inside a record cut to its whole records with a copy of it kept): what was done, said as the user is
// told it; nothing when the table needed nothing (or could not be looked at: its opening says why).
struct Mending {
    std::string told;
    bool dropped = false;  // records were dropped (the table was cut short)
};
std::optional<Mending> mendTable(const std::filesystem::path& folder, const schema::TableDef& t);

// Whether recipes were dropped from a recipe table cut short since the last call (by this start or by
// the re-creation and rebuild): the integrity pass then deletes no cost-sheet line without asking, as a
// line of a dropped recipe would look like a line of no recipe.
bool takeDroppedRecipes();
// Whether records of any table cut short were dropped since the last call: the message that ends the
// repair then says what was done without calling it a success.
bool takeDroppedData();

}  // namespace datastore
