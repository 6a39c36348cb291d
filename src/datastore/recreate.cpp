// Re-creation of the tables (see maintenance.h for the rules on temporary tables).
#include <algorithm>
#include <map>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/maintenance.h"
#include "datastore/recovery.h"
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

class Recreation {
  public:
    Recreation(Context& c, RunResult& r) : c_(c), fb_(c.feedback), r_(r) {}

    void table(const schema::TableDef& t) {
        fb_.step(stepTexts().at(t.name));
        fb_.pump();
        // Whole records past the count are kept, a table cut short keeps its whole records: the copy
        // takes what the table holds.
        // Records dropped are said at once: the integrity pass may ask about what belonged to them.
        if (const auto m = mendTable(c_.folder, t)) m->dropped ? fb_.alertNow(m->told) : fb_.info(m->told);
        try {
            if (!leftover(t)) return;
        } catch (const fs::filesystem_error& e) {
            keep(t, "no se ha podido resolver su copia temporal: " + dbf::errorText(e));
            return;
        }
        copy(t);
    }

  private:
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

    void copy(const schema::TableDef& t) {
        const auto real = findTableFile(c_.folder, t.name, ".dbf");
        // Saved by another program in its own format (dBase, with its memos in a DBT file; Visual
        // FoxPro): the copy takes it into the program's, texts into our FPT file.
        const std::optional<std::string> format = real ? detail::otherFormat(*real) : std::nullopt;
        std::string sourceMemo;  // the other program's memo file, when the table had one
        uint32_t expected = 0;
        bool oneDigitSeason = false;
        if (real) {
            try {
                dbf::WorkArea& old = c_.ws.open(*real, t.name, false);
                const auto& fields = old.structure();
                if (format && std::any_of(fields.begin(), fields.end(), [](const dbf::FieldDef& f) {
                        return f.type == dbf::FieldType::Memo;
                    }))
                    sourceMemo = real->stem().string() + (format->starts_with("dBase") ? ".dbt" : ".fpt");
                old.setOrder(0u);
                expected = old.keyCount();  // visible records
                if (t.name == "RECETAS") {
                    const int pos = old.fieldPos("REEPOCA");
                    oneDigitSeason = pos >= 0 && old.structure()[static_cast<size_t>(pos)].width == 1;
                }
                c_.ws.closeAll();
            } catch (const dbf::Error& e) {
                closeAll(c_);
                keep(t, displayName(*real) + ": " + e.what());
                return;
            }
        }
        fb_.setRange(expected);
        fb_.resetMeter();

        const fs::path temp = c_.folder / (t.tempStem + ".dbf");
        const fs::path tempMemo = c_.folder / (t.tempStem + ".fpt");
        bool committed = false;  // the old table is gone: the copy is the table now
        try {
            dbf::createTable(temp, t.fields);
            detail::step("crear:" + t.name);
            closeAll(c_);
            if (real) {
                const std::string alias = upper(t.tempStem);
                dbf::WorkArea& a = c_.ws.open(temp, alias, false);
                uint32_t told = 0;
                // What another program wrote is kept whole or not taken: a text wider than our field
                // stops the copy (the table stays as it was), it is never cut.
                const uint32_t appended = a.appendFrom(
                    *real,
                    [&](uint32_t done) {
                        for (; told < done; ++told) fb_.advance();
                    },
                    100, dbf::WorkArea::Narrowing::Refuse);
                if (oneDigitSeason) migrateSeason(a);
                a.commit();
                c_.ws.close(alias);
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
            if (!real) r_.created.push_back(t.fileName(".dbf"));
            if (format) {
                // The converted table holds every record and text: the other program's memo file goes
                // (an FPT one was replaced by ours already).
                std::error_code ec;
                if (const auto dbt = findTableFile(c_.folder, t.name, ".dbt")) fs::remove(*dbt, ec);
                r_.done.push_back(detail::convertedText(target, *format, sourceMemo, t.hasMemo()));
            }
        } catch (const std::exception& e) {
            closeAll(c_);
            if (committed) {
                fb_.stop("No se ha podido terminar la actualización del fichero " + t.fileName(".dbf") +
                         ": " + dbf::errorText(e) + "\r\nSus datos están en " + displayName(temp) +
                         " y se recuperarán en la próxima actualización.");
                note("no se ha podido terminar la actualización de " + t.fileName(".dbf"));
                return;
            }
            std::error_code ec;
            fs::remove(temp, ec);
            if (t.hasMemo()) fs::remove(tempMemo, ec);
            if (format) {
                // Another program's table that cannot be taken whole: left exactly as it is, said once
                // with its cause (the opening that follows and the index it had say nothing more).
                const auto* error = dynamic_cast<const dbf::Error*>(&e);
                fb_.stop(detail::notConvertedText(*real, *format, sourceMemo, dbf::errorText(e),
                                                  error && error->code() == dbf::ErrorCode::Overflow));
                noteNotConverted(*real);
                noteIndexExplained(*real);
                note("no se ha podido pasar " + displayName(*real) + " al formato del programa");
                return;
            }
            keep(t, t.fileName(".dbf") + ": " + dbf::errorText(e));
        }
    }

    static void migrateSeason(dbf::WorkArea& a) {
        const int pos = a.fieldPos("REEPOCA");
        for (a.goTop(); !a.eof(); a.skip()) {
            const double v = std::get<double>(a.get(pos));
            const double to = detail::migratedSeason(v);
            if (to != v) a.put(pos, to);
        }
    }

    void keep(const schema::TableDef& t, const std::string& why) {
        fb_.stop("No se ha podido actualizar el fichero " + t.fileName(".dbf") + " (" + why +
                 ").\r\nSe conserva tal como estaba.");
        note("no se ha podido actualizar el fichero " + t.fileName(".dbf"));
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
        for (const schema::TableDef& t : schema::tables()) run.table(t);
        r.complete = r.stopped.empty();
        try {
            record->update(WorkState(Work::Recreation, Phase::Placed));
        } catch (const WorkFailure& e) {
            r.problems.push_back(e.what());
        }
    });
}

}  // namespace datastore
