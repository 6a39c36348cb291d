/*
 * A line edit that completes what is typed, either from a list of strings or from a name field of
 * a table, and selects the completed tail so that further typing replaces it. After each printable
 * key or committed input, AutoFill takes the text before the caret as the prefix. It asks
 * CatalogueNames::complete, which seeks in an order of the named work area, or else autoMatch over
 * the item list. Completion runs only while lAuto is set; an empty field or losing focus sets it
 * again.
 */
#include "ui/autoget.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>

#include "datastore/store.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/pictures.h"

namespace {

// Empty text counts as not printable, so arrows, Backspace ("\b") and other control keys never
// start a completion.
bool printable(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

QString TOUPPER(const QString& cText) {
    return picture::upper(cText);
}

// Items are scanned from the last back, so among several matches the last one wins, compared in
// upper case. Items {"ANA", "ANTONIO"} with prefix "an" give 1; an empty prefix matches the last
// item.
int autoMatch(const QStringList& aItems, const QString& cPrefix) {
    const QString prefix = TOUPPER(cPrefix);
    for (int i = int(aItems.size()) - 1; i >= 0; --i) {
        const QString& item = aItems[i];
        if (item.size() < prefix.size()) continue;
        if (TOUPPER(item.left(prefix.size())) == prefix) return i;
    }
    return -1;
}

TAutoGet::TAutoGet(QWidget* parent) : QLineEdit(parent) {}

void TAutoGet::ReDefine(const QStringList* items) {
    setItems(items);
}

void TAutoGet::ReDefine(const CatalogueNames* names) {
    aItems = nullptr;
    names_ = names;
}

bool TAutoGet::AutoFill() {
    // With no source to complete from, the edit behaves as a plain line edit.
    if (!names_ && (!aItems || aItems->isEmpty())) return true;
    if (Value().trimmed().isEmpty()) lAuto = true;
    if (!lAuto) return true;
    const int caret = cursorPosition();
    const QString prefix = text().left(caret);
    std::optional<QString> found;
    if (names_) {
        found = names_->complete(prefix);
    } else if (const int i = autoMatch(*aItems, prefix); i >= 0) {
        found = (*aItems)[i];
    }
    if (!found) {
        deselect();
        return true;
    }
    const QString& item = *found;
    // Stored names carry trailing blanks; the field shows the name, but never less than what was typed.
    int len = int(item.size());
    while (len > 0 && item[len - 1] == ' ') --len;
    // The item's case replaces what was typed. Typed "an" (caret 2) with "ANA   " shows "ANA" and
    // selects its last letter. Typed "ana " shows "ANA ", so the typed blank is kept.
    const QString shown = item.left(std::max(len, int(prefix.size())));
    setText(shown);
    if (len > caret)
        setSelection(caret, len - caret);
    else
        setCursorPosition(caret);
    return true;
}

void TAutoGet::keyPressEvent(QKeyEvent* event) {
    const bool typed = printable(event->text()) && !isReadOnly();
    // The base class handles the key first, so the completion sees the text with the new character
    // in it.
    QLineEdit::keyPressEvent(event);
    if (typed) AutoFill();
}

void TAutoGet::inputMethodEvent(QInputMethodEvent* event) {
    const bool typed = printable(event->commitString()) && !isReadOnly();
    QLineEdit::inputMethodEvent(event);
    if (typed) AutoFill();
}

void TAutoGet::focusInEvent(QFocusEvent* event) {
    m_value = text();
    QLineEdit::focusInEvent(event);
}

void TAutoGet::focusOutEvent(QFocusEvent* event) {
    // The caret goes back to the start and completion is switched on again for the next edit.
    setCursorPosition(0);
    lAuto = true;
    m_value = text();
    QLineEdit::focusOutEvent(event);
}

// --- the authors, on demand ------------------------------------------------------------------------

CatalogueNames::CatalogueNames(std::string alias, std::string tag, std::string field)
    : alias_(std::move(alias)), tag_(std::move(tag)), field_(std::move(field)) {}

std::optional<QString> CatalogueNames::complete(const QString& cPrefix) const {
    dbf::WorkArea* area = ws_ ? ws_->find(alias_) : nullptr;
    if (!area) return std::nullopt;
    const std::string bytes = codec::toAnsi(cPrefix);
    if (codec::fromAnsi(bytes) != cPrefix) return std::nullopt;  // no stored name holds such a letter
    // The order's keys are the names upper-cased as the tables upper-case them.
    const std::string prefix = dbf::upper1252(bytes);
    try {
        dbf::KeepPlace keep(*area);
        area->setOrder(tag_);
        const int field = area->fieldPos(field_);
        const size_t width = area->structure().at(static_cast<size_t>(field)).width;
        // A prefix longer than the field cannot begin any stored name.
        if (prefix.size() > width) return std::nullopt;
        std::string name;
        if (prefix.size() == width) {
            // A whole name: the last of those equal to it.
            if (!area->seek(prefix)) return std::nullopt;
            // Records are stepped forward while their upper-cased names equal the prefix, and the
            // last one read is kept.
            do {
                name = area->getString(field_);
                area->skip();
            } while (!area->eof() && dbf::upper1252(area->getString(field_)) == prefix);
            return codec::fromAnsi(name);
        }
        // Just after every key that begins with the prefix (upper-cased keys hold no 0xFF), then one back.
        area->seek(prefix + std::string(width - prefix.size(), '\xFF'), true);
        // At the end of the file every key sorts below the sought key, so the last record is the
        // only candidate.
        if (area->eof())
            area->goBottom();
        else
            area->skip(-1);
        if (area->eof() || area->bof()) return std::nullopt;
        name = area->getString(field_);
        // The record before the sought key may not share the prefix; in that case there is no
        // completion.
        if (dbf::upper1252(name).compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        return codec::fromAnsi(name);
    } catch (const dbf::Error&) {
        // Any table error yields no completion rather than an error for the user.
        return std::nullopt;
    }
}

// --- TAGet --------------------------------------------------------------------------------------------

TAGet::TAGet() {
    aAut.bind(&datastore::workspace());
}

void TAGet::Load(dbf::Workspace& ws) {
    // The area is rebound only while lAut is set, and lAut is then cleared, so later calls keep
    // the first binding.
    if (!lAut) return;
    aAut.bind(&ws);
    lAut = false;
}
