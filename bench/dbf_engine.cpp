// The table engine and SQLite doing the same work on the same data in one run: 1,000,000 rows of five
// fields with three tags. SQLite is set up the way our engine works: the database held exclusively
// (locking_mode=EXCLUSIVE), a page cache as large as the data, a durable commit (synchronous=FULL, in
// the journal mode that is fastest for it: write-ahead log), the same columns read, keys that are the
// same expressions (expression indexes on upper()), a transaction where we commit.
//
//   1,000,000 rows into a new table, one commit   BM_Dbf_Append          / BM_Sqlite_Insert
//   100,000 rows into the 1,000,000-row table,
//     a commit every 10,000                       BM_Dbf_AppendExisting  / BM_Sqlite_InsertExisting
//   one row added and committed, 200 times
//     into the 1,000,000-row table              BM_Dbf_CommitOneRow    / BM_Sqlite_CommitOneRow
//   one tag built, committed and synced           BM_Dbf_BuildTag        / BM_Sqlite_CreateIndex
//   whole titles drawn from the table sought,
//     the row's title read (after one pass over
//     the 100,000 titles)                         BM_Dbf_Seek            / BM_Sqlite_Seek
//   the same, 10,000 right after opening          BM_Dbf_SeekAfterOpen   / BM_Sqlite_SeekAfterOpen
//   an order walked, one field                    BM_Dbf_WalkOrder       / BM_Sqlite_WalkOrder
//   a 13-tag table opened, its first row in title
//     order read (10,000 and 1,000,000 rows)      BM_Dbf_Open13Tags      / BM_Sqlite_Open13Indexes
//   a grid's first paint                          BM_Dbf_CountAndRank    / BM_Sqlite_CountAndRank
//
// Times are wall-clock (waits for the disk count). Files go to the temporary folder (TMPDIR): put it on
// a disk, not on tmpfs, so that syncs cost what they cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dbf/charset.h"
#include "dbf/files.h"
#include "dbf/workarea.h"

namespace fs = std::filesystem;
using dbf::FieldType;

namespace {

constexpr int kRows = 1000000;
constexpr int kGrowRows = 100000, kGrowCommit = 10000;
constexpr int kProbes = 100000, kSeeksAfterOpen = 10000;

const std::vector<dbf::FieldDef> kFields = {
    {"CODIGO", FieldType::Character, 10, 0}, {"TITULO", FieldType::Character, 60, 0},
    {"PLATO", FieldType::Character, 1, 0},   {"PRECIO", FieldType::Numeric, 8, 2},
    {"FECHA", FieldType::Date, 8, 0},
};
const std::vector<dbf::TagDef> kTags = {
    {"TITULO", "UPPER(Titulo)", ""},
    {"CODIGO", "UPPER(Codigo)", ""},
    {"PLATO", "UPPER(Plato+Titulo)", ""},
};
// Thirteen tags over the same fields, as many as the recipe table has.
const std::vector<dbf::TagDef> k13Tags = {
    {"T01", "UPPER(Titulo)", ""},
    {"T02", "UPPER(Codigo)", ""},
    {"T03", "UPPER(Plato+Titulo)", ""},
    {"T04", "Precio", ""},
    {"T05", "DTOS(Fecha)", ""},
    {"T06", "UPPER(Plato+Codigo)", ""},
    {"T07", "DTOS(Fecha)+Codigo", ""},
    {"T08", "Codigo+Titulo", ""},
    {"T09", "STR(Precio,8,2)", ""},
    {"T10", "UPPER(Codigo+Plato)", ""},
    {"T11", "UPPER(Titulo)", "Plato == \"1\""},
    {"T12", "Plato+DTOS(Fecha)", ""},
    {"T13", "UPPER(Titulo+Codigo)", ""},
};

struct Row {
    std::string code, title, plato;
    double price;
    dbf::Date date;
};

// Titles as a collection has them: a dish and one to three more words, sometimes a number; many share
// their first words and nearly all differ. Plain ASCII, so that SQLite's upper() and ours agree.
Row makeRow(std::mt19937& rng, int i) {
    static const char* const dishes[] = {
        "Sopa",      "Tarta",      "Arroz",     "Pollo",      "Crema",      "Ensalada",  "Guiso",    "Pisto",
        "Flan",      "Bacalao",    "Tortilla",  "Gazpacho",   "Lentejas",   "Merluza",   "Noquis",   "Cocido",
        "Paella",    "Fabada",     "Salmorejo", "Croquetas",  "Empanada",   "Bizcocho",  "Natillas", "Potaje",
        "Calamares", "Albondigas", "Pimientos", "Berenjenas", "Macarrones", "Canelones", "Migas",    "Pudin"};
    static const char* const links[] = {"de", "con", "al", "a la", "en", "y"};
    static const char* const words[] = {
        "tomate",   "ajo",       "cebolla",   "patatas",   "setas",   "gambas",   "almejas",   "jamon",
        "queso",    "espinacas", "garbanzos", "chorizo",   "manzana", "limon",    "chocolate", "nata",
        "horno",    "abuela",    "casa",      "pueblo",    "verano",  "invierno", "Sevilla",   "Bilbao",
        "vino",     "cerveza",   "miel",      "almendras", "nueces",  "calabaza", "puerros",   "zanahoria",
        "pimenton", "azafran",   "romero",    "tomillo",   "sidra",   "leche",    "huevo",     "arroz"};
    Row r;
    r.code = std::string("R").append(std::to_string(1000000 + i));
    r.title = dishes[rng() % std::size(dishes)];
    for (int w = 0, n = 1 + static_cast<int>(rng() % 3); w < n; ++w) {
        r.title.append(" ").append(links[rng() % std::size(links)]);
        r.title.append(" ").append(words[rng() % std::size(words)]);
    }
    if (rng() % 2) r.title.append(" ").append(std::to_string(1 + rng() % 999));
    r.title.resize(std::min<size_t>(r.title.size(), 60));
    r.plato = std::to_string(1 + rng() % 5);
    r.price = static_cast<double>(rng() % 100000) / 100.0;
    r.date = dbf::Date::fromJulian(2451545 + rng() % 9000);
    return r;
}

std::vector<Row> makeRows(int n, unsigned seed = 42, int firstIndex = 0) {
    std::mt19937 rng(seed);
    std::vector<Row> v;
    v.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v.push_back(makeRow(rng, firstIndex + i));
    return v;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> all = makeRows(kRows);
    return all;
}

// Rows added to the full table: other titles, codes after its own.
const std::vector<Row>& growRows() {
    static const std::vector<Row> more = makeRows(kGrowRows, 43, kRows);
    return more;
}

fs::path benchDir() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "cocoval-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return fs::path(tmpl);
    }();
    return dir;
}

void putRow(dbf::WorkArea& a, const Row& r) {
    a.appendBlank();
    a.put("CODIGO", r.code);
    a.put("TITULO", r.title);
    a.put("PLATO", r.plato);
    a.put("PRECIO", r.price);
    a.put("FECHA", r.date);
}

void fillDbf(const fs::path& path, const std::vector<Row>& data, const std::vector<dbf::TagDef>& tags) {
    fs::remove(path);
    dbf::createTable(path, kFields);
    dbf::Workspace ws;
    auto& a = ws.open(path, "T", false);
    a.createIndex(tags);
    for (const Row& r : data) putRow(a, r);
    a.commit();
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", err);
        std::abort();
    }
}

// Opened as our engine works: held exclusively, with a cache as large as the data, each commit on disk
// when it returns.
sqlite3* openSqlite(const fs::path& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    exec(db,
         "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
         "PRAGMA cache_size=-1048576");
    return db;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return st;
}

void insertRows(sqlite3* db, const std::vector<Row>& data, size_t first, size_t n) {
    sqlite3_stmt* st = prepare(db, "INSERT INTO t VALUES(?,?,?,?,?)");
    for (size_t i = first; i < first + n; ++i) {
        const Row& r = data[i];
        sqlite3_bind_text(st, 1, r.code.c_str(), static_cast<int>(r.code.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, r.title.c_str(), static_cast<int>(r.title.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, r.plato.c_str(), static_cast<int>(r.plato.size()), SQLITE_STATIC);
        sqlite3_bind_double(st, 4, r.price);
        const std::string date = r.date.dtos();
        sqlite3_bind_text(st, 5, date.c_str(), 8, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void fillSqlite(const fs::path& path, const std::vector<Row>& data, int indexes) {
    fs::remove(path);
    sqlite3* db = openSqlite(path);
    exec(db, "CREATE TABLE t(codigo TEXT, titulo TEXT, plato TEXT, precio REAL, fecha TEXT)");
    if (indexes == 3) {
        exec(db,
             "CREATE INDEX t1 ON t(upper(titulo)); CREATE INDEX t2 ON t(upper(codigo));"
             "CREATE INDEX t3 ON t(upper(plato || titulo))");
    } else {
        exec(db,
             "CREATE INDEX t01 ON t(upper(titulo)); CREATE INDEX t02 ON t(upper(codigo));"
             "CREATE INDEX t03 ON t(upper(plato || titulo)); CREATE INDEX t04 ON t(precio);"
             "CREATE INDEX t05 ON t(fecha); CREATE INDEX t06 ON t(upper(plato || codigo));"
             "CREATE INDEX t07 ON t(fecha || codigo); CREATE INDEX t08 ON t(codigo || titulo);"
             "CREATE INDEX t09 ON t(printf('%8.2f', precio)); CREATE INDEX t10 ON t(upper(codigo || plato));"
             "CREATE INDEX t11 ON t(upper(titulo)) WHERE plato = '1'; CREATE INDEX t12 ON t(plato || fecha);"
             "CREATE INDEX t13 ON t(upper(titulo || codigo))");
    }
    exec(db, "BEGIN");
    insertRows(db, data, 0, data.size());
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// Tables filled once and shared by the benchmarks that read them.
const fs::path& sharedDbf() {
    static const fs::path p = [] {
        const fs::path path = benchDir() / "shared.dbf";
        fillDbf(path, rows(), kTags);
        return path;
    }();
    return p;
}

const fs::path& sharedSqlite() {
    static const fs::path p = [] {
        const fs::path path = benchDir() / "shared.sqlite";
        fillSqlite(path, rows(), 3);
        return path;
    }();
    return p;
}

const fs::path& thirteenTagDbf(int n) {
    static std::map<int, fs::path> made;
    if (auto it = made.find(n); it != made.end()) return it->second;
    const fs::path path = benchDir() / ("t13_" + std::to_string(n) + ".dbf");
    fillDbf(path, makeRows(n), k13Tags);
    return made[n] = path;
}

const fs::path& thirteenIndexSqlite(int n) {
    static std::map<int, fs::path> made;
    if (auto it = made.find(n); it != made.end()) return it->second;
    const fs::path path = benchDir() / ("t13_" + std::to_string(n) + ".sqlite");
    fillSqlite(path, makeRows(n), 13);
    return made[n] = path;
}

// Whole titles of rows drawn at random from the table, upper-cased as the tag holds them.
const std::vector<std::string>& probes() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> keys;
        std::mt19937 rng(7);
        for (int i = 0; i < kProbes; ++i) keys.push_back(dbf::upper1252(rows()[rng() % kRows].title));
        return keys;
    }();
    return v;
}

// A copy of a file on disk before the timing starts: otherwise the first sync inside the timing writes
// the whole copy out, for us and for SQLite alike but in proportion to each one's file size.
void copyToDisk(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    const int fd = ::open(to.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
}

// The same, with its modification time, so that an index still knows its table.
void copyKeepingTime(const fs::path& from, const fs::path& to) {
    copyToDisk(from, to);
    fs::last_write_time(to, fs::last_write_time(from));
}

// ------------------------------------------------------------------------------------------ engine

void BM_Dbf_Append(benchmark::State& state) {
    rows();
    for (auto _ : state) fillDbf(benchDir() / "append.dbf", rows(), kTags);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Dbf_Append)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Dbf_AppendExisting(benchmark::State& state) {
    const fs::path dbf = benchDir() / "grow.dbf", cdx = benchDir() / "grow.cdx";
    sharedDbf();
    growRows();
    for (auto _ : state) {
        state.PauseTiming();
        copyKeepingTime(sharedDbf(), dbf);
        copyKeepingTime(benchDir() / "shared.cdx", cdx);
        state.ResumeTiming();
        dbf::Workspace ws;
        auto& a = ws.open(dbf, "T");
        for (int i = 0; i < kGrowRows; ++i) {
            putRow(a, growRows()[static_cast<size_t>(i)]);
            if ((i + 1) % kGrowCommit == 0) a.commit();
        }
        ws.closeAll();
    }
    state.SetItemsProcessed(state.iterations() * kGrowRows);
}
BENCHMARK(BM_Dbf_AppendExisting)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One row added and committed at a time into the 1,000,000-row table, as an editor saves a record:
// durable when each commit returns, and the table closed after the last. The syncs are counted.
constexpr int kOneRowCommits = 200;

void BM_Dbf_CommitOneRow(benchmark::State& state) {
    const fs::path dbf = benchDir() / "one.dbf", cdx = benchDir() / "one.cdx";
    sharedDbf();
    growRows();
    size_t syncs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copyKeepingTime(sharedDbf(), dbf);
        copyKeepingTime(benchDir() / "shared.cdx", cdx);
        {
            dbf::Workspace ws;
            auto& a = ws.open(dbf, "T");
            dbf::detail::beforeSync = [&](const fs::path&) { ++syncs; };
            state.ResumeTiming();
            for (int i = 0; i < kOneRowCommits; ++i) {
                putRow(a, growRows()[static_cast<size_t>(i)]);
                a.commit();
            }
            // Closing syncs the index pages the commits left to the system: timed and counted with them.
            ws.closeAll();
            state.PauseTiming();
            dbf::detail::beforeSync = {};
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOneRowCommits);
    state.counters["syncs_per_commit"] =
        static_cast<double>(syncs) / static_cast<double>(state.iterations() * kOneRowCommits);
}
BENCHMARK(BM_Dbf_CommitOneRow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The tag is built again under the same name: the old one's pages are freed inside the timing, which
// SQLite's DROP INDEX does outside it.
void BM_Dbf_BuildTag(benchmark::State& state) {
    dbf::Workspace ws;
    auto& a = ws.open(sharedDbf(), "T");
    for (auto _ : state) a.buildTag({"NUEVO", "UPPER(Titulo)", ""});
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Dbf_BuildTag)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Dbf_Seek(benchmark::State& state) {
    dbf::Workspace ws;
    auto& a = ws.open(sharedDbf(), "T");
    a.setOrder("TITULO");
    const int title = a.fieldPos("TITULO");
    const auto& keys = probes();
    for (const std::string& k : keys) a.seek(k);  // every page the probes reach read once
    size_t i = 0, missed = 0;
    for (auto _ : state) {
        if (!a.seek(keys[i++ % keys.size()])) ++missed;
        benchmark::DoNotOptimize(a.get(title));
    }
    if (missed) state.SkipWithError("a title of the table was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Dbf_Seek)->UseRealTime();

// The first seeks after the table is opened: pages come from the file (the system's cache) as they are
// first reached.
void BM_Dbf_SeekAfterOpen(benchmark::State& state) {
    sharedDbf();  // made before the timing when this runs first
    const auto& keys = probes();
    size_t i = 0;
    for (auto _ : state) {
        dbf::Workspace ws;
        auto& a = ws.open(sharedDbf(), "T");
        a.setOrder("TITULO");
        const int title = a.fieldPos("TITULO");
        for (int n = 0; n < kSeeksAfterOpen; ++n) {
            a.seek(keys[i++ % keys.size()]);
            benchmark::DoNotOptimize(a.get(title));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSeeksAfterOpen);
}
BENCHMARK(BM_Dbf_SeekAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Dbf_WalkOrder(benchmark::State& state) {
    dbf::Workspace ws;
    auto& a = ws.open(sharedDbf(), "T");
    a.setOrder("TITULO");
    const int title = a.fieldPos("TITULO");
    for (a.goTop(); !a.eof(); a.skip()) benchmark::DoNotOptimize(a.get(title));  // pages read once
    for (auto _ : state) {
        int n = 0;
        for (a.goTop(); !a.eof(); a.skip()) {
            benchmark::DoNotOptimize(a.get(title));
            ++n;
        }
        if (n != kRows) state.SkipWithError("walk lost rows");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Dbf_WalkOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Dbf_Open13Tags(benchmark::State& state) {
    const fs::path& path = thirteenTagDbf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        dbf::Workspace ws;
        auto& a = ws.open(path, "T");
        a.setOrder("T01");
        a.goTop();
        benchmark::DoNotOptimize(a.getString("TITULO"));
    }
}
BENCHMARK(BM_Dbf_Open13Tags)->Arg(10000)->Arg(kRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A grid's first paint: the rows of the order and the place of the current one, on a fresh opening.
void BM_Dbf_CountAndRank(benchmark::State& state) {
    sharedDbf();
    for (auto _ : state) {
        dbf::Workspace ws;
        auto& a = ws.open(sharedDbf(), "T");
        a.goToKey(kRows / 2);
        benchmark::DoNotOptimize(a.keyCount() + a.keyNo());
    }
}
BENCHMARK(BM_Dbf_CountAndRank)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------------------------------------------------ SQLite

void BM_Sqlite_Insert(benchmark::State& state) {
    rows();
    for (auto _ : state) fillSqlite(benchDir() / "append.sqlite", rows(), 3);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sqlite_Insert)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Sqlite_InsertExisting(benchmark::State& state) {
    const fs::path db = benchDir() / "grow.sqlite";
    sharedSqlite();
    growRows();
    for (auto _ : state) {
        state.PauseTiming();
        copyToDisk(sharedSqlite(), db);
        state.ResumeTiming();
        sqlite3* s = openSqlite(db);
        for (size_t first = 0; first < kGrowRows; first += kGrowCommit) {
            exec(s, "BEGIN");
            insertRows(s, growRows(), first, kGrowCommit);
            exec(s, "COMMIT");
        }
        sqlite3_close(s);
    }
    state.SetItemsProcessed(state.iterations() * kGrowRows);
}
BENCHMARK(BM_Sqlite_InsertExisting)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Sqlite_CommitOneRow(benchmark::State& state) {
    const fs::path db = benchDir() / "one.sqlite";
    sharedSqlite();
    growRows();
    for (auto _ : state) {
        state.PauseTiming();
        copyToDisk(sharedSqlite(), db);
        sqlite3* s = openSqlite(db);
        state.ResumeTiming();
        for (int i = 0; i < kOneRowCommits; ++i) {
            exec(s, "BEGIN");
            insertRows(s, growRows(), static_cast<size_t>(i), 1);
            exec(s, "COMMIT");
        }
        state.PauseTiming();
        sqlite3_close(s);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOneRowCommits);
}
BENCHMARK(BM_Sqlite_CommitOneRow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sqlite_CreateIndex(benchmark::State& state) {
    sqlite3* db = openSqlite(sharedSqlite());
    for (auto _ : state) {
        exec(db, "CREATE INDEX nuevo ON t(upper(titulo))");
        state.PauseTiming();
        exec(db, "DROP INDEX nuevo");
        state.ResumeTiming();
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sqlite_CreateIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sqlite_Seek(benchmark::State& state) {
    sqlite3* db = openSqlite(sharedSqlite());
    sqlite3_stmt* st =
        prepare(db, "SELECT titulo FROM t WHERE upper(titulo) >= ?1 ORDER BY upper(titulo) LIMIT 1");
    const auto& keys = probes();
    for (const std::string& k : keys) {  // every page the probes reach read once
        sqlite3_bind_text(st, 1, k.c_str(), static_cast<int>(k.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    size_t i = 0, missed = 0;
    for (auto _ : state) {
        const std::string& k = keys[i++ % keys.size()];
        sqlite3_bind_text(st, 1, k.c_str(), static_cast<int>(k.size()), SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW) ++missed;
        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        sqlite3_reset(st);
    }
    if (missed) state.SkipWithError("a title of the table was not found");
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sqlite_Seek)->UseRealTime();

void BM_Sqlite_SeekAfterOpen(benchmark::State& state) {
    sharedSqlite();
    const auto& keys = probes();
    size_t i = 0;
    for (auto _ : state) {
        sqlite3* db = openSqlite(sharedSqlite());
        sqlite3_stmt* st =
            prepare(db, "SELECT titulo FROM t WHERE upper(titulo) >= ?1 ORDER BY upper(titulo) LIMIT 1");
        for (int n = 0; n < kSeeksAfterOpen; ++n) {
            const std::string& k = keys[i++ % keys.size()];
            sqlite3_bind_text(st, 1, k.c_str(), static_cast<int>(k.size()), SQLITE_STATIC);
            sqlite3_step(st);
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kSeeksAfterOpen);
}
BENCHMARK(BM_Sqlite_SeekAfterOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite_WalkOrder(benchmark::State& state) {
    sqlite3* db = openSqlite(sharedSqlite());
    sqlite3_stmt* st = prepare(db, "SELECT titulo FROM t ORDER BY upper(titulo)");
    while (sqlite3_step(st) == SQLITE_ROW)
        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));  // pages read once
    sqlite3_reset(st);
    for (auto _ : state) {
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
            ++n;
        }
        sqlite3_reset(st);
        if (n != kRows) state.SkipWithError("walk lost rows");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Sqlite_WalkOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite_Open13Indexes(benchmark::State& state) {
    const fs::path& path = thirteenIndexSqlite(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = openSqlite(path);
        sqlite3_stmt* st = prepare(db, "SELECT titulo FROM t ORDER BY upper(titulo) LIMIT 1");
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_Sqlite_Open13Indexes)->Arg(10000)->Arg(kRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same first paint: SQLite keeps no counts in its trees, so it counts the rows and those before
// the middle one.
void BM_Sqlite_CountAndRank(benchmark::State& state) {
    sharedSqlite();
    for (auto _ : state) {
        sqlite3* db = openSqlite(sharedSqlite());
        sqlite3_stmt* st = prepare(db, "SELECT count(*) FROM t");
        sqlite3_step(st);
        int64_t n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        st = prepare(db,
                     "SELECT count(*) FROM t WHERE upper(titulo) < "
                     "(SELECT upper(titulo) FROM t ORDER BY upper(titulo) LIMIT 1 OFFSET ?1)");
        sqlite3_bind_int(st, 1, kRows / 2);
        sqlite3_step(st);
        n += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_Sqlite_CountAndRank)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(benchDir());
    return 0;
}
