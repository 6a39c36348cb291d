#pragma once
// Whether the desktop has a program for a file's type, and handing a file the program wrote to it. The
// desktop's opener (QDesktopServices) takes any file whether a program opens it or not, and cannot
// say which: the program asks first, as the desktop's opener would look it up.

#include <QString>
#include <QStringList>
#include <optional>

namespace desktop {

// Whether the desktop knows a program that opens files of this file's type.
bool hasProgramFor(const QString& file);
// Hands a local file to the desktop's program for its type (a test's opener when one is set, helpers.h);
// false when the desktop knows none, or none took it.
bool openFile(const QString& file);

// Where the desktop keeps the programs' entries and the associations of file types with them (the XDG
// base folders):
// the data folders (each with an applications/ folder) and the configuration folders, the user's first.
struct ProgramFolders {
    QStringList data, config;
};
ProgramFolders programFolders();
// Tests only: the folders to look in instead of the environment's (none: the environment's).
void setProgramFolders(std::optional<ProgramFolders> folders);

}  // namespace desktop
