#include "datastore/maintenance.h"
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

// True when the folder holds a table of the program (a version change has something to update).
bool holdsTables(const std::filesystem::path& folder) {
    for (const schema::TableDef& t : schema::tables())
        if (datastore::findTableFile(folder, t.name, ".dbf")) return true;
    return false;
}

}  // namespace

namespace {

// Another copy of the program (or another program) working on the data: said, with why this one ends.
bool dataFree(const std::filesystem::path& folder) {
    const auto busy = datastore::inUseElsewhere(folder);
    if (!busy) return true;
    MSGSTOP(QString::fromStdString(*busy) +
            QString::fromUtf8("\r\nEl programa no puede trabajar con los datos mientras tanto y se cerrará. "
                              "Cierre la otra copia del programa (o el programa que los tiene abiertos) y "
                              "vuelva a abrirlo."));
    return false;
}

}  // namespace

// The start-up file check: interrupted work, version, missing files, the opening of the tables,
// completion lists. Whatever the check repairs is told once, by the message that ends the repair.
bool TApplication::CheckFiles() {
    // Once at a time: a window it shows lets the main window's first display start, which would check
    // again, and find the folder held by this very check.
    static bool running = false;
    if (running) return true;
    running = true;
    const struct Done {
        ~Done() { running = false; }
    } done;
    const std::filesystem::path folder = datafiles::dataFolder();
    // Nothing is looked at, finished or repaired while another copy works on the same data.
    if (!dataFree(folder)) return false;
    // Work that stopped half way is finished or undone before anything looks at the tables.
    const datafiles::Recovered recovered = datafiles::finishInterruptedWork();
    if (!recovered.usable) return true;

    const IniFile ini(cInifile);
    const QString stored = ini.read(QStringLiteral("Config"), QStringLiteral("Version"));
    // Can the settings be written? Asked by writing back what is there, so nothing changes.
    QString why;
    const bool settingsWritable =
        ini.write(QStringLiteral("Config"), QStringLiteral("Version"), stored, &why);
    if (!settingsWritable) tellSettingsNotWritten(cInifile, why);

    bool repaired = false;  // one repair at most: a second would only say the same again
    bool ranRepair = false;
    // A version that cannot be stored would ask for the update at every start: then only tables that do
    // not have their current structure are updated.
    if (stored != cVersion && (settingsWritable || !datastore::tablesCurrent(folder))) {
        // A first start (no table yet) has nothing to update: the repair's message says what it made.
        if (holdsTables(folder))
            MSGALERT(
                QStringLiteral("Se ha detectado un cambio de versión. A continuación se actualizarán los "
                               "ficheros para soportar la nueva versión."));
        datafiles::recreateAndRebuild();
        repaired = ranRepair = true;
        ini.deleteSection(QStringLiteral("Browse"));
        ini.deleteSection(QStringLiteral("Report"));
    }
    if (settingsWritable) {
        QString version = cVersion;
        while (version.startsWith(QLatin1Char(' '))) version.remove(0, 1);
        ini.write(QStringLiteral("Config"), QStringLiteral("Version"), version);
    }

    if (!repaired && recovered.repair) {
        // the repair finishes the interrupted work; its closing message says what was interrupted
        datafiles::recreateAndRebuild();
        repaired = true;
    }
    if (!repaired) {
        bool missing = false;
        for (const char* name : kStartFiles) {
            if (dbf::findFileNoCase(folder, name)) continue;
            missing = true;
            // A missing table is told as created, with its index; the memo file of a table that is there
            // is the repair's reason (the indexes are named by the survey below, each with its cause).
            const std::filesystem::path file(name);
            if (file.extension() == ".fpt" && dbf::findFileNoCase(folder, file.stem().string() + ".dbf"))
                datastore::noteRepairReason(std::string("Faltaba el fichero ") + name + ".");
        }
        if (missing) {
            datafiles::noteIndexProblems();
            datafiles::recreateAndRebuild();
            ranRepair = true;
        }
    }
    // A repair that could not work on the folder (missing, read-only, in use) has said why; the opening
    // would only ask for it again and say the same.
    if (ranRepair && datastore::folderProblem(folder)) return !datastore::inUseElsewhere(folder);

    // Every table opened once, the completion lists loaded, every table closed. A failed opening has
    // said why and ends the check; when another copy took the tables meanwhile, this one ends.
    return datafiles::openAllAndLoadLists() || !datastore::inUseElsewhere(folder);
}
