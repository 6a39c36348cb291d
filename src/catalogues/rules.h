#pragma once
// The rules every table screen shares, as plain functions over an open work area: reading and writing
// the edited fields of a row, the key check's verdict, where a deletion leaves the table, the search's
// seek, what a key pressed in a grid asks for, and the names a merge offers. No dialogs here: the
// screen functions (tablescreen.h) ask the user and call these.

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dbf/value.h"

class QKeyEvent;

namespace dbf {
class WorkArea;
}

namespace catalogue {

// Editor modes; also the key check's modes (4: a lookup from another form).
enum EditMode : int { kNew = 1, kModify = 2, kDuplicate = 3, kLookup = 4 };

// Field values of one row by field name (upper case), as the table stores them.
struct Row {
    std::map<std::string, dbf::Value> values;
    uint32_t recno = 0;  // the record it was read from (0: none)

    bool has(const std::string& field) const { return values.count(field) != 0; }
    // Character fields as text (Windows-1252 decoded, trailing blanks dropped); other kinds empty.
    QString text(const std::string& field) const;
    // The stored bytes of a character field, trailing blanks kept; empty when absent.
    std::string bytes(const std::string& field) const;
    double number(const std::string& field) const;
    void setText(const std::string& field, const QString& text);
    void set(const std::string& field, dbf::Value value) { values[field] = std::move(value); }
};

// The fields of the current row (all of the table's when `fields` is empty).
Row readRow(dbf::WorkArea& area, const std::vector<std::string>& fields = {});
// Assigns the row's fields to the current record (the caller commits).
void writeRow(dbf::WorkArea& area, const Row& row);

// The key check's verdict, before any question is asked.
enum class KeyVerdict {
    Accept,    // the name may be used (in a lookup: it names an entry)
    Required,  // empty name where one is required
    Exists,    // the name belongs to another entry
    Unknown,   // lookup of a name that no entry has
};
struct KeyResult {
    KeyVerdict verdict = KeyVerdict::Accept;
    uint32_t found = 0;  // the record holding the name, 0 when none
};
// Looks `value` up, without the blanks around it, upper-cased and padded to the name's width, in `order` (an
// index of the upper-cased name). `edited` is the record being edited in mode 2. The area is left as it was.
KeyResult checkKey(dbf::WorkArea& area, unsigned order, const QString& value, int width, int mode,
                   uint32_t edited);

// Deletes the current row and packs the table, then stands on the row that followed it in the current
// order, or on the last row when it was the last (at the end when the table is now empty). Packing
// renumbers the records, so the row is found again by its position in the order.
void deleteAndPack(dbf::WorkArea& area);
// Where deleteAndPack will stand, by position in the current order: the deleted row's position.
uint32_t positionAfterDelete(dbf::WorkArea& area);
// Stands on position `position` of the current order, or on the last row when there are fewer rows.
void standOn(dbf::WorkArea& area, uint32_t position);

// The search: the first row of the current order whose key begins with `text` (upper-cased, trailing
// blanks dropped; a date order takes the date as yyyymmdd). True when found; otherwise the area goes
// back where it was.
bool seekBeginning(dbf::WorkArea& area, const QString& text);

// The names of every row in the current order but the record `except`, trailing blanks dropped (the
// merge's list, without the entry being merged). The area is left as it was.
QStringList namesInOrder(dbf::WorkArea& area, const std::string& nameField, uint32_t except = 0);

// What a key pressed on a screen's grid (or a picker's) asks for.
struct KeyPress {
    int code = 0;  // Windows key code: 13 Enter, 27 Esc, 45 Insert, 46 Delete, 96-105 keypad digits
    QString text;  // the character the key produces, if any
};
KeyPress keyPressOf(const QKeyEvent* event);
// Keys the grid keeps for moving.
bool isMovingKey(const QKeyEvent* event);

enum class KeyAction { None, Modify, New, Delete, Close, Search, Accept };
struct KeyDecision {
    KeyAction action = KeyAction::None;
    QChar first;  // the search's first character
};
// The screen's grid: Enter modifies, Insert adds, Delete deletes, Esc closes, a key that produces a
// printable character opens the search with it upper-cased. Nothing else does anything.
KeyDecision decideScreenKey(const KeyPress& key);
// A picker's grid: Enter accepts, Esc closes, printable characters open the search.
KeyDecision decidePickerKey(const KeyPress& key);

}  // namespace catalogue
