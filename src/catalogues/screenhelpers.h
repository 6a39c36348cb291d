#pragma once
// What the pieces of the common table screen share among themselves; the screens use tablescreen.h.

#include <exception>
#include <optional>

#include "catalogues/tablescreen.h"

namespace catalogue::detail {

// The main window, the parent of the screens' dialogs.
QWidget* mainWindow();
QWidget* parentOr(QWidget* parent);
// An error of the tables, said in a stop dialog.
void tell(const std::exception& e);
// The screen's table made current; nullptr (and said) when it is not open.
dbf::WorkArea* selectArea(const ScreenDef& def);
TableModel* tableModel(QTableView* grid);
// The key check, with the record being edited when an editor runs it (else the area's current one).
bool checkEntryFor(const ScreenDef& def, const QString& value, QLineEdit* field, int mode, const Fill& fill,
                   std::optional<uint32_t> edited);

}  // namespace catalogue::detail
