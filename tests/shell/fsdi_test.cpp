/*
 * Tests the single-child screen frame. A screen opens a grid and a splitter inside one child
 * window and lays them out against that window's size. On closing, it runs its close actions,
 * which write the layout, sort order, current record and splitter position under the screen's
 * prefix in the settings file. Opening the next screen goes through oneChildRule, which closes the
 * current child first and refuses while an edit guard is held. Each test builds its own
 * application in a temporary folder and points the global application at it.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>

#include "shell/application.h"
#include "shell/fsdi.h"
#include "shell/gridarray.h"
#include "shell/gridstate.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell_support.h"

namespace {

struct FsdiFixture : ::testing::Test {
    QTemporaryDir dir;
    TApplication* app = nullptr;
    int closes = 0;  // close actions run, all screens together

    void SetUp() override {
        app = new TApplication(dir.path() + "/");
        app->oWndMain->resize(900, 600);
        setOAPP(app);
        msg::clear();
    }
    void TearDown() override {
        setOAPP(nullptr);
        delete app;
    }

    // A screen's entry as every screen does it, over an array instead of a table.
    void openScreen(const QString& prefix) {
        const ScreenKeys keys = readScreenKeys(prefix);
        // A false here means an editor still holds the screen open, so nothing new is built.
        if (!oneChildRule()) return;
        auto* fsdi = new TFsdi();
        QTableView* grid = fsdi->NewGrid(keys.split);
        QVector<ArrayColumn> cols;
        for (const char* h : {"Autor", "Recetas", "Notas"}) {
            ArrayColumn c;
            c.header = h;
            c.field = static_cast<int>(cols.size());
            cols << c;
        }
        auto* model = new ArrayModel(cols, grid);
        model->setRows({{"a", 1, "x"}, {"b", 2, "y"}, {"c", 3, "z"}});
        grid->setModel(model);
        GridState::fromText(keys.state).apply(grid);
        // Stored record numbers start at 1 and rows at 0, so record 3 selects row 2.
        grid->selectRow(static_cast<int>(keys.recno) - 1);
        auto* counter = new QLabel(fsdi);
        counter->setGeometry(5, 2, keys.split - 10, 18);
        auto* actions = new QLabel(fsdi);
        actions->setGeometry(5, 24, keys.split - 10, 200);
        auto* tab = new QWidget(fsdi);
        // The tab strip starts just right of the splitter, at the grid's bottom edge.
        tab->setGeometry(keys.split + 2, fsdi->nGridBottom, 300, 26);
        app->oTab = tab;
        TSplitter* split = fsdi->NewSplitter(keys.split, counter, actions);
        // Only the first of the three close actions does anything. It reads the grid's layout,
        // selected row and splitter position at close time, not at open time.
        fsdi->setCloseActions({[=, this] {
                                   ++closes;
                                   ScreenKeys out;
                                   out.state = GridState::capture(grid).toText();
                                   out.order = keys.order;
                                   out.recno = grid->currentIndex().row() + 1;
                                   out.split = split->position();
                                   writeScreenKeys(prefix, out);
                               },
                               {},
                               {}});
        fsdi->Activate();
    }
};

TEST_F(FsdiFixture, ChildWindowPlacesGridAndSplitter) {
    openScreen("Au");
    auto* fsdi = qobject_cast<TFsdi*>(app->oDlg);
    ASSERT_NE(fsdi, nullptr);
    EXPECT_EQ(app->oGrid->x(), 104);  // default split 102, grid at split + 2
    EXPECT_EQ(app->oSplit->x(), 102);
    EXPECT_EQ(app->oSplit->height(), fsdi->height());  // laid out when it started
    // The grid's right edge starts at half the child's width.
    EXPECT_EQ(fsdi->nGridRight, fsdi->width() / 2);
    EXPECT_TRUE(app->oGrid->hasFocus() || !app->oWndMain->isVisible());
}

TEST_F(FsdiFixture, ResizingKeepsTheTabStripInTheBottom26Pixels) {
    app->oWndMain->show();
    shelltest::waitForFirstDisplay(app);  // its start-up check comes before any screen
    openScreen("Au");
    // Each size is applied and events are processed so the child lays itself out again: tab strip
    // in the bottom 26 pixels, grid above it reaching the right edge, splitter over the full
    // height.
    for (QSize size : {QSize(900, 600), QSize(1000, 700), QSize(700, 500)}) {
        app->oWndMain->resize(size);
        QApplication::processEvents();
        const int h = app->oDlg->height();
        EXPECT_GT(h, 0);
        EXPECT_EQ(app->oTab->y(), h - 26);
        EXPECT_EQ(app->oGrid->height(), h - 26);
        EXPECT_EQ(app->oGrid->geometry().right() + 1, app->oDlg->width());
        EXPECT_EQ(app->oSplit->height(), h);
    }
    app->oWndMain->hide();
}

TEST_F(FsdiFixture, SplitterMovesBothSidesAndReadsBackUnchanged) {
    openScreen("Au");
    auto* split = static_cast<TSplitter*>(app->oSplit.data());
    QWidget* grid = app->oGrid;
    const int gridRight = grid->geometry().right();
    // Moving the splitter to 180 puts the grid's left edge at 182 and leaves its right edge where
    // it was, so the grid narrows; the tab strip follows the left edge.
    split->setPosition(180);
    EXPECT_EQ(grid->x(), 182);
    EXPECT_EQ(grid->geometry().right(), gridRight);
    EXPECT_EQ(app->oTab->x(), 182);
    // Closing the screen runs its close action, which stores the split of 180 under AuSplit for
    // the reopen below.
    ASSERT_TRUE(oneChildRule());
    EXPECT_EQ(IniFile(app->cInifile).readInt("Browse", "AuSplit", 0), 180);
    openScreen("Au");
    EXPECT_EQ(app->oSplit->x(), 180);
    EXPECT_EQ(app->oGrid->x(), 182);
}

TEST_F(FsdiFixture, NextCommandClosesTheChildAndItWritesItsLayout) {
    openScreen("Au");
    QPointer<QWidget> first = app->oDlg;
    app->oGrid->horizontalHeader()->hideSection(2);
    app->oGrid->horizontalHeader()->moveSection(1, 0);
    app->oGrid->selectRow(2);
    // Captured before the next command, since closing destroys the grid.
    const QString layout = GridState::capture(app->oGrid).toText();

    openScreen("Re");  // the next command
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(closes, 1);
    IniFile ini(app->cInifile);
    EXPECT_EQ(ini.read("Browse", "AuState"), layout);
    // Row 2 is stored as record 3, and the order was never changed, so it keeps the default 1.
    EXPECT_EQ(ini.readInt("Browse", "AuRecno", 0), 3);
    EXPECT_EQ(ini.readInt("Browse", "AuOrder", 0), 1);
    ASSERT_NE(app->oDlg, nullptr);

    // Reopening the first screen restores what it wrote.
    openScreen("Au");
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(GridState::capture(app->oGrid).toText(), layout);
    EXPECT_EQ(app->oGrid->currentIndex().row(), 2);
}

TEST_F(FsdiFixture, EveryClosePathRunsTheCloseActionsOnce) {
    openScreen("Au");
    auto* fsdi = qobject_cast<TFsdi*>(app->oDlg);
    fsdi->End();  // "Salir"
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(app->oDlg, nullptr);
    EXPECT_EQ(app->oGrid, nullptr);
    EXPECT_EQ(app->oTab, nullptr);
    // A second call finds no child and runs no close action again.
    EXPECT_TRUE(oneChildRule());  // nothing left to close
    EXPECT_EQ(closes, 1);

    openScreen("Au");
    // Calling close() and destroying the widget each run the close actions once more, never twice.
    app->oDlg->close();  // the exit command
    EXPECT_EQ(closes, 2);
    openScreen("Au");
    delete app->oDlg.data();  // destroyed with the main window
    EXPECT_EQ(closes, 3);
}

TEST_F(FsdiFixture, OpenDialogRefusesTheNextCommand) {
    openScreen("Au");
    QPointer<QWidget> child = app->oDlg;
    {
        EditGuard editor;  // the screen's editor
        {
            // a picker opened from the editor takes no guard
            EXPECT_EQ(app->nEdit, 1);
            // While a guard is held the rule refuses. Without a text it shows nothing; with one it
            // shows that text as a stop message.
            EXPECT_FALSE(oneChildRule());
            EXPECT_TRUE(msg::takeMessages().empty());  // silent
            EXPECT_FALSE(oneChildRule(QString::fromUtf8("Cierre las ventanas de mantenimiento.")));
            const auto messages = msg::takeMessages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
            EXPECT_EQ(messages[0].text, QString::fromUtf8("Cierre las ventanas de mantenimiento."));
        }
        EXPECT_EQ(app->nEdit, 1);
        {
            EditGuard nested;  // a catalogue editor opened from the editor's key check
            EXPECT_EQ(app->nEdit, 2);
        }
    }
    EXPECT_EQ(app->nEdit, 0);
    // The child survived the refused commands, and none of its close actions ran.
    EXPECT_FALSE(child.isNull());
    EXPECT_EQ(closes, 0);
    // With every guard released, the rule closes the child.
    EXPECT_TRUE(oneChildRule());
    EXPECT_TRUE(child.isNull());
}

TEST_F(FsdiFixture, EditCounterNeverGoesBelowZero) {
    EditGuard a;
    // A second release does nothing, so the counter drops by one only.
    a.release();
    a.release();  // once only
    EXPECT_EQ(app->nEdit, 0);
    app->nEdit = 0;
    {
        EditGuard b;
        // The guard's destructor then leaves the counter at zero instead of taking it below.
        app->nEdit = 0;  // someone else lowered it
    }
    EXPECT_EQ(app->nEdit, 0);
    try {
        EditGuard c;
        EXPECT_EQ(app->nEdit, 1);
        // Unwinding through the throw releases the guard.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(FsdiFixture, ScreenKeysDefaultsAndLimits) {
    ScreenKeys keys = readScreenKeys("Pu");
    EXPECT_EQ(keys.state, "");
    EXPECT_EQ(keys.order, 1);
    EXPECT_EQ(keys.recno, 1);
    EXPECT_EQ(keys.split, 102);
    IniFile(app->cInifile).write("Browse", "PuOrder", "0");
    // A stored order of 0 is read back as the default 1.
    EXPECT_EQ(readScreenKeys("Pu").order, 1);
    keys.order = 3;
    keys.recno = 1234;
    keys.split = 90;
    keys.state = "0:80:1";
    writeScreenKeys("Pu", keys);
    const ScreenKeys back = readScreenKeys("Pu");
    EXPECT_EQ(back.order, 3);
    EXPECT_EQ(back.recno, 1234);
    EXPECT_EQ(back.split, 90);
    EXPECT_EQ(back.state, "0:80:1");
    // Section and key names are matched without regard to case.
    EXPECT_EQ(IniFile(app->cInifile).read("browse", "puorder"), "3");
}

}  // namespace
