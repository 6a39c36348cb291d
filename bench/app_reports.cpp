// Reports over 1,000 and 20,000 authors: laying the pages out (recorded once), writing them as a PDF
// file, and drawing one page for the preview at screen size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <memory>

#include "dbf/workarea.h"
#include "reports/informe.h"
#include "reports/report.h"
#include "shell/codec.h"

namespace {

// A temporary table of authors with `rows` rows; the workspace stays open for the table's life and
// `area` points at its only work area.
struct Table {
    QTemporaryDir dir;
    dbf::Workspace ws;
    dbf::WorkArea* area = nullptr;
    explicit Table(int rows) {
        const std::filesystem::path table = dir.filePath("autores.dbf").toStdString();
        dbf::createTable(table, {{"AUNOMBRE", dbf::FieldType::Character, 50, 0},
                                 {"AUPAIS", dbf::FieldType::Character, 30, 0},
                                 {"AURECETAS", dbf::FieldType::Numeric, 5, 0}});
        auto& a = ws.open(table, "AU", false);
        for (int i = 1; i <= rows; ++i) {
            a.appendBlank();
            a.put("AUNOMBRE", "Autor numero " + std::to_string(i));
            // Country changes every 50 rows by integer division: rows 1 to 49 get "Pais 0", 50 to
            // 99 "Pais 1", so with 1,000 rows there are 21 countries.
            a.put("AUPAIS", "Pais " + std::to_string(i / 50));  // groups of 50
            // Recipe counts run 0 to 39, within the field's five digits.
            a.put("AURECETAS", double(i % 40));
        }
        a.commit();
        area = &a;
    }
};

// One table per row count, made on first use and kept for the whole run; the unique_ptr keeps its
// address fixed, so `area` stays valid across benchmarks.
Table& table(int rows) {
    static std::map<int, std::unique_ptr<Table>> tables;
    auto& t = tables[rows];
    if (!t) t = std::make_unique<Table>(rows);
    return *t;
}

// The authors' list as the report dialog builds it, grouped by country, run to its recorded pages.
std::shared_ptr<reports::PageDevice> run(dbf::WorkArea& a) {
    // The footer is built before the report exists, so it reads the page number through this
    // shared slot, which holds null until RptEnd's report is stored in it; until then the footer
    // shows page 0.
    auto current = std::make_shared<TReport*>(nullptr);
    ReportArgs args;
    args.aTitle = {[] { return QStringLiteral(" "); }, [] { return QStringLiteral("Autores"); }};
    args.aHead = reports::standardHeader();
    args.aFoot = reports::standardFooter([current] { return *current ? (*current)->nPage : 0; });
    args.lScreen = true;
    RptBegin(args);
    // A column given a picture is also totalled; of the three columns, only "Recetas" has one.
    auto column = [](const char* title, DataBlock data, int size, QString picture = {}) {
        ColumnArgs c;
        c.aTitle = {[title] { return QString::fromLatin1(title); }};
        c.aData = {std::move(data)};
        c.nSize = size;
        if (!picture.isEmpty()) {
            c.aPicture = {picture};
            c.lTotal = true;
        }
        RptAddColumn(c);
    };
    column(
        "Autor", [&a]() -> QVariant { return codec::fromAnsi(a.getString("AUNOMBRE")); }, 40);
    column(
        "Pais", [&a]() -> QVariant { return codec::fromAnsi(a.getString("AUPAIS")); }, 20);
    column(
        "Recetas", [&a]() -> QVariant { return a.getNumber("AURECETAS"); }, 10, QStringLiteral("@E 99,999"));
    // Rows are grouped by country, with a header line at each change of group.
    GroupArgs g;
    g.bGroup = [&a]() -> QVariant { return codec::fromAnsi(a.getString("AUPAIS")); };
    g.bHeader = [&a] { return QStringLiteral("Pais: ") + codec::fromAnsi(a.getString("AUPAIS")); };
    RptAddGroup(g);
    std::unique_ptr<TReport> r = RptEnd();
    *current = r.get();
    r->oArea = &a;
    std::shared_ptr<reports::PageDevice> device;
    // `device` is whatever bPreview receives; if Activate never calls it, run returns an empty
    // pointer.
    r->bPreview = [&device](std::shared_ptr<reports::PageDevice> d, const QString&) {
        device = std::move(d);
    };
    // Each run starts from the first record, since the previous run leaves the area at its end.
    a.goTop();
    ActivateArgs act;
    act.bEnd = [](TReport& rep) { reports::printCountLine(rep, QStringLiteral("Total autores: ")); };
    r->Activate(act);
    return device;
}

void BM_ReportLayout(benchmark::State& state) {
    Table& t = table(int(state.range(0)));
    size_t pages = 0;
    for (auto _ : state) pages = run(*t.area)->document().pages.size();
    state.counters["pages"] = double(pages);
    // Iteration-invariant rate: rows times iterations divided by the time, e.g. 20,000 rows per
    // run.
    state.counters["rows/s"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReportLayout)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReportPdf(benchmark::State& state) {
    Table& t = table(int(state.range(0)));
    // Laid out once, outside the loop, so only the PDF writing is timed.
    const auto device = run(*t.area);
    qint64 bytes = 0;
    for (auto _ : state) bytes = reports::pdfBytes(device->document()).size();
    state.counters["pages"] = double(device->document().pages.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ReportPdf)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_PreviewPage(benchmark::State& state) {
    // The first page of the 1,000-author report, drawn at a width of 800.
    const auto device = run(*table(1000).area);
    for (auto _ : state) benchmark::DoNotOptimize(reports::pageImage(device->document().pages[0], 800));
}
BENCHMARK(BM_PreviewPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is made so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
