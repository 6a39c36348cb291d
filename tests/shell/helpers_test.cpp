#include "shell/helpers.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QVector>
#include <filesystem>

#include "catalogues/tablescreen.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/desktopapps.h"
#include "shell/msg.h"
#include "ui/draw.h"
#include "ui/vmenu.h"

TEST(Helpers, CounterTitle) {
    EXPECT_EQ(counterTitle(1234, 5000), "  1.234 /   5.000");
    EXPECT_EQ(counterTitle(0, 0), "      0 /       0");
    EXPECT_EQ(counterTitle(999999, 999999), "999.999 / 999.999");
    // seven-digit counts in nine characters, never as asterisks
    EXPECT_EQ(counterTitle(666668, 1000000), "  666.668 / 1.000.000");
    EXPECT_EQ(counterTitle(9999999, 9999999), "9.999.999 / 9.999.999");
}

namespace {

// The first and last columns where the counter panel paints its title: the pixels that differ from the
// same panel painted without one.
std::pair<int, int> titleColumns(TVMenu* panel, const QString& title) {
    panel->setProperty("cTitle", QString());
    const QImage empty = panel->grab().toImage();
    panel->setProperty("cTitle", title);
    const QImage shown = panel->grab().toImage();
    int first = shown.width(), last = -1;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != empty.pixel(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

}  // namespace

// A screen's counter panel at its default width shows a seven-digit count whole.
TEST(Helpers, CounterPanelsPaintSevenDigitCountsWhole) {
    QWidget wnd;
    wnd.resize(800, 600);
    TVMenu* panel = catalogue::newCounterPanel(&wnd, 102, catalogue::px(18), QStringLiteral("BB_RECETAS"));
    wnd.show();
    const QString title = counterTitle(1000000, 1000000);
    const auto [first, last] = titleColumns(panel, title);
    ASSERT_GE(last, 0) << "nothing painted";
    EXPECT_GE(first, 36);                 // right of the screen's image
    EXPECT_LT(last, panel->width() - 2);  // clear of the edge, where a longer text is cut
    EXPECT_GT(last - first, (panel->width() - 41) / 2);
    // With a larger caption font (a desktop setting) the count is still whole; without fitting it would
    // run into the edge, which is what the check catches.
    QFont large = panel->oFontTitle.value_or(CREAFCAPT());
    large.setPixelSize(20);
    panel->oFontTitle = large;
    EXPECT_LT(titleColumns(panel, title).second, panel->width() - 2);
    panel->lFitTitle = false;
    EXPECT_GE(titleColumns(panel, title).second, panel->width() - 2);
    panel->oFontTitle.reset();
    // A count that fits keeps its look.
    panel->setProperty("cTitle", counterTitle(1234, 5000));
    const QImage plain = panel->grab().toImage();
    panel->lFitTitle = true;
    EXPECT_EQ(panel->grab().toImage(), plain);
}

TEST(Helpers, SwapUpAndDownKeepToTheEnds) {
    QStringList a{"a", "b", "c"};
    SWAPUPARRAY(a, 1);  // the first cannot go up
    EXPECT_EQ(a, (QStringList{"a", "b", "c"}));
    SWAPDWARRAY(a, 3);  // the last cannot go down
    EXPECT_EQ(a, (QStringList{"a", "b", "c"}));
    SWAPUPARRAY(a, 3);
    EXPECT_EQ(a, (QStringList{"a", "c", "b"}));
    SWAPDWARRAY(a, 1);
    EXPECT_EQ(a, (QStringList{"c", "a", "b"}));
    SWAPUPARRAY(a);  // default: the last element
    EXPECT_EQ(a, (QStringList{"c", "b", "a"}));
    QVector<int> v{1, 2};
    SWAPDWARRAY(v);  // default n = length: nothing
    EXPECT_EQ(v, (QVector<int>{1, 2}));
    SWAPUPARRAY(v, 9);
    EXPECT_EQ(v, (QVector<int>{1, 2}));
}

TEST(Helpers, AdjustWndKeepsThePopupOnTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    EXPECT_EQ(ADJUSTWND(QPoint(100, 200), 542, 300, screen), QPoint(100, 200));
    EXPECT_EQ(ADJUSTWND(QPoint(900, 200), 542, 300, screen), QPoint(1024 - 542, 200));
    EXPECT_EQ(ADJUSTWND(QPoint(900, 700), 194, 176, screen), QPoint(1024 - 194, 768 - 176));
    // a second screen to the right
    EXPECT_EQ(ADJUSTWND(QPoint(1900, 100), 542, 300, QRect(1024, 0, 1280, 1024)), QPoint(2304 - 542, 100));
}

TEST(Helpers, ReportCallbacks) {
    const QStringList titles{"Autor", "Recetas"};
    EXPECT_EQ(BTITULO(titles, 2)(), "Recetas");
    EXPECT_EQ(BTITULO(titles, 3)(), "");
    EXPECT_EQ(BPICTURE(QStringList{"NO", "@E 99,999"}, 2), "@E 99,999");
}

TEST(Helpers, FontsSortedIgnoringCase) {
    const QStringList fonts = AGETFONT();
    for (int i = 1; i < fonts.size(); ++i) EXPECT_LE(fonts[i - 1].toUpper(), fonts[i].toUpper());
}

TEST(Helpers, CountingElementsAndOccurrences) {
    EXPECT_EQ(ASCANN(QStringList{"a", "b", "a"}, QString("a")), 2);
    EXPECT_EQ(ASCANN(QVector<int>{}, 1), 0);
    EXPECT_EQ(FT_NOOCCUR("aa", "aaaa"), 2);
    EXPECT_EQ(FT_NOOCCUR("AB", "abab"), 2);
    EXPECT_EQ(FT_NOOCCUR("AB", "abab", false), 0);
    EXPECT_EQ(FT_NOOCCUR("", "abab"), 0);
    EXPECT_EQ(FT_NOOCCUR("ab", ""), 0);
    EXPECT_EQ(FT_NOOCCUR(QString::fromUtf8("ñ"), QString::fromUtf8("ÑAÑA")), 2);
}

TEST(Helpers, FolderGetsItsFinalSeparator) {
    EXPECT_EQ(withFinalSeparator("/home/x/datos"), "/home/x/datos/");
    EXPECT_EQ(withFinalSeparator("/home/x/datos/"), "/home/x/datos/");
    EXPECT_EQ(withFinalSeparator(""), "");
}

TEST(Helpers, DlgCenterCentresOverTheWindow) {
    QWidget wnd;
    wnd.setGeometry(100, 100, 800, 600);
    QDialog dlg;
    dlg.resize(200, 100);
    DLGCENTER(&dlg, &wnd);
    EXPECT_EQ(dlg.frameGeometry().center(), wnd.frameGeometry().center());
}

TEST(Helpers, DlgCenterCentresADialogAtTheSizeItsLayoutGivesIt) {
    QWidget wnd;
    wnd.setGeometry(100, 100, 800, 600);
    QDialog dlg;  // not shown yet: it has no size of its own until its layout gives it one
    auto* layout = new QVBoxLayout(&dlg);
    auto* body = new QWidget(&dlg);
    body->setFixedSize(300, 150);
    layout->addWidget(body);
    DLGCENTER(&dlg, &wnd);
    dlg.show();
    // The window frame is only known once shown: allow for its width.
    EXPECT_LE((dlg.frameGeometry().center() - wnd.frameGeometry().center()).manhattanLength(), 4);
}

namespace {

// A table in record order only: the counter and the field callbacks need no index.
struct SmallTable {
    QTemporaryDir dir;
    dbf::Workspace ws{dbf::IndexFactory{}};
    dbf::WorkArea* area = nullptr;
    SmallTable() {
        const std::filesystem::path path = dir.filePath("autores.dbf").toStdString();
        dbf::createTable(path, {{"AUNOMBRE", dbf::FieldType::Character, 20, 0},
                                {"AURECETAS", dbf::FieldType::Numeric, 5, 0}});
        area = &ws.open(path, "AU", false);
        for (const char* name : {"Arguiñano", "Ferrán", "Subijana"}) {
            area->appendBlank();
            area->put("AUNOMBRE", codec::toAnsi(QString::fromUtf8(name)));
        }
        area->commit();
    }
};

}  // namespace

TEST(Helpers, RefreshContWritesTheCounterPanelTitle) {
    SmallTable t;
    QWidget panel;
    t.area->goTo(2);
    REFRESHCONT(&panel, *t.area);
    EXPECT_EQ(panel.property("cTitle").toString(), "      2 /       3");
    t.area->deleteRecord();
    t.area->goTo(3);
    REFRESHCONT(&panel, *t.area);  // deleted records are not counted
    EXPECT_EQ(panel.property("cTitle").toString(), "      2 /       2");
    t.area->goBottom();
    t.area->skip();
    REFRESHCONT(&panel, *t.area);
    EXPECT_EQ(panel.property("cTitle").toString(), "      0 /       2");
}

TEST(Helpers, FieldCallbacksForTheReportDialog) {
    SmallTable t;
    const QStringList fields{"AUNOMBRE", "NOEXISTE", "aurecetas"};
    EXPECT_FALSE(BCAMPO(t.ws, fields, 2));
    EXPECT_FALSE(BCAMPO(t.ws, fields, 4));
    FieldBlock name = BCAMPO(t.ws, fields, 1);
    ASSERT_TRUE(name);
    t.area->goTo(2);
    EXPECT_EQ(name(nullptr).toString().trimmed(), QString::fromUtf8("Ferrán"));
    const QVariant renamed(QString::fromUtf8("Adrià"));
    EXPECT_EQ(name(&renamed).toString().trimmed(), QString::fromUtf8("Adrià"));
    EXPECT_EQ(codec::fromAnsi(t.area->getString("AUNOMBRE")).trimmed(), QString::fromUtf8("Adrià"));
    FieldBlock count = BCAMPO(t.ws, fields, 3);
    const QVariant seven(7);
    EXPECT_EQ(count(&seven).toDouble(), 7.0);
}

namespace {

// The desktop's folders of programs and associations in a temporary folder for the life of the object:
// the user's data and configuration folders and one folder of the system's each.
class XdgFolders {
  public:
    XdgFolders() {
        desktop::setProgramFolders(
            desktop::ProgramFolders{{dir.path() + "/XDG_DATA_HOME", dir.path() + "/XDG_DATA_DIRS"},
                                    {dir.path() + "/XDG_CONFIG_HOME", dir.path() + "/XDG_CONFIG_DIRS"}});
    }
    ~XdgFolders() { desktop::setProgramFolders(std::nullopt); }
    void write(const QString& file, const QByteArray& text) const {
        const QString path = dir.path() + "/" + file;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

}  // namespace

// The recipe document is RTF under a ".doc" name: a program for either type opens it, as the desktop's
// opener finds it (associations, the programs' cache, or their entries when there is no cache); a program
// named but not installed opens nothing.
TEST(Helpers, ADesktopProgramIsFoundForAFilesTypeByNameOrContent) {
    QTemporaryDir docs;
    const QString doc = docs.path() + "/R01.doc";
    {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi Pisto}\r\n");
    }
    const QByteArray entry =
        "[Desktop Entry]\nType=Application\nName=Writer\nExec=writer %f\nMimeType=text/rtf;\n";
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> files;
        bool found;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, false},
        {"cached for the content's type",
         {{"XDG_DATA_DIRS/applications/mimeinfo.cache", "[MIME Cache]\ntext/rtf=writer.desktop;\n"},
          {"XDG_DATA_DIRS/applications/writer.desktop", entry}},
         true},
        {"cached, not installed",
         {{"XDG_DATA_DIRS/applications/mimeinfo.cache", "[MIME Cache]\ntext/rtf=writer.desktop;\n"}},
         false},
        {"cached for another type",
         {{"XDG_DATA_DIRS/applications/mimeinfo.cache", "[MIME Cache]\nimage/png=writer.desktop;\n"},
          {"XDG_DATA_DIRS/applications/writer.desktop", entry}},
         false},
        {"the user's default for the name's type",
         {{"XDG_CONFIG_HOME/mimeapps.list",
           "[Default Applications]\napplication/msword=office-writer.desktop\n"},
          {"XDG_DATA_HOME/applications/office/writer.desktop", entry}},
         true},
        {"no cache: the entry says", {{"XDG_DATA_HOME/applications/writer.desktop", entry}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XdgFolders xdg;
        for (const auto& [file, text] : c.files) xdg.write(file, text);
        EXPECT_EQ(desktop::hasProgramFor(doc), c.found);
    }
    XdgFolders none;
    EXPECT_FALSE(desktop::openFile(doc));  // nothing handed over
}
