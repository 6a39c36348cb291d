// A grid over 100,000 recipes: opening it (model, key count, first paint) and scrolling from the top to
// the end, with the number of rows read from the table. The grid reads only the blocks it shows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <memory>

#include "dbf/workarea.h"
#include "recipe_table.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"

namespace {

constexpr int kRecipes = 100000;

RecipeTable& data() {
    static RecipeTable d(kRecipes);
    return d;
}

QVector<TableColumn> columns() {
    return {fieldColumn("Receta", "RETITULO"), fieldColumn("Código", "RECODIGO"),
            fieldColumn("Autor", "REAUTOR"), fieldColumn("Precio", "REPRECIO", "@E 999,999.99"),
            fieldColumn("Fecha", "REFECHA")};
}

struct Grid {
    QTableView view;
    std::unique_ptr<TableModel> model;
    Grid() {
        data().area->goTop();
        model = std::make_unique<TableModel>(*data().area, columns());
        view.resize(1000, 600);
        view.setModel(model.get());
        UT_BRWROWCONFIG(&view);
    }
    void paint() { benchmark::DoNotOptimize(view.grab()); }
};

void BM_GridOpenAndFirstPaint(benchmark::State& state) {
    data();
    long rows = 0;
    for (auto _ : state) {
        Grid g;
        g.paint();
        rows = g.model->rowsRead();
    }
    state.counters["rows_read"] = static_cast<double>(rows);
    state.counters["rows"] = kRecipes;
}
BENCHMARK(BM_GridOpenAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_GridScrollToEnd(benchmark::State& state) {
    data();
    long rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Grid g;
        g.paint();
        state.ResumeTiming();
        g.view.scrollToBottom();
        g.paint();
        rows = g.model->rowsRead();
    }
    state.counters["rows_read"] = static_cast<double>(rows);
}
BENCHMARK(BM_GridScrollToEnd)->Unit(benchmark::kMillisecond);

// Page by page from the top to the end, painting each page: what holding Page Down does.
void BM_GridPageThroughAll(benchmark::State& state) {
    data();
    long rows = 0;
    for (auto _ : state) {
        Grid g;
        QScrollBar* bar = g.view.verticalScrollBar();
        g.paint();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            g.paint();
        }
        rows = g.model->rowsRead();
    }
    state.counters["rows_read"] = static_cast<double>(rows);
}
BENCHMARK(BM_GridPageThroughAll)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
