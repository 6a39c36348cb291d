// Index rebuild: every index file built anew from its table (all tags of a table in one sorting pass),
// the tables side by side on the machine's cores, then the integrity pass (integrity.cpp).
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

#include "datastore/integrity.h"
#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/maintenance.h"
#include "datastore/recovery.h"
#include "datastore/workers.h"
#include "dbf/caches.h"
#include "dbf/error.h"
#include "dbf/keysort.h"

namespace datastore {

namespace fs = std::filesystem;

namespace {

struct IndexStep {
    const char* table;
    const char* text;
};

const IndexStep kIndexSteps[] = {
    {"AUTORES", "Fichero de autores"},
    {"ALIMENTO", "Fichero de ingredientes"},
    {"GRUPOS", "Fichero de grupos de ingredientes"},
    {"INGREDIP", "Fichero de ingrediente principal"},
    {"PLATOS", "Fichero de platos"},
    {"FRANCESA", "Clasificación francesa"},
    {"PROVEED", "Fichero de proveedores"},
    {"PUBLICA", "Fichero de publicaciones"},
    {"RECETAS", "Fichero de recetas"},
    {"ESCANDA", "Fichero de escandallos"},
    {"TEMPESC", "Fichero de escandallos"},
    {"VALORAC", "Fichero de valoraciones"},
    {"MENUS", "Fichero de menús"},
    {"RECEMENU", "Fichero de recetas de menús"},
    {"MENUSEM", "Fichero de menús semanales"},
    {"REMESEM", "Fichero de recetas de menús semanales"},
    {"DIETAS", "Fichero de dietas y tolerancias"},
    {"UBICACI", "Fichero de ubicaciones de alimentos"},
    {"ACCION", "Fichero de acciones con alimentos"},
};

constexpr uint32_t kBuildProgressEvery = 1000;

// One table of the rebuild: what its worker needs, and what it reports.
struct TableBuild {
    TableBuild(const IndexStep& s, const schema::TableDef& t, fs::path p, uint32_t records)
        : step(s), table(t), path(std::move(p)), records(records) {}
    const IndexStep& step;
    const schema::TableDef& table;
    fs::path path;
    uint32_t records;               // before the pack, for the bar
    std::atomic<uint32_t> done{0};  // records gone through
    std::atomic<bool> finished{false};
    std::string error;  // what stopped it; read once it has finished
};

// Builds one table's index file anew in a workspace of its own (the thread's).
void buildTable(const fs::path& folder, TableBuild& b) {
    const schema::TableDef& t = b.table;
    try {
        dbf::Workspace ws;
        dbf::WorkArea& a = ws.open(b.path, t.name, false);
        if (const auto cdx = findTableFile(folder, t.name, ".cdx")) fs::remove(*cdx);
        detail::step("sin indices:" + t.name);
        if (t.name == "PLATOS") {
            a.forEach([](dbf::WorkArea& w) {
                const std::string p = w.getString("PLPLATO");
                if (p.size() != 1 || p[0] < '1' || p[0] > '6') w.deleteRecord();
            });
        }
        if (t.name != "RECETAS" && t.name != "FRANCESA" && a.keyCount() != a.recCount()) a.pack();
        a.createIndex(
            t.tags, [&](uint32_t n) { b.done = n; }, kBuildProgressEvery);
        ws.closeAll();
        detail::step("indices:" + t.name);
    } catch (const std::exception& e) {
        b.error = dbf::errorText(e);
    }
    b.finished = true;
}

class Rebuild {
  public:
    Rebuild(Context& c, RunResult& r) : c_(c), fb_(c.feedback), r_(r) {}

    // Every index file anew, the tables side by side on the machine's cores; false when the run must
    // end. What may speak to the user (a cut table, a table that does not open) is dealt with first, in
    // the order of the steps; the builds then run on workers, each table in a workspace of its own, while
    // this thread shows their progress; what failed is told afterwards, in the order of the steps.
    bool indexes() {
        std::vector<std::unique_ptr<TableBuild>> builds;
        bool goesOn = true;
        for (const IndexStep& s : kIndexSteps) {
            const schema::TableDef& t = *schema::find(s.table);
            if (t.name == "RECETAS") fb_.step("Depuración de recetas");
            salvageCutTable(t);
            // A table still in another program's format (the re-creation said why it could not convert
            // it) is left exactly as it is.
            const auto path = findTableFile(c_.folder, t.name, ".dbf");
            if ((path && detail::otherFormat(*path)) || !openNoIndex(c_, t.name, t.name)) {
                note("no se ha podido abrir " + t.fileName(".dbf"));
                if (t.name != "FRANCESA") continue;
                goesOn = false;  // the tables before it are rebuilt all the same
                break;
            }
            const dbf::WorkArea& a = c_.ws.current();
            builds.push_back(std::make_unique<TableBuild>(s, t, a.path(), a.recCount()));
            c_.ws.closeAll();
        }
        buildAll(builds);
        for (const auto& b : builds) {
            if (b->error.empty()) continue;
            fb_.stop("No se han podido generar los índices de " + b->table.fileName(".dbf") + ": " +
                     b->error);
            note("no se han podido generar los índices de " + b->table.fileName(".dbf"));
        }
        return goesOn;
    }

    // A table cut short inside its records keeps its whole ones, whole records past its count are kept;
    // the user is told what was done.
    void salvageCutTable(const schema::TableDef& t) {
        if (const auto m = mendTable(c_.folder, t)) fb_.info(m->told);
    }

    // The builds on the workers, the largest tables first, with the bar over all their records and the
    // step text of the first table still being built.
    void buildAll(const std::vector<std::unique_ptr<TableBuild>>& builds) {
        if (builds.empty()) return;
        std::vector<TableBuild*> bySize;
        uint64_t total = 0;
        for (const auto& b : builds) {
            bySize.push_back(b.get());
            total += b->records;
        }
        std::stable_sort(bySize.begin(), bySize.end(),
                         [](const TableBuild* x, const TableBuild* y) { return x->records > y->records; });
        // The memory for sorting keys is shared by the builds that run together.
        const size_t sortMemory = dbf::sortMemory();
        Workers workers(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()),
                                           static_cast<unsigned>(builds.size())));
        dbf::setSortMemory(std::max<size_t>(sortMemory / 2, 16 << 20));
        struct PutBack {
            size_t bytes;
            ~PutBack() { dbf::setSortMemory(bytes); }
        } putBack{sortMemory};
        std::vector<Workers::Ticket> tickets;
        for (TableBuild* b : bySize) tickets.push_back(workers.add([this, b] { buildTable(c_.folder, *b); }));
        fb_.setRange(static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max())));
        fb_.resetMeter();
        // Each table's step text once, in the order of the steps, as the builds before it end.
        size_t shown = 0, current = 0;
        auto progress = [&] {
            while (current < builds.size()) {
                if (shown <= current) {
                    fb_.step(builds[current]->step.text);
                    shown = current + 1;
                }
                if (!builds[current]->finished) break;
                ++current;
            }
            uint64_t done = 0;
            for (const auto& b : builds)
                done += b->finished ? b->records : std::min(b->done.load(), b->records);
            fb_.setPosition(
                static_cast<uint32_t>(std::min<uint64_t>(done, std::numeric_limits<uint32_t>::max())));
        };
        progress();
        for (const Workers::Ticket t : tickets) workers.wait(t, progress);
        progress();
    }

    void note(const std::string& what) { detail::noteStop(r_, what); }

    Context& c_;
    Feedback& fb_;
    RunResult& r_;
};

}  // namespace

RunResult rebuildIndexes(Context& c) {
    // Each table is read through once: a small working set of cached blocks and index pages does, and
    // what the run used goes back to the system after it.
    const dbf::CacheLimits small(16 << 20, 16 << 20);
    RunResult result = detail::runMaintenance(c, [&](Context& gathered, RunResult& r) {
        // The record says a rebuild is under way until it has ended: a start after a kill does it again.
        std::optional<WorkRecord> record;
        try {
            record.emplace(WorkRecord::begin(c.folder, WorkState(Work::Rebuild)));
        } catch (const WorkFailure& e) {
            r.problems.push_back(e.what());
            detail::noteStop(r, "no se ha podido empezar la regeneración");
            return;
        }
        Rebuild run(gathered, r);
        if (run.indexes()) detail::checkIntegrity(gathered, r);
        r.dropped = takeDroppedData();
        try {
            record->finish();
        } catch (const WorkFailure& e) {
            r.problems.push_back(e.what());
        }
    });
    dbf::releaseFreeMemory();
    return result;
}

std::string rebuildEndText(const RunResult& r) {
    if (r.complete) return "La regeneración de índices se realizó correctamente.";
    return "La regeneración de índices no se ha completado: " + r.stopped + ".";
}

std::string Findings::text() const {
    std::string out;
    for (const Kind& k : kinds) {
        if (!out.empty()) out += "\n";
        out += k.heading + "\n";
        for (const std::string& c : k.cases) out += "    " + c + "\n";
        if (k.count > k.cases.size()) {
            out += "    … y " + std::to_string(k.count - k.cases.size()) + " más";
            out += log.empty() ? std::string("\n") : " (la lista completa está en " + log.string() + ")\n";
        }
    }
    return out;
}

std::string closingText(const RunResult& recreation, const RunResult& rebuild,
                        const std::vector<std::string>& reasons, const fs::path& folder) {
    std::vector<std::string> lines;
    auto add = [&](const std::string& line) {
        if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    };
    if (recreation.created.size() == schema::tables().size()) {
        std::string where = folder.string();
        if (!where.empty() && where.back() != '/') where += '/';
        add("Se han creado los ficheros de datos en la carpeta " + where + ".");
    } else if (!recreation.created.empty()) {
        std::string names;
        for (const std::string& n : recreation.created) names += (names.empty() ? "" : ", ") + n;
        add((recreation.created.size() == 1
                 ? "No se encontraba el fichero de datos " + names + " y se ha creado vacío."
                 : "No se encontraban estos ficheros de datos y se han creado vacíos: " + names + "."));
    }
    // In the order things happened: why the repair ran, what the re-creation did and could not do, what
    // the rebuild did, how it ended and what it could not do.
    for (const std::string& r : reasons) add(r);
    for (const std::string& d : recreation.done) add(d);
    for (const std::string& p : recreation.problems) add(p);
    for (const std::string& d : rebuild.done) add(d);
    // Beside records dropped from a table cut short, the end of the rebuild is said without "correctly".
    if (!rebuild.refused && !rebuild.blocked)
        add(rebuild.complete && (rebuild.dropped || recreation.dropped) ? "Se han regenerado los índices."
                                                                        : rebuildEndText(rebuild));
    for (const std::string& p : rebuild.problems) add(p);
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\r\n") + l;
    return out;
}

}  // namespace datastore
