#pragma once
// Deleting recipes with everything that hangs on them: their cost-sheet lines (ES), one use less on the
// counter of each catalogue entry they use (PL, IP, VA, AU, PU, DI), their weekly-menu (RS) and
// event-menu (RM) rows, and the recipe itself.
//
// A recipe is deleted whole or not at all: what deleting it changes in every table is worked out first
// and made as one set of row changes (datastore/rowchanges.h), which a failure undoes at once and a kill
// leaves for the next start to undo. The deleted rows are packed away (ES and RE) afterwards. Many
// recipes are deleted in batches, each one such set, so that a stop between two batches leaves every
// recipe either deleted with all it had or as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace dbf {
class Workspace;
}  // namespace dbf

namespace recipes {

// A deletion that could not be carried out. what() is the message for the user (UTF-8); it says whether
// the recipe is as it was.
class DeletionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Deletes the current recipe of RE with what depends on it (see the top of this file): each catalogue
// entry is found by its whole upper-cased name as its index stores it (not found: nothing changes; a
// counter never goes below 0); cost-sheet lines and menu rows by the recipe's code in any letter case.
// ES and RE are packed. Afterwards RE stands on the recipe that followed it in the current order, or on
// the last one when it was the last. Does nothing at the end of the table. Throws DeletionError.
class RecipeDeletion {
  public:
    explicit RecipeDeletion(dbf::Workspace& ws);
    void run();

    // What run() did, for the caller's refresh and for tests.
    int costLinesRemoved = 0;
    int countersLowered = 0;
    int menuRowsRemoved = 0;

  private:
    dbf::Workspace& ws_;
};

// Where a pass over the recipes stands: called once per recipe with the number of recipes done so far
// (the current one included), how many there are, and the current recipe's title as the progress text
// shows it.
using PassProgress = std::function<void(uint32_t done, uint32_t total, const std::string& title)>;

// The deletion of the selected recipes: how many were selected and deleted, and what the user is told
// when it did not delete them all (UTF-8; empty when it did).
struct BulkDeletion {
    int deleted = 0;
    int selected = 0;
    bool stopped = false;  // the user stopped it (the message is information)
    bool failed = false;   // a failure stopped it (the message is an error)
    std::string error;
};

// Deletes every selected recipe (RESELECC "X") in record order, as deleting each one alone does, and
// clears its flag; then packs ES and RE once. `stop` is asked between two batches: true stops there.
// Afterwards RE stands in its order on the recipe it stood on, or on the first surviving recipe after it
// in record order, or on the last recipe of its order.
BulkDeletion deleteSelected(dbf::Workspace& ws, const PassProgress& progress = {},
                            const std::function<bool()>& stop = {});

namespace detail {
// Tests only: recipes in each batch of a bulk deletion (0: the batches grow to about a quarter second).
inline int deletionBatch = 0;
}  // namespace detail

}  // namespace recipes
