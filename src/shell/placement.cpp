/*
 * Saves and restores the main window's position, size and minimised or maximised state in section
 * "config" of a settings file. It also lays out the child window, the grid or tree and the tab
 * strip inside the main window. GETWINCOORS reads the stored rectangle and centres the window
 * instead when that rectangle is marked minimised or lies on no screen. SETWINCOORS writes exactly
 * the keys GETWINCOORS reads. childLayout does the layout arithmetic, and RESIZEWNDMAIN measures
 * the menu bar, toolbar and status bar and applies its result to the widgets held by the
 * application object.
 */
#include "shell/placement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

#include "shell/application.h"
#include "shell/inifile.h"

namespace {

const QString kSection = QStringLiteral("config");
constexpr int kMinimisedPosition = -32000;
constexpr int kTabHeight = 26;

// Gives the code stored under "Mode": 1 minimised, 2 maximised, 0 otherwise. Minimised is tested
// first, so a minimised window that was maximised counts as 1.
int currentMode(const QWidget* wnd) {
    if (wnd->isMinimized()) return 1;
    if (wnd->isMaximized()) return 2;
    return 0;
}

QScreen* screenFor(const QWidget* wnd) {
    QScreen* screen = wnd->screen();
    // Falls back to the primary screen when the widget reports no screen.
    return screen ? screen : QGuiApplication::primaryScreen();
}

// True when the rectangle touches the available area of any attached screen, even by a single
// pixel.
bool onSomeScreen(const QRect& rect) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(rect)) return true;
    }
    return false;
}

}  // namespace

void GETWINCOORS(QWidget* wnd, const QString& iniFile) {
    const IniFile ini(iniFile);
    // Far beyond any screen, yet small enough that a rectangle's edges cannot overflow.
    constexpr int kFar = 1 << 24;
    int top = ini.readInt(kSection, "nTop", 128, -kFar, kFar);
    int left = ini.readInt(kSection, "nLeft", 124, -kFar, kFar);
    const int width = ini.readInt(kSection, "nRight", 805, -kFar, kFar);
    const int height = ini.readInt(kSection, "nBottom", 586, -kFar, kFar);
    // The mode defaults to the window's present state, so a file without "Mode" leaves that state
    // as it is.
    const int mode = ini.readInt(kSection, "Mode", currentMode(wnd));

    // Either coordinate at the minimised marker resets both to 0, which selects centring below.
    if (top == kMinimisedPosition || left == kMinimisedPosition) top = left = 0;
    // a window stored on a screen that is no longer there would open out of reach
    if (!(top == 0 && left == 0) && !onSomeScreen(QRect(left, top, width, height))) top = left = 0;

    // Centring keeps the window's present frame size and ignores the stored width and height.
    if (top == 0 && left == 0) {
        if (QScreen* screen = screenFor(wnd)) {
            QRect frame = wnd->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            wnd->move(frame.topLeft());
        }
    } else {
        wnd->move(left, top);
        // A stored width or height of 0 or less keeps the window's present size.
        if (width > 0 && height > 0) wnd->resize(width, height);
    }

    if (mode == 1) {
        wnd->setWindowState(wnd->windowState() | Qt::WindowMinimized);
    } else if (mode == 2) {
        // Minimised is cleared first, so the window ends up maximised only, not minimised and
        // maximised at once.
        wnd->setWindowState((wnd->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    }
}

bool SETWINCOORS(QWidget* wnd, const QString& iniFile) {
    const IniFile ini(iniFile);
    const int mode = currentMode(wnd);
    // as the position a minimised window reports, so that the next start centres the window
    const int top = mode == 1 ? kMinimisedPosition : wnd->y();
    const int left = mode == 1 ? kMinimisedPosition : wnd->x();
    ini.write(kSection, "nTop", top);
    ini.write(kSection, "nLeft", left);
    // nRight and nBottom hold the width and height, not edges, and GETWINCOORS reads them back as
    // such.
    ini.write(kSection, "nRight", wnd->width());
    ini.write(kSection, "nBottom", wnd->height());
    ini.write(kSection, "Mode", mode);
    return true;
}

// Example: W 800, H 600, T 30 and M 20 give top 34, height 600 - 30 - 4 - 20 = 546, and gridHeight
// and tabTop 546 - 26 = 520. A small H can make the heights negative, and RESIZEWNDMAIN clamps
// them to 0.
ChildLayout childLayout(int W, int H, int T, int M) {
    ChildLayout l{};
    l.top = T + 4;
    l.width = W;
    l.height = H - T - 4 - M;
    l.gridHeight = l.height - kTabHeight;
    l.tabTop = l.height - kTabHeight;
    return l;
}

void RESIZEWNDMAIN() {
    TApplication* app = OAPP();
    // Does nothing until the application object, its dialog and its main window all exist.
    if (!app || !app->oDlg || !app->oWndMain) return;
    QMainWindow* wnd = app->oWndMain;
    QWidget* dlg = app->oDlg;

    // the client area is what lies under the menu bar
    int clientTop = 0;
    if (QWidget* menu = wnd->menuWidget(); menu && !menu->isHidden())
        clientTop = menu->geometry().bottom() + 1;
    const int T = app->oToolbar ? app->oToolbar->height() : 0;
    const int M = wnd->statusBar() && !wnd->statusBar()->isHidden() ? wnd->statusBar()->height() : 0;
    // H is the main window's height less the menu bar, so l.top is measured from the menu bar's
    // bottom.
    const ChildLayout l = childLayout(wnd->width(), wnd->height() - clientTop, T, M);

    QPoint topLeft(0, clientTop + l.top);
    // When the child's parent is not the main window, the point is converted through global
    // coordinates into the parent's coordinates.
    if (QWidget* parent = dlg->parentWidget(); parent && parent != wnd) {
        topLeft = parent->mapFromGlobal(wnd->mapToGlobal(topLeft));
    }
    dlg->setGeometry(QRect(topLeft, QSize(l.width, std::max(0, l.height))));
    dlg->update();

    if (app->oSplit) app->oSplit->resize(app->oSplit->width(), std::max(0, l.height));
    for (QWidget* view :
         {static_cast<QWidget*>(app->oGrid.data()), static_cast<QWidget*>(app->oTree.data())}) {
        if (!view) continue;
        // Subtracting the view's x makes its right edge meet the child window's right edge.
        view->resize(l.width - view->x(), std::max(0, l.gridHeight));
        view->update();
        // The tab strip is moved once for each view present, always to the same place.
        if (app->oTab) {
            app->oTab->move(app->oTab->x(), l.tabTop);
            app->oTab->update();
        }
    }
    if (wnd->statusBar()) wnd->statusBar()->update();
}
