#pragma once
// The child window of a table screen (TFsdi): it fills the main window under the toolbar and holds
// the grid (or tree), the side panels, the tab strip and the splitter between them, all placed by
// hand (RESIZEWNDMAIN lays them out when the screen starts and whenever the main window changes
// size). At most one exists at a time: the one-child-window rule closes it before the next command,
// unless a dialog of the screen is open (the edit counter nEdit is above 0).
//
// Screen lifecycle: read the screen's keys (readScreenKeys), apply oneChildRule, open the tables,
// create the TFsdi, NewGrid with the stored split, restore the grid layout, create the panels and the
// tab strip, NewSplitter, setCloseActions, Activate. Whichever way the window closes (the screen's
// "Salir", the next command, the exit command), the close actions run exactly once and the
// application object forgets the window, its grid, tree and tab strip.

#include <QList>
#include <QSplitter>
#include <QString>
#include <QWidget>
#include <functional>

class QTableView;

// The vertical splitter bar between the side panels (left) and the grid and tab strip (right).
// Dragging it moves its left edge; the controls on either side follow by the same distance. Its
// position is its left edge in the child window, which is what the screens store and give back.
// (A bar rather than a container: the layout rules place grid and tab strip directly in the child
// window, and the application object holds the splitter as a QSplitter.)
class TSplitter : public QSplitter {
    Q_OBJECT
  public:
    TSplitter(QWidget* parent, int column, int height, QList<QWidget*> left, QList<QWidget*> right);

    int position() const { return x(); }
    void setPosition(int column);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QList<QWidget*> left_;
    QList<QWidget*> right_;
    int grab_ = -1;
};

class TFsdi : public QWidget {
    Q_OBJECT
  public:
    // New: a child window of oWnd (default: the main window's client area), at top T + 4, left 0,
    // bottom H - 8, right W, where T is the toolbar's height and W x H the client area. Becomes the
    // application object's oDlg.
    explicit TFsdi(QWidget* oWnd = nullptr);
    ~TFsdi() override;

    int nGridBottom = 0;  // initial bottom of the grid and top of the tab strip
    int nGridRight = 0;   // initial right edge of the grid

    // The grid at top 0, left nSplit + 2, bottom nGridBottom, right nGridRight, with the common look;
    // stored in oGrid.
    QTableView* NewGrid(int nSplit);
    // The splitter at column nSplit, as high as the grid plus the tab strip, with the panels on its
    // left and oGrid (or oTree) and oTab on its right; entries that are null are skipped. Stored in
    // oSplit. The caller creates the grid, the panels and the tab strip before it.
    TSplitter* NewSplitter(int nSplit, QWidget* panel1, QWidget* panel2);
    TSplitter* NewSplitter(int nSplit, const QList<QWidget*>& panels);
    void AdjClient() {}  // the layout comes from RESIZEWNDMAIN only

    // What the screen does when its window closes: write its keys (layout, order, record, split),
    // end its side panels, close the tables. Each may be empty.
    struct CloseActions {
        std::function<void()> writeKeys;
        std::function<void()> endPanels;
        std::function<void()> closeTables;
    };
    void setCloseActions(CloseActions actions) { actions_ = std::move(actions); }

    // Shows the window non-modally, lays it out, gives the grid (or tree) the focus.
    void Activate();
    // Closes the window (the screen's "Salir" and the one-child-window rule).
    void End();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void runClose();
    CloseActions actions_;
    bool closed_ = false;
};

// The one-child-window rule, applied first by every command that opens a screen or runs a utility or
// the settings dialog. Returns whether the command may go on: true when no child window is open or
// when it could be closed (its close actions run, pending events are let through); false while a
// dialog of the screen is open (nEdit > 0). A refusal is silent unless refusal text is given (backup
// and restore), which is then shown with MSGSTOP.
bool oneChildRule(const QString& refusal = QString());

// Raises the edit counter for a screen's modal dialog and lowers it when it goes out of scope, on every
// path; never below 0. Dialogs opened from inside such a dialog (pickers, key checks) take none.
class EditGuard {
  public:
    EditGuard();
    ~EditGuard();
    EditGuard(const EditGuard&) = delete;
    EditGuard& operator=(const EditGuard&) = delete;
    void release();  // lowers the counter now (once)

  private:
    bool held_ = false;
};

// A screen's keys in section Browse: <prefix>State, <prefix>Order, <prefix>Recno, <prefix>Split.
struct ScreenKeys {
    QString state;  // grid layout text, empty when none
    int order = 1;  // below 1 reads as 1
    long recno = 1;
    int split = 102;  // the splitter's left edge
};
ScreenKeys readScreenKeys(const QString& prefix);
// False when the settings file could not be written.
bool writeScreenKeys(const QString& prefix, const ScreenKeys& keys);
