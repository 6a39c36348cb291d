#pragma once
// Numbers typed into a field as a person types them, key by key, and what the program says of them.
// A person reads a message before typing on: the typing stops at the first key the field refuses with
// one (in the tests the message does not stop the keys by itself).

#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTest>

#include "shell/msg.h"

namespace typingtest {

// The texts every number field is tried with.
// "1e3": a character no number has is refused with a message, never dropped (which would give 13).
inline const char* const kTyped[] = {"2.50", "2,50", "1.234,5", "1,239", "-3", "-", ",", "1e3"};

// What comes of one typed text in one field: what the field holds once typed, a word of the message said
// while typing (none: nothing said), a word of the message OK says when it refuses (none: OK saves),
// and the value OK stores.
struct Outcome {
    const char* typed;
    const char* shown;
    const char* whileTyping;
    const char* onOk;
    double stored;
};

// Selects what the field holds and types `text` key by key; returns the messages said while typing.
inline QStringList typeAsAPerson(QLineEdit* field, const QString& text) {
    msg::takeMessages();
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QStringList said;
    for (const QChar c : text) {
        QTest::keyClicks(field, QString(c));
        for (const msg::Message& m : msg::takeMessages()) said << m.text;
        if (!said.isEmpty()) break;
    }
    return said;
}

// Whether the messages are one that holds `word` (none when `word` is null).
inline bool saidOnce(const QStringList& said, const char* word) {
    if (!word) return said.isEmpty();
    return said.size() == 1 && said.first().contains(QString::fromUtf8(word));
}

}  // namespace typingtest
