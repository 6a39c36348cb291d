#pragma once
// The main window: menu, toolbar, status bar, and under the toolbar a client area without a layout
// where the current child window lives. A child window is created as a child of client() (or of the
// main window itself) and never handed to setCentralWidget: RESIZEWNDMAIN alone places it.

#include <QMainWindow>

class TApplication;
class QLabel;
class QToolBar;

class TMainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit TMainWindow(TApplication* app);

    QWidget* client() const { return centralWidget(); }

    // The resting text of the status bar and the date shown at its right.
    QLabel* restingLabel() const { return resting_; }
    QLabel* dateLabel() const { return date_; }

    // The checks of the first display (folders, files, tip of the day), which start once the window has
    // painted, are over.
    bool firstDisplayDone() const { return firstDisplayDone_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    static constexpr int kPaintWaitMs = 1000;  // the longest the start-up check waits for the first paint

    void buildStatusBar();
    void startFirstDisplay();  // the folder and file checks and the tip of the day, once

    TApplication* app_;
    QLabel* resting_ = nullptr;
    QLabel* date_ = nullptr;
    bool firstShown_ = false;
    bool firstDisplayStarted_ = false;
    bool firstDisplayDone_ = false;
};

// The toolbar of the standard edition (17 buttons) or, with torvencina, of the firm's edition (18):
// added to wnd; each button's action is named after its image ("BB_RECETAS", ...).
QToolBar* buildToolBar(TApplication& app, QMainWindow* wnd, bool torvencina);
