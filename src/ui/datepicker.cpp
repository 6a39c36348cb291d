/*
 * A modal dialog that picks a date: a bold month and year label between previous and next buttons,
 * above a TCalendar with a header row, Monday-first weeks, red Sundays and a blue selection. The
 * arrows move the calendar by one month through Set2Date and refresh the label. The calendar's
 * action (Enter, or a double click on a day) sets lChosen and accepts. SELECFECHA opens the dialog
 * beside a line edit and writes the date into it only when it was accepted that way.
 */
#include "ui/datepicker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>

#include "shell/application.h"
#include "shell/dates.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "ui/calendar.h"

namespace {

const QStringList kMonths{
    QStringLiteral("Enero"),   QStringLiteral("Febrero"),   QStringLiteral("Marzo"),
    QStringLiteral("Abril"),   QStringLiteral("Mayo"),      QStringLiteral("Junio"),
    QStringLiteral("Julio"),   QStringLiteral("Agosto"),    QStringLiteral("Septiembre"),
    QStringLiteral("Octubre"), QStringLiteral("Noviembre"), QStringLiteral("Diciembre")};

constexpr Color kBlue = RGBCOLOR(0, 126, 255);

// The program's font, or the system's default GUI font before the application object exists.
QFont programFont() {
    if (TApplication* app = OAPP()) return app->oFont;
    QFont f(GETDEFAULTFONTNAME());
    // The absolute value is used, so a negative height still gives a pixel size.
    f.setPixelSize(std::abs(GETDEFAULTFONTHEIGHT()));
    return f;
}

}  // namespace

Color pickerDayPane(Color nClrFace) {
    // Each channel is 20 darker, floored at 0. Example: (240, 240, 240) gives (220, 220, 220), and
    // a channel of 10 gives 0.
    auto darker = [](int c) { return std::max(0, c - 20); };
    return RGBCOLOR(darker(GetRValue(nClrFace)), darker(GetGValue(nClrFace)), darker(GetBValue(nClrFace)));
}

DatePicker::DatePicker(const QDate& dDate, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("UT_CALENDARIO"));
    setWindowTitle(QString::fromUtf8("Selección de fecha"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(programFont());

    QFont bold(GETDEFAULTFONTNAME());
    bold.setPixelSize(std::abs(GETDEFAULTFONTHEIGHT()));
    bold.setBold(true);
    // Room for every month's label between the arrows, and for the title.
    const QFontMetrics boldMetrics(bold);
    int labelWidth = 120;
    for (const QString& month : kMonths)
        labelWidth =
            std::max(labelWidth, boldMetrics.horizontalAdvance(month + QStringLiteral(" / 0000")) + 8);
    // Each side holds a 6-pixel margin, a 26-pixel button and a 2-pixel gap, 68 in all besides the
    // label. The width is at least 188 and never less than the title needs.
    const int width = std::max({188, 2 * (6 + 26 + 2) + labelWidth, titleWidth(windowTitle())});
    setFixedSize(width, 150);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("10"));
    label_->setFont(bold);
    label_->setAlignment(Qt::AlignCenter);
    QPalette black = label_->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label_->setPalette(black);
    // The label starts at 34 (6 + 26 + 2), between the arrows.
    label_->setGeometry(34, 5, width - 68, 22);

    previous_ = new QPushButton(QStringLiteral("<"), this);
    previous_->setObjectName(QStringLiteral("20"));
    previous_->setToolTip(QStringLiteral(" mes anterior "));
    // Neither arrow becomes the dialog's default button, so Enter is left to the calendar.
    previous_->setAutoDefault(false);
    previous_->setGeometry(6, 5, 26, 22);
    next_ = new QPushButton(QStringLiteral(">"), this);
    next_->setObjectName(QStringLiteral("21"));
    next_->setToolTip(QStringLiteral(" mes siguiente "));
    next_->setAutoDefault(false);
    next_->setGeometry(width - 32, 5, 26, 22);

    calendar_ = new TCalendar(this);
    calendar_->setObjectName(QStringLiteral("11"));
    calendar_->setGeometry(6, 32, width - 12, 113);
    const Color face = GetSysColor(COLOR_BTNFACE);
    TCalendar::Options o;
    o.dDate = dDate.isValid() ? dDate : QDate::currentDate();
    o.oFont = font();
    o.nClrT = CLR_BLACK;
    o.nClrP = pickerDayPane(face);
    o.nClrTOption = CLR_WHITE;
    o.nClrPOption = kBlue;
    // lChosen tells an acceptance through the calendar apart from any other way the dialog ends.
    o.bAction = [this](const QDate&) {
        lChosen = true;
        accept();
    };
    o.lBorder = false;
    o.lBold = true;
    o.lEurop = true;
    o.lGrid = false;
    o.lHeader = true;
    o.nClrPHeader = face;
    o.nClrTHeader = kBlue;
    o.lClrSundays = true;
    calendar_->Redefine(o);
    calendar_->setCursor(Qt::PointingHandCursor);
    QWidget::setTabOrder(calendar_, previous_);
    QWidget::setTabOrder(previous_, next_);

    connect(previous_, &QPushButton::clicked, this, &DatePicker::PreviousMonth);
    connect(next_, &QPushButton::clicked, this, &DatePicker::NextMonth);
    refreshLabel();
}

void DatePicker::refreshLabel() {
    const QDate d = calendar_->dDate;
    // value() gives an empty name for an index outside the list; the year is zero-padded to four
    // digits.
    label_->setText(kMonths.value(d.month() - 1) + QStringLiteral(" / ") +
                    QString::number(d.year()).rightJustified(4, QLatin1Char('0')));
}

void DatePicker::stepMonth(int months) {
    // QDate keeps the day, or takes the target month's last day when it has fewer.
    calendar_->Set2Date(calendar_->dDate.addMonths(months));
    refreshLabel();
    calendar_->setFocus();
}

void DatePicker::PreviousMonth() {
    stepMonth(-1);
}

void DatePicker::NextMonth() {
    stepMonth(1);
}

void DatePicker::place() {
    if (!anchor_) return;
    // The frame the window manager adds counts too, so the whole window stays visible.
    const QSize frame = frameGeometry().size();
    // Without an anchor the dialog stays where it is; the size used is never smaller than kWidth x
    // kHeight.
    move(ADJUSTWND(anchor_, std::max(kWidth, frame.width()), std::max(kHeight, frame.height())));
}

void DatePicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each show clears framed_, so the first paint afterwards places the dialog once more with its
    // frame size.
    framed_ = false;
    place();
    calendar_->setFocus();
}

void DatePicker::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (framed_) return;
    framed_ = true;
    place();
}

void SELECFECHA(const QDate& dDate, QLineEdit* oGet) {
    // A null date opens on today; the dialog's parent is the edit's window.
    DatePicker dlg(dDate.isValid() ? dDate : QDate::currentDate(), oGet ? oGet->window() : nullptr);
    dlg.setAnchor(oGet);
    // Closing any other way leaves the edit's text as it was.
    if (dlg.exec() == QDialog::Accepted && dlg.chosen() && oGet)
        oGet->setText(dates::toText(dlg.calendar()->dDate));
}
