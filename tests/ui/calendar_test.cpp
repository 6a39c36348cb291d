#include "ui/calendar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "shell/msg.h"
#include "ui/popuptip.h"

namespace {

constexpr Color kRed = RGBCOLOR(255, 0, 0);

class Calendar : public ::testing::Test {
  protected:
    // A calendar of 7 x 30 by rows of 20 pixels (plus the extra pixel), shown in a window.
    TCalendar* make(const QDate& date, TCalendar::Options o = {}) {
        o.dDate = date;
        o.oFont = font;
        if (!o.bChange) o.bChange = [this](int day, const QDate& d) { changes.push_back({day, d}); };
        if (!o.bAction) o.bAction = [this](const QDate& d) { actions.push_back(d); };
        auto* cal = new TCalendar(&wnd);
        cal->setGeometry(10, 10, 7 * 30 + 5, (o.lHeader ? 7 : 6) * 20 + 5);
        TCalendar* c = cal->Redefine(o);
        wnd.resize(240, 180);
        wnd.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&wnd));
        return c;
    }
    static QPoint inside(const TCalendar* c, int nCell) { return c->GetCoors(nCell) + QPoint(4, 4); }
    static QPoint dayPoint(const TCalendar* c, int nDay) { return inside(c, c->GetDayCell(nDay)); }
    static void click(TCalendar* c, QPoint pt) { QTest::mouseClick(c, Qt::LeftButton, {}, pt); }
    static void doubleClick(TCalendar* c, QPoint pt) {
        QTest::mouseClick(c, Qt::LeftButton, {}, pt);
        QTest::mouseDClick(c, Qt::LeftButton, {}, pt);
    }
    // Colour of the pixel at (x, y) as drawn.
    static Color pixel(TCalendar* c, int x, int y) {
        return fromQColor(c->grab().toImage().pixelColor(x, y));
    }
    // Whether some pixel of the cell's text area has about that colour (the text is antialiased).
    static bool cellHas(TCalendar* c, int nCell, Color color) {
        const QImage img = c->grab().toImage();
        const ARect r = c->cellRect(nCell);
        const QColor want = toQColor(color);
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x) {
                const QColor px = img.pixelColor(x, y);
                if (std::abs(px.red() - want.red()) < 40 && std::abs(px.green() - want.green()) < 40 &&
                    std::abs(px.blue() - want.blue()) < 40)
                    return true;
            }
        return false;
    }

    QWidget wnd;
    QFont font{QStringLiteral("DejaVu Sans"), 9};
    std::vector<std::pair<int, QDate>> changes;
    std::vector<QDate> actions;
};

}  // namespace

// Cell of day 1 and of the last day for weeks from Monday or Sunday, with and without the header row.
TEST_F(Calendar, MonthLayout) {
    struct Case {
        QDate date;
        bool lEurop, lHeader;
        int nIni, lastCell;
    };
    const Case cases[] = {
        {QDate(2026, 3, 15), true, true, 14, 44},  // 1 March 2026 is a Sunday: last column of the first week
        {QDate(2026, 6, 10), true, false, 1, 30},  // 1 June 2026 is a Monday
        {QDate(2026, 3, 15), false, false, 1, 31}, {QDate(2026, 3, 15), false, true, 8, 38},
        {QDate(2024, 2, 29), true, true, 11, 39},  // Thursday; leap February
        {QDate(2023, 2, 1), true, false, 3, 30},
    };
    for (const Case& k : cases) {
        TCalendar::Options o;
        o.lEurop = k.lEurop;
        o.lHeader = k.lHeader;
        TCalendar* c = make(k.date, o);
        SCOPED_TRACE(k.date.toString(Qt::ISODate).toStdString() + (k.lEurop ? " Monday" : " Sunday") +
                     (k.lHeader ? " header" : ""));
        EXPECT_EQ(c->nIni, k.nIni);
        EXPECT_EQ(c->GetDayCell(c->nDays), k.lastCell);
        EXPECT_EQ(c->nOption, k.date.day());
        EXPECT_EQ(c->nRows, k.lHeader ? 7 : 6);
        // The control fits whole cells plus one pixel.
        EXPECT_EQ(c->nWItem, 30);
        EXPECT_EQ(c->nHItem, 20);
        EXPECT_EQ(c->size(), QSize(7 * 30 + 1, c->nRows * 20 + 1));
        delete c;
    }
}

TEST_F(Calendar, CellGeometry) {
    TCalendar::Options o;
    o.lHeader = true;
    TCalendar* c = make(QDate(2026, 3, 15), o);
    // Day 31 in cell 44: sixth week row (row 7), second column.
    EXPECT_EQ(c->GetCoors(44), QPoint(31, 120));
    EXPECT_EQ(c->cellRect(44), (ARect{120, 31, 139, 60}));
    // Header cells reach one pixel further on each side.
    EXPECT_EQ(c->cellRect(2), (ARect{0, 30, 19, 62}));
    EXPECT_EQ(c->GetDay(125, 35).nCell, 44);
    EXPECT_EQ(c->GetDay(125, 35).nDay, 31);
    // The extra pixel on the right and at the bottom is no cell.
    EXPECT_EQ(c->GetDay(125, 210).nCell, 0);
    EXPECT_EQ(c->GetDay(140, 35).nCell, 0);
    delete c;
    o.lGrid = true;
    c = make(QDate(2026, 3, 15), o);
    EXPECT_EQ(c->GetCoors(44), QPoint(31, 121));
}

TEST_F(Calendar, KeysStayInsideTheMonth) {
    TCalendar* c = make(QDate(2024, 2, 3));
    c->setFocus();
    struct Step {
        Qt::Key key;
        int day;
    };
    const Step steps[] = {{Qt::Key_Up, 1},   {Qt::Key_Up, 1},   {Qt::Key_Left, 1},  {Qt::Key_Right, 2},
                          {Qt::Key_Down, 9}, {Qt::Key_End, 29}, {Qt::Key_Down, 29}, {Qt::Key_Right, 29},
                          {Qt::Key_Up, 22},  {Qt::Key_Home, 1}, {Qt::Key_Down, 8}};
    for (const Step& s : steps) {
        QTest::keyClick(c, s.key);
        EXPECT_EQ(c->nOption, s.day) << QKeySequence(s.key).toString().toStdString();
        EXPECT_EQ(c->dDate, QDate(2024, 2, s.day));
    }
    // Only moves that changed the day told the owner; none was an action.
    EXPECT_EQ(changes.size(), 7u);
    EXPECT_TRUE(actions.empty());
    QTest::keyClick(c, Qt::Key_Return);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], QDate(2024, 2, 8));
    QTest::keyClick(c, Qt::Key_Enter);
    EXPECT_EQ(actions.size(), 2u);
    EXPECT_FALSE(c->KeyDown(Qt::Key_Escape));
    EXPECT_FALSE(c->KeyDown(Qt::Key_PageDown));
    EXPECT_EQ(c->dDate, QDate(2024, 2, 8));
}

TEST_F(Calendar, ClicksSelectOnlyDaysOfTheMonth) {
    TCalendar::Options o;
    o.lHeader = true;
    TCalendar* c = make(QDate(2026, 3, 15), o);
    click(c, inside(c, 3));                             // header
    click(c, inside(c, 8));                             // empty cell before day 1
    click(c, inside(c, 45));                            // empty cell after day 31
    click(c, dayPoint(c, 15));                          // the selected day
    click(c, QPoint(7 * 30, c->GetCoors(21).y() + 4));  // the right edge, beside day 8
    EXPECT_EQ(c->nOption, 15);
    EXPECT_TRUE(changes.empty());
    click(c, dayPoint(c, 31));
    EXPECT_EQ(c->nOption, 31);
    EXPECT_EQ(c->dDate, QDate(2026, 3, 31));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(31, QDate(2026, 3, 31)));
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(c->hasFocus());
}

TEST_F(Calendar, DoubleClickHandsOverTheSelectedDay) {
    TCalendar::Options o;
    o.lHeader = true;
    TCalendar* c = make(QDate(2026, 3, 15), o);
    doubleClick(c, inside(c, 2));
    doubleClick(c, inside(c, 10));
    EXPECT_TRUE(actions.empty());
    doubleClick(c, dayPoint(c, 20));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], QDate(2026, 3, 20));
}

TEST_F(Calendar, SundaysRedOnEveryMonthShown) {
    TCalendar::Options o;
    o.lClrSundays = true;
    o.nClrT = RGBCOLOR(0, 0, 90);
    o.nClrP = RGBCOLOR(230, 230, 230);
    TCalendar* c = make(QDate(2026, 3, 15), o);
    // March 2026: Sundays 1, 8, 15, 22, 29.
    for (int d = 1; d <= 31; ++d) {
        const Color want = d % 7 == 1 ? kRed : o.nClrT;
        EXPECT_EQ(c->aClrDays[size_t(d - 1)].nClrText, want) << d;
        EXPECT_EQ(c->aClrDays[size_t(d - 1)].nClrPane, o.nClrP) << d;
    }
    c->SetClr2Day(3, RGBCOLOR(0, 128, 0), RGBCOLOR(200, 255, 200));
    c->SetSundays(RGBCOLOR(0, 80, 255));
    // Another day of the same month: the Sundays are red again, the own colouring of day 3 stays.
    c->Set2Date(QDate(2026, 3, 2));
    EXPECT_EQ(c->aClrDays[0].nClrText, kRed);
    EXPECT_EQ(c->aClrDays[2].nClrText, RGBCOLOR(0, 128, 0));
    // Another month: the construction colours and April's Sundays (5, 12, 19, 26).
    c->Set2Date(QDate(2026, 4, 30));
    ASSERT_EQ(c->aClrDays.size(), 30u);
    for (int d = 1; d <= 30; ++d) {
        const Color want = d % 7 == 5 ? kRed : o.nClrT;
        EXPECT_EQ(c->aClrDays[size_t(d - 1)].nClrText, want) << d;
        EXPECT_EQ(c->aClrDays[size_t(d - 1)].nClrPane, o.nClrP) << d;
    }
    EXPECT_TRUE(cellHas(c, c->GetDayCell(5), kRed));
    EXPECT_FALSE(cellHas(c, c->GetDayCell(6), kRed));
    // Days outside the month are not coloured.
    c->SetClr2Day(0, kRed);
    c->SetClr2Day(31, kRed);
    EXPECT_EQ(c->aClrDays.size(), 30u);
}

TEST_F(Calendar, Set2DateRefusesANonDate) {
    TCalendar* c = make(QDate(2024, 4, 10));
    msg::clear();
    c->Set2Date(QDate(), 31, 4, 2024);
    const auto said = msg::takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].kind, msg::Kind::Alert);
    EXPECT_EQ(said[0].text, "Invalid Date");
    EXPECT_EQ(c->dDate, QDate(2024, 4, 10));
    c->Set2Date(QDate(), 29, 2, 2024);
    EXPECT_EQ(c->dDate, QDate(2024, 2, 29));
    EXPECT_EQ(c->nDays, 29);
    EXPECT_TRUE(msg::takeMessages().empty());
}

// "MMMMMMMMM" in the bold font wider than a cell: three letters while "MMM" fits, else one.
TEST_F(Calendar, HeaderNamesShortenToTheCell) {
    QFontMetrics bold(CREAFBOLD(font));
    const int nine = bold.horizontalAdvance("MMMMMMMMM"), three = bold.horizontalAdvance("MMM");
    struct Case {
        int cellWidth;
        int nChars;
        QString monday, wednesday;
    };
    const Case cases[] = {{nine, -1, "Lunes", "Miercoles"},
                          {nine - 1, 3, "Lun", "Mie"},
                          {three, 3, "Lun", "Mie"},
                          {three - 1, 1, "L", "M"}};
    for (const Case& k : cases) {
        auto* cal = new TCalendar(&wnd);
        cal->setGeometry(0, 0, 7 * k.cellWidth, 7 * 20);
        TCalendar::Options o;
        o.oFont = font;
        o.lHeader = true;
        TCalendar* c = cal->Redefine(o);
        EXPECT_EQ(c->nChars, k.nChars) << k.cellWidth;
        EXPECT_EQ(c->headerText(1), k.monday);
        EXPECT_EQ(c->headerText(3), k.wednesday);
        EXPECT_EQ(c->headerText(7), QString("Domingo").left(k.nChars > 0 ? k.nChars : 7));
        delete c;
    }
    // Own texts stay whole; weeks from Sunday have their own names.
    auto* cal = new TCalendar(&wnd);
    cal->setGeometry(0, 0, 7 * 10, 7 * 20);
    TCalendar::Options o;
    o.lHeader = true;
    o.aHeader = QStringList{"Lunes", "Martes", "Miercoles", "Jueves", "Viernes", "Sabado", "Domingo"};
    EXPECT_EQ(cal->Redefine(o)->headerText(3), "Miercoles");
    o.aHeader.clear();
    o.lEurop = false;
    cal = new TCalendar(&wnd);
    cal->setGeometry(0, 0, 7 * 200, 7 * 20);
    EXPECT_EQ(cal->Redefine(o)->headerText(1), "Sunday");
}

TEST_F(Calendar, SelectedDayInTheFocusColours) {
    TCalendar::Options o;
    o.nClrP = RGBCOLOR(220, 220, 220);
    o.nClrTOption = CLR_WHITE;
    o.nClrPOption = RGBCOLOR(0, 126, 255);
    o.lBorder = true;
    o.lBold = true;
    auto* other = new QLineEdit(&wnd);
    other->setGeometry(0, 160, 100, 20);
    TCalendar* c = make(QDate(2026, 3, 15), o);
    wnd.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wnd));
    c->setFocus();
    const ARect sel = c->cellRect(c->GetDayCell(15));
    EXPECT_EQ(pixel(c, sel.left + 1, sel.top + 1), RGBCOLOR(0, 126, 255));
    EXPECT_TRUE(cellHas(c, c->GetDayCell(15), CLR_WHITE));
    // Without the focus: the inactive caption colours.
    other->setFocus();
    EXPECT_EQ(pixel(c, sel.left + 1, sel.top + 1), c->nClrPNoOp);
    EXPECT_EQ(c->nClrPNoOp, GetSysColor(COLOR_INACTIVECAPTION));
    // Other days on the pane, the border black, the gap between cells in the pane colour.
    const ARect day = c->cellRect(c->GetDayCell(16));
    EXPECT_EQ(pixel(c, day.left + 1, day.top + 1), o.nClrP);
    EXPECT_EQ(pixel(c, 0, 0), CLR_BLACK);
    EXPECT_EQ(pixel(c, c->width() - 1, c->height() - 1), CLR_BLACK);
}

TEST_F(Calendar, GridLines) {
    TCalendar::Options o;
    o.lGrid = true;
    o.lBorder = false;
    o.nClrLines = RGBCOLOR(255, 0, 255);
    TCalendar* c = make(QDate(2026, 3, 15), o);
    EXPECT_EQ(pixel(c, 45, 20), o.nClrLines);  // horizontal line at the second row
    EXPECT_EQ(pixel(c, 60, 45), o.nClrLines);  // vertical line before the third column
    // Without lGrid the lines are in the pane colour.
    delete c;
    o.lGrid = false;
    c = make(QDate(2026, 3, 15), o);
    EXPECT_EQ(c->nClrLines, o.nClrP);
}

TEST_F(Calendar, DayTooltipsAndTheirSwitch) {
    TCalendar* c = make(QDate(2026, 3, 15));
    c->acTooltips = QStringList(31, QString());
    c->acTooltips[9] = "Cena de Navidad";
    ASSERT_TRUE(c->oToolTip);
    TC5Tip* tip = c->oToolTip;
    const QPoint day10 = dayPoint(c, 10);
    c->MouseMove(day10.y(), day10.x());
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->cPrompt, "Cena de Navidad");
    const ARect r = c->cellRect(c->GetDayCell(10));
    EXPECT_EQ(tip->pos(), c->mapToGlobal(QPoint(r.right - 6, r.bottom - 6)));
    // A day without a tip hides it; a header or empty cell leaves it.
    const QPoint day11 = dayPoint(c, 11);
    c->MouseMove(day11.y(), day11.x());
    EXPECT_FALSE(tip->isVisible());

    // The right-click menu switches the day tooltips off.
    QString offered;
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        offered = menu->actions().value(0)->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    c->RButtonDown(day10.y(), day10.x());
    EXPECT_EQ(offered, "No Tooltips");
    EXPECT_FALSE(c->lTooltips);
    c->MouseMove(day10.y(), day10.x());
    EXPECT_FALSE(tip->isVisible());
    QTimer::singleShot(0, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        offered = menu->actions().value(0)->text();
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    c->RButtonDown(day10.y(), day10.x());
    EXPECT_EQ(offered, "Tooltips");
    EXPECT_FALSE(c->lTooltips);  // closed without choosing
}
