// What saving an ingredient costs when the cost sheets hold 100,000 lines of 2,000 ingredients (50
// lines each): the save that reprices the ingredient's lines, found through the code order of the stored
// and scratch lines, against the same repricing done by walking every line; and the price-and-stock
// dialog's read of all ingredients and its write-back of ten changed rows.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <string>

#include "catalogues/cascade.h"
#include "catalogues/rules.h"
#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "ingredients/rules.h"

namespace {

constexpr int kIngredients = 2000;
constexpr int kLinesEach = 50;

std::string prefixed(const char* prefix, int n) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%d", prefix, n);
    return text;
}

std::string code(int n) {
    return prefixed("C", n);
}

struct Data {
    QTemporaryDir dir;
    dbf::Workspace ws;
    Data() {
        for (const char* name : {"ALIMENTO", "ESCANDA", "TEMPESC", "UBICACI", "ACCION"}) {
            const schema::TableDef* t = schema::find(name);
            const std::filesystem::path table =
                dir.filePath(QString::fromStdString(t->fileName(".dbf"))).toStdString();
            dbf::createTable(table, t->fields);
            dbf::WorkArea& a = ws.open(table, t->alias, false);
            if (t->alias == "AL") {
                for (int i = 1; i <= kIngredients; ++i) {
                    a.appendBlank();
                    a.put("ALCODIGO", code(i));
                    a.put("ALALIMENTO", prefixed("Ingrediente ", (i * 7919) % kIngredients));
                    a.put("ALPRECIO", 2.0);
                    a.put("ALKCAL", 100.0);
                }
            } else if (t->alias == "ES") {
                for (int line = 0; line < kIngredients * kLinesEach; ++line) {
                    a.appendBlank();
                    a.put("ESRECETA", prefixed("R", line / 20));
                    a.put("ESINGRED", code(line % kIngredients + 1));
                    a.put("ESCANTIDAD", 0.25);
                }
            } else if (t->alias == "TS") {
                for (int line = 0; line < 30; ++line) {
                    a.appendBlank();
                    a.put("ESINGRED", code(line + 1));
                    a.put("ESCANTIDAD", 1.0);
                }
            }
            a.commit();
            a.createIndex(t->tags);
            ws.closeAll();
        }
        for (const char* name : {"ALIMENTO", "ESCANDA", "TEMPESC", "UBICACI", "ACCION"}) {
            const schema::TableDef* t = schema::find(name);
            ws.open(dir.filePath(QString::fromStdString(t->fileName(".dbf"))).toStdString(), t->alias);
        }
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_SaveRepricesTheIngredientsLines(benchmark::State& state) {
    Data& d = data();
    const uint32_t target = 777;
    d.ws.find("AL")->goTo(target);
    catalogue::Row edited = catalogue::readRow(*d.ws.find("AL"), ingredients::ingredientFields());
    double price = 2;
    size_t writes = 0;
    for (auto _ : state) {
        price = price == 2 ? 3 : 2;
        edited.set("ALPRECIO", price);
        ingredients::AllOrNothing plan(d.ws);
        ingredients::planIngredientSave(plan, d.ws, catalogue::kModify, target, edited);
        plan.apply();
        writes = plan.size();
    }
    state.counters["lines"] = kIngredients * kLinesEach;
    state.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_SaveRepricesTheIngredientsLines)->Unit(benchmark::kMillisecond);

// The same repricing of the stored lines found by a walk of the whole table.
void BM_RepriceByWalkingEveryLine(benchmark::State& state) {
    Data& d = data();
    const std::string c = code(777);
    double price = 2;
    size_t writes = 0;
    for (auto _ : state) {
        price = price == 2 ? 3 : 2;
        catalogue::Cascade cascade(d.ws);
        cascade.rewrite("ES", [&](dbf::WorkArea& es) {
            catalogue::FieldValues out;
            if (catalogue::sameName(es.getString("ESINGRED"), c))
                out.emplace_back("ESPRECIO", es.getNumber("ESCANTIDAD") * price);
            return out;
        });
        cascade.apply();
        writes = cascade.size();
    }
    state.counters["lines"] = kIngredients * kLinesEach;
    state.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_RepriceByWalkingEveryLine)->Unit(benchmark::kMillisecond);

void BM_PriceAndStockReadAndWriteBack(benchmark::State& state) {
    Data& d = data();
    dbf::WorkArea& al = *d.ws.find("AL");
    al.setOrder(1u);
    double stock = 1;
    for (auto _ : state) {
        std::vector<ingredients::StockRow> rows = ingredients::readStock(al);
        stock = stock == 1 ? 2 : 1;
        for (size_t i = 0; i < 10; ++i) rows[i * 150].stock = stock;
        ingredients::writeStock(d.ws, rows);
    }
    state.counters["ingredients"] = kIngredients;
}
BENCHMARK(BM_PriceAndStockReadAndWriteBack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
