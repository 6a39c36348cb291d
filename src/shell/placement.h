#pragma once
// Where the main window stands: read from and written to section "config" of the settings file
// (nTop, nLeft, nRight = width, nBottom = height, Mode 0 normal, 1 minimised, 2 maximised).

#include <QString>

class QWidget;

// Places the window (before it is shown): centred at its present size when the stored top and left
// are both 0 (or -32000, what a minimised window reports) or when the stored rectangle lies on no
// screen; otherwise at the stored position and size; then minimised or maximised as Mode says.
void GETWINCOORS(QWidget* wnd, const QString& iniFile);

// Stores the window's placement; always true (the main window's close check).
bool SETWINCOORS(QWidget* wnd, const QString& iniFile);

// The child window's geometry inside a client area W x H under a toolbar T high, above a status bar M
// high: the child window at top T + 4 fills the width and ends at the status bar; the grid or tree
// keeps the child's height less the 26 pixels of the tab strip, whose top is there.
struct ChildLayout {
    int top, width, height;  // the child window
    int gridHeight;          // the grid or tree
    int tabTop;              // the tab strip, in the child window
};
ChildLayout childLayout(int W, int H, int T, int M);
