/*
 * Tests the tip-of-the-day dialog that TIPOFDAY shows from a tips file written into a temporary
 * folder. Because the dialog runs its own modal loop, each test arms a NextModal before calling
 * TIPOFDAY; the checks then run inside that loop, press the dialog's named buttons and reread the
 * file with IniFile to see which tip number was stored. The second fixture builds the whole
 * application, to reach the menu entry and tipsFile's choice between the program folder and the
 * installed folder.
 */
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "shell/inifile.h"
#include "shell/tips.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

// Messages are cleared on both sides, so takeMessages in a test sees only what that test caused.
class TipsTest : public ::testing::Test {
  protected:
    void SetUp() override { msg::clear(); }
    void TearDown() override { msg::clear(); }

    // A tips file of three tips.
    QString makeFile(int tipNo, const QString& showTip = "1") {
        // TipNo is the next tip to show, out of three. ShowTip is taken as text so that a test can
        // store "0".
        const QString path = dir.filePath("tips.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString("[Options]\nShowTip=%1\n[Total Tips]\nTotal Tips=3\n[Next Tip]\nTipNo=%2\n"
                           "[Tips]\nTip1=Primer truco.\nTip2=Segundo truco.\nTip3=Tercer truco.\n")
                       .arg(showTip)
                       .arg(tipNo)
                       .toUtf8());
        return path;
    }
    // The -1 default tells a missing or unreadable key apart from any stored number.
    int tipNo(const QString& path) const { return IniFile(path).readInt("Next Tip", "TipNo", -1); }

    static QString shown(QWidget* dlg) { return dlg->findChild<QPlainTextEdit*>("text103")->toPlainText(); }

    QTemporaryDir dir;
};

}  // namespace

// Traced: TipNo=3 shows tip 3, and the file already holds 1 because 3 of 3 wraps to 1. "Next"
// shows tip 1 and stores 2. The file is therefore written as each tip appears, not only on
// closing.
TEST_F(TipsTest, ShowsTheStoredTipAndNextWrapsToTheFirst) {
    const QString path = makeFile(3);
    QStringList seen;
    QList<int> stored;
    QString title;
    // The two clicks run inside the modal loop; button106 is pressed last because the action must
    // close the dialog.
    NextModal dialog([&](QWidget* dlg) {
        title = dlg->windowTitle();
        seen << shown(dlg);
        stored << tipNo(path);
        dlg->findChild<QPushButton*>("button105")->click();
        seen << shown(dlg);
        stored << tipNo(path);
        dlg->findChild<QPushButton*>("button106")->click();
    });
    TIPOFDAY(path, false);
    ASSERT_TRUE(dialog.seen());
    EXPECT_EQ(title, "el Cocoval 6.00.c");
    EXPECT_EQ(seen, QStringList({"Tercer truco.", "Primer truco."}));
    EXPECT_EQ(stored, QList<int>({1, 2}));
    EXPECT_EQ(tipNo(path), 2);  // closing keeps the number after the last tip shown
    EXPECT_TRUE(msg::takeMessages().empty());
}

// The largest number an int holds stored as the next tip: no such tip, and the one after it is the first
// (the count does not run past the end of an int).
TEST_F(TipsTest, TheLargestTipNumberGoesOnToTheFirstTip) {
    // 2147483647 is the largest int, so adding one to it would overflow; the expected first text
    // "Error" shows that no such tip exists.
    const QString path = makeFile(2147483647);
    QStringList seen;
    NextModal dialog([&](QWidget* dlg) {
        seen << shown(dlg);
        dlg->findChild<QPushButton*>("button105")->click();
        seen << shown(dlg);
        dlg->findChild<QPushButton*>("button106")->click();
    });
    TIPOFDAY(path, false);
    ASSERT_TRUE(dialog.seen());
    EXPECT_EQ(seen, QStringList({"Error", "Primer truco."}));
    EXPECT_EQ(tipNo(path), 2);
}

// The check box writes ShowTip as soon as it is clicked. The value is read while the dialog is
// still open, before close().
TEST_F(TipsTest, UncheckingWritesZeroAtOnce) {
    const QString path = makeFile(1);
    QString during;
    bool checkedAtStart = false;
    NextModal dialog([&](QWidget* dlg) {
        auto* check = dlg->findChild<QCheckBox*>("check104");
        checkedAtStart = check->isChecked();
        EXPECT_EQ(check->text(), "Mostrar la próxima vez que arranque el programa");
        check->click();
        during = IniFile(path).read("Options", "ShowTip");
        dlg->close();
    });
    TIPOFDAY(path, false);
    ASSERT_TRUE(dialog.seen());
    EXPECT_TRUE(checkedAtStart);
    EXPECT_EQ(during, "0");
}

// With ShowTip=0 the start-up call shows nothing. The watch lasts 200 ms and the wait 250 ms, so
// it has ended before seen() is asked. TipNo stays 2.
TEST_F(TipsTest, ShowTipOffKeepsItFromTheStartButNotFromTheMenu) {
    const QString path = makeFile(2, "0");
    NextModal atStart([](QWidget* dlg) { dlg->close(); }, 200);
    TIPOFDAY(path, true);
    QTest::qWait(250);
    EXPECT_FALSE(atStart.seen());
    EXPECT_EQ(tipNo(path), 2);

    // Called from the menu, the dialog appears anyway, shows tip 2, and its box is unchecked to
    // match ShowTip=0.
    QString text;
    bool checked = true;
    NextModal fromMenu([&](QWidget* dlg) {
        text = shown(dlg);
        checked = dlg->findChild<QCheckBox*>("check104")->isChecked();
        dlg->close();
    });
    TIPOFDAY(path, false);
    EXPECT_TRUE(fromMenu.seen());
    EXPECT_EQ(text, "Segundo truco.");
    EXPECT_FALSE(checked);
}

// A missing file, at start or from the menu, and an empty path all show nothing, and none of them
// creates the file.
TEST_F(TipsTest, NoFileShowsNothingAndCreatesNothing) {
    const QString path = dir.filePath("tips.ini");
    NextModal none([](QWidget* dlg) { dlg->close(); }, 200);
    TIPOFDAY(path, true);
    TIPOFDAY(path, false);
    TIPOFDAY(QString(), false);
    QTest::qWait(250);
    EXPECT_FALSE(none.seen());
    EXPECT_FALSE(QFile::exists(path));
}

// Tip1 is blanked, so "next" after tip 3 wraps to an empty entry, and the dialog shows this error
// text in its place.
TEST_F(TipsTest, AMissingTipSaysSo) {
    const QString path = makeFile(3);
    IniFile(path).write("Tips", "Tip1", "");
    QString afterNext;
    NextModal dialog([&](QWidget* dlg) {
        dlg->findChild<QPushButton*>("button105")->click();
        afterNext = shown(dlg);
        dlg->close();
    });
    TIPOFDAY(path, false);
    ASSERT_TRUE(dialog.seen());
    EXPECT_EQ(afterNext, "error al leer el truco #Tips-121");
}

// The dialog is closed without "next", so the only write is the one at the end. The limit covers
// only the TIPOFDAY call; the file is reread after it is lifted.
TEST_F(TipsTest, AFailedWriteAtTheEndIsReported) {
    const QString path = makeFile(1);
    NextModal dialog([](QWidget* dlg) { dlg->close(); });
    {
        // Eight bytes is far less than the file holds, so rewriting it fails.
        const FileSizeLimit fullDisk(8);
        TIPOFDAY(path, false);
    }
    ASSERT_TRUE(dialog.seen());
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_EQ(messages[0].text, "Escribiendo al fichero de trucos");
    EXPECT_EQ(messages[0].title, "error Tips-111");
    EXPECT_EQ(tipNo(path), 1);  // the file is as it was
}

// AppTest makes the temporary folder the current folder, which is where the menu entry and
// tipsFile look.
class TipsAtStartTest : public AppTest {};

// The file is written in a scope so that it is closed before the application reads it.
TEST_F(TipsAtStartTest, TheMenuEntryShowsTheTipOfTheCurrentFolder) {
    {
        QFile file(dir.filePath("tips.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "[Options]\nShowTip=0\n[Total Tips]\nTotal Tips=1\n[Next Tip]\nTipNo=1\n[Tips]\nTip1=Uno.\n");
    }
    NextModal atStart([](QWidget* dlg) { dlg->close(); }, 200);
    app->firstDisplay();
    QTest::qWait(250);
    EXPECT_FALSE(atStart.seen());

    QAction* entry = nullptr;
    // The loop keeps the last action with that text; the assertion only needs one.
    for (QAction* a : app->oWndMain->findChildren<QAction*>())
        if (a->text() == "&2 Truco del día") entry = a;
    ASSERT_NE(entry, nullptr);
    QString text;
    NextModal fromMenu([&](QWidget* dlg) {
        text = dlg->findChild<QPlainTextEdit*>("text103")->toPlainText();
        dlg->close();
    });
    entry->trigger();
    EXPECT_TRUE(fromMenu.seen());
    EXPECT_EQ(text, "Uno.");
}

// A read-only installation: the program folder has no tips file, the installed one is copied there, shown,
// and the place in it kept there; the installed file stays as it was.
TEST_F(TipsAtStartTest, TipsComeFromTheInstalledFolderWhenTheProgramFolderHasNone) {
    // The installed file says TipNo=2 of 2. After showing "Dos." the program folder's copy holds
    // 1, because it wraps. The byte comparison shows the installed file was not written.
    QTemporaryDir installed;
    const QByteArray tips =
        "[Options]\nShowTip=1\n[Total Tips]\nTotal Tips=2\n[Next "
        "Tip]\nTipNo=2\n[Tips]\nTip1=Uno.\nTip2=Dos.\n";
    {
        QFile file(installed.filePath("tips.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(tips);
    }
    ASSERT_FALSE(QFile::exists(dir.filePath("tips.ini")));
    const QString chosen = tipsFile(installed.path());
    EXPECT_EQ(chosen, kTipsFile);
    QString text;
    NextModal dialog([&](QWidget* dlg) {
        text = dlg->findChild<QPlainTextEdit*>("text103")->toPlainText();
        // A real mouse click, unlike the programmatic click() used in the other tests.
        QTest::mouseClick(dlg->findChild<QPushButton*>("button106"), Qt::LeftButton);
    });
    TIPOFDAY(chosen, true);
    ASSERT_TRUE(dialog.seen());
    EXPECT_EQ(text, "Dos.");
    EXPECT_EQ(IniFile(dir.filePath("tips.ini")).readInt("Next Tip", "TipNo", -1), 1);
    QFile file(installed.filePath("tips.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), tips);
    EXPECT_TRUE(msg::takeMessages().empty());
    // From then on the program folder's own copy is the one.
    EXPECT_EQ(tipsFile(installed.path()), kTipsFile);
    EXPECT_EQ(tipsFile(QStringLiteral("/no/such/folder")), kTipsFile);
}

// With no tips file in either folder, tipsFile gives an empty path, and TIPOFDAY with that path
// shows nothing.
TEST_F(TipsAtStartTest, NoTipsFileAnywhereShowsNothing) {
    QTemporaryDir installed;
    EXPECT_EQ(tipsFile(installed.path()), QString());
    NextModal dialog([](QWidget* dlg) { dlg->close(); }, 200);
    TIPOFDAY(tipsFile(installed.path()), true);
    QTest::qWait(250);
    EXPECT_FALSE(dialog.seen());
}
