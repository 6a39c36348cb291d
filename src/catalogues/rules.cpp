/*
 * Implements the shared table-screen rules as plain functions over a dbf work area. Row keeps raw
 * field values and decodes or encodes Windows-1252 text on access. checkKey, seekBeginning and
 * namesInOrder use a KeepPlace guard so the area returns to its place unless the guard is
 * released. The deletion helpers note the row's position before deleting and packing, then stand
 * on that position again. Qt key events are reduced to a KeyPress of Windows key codes, which the
 * two decide functions map to screen or picker actions.
 */
#include "catalogues/rules.h"

#include <QKeyEvent>

#include "catalogues/cascade.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "shell/codec.h"

namespace catalogue {

// --- rows -----------------------------------------------------------------------------------------

QString Row::text(const std::string& field) const {
    auto it = values.find(field);
    // An absent field, or one holding a non-string value, reads as empty text; otherwise trailing
    // blanks are dropped before decoding.
    if (it == values.end() || !std::holds_alternative<std::string>(it->second)) return {};
    return codec::fromAnsi(rtrim(std::get<std::string>(it->second)));
}

std::string Row::bytes(const std::string& field) const {
    auto it = values.find(field);
    if (it == values.end() || !std::holds_alternative<std::string>(it->second)) return {};
    return std::get<std::string>(it->second);
}

double Row::number(const std::string& field) const {
    auto it = values.find(field);
    // An absent field, or one holding a non-number value, reads as 0.
    if (it == values.end() || !std::holds_alternative<double>(it->second)) return 0;
    return std::get<double>(it->second);
}

void Row::setText(const std::string& field, const QString& text) {
    values[field] = codec::toAnsi(text);
}

Row readRow(dbf::WorkArea& area, const std::vector<std::string>& fields) {
    Row row;
    // A row read at the end of the table names no record (recno 0).
    row.recno = area.eof() ? 0 : area.recNo();
    // An empty field list means every field of the table's structure.
    if (fields.empty()) {
        for (const dbf::FieldDef& f : area.structure()) row.values[f.name] = area.get(f.name);
    } else {
        for (const std::string& f : fields) row.values[f] = area.get(f);
    }
    return row;
}

void writeRow(dbf::WorkArea& area, const Row& row) {
    // Fields are put in the map's key order, and nothing is committed here.
    for (const auto& [field, value] : row.values) area.put(field, value);
}

// --- key check ------------------------------------------------------------------------------------

KeyResult checkKey(dbf::WorkArea& area, unsigned order, const QString& value, int width, int mode,
                   uint32_t edited) {
    // Blanks around a name are not part of it: " Al horno" is "Al horno".
    std::string name = trimmed(codec::toAnsi(value));
    // An empty name is allowed only in a lookup, where it is accepted with no record found; every
    // other mode reports it as required.
    if (name.empty()) return {mode == kLookup ? KeyVerdict::Accept : KeyVerdict::Required, 0};
    // The guard returns the area to its former place when the function returns, whichever branch
    // returns.
    KeepPlace keep(area);
    area.setOrder(order);
    // The whole name: blanks to the field's width, so that "Ana" does not find "Anabel".
    name.resize(static_cast<size_t>(std::max<int>(width, 0)), ' ');
    // Upper-cased because the order indexes the upper-cased name.
    const bool found = area.seek(dbf::upper1252(name));
    const uint32_t recno = found ? area.recNo() : 0;
    switch (mode) {
        case kNew:
        case kDuplicate:
            return {found ? KeyVerdict::Exists : KeyVerdict::Accept, recno};
        case kModify:
            // In a modification, finding the edited record itself is not a clash, so an unchanged
            // name or a change of case is accepted.
            return {found && recno != edited ? KeyVerdict::Exists : KeyVerdict::Accept, recno};
        default:
            // Any mode not listed is treated as a lookup: a found name is accepted and its record
            // returned, otherwise Unknown.
            return {found ? KeyVerdict::Accept : KeyVerdict::Unknown, recno};
    }
}

// --- deletion -------------------------------------------------------------------------------------

uint32_t positionAfterDelete(dbf::WorkArea& area) {
    // The deleted row's key position is where the following row will sit once the table is packed;
    // at the end this is 0.
    return area.eof() ? 0 : area.keyNo();
}

void standOn(dbf::WorkArea& area, uint32_t position) {
    // If goToKey leaves the area at the end (fewer rows than the position), or no position was
    // given, the last row is taken. Deleting row 5 of 5 leaves 4 rows, so the area stands on the
    // 4th.
    if (position > 0) area.goToKey(position);
    if (position == 0 || area.eof()) area.goBottom();
}

void deleteAndPack(dbf::WorkArea& area) {
    // At the end there is no current row to delete.
    if (area.eof()) return;
    // Read before deleting, because packing renumbers the records and the old record number would
    // no longer find the row.
    const uint32_t position = positionAfterDelete(area);
    area.deleteRecord();
    area.pack();
    standOn(area, position);
}

// --- search ---------------------------------------------------------------------------------------

bool seekBeginning(dbf::WorkArea& area, const QString& text) {
    KeepPlace keep(area);
    // Unlike checkKey, the key is not padded to the field width, so the seek looks for rows
    // beginning with the typed text.
    const std::string key = dbf::upper1252(rtrim(codec::toAnsi(text)));
    area.seek(key, true);
    // The guard's destructor puts the area back.
    if (!area.found()) return false;  // back where it was
    // Releasing the guard keeps the found row current.
    keep.release();
    return true;
}

QStringList namesInOrder(dbf::WorkArea& area, const std::string& nameField, uint32_t except) {
    KeepPlace keep(area);
    QStringList names;
    for (area.goTop(); !area.eof(); area.skip())
        if (area.recNo() != except) names << codec::fromAnsi(rtrim(area.getString(nameField)));
    return names;
}

// --- keys -----------------------------------------------------------------------------------------

KeyPress keyPressOf(const QKeyEvent* event) {
    KeyPress k;
    k.text = event->text();
    const int key = event->key();
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter, Esc, Insert and Delete are mapped to their Windows codes 13, 27, 45 and 46.
            k.code = 13;
            break;
        case Qt::Key_Escape:
            k.code = 27;
            break;
        case Qt::Key_Insert:
            k.code = 45;
            break;
        case Qt::Key_Delete:
            k.code = 46;
            break;
        default:
            if (key >= Qt::Key_0 && key <= Qt::Key_9)
                k.code = (event->modifiers() & Qt::KeypadModifier) ? 96 + (key - Qt::Key_0) : key;
            else if (key >= Qt::Key_A && key <= Qt::Key_Z)
                k.code = key;
            // Any other key keeps code 0, which the decide functions ignore.
            break;
    }
    // Ctrl and Alt combinations are commands of the window, not text typed into the grid.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) k.text.clear();
    return k;
}

bool isMovingKey(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}

namespace {

// The character a key types, when it is one a name can hold.
QChar printable(const KeyPress& key) {
    // Input producing more than one character, or none, is ignored.
    if (key.text.size() != 1) return {};
    const QChar c = key.text.at(0);
    if (!c.isPrint() || c.isSpace()) return {};
    // Only characters the tables can store (Windows-1252).
    if (c != QLatin1Char('?') && codec::toAnsi(QString(c)) == "?") return {};
    return c;
}

QChar searchStart(const KeyPress& key) {
    const QChar c = printable(key);
    if (c.isNull()) return {};
    const QString up = QString(c).toUpper();
    // When upper-casing yields more than one character, the original character is kept.
    return up.size() == 1 ? up.at(0) : c;
}

}  // namespace

KeyDecision decideScreenKey(const KeyPress& key) {
    switch (key.code) {
        case 13:
            return {KeyAction::Modify, {}};
        case 45:
            return {KeyAction::New, {}};
        case 46:
            return {KeyAction::Delete, {}};
        case 27:
            return {KeyAction::Close, {}};
        default:
            break;
    }
    const QChar c = searchStart(key);
    // A default KeyDecision means None, with no character.
    return c.isNull() ? KeyDecision{} : KeyDecision{KeyAction::Search, c};
}

KeyDecision decidePickerKey(const KeyPress& key) {
    // A picker has no Insert or Delete; only Enter, Esc and printable characters act.
    if (key.code == 13) return {KeyAction::Accept, {}};
    if (key.code == 27) return {KeyAction::Close, {}};
    const QChar c = searchStart(key);
    return c.isNull() ? KeyDecision{} : KeyDecision{KeyAction::Search, c};
}

}  // namespace catalogue
