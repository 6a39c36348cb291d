// What the menus cost over a large collection: 20,000 recipes with 10 cost-sheet lines each (200,000
// lines over 2,000 ingredients) and 500 event menus of 20 rows (10,000 rows). The shopping list of a
// menu of 20 recipes and of a weekly menu of 300, the editor's loading of a menu's list, and the save
// that replaces a menu's 20 rows.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <string>

#include "catalogues/rules.h"
#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "menus/rules.h"

namespace {

// With these sizes the recipe cost sheets hold 20,000 × 10 = 200,000 lines and the event menus 500
// × 20 = 10,000 rows.
constexpr int kRecipes = 20000;
constexpr int kLinesEach = 10;
constexpr int kIngredients = 2000;
constexpr int kMenus = 500;
constexpr int kRowsEach = 20;
constexpr int kWeeklyRows = 300;

// The result is the prefix followed by the decimal number, so ("R", 42) gives "R42". The 48-byte
// buffer bounds it, and snprintf truncates anything longer.
std::string prefixed(const char* prefix, int n) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

// Rows are filled by alias below, so any table whose alias matches no branch is created empty and
// only gets its index.
const char* const kTables[] = {"RECETAS", "ESCANDA",  "TEMPESC", "ALIMENTO",
                               "MENUS",   "RECEMENU", "MENUSEM", "REMESEM"};

// Every table is first created, filled, committed, indexed and closed in the temporary folder. The
// second loop then reopens them all in the workspace that the benchmarks query.
struct Data {
    QTemporaryDir dir;
    dbf::Workspace ws;
    Data() {
        for (const char* name : kTables) {
            const schema::TableDef* t = schema::find(name);
            const std::filesystem::path table =
                dir.filePath(QString::fromStdString(t->fileName(".dbf"))).toStdString();
            dbf::createTable(table, t->fields);
            dbf::WorkArea& a = ws.open(table, t->alias, false);
            if (t->alias == "RE") {
                for (int i = 0; i < kRecipes; ++i) {
                    a.appendBlank();
                    a.put("RECODIGO", prefixed("R", i));
                    // 7919 shares no factor with 20,000, so the titles are a permutation of the
                    // codes, and title order differs from code order. For example, i = 3 gives
                    // 23,757 % 20,000 = 3,757, so "Receta 3757".
                    a.put("RETITULO", prefixed("Receta ", (i * 7919) % kRecipes));
                    a.put("REPLATO", std::string("2"));
                    a.put("RECOMESC", 4.0);
                }
            } else if (t->alias == "ES") {
                for (int line = 0; line < kRecipes * kLinesEach; ++line) {
                    a.appendBlank();
                    a.put("ESRECETA", prefixed("R", line / kLinesEach));
                    a.put("ESINGRED", prefixed("I", (line * 31) % kIngredients));
                    a.put("ESINDENOMI", prefixed("INGREDIENTE ", (line * 31) % kIngredients));
                    a.put("ESCANTIDAD", 0.25);
                    a.put("ESPRECIO", 1.10);
                    a.put("ESCANFIJA", line % 7 == 0);
                }
            } else if (t->alias == "ME") {
                for (int m = 0; m < kMenus; ++m) {
                    a.appendBlank();
                    a.put("MECODIGO", prefixed("M", m));
                    a.put("MECOMENS", 10.0);
                }
            } else if (t->alias == "RM") {
                for (int row = 0; row < kMenus * kRowsEach; ++row) {
                    a.appendBlank();
                    // Menu M250 owns rows 5,000 to 5,019. Its first recipe is (5,000 × 13) %
                    // 20,000 = 5,000, so R5000, and each following row steps 13 codes further.
                    a.put("RMMECODIGO", prefixed("M", row / kRowsEach));
                    a.put("RMRECODIGO", prefixed("R", (row * 13) % kRecipes));
                    a.put("RMCOMENSAL", 10.0);
                }
            } else if (t->alias == "MS") {
                // The weekly menu is one header, SEMANA, with 300 rows. Day cycles 1 to 7 and meal
                // cycles 1 to 5.
                a.appendBlank();
                a.put("MSCODIGO", std::string("SEMANA"));
            } else if (t->alias == "RS") {
                for (int row = 0; row < kWeeklyRows; ++row) {
                    a.appendBlank();
                    a.put("RSMSCODIGO", std::string("SEMANA"));
                    a.put("RSRECODIGO", prefixed("R", (row * 17) % kRecipes));
                    a.put("RSCOMENSAL", 25.0);
                    a.put("RSDIA", double(row % 7 + 1));
                    a.put("RSCOMIDA", double(row % 5 + 1));
                }
            }
            // The rows are committed before the index is built. Tables with no tags are left
            // unindexed.
            a.commit();
            if (!t->tags.empty()) a.createIndex(t->tags);
            ws.closeAll();
        }
        for (const char* name : kTables) {
            const schema::TableDef* t = schema::find(name);
            ws.open(dir.filePath(QString::fromStdString(t->fileName(".dbf"))).toStdString(), t->alias);
        }
    }
};

// The function-local static builds the collection once, on the first benchmark that runs. Every
// benchmark then shares the same workspace, including what earlier saves wrote to it.
Data& data() {
    static Data d;
    return d;
}

void BM_ShoppingListOfAnEventMenu(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(menus::buildList(d.ws, menus::MenuKind::Event, "M250"));
    // The counter is read after the loop, so it reports the TS keys left by the last build. find
    // must return a work area here.
    state.counters["lines"] = double(d.ws.find("TS")->keyCount());
}
BENCHMARK(BM_ShoppingListOfAnEventMenu)->Unit(benchmark::kMillisecond);

void BM_ShoppingListOfAWeeklyMenu(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(menus::buildList(d.ws, menus::MenuKind::Weekly, "SEMANA"));
    state.counters["lines"] = double(d.ws.find("TS")->keyCount());
}
BENCHMARK(BM_ShoppingListOfAWeeklyMenu)->Unit(benchmark::kMillisecond);

void BM_TimeListOfAWeeklyMenu(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            menus::buildList(d.ws, menus::MenuKind::Weekly, "SEMANA", menus::ListKind::ByTime));
    state.counters["lines"] = double(d.ws.find("TS")->keyCount());
}
BENCHMARK(BM_TimeListOfAWeeklyMenu)->Unit(benchmark::kMillisecond);

void BM_LoadAMenusList(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(menus::loadMenu(d.ws, menus::MenuKind::Event, "M100", {}));
}
BENCHMARK(BM_LoadAMenusList)->Unit(benchmark::kMillisecond);

void BM_SaveAMenuWithItsRows(benchmark::State& state) {
    Data& d = data();
    // The list is loaded once, outside the loop, so every iteration saves the same 20 rows.
    const menus::MenuList list = menus::loadMenu(d.ws, menus::MenuKind::Event, "M300", {});
    dbf::WorkArea& me = *d.ws.find("ME");
    me.setOrder(1u);
    // The seek key is padded with spaces to ten characters; "M300" alone is not passed. Order 1 is
    // set first so the seek runs on that order.
    me.seek(std::string("M300      "));
    const uint32_t target = me.recNo();
    catalogue::Row header = catalogue::readRow(me, menus::menuFields(menus::MenuKind::Event));
    // Each iteration uses kModify on the same record number, replacing the header and its rows
    // rather than adding new ones.
    for (auto _ : state)
        menus::saveMenu(d.ws, menus::MenuKind::Event, catalogue::kModify, target, "M300", header, list);
    state.counters["rows"] = double(list.count());
}
BENCHMARK(BM_SaveAMenuWithItsRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
