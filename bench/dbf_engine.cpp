// The table engine on 100,000 recipes, and SQLite doing the same work on the same data in the same run:
// create + append, open, key count and key position, seek, a walk through an order, pack.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dbf/charset.h"
#include "dbf/workarea.h"

namespace fs = std::filesystem;
using dbf::FieldType;

namespace {

constexpr int kRecipes = 100000;

const std::vector<dbf::FieldDef> kFields = {
    {"RECODIGO", FieldType::Character, 10, 0}, {"RETITULO", FieldType::Character, 60, 0},
    {"REPLATO", FieldType::Character, 1, 0},   {"RETIPO", FieldType::Character, 30, 0},
    {"REAUTOR", FieldType::Character, 50, 0},  {"REVAORDEN", FieldType::Numeric, 2, 0},
    {"REPRECIO", FieldType::Numeric, 8, 2},    {"REFCHPREP", FieldType::Date, 8, 0},
    {"RESELECC", FieldType::Character, 1, 0},  {"REINGRED", FieldType::Memo, 10, 0},
};
const std::vector<dbf::TagDef> kTags = {
    {"RE01", "UPPER(ReTitulo)", ""},
    {"RE02", "UPPER(ReCodigo)", ""},
    {"RE03", "UPPER(RePlato+Retipo+ReTitulo)", ""},
    {"RE07", "UPPER(ReAutor+ReTitulo)", ""},
    {"RE09", "StrZero(ReVaOrden,2)+ReTitulo", ""},
    {"RE11", "UPPER(retitulo)", "ReSelecc == \"X\""},
};

struct Recipe {
    std::string code, title, plato, tipo, autor, ingred;
    double orden, precio;
    dbf::Date fecha;
    bool selected;
};

const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> all = [] {
        std::mt19937 rng(42);
        const char* words[] = {"sopa",     "tarta",   "arroz",     "pollo",   "crema",    "ensalada",
                               "guiso",    "pisto",   "flan",      "bacalao", "tortilla", "gazpacho",
                               "lentejas", "merluza", "\xF1oquis", "caf\xE9"};
        std::vector<Recipe> v;
        for (int i = 0; i < kRecipes; ++i) {
            Recipe r;
            r.code = std::to_string(100000 + i);
            r.code.insert(r.code.begin(), 'R');
            r.title = std::string(words[rng() % 16]) + " de " + words[rng() % 16] + " " +
                      std::to_string(rng() % 1000);
            r.plato = std::to_string(1 + rng() % 5);
            r.tipo = words[rng() % 16];
            r.autor = std::string("Autor ") + std::to_string(rng() % 500);
            r.orden = rng() % 11;
            r.precio = (rng() % 100000) / 100.0;
            r.fecha = dbf::Date::fromJulian(2451545 + rng() % 9000);
            r.selected = rng() % 10 == 0;
            r.ingred = std::string(200 + rng() % 400, 'i');
            v.push_back(std::move(r));
        }
        return v;
    }();
    return all;
}

fs::path benchDir() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "cocoval-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

void fillDbf(const fs::path& path) {
    fs::remove(path);
    dbf::createTable(path, kFields);
    dbf::Workspace ws;
    auto& a = ws.open(path, "RE", false);
    a.createIndex(kTags);
    for (const Recipe& r : recipes()) {
        a.appendBlank();
        a.put("RECODIGO", r.code);
        a.put("RETITULO", r.title);
        a.put("REPLATO", r.plato);
        a.put("RETIPO", r.tipo);
        a.put("REAUTOR", r.autor);
        a.put("REVAORDEN", r.orden);
        a.put("REPRECIO", r.precio);
        a.put("REFCHPREP", r.fecha);
        a.put("RESELECC", std::string(r.selected ? "X" : " "));
        a.put("REINGRED", r.ingred);
    }
    a.commit();
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", err);
        std::abort();
    }
}

// The same table in SQLite: upper-cased key columns stand in for the UPPER() key expressions.
void fillSqlite(const fs::path& path) {
    fs::remove(path);
    sqlite3* db;
    sqlite3_open(path.c_str(), &db);
    exec(db,
         "CREATE TABLE re(recodigo TEXT, retitulo TEXT, replato TEXT, retipo TEXT, reautor TEXT, revaorden "
         "REAL,"
         " reprecio REAL, refchprep TEXT, reselecc TEXT, reingred TEXT, deleted INTEGER DEFAULT 0,"
         " k01 TEXT, k02 TEXT, k03 TEXT, k07 TEXT, k09 TEXT)");
    exec(db,
         "CREATE INDEX re01 ON re(k01); CREATE INDEX re02 ON re(k02); CREATE INDEX re03 ON re(k03);"
         "CREATE INDEX re07 ON re(k07); CREATE INDEX re09 ON re(k09);"
         "CREATE INDEX re11 ON re(k01) WHERE reselecc = 'X'");
    exec(db, "BEGIN");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO re VALUES(?,?,?,?,?,?,?,?,?,?,0,?,?,?,?,?)", -1, &st, nullptr);
    for (const Recipe& r : recipes()) {
        const std::string k01 = dbf::upper1252(r.title), k02 = dbf::upper1252(r.code);
        const std::string k03 = dbf::upper1252(r.plato + r.tipo + r.title),
                          k07 = dbf::upper1252(r.autor + r.title);
        std::string k09 = std::to_string(static_cast<int>(r.orden));
        if (k09.size() < 2) k09.insert(k09.begin(), '0');
        k09 += r.title;
        const std::string texts[] = {r.code, r.title, r.plato, r.tipo, r.autor};
        for (int i = 0; i < 5; ++i) sqlite3_bind_text(st, i + 1, texts[i].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 6, r.orden);
        sqlite3_bind_double(st, 7, r.precio);
        sqlite3_bind_text(st, 8, r.fecha.dtos().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 9, r.selected ? "X" : " ", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 10, r.ingred.c_str(), -1, SQLITE_TRANSIENT);
        const std::string keys[] = {k01, k02, k03, k07, k09};
        for (int i = 0; i < 5; ++i) sqlite3_bind_text(st, 11 + i, keys[i].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// Tables filled once and shared by the read benchmarks.
const fs::path& sharedDbf() {
    static const fs::path p = [] {
        fs::path path = benchDir() / "shared.dbf";
        fillDbf(path);
        dbf::Workspace ws;
        auto& a = ws.open(path, "RE");
        a.setOrder(0);
        for (uint32_t r = 7; r <= a.recCount(); r += 50) {  // 2% deleted, as a table between packs
            a.goTo(r);
            a.deleteRecord();
        }
        a.commit();
        return path;
    }();
    return p;
}

const fs::path& sharedSqlite() {
    static const fs::path p = [] {
        fs::path path = benchDir() / "shared.sqlite";
        fillSqlite(path);
        sqlite3* db;
        sqlite3_open(path.c_str(), &db);
        exec(db, "UPDATE re SET deleted = 1 WHERE rowid % 50 = 7");
        sqlite3_close(db);
        return path;
    }();
    return p;
}

std::vector<std::string> probes() {
    std::vector<std::string> v;
    std::mt19937 rng(7);
    for (int i = 0; i < 1000; ++i)
        v.push_back(dbf::upper1252(recipes()[rng() % kRecipes].title.substr(0, 8)));
    return v;
}

// ------------------------------------------------------------------------------------------ engine

void BM_Dbf_CreateAppend100k(benchmark::State& state) {
    for (auto _ : state) fillDbf(benchDir() / "append.dbf");
    state.SetItemsProcessed(state.iterations() * kRecipes);
}
BENCHMARK(BM_Dbf_CreateAppend100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The bulk path (import, re-creation): records appended in large writes, every tag built by sorting.
void BM_Dbf_AppendFrom100k(benchmark::State& state) {
    const fs::path& source = sharedDbf();
    for (auto _ : state) {
        const fs::path path = benchDir() / "bulk.dbf";
        fs::remove(path);
        dbf::createTable(path, kFields);
        dbf::Workspace ws;
        auto& a = ws.open(path, "RE", false);
        a.createIndex(kTags);
        benchmark::DoNotOptimize(a.appendFrom(source));
    }
    state.SetItemsProcessed(state.iterations() * kRecipes);
}
BENCHMARK(BM_Dbf_AppendFrom100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Dbf_Open(benchmark::State& state) {
    const fs::path& path = sharedDbf();
    for (auto _ : state) {
        dbf::Workspace ws;
        benchmark::DoNotOptimize(ws.open(path, "RE").recCount());
    }
}
BENCHMARK(BM_Dbf_Open)->Unit(benchmark::kMicrosecond);

// A grid's first paint: the count of the order and the position of the current row.
void BM_Dbf_OpenKeyCountKeyNo(benchmark::State& state) {
    const fs::path& path = sharedDbf();
    for (auto _ : state) {
        dbf::Workspace ws;
        auto& a = ws.open(path, "RE");
        a.goToKey(50000);
        benchmark::DoNotOptimize(a.keyCount() + a.keyNo());
    }
}
BENCHMARK(BM_Dbf_OpenKeyCountKeyNo)->Unit(benchmark::kMillisecond);

void BM_Dbf_KeyNoAfterMove(benchmark::State& state) {
    dbf::Workspace ws;
    auto& a = ws.open(sharedDbf(), "RE");
    a.keyCount();
    std::mt19937 rng(3);
    for (auto _ : state) {
        a.goTo(1 + rng() % kRecipes);
        benchmark::DoNotOptimize(a.keyNo());
    }
}
BENCHMARK(BM_Dbf_KeyNoAfterMove)->Unit(benchmark::kMicrosecond);

void BM_Dbf_Seek(benchmark::State& state) {
    dbf::Workspace ws;
    auto& a = ws.open(sharedDbf(), "RE");
    const auto keys = probes();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(a.seek(keys[i++ % keys.size()]));
}
BENCHMARK(BM_Dbf_Seek)->Unit(benchmark::kMicrosecond);

void BM_Dbf_SkipThroughOrder(benchmark::State& state) {
    dbf::Workspace ws;
    auto& a = ws.open(sharedDbf(), "RE");
    for (auto _ : state) {
        int n = 0;
        for (a.goTop(); !a.eof(); a.skip()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRecipes);
}
BENCHMARK(BM_Dbf_SkipThroughOrder)->Unit(benchmark::kMillisecond);

void BM_Dbf_Pack(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(sharedDbf(), benchDir() / "pack.dbf", fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(sharedDbf()).replace_extension(".fpt"), benchDir() / "pack.fpt",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(sharedDbf()).replace_extension(".cdx"), benchDir() / "pack.cdx",
                      fs::copy_options::overwrite_existing);
        dbf::Workspace ws;
        auto& a = ws.open(benchDir() / "pack.dbf", "RE");
        state.ResumeTiming();
        a.pack();
    }
}
BENCHMARK(BM_Dbf_Pack)->Unit(benchmark::kMillisecond)->Iterations(3);

// ------------------------------------------------------------------------------------------ SQLite

void BM_Sqlite_CreateInsert100k(benchmark::State& state) {
    for (auto _ : state) fillSqlite(benchDir() / "append.sqlite");
    state.SetItemsProcessed(state.iterations() * kRecipes);
}
BENCHMARK(BM_Sqlite_CreateInsert100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Sqlite_OpenCountRank(benchmark::State& state) {
    const fs::path& path = sharedSqlite();
    for (auto _ : state) {
        sqlite3* db;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* st;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM re WHERE deleted = 0", -1, &st, nullptr);
        sqlite3_step(st);
        int64_t n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM re WHERE deleted = 0 AND k01 < "
                           "(SELECT k01 FROM re ORDER BY k01 LIMIT 1 OFFSET 50000)",
                           -1, &st, nullptr);
        sqlite3_step(st);
        n += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Sqlite_OpenCountRank)->Unit(benchmark::kMillisecond);

void BM_Sqlite_RankAfterMove(benchmark::State& state) {
    sqlite3* db;
    sqlite3_open(sharedSqlite().c_str(), &db);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(
        db,
        "SELECT count(*) FROM re WHERE deleted = 0 AND (k01 < (SELECT k01 FROM re WHERE rowid = ?1)"
        " OR (k01 = (SELECT k01 FROM re WHERE rowid = ?1) AND rowid <= ?1))",
        -1, &st, nullptr);
    std::mt19937 rng(3);
    for (auto _ : state) {
        sqlite3_bind_int64(st, 1, 1 + rng() % kRecipes);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_RankAfterMove)->Unit(benchmark::kMicrosecond);

void BM_Sqlite_Seek(benchmark::State& state) {
    sqlite3* db;
    sqlite3_open(sharedSqlite().c_str(), &db);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db,
                       "SELECT rowid, retitulo FROM re WHERE k01 >= ? AND deleted = 0 ORDER BY k01 LIMIT 1",
                       -1, &st, nullptr);
    const auto keys = probes();
    size_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, keys[i++ % keys.size()].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_Seek)->Unit(benchmark::kMicrosecond);

void BM_Sqlite_WalkOrder(benchmark::State& state) {
    sqlite3* db;
    sqlite3_open(sharedSqlite().c_str(), &db);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "SELECT * FROM re WHERE deleted = 0 ORDER BY k01", -1, &st, nullptr);
    for (auto _ : state) {
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++n;
        sqlite3_reset(st);
        benchmark::DoNotOptimize(n);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRecipes);
}
BENCHMARK(BM_Sqlite_WalkOrder)->Unit(benchmark::kMillisecond);

void BM_Sqlite_DeleteVacuum(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(sharedSqlite(), benchDir() / "pack.sqlite", fs::copy_options::overwrite_existing);
        sqlite3* db;
        sqlite3_open((benchDir() / "pack.sqlite").c_str(), &db);
        state.ResumeTiming();
        exec(db, "DELETE FROM re WHERE deleted = 1; VACUUM");
        sqlite3_close(db);
    }
}
BENCHMARK(BM_Sqlite_DeleteVacuum)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
