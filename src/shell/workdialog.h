#pragma once
// The progress dialogs of long work (UT_INDEXAR_ES, UT_PROGRESS): an image, a fixed text, a text that
// follows the work and the bar. The work starts once the dialog shows and the dialog ends with it; the
// user cannot close it meanwhile, unless the work offers a way to stop (a button, and Escape), which
// asks the work to stop where stopping leaves the data as it was.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class WorkDialog : public QDialog {
  public:
    // What tells one progress dialog from another.
    struct Look {
        QString name;      // objectName
        QString title;     // window title
        QString image;     // 36x36 image resource
        QString stepName;  // objectName of the text that follows the work
        QString stepText;  // what that text shows before the work
    };
    WorkDialog(const Look& look, const QString& fixedText, std::function<void(WorkDialog&)> work);
    // The look of the general progress dialog (UT_PROGRESS), with `image`.
    static Look progressLook(const QString& image);

    QLabel* step() const { return step_; }
    QProgressBar* meter() const { return meter_; }
    // Shows the dialog centred over the main window and returns when the work is done.
    void run();
    // Without work of its own the dialog only shows what its caller reports; this ends it.
    void finish();
    // A button with this text asks the work to stop; so does Escape.
    void offerStop(const QString& text);
    bool stopRequested() const { return stopRequested_; }
    QPushButton* stopButton() const { return stop_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void(WorkDialog&)> work_;
    QLabel* step_ = nullptr;
    QProgressBar* meter_ = nullptr;
    QPushButton* stop_ = nullptr;
    bool started_ = false;
    bool done_ = false;
    bool stopRequested_ = false;
};

// The progress of work that its caller runs itself, in the interface's thread: the dialog appears only
// once the work has taken longer than a moment (a quick one would only flash) and is modal from then on;
// before, the interface repaints but takes no input. With a stop text the dialog offers to stop.
class WorkProgress {
  public:
    WorkProgress(const WorkDialog::Look& look, const QString& fixedText, const QString& stopText = QString());
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // `done` of `total` steps; `step` (when not empty) is the text that follows the work. Lets the
    // interface run now and then. False once the user asked to stop.
    bool report(qint64 done, qint64 total, const QString& step = QString());
    // The same for a step whose length is not known (the bar then moves to and fro), with its text.
    bool waiting(const QString& step);
    bool stopRequested() const;
    WorkDialog* dialog() const { return dialog_.get(); }  // none until it has appeared

    // How long work runs before its progress appears (default 400 ms; the tests make it 0).
    static void setDelay(int ms);

  private:
    WorkDialog::Look look_;
    QString fixedText_, stopText_;
    QElapsedTimer clock_, sinceEvents_;
    std::unique_ptr<WorkDialog> dialog_;
};
