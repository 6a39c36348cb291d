#pragma once
// The list that ends an index rebuild whose integrity pass changed something: the closing message on top,
// then every kind of change with its cases, where the whole list was saved, and a button that prints it.
// In the message dialogs' test mode it is recorded as one MSGINFO of the closing text and the list.

#include <QString>
#include <QStringList>
#include <functional>

#include "datastore/maintenance.h"

// Shows the list modally over the active window.
void showFindings(const QString& closing, const datastore::Findings& findings);

namespace findings {

// Prints a list of text lines under a title (the report preview); the entry sets it, the shell cannot
// reach the reports. The list's print button is off while none is set.
using Printer = std::function<void(const QString& title, const QStringList& lines)>;
void setPrinter(Printer printer);

// The title of the printed list.
inline const QString kTitle = QStringLiteral("Comprobación de integridad");

}  // namespace findings
