/*
 * Keeps a recipe's cost sheet as a work copy in the scratch area ts_, with running totals: price,
 * kilocalories, per-diner values, multiplier and final price. load copies the recipe's lines from
 * ES into ts_ and works out the totals. The line edits, the diner change and the multiplier or
 * final-price setters then change only ts_ and the totals. Each change first checks that every
 * value it would write fits its field in ESCANDA or RECETAS, so a refused change leaves the lines
 * and totals as they were. The final price follows total times multiplier, except when
 * setFinalPrice sets it and derives the multiplier.
 */
#include "recipes/costsheet.h"

#include <cmath>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/rules.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/editing.h"
#include "shell/codec.h"

namespace recipes {

namespace {

// Decodes the field from ANSI with its trailing blanks dropped.
QString text(const dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(catalogue::rtrim(a.getString(field)));
}

// The whole upper-cased key of a text in the area's current order.
std::string wholeKey(const dbf::WorkArea& a, const QString& value) {
    // The value is turned to ANSI, trimmed, upper-cased and padded to the current order's key
    // length, so a seek finds the whole value, not a longer code that starts with it.
    return catalogue::padded(dbf::upper1252(catalogue::rtrim(codec::toAnsi(value))),
                             a.orderSpec(a.order()).keyLength);
}

// Ends past the last record. On an empty area goBottom already leaves it at eof, so nothing is
// skipped.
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
    // Quantities keep three decimals; prices and kilocalories keep two, as the scratch fields do.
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
    // The work copy is emptied first, so a recipe with no lines loads as an empty sheet.
    ts_.zap();
    {
        catalogue::KeepPlace keep(es);
        es.setOrder("receta");
        const std::string wanted = catalogue::rtrim(codec::toAnsi(code));
        // Lines are found by the upper-cased code; every one of them belongs to the recipe.
        if (es.seek(wholeKey(es, code))) {
            // The seek lands on the first line of the recipe; the loop stops at the first line
            // that sameName finds belongs to another recipe.
            for (; !es.eof() && catalogue::sameName(es.getString("ESRECETA"), wanted); es.skip()) {
                ts_.appendBlank();
                // Copies by field index, so the first kCostLineFields fields of ES and of the
                // scratch table must come in the same order.
                for (int i = 0; i < kCostLineFields; ++i) ts_.put(i, es.get(i));
            }
        }
    }
    ts_.commit();
    ts_.setOrder(1);
    ts_.goTop();
    // recompute sets the final price to total times multiplier; it is then replaced by the stored
    // final price, so a loaded final price is kept even when it differs from that product.
    totals_ = CostTotals{};
    totals_.diners = diners;
    totals_.multiplier = roundTo(multiplier, 2);
    recompute();
    totals_.finalPrice = roundTo(finalPrice, 2);
}

void CostSheet::perDiner() {
    // divide gives 0 when there are no diners, so a sheet for 0 diners shows 0 per diner.
    totals_.perDiner = roundTo(divide(totals_.total, totals_.diners), 2);
    totals_.kcalPerDiner = roundTo(divide(totals_.kcal, totals_.diners), 2);
}

// Adds up every line except record `skip` and rounds each sum once to two decimals. checkLine uses
// `skip` to leave out the edited line's old price.
CostSheet::Sums CostSheet::sumLines(uint32_t skip) const {
    Sums sums;
    catalogue::KeepPlace keep(ts_);
    ts_.forEach([&](dbf::WorkArea& a) {
        if (a.recNo() == skip) return;
        sums.price += a.getNumber("ESPRECIO");
        sums.kcal += a.getNumber("ESKCAL");
    });
    sums.price = roundTo(sums.price, 2);
    sums.kcal = roundTo(sums.kcal, 2);
    return sums;
}

void CostSheet::recompute() {
    const Sums sums = sumLines();
    totals_.total = sums.price;
    totals_.kcal = sums.kcal;
    perDiner();
    totals_.finalPrice = roundTo(totals_.total * totals_.multiplier, 2);
}

bool CostSheet::followLines() {
    const Sums sums = sumLines();
    // Compared in whole cents: a change that does not move the cents leaves a hand-set final price
    // in place; a real change recomputes it from the multiplier.
    const bool changed = std::llround(sums.price * 100) != std::llround(totals_.total * 100);
    totals_.total = sums.price;
    totals_.kcal = sums.kcal;
    perDiner();
    if (changed) totals_.finalPrice = roundTo(totals_.total * totals_.multiplier, 2);
    return changed;
}

// Each requireFits refuses a value too large for its RECETAS field; the checks run before anything
// is changed.
void CostSheet::checkTotals(double total, double multiplier, double finalPrice) {
    const QString what = QString::fromUtf8("Totales del escandallo de la receta.");
    ingredients::requireFits("RECETAS", "REESCAN", total, what);
    ingredients::requireFits("RECETAS", "REMULTIP", multiplier, what);
    ingredients::requireFits("RECETAS", "REPFINAL", finalPrice, what);
}

void CostSheet::checkTotals() const {
    checkTotals(totals_.total, totals_.multiplier, totals_.finalPrice);
}

void CostSheet::checkLine(uint32_t recno, const CostLine& line) const {
    const QString what = QString::fromUtf8("Línea de %1 del escandallo.").arg(line.name.trimmed());
    ingredients::requireFits("ESCANDA", "ESCANTIDAD", roundTo(line.quantity, 3), what);
    ingredients::requireFits("ESCANDA", "ESPRECIO", roundTo(line.price, 2), what);
    ingredients::requireFits("ESCANDA", "ESKCAL", roundTo(line.kcal, 2), what);
    const double total = roundTo(sumLines(recno).price + roundTo(line.price, 2), 2);
    checkTotals(total, totals_.multiplier, roundTo(total * totals_.multiplier, 2));
}

// The new line carries only recipe and user; its record number is what saveLine or dropLine take
// later.
uint32_t CostSheet::addLine(const QString& recipe, const QString& user) {
    ts_.appendBlank();
    ts_.put("ESRECETA", codec::toAnsi(recipe));
    ts_.put("ESUSUARIO", codec::toAnsi(user));
    ts_.commit();
    return ts_.recNo();
}

void CostSheet::saveLine(uint32_t recno, const CostLine& line) {
    ts_.goTo(recno);
    // A record number past the end saves nothing.
    if (ts_.eof()) return;
    checkLine(recno, line);
    // Goes back to the line, since checkLine scans all the lines first.
    ts_.goTo(recno);
    writeCostLine(ts_, line);
    ts_.commit();
    recompute();
    ts_.goTo(recno);
}

// Drops a line without recomputing the totals. Packing renumbers only the records after `recno`,
// so `back` is reused only when it lies before it; otherwise the area ends past its last line.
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
    // A missing or already deleted line changes nothing, not even the totals.
    if (ts_.eof() || ts_.deleted()) return;
    catalogue::deleteAndPack(ts_);
    ts_.commit();
    recompute();
}

void CostSheet::changeDiners(int diners, bool rescale) {
    const int old = totals_.diners;
    // Refused or done, the work copy ends on its first line.
    struct AtTop {
        dbf::WorkArea& area;
        ~AtTop() {
            try {
                area.goTop();
            } catch (const dbf::Error&) {
            }
        }
    } atTop{ts_};
    // Scaled from or to no diners, every quantity that is not fixed would become 0 (a division by zero
    // gives 0): a change no one means.
    if (rescale && old == 0)
        throw catalogue::CascadeError(
            QString::fromUtf8(
                "El escandallo es para 0 comensales: no se puede recalcular para otro número.\r\n"
                "Elija \"No\" para cambiar solo el número de comensales."),
            0, 0);
    if (rescale && diners == 0)
        throw catalogue::CascadeError(
            QString::fromUtf8("No se puede recalcular el escandallo para 0 comensales: todas sus cantidades "
                              "quedarían a 0.\r\nElija \"No\" o indique otro número de comensales."),
            0, 0);
    // The diner count must fit RECOMESC even when the lines are not rescaled.
    ingredients::requireFits("RECETAS", "RECOMESC", diners);
    if (rescale) {
        // Example: going from 4 to 6 diners gives 1.5, so a 0.250 quantity becomes 0.375 and a
        // 2.00 price becomes 3.00.
        const double factor = divide(diners, old);
        auto scaled = [factor](const dbf::WorkArea& a) {
            CostLine l = readCostLine(a);
            l.quantity = roundTo(l.quantity * factor, 3);
            l.kcal = roundTo(l.kcal * factor, 2);
            l.price = roundTo(l.price * factor, 2);
            return l;
        };
        // Every line and the totals are checked before the first line changes.
        double total = 0;
        ts_.forEach([&](dbf::WorkArea& a) {
            // Fixed lines keep their price but still count toward the checked total.
            const CostLine l = a.getLogical("ESCANFIJA") ? readCostLine(a) : scaled(a);
            const QString what = QString::fromUtf8("Línea de %1 del escandallo.").arg(l.name);
            ingredients::requireFits("ESCANDA", "ESCANTIDAD", l.quantity, what);
            ingredients::requireFits("ESCANDA", "ESPRECIO", l.price, what);
            ingredients::requireFits("ESCANDA", "ESKCAL", l.kcal, what);
            total += l.price;
        });
        total = roundTo(total, 2);
        checkTotals(total, totals_.multiplier, roundTo(total * totals_.multiplier, 2));
        totals_.diners = diners;
        // The second pass writes only lines that are not fixed, using the same scaled values the
        // first pass checked.
        ts_.forEach(
            [&](dbf::WorkArea& a) {
                const CostLine l = scaled(a);
                a.put("ESCANTIDAD", l.quantity);
                a.put("ESKCAL", l.kcal);
                a.put("ESPRECIO", l.price);
            },
            [](dbf::WorkArea& a) { return !a.getLogical("ESCANFIJA"); });
        ts_.commit();
        recompute();
    } else {
        // Without rescaling the lines and the final price stay as they are; only the diners and
        // the per-diner values change.
        totals_.diners = diners;
        perDiner();
    }
}

void CostSheet::setMultiplier(double multiplier) {
    // Example: total 12.50 with multiplier 2.40 gives a final price of 30.00.
    const double m = roundTo(multiplier, 2);
    const double finalPrice = roundTo(totals_.total * m, 2);
    checkTotals(totals_.total, m, finalPrice);
    totals_.multiplier = m;
    totals_.finalPrice = finalPrice;
}

void CostSheet::setFinalPrice(double finalPrice) {
    const double f = roundTo(finalPrice, 2);
    // The multiplier is derived from the final price: 30.00 over a total of 12.50 gives 2.40; a
    // zero total gives a multiplier of 0.
    const double m = roundTo(divide(f, totals_.total), 2);
    checkTotals(totals_.total, m, f);
    totals_.finalPrice = f;
    totals_.multiplier = m;
}

// Searches order 2 for the whole upper-cased ingredient code. For a new line any match counts; for
// an edited line only a line other than `edited` counts, so a line never clashes with itself.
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
