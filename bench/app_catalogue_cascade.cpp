// What a catalogue change costs over 100,000 recipes (the recipe table with all its tags): an author's
// rename carried into the 200 recipes that name it (one walk of the table, then the writes), the walk
// alone when no recipe names the author, and the list of uses of one author found through its order.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "catalogues/authors.h"
#include "catalogues/cascade.h"
#include "catalogues/rules.h"
#include "datastore/schema.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"

namespace {

// The recipe table holds 100,000 rows; their authors cycle through 500 names, so each author is
// named by exactly 200 recipes.
constexpr int kRecipes = 100000;
constexpr int kAuthors = 500;

// For example, authorName(7) gives "Autor de recetas 7", used by recipes 7, 507, …, 99507.
std::string authorName(int n) {
    return "Autor de recetas " + std::to_string(n);
}

// Builds the indexed recipe table once in a temporary folder and keeps the workspace open over it
// for every benchmark.
struct Data {
    QTemporaryDir dir;
    dbf::Workspace ws;
    Data() {
        const schema::TableDef* t = schema::find("RECETAS");
        const std::filesystem::path table = dir.filePath("recetas.dbf").toStdString();
        dbf::createTable(table, t->fields);
        auto& a = ws.open(table, "RE", false);
        for (int i = 1; i <= kRecipes; ++i) {
            a.appendBlank();
            // The codes run "R1" to "R100000"; the titles are scattered by the multiplier 7919.
            a.put("RECODIGO", std::to_string(i).insert(0, 1, 'R'));
            a.put("RETITULO", "Receta numero " + std::to_string((i * 7919) % kRecipes));
            a.put("REAUTOR", authorName(i % kAuthors));
            a.put("REEMAIL", std::string("autor@correo.es"));
            a.put("REPAIS", std::string("España"));
        }
        // The rows are committed before the index is built over them, and the table is reopened
        // afterwards with the open's default last argument.
        a.commit();
        a.createIndex(t->tags);
        ws.closeAll();
        ws.open(table, "RE");
    }
};

// Built on the first call only, so all three benchmarks share one table and its changes.
Data& data() {
    static Data d;
    return d;
}

// Email and country match what every recipe stores, so only the name differs between the old and
// new rows.
catalogue::Row author(const std::string& name) {
    catalogue::Row r;
    r.set("AUNOMBRE", name);
    r.set("AUEMAIL", std::string("autor@correo.es"));
    r.set("AUPAIS", std::string("España"));
    return r;
}

void BM_RenameAuthorInRecipes(benchmark::State& state) {
    Data& d = data();
    const std::string a = authorName(7), b = "Otro nombre de autor";
    // The rename alternates direction so that each iteration finds the 200 rows the previous one
    // wrote.
    bool forth = true;
    size_t writes = 0;
    for (auto _ : state) {
        catalogue::Cascade c(d.ws);
        catalogue::authorChangeCascade(c, author(forth ? a : b), author(forth ? b : a));
        c.apply();
        writes = c.size();
        forth = !forth;
    }
    state.counters["recipes"] = kRecipes;
    state.counters["rewritten"] = static_cast<double>(writes);
}
BENCHMARK(BM_RenameAuthorInRecipes)->Unit(benchmark::kMillisecond);

void BM_RenameUnusedAuthor(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) {
        catalogue::Cascade c(d.ws);
        // No recipe names "Nadie", so this measures the walk with no writes.
        catalogue::authorChangeCascade(c, author("Nadie"), author("Nadie mas"));
        c.apply();
        benchmark::DoNotOptimize(c.size());
    }
    state.counters["recipes"] = kRecipes;
}
BENCHMARK(BM_RenameUnusedAuthor)->Unit(benchmark::kMillisecond);

void BM_UsesOfOneAuthor(benchmark::State& state) {
    Data& d = data();
    dbf::WorkArea& re = *d.ws.find("RE");
    std::string key = authorName(123);
    // The seek key is the name padded with blanks to 50 characters and upper-cased by the
    // Windows-1252 helper.
    key.resize(50, ' ');
    key = dbf::upper1252(key);
    int found = 0;
    for (auto _ : state) {
        found = 0;
        re.setOrder(7u);
        // Counts the rows from the seek until the author differs, 200 for author 123.
        if (re.seek(key))
            for (; !re.eof() && catalogue::sameName(re.getString("REAUTOR"), authorName(123)); re.skip())
                ++found;
    }
    state.counters["rows"] = found;
}
BENCHMARK(BM_UsesOfOneAuthor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
