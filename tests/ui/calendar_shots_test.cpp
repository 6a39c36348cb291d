// The date picker and the month calendar as the editors show them, driven a little and grabbed. With
// COCOVAL_SHOTS_DIR set the pictures are saved there as PNG files for a person to look at; run under an X
// server with "-platform xcb" to have the window frames in the whole-screen pictures too.
#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "ui/calendar.h"
#include "ui/datepicker.h"
#include "ui/popuptip.h"

namespace {

void saveImage(const QImage& shot, const QString& name) {
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name + ".png")));
}

// The screen around a rectangle, as the user sees it (a real X server only; offscreen has no screen
// picture).
void saveScreen(const QRect& around, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    saveImage(screen->grabWindow(0, around.x(), around.y(), around.width(), around.height()).toImage(), name);
}

// A corner of an editor: a label, a masked date field and its "..." button.
struct Editor {
    QWidget wnd;
    QLineEdit* field;
    Editor() {
        wnd.setWindowTitle("Publicaciones");
        wnd.resize(320, 70);
        auto* label = new QLabel("Fecha de alta:", &wnd);
        label->setGeometry(12, 22, 90, 24);
        field = new QLineEdit(&wnd);
        field->setInputMask("99-99-9999");
        field->setGeometry(104, 22, 90, 24);
        auto* dots = new QPushButton("...", &wnd);
        dots->setGeometry(196, 22, 26, 24);
    }
};

}  // namespace

TEST(CalendarShots, DatePicker) {
    Editor editor;
    editor.wnd.move(40, 40);
    editor.field->setText("15-03-2026");
    editor.wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.wnd));
    DatePicker dlg(QDate(2026, 3, 15), &editor.wnd);
    dlg.setAnchor(editor.field);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.calendar()->setFocus();
    QTest::qWait(50);
    saveImage(dlg.grab().toImage(), "date-picker-march-2026");
    saveScreen(QRect(20, 20, 360, 300), "date-picker-march-2026-screen");

    // One month on: 15 April, with the focus on a button the selection shows the unfocused colours.
    QTest::mouseClick(dlg.nextButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.label()->text(), "Abril / 2026");
    dlg.nextButton()->setFocus();
    QTest::qWait(50);
    saveImage(dlg.grab().toImage(), "date-picker-april-2026-unfocused");
}

TEST(CalendarShots, DatePickerInTheScreenCorner) {
    Editor editor;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    editor.wnd.move(screen.right() - 250, screen.bottom() - 80);
    editor.wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor.wnd));
    DatePicker dlg(QDate(2024, 2, 29), &editor.wnd);
    dlg.setAnchor(editor.field);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(100);
    EXPECT_TRUE(screen.contains(dlg.frameGeometry()));
    saveScreen(QRect(screen.right() - 400, screen.bottom() - 300, 401, 301), "date-picker-screen-corner");
}

TEST(CalendarShots, CalendarLooks) {
    QWidget wnd;
    wnd.resize(700, 200);
    wnd.setAutoFillBackground(true);
    const QFont font = wnd.font();

    // Weeks from Sunday, grid lines and border, the default colours.
    auto* a = new TCalendar(&wnd);
    a->setGeometry(10, 10, 7 * 26, 6 * 20);
    TCalendar::Options o;
    o.dDate = QDate(2026, 3, 18);
    o.lEurop = false;
    o.lGrid = true;
    a->Redefine(o);

    // Header of three letters, Sundays red, own colours for two days.
    auto* b = new TCalendar(&wnd);
    b->setGeometry(210, 10, 7 * 34, 7 * 22);
    TCalendar::Options h;
    h.dDate = QDate(2026, 3, 31);
    h.lHeader = true;
    h.lClrSundays = true;
    h.lBold = true;
    h.nClrP = RGBCOLOR(235, 240, 250);
    h.nClrPOption = RGBCOLOR(0, 126, 255);
    h.nClrTOption = CLR_WHITE;
    h.nClrPHeader = RGBCOLOR(60, 90, 150);
    TCalendar* cb = b->Redefine(h);
    cb->SetClr2Day(19, RGBCOLOR(0, 100, 0), RGBCOLOR(200, 240, 200));
    cb->SetClr2Day(25, std::nullopt, RGBCOLOR(255, 230, 160));

    // A small font: three-letter names, weeks from Monday.
    auto* c = new TCalendar(&wnd);
    c->setGeometry(460, 10, 7 * 33, 7 * 20);
    TCalendar::Options w = h;
    w.dDate = QDate(2024, 2, 29);
    w.oFont = QFont(font.family(), 6);
    w.lClrSundays = false;
    c->Redefine(w);

    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    saveImage(wnd.grab().toImage(), "calendar-looks");

    // What it shows: in the second calendar the chosen day (31) in its own colours (focused), the two
    // days with colours of their own, the header band, and the other days on the pane colour.
    wnd.activateWindow();
    cb->setFocus();
    const QImage shot = cb->grab().toImage();
    auto fill = [&](int day) {
        const ARect r = cb->cellRect(cb->GetDayCell(day));
        return shot.pixelColor(r.left + 2, r.top + 2);
    };
    EXPECT_EQ(fill(31), QColor(0, 126, 255));
    EXPECT_EQ(fill(19), QColor(200, 240, 200));
    EXPECT_EQ(fill(25), QColor(255, 230, 160));
    EXPECT_EQ(fill(10), QColor(235, 240, 250));
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(60, 90, 150));
}

TEST(CalendarShots, DayTip) {
    QWidget wnd;
    wnd.resize(240, 160);
    wnd.move(60, 60);
    auto* cal = new TCalendar(&wnd);
    cal->setGeometry(10, 10, 7 * 30, 7 * 20);
    TCalendar::Options o;
    o.dDate = QDate(2026, 12, 24);
    o.lHeader = true;
    o.lClrSundays = true;
    TCalendar* c = cal->Redefine(o);
    c->acTooltips = QStringList(31, QString());
    c->acTooltips[23] = "Cena de Nochebuena:\r\ncordero asado y turrones";
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    const QPoint day = c->GetCoors(c->GetDayCell(24)) + QPoint(5, 5);
    c->MouseMove(day.y(), day.x());
    TC5Tip* tip = c->oToolTip;
    ASSERT_TRUE(tip && tip->isVisible());
    QTest::qWait(50);
    // The tip is a window of its own: drawn over the grabbed calendar where it stands.
    QImage shot(QSize(420, 220), QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        p.drawPixmap(0, 0, wnd.grab());
        p.drawPixmap(tip->pos() - wnd.mapToGlobal(QPoint(0, 0)), tip->grab());
    }
    saveImage(shot, "calendar-day-tip");
    saveScreen(QRect(40, 40, 460, 260), "calendar-day-tip-screen");
}
