/*
 * Draws and drives one month of a TCalendar. Redefine copies the options into the member state,
 * sizes the per-day colour list and calls Default, which measures the cells, takes the unfocused
 * colours from the system, lays the month out through Change and resizes the control to whole
 * cells. Change sets nIni, the cell of day 1, and GetCellDay and GetDayCell map between cells and
 * days through it; painting, hit tests and tooltips all rely on that mapping and on GetCoors and
 * cellRect for pixels. Qt mouse and key events become row and column pixel calls, which select
 * days through SetOption and report through bAction or bChange.
 */
#include "ui/calendar.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "shell/msg.h"
#include "ui/popuptip.h"

namespace {

// The built-in header names; their order must match the column nIni gives day 1 for each week
// start.
const QStringList kMondayFirst{QStringLiteral("Lunes"),     QStringLiteral("Martes"),
                               QStringLiteral("Miercoles"), QStringLiteral("Jueves"),
                               QStringLiteral("Viernes"),   QStringLiteral("Sabado"),
                               QStringLiteral("Domingo")};
const QStringList kSundayFirst{QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                               QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                               QStringLiteral("Thursday"), QStringLiteral("Friday"),
                               QStringLiteral("Saturday")};

constexpr Color kRed = RGBCOLOR(255, 0, 0);

}  // namespace

TCalendar::TCalendar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TCalendar"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt then skips erasing the background, so paintEvent must fill every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);  // the paint covers the whole area
}

TCalendar::~TCalendar() = default;

TCalendar* TCalendar::Redefine(const Options& o) {
    dDate = o.dDate.isValid() ? o.dDate : QDate::currentDate();
    if (o.oFont) setFont(*o.oFont);
    // Made after the option font is applied, so the bold font follows it.
    oFont2 = CREAFBOLD(font());
    nClrT = o.nClrT;
    nClrP = o.nClrP;
    // Without a grid the lines take the pane colour and the gaps between cells read as pane.
    nClrLines = o.lGrid ? o.nClrLines : o.nClrP;
    nClrTOption = o.nClrTOption;
    nClrPOption = o.nClrPOption.value_or(GetSysColor(COLOR_ACTIVECAPTION));
    bAction = o.bAction;
    bChange = o.bChange;
    lBorder = o.lBorder;
    lBold = o.lBold;
    lEurop = o.lEurop;
    lGrid = o.lGrid;
    lHeader = o.lHeader;
    lHdrOwn = !o.aHeader.isEmpty();
    aHeader = lHdrOwn ? o.aHeader : (o.lEurop ? kMondayFirst : kSundayFirst);
    nClrPHeader = o.nClrPHeader;
    nClrTHeader = o.nClrTHeader;
    lClrSundays = o.lClrSundays;
    lTooltips = true;
    // One header row plus six week rows, which is enough for any month: a 31-day month beginning
    // on a Sunday in a Monday-first week spans six rows.
    nRows = o.lHeader ? 7 : 6;
    nCols = 7;
    nDays = NDAYSMONTH(dDate);
    nOption = dDate.day();
    // dDate is already set when Default calls Change, so Change sees the same month and keeps this
    // list.
    aClrDays.assign(size_t(nDays), {nClrT, nClrP});
    Default();
    setVisible(true);
    return this;
}

void TCalendar::measure() {
    if (nRows <= 0 || nCols <= 0) return;
    nHItem = height() / nRows;
    nWItem = width() / nCols;
    nChars = -1;
    if (lHeader && !lHdrOwn) {
        const QFontMetrics fm(oFont2);
        // Built-in names are shortened when "MMMMMMMMM" is wider than a cell: to 3 characters, or
        // to 1 when even "MMM" does not fit. Own header texts are never shortened.
        if (fm.horizontalAdvance(QStringLiteral("MMMMMMMMM")) > nWItem)
            nChars = fm.horizontalAdvance(QStringLiteral("MMM")) > nWItem ? 1 : 3;
    }
}

void TCalendar::Default() {
    if (!oToolTip) oToolTip = new TC5Tip(this);
    measure();
    nClrPNoOp = GetSysColor(COLOR_INACTIVECAPTION);
    nClrTNoOp = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    Change(dDate, false);
    // The extra pixel holds the last grid line or the border. Example: 200 x 140 with 7 rows gives
    // cells of 28 x 20 and a control of 197 x 141.
    resize(nCols * nWItem + 1, nRows * nHItem + 1);
}

void TCalendar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure();
}

void TCalendar::Change(const QDate& date, bool lPaint) {
    const QDate next = date.isValid() ? date : dDate;
    if (!next.isValid()) return;
    // Day colours are reset only on another month or year; staying in the same month keeps those
    // set through SetClr2Day.
    const bool otherMonth = !dDate.isValid() || next.month() != dDate.month() || next.year() != dDate.year();
    dDate = next;
    nDays = NDAYSMONTH(dDate);
    const int first = QDate(dDate.year(), dDate.month(), 1).dayOfWeek();  // 1 Monday ... 7 Sunday
    // Example: the 1st falls on a Wednesday (3). Monday-first gives nIni 3; Sunday-first gives 3 %
    // 7 + 1 = 4. A Sunday 1st (7) gives 7 or 1. The header row then adds 7.
    nIni = lEurop ? first : first % 7 + 1;
    if (lHeader) nIni += 7;
    nOption = dDate.day();
    if (otherMonth || int(aClrDays.size()) != nDays) aClrDays.assign(size_t(nDays), {nClrT, nClrP});
    // Sundays are recoloured after every Change, so a reset month is red again.
    if (lClrSundays) SetSundays(kRed);
    if (lPaint) update();
}

void TCalendar::Set2Date(const QDate& date, int nDay, int nMonth, int nYear) {
    const QDate d = date.isValid() ? date : NS2DATE(nDay, nMonth, nYear);
    if (!d.isValid()) {
        MSGALERT(QStringLiteral("Invalid Date"));
        return;
    }
    Change(d, true);
}

QDate TCalendar::CurrentDay() {
    // When nOption is no day of the month, dDate stays as it was.
    const QDate d(dDate.year(), dDate.month(), nOption);
    if (d.isValid()) dDate = d;
    return dDate;
}

void TCalendar::SetOption(int nDay, bool lAction) {
    if (nDay < 1 || nDay > nDays) return;
    nOption = nDay;
    CurrentDay();
    update();
    // Only one callback runs: the action when lAction is set and an action exists, otherwise the
    // change callback.
    if (lAction && bAction)
        bAction(dDate);
    else if (bChange)
        bChange(nOption, dDate);
}

void TCalendar::SetSundays(std::optional<Color> nClrText, std::optional<Color> nClrPane) {
    for (int d = 1; d <= nDays; ++d)
        if (QDate(dDate.year(), dDate.month(), d).dayOfWeek() == Qt::Sunday)
            SetClr2Day(d, nClrText, nClrPane);
}

void TCalendar::SetClr2Day(int nDay, std::optional<Color> nClrText, std::optional<Color> nClrPane) {
    if (nDay < 1 || nDay > nDays || nDay > int(aClrDays.size())) return;
    DayColors& c = aClrDays[size_t(nDay - 1)];
    if (nClrText) c.nClrText = *nClrText;
    if (nClrPane) c.nClrPane = *nClrPane;
    update();
}

QPoint TCalendar::GetCoors(int nCell) const {
    // Columns always start one pixel to the right; rows start one pixel down only with the grid.
    // Example with grid and cells of 28 x 20: cell 9 gives row 8 / 7 * 20 + 1 = 21 and column 8 %
    // 7 * 28 + 1 = 29.
    const int row = (nCell - 1) / 7 * nHItem + (lGrid ? 1 : 0);
    const int column = (nCell - 1) % 7 * nWItem + 1;
    return QPoint(column, row);
}

ARect TCalendar::cellRect(int nCell) const {
    const QPoint at = GetCoors(nCell);
    // Header cells reach one pixel further on each side, so the header reads as one band.
    const int widen = lHeader && nCell <= 7 ? 1 : 0;
    // ARect takes top, left, bottom, right.
    return ARect{at.y(), at.x() - widen, at.y() + nHItem - 1, at.x() + nWItem - 1 + 2 * widen};
}

TCalendar::DayCell TCalendar::GetDay(int nRow, int nCol) const {
    // The control is one pixel wider and higher than its cells; that edge belongs to no cell (else a
    // point on the right edge would count as the first cell of the next row).
    if (nHItem <= 0 || nWItem <= 0 || nRow < 0 || nCol < 0 || nRow >= nRows * nHItem ||
        nCol >= nCols * nWItem)
        return {0, 0};
    // Example with cells of 28 x 20: the point at row 45, column 60 gives 45 / 20 * 7 + 60 / 28 +
    // 1 = 17.
    const int cell = nRow / nHItem * 7 + nCol / nWItem + 1;
    return {GetCellDay(cell), cell};
}

bool TCalendar::isDayCell(int nCell) const {
    const int day = GetCellDay(nCell);
    // nCell 0 comes from GetDay's misses; the day range excludes header cells and the empty cells
    // before and after the month.
    return nCell >= 1 && day >= 1 && day <= nDays;
}

QString TCalendar::headerText(int nCell) const {
    if (nCell < 1 || nCell > aHeader.size()) return {};
    const QString& name = aHeader[nCell - 1];
    return nChars > 0 ? name.left(nChars) : name;
}

void TCalendar::paintItem(QPainter& p, int nCell, bool lSelected) {
    const ARect r = cellRect(nCell);
    const int day = GetCellDay(nCell);
    Color pane = nClrP, ink = nClrT;
    QString text;
    QFont f = font();
    // paintEvent checks that the selected cell is a day before asking for this branch.
    if (lSelected) {
        const bool focused = hasFocus();
        pane = focused ? nClrPOption : nClrPNoOp;
        ink = focused ? nClrTOption : nClrTNoOp;
        text = QString::number(day);
        if (lBold) f = oFont2;
    } else if (isDayCell(nCell)) {
        const DayColors& c = aClrDays[size_t(day - 1)];
        pane = c.nClrPane;
        ink = c.nClrText;
        text = QString::number(day);
    } else if (lHeader && nCell <= 7) {
        pane = nClrPHeader;
        ink = nClrTHeader;
        text = headerText(nCell);
    }
    FILLSOLIDRECT(p, r, pane);
    if (text.isEmpty()) return;
    p.setFont(f);
    p.setPen(toQColor(ink));
    DRAWTEXT(p, text, ARect{r.top + 1, r.left + 1, r.bottom - 1, r.right - 1},
             DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void TCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole area is filled first, so the one-pixel gaps between cells show the pane colour.
    FILLSOLIDRECT(p, ARect{0, 0, height(), width()}, nClrP);
    const int selected = GetDayCell(nOption);
    // The selected cell is drawn last, after the grid and the border, so its highlight lies on top
    // of them.
    for (int cell = 1; cell <= nRows * nCols; ++cell)
        if (cell != selected) paintItem(p, cell, false);
    if (lGrid) {
        for (int k = 0; k <= nRows; ++k)
            FILLSOLIDRECT(p, ARect{k * nHItem, 0, k * nHItem + 1, width()}, nClrLines);
        for (int k = 0; k <= nCols; ++k)
            FILLSOLIDRECT(p, ARect{0, k * nWItem, height(), k * nWItem + 1}, nClrLines);
    }
    if (lBorder) BOX(p, ARect{0, 0, height() - 1, width() - 1}, CLR_BLACK);
    if (isDayCell(selected)) paintItem(p, selected, true);
}

void TCalendar::LButtonDown(int nRow, int nCol) {
    setFocus(Qt::MouseFocusReason);
    const DayCell at = GetDay(nRow, nCol);
    // A click on an empty cell or on the day already selected only takes the focus, and no
    // callback runs.
    if (!isDayCell(at.nCell) || at.nDay == nOption) return;
    SetOption(at.nDay);
}

void TCalendar::LDblClick(int nRow, int nCol) {
    // The first click selected the day; the double click hands over the selection.
    const DayCell at = GetDay(nRow, nCol);
    if (!isDayCell(at.nCell)) return;
    // dDate is brought to nOption before it is handed to the action.
    CurrentDay();
    if (bAction) bAction(dDate);
}

void TCalendar::RButtonDown(int nRow, int nCol) {
    // The switch is for the day tooltips: with none to switch (the date picker's calendar) it is not
    // offered.
    if (std::all_of(acTooltips.begin(), acTooltips.end(), [](const QString& t) { return t.isEmpty(); }))
        return;
    QMenu menu(this);
    QAction* item = menu.addAction(lTooltips ? QStringLiteral("No Tooltips") : QStringLiteral("Tooltips"));
    if (menu.exec(mapToGlobal(QPoint(nCol, nRow))) != item) return;
    lTooltips = !lTooltips;
    if (!lTooltips && oToolTip) oToolTip->Hide();
    // Clearing tipCell_ makes the next move show the tip again instead of keeping the old one.
    tipCell_ = 0;
    update();
}

void TCalendar::MouseMove(int nRow, int nCol) {
    const DayCell at = GetDay(nRow, nCol);
    if (!isDayCell(at.nCell) || !oToolTip) return;
    // acTooltips may be shorter than the month; the missing days have no tip.
    const QString tip = at.nDay <= acTooltips.size() ? acTooltips[at.nDay - 1] : QString();
    if (tip.isEmpty() || !lTooltips) {
        oToolTip->Hide();
        tipCell_ = 0;
        return;
    }
    if (at.nCell == tipCell_ && oToolTip->isVisible()) {
        oToolTip->update();  // a new paint restarts its time
        return;
    }
    const ARect r = cellRect(at.nCell);
    // The tip shows 6 pixels inside the cell's bottom-right corner.
    oToolTip->Show(r.bottom - 6, r.right - 6, tip, this);
    tipCell_ = at.nCell;
}

bool TCalendar::KeyDown(int nKey) {
    const int d = nOption;
    int next = d;
    switch (nKey) {
        case Qt::Key_Down:
            next = d + 7;
            break;
        case Qt::Key_Right:
            next = d + 1;
            break;
        case Qt::Key_Up:
            next = d - 7;
            break;
        case Qt::Key_Left:
            next = d - 1;
            break;
        case Qt::Key_Home:
            next = 1;
            break;
        case Qt::Key_End:
            next = nDays;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter selects the current day again and asks for the action.
            SetOption(d, true);
            return true;
        default:
            return false;
    }
    // Moves stay inside the month. Example in a 30-day month: day 3 and Up gives -4, clamped to 1;
    // day 28 and Down gives 35, clamped to 30. The max keeps the range valid when nDays is 0.
    next = std::clamp(next, 1, std::max(1, nDays));
    if (next != d) SetOption(next);
    return true;
}

void TCalendar::mousePressEvent(QMouseEvent* event) {
    // The handlers take the point as row (y) first, then column (x).
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        LButtonDown(pt.y(), pt.x());
    else if (event->button() == Qt::RightButton)
        RButtonDown(pt.y(), pt.x());
    event->accept();
}

void TCalendar::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton) LDblClick(pt.y(), pt.x());
    event->accept();
}

void TCalendar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    MouseMove(pt.y(), pt.x());
}

void TCalendar::keyPressEvent(QKeyEvent* event) {
    if (KeyDown(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TCalendar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repainting swaps the selected day between its focused and unfocused colours.
    update();
}

void TCalendar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
