#pragma once
// The progress dialogs of long work (UT_INDEXAR_ES, UT_PROGRESS): an image, a fixed text, a text that
// follows the work and the bar. The work starts once the dialog shows and the dialog ends with it; the
// user cannot close it meanwhile.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;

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

    QLabel* step() const { return step_; }
    QProgressBar* meter() const { return meter_; }
    // Shows the dialog centred over the main window and returns when the work is done.
    void run();
    // Without work of its own the dialog only shows what its caller reports; this ends it.
    void finish();

  protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void(WorkDialog&)> work_;
    QLabel* step_ = nullptr;
    QProgressBar* meter_ = nullptr;
    bool started_ = false;
    bool done_ = false;
};
