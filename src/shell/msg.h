#pragma once
// The four message dialogs through which the program talks to the user. Without a title they are
// titled with the program's name and version. Line breaks in a text are CR LF, as the program writes
// them; "\n" alone works too.
//
// Tests switch on test mode: nothing is shown, every message is recorded, and MSGYESNO takes its
// answer from a queue (an empty queue answers no, as Escape would).

#include <QString>
#include <QStringList>
#include <vector>

void MSGINFO(const QString& text, const QString& title = QString());
void MSGSTOP(const QString& text, const QString& title = QString());
void MSGALERT(const QString& text, const QString& title = QString());
bool MSGYESNO(const QString& text, const QString& title = QString());
// MSGYESNO for a question whose yes deletes or replaces data: "&Cancelar" is the default button, so
// Return keeps the data as Escape does; only "&Aceptar" answers yes.
bool confirmDataLoss(const QString& text, const QString& title = QString());
// A question whose buttons say what they do (in order, "&" before a key letter): the index of the one
// chosen. `safe` is the default button and the answer of Escape and the close box.
int MSGCHOICE(const QString& text, const QStringList& buttons, int safe, const QString& title = QString());

// Face name and height (negative: character height in pixels) of the system's default GUI font.
QString GETDEFAULTFONTNAME();
int GETDEFAULTFONTHEIGHT();

namespace msg {

enum class Kind { Info, Stop, Alert, YesNo, Choice };

struct Message {
    Kind kind;
    QString text;
    QString title;
    bool answer = false;         // what MSGYESNO returned
    bool keepByDefault = false;  // a question whose default button keeps the data (confirmDataLoss)
    QStringList buttons;         // MSGCHOICE: its buttons
    int choice = -1;             // MSGCHOICE: the index chosen
};

void setTestMode(bool on);
bool testMode();
void queueAnswer(bool yes);           // next MSGYESNO or confirmDataLoss answer in test mode
void queueChoice(int index);          // next MSGCHOICE answer in test mode (none queued: its safe one)
std::vector<Message> takeMessages();  // messages shown since the last call, oldest first
void clear();                         // forget queued answers and recorded messages

// The title a message gets when the caller gives none: program name followed by version.
QString defaultTitle();

}  // namespace msg
