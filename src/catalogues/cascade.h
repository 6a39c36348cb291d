#pragma once
// Changes that reach several tables at once (a rename carried into the recipes, a merge, a deletion
// with its cascade, a counter moved from one row to another) are planned first and written together
// by one Cascade. Planning only reads: when it fails nothing has changed. Writing goes step by step in
// the order planned and commits every table it touched; when a write fails the steps not reached
// leave their rows as they were, and the one error that comes back says how far it got.
//
// Rows are compared the way the catalogues link them: names without trailing blanks, upper-cased
// with the Windows-1252 capitals.

#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dbf/value.h"
#include "dbf/workarea.h"

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace catalogue {

// Text without its trailing blanks.
std::string rtrim(std::string_view text);
// Text without its leading and trailing blanks: a name as it is compared and stored.
std::string trimmed(std::string_view text);
// Two names are the same entry: trailing blanks dropped, upper-cased.
bool sameName(std::string_view a, std::string_view b);
// Text cut or filled with blanks to `width` bytes (a field's stored form, a whole-name key).
std::string padded(std::string_view text, size_t width);

// A failed cascade, with a text for the user.
class CascadeError : public std::runtime_error {
  public:
    CascadeError(const QString& text, size_t done, size_t total);
    const QString& text() const { return text_; }
    size_t done() const { return done_; }    // steps written before the failure
    size_t total() const { return total_; }  // steps planned
    // The table field whose value the change could not store (a number too large for it); empty when
    // the failure is not about one value.
    const std::string& field() const { return field_; }
    void setField(std::string field) { field_ = std::move(field); }

  private:
    QString text_;
    size_t done_;
    size_t total_;
    std::string field_;
};

using FieldValues = std::vector<std::pair<std::string, dbf::Value>>;

using dbf::KeepPlace;

// The workspace's current table, made current again at the end of the scope.
class KeepCurrent {
  public:
    explicit KeepCurrent(dbf::Workspace& ws);
    ~KeepCurrent();
    KeepCurrent(const KeepCurrent&) = delete;
    KeepCurrent& operator=(const KeepCurrent&) = delete;

  private:
    dbf::Workspace& ws_;
    std::string alias_;
};

class Cascade {
  public:
    explicit Cascade(dbf::Workspace& ws) : ws_(ws) {}
    dbf::Workspace& workspace() const { return ws_; }

    // Plans a pass over every visible row of `alias` (record order): `change` looks at the row as it is
    // now and returns the fields to write (empty: the row stays). Throws CascadeError when the table
    // cannot be read; nothing is written then.
    using RowChange = std::function<FieldValues(dbf::WorkArea&)>;
    Cascade& rewrite(const std::string& alias, const RowChange& change);
    // Writes fields of one record.
    Cascade& put(const std::string& alias, uint32_t recno, FieldValues values);
    // Deletes one record.
    Cascade& remove(const std::string& alias, uint32_t recno);
    // Packs the table (after its deletions).
    Cascade& pack(const std::string& alias);

    size_t size() const { return steps_.size(); }
    // Row writes planned for `alias` (what a test or a message may want to know).
    size_t writesTo(const std::string& alias) const;

    // Writes every step in order and commits the tables touched. Tables that were not packed are put
    // back on their order and record (the current table stays current). Throws CascadeError.
    void apply();

  private:
    enum class Kind { Put, Remove, Pack };
    struct Step {
        Kind kind;
        std::string alias;
        uint32_t recno = 0;
        FieldValues values;
    };
    dbf::Workspace& ws_;
    std::vector<Step> steps_;
};

}  // namespace catalogue
