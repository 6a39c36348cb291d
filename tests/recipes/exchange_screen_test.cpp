// The "Importar y exportar" panel of the recipe screen driven as a person would: the export dialog, the
// file choice, the clipboard dialogs and the word-processor document, with their messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <fstream>

#include <malloc.h>

#include "catalogues/tables.h"
#include "datastore/store.h"
#include "dbf/blockcache.h"
#include "dbf/cdx_store.h"
#include "dbf/workarea.h"
#include "entry/entry.h"
#include "recipes/exchange.h"
#include "recipes/screen.h"
#include "recipes/wordexport.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/commands.h"
#include "shell/desktopapps.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/shell_support.h"
#include "shell/workdialog.h"
#include "support.h"
#include "support/panel.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using recipes::RecipeScreen;

namespace {

namespace fs = std::filesystem;

// Runs `f` on the next modal dialog once it is up, for at most `tries` polls 5 ms apart.
void onModal(std::function<void(QDialog*)> f, int tries = 400) {
    // The poll function is held in a shared_ptr that every queued timer lambda copies, so it stays
    // alive after onModal returns and across each 5 ms retry.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [f, poll](int left) {
        // Only the topmost modal widget is checked; once it is a QDialog, f runs on it once and
        // polling stops.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            f(d);
            return;
        }
        // Each miss queues another poll with one try fewer; after the last one, about two seconds
        // at the default 400, it gives up quietly, so a dialog that never appears leaves f unrun
        // and the test's own flags or counts show it.
        if (left > 0) QTimer::singleShot(5, [poll, left] { (*poll)(left - 1); });
    };
    // The first poll is only queued, so onModal is called before the click that opens the dialog,
    // and the polls then run inside that dialog's own event loop.
    QTimer::singleShot(0, [poll, tries] { (*poll)(tries); });
}

// Reads the file as raw bytes with no newline translation; a file that cannot be opened gives an
// empty string.
std::string readBytes(const QString& p) {
    std::ifstream in(p.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Paths of the shared fixtures, under the exchange subfolder of the folder COCOVAL_FIXTURES names.
QString fixture(const char* name) {
    return QString(COCOVAL_FIXTURES) + "/exchange/" + name;
}

void click(QDialog* d, const char* button) {
    // Buttons are found by object name, such as button1 and button2.
    auto* b = d->findChild<QPushButton*>(button);
    // An ASSERT here ends only click itself, so a missing button is reported while the calling
    // test carries on.
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Each test gets its own copy of the tables, an empty home folder for the exchange and document
// folders, and a new application window.
struct ExchangeScreen : ::testing::Test {
    testdata::Tables t;
    QTemporaryDir home;
    TApplication* app = nullptr;
    std::vector<std::string> edited;  // the code RE stood on when the full editor was called, and its mode

    void SetUp() override {
        // The application is built on the home folder and shown, and the test waits for its first
        // display before the folders are pointed at the test's own tables.
        app = new TApplication(home.path() + "/");
        app->oWndMain->resize(1000, 700);
        app->oWndMain->show();
        setOAPP(app);
        shelltest::waitForFirstDisplay(app);
        app->cDbfPath = t.dir.path() + "/";
        // Exports and imports go through the cvl folder and word documents through doc; both are
        // created here under the temporary home.
        app->cCvlPath = home.path() + "/cvl/";
        app->cDocPath = home.path() + "/doc/";
        QDir(home.path()).mkpath("cvl");
        QDir(home.path()).mkpath("doc");
        msg::clear();
        // The catalogue reaches its tables through these three hooks: the test workspace, an
        // opener that opens every table only when RE is not open yet, so a second call keeps what
        // is already open, and a closer.
        catalogue::setTableAccess({[this]() -> dbf::Workspace& { return t.ws; },
                                   [this] {
                                       if (!t.ws.find("RE")) t.openAll();
                                       return true;
                                   },
                                   [this] { t.closeAll(); }});
        registerCommands();
        // Added after registerCommands so that a paste reaches this recorder; it stores the code
        // the RE area stands on and the mode of the pending action, such as "R01-2/2".
        commands::add("REEDITA", [this] {
            const recipes::ActionCall* c = recipes::pendingAction();
            edited.push_back(testdata::trim(t.area("RE").getString("RECODIGO")) + "/" +
                             std::to_string(c->mode));
        });
        // R01 and R03 are marked in RESELECC and R02 is not, which the export test relies on; only
        // R01 carries a two-line ingredients text, stored in the tables' ANSI coding.
        t.recipe("R01", "Arroz", {{"RESELECC", "X"}, {"REINGRED", testdata::ansi("Arroz\r\nLeche")}});
        t.recipe("R02", "Bizcocho");
        t.recipe("R03", "Crema", {{"RESELECC", "X"}});
    }
    void TearDown() override {
        // The opener and the recorder both capture test state, so they are reset before the test's
        // objects go.
        desktop::setOpener(nullptr);
        commands::add("REEDITA", [] {});  // the recorder goes with this test
        if (app->oDlg) app->oDlg->close();
        // Objects whose deletion was posted are deleted now, while the application they belong to
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setOAPP(nullptr);
        delete app;
        msg::clear();
    }

    RecipeScreen* open() {
        // Opens the recipe screen as the menu command would; messages raised on opening are
        // cleared so each test counts only its own.
        RECETAS();
        RecipeScreen* s = RecipeScreen::current();
        EXPECT_NE(s, nullptr);
        msg::clear();
        return s;
    }
    // Clicks the item with that caption in the screen's panel 2, where the exchange items are.
    void clickItem(RecipeScreen* s, const QString& caption) { paneltest::clickItem(s->panel(2), caption); }
    std::string title(RecipeScreen* s) { return testdata::trim(s->area().getString("RETITULO")); }
    // Lists the RE codes in record order, each followed by ";", so imported or pasted recipes show
    // at the end, e.g. "R01;R02;R03;R10;R11;".
    std::string codes() {
        std::string out;
        dbf::WorkArea& re = t.area("RE");
        const unsigned order = re.order();
        const uint32_t recno = re.recNo();
        // Order 0 walks the records as stored; the previous order and record are put back
        // afterwards so the screen's current recipe does not move.
        re.setOrder(0u);
        re.forEach([&](dbf::WorkArea& a) { out += testdata::trim(a.getString("RECODIGO")) + ";"; });
        re.setOrder(order);
        re.goTo(recno);
        return out;
    }
    // Chooses `path` in the next file dialog (cancels it when empty).
    void chooseFile(const QString& path) {
        // The next modal has to be a file dialog; if it is not, the ASSERT ends only this lambda
        // and the dialog stays as it is.
        onModal([path](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            ASSERT_NE(fd, nullptr);
            if (path.isEmpty()) {
                // Rejecting is what the import reads as nothing chosen.
                fd->reject();
                return;
            }
            fd->selectFile(path);
            // accept is called through the meta-object system after selectFile, so the dialog
            // closes with that path as its choice.
            QMetaObject::invokeMethod(fd, "accept");
        });
    }
};

TEST_F(ExchangeScreen, ExportWritesTheSelectedRecipesAndPutsTheScreenBack) {
    // Row 1 is Bizcocho, R02, which is not selected: the export has to write R01 and R03 and still
    // leave the grid on R02.
    RecipeScreen* s = open();
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));
    ASSERT_EQ(title(s), "Bizcocho");
    bool asked = false;
    onModal([&](QDialog* d) {
        asked = d->objectName() == "RE_SEL_3_ES";
        EXPECT_EQ(d->windowTitle(), "Exportar recetas de cocina");
        // nEdit is 1 while the export dialog is open and must be 0 again once the export ends.
        EXPECT_EQ(app->nEdit, 1);
        // get201 is the description that opens the file; get202 is the file name without
        // extension, written to the exchange folder as postres.cvl.
        d->findChild<QLineEdit*>("get201")->setText("Postres de casa");
        d->findChild<QLineEdit*>("get202")->setText("postres");
        click(d, "button1");
    });
    clickItem(s, "Exportar a archivo CVL");
    EXPECT_TRUE(asked);
    const std::string file = readBytes(app->cCvlPath + "postres.cvl");
    ASSERT_GT(file.size(), 90u);
    // "[00]" and the 15-character description make these first 19 bytes.
    EXPECT_EQ(file.substr(0, 19), "[00]Postres de casa");
    EXPECT_NE(file.find("[01]R01"), std::string::npos);
    EXPECT_EQ(file.find("[01]R02"), std::string::npos);
    EXPECT_EQ(file.back(), '\x1A');
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "La exportación se realizó correctamente.\r\nEl fichero generado es " +
                             app->cCvlPath + "postres.cvl");
    EXPECT_EQ(app->nEdit, 0);
    // The export fills the scratch table MD and closes it again before returning.
    EXPECT_EQ(t.ws.find("MD"), nullptr) << "the scratch lines are closed again";
    EXPECT_EQ(title(s), "Bizcocho");
    EXPECT_EQ(s->grid()->currentIndex().row(), 1);
}

TEST_F(ExchangeScreen, ExportDialogWantsAFileNameInTheExchangeFolder) {
    RecipeScreen* s = open();
    onModal([&](QDialog* d) {
        // Both clicks on button1 are refused with the dialog still open, one message each; button2
        // then cancels.
        click(d, "button1");
        EXPECT_TRUE(d->isVisible()) << "accepted without a name";
        d->findChild<QLineEdit*>("get202")->setText("../fuera");
        click(d, "button1");
        EXPECT_TRUE(d->isVisible()) << "accepted a name with a folder";
        click(d, "button2");
    });
    clickItem(s, "Exportar a archivo CVL");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, "Es obligatorio introducir un nombre para el archivo.");
    // Only one word of the second message is checked: it speaks of folders.
    EXPECT_NE(m[1].text.indexOf("carpetas"), -1);
    EXPECT_FALSE(QFile::exists(home.path() + "/fuera.cvl"));
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(ExchangeScreen, ImportAsksThenIncorporatesAndAdvisesTheIndexRebuild) {
    RecipeScreen* s = open();
    const QString file = app->cCvlPath + "sopas.cvl";
    ASSERT_TRUE(QFile::copy(fixture("import-basic/import.cvl"), file));
    // Answers are taken in the order the questions come: yes to incorporate, then no to the
    // listing.
    msg::queueAnswer(true);
    msg::queueAnswer(false);  // no listing
    chooseFile(file);
    clickItem(s, "Importar desde archivo CVL");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 4u);
    // The question quotes the description line of the file.
    EXPECT_EQ(m[0].text, QString::fromUtf8("¿ Desea incorporar estas recetas ?\r\nDos sopas frías"));
    EXPECT_EQ(m[1].text, "La importación se realizó correctamente.");
    EXPECT_EQ(m[2].text, QString::fromUtf8("¿ Desea realizar un listado de las recetas incorporadas ?"));
    EXPECT_EQ(m[3].text, "Es aconsejable que reindexe los ficheros de la aplicación");
    // The fixture's two recipes are appended after the three from SetUp, and the grid and its
    // counter follow them.
    EXPECT_EQ(codes(), "R01;R02;R03;R10;R11;");
    EXPECT_EQ(s->grid()->model()->rowCount(), 5);
    EXPECT_EQ(s->counter()->cTitle.simplified(), "5 / 5");
    dbf::WorkArea& re = t.area("RE");
    // Order 2 is sought by code; the new recipe keeps in REFICHERO the name of the file it came
    // from.
    re.setOrder(2u);
    ASSERT_TRUE(re.seek(std::string("R10")));
    EXPECT_EQ(testdata::trim(re.getString("REFICHERO")), "sopas.cvl");
    EXPECT_EQ(t.ws.find("MD"), nullptr);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(ExchangeScreen, AUtf8FileIsReadAsUtf8AndNamesWhatTheTablesCannotKeep) {
    RecipeScreen* s = open();
    const QString file = app->cCvlPath + "polaca.cvl";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Written as UTF-8 with bare newlines and no byte outside UTF-8, so no encoding question comes
    // before the alert.
    out.write(QString::fromUtf8("[00]Cocina polaca\n[01]P1\n[02]Łosoś con jamón\n").toUtf8());
    out.close();
    msg::queueAnswer(true);
    msg::queueAnswer(false);  // no listing
    chooseFile(file);
    clickItem(s, "Importar desde archivo CVL");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].kind, msg::Kind::Alert);
    // The alert comes first, before the question, naming the characters in the order they occur.
    EXPECT_EQ(m[0].text, QString::fromUtf8("El archivo tiene caracteres que las tablas no pueden guardar; se "
                                           "incorporarán como \"?\": Ł ś"));
    EXPECT_EQ(m[1].text, QString::fromUtf8("¿ Desea incorporar estas recetas ?\r\nCocina polaca"));
    EXPECT_EQ(codes(), "R01;R02;R03;P1;");
    dbf::WorkArea& re = t.area("RE");
    re.setOrder(2u);
    ASSERT_TRUE(re.seek(std::string("P1")));
    // Titles are stored in the tables' ANSI coding; read back, the two characters it lacks are "?"
    // while ó is kept.
    EXPECT_EQ(codec::fromAnsi(testdata::trim(re.getString("RETITULO"))),
              QString::fromUtf8("?oso? con jamón"));
}

// Ten thousand recipes whose codes are taken: the message lists fifteen renamings and says how many
// more there are, and the dialog that shows it fits the screen with its button on it.
TEST_F(ExchangeScreen, TenThousandRenamedCodesAreSaidInAMessageThatFitsTheScreen) {
    RecipeScreen* s = open();
    // Each of the 10000 recipes is a [01] code line and a [02] title line, with codes C1 to
    // C10000, which none of SetUp's recipes uses.
    std::string bytes = "[00]Diez mil\r\n";
    for (int i = 1; i <= 10000; ++i) {
        const std::string n = std::to_string(i);
        bytes += "[01]C" + n + "\r\n[02]Receta " + n + "\r\n";
    }
    for (const char* name : {"primera.cvl", "segunda.cvl"}) {
        QFile out(app->cCvlPath + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // The second file brings the same codes again (its recipes come from another file: no question).
    QString said;
    // said keeps the last renaming message, which only the second import gives, since the first
    // finds all its codes free.
    for (const char* name : {"primera.cvl", "segunda.cvl"}) {
        msg::queueAnswer(true);
        msg::queueAnswer(false);  // no listing
        chooseFile(app->cCvlPath + name);
        clickItem(s, "Importar desde archivo CVL");
        for (const msg::Message& m : msg::takeMessages())
            if (m.text.startsWith(QString::fromUtf8("Estas recetas traían"))) said = m.text;
    }
    // 3 recipes from SetUp plus 10000 from each file.
    EXPECT_EQ(t.rows("RE"), 20003);
    const QStringList lines = said.split("\r\n");
    // A heading line, fifteen renamings and one line for the rest: 10000 - 15 = 9985.
    ASSERT_EQ(lines.size(), 17) << said.left(400).toStdString();
    EXPECT_EQ(lines[1], "C1  ->  C1-2");
    EXPECT_EQ(lines[15], "C15  ->  C15-2");
    EXPECT_EQ(lines[16], QString::fromUtf8("… y 9985 más"));

    // The message as the dialog shows it: on the screen whole, and its button answers a click.
    msg::setTestMode(false);
    QRect shown, screen;
    bool clicked = false;
    onModal([&](QDialog* d) {
        shown = d->frameGeometry();
        screen = d->screen()->availableGeometry();
        auto* ok = d->findChild<QPushButton*>("button1");
        ASSERT_NE(ok, nullptr);
        // The button's centre, mapped to screen coordinates, has to lie within the screen's
        // available area.
        EXPECT_TRUE(screen.contains(ok->mapToGlobal(ok->rect().center())));
        QTest::mouseClick(ok, Qt::LeftButton);
        clicked = true;
    });
    MSGINFO(said);
    msg::setTestMode(true);
    EXPECT_TRUE(clicked);
    EXPECT_LE(shown.height(), screen.height());
}

// The file is read twice before its question (for its encoding, then to check and load it): the wait
// window shows how far, the bar moving over both readings.
TEST_F(ExchangeScreen, TheLoadShowsHowFarItHasRead) {
    RecipeScreen* s = open();
    std::string bytes = "[00]Muchas\r\n";
    // 120000 recipes of three lines each make a file large enough for the bar to be sampled while
    // it moves.
    for (int i = 1; i <= 120000; ++i)
        bytes += "[01]N" + std::to_string(i) + "\r\n[02]Receta\r\n[09]Pasos\r\n";
    const QString file = app->cCvlPath + "muchas.cvl";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    out.close();

    // A zero delay lets the wait window show from the start of this load; the delay is set back to
    // 400 afterwards.
    WorkProgress::setDelay(0);
    QString title, text;
    std::vector<int> seen;
    int maximum = 0;
    QTimer look;
    // Every millisecond the open wait window, if there is one, is read: its title, its text, the
    // bar's maximum and each bar value that differs from the last one seen.
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!w || w->objectName() != "waitWindow") return;
        title = w->windowTitle();
        text = w->findChild<QLabel*>("text99")->text();
        auto* bar = w->findChild<QProgressBar*>("meter101");
        maximum = bar->maximum();
        if (seen.empty() || seen.back() != bar->value()) seen.push_back(bar->value());
    });
    look.start(1);
    // The only answer is no at the question, so nothing is incorporated and the question is the
    // one message.
    msg::queueAnswer(false);  // not incorporated
    chooseFile(file);
    clickItem(s, "Importar desde archivo CVL");
    look.stop();
    WorkProgress::setDelay(400);
    EXPECT_EQ(title, "el Cocoval");
    EXPECT_EQ(text, QString::fromUtf8("Preparando la incorporación de recetas. Espere un momento..."));
    ASSERT_GE(seen.size(), 2u) << "the bar moved while the file was read";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // With the maximum covering both readings, a first sample below half and a last one above half
    // show the bar ran through the two.
    EXPECT_LT(seen.front(), maximum / 2);
    EXPECT_GT(seen.back(), maximum / 2) << "both readings are counted";
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, QString::fromUtf8("¿ Desea incorporar estas recetas ?\r\nMuchas"));
}

size_t resident() {
    // On Linux the second number in statm is the resident size in pages; multiplied by the page
    // size it gives bytes.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, rss = 0;
    statm >> pages >> rss;
    return rss * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What an import takes (the recipes read, the table blocks and index leaves it went through) goes
// back when it ends: the caches hold what they held before, the heap no more than a little, and the
// process is no larger in memory than before.
TEST_F(ExchangeScreen, TheMemoryAnImportTakesIsGivenBack) {
    RecipeScreen* s = open();
    std::string bytes = "[00]Memoria\r\n";
    for (int i = 1; i <= 20000; ++i) {
        const std::string n = std::to_string(i);
        // Each recipe adds a 300-character [09] line and lines [30], [32], [40] and [42], with
        // codes M1 to M20000 and I1 to I20000.
        bytes += "[01]M" + n + "\r\n[02]Receta " + n + "\r\n[09]" + std::string(300, 'x') + "\r\n[30]M" + n +
                 "\r\n[32]I" + n + "\r\n[40]I" + n + "\r\n[42]Ingrediente " + n + "\r\n";
    }
    QFile out(app->cCvlPath + "memoria.cvl");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    out.close();
    // Snapshots taken after the file is written and before the import: the record and index-leaf
    // caches, heap bytes in use as glibc counts them, and resident memory.
    const size_t cachesBefore = dbf::recordCacheBytes() + dbf::cdx::leafCacheBytes();
    const size_t heapBefore = mallinfo2().uordblks;
    const size_t rssBefore = resident();
    msg::queueAnswer(true);
    msg::queueAnswer(false);  // no listing
    chooseFile(app->cCvlPath + "memoria.cvl");
    clickItem(s, "Importar desde archivo CVL");
    // The import's messages are not checked here.
    msg::clear();
    EXPECT_EQ(t.rows("RE"), 20003);
    // (the screen reads the rows it shows again afterwards: a page of them)
    EXPECT_LT(dbf::recordCacheBytes() + dbf::cdx::leafCacheBytes(), cachesBefore + (size_t{1} << 20));
    // The heap may hold at most 4 MiB more than it did before the import.
    EXPECT_LT(mallinfo2().uordblks, heapBefore + (size_t{4} << 20)) << "the recipes read are gone";
    // and the memory they took is the system's again (some 45 MB here while the allocator keeps it)
    EXPECT_LT(resident(), rssBefore + (size_t{16} << 20));
}

// A UTF-8 file with one byte that is not UTF-8: the user reads a line both ways and chooses.
TEST_F(ExchangeScreen, AnEncodingInDoubtIsAskedWithALineReadBothWays) {
    RecipeScreen* s = open();
    const QString file = app->cCvlPath + "pastas.cvl";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[00]Pastas\r\n[01]N1\r\n[02]\xC3\x91oquis de patata\r\n[01]N2\r\n[02]Pur\xE9\r\n");
    out.close();
    struct Answer {
        bool utf8;
        const char* first;
        const char* second;
    } answers[] = {{true, "Ñoquis de patata", "Puré"}, {false, "Ã‘oquis de patata", "Puré"}};
    for (const Answer& a : answers) {
        // RE is emptied each round so both imports start with no codes to rename.
        t.area("RE").zap();
        // Three answers per round: the encoding, then yes to incorporate, then no to the listing.
        msg::queueAnswer(a.utf8);
        msg::queueAnswer(true);   // incorporate
        msg::queueAnswer(false);  // no listing
        chooseFile(file);
        clickItem(s, "Importar desde archivo CVL");
        const auto m = msg::takeMessages();
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m[0].kind, msg::Kind::YesNo);
        EXPECT_EQ(m[0].text,
                  QString::fromUtf8("El texto del archivo parece escrito en UTF-8, pero tiene un byte que "
                                    "no es UTF-8 (en la línea 5).\r\n\r\nLa línea 3 "
                                    "leída como UTF-8:\r\n    [02]Ñoquis de patata\r\ny leída como "
                                    "Windows-1252:\r\n    [02]Ã‘oquis de patata\r\n\r\n¿ Desea leer "
                                    "el archivo como UTF-8 ?"));
        EXPECT_EQ(m[1].text, QString::fromUtf8("¿ Desea incorporar estas recetas ?\r\nPastas"));
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(2u);
        ASSERT_TRUE(re.seek(std::string("N1")));
        EXPECT_EQ(codec::fromAnsi(testdata::trim(re.getString("RETITULO"))), QString::fromUtf8(a.first));
        ASSERT_TRUE(re.seek(std::string("N2")));
        EXPECT_EQ(codec::fromAnsi(testdata::trim(re.getString("RETITULO"))), QString::fromUtf8(a.second));
    }
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(ExchangeScreen, ImportDeclinedOrRefusedChangesNothing) {
    RecipeScreen* s = open();
    // Declined at the question.
    const QString good = app->cCvlPath + "sopas.cvl";
    ASSERT_TRUE(QFile::copy(fixture("import-basic/import.cvl"), good));
    // No at the question: it is the one message and nothing is added.
    msg::queueAnswer(false);
    chooseFile(good);
    clickItem(s, "Importar desde archivo CVL");
    EXPECT_EQ(msg::takeMessages().size(), 1u);

    // A damaged file, and one that is not an exchange file: said in words, before anything is read,
    // and no question.
    struct Refused {
        const char* fixture;
        const char* file;
        const char* why;
    } refused[] = {
        {"bad-ingredient-not-its-line/import.cvl", "cambiado.cvl",
         "El archivo está dañado: la línea 7 ([40] ACEIT2) trae un ingrediente que no es el de su línea de "
         "escandallo ([32] ACEITE), en la receta X1."},
        {"bad-only-description/import.cvl", "vacio.cvl",
         "El archivo no tiene ninguna receta: solo trae su descripción."},
        {"bad-not-exchange/import.cvl", "carta.cvl",
         "No es un archivo de recetas: un archivo de recetas empieza por la línea [00] de su descripción."},
    };
    std::vector<msg::Message> m;
    // Each refused file gives one Stop message with its full path and the reason, and no question
    // is asked.
    for (const Refused& r : refused) {
        const QString bad = app->cCvlPath + r.file;
        ASSERT_TRUE(QFile::copy(fixture(r.fixture), bad));
        chooseFile(bad);
        clickItem(s, "Importar desde archivo CVL");
        m = msg::takeMessages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].kind, msg::Kind::Stop);
        EXPECT_EQ(m[0].text, "No se puede incorporar el archivo " + bad + "\r\n" + QString::fromUtf8(r.why));
    }

    // Nothing chosen.
    chooseFile({});
    clickItem(s, "Importar desde archivo CVL");
    m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, QString::fromUtf8("Debe especificar un archivo de recetas válido."));

    // After all five attempts the table holds only SetUp's recipes, and nEdit shows no dialog left
    // open.
    EXPECT_EQ(codes(), "R01;R02;R03;");
    EXPECT_EQ(app->nEdit, 0);
}

// The scratch table missing: its open says so, and the screen keeps its tables (an open that closed
// every table would leave the grid over a closed table).
TEST_F(ExchangeScreen, MissingScratchTableIsSaidAndTheScreenKeepsItsTables) {
    RecipeScreen* s = open();
    // Removing the scratch table's file makes the export's open of it fail.
    ASSERT_TRUE(QFile::remove(t.dir.filePath("intermed.dbf")));
    clickItem(s, "Exportar a archivo CVL");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    // The message is the one datastore gives for a missing file, with its full path.
    EXPECT_EQ(m[0].text, QString::fromStdString(datastore::notFoundText(
                             std::filesystem::path(t.dir.path().toStdString()) / "intermed.dbf")));
    // The screen's own tables stay open, and it stays on the same recipe.
    EXPECT_NE(t.ws.find("RE"), nullptr);
    EXPECT_NE(t.ws.find("ES"), nullptr);
    EXPECT_EQ(title(s), "Arroz");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(ExchangeScreen, CopyShowsTheTextAndPasteAddsTheRecipeAndOpensTheEditor) {
    RecipeScreen* s = open();
    QString shown;
    // The copy dialog shows the text in a plain text box, whose lines end in bare newlines.
    onModal([&](QDialog* d) {
        EXPECT_EQ(d->objectName(), "RE_CLIPB1_ES");
        EXPECT_EQ(d->windowTitle(), "Portapapeles");
        shown = d->findChild<QPlainTextEdit*>("text101")->toPlainText();
        click(d, "button1");
    });
    clickItem(s, "Copiar al portapapeles");
    const QString text = QGuiApplication::clipboard()->text();
    // The copied text starts with the padded title and carries the ingredients between *** marks
    // after [08].
    EXPECT_TRUE(text.startsWith("Arroz     "));
    EXPECT_NE(text.indexOf("***\r\n[08]Arroz\r\nLeche***\r\n"), -1);
    // Same text apart from line ends: the clipboard keeps \r\n.
    EXPECT_EQ(shown, QString(text).replace("\r\n", "\n"));
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_TRUE(msg::takeMessages().empty());

    // Pasting the same recipe back: R01 is taken, so it comes in as R01-2 and one message gives
    // the renaming.
    onModal([&](QDialog* d) {
        EXPECT_EQ(d->objectName(), "RE_CLIPB2_ES");
        click(d, "button1");
    });
    clickItem(s, "Pegar desde el portapapeles");
    EXPECT_EQ(codes(), "R01;R02;R03;R01-2;");
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], "R01-2/2") << "the full editor opens in modify mode on the pasted recipe";
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].text.indexOf("R01  ->  R01-2"), -1);
    EXPECT_EQ(app->nEdit, 0);
}

// Characters the tables cannot keep are said before the text is taken, as the import says them.
TEST_F(ExchangeScreen, PasteNamesWhatTheTablesCannotKeep) {
    RecipeScreen* s = open();
    // Ł and ś are outside what the tables keep; ½ is kept.
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8("Łosoś\r\n***\r\n[01]P1\r\n***\r\n[02]Łosoś ahumado ½\r\n***\r\n***\r\n"));
    bool shown = false;
    onModal([&](QDialog* d) {
        shown = d->objectName() == "RE_CLIPB2_ES";
        // Messages are taken inside the paste dialog's callback, so this alert is known to come
        // before the text is offered.
        const auto m = msg::takeMessages();  // before the text is offered
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].kind, msg::Kind::Alert);
        EXPECT_EQ(m[0].text,
                  QString::fromUtf8("El texto tiene caracteres que las tablas no pueden guardar; se "
                                    "incorporarán como \"?\": Ł ś"));
        click(d, "button1");
    });
    // Clears whatever is left before the paste, so the callback counts only the alert.
    msg::clear();
    clickItem(s, "Pegar desde el portapapeles");
    EXPECT_TRUE(shown);
    EXPECT_EQ(codes(), "R01;R02;R03;P1;");
    // The editor is opened on the pasted code with mode 2, as in the copy test.
    EXPECT_EQ(edited, std::vector<std::string>{"P1/2"});
    dbf::WorkArea& re = t.area("RE");
    re.setOrder(2u);
    ASSERT_TRUE(re.seek(std::string("P1")));
    EXPECT_EQ(codec::fromAnsi(testdata::trim(re.getString("RETITULO"))),
              QString::fromUtf8("?oso? ahumado ½"));
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(ExchangeScreen, PasteOfATextThatIsNoRecipeSaysSo) {
    RecipeScreen* s = open();
    // A text with none of the [nn] lines or *** marks a recipe has.
    QGuiApplication::clipboard()->setText("Lista de la compra: pan, leche");
    clickItem(s, "Pegar desde el portapapeles");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, "El texto del portapapeles no es una receta.");
    EXPECT_TRUE(edited.empty()) << "no editor on an unrelated recipe";
    EXPECT_EQ(codes(), "R01;R02;R03;");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(ExchangeScreen, WordDocumentIsWrittenUnderTheRecipesCodeAndOpened) {
    RecipeScreen* s = open();
    QStringList opened;
    bool canOpen = true;
    // The opener records each file handed to it and answers canOpen as whether it was opened.
    desktop::setOpener([&](const QUrl& url) {
        opened << url.toLocalFile();
        return canOpen;
    });
    clickItem(s, "Exportar a fichero Word");
    // The document is named after the current recipe's code, R01, in the doc folder, and its
    // content is RTF.
    const QString doc = app->cDocPath + "R01.doc";
    ASSERT_EQ(opened, QStringList{doc});
    EXPECT_EQ(readBytes(doc).substr(0, 6), "{\\rtf1");
    EXPECT_TRUE(msg::takeMessages().empty());
    EXPECT_EQ(app->nEdit, 0);

    // With the opener failing, the file is still written, and the one message ends with where it
    // is.
    canOpen = false;
    clickItem(s, "Exportar a fichero Word");
    auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].text.startsWith("El programa no encuentra la aplicación Microsoft Word"));
    EXPECT_TRUE(m[0].text.endsWith("El fichero se ha guardado en:\r\n" + doc))
        << "and says where the file is";

    // A folder that cannot take the file: said with the system's reason, and where a copy was saved
    // instead, which is opened (no document waits unsaved in a program here).
    canOpen = true;
    opened.clear();
    // A doc folder that does not exist: the document is saved elsewhere, and that copy is what
    // gets opened.
    app->cDocPath = home.path() + "/no-existe/";
    clickItem(s, "Exportar a fichero Word");
    m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("/R01.doc"));
    EXPECT_TRUE(QFile::exists(opened[0]));
    EXPECT_EQ(m[0].text,
              "No se ha podido guardar el documento en la ruta " + app->cDocPath +
                  "R01.doc:\r\nno existe el fichero o la carpeta\r\nSe ha guardado en su lugar en:\r\n" +
                  opened[0]);
    EXPECT_FALSE(m[0].text.contains("Word")) << "no word processor saved or failed here";
    // The copy outside the doc folder is removed by hand.
    QFile::remove(opened[0]);
}

// Without a test's opener the desktop is asked: a file type no program of the desktop opens is not handed
// over, and the message says where the document is.
TEST_F(ExchangeScreen, WordDocumentNoProgramOpensSaysWhereItIs) {
    // Both program-folder lists point at an empty temporary folder, so no program is found for the
    // document.
    QTemporaryDir xdg;  // a desktop with no program at all
    desktop::setProgramFolders(desktop::ProgramFolders{{xdg.path()}, {xdg.path()}});
    // Cleared so that the desktop is asked rather than a test opener.
    desktop::setOpener(nullptr);
    RecipeScreen* s = open();
    clickItem(s, "Exportar a fichero Word");
    const QString doc = app->cDocPath + "R01.doc";
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].text.endsWith("El fichero se ha guardado en:\r\n" + doc)) << m[0].text.toStdString();
    EXPECT_TRUE(QFile::exists(doc));
    // nullopt clears the program folders set above, for the tests that follow.
    desktop::setProgramFolders(std::nullopt);
}

}  // namespace
