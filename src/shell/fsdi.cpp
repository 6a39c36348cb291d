/*
 * Builds the program's child screen. A TFsdi fills the main window's client area below the toolbar
 * and registers itself as the application's oDlg. It places the grid and a two-pixel TSplitter
 * that widens the panels on its left while moving and narrowing the grid and tab on its right.
 * oneChildRule closes the current child before another opens, unless an EditGuard holds an edit.
 * Closing runs the actions_ callbacks in a fixed order and clears the application's pointers. The
 * screen keys keep each screen's state, order, record and split in the Browse section of the
 * settings file.
 */
#include "shell/fsdi.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

#include "shell/application.h"
#include "shell/gridlook.h"
#include "shell/inifile.h"
#include "shell/msg.h"

// --- splitter -------------------------------------------------------------------------------------

TSplitter::TSplitter(QWidget* parent, int column, int height, QList<QWidget*> left, QList<QWidget*> right)
    : QSplitter(Qt::Horizontal, parent), left_(std::move(left)), right_(std::move(right)) {
    // NewSplitter passes the application's grid or tree and its tab, any of which may be null;
    // they are dropped here.
    left_.removeAll(nullptr);
    right_.removeAll(nullptr);
    setObjectName(QStringLiteral("oSplit"));
    setGeometry(column, 0, 2, height);
    setCursor(Qt::SplitHCursor);
    setFrameShape(QFrame::NoFrame);
}

void TSplitter::setPosition(int column) {
    // Example: moving from x 102 to 150 gives a delta of 48. The left panels widen by 48, and the
    // right ones shift right by 48 and narrow by 48, with no width going below 0.
    const int delta = column - x();
    if (delta == 0) return;
    for (QWidget* w : left_)
        if (w) w->resize(std::max(0, w->width() + delta), w->height());
    for (QWidget* w : right_)
        if (w) w->setGeometry(w->x() + delta, w->y(), std::max(0, w->width() - delta), w->height());
    move(column, y());
}

void TSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().light().color());
    p.drawLine(0, 0, 0, height());
    p.setPen(palette().dark().color());
    p.drawLine(width() - 1, 0, width() - 1, height());
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    // grab_ keeps where inside the splitter the press fell, so the line does not jump by that
    // offset while it is dragged; -1 means no drag.
    if (event->button() == Qt::LeftButton) grab_ = event->position().toPoint().x();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (grab_ < 0 || !parentWidget()) return;
    const int want = mapToParent(event->position().toPoint()).x() - grab_;
    // The splitter stays between 20 and the parent's width minus 40, e.g. 20 to 760 for 800
    // pixels; a parent narrower than 60 pins it at 20.
    const int column = std::clamp(want, 20, std::max(20, parentWidget()->width() - 40));
    setPosition(column);  // updates while dragged
}

void TSplitter::mouseReleaseEvent(QMouseEvent*) {
    grab_ = -1;
}

// --- child window ---------------------------------------------------------------------------------

namespace {

// Inside a QMainWindow the child goes into the central widget; any other window is used as it is.
QWidget* clientOf(QWidget* wnd) {
    if (auto* main = qobject_cast<QMainWindow*>(wnd); main && main->centralWidget())
        return main->centralWidget();
    return wnd;
}

}  // namespace

TFsdi::TFsdi(QWidget* oWnd) : QWidget(nullptr) {
    TApplication* app = OAPP();
    QWidget* wnd = oWnd ? oWnd : (app ? app->oWndMain.data() : nullptr);
    QWidget* parent = clientOf(wnd);
    setParent(parent);
    setObjectName(QStringLiteral("TFsdi"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (app) setFont(app->oFont);
    setAutoFillBackground(true);

    // Example: an 800x600 main window with a visible 25-pixel menu and a 30-pixel toolbar gives H
    // 575, top 34 and bottom 567. That makes nGridBottom 567/2 - 30 = 253 and nGridRight 400.
    int W = 800, H = 600, T = 0;
    if (wnd) {
        W = wnd->width();
        H = wnd->height();
        if (auto* main = qobject_cast<QMainWindow*>(wnd);
            main && main->menuWidget() && !main->menuWidget()->isHidden())
            H -= main->menuWidget()->height();
    }
    if (app && app->oToolbar) T = app->oToolbar->height();
    const int top = T + 4, bottom = H - 8, right = W;
    setGeometry(0, top, right, std::max(0, bottom - top));
    nGridBottom = bottom / 2 - T;
    nGridRight = right / 2;
    // From here on, oneChildRule treats this screen as the open child.
    if (app) app->oDlg = this;
}

TFsdi::~TFsdi() {
    runClose();
}

QTableView* TFsdi::NewGrid(int nSplit) {
    auto* grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("oGrid"));
    // With nSplit 102 and the sizes above, the grid takes x 104, width 296 (up to nGridRight - 1)
    // and height 253.
    grid->setGeometry(QRect(QPoint(nSplit + 2, 0), QPoint(nGridRight - 1, nGridBottom - 1)));
    UT_BRWROWCONFIG(grid);
    if (TApplication* app = OAPP()) app->oGrid = grid;
    return grid;
}

TSplitter* TFsdi::NewSplitter(int nSplit, QWidget* panel1, QWidget* panel2) {
    return NewSplitter(nSplit, QList<QWidget*>{panel1, panel2});
}

TSplitter* TFsdi::NewSplitter(int nSplit, const QList<QWidget*>& panels) {
    TApplication* app = OAPP();
    QWidget* view = app && app->oGrid ? static_cast<QWidget*>(app->oGrid.data())
                                      : (app ? static_cast<QWidget*>(app->oTree.data()) : nullptr);
    QWidget* tab = app ? app->oTab.data() : nullptr;
    // The splitter reaches past the grid to cover the tab's height as well.
    const int height = nGridBottom + (tab ? tab->height() : 0);
    auto* split = new TSplitter(this, nSplit, height, panels, {view, tab});
    if (app) app->oSplit = split;
    return split;
}

void TFsdi::Activate() {
    show();
    raise();
    RESIZEWNDMAIN();
    if (TApplication* app = OAPP()) {
        if (app->oGrid)
            app->oGrid->setFocus();
        else if (app->oTree)
            app->oTree->setFocus();
    }
}

void TFsdi::End() {
    close();
}

void TFsdi::closeEvent(QCloseEvent* event) {
    runClose();
    event->accept();  // a close is never refused
}

void TFsdi::runClose() {
    // closeEvent and the destructor both call this, so the guard makes the closing work run once.
    if (closed_) return;
    closed_ = true;
    TApplication* app = OAPP();
    // Keys are written while panels and tables are still open, and the grid's model is dropped
    // before the tables close.
    if (actions_.writeKeys) actions_.writeKeys();
    // The grid no longer shows table rows once the tables close.
    if (app && app->oGrid && isAncestorOf(app->oGrid)) app->oGrid->setModel(nullptr);
    if (actions_.endPanels) actions_.endPanels();
    if (actions_.closeTables) actions_.closeTables();
    // The pointers are cleared only if no newer screen has taken oDlg.
    if (app && app->oDlg == this) {
        app->oDlg = nullptr;
        app->oGrid = nullptr;
        app->oTree = nullptr;
        app->oTab = nullptr;
    }
}

// --- the one-child-window rule and the edit counter ------------------------------------------------

bool oneChildRule(const QString& refusal) {
    TApplication* app = OAPP();
    if (!app || !app->oDlg) return true;
    // While an edit is held the child stays open; an empty refusal text refuses without a message.
    if (app->nEdit > 0) {
        if (!refusal.isEmpty()) MSGSTOP(refusal);
        return false;
    }
    QWidget* child = app->oDlg;
    if (auto* fsdi = qobject_cast<TFsdi*>(child))
        fsdi->End();
    else
        child->close();
    // A TFsdi deletes itself on close through a posted deferred delete; sending those now destroys
    // it before the caller builds the next screen.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (app->oDlg == child) app->oDlg = nullptr;
    return true;
}

EditGuard::EditGuard() {
    if (TApplication* app = OAPP()) {
        ++app->nEdit;
        held_ = true;
    }
}

EditGuard::~EditGuard() {
    release();
}

// held_ lets each guard lower the count only once, and the count never drops below zero.
void EditGuard::release() {
    if (!held_) return;
    held_ = false;
    if (TApplication* app = OAPP()) app->nEdit = std::max(0, app->nEdit - 1);
}

// --- screen keys ----------------------------------------------------------------------------------

ScreenKeys readScreenKeys(const QString& prefix) {
    ScreenKeys keys;
    TApplication* app = OAPP();
    if (!app) return keys;
    IniFile ini(app->cInifile);
    const QString section = QStringLiteral("Browse");
    keys.state = ini.read(section, prefix + QStringLiteral("State"));
    // The defaults are an empty state, order 1 (never lower), record 1 and split column 102.
    keys.order = std::max(1, ini.readInt(section, prefix + QStringLiteral("Order"), 1));
    keys.recno = ini.readInt(section, prefix + QStringLiteral("Recno"), 1);
    keys.split = ini.readInt(section, prefix + QStringLiteral("Split"), 102);
    return keys;
}

bool writeScreenKeys(const QString& prefix, const ScreenKeys& keys) {
    TApplication* app = OAPP();
    if (!app) return false;
    IniFile ini(app->cInifile);
    const QString section = QStringLiteral("Browse");
    bool ok = ini.write(section, prefix + QStringLiteral("State"), keys.state);
    // Each write is attempted even after an earlier one failed; the result is false if any of them
    // failed.
    ok = ini.write(section, prefix + QStringLiteral("Order"), keys.order) && ok;
    ok = ini.write(section, prefix + QStringLiteral("Recno"), static_cast<int>(keys.recno)) && ok;
    ok = ini.write(section, prefix + QStringLiteral("Split"), keys.split) && ok;
    return ok;
}
