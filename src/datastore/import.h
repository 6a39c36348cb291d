#pragma once
// Import of the tables of an older installation: ten tables of another data folder appended into the
// current ones (fields matched by name, fields the old tables lack left blank), optionally replacing
// what the current tables hold.
//
// Nothing is asked until everything that can be checked beforehand has been: every old table is read
// through (header, records, memos) and every current table opens with its index. A damaged old table is
// reported and no table is touched. Then one question, whose answers say what they do: empty the current
// tables first, add to them, or cancel (nothing changes). It names the rows of the menus and weekly menus
// (which the import keeps) whose recipe would be gone, or be another recipe, if the current tables were
// emptied.
//
// The tables are made anew in a work folder inside the data folder (the current table copied, or an
// empty one when replacing, the old records appended, the index built) and then put in place together
// under the record of the work (journal.h): a failure or a kill before they are all made leaves every
// current table as it was; a kill while they are put in place is finished by the next start. A table of
// the ten that the old folder lacks is emptied when replacing, so that only imported data stays. The
// recipes' one-digit season code of the oldest tables becomes the four-digit code on the way. Usage
// counters are not recounted here: the index rebuild does that.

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

// The answers to the question, in the order its buttons show them.
inline constexpr size_t kImportReplace = 0;  // empty the current tables first
inline constexpr size_t kImportAppend = 1;   // add to them
inline constexpr size_t kImportCancel = 2;   // nothing changes
inline const std::vector<std::string>& importAnswers() {
    static const std::vector<std::string> answers = {"&Borrar los actuales e incorporar",
                                                     "&Añadir a los actuales", "&Cancelar"};
    return answers;
}

// The tables an import takes, in the order it takes them.
const std::vector<std::string>& importTables();

// Whether `folder` holds the tables of an installation (its recipe table, in any letter case).
bool holdsOlderData(const std::filesystem::path& folder);

struct ImportResult {
    bool complete = false;
    std::vector<std::string> imported;  // the tables that took the old records, in order
    std::vector<std::string> emptied;   // replacing: the tables emptied as the old folder lacks them
    std::vector<std::string> menuRows;  // the menu rows the question named (see menuRowsChanged)
    std::string stopped;                // what stopped it (UTF-8), when not complete
};

// UT_ACTANTERIOR2: checks the tables, asks whether the current records go (or the import is cancelled),
// then appends the ten tables of `oldFolder` into those of c.folder, one bar step per table, and says how
// it went. Leaves no table open.
ImportResult importOlder(Context& c, const std::filesystem::path& oldFolder);

}  // namespace datastore
