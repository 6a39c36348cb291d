// The backup and restore commands as the user meets them: the one-child-window refusal, the dialogs
// with their file lists, the file dialogs of "...", the progress dialog, the settings a restore resets
// and the re-creation and rebuild that follow it.
#include <QDate>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "completion.h"
#include "datastore/support.h"
#include "entry/entry.h"
#include "shell/backupdialog.h"
#include "shell/datafiles.h"
#include "shell/fsdi.h"
#include "shell/gridarray.h"
#include "shell/helpers.h"
#include "shell/importdialog.h"
#include "shell/inifile.h"
#include "shell_support.h"
#include "shown.h"

using namespace shelltest;
namespace fs = std::filesystem;

namespace {

// The Stop message ZIPBACKUP gives while a screen has a dialog open (app->nEdit nonzero); it is
// compared word for word with what shown() records, so it must match the program's text exactly.
const QString kBackupRefused = QString::fromUtf8(
    "No puede hacer copias de seguridad hasta que no cierre las ventanas abiertas sobre el mantenimiento que "
    "está manejando.");
// The matching refusal for ZIPRESTORE, worded the same except for the verb.
const QString kRestoreRefused = QString::fromUtf8(
    "No puede restaurar copias de seguridad hasta que no cierre las ventanas abiertas sobre el mantenimiento "
    "que está manejando.");
// Info message that comes after datastore::kRestoreDone once the index rebuild that follows a
// successful restore has run.
const QString kRebuilt = QString::fromUtf8("La regeneración de índices se realizó correctamente.");
// The eight screen prefixes whose "<prefix>Order" and "<prefix>Recno" keys in [Browse] a restore
// resets to "1" and "0"; keys under any other prefix, such as "MeOrder", must stay as they were.
const char* const kScreens[] = {"Re", "Pl", "Va", "Al", "Pr", "Gr", "Au", "Pu"};

// Reads the display role, so the text includes any padding the model adds, such as the leading
// space in the restore list's cells.
QString cell(QTableView* list, int row, int column) {
    return list->model()->index(row, column).data().toString();
}

// Chooses `file` in the next file dialog (the one "..." opens).
void chooseInFileDialog(QPushButton* browse, const QString& file) {
    // A failed ASSERT inside the callback only returns from the lambda, leaving the file dialog
    // open; pick.seen() and the caller's checks then report the failure.
    NextModal pick([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    // The browse slot runs the file dialog modally, and the callback runs inside that loop, so
    // when click() returns the chosen name is already in the dialog's field.
    browse->click();
    EXPECT_TRUE(pick.seen());
}

// Whether every title and every value of a file list is laid out whole: each column at least as wide
// as its title and its widest text, and the columns inside the list.
void expectNothingCut(QTableView* list) {
    QHeaderView* header = list->horizontalHeader();
    const QFontMetrics cells(list->font());
    const QFontMetrics titles(header->font());
    int right = 0;
    for (int c = 0; c < list->model()->columnCount(); ++c) {
        SCOPED_TRACE(c);
        const QString title = list->model()->headerData(c, Qt::Horizontal).toString();
        // The section must be at least the header's own size hint, which Qt derives from the title
        // and header font.
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
        // Strictly wider than the title's text width, so the title is never elided.
        EXPECT_GT(header->sectionSize(c), titles.horizontalAdvance(title));
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QString text = cell(list, r, c);
            // Six pixels of room for the cell margins: a text 100 pixels wide needs a section of
            // at least 106.
            EXPECT_GE(header->sectionSize(c), cells.horizontalAdvance(text) + 6) << text.toStdString();
        }
        // Right edge of the column in viewport coordinates; the widest such edge must still lie
        // inside the viewport, so no column is scrolled out of view.
        right = std::max(right, header->sectionViewportPosition(c) + header->sectionSize(c));
    }
    EXPECT_LE(right, list->viewport()->width());
}

// Each test starts with the application checked, the tables made in the data folder and one
// recipe, "Pisto", which the restore tests expect to find first among the recipes afterwards.
class BackupDialogTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // Both commands are registered by name so that code looking them up through commands finds
        // them.
        commands::add(QStringLiteral("UT_ACTUALIZAR"), UT_ACTUALIZAR);
        commands::add(QStringLiteral("UT_INDEXAR"), UT_INDEXAR);
        app->InitCheck();
        dstest::makeTables(datos);
        dstest::addRows(datos, "RECETAS",
                        {{{"RETITULO", std::string("Pisto")},
                          {"REPLATO", std::string("1")},
                          {"REEPOCA", 1111.0},
                          {"REDIFICU", 1.0},
                          {"RECALORI", 1.0},
                          {"REINCORP", 1.0}}});
    }
    // Closes every table the test left open before the base fixture's teardown runs.
    void TearDown() override {
        datastore::workspace().closeAll();
        AppTest::TearDown();
    }
    QString path(const fs::path& p) const { return QString::fromStdString(p.string()); }
    // The names the backup dialog must list and the archive must hold, in listDataFiles order.
    std::vector<std::string> dataNames() const {
        std::vector<std::string> names;
        for (const auto& r : datastore::listDataFiles(datos).rows) names.push_back(r.name);
        return names;
    }
    std::vector<std::string> archiveNames(const fs::path& archive) const {
        std::vector<std::string> names;
        // An empty optional, as for a missing or unreadable archive, leaves the vector empty, so
        // such an archive compares as holding no entries.
        if (const auto entries = datastore::archiveEntries(archive))
            for (const auto& e : *entries) names.push_back(e.name);
        return names;
    }
    // A backup of the data folder as it is now, "copia.zip" in the archive folder.
    fs::path backupNow() {
        // A fixed name, so a test that takes a second backup writes over the first.
        const fs::path archive = zip / "copia.zip";
        datastore::SilentFeedback silent;
        // SilentFeedback gives makeBackup no progress display, so no modal appears for NextModal
        // to catch.
        datastore::Context c{datastore::workspace(), datos, silent, {}};
        // A failed backup is only recorded as a test failure; the path is returned either way.
        EXPECT_TRUE(datastore::makeBackup(c, archive, datastore::listDataFiles(datos).paths));
        return archive;
    }
    // The name the backup dialog proposes: derived from today's date by backupFileName, placed in
    // the archive folder.
    fs::path defaultArchive() const { return zip / datastore::backupFileName(dbf::Date::today()); }

    // Members initialise in declaration order, so root is set before datos and zip are built from
    // it.
    fs::path root = fs::path(dir.path().toStdString());
    fs::path datos = root / "datos";
    fs::path zip = root / "zip";
};

}  // namespace

TEST_F(BackupDialogTest, BackupAndRestoreSayWhyTheyAreRefusedWhileAScreenDialogIsOpen) {
    // A screen window, with nEdit = 1 marking a dialog as open on it, so both commands must
    // refuse.
    new TFsdi();
    app->nEdit = 1;
    {
        // Rejects any modal that appears; it must not be seen, because a refusal shows only a
        // message and never a dialog.
        NextModal none([](QWidget* w) { static_cast<QDialog*>(w)->reject(); }, 200);
        ZIPBACKUP();
        ZIPRESTORE();
        // UT_ACTANTERIOR1 adds nothing to shown(), which holds only the two Stop messages below.
        UT_ACTANTERIOR1();  // refused silently
        EXPECT_FALSE(none.seen());
    }
    EXPECT_EQ(shown(),
              (std::vector<Shown>{{msg::Kind::Stop, kBackupRefused}, {msg::Kind::Stop, kRestoreRefused}}));
    // Refusing left the screen open.
    EXPECT_TRUE(app->oDlg);

    app->nEdit = 0;  // no dialog open: the screen closes and the dialog shows
    QString name;
    NextModal backupDialog([&](QWidget* w) {
        name = w->objectName();
        static_cast<QDialog*>(w)->reject();
    });
    ZIPBACKUP();
    EXPECT_EQ(name, QStringLiteral("ZIPBACKUP_ES"));
    // With nothing being edited the screen is closed before the backup dialog opens.
    EXPECT_FALSE(app->oDlg);
    EXPECT_EQ(shown(), std::vector<Shown>{});
    // Rejecting the dialog writes no archive.
    EXPECT_FALSE(fs::exists(defaultArchive()));
}

// Both dialogs open wide enough for their whole titles ("... - restaurar copia de seguridad").
TEST_F(BackupDialogTest, BothDialogsOpenWideEnoughForTheirTitles) {
    // Both commands are taken as plain function pointers so one loop checks each dialog.
    for (void (*command)() : {ZIPBACKUP, ZIPRESTORE}) {
        int width = 0, wanted = 0;
        NextModal dialog([&](QWidget* w) {
            width = w->frameGeometry().width();
            wanted = titleWidth(w->windowTitle());
            static_cast<QDialog*>(w)->reject();
        });
        command();
        ASSERT_TRUE(dialog.seen());
        EXPECT_GE(width, wanted);
        // Guards against titleWidth measuring nothing, which would make the width check pass
        // trivially.
        EXPECT_GT(wanted, 200);
    }
}

TEST_F(BackupDialogTest, BackupDialogListsTheDataFilesAndWritesTheArchive) {
    QStringList progress;
    // With an interval of 0 the timer fires on every pass of whichever event loop is running,
    // including the modal loops of the backup and progress dialogs, so it catches the progress
    // dialog while it is up.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QStringLiteral("UT_PROGRESS")) return;
        const QString fixed = w->findChild<QLabel*>(QStringLiteral("text99"))->text();
        // Each distinct label text is kept once, however many times the timer sees it.
        if (!progress.contains(fixed)) progress << fixed;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Un momento por favor"));
    });
    watch.start(0);
    NextModal dialog([&](QWidget* w) {
        auto* dlg = qobject_cast<BackupDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("el Cocoval 6.00.c - hacer copia de seguridad"));
        // The data folder is shown with a trailing slash and cannot be edited.
        EXPECT_EQ(dlg->folderField()->text(), path(datos) + '/');
        EXPECT_TRUE(dlg->folderField()->isReadOnly());
        EXPECT_EQ(dlg->archiveField()->text(), path(defaultArchive()));
        EXPECT_EQ(dlg->browseButton()->toolTip(), QStringLiteral("seleccionar fichero de destino"));
        QTableView* list = dlg->list();
        EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Tamaño"));
        EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(),
                  QString::fromUtf8("Fecha modificación"));
        const auto names = dataNames();
        ASSERT_EQ(list->model()->rowCount(), static_cast<int>(names.size()));
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            EXPECT_EQ(cell(list, r, 0).toStdString(), names[static_cast<size_t>(r)]);
            EXPECT_EQ(cell(list, r, 1),
                      QString::number(fs::file_size(datos / names[static_cast<size_t>(r)])));
            // All data files were written in SetUp, so each modification date is today's, in
            // dd-MM-yyyy.
            EXPECT_EQ(cell(list, r, 2), QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
        }
        // Masked with AlignRight because the alignment may also carry vertical flags.
        EXPECT_EQ(
            list->model()->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
        // The backup runs inside this click, while the dialog is still modal.
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    ZIPBACKUP();
    watch.stop();
    EXPECT_TRUE(dialog.seen());
    // Exactly one progress text, so the progress dialog showed a single step.
    EXPECT_EQ(progress, QStringList{QStringLiteral("Realizando copia de seguridad...")});
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, q(datastore::kBackupDone)}}));
    // The archive holds every listed data file, named and ordered as listed.
    EXPECT_EQ(archiveNames(defaultArchive()), dataNames());
}

TEST_F(BackupDialogTest, ExistingArchiveIsReplacedOnlyAfterAskingAndTheNameComesFromTheSaveDialog) {
    const fs::path archive = zip / "mi copia.zip";
    // The existing file is not a zip, so an archive listing afterwards can only come from the new
    // backup.
    dstest::writeFile(archive, "copia anterior");
    NextModal dialog([&](QWidget* w) {
        auto* dlg = qobject_cast<BackupDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // "...": a name without extension gets ".zip"
        chooseInFileDialog(dlg->browseButton(), path(zip / "mi copia"));
        EXPECT_EQ(dlg->archiveField()->text(), path(archive));
        // The answer is queued before the click because in test mode the question is answered from
        // that queue, not by a dialog.
        msg::queueAnswer(false);
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
        EXPECT_TRUE(dlg->isVisible());  // answered no: the dialog stays for another name
        msg::queueAnswer(true);
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    ZIPBACKUP();
    const QString question =
        QString::fromUtf8("El fichero de destino especificado ya exite.\r\n\r\n¿Desea reemplazarlo?");
    // One question for each click: the "no" kept the dialog open, the "yes" let the backup replace
    // the file.
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::YesNo, question},
                                           {msg::Kind::YesNo, question},
                                           {msg::Kind::Info, q(datastore::kBackupDone)}}));
    EXPECT_EQ(archiveNames(archive), dataNames());
    // Trailing spaces are trimmed, and an existing ".zip" extension in any letter case is kept as
    // typed.
    EXPECT_EQ(backupArchiveName(QStringLiteral("/x/copia.ZIP  ")), QStringLiteral("/x/copia.ZIP"));
    // A dot in a folder name is not an extension: "/x.d/copia" becomes "/x.d/copia.zip".
    EXPECT_EQ(backupArchiveName(QStringLiteral("/x.d/copia")), QStringLiteral("/x.d/copia.zip"));
}

TEST_F(BackupDialogTest, RestoreListsTheArchiveRestoresItResetsTheScreensAndRebuilds) {
    // The copy holds an author, and a recipe whose author the rebuild after the restore adds.
    dstest::addRows(datos, "AUTORES", {{{"AUNOMBRE", std::string("Berasategui")}}});
    // "Adria" is the recipe's author but is not in AUTORES; the rebuild after the restore must add
    // it.
    dstest::addRows(datos, "RECETAS",
                    {{{"RETITULO", std::string("Txangurro")},
                      {"REAUTOR", std::string("Adria")},
                      {"REPLATO", std::string("1")},
                      {"REEPOCA", 1111.0},
                      {"REDIFICU", 1.0},
                      {"RECALORI", 1.0},
                      {"REINCORP", 1.0}}});
    const fs::path archive = backupNow();
    // Added after the backup, so the restore must remove it.
    dstest::addRows(datos, "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
    // The program as it starts: the completion holder loaded through the entry's loader.
    TAGet holder;
    setOAGET(&holder);
    // Resets the completion holder on leaving the test, even when an ASSERT returns early.
    struct Unset {
        ~Unset() { setOAGET(nullptr); }
    } unset;
    registerCommands();
    // With the settings file carrying the current version, CheckFiles must show no message
    // (checked below).
    IniFile(app->cInifile).write("Config", "Version", TApplication::kVersion);
    app->CheckFiles();
    EXPECT_EQ(shown(), std::vector<Shown>{});
    // Before the restore, "ar" completes to the author added after the backup.
    EXPECT_EQ(typedIntoAnAuthorField("ar"), QStringLiteral("Arzak"));
    IniFile ini(app->cInifile);
    // Every screen gets non-default values, so the reset to "1" and "0" is visible after the
    // restore.
    for (const char* s : kScreens) {
        ini.write("Browse", QLatin1String(s) + "Order", "3");
        ini.write("Browse", QLatin1String(s) + "Recno", "7");
    }
    ini.write("Browse", "MeOrder", "2");  // not one of the eight

    NextModal dialog([&](QWidget* w) {
        auto* dlg = qobject_cast<RestoreDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), QStringLiteral("ZIPRESTORE_ES"));
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("el Cocoval 6.00.c - restaurar copia de seguridad"));
        EXPECT_EQ(dlg->targetField()->text(), path(datos) + '/');
        EXPECT_EQ(dlg->archiveField()->text(), QString());
        // With no archive chosen the list still shows one blank row, not an empty list.
        EXPECT_EQ(dlg->list()->model()->rowCount(), 1);  // one empty row
        chooseInFileDialog(dlg->browseButton(), path(archive));
        EXPECT_EQ(dlg->archiveField()->text(), path(archive));
        const auto names = archiveNames(archive);
        ASSERT_EQ(dlg->count(), static_cast<int>(names.size()));
        // Index of recetas.dbf among the archive entries; the dialog lists entries in archive
        // order.
        const int row =
            static_cast<int>(std::find(names.begin(), names.end(), "recetas.dbf") - names.begin());
        EXPECT_EQ(cell(dlg->list(), row, 0), QStringLiteral(" recetas.dbf"));
        // Size in thousands of bytes, rounded: 2600 bytes gives 2.6, shown as "3" padded on the
        // left to 11 characters, then two spaces and "KB".
        const double kb = static_cast<double>(fs::file_size(datos / "recetas.dbf")) / 1000.0;
        EXPECT_EQ(cell(dlg->list(), row, 1),
                  QStringLiteral("%1  KB").arg(QString::number(std::round(kb)), 11));
        EXPECT_EQ(cell(dlg->list(), row, 2),
                  ' ' + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    ZIPRESTORE();
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, q(datastore::kRestoreDone)},
                                           {msg::Kind::Info, kRebuilt}}));
    // Berasategui from the archive, Adria added by the rebuild, Arzak gone with the restore.
    EXPECT_EQ(dstest::readRows(datos, "AUTORES", {"AUNOMBRE"}),
              (std::vector<std::vector<std::string>>{{"Berasategui"}, {"Adria"}}));
    EXPECT_EQ(dstest::readRows(datos, "RECETAS", {"RETITULO"}),
              (std::vector<std::vector<std::string>>{{"Pisto"}, {"Txangurro"}}));
    // The rebuild wrote the author index.
    EXPECT_TRUE(fs::exists(datos / "autores.cdx"));
    for (const char* s : kScreens) {
        EXPECT_EQ(ini.read("Browse", QLatin1String(s) + "Order"), QStringLiteral("1")) << s;
        EXPECT_EQ(ini.read("Browse", QLatin1String(s) + "Recno"), QStringLiteral("0")) << s;
    }
    EXPECT_EQ(ini.read("Browse", "MeOrder"), QStringLiteral("2"));
    // Neither the restore nor the rebuild leaves a table open.
    EXPECT_EQ(datastore::workspace().size(), 0u);
    // The author fields offer the authors as restored, and the one the rebuild added.
    EXPECT_EQ(typedIntoAnAuthorField("ar"), QStringLiteral("Ar"));  // "a" offers Adria, "r" none
    EXPECT_EQ(typedIntoAnAuthorField("be"), QStringLiteral("Berasategui"));
    EXPECT_EQ(typedIntoAnAuthorField("ad"), QStringLiteral("Adria"));
}

TEST_F(BackupDialogTest, RestoreWithoutAnArchiveOrFromAFileThatIsNotAZipChangesNothing) {
    const fs::path archive = backupNow();
    dstest::writeFile(zip / "texto.zip", "no es un zip");
    IniFile ini(app->cInifile);
    ini.write("Browse", "ReOrder", "3");

    NextModal dialog([&](QWidget* w) {
        auto* dlg = qobject_cast<RestoreDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // A valid archive loads and fills the list; this is the baseline the failed load must not
        // disturb.
        ASSERT_TRUE(dlg->loadArchive(path(archive)));
        const QString first = cell(dlg->list(), 0, 0);
        EXPECT_FALSE(dlg->loadArchive(path(zip / "texto.zip")));
        EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Stop, q(datastore::kNotAZip)}}));
        EXPECT_EQ(cell(dlg->list(), 0, 0), first);  // the list keeps its rows
        // With the field empty, accepting must fail with kRestoreFailed, then CRLF and the reason.
        dlg->archiveField()->clear();
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    ZIPRESTORE();
    const auto said = shown();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(said[0].text.startsWith(q(datastore::kRestoreFailed) + "\r\nNo se ha indicado"))
        << said[0].text.toStdString();
    // A failed restore resets no screen settings.
    EXPECT_EQ(ini.read("Browse", "ReOrder"), QStringLiteral("3"));
}

TEST_F(BackupDialogTest, RestoreIntoADataFolderGivenRelativeToTheProgramFolder) {
    const fs::path archive = backupNow();
    dstest::addRows(datos, "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
    // A data folder given relative to the program folder; the dialog must show it resolved against
    // root, with a trailing slash.
    app->cDbfPath = QStringLiteral("./datos/");
    NextModal dialog([&](QWidget* w) {
        auto* dlg = qobject_cast<RestoreDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->targetField()->text(), path(datos) + '/');
        dlg->loadArchive(path(archive));
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    ZIPRESTORE();
    EXPECT_EQ(shown().front(), (Shown{msg::Kind::Info, q(datastore::kRestoreDone)}));
    // The archive was made before Arzak was added, and SetUp adds no authors, so AUTORES is empty
    // again.
    EXPECT_EQ(dstest::readRows(datos, "AUTORES", {"AUNOMBRE"}), std::vector<std::vector<std::string>>{});
    // The program folder holds only these entries afterwards, so the relative path led to no extra
    // folder under root.
    EXPECT_EQ(dstest::listFolder(root),
              (std::vector<std::string>{"cocoval.ini", "cvl", "datos", "doc", "pdf", "xls", "zip"}));
}

TEST_F(BackupDialogTest, TheFileListsShowEveryTitleAndValueWholeAtTheDialogsOwnSize) {
    // A long name and an eight-digit size give the backup list its widest cells.
    dstest::writeFile(datos / "un fichero de notas con un nombre bastante largo.txt",
                      std::string(12345678, 'x'));
    const fs::path archive = backupNow();
    NextModal backupDialog([&](QWidget* w) {
        auto* dlg = qobject_cast<BackupDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        expectNothingCut(dlg->list());
        dlg->reject();
    });
    ZIPBACKUP();
    ASSERT_TRUE(backupDialog.seen());
    NextModal restoreDialog([&](QWidget* w) {
        auto* dlg = qobject_cast<RestoreDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        {
            SCOPED_TRACE("empty");
            expectNothingCut(dlg->list());
        }
        chooseInFileDialog(dlg->browseButton(), path(archive));
        // Lets the dialog handle the list's change in width before the columns are measured.
        QApplication::processEvents();  // the dialog takes the list's new width
        SCOPED_TRACE("listed");
        // A leading space plus the ten characters of dd-MM-yyyy.
        EXPECT_EQ(cell(dlg->list(), 0, 2).size(), 11);
        expectNothingCut(dlg->list());
        dlg->reject();
    });
    ZIPRESTORE();
    ASSERT_TRUE(restoreDialog.seen());
}

TEST_F(BackupDialogTest, WithTheDataInTheProgramFolderItsSettingsAreNeitherCopiedNorRestored) {
    // The data folder is the program folder itself, so the settings file and error log sit beside
    // the tables.
    app->cDbfPath = folder();
    dstest::makeTables(root);
    IniFile ini(app->cInifile);
    ini.write("Config", "Dbf", folder());
    dstest::writeFile(root / "error.log", "error de hoy\r\n");
    // The backup lists and copies the tables, not the settings file nor the error log.
    NextModal backupDialog([&](QWidget* w) {
        auto* dlg = qobject_cast<BackupDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->folderField()->text(), folder());
        // A name typed in place of the proposed one.
        dlg->archiveField()->setText(path(zip / "programa.zip"));
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    ZIPBACKUP();
    ASSERT_TRUE(backupDialog.seen());
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, q(datastore::kBackupDone)}}));
    const auto names = archiveNames(zip / "programa.zip");
    EXPECT_NE(std::find(names.begin(), names.end(), "recetas.dbf"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "cocoval.ini"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "error.log"), names.end());

    // An archive holding them restores the tables and leaves them alone.
    std::vector<fs::path> files =
        datastore::listDataFiles(root, {root / "cocoval.ini", root / "error.log"}).paths;
    dstest::writeFile(zip / "cocoval.ini", "[Config]\r\nDbf=/otra/\r\n");
    dstest::writeFile(zip / "error.log", "error antiguo\r\n");
    files.push_back(zip / "cocoval.ini");
    files.push_back(zip / "error.log");
    {
        datastore::SilentFeedback silent;
        datastore::Context c{datastore::workspace(), root, silent, {}};
        ASSERT_TRUE(datastore::makeBackup(c, zip / "con-ajustes.zip", files));
    }
    dstest::addRows(root, "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
    NextModal restoreDialog([&](QWidget* w) {
        auto* dlg = qobject_cast<RestoreDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->loadArchive(path(zip / "con-ajustes.zip"));
        dlg->findChild<QPushButton*>(QStringLiteral("button1"))->click();
    });
    ZIPRESTORE();
    ASSERT_TRUE(restoreDialog.seen());
    const auto said = shown();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), (Shown{msg::Kind::Info, q(datastore::kRestoreDone)}))
        << said.front().text.toStdString();
    EXPECT_EQ(dstest::readRows(root, "AUTORES", {"AUNOMBRE"}), std::vector<std::vector<std::string>>{});
    // The settings file keeps its own data folder, not the archive's "/otra/".
    EXPECT_EQ(ini.read("Config", "Dbf"), folder());
    EXPECT_EQ(dstest::readFile(root / "error.log"), "error de hoy\r\n");
    // After the restore the working directory is the program folder, and the settings file is
    // still there.
    EXPECT_EQ(QDir::currentPath() + '/', folder());
    EXPECT_TRUE(fs::exists(fs::current_path() / "cocoval.ini"));
}

TEST_F(BackupDialogTest, ReturnOnTheReplaceQuestionKeepsTheEarlierArchive) {
    const fs::path archive = zip / "copia.zip";
    dstest::writeFile(archive, "copia anterior");
    // Turned off so the real question dialog appears and is answered by a key; turned back on
    // after the command returns.
    msg::setTestMode(false);
    QString question;
    bool stayed = false, focused = false;
    NextModal dialog([&](QWidget* w) {
        auto* dlg = qobject_cast<BackupDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->archiveField()->setText(path(archive));
        NextModal ask([&](QWidget* q) {
            // The question's text is read from its label before it is answered.
            question = q->findChild<QLabel*>(QStringLiteral("text10"))->text();
            // Return answers the question without replacing the archive.
            QTest::keyClick(q, Qt::Key_Return);
        });
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
        stayed = dlg->isVisible();
        // The dialog stays open with focus back on the archive field for another name.
        focused = dlg->focusWidget() == dlg->archiveField();
        dlg->reject();
    });
    ZIPBACKUP();
    msg::setTestMode(true);
    EXPECT_TRUE(question.endsWith(QString::fromUtf8("¿Desea reemplazarlo?"))) << question.toStdString();
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(focused);
    // The earlier archive's contents are untouched.
    EXPECT_EQ(dstest::readFile(archive), "copia anterior");
}

// An archive typed in the field, as a person types it: leaving the field lists it; "&Aceptar" on a
// typed file that is not an archive says so and keeps the dialog open; on a typed archive it restores.
TEST_F(BackupDialogTest, ATypedArchiveIsListedAndRestored) {
    const fs::path archive = backupNow();
    // Added after the backup, so the restore must take it away again.
    dstest::addRows(datos, "RECETAS", {{{"RETITULO", std::string("Gazpacho")}}});
    dstest::writeFile(zip / "texto.zip", "no es un zip");
    int listedRows = 0, rowsAfterRefusal = 0;
    bool stayedOpen = false;
    NextModal dialog([&](QWidget* w) {
        auto* dlg = qobject_cast<RestoreDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        // The dialog is made the active window so that setFocus and the Tab key move real keyboard
        // focus; leaving the field is what lists the archive.
        QApplication::setActiveWindow(dlg);
        dlg->archiveField()->setFocus();
        QTest::keyClicks(dlg->archiveField(), path(archive));
        QTest::keyClick(dlg->archiveField(), Qt::Key_Tab);  // leaves the field
        listedRows = dlg->count();
        EXPECT_EQ(cell(dlg->list(), 0, 0).trimmed().isEmpty(), false);
        EXPECT_TRUE(shown().empty());

        dlg->archiveField()->setFocus();
        // Selecting all makes the typed text replace the earlier path.
        dlg->archiveField()->selectAll();
        QTest::keyClicks(dlg->archiveField(), path(zip / "texto.zip"));
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
        // Rejected together with visible means the accept did not go through.
        stayedOpen = dlg->isVisible() && dlg->result() == QDialog::Rejected;
        // A refused file leaves the list with the rows of the archive listed before.
        rowsAfterRefusal = dlg->model()->rowCount();
        EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Stop, q(datastore::kNotAZip)}}));

        dlg->archiveField()->selectAll();
        QTest::keyClicks(dlg->archiveField(), path(archive));
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
    });
    ZIPRESTORE();
    EXPECT_TRUE(dialog.seen());
    EXPECT_EQ(listedRows, static_cast<int>(archiveNames(archive).size()));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(rowsAfterRefusal, listedRows);  // the list kept the archive's rows
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, q(datastore::kRestoreDone)},
                                           {msg::Kind::Info, kRebuilt}}));
    // Only the recipe present at backup time remains.
    EXPECT_EQ(dstest::readRows(datos, "RECETAS", {"RETITULO"}),
              (std::vector<std::vector<std::string>>{{"Pisto"}}));
}
