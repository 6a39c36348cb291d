// The exchange file at the sizes people pass around and beyond: 2,000 and 20,000 recipes with two memos
// and three cost-sheet lines each (each line with its ingredient), some 130 and 1,300 lines per 100
// recipes. Loading a file into the scratch lines (checked, read as people write it, two passes), the
// engine's fixed-width text append over the same file for a side-by-side figure (it checks nothing and
// needs whole CR LF lines), reading the lines into recipes, and incorporating them into empty tables.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <filesystem>

#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"

namespace {

namespace fs = std::filesystem;

struct Data {
    QTemporaryDir dir;
    dbf::Workspace ws;
    fs::path cvl;
    int recipes;

    fs::path file(const schema::TableDef& t) const {
        return dir.filePath(QString::fromStdString(t.fileName(".dbf"))).toStdString();
    }
    explicit Data(int n) : recipes(n) {
        for (const auto& t : schema::tables()) {
            if (t.alias != "RE" && t.alias != "ES" && t.alias != "AL" && t.alias != "MD") continue;
            dbf::createTable(file(t), t.fields);
            auto& a = ws.open(file(t), t.alias, false);
            if (t.hasIndex()) a.createIndex(t.tags);
        }
        dbf::WorkArea& re = *ws.find("RE");
        dbf::WorkArea& es = *ws.find("ES");
        dbf::WorkArea& al = *ws.find("AL");
        for (int i = 1; i <= n; ++i) {
            const std::string code = std::string("R").append(std::to_string(i));
            re.appendBlank();
            re.put("RECODIGO", code);
            // accented, as Spanish recipes are (Windows-1252 bytes): the encoding is told from them
            re.put("RETITULO", "Receta n\xFAmero " + std::to_string(i) +
                                   " con pi\xF1"
                                   "ones");
            re.put("REPLATO", std::to_string(1 + i % 5));
            re.put("REINGRED", std::string("200 g de harina\r\n2 huevos\r\n1 vaso de leche\r\naz\xFA"
                                           "car y sal"));
            re.put("REPREPAR", std::string(300, 'x') + "\r\nServir caliente.");
            re.put("RESELECC", std::string("X"));
            for (int l = 0; l < 3; ++l) {
                es.appendBlank();
                es.put("ESRECETA", code);
                es.put("ESINGRED", std::string("I").append(std::to_string((i * 3 + l) % 5000)));
                es.put("ESINDENOMI", std::string("Ingrediente"));
                es.put("ESCANTIDAD", 0.25);
            }
        }
        for (int k = 0; k < 5000; ++k) {
            al.appendBlank();
            al.put("ALCODIGO", std::string("I").append(std::to_string(k)));
            al.put("ALALIMENTO", "Ingrediente " + std::to_string(k));
        }
        for (dbf::WorkArea* a : {&re, &es, &al}) a->commit();
        cvl = fs::path(dir.path().toStdString()) / "recetas.cvl";
        exchange::exportRecipes(ws, *ws.find("MD"), "Banco de pruebas", cvl);
        emptyTables();
    }
    void emptyTables() {
        for (const char* alias : {"RE", "ES", "AL"}) ws.find(alias)->zap();
    }
};

Data& data(int n) {
    static Data small(2000);
    static Data large(20000);
    return n == 2000 ? small : large;
}

void LoadExchangeFile(benchmark::State& state) {
    Data& d = data(static_cast<int>(state.range(0)));
    dbf::WorkArea& md = *d.ws.find("MD");
    for (auto _ : state) {
        if (!exchange::loadExchangeFile(d.cvl, md).empty()) state.SkipWithError("refused");
        benchmark::DoNotOptimize(md.recCount());
    }
    state.counters["lines"] = md.recCount();
    state.counters["MB"] = static_cast<double>(fs::file_size(d.cvl)) / 1e6;
}

void AppendSdfPeer(benchmark::State& state) {
    Data& d = data(static_cast<int>(state.range(0)));
    dbf::WorkArea& md = *d.ws.find("MD");
    for (auto _ : state) {
        md.zap();
        benchmark::DoNotOptimize(md.appendSdf(d.cvl));
    }
    state.counters["lines"] = md.recCount();
}

void ReadAndIncorporate(benchmark::State& state) {
    Data& d = data(static_cast<int>(state.range(0)));
    dbf::WorkArea& md = *d.ws.find("MD");
    exchange::loadExchangeFile(d.cvl, md);
    exchange::ImportOptions options;
    options.fileName = "recetas.cvl";
    options.today = dbf::Date{2024, 5, 1};
    int recipes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        d.emptyTables();
        state.ResumeTiming();
        recipes = exchange::importRecipes(d.ws, exchange::readExchangeRows(md), options).recipes;
    }
    state.counters["recipes"] = recipes;
}

}  // namespace

BENCHMARK(LoadExchangeFile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendSdfPeer)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndIncorporate)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
