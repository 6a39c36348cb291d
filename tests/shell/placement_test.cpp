/*
 * Tests how a window's place, size and mode are saved to and restored from the "Config" section of
 * an ini file, and how the main window lays out its child window when resized. GETWINCOORS reads
 * the stored values and applies them to a widget. SETWINCOORS writes the widget's current values
 * back. childLayout gives the sizes that the resize test then expects to see on real widgets.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "shell/inifile.h"
#include "shell/mainwindow.h"
#include "shell/placement.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

// These fields are written under the keys nTop, nLeft, nRight, nBottom and Mode. The tests use
// mode 0 for a plain window and 2 for a maximised one.
struct Stored {
    int top, left, width, height, mode;
};

// nRight and nBottom hold the width and height, not the right and bottom edges, as the round-trip
// test confirms.
void store(const QString& path, const Stored& s) {
    IniFile ini(path);
    ini.write("Config", "nTop", s.top);
    ini.write("Config", "nLeft", s.left);
    ini.write("Config", "nRight", s.width);
    ini.write("Config", "nBottom", s.height);
    ini.write("Config", "Mode", s.mode);
}

// This is the centre of the primary screen's available area, which the placement tests compare
// against the window's frame centre.
QPoint screenCentre() {
    return QGuiApplication::primaryScreen()->availableGeometry().center();
}

}  // namespace

class PlacementTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Each test gets a new temporary directory, so no test sees another's settings, and the file
    // is absent until a test writes it.
    QString ini() const { return dir.filePath("cocoval.ini"); }
};

TEST_F(PlacementTest, NoSettingsGiveTheDefaultPlaceAndSize) {
    QWidget wnd;
    wnd.resize(300, 200);
    GETWINCOORS(&wnd, ini());
    // With no file, the default place and size replace the 300×200 set just before.
    EXPECT_EQ(wnd.pos(), QPoint(124, 128));
    EXPECT_EQ(wnd.size(), QSize(805, 586));
    EXPECT_FALSE(wnd.isMaximized());
}

TEST_F(PlacementTest, StoredPlaceRoundTrips) {
    QWidget first;
    first.move(50, 60);
    first.resize(600, 400);
    EXPECT_TRUE(SETWINCOORS(&first, ini()));
    IniFile file(ini());
    EXPECT_EQ(file.readInt("Config", "nTop", 0), 60);
    EXPECT_EQ(file.readInt("Config", "nLeft", 0), 50);
    EXPECT_EQ(file.readInt("Config", "nRight", 0), 600);
    EXPECT_EQ(file.readInt("Config", "nBottom", 0), 400);
    EXPECT_EQ(file.readInt("Config", "Mode", -1), 0);

    QWidget second;
    GETWINCOORS(&second, ini());
    EXPECT_EQ(second.pos(), QPoint(50, 60));
    EXPECT_EQ(second.size(), QSize(600, 400));
}

TEST_F(PlacementTest, MinimisedPositionOrZeroZeroCentresAtTheInitialSize) {
    // These cases are the minimised position (-32000), the origin, a single -32000 coordinate, and
    // a place past the screen. In each, the stored size is ignored and the window is centred at
    // the size it already had.
    for (const Stored& s : {Stored{-32000, -32000, 160, 28, 0}, Stored{0, 0, 400, 300, 0},
                            Stored{-32000, 40, 500, 500, 0}, Stored{5000, 6000, 400, 300, 0}}) {
        SCOPED_TRACE(s.top);
        store(ini(), s);
        QWidget wnd;
        wnd.resize(320, 240);
        GETWINCOORS(&wnd, ini());
        EXPECT_EQ(wnd.size(), QSize(320, 240));  // the stored size is not applied
        // The allowance of 2 absorbs rounding when the centre of the frame is taken.
        EXPECT_LE((wnd.frameGeometry().center() - screenCentre()).manhattanLength(), 2);
    }
}

// Numbers no screen has (a damaged or hand-edited file): the window is centred at its own size.
TEST_F(PlacementTest, PlacesBeyondAnyScreenCentreTheWindow) {
    IniFile file(ini());
    // These values are far beyond int range.
    for (const char* key : {"nTop", "nLeft", "nRight", "nBottom"}) file.write("Config", key, "99999999999");
    QWidget wnd;
    wnd.resize(300, 200);
    GETWINCOORS(&wnd, ini());
    EXPECT_EQ(wnd.size(), QSize(300, 200));
    EXPECT_EQ(wnd.frameGeometry().center(), screenCentre());
}

TEST_F(PlacementTest, MaximisedModeRoundTrips) {
    store(ini(), {10, 20, 500, 400, 2});
    QWidget wnd;
    GETWINCOORS(&wnd, ini());
    // Only the state is set here; isMaximized is checked after the window has been shown and
    // exposed.
    EXPECT_TRUE(wnd.windowState() & Qt::WindowMaximized);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    EXPECT_TRUE(wnd.isMaximized());
    SETWINCOORS(&wnd, ini());
    IniFile file(ini());
    EXPECT_EQ(file.readInt("Config", "Mode", -1), 2);
    // For a maximised window, the saved width and height are those of the maximised window.
    EXPECT_EQ(file.readInt("Config", "nRight", 0), wnd.width());
    EXPECT_EQ(file.readInt("Config", "nBottom", 0), wnd.height());
    EXPECT_EQ(file.readInt("Config", "nTop", 0), wnd.y());

    QWidget next;
    GETWINCOORS(&next, ini());
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
}

TEST(ChildLayout, TheChildWindowFillsTheClientUnderTheToolbar) {
    // The expected numbers fit top = 44 + 4, height = 600 − 48 − 23 = 529, and grid height = tab
    // top = 529 − 26 = 503.
    const ChildLayout l = childLayout(800, 600, 44, 23);
    EXPECT_EQ(l.top, 48);
    EXPECT_EQ(l.width, 800);
    EXPECT_EQ(l.height, 529);
    EXPECT_EQ(l.gridHeight, 503);
    EXPECT_EQ(l.tabTop, 503);
}

class ResizeTest : public AppTest {};

TEST_F(ResizeTest, ResizingTheMainWindowLaysOutTheChildWindow) {
    QMainWindow* wnd = app->oWndMain;
    app->oToolbar->setFixedHeight(44);
    wnd->statusBar()->setFixedHeight(23);
    wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd));
    QCoreApplication::processEvents();

    // with no child window a resize changes nothing but the frame
    wnd->resize(700, 500);
    QCoreApplication::processEvents();

    // The child window sits in the main window's client area. The app->o* pointers name the
    // widgets that the resize lays out.
    auto* child = new QWidget(static_cast<TMainWindow*>(wnd)->client());
    auto* split = new QSplitter(child);
    split->setGeometry(204, 0, 2, 100);
    auto* grid = new QTableView(child);
    grid->setGeometry(206, 0, 300, 200);
    auto* tabs = new QWidget(child);
    tabs->setGeometry(206, 200, 300, 26);
    app->oDlg = child;
    app->oSplit = split;
    app->oGrid = grid;
    app->oTab = tabs;
    child->show();

    // The window is made menu + 600 tall so that the area under the menu is 600, matching
    // childLayout(800, 600, 44, 23).
    const int menu = wnd->menuWidget()->geometry().bottom() + 1;
    wnd->resize(810, menu + 600);
    // The test waits because the window system may apply the resize later.
    QTRY_COMPARE(wnd->height(), menu + 600);
    QCoreApplication::processEvents();
    ASSERT_EQ(app->oToolbar->height(), 44);
    ASSERT_EQ(wnd->statusBar()->height(), 23);

    EXPECT_EQ(child->height(), 529);
    EXPECT_EQ(child->width(), 810);
    EXPECT_EQ(child->mapTo(wnd, QPoint(0, 0)).y(), menu + 44 + 4);
    EXPECT_EQ(split->height(), 529);
    EXPECT_EQ(grid->height(), 503);
    EXPECT_EQ(grid->width(), 810 - 206);
    EXPECT_EQ(grid->x(), 206);
    EXPECT_EQ(tabs->y(), 503);

    // the tree takes the grid's place on the classification screen
    app->oGrid = nullptr;
    delete grid;
    auto* tree = new QTreeView(child);
    tree->setGeometry(206, 0, 100, 100);
    app->oTree = tree;
    wnd->resize(900, menu + 500);
    QTRY_COMPARE(wnd->height(), menu + 500);
    QCoreApplication::processEvents();
    // With a 500-pixel area, 500 − 48 − 23 = 429 and 429 − 26 = 403.
    EXPECT_EQ(child->height(), 429);
    EXPECT_EQ(tree->height(), 403);
    EXPECT_EQ(tree->width(), 900 - 206);
    EXPECT_EQ(tabs->y(), 403);
    app->oDlg = nullptr;
    wnd->hide();
}
