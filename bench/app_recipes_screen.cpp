// The recipe screen over 10,000 and 1,000,000 recipes: opening it (the nineteen tables through the
// program's own opening, grid, panels, tabs, first paint), changing tab, searching (the dialog answered
// at once) and scrolling to the end, with the rows read from the table. The screen must never read the
// whole table to show a page. BM_OpenTablesOnly is the engine's part of the opening.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <map>
#include <memory>

#include "catalogues/tables.h"
#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "recipes/screen.h"
#include "shell/application.h"
#include "shell/datafiles.h"
#include "shell/gridtable.h"
#include "shell/inifile.h"
#include "shell/mainwindow.h"
#include "shell/msg.h"
#include "ui/vmenu.h"

namespace {

// A data folder of n recipes (and empty other tables), made once per size.
struct Collection {
    QTemporaryDir dir;
    int recipes;

    std::filesystem::path file(const schema::TableDef& t) {
        return dir.filePath(QString::fromStdString(t.fileName(".dbf"))).toStdString();
    }
    explicit Collection(int n) : recipes(n) {
        const char* types[] = {"Ensaladas", "Sopas", "Carnes", "Pescados", "Arroces", "Postres", "Huevos"};
        const char* cooking[] = {"Horno", "Plancha", "Cazuela", "Frito", "Crudo"};
        dbf::Workspace ws;
        for (const auto& t : schema::tables()) {
            dbf::createTable(file(t), t.fields);
            auto& a = ws.open(file(t), t.alias, false);
            if (t.name == "RECETAS") {
                for (int i = 1; i <= n; ++i) {
                    a.appendBlank();
                    a.put("RECODIGO", std::string("R").append(std::to_string(i)));
                    a.put("RETITULO", std::string("Receta numero ").append(std::to_string((i * 7919LL) % n)));
                    a.put("REPLATO", std::to_string(1 + i % 5));
                    a.put("RETIPO", types[i % 7]);
                    a.put("RETIPOCOC", cooking[i % 5]);
                    a.put("REEPOCA", double((i % 2) * 1000 + (i % 3 == 0) * 10 + 1));
                    a.put("REAUTOR", std::string("Autor ").append(std::to_string(i % 500)));
                    a.put("REPRECIO", (i % 100000) * 0.37);  // within what the field holds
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
    }
};

QTemporaryDir& home() {
    static QTemporaryDir dir;
    return dir;
}

// The program, installed and started once over the data folder `dbf`, its start-up check over.
TApplication* application(const QString& dbf) {
    static TApplication* app = [&] {
        IniFile ini(home().filePath(QStringLiteral("cocoval.ini")));
        ini.write(QStringLiteral("Config"), QStringLiteral("Version"), TApplication::kVersion);
        ini.write(QStringLiteral("Config"), QStringLiteral("Dbf"), dbf);
        QDir::setCurrent(home().path());
        auto* a = new TApplication(home().path() + "/");
        setOAPP(a);
        a->oWndMain->resize(1200, 800);
        a->oWndMain->show();
        auto* wnd = qobject_cast<TMainWindow*>(a->oWndMain.data());
        while (!wnd->firstDisplayDone()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return a;
    }();
    return app;
}

// The program over the collection of n recipes: its data folder is the collection's.
Collection& data(int n) {
    static std::map<int, std::unique_ptr<Collection>> made;
    auto& c = made[n];
    if (!c) c = std::make_unique<Collection>(n);
    application(c->dir.path() + "/")->cDbfPath = c->dir.path() + "/";
    return *c;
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
    const int n = static_cast<int>(state.range(0));
    data(n);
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
    state.counters["recipes"] = n;
}
BENCHMARK(BM_OpenAndFirstPaint)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The part of the opening that is the nineteen tables' own (their index files read and checked).
void BM_OpenTablesOnly(benchmark::State& state) {
    data(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!DB_OPENALL()) state.SkipWithError("the tables did not open");
        state.PauseTiming();
        closeAllTables();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTablesOnly)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Tabs 1 to 11 in turn, each painted.
void BM_TabChange(benchmark::State& state) {
    data(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_TabChange)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// REBUSCA with the dialog answered as soon as it is up, on tab 3 (swapped to order 12 and back).
void BM_Search(benchmark::State& state) {
    data(static_cast<int>(state.range(0)));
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
BENCHMARK(BM_Search)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ScrollToEnd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    data(n);
    long rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recipes::RecipeScreen* s = openScreen();
        paint(s);
        state.ResumeTiming();
        s->grid()->scrollToBottom();
        s->grid()->setCurrentIndex(s->grid()->model()->index(n - 1, 8));
        paint(s);
        rows = s->model()->rowsRead();
        state.PauseTiming();
        closeScreen();
        state.ResumeTiming();
    }
    state.counters["rows_read"] = static_cast<double>(rows);
}
BENCHMARK(BM_ScrollToEnd)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    msg::setTestMode(true);  // nothing may stop the measure with a dialog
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
