// What saving an ingredient costs when the cost sheets of 5,000 recipes hold 100,000 lines of 2,000
// ingredients (50 lines each): the save that reprices the ingredient's lines, found through the code
// order of the stored and scratch lines, with the totals of their recipes, against the same repricing
// done by walking every line; and the price-and-stock
// dialog's read of all ingredients and its write-back of ten changed rows.
//
// Then collections of 100,000 and 1,000,000 recipes with ten lines each (1,000,000 and 10,000,000
// lines): a price change of an ingredient used by one recipe in ten, its lines repriced and the totals
// of those recipes worked out again from their lines, all in one save (with the resident memory it
// leaves); side by side with SQLite set up as our engine works (exclusive locking, a cache as large as
// the data, every commit synced, the same columns, the same work in one transaction).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/rules.h"
#include "datastore/schema.h"
#include "dbf/blockcache.h"
#include "dbf/workarea.h"
#include "ingredients/repricing.h"
#include "ingredients/rules.h"

namespace {

constexpr int kIngredients = 2000;
constexpr int kLinesEach = 50;

std::string prefixed(const char* prefix, int n) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

std::string code(int n) {
    return prefixed("C", n);
}

// Creates the tables an ingredient's save reaches in `dir`, lets `fill` add each one's rows, builds
// their indexes and opens them all in `ws`.
const char* const kTables[] = {"ALIMENTO", "ESCANDA", "TEMPESC", "UBICACI", "ACCION", "RECETAS"};

std::string tablePath(const QDir& dir, const schema::TableDef* t) {
    return dir.filePath(QString::fromStdString(t->fileName(".dbf"))).toStdString();
}

// The tables an ingredient's save reaches, open in `ws` (closed first, so their caches start empty).
void openTables(const QDir& dir, dbf::Workspace& ws) {
    ws.closeAll();
    for (const char* name : kTables) {
        const schema::TableDef* t = schema::find(name);
        ws.open(tablePath(dir, t), t->alias);
    }
}

void buildTables(const QDir& dir, dbf::Workspace& ws,
                 const std::function<void(const std::string& alias, dbf::WorkArea&)>& fill) {
    auto path = [&dir](const schema::TableDef* t) { return tablePath(dir, t); };
    for (const char* name : kTables) {
        const schema::TableDef* t = schema::find(name);
        dbf::createTable(path(t), t->fields);
        dbf::WorkArea& a = ws.open(path(t), t->alias, false);
        fill(t->alias, a);
        a.commit();
        a.createIndex(t->tags);
        ws.closeAll();
    }
    openTables(dir, ws);
}

struct Data {
    QTemporaryDir dir;
    dbf::Workspace ws;
    Data() {
        buildTables(QDir(dir.path()), ws, [](const std::string& alias, dbf::WorkArea& a) {
            if (alias == "AL") {
                for (int i = 1; i <= kIngredients; ++i) {
                    a.appendBlank();
                    a.put("ALCODIGO", code(i));
                    a.put("ALALIMENTO", prefixed("Ingrediente ", (i * 7919) % kIngredients));
                    a.put("ALPRECIO", 2.0);
                    a.put("ALKCAL", 100.0);
                }
            } else if (alias == "ES") {
                for (int line = 0; line < kIngredients * kLinesEach; ++line) {
                    a.appendBlank();
                    a.put("ESRECETA", prefixed("R", line / 20));
                    a.put("ESINGRED", code(line % kIngredients + 1));
                    a.put("ESCANTIDAD", 0.25);
                }
            } else if (alias == "RE") {
                // The recipes the lines belong to, 20 lines each.
                for (int r = 0; r < kIngredients * kLinesEach / 20; ++r) {
                    a.appendBlank();
                    a.put("RECODIGO", prefixed("R", r));
                    a.put("REMULTIP", 3.0);
                }
            } else if (alias == "TS") {
                for (int line = 0; line < 30; ++line) {
                    a.appendBlank();
                    a.put("ESINGRED", code(line + 1));
                    a.put("ESCANTIDAD", 1.0);
                }
            }
        });
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_SaveRepricesTheIngredientsLines(benchmark::State& state) {
    Data& d = data();
    const uint32_t target = 777;
    d.ws.find("AL")->goTo(target);
    catalogue::Row edited = catalogue::readRow(*d.ws.find("AL"), ingredients::ingredientFields());
    double price = 2;
    for (auto _ : state) {
        price = price == 2 ? 3 : 2;
        edited.set("ALPRECIO", price);
        ingredients::saveIngredient(d.ws, catalogue::kModify, target, edited);
    }
    state.counters["lines"] = kIngredients * kLinesEach;
}
BENCHMARK(BM_SaveRepricesTheIngredientsLines)->Unit(benchmark::kMillisecond);

// The same repricing of the stored lines found by a walk of the whole table.
void BM_RepriceByWalkingEveryLine(benchmark::State& state) {
    Data& d = data();
    const std::string c = code(777);
    double price = 2;
    size_t writes = 0;
    for (auto _ : state) {
        price = price == 2 ? 3 : 2;
        catalogue::Cascade cascade(d.ws);
        cascade.rewrite("ES", [&](dbf::WorkArea& es) {
            catalogue::FieldValues out;
            if (catalogue::sameName(es.getString("ESINGRED"), c))
                out.emplace_back("ESPRECIO", es.getNumber("ESCANTIDAD") * price);
            return out;
        });
        cascade.apply();
        writes = cascade.size();
    }
    state.counters["lines"] = kIngredients * kLinesEach;
    state.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_RepriceByWalkingEveryLine)->Unit(benchmark::kMillisecond);

void BM_PriceAndStockReadAndWriteBack(benchmark::State& state) {
    Data& d = data();
    dbf::WorkArea& al = *d.ws.find("AL");
    al.setOrder(1u);
    double stock = 1;
    for (auto _ : state) {
        std::vector<ingredients::StockRow> rows = ingredients::readStock(al);
        stock = stock == 1 ? 2 : 1;
        for (size_t i = 0; i < 10; ++i) rows[i * 150].stock = stock;
        ingredients::writeStock(d.ws, rows);
    }
    state.counters["ingredients"] = kIngredients;
}
BENCHMARK(BM_PriceAndStockReadAndWriteBack)->Unit(benchmark::kMillisecond);

// --- 100,000 and 1,000,000 recipes -------------------------------------------------------------------

constexpr int kLinesPerRecipe = 10;
constexpr int kEvery = 10;  // the ingredient changed is in one recipe in ten

std::string recipeCode(int r) {
    return prefixed("R", r);
}
// Line j of recipe r: the ingredient changed is line 0 of every tenth recipe.
std::string lineIngredient(int r, int j) {
    if (j == 0 && r % kEvery == 0) return "C1";
    return code(2 + (r * kLinesPerRecipe + j) % (kIngredients - 1));
}

// COCOVAL_BENCH_KEEP=<folder> keeps each collection in <folder>/ingredients-<recipes> for the next run
// (the larger one takes long to make), and for timing the program over it.
struct Collection {
    QTemporaryDir temporary;
    QDir dir;
    dbf::Workspace ws;
    std::string sqlitePath;
    int recipes;
    explicit Collection(int n) : dir(temporary.path()), recipes(n) {
        const QByteArray keep = qgetenv("COCOVAL_BENCH_KEEP");
        if (!keep.isEmpty()) {
            dir.setPath(QString::fromLocal8Bit(keep) + QStringLiteral("/ingredients-%1").arg(n));
            sqlitePath = dir.filePath("peer.sqlite").toStdString();
            if (dir.exists(QStringLiteral("generated"))) {
                openTables(dir, ws);
                return;
            }
            dir.removeRecursively();
            dir.mkpath(QStringLiteral("."));
        }
        buildTables(dir, ws, [n](const std::string& alias, dbf::WorkArea& a) {
            if (alias == "AL") {
                for (int i = 1; i <= kIngredients; ++i) {
                    a.appendBlank();
                    a.put("ALCODIGO", code(i));
                    a.put("ALALIMENTO", prefixed("Ingrediente ", i));
                    a.put("ALPRECIO", 2.0);
                    a.put("ALKCAL", 100.0);
                }
            } else if (alias == "ES") {
                for (int r = 0; r < n; ++r) {
                    for (int j = 0; j < kLinesPerRecipe; ++j) {
                        a.appendBlank();
                        a.put("ESRECETA", recipeCode(r));
                        a.put("ESINGRED", lineIngredient(r, j));
                        a.put("ESINDENOMI", prefixed("Ingrediente ", j));
                        a.put("ESCANTIDAD", 0.25);
                        a.put("ESPRECIO", 0.5);
                        a.put("ESKCAL", 25.0);
                    }
                }
            } else if (alias == "RE") {
                for (int r = 0; r < n; ++r) {
                    a.appendBlank();
                    a.put("RECODIGO", recipeCode(r));
                    a.put("RETITULO", prefixed("Receta ", r));
                    a.put("REMULTIP", 3.0);
                    a.put("REESCAN", 0.5 * kLinesPerRecipe);
                    a.put("REPFINAL", 1.5 * kLinesPerRecipe);
                    a.put("RECOMESC", 4.0);
                }
            }
        });
        fillSqlite();
        if (!keep.isEmpty()) QFile(dir.filePath(QStringLiteral("generated"))).open(QIODevice::WriteOnly);
    }

    static void exec(sqlite3* db, const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", err);
            std::abort();
        }
    }
    // The same tables in SQLite: the upper-cased key columns stand in for the UPPER() tags.
    void fillSqlite() {
        sqlitePath = dir.filePath("peer.sqlite").toStdString();
        sqlite3* db;
        sqlite3_open(sqlitePath.c_str(), &db);
        exec(db,
             "CREATE TABLE al(alcodigo TEXT, kcodigo TEXT, alprecio REAL, alkcal REAL);"
             "CREATE INDEX al03 ON al(kcodigo);"
             "CREATE TABLE es(esreceta TEXT, kreceta TEXT, esingred TEXT, kingred TEXT, escantidad REAL,"
             " esprecio REAL, eskcal REAL);"
             "CREATE INDEX es_receta ON es(kreceta); CREATE INDEX es_ingred ON es(kingred);"
             "CREATE TABLE re(recodigo TEXT, kcodigo TEXT, reescan REAL, remultip REAL, repfinal REAL);"
             "CREATE INDEX re02 ON re(kcodigo);");
        exec(db, "BEGIN");
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db, "INSERT INTO al VALUES(?1, ?1, 2, 100)", -1, &st, nullptr);
        for (int i = 1; i <= kIngredients; ++i) {
            sqlite3_bind_text(st, 1, code(i).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT INTO es VALUES(?1, ?1, ?2, ?2, 0.25, 0.5, 25)", -1, &st, nullptr);
        for (int r = 0; r < recipes; ++r) {
            for (int j = 0; j < kLinesPerRecipe; ++j) {
                sqlite3_bind_text(st, 1, recipeCode(r).c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, lineIngredient(r, j).c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT INTO re VALUES(?1, ?1, ?2, 3, ?3)", -1, &st, nullptr);
        for (int r = 0; r < recipes; ++r) {
            sqlite3_bind_text(st, 1, recipeCode(r).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 2, 0.5 * kLinesPerRecipe);
            sqlite3_bind_double(st, 3, 1.5 * kLinesPerRecipe);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
};

// One collection at a time: the larger one alone fills a few gigabytes.
Collection& collection(int recipes) {
    static std::unique_ptr<Collection> c;
    if (!c || c->recipes != recipes) {
        c.reset();
        c = std::make_unique<Collection>(recipes);
    }
    return *c;
}

// A field of /proc/self/status in megabytes ("VmRSS").
double statusMb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double mb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') mb = std::atof(line + n + 1) / 1024;
    std::fclose(f);
    return mb;
}

// The blocks of the table files read into the record cache during one change, and how many of them had
// been read already during it (a block read twice: the cache had let it go before the change was done).
class BlockReads {
  public:
    BlockReads() {
        dbf::detail::blocksRead = [this](const std::filesystem::path& file, uint64_t block, uint32_t n) {
            std::vector<bool>& seen = seen_[file.string()];
            if (seen.size() < block + n) seen.resize(block + n);
            for (uint64_t b = block; b < block + n; ++b) {
                ++reads;
                if (seen[b]) ++again;
                seen[b] = true;
            }
        };
    }
    ~BlockReads() { dbf::detail::blocksRead = {}; }
    BlockReads(const BlockReads&) = delete;
    BlockReads& operator=(const BlockReads&) = delete;
    void nextChange() { seen_.clear(); }
    uint64_t reads = 0, again = 0;

  private:
    std::map<std::string, std::vector<bool>> seen_;
};

// The ingredient editor's save of a new price for C1: its lines repriced and the totals of their recipes
// worked out again from all their lines, checked and written all or nothing; the resident memory kept
// while the next change may come, and after it is given back. range(1) 1: the tables are
// opened again before each save, so it starts with no cache of its own (as a save right after the screen
// opened them); 0: the same tables stay open from one save to the next.
void BM_PriceChangeRepricesLinesAndRecipeTotals(benchmark::State& state) {
    Collection& c = collection(static_cast<int>(state.range(0)));
    const bool fresh = state.range(1) != 0;
    const double before = statusMb("VmRSS");
    BlockReads blocks;
    for (auto _ : state) {
        state.PauseTiming();
        blocks.nextChange();
        if (fresh) openTables(c.dir, c.ws);
        dbf::WorkArea& al = *c.ws.find("AL");
        al.setOrder(3u);
        al.seek(std::string("C1    "));
        const uint32_t target = al.recNo();
        catalogue::Row edited = catalogue::readRow(al, ingredients::ingredientFields());
        // The other price than the stored one: every change writes its lines and totals, whatever the
        // runs before (repetitions, a kept collection) left.
        edited.set("ALPRECIO", al.getNumber("ALPRECIO") == 2 ? 3.0 : 2.0);
        state.ResumeTiming();
        ingredients::saveIngredient(c.ws, catalogue::kModify, target, edited);
    }
    state.counters["recipes"] = c.recipes;
    state.counters["lines_repriced"] = c.recipes / kEvery;
    // Per change: blocks read from the files, and of them read a second time in the same change.
    state.counters["blocks_read"] =
        static_cast<double>(blocks.reads) / static_cast<double>(state.iterations());
    state.counters["blocks_read_again"] =
        static_cast<double>(blocks.again) / static_cast<double>(state.iterations());
    // The blocks read stay for the next change (the program gives them back after a while without one).
    state.counters["MB_kept"] = statusMb("VmRSS") - before;
    ingredients::giveBackKeptBlocks();
    state.counters["MB_given_back"] = statusMb("VmRSS") - before;
}

// The same change in SQLite: the lines of C1 repriced, the totals of their recipes summed again from
// their lines, the ingredient's price, in one transaction. range(1) 1: a new connection for each change
// (its page cache starts empty, as ours); 0: one connection whose cache keeps the data between changes.
void BM_Sqlite_PriceChangeRepricesLinesAndRecipeTotals(benchmark::State& state) {
    Collection& c = collection(static_cast<int>(state.range(0)));
    const bool fresh = state.range(1) != 0;
    struct Connection {
        sqlite3* db = nullptr;
        sqlite3_stmt* lines = nullptr;
        sqlite3_stmt* totals = nullptr;
        sqlite3_stmt* ingredient = nullptr;
        sqlite3_stmt* stored = nullptr;
        explicit Connection(const std::string& path) {
            sqlite3_open(path.c_str(), &db);
            Collection::exec(db,
                             "PRAGMA locking_mode = EXCLUSIVE; PRAGMA cache_size = -4000000;"
                             " PRAGMA synchronous = FULL;");
            sqlite3_prepare_v2(
                db,
                "UPDATE es SET esprecio = round(escantidad * ?1, 2), eskcal = round(escantidad * "
                "100, 2) WHERE kingred = 'C1'",
                -1, &lines, nullptr);
            sqlite3_prepare_v2(db,
                               "UPDATE re SET reescan = t.total, repfinal = round(t.total * remultip, 2) FROM"
                               " (SELECT kreceta, round(sum(esprecio), 2) AS total FROM es WHERE kreceta IN"
                               " (SELECT kreceta FROM es WHERE kingred = 'C1') GROUP BY kreceta) AS t"
                               " WHERE re.kcodigo = t.kreceta",
                               -1, &totals, nullptr);
            sqlite3_prepare_v2(db, "UPDATE al SET alprecio = ?1 WHERE kcodigo = 'C1'", -1, &ingredient,
                               nullptr);
            sqlite3_prepare_v2(db, "SELECT alprecio FROM al WHERE kcodigo = 'C1'", -1, &stored, nullptr);
        }
        // The other price than the stored one (see ours).
        double nextPrice() {
            sqlite3_step(stored);
            const double now = sqlite3_column_double(stored, 0);
            sqlite3_reset(stored);
            return now == 2 ? 3 : 2;
        }
        ~Connection() {
            sqlite3_finalize(lines);
            sqlite3_finalize(totals);
            sqlite3_finalize(ingredient);
            sqlite3_finalize(stored);
            sqlite3_close(db);
        }
    };
    std::unique_ptr<Connection> k;
    int recipes = 0;
    const double before = statusMb("VmRSS");
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh || !k) {
            k.reset();
            k = std::make_unique<Connection>(c.sqlitePath);
        }
        const double price = k->nextPrice();
        state.ResumeTiming();
        Collection::exec(k->db, "BEGIN");
        sqlite3_bind_double(k->lines, 1, price);
        sqlite3_step(k->lines);
        sqlite3_reset(k->lines);
        sqlite3_step(k->totals);
        recipes = sqlite3_changes(k->db);
        sqlite3_reset(k->totals);
        sqlite3_bind_double(k->ingredient, 1, price);
        sqlite3_step(k->ingredient);
        sqlite3_reset(k->ingredient);
        Collection::exec(k->db, "COMMIT");
    }
    state.counters["recipes"] = c.recipes;
    state.counters["totals_written"] = recipes;
    // Its page cache, while the connection is open (the resident memory's growth can hide it when it
    // reuses memory freed by the run before).
    int used = 0, highwater = 0;
    sqlite3_db_status(k->db, SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
    state.counters["MB_kept"] = std::max(statusMb("VmRSS") - before, used / 1048576.0);
}

// Each size side by side (a collection is made once for all four).
void sideBySide(int recipes) {
    for (int fresh : {0, 1}) {
        using Fn = void (*)(benchmark::State&);
        const std::pair<const char*, Fn> runs[] = {
            {"BM_PriceChangeRepricesLinesAndRecipeTotals", BM_PriceChangeRepricesLinesAndRecipeTotals},
            {"BM_Sqlite_PriceChangeRepricesLinesAndRecipeTotals",
             BM_Sqlite_PriceChangeRepricesLinesAndRecipeTotals}};
        for (const auto& [name, fn] : runs)
            benchmark::RegisterBenchmark(name, fn)
                ->Args({recipes, fresh})
                ->ArgNames({"recipes", "fresh"})
                ->Unit(benchmark::kMillisecond)
                ->MinTime(3);
    }
}
const int registered = (sideBySide(100000), sideBySide(1000000), 0);

}  // namespace

BENCHMARK_MAIN();
