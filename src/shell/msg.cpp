#include "shell/msg.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <deque>

#include "shell/application.h"

namespace msg {
namespace {

bool gTestMode = false;
std::deque<bool> gAnswers;
std::vector<Message> gMessages;

QString bitmapFor(Kind kind) {
    switch (kind) {
        case Kind::Info: return QStringLiteral(":/img/xpinfo.svg");
        case Kind::Stop: return QStringLiteral(":/img/xpstop.svg");
        case Kind::Alert: return QStringLiteral(":/img/xpalert.svg");
        case Kind::YesNo: return QStringLiteral(":/img/xpquest.svg");
    }
    return {};
}

QIcon fallbackIcon(Kind kind) {
    QStyle* style = QApplication::style();
    switch (kind) {
        case Kind::Info: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case Kind::Stop: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case Kind::Alert: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case Kind::YesNo: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    }
    return {};
}

// The dialog of the UT_INFO / UT_YESNO layout: a 36x36 bitmap, the text beside it, an etched line,
// and "&Aceptar" (plus "&Cancelar" for the question) at the bottom right.
bool show(Kind kind, const QString& text, const QString& title) {
    QWidget* parent = QApplication::activeWindow();
    QDialog dlg(parent);
    dlg.setWindowTitle(title);
    dlg.setObjectName(kind == Kind::YesNo ? "UT_YESNO" : "UT_INFO");
    if (TApplication* app = OAPP()) dlg.setFont(app->oFont);

    auto* grid = new QGridLayout(&dlg);
    auto* bitmap = new QLabel(&dlg);
    bitmap->setObjectName("bitmap111");
    QIcon icon(bitmapFor(kind));
    if (icon.isNull() || icon.availableSizes().isEmpty()) icon = fallbackIcon(kind);
    bitmap->setPixmap(icon.pixmap(36, 36));
    bitmap->setFixedSize(36, 36);
    grid->addWidget(bitmap, 0, 0, Qt::AlignTop);

    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* label = new QLabel(shown, &dlg);
    label->setObjectName("text10");
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(260);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(label, 0, 1);

    auto* line = new QFrame(&dlg);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 1, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(&dlg);
    QPushButton* ok = buttons->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("button1");
    ok->setDefault(true);
    if (kind == Kind::YesNo) {
        QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
        cancel->setObjectName("button2");
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    grid->addWidget(buttons, 2, 0, 1, 2);

    if (TApplication* app = OAPP(); app && app->oWndMain) {
        dlg.adjustSize();
        dlg.move(app->oWndMain->geometry().center() - dlg.rect().center());
    }
    return dlg.exec() == QDialog::Accepted;
}

bool message(Kind kind, const QString& text, const QString& title) {
    const QString shownTitle = title.isNull() ? defaultTitle() : title;
    Message m{kind, text, shownTitle};
    if (gTestMode) {
        if (kind == Kind::YesNo && !gAnswers.empty()) {
            m.answer = gAnswers.front();
            gAnswers.pop_front();
        }
        gMessages.push_back(m);
        return m.answer;
    }
    m.answer = show(kind, text, shownTitle) && kind == Kind::YesNo;
    return m.answer;
}

}  // namespace

void setTestMode(bool on) { gTestMode = on; }
bool testMode() { return gTestMode; }
void queueAnswer(bool yes) { gAnswers.push_back(yes); }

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

void MSGINFO(const QString& text, const QString& title) { msg::message(msg::Kind::Info, text, title); }
void MSGSTOP(const QString& text, const QString& title) { msg::message(msg::Kind::Stop, text, title); }
void MSGALERT(const QString& text, const QString& title) { msg::message(msg::Kind::Alert, text, title); }
bool MSGYESNO(const QString& text, const QString& title) {
    return msg::message(msg::Kind::YesNo, text, title);
}

QString GETDEFAULTFONTNAME() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

int GETDEFAULTFONTHEIGHT() {
    const QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const int px = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height();
    return -px;
}
