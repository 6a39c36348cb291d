#include "catalogues/tables.h"

#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/msg.h"

namespace catalogue {

namespace {

TableAccess& access() {
    static TableAccess a;
    return a;
}

// Until the entry says otherwise: one workspace of our own, opened by nobody.
dbf::Workspace& fallbackWorkspace() {
    static dbf::Workspace ws;
    return ws;
}

// Until the entry says otherwise: the regular tables of the data folder, opened in the data store's
// order under their aliases.
bool fallbackOpenAll() {
    dbf::Workspace& ws = fallbackWorkspace();
    const QString folder = OAPP() ? OAPP()->cDbfPath : QString();
    try {
        ws.closeAll();
    } catch (const dbf::Error&) {
    }
    for (const std::string& name : schema::openAllOrder()) {
        const schema::TableDef* t = schema::find(name);
        try {
            ws.open((folder + QString::fromStdString(t->fileName(".dbf"))).toStdString(), t->alias, true);
        } catch (const dbf::Error& e) {
            MSGSTOP(e.code() == dbf::ErrorCode::NotFound
                        ? QString::fromUtf8("No se ha encontrado un archivo de datos.\r\nPor favor revise la "
                                            "configuración y reindexe los ficheros del programa.")
                        : QStringLiteral("Ha sucedido un error al abrir un fichero.\r\nPor favor reinicie el "
                                         "programa."));
            try {
                ws.closeAll();
            } catch (const dbf::Error&) {
            }
            return false;
        }
    }
    return true;
}

}  // namespace

void setTableAccess(TableAccess a) {
    access() = std::move(a);
}

const TableAccess& tableAccess() {
    return access();
}

dbf::Workspace& workspace() {
    return access().workspace ? access().workspace() : fallbackWorkspace();
}

bool openAllTables() {
    return access().openAll ? access().openAll() : fallbackOpenAll();
}

void closeAllTables() {
    if (access().closeAll)
        access().closeAll();
    else
        workspace().closeAll();
}

}  // namespace catalogue
