// The data store at the sizes real collections reach, over a generated collection: n recipes with ten
// cost-sheet lines each and full catalogues (every name the recipes and ingredients use is in its
// catalogue).
// - The start-up: from the moment the main window is shown to the moment the program can be used (its
//   first paint, the folder and file checks, every table opened, the completion lists loaded), with the
//   settings of a program already installed. The engine's part (opening the nineteen tables with their
//   indexes) is measured on its own beside it. Over a copy of the folder (new file times) both are
//   measured with the copy's files still in memory and read from the disk.
// - The index rebuild with its integrity pass, and the table re-creation, each run on a fresh copy of
//   the generated folder, with the resident memory before it, at its peak and after it (MB_before,
//   MB_peak, MB_after).
// - The backup (zip at level 9 on every core), with its peak memory, and the restore.
// Sizes: 10,000 and 1,000,000 recipes (10,000,000 cost-sheet lines); the re-creation up to 80,000, the
// restore up to 80,000.
// The 1,000,000-recipe collection takes long to make and 3 GB: COCOVAL_BENCH_KEEP=<folder> keeps it
// for the next run, e.g.
//   COCOVAL_BENCH_KEEP=/tmp/cocoval-bench build/bench/bench_app_datastore --benchmark_filter=Backup

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "datastore/backup.h"
#include "datastore/maintenance.h"
#include "datastore/store.h"
#include "dbf/caches.h"
#include "dbf/workarea.h"
#include "entry/entry.h"
#include "generated_collection.h"
#include "shell/application.h"
#include "shell/inifile.h"
#include "shell/mainwindow.h"
#include "shell/msg.h"
#include "ui/autoget.h"

namespace fs = std::filesystem;

namespace {

using generated::collection;
using generated::Generated;

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

// From here on VmHWM counts the peak anew.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Silent, but keeps what stopped a run or alerted in it, for the report.
class StopNote : public datastore::SilentFeedback {
  public:
    void stop(const std::string& text) override { last += text + " "; }
    void alert(const std::string& text) override { last += text + " "; }
    std::string last;
};

// One run of `job` per iteration, each on a fresh copy of the collection (made ready by `prepare`, not
// timed). Reports the resident memory of the last run: its peak, and what stays after it, beside what
// the process held before it.
template <typename Job>
void runOnCopies(benchmark::State& state, Job job, const std::function<void(const fs::path&)>& prepare = {}) {
    const int recipes = static_cast<int>(state.range(0));
    Generated& g = collection(recipes);
    StopNote quiet;
    double before = 0, peak = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = g.copy();
        if (prepare) prepare(folder);
        malloc_trim(0);  // what the generation and the copy left free goes back first
        before = statusMb("VmRSS");
        resetPeak();
        state.ResumeTiming();
        {
            dbf::Workspace ws;
            datastore::Context c{ws, folder, quiet, {}};
            const datastore::RunResult r = job(c);
            if (!r.complete) {
                // What stopped it, with the reasons the run gathered (an opening's own message).
                std::string why = r.stopped + ": " + quiet.last;
                for (const std::string& p : r.problems) why += " " + p;
                state.SkipWithError(why.c_str());
                break;
            }
        }
        state.PauseTiming();
        peak = statusMb("VmHWM");
        after = statusMb("VmRSS");
        state.ResumeTiming();
    }
    state.counters["recipes"] = recipes;
    state.counters["lines"] = g.lines();
    state.counters["MB_before"] = before;
    state.counters["MB_peak"] = peak;
    state.counters["MB_after"] = after;
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.SetItemsProcessed(state.iterations() * (recipes + g.lines()));
}

void BM_RebuildIndexesWithIntegrityPass(benchmark::State& state) {
    runOnCopies(state, datastore::rebuildIndexes);
}

// The re-creation and then the index rebuild with its integrity pass, as "Reindexar" runs them.
datastore::RunResult recreateAndRebuild(datastore::Context& c) {
    const datastore::RunResult recreation = datastore::recreateTables(c);
    if (!recreation.complete) return recreation;
    return datastore::rebuildIndexes(c);
}

// One recipe and one of its cost-sheet lines deleted, as the screens leave them (flagged, not packed):
// the re-creation must then copy both large tables.
void deleteARecipeAndALine(const fs::path& folder) {
    dbf::Workspace ws;
    for (const char* table : {"recetas.dbf", "escanda.dbf"}) {
        dbf::WorkArea& a = ws.open(folder / table, "T");
        a.goTo(a.recCount() / 2);
        a.deleteRecord();
        a.commit();
        ws.closeAll();
    }
}

// The deleted records a collection in use holds: saving a recipe flags its old cost-sheet lines as
// deleted (one line in twenty here), and a recipe deleted from its screen goes with all its lines (one
// recipe in a thousand).
void deleteAsInUse(const fs::path& folder) {
    dbf::Workspace ws;
    dbf::WorkArea& lines = ws.open(folder / "escanda.dbf", "ES");
    for (uint32_t r = 7; r <= lines.recCount(); r += 20) {
        lines.goTo(r);
        lines.deleteRecord();
    }
    lines.setOrder("receta");
    dbf::WorkArea& recipes = ws.open(folder / "recetas.dbf", "RE");
    for (uint32_t r = 500; r <= recipes.recCount(); r += 1000) {
        recipes.goTo(r);
        const dbf::Value code = recipes.get("RECODIGO");
        recipes.deleteRecord();
        for (lines.seek(code); !lines.eof() && lines.get("ESRECETA") == code; lines.skip())
            lines.deleteRecord();
    }
    lines.commit();
    recipes.commit();
    ws.closeAll();
}

// Second argument: 0, the collection as generated; 1, a recipe and a line deleted; 2, the deleted
// records of a collection in use (deleteAsInUse).
std::function<void(const fs::path&)> deletions(int64_t which) {
    if (which == 1) return deleteARecipeAndALine;
    if (which == 2) return deleteAsInUse;
    return {};
}

// Second argument as for BM_Reindex (below).
void BM_RecreateTables(benchmark::State& state) {
    runOnCopies(state, datastore::recreateTables, deletions(state.range(1)));
    state.counters["copied"] = state.range(1) != 0;
}

// "Reindexar" as the menu runs it: the re-creation, then the rebuild with its integrity pass. Second
// argument 0: the collection as generated (every table already of its structure and as a copy would
// write it); 1: a recipe and a line deleted beforehand, so that both large tables are copied (the
// recipe's other lines are left without it, and the integrity pass removes them); 2: the deleted
// records of a collection in use (deleteAsInUse), both large tables copied.
void BM_Reindex(benchmark::State& state) {
    runOnCopies(state, recreateAndRebuild, deletions(state.range(1)));
    state.counters["copied"] = state.range(1) != 0;
}

// The restore of a backup of the collection as the menu runs it: the archive's files put in place, then
// the re-creation and the rebuild with its integrity pass.
void BM_RestoreAsTheMenuRunsIt(benchmark::State& state) {
    Generated& g = collection(static_cast<int>(state.range(0)));
    const fs::path archive = g.source().parent_path() / "restaurar.zip";
    if (!fs::exists(archive)) {
        datastore::SilentFeedback quiet;
        dbf::Workspace ws;
        datastore::Context c{ws, g.source(), quiet, {}};
        if (!datastore::makeBackup(c, archive, datastore::listDataFiles(g.source()).paths))
            state.SkipWithError("backup");
    }
    runOnCopies(state, [&](datastore::Context& c) {
        if (!datastore::restoreBackup(c, archive)) {
            datastore::RunResult failed;
            failed.stopped = "restore";
            return failed;
        }
        return recreateAndRebuild(c);
    });
}

// The backup of the collection (zip at level 9), and the restore of that archive over the folder.
void BM_Backup(benchmark::State& state) {
    Generated& g = collection(static_cast<int>(state.range(0)));
    datastore::SilentFeedback quiet;
    dbf::Workspace ws;
    const fs::path folder = g.copy();
    const datastore::FolderFiles files = datastore::listDataFiles(folder);
    const fs::path archive = folder.parent_path() / "copia.zip";
    malloc_trim(0);
    const double before = statusMb("VmRSS");
    resetPeak();
    for (auto _ : state) {
        datastore::Context c{ws, folder, quiet, {}};
        if (!datastore::makeBackup(c, archive, files.paths)) state.SkipWithError("backup");
    }
    state.counters["MB"] = static_cast<double>(files.total) / 1e6;
    state.counters["MB_zip"] = static_cast<double>(fs::file_size(archive)) / 1e6;
    state.counters["MB_before"] = before;
    state.counters["MB_peak"] = statusMb("VmHWM");
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.total));
}

void BM_Restore(benchmark::State& state) {
    Generated& g = collection(static_cast<int>(state.range(0)));
    datastore::SilentFeedback quiet;
    dbf::Workspace ws;
    const fs::path folder = g.copy();
    const fs::path archive = folder.parent_path() / "copia.zip";
    const datastore::FolderFiles files = datastore::listDataFiles(folder);
    datastore::Context c{ws, folder, quiet, {}};
    if (!datastore::makeBackup(c, archive, files.paths)) state.SkipWithError("backup");
    for (auto _ : state)
        if (!datastore::restoreBackup(c, archive)) state.SkipWithError("restore");
    state.counters["MB"] = static_cast<double>(files.total) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.total));
}

// From show() to the program being usable, as a person starts it: the settings of an installed program
// (its version stored, the data folder the generated one), the window painted, then the checks.
void BM_UsableAfterTheWindowShows(benchmark::State& state) {
    const int recipes = static_cast<int>(state.range(0));
    Generated& g = collection(recipes);
    TAGet holder;
    setOAGET(&holder);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir program;
        QDir::setCurrent(program.path());
        IniFile ini(program.filePath(QStringLiteral("cocoval.ini")));
        ini.write(QStringLiteral("Config"), QStringLiteral("Version"), TApplication::kVersion);
        ini.write(QStringLiteral("Config"), QStringLiteral("Dbf"),
                  QString::fromStdString(g.source().string()) + "/");
        auto app = std::make_unique<TApplication>(program.path() + "/");
        setOAPP(app.get());
        auto* wnd = qobject_cast<TMainWindow*>(app->oWndMain.data());
        holder.lAut = true;
        state.ResumeTiming();
        wnd->show();
        while (!wnd->firstDisplayDone()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.PauseTiming();
        if (holder.lAut || !msg::takeMessages().empty())
            state.SkipWithError("the start-up check did not load");
        setOAPP(nullptr);
        app.reset();
        QDir::setCurrent(QDir::tempPath());
        state.ResumeTiming();
    }
    setOAGET(nullptr);
    state.counters["recipes"] = recipes;
    state.counters["lines"] = g.lines();
}

// The engine's part of the start-up: the nineteen tables opened with their indexes and closed.
void BM_OpenTheNineteenTables(benchmark::State& state) {
    Generated& g = collection(static_cast<int>(state.range(0)));
    datastore::SilentFeedback quiet;
    dbf::Workspace ws;
    for (auto _ : state) {
        datastore::Context c{ws, g.source(), quiet, {}};
        if (!datastore::openAll(c)) state.SkipWithError("the tables did not open");
        ws.closeAll();
    }
}

// Takes the folder's files out of the page cache (written to disk first), so that the next reading
// comes from the disk, as after a copy from a stick or a restart. Needs no privilege and touches no other
// program's cache.
void dropFromCache(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// A fresh copy of the collection for one run: with its files still in memory, as just after cp (second
// argument 0), or read from the disk (1).
fs::path copyFor(benchmark::State& state, Generated& g) {
    const fs::path folder = g.copy();
    if (state.range(1)) dropFromCache(folder);
    return folder;
}

// A copy of the data folder (same bytes, new file times, as cp or a file manager makes it): the nineteen
// tables opened with their indexes, which sums each table once and stamps its index again instead of
// rebuilding it (the repair must not run), then closed.
void BM_OpenTheNineteenTablesOfACopy(benchmark::State& state) {
    Generated& g = collection(static_cast<int>(state.range(0)));
    datastore::SilentFeedback quiet;
    dbf::Workspace ws;
    int repairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = copyFor(state, g);
        state.ResumeTiming();
        datastore::Context c{ws, folder, quiet, [&] { ++repairs; }};
        if (!datastore::openAll(c) || repairs) state.SkipWithError("the copy was not trusted");
        ws.closeAll();
    }
    state.counters["recipes"] = static_cast<double>(state.range(0));
    state.counters["from_disk"] = static_cast<double>(state.range(1));
}

// The start-up over a copy of the data folder, from show() to the program being usable.
void BM_UsableAfterTheWindowShowsOverACopy(benchmark::State& state) {
    const int recipes = static_cast<int>(state.range(0));
    Generated& g = collection(recipes);
    TAGet holder;
    setOAGET(&holder);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path folder = copyFor(state, g);
        QTemporaryDir program;
        QDir::setCurrent(program.path());
        IniFile ini(program.filePath(QStringLiteral("cocoval.ini")));
        ini.write(QStringLiteral("Config"), QStringLiteral("Version"), TApplication::kVersion);
        ini.write(QStringLiteral("Config"), QStringLiteral("Dbf"),
                  QString::fromStdString(folder.string()) + "/");
        auto app = std::make_unique<TApplication>(program.path() + "/");
        setOAPP(app.get());
        auto* wnd = qobject_cast<TMainWindow*>(app->oWndMain.data());
        holder.lAut = true;
        state.ResumeTiming();
        wnd->show();
        while (!wnd->firstDisplayDone()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.PauseTiming();
        if (holder.lAut || !msg::takeMessages().empty())
            state.SkipWithError("the start-up check did not load");
        setOAPP(nullptr);
        app.reset();
        QDir::setCurrent(QDir::tempPath());
        state.ResumeTiming();
    }
    setOAGET(nullptr);
    state.counters["recipes"] = recipes;
    state.counters["from_disk"] = static_cast<double>(state.range(1));
}

}  // namespace

BENCHMARK(BM_OpenTheNineteenTablesOfACopy)
    ->ArgsProduct({{10000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_UsableAfterTheWindowShowsOverACopy)
    ->ArgsProduct({{10000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Backup)->Arg(5000)->Arg(80000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Restore)->Arg(5000)->Arg(80000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UsableAfterTheWindowShows)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenTheNineteenTables)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RebuildIndexesWithIntegrityPass)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RecreateTables)
    ->ArgsProduct({{10000, 80000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Reindex)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RestoreAsTheMenuRunsIt)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    dbf::largeBlocksFromTheSystem();  // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    msg::setTestMode(true);  // a message would stop the measure; the start-up must say nothing here
    registerCommands();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
