#pragma once
// Where the table screens find the open tables: the program's workspace, and the opening and closing
// of all regular tables that every screen does on entry and on close. By default the data store's
// (datastore::workspace(), DB_OPENALL, closeAllTables); a test may give a workspace of its own.

#include <functional>

namespace dbf {
class Workspace;
}

namespace catalogue {

struct TableAccess {
    std::function<dbf::Workspace&()> workspace;
    std::function<bool()> openAll;  // opens the nineteen tables; says why itself when it fails
    std::function<void()> closeAll;
};

void setTableAccess(TableAccess access);
const TableAccess& tableAccess();

// The workspace of the open tables.
dbf::Workspace& workspace();
bool openAllTables();
void closeAllTables();

}  // namespace catalogue
