// Re-creation of the tables (see maintenance.h for the rules on temporary tables).
#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/maintenance.h"
#include "datastore/recovery.h"
#include "datastore/tablecopy.h"
#include "datastore/workers.h"
#include "dbf/error.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::displayName;

namespace {

const std::map<std::string, std::string>& stepTexts() {
    static const std::map<std::string, std::string> texts = {
        {"ALIMENTO", "Actualizando fichero de Ingredientes"},
        {"AUTORES", "Actualizando fichero de Autores"},
        {"ESCANDA", "Actualizando fichero de Escandallo"},
        {"GRUPOS", "Fichero de Grupos de ingredientes"},
        {"INGREDIP", "Fichero de ingrediente principal"},
        {"TEMPESC", "Actualizando fichero de Escandallo"},
        {"INTERMED", "Fichero Intermedio"},
        {"PLATOS", "Actualizando fichero de Tipos de Plato"},
        {"FRANCESA", "Actualizando clasificación francesa"},
        {"PROVEED", "Actualizando fichero de Proveedores"},
        {"PUBLICA", "Actualizando fichero de Publicaciones"},
        {"RECETAS", "Actualizando fichero de Recetas"},
        {"VALORAC", "Actualizando fichero de Valoraciones"},
        {"MENUS", "Actualizando fichero de Menús"},
        {"RECEMENU", "Actualizando fichero de recetas de menús"},
        {"MENUSEM", "Actualizando fichero de Menús Semanales"},
        {"REMESEM", "Actualizando fichero de recetas de menús semanales"},
        {"DIETAS", "Actualizando fichero de Dietas"},
        {"UBICACI", "Actualizando fichero de Ubicaciones"},
        {"ACCION", "Actualizando fichero de acciones"},
    };
    return texts;
}

bool readable(const fs::path& p) {
    try {
        dbf::DbfFile::open(p, false, dbf::File::Lock::Shared);
        return true;
    } catch (const dbf::Error&) {
        return false;
    }
}

void removeIfThere(const std::optional<fs::path>& p) {
    if (p) fs::remove(*p);
}

std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// One table's re-creation, done on a worker; what it has to tell is told afterwards, in the order of
// the tables.
struct TableWork {
    TableWork(const schema::TableDef& t, uint32_t n) : table(t), records(n) {}
    const schema::TableDef& table;
    uint32_t records;               // as the table counts them before, for the bar
    std::atomic<uint32_t> done{0};  // records gone through
    std::atomic<bool> finished{false};
    std::string stop, note;  // what could not be done: the message, and in short
    bool created = false;    // the table was missing and has been created
    std::string converted;   // what is said of a table taken over from another program's format
    // Another program's table that could not be taken whole, left as it was (its cause is in `stop`).
    std::optional<fs::path> notConverted;
};

class Recreation {
  public:
    Recreation(Context& c, RunResult& r) : c_(c), fb_(c.feedback), r_(r) {}

    // Every table, in the order of the list: first what may speak to the user (a table mended, a copy
    // left by an interrupted run), then the tables re-created side by side, each on a worker (the large
    // ones read and copied in stretches on every core), while this thread shows their progress; what
    // each has to tell is told at the end, in the order of the list.
    void all() {
        std::vector<std::unique_ptr<TableWork>> works;
        for (const schema::TableDef& t : schema::tables())
            if (auto w = prepare(t)) works.push_back(std::move(w));
        runAll(works);
        for (const auto& w : works) {
            if (!w->stop.empty()) {
                fb_.stop(w->stop);
                if (w->notConverted) {
                    // said once with its cause: the opening that follows and the index it had say nothing
                    // more
                    noteNotConverted(*w->notConverted);
                    noteIndexExplained(*w->notConverted);
                }
                note(w->note);
            }
            if (w->created) r_.created.push_back(w->table.fileName(".dbf"));
            if (!w->converted.empty()) r_.done.push_back(w->converted);
        }
    }

  private:
    // What comes before a table's re-creation; nothing when the table must be left alone. Its step
    // text is shown when its re-creation is the first not yet done.
    std::unique_ptr<TableWork> prepare(const schema::TableDef& t) {
        fb_.pump();
        // Whole records past the count are kept, a table cut short keeps its whole records: the copy
        // takes what the table holds.
        // Records dropped are said at once: the integrity pass may ask about what belonged to them.
        if (const auto m = mendTable(c_.folder, t)) m->dropped ? fb_.alertNow(m->told) : fb_.info(m->told);
        try {
            if (!leftover(t)) return nullptr;
        } catch (const fs::filesystem_error& e) {
            keep(t, "no se ha podido resolver su copia temporal: " + dbf::errorText(e));
            return nullptr;
        }
        uint32_t records = 0;
        if (const auto real = findTableFile(c_.folder, t.name, ".dbf")) {
            try {
                records = dbf::DbfFile::open(*real, false, dbf::File::Lock::Shared).count();
            } catch (const dbf::Error&) {
                // its re-creation says why it cannot be read
            }
        }
        return std::make_unique<TableWork>(t, records);
    }

    // The tables on the workers, the largest first, with the bar over all their records and the step
    // text of the first table not yet done.
    void runAll(const std::vector<std::unique_ptr<TableWork>>& works) {
        if (works.empty()) return;
        std::vector<TableWork*> bySize;
        uint64_t total = 0;
        for (const auto& w : works) {
            bySize.push_back(w.get());
            total += w->records;
        }
        std::stable_sort(bySize.begin(), bySize.end(),
                         [](const TableWork* x, const TableWork* y) { return x->records > y->records; });
        Workers workers(std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()),
                                           static_cast<unsigned>(works.size())));
        std::vector<Workers::Ticket> tickets;
        for (TableWork* w : bySize)
            tickets.push_back(workers.add([this, w] {
                recreate(*w);
                w->finished = true;
            }));
        fb_.setRange(static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max())));
        fb_.resetMeter();
        size_t current = 0;
        bool shown = false;
        auto progress = [&] {
            for (; current < works.size(); ++current, shown = false) {
                if (!shown) fb_.step(stepTexts().at(works[current]->table.name));
                shown = true;
                if (!works[current]->finished) break;
            }
            uint64_t done = 0;
            for (const auto& w : works)
                done += w->finished ? w->records : std::min(w->done.load(), w->records);
            fb_.setPosition(
                static_cast<uint32_t>(std::min<uint64_t>(done, std::numeric_limits<uint32_t>::max())));
        };
        progress();
        for (const Workers::Ticket t : tickets) workers.wait(t, progress);
        progress();
    }

    // Deals with a temporary table of an interrupted run; false when the table must be left alone.
    bool leftover(const schema::TableDef& t) {
        const auto temp = findTableFile(c_.folder, t.tempStem, ".dbf");
        if (!temp) return true;
        const auto tempMemo = t.hasMemo() ? findTableFile(c_.folder, t.tempStem, ".fpt") : std::nullopt;
        const auto real = findTableFile(c_.folder, t.name, ".dbf");
        if (real) {
            if (readable(*real)) {
                // the real table was never touched: the temporary one is an unfinished copy
                fs::remove(*temp);
                removeIfThere(tempMemo);
                return true;
            }
            fb_.stop("El fichero " + displayName(*real) + " no se puede leer y a su lado queda la copia " +
                     displayName(*temp) + " de una actualización que no terminó.\r\n" +
                     "Se conservan los dos tal como están y el fichero no se ha actualizado.");
            note("no se ha podido leer el fichero " + displayName(*real));
            return false;
        }
        // The real table is removed only once its copy is complete: a copy that opens is the table.
        const fs::path target = c_.folder / t.fileName(".dbf");
        if (readable(*temp)) {
            if (tempMemo)
                fs::rename(*tempMemo,
                           findTableFile(c_.folder, t.name, ".fpt").value_or(c_.folder / t.fileName(".fpt")));
            fs::rename(*temp, target);
            fb_.info("Se ha recuperado el fichero " + displayName(target) +
                     " de una actualización que no terminó.");
            return true;
        }
        if (t.hasMemo() && !tempMemo && findTableFile(c_.folder, t.name, ".fpt")) {
            // interrupted between its two renames: the memo file has already taken the table's name
            fs::rename(*temp, target);
            fb_.info("Se ha recuperado el fichero " + displayName(target) +
                     " de una actualización que no terminó.");
            return true;
        }
        fs::remove(*temp);
        removeIfThere(tempMemo);
        return true;
    }

    // One table, on a worker. A table in the program's own format that already holds what its copy
    // would is left in place (tablecopy.h); any other is copied beside it and takes its place once
    // the copy is complete.
    void recreate(TableWork& w) {
        const schema::TableDef& t = w.table;
        const auto real = findTableFile(c_.folder, t.name, ".dbf");
        // Saved by another program in its own format (dBase, with its memos in a DBT file; Visual
        // FoxPro): the copy takes it into the program's, texts into our FPT file.
        const std::optional<std::string> format = real ? detail::otherFormat(*real) : std::nullopt;
        std::optional<detail::RecordCopy> plan;
        if (real && !format) {
            try {
                const dbf::DbfFile old = dbf::DbfFile::open(*real, false, dbf::File::Lock::Shared);
                plan = detail::RecordCopy::plan(old, t.fields, oneDigitSeason(old, t));
            } catch (const dbf::Error& e) {
                keep(w, displayName(*real) + ": " + e.what());
                return;
            }
        }
        if (plan && detail::alreadyAsCopied(*real, t.fields, w.done)) {
            keepInPlace(w, *real);
            return;
        }
        copy(w, real, format, plan);
    }

    // The table already is what its copy would be: it stays, with the marks a new table starts with
    // (none: no index, nothing being updated) and without its index, as after a copy. The marks need no
    // flush: the rebuild that follows writes and flushes the header, and a run killed before it is run
    // again.
    void keepInPlace(TableWork& w, const fs::path& real) {
        const schema::TableDef& t = w.table;
        try {
            detail::step("revisado:" + t.name);
            {
                dbf::DbfFile table = dbf::DbfFile::open(real, true, dbf::File::Lock::Exclusive);
                table.setUpdating(false);
                table.setIndexFlag(false);
            }
            detail::step("marcas:" + t.name);
            removeIfThere(findTableFile(c_.folder, t.name, ".cdx"));
            detail::step("indice:" + t.name);
        } catch (const std::exception& e) {
            keep(w, t.fileName(".dbf") + ": " + dbf::errorText(e));
        }
    }

    void copy(TableWork& w, const std::optional<fs::path>& real, const std::optional<std::string>& format,
              const std::optional<detail::RecordCopy>& plan) {
        const schema::TableDef& t = w.table;
        dbf::Workspace ws(c_.ws.indexFactory());
        uint32_t expected = 0;
        bool season = false;
        std::string sourceMemo;  // the other program's memo file, when the table had one
        if (real && !plan) {
            try {
                dbf::WorkArea& old = ws.open(*real, t.name, false);
                const auto& fields = old.structure();
                if (format && std::any_of(fields.begin(), fields.end(), [](const dbf::FieldDef& f) {
                        return f.type == dbf::FieldType::Memo;
                    }))
                    sourceMemo = real->stem().string() + (format->starts_with("dBase") ? ".dbt" : ".fpt");
                old.setOrder(0u);
                expected = old.keyCount();  // visible records
                season = oneDigitSeason(old.structure(), t);
                ws.closeAll();
            } catch (const dbf::Error& e) {
                ws.closeAll();
                keep(w, displayName(*real) + ": " + e.what());
                return;
            }
        }

        const fs::path temp = c_.folder / (t.tempStem + ".dbf");
        const fs::path tempMemo = c_.folder / (t.tempStem + ".fpt");
        bool committed = false;  // the old table is gone: the copy is the table now
        try {
            dbf::createTable(temp, t.fields);
            detail::step("crear:" + t.name);
            if (real) {
                uint32_t appended = 0;
                if (plan) {
                    appended = detail::copyRecords(*real, temp, *plan, w.done);
                    expected = appended;
                } else {
                    // Tables in other formats: record after record, through the engine's append. What
                    // another program wrote is kept whole or not taken: a text wider than our field
                    // stops the copy (the table stays as it was), it is never cut.
                    dbf::WorkArea& a = ws.open(temp, upper(t.tempStem), false);
                    appended = a.appendFrom(
                        *real, [&](uint32_t done) { w.done = done; }, 100, dbf::WorkArea::Narrowing::Refuse);
                    if (season) migrateSeason(a);
                    a.commit();
                    ws.closeAll();
                }
                const uint32_t stored = dbf::DbfFile::open(temp, false, dbf::File::Lock::Shared).count();
                if (appended != expected || stored != expected)
                    throw dbf::Error(dbf::ErrorCode::Io, "la copia tiene " + std::to_string(stored) +
                                                             " registros de los " + std::to_string(expected) +
                                                             " del fichero");
                detail::step("copiar:" + t.name);
            }
            removeIfThere(findTableFile(c_.folder, t.name, ".cdx"));
            detail::step("indice:" + t.name);
            const fs::path target = real.value_or(c_.folder / t.fileName(".dbf"));
            if (t.hasMemo()) {
                const fs::path memoTarget =
                    findTableFile(c_.folder, t.name, ".fpt").value_or(c_.folder / t.fileName(".fpt"));
                if (real) fs::remove(*real);
                committed = true;
                detail::step("quitar:" + t.name);
                fs::rename(tempMemo, memoTarget);
                detail::step("memo:" + t.name);
            }
            fs::rename(temp, target);
            detail::step("renombrar:" + t.name);
            if (!real) w.created = true;
            if (format) {
                // The converted table holds every record and text: the other program's memo file goes
                // (an FPT one was replaced by ours already).
                std::error_code ec;
                if (const auto dbt = findTableFile(c_.folder, t.name, ".dbt")) fs::remove(*dbt, ec);
                w.converted = detail::convertedText(target, *format, sourceMemo, t.hasMemo());
            }
        } catch (const std::exception& e) {
            ws.closeAll();
            if (committed) {
                w.stop = "No se ha podido terminar la actualización del fichero " + t.fileName(".dbf") +
                         ": " + dbf::errorText(e) + "\r\nSus datos están en " + displayName(temp) +
                         " y se recuperarán en la próxima actualización.";
                w.note = "no se ha podido terminar la actualización de " + t.fileName(".dbf");
                return;
            }
            std::error_code ec;
            fs::remove(temp, ec);
            if (t.hasMemo()) fs::remove(tempMemo, ec);
            if (format) {
                // Another program's table that cannot be taken whole: left exactly as it is, said once
                // with its cause.
                const auto* error = dynamic_cast<const dbf::Error*>(&e);
                w.stop = detail::notConvertedText(*real, *format, sourceMemo, dbf::errorText(e),
                                                  error && error->code() == dbf::ErrorCode::Overflow);
                w.notConverted = *real;
                w.note = "no se ha podido pasar " + displayName(*real) + " al formato del programa";
                return;
            }
            keep(w, t.fileName(".dbf") + ": " + dbf::errorText(e));
        }
    }

    // Whether the recipes' season of this table is the old one-digit code, to be migrated by the copy.
    static bool oneDigitSeason(const std::vector<dbf::FieldDef>& fields, const schema::TableDef& t) {
        if (t.name != "RECETAS") return false;
        for (const dbf::FieldDef& f : fields)
            if (f.name == "REEPOCA") return f.width == 1;
        return false;
    }
    static bool oneDigitSeason(const dbf::DbfFile& table, const schema::TableDef& t) {
        return oneDigitSeason(table.fields(), t);
    }

    static void migrateSeason(dbf::WorkArea& a) {
        const int pos = a.fieldPos("REEPOCA");
        for (a.goTop(); !a.eof(); a.skip()) {
            const double v = std::get<double>(a.get(pos));
            const double to = detail::migratedSeason(v);
            if (to != v) a.put(pos, to);
        }
    }

    static std::string keptText(const schema::TableDef& t, const std::string& why) {
        return "No se ha podido actualizar el fichero " + t.fileName(".dbf") + " (" + why +
               ").\r\nSe conserva tal como estaba.";
    }
    static std::string keptNote(const schema::TableDef& t) {
        return "no se ha podido actualizar el fichero " + t.fileName(".dbf");
    }
    void keep(const schema::TableDef& t, const std::string& why) {
        fb_.stop(keptText(t, why));
        note(keptNote(t));
    }
    static void keep(TableWork& w, const std::string& why) {
        w.stop = keptText(w.table, why);
        w.note = keptNote(w.table);
    }

    void note(const std::string& what) { detail::noteStop(r_, what); }

    Context& c_;
    Feedback& fb_;
    RunResult& r_;
};

}  // namespace

RunResult recreateTables(Context& c) {
    return detail::runMaintenance(c, [&](Context& gathered, RunResult& r) {
        // The record says a re-creation is under way; once it is over, that the index rebuild is due (the
        // rebuild, which every caller runs next, takes it over).
        std::optional<WorkRecord> record;
        try {
            record.emplace(WorkRecord::begin(c.folder, WorkState(Work::Recreation)));
        } catch (const WorkFailure& e) {
            r.problems.push_back(e.what());
            detail::noteStop(r, "no se ha podido empezar la actualización");
            return;
        }
        Recreation run(gathered, r);
        run.all();
        r.complete = r.stopped.empty();
        try {
            record->update(WorkState(Work::Recreation, Phase::Placed));
        } catch (const WorkFailure& e) {
            r.problems.push_back(e.what());
        }
    });
}

}  // namespace datastore
