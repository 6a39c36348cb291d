#pragma once
// Import of the tables of an older installation: ten tables of another data folder appended into the
// current ones (fields matched by name, fields the old tables lack left blank), optionally replacing
// what the current tables hold.
//
// Nothing is changed until everything that can be checked beforehand has been: every old table is
// read through (header, records, memos) and every current table opens with its index. A damaged old
// table is reported and no table is touched. Replacing appends first and removes the records that were
// there only once the append has succeeded, so a failed append (a full disk) leaves that table as it
// was; a table of the ten that the old folder lacks is emptied, so that only imported data stays (the
// menus and weekly menus are not among the ten and keep their rows). The recipes' one-digit season code of
// the oldest tables becomes the four-digit code on the way. Usage counters are not recounted here: the index
// rebuild does that.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/store.h"

namespace datastore {

inline constexpr std::string_view kImportNoData =
    "El directorio indicado no contiene datos de versiones anteriores de el Cocoval.";
inline constexpr std::string_view kImportQuestion =
    "Al incorporar los datos de la versión anterior es posible que se produzcan duplicados de datos.\r\n"
    "¿ Desea borrar los datos existentes y dejar unicamente los incorporados ?\r\n"
    "Se conservan los menús, los menús semanales, las dietas, los ingredientes principales, las "
    "ubicaciones y las acciones.";
inline constexpr std::string_view kImportError =
    "Ha sucedido un error al incorporar los datos de la versión anterior.";
inline constexpr std::string_view kImportDone =
    "La incorporación de recetas se ha realizado con éxito. Una vez haya comprobado que las recetas se "
    "encuentran en la nueva versión es aconsejable que desinstale la versión antigua.";

// The tables an import takes, in the order it takes them.
const std::vector<std::string>& importTables();

// Whether `folder` holds the tables of an installation (its recipe table, in any letter case).
bool holdsOlderData(const std::filesystem::path& folder);

struct ImportResult {
    bool complete = false;
    std::vector<std::string> imported;  // the tables that took the old records, in order
    std::vector<std::string> emptied;   // replacing: the tables emptied as the old folder lacks them
    std::string stopped;                // what stopped it (UTF-8), when not complete
};

// UT_ACTANTERIOR2: asks whether the current records go, then appends the ten tables of `oldFolder`
// into those of c.folder, one bar step per table, and says how it went. Leaves no table open.
ImportResult importOlder(Context& c, const std::filesystem::path& oldFolder);

}  // namespace datastore
