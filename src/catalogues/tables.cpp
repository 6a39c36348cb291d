#include "catalogues/tables.h"

#include "datastore/store.h"
#include "dbf/workarea.h"
#include "shell/datafiles.h"

namespace catalogue {

namespace {

TableAccess& access() {
    static TableAccess a;
    return a;
}

}  // namespace

void setTableAccess(TableAccess a) {
    access() = std::move(a);
}

const TableAccess& tableAccess() {
    return access();
}

// Unless told otherwise: the program's workspace, opened and closed through the data store.

dbf::Workspace& workspace() {
    return access().workspace ? access().workspace() : datastore::workspace();
}

bool openAllTables() {
    return access().openAll ? access().openAll() : DB_OPENALL();
}

void closeAllTables() {
    if (access().closeAll)
        access().closeAll();
    else
        ::closeAllTables();
}

}  // namespace catalogue
