// CDX layer: bulk builds, single inserts and erases, flush, opening (a full check of the file), and the
// ordinal questions a grid asks on every repaint (at, lowerBound, seekPrefix).
// Keys are 30-byte recipe-like titles; files go to the temporary folder (TMPDIR).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "dbf/cdx.h"

using namespace dbf;
namespace fs = std::filesystem;

namespace {

const TagSpec kSpec{"NOMBRE", "UPPER(RETITULO)", "", 30, KeyKind::Character, false, false};

std::string title(std::mt19937& rng) {
    static const char* const first[] = {"ARROZ",   "BACALAO", "CALDO", "CREMA", "ENSALADA", "GAZPACHO",
                                        "MERLUZA", "PAELLA",  "POLLO", "SOPA",  "TARTA",    "TORTILLA"};
    static const char* const second[] = {"AL HORNO", "CON TOMATE", "DE LA ABUELA", "DE VERDURAS",
                                         "MARINERA", "ASADO",      "FRITO",        "CON PATATAS"};
    std::string t = first[rng() % 12];
    t += ' ';
    t += second[rng() % 8];
    t += ' ';
    t += std::to_string(rng() % 100000);
    t.resize(30, ' ');
    return t;
}

std::vector<KeyEntry> entries(uint32_t n) {
    std::mt19937 rng(42);
    std::vector<KeyEntry> e;
    e.reserve(n);
    for (uint32_t r = 1; r <= n; ++r) e.push_back({title(rng), r});
    return e;
}

fs::path workDir() {
    static const fs::path dir = [] {
        std::string t = (fs::temp_directory_path() / "cdxbench-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        return fs::path(t);
    }();
    return dir;
}

// A built file of n keys, made once and copied for benchmarks that change it.
fs::path builtFile(uint32_t n) {
    static std::map<uint32_t, fs::path> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    const fs::path p = workDir() / ("built" + std::to_string(n) + ".cdx");
    {
        auto f = CdxFile::create(p);
        f->addTag(kSpec, entries(n));
        f->flush();
    }
    return made[n] = p;
}

fs::path copyOf(uint32_t n) {
    const fs::path p = workDir() / "work.cdx";
    fs::copy_file(builtFile(n), p, fs::copy_options::overwrite_existing);
    return p;
}

// An open file and its tag.
struct Opened {
    explicit Opened(const fs::path& p) : file(CdxFile::open(p)), tag(file->tag(0)) {}
    std::unique_ptr<CdxFile> file;
    CdxTag& tag;
};

void BM_BulkBuild(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    const auto data = entries(n);
    const fs::path p = workDir() / "bulk.cdx";
    for (auto _ : state) {
        auto f = CdxFile::create(p);
        f->addTag(kSpec, data);
        f->flush();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(p)) / (1 << 20);
}
BENCHMARK(BM_BulkBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
    const fs::path p = builtFile(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CdxFile::open(p)->tag(0).size());
}
BENCHMARK(BM_Open)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_At(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Opened o(builtFile(n));
    CdxTag& tag = o.tag;
    std::mt19937 rng(1);
    for (auto _ : state) benchmark::DoNotOptimize(tag.at(rng() % n));
}
BENCHMARK(BM_At)->Arg(100000)->Arg(1000000);

// What a grid does per repaint: 30 consecutive rows from a random place, and the row count.
void BM_GridPage(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Opened o(builtFile(n));
    CdxTag& tag = o.tag;
    std::mt19937 rng(1);
    for (auto _ : state) {
        const uint32_t top = rng() % (n - 30);
        benchmark::DoNotOptimize(tag.size());
        for (uint32_t i = top; i < top + 30; ++i) benchmark::DoNotOptimize(tag.at(i));
    }
}
BENCHMARK(BM_GridPage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_LowerBound(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Opened o(builtFile(n));
    CdxTag& tag = o.tag;
    std::mt19937 rng(2);
    std::vector<std::string> keys;
    for (int i = 0; i < 1024; ++i) keys.push_back(title(rng));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tag.lowerBound(keys[i++ & 1023], 0));
}
BENCHMARK(BM_LowerBound)->Arg(100000)->Arg(1000000);

void BM_SeekPrefix(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Opened o(builtFile(n));
    CdxTag& tag = o.tag;
    std::mt19937 rng(3);
    std::vector<std::string> prefixes;
    for (int i = 0; i < 1024; ++i) prefixes.push_back(title(rng).substr(0, 4 + rng() % 10));
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tag.seekPrefix(prefixes[i++ & 1023]));
}
BENCHMARK(BM_SeekPrefix)->Arg(100000)->Arg(1000000);

// Steady state: each iteration inserts a new random key and erases the one inserted 1000 iterations
// before (both at random places; no flush).
void BM_InsertErase(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Opened o(copyOf(n));
    CdxTag& tag = o.tag;
    std::mt19937 rng(4);
    std::vector<std::string> recent(1000);
    uint32_t next = n + 1;
    for (std::string& k : recent) {
        k = title(rng);
        tag.insert(k, next++);
    }
    for (auto _ : state) {
        const uint32_t slot = next % 1000;
        tag.erase(recent[slot], next - 1000);
        recent[slot] = title(rng);
        tag.insert(recent[slot], next++);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_InsertErase)->Arg(100000)->Arg(1000000);

// One user operation: a record's key changes, then the flush that makes it durable (three syncs).
void BM_ChangeAndFlush(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    Opened o(copyOf(n));
    CdxTag& tag = o.tag;
    std::mt19937 rng(5);
    auto current = entries(n);
    for (auto _ : state) {
        KeyEntry& e = current[rng() % n];
        tag.erase(e.key, e.recno);
        e.key = title(rng);
        tag.insert(e.key, e.recno);
        o.file->flush();
    }
}
BENCHMARK(BM_ChangeAndFlush)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workDir());
    return 0;
}
