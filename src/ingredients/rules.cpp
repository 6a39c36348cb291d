/*
 * Holds the rules behind saving, deleting and repricing ingredients, and the checks and messages
 * they share. Numbers are tested against their field's width before any write, and an overflow
 * becomes a CascadeError ending in the no-change line. AllOrNothing gathers writes with the values
 * they replace and, when applying them fails, puts those values back, last first. A save or stock
 * edit plans its counter and row writes, collects one LinesChange for each ingredient whose lines
 * must follow, and passes both to repriceAndApply. A delete queues the recipe totals worked out by
 * RecipeTotals before it queues the removal of the ingredient's lines.
 */
#include "ingredients/rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "catalogues/tables.h"
#include "datastore/schema.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/repricing.h"
#include "shell/codec.h"
#include "shell/pictures.h"

namespace ingredients {

using catalogue::CascadeError;
using catalogue::KeepPlace;
using catalogue::rtrim;
using catalogue::sameName;

namespace {

// A missing alias is a Usage error rather than a null, so every caller may use the reference
// directly.
dbf::WorkArea& areaOf(dbf::Workspace& ws, const std::string& alias) {
    dbf::WorkArea* area = ws.find(alias);
    if (!area) throw dbf::Error(dbf::ErrorCode::Usage, "no table is open under " + alias);
    return *area;
}

// Trailing spaces go first, then the bytes are converted from the ANSI code page.
QString text(dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(rtrim(a.getString(field)));
}

// Hundredths: two values a field of two decimals stores alike.
long long cents(double v) {
    // Both values are rounded to the nearest hundredth before comparing, so 3.141 and 3.144 both
    // give 314 and count as equal.
    return std::llround(v * 100);
}

// The table a work area is open on, as its file is named.
QString tableName(const dbf::WorkArea& area) {
    // The file stem is upper-cased, so a table stored as recetas.dbf is named RECETAS in messages.
    return QString::fromStdString(area.path().stem().string()).toUpper();
}

// What a person calls the numeric fields whose values this program works out.
QString fieldLabel(std::string_view field) {
    // The comparator std::less<> lets find take a string_view without building a string. A field
    // not in the map gives an empty label, and overflowError then leaves out the label in
    // brackets.
    static const std::map<std::string, const char*, std::less<>> labels = {
        {"ESCANTIDAD", "Cantidad"},    {"ESPRECIO", "Precio"},
        {"ESKCAL", "KCal."},           {"REESCAN", "Precio Escandallo"},
        {"REMULTIP", "Multiplicador"}, {"REPFINAL", "Precio final"},
        {"ALPRECIO", "Precio"},        {"ALSTOCK", "Stock"},
        {"ALKCAL", "KCalorias"},       {"RECOMESC", "Comensales del escandallo"},
    };
    const auto it = labels.find(field);
    return it == labels.end() ? QString() : QString::fromUtf8(it->second);
}

// The first field whose name matches, letter case aside, decides the result: if that field is
// neither Numeric nor Float the answer is null and no later field is tried.
const dbf::FieldDef* numericField(const std::vector<dbf::FieldDef>& structure, std::string_view field) {
    for (const dbf::FieldDef& f : structure)
        if (sameName(f.name, field))
            return f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float ? &f : nullptr;
    return nullptr;
}

// A number in Spanish form with the decimals given and every whole digit it has.
QString spanish(double value, int decimals) {
    // For two decimals the picture becomes "@E 999,999.99"; with no decimals no point is added.
    QString pic = QStringLiteral("@E 999,999");
    if (decimals > 0) pic += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
    return picture::formatFull(value, pic).trimmed();
}

// A field that is unknown or not numeric always counts as fitting. Otherwise the value fails when
// formatNumber's text for that width and number of decimals starts with '*'.
bool fits(const std::vector<dbf::FieldDef>& structure, std::string_view field, double value) {
    const dbf::FieldDef* f = numericField(structure, field);
    return !f || dbf::formatNumber(value, f->width, f->decimals).front() != '*';
}

CascadeError overflowError(const std::vector<dbf::FieldDef>& structure, const QString& table,
                           std::string_view field, double value, const QString& what) {
    const dbf::FieldDef* f = numericField(structure, field);
    const int decimals = f ? f->decimals : 2;
    // The whole digits are the width less the decimals and the point. Width 8 with 2 decimals
    // gives 5, so the largest value shown is 99999.99. With no field known, decimals default to 2
    // and whole digits to 1, giving 9.99.
    const int whole = f ? f->width - (decimals > 0 ? decimals + 1 : 0) : 0;
    QString largest = QString(std::max(whole, 1), QLatin1Char('9'));
    if (decimals > 0) largest += QLatin1Char('.') + QString(decimals, QLatin1Char('9'));
    const QString label = fieldLabel(field);
    QString text = QString::fromUtf8("El valor %1 no cabe en el campo %2%3 de %4, que admite como máximo %5.")
                       .arg(spanish(value, decimals), QString::fromLatin1(field.data(), int(field.size())),
                            label.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(label), table,
                            spanish(largest.toDouble(), decimals));
    // The caller's context, such as the recipe concerned, goes on its own line before the closing
    // no-change line.
    if (!what.isEmpty()) text += QStringLiteral("\r\n") + what;
    text += QString::fromUtf8("\r\nNo se ha hecho ningún cambio.");
    // The error reports 0 done of 0 and records the field, so a caller can tell which field
    // refused the value.
    CascadeError error(text, 0, 0);
    error.setField(std::string(field));
    return error;
}

// This reads the schema, not an open table, so checks through it work when the table is not open.
const schema::TableDef& tableDef(std::string_view table) {
    const schema::TableDef* t = schema::find(table);
    if (!t) throw dbf::Error(dbf::ErrorCode::Usage, "no table is named " + std::string(table));
    return *t;
}

// The records of `alias` whose code field equals `code` whole (letter case aside), through the
// upper-cased code order `order`.
std::vector<uint32_t> linesOf(dbf::WorkArea& lines, unsigned order, const std::string& code) {
    std::vector<uint32_t> out;
    // This returns before any seek, so blank codes cost no index read.
    if (rtrim(code).empty()) return out;  // a blank code links no line
    KeepPlace keep(lines);
    lines.setOrder(order);
    // The order given must be on upper-cased codes, because the key is the code upper-cased and
    // padded to kCodeWidth. Matching lines follow one another in that order until ESINGRED names
    // another code. The field name is fixed, so this serves both ES and TS.
    if (!lines.seek(wholeKey(code, kCodeWidth))) return out;
    for (; !lines.eof() && sameName(lines.getString("ESINGRED"), code); lines.skip())
        out.push_back(lines.recNo());
    return out;
}

// Counter deltas of one catalogue (storage places or actions) for a change of the ingredient's entry
// from `before` to `after`.
void planCounter(AllOrNothing& plan, dbf::Workspace& ws, const std::string& alias, const char* counter,
                 int width, const std::string& before, const std::string& after, bool lowerOld) {
    // The comparison keeps letter case, so a change of spelling alone still goes on. It can then
    // come down to one record getting +1 and -1, which the loop skips.
    if (rtrim(before) == rtrim(after)) return;
    dbf::WorkArea& area = areaOf(ws, alias);
    // The map keeps the records in ascending order, so the counter writes are planned in record
    // order.
    std::map<uint32_t, int> delta;
    if (uint32_t r = findWhole(area, 1, after, width)) delta[r] += 1;
    // Only a modify lowers the old entry. A new ingredient held no entry before, so it only raises
    // the new one.
    if (lowerOld)
        if (uint32_t r = findWhole(area, 1, before, width)) delta[r] -= 1;
    KeepPlace keep(area);
    for (const auto& [recno, d] : delta) {
        if (d == 0) continue;  // the same entry under another spelling
        area.goTo(recno);
        const double now = area.getNumber(counter);
        // The counter never goes below zero. For example, a stored 0 lowered by 1 is written as 0.
        plan.put(alias, recno, {{counter, std::max(0.0, now + d)}});
    }
}

}  // namespace

// Both readRow and planIngredientSave use this list, so a field left out of it is neither read nor
// written on a save.
const std::vector<std::string>& ingredientFields() {
    static const std::vector<std::string> fields = {
        "ALCODIGO", "ALTIPO",    "ALALIMENTO", "ALUNIDAD",  "ALPRECIO", "ALULTCOM", "ALKCAL", "ALPROT",
        "ALHC",     "ALGT",      "ALGS",       "ALGMI",     "ALGPI",    "ALCOL",    "ALFIB",  "ALNA",
        "ALCA",     "ALPROVEED", "ALCODPROV",  "ALUBICACI", "ALACCION", "ALSTOCK"};
    return fields;
}

// The answer is null when the schema has no ALIMENTO table or when the field is missing or not
// numeric.
const dbf::FieldDef* ingredientNumberField(std::string_view name) {
    const schema::TableDef* t = schema::find("ALIMENTO");
    return t ? numericField(t->fields, name) : nullptr;
}

// --- numbers and fields ---------------------------------------------------------------------------

double roundTo(double value, int decimals) {
    return dbf::roundNumber(value, decimals);
}

bool fits(const dbf::WorkArea& area, std::string_view field, double value) {
    return fits(area.structure(), field, value);
}

CascadeError overflowError(const dbf::WorkArea& area, std::string_view field, double value,
                           const QString& what) {
    return overflowError(area.structure(), tableName(area), field, value, what);
}

// This checks against the open table's own structure and names the table after its file.
void requireFits(const dbf::WorkArea& area, std::string_view field, double value, const QString& what) {
    if (!fits(area, field, value)) throw overflowError(area, field, value, what);
}

// This checks against the schema definition, and the message names the table as it was given.
void requireFits(std::string_view table, std::string_view field, double value, const QString& what) {
    const schema::TableDef& t = tableDef(table);
    if (!fits(t.fields, field, value))
        throw overflowError(t.fields, QString::fromLatin1(table.data(), int(table.size())), field, value,
                            what);
}

// --- all or nothing -------------------------------------------------------------------------------

void AllOrNothing::put(const std::string& alias, uint32_t recno, FieldValues values) {
    dbf::WorkArea& area = areaOf(ws_, alias);
    FieldValues before;
    {
        // Every number is checked before the write is recorded. An overflow in any field throws
        // with nothing of this write kept, and the plan holds only the earlier writes.
        KeepPlace keep(area);
        area.goTo(recno);
        for (const auto& [field, value] : values) {
            if (const double* number = std::get_if<double>(&value)) requireFits(area, field, *number);
            // An unknown field is the write's to refuse; there is nothing of it to put back.
            if (area.fieldPos(field) >= 0) before.emplace_back(field, area.get(field));
        }
    }
    // The values replaced are kept beside the new ones, so apply can put back exactly the fields
    // this write touched.
    writes_.push_back({alias, recno, std::move(values), std::move(before)});
}

// Counts planned writes whose alias matches, letter case aside. Two writes to the same record
// count as two.
size_t AllOrNothing::writesTo(const std::string& alias) const {
    return static_cast<size_t>(std::count_if(writes_.begin(), writes_.end(),
                                             [&](const Write& w) { return sameName(w.alias, alias); }));
}

void AllOrNothing::apply() {
    Cascade forward(ws_);
    for (const Write& w : writes_) forward.put(w.alias, w.recno, w.values);
    try {
        forward.apply();
    } catch (const CascadeError& e) {
        // The write that failed may have changed some of its fields: it is put back too.
        const size_t reached = std::min(e.done() + 1, writes_.size());
        Cascade back(ws_);
        // The writes are put back last first, so when a record was written twice the value it held
        // before the first write is the one left.
        for (size_t i = reached; i-- > 0;) back.put(writes_[i].alias, writes_[i].recno, writes_[i].before);
        try {
            back.apply();
        } catch (const CascadeError&) {
            // If putting back also fails, the tables may be partly changed. The message then keeps
            // the whole first error text and the real done count, and asks for the indexes to be
            // rebuilt.
            throw CascadeError(QString::fromUtf8("No se han podido guardar los cambios ni deshacer los ya "
                                                 "hechos.\r\n%1\r\nRegenere los índices y revise los datos.")
                                   .arg(e.text()),
                               e.done(), writes_.size());
        }
        // Only the second line of the first error's text is kept: "A\r\nB\r\nC" gives "B". The
        // count reports 0 done because everything was put back.
        throw CascadeError(QString::fromUtf8("No se han podido guardar los cambios.\r\n%1\r\n"
                                             "No se ha hecho ningún cambio.")
                               .arg(e.text().section(QStringLiteral("\r\n"), 1, 1)),
                           0, writes_.size());
    }
}

// --- lookups --------------------------------------------------------------------------------------

std::string wholeKey(std::string_view value, int width) {
    std::string key = rtrim(value);
    // resize pads with spaces or cuts to the width, so "ab " at width 4 becomes "AB  " after
    // upper-casing.
    key.resize(static_cast<size_t>(width), ' ');
    return dbf::upper1252(key);
}

QString describeLine(dbf::WorkArea& lines) {
    const QString name = text(lines, "ESINDENOMI");
    const QString recipe = text(lines, "ESRECETA");
    // When the line has no stored name, its ingredient code is shown. For example: "Línea de
    // Harina en el escandallo de la receta R1."
    QString out = QString::fromUtf8("Línea de %1").arg(name.isEmpty() ? text(lines, "ESINGRED") : name);
    if (!recipe.isEmpty()) out += QString::fromUtf8(" en el escandallo de la receta %1").arg(recipe);
    return out + QLatin1Char('.');
}

uint32_t findWhole(dbf::WorkArea& area, unsigned order, std::string_view value, int width) {
    // 0 means no record, both for a blank value and for a failed seek.
    if (rtrim(value).empty()) return 0;
    KeepPlace keep(area);
    area.setOrder(order);
    return area.seek(wholeKey(value, width)) ? area.recNo() : 0;
}

// --- copies of catalogue names ----------------------------------------------------------------------

void renameCopies(Cascade& cascade, const std::string& alias, const std::string& field,
                  const std::string& oldName, const std::string& newName) {
    if (rtrim(oldName) == rtrim(newName)) return;
    // The lambda captures by value, so it does not depend on the arguments outliving this call.
    cascade.rewrite(alias, [=](dbf::WorkArea& a) {
        FieldValues out;
        if (sameName(a.getString(field), oldName)) out.emplace_back(field, newName);
        return out;
    });
}

void blankCopies(Cascade& cascade, const std::string& field, const std::string& name, bool exactCase) {
    if (rtrim(name).empty()) return;  // nothing names a blank entry
    // This always rewrites the ingredient table. exactCase decides between an exact trimmed match
    // and one that ignores letter case.
    cascade.rewrite("AL", [=](dbf::WorkArea& a) {
        FieldValues out;
        const std::string copy = a.getString(field);
        if (exactCase ? rtrim(copy) == rtrim(name) : sameName(copy, name))
            out.emplace_back(field, std::string());
        return out;
    });
}

// --- save and delete ------------------------------------------------------------------------------

void planIngredientSave(AllOrNothing& plan, dbf::Workspace& ws, int mode, uint32_t target,
                        const Row& edited) {
    dbf::WorkArea& al = areaOf(ws, "AL");
    Row stored;
    {
        KeepPlace keep(al);
        al.goTo(target);
        // The stored row is read before planning because the counters need the old storage place
        // and action.
        if (al.eof()) throw dbf::Error(dbf::ErrorCode::Usage, "the ingredient to save is not in the table");
        stored = catalogue::readRow(al, ingredientFields());
    }
    const bool lowerOld = mode == catalogue::kModify;
    planCounter(plan, ws, "UB", "UBALIMENT", kNameWidth, stored.bytes("ALUBICACI"), edited.bytes("ALUBICACI"),
                lowerOld);
    planCounter(plan, ws, "AC", "ACALIMENT", 8, stored.bytes("ALACCION"), edited.bytes("ALACCION"), lowerOld);
    FieldValues row;
    for (const std::string& f : ingredientFields())
        if (auto it = edited.values.find(f); it != edited.values.end()) row.emplace_back(f, it->second);
    plan.put("AL", target, std::move(row));
}

namespace {

// What the lines of the ingredient `edited` (record `recno`), now under `oldCode`, take.
LinesChange linesChange(uint32_t recno, const std::string& oldCode, const Row& edited) {
    // The order follows the fields of LinesChange: old code, new code, name, price, kcal, record.
    return {oldCode,
            edited.bytes("ALCODIGO"),
            edited.bytes("ALALIMENTO"),
            edited.number("ALPRECIO"),
            edited.number("ALKCAL"),
            recno};
}

CascadeError unreadable(const QString& what, const dbf::Error& e) {
    // The engine's message sits between the caller's line and the no-change line, with 0 done of
    // 0.
    return CascadeError(what + QStringLiteral("\r\n%1\r\n").arg(QString::fromStdString(e.what())) +
                            QString::fromUtf8("No se ha hecho ningún cambio."),
                        0, 0);
}

}  // namespace

void saveIngredient(dbf::Workspace& ws, int mode, uint32_t target, const Row& edited,
                    const SaveProgress& progress) {
    AllOrNothing plan(ws);
    std::vector<LinesChange> lines;
    try {
        planIngredientSave(plan, ws, mode, target, edited);
        // The old code is read from the table because the plan has not been applied yet. Only a
        // modify carries a LinesChange; for a new ingredient repriceAndApply writes the plan
        // alone.
        if (mode == catalogue::kModify) {
            dbf::WorkArea& al = areaOf(ws, "AL");
            KeepPlace keep(al);
            al.goTo(target);
            lines.push_back(linesChange(target, al.getString("ALCODIGO"), edited));
        }
    } catch (const dbf::Error& e) {
        // A read failure while planning becomes a CascadeError, so callers only need to handle one
        // kind of error for the whole save.
        throw unreadable(QString::fromUtf8("No se han podido leer los escandallos ni los contadores."), e);
    }
    repriceAndApply(ws, lines, plan, progress);
}

void ingredientDeleteCascade(Cascade& cascade, const Row& entry) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea& es = areaOf(ws, "ES");
    // Order 2 of ES must be the upper-cased code order that linesOf needs.
    const std::vector<uint32_t> lines = linesOf(es, 2, entry.bytes("ALCODIGO"));
    RecipeTotals totals(ws);
    {
        KeepPlace keep(es);
        for (uint32_t recno : lines) {
            es.goTo(recno);
            totals.remove(recno, es.getString("ESRECETA"));
        }
    }
    // Worked out (and checked) before anything goes.
    std::vector<std::pair<uint32_t, FieldValues>> recipeTotals = totals.totals();
    for (uint32_t recno : lines) cascade.remove("ES", recno);
    // Packing is queued only when a line is actually removed.
    if (!lines.empty()) cascade.pack("ES");
    for (auto& [recno, values] : recipeTotals) cascade.put("RE", recno, std::move(values));
    // A recipe editor open behind the picker holds its cost sheet in the scratch table and writes it
    // back on save: its lines of the ingredient go too, or the save would bring them back. Not packed,
    // as the editor may hold a line's record number.
    if (dbf::WorkArea* ts = ws.find("TS"))
        for (uint32_t recno : linesOf(*ts, 2, entry.bytes("ALCODIGO"))) cascade.remove("TS", recno);
    dbf::WorkArea& ub = areaOf(ws, "UB");
    if (uint32_t place = findWhole(ub, 1, entry.bytes("ALUBICACI"), kNameWidth)) {
        KeepPlace keep(ub);
        ub.goTo(place);
        // The storage place's counter drops by one, never below zero, and only when the
        // ingredient's place is found.
        cascade.put("UB", place, {{"UBALIMENT", std::max(0.0, ub.getNumber("UBALIMENT") - 1)}});
    }
}

size_t recipesUsing(dbf::Workspace& ws, const std::string& code) {
    dbf::WorkArea& es = areaOf(ws, "ES");
    std::set<std::string> recipes;
    KeepPlace keep(es);
    for (uint32_t recno : linesOf(es, 2, code)) {
        es.goTo(recno);
        // Recipes are counted by their trimmed, upper-cased code, so two spellings of one recipe
        // count once. A blank recipe code counts as one entry.
        recipes.insert(dbf::upper1252(rtrim(es.getString("ESRECETA"))));
    }
    return recipes.size();
}

QString deletionNote(size_t recipes) {
    // Zero and one recipe have their own wording; anything more uses the plural form with the
    // count.
    if (recipes == 0) return QString::fromUtf8("Ningún escandallo lo usa.");
    if (recipes == 1) return QString::fromUtf8("Se quitará su línea del escandallo de 1 receta.");
    return QString::fromUtf8("Se quitará su línea del escandallo de %1 recetas.").arg(recipes);
}

// --- recipe totals --------------------------------------------------------------------------------

void RecipeTotals::remove(uint32_t recno, const std::string& recipe) {
    // The line is only marked here. totals() skips marked lines when it adds up what the recipe
    // will be.
    removed_.insert(recno);
    codes_.emplace(dbf::upper1252(rtrim(recipe)), recipe);
}

std::vector<std::pair<uint32_t, FieldValues>> RecipeTotals::totals() {
    std::vector<std::pair<uint32_t, FieldValues>> out;
    dbf::WorkArea& es = areaOf(ws_, "ES");
    dbf::WorkArea& re = areaOf(ws_, "RE");
    KeepPlace keepLines(es);
    KeepPlace keepRecipes(re);
    es.setOrder("receta");
    re.setOrder(2u);
    for (const auto& [key, code] : codes_) {
        // A blank recipe key would match lines that belong to no recipe, so it is skipped.
        if (key.empty()) continue;  // lines of no recipe
        // A line or recipe names the code as it is spelt here, or in other letters.
        const std::string spelt = catalogue::padded(code, kRecipeCodeWidth);
        auto sameCode = [&](const std::string& stored) {
            // A stored code matches either as spelled and padded here or when trimmed and
            // upper-cased, so other letter cases are found too.
            return stored == spelt || dbf::upper1252(rtrim(stored)) == key;
        };
        // The sum of the recipe's lines as they will be, as the cost sheet adds them up.
        double sum = 0;
        if (es.seek(wholeKey(code, kRecipeCodeWidth))) {
            for (; !es.eof() && sameCode(es.getString("ESRECETA")); es.skip()) {
                if (!removed_.count(es.recNo())) sum += es.getNumber("ESPRECIO");
            }
        }
        // For example, remaining lines of 1.25 and 2.40 give 3.65. A multiplier of 3 then gives
        // 10.95, and a recipe already storing 3.65 and 10.95 is skipped.
        const double total = roundTo(sum, 2);
        // Every RE record with this code is visited, so a code stored more than once has each
        // record updated.
        if (!re.seek(wholeKey(code, kRecipeCodeWidth))) continue;
        for (; !re.eof() && sameCode(re.getString("RECODIGO")); re.skip()) {
            const double finalPrice = roundTo(total * re.getNumber("REMULTIP"), 2);
            const QString what = QStringLiteral("Receta %1.").arg(text(re, "RECODIGO"));
            requireFits(re, "REESCAN", total, what);
            requireFits(re, "REPFINAL", finalPrice, what);
            if (cents(re.getNumber("REESCAN")) == cents(total) &&
                cents(re.getNumber("REPFINAL")) == cents(finalPrice))
                continue;
            out.push_back({re.recNo(), {{"REESCAN", total}, {"REPFINAL", finalPrice}}});
        }
    }
    // In record order: the writes then go through the table once.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// --- cost-sheet lines -----------------------------------------------------------------------------

LineValues lineValues(dbf::WorkArea& al) {
    // This reads the current record of the area and does not move it.
    LineValues v;
    v.code = text(al, "ALCODIGO");
    v.name = text(al, "ALALIMENTO");
    v.unit = text(al, "ALUNIDAD");
    v.price = al.getNumber("ALPRECIO");
    v.kcal = al.getNumber("ALKCAL");
    v.supplier = text(al, "ALPROVEED");
    return v;
}

// --- price and stock ------------------------------------------------------------------------------

std::vector<StockRow> readStock(dbf::WorkArea& al) {
    std::vector<StockRow> rows;
    KeepPlace keep(al);
    // This walks the whole table from the top in the area's current order, keeping deleted records
    // the order shows.
    for (al.goTop(); !al.eof(); al.skip())
        rows.push_back({al.recNo(), text(al, "ALCODIGO"), text(al, "ALTIPO"), text(al, "ALALIMENTO"),
                        al.getNumber("ALPRECIO"), al.getNumber("ALSTOCK")});
    return rows;
}

void writeStock(dbf::Workspace& ws, const std::vector<StockRow>& rows, const SaveProgress& progress) {
    AllOrNothing plan(ws);
    std::vector<LinesChange> lines;
    try {
        dbf::WorkArea& al = areaOf(ws, "AL");
        KeepPlace keep(al);
        for (const StockRow& r : rows) {
            al.goTo(r.recno);
            // Rows whose record is past the end or deleted are passed over rather than refused.
            if (al.eof() || al.deleted()) continue;
            // Price and stock are compared in hundredths: a stored 2.50 against 2.504 counts as no
            // repricing.
            const bool repriced = cents(al.getNumber("ALPRECIO")) != cents(r.price);
            if (!repriced && cents(al.getNumber("ALSTOCK")) == cents(r.stock)) continue;
            if (repriced) {
                // The lines follow the new price as they follow a saved change of the ingredient.
                Row ingredient = catalogue::readRow(al, ingredientFields());
                ingredient.set("ALPRECIO", r.price);
                // The code does not change here, so the old and new codes in the LinesChange are
                // the same bytes.
                lines.push_back(linesChange(r.recno, ingredient.bytes("ALCODIGO"), ingredient));
            }
            // Both fields are written even when only the stock changed.
            plan.put("AL", r.recno, {{"ALPRECIO", r.price}, {"ALSTOCK", r.stock}});
        }
    } catch (const dbf::Error& e) {
        throw unreadable(QString::fromUtf8("No se ha podido leer el fichero de ingredientes."), e);
    }
    // When no price changed, the list is empty and only the stock writes are applied.
    repriceAndApply(ws, lines, plan, progress);
}

}  // namespace ingredients
