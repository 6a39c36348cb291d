#include "datastore/import.h"

#include <map>
#include <optional>
#include <set>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "dbf/charset.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::displayName;

namespace {

constexpr size_t kMenuRowsListed = 10;  // menu rows the question names before "y N más"

struct Source {
    std::string table;
    fs::path path;
    bool oneDigitSeason = false;
};

// Reads the whole of an old table as the append will (header, every record, every memo); the reason
// when it cannot be read, empty when it can.
std::string unreadable(const fs::path& path, bool& oneDigitSeason) {
    try {
        const dbf::DbfFile t = dbf::DbfFile::open(path, false, dbf::File::Lock::Shared);
        std::vector<size_t> memos;
        for (size_t i = 0; i < t.fields().size(); ++i) {
            const dbf::FieldDef& f = t.fields()[i];
            if (f.type == dbf::FieldType::Memo) memos.push_back(i);
            if (f.name == "REEPOCA" && f.width == 1) oneDigitSeason = true;
        }
        std::string rec;
        for (uint32_t r = 1; r <= t.count(); ++r) {
            t.read(r, rec);
            if (rec[0] == dbf::DbfFile::kDeleted) continue;
            for (size_t i : memos) t.memo()->read(t.memoBlock(i, rec));
        }
        return {};
    } catch (const dbf::Error& e) {
        return e.what();
    }
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

std::string upperTrimmed(std::string_view s) {
    return dbf::upper1252(detail::trim(s));
}

// Calls fn(record) for every record of a table that is not flagged as deleted.
template <typename Fn>
void eachRecord(const dbf::DbfFile& t, Fn&& fn) {
    std::string rec;
    for (uint32_t r = 1; r <= t.count(); ++r) {
        t.read(r, rec);
        if (rec[0] != dbf::DbfFile::kDeleted) fn(rec);
    }
}

std::string text(const dbf::DbfFile& t, int field, const std::string& rec) {
    if (field < 0) return {};
    return std::get<std::string>(t.decode(static_cast<size_t>(field), rec));
}

// The titles of the recipes of `table` whose upper-cased code is one of `codes`: the first record of a
// code, as a seek by code finds it.
std::map<std::string, std::string> titlesOf(const fs::path& table, const std::set<std::string>& codes) {
    std::map<std::string, std::string> out;
    const dbf::DbfFile t = dbf::DbfFile::open(table, false, dbf::File::Lock::Shared);
    const int code = t.fieldIndex("RECODIGO"), title = t.fieldIndex("RETITULO");
    if (code < 0) return out;
    eachRecord(t, [&](const std::string& rec) {
        const std::string c = upperTrimmed(text(t, code, rec));
        if (codes.count(c)) out.emplace(c, detail::rtrim(text(t, title, rec)));
    });
    return out;
}

// The rows of the menus and weekly menus (kept by an import) whose recipe an import that empties the
// current tables first would leave gone, or make another recipe: one line each, for the question.
std::vector<std::string> menuRowsChanged(const fs::path& data, const std::optional<Source>& oldRecipes) {
    struct Row {
        std::string menu;  // how the menu is named
        std::string code;  // the recipe's code, upper-cased
        std::string shownCode;
    };
    std::vector<Row> rows;
    std::set<std::string> codes;
    // The menus of a kind: their names by code, then their rows.
    auto menus = [&](const char* menuTable, const char* menuCode, const char* menuName, const char* rowTable,
                     const char* rowMenu, const char* rowRecipe, const std::string& kind) {
        const auto menuPath = findTableFile(data, menuTable, ".dbf");
        const auto rowPath = findTableFile(data, rowTable, ".dbf");
        if (!rowPath) return;
        std::map<std::string, std::string> names;
        if (menuPath) {
            const dbf::DbfFile m = dbf::DbfFile::open(*menuPath, false, dbf::File::Lock::Shared);
            const int c = m.fieldIndex(menuCode), n = m.fieldIndex(menuName);
            eachRecord(m, [&](const std::string& rec) {
                names.emplace(upperTrimmed(text(m, c, rec)), detail::rtrim(text(m, n, rec)));
            });
        }
        const dbf::DbfFile t = dbf::DbfFile::open(*rowPath, false, dbf::File::Lock::Shared);
        const int menuField = t.fieldIndex(rowMenu), recipeField = t.fieldIndex(rowRecipe);
        eachRecord(t, [&](const std::string& rec) {
            const std::string recipe = detail::trim(text(t, recipeField, rec));
            if (recipe.empty()) return;
            const std::string menu = detail::trim(text(t, menuField, rec));
            const auto name = names.find(dbf::upper1252(menu));
            const std::string named =
                name != names.end() && !name->second.empty() ? " «" + ansiToUtf8(name->second) + "»" : "";
            rows.push_back(
                {kind + named + " (" + ansiToUtf8(menu) + ")", dbf::upper1252(recipe), ansiToUtf8(recipe)});
            codes.insert(rows.back().code);
        });
    };
    menus("MENUS", "MECODIGO", "MEDESCRIP", "RECEMENU", "RMMECODIGO", "RMRECODIGO", "Menú");
    menus("MENUSEM", "MSCODIGO", "MSDESCRIP", "REMESEM", "RSMSCODIGO", "RSRECODIGO", "Menú semanal");
    if (rows.empty()) return {};

    std::map<std::string, std::string> current, imported;
    if (const auto recipes = findTableFile(data, "RECETAS", ".dbf")) current = titlesOf(*recipes, codes);
    if (oldRecipes) imported = titlesOf(oldRecipes->path, codes);
    std::vector<std::string> out;
    for (const Row& r : rows) {
        const auto now = current.find(r.code);
        const auto then = imported.find(r.code);
        const std::string was = now != current.end() ? " «" + ansiToUtf8(now->second) + "»" : "";
        if (then == imported.end()) {
            if (now != current.end())
                out.push_back(r.menu + ": la receta " + r.shownCode + was + " dejará de existir");
        } else if (now == current.end() || upperTrimmed(now->second) != upperTrimmed(then->second)) {
            out.push_back(r.menu + ": la receta " + r.shownCode + was + " pasará a ser «" +
                          ansiToUtf8(detail::rtrim(then->second)) + "»");
        }
    }
    return out;
}

std::string importQuestion(const std::vector<std::string>& menuRows) {
    std::string q(kImportQuestion);
    if (menuRows.empty()) return q;
    q += "\r\nSi los borra, " +
         std::string(menuRows.size() == 1
                         ? "esta receta de los menús cambiará:"
                         : "estas " + std::to_string(menuRows.size()) + " recetas de los menús cambiarán:");
    for (size_t i = 0; i < menuRows.size() && i < kMenuRowsListed; ++i) q += "\r\n    " + menuRows[i];
    if (menuRows.size() > kMenuRowsListed)
        q += "\r\n    … y " + std::to_string(menuRows.size() - kMenuRowsListed) + " más";
    return q;
}

// Makes in `fresh` the table `t` as the import leaves it: the current table (none when replacing) with
// the old table's records appended (when there is one), and its index built anew. Returns the files made.
std::vector<std::string> prepareTable(Context& c, const fs::path& fresh, const schema::TableDef& t,
                                      const std::optional<Source>& source, bool replace) {
    const fs::path current = *findTableFile(c.folder, t.name, ".dbf");
    const fs::path table = fresh / t.fileName(".dbf");
    if (replace) {
        dbf::createTable(table, dbf::DbfFile::open(current, false, dbf::File::Lock::Shared).fields());
    } else {
        // A copy of the current files: record numbers and records flagged as deleted stay as they were.
        fs::copy_file(current, table);
        if (t.hasMemo())
            if (const auto memo = findTableFile(c.folder, t.name, ".fpt"))
                fs::copy_file(*memo, fresh / t.fileName(".fpt"));
    }
    dbf::WorkArea& a = c.ws.open(table, t.alias, false);
    if (source) {
        const uint32_t before = a.recCount();
        a.appendFrom(source->path);
        if (source->oneDigitSeason) {
            const int pos = a.fieldPos("REEPOCA");
            for (uint32_t r = before + 1; r <= a.recCount(); ++r) {
                a.goTo(r);
                const double v = std::get<double>(a.get(pos));
                const double to = detail::migratedSeason(v);
                if (to != v) a.put(pos, to);
            }
        }
        a.commit();
    }
    a.createIndex(t.tags);
    a.commit();
    c.ws.closeAll();
    std::vector<std::string> files{t.fileName(".dbf"), t.fileName(".cdx")};
    if (t.hasMemo()) files.push_back(t.fileName(".fpt"));
    for (const std::string& f : files)
        if (!syncPath(fresh / f))
            throw WorkFailure("No se ha podido escribir el fichero " + (fresh / f).string() + ".");
    return files;
}

}  // namespace

const std::vector<std::string>& importTables() {
    static const std::vector<std::string> names = {"ALIMENTO", "AUTORES", "ESCANDA", "FRANCESA", "GRUPOS",
                                                   "PLATOS",   "PROVEED", "PUBLICA", "RECETAS",  "VALORAC"};
    return names;
}

bool holdsOlderData(const fs::path& folder) {
    return findTableFile(folder, "RECETAS", ".dbf").has_value();
}

ImportResult importOlder(Context& c, const fs::path& oldFolder) {
    ImportResult r;
    Feedback& fb = c.feedback;
    const auto& names = importTables();
    closeAll(c);

    auto stop = [&](const std::string& text, const std::string& why) {
        closeAll(c);
        fb.stop(text);
        r.stopped = why;
        return r;
    };
    if (sameFolder(oldFolder, c.folder))
        return stop(
            "El directorio indicado es el de los datos actuales del programa: no hay nada que "
            "incorporar.",
            "el directorio es el de los datos actuales");

    // Every old table is read through, and every current table opens with its index, before the question.
    std::vector<std::optional<Source>> sources;
    std::string damaged;
    for (const std::string& name : names) {
        const auto path = findTableFile(oldFolder, name, ".dbf");
        if (!path) {
            sources.emplace_back();
            continue;
        }
        Source s{name, *path};
        const std::string why = unreadable(*path, s.oneDigitSeason);
        if (!why.empty()) damaged += "\r\n" + displayName(*path) + ": " + why;
        sources.emplace_back(std::move(s));
        fb.pump();
    }
    if (!damaged.empty())
        return stop("No se pueden leer estas tablas de la versión anterior:" + damaged +
                        "\r\nNo se ha incorporado nada: los datos actuales siguen como estaban.",
                    "tablas de la versión anterior dañadas");
    for (const std::string& name : names) {
        if (!openTable(c, name, schema::find(name)->alias)) {
            fb.alert(std::string(kImportError));
            r.stopped = "no se ha podido abrir " + schema::find(name)->fileName(".dbf");
            return r;
        }
        closeAll(c);
    }

    try {
        r.menuRows = menuRowsChanged(
            c.folder,
            sources[static_cast<size_t>(std::find(names.begin(), names.end(), "RECETAS") - names.begin())]);
    } catch (const dbf::Error& e) {
        return stop(std::string(kImportError) + "\r\n" + e.what(), e.what());
    }
    const size_t answer = fb.choose(importQuestion(r.menuRows), importAnswers(), kImportCancel);
    if (answer == kImportCancel) {
        r.stopped = "cancelada";
        return r;
    }
    const bool replace = answer == kImportReplace;

    // The tables are made anew in a work folder and put in place together: a failure or a kill before
    // they are in place leaves the current tables as they were, one while they are put in place is
    // finished by the next start.
    fb.setRange(static_cast<uint32_t>(names.size()));
    fb.setPosition(0);
    fs::path fresh, aside;
    std::optional<WorkRecord> record;
    auto abandon = [&] {
        closeAll(c);
        abandonWork({fresh, aside}, record);
        r.imported.clear();
        r.emptied.clear();
    };
    try {
        fresh = makeWorkFolder(c.folder, std::string(kImportStem));
        WorkState state(Work::Import, Phase::Preparing, oldFolder.string(), fresh.filename().string());
        record.emplace(WorkRecord::begin(c.folder, state));
        for (size_t i = 0; i < names.size(); ++i) {
            const schema::TableDef& t = *schema::find(names[i]);
            // A table the old folder lacks stays, unless only imported data is to stay: an old cost-sheet
            // line kept then would belong to whichever imported recipe takes its code.
            if (sources[i] || replace) {
                for (std::string& f : prepareTable(c, fresh, t, sources[i], replace))
                    state.files.push_back(f);
                (sources[i] ? r.imported : r.emptied).push_back(t.name);
                detail::step("preparar:" + t.name);
            }
            fb.setPosition(static_cast<uint32_t>(i + 1));
        }
        syncPath(fresh);
        aside = makeWorkFolder(c.folder, std::string(kAsideStem));
        state.phase = Phase::Placing;
        state.aside = aside.filename().string();
        record->update(state);
        Placement placement(c.folder, fresh, aside);
        try {
            placement.putAll(state.files);
        } catch (const WorkFailure& e) {
            if (!placement.undone()) {
                // The record stays: the next start puts the rest in place (every new table is whole).
                fb.stop(std::string(kImportError) + "\r\n" + e.what() +
                        "\r\nAl iniciar de nuevo el programa se terminará la incorporación.");
                r.stopped = e.what();
                return r;
            }
            throw;
        }
    } catch (const std::exception& e) {
        abandon();
        return stop(std::string(kImportError) + "\r\n" + dbf::errorText(e) +
                        "\r\nNo se ha incorporado nada: los datos actuales siguen como estaban.",
                    dbf::errorText(e));
    }
    // Every table is in place; what is left is tidying up.
    syncPath(c.folder);
    std::error_code ec;
    try {
        record->update(WorkState(Work::Import, Phase::Placed, oldFolder.string(), fresh.filename().string(),
                                 aside.filename().string()));
        fs::remove_all(aside, ec);
        fs::remove_all(fresh, ec);
        record->finish();
    } catch (const WorkFailure& e) {
        fb.alert(e.what());
    }
    detail::step("limpiar");
    fb.info(std::string(kImportDone));
    r.complete = true;
    return r;
}

}  // namespace datastore
