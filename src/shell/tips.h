#pragma once
// The tip of the day: one tip of an INI-format tips file (sections Options, Total Tips, Next Tip,
// Tips) in a small dialog with a button for the next tip and a check box for showing it at start-up.
// The program reads and updates the file but never creates it.

#include <QCoreApplication>
#include <QString>

// The tips file the program uses: tips.ini in the current folder (the program folder).
inline const QString kTipsFile = QStringLiteral("./tips.ini");

// The tips file to show: kTipsFile; when the program folder has none, the one installed in
// installedFolder (the executable's folder), copied into the program folder first so that its place in
// the tips can be kept (an installation the user cannot write to). Empty when there is none.
QString tipsFile(const QString& installedFolder = QCoreApplication::applicationDirPath());

// lStartup: the call made when the main window is first shown, which respects ShowTip.
void TIPOFDAY(const QString& cFile, bool lStartup);
