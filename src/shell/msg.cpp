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

bool gTestMode = false;
std::deque<bool> gAnswers;
std::vector<Message> gMessages;

QString bitmapFor(Kind kind) {
    switch (kind) {
        case Kind::Info:
            return QStringLiteral("xpinfo");
        case Kind::Stop:
            return QStringLiteral("xpstop");
        case Kind::Alert:
            return QStringLiteral("xpalert");
        case Kind::YesNo:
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
        x = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
            52.0 / 4.0;
        y = fm.height() / 8.0;
    }
    QRect rect(double left, double top, double width, double height) const {
        return QRect(qRound(left * x), qRound(top * y), qRound(width * x), qRound(height * y));
    }
};

// The UT_INFO / UT_YESNO layout, 206 by 88 dialog units: the 36x36 bitmap at the top left, the text
// to its right, an etched line, and "&Aceptar" (with "&Cancelar" before it for the question) at the
// bottom right. A text longer than its area makes the dialog taller rather than being cut off.
// `keepByDefault`: "&Cancelar" is the question's default button instead of "&Aceptar".
bool show(Kind kind, const QString& text, const QString& title, bool keepByDefault) {
    QWidget* parent = QApplication::activeWindow();
    QDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setObjectName(kind == Kind::YesNo ? "UT_YESNO" : "UT_INFO");
    if (TApplication* app = OAPP()) dlg.setFont(app->oFont);
    const DialogUnits du(dlg.font());

    auto* bitmap = new QLabel(&dlg);
    bitmap->setObjectName("bitmap111");
    QPixmap pix = images::pixmap(bitmapFor(kind), QSize(36, 36));
    if (pix.isNull()) pix = fallbackIcon(kind).pixmap(36, 36);
    bitmap->setPixmap(pix);
    const QRect bitmapArea = du.rect(8, 8, 36, 36);
    bitmap->setGeometry(bitmapArea.left(), bitmapArea.top(), 36, 36);

    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // long paths may wrap after a folder separator
    shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    auto* label = new QLabel(shown, &dlg);
    label->setObjectName("text10");
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QRect textArea = du.rect(52, 10, 146, 45);
    const int extra = std::max(0, label->heightForWidth(textArea.width()) - textArea.height());
    textArea.setHeight(textArea.height() + extra);
    label->setGeometry(textArea);

    auto* line = new QFrame(&dlg);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(du.rect(8, 60, 190, 1).translated(0, extra).adjusted(0, -1, 0, 1));

    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), &dlg);
    ok->setObjectName("button1");
    ok->setAutoDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QPushButton* byDefault = ok;
    if (kind == Kind::YesNo) {
        ok->setGeometry(du.rect(94, 64, 50, 16).translated(0, extra));
        auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), &dlg);
        cancel->setObjectName("button2");
        cancel->setAutoDefault(true);
        cancel->setGeometry(du.rect(148, 64, 50, 16).translated(0, extra));
        QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
        if (keepByDefault) byDefault = cancel;
    } else {
        ok->setGeometry(du.rect(148, 64, 50, 16).translated(0, extra));
    }
    byDefault->setDefault(true);
    byDefault->setFocus();

    const QRect client = du.rect(0, 0, 206, 88);
    dlg.setFixedSize(client.width(), client.height() + extra);
    DLGCENTER(&dlg);
    return dlg.exec() == QDialog::Accepted;
}

bool message(Kind kind, const QString& text, const QString& title, bool keepByDefault = false) {
    const QString shownTitle = title.isNull() ? defaultTitle() : title;
    Message m{kind, text, shownTitle, false, keepByDefault};
    if (gTestMode) {
        if (kind == Kind::YesNo && !gAnswers.empty()) {
            m.answer = gAnswers.front();
            gAnswers.pop_front();
        }
        gMessages.push_back(m);
        return m.answer;
    }
    m.answer = show(kind, text, shownTitle, keepByDefault) && kind == Kind::YesNo;
    return m.answer;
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

std::vector<Message> takeMessages() {
    std::vector<Message> out;
    out.swap(gMessages);
    return out;
}

void clear() {
    gAnswers.clear();
    gMessages.clear();
}

QString defaultTitle() {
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

QString GETDEFAULTFONTNAME() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

int GETDEFAULTFONTHEIGHT() {
    // the character height in pixels, negative as the system gives it (not the line height)
    const QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (f.pixelSize() > 0) return -f.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return -std::max(1, qRound(f.pointSizeF() * dpi / 72.0));
}
