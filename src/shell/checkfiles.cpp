#include "dbf/files.h"
#include "shell/application.h"
#include "shell/datafiles.h"
#include "shell/inifile.h"
#include "shell/msg.h"

namespace {

// The files whose absence makes the start-up re-create the tables and rebuild the indexes. The tables
// of menus, diets, storage places and actions are not here: opening them repairs what is missing.
const char* const kStartFiles[] = {
    "alimento.dbf", "alimento.cdx", "autores.dbf",  "autores.cdx",  "escanda.dbf", "escanda.cdx",
    "francesa.dbf", "francesa.cdx", "ingredip.dbf", "ingredip.cdx", "grupos.dbf",  "grupos.cdx",
    "intermed.dbf", "platos.dbf",   "platos.cdx",   "proveed.dbf",  "proveed.cdx", "publica.dbf",
    "publica.cdx",  "recetas.dbf",  "recetas.cdx",  "recetas.fpt",  "tempesc.dbf", "tempesc.cdx",
    "valorac.dbf",  "valorac.cdx",
};

}  // namespace

// The start-up file check: version, missing files, first opening of the tables, completion lists.
void TApplication::CheckFiles() {
    const IniFile ini(cInifile);
    if (ini.read(QStringLiteral("Config"), QStringLiteral("Version")) != cVersion) {
        MSGALERT(
            QStringLiteral("Se ha detectado un cambio de versión. A continuación se actualizarán los "
                           "ficheros para soportar la nueva versión."));
        datafiles::recreateAndRebuild();
        ini.deleteSection(QStringLiteral("Browse"));
        ini.deleteSection(QStringLiteral("Report"));
    }
    QString version = cVersion;
    while (version.startsWith(QLatin1Char(' '))) version.remove(0, 1);
    ini.write(QStringLiteral("Config"), QStringLiteral("Version"), version);

    const std::filesystem::path folder = datafiles::dataFolder();
    for (const char* name : kStartFiles) {
        if (!dbf::findFileNoCase(folder, name)) {
            datafiles::recreateAndRebuild();
            break;
        }
    }

    // Open all, close, open all again (the first opening may have re-created files while some tables
    // were open), load the completion lists, close all. A failed opening ends the check.
    datafiles::openAllAndLoadLists();
}
