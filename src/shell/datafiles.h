#pragma once
// The data store as the screens, the menu and the start-up reach it: the open functions over the
// program's one workspace (datastore::workspace()) and the data folder OAPP()->cDbfPath, the table
// utilities, and the re-creation and index rebuild in their progress dialog. The rules live in
// src/datastore; this side shows their messages (MSGINFO, MSGSTOP, MSGALERT, MSGYESNO) and progress.
//
// A failed open has shown its message and closed every table; the caller gives up its command.
//
// The start-up check and the repair of a missing index run the re-creation and the rebuild as the menu
// does, through the commands "UT_ACTUALIZAR" and "UT_INDEXAR", which the entry registers with the
// functions below.

#include <QString>
#include <filesystem>
#include <functional>

#include "datastore/maintenance.h"

class QDialog;
class QObject;
class QLabel;
class QProgressBar;

// One table with its index under cAlias, made current (first tag as order). A missing or damaged
// index re-creates the tables and rebuilds the indexes once, then opens.
bool DB_OPEN(const QString& cName, const QString& cAlias);
// One table without its index; the alias is the table name when none is given.
bool DB_OPENNOINDEX(const QString& cName, const QString& cAlias = QString());
// The nineteen regular tables under their aliases.
bool DB_OPENALL();

// Pack and zap of the current table, and appending a fixed-width text file into cAlias. An engine
// error is told with MSGSTOP and gives false.
bool DB_PACK();
bool DBPACK();
bool DB_ZAP();
bool DBZAP();
bool DB_APPENDSDF(const QString& cFile, const QString& cAlias);

// Closes every table of the workspace; a write error is told with MSGSTOP.
void closeAllTables();
// Every half minute, while no re-creation or rebuild runs, syncs the index pages that commits left to
// the system and takes the tables' marks away (dbf::Workspace::syncIndexes), so that a power cut later
// costs no rebuild of the indexes at the next start. A write error is told with MSGSTOP. The timer
// belongs to `owner`.
void keepIndexesSynced(QObject* owner);
constexpr int kIndexSyncMs = 30 * 1000;

// Re-creation of the tables: the one-child-window rule (a refusal is silent), then UT_CREARDBF in the
// progress dialog. Refused while a re-creation or rebuild runs.
void UT_ACTUALIZAR();
// Re-creates the tables of cPath with the wait cursor, reporting on oStep and oMeter; ends oDlg.
datastore::RunResult UT_CREARDBF(QDialog* oDlg, const QString& cPath, QLabel* oStep, QProgressBar* oMeter);
// One more record copied: every 100 the bar moves to the counter. Whether the counter is still within
// the bar's range; the copy goes on whatever it says.
bool UT_DBFMETER(QProgressBar* oMeter, int& nCounter);
// Index rebuild and integrity pass: the one-child-window rule, UT_CREARCDX in the progress dialog,
// then the closing message (the success text only after a complete run).
void UT_INDEXAR();
datastore::RunResult UT_CREARCDX(QLabel* oStep, QProgressBar* oMeter);
// Counter and bar back to 0; pending messages run.
void UT_RESETMETER(QProgressBar* oMeter, int& nCounter);

namespace datafiles {

// Fills the autocompletion lists from the open tables; the entry sets it (the holder lives above the
// shell). Nothing when none is set.
void setListLoader(std::function<void()> loader);
void loadLists();

// The data folder OAPP()->cDbfPath, found whatever its letter case.
std::filesystem::path dataFolder();
// A file name as the file system takes it, and a folder of the settings found whatever its letter case
// (DATOS and datos are one folder).
std::filesystem::path toPath(const QString& file);
std::filesystem::path folderPath(const QString& folder);

// The commands "UT_ACTUALIZAR" then "UT_INDEXAR".
void recreateAndRebuild();
// Notes why each index of the data folder needs the repair about to run (datastore::noteIndexProblems).
void noteIndexProblems();

// Before anything else at a start: the work that stopped half way in the data folder is finished or
// undone, and tables whose header does not count what they hold are mended (datastore/recovery.h); after
// a restore it finishes, the screens start again in their first order. What was done is said once: by
// the closing message of the repair it asks for (`repair`: the caller runs recreateAndRebuild next), or
// in a message of its own. Not `usable`: what was left could not be resolved (said), and nothing may
// open the data.
struct Recovered {
    bool usable = true;
    bool repair = false;
};
Recovered finishInterruptedWork();

// Runs `work` in the progress dialog, modal and centred over the main window, with a feedback that
// shows the message dialogs and drives the dialog's step text and bar; the dialog ends with the work.
// `name` and `image` give another dialog's look (default: UT_INDEXAR_ES with the index image). With a
// `stopText` the dialog has a button of that text (and Escape) that asks the work to stop: the feedback's
// stopRequested() says so.
void runInProgressDialog(const QString& fixedText, const std::function<void(datastore::Feedback&)>& work,
                         const QString& name = QString(), const QString& image = QString(),
                         const QString& stopText = QString());

// The start-up's opening (datastore::openAllAndLoad with loadLists) under the wait cursor, with a progress
// dialog when it takes longer than the progress delay: false when the tables could not be opened.
bool openAllAndLoadLists();
// How long the start-up's opening works before its progress dialog appears (default 700 ms).
void setProgressDelay(int ms);

}  // namespace datafiles
