#include "recipes/editing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/diets.h"
#include "datastore/mainingredient.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "dbf/writelog.h"
#include "ingredients/rules.h"
#include "recipes/costsheet.h"
#include "recipes/recipepicker.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/config_dialog.h"

namespace recipes {

using catalogue::rtrim;

namespace {

QString text(const dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(rtrim(a.getString(field)));
}

std::string ansi(const QString& s) {
    return codec::toAnsi(s);
}

dbf::WorkArea& need(dbf::Workspace& ws, const char* alias) {
    dbf::WorkArea* a = ws.find(alias);
    if (!a) throw dbf::Error(dbf::ErrorCode::Usage, std::string("no table is open under ") + alias);
    return *a;
}

int inRange(double value, int low, int high) {
    const long v = std::lround(value);
    if (v < low) return low;
    return static_cast<int>(std::min<long>(v, high));
}

// --- usage counters ----------------------------------------------------------------------------------

// The counter changes of one save, gathered per entry first, so that an entry that gains and loses a
// use in the same save is left alone, and a counter at 0 stays at 0.
class CounterChanges {
  public:
    explicit CounterChanges(dbf::Workspace& ws) : ws_(ws) {}

    // One use more or less for the entry named `name` in tag `tag` of `alias` (its whole upper-cased
    // key). An empty name names no entry.
    void byName(const char* alias, const char* tag, const std::string& name, const char* field, int delta) {
        if (rtrim(name).empty()) return;
        dbf::WorkArea& a = need(ws_, alias);
        catalogue::KeepPlace keep(a);
        a.setOrder(tag);
        const std::string key =
            catalogue::padded(dbf::upper1252(rtrim(name)), a.orderSpec(a.order()).keyLength);
        if (a.seek(key)) note(a, alias, field, delta);
    }

    // The main ingredient a recipe's copy names (none: nothing).
    void mainIngredient(const std::string& copy, int delta) {
        dbf::WorkArea& a = need(ws_, "IP");
        const std::vector<uint32_t> entries = datastore::mainIngredientEntries(a, copy);
        if (entries.empty()) return;
        catalogue::KeepPlace keep(a);
        a.goTo(entries.front());
        note(a, "IP", "IPRECETAS", delta);
    }

    // The rating at position `order` (0: none).
    void rating(int order, int delta) {
        if (order <= 0) return;
        dbf::WorkArea& a = need(ws_, "VA");
        catalogue::KeepPlace keep(a);
        a.setOrder("VA01");
        if (a.seek(static_cast<double>(order))) note(a, "VA", "VARECETAS", delta);
    }

    // One put per entry whose counter moves.
    int plan(ingredients::AllOrNothing& writes) const {
        int n = 0;
        for (const auto& [where, change] : changes_) {
            if (change.delta == 0) continue;
            const double now = std::max(0.0, change.base + change.delta);
            if (now == change.base) continue;
            writes.put(where.first, where.second, {{change.field, now}});
            ++n;
        }
        return n;
    }

  private:
    struct Change {
        std::string field;
        double base = 0;
        int delta = 0;
    };
    void note(dbf::WorkArea& a, const char* alias, const char* field, int delta) {
        Change& c = changes_[{alias, a.recNo()}];
        if (c.field.empty()) {
            c.field = field;
            c.base = a.getNumber(field);
        }
        c.delta += delta;
    }

    dbf::Workspace& ws_;
    std::map<std::pair<std::string, uint32_t>, Change> changes_;
};

// The position the rating named `rating` holds now: a rating deleted or moved with the picker while the
// editor was open has moved the others. A name the catalogue lacks is the one the recipe keeps (an
// imported recipe's): it keeps the position that recipe (`keptFrom`) has stored now, which those moves
// have moved too; `held` when there is none. No name has no position.
int ratingPositionNow(dbf::Workspace& ws, const QString& rating, int held, uint32_t keptFrom) {
    const std::string name = dbf::upper1252(catalogue::trimmed(ansi(rating)));
    if (name.empty()) return 0;
    dbf::WorkArea& va = need(ws, "VA");
    catalogue::KeepPlace keep(va);
    va.setOrder("VA02");
    if (va.seek(catalogue::padded(name, va.orderSpec(va.order()).keyLength)))
        return inRange(va.getNumber("VAORDEN"), 0, 99);
    if (keptFrom == 0) return held;
    dbf::WorkArea& re = need(ws, "RE");
    catalogue::KeepPlace keepRecipe(re);
    re.goTo(keptFrom);
    if (re.eof() || re.deleted() || !catalogue::sameName(re.getString("REVALORAC"), name)) return held;
    return inRange(re.getNumber("REVAORDEN"), 0, 99);
}

// A link compared between the stored row and the draft: when they differ the edited entry gains a use
// and, in mode 2, the stored one loses one.
void link(CounterChanges& counters, bool modify, const char* alias, const char* tag, const char* field,
          const std::string& stored, const std::string& edited) {
    if (rtrim(stored) == rtrim(edited)) return;
    counters.byName(alias, tag, edited, field, +1);
    if (modify) counters.byName(alias, tag, stored, field, -1);
}

std::string dishKey(const std::string& category, const std::string& type) {
    return rtrim(type).empty() ? std::string() : category + rtrim(type);
}

void planCounters(dbf::WorkArea& re, const RecipeDraft& d, const SaveRequest& r, CounterChanges& counters) {
    const bool modify = r.mode == 2;
    const std::string storedCategory = re.getString("REPLATO");
    const std::string editedCategory = std::to_string(d.category);
    link(counters, modify, "PL", "PL0", "PLRECETAS", dishKey(storedCategory, re.getString("RETIPO")),
         dishKey(editedCategory, ansi(d.dishType)));
    if (r.kind == EditorKind::Full) {
        link(counters, modify, "PL", "PL0", "PLRECETAS", dishKey("6", re.getString("RETIPOCOC")),
             dishKey("6", ansi(d.cookingType)));
        const std::string storedMain = re.getString("REINGPRI");
        if (datastore::mainIngredientCopyKey(storedMain) !=
            datastore::mainIngredientCopyKey(ansi(d.mainIngredient))) {
            counters.mainIngredient(ansi(d.mainIngredient), +1);
            if (modify) counters.mainIngredient(storedMain, -1);
        }
        const int storedRating = static_cast<int>(std::lround(re.getNumber("REVAORDEN")));
        if (storedRating != d.ratingOrder) {
            counters.rating(d.ratingOrder, +1);
            if (modify) counters.rating(storedRating, -1);
        }
    }
    link(counters, modify, "AU", "nombre", "AURECETAS", re.getString("REAUTOR"), ansi(d.author));
    link(counters, modify, "PU", "PU1", "PURECETAS", re.getString("REPUBLICA"), ansi(d.publication));
    if (r.kind == EditorKind::Full) {
        for (const QString& diet : d.diets) counters.byName("DI", "DI01", ansi(diet), "DIRECETAS", +1);
        if (modify)
            // The list as stored now: a diet renamed or deleted with the picker while the editor was open
            // has rewritten it.
            for (const QString& diet : dietsOf(codec::fromAnsi(re.getString("REDIETAS"))))
                counters.byName("DI", "DI01", ansi(diet), "DIRECETAS", -1);
    }
}

// --- fields ------------------------------------------------------------------------------------------

catalogue::FieldValues fullFields(const RecipeDraft& d) {
    return {
        {"RETITULO", ansi(d.title)},
        {"RECODIGO", ansi(d.code)},
        {"REPLATO", std::to_string(d.category)},
        {"RETIPO", ansi(d.dishType)},
        {"RETIPOCOC", ansi(d.cookingType)},
        {"REFRCARGO", ansi(d.treeKey)},
        {"REFRTIPO", ansi(d.treeName)},
        {"REINGPRI", datastore::mainIngredientCopy(ansi(d.mainIngredient))},
        {"REEPOCA", seasonValue(d.season)},
        {"RECOMENS", static_cast<double>(d.diners)},
        {"REINGRED", ansi(d.ingredients)},
        {"REPREPAR", ansi(d.preparation)},
        {"RETIEMPO", ansi(d.time)},
        {"REDIFICU", static_cast<double>(d.difficulty)},
        {"REPRECIO", d.price},
        {"REPPC", d.pricePerDiner},
        {"RECALORI", static_cast<double>(d.calories)},
        {"RETRUCOS", ansi(d.tips)},
        {"REVINO", ansi(d.wine)},
        {"REPUBLICA", ansi(d.publication)},
        {"REAUTOR", ansi(d.author)},
        {"REEMAIL", ansi(d.email)},
        {"REPAIS", ansi(d.country)},
        {"RENUMERO", static_cast<double>(d.number)},
        {"REPAGINA", static_cast<double>(d.page)},
        {"REINCORP", static_cast<double>(d.origin)},
        {"REFICHERO", ansi(d.originFile)},
        {"REFCHINCO", d.incorporated},
        {"REREFEREN", ansi(d.reference)},
        {"REANOTACI", ansi(d.annotation)},
        {"REESCAN", d.costTotal},
        {"REMULTIP", d.multiplier},
        {"REPFINAL", d.finalPrice},
        {"REIMAGEN", ansi(d.image)},
        {"REFCHPREP", d.prepared},
        {"REVALORAC", ansi(d.rating)},
        {"REVAORDEN", static_cast<double>(d.ratingOrder)},
        {"REUSUARIO", ansi(d.user)},
        {"RECOMESC", static_cast<double>(d.costDiners)},
        {"REEXPRES", false},
        {"REURL", ansi(d.url)},
        {"REDIETAS", ansi(dietsText(d.diets))},
    };
}

catalogue::FieldValues expressFields(const RecipeDraft& d) {
    return {
        {"RETITULO", ansi(d.title)},
        {"RECODIGO", ansi(d.code)},
        {"REPLATO", std::to_string(d.category)},
        {"RETIPO", ansi(d.dishType)},
        {"RECOMENS", static_cast<double>(d.diners)},
        {"REINGRED", ansi(d.ingredients)},
        {"REPREPAR", ansi(d.preparation)},
        {"RETIEMPO", ansi(d.time)},
        {"REEXPRES", true},
        {"REURL", ansi(d.url)},
        {"REAUTOR", ansi(d.author)},
        {"REPUBLICA", ansi(d.publication)},
        {"REINCORP", static_cast<double>(d.origin)},
        {"REFCHINCO", d.incorporated},
    };
}

// Record numbers of the lines of ES filed under `code` (upper-cased, trailing blanks dropped).
std::vector<uint32_t> linesOf(dbf::WorkArea& es, const std::string& code) {
    std::vector<uint32_t> out;
    if (rtrim(code).empty()) return out;  // no recipe is filed under no code
    catalogue::KeepPlace keep(es);
    es.setOrder("receta");
    const std::string key =
        catalogue::padded(dbf::upper1252(rtrim(code)), es.orderSpec(es.order()).keyLength);
    if (!es.seek(key)) return out;
    for (; !es.eof() && catalogue::sameName(es.getString("ESRECETA"), code); es.skip())
        out.push_back(es.recNo());
    return out;
}

QString engineText(const std::exception& e) {
    return QString::fromStdString(e.what());
}

// Takes back lines appended to ES by a save that did not go through. Best effort: the error that
// stopped the save is the one to report.
void takeBack(dbf::WorkArea& es, const std::vector<uint32_t>& appended) {
    try {
        for (uint32_t r : appended) {
            es.goTo(r);
            if (!es.eof() && !es.deleted()) es.deleteRecord();
        }
        es.commit();
    } catch (const dbf::Error&) {
    }
}

}  // namespace

// --- values ------------------------------------------------------------------------------------------

double divide(double a, double b) {
    return b == 0 ? 0 : a / b;
}

QString seasonText(double reepoca) {
    const long v = std::lround(reepoca);
    if (v < 0 || v > 9999) return QStringLiteral("0000");
    return QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0'));
}

double seasonValue(const QString& season) {
    bool ok = false;
    const int v = season.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString seasonBitmapOf(const QString& season) {
    const bool valid = season.size() == 4 && std::all_of(season.begin(), season.end(), [](QChar c) {
                           return c == QLatin1Char('0') || c == QLatin1Char('1');
                       });
    return QStringLiteral("BR_EPOCA") + (valid ? season : QStringLiteral("0000"));
}

QStringList dietsOf(const QString& redietas) {
    QStringList out;
    for (const std::string& e : catalogue::dietEntries(ansi(redietas))) out << codec::fromAnsi(e);
    return out;
}

QString dietsText(const QStringList& diets) {
    QString out;
    for (const QString& d : diets) out += d + QStringLiteral("; ");
    return out;
}

double settingsMultiplier() {
    TApplication* app = OAPP();
    return app ? ConfigDialog::storedMultiplier(app->cInifile) : 2.99;
}

RecipeDraft readDraft(dbf::WorkArea& re) {
    RecipeDraft d;
    d.title = text(re, "RETITULO");
    d.code = text(re, "RECODIGO");
    const std::string category = rtrim(re.getString("REPLATO"));
    d.category = category.size() == 1 && category[0] >= '1' && category[0] <= '5' ? category[0] - '0' : 1;
    d.dishType = text(re, "RETIPO");
    d.cookingType = text(re, "RETIPOCOC");
    d.treeKey = text(re, "REFRCARGO");
    d.treeName = text(re, "REFRTIPO");
    d.mainIngredient = text(re, "REINGPRI");
    d.season = seasonText(re.getNumber("REEPOCA"));
    d.diners = inRange(re.getNumber("RECOMENS"), 0, 999);
    d.ingredients = codec::fromAnsi(re.getString("REINGRED"));
    d.preparation = codec::fromAnsi(re.getString("REPREPAR"));
    d.tips = codec::fromAnsi(re.getString("RETRUCOS"));
    d.wine = codec::fromAnsi(re.getString("REVINO"));
    d.time = text(re, "RETIEMPO");
    d.difficulty = inRange(re.getNumber("REDIFICU"), 1, 3);
    d.price = re.getNumber("REPRECIO");
    d.pricePerDiner = re.getNumber("REPPC");
    d.calories = inRange(re.getNumber("RECALORI"), 1, 3);
    d.publication = text(re, "REPUBLICA");
    d.author = text(re, "REAUTOR");
    d.email = text(re, "REEMAIL");
    d.country = text(re, "REPAIS");
    d.number = inRange(re.getNumber("RENUMERO"), 0, 9999);
    d.page = inRange(re.getNumber("REPAGINA"), 0, 9999);
    d.origin = std::lround(re.getNumber("REINCORP")) == 2 ? 2 : 1;
    d.originFile = text(re, "REFICHERO");
    d.incorporated = re.getDate("REFCHINCO");
    d.reference = text(re, "REREFEREN");
    d.annotation = text(re, "REANOTACI");
    d.costTotal = re.getNumber("REESCAN");
    d.multiplier = re.getNumber("REMULTIP");
    d.finalPrice = re.getNumber("REPFINAL");
    d.costDiners = inRange(re.getNumber("RECOMESC"), 0, 999);
    d.image = text(re, "REIMAGEN");
    d.prepared = re.getDate("REFCHPREP");
    d.rating = text(re, "REVALORAC");
    d.ratingOrder = inRange(re.getNumber("REVAORDEN"), 0, 99);
    d.user = text(re, "REUSUARIO");
    d.url = text(re, "REURL");
    d.diets = dietsOf(codec::fromAnsi(re.getString("REDIETAS")));
    return d;
}

QString storedText(dbf::WorkArea& re, uint32_t recno, const char* field) {
    if (recno == 0) return {};
    catalogue::KeepPlace keep(re);
    re.goTo(recno);
    return re.eof() || re.deleted() ? QString() : text(re, field);
}

RecipeDraft openingDraft(dbf::WorkArea& re, int mode, double multiplier, const dbf::Date& today) {
    RecipeDraft d = readDraft(re);
    if (mode == 1) {
        d.title.clear();
        d.code.clear();
        d.category = 1;
        d.season = QStringLiteral("0001");
        d.diners = 1;
        d.difficulty = 1;
        d.calories = 1;
        d.origin = 1;
        if (!today.blank()) d.incorporated = today;
        d.multiplier = multiplier;
    } else if (mode == 3) {
        d.code.clear();
    }
    // Sorted as the table stores the names: by their bytes.
    std::sort(d.diets.begin(), d.diets.end(),
              [](const QString& a, const QString& b) { return ansi(a) < ansi(b); });
    return d;
}

// --- the new row -----------------------------------------------------------------------------------

uint32_t addRecipeRow(dbf::WorkArea& re) {
    re.appendBlank();
    re.put("REPLATO", std::string("1"));
    re.put("REEPOCA", 0.0);
    re.put("REDIFICU", 1.0);
    re.put("RECALORI", 1.0);  // a level the integrity pass keeps: the express editor never writes one
    re.put("REINCORP", 1.0);
    re.commit();
    return re.recNo();
}

void removeRecipeRow(dbf::WorkArea& re, uint32_t added, bool notedEof, uint32_t noted) {
    re.goTo(added);
    if (!re.eof() && !re.deleted()) re.deleteRecord();
    // Flagged and not packed: a pack would rewrite every recipe of the table to take one blank row away.
    re.commit();
    if (notedEof) {
        re.goBottom();
        if (!re.eof()) re.skip();
        return;
    }
    re.goTo(noted);
    if (re.eof() || re.deleted()) re.goTop();
}

// --- the save --------------------------------------------------------------------------------------

SaveError::SaveError(const QString& text, bool written, std::string field)
    : std::runtime_error(text.toStdString()), text_(text), written_(written), field_(std::move(field)) {}

SaveResult saveRecipe(dbf::Workspace& ws, const RecipeDraft& edited, const SaveRequest& request) {
    const bool full = request.kind == EditorKind::Full;
    const bool modify = request.mode == 2;
    SaveResult result;
    const QString notSaved = QString::fromUtf8("No se ha guardado la receta.");
    RecipeDraft draft = edited;  // its rating's position as the catalogue holds it now

    if (full && ansi(dietsText(draft.diets)).size() > static_cast<size_t>(kDietsWidth))
        throw SaveError(QString::fromUtf8("Las dietas / tolerancias de la receta no caben en sus %1 "
                                          "caracteres.\r\n")
                                .arg(kDietsWidth) +
                            notSaved,
                        false);

    // Planning: reads only.
    ingredients::AllOrNothing change(ws);  // the recipe's links: counters, menu rows, moved lines
    catalogue::Cascade cleanup(ws);        // the old cost-sheet lines, once the new ones are in
    dbf::WorkArea* re = nullptr;
    dbf::WorkArea* es = nullptr;
    dbf::WorkArea* ts = nullptr;
    catalogue::Row stored;
    try {
        re = &need(ws, "RE");
        re->goTo(request.recno);
        if (re->eof() || re->deleted())
            throw SaveError(QString::fromUtf8("La receta ya no está en la tabla de recetas.\r\n") + notSaved,
                            false);
        stored = catalogue::readRow(*re);
        if (full)
            draft.ratingOrder = ratingPositionNow(ws, draft.rating, draft.ratingOrder, request.keptFrom);
        // Cost-sheet lines and menu rows name a recipe by its code: it has one, and no other recipe has it.
        if (catalogue::trimmed(ansi(draft.code)).empty())
            throw SaveError(QString::fromUtf8("La receta no tiene código.\r\n") + notSaved, false,
                            "RECODIGO");
        if (checkRecipeKey(*re, kCodeKey, draft.code, 2, request.recno).verdict == RecipeKeyVerdict::Exists)
            throw SaveError(QString::fromUtf8("Código de receta existente.\r\n") + notSaved, false,
                            "RECODIGO");
        re->goTo(request.recno);
        CounterChanges counters(ws);
        planCounters(*re, draft, request, counters);
        result.countersChanged = counters.plan(change);

        const std::string oldCode = rtrim(ansi(request.openedCode));
        const std::string newCode = rtrim(ansi(draft.code));
        const bool renamed = modify && oldCode != newCode && !oldCode.empty();
        // Rows of a table that name the old code take the new one.
        auto rename = [&](const char* alias, const char* field) {
            int n = 0;
            dbf::WorkArea& a = need(ws, alias);
            catalogue::KeepPlace keep(a);
            a.setOrder(0u);
            for (a.goTop(); !a.eof(); a.skip()) {
                if (!catalogue::sameName(a.getString(field), oldCode)) continue;
                change.put(alias, a.recNo(), {{field, newCode}});
                ++n;
            }
            return n;
        };
        if (renamed) result.menuRowsRenamed = rename("RM", "RMRECODIGO") + rename("RS", "RSRECODIGO");
        if (full) {
            es = &need(ws, "ES");
            ts = &need(ws, "TS");
            std::vector<uint32_t> oldLines = linesOf(*es, newCode);
            if (modify && oldCode != newCode)
                for (uint32_t r : linesOf(*es, oldCode))
                    if (std::find(oldLines.begin(), oldLines.end(), r) == oldLines.end())
                        oldLines.push_back(r);
            // Removed, and left for the next pack of the table (a re-creation, a deletion): a pack
            // here would rewrite every line of every recipe to save one.
            for (uint32_t r : oldLines) cleanup.remove("ES", r);
            result.costLinesRemoved = static_cast<int>(oldLines.size());
        } else if (renamed) {
            // The lines stay with their recipe when the code changes here too.
            rename("ES", "ESRECETA");
        }
    } catch (const catalogue::CascadeError& e) {
        throw SaveError(e.text() + QStringLiteral("\r\n") + notSaved, false, e.field());
    } catch (const dbf::Error& e) {
        throw SaveError(engineText(e) + QStringLiteral("\r\n") + notSaved, false);
    }

    // What follows is made durable at once, with one sync, when the batch ends: a machine that stops
    // keeps all of the save or none of it.
    dbf::WriteBatch batch(ws);

    // 1. The new lines: should they not all go in, nothing else has changed.
    std::vector<uint32_t> appended;
    if (full) {
        try {
            catalogue::KeepPlace keepLines(*ts);
            const std::string code = ansi(draft.code);
            for (ts->goTop(); !ts->eof(); ts->skip()) {
                es->appendBlank();
                appended.push_back(es->recNo());
                es->put(0, code);
                for (int i = 1; i < kCostLineFields; ++i) es->put(i, ts->get(i));
            }
            es->commit();
            result.costLinesWritten = static_cast<int>(appended.size());
        } catch (const dbf::Error& e) {
            es->revert();
            takeBack(*es, appended);
            throw SaveError(QString::fromUtf8("No se han podido guardar las líneas del escandallo.\r\n") +
                                engineText(e) + QStringLiteral("\r\n") + notSaved,
                            false);
        }
    }

    // 2. The recipe itself, written and committed on its own: it fails before anything else changed.
    try {
        re->goTo(request.recno);
        for (const auto& [field, value] : full ? fullFields(draft) : expressFields(draft))
            re->put(field, value);
        re->commit();
    } catch (const dbf::Error& e) {
        try {
            re->revert();
        } catch (const dbf::Error&) {
        }
        if (full) takeBack(*es, appended);
        throw SaveError(engineText(e) + QStringLiteral("\r\n") + notSaved, false);
    }

    // 3. Counters and menu rows, all or none; when none, the recipe goes back as it was.
    try {
        change.apply();
    } catch (const catalogue::CascadeError& e) {
        try {
            re->goTo(request.recno);
            catalogue::writeRow(*re, stored);
            re->commit();
        } catch (const dbf::Error&) {
            re->revert();
        }
        if (full) takeBack(*es, appended);
        throw SaveError(e.text() + QStringLiteral("\r\n") + notSaved, false);
    }

    // 4. The old lines go.
    try {
        cleanup.apply();
    } catch (const catalogue::CascadeError& e) {
        throw SaveError(
            QString::fromUtf8("La receta se ha guardado, pero sus líneas anteriores del escandallo "
                              "no se han podido quitar todas.\r\n") +
                e.text(),
            true);
    }
    try {
        batch.end();
    } catch (const dbf::Error& e) {
        throw SaveError(engineText(e), true);
    }
    try {
        re->goTo(request.recno);
    } catch (const dbf::Error&) {
    }
    return result;
}

}  // namespace recipes
