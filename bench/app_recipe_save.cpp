// Saving one recipe from the full editor into a collection of 1,000,000 recipes with 10,000,000 cost-sheet
// lines (and full catalogues, see generated_collection.h): its title changed and its ten lines replaced
// by the ten of its cost sheet, through the save that "Aceptar" runs, each save durable when it returns.
// The recipe is drawn at random from the collection's codes; the editor's opening (the recipe read, its
// lines copied into the cost sheet) is not timed. The syncs of each save are counted.
//
// Side by side, SQLite doing the same row changes in one transaction: the title written, the recipe's
// lines deleted and its ten lines inserted, found through the same keys; the same columns and the same
// indexes our tables keep (every tag of the recipe table and of the cost-sheet lines, as expression
// indexes); WAL with synchronous=FULL (each commit durable when it returns), exclusive locking and a
// cache as large as the data.
//
// Each side leaves work to be synced later: our tables' files (written after the save's write log) and
// the index pages, which the program syncs every half minute and at closing; SQLite's checkpoint of its
// WAL into the database. That is timed once after the saves (settle_ms) and shared out among them in
// all_in_ms_per_save, the figure to compare.
//
// The saves change the collection: they run on a copy of it (COCOVAL_BENCH_KEEP=<folder> keeps the
// generated collection and its SQLite twin for the next run), e.g.
//   COCOVAL_BENCH_KEEP=/tmp/cocoval-bench build/bench/bench_app_recipe_save
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "catalogues/cascade.h"
#include "datastore/schema.h"
#include "dbf/files.h"
#include "dbf/workarea.h"
#include "generated_collection.h"
#include "recipes/costsheet.h"
#include "recipes/editing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecipes = 1000000;

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err);
        std::abort();
    }
}

std::string columnsOf(const schema::TableDef& t) {
    std::string out;
    for (const dbf::FieldDef& f : t.fields) {
        if (!out.empty()) out += ", ";
        out += f.name;
        out += f.type == dbf::FieldType::Numeric ? " REAL" : " TEXT";
    }
    return out;
}

// Binds field `i` of the current record of `a` as parameter i + 1 (text without the padding).
void bindField(sqlite3_stmt* st, const dbf::WorkArea& a, int i) {
    const dbf::Value v = a.get(i);
    if (const double* d = std::get_if<double>(&v)) {
        sqlite3_bind_double(st, i + 1, *d);
    } else if (const std::string* s = std::get_if<std::string>(&v)) {
        std::string text = *s;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        sqlite3_bind_text(st, i + 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (const dbf::Date* dt = std::get_if<dbf::Date>(&v)) {
        sqlite3_bind_text(st, i + 1, dt->blank() ? "" : dt->toDmy().c_str(), -1, SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_text(st, i + 1, std::get<bool>(v) ? "T" : "F", 1, SQLITE_STATIC);
    }
}

void syncFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
}

std::string insertSql(const char* table, size_t n) {
    std::string sql = std::string("INSERT INTO ") + table + " VALUES(";
    for (size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
    return sql + ")";
}

// The collection copied once for the saves of this run, with its SQLite twin (made from the same rows).
struct SaveData {
    generated::Generated& source;
    fs::path folder;
    std::string sqlitePath;
    dbf::Workspace ws;

    SaveData() : source(generated::collection(kRecipes)) {
        const fs::path twin = source.root() / "save-peer.sqlite";
        if (!fs::exists(source.root() / "save-peer.done")) {
            fs::remove(twin);
            fillSqlite(twin);
            std::ofstream(source.root() / "save-peer.done");
        }
        folder = source.copy();
        sqlitePath = (source.root() / "work-peer.sqlite").string();
        fs::copy_file(twin, sqlitePath, fs::copy_options::overwrite_existing);
        // The copies written out before anything is timed: their write-back would otherwise share the
        // disk with the first saves' syncs.
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) syncFile(e.path());
        syncFile(sqlitePath);
        for (const auto& t : schema::tables()) ws.open(folder / t.fileName(".dbf"), t.alias, t.hasIndex());
    }
    ~SaveData() {
        ws.closeAll();
        fs::remove(sqlitePath);
        fs::remove(sqlitePath + "-wal");
        fs::remove(sqlitePath + "-shm");
    }

    void fillSqlite(const fs::path& path) const {
        const schema::TableDef& re = *schema::find("RECETAS");
        const schema::TableDef& es = *schema::find("ESCANDA");
        sqlite3* db;
        sqlite3_open(path.c_str(), &db);
        exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; PRAGMA cache_size = -2000000;");
        exec(db, ("CREATE TABLE re(" + columnsOf(re) + "); CREATE TABLE es(" + columnsOf(es) + ");").c_str());
        dbf::Workspace from;
        for (const schema::TableDef* t : {&re, &es}) {
            dbf::WorkArea& a = from.open(source.source() / t->fileName(".dbf"), t->alias);
            a.setOrder(0u);
            sqlite3_stmt* st;
            sqlite3_prepare_v2(db, insertSql(t == &re ? "re" : "es", t->fields.size()).c_str(), -1, &st,
                               nullptr);
            exec(db, "BEGIN");
            for (a.goTop(); !a.eof(); a.skip()) {
                for (size_t i = 0; i < t->fields.size(); ++i) bindField(st, a, static_cast<int>(i));
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            exec(db, "COMMIT");
            sqlite3_finalize(st);
            from.closeAll();
        }
        // The tags of both tables.
        exec(db,
             "CREATE INDEX re01 ON re(upper(retitulo));"
             "CREATE INDEX re02 ON re(upper(recodigo));"
             "CREATE INDEX re03 ON re(upper(replato || retipo || retitulo));"
             "CREATE INDEX re04 ON re(upper(retipococ || retitulo));"
             "CREATE INDEX re05 ON re(upper(refrtipo || retitulo));"
             "CREATE INDEX re06 ON re(upper(reingpri || retitulo));"
             "CREATE INDEX re07 ON re(upper(reautor || retitulo));"
             "CREATE INDEX re08 ON re(upper(republica || retitulo));"
             "CREATE INDEX re09 ON re(printf('%02d', revaorden) || retitulo);"
             "CREATE INDEX re10 ON re(upper(rereferen));"
             "CREATE INDEX re11 ON re(upper(retitulo)) WHERE reselecc = 'X';"
             "CREATE INDEX re12 ON re(upper(retipo || retitulo));"
             "CREATE INDEX re13 ON re(upper(revalorac || retitulo));"
             "CREATE INDEX es_receta ON es(upper(esreceta));"
             "CREATE INDEX es_ingred ON es(upper(esingred));"
             "CREATE INDEX es_duplica ON es(upper(esreceta || esingred));");
        sqlite3_close(db);
    }
};

SaveData& data() {
    static SaveData d;
    return d;
}

std::string recipeCode(std::mt19937& rng) {
    return generated::code('R', static_cast<int>(rng() % kRecipes));
}

// The title saved: the stored one with a mark put on or taken off, so that every save changes it.
QString changedTitle(const QString& stored) {
    static const QString mark = QStringLiteral(" (guardada)");
    return stored.endsWith(mark) ? stored.chopped(mark.size()) : stored + mark;
}

// The recipe's row found by its code, as the recipe list leaves it current for the editor.
uint32_t findRecipe(dbf::WorkArea& re, const std::string& code) {
    re.setOrder("RE02");
    if (!re.seek(catalogue::padded(code, re.orderSpec(re.order()).keyLength))) std::abort();
    return re.recNo();
}

void BM_SaveRecipeWithItsCostLines(benchmark::State& state) {
    SaveData& d = data();
    dbf::WorkArea& re = *d.ws.find("RE");
    dbf::WorkArea& es = *d.ws.find("ES");
    recipes::CostSheet sheet(*d.ws.find("TS"));
    std::mt19937 rng(12345);
    uint64_t syncs = 0;
    bool counting = false;
    dbf::detail::beforeSync = [&](const fs::path&) { syncs += counting; };
    int written = 0, removed = 0;
    std::chrono::duration<double, std::milli> saving{0};
    for (auto _ : state) {
        state.PauseTiming();
        // The editor opened on a recipe drawn from the collection: the draft read, its lines copied into
        // the cost sheet.
        const uint32_t recno = findRecipe(re, recipeCode(rng));
        recipes::RecipeDraft draft = recipes::openingDraft(re, 2, 2.99, dbf::Date::today());
        sheet.load(es, draft.code, draft.costDiners, draft.multiplier, draft.finalPrice);
        draft.title = changedTitle(draft.title);
        const recipes::SaveRequest request{recipes::EditorKind::Full, 2, recno, draft.code, recno};
        counting = true;
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        const recipes::SaveResult r = recipes::saveRecipe(d.ws, draft, request);
        saving += std::chrono::steady_clock::now() - began;
        state.PauseTiming();
        counting = false;
        written = r.costLinesWritten;
        removed = r.costLinesRemoved;
        state.ResumeTiming();
    }
    state.counters["syncs_per_save"] = static_cast<double>(syncs) / static_cast<double>(state.iterations());
    // What the saves left to the system (the tables' files, the index pages) is synced every half minute
    // and when the tables are closed (here): what that costs once, after all the saves, is told beside
    // them and shared out among them.
    syncs = 0;
    counting = true;
    const auto before = std::chrono::steady_clock::now();
    re.syncIndex();
    es.syncIndex();
    const std::chrono::duration<double, std::milli> settle = std::chrono::steady_clock::now() - before;
    dbf::detail::beforeSync = {};
    state.counters["settle_syncs"] = static_cast<double>(syncs);
    state.counters["settle_ms"] = settle.count();
    state.counters["all_in_ms_per_save"] =
        (saving + settle).count() / static_cast<double>(state.iterations());
    state.counters["lines_written"] = written;
    state.counters["lines_removed"] = removed;
    state.counters["recipes"] = kRecipes;
}
BENCHMARK(BM_SaveRecipeWithItsCostLines)->Unit(benchmark::kMillisecond)->MinTime(5);

// The same row changes in SQLite, in one transaction.
void BM_Sqlite_SaveRecipeWithItsCostLines(benchmark::State& state) {
    SaveData& d = data();
    const size_t lineFields = schema::find("ESCANDA")->fields.size();
    sqlite3* db;
    sqlite3_open(d.sqlitePath.c_str(), &db);
    exec(db,
         "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA locking_mode = EXCLUSIVE;"
         " PRAGMA cache_size = -4000000;");
    sqlite3_stmt *lines, *title, *update, *remove, *insert;
    sqlite3_prepare_v2(db, "SELECT * FROM es WHERE upper(esreceta) = ?1", -1, &lines, nullptr);
    sqlite3_prepare_v2(db, "SELECT retitulo FROM re WHERE upper(recodigo) = ?1", -1, &title, nullptr);
    sqlite3_prepare_v2(db, "UPDATE re SET retitulo = ?2 WHERE upper(recodigo) = ?1", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM es WHERE upper(esreceta) = ?1", -1, &remove, nullptr);
    sqlite3_prepare_v2(db, insertSql("es", lineFields).c_str(), -1, &insert, nullptr);
    std::mt19937 rng(12345);
    struct Cell {
        bool number;
        double d;
        std::string s;
    };
    int written = 0;
    std::chrono::duration<double, std::milli> saving{0};
    for (auto _ : state) {
        state.PauseTiming();
        // The recipe's title and lines read, as the editor holds them.
        const std::string code = recipeCode(rng);
        sqlite3_bind_text(title, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(title) != SQLITE_ROW) std::abort();
        const QString newTitle =
            changedTitle(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(title, 0))));
        sqlite3_reset(title);
        std::vector<std::vector<Cell>> sheet;
        sqlite3_bind_text(lines, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(lines) == SQLITE_ROW) {
            std::vector<Cell>& row = sheet.emplace_back();
            for (int i = 0; i < static_cast<int>(lineFields); ++i) {
                if (sqlite3_column_type(lines, i) == SQLITE_FLOAT ||
                    sqlite3_column_type(lines, i) == SQLITE_INTEGER)
                    row.push_back({true, sqlite3_column_double(lines, i), {}});
                else
                    row.push_back({false, 0, reinterpret_cast<const char*>(sqlite3_column_text(lines, i))});
            }
        }
        sqlite3_reset(lines);
        const std::string t = newTitle.toStdString();
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        exec(db, "BEGIN");
        sqlite3_bind_text(update, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_bind_text(remove, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(remove);
        sqlite3_reset(remove);
        for (const std::vector<Cell>& row : sheet) {
            for (size_t i = 0; i < row.size(); ++i) {
                const int k = static_cast<int>(i) + 1;
                if (row[i].number)
                    sqlite3_bind_double(insert, k, row[i].d);
                else
                    sqlite3_bind_text(insert, k, row[i].s.c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        exec(db, "COMMIT");
        saving += std::chrono::steady_clock::now() - began;
        written = static_cast<int>(sheet.size());
    }
    // What the WAL holds, checkpointed into the database (as closing the database does).
    const auto before = std::chrono::steady_clock::now();
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    const std::chrono::duration<double, std::milli> settle = std::chrono::steady_clock::now() - before;
    state.counters["settle_ms"] = settle.count();
    state.counters["all_in_ms_per_save"] =
        (saving + settle).count() / static_cast<double>(state.iterations());
    state.counters["lines_written"] = written;
    state.counters["recipes"] = kRecipes;
    for (sqlite3_stmt* st : {lines, title, update, remove, insert}) sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_Sqlite_SaveRecipeWithItsCostLines)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace

BENCHMARK_MAIN();
