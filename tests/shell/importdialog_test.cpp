// The import of an older installation as the user meets it: the dialog, the folder typed or chosen
// with "...", the refusal of a folder without older tables, and the import in its progress dialog.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "completion.h"
#include "datastore/support.h"
#include "entry/entry.h"
#include "shell/datafiles.h"
#include "shell/importdialog.h"
#include "shell/inifile.h"
#include "shell_support.h"
#include "shown.h"

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// Each test starts with `datos` holding one recipe, "Pisto", and the older installation in
// `antiguo` holding "Gazpacho". The titles left after the command show whether the import
// appended, replaced or did nothing.
class ImportDialogTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        app->InitCheck();
        dstest::makeTables(datos);
        dstest::addRows(datos, "RECETAS", {{{"RETITULO", std::string("Pisto")}}});
        fs::create_directory(old);
        dstest::makeTables(old);
        dstest::addRows(old, "RECETAS", {{{"RETITULO", std::string("Gazpacho")}}});
    }
    // Tables the command left open in the shared workspace are closed before the base teardown
    // runs.
    void TearDown() override {
        datastore::workspace().closeAll();
        AppTest::TearDown();
    }
    // Returns the RETITULO of each RECETAS row in `datos`, one inner vector per row, in the order
    // the rows are read.
    std::vector<std::vector<std::string>> titles() const {
        return dstest::readRows(datos, "RECETAS", {"RETITULO"});
    }

    // Runs the command; `fill` acts on the dialog before "&Aceptar" is clicked.
    void runImport(const std::function<void(ImportDialog*)>& fill) {
        NextModal dialog([&](QWidget* w) {
            auto* dlg = qobject_cast<ImportDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            fill(dlg);
            dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
        });
        // runImport checks that the dialog was actually met, so a command that never opens it
        // fails here instead of passing silently.
        UT_ACTANTERIOR1();
        EXPECT_TRUE(dialog.seen());
    }

    // Members initialise in declaration order: `datos`, `old` and `oldText` are built from `root`
    // and must stay declared after it.
    fs::path root = fs::path(dir.path().toStdString());
    fs::path datos = root / "datos";
    fs::path old = root / "antiguo";
    // Holds no final separator; the tests expect the dialog to add '/' itself.
    QString oldText = QString::fromStdString(old.string());
};

}  // namespace

// A zero-interval timer polls the active modal widget on each turn of the event loop. While the
// progress dialog "UT_INDEXAR_ES" is up, it records the "text99" label once per distinct text, so
// `progress` lists the steps in the order they were shown.
TEST_F(ImportDialogTest, TypedFolderWithoutFinalSeparatorIsImportedInTheProgressDialog) {
    QStringList progress;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QStringLiteral("UT_INDEXAR_ES")) return;
        const QString fixed = w->findChild<QLabel*>(QStringLiteral("text99"))->text();
        if (!progress.contains(fixed)) progress << fixed;
    });
    watch.start(0);
    // The import's question is answered in advance with "append", so `datos` should end with Pisto
    // followed by Gazpacho.
    msg::queueChoice(static_cast<int>(datastore::kImportAppend));
    runImport([&](ImportDialog* dlg) {
        EXPECT_EQ(dlg->objectName(), QStringLiteral("UT_UPDATEOLD"));
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Incorporación de recetas"));
        auto* text = dlg->findChild<QTextEdit*>(QStringLiteral("text102"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(text->toPlainText(),
                  QString::fromUtf8(
                      "Para incorporar las recetas de versiones anteriores seleccione el directorio "
                      "donde se encuentran dichas recetas.\nEstas recetas se incorporarán a la versión "
                      "actual del programa sin borrar las que ya existen."));
        EXPECT_EQ(text->palette().color(QPalette::Text), QColor(0, 0, 128));
        EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("label103"))->text(),
                  QString::fromUtf8("Directorio de datos de una versión anterior"));
        EXPECT_EQ(dlg->browseButton()->toolTip(), QStringLiteral("seleccionar directorio"));
        // Trailing spaces are typed on purpose: folder() is expected to drop them and add the
        // final '/'.
        dlg->folderField()->setText(oldText + QStringLiteral("   "));
        EXPECT_EQ(dlg->folder(), oldText + '/');
    });
    watch.stop();
    EXPECT_EQ(progress, QStringList{QStringLiteral("Incorporando datos ...")});
    // Only the question and then the done notice appear; any Stop or extra message would fail the
    // comparison.
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Choice, q(datastore::kImportQuestion)},
                                           {msg::Kind::Info, q(datastore::kImportDone)}}));
    EXPECT_EQ(titles(), (std::vector<std::vector<std::string>>{{"Pisto"}, {"Gazpacho"}}));
}

// "Replace" is queued, so the existing Pisto must be gone and only Gazpacho left.
TEST_F(ImportDialogTest, FolderChosenWithTheFolderDialogIsImported) {
    msg::queueChoice(static_cast<int>(datastore::kImportReplace));
    runImport([&](ImportDialog* dlg) {
        // This NextModal is set up inside the import dialog's handler and catches the folder
        // dialog that "..." opens from there.
        NextModal pick([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(oldText);
            dialog->selectFile(oldText);
            static_cast<QDialog*>(dialog)->accept();
        });
        dlg->browseButton()->click();
        EXPECT_TRUE(pick.seen());
        // A folder picked in the folder dialog comes back into the field with a final '/'.
        EXPECT_EQ(dlg->folderField()->text(), oldText + '/');
    });
    EXPECT_EQ(shown().back(), (Shown{msg::Kind::Info, q(datastore::kImportDone)}));
    EXPECT_EQ(titles(), (std::vector<std::vector<std::string>>{{"Gazpacho"}}));
}

// The two refused folders are `root`, which holds both installations but no older tables of its
// own, and an empty text. Each gives a single Stop message and no question, which is why no choice
// is queued.
TEST_F(ImportDialogTest, FolderWithoutOlderTablesIsRefusedAndNothingIsAsked) {
    for (const QString& folder : {QString::fromStdString(root.string()), QString()}) {
        SCOPED_TRACE(folder.toStdString());
        runImport([&](ImportDialog* dlg) { dlg->folderField()->setText(folder); });
        EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Stop, q(datastore::kImportNoData)}}));
    }
    // cancelled: nothing at all
    NextModal cancel([](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("button2"))->click(); });
    UT_ACTANTERIOR1();
    EXPECT_TRUE(cancel.seen());
    EXPECT_EQ(shown(), std::vector<Shown>{});
    EXPECT_EQ(titles(), (std::vector<std::vector<std::string>>{{"Pisto"}}));
}

// Sizes are read while the dialog is open at the size it gives itself. "/no-existe" is then typed
// so that Accept ends in a refusal and no question follows.
TEST_F(ImportDialogTest, TheExplanationIsShownWholeAtTheDialogsOwnSize) {
    int documentHeight = 0, viewportHeight = 0, scrollRange = -1;
    runImport([&](ImportDialog* dlg) {
        auto* text = dlg->findChild<QTextEdit*>(QStringLiteral("text102"));
        ASSERT_NE(text, nullptr);
        documentHeight = qCeil(text->document()->size().height());
        viewportHeight = text->viewport()->height();
        scrollRange = text->verticalScrollBar()->maximum();
        dlg->folderField()->setText(QStringLiteral("/no-existe"));
    });
    // This takes the refusal's message, whose content is not checked here.
    shown();
    EXPECT_GT(documentHeight, 0);
    EXPECT_LE(documentHeight, viewportHeight);
    EXPECT_EQ(scrollRange, 0);  // nothing to scroll to: every line is in view
}

// The question of the import with the real message dialogs, answered by a person: its buttons say what
// they do, and Return and Escape, like "Cancelar", import nothing.
TEST_F(ImportDialogTest, TheQuestionsButtonsDoWhatTheySay) {
    // `titles` are the recipes expected after the answer; `done` says whether the done notice
    // should follow the question.
    struct Case {
        const char* answer;  // the button clicked, or a key
        std::vector<std::vector<std::string>> titles;
        bool done;
    };
    const Case cases[] = {
        {"&Añadir a los actuales", {{"Pisto"}, {"Gazpacho"}}, true},
        {"&Borrar los actuales e incorporar", {{"Gazpacho"}}, true},
        {"&Cancelar", {{"Pisto"}}, false},
        {"Return", {{"Pisto"}}, false},
        {"Escape", {{"Pisto"}}, false},
    };
    // `datos` is rebuilt with only Pisto for each case, since an earlier case may have appended or
    // replaced rows.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        dstest::makeTables(datos);
        dstest::addRows(datos, "RECETAS", {{{"RETITULO", std::string("Pisto")}}});
        // With test mode off, the real message dialogs appear and are answered through the timer;
        // test mode is restored once the command returns.
        msg::setTestMode(false);
        QStringList said, buttons;
        QPointer<QWidget> answered;
        QTimer watch;
        // `answered` holds the last modal acted on, so each dialog is handled only once; a
        // QPointer becomes null if that dialog is deleted.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == answered || !w->isVisible()) return;
            const QString name = w->objectName();
            if (name != "UT_UPDATEOLD" && name != "UT_YESNO" && name != "UT_INFO") return;  // the progress
            answered = w;
            // The import dialog gets the folder typed and Accept clicked with the mouse, as a
            // person would do it.
            if (name == QStringLiteral("UT_UPDATEOLD")) {
                static_cast<ImportDialog*>(w)->folderField()->setText(oldText);
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
                return;
            }
            // Each message dialog is recorded as "objectName:text"; anything that is not the
            // question, such as the done notice, is closed with Return.
            said << w->objectName() + ':' + w->findChild<QLabel*>(QStringLiteral("text10"))->text();
            if (w->objectName() != QStringLiteral("UT_YESNO")) {
                QTest::keyClick(w, Qt::Key_Return);
                return;
            }
            for (QPushButton* b : w->findChildren<QPushButton*>()) buttons << b->text();
            const QString answer = QString::fromUtf8(k.answer);
            if (answer == QStringLiteral("Return"))
                QTest::keyClick(w, Qt::Key_Return);
            else if (answer == QStringLiteral("Escape"))
                QTest::keyClick(w, Qt::Key_Escape);
            else
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == answer) QTest::mouseClick(b, Qt::LeftButton);
        });
        watch.start(5);
        UT_ACTANTERIOR1();
        watch.stop();
        msg::setTestMode(true);
        // Two messages when the import ran (the question, then the done notice), otherwise the
        // question alone.
        ASSERT_EQ(said.size(), k.done ? 2 : 1);
        EXPECT_TRUE(said[0].startsWith(QStringLiteral("UT_YESNO:Al incorporar"))) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromUtf8("Se conservan los menús, los menús semanales")));
        // Sorting makes the comparison independent of the order the buttons have in the dialog.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("&Añadir a los actuales"),
                                        QStringLiteral("&Borrar los actuales e incorporar"),
                                        QStringLiteral("&Cancelar")}));
        if (k.done) {
            EXPECT_EQ(said[1], QStringLiteral("UT_INFO:") + q(datastore::kImportDone));
        }
        EXPECT_EQ(titles(), k.titles);
    }
}

// The authors of an older installation, its table written by another xBase tool (Python's dbf, without
// an index), are offered by the author fields once imported.
TEST_F(ImportDialogTest, ImportedAuthorsAreOfferedByTheAuthorFields) {
    // The index file is removed so that the older table has none. The Python dbf library then
    // writes `autores.dbf` with two authors in cp1252, one of them with "ñ".
    fs::remove(old / "autores.cdx");
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, dbf\n"
                        "t = dbf.Table(sys.argv[1], 'AUNOMBRE C(50); AUPAIS C(30)', codepage='cp1252')\n"
                        "t.open(dbf.READ_WRITE)\n"
                        "t.append(('Zubiri', 'Francia'))\n"
                        "t.append(('Zuriñe', 'España'))\n"
                        "t.close()\n"),
         QString::fromStdString((old / "autores.dbf").string())});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The completion holder is installed for the test, and the Unset guard clears it even when an
    // ASSERT returns early.
    TAGet holder;
    setOAGET(&holder);
    struct Unset {
        ~Unset() { setOAGET(nullptr); }
    } unset;
    dstest::addRows(datos, "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
    // The program as it starts: the completion holder loaded through the entry's loader.
    registerCommands();
    // With the ini's version set to the current one, CheckFiles is expected to show no message,
    // which the next line checks.
    IniFile(app->cInifile).write("Config", "Version", TApplication::kVersion);
    app->CheckFiles();
    EXPECT_EQ(shown(), std::vector<Shown>{});
    // Before the import no author starts with "zu", so the typed text stays as it is.
    EXPECT_EQ(typedIntoAnAuthorField("zu"), QStringLiteral("zu"));

    msg::queueChoice(static_cast<int>(datastore::kImportAppend));
    runImport([&](ImportDialog* dlg) { dlg->folderField()->setText(oldText); });
    EXPECT_EQ(shown().back(), (Shown{msg::Kind::Info, q(datastore::kImportDone)}));
    // After the import, "zu" completes to Zuriñe and "zub" to Zubiri, and the author already in
    // `datos` is still offered.
    EXPECT_EQ(typedIntoAnAuthorField("zu"), QString::fromUtf8("Zuriñe"));
    EXPECT_EQ(typedIntoAnAuthorField("zub"), QStringLiteral("Zubiri"));
    EXPECT_EQ(typedIntoAnAuthorField("ar"), QStringLiteral("Arzak"));
}
