#pragma once
// TCalendar: one month as a grid of seven columns, with an optional header row of weekday names and six
// week rows of day numbers. One day is selected; clicks and the arrow, Home and End keys move the
// selection inside the shown month (never out of it), and Enter or a double click on a day hands the
// selected date to the owner's action. The shown month changes only through Change / Set2Date.
//
// Cells count from 1 to 49, seven a row, from the top-left; with the header row cells 1 to 7 are the
// header. nIni is the cell of day 1, so day d stands in cell nIni + d - 1. Each cell is drawn one pixel
// short of the next row and column; between them shows the pane colour (or the grid lines).
//
// A day may carry a tooltip text (acTooltips): pointing at it shows the text in a TC5Tip just inside the
// cell's bottom-right corner. A right click offers to switch the day tooltips off and on, when a day of
// the month has one (no other menu is offered).

#include <QDate>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/draw.h"

class TC5Tip;

// The settings a calendar is set up with; empty ones take the defaults noted.
struct TCalendarOptions {
    QDate dDate;                                // shown and selected date; null: today
    std::optional<QFont> oFont;                 // none: the font the control inherits
    Color nClrT = CLR_BLACK;                    // day text
    Color nClrP = RGBCOLOR(255, 255, 254);      // day pane, and the pane around the cells
    Color nClrLines = RGBCOLOR(192, 192, 192);  // grid lines, with lGrid
    Color nClrTOption = RGBCOLOR(255, 255, 0);  // selected day's text while focused
    std::optional<Color> nClrPOption;           // its pane; none: the active caption colour
    std::function<void(const QDate&)> bAction;  // Enter, or a double click on a day
    bool lBorder = true;                        // a black 1-pixel border
    bool lBold = false;                         // the selected day in bold
    bool lEurop = true;                         // weeks start on Monday, else on Sunday
    bool lGrid = false;                         // grid lines
    bool lHeader = false;                       // the row of weekday names
    QStringList aHeader;                        // own header texts (seven); empty: the built-in names
    Color nClrPHeader = RGBCOLOR(128, 128, 128);
    Color nClrTHeader = CLR_WHITE;
    bool lClrSundays = false;                             // every month shown has its Sundays' numbers red
    std::function<void(int nDay, const QDate&)> bChange;  // the selection moved to another day
};

class TCalendar : public QWidget {
    Q_OBJECT

  public:
    using Options = TCalendarOptions;

    struct DayColors {
        Color nClrText;
        Color nClrPane;
    };
    struct DayCell {
        int nDay;   // day of the month; outside 1..nDays for a header or empty cell
        int nCell;  // 1..49
    };

    explicit TCalendar(QWidget* parent = nullptr);
    ~TCalendar() override;

    // Sets the control up (on a form, or made in code with its place) and fits its size to whole cells.
    TCalendar* Redefine(const Options& options = {});

    // Cell sizes from the control's size, header length, unfocused colours, the month's layout; then the
    // control is resized to nCols x nWItem + 1 by nRows x nHItem + 1.
    void Default();

    // Shows the month of dDate with dDate selected (see calendar.cpp); lPaint repaints.
    void Change(const QDate& dDate, bool lPaint = false);
    // dDate, or when it is null the date of nDay, nMonth, nYear; when that is no date either, says
    // "Invalid Date" and changes nothing.
    void Set2Date(const QDate& dDate, int nDay = 0, int nMonth = 0, int nYear = 0);
    // Selects nDay of the shown month; then the action (lAction) or the change callback. Days outside the
    // month are ignored.
    void SetOption(int nDay, bool lAction = false);
    // dDate made the day nOption of its month.
    QDate CurrentDay();

    // Colours of the days of the shown month that fall on a Sunday / of one day (nothing for a day
    // outside the month). An absent colour stays as it was.
    void SetSundays(std::optional<Color> nClrText, std::optional<Color> nClrPane = std::nullopt);
    void SetClr2Day(int nDay, std::optional<Color> nClrText, std::optional<Color> nClrPane = std::nullopt);

    // Geometry. GetCoors: top-left {row, column} of a cell; GetDay: the cell under a point.
    int GetCellDay(int nCell) const { return nCell - nIni + 1; }
    int GetDayCell(int nDay) const { return nIni + nDay - 1; }
    QPoint GetCoors(int nCell) const;  // x = column, y = row
    ARect cellRect(int nCell) const;
    DayCell GetDay(int nRow, int nCol) const;
    bool isDayCell(int nCell) const;
    QString headerText(int nCell) const;  // as drawn: whole name or its first nChars characters

    // What the mouse and key events call (points in the control's pixels).
    void LButtonDown(int nRow, int nCol);
    void LDblClick(int nRow, int nCol);
    void RButtonDown(int nRow, int nCol);
    void MouseMove(int nRow, int nCol);
    bool KeyDown(int nKey);  // true when the key was the calendar's

    // State (names as the owner knows them).
    QDate dDate;
    std::vector<DayColors> aClrDays;  // one per day of the shown month
    QStringList aHeader;
    QStringList acTooltips;  // per day, from day 1; empty text: no tooltip
    std::function<void(const QDate&)> bAction;
    std::function<void(int nDay, const QDate&)> bChange;
    bool lTooltips = true;  // day tooltips shown (the right-click menu switches it)
    bool lBold = false;
    bool lBorder = true;
    bool lClrSundays = false;
    bool lEurop = true;
    bool lGrid = false;
    bool lHeader = false;
    bool lHdrOwn = false;
    int nChars = -1;  // header length: -1 whole names, else the leading characters shown
    Color nClrLines = RGBCOLOR(192, 192, 192);
    Color nClrP = RGBCOLOR(255, 255, 254);
    Color nClrPHeader = RGBCOLOR(128, 128, 128);
    Color nClrPNoOp = 0;  // selected day without the focus
    Color nClrPOption = 0;
    Color nClrT = CLR_BLACK;
    Color nClrTHeader = CLR_WHITE;
    Color nClrTNoOp = 0;
    Color nClrTOption = RGBCOLOR(255, 255, 0);
    int nCols = 7;
    int nDays = 0;
    int nHItem = 0;
    int nWItem = 0;
    int nIni = 1;
    int nOption = 1;
    int nRows = 6;
    QFont oFont2;  // bold, for the selected day
    QPointer<TC5Tip> oToolTip;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void measure();
    void paintItem(QPainter& p, int nCell, bool lSelected);
    int tipCell_ = 0;  // the day cell whose tooltip is showing, 0 none
};
