// "Enviar a Excel" of the recipe list at the sizes collections reach: the grid over a table of
// 1,100,000 recipes written as an .xlsx sheet of 100,000 rows and of the format's whole 1,048,576 rows
// (the rest is cut with a message), with the file's size and the process's peak memory. Beside it,
// the same grid walked and written as tab-separated text: the floor of reading and formatting the
// cells, with no spreadsheet format at all.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTextStream>

#include "dbf/workarea.h"
#include "recipe_table.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"
#include "shell/msg.h"
#include "shell/xlsexport.h"

namespace {

constexpr int kRecipes = 1100000;

RecipeTable& data() {
    static RecipeTable d(kRecipes);
    return d;
}

struct Grid {
    QTableView view;
    std::unique_ptr<TableModel> model;
    Grid() {
        data().area->goTop();
        model = std::make_unique<TableModel>(
            *data().area,
            QVector<TableColumn>{fieldColumn("Receta", "RETITULO"), fieldColumn("Código", "RECODIGO"),
                                 fieldColumn("Autor", "REAUTOR"),
                                 fieldColumn("Precio", "REPRECIO", "@E 999,999.99"),
                                 fieldColumn("Fecha", "REFECHA"), fieldColumn("Express", "REEXPRES")});
        view.setModel(model.get());
        UT_BRWROWCONFIG(&view);
    }
};

double peakMegabytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Sheets of range(0) rows, the header's included.
void BM_ExportSheet(benchmark::State& state) {
    data();
    const int rows = static_cast<int>(state.range(0));
    const QString path = data().dir.filePath("Recetas.xlsx");
    Grid g;
    for (auto _ : state) {
        QString error;
        if (!writeGridSheet(&g.view, path, &error, rows)) state.SkipWithError(error.toStdString().c_str());
    }
    msg::takeMessages();  // the cut beyond the sheet's rows
    state.counters["rows"] = rows;
    state.counters["file_MB"] = QFileInfo(path).size() / 1048576.0;
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportSheet)->Arg(100000)->Arg(1048576)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same cells read from the grid's model and written as tab-separated text.
void BM_WalkAsText(benchmark::State& state) {
    data();
    const int rows = static_cast<int>(state.range(0)) - 1;
    const QString path = data().dir.filePath("Recetas.txt");
    Grid g;
    QAbstractItemModel* m = g.view.model();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QTextStream out(&file);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < m->columnCount(); ++c) {
                if (c) out << '\t';
                out << m->index(r, c).data(grid::ValueRole).toString();
            }
            out << '\n';
        }
    }
    state.counters["rows"] = rows;
    state.counters["file_MB"] = QFileInfo(path).size() / 1048576.0;
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkAsText)->Arg(100000)->Arg(1048576)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    msg::setTestMode(true);  // the cut's message is kept, not shown
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
