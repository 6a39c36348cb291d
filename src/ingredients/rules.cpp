#include "ingredients/rules.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"

namespace ingredients {

using catalogue::CascadeError;
using catalogue::KeepPlace;
using catalogue::rtrim;
using catalogue::sameName;

namespace {

dbf::WorkArea& areaOf(dbf::Workspace& ws, const std::string& alias) {
    dbf::WorkArea* area = ws.find(alias);
    if (!area) throw dbf::Error(dbf::ErrorCode::Usage, "no table is open under " + alias);
    return *area;
}

std::string upperPadded(std::string_view value, int width) {
    std::string key = rtrim(value);
    key.resize(static_cast<size_t>(width), ' ');
    return dbf::upper1252(key);
}

QString text(dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(rtrim(a.getString(field)));
}

// Hundredths: two values a field of two decimals stores alike.
long long cents(double v) {
    return std::llround(v * 100);
}

// The records of `alias` whose code field equals `code` whole (letter case aside), through the
// upper-cased code order `order`.
std::vector<uint32_t> linesOf(dbf::WorkArea& lines, unsigned order, const std::string& code) {
    std::vector<uint32_t> out;
    if (rtrim(code).empty()) return out;  // a blank code links no line
    KeepPlace keep(lines);
    lines.setOrder(order);
    if (!lines.seek(upperPadded(code, kCodeWidth))) return out;
    for (; !lines.eof() && sameName(lines.getString("ESINGRED"), code); lines.skip())
        out.push_back(lines.recNo());
    return out;
}

// Counter deltas of one catalogue (storage places or actions) for a change of the ingredient's entry
// from `before` to `after`.
void planCounter(AllOrNothing& plan, dbf::Workspace& ws, const std::string& alias, const char* counter,
                 int width, const std::string& before, const std::string& after, bool lowerOld) {
    if (rtrim(before) == rtrim(after)) return;
    dbf::WorkArea& area = areaOf(ws, alias);
    std::map<uint32_t, int> delta;
    if (uint32_t r = findWhole(area, 1, after, width)) delta[r] += 1;
    if (lowerOld)
        if (uint32_t r = findWhole(area, 1, before, width)) delta[r] -= 1;
    KeepPlace keep(area);
    for (const auto& [recno, d] : delta) {
        if (d == 0) continue;  // the same entry under another spelling
        area.goTo(recno);
        const double now = area.getNumber(counter);
        plan.put(alias, recno, {{counter, std::max(0.0, now + d)}});
    }
}

void planLines(AllOrNothing& plan, dbf::WorkArea& lines, unsigned codeOrder, const std::string& oldCode,
               const Row& edited) {
    const std::string code = edited.bytes("ALCODIGO");
    const std::string name = edited.bytes("ALALIMENTO").substr(0, kLineNameWidth);
    const double price = edited.number("ALPRECIO");
    const double kcal = edited.number("ALKCAL");
    KeepPlace keep(lines);
    for (uint32_t recno : linesOf(lines, codeOrder, oldCode)) {
        lines.goTo(recno);
        const double quantity = lines.getNumber("ESCANTIDAD");
        plan.put(lines.alias(), recno,
                 {{"ESINGRED", code},
                  {"ESINDENOMI", name},
                  {"ESPRECIO", quantity * price},
                  {"ESKCAL", quantity * kcal}});
    }
}

}  // namespace

const std::vector<std::string>& ingredientFields() {
    static const std::vector<std::string> fields = {
        "ALCODIGO", "ALTIPO",    "ALALIMENTO", "ALUNIDAD",  "ALPRECIO", "ALULTCOM", "ALKCAL", "ALPROT",
        "ALHC",     "ALGT",      "ALGS",       "ALGMI",     "ALGPI",    "ALCOL",    "ALFIB",  "ALNA",
        "ALCA",     "ALPROVEED", "ALCODPROV",  "ALUBICACI", "ALACCION", "ALSTOCK"};
    return fields;
}

// --- all or nothing -------------------------------------------------------------------------------

void AllOrNothing::put(const std::string& alias, uint32_t recno, FieldValues values) {
    dbf::WorkArea& area = areaOf(ws_, alias);
    FieldValues before;
    {
        KeepPlace keep(area);
        area.goTo(recno);
        for (const auto& [field, value] : values) {
            (void)value;
            // An unknown field is the write's to refuse; there is nothing of it to put back.
            if (area.fieldPos(field) >= 0) before.emplace_back(field, area.get(field));
        }
    }
    writes_.push_back({alias, recno, std::move(values), std::move(before)});
}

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
        for (size_t i = reached; i-- > 0;) back.put(writes_[i].alias, writes_[i].recno, writes_[i].before);
        try {
            back.apply();
        } catch (const CascadeError&) {
            throw CascadeError(QString::fromUtf8("No se han podido guardar los cambios ni deshacer los ya "
                                                 "hechos.\r\n%1\r\nRegenere los índices y revise los datos.")
                                   .arg(e.text()),
                               e.done(), writes_.size());
        }
        throw CascadeError(QString::fromUtf8("No se han podido guardar los cambios.\r\n%1\r\n"
                                             "No se ha hecho ningún cambio.")
                               .arg(e.text().section(QStringLiteral("\r\n"), 1, 1)),
                           0, writes_.size());
    }
}

// --- lookups --------------------------------------------------------------------------------------

uint32_t findWhole(dbf::WorkArea& area, unsigned order, std::string_view value, int width) {
    if (rtrim(value).empty()) return 0;
    KeepPlace keep(area);
    area.setOrder(order);
    return area.seek(upperPadded(value, width)) ? area.recNo() : 0;
}

// --- copies of catalogue names ----------------------------------------------------------------------

void renameCopies(Cascade& cascade, const std::string& alias, const std::string& field,
                  const std::string& oldName, const std::string& newName) {
    if (rtrim(oldName) == rtrim(newName)) return;
    cascade.rewrite(alias, [=](dbf::WorkArea& a) {
        FieldValues out;
        if (sameName(a.getString(field), oldName)) out.emplace_back(field, newName);
        return out;
    });
}

void blankCopies(Cascade& cascade, const std::string& field, const std::string& name, bool exactCase) {
    if (rtrim(name).empty()) return;  // nothing names a blank entry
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
        if (al.eof()) throw dbf::Error(dbf::ErrorCode::Usage, "the ingredient to save is not in the table");
        stored = catalogue::readRow(al, ingredientFields());
    }
    if (mode == catalogue::kModify) {
        const std::string oldCode = stored.bytes("ALCODIGO");
        if (dbf::WorkArea* ts = ws.find("TS")) planLines(plan, *ts, 2, oldCode, edited);
        planLines(plan, areaOf(ws, "ES"), 2, oldCode, edited);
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

void saveIngredient(dbf::Workspace& ws, int mode, uint32_t target, const Row& edited) {
    AllOrNothing plan(ws);
    try {
        planIngredientSave(plan, ws, mode, target, edited);
    } catch (const dbf::Error& e) {
        throw CascadeError(
            QString::fromUtf8("No se han podido leer los escandallos ni los contadores.\r\n%1\r\n"
                              "No se ha hecho ningún cambio.")
                .arg(QString::fromStdString(e.what())),
            0, 0);
    }
    plan.apply();
}

void ingredientDeleteCascade(Cascade& cascade, const Row& entry) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea& es = areaOf(ws, "ES");
    const std::vector<uint32_t> lines = linesOf(es, 2, entry.bytes("ALCODIGO"));
    for (uint32_t recno : lines) cascade.remove("ES", recno);
    if (!lines.empty()) cascade.pack("ES");
    dbf::WorkArea& ub = areaOf(ws, "UB");
    if (uint32_t place = findWhole(ub, 1, entry.bytes("ALUBICACI"), kNameWidth)) {
        KeepPlace keep(ub);
        ub.goTo(place);
        cascade.put("UB", place, {{"UBALIMENT", std::max(0.0, ub.getNumber("UBALIMENT") - 1)}});
    }
}

// --- cost-sheet lines -----------------------------------------------------------------------------

LineValues lineValues(dbf::WorkArea& al) {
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
    for (al.goTop(); !al.eof(); al.skip())
        rows.push_back({al.recNo(), text(al, "ALCODIGO"), text(al, "ALTIPO"), text(al, "ALALIMENTO"),
                        al.getNumber("ALPRECIO"), al.getNumber("ALSTOCK")});
    return rows;
}

void writeStock(dbf::Workspace& ws, const std::vector<StockRow>& rows) {
    AllOrNothing plan(ws);
    try {
        dbf::WorkArea& al = areaOf(ws, "AL");
        KeepPlace keep(al);
        for (const StockRow& r : rows) {
            al.goTo(r.recno);
            if (al.eof() || al.deleted()) continue;
            if (cents(al.getNumber("ALPRECIO")) == cents(r.price) &&
                cents(al.getNumber("ALSTOCK")) == cents(r.stock))
                continue;
            plan.put("AL", r.recno, {{"ALPRECIO", r.price}, {"ALSTOCK", r.stock}});
        }
    } catch (const dbf::Error& e) {
        throw CascadeError(QString::fromUtf8("No se ha podido leer el fichero de ingredientes.\r\n%1\r\n"
                                             "No se ha hecho ningún cambio.")
                               .arg(QString::fromStdString(e.what())),
                           0, 0);
    }
    plan.apply();
}

}  // namespace ingredients
