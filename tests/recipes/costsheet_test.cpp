// The cost sheet's arithmetic on the work copy: totals, per-diner values, multiplier and final price,
// lines added, changed and removed, the change of diners, the duplicate-ingredient check.
#include "recipes/costsheet.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalogues/cascade.h"
#include "dbf/workarea.h"
#include "support.h"

using namespace recipes;
using testdata::trim;

namespace {

class CostSheetTest : public ::testing::Test {
  protected:
    testdata::Tables t;
    CostSheet sheet{t.area("TS")};

    void line(const std::string& recipe, const std::string& code, const std::string& name, double quantity,
              double price, double kcal, bool fixed = false) {
        t.add("ES", {{"ESRECETA", recipe},
                     {"ESINGRED", code},
                     {"ESINDENOMI", name},
                     {"ESCANTIDAD", quantity},
                     {"ESPRECIO", price},
                     {"ESKCAL", kcal},
                     {"ESCANFIJA", fixed}});
    }
    // The work copy as "code quantity price kcal" per line, in its order.
    std::vector<std::string> copy() {
        std::vector<std::string> out;
        dbf::WorkArea& ts = t.area("TS");
        const uint32_t r = ts.recNo();
        ts.forEach([&](dbf::WorkArea& w) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "%s %.3f %.2f %.2f", trim(w.getString("ESINGRED")).c_str(),
                          w.getNumber("ESCANTIDAD"), w.getNumber("ESPRECIO"), w.getNumber("ESKCAL"));
            out.push_back(buf);
        });
        ts.goTo(r);
        return out;
    }
    uint32_t recnoOf(const std::string& code) {
        uint32_t out = 0;
        dbf::WorkArea& ts = t.area("TS");
        ts.forEach([&](dbf::WorkArea& w) {
            if (trim(w.getString("ESINGRED")) == code) out = w.recNo();
        });
        return out;
    }
};

}  // namespace

TEST_F(CostSheetTest, TotalsPerDinerAndFinalPrice) {
    line("A1", "TOM", "Tomate", 1, 3.00, 120);
    line("A1", "SAL", "Sal", 0.01, 1.00, 0);
    line("B7", "AZU", "Azucar", 1, 9.00, 400);
    sheet.load(t.area("ES"), "A1", 4, 2.5, 10);
    const CostTotals& c = sheet.totals();
    EXPECT_EQ(t.rows("TS"), 2);
    EXPECT_DOUBLE_EQ(c.total, 4.00);
    EXPECT_DOUBLE_EQ(c.perDiner, 1.00);
    EXPECT_DOUBLE_EQ(c.kcal, 120);
    EXPECT_DOUBLE_EQ(c.kcalPerDiner, 30);
    EXPECT_DOUBLE_EQ(c.finalPrice, 10.00);
    // A typed final price works out the multiplier; a typed multiplier the final price.
    sheet.setFinalPrice(12);
    EXPECT_DOUBLE_EQ(c.multiplier, 3);
    EXPECT_DOUBLE_EQ(c.finalPrice, 12);
    sheet.setMultiplier(1.25);
    EXPECT_DOUBLE_EQ(c.finalPrice, 5);
    sheet.setFinalPrice(10.5);
    EXPECT_DOUBLE_EQ(c.multiplier, 2.63);  // kept as the table keeps it
    // The work copy stands on its first line by name.
    EXPECT_EQ(trim(t.area("TS").getString("ESINDENOMI")), "Sal");
}

// Every division by zero gives 0: no diners, no total.
TEST_F(CostSheetTest, DivisionsByZeroGiveZero) {
    line("A1", "TOM", "Tomate", 1, 3.00, 120);
    sheet.load(t.area("ES"), "A1", 0, 2, 6);
    EXPECT_DOUBLE_EQ(sheet.totals().perDiner, 0);
    EXPECT_DOUBLE_EQ(sheet.totals().kcalPerDiner, 0);
    EXPECT_DOUBLE_EQ(sheet.totals().finalPrice, 6);
    sheet.load(t.area("ES"), "ZZ", 4, 2, 7);
    EXPECT_DOUBLE_EQ(sheet.totals().total, 0);
    EXPECT_DOUBLE_EQ(sheet.totals().finalPrice, 7);  // as stored with the recipe
    sheet.setFinalPrice(12);
    EXPECT_DOUBLE_EQ(sheet.totals().multiplier, 0);
}

TEST_F(CostSheetTest, TheWorkCopyHoldsTheRecipesLinesOnly) {
    line("A1", "TOM", "Tomate", 1, 3, 0);
    line("a1", "SAL", "Sal", 1, 1, 0);
    line("A10", "AZU", "Azucar", 1, 9, 0);
    line("", "HUE", "Huevo", 1, 2, 0);
    t.add("TS", {{"ESRECETA", std::string("OLD")}, {"ESINGRED", std::string("OLD")}});
    sheet.load(t.area("ES"), "A1", 4, 2, 0);
    EXPECT_EQ(copy(), (std::vector<std::string>{"SAL 1.000 1.00 0.00", "TOM 1.000 3.00 0.00"}));
    // A new recipe (blank code) starts with the lines filed under the blank code.
    sheet.load(t.area("ES"), "", 1, 2, 0);
    EXPECT_EQ(copy(), (std::vector<std::string>{"HUE 1.000 2.00 0.00"}));
}

TEST_F(CostSheetTest, LinesAddedChangedAndRemovedKeepTheTotals) {
    line("A1", "TOM", "Tomate", 1, 3.00, 120);
    line("A1", "SAL", "Sal", 1, 1.00, 0);
    sheet.load(t.area("ES"), "A1", 4, 2.5, 0);
    const CostTotals& c = sheet.totals();

    const uint32_t back = t.area("TS").recNo();
    uint32_t r = sheet.addLine("A1", "U1");
    CostLine l = readCostLine(t.area("TS"));
    l.ingredient = "ACE";
    l.name = "Aceite";
    l.quantity = 0.1234;
    l.price = 0.5;
    l.kcal = 90;
    sheet.saveLine(r, l);
    EXPECT_DOUBLE_EQ(c.total, 4.5);
    EXPECT_DOUBLE_EQ(c.perDiner, 1.13);
    EXPECT_DOUBLE_EQ(c.kcal, 210);
    EXPECT_DOUBLE_EQ(c.kcalPerDiner, 52.5);
    EXPECT_DOUBLE_EQ(c.finalPrice, 11.25);
    t.area("TS").goTo(r);
    EXPECT_EQ(trim(t.area("TS").getString("ESRECETA")), "A1");
    EXPECT_EQ(trim(t.area("TS").getString("ESUSUARIO")), "U1");
    EXPECT_DOUBLE_EQ(t.area("TS").getNumber("ESCANTIDAD"), 0.123);

    // A changed line replaces its old price and kilocalories in the totals.
    r = recnoOf("TOM");
    t.area("TS").goTo(r);
    l = readCostLine(t.area("TS"));
    l.price = 2;
    l.kcal = 100;
    sheet.saveLine(r, l);
    EXPECT_DOUBLE_EQ(c.total, 3.5);
    EXPECT_DOUBLE_EQ(c.kcal, 190);
    EXPECT_DOUBLE_EQ(c.finalPrice, 8.75);

    // A new line cancelled: the work copy is as it was.
    t.area("TS").goTo(back);
    const auto before = copy();
    const uint32_t cancelled = sheet.addLine("A1", "U1");
    sheet.dropLine(cancelled, back);
    EXPECT_EQ(copy(), before);
    EXPECT_EQ(t.area("TS").recNo(), back);
    EXPECT_DOUBLE_EQ(c.total, 3.5);

    // Removal: the totals lose the line; the copy stands on the line that followed it.
    sheet.removeLine(recnoOf("SAL"));
    EXPECT_EQ(copy(), (std::vector<std::string>{"ACE 0.123 0.50 90.00", "TOM 1.000 2.00 100.00"}));
    EXPECT_EQ(trim(t.area("TS").getString("ESINGRED")), "TOM");
    EXPECT_DOUBLE_EQ(c.total, 2.5);
    EXPECT_DOUBLE_EQ(c.kcal, 190);
    sheet.removeLine(recnoOf("TOM"));
    EXPECT_EQ(trim(t.area("TS").getString("ESINGRED")), "ACE");  // the last line
}

TEST_F(CostSheetTest, ChangingTheDinersRescalesTheLinesThatAreNotFixed) {
    line("A1", "PAT", "Patata", 0.5, 1.00, 385);
    line("A1", "SAL", "Sal", 0.01, 0.10, 0, true);
    sheet.load(t.area("ES"), "A1", 4, 2, 0);
    sheet.changeDiners(6, true);
    EXPECT_EQ(copy(), (std::vector<std::string>{"PAT 0.750 1.50 577.50", "SAL 0.010 0.10 0.00"}));
    const CostTotals& c = sheet.totals();
    EXPECT_EQ(c.diners, 6);
    EXPECT_DOUBLE_EQ(c.total, 1.6);
    EXPECT_DOUBLE_EQ(c.perDiner, 0.27);
    EXPECT_DOUBLE_EQ(c.kcal, 577.5);
    EXPECT_DOUBLE_EQ(c.finalPrice, 3.2);
    EXPECT_EQ(trim(t.area("TS").getString("ESINGRED")), "PAT");  // the top

    // Without rescaling only the per-diner values follow the new count.
    sheet.changeDiners(3, false);
    EXPECT_EQ(copy(), (std::vector<std::string>{"PAT 0.750 1.50 577.50", "SAL 0.010 0.10 0.00"}));
    EXPECT_DOUBLE_EQ(c.total, 1.6);
    EXPECT_DOUBLE_EQ(c.perDiner, 0.53);
    EXPECT_DOUBLE_EQ(c.finalPrice, 3.2);

    // A rescale from or to no diners at all would make every quantity that is not fixed 0: it is
    // refused and nothing changes; the count alone may change.
    EXPECT_THROW(sheet.changeDiners(0, true), catalogue::CascadeError);
    EXPECT_EQ(c.diners, 3);
    sheet.changeDiners(0, false);
    EXPECT_THROW(sheet.changeDiners(4, true), catalogue::CascadeError);
    EXPECT_EQ(c.diners, 0);
    EXPECT_EQ(copy(), (std::vector<std::string>{"PAT 0.750 1.50 577.50", "SAL 0.010 0.10 0.00"}));
    EXPECT_DOUBLE_EQ(c.total, 1.6);
    EXPECT_EQ(trim(t.area("TS").getString("ESINGRED")), "PAT");  // the top, refused as done
}

TEST_F(CostSheetTest, AnIngredientAppearsOnceInTheSheet) {
    line("A1", "TOM", "Tomate", 1, 3, 0);
    line("A1", "TOM1", "Tomate pera", 1, 3, 0);
    sheet.load(t.area("ES"), "A1", 4, 2, 0);
    const uint32_t tom = recnoOf("TOM");
    const uint32_t pera = recnoOf("TOM1");
    t.area("TS").goTo(pera);
    EXPECT_TRUE(sheet.hasIngredient("tom", true, 0));
    EXPECT_FALSE(sheet.hasIngredient("TO", true, 0));  // whole codes only
    EXPECT_FALSE(sheet.hasIngredient("ACE", true, 0));
    // A changed line may keep its own ingredient, not take another line's.
    EXPECT_FALSE(sheet.hasIngredient("TOM", false, tom));
    EXPECT_TRUE(sheet.hasIngredient("TOM", false, pera));
    EXPECT_EQ(t.area("TS").recNo(), pera);
    EXPECT_EQ(t.area("TS").order(), 1u);
}

// Nothing a line's or the recipe's fields cannot hold is written: the operation is refused whole, with
// one error that names the value and the field, and the work copy and the totals stay as they were.
TEST_F(CostSheetTest, WhatAFieldCannotHoldIsRefusedBeforeAnythingChanges) {
    line("A1", "ACE", "Aceite de oliva", 1, 40000.00, 8840);
    line("A1", "SAL", "Sal", 0.01, 0.10, 0, true);
    sheet.load(t.area("ES"), "A1", 4, 2, 80000.20);
    const CostTotals before = sheet.totals();
    const std::vector<std::string> lines = copy();
    const uint32_t oil = recnoOf("ACE");
    auto oilWith = [&](double quantity, double price, double kcal) {
        t.area("TS").goTo(oil);
        CostLine l = readCostLine(t.area("TS"));
        l.quantity = quantity;
        l.price = price;
        l.kcal = kcal;
        return l;
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* value;
        const char* field;
    };
    const Case cases[] = {
        {"kilocalories of a line", [&] { sheet.saveLine(oil, oilWith(12, 48, 106080)); }, "106.080,00",
         "ESKCAL (KCal.) de ESCANDA"},
        {"the recipe's total", [&] { sheet.saveLine(oil, oilWith(1, 99999.95, 8840)); }, "100.000,05",
         "REESCAN (Precio Escandallo) de RECETAS"},
        {"a new line's total", [&] { sheet.checkLine(0, oilWith(1, 60000, 0)); }, "100.000,10",
         "REESCAN (Precio Escandallo) de RECETAS"},
        {"rescaled kilocalories", [&] { sheet.changeDiners(48, true); }, "106.080,00",
         "ESKCAL (KCal.) de ESCANDA"},
        {"the final price", [&] { sheet.setMultiplier(3); }, "120.000,30",
         "REPFINAL (Precio final) de RECETAS"},
    };
    for (const Case& c : cases) {
        try {
            c.act();
            ADD_FAILURE() << c.what << ": should have been refused";
        } catch (const catalogue::CascadeError& e) {
            EXPECT_TRUE(e.text().startsWith(
                QString::fromUtf8("El valor %1 no cabe en el campo %2").arg(c.value, c.field)))
                << c.what << ": " << e.text().toStdString();
        }
        EXPECT_EQ(copy(), lines) << c.what;
        EXPECT_EQ(sheet.totals().diners, before.diners) << c.what;
        EXPECT_EQ(sheet.totals().total, before.total) << c.what;
        EXPECT_EQ(sheet.totals().kcal, before.kcal) << c.what;
        EXPECT_EQ(sheet.totals().multiplier, before.multiplier) << c.what;
        EXPECT_EQ(sheet.totals().finalPrice, before.finalPrice) << c.what;
    }
    // A final price that makes a multiplier of more than 99,99 is refused too.
    line("B2", "SAL", "Sal", 1, 1.00, 0);
    sheet.load(t.area("ES"), "B2", 4, 2, 2);
    EXPECT_THROW(sheet.setFinalPrice(500), catalogue::CascadeError);
    EXPECT_EQ(sheet.totals().multiplier, 2);
    EXPECT_EQ(sheet.totals().finalPrice, 2);
    sheet.setFinalPrice(99.99);
    EXPECT_EQ(sheet.totals().multiplier, 99.99);
}

// An ingredient saved from the picker inside the recipe editor reprices the work copy behind the cost
// sheet's back: the totals are worked out again from the lines, and the final price follows a total
// that changed (a final price typed by hand stays while the total does not change).
TEST_F(CostSheetTest, TheTotalsFollowLinesRepricedFromOutside) {
    line("A1", "TOM", "Tomate", 1, 10000.00, 100);
    line("A1", "SAL", "Sal", 1, 20000.00, 0);
    sheet.load(t.area("ES"), "A1", 4, 1, 30000);
    sheet.setFinalPrice(31000);
    EXPECT_FALSE(sheet.followLines());
    EXPECT_EQ(sheet.totals().finalPrice, 31000);
    dbf::WorkArea& ts = t.area("TS");
    ts.goTo(recnoOf("TOM"));
    ts.put("ESPRECIO", 10001.00);
    ts.put("ESKCAL", 110.0);
    ts.commit();
    EXPECT_TRUE(sheet.followLines());
    const CostTotals& c = sheet.totals();
    EXPECT_EQ(c.total, 30001.00);
    EXPECT_EQ(c.perDiner, 7500.25);
    EXPECT_EQ(c.kcal, 110);
    EXPECT_EQ(c.finalPrice, roundTo(30001.00 * c.multiplier, 2));
}
