#pragma once
// The tip of the day: one tip of an INI-format tips file (sections Options, Total Tips, Next Tip,
// Tips) in a small dialog with a button for the next tip and a check box for showing it at start-up.
// The program reads and updates the file but never creates it.

#include <QString>

// The tips file the program uses: tips.ini in the current folder (the program folder).
inline const QString kTipsFile = QStringLiteral("./tips.ini");

// lStartup: the call made when the main window is first shown, which respects ShowTip.
void TIPOFDAY(const QString& cFile, bool lStartup);
