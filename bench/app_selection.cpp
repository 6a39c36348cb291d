// The selection passes over 100,000 recipes (with two memos each and 200,000 cost-sheet lines): the
// assistant's pass with filters only, a search in the title, a search in every field, an empty text
// that selects everything, deselecting all, the duplicate finder, and deleting 1% of the recipes.
// Each pass walks the table once and commits once; the engine keeps the keys of the selected
// recipes' order (RE11) current as it writes, and `selected` reports that order's count after it.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <filesystem>
#include <vector>

#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "recipes/selection.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecipes = 100000;

struct Data {
    QTemporaryDir pristine;
    QTemporaryDir dir;
    dbf::Workspace ws;

    static fs::path file(const QTemporaryDir& d, const schema::TableDef& t) {
        return d.filePath(QString::fromStdString(t.fileName(".dbf"))).toStdString();
    }
    Data() {
        const char* types[] = {"Ensaladas", "Sopas", "Carnes", "Pescados", "Arroces", "Postres", "Huevos"};
        const char* words[] = {"harina", "huevos", "pan rallado", "leche", "ajo", "perejil", "aceite", "sal"};
        for (const auto& t : schema::tables()) {
            dbf::createTable(file(pristine, t), t.fields);
            auto& a = ws.open(file(pristine, t), t.alias, false);
            if (t.name == "RECETAS") {
                for (int i = 1; i <= kRecipes; ++i) {
                    a.appendBlank();
                    // Every 500th title and code repeat the one before: 200 duplicates.
                    const int n = i % 500 == 0 ? i - 1 : i;
                    a.put("RECODIGO", std::string("R").append(std::to_string(n)));
                    a.put("RETITULO",
                          std::string("Receta numero ").append(std::to_string((n * 7919) % kRecipes)));
                    a.put("REPLATO", std::to_string(1 + i % 5));
                    a.put("RETIPO", types[i % 7]);
                    a.put("REAUTOR", std::string("Autor ").append(std::to_string(i % 500)));
                    a.put("REINCORP", double(1 + i % 2));
                    a.put("REFCHINCO", dbf::Date{2015 + i % 10, 1 + i % 12, 1 + i % 28});
                    a.put("REDIETAS", std::string(i % 3 ? "Vegana; Sin gluten; " : "Sin lactosa; "));
                    a.put("REINGRED", std::string(words[i % 8]) + "\r\n" + words[(i + 3) % 8] + "\r\n" +
                                          words[(i + 5) % 8]);
                    a.put("REPREPAR", std::string("Mezclar todo y cocinar a fuego lento durante ") +
                                          std::to_string(i % 60) + " minutos.");
                    a.put("RESELECC", std::string(i % 100 == 0 ? "X" : " "));
                }
                a.commit();
            }
            if (t.name == "ESCANDA") {
                for (int i = 1; i <= 2 * kRecipes; ++i) {
                    a.appendBlank();
                    a.put("ESRECETA", std::string("R").append(std::to_string(1 + i % kRecipes)));
                    a.put("ESINDENOMI", std::string(words[i % 8]));
                }
                a.commit();
            }
            if (t.hasIndex()) a.createIndex(t.tags);
            ws.closeAll();
        }
        reset();
    }
    // The tables as they were made, open again.
    void reset() {
        ws.closeAll();
        for (const auto& entry : fs::directory_iterator(pristine.path().toStdString()))
            fs::copy_file(entry.path(), fs::path(dir.path().toStdString()) / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        for (const auto& name : schema::openAllOrder()) {
            const auto* t = schema::find(name);
            ws.open(file(dir, *t), t->alias);
        }
    }
    dbf::WorkArea& re() { return *ws.find("RE"); }
    double selected() {
        dbf::WorkArea& a = re();
        const unsigned order = a.order();
        a.setOrder("RE11");
        const double n = a.keyCount();
        a.setOrder(order);
        return n;
    }
};

Data& data() {
    static Data d;
    return d;
}

void runPass(benchmark::State& state, const recipes::SelectionCriteria& c) {
    Data& d = data();
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recipes::deselectAll(d.re());
        state.ResumeTiming();
        count = recipes::selectionPass(d.ws, c);
    }
    state.counters["matched"] = count;
    state.counters["selected"] = d.selected();
    state.counters["recipes"] = kRecipes;
}

void BM_PassFiltersOnly(benchmark::State& state) {
    recipes::SelectionCriteria c;
    c.category = 2;
    c.dishType = "SOPAS";
    c.diets = {"Vegana"};
    c.origin = 2;
    runPass(state, c);
}
BENCHMARK(BM_PassFiltersOnly)->Unit(benchmark::kMillisecond);

void BM_PassTitleWords(benchmark::State& state) {
    recipes::SelectionCriteria c;
    c.text = "<NUMERO 123>";
    c.inTitle = true;
    runPass(state, c);
}
BENCHMARK(BM_PassTitleWords)->Unit(benchmark::kMillisecond);

// Every field: both memos read for every recipe, and the cost-sheet lines.
void BM_PassEveryFieldAllTerms(benchmark::State& state) {
    recipes::SelectionCriteria c;
    c.text = "+PAN +AJO +MINUTOS";
    c.kind = recipes::kAllTerms;
    c.inTitle = c.inIngredients = c.inPreparation = c.inCostSheet = true;
    runPass(state, c);
}
BENCHMARK(BM_PassEveryFieldAllTerms)->Unit(benchmark::kMillisecond);

// The heaviest writing: every recipe's flag set, every key added to RE11.
void BM_PassSelectsEverything(benchmark::State& state) {
    runPass(state, recipes::SelectionCriteria{});
}
BENCHMARK(BM_PassSelectsEverything)->Unit(benchmark::kMillisecond);

void BM_DeselectAllOfEverything(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        state.PauseTiming();
        recipes::selectionPass(d.ws, recipes::SelectionCriteria{});
        state.ResumeTiming();
        recipes::deselectAll(d.re());
    }
    state.counters["selected"] = d.selected();
}
BENCHMARK(BM_DeselectAllOfEverything)->Unit(benchmark::kMillisecond);

void BM_Duplicates(benchmark::State& state) {
    Data& d = data();
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recipes::deselectAll(d.re());
        state.ResumeTiming();
        count = recipes::selectDuplicates(d.re());
    }
    state.counters["duplicates"] = count;
    state.counters["selected"] = d.selected();
}
BENCHMARK(BM_Duplicates)->Unit(benchmark::kMillisecond);

// The selected recipes (1,000 made selected, or the first 10 of them) with their cost-sheet lines and
// counters, then one pack of ES (200,000 lines) and RE: the difference is the cost per recipe.
void BM_DeleteSelected(benchmark::State& state) {
    Data& d = data();
    int deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        if (state.range(0) < 1000) {
            dbf::WorkArea& re = d.re();
            re.setOrder("RE11");
            std::vector<uint32_t> keep;
            for (re.goTop(); !re.eof() && keep.size() < static_cast<size_t>(state.range(0)); re.skip())
                keep.push_back(re.recNo());
            recipes::deselectAll(re);
            for (uint32_t r : keep) {
                re.goTo(r);
                recipes::selectCurrent(re);
            }
        }
        state.ResumeTiming();
        deleted = recipes::deleteSelected(d.ws).deleted;
    }
    state.counters["deleted"] = deleted;
    state.counters["left"] = d.re().recCount();
}
BENCHMARK(BM_DeleteSelected)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
