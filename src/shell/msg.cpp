/*
 * Shows the program's message dialogs or, in test mode, records them instead. Each public call
 * goes through message or choice, which fill in a Message. In test mode the Message is appended to
 * gMessages, and its answer comes from the front of gAnswers or gChoices. Otherwise show builds a
 * QDialog, sized in dialog units of the application's font, and runs it modally. The state is held
 * in plain statics with no locking, so every call must come from the GUI thread.
 */
#include "shell/msg.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <deque>

#include "shell/application.h"
#include "shell/helpers.h"
#include "shell/images.h"

namespace msg {
namespace {

// This state is shared by all calls until clear(). setTestMode changes only the mode: it leaves
// the queues and the record as they are.
bool gTestMode = false;
std::deque<bool> gAnswers;
std::deque<int> gChoices;
std::vector<Message> gMessages;

// These are the image names asked of images::pixmap; fallbackIcon stands in when one of them gives
// no pixmap. A value outside the enum gives an empty name.
QString bitmapFor(Kind kind) {
    switch (kind) {
        case Kind::Info:
            return QStringLiteral("xpinfo");
        case Kind::Stop:
            return QStringLiteral("xpstop");
        case Kind::Alert:
            return QStringLiteral("xpalert");
        case Kind::YesNo:
        case Kind::Choice:
            return QStringLiteral("xpquest");
    }
    return {};
}

QIcon fallbackIcon(Kind kind) {
    QStyle* style = QApplication::style();
    switch (kind) {
        case Kind::Info:
            return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case Kind::Stop:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case Kind::Alert:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case Kind::YesNo:
        case Kind::Choice:
            return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    }
    return {};
}

// Dialog units of the dialog's font: a quarter of the average character width across, an eighth of
// the character height down, so the layout keeps its proportions with any font.
struct DialogUnits {
    double x, y;
    explicit DialogUnits(const QFont& font) {
        const QFontMetricsF fm(font);
        // The 52 letters give the average character width, and a dialog unit across is a quarter
        // of it. For example, 364 pixels for the sample give x = 1.75; with a 16-pixel height, y =
        // 2. The 206 by 88 dialog is then 361 by 176 pixels.
        x = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
            52.0 / 4.0;
        y = fm.height() / 8.0;
    }
    QRect rect(double left, double top, double width, double height) const {
        // Each coordinate is rounded on its own, so the right edge may land a pixel off from left
        // + width computed in units.
        return QRect(qRound(left * x), qRound(top * y), qRound(width * x), qRound(height * y));
    }
};

// The UT_INFO / UT_YESNO layout, 206 by 88 dialog units: the 36x36 bitmap at the top left, the text
// to its right, an etched line, and the buttons at the bottom right, 50 units wide ("&Aceptar", with
// "&Cancelar" after it for the question). A text longer than its area makes the dialog taller rather than
// being cut off; buttons whose texts need more room make it wider. Returns the index of the button
// clicked; Escape and the close box answer `escape`.
int show(Kind kind, const QString& text, const QString& title, const QStringList& buttons, int byDefault,
         int escape) {
    // The parent is whichever window is active at the time, which may be none; the dialog is then
    // a top-level window. The dialog lives on the stack, and every widget created with &dlg as
    // parent goes with it.
    QWidget* parent = QApplication::activeWindow();
    QDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setObjectName(kind == Kind::YesNo || kind == Kind::Choice ? "UT_YESNO" : "UT_INFO");
    if (TApplication* app = OAPP()) dlg.setFont(app->oFont);
    const DialogUnits du(dlg.font());

    // The buttons from the right: each as wide as its text needs, 50 units at least, 4 units apart.
    const QFontMetrics metrics(dlg.font());
    std::vector<int> widths;
    int row = 0;
    for (const QString& b : buttons) {
        QString shownText = b;
        // "&" only marks the key letter and is not drawn, so it is removed before the text is
        // measured.
        shownText.remove(QLatin1Char('&'));
        // With x = 1.75, the 50-unit minimum is 88 pixels; a text 100 pixels wide gives 100 + 28 =
        // 128.
        widths.push_back(
            std::max(qRound(50 * du.x), metrics.horizontalAdvance(shownText) + qRound(16 * du.x)));
        row += widths.back();
    }
    // There is one 4-unit gap between each pair of neighbouring buttons.
    row += qRound(4 * du.x) * static_cast<int>(buttons.size() - 1);
    // wider is how far the button row goes past the 190 units between the margins. The text area,
    // the line, the button row and the dialog all grow by it. Two 88-pixel buttons with a 7-pixel
    // gap come to 183, well under 333, so wider stays 0.
    const int wider = std::max(0, row - qRound(190 * du.x));

    auto* bitmap = new QLabel(&dlg);
    bitmap->setObjectName("bitmap111");
    QPixmap pix = images::pixmap(bitmapFor(kind), QSize(36, 36));
    if (pix.isNull()) pix = fallbackIcon(kind).pixmap(36, 36);
    bitmap->setPixmap(pix);
    const QRect bitmapArea = du.rect(8, 8, 36, 36);
    // The bitmap is placed in dialog units but always stays 36 by 36 pixels.
    bitmap->setGeometry(bitmapArea.left(), bitmapArea.top(), 36, 36);

    QString shown = text;
    // CR LF becomes "\n" alone, so both forms of line break give a single break.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // long paths may wrap after a folder separator
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    auto* label = new QLabel(shown, &dlg);
    label->setObjectName("text10");
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QRect textArea = du.rect(52, 10, 146, 45).adjusted(0, 0, wider, 0);
    // extra is how much taller than its area the wrapped text needs to be. The line and the
    // buttons below the text move down by extra, and the dialog grows by it.
    const int extra = std::max(0, label->heightForWidth(textArea.width()) - textArea.height());
    textArea.setHeight(textArea.height() + extra);
    label->setGeometry(textArea);

    auto* line = new QFrame(&dlg);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The rectangle is the 190-unit line lowered by extra, a pixel taller above and below, and
    // stretched to the right by wider.
    line->setGeometry(du.rect(8, 60, 190, 1).translated(0, extra).adjusted(0, -1, wider, 1));

    const QRect bottom = du.rect(0, 64, 198, 16).translated(0, extra);
    // QRect::right() is inclusive, hence the + 1. The buttons are placed from the last one to the
    // first, so the last button sits at the right edge and each earlier one goes to its left.
    int right = bottom.right() + 1 + wider;
    std::vector<QPushButton*> made(buttons.size());
    for (int i = static_cast<int>(buttons.size()) - 1; i >= 0; --i) {
        auto* b = new QPushButton(buttons[i], &dlg);
        b->setObjectName(QStringLiteral("button%1").arg(i + 1));
        b->setAutoDefault(true);
        b->setGeometry(right - widths[static_cast<size_t>(i)], bottom.top(), widths[static_cast<size_t>(i)],
                       bottom.height());
        right -= widths[static_cast<size_t>(i)] + qRound(4 * du.x);
        // done(i + 1) keeps 0 free: exec returns 0 when the dialog is rejected by Escape or the
        // close box, so 0 maps to escape and any other result to button result - 1.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, i] { dlg.done(i + 1); });
        made[static_cast<size_t>(i)] = b;
    }
    // byDefault must be a valid index into buttons. As the default button it is the one that
    // Return clicks.
    made[static_cast<size_t>(byDefault)]->setDefault(true);
    made[static_cast<size_t>(byDefault)]->setFocus();

    const QRect client = du.rect(0, 0, 206, 88);
    // The size is fixed at the 206 by 88 units plus wider and extra, so the user cannot resize the
    // dialog.
    dlg.setFixedSize(client.width() + wider, client.height() + extra);
    DLGCENTER(&dlg);
    const int result = dlg.exec();
    return result > 0 ? result - 1 : escape;
}

bool message(Kind kind, const QString& text, const QString& title, bool keepByDefault = false) {
    // Only a null title gets the default one; an empty title that is not null is kept as given.
    const QString shownTitle = title.isNull() ? defaultTitle() : title;
    Message m{kind, text, shownTitle, false, keepByDefault, {}, -1};
    if (gTestMode) {
        // In test mode, only a question takes a queued answer. With the queue empty, the answer
        // stays false, as Escape would give. Info, stop and alert messages leave the queue alone.
        if (kind == Kind::YesNo && !gAnswers.empty()) {
            m.answer = gAnswers.front();
            gAnswers.pop_front();
        }
        gMessages.push_back(m);
        return m.answer;
    }
    // Escape and the close box answer index 1, so they always give false. keepByDefault makes
    // index 1 the default button too, so Return also gives false; only clicking "&Aceptar" (index
    // 0) gives true.
    if (kind == Kind::YesNo)
        m.answer = show(kind, text, shownTitle, {QStringLiteral("&Aceptar"), QStringLiteral("&Cancelar")},
                        keepByDefault ? 1 : 0, 1) == 0;
    else
        show(kind, text, shownTitle, {QStringLiteral("&Aceptar")}, 0, 0);
    return m.answer;
}

int choice(const QString& text, const QStringList& buttons, int safe, const QString& title) {
    // The recorded choice starts as safe, so in test mode an empty queue answers safe. A queued
    // index is returned as it is, without being checked against the buttons.
    Message m{Kind::Choice, text, title.isNull() ? defaultTitle() : title, false, true, buttons, safe};
    if (gTestMode) {
        if (!gChoices.empty()) {
            m.choice = gChoices.front();
            gChoices.pop_front();
        }
        gMessages.push_back(m);
        return m.choice;
    }
    return show(Kind::Choice, text, m.title, buttons, safe, safe);
}

}  // namespace

void setTestMode(bool on) {
    gTestMode = on;
}
bool testMode() {
    return gTestMode;
}
void queueAnswer(bool yes) {
    gAnswers.push_back(yes);
}
void queueChoice(int index) {
    gChoices.push_back(index);
}

std::vector<Message> takeMessages() {
    std::vector<Message> out;
    // The swap leaves the record empty, so each call returns only what was recorded since the last
    // call.
    out.swap(gMessages);
    return out;
}

void clear() {
    // clear() leaves the test mode as it was.
    gAnswers.clear();
    gChoices.clear();
    gMessages.clear();
}

QString defaultTitle() {
    // The running application's name and version are used when there is one, otherwise the
    // constants of TApplication. The two are joined as they stand, with no separator added here.
    if (TApplication* app = OAPP()) return app->cAppName + app->cVersion;
    return TApplication::kAppName + TApplication::kVersion;
}

}  // namespace msg

void MSGINFO(const QString& text, const QString& title) {
    msg::message(msg::Kind::Info, text, title);
}
void MSGSTOP(const QString& text, const QString& title) {
    msg::message(msg::Kind::Stop, text, title);
}
void MSGALERT(const QString& text, const QString& title) {
    msg::message(msg::Kind::Alert, text, title);
}
bool MSGYESNO(const QString& text, const QString& title) {
    return msg::message(msg::Kind::YesNo, text, title);
}
bool confirmDataLoss(const QString& text, const QString& title) {
    return msg::message(msg::Kind::YesNo, text, title, true);
}
int MSGCHOICE(const QString& text, const QStringList& buttons, int safe, const QString& title) {
    return msg::choice(text, buttons, safe, title);
}

QString GETDEFAULTFONTNAME() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

int GETDEFAULTFONTHEIGHT() {
    // the character height in pixels, negative as the system gives it (not the line height)
    const QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A font sized in pixels gives its own size at once. A font sized in points is converted at
    // the primary screen's logical DPI, or 96 when there is no screen: 9 pt at 96 DPI is 12
    // pixels, returned as -12, and never less than 1 pixel.
    if (f.pixelSize() > 0) return -f.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return -std::max(1, qRound(f.pointSizeF() * dpi / 72.0));
}
