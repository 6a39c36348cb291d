/*
 * Provides a modal progress dialog in two uses. A WorkDialog given a work function starts it from
 * a zero-delay timer after its first show, inside exec, and accepts once the work returns. Until
 * then, closing and Escape are blocked except through the optional stop button. WorkProgress
 * serves work that the caller runs itself: it creates a WorkDialog without work only after a
 * delay, updates its bar and text at most every 50 ms with events processed in between, and ends
 * the dialog through finish in its destructor.
 */
#include "shell/workdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/application.h"
#include "shell/helpers.h"
#include "shell/images.h"

WorkDialog::WorkDialog(const Look& look, const QString& fixedText, std::function<void(WorkDialog&)> work)
    : QDialog(OAPP() ? OAPP()->oWndMain.data() : nullptr), work_(std::move(work)) {
    setObjectName(look.name);
    setWindowTitle(look.title);
    setModal(true);
    // Removing the close button, together with closeEvent and reject, keeps the user from ending
    // the dialog while the work runs.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    if (TApplication* app = OAPP()) setFont(app->oFont);
    auto* layout = new QVBoxLayout(this);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("bitmap111"));
    image->setPixmap(images::pixmap(look.image, QSize(36, 36)));
    auto* fixed = new QLabel(fixedText, this);
    fixed->setObjectName(QStringLiteral("text99"));
    step_ = new QLabel(look.stepText, this);
    step_->setObjectName(look.stepName);
    meter_ = new QProgressBar(this);
    meter_->setObjectName(QStringLiteral("meter101"));
    // A range of 0..1 at 0 shows an empty bar until progress is reported.
    meter_->setRange(0, 1);
    meter_->setValue(0);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(fixed);
    layout->addWidget(step_);
    layout->addWidget(meter_);
    setMinimumWidth(360);
}

WorkDialog::Look WorkDialog::progressLook(const QString& image) {
    return {QStringLiteral("UT_PROGRESS"), QStringLiteral("Un momento por favor"), image,
            QStringLiteral("text100"), QString(30, QLatin1Char(' '))};
}

void WorkDialog::run() {
    adjustSize();
    if (TApplication* app = OAPP()) DLGCENTER(this, app->oWndMain);
    exec();
}

void WorkDialog::finish() {
    done_ = true;
    accept();
}

void WorkDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The timer is set only once, so later shows, and dialogs without work, start nothing.
    if (started_ || !work_) return;
    started_ = true;
    QTimer::singleShot(0, this, [this] {
        // Processing events first lets the dialog paint before the work takes the thread.
        QCoreApplication::processEvents();
        work_(*this);
        done_ = true;
        accept();
    });
}

void WorkDialog::offerStop(const QString& text) {
    if (stop_) return;
    stop_ = new QPushButton(text, this);
    stop_->setObjectName(QStringLiteral("button2"));
    stop_->setAutoDefault(false);
    static_cast<QVBoxLayout*>(layout())->addWidget(stop_, 0, Qt::AlignHCenter);
    connect(stop_, &QPushButton::clicked, this, [this] {
        // The button only sets a flag that the work must poll, and it disables itself so it can be
        // pressed only once.
        stopRequested_ = true;
        stop_->setEnabled(false);
    });
}

// Escape arrives here. Once the work is done, the dialog closes; before that, Escape presses the
// stop button when one exists and is still enabled, and otherwise does nothing.
void WorkDialog::reject() {
    if (done_)
        QDialog::reject();
    else if (stop_ && stop_->isEnabled())
        stop_->click();
}

void WorkDialog::closeEvent(QCloseEvent* event) {
    // The close is ignored while done_ is false; done_ is set by finish or after the work returns.
    if (!done_) event->ignore();
}

// --- work run by its caller ----------------------------------------------------------------------------

namespace {

// The delay is shared by every WorkProgress, so setDelay affects all that report afterwards.
int gWorkProgressDelay = 400;
constexpr int kEventsEveryMs = 50;

}  // namespace

WorkProgress::WorkProgress(const WorkDialog::Look& look, const QString& fixedText, const QString& stopText)
    : look_(look), fixedText_(fixedText), stopText_(stopText) {
    clock_.start();
    sinceEvents_.start();
}

WorkProgress::~WorkProgress() {
    // finish sets done_, so the accept and any later close go through.
    if (dialog_) dialog_->finish();
}

void WorkProgress::setDelay(int ms) {
    gWorkProgressDelay = ms;
}

bool WorkProgress::stopRequested() const {
    return dialog_ && dialog_->stopRequested();
}

bool WorkProgress::report(qint64 done, qint64 total, const QString& step) {
    // The dialog is created by the first report after the delay, not by a timer, so work that
    // reports rarely shows it later.
    if (!dialog_ && clock_.elapsed() >= gWorkProgressDelay) {
        dialog_ = std::make_unique<WorkDialog>(look_, fixedText_, nullptr);
        if (!stopText_.isEmpty()) dialog_->offerStop(stopText_);
        dialog_->adjustSize();
        if (TApplication* app = OAPP()) DLGCENTER(dialog_.get(), app->oWndMain);
        dialog_->show();
        // Invalidating the timer makes the first update after showing run at once.
        sinceEvents_.invalidate();
    }
    // A report within 50 ms of the last update only returns the stop state.
    if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs) return !stopRequested();
    sinceEvents_.start();
    if (dialog_) {
        if (total < 0) {
            dialog_->meter()->setRange(0, 0);  // no count: the bar moves to and fro
        } else {
            // The bar counts in steps that fit its int, however large the work.
            const int scale = total > 1000000 ? static_cast<int>(total / 1000000 + 1) : 1;
            dialog_->meter()->setRange(0, static_cast<int>(std::max<qint64>(total / scale, 1)));
            // A done value above total shows a full bar.
            dialog_->meter()->setValue(static_cast<int>(std::min(done, total) / scale));
        }
        if (!step.isEmpty()) dialog_->step()->setText(step);
        QCoreApplication::processEvents();
    } else {
        // Not shown yet: nothing may start meanwhile, but the window repaints.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return !stopRequested();
}

bool WorkProgress::waiting(const QString& step) {
    return report(0, -1, step);
}
