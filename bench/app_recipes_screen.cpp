// The recipe screen over 100,000 recipes: opening it (tables, grid, panels, tabs, first paint), changing
// tab, searching (the dialog answered at once) and scrolling to the end, with the rows read from the
// table. The screen must never read the whole table to show a page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>

#include "catalogues/tables.h"
#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "recipes/screen.h"
#include "shell/application.h"
#include "shell/gridtable.h"
#include "shell/msg.h"
#include "ui/vmenu.h"

namespace {

constexpr int kRecipes = 100000;

struct Data {
    QTemporaryDir dir;
    QTemporaryDir home;
    dbf::Workspace ws;
    TApplication* app = nullptr;

    std::filesystem::path file(const schema::TableDef& t) {
        return dir.filePath(QString::fromStdString(t.fileName(".dbf"))).toStdString();
    }
    Data() {
        const char* types[] = {"Ensaladas", "Sopas", "Carnes", "Pescados", "Arroces", "Postres", "Huevos"};
        const char* cooking[] = {"Horno", "Plancha", "Cazuela", "Frito", "Crudo"};
        for (const auto& t : schema::tables()) {
            dbf::createTable(file(t), t.fields);
            auto& a = ws.open(file(t), t.alias, false);
            if (t.name == "RECETAS") {
                for (int i = 1; i <= kRecipes; ++i) {
                    a.appendBlank();
                    a.put("RECODIGO", std::string("R").append(std::to_string(i)));
                    a.put("RETITULO",
                          std::string("Receta numero ").append(std::to_string((i * 7919) % kRecipes)));
                    a.put("REPLATO", std::to_string(1 + i % 5));
                    a.put("RETIPO", types[i % 7]);
                    a.put("RETIPOCOC", cooking[i % 5]);
                    a.put("REEPOCA", double((i % 2) * 1000 + (i % 3 == 0) * 10 + 1));
                    a.put("REAUTOR", std::string("Autor ").append(std::to_string(i % 500)));
                    a.put("REPRECIO", i * 0.37);
                    a.put("REVAORDEN", double(1 + i % 5));
                    a.put("REVALORAC", std::string("Valoracion ").append(std::to_string(1 + i % 5)));
                    a.put("RESELECC", std::string(i % 50 == 0 ? "X" : " "));
                    a.put("REFCHINCO", dbf::Date{2015, 1 + i % 12, 1 + i % 28});
                }
                a.commit();
            }
            if (t.hasIndex()) a.createIndex(t.tags);
            ws.closeAll();
        }
        app = new TApplication(home.path() + "/");
        app->oWndMain->resize(1200, 800);
        app->oWndMain->show();
        setOAPP(app);
        catalogue::setTableAccess({[this]() -> dbf::Workspace& { return ws; },
                                   [this] {
                                       for (const auto& name : schema::openAllOrder()) {
                                           const auto* t = schema::find(name);
                                           ws.open(file(*t), t->alias);
                                       }
                                       return true;
                                   },
                                   [this] { ws.closeAll(); }});
    }
};

Data& data() {
    static Data d;
    return d;
}

void paint(recipes::RecipeScreen* s) {
    benchmark::DoNotOptimize(s->window()->grab());
}

void closeScreen() {
    if (TApplication* app = OAPP(); app && app->oDlg) app->oDlg->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

recipes::RecipeScreen* openScreen() {
    RECETAS();
    return recipes::RecipeScreen::current();
}

void BM_OpenAndFirstPaint(benchmark::State& state) {
    data();
    long rows = 0;
    for (auto _ : state) {
        recipes::RecipeScreen* s = openScreen();
        paint(s);
        rows = s->model()->rowsRead();
        state.PauseTiming();
        closeScreen();
        state.ResumeTiming();
    }
    state.counters["rows_read"] = static_cast<double>(rows);
    state.counters["recipes"] = kRecipes;
}
BENCHMARK(BM_OpenAndFirstPaint)->Unit(benchmark::kMillisecond);

// The part of the opening that is the nineteen tables' own (their index files read and checked).
void BM_OpenTablesOnly(benchmark::State& state) {
    data();
    for (auto _ : state) {
        catalogue::tableAccess().openAll();
        state.PauseTiming();
        catalogue::tableAccess().closeAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTablesOnly)->Unit(benchmark::kMillisecond);

// Tabs 1 to 11 in turn, each painted.
void BM_TabChange(benchmark::State& state) {
    data();
    recipes::RecipeScreen* s = openScreen();
    paint(s);
    int tab = 1;
    for (auto _ : state) {
        tab = tab % 11 + 1;
        s->chooseTab(tab);
        paint(s);
    }
    state.counters["rows_read"] = static_cast<double>(s->model()->rowsRead()) / double(state.iterations());
    closeScreen();
}
BENCHMARK(BM_TabChange)->Unit(benchmark::kMillisecond);

// REBUSCA with the dialog answered as soon as it is up, on tab 3 (swapped to order 12 and back).
void BM_Search(benchmark::State& state) {
    data();
    msg::setTestMode(true);
    recipes::RecipeScreen* s = openScreen();
    s->chooseTab(3);
    paint(s);
    const char* texts[] = {"SOPAS", "PESCADOS", "ARROCES", "HUEVOS", "CARNES"};
    int i = 0;
    for (auto _ : state) {
        const QString text = texts[i++ % 5];
        QTimer::singleShot(0, [text] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                d->findChild<QLineEdit*>("101")->setText(text);
                d->accept();
            }
        });
        REBUSCA(s->grid(), QChar(), s->counter(), s->window());
        paint(s);
    }
    closeScreen();
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

void BM_ScrollToEnd(benchmark::State& state) {
    data();
    long rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recipes::RecipeScreen* s = openScreen();
        paint(s);
        state.ResumeTiming();
        s->grid()->scrollToBottom();
        s->grid()->setCurrentIndex(s->grid()->model()->index(kRecipes - 1, 8));
        paint(s);
        rows = s->model()->rowsRead();
        state.PauseTiming();
        closeScreen();
        state.ResumeTiming();
    }
    state.counters["rows_read"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (TApplication* a = OAPP()) {
        closeScreen();
        setOAPP(nullptr);
        delete a;
    }
    return 0;
}
