/*
 * Tests the application object's start-up values, its folder check, the timing of that check
 * against the main window's first paint, and the way the program ends. Most tests use the `app`
 * and the temporary folder `dir` that AppTest provides. Messages the program shows are collected
 * and read back with msg::takeMessages. Each answer to a question is queued with msg::queueAnswer
 * before the call that asks it. PaintWatch records, for each paint of the main window, whether the
 * data folder existed yet, and that is how the tests tell when the check began.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTest>

#include "shell/inifile.h"
#include "shell/mainwindow.h"
#include "shell_support.h"

using namespace shelltest;

class ApplicationTest : public AppTest {};

TEST_F(ApplicationTest, DataModelAtStart) {
    // Each folder is the program folder plus a lower-case name and a trailing slash, and the user
    // name is fifteen spaces.
    EXPECT_EQ(app->cAppName, "el Cocoval ");
    EXPECT_EQ(app->cVersion, "6.00.c");
    EXPECT_EQ(app->cBuild, "build 29.08.2015");
    EXPECT_EQ(app->cLanguage, "ES");
    EXPECT_EQ(app->cUser, QString(15, ' '));
    EXPECT_EQ(app->cExePath, folder());
    EXPECT_EQ(app->cInifile, folder() + "cocoval.ini");
    EXPECT_EQ(app->cDbfPath, folder() + "datos/");
    EXPECT_EQ(app->cCvlPath, folder() + "cvl/");
    EXPECT_EQ(app->cZipPath, folder() + "zip/");
    EXPECT_EQ(app->cDocPath, folder() + "doc/");
    EXPECT_EQ(app->cPdfPath, folder() + "pdf/");
    EXPECT_EQ(app->cXlsPath, folder() + "xls/");
    EXPECT_FALSE(app->oDlg);
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_FALSE(app->lTorvencina);
    EXPECT_FALSE(app->oIcon.isNull());
    EXPECT_GT(app->oFont.pixelSize(), 0);
    EXPECT_FALSE(app->oWndMain->isVisible());  // made, not shown
}

class ConfiguredFoldersTest : public AppTest {
  protected:
    // Dbf is written without a trailing slash and Pdf with one; the test below expects both to end
    // in exactly one slash, while Zip, left unset, keeps its default under the program folder.
    void writeIni() override {
        IniFile ini(dir.filePath("cocoval.ini"));
        ini.write("Config", "Dbf", "/srv/recetas/datos");
        ini.write("Config", "Pdf", "/srv/recetas/pdf/");
    }
};

TEST_F(ConfiguredFoldersTest, FoldersComeFromTheSettingsAndEndInASlash) {
    EXPECT_EQ(app->cDbfPath, "/srv/recetas/datos/");
    EXPECT_EQ(app->cPdfPath, "/srv/recetas/pdf/");
    EXPECT_EQ(app->cZipPath, folder() + "zip/");
}

// The folders made beforehand as "Datos" and "ZIP" count as present, so the check adds no
// lower-case copies of them: six folders in all, not eight, and a second run adds none.
TEST_F(ApplicationTest, FolderCheckCreatesMissingFoldersInLowerCaseAndKeepsExistingOnes) {
    QDir here(dir.path());
    ASSERT_TRUE(here.mkdir("Datos"));
    ASSERT_TRUE(here.mkdir("ZIP"));
    app->InitCheck();
    QStringList folders = here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // QStringList::sort compares case-sensitively, so upper-case names come first, in the order of
    // the expected list.
    folders.sort();
    EXPECT_EQ(folders, QStringList({"Datos", "ZIP", "cvl", "doc", "pdf", "xls"}));
    EXPECT_TRUE(msg::takeMessages().empty());
    app->InitCheck();  // nothing more the second time
    EXPECT_EQ(here.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 6);
}

TEST_F(ApplicationTest, FolderCheckSaysWhenAFolderCannotBeMade) {
    // A plain file called "pdf" takes the path, so that folder cannot be made; the result is one
    // Stop message naming it, while the folders after it, such as xls, are still made.
    QFile blocker(dir.filePath("pdf"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app->InitCheck();
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[0].text.endsWith("/pdf"));
    EXPECT_TRUE(QDir(dir.filePath("xls")).exists());  // the check goes on
}

TEST_F(ApplicationTest, FirstDisplayRunsTheFolderCheckOnceTheWindowShows) {
    app->oWndMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->oWndMain));
    // QTRY_VERIFY polls, because the check runs some time after the window shows rather than
    // inside show().
    QTRY_VERIFY(QDir(dir.filePath("datos")).exists());
    app->oWndMain->hide();
}

// What each paint of the main window or its bars found: whether the start-up check had begun (its
// folder check makes the data folder first of all).
class PaintWatch : public QObject {
  public:
    PaintWatch(QWidget* wnd, QString dataFolder) : wnd_(wnd), data_(std::move(dataFolder)) {
        // The filter is installed on the whole application so that paints of the child bars are
        // seen too; the destructor removes it, so later tests are not watched.
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    struct Paint {
        bool checkBegun;
    };
    std::vector<Paint> paints;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        // Because the folder check makes the data folder first, a folder that is absent at this
        // paint means the check had not yet begun; returning false lets every paint go through.
        if (e->type() == QEvent::Paint && w && w->window() == wnd_) paints.push_back({QDir(data_).exists()});
        return false;
    }

  private:
    QWidget* wnd_;
    QString data_;
};

TEST_F(ApplicationTest, TheMainWindowPaintsBeforeTheStartUpCheckRuns) {
    PaintWatch watch(app->oWndMain, dir.filePath("datos"));
    app->oWndMain->show();
    waitForFirstDisplay(app.get());
    auto* wnd = qobject_cast<TMainWindow*>(app->oWndMain.data());
    ASSERT_TRUE(wnd->firstDisplayDone());
    EXPECT_TRUE(QDir(dir.filePath("datos")).exists());
    ASSERT_FALSE(watch.paints.empty());
    // The window, its menu, toolbar and status bar were painted before the check made anything.
    EXPECT_FALSE(watch.paints.front().checkBegun);
    // Counts the paints at the start of the list that came before the folder existed; the frame
    // and its bars need at least three.
    size_t beforeCheck = 0;
    while (beforeCheck < watch.paints.size() && !watch.paints[beforeCheck].checkBegun) ++beforeCheck;
    EXPECT_GE(beforeCheck, 3u) << "the frame and its bars";
    app->oWndMain->hide();
}

// The check waits for the paint: a window that has not painted yet has not started it.
TEST_F(ApplicationTest, TheStartUpCheckWaitsForTheFirstPaint) {
    PaintWatch watch(app->oWndMain, dir.filePath("datos"));
    // With updates off, no paint events arrive, so after 300 ms there should be neither a paint
    // nor a data folder.
    app->oWndMain->setUpdatesEnabled(false);  // shown, but not painted yet (a slow display)
    app->oWndMain->show();
    QTest::qWait(300);
    EXPECT_TRUE(watch.paints.empty());
    EXPECT_FALSE(QDir(dir.filePath("datos")).exists());
    app->oWndMain->setUpdatesEnabled(true);
    waitForFirstDisplay(app.get());
    ASSERT_FALSE(watch.paints.empty());
    EXPECT_FALSE(watch.paints.front().checkBegun);
    EXPECT_TRUE(QDir(dir.filePath("datos")).exists());
    app->oWndMain->hide();
}

// A minimised window may never paint, yet the check must still run, well inside the five-second
// wait.
TEST_F(ApplicationTest, AWindowStartedMinimisedDoesNotHoldTheCheckBack) {
    app->oWndMain->showMinimized();
    QElapsedTimer clock;
    clock.start();
    waitForFirstDisplay(app.get(), 5000);
    EXPECT_TRUE(qobject_cast<TMainWindow*>(app->oWndMain.data())->firstDisplayDone());
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(QDir(dir.filePath("datos")).exists());
    app->oWndMain->hide();
}

TEST_F(ApplicationTest, EndWithNoChildWindowAsksAndClosesOnYes) {
    app->oWndMain->show();
    // The "no" answer keeps the window; the later "yes" closes it and stores placement mode 0, and
    // both questions are recorded.
    msg::queueAnswer(false);
    app->End();
    EXPECT_TRUE(app->oWndMain->isVisible());
    msg::queueAnswer(true);
    app->End();
    EXPECT_FALSE(app->oWndMain->isVisible());
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, " ¿ Desea finalizar el programa ?");
    EXPECT_EQ(messages[0].title, "el Cocoval 6.00.c");
    // closing stored the placement
    EXPECT_EQ(IniFile(app->cInifile).readInt("Config", "Mode", -1), 0);
}

TEST_F(ApplicationTest, EndWithAChildWindowOpen) {
    auto* wnd = static_cast<TMainWindow*>(app->oWndMain.data());
    wnd->show();
    auto* child = new QWidget(wnd->client());
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->show();
    app->oDlg = child;

    // a dialog of the screen is open: nothing happens, nothing is said
    app->nEdit = 1;
    app->End();
    EXPECT_TRUE(msg::takeMessages().empty());
    EXPECT_TRUE(app->oDlg);
    EXPECT_TRUE(wnd->isVisible());

    // asked once; "no" keeps the screen open
    app->nEdit = 0;
    msg::queueAnswer(false);
    app->End();
    EXPECT_EQ(msg::takeMessages().size(), 1u);
    ASSERT_TRUE(app->oDlg);
    EXPECT_TRUE(child->isVisible());
    EXPECT_TRUE(wnd->isVisible());

    // "yes" ends the screen, then the main window
    msg::queueAnswer(true);
    app->End();
    EXPECT_EQ(msg::takeMessages().size(), 1u);
    // The child has WA_DeleteOnClose, so closing it only posts its deletion; this delivers the
    // pending deletion so that oDlg is found empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(app->oDlg);
    EXPECT_FALSE(wnd->isVisible());
}

TEST_F(ApplicationTest, ClosingTheMainWindowAsksNothingAndEndsTheChildWindow) {
    auto* wnd = static_cast<TMainWindow*>(app->oWndMain.data());
    wnd->show();
    auto* child = new QWidget(wnd->client());
    child->show();
    app->oDlg = child;
    // Moving the window to a known place lets the stored nLeft be compared with its x position.
    wnd->move(70, 80);
    EXPECT_TRUE(wnd->close());
    EXPECT_TRUE(msg::takeMessages().empty());
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(IniFile(app->cInifile).readInt("Config", "nLeft", 0), wnd->x());
    app->oDlg = nullptr;
}

TEST(ProgramFolder, EndsInASlashAndIsWritable) {
    // The folder must end in a slash and be writable.
    const QString folder = programFolder();
    EXPECT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(QFileInfo(folder).isWritable());
}
