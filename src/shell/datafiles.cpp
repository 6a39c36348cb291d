/*
 * Connects the Qt shell to the datastore engine. Each table operation builds a datastore::Context
 * from the shared workspace, the folder of the application's Dbf setting, the repair commands, and
 * a Feedback that shows engine messages as message boxes and progress in a dialog. The menu repair
 * runs in two steps: UT_ACTUALIZAR re-creates the tables and leaves its result in a static slot,
 * then UT_INDEXAR takes that slot, rebuilds the indexes, and reports both in one message. Engine
 * errors of type dbf::Error become stop messages. The start-up opening's feedback shows its
 * progress dialog only after a delay.
 */
#include "shell/datafiles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "datastore/backup.h"
#include "datastore/recovery.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "shell/application.h"
#include "shell/backupdialog.h"
#include "shell/commands.h"
#include "shell/findings.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/images.h"
#include "shell/msg.h"
#include "shell/workdialog.h"

namespace {

using datafiles::folderPath;
using datafiles::toPath;

// With no application object, the path is built from an empty string.
std::filesystem::path dataFolder() {
    TApplication* app = OAPP();
    return folderPath(app ? app->cDbfPath : QString());
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// The message dialogs and, when there is one, the progress dialog's step text and bar.
class DialogFeedback : public datastore::Feedback {
  public:
    explicit DialogFeedback(QLabel* step = nullptr, QProgressBar* meter = nullptr,
                            WorkDialog* dialog = nullptr)
        : step_(step), meter_(meter), dialog_(dialog) {}

    void info(const std::string& text) override { MSGINFO(fromUtf8(text)); }
    void stop(const std::string& text) override { MSGSTOP(fromUtf8(text)); }
    void alert(const std::string& text) override { MSGALERT(fromUtf8(text)); }
    bool yesNo(const std::string& text) override { return MSGYESNO(fromUtf8(text)); }
    bool confirmDataLoss(const std::string& text) override { return ::confirmDataLoss(fromUtf8(text)); }
    // A negative choice, such as a dismissed box, falls back to the safe button.
    size_t choose(const std::string& text, const std::vector<std::string>& buttons, size_t safe) override {
        QStringList names;
        for (const std::string& b : buttons) names << fromUtf8(b);
        const int chosen = MSGCHOICE(fromUtf8(text), names, static_cast<int>(safe));
        return chosen < 0 ? safe : static_cast<size_t>(chosen);
    }

    void step(const std::string& text) override {
        if (step_) step_->setText(fromUtf8(text));
    }
    void setRange(uint32_t max) override {
        // The range is at least 1, because a 0..0 range turns a QProgressBar into a busy
        // indicator.
        if (meter_) meter_->setRange(0, static_cast<int>(std::max<uint32_t>(max, 1)));
    }
    // Counting goes through UT_RESETMETER and UT_DBFMETER, which repaint only every hundredth
    // step.
    void resetMeter() override { UT_RESETMETER(meter_, counter_); }
    void advance() override { UT_DBFMETER(meter_, counter_); }  // the copy goes on whatever it says
    void setPosition(uint32_t pos) override {
        // Clamped to the bar's maximum, then events are processed so the dialog repaints and can
        // take a stop request.
        if (meter_) meter_->setValue(std::min(static_cast<int>(pos), meter_->maximum()));
        pump();
    }
    void pump() override { QCoreApplication::processEvents(); }
    // Only a feedback built with a dialog can be stopped.
    bool stopRequested() override { return dialog_ && dialog_->stopRequested(); }

  private:
    QLabel* step_;
    QProgressBar* meter_;
    WorkDialog* dialog_;
    int counter_ = 0;
};

// The repair of a missing or damaged index: the menu's commands.
void runRepairCommands() {
    // Tables are re-created first, then the indexes are rebuilt; UT_INDEXAR reports the result
    // that UT_ACTUALIZAR left for it.
    commands::run(QStringLiteral("UT_ACTUALIZAR"));
    commands::run(QStringLiteral("UT_INDEXAR"));
}

// The default folder is read at each call, so a changed Dbf setting counts from the next
// operation.
datastore::Context context(datastore::Feedback& feedback,
                           const std::filesystem::path& folder = dataFolder()) {
    return {datastore::workspace(), folder, feedback, runRepairCommands};
}

// The progress dialog of the data files (UT_INDEXAR_ES with the index image, unless another look is
// asked for).
WorkDialog::Look progressLook(const QString& name = QString(),
                              const QString& image = QStringLiteral("BB_INDEX")) {
    TApplication* app = OAPP();
    // With no name given and language "ES", the look is "UT_INDEXAR_ES"; having no application
    // also gives "ES".
    return {!name.isEmpty() ? name
                            : QStringLiteral("UT_INDEXAR_") + (app ? app->cLanguage : QStringLiteral("ES")),
            QStringLiteral("Un momento por favor"), image, QStringLiteral("step10"),
            QString(30, QLatin1Char(' '))};
}

// Milliseconds before the opening's progress dialog appears; setProgressDelay changes it.
int gProgressAfterMs = 700;

// The start-up's opening of the tables: the message dialogs, and a progress dialog that appears only when
// the opening takes long (as a quick one would only flash), modal so that nothing else starts meanwhile.
class OpeningFeedback : public DialogFeedback {
  public:
    OpeningFeedback() { clock_.start(); }
    ~OpeningFeedback() override {
        // Finishing the dialog here covers every way the opening ends, including early returns.
        if (dialog_) dialog_->finish();
    }

    // Calls before the delay show nothing. With 700 ms, a call at 300 ms returns at once and one
    // at 800 ms creates the dialog, which every later call then updates.
    void opened(uint32_t done, uint32_t total) override {
        if (!dialog_) {
            if (clock_.elapsed() < gProgressAfterMs) return;
            dialog_ = std::make_unique<WorkDialog>(progressLook(),
                                                   QStringLiteral("Abriendo los ficheros de datos"), nullptr);
            dialog_->step()->setText(QStringLiteral("Comprobando los índices"));
            dialog_->adjustSize();
            if (TApplication* app = OAPP()) DLGCENTER(dialog_.get(), app->oWndMain);
            // Shown, not run, so control returns to the opening that called this.
            dialog_->show();
        }
        dialog_->meter()->setRange(0, static_cast<int>(std::max<uint32_t>(total, 1)));
        // done is clamped to total so the bar never overruns.
        dialog_->meter()->setValue(static_cast<int>(std::min(done, total)));
        QCoreApplication::processEvents();
    }

  private:
    QElapsedTimer clock_;
    std::unique_ptr<WorkDialog> dialog_;
};

// Only dbf::Error becomes a message and false; any other exception passes on to the caller.
bool engineCall(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const dbf::Error& e) {
        MSGSTOP(fromUtf8(e.what()));
        return false;
    }
}

// The account of the last re-creation, told by the index rebuild that follows it.
datastore::RunResult& pendingRecreation() {
    // One slot shared by UT_ACTUALIZAR, which fills it, and UT_INDEXAR, which empties it.
    static datastore::RunResult r;
    return r;
}

// Empty until setListLoader is called; until then loadLists does nothing.
std::function<void()>& listLoader() {
    static std::function<void()> loader;
    return loader;
}

}  // namespace

bool DB_OPEN(const QString& cName, const QString& cAlias) {
    // Each call gets its own feedback with no progress widgets, so only message boxes appear.
    DialogFeedback feedback;
    datastore::Context c = context(feedback);
    return datastore::openTable(c, cName.toStdString(), cAlias.toStdString());
}

bool DB_OPENNOINDEX(const QString& cName, const QString& cAlias) {
    DialogFeedback feedback;
    datastore::Context c = context(feedback);
    return datastore::openNoIndex(c, cName.toStdString(), cAlias.toStdString());
}

bool DB_OPENALL() {
    DialogFeedback feedback;
    datastore::Context c = context(feedback);
    return datastore::openAll(c);
}

bool DB_PACK() {
    // Works on whichever table is current in the workspace.
    return engineCall([] { datastore::workspace().current().pack(); });
}

bool DBPACK() {
    return DB_PACK();
}

bool DB_ZAP() {
    return engineCall([] { datastore::workspace().current().zap(); });
}

bool DBZAP() {
    return DB_ZAP();
}

bool DB_APPENDSDF(const QString& cFile, const QString& cAlias) {
    // Selects cAlias first, so the current table may change.
    return engineCall([&] { datastore::workspace().select(cAlias.toStdString()).appendSdf(toPath(cFile)); });
}

// The timer is a child of owner and goes with it; ticks during maintenance are skipped.
void keepIndexesSynced(QObject* owner) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer] {
        if (datastore::maintenanceRunning()) return;
        try {
            datastore::workspace().syncIndexes();
        } catch (const dbf::Error& e) {
            // Told once, and no more tries: the close syncs again and tells its own failure.
            timer->stop();
            MSGSTOP(fromUtf8(e.what()));
        }
    });
    timer->start(kIndexSyncMs);
}

void closeAllTables() {
    DialogFeedback feedback;
    datastore::Context c = context(feedback);
    datastore::closeAll(c);
}

void UT_ACTUALIZAR() {
    // Not while maintenance is running, and only when oneChildRule allows.
    if (datastore::maintenanceRunning() || !oneChildRule()) return;
    TApplication* app = OAPP();
    const QString folder = app ? app->cDbfPath : QString();
    datastore::RunResult r;
    WorkDialog dlg(progressLook(), QStringLiteral("Actualizando ficheros de datos"),
                   [&](WorkDialog& d) { r = UT_CREARDBF(&d, folder, d.step(), d.meter()); });
    dlg.run();
    // The index rebuild that every caller runs next says how both went, in one message.
    if (!r.refused) pendingRecreation() = r;
}

datastore::RunResult UT_CREARDBF(QDialog* oDlg, const QString& cPath, QLabel* oStep, QProgressBar* oMeter) {
    datastore::RunResult r;
    {
        WaitCursor wait;
        DialogFeedback feedback(oStep, oMeter);
        datastore::Context c = context(feedback, folderPath(cPath));
        r = datastore::recreateTables(c);
    }
    if (oDlg) oDlg->accept();
    return r;
}

// Returns false once the count passes the bar's maximum: with maximum 250, call 251 returns false.
// The bar itself moves only at multiples of 100.
bool UT_DBFMETER(QProgressBar* oMeter, int& nCounter) {
    ++nCounter;
    if (oMeter && nCounter % 100 == 0) {
        oMeter->setValue(std::min(nCounter, oMeter->maximum()));
        QCoreApplication::processEvents();
    }
    return !oMeter || nCounter <= oMeter->maximum();
}

void UT_INDEXAR() {
    if (datastore::maintenanceRunning() || !oneChildRule()) return;
    // Taken and reset at once, so a later rebuild without a re-creation reports nothing stale.
    const datastore::RunResult recreation = std::exchange(pendingRecreation(), datastore::RunResult());
    if (recreation.blocked) {
        // The folder cannot be worked on: the re-creation said why, and the rebuild would say it again.
        datastore::takeRepairReasons();
        MSGSTOP(fromUtf8(recreation.problems.front()));
        return;
    }
    datastore::RunResult r;
    WorkDialog dlg(progressLook(), QStringLiteral("Generando índices. "),
                   [&](WorkDialog& d) { r = UT_CREARCDX(d.step(), d.meter()); });
    dlg.run();
    // A refused rebuild says nothing, and the pending re-creation is already gone.
    if (r.refused) return;
    const QString text =
        fromUtf8(datastore::closingText(recreation, r, datastore::takeRepairReasons(), dataFolder()));
    // A blocked run is a stop, and findings get their own list. A complete run with no problems in
    // either step and nothing dropped is plain information; anything else is an alert.
    if (r.blocked)
        MSGSTOP(text);
    else if (!r.findings.empty())
        showFindings(text, r.findings);
    else if (r.complete && r.problems.empty() && recreation.problems.empty() && !r.dropped)
        MSGINFO(text);
    else
        MSGALERT(text);
}

datastore::RunResult UT_CREARCDX(QLabel* oStep, QProgressBar* oMeter) {
    WaitCursor wait;
    DialogFeedback feedback(oStep, oMeter);
    datastore::Context c = context(feedback);
    return datastore::rebuildIndexes(c);
}

void UT_RESETMETER(QProgressBar* oMeter, int& nCounter) {
    nCounter = 0;
    // Events are processed so the reset bar is painted before the work resumes.
    if (oMeter) oMeter->setValue(0);
    QCoreApplication::processEvents();
}

namespace datafiles {

void setListLoader(std::function<void()> loader) {
    listLoader() = std::move(loader);
}

void loadLists() {
    if (listLoader()) listLoader()();
}

std::filesystem::path dataFolder() {
    return ::dataFolder();
}

std::filesystem::path toPath(const QString& file) {
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

std::filesystem::path folderPath(const QString& folder) {
    std::filesystem::path p = toPath(folder);
    // The same handling as the settings dialog's folder check: a trailing separator is dropped,
    // then the letter case is matched on disk.
    if (!p.has_filename()) p = p.parent_path();
    return dbf::resolveNoCase(p).value_or(p);
}

void recreateAndRebuild() {
    runRepairCommands();
}

// Returns {usable, repair}, and the engine's texts are joined with CRLF. A stopped recovery shows
// them as a stop and leaves the data unusable. A repair with dropped records alerts now; any other
// repair saves the texts for its closing message.
Recovered finishInterruptedWork() {
    datastore::Recovery r = datastore::finishInterruptedWork(dataFolder());
    // The partial archives of killed backups in the backups' folder go too.
    if (TApplication* app = OAPP(); app && !app->cZipPath.isEmpty()) {
        const std::filesystem::path zip = folderPath(app->cZipPath);
        if (const auto removed = datastore::removeBackupLeftovers(zip); !removed.empty())
            r.told.push_back(datastore::leftoversText(removed, zip));
    }
    std::string text;
    for (const std::string& t : r.told) text += (text.empty() ? "" : "\r\n") + t;
    if (r.stopped) {
        MSGSTOP(fromUtf8(text));
        return {false, false};
    }
    // Only when the recovery reports a restore.
    if (r.restored) resetScreenKeys();
    if (r.repair) {
        if (r.dropped) {
            // Said before the repair: its integrity pass may ask about what belonged to the records dropped.
            MSGALERT(fromUtf8(text));
            return {true, true};
        }
        // said by the message that ends the repair
        for (const std::string& t : r.told) datastore::noteRepairReason(t);
        return {true, true};
    }
    // Without a repair, the texts, if any, are shown at once as information.
    if (!text.empty()) MSGINFO(fromUtf8(text));
    return {true, false};
}

void noteIndexProblems() {
    DialogFeedback feedback;
    datastore::Context c = context(feedback);
    datastore::noteIndexProblems(c);
}

void runInProgressDialog(const QString& fixedText, const std::function<void(datastore::Feedback&)>& work,
                         const QString& name, const QString& image, const QString& stopText) {
    // An empty image falls back to BB_INDEX; the feedback gets the dialog, so the work can poll
    // stopRequested.
    WorkDialog dlg(progressLook(name, image.isEmpty() ? QStringLiteral("BB_INDEX") : image), fixedText,
                   [&](WorkDialog& d) {
                       DialogFeedback feedback(d.step(), d.meter(), &d);
                       work(feedback);
                   });
    // A stop is offered only when a text for it is given.
    if (!stopText.isEmpty()) dlg.offerStop(stopText);
    dlg.run();
}

bool openAllAndLoadLists() {
    WaitCursor wait;
    OpeningFeedback feedback;
    datastore::Context c = context(feedback);
    // loadLists goes to the engine as the step after opening; with no loader set it does nothing.
    return datastore::openAllAndLoad(c, loadLists);
}

void setProgressDelay(int ms) {
    // Counts for every opening feedback that checks its clock after this call.
    gProgressAfterMs = ms;
}

}  // namespace datafiles
