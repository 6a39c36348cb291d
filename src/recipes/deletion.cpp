// Deleting recipes, one or many, each whole or not at all (see deletion.h).
#include "recipes/deletion.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/diets.h"
#include "datastore/mainingredient.h"
#include "datastore/rowchanges.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"

namespace recipes {

namespace {

using catalogue::rtrim;

// A lookup value as a whole key of a tag: upper-cased, padded with blanks to the key's length, so that
// "ARROZ" does not find "ARROZ INTEGRAL".
std::string wholeKey(const dbf::WorkArea& area, const std::string& text) {
    std::string key = dbf::upper1252(text);
    const size_t length = area.orderSpec(area.order()).keyLength;
    if (key.size() < length) key.append(length - key.size(), ' ');
    return key;
}

dbf::WorkArea& area(dbf::Workspace& ws, const char* alias) {
    dbf::WorkArea* a = ws.find(alias);
    if (!a) throw dbf::Error(dbf::ErrorCode::Usage, std::string(alias) + " no está abierta");
    return *a;
}

// Whether the row `recno` of `a` is deleted; `a` stays where it stood.
bool deletedRow(dbf::WorkArea& a, uint32_t recno) {
    dbf::KeepPlace keep(a);
    a.goTo(recno);
    return a.deleted();
}

QString fromAnsi(const std::string& s) {
    return codec::fromAnsi(s);
}

// "R1 «Pisto»"
QString recipeName(const std::string& code, const std::string& title) {
    return fromAnsi(rtrim(code)) + QStringLiteral(" «") + fromAnsi(rtrim(title)) + QStringLiteral("»");
}

// A set of row changes larger than this is not written as one record of work.
constexpr size_t kRecordLimit = 768 * 1024;
// Changes planned into one batch at most, and for one recipe: the record stays well under its limit.
constexpr size_t kBatchChanges = 6000;

// What deleting recipes changes, planned into a set of row changes. A recipe's changes are gathered
// first and join the set only when all of them could be worked out: a recipe whose planning fails adds
// nothing. The menu rows are found by code through one pass over each menu table, made the first time
// they are needed.
class Removal {
  public:
    explicit Removal(dbf::Workspace& ws) : ws_(ws) {}

    // Adds the deletion of RE's record `recno` to `changes`; `clearFlag` clears its selection flag too.
    // The areas stay where they stood. Throws DeletionError naming the recipe and what failed, having
    // added nothing.
    void add(uint32_t recno, datastore::RowChanges& changes, bool clearFlag) {
        dbf::WorkArea& re = area(ws_, "RE");
        dbf::KeepPlace keep(re);
        Plan plan(changes);
        const char* step = "la receta";
        std::string code, title;
        try {
            re.goTo(recno);
            code = re.getString("RECODIGO");
            title = re.getString("RETITULO");
            step = "las líneas del escandallo";
            costLines(code, plan);
            step = "los contadores de uso";
            counters(re, plan);
            step = "las recetas de los menús";
            menuRows(code, plan);
            step = "la receta";
            if (clearFlag && !rtrim(re.getString("RESELECC")).empty())
                plan.sets.push_back({"RE", recno, "RESELECC", re.get("RESELECC"), std::string(" ")});
            plan.gone.push_back({"RE", recno});
        } catch (const dbf::Error& e) {
            throw DeletionError(
                QStringLiteral("No se pudo completar el borrado de la receta %1.\r\nFallo al borrar %2: %3")
                    .arg(fromAnsi(rtrim(title)), QString::fromUtf8(step), QString::fromStdString(e.what()))
                    .toStdString());
        }
        if (plan.gone.size() + plan.sets.size() > kBatchChanges)
            throw DeletionError(QStringLiteral("No se puede borrar la receta %1: tiene demasiadas líneas de "
                                               "escandallo y filas de menús para borrarla de una vez.")
                                    .arg(fromAnsi(rtrim(title)))
                                    .toStdString());
        for (const auto& [alias, r] : plan.gone) changes.deleteRow(alias, r);
        for (const Plan::Set& set : plan.sets)
            changes.setField(set.alias, set.recno, set.field, set.before, set.after);
        costLinesRemoved += plan.lines;
        countersLowered += plan.counters;
        menuRowsRemoved += plan.menuRows;
    }

    int costLinesRemoved = 0;
    int countersLowered = 0;
    int menuRowsRemoved = 0;

  private:
    // One recipe's changes, before they join the batch's.
    struct Plan {
        explicit Plan(const datastore::RowChanges& b) : batch(b) {}
        const datastore::RowChanges& batch;
        std::vector<std::pair<const char*, uint32_t>> gone;  // rows deleted
        struct Set {
            const char* alias;
            uint32_t recno;
            const char* field;
            dbf::Value before, after;
        };
        std::vector<Set> sets;
        int lines = 0, counters = 0, menuRows = 0;

        bool deletes(const char* alias, uint32_t r) const { return batch.deletes(alias, r); }
        // What the field will hold after the changes planned so far (the batch's, then this recipe's).
        std::optional<double> pending(const char* alias, uint32_t r, const char* field) const {
            for (auto it = sets.rbegin(); it != sets.rend(); ++it)
                if (it->recno == r && std::string_view(it->alias) == alias &&
                    std::string_view(it->field) == field)
                    return std::get<double>(it->after);
            if (const dbf::Value* v = batch.pending(alias, r, field)) return std::get<double>(*v);
            return std::nullopt;
        }
    };

    void costLines(const std::string& code, Plan& plan) {
        const std::string wanted = rtrim(code);
        dbf::WorkArea& es = area(ws_, "ES");
        if (wanted.empty()) return;  // a recipe without code has no lines: the lines without code are not its
        dbf::KeepPlace keep(es);
        es.setOrder("receta");
        // The lines of the recipe's code in any letter case, as the cost sheet loads them.
        if (!es.seek(dbf::Value(wholeKey(es, code)))) return;
        for (; !es.eof() && catalogue::sameName(es.getString("ESRECETA"), wanted); es.skip()) {
            if (plan.deletes("ES", es.recNo())) continue;  // another selected recipe of that code
            plan.gone.push_back({"ES", es.recNo()});
            ++plan.lines;
        }
    }

    // One use less on the entry of `alias` whose key in `tag` is `key` (a name: the whole key); not found:
    // nothing.
    void lower(Plan& plan, const char* alias, const char* tag, const dbf::Value& key, const char* field) {
        dbf::WorkArea& a = area(ws_, alias);
        dbf::KeepPlace keep(a);
        a.setOrder(tag);
        const auto* name = std::get_if<std::string>(&key);
        if (!a.seek(name ? dbf::Value(wholeKey(a, *name)) : key)) return;
        const uint32_t r = a.recNo();
        const double stored = a.getNumber(field);
        const double now = plan.pending(alias, r, field).value_or(stored);
        plan.sets.push_back({alias, r, field, stored, std::max(0.0, now - 1)});
        ++plan.counters;
    }

    // One use less on the main ingredient the recipe's 20-character copy counts for (the first entry
    // whose name has that copy); none has it: nothing.
    void lowerMainIngredient(Plan& plan, const std::string& copy) {
        dbf::WorkArea& ip = area(ws_, "IP");
        const std::vector<uint32_t> entries = datastore::mainIngredientEntries(ip, copy);
        if (entries.empty()) return;
        const uint32_t r = entries.front();
        dbf::KeepPlace keep(ip);
        ip.goTo(r);
        const double stored = ip.getNumber("IPRECETAS");
        const double now = plan.pending("IP", r, "IPRECETAS").value_or(stored);
        plan.sets.push_back({"IP", r, "IPRECETAS", stored, std::max(0.0, now - 1)});
        ++plan.counters;
    }

    void counters(const dbf::WorkArea& re, Plan& plan) {
        auto name = [&re](const char* field) { return rtrim(re.getString(field)); };
        // An empty name links to no entry.
        const std::string category = re.getString("REPLATO");
        if (!name("RETIPO").empty()) lower(plan, "PL", "PL0", category + name("RETIPO"), "PLRECETAS");
        if (!name("RETIPOCOC").empty())
            lower(plan, "PL", "PL0", std::string(1, '6').append(name("RETIPOCOC")), "PLRECETAS");
        if (!name("REINGPRI").empty()) lowerMainIngredient(plan, name("REINGPRI"));
        if (const double vaorden = re.getNumber("REVAORDEN"); vaorden > 0)
            lower(plan, "VA", "VA01", dbf::Value(vaorden), "VARECETAS");
        if (!name("REAUTOR").empty()) lower(plan, "AU", "nombre", name("REAUTOR"), "AURECETAS");
        if (!name("REPUBLICA").empty()) lower(plan, "PU", "PU1", name("REPUBLICA"), "PURECETAS");
        // The entries the counters count: the piece after the last ";" names no diet.
        for (const std::string& diet : catalogue::dietEntries(re.getString("REDIETAS")))
            lower(plan, "DI", "DI01", diet, "DIRECETAS");
    }

    void menuRows(const std::string& code, Plan& plan) {
        const std::string wanted = dbf::upper1252(rtrim(code));
        for (Menu& m : menus_) {
            dbf::WorkArea& a = area(ws_, m.alias);
            if (wanted.empty()) continue;  // rows without a recipe code name no recipe
            if (!m.rows) {
                // No index by recipe code: one pass over the rows, as the menus find their recipes (the
                // code in any letter case).
                std::unordered_map<std::string, std::vector<uint32_t>> rows;
                dbf::KeepPlace keep(a);
                a.setOrder(0u);
                for (a.goTop(); !a.eof(); a.skip()) {
                    const std::string c = dbf::upper1252(rtrim(a.getString(m.field)));
                    if (!c.empty()) rows[c].push_back(a.recNo());
                }
                m.rows = std::move(rows);
            }
            const auto it = m.rows->find(wanted);
            if (it == m.rows->end()) continue;
            for (const uint32_t r : it->second) {
                if (plan.deletes(m.alias, r)) continue;
                // deleted by an earlier batch (another selected recipe of that code): not listed again, so
                // that undoing this batch never brings it back
                if (deletedRow(a, r)) continue;
                plan.gone.push_back({m.alias, r});
                ++plan.menuRows;
            }
        }
    }

    struct Menu {
        const char* alias;
        const char* field;
        std::optional<std::unordered_map<std::string, std::vector<uint32_t>>> rows;
    };
    dbf::Workspace& ws_;
    Menu menus_[2] = {{"RS", "RSRECODIGO", std::nullopt}, {"RM", "RMRECODIGO", std::nullopt}};
};

// Packs a table whose rows were deleted; the message of a failure, empty when none.
std::string pack(dbf::Workspace& ws, const char* alias) {
    try {
        dbf::WorkArea& a = area(ws, alias);
        a.pack();
        a.commit();
        return {};
    } catch (const dbf::Error& e) {
        return e.what();
    }
}

}  // namespace

// --- one recipe ----------------------------------------------------------------------------------------

RecipeDeletion::RecipeDeletion(dbf::Workspace& ws) : ws_(ws) {}

void RecipeDeletion::run() {
    dbf::WorkArea* re = ws_.find("RE");
    if (!re || re->eof()) return;
    const uint32_t recno = re->recNo();
    const std::string code = re->getString("RECODIGO"), title = re->getString("RETITULO");
    datastore::RowChanges changes(
        ws_, (QStringLiteral("El borrado de la receta ") + recipeName(code, title) +
              QStringLiteral(", con sus líneas de escandallo, sus contadores de uso y sus "
                             "filas de menús,"))
                 .toStdString());
    Removal removal(ws_);
    removal.add(recno, changes, false);
    // Pack renumbers the records: the recipe that followed is found again by its place in the order,
    // which it takes over from the deleted one.
    uint32_t position = 0;
    try {
        position = re->keyNo();
        changes.apply();
    } catch (const datastore::ChangeFailure& e) {
        throw DeletionError(
            QStringLiteral("No se pudo borrar la receta %1.\r\n%2\r\n%3")
                .arg(recipeName(code, title), QString::fromStdString(e.what()),
                     e.undone()
                         ? QStringLiteral("La receta sigue como estaba, con sus líneas de escandallo, sus "
                                          "contadores de uso y sus filas de menús.")
                         : QStringLiteral("No se ha podido dejar como estaba: cierre el programa y vuelva "
                                          "a iniciarlo, y al iniciarse la dejará como estaba."))
                .toStdString());
    } catch (const dbf::Error& e) {
        throw DeletionError(QStringLiteral("No se pudo borrar la receta %1.\r\n%2")
                                .arg(recipeName(code, title), QString::fromStdString(e.what()))
                                .toStdString());
    }
    costLinesRemoved = removal.costLinesRemoved;
    countersLowered = removal.countersLowered;
    menuRowsRemoved = removal.menuRowsRemoved;

    // The recipe is gone with everything it had; the packs only take away what is hidden already.
    std::string packing;
    if (costLinesRemoved) packing = pack(ws_, "ES");
    if (const std::string p = pack(ws_, "RE"); !p.empty()) packing += (packing.empty() ? "" : "\r\n") + p;
    try {
        if (position == 0) {
            re->goBottom();
        } else {
            re->goToKey(position);
            if (re->eof()) re->goBottom();
        }
    } catch (const dbf::Error& e) {
        packing += (packing.empty() ? "" : "\r\n") + std::string(e.what());
    }
    if (!packing.empty())
        throw DeletionError(QStringLiteral("La receta %1 se ha borrado, pero no se han podido compactar las "
                                           "tablas:\r\n%2")
                                .arg(recipeName(code, title), QString::fromStdString(packing))
                                .toStdString());
}

// --- the selected recipes ------------------------------------------------------------------------------

namespace {

// "la receta R1 «Pisto»", "las recetas R1 «Pisto» y R2 «Gazpacho»", "40 recetas seleccionadas (de R1
// «Pisto» a R77 «Sopa»)"
QString batchName(const std::vector<QString>& names) {
    if (names.size() == 1) return QStringLiteral("la receta ") + names.front();
    if (names.size() <= 3) {
        QString out = QStringLiteral("las recetas ");
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0                  ? QString()
                    : i + 1 == names.size() ? QStringLiteral(" y ")
                                            : QStringLiteral(", ")) +
                   names[i];
        return out;
    }
    return QStringLiteral("%1 recetas seleccionadas (de %2 a %3)")
        .arg(names.size())
        .arg(names.front(), names.back());
}

// "La otra receta sigue seleccionada y como estaba." / "Las otras 3 recetas siguen ..."
QString othersText(int n) {
    return n == 1 ? QStringLiteral("La otra receta sigue seleccionada y como estaba.")
                  : QStringLiteral("Las otras %1 recetas siguen seleccionadas y como estaban.").arg(n);
}

}  // namespace

BulkDeletion deleteSelected(dbf::Workspace& ws, const PassProgress& progress,
                            const std::function<bool()>& stop) {
    BulkDeletion out;
    dbf::WorkArea* re = ws.find("RE");
    if (!re) {
        out.failed = true;
        out.error = "RE no está abierta";
        return out;
    }
    const unsigned order = re->order();
    const bool wasEof = re->eof();
    const uint32_t recno = re->recNo();

    std::vector<uint32_t> selected;
    std::vector<uint32_t> gone;
    std::string failure;      // what stopped it
    QString notUndone;        // the recipes a failure left for the next start to put back
    bool recordLeft = false;  // the record of a batch is still there: nothing may be packed
    try {
        // The selected recipes are the keys of their own order: no record is read to find them.
        re->setOrder("RE11");
        re->forEachKey([&](std::string_view, uint32_t r) { selected.push_back(r); });
        std::sort(selected.begin(), selected.end());
    } catch (const dbf::Error& e) {
        failure = e.what();
    }
    out.selected = static_cast<int>(selected.size());

    const uint32_t steps = static_cast<uint32_t>(selected.size()) + 1;
    Removal removal(ws);
    size_t batch = detail::deletionBatch > 0 ? static_cast<size_t>(detail::deletionBatch) : 64;
    for (size_t next = 0; failure.empty() && next < selected.size();) {
        if (next > 0 && stop && stop()) {
            out.stopped = true;
            break;
        }
        const auto began = std::chrono::steady_clock::now();
        std::vector<QString> names;
        std::vector<uint32_t> planned;
        datastore::RowChanges changes(ws, {});
        std::string notPlanned;  // why a recipe could not be planned: the batch stops before it
        try {
            for (; next < selected.size() && planned.size() < batch && changes.size() < kBatchChanges;
                 ++next) {
                const uint32_t r = selected[next];
                std::string code, title;
                try {
                    re->goTo(r);
                    code = re->getString("RECODIGO");
                    title = re->getString("RETITULO");
                    // The bar counts the recipes already gone, with one step more for the packs: it
                    // does not stand full while the last batch and the packs are still running.
                    if (progress) progress(static_cast<uint32_t>(gone.size()), steps, rtrim(title));
                    removal.add(r, changes, true);
                } catch (const DeletionError& e) {
                    notPlanned = e.what();
                    break;
                } catch (const dbf::Error& e) {
                    notPlanned = e.what();
                    break;
                }
                names.push_back(recipeName(code, title));
                planned.push_back(r);
            }
            if (!planned.empty()) {
                if (changes.recordBytes() > kRecordLimit)
                    throw DeletionError(
                        (QStringLiteral(
                             "No se puede borrar de una vez %1: tienen demasiadas líneas de escandallo "
                             "y filas de menús.")
                             .arg(batchName(names)))
                            .toStdString());
                changes.setWhat((QStringLiteral("El borrado de ") + batchName(names) +
                                 QStringLiteral(", con sus líneas de escandallo, sus contadores de uso y sus "
                                                "filas de menús,"))
                                    .toStdString());
                changes.apply();
            }
        } catch (const DeletionError& e) {
            failure = e.what();
            break;
        } catch (const datastore::ChangeFailure& e) {
            failure = e.what();
            recordLeft = e.recordLeft();
            if (!e.undone()) notUndone = batchName(names);
            break;
        } catch (const dbf::Error& e) {
            failure = e.what();
            break;
        }
        gone.insert(gone.end(), planned.begin(), planned.end());
        if (!notPlanned.empty()) {
            failure = notPlanned;
            break;
        }
        if (detail::deletionBatch <= 0) {
            // Batches that take about a quarter second: a stop is answered quickly, and each batch's
            // commits are spread over many recipes.
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
            const double grown = static_cast<double>(batch) * 250.0 / std::max(ms, 1.0);
            batch = static_cast<size_t>(std::clamp(grown, 16.0, 4096.0));
        }
    }
    std::sort(gone.begin(), gone.end());
    out.deleted = static_cast<int>(gone.size());

    // The rows are deleted and hidden; packing takes them away. Not while a record of changes waits for
    // the next start: it names rows by their numbers, which a pack would change.
    bool packed = false;
    std::string packing;
    if (!gone.empty() && !recordLeft) {
        packing = pack(ws, "ES");
        const std::string p = pack(ws, "RE");
        packed = p.empty();
        if (!p.empty()) packing += (packing.empty() ? "" : "\r\n") + p;
    }
    if (progress && !selected.empty()) progress(steps, steps, std::string());

    // Back in the order, on the same recipe when it is still there: a pack moves every record down by
    // the number of deleted ones before it; a deleted recipe's number goes to the first one after it.
    try {
        re->setOrder(order);
        if (wasEof) {
            re->goTo(re->recCount() + 1);
        } else {
            uint32_t target = recno;
            if (packed)
                target -=
                    static_cast<uint32_t>(std::lower_bound(gone.begin(), gone.end(), recno) - gone.begin());
            if (target >= 1 && target <= re->recCount()) {
                re->goTo(target);
                if (re->deleted() || re->keyNo() == 0) re->goTop();
            } else {
                re->goBottom();
            }
        }
    } catch (const dbf::Error& e) {
        packing += (packing.empty() ? "" : "\r\n") + std::string(e.what());
    }

    const int left = out.selected - out.deleted;
    const QString done = QStringLiteral(
                             "se han borrado %1 de las %2 recetas seleccionadas, con sus líneas de "
                             "escandallo, sus contadores de uso y sus filas de menús")
                             .arg(out.deleted)
                             .arg(out.selected);
    QString text;
    if (!failure.empty()) {
        out.failed = true;
        text = QStringLiteral("No se ha podido terminar el borrado: ") + done + QStringLiteral(".");
        if (!notUndone.isEmpty())
            text += QStringLiteral(
                        " Lo que se estaba borrando (%1) no se ha podido dejar como estaba: cierre el "
                        "programa y vuelva a iniciarlo, y al iniciarse quedará como estaba. Las "
                        "demás recetas seleccionadas siguen como estaban.")
                        .arg(notUndone);
        else if (left > 0)
            text += QStringLiteral(" ") + othersText(left);
        text += QStringLiteral("\r\n") + QString::fromStdString(failure);
    } else if (out.stopped) {
        text = QStringLiteral("Se ha detenido el borrado: ") + done + QStringLiteral(". ") + othersText(left);
    }
    if (!packing.empty()) {
        out.failed = true;
        if (text.isEmpty())
            text = QStringLiteral("Se han borrado las %1 recetas seleccionadas.").arg(out.deleted);
        text += QStringLiteral("\r\nNo se han podido compactar las tablas:\r\n") +
                QString::fromStdString(packing);
    }
    out.error = text.toStdString();
    return out;
}

}  // namespace recipes
