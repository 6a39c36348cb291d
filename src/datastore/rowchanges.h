#pragma once
// Changes to rows of several tables made as one: every row to delete and every field to set is listed in
// the record of work (journal.h, work "borrar") before the first of them is written, and the record goes
// only once every table they touch is committed. A failure on the way undoes what was done; a kill is
// undone by the next start, before anything else looks at the tables (undoInterruptedChanges).
//
// Undoing asks each row to be as it was: a deleted row is recalled; a field that holds what the change
// wrote gets back what it held before. A field that holds neither was changed since by someone else and
// is left as it is (and said). So undoing twice, or undoing changes that were never made, does nothing.
//
// Rows are named by their record numbers, which only a pack changes: the rows a change deletes are
// packed away (by its caller) after the record is gone, never while it is there. The record keeps every
// table's record count too, and a table whose count is not that any more (changed by another program
// between the kill and the start) is not touched by the undo.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/value.h"

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace datastore {

struct WorkState;

// Changes that could not be made. undone(): every row is as it was before them. recordLeft(): the record
// of the work is still in the data folder (it could not be removed, or the rows could not be put back):
// the next start undoes what it lists, and nothing may pack the tables before.
class ChangeFailure : public std::runtime_error {
  public:
    ChangeFailure(const std::string& text, bool undone, bool recordLeft)
        : std::runtime_error(text), undone_(undone), recordLeft_(recordLeft) {}
    bool undone() const { return undone_; }
    bool recordLeft() const { return recordLeft_; }

  private:
    bool undone_;
    bool recordLeft_;
};

class RowChanges {
  public:
    // `what` names the work for the message of the next start that undoes it after a kill ("El borrado
    // de la receta R1 «Pisto»"; one line, UTF-8).
    RowChanges(dbf::Workspace& ws, std::string what);

    // Deletes the row `recno` of the area `alias` (a row deleted already stays deleted).
    void deleteRow(const std::string& alias, uint32_t recno);
    // Sets a field of a row from `before` (what the row holds now) to `after`. A second change of the
    // same field keeps the first one's `before`; a change back to `before` is no change.
    void setField(const std::string& alias, uint32_t recno, const std::string& field,
                  const dbf::Value& before, const dbf::Value& after);
    // What a field will hold once the changes are made, when one of them sets it; nullptr otherwise.
    const dbf::Value* pending(const std::string& alias, uint32_t recno, const std::string& field) const;
    bool deletes(const std::string& alias, uint32_t recno) const;

    void setWhat(std::string what) { what_ = std::move(what); }

    bool empty() const { return size() == 0; }
    // How many rows are deleted and fields set.
    size_t size() const;
    // Bytes the record of the work takes with these changes.
    size_t recordBytes() const;

    // Makes the changes and commits every table they touch (each area back where it stood). Throws
    // ChangeFailure, having undone what it had done when it could.
    void apply();

    // The lines the record lists the changes in (the tables' record counts first).
    std::vector<std::string> lines() const;

  private:
    struct Set {
        dbf::Value before, after;
    };
    struct Table {
        dbf::WorkArea* area = nullptr;
        std::set<uint32_t> deletes;
        std::map<std::pair<uint32_t, std::string>, Set> sets;  // by record and field (upper case)
    };
    Table& table(const std::string& alias);
    const Table* find(const std::string& alias) const;
    bool undo() noexcept;

    dbf::Workspace& ws_;
    std::string what_;
    std::map<std::string, Table> tables_;  // by alias (upper case)
};

// At a start, the record of changes a kill interrupted: every change it lists is undone (tables opened
// without their indexes, which the repair then rebuilds).
struct UndoneChanges {
    std::vector<std::string> told;  // what was interrupted and what was done (UTF-8)
    bool wrote = false;             // a table was written: its index must be rebuilt
    bool unreadable = false;        // the record's changes could not be read: nothing was undone
};
UndoneChanges undoInterruptedChanges(const std::filesystem::path& folder, const WorkState& state);

// The work of a record of row changes as its messages name it: its own text ("el borrado de la receta R1
// «Pisto», con …"; `sentence`: "El borrado …"), or "un borrado de recetas" when that cannot be read.
std::string changesName(const WorkState& state, bool sentence);

// Why a record of row changes read from `folder` cannot be acted on (see recordProblem, journal.h):
// nothing when it can. It can when it is in the phase its work writes, names that work in one line of
// text, and lists changes that read as the work writes them: tables of the data present in `folder` as
// files, each with its record count before its changes, rows within that count, fields of that table
// with values of their type.
std::optional<std::string> changesProblem(const std::filesystem::path& folder, const WorkState& state);

}  // namespace datastore
