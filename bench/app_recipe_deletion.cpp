// Deleting 10,000 selected recipes of 20,000 beside importing 10,000: the recipes (two memos and three
// cost-sheet lines each, linked to a dish type, a cooking type, a main ingredient, a rating, an author, a
// publication and two diets) sit in tables that hold the catalogues and menus that name a tenth of them.
// The import is timed as the user waits for it (the exchange file loaded, read and incorporated); the
// deletion as the user waits for it with every other recipe selected (planned, made in batches each
// under its record of work, and the two packs). SQLite does the same deletion on the same rows (recipes,
// lines, menu rows, counters) in one transaction, tuned as the engine works (exclusive locking, a cache
// as large as the data, its journal synced once, an index on every column a row is found by).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "recipes/deletion.h"
#include "recipes/exchange.h"
#include "recipes/selection.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecipes = 10000;       // imported, and selected for deletion
constexpr int kTableRecipes = 20000;  // in the table the deletion works on: every other one selected
const char* const kTypes[] = {"Ensaladas", "Sopas", "Carnes", "Pescados", "Arroces", "Postres", "Huevos"};
const char* const kCooking[] = {"Horno", "Plancha", "Cocido"};
const char* const kDiets[] = {"Vegana", "Sin gluten", "Sin lactosa"};

std::string code(int i) {
    return std::string("R").append(std::to_string(i));
}

struct Data {
    QTemporaryDir dir;
    fs::path base, full, work, cvl;
    dbf::Workspace ws;

    fs::path file(const fs::path& folder, const schema::TableDef& t) const {
        return folder / t.fileName(".dbf");
    }

    Data() {
        const fs::path root = dir.path().toStdString();
        base = root / "base";
        full = root / "llena";
        work = root / "datos";
        const fs::path source = root / "origen";
        for (const fs::path& f : {base, full, source}) fs::create_directories(f);
        // The catalogues and menus the recipes name, with the counters the recipes give them.
        for (const auto& t : schema::tables()) {
            for (const fs::path& folder : {base, full, source}) {
                dbf::createTable(file(folder, t), t.fields);
                auto& a = ws.open(file(folder, t), t.alias, false);
                fill(folder == source ? kRecipes : folder == full ? kTableRecipes : 0, t.alias, a);
                if (t.hasIndex()) a.createIndex(t.tags);
                ws.closeAll();
            }
        }
        // The exchange file of the recipes.
        open(source);
        cvl = root / "recetas.cvl";
        exchange::exportRecipes(ws, *ws.find("MD"), "Banco de pruebas", cvl);
        ws.closeAll();
    }

    // The catalogues and menus, and `recipes` recipes with their lines (none: the table stays empty).
    void fill(int recipes, const std::string& alias, dbf::WorkArea& a) {
        auto add = [&](std::initializer_list<std::pair<const char*, dbf::Value>> fields) {
            a.appendBlank();
            for (const auto& [f, v] : fields) a.put(f, v);
        };
        const int named = std::max(recipes, kRecipes);  // the menus name a tenth of these
        const double per = named;
        if (alias == "PL") {
            for (int i = 0; i < 7; ++i)
                add({{"PLPLATO", std::to_string(1 + i % 5)},
                     {"PLTIPO", std::string(kTypes[i])},
                     {"PLRECETAS", per}});
            for (const char* c : kCooking)
                add({{"PLPLATO", std::string("6")}, {"PLTIPO", std::string(c)}, {"PLRECETAS", per}});
        } else if (alias == "IP") {
            for (int i = 0; i < 50; ++i)
                add({{"IPINGRED", "Ingrediente " + std::to_string(i)}, {"IPRECETAS", per}});
        } else if (alias == "VA") {
            for (int i = 1; i <= 5; ++i)
                add({{"VAORDEN", double(i)},
                     {"VAVALORAC", "Nivel " + std::to_string(i)},
                     {"VARECETAS", per}});
        } else if (alias == "AU") {
            for (int i = 0; i < 500; ++i)
                add({{"AUNOMBRE", "Autor " + std::to_string(i)}, {"AURECETAS", per}});
        } else if (alias == "PU") {
            for (int i = 0; i < 100; ++i)
                add({{"PUNOMBRE", "Revista " + std::to_string(i)}, {"PURECETAS", per}});
        } else if (alias == "DI") {
            for (const char* d : kDiets) add({{"DIDIETA", std::string(d)}, {"DIRECETAS", per}});
        } else if (alias == "RM") {
            for (int i = 1; i <= named; i += 10)
                add({{"RMMECODIGO", "M" + std::to_string(i % 40)}, {"RMRECODIGO", code(i)}});
        } else if (alias == "RS") {
            for (int i = 5; i <= named; i += 10)
                add({{"RSMSCODIGO", "S" + std::to_string(i % 52)}, {"RSRECODIGO", code(i)}});
        } else if (alias == "RE") {
            for (int i = 1; i <= recipes; ++i)
                add({{"RECODIGO", code(i)},
                     {"RETITULO", "Receta n\xFAmero " + std::to_string(i)},
                     {"REPLATO", std::to_string(1 + i % 7 % 5)},
                     {"RETIPO", std::string(kTypes[i % 7])},
                     {"RETIPOCOC", std::string(kCooking[i % 3])},
                     {"REINGPRI", "Ingrediente " + std::to_string(i % 50)},
                     {"REVAORDEN", double(1 + i % 5)},
                     {"REAUTOR", "Autor " + std::to_string(i % 500)},
                     {"REPUBLICA", "Revista " + std::to_string(i % 100)},
                     {"REDIETAS", std::string(kDiets[i % 3]) + "; " + kDiets[(i + 1) % 3] + "; "},
                     {"REINGRED", std::string("200 g de harina\r\n2 huevos\r\n1 vaso de leche")},
                     {"REPREPAR", std::string(300, 'x') + "\r\nServir caliente."},
                     {"RESELECC", std::string(recipes == kTableRecipes && i % 2 == 0 ? " " : "X")}});
        } else if (alias == "ES") {
            for (int i = 1; i <= recipes; ++i)
                for (int l = 0; l < 3; ++l)
                    add({{"ESRECETA", code(i)},
                         {"ESINGRED", "I" + std::to_string((i * 3 + l) % 5000)},
                         {"ESINDENOMI", std::string("Ingrediente")},
                         {"ESCANTIDAD", 0.25}});
        }
        a.commit();
    }

    // The tables as the recipe screen has them open, and the exchange file's lines (MD).
    void open(const fs::path& folder) {
        ws.closeAll();
        for (const auto& name : schema::openAllOrder()) {
            const auto* t = schema::find(name);
            ws.open(file(folder, *t), t->alias);
        }
        for (const auto& t : schema::tables())
            if (!ws.find(t.alias)) ws.open(file(folder, t), t.alias, t.hasIndex());
    }

    // The tables of `from` (base: without the recipes), open in the work folder.
    void reset(const fs::path& from) {
        ws.closeAll();
        fs::remove_all(work);
        fs::copy(from, work);
        open(work);
    }

    int import() {
        dbf::WorkArea& md = *ws.find("MD");
        if (!exchange::loadExchangeFile(cvl, md).empty()) return -1;
        exchange::ImportOptions options;
        options.fileName = "recetas.cvl";
        options.today = dbf::Date{2024, 5, 1};
        return exchange::importRecipes(ws, exchange::readExchangeRows(md), options).recipes;
    }
};

Data& data() {
    static Data d;
    return d;
}

// What a person waits for after choosing the file: loaded, read, incorporated.
void ImportTenThousand(benchmark::State& state) {
    Data& d = data();
    int recipes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.reset(d.base);
        state.ResumeTiming();
        recipes = d.import();
    }
    state.counters["recipes"] = recipes;
}

// 10,000 recipes of 20,000, every other one selected, deleted with what hangs on them.
void DeleteTenThousandOfTwenty(benchmark::State& state) {
    Data& d = data();
    recipes::BulkDeletion r;
    for (auto _ : state) {
        state.PauseTiming();
        d.reset(d.full);
        state.ResumeTiming();
        r = recipes::deleteSelected(d.ws);
    }
    state.counters["deleted"] = r.deleted;
    state.counters["left"] = d.ws.find("RE")->recCount();
    if (!r.error.empty()) state.SkipWithError(r.error.c_str());
}

// --- the peer ------------------------------------------------------------------------------------------

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err);
        std::abort();
    }
}

// The rows the deletion touches, keyed as the tags key them (upper-cased names).
void fillPeer(sqlite3* db) {
    exec(db,
         "PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=-200000; PRAGMA synchronous=FULL;"
         "CREATE TABLE re(code TEXT, title TEXT, plato TEXT, tipo TEXT, cocinado TEXT, ingpri TEXT, vaorden "
         "REAL,"
         " autor TEXT, publica TEXT, dietas TEXT, selec TEXT, ingred TEXT, prepar TEXT);"
         "CREATE INDEX re02 ON re(code); CREATE INDEX re11 ON re(selec);"
         "CREATE TABLE es(code TEXT, ingred TEXT, nombre TEXT, cantidad REAL); CREATE INDEX es_receta ON "
         "es(code);"
         "CREATE TABLE rm(menu TEXT, code TEXT); CREATE TABLE rs(menu TEXT, code TEXT);"
         "CREATE INDEX rm_code ON rm(code); CREATE INDEX rs_code ON rs(code);"
         "CREATE TABLE counters(key TEXT PRIMARY KEY, n REAL);");
    exec(db, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO re VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?13,?11,?12)", -1, &st,
                       nullptr);
    for (int i = 1; i <= kTableRecipes; ++i) {
        const std::string values[] = {code(i),
                                      "RECETA NUMERO " + std::to_string(i),
                                      std::to_string(1 + i % 7 % 5),
                                      kTypes[i % 7],
                                      kCooking[i % 3],
                                      "INGREDIENTE " + std::to_string(i % 50),
                                      "",
                                      "AUTOR " + std::to_string(i % 500),
                                      "REVISTA " + std::to_string(i % 100),
                                      std::string(kDiets[i % 3]) + "; " + kDiets[(i + 1) % 3] + "; ",
                                      "200 g de harina\r\n2 huevos\r\n1 vaso de leche",
                                      std::string(300, 'x') + "\r\nServir caliente."};
        sqlite3_bind_text(st, 13, i % 2 == 0 ? " " : "X", -1, SQLITE_STATIC);
        for (int k = 0; k < 12; ++k)
            if (k == 6)
                sqlite3_bind_double(st, 7, 1 + i % 5);
            else
                sqlite3_bind_text(st, k + 1, values[k].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO es VALUES(?1, ?2, 'Ingrediente', 0.25)", -1, &st, nullptr);
    for (int i = 1; i <= kTableRecipes; ++i)
        for (int l = 0; l < 3; ++l) {
            sqlite3_bind_text(st, 1, code(i).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, std::string("I").append(std::to_string((i * 3 + l) % 5000)).c_str(), -1,
                              SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    sqlite3_finalize(st);
    for (int i = 1; i <= kTableRecipes; i += 10)
        exec(db, ("INSERT INTO rm VALUES('M', '" + code(i) + "')").c_str());
    for (int i = 5; i <= kTableRecipes; i += 10)
        exec(db, ("INSERT INTO rs VALUES('S', '" + code(i) + "')").c_str());
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO counters VALUES(?1, 20000)", -1, &st, nullptr);
    auto counter = [&](const std::string& key) {
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    for (int i = 1; i <= kTableRecipes; ++i) {
        counter("PL" + std::to_string(1 + i % 7 % 5) + kTypes[i % 7]);
        counter(std::string("PL6") + kCooking[i % 3]);
        counter("IP" + std::to_string(i % 50));
        counter("VA" + std::to_string(1 + i % 5));
        counter("AU" + std::to_string(i % 500));
        counter("PU" + std::to_string(i % 100));
        for (const char* d : kDiets) counter(std::string("DI") + d);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
}

// Every selected recipe: its lines and menu rows by code, one use less on each counter its links name,
// then the recipe; one transaction.
void DeletePeerSqlite(benchmark::State& state) {
    Data& d = data();
    const std::string path = (fs::path(d.dir.path().toStdString()) / "peer.sqlite").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        sqlite3* db;
        sqlite3_open(path.c_str(), &db);
        fillPeer(db);
        state.ResumeTiming();
        exec(db, "BEGIN");
        sqlite3_stmt *sel, *lines, *rm, *rs, *counter, *recipe;
        sqlite3_prepare_v2(
            db,
            "SELECT rowid, code, plato, tipo, cocinado, ingpri, vaorden, autor, publica, dietas "
            "FROM re WHERE selec = 'X'",
            -1, &sel, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM es WHERE code = ?1", -1, &lines, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM rm WHERE code = ?1", -1, &rm, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM rs WHERE code = ?1", -1, &rs, nullptr);
        sqlite3_prepare_v2(db, "UPDATE counters SET n = max(0, n - 1) WHERE key = ?1", -1, &counter, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM re WHERE rowid = ?1", -1, &recipe, nullptr);
        auto run = [](sqlite3_stmt* st, const std::string& text) {
            sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        };
        int deleted = 0;
        while (sqlite3_step(sel) == SQLITE_ROW) {
            auto col = [&](int c) {
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(sel, c)));
            };
            const std::string c = col(1);
            run(lines, c);
            run(rm, c);
            run(rs, c);
            run(counter, "PL" + col(2) + col(3));
            run(counter, "PL6" + col(4));
            run(counter, "IP" + col(5).substr(12));
            run(counter, "VA" + std::to_string(static_cast<int>(sqlite3_column_double(sel, 6))));
            run(counter, "AU" + col(7).substr(6));
            run(counter, "PU" + col(8).substr(8));
            const std::string diets = col(9);
            for (size_t at = 0, semi; (semi = diets.find(';', at)) != std::string::npos; at = semi + 2)
                run(counter, "DI" + diets.substr(at, semi - at));
            sqlite3_bind_int64(recipe, 1, sqlite3_column_int64(sel, 0));
            sqlite3_step(recipe);
            sqlite3_reset(recipe);
            ++deleted;
        }
        for (sqlite3_stmt* st : {sel, lines, rm, rs, counter, recipe}) sqlite3_finalize(st);
        exec(db, "COMMIT");
        state.PauseTiming();
        state.counters["deleted"] = deleted;
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(ImportTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DeleteTenThousandOfTwenty)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DeletePeerSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
