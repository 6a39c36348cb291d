#include "recipes/costsheet.h"

#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/rules.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "recipes/editing.h"
#include "shell/codec.h"

namespace recipes {

namespace {

QString text(const dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(catalogue::rtrim(a.getString(field)));
}

// The whole upper-cased key of a text in the area's current order.
std::string wholeKey(const dbf::WorkArea& a, const QString& value) {
    return catalogue::padded(dbf::upper1252(catalogue::rtrim(codec::toAnsi(value))),
                             a.orderSpec(a.order()).keyLength);
}

void goEnd(dbf::WorkArea& a) {
    a.goBottom();
    if (!a.eof()) a.skip();
}

}  // namespace

CostLine readCostLine(const dbf::WorkArea& ts) {
    CostLine l;
    l.recipe = text(ts, "ESRECETA");
    l.user = text(ts, "ESUSUARIO");
    l.ingredient = text(ts, "ESINGRED");
    l.quantity = ts.getNumber("ESCANTIDAD");
    l.fixed = ts.getLogical("ESCANFIJA");
    l.unit = text(ts, "ESUNIDAD");
    l.price = ts.getNumber("ESPRECIO");
    l.kcal = ts.getNumber("ESKCAL");
    l.name = text(ts, "ESINDENOMI");
    l.supplier = text(ts, "ESPROVEED");
    return l;
}

void writeCostLine(dbf::WorkArea& ts, const CostLine& l) {
    ts.put("ESRECETA", codec::toAnsi(l.recipe));
    ts.put("ESUSUARIO", codec::toAnsi(l.user));
    ts.put("ESINGRED", codec::toAnsi(l.ingredient));
    ts.put("ESCANTIDAD", roundTo(l.quantity, 3));
    ts.put("ESCANFIJA", l.fixed);
    ts.put("ESUNIDAD", codec::toAnsi(l.unit));
    ts.put("ESPRECIO", roundTo(l.price, 2));
    ts.put("ESKCAL", roundTo(l.kcal, 2));
    ts.put("ESINDENOMI", codec::toAnsi(l.name));
    ts.put("ESPROVEED", codec::toAnsi(l.supplier));
}

CostSheet::CostSheet(dbf::WorkArea& ts) : ts_(ts) {}

void CostSheet::load(dbf::WorkArea& es, const QString& code, int diners, double multiplier,
                     double finalPrice) {
    ts_.zap();
    {
        catalogue::KeepPlace keep(es);
        es.setOrder("receta");
        const std::string wanted = catalogue::rtrim(codec::toAnsi(code));
        // Lines are found by the upper-cased code; every one of them belongs to the recipe.
        if (es.seek(wholeKey(es, code))) {
            for (; !es.eof() && catalogue::sameName(es.getString("ESRECETA"), wanted); es.skip()) {
                ts_.appendBlank();
                for (int i = 0; i < kCostLineFields; ++i) ts_.put(i, es.get(i));
            }
        }
    }
    ts_.commit();
    ts_.setOrder(1);
    ts_.goTop();
    totals_ = CostTotals{};
    totals_.diners = diners;
    totals_.multiplier = roundTo(multiplier, 2);
    recompute();
    totals_.finalPrice = roundTo(finalPrice, 2);
}

void CostSheet::perDiner() {
    totals_.perDiner = roundTo(divide(totals_.total, totals_.diners), 2);
    totals_.kcalPerDiner = roundTo(divide(totals_.kcal, totals_.diners), 2);
}

void CostSheet::recompute() {
    double total = 0;
    double kcal = 0;
    {
        catalogue::KeepPlace keep(ts_);
        ts_.forEach([&](dbf::WorkArea& a) {
            total += a.getNumber("ESPRECIO");
            kcal += a.getNumber("ESKCAL");
        });
    }
    totals_.total = roundTo(total, 2);
    totals_.kcal = roundTo(kcal, 2);
    perDiner();
    totals_.finalPrice = roundTo(totals_.total * totals_.multiplier, 2);
}

uint32_t CostSheet::addLine(const QString& recipe, const QString& user) {
    ts_.appendBlank();
    ts_.put("ESRECETA", codec::toAnsi(recipe));
    ts_.put("ESUSUARIO", codec::toAnsi(user));
    ts_.commit();
    return ts_.recNo();
}

void CostSheet::saveLine(uint32_t recno, const CostLine& line) {
    ts_.goTo(recno);
    if (ts_.eof()) return;
    const CostLine stored = readCostLine(ts_);
    CostLine l = line;
    l.quantity = roundTo(l.quantity, 3);
    l.price = roundTo(l.price, 2);
    l.kcal = roundTo(l.kcal, 2);
    writeCostLine(ts_, l);
    ts_.commit();
    totals_.total = roundTo(totals_.total - stored.price + l.price, 2);
    totals_.kcal = roundTo(totals_.kcal - stored.kcal + l.kcal, 2);
    perDiner();
    totals_.finalPrice = roundTo(totals_.total * totals_.multiplier, 2);
    ts_.goTo(recno);
}

void CostSheet::dropLine(uint32_t recno, uint32_t back) {
    ts_.goTo(recno);
    if (!ts_.eof() && !ts_.deleted()) ts_.deleteRecord();
    ts_.pack();
    ts_.commit();
    // The new line was the last record: the others keep their numbers.
    if (back > 0 && back < recno)
        ts_.goTo(back);
    else
        goEnd(ts_);
}

void CostSheet::removeLine(uint32_t recno) {
    ts_.goTo(recno);
    if (ts_.eof() || ts_.deleted()) return;
    const CostLine l = readCostLine(ts_);
    totals_.total = roundTo(totals_.total - l.price, 2);
    totals_.kcal = roundTo(totals_.kcal - l.kcal, 2);
    perDiner();
    totals_.finalPrice = roundTo(totals_.total * totals_.multiplier, 2);
    catalogue::deleteAndPack(ts_);
    ts_.commit();
}

void CostSheet::changeDiners(int diners, bool rescale) {
    const int old = totals_.diners;
    totals_.diners = diners;
    if (rescale) {
        const double factor = divide(diners, old);
        ts_.forEach(
            [&](dbf::WorkArea& a) {
                a.put("ESCANTIDAD", roundTo(a.getNumber("ESCANTIDAD") * factor, 3));
                a.put("ESKCAL", roundTo(a.getNumber("ESKCAL") * factor, 2));
                a.put("ESPRECIO", roundTo(a.getNumber("ESPRECIO") * factor, 2));
            },
            [](dbf::WorkArea& a) { return !a.getLogical("ESCANFIJA"); });
        ts_.commit();
        recompute();
    } else {
        perDiner();
    }
    ts_.goTop();
}

void CostSheet::setMultiplier(double multiplier) {
    totals_.multiplier = roundTo(multiplier, 2);
    totals_.finalPrice = roundTo(totals_.total * totals_.multiplier, 2);
}

void CostSheet::setFinalPrice(double finalPrice) {
    totals_.finalPrice = roundTo(finalPrice, 2);
    totals_.multiplier = roundTo(divide(totals_.finalPrice, totals_.total), 2);
}

bool CostSheet::hasIngredient(const QString& code, bool newLine, uint32_t edited) const {
    catalogue::KeepPlace keep(ts_);
    ts_.setOrder(2);
    const std::string key = wholeKey(ts_, code);
    if (!ts_.seek(key)) return false;
    if (newLine) return true;
    // Any line with the code other than the one being edited.
    for (; !ts_.eof(); ts_.skip()) {
        if (!catalogue::sameName(ts_.getString("ESINGRED"), catalogue::rtrim(codec::toAnsi(code)))) break;
        if (ts_.recNo() != edited) return true;
    }
    return false;
}

}  // namespace recipes
