#pragma once
// The ingredients' report kinds: what each prints, and the lists its first page offers.

#include <QDate>
#include <QString>
#include <QStringList>

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace ingredients {

// Kind 1 prints every ingredient; kinds 2 to 5 those whose family, supplier, storage place or action is
// `entry` exactly; kind 6 those bought from `from` to `to` (a null date sets no limit).
bool printsRow(dbf::WorkArea& al, int kind, const QString& entry, const QDate& from, const QDate& to);

// The entries kinds 2 to 5 offer: the names of the families, suppliers, storage places or actions in
// their first order (one empty entry when there is none). The tables are left as they were.
QStringList kindEntries(dbf::Workspace& ws, int kind);

}  // namespace ingredients
