#include "ui/autoget.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>

#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/pictures.h"

namespace {

bool printable(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

}  // namespace

QString TOUPPER(const QString& cText) {
    return picture::upper(cText);
}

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
    aItems = items;
}

bool TAutoGet::AutoFill() {
    if (!aItems || aItems->isEmpty()) return true;
    if (Value().trimmed().isEmpty()) lAuto = true;
    if (!lAuto) return true;
    const int caret = cursorPosition();
    const QString prefix = text().left(caret);
    const int found = autoMatch(*aItems, prefix);
    if (found < 0) {
        deselect();
        return true;
    }
    const QString& item = (*aItems)[found];
    // Stored names carry trailing blanks; the field shows the name, but never less than what was typed.
    int len = int(item.size());
    while (len > 0 && item[len - 1] == ' ') --len;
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
    setCursorPosition(0);
    lAuto = true;
    m_value = text();
    QLineEdit::focusOutEvent(event);
}

// --- TAGet --------------------------------------------------------------------------------------------

TAGet::TAGet() = default;

void TAGet::LoadAuthors(const std::vector<std::string>& names) {
    // Views sort without moving the names; they compare their bytes as unsigned (char_traits<char>).
    std::vector<std::string_view> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    // Same list object: the fields that hold it see the new names.
    aAut.clear();
    aAut.reserve(qsizetype(sorted.size()));
    for (std::string_view s : sorted) aAut.append(codec::fromAnsi(s));
    lAut = false;
}

void TAGet::Load(dbf::Workspace& ws) {
    if (!lAut) return;
    dbf::WorkArea* au = ws.find("AU");
    if (!au) return;
    std::vector<std::string> names;
    {
        // Put the authors table and the current table back as they were, also when reading fails.
        struct Restore {
            dbf::Workspace& ws;
            dbf::WorkArea& au;
            std::string current;
            unsigned order;
            uint32_t recno;
            bool eof;
            ~Restore() {
                try {
                    au.setOrder(order);
                    if (eof) {
                        au.goBottom();
                        if (!au.eof()) au.skip();
                    } else {
                        au.goTo(recno);
                    }
                    if (!current.empty()) ws.select(current);
                } catch (...) {
                    // The read error already on its way says what went wrong.
                }
            }
        } restore{ws,          *au,         ws.hasCurrent() ? ws.current().alias() : std::string(),
                  au->order(), au->recNo(), au->eof()};
        au->setOrder(0);  // the table straight through: LoadAuthors sorts the names anyway
        const int name = au->fieldPos("AUNOMBRE");
        au->forEach([&](dbf::WorkArea& a) { names.push_back(std::get<std::string>(a.get(name))); });
    }
    LoadAuthors(names);
}
