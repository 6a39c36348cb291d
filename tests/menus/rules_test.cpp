// The menus' rules over open tables, without dialogs: the names of days and meals, the editor's list,
// loading a menu's rows, saving a menu with its rows (all or nothing), deleting it with them, and the
// shopping lists worked out from the recipes' cost sheets.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QProcess>

#include "menus/rules.h"
#include "support.h"

using namespace menus;
using menutest::Line;
using menutest::MenuRow;
using menutest::Recipe;

namespace {

using Strings = std::vector<std::string>;

class MenuRules : public menutest::MenusTest {
  protected:
    catalogue::Row header(MenuKind k, const std::string& code, const std::string& description,
                          double diners = 0, dbf::Date date = {}) {
        const MenuTables& t = tablesOf(k);
        catalogue::Row r;
        r.setText(t.code, QString::fromStdString(code));
        r.setText(t.description, QString::fromStdString(description));
        r.set(t.diners, diners);
        r.set(t.date, date);
        return r;
    }
    static MenuEntry entry(const char* code, int diners, int day = 1, int meal = 1) {
        MenuEntry e;
        e.code = QString::fromUtf8(code);
        e.diners = diners;
        e.day = day;
        e.meal = meal;
        return e;
    }
    static std::vector<QString> codes(const MenuList& list) {
        std::vector<QString> out;
        for (const MenuEntry& e : list.entries()) out.push_back(e.code);
        return out;
    }
};

TEST(MenuNames, DaysAndMealsInTheirThreeFormsAndAnyOtherNumberAsTheFirst) {
    EXPECT_EQ(dayShort(3), " X ");
    EXPECT_EQ(dayLong(3), "Miercoles");
    EXPECT_EQ(dayLong(6), QString::fromUtf8("Sábado   "));
    EXPECT_EQ(dayReport(7), "Domingo");
    EXPECT_EQ(mealShort(2), " Mm");
    EXPECT_EQ(mealLong(2), QString::fromUtf8("Media mañana"));
    EXPECT_EQ(mealReport(4), "Merienda");
    for (int n : {0, -1, 8}) EXPECT_EQ(dayShort(n), " L ") << n;
    for (int n : {0, 6}) EXPECT_EQ(mealReport(n), "Desayuno") << n;
    for (int day = 1; day <= 7; ++day) {
        EXPECT_EQ(dayNumber(dayShort(day)), day);
        EXPECT_EQ(dayNumber(dayLong(day)), day);
        EXPECT_EQ(dayLong(day).size(), 9);
    }
    for (int meal = 1; meal <= 5; ++meal) {
        EXPECT_EQ(mealNumber(mealShort(meal)), meal);
        EXPECT_EQ(mealLong(meal).size(), 12);
    }
    EXPECT_EQ(paddedCategory("2"), "1er Plato");
    EXPECT_EQ(paddedCategory("3"), "2o Plato ");
    EXPECT_EQ(paddedCategory(""), "Entradas ");
}

TEST(MenuListRules, ThePlaceholderComesAndGoesWithTheEntries) {
    MenuList list;
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(list.rows().size(), 1);
    EXPECT_EQ(list.rows()[0], QVariantList(5, QString()));
    EXPECT_EQ(list.remove(0), 0);  // deleting on an empty list leaves the placeholder
    EXPECT_EQ(list.rowCount(), 1);

    MenuEntry first;
    first.code = "R1";
    first.diners = 8;
    EXPECT_EQ(list.add(first), 0);  // the first entry takes the placeholder's place
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.rows().size(), 1);
    EXPECT_EQ(list.rows()[0][0], "R1");
    MenuEntry second = first;
    second.code = "R2";
    EXPECT_EQ(list.add(second), 1);  // appended at the end
    EXPECT_EQ(list.remove(1), 0);    // the last one gone: stand on the one before
    EXPECT_EQ(list.remove(0), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.rows()[0], QVariantList(5, QString()));
}

TEST(MenuListRules, AWeeklyListStaysSortedByDayAndMeal) {
    MenuList list(MenuKind::Weekly);
    EXPECT_EQ(list.rows()[0], QVariantList(9, QString()));
    auto at = [](const char* code, int day, int meal) {
        MenuEntry e;
        e.code = code;
        e.day = day;
        e.meal = meal;
        return e;
    };
    EXPECT_EQ(list.add(at("CENA", 3, 5)), 0);       // Wednesday dinner
    EXPECT_EQ(list.add(at("ALMUERZO", 1, 3)), 0);   // Monday lunch goes first
    EXPECT_EQ(list.add(at("DESAYUNO", 1, 1)), 0);   // Monday breakfast before it
    EXPECT_EQ(list.add(at("DESAYUNO2", 1, 1)), 1);  // the same day and meal: after the one there
    std::vector<QString> order;
    for (const MenuEntry& e : list.entries()) order.push_back(e.code);
    EXPECT_EQ(order, (std::vector<QString>{"DESAYUNO", "DESAYUNO2", "ALMUERZO", "CENA"}));
    // A changed entry moves to its new place.
    EXPECT_EQ(list.replace(3, at("CENA", 1, 2)), 2);
    EXPECT_EQ(list.at(2).code, "CENA");
    const QVariantList row = list.rows()[2];
    EXPECT_EQ(row[0], " L ");
    EXPECT_EQ(row[1], " Mm");
    EXPECT_EQ(row[2], "CENA");
}

TEST_F(MenuRules, LoadingTakesTheRowsOfTheWholeCodeWithTheirRecipes) {
    addRecipe({"R1", "Sopa de ajo", "2", "Sopas"});
    addRecipe({"R2", "Merluza en salsa verde", "3", "Pescados"});
    addRow(MenuKind::Event, {"NAV", "R1", 8});
    addRow(MenuKind::Event, {"NAV24", "R1", 12});  // a longer code that begins alike
    addRow(MenuKind::Event, {"nav", "r2", 6});     // letter case aside, the same menu and recipe
    addRow(MenuKind::Event, {"NA", "R2", 2});
    int asked = 0;
    const MenuList list =
        loadMenu(ws(), MenuKind::Event, "NAV", [&](const QString&) { return ++asked, false; });
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(list.count(), 2);
    MenuEntry soup;
    soup.code = "R1";
    soup.title = "Sopa de ajo";
    soup.category = "1er Plato";
    soup.dishType = "Sopas";
    soup.diners = 8;
    EXPECT_EQ(list.at(0), soup);
    EXPECT_EQ(list.at(1).code, "r2");
    EXPECT_EQ(list.at(1).category, "2o Plato ");
    EXPECT_EQ(list.at(1).diners, 6);
    EXPECT_TRUE(loadMenu(ws(), MenuKind::Event, "", {}).empty());
}

TEST_F(MenuRules, ARowWhoseRecipeIsGoneIsAskedAboutOnceAndRemovedOnlyOnYes) {
    addRecipe({"R1", "Sopa"});
    addRow(MenuKind::Event, {"M1", "R1", 4});
    addRow(MenuKind::Event, {"M1", "GONE1", 4});
    addRow(MenuKind::Event, {"M1", "GONE2", 4});
    std::vector<QString> asked;
    const MenuList list = loadMenu(ws(), MenuKind::Event, "M1", [&](const QString& code) {
        asked.push_back(code);
        return code == "GONE1";
    });
    EXPECT_EQ(asked, (std::vector<QString>{"GONE1", "GONE2"}));
    EXPECT_EQ(codes(list), std::vector<QString>{"R1"});  // neither is listed
    EXPECT_EQ(column("RM", "RMRECODIGO"), (Strings{"R1", "GONE2"}));
}

TEST_F(MenuRules, AWeeklyMenuLoadsItsDaysMealsDatesAndTimesInDayAndMealOrder) {
    addRecipe({"CREMA", "Crema de calabaza", "1"});
    addRecipe({"TORTILLA", "Tortilla", "2"});
    addRow(MenuKind::Weekly, {"SEM1", "CREMA", 10, 3, 5, {2024, 5, 8}, "21:00"});
    addRow(MenuKind::Weekly, {"SEM1", "TORTILLA", 12, 1, 3, {2024, 5, 6}, "14:00"});
    addRow(MenuKind::Weekly, {"SEM1", "TORTILLA", 4, 0, 0, {}, ""});  // numbers below 1: the first names
    const MenuList list = loadMenu(ws(), MenuKind::Weekly, "SEM1", {});
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.at(0).day, 1);
    EXPECT_EQ(list.at(0).meal, 1);
    EXPECT_EQ(list.at(0).diners, 4);
    EXPECT_EQ(list.at(1).code, "TORTILLA");
    EXPECT_EQ(list.at(1).date, QDate(2024, 5, 6));
    EXPECT_EQ(list.at(1).time, "14:00");
    EXPECT_EQ(list.at(2).code, "CREMA");
    EXPECT_EQ(list.rows()[2][0], " X ");
    EXPECT_EQ(list.rows()[2][1], " C ");
}

TEST_F(MenuRules, SavingAModifiedMenuReplacesItsRowsAndCarriesThemToANewCode) {
    const uint32_t nav = addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addMenu(MenuKind::Event, "NAV2", "Nochevieja", 4);
    addRow(MenuKind::Event, {"NAV", "R1", 8});
    addRow(MenuKind::Event, {"NAV2", "R9", 4});
    addRow(MenuKind::Event, {"NAV", "R2", 8});
    MenuList list;
    list.add(entry("R1", 10));
    list.add(entry("R3", 6));
    list.add(entry("R2", 10));
    saveMenu(ws(), MenuKind::Event, catalogue::kModify, nav, "NAV",
             header(MenuKind::Event, "NAV24", "Navidad 24", 10), list);
    EXPECT_EQ(rows("RM", {"RMMECODIGO", "RMRECODIGO", "RMCOMENSAL"}, 1, 0),
              (Strings{"NAV2|R9|4", "NAV24|R1|10", "NAV24|R3|6", "NAV24|R2|10"}));
    EXPECT_EQ(rows("ME", {"MECODIGO", "MEDESCRIP", "MECOMENS"}, 0, 0),
              (Strings{"NAV24|Navidad 24|10", "NAV2|Nochevieja|4"}));

    // Every entry deleted: the menu keeps no row.
    saveMenu(ws(), MenuKind::Event, catalogue::kModify, nav, "NAV24",
             header(MenuKind::Event, "NAV24", "Navidad 24"), MenuList());
    EXPECT_EQ(column("RM", "RMMECODIGO"), Strings{"NAV2"});
}

TEST_F(MenuRules, ANewOrDuplicatedMenuAddsItsRowsAndTheCopiedMenuKeepsItsOwn) {
    addRecipe({"R1", "Pisto"});
    addMenu(MenuKind::Weekly, "SEM1", "Semana 1", 10);
    addRow(MenuKind::Weekly, {"SEM1", "R1", 10, 2, 3, {2024, 5, 7}, "14:00"});
    const uint32_t copy = addMenu(MenuKind::Weekly, "", "");
    MenuList list = loadMenu(ws(), MenuKind::Weekly, "SEM1", {});
    list.add(entry("R2", 3, 1, 1));
    saveMenu(ws(), MenuKind::Weekly, catalogue::kDuplicate, copy, "SEM1",
             header(MenuKind::Weekly, "SEM2", "Semana 2", 10, {2024, 5, 13}), list);
    EXPECT_EQ(rows("RS", {"RSMSCODIGO", "RSRECODIGO", "RSDIA", "RSCOMIDA", "RSFECHA", "RSHORA"}, 0, 0),
              (Strings{"SEM1|R1|2|3|07-05-2024|14:00", "SEM2|R2|1|1||", "SEM2|R1|2|3|07-05-2024|14:00"}));
    EXPECT_EQ(rows("MS", {"MSCODIGO", "MSFCHPREP"}), (Strings{"SEM1|", "SEM2|13-05-2024"}));

    // What an independent reader finds in the weekly rows' file.
    catalogue::closeAllTables();
    const char* script = R"PY(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding="cp1252"):
    print("|".join(str(r[f]) for f in ("RSMSCODIGO", "RSRECODIGO", "RSDIA", "RSCOMIDA", "RSFECHA", "RSHORA", "RSCOMENSAL")))
)PY";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, app->cDbfPath + "remesem.dbf"});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"SEM1|R1|2|3|2024-05-07|14:00|10", "SEM2|R2|1|1|None||3",
                           "SEM2|R1|2|3|2024-05-07|14:00|10"}));
}

TEST_F(MenuRules, ASaveThatFailsHalfwayLeavesTheMenuAndItsRowsAsTheyWere) {
    const uint32_t nav = addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addRow(MenuKind::Event, {"NAV", "R1", 8});
    addRow(MenuKind::Event, {"NAV", "R2", 8});
    // Other menus' rows make the row table the largest file, so that it is the one that cannot grow.
    for (int i = 0; i < 400; ++i) addRow(MenuKind::Event, {"OTRO" + std::to_string(i), "R1", 1});
    const Strings before = rows("RM", {"RMMECODIGO", "RMRECODIGO", "RMCOMENSAL"}, 1, 0);
    MenuList list;
    for (const char* code : {"R5", "R6", "R7", "R8"}) list.add(entry(code, 20));
    const qint64 size = QFileInfo(app->cDbfPath + "recemenu.dbf").size();
    {
        // Room for one more row: the two old rows take new values, the first one added fits, the
        // second does not.
        shelltest::FileSizeLimit full(static_cast<rlim_t>(size + 24));
        try {
            saveMenu(ws(), MenuKind::Event, catalogue::kModify, nav, "NAV",
                     header(MenuKind::Event, "NAV24", "Navidad 24", 20), list);
            ADD_FAILURE() << "the save should have failed";
        } catch (const catalogue::CascadeError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8("No se ha hecho ningún cambio.")))
                << e.text().toStdString();
        }
    }
    EXPECT_EQ(rows("RM", {"RMMECODIGO", "RMRECODIGO", "RMCOMENSAL"}, 1, 0), before);
    EXPECT_EQ(rows("ME", {"MECODIGO", "MEDESCRIP", "MECOMENS"}, 0, 0), Strings{"NAV|Navidad|8"});
    EXPECT_EQ(menuRows(ws(), MenuKind::Event, "NAV").size(), 2u);
    EXPECT_TRUE(menuRows(ws(), MenuKind::Event, "NAV24").empty());

    // With room again the same save goes through.
    saveMenu(ws(), MenuKind::Event, catalogue::kModify, nav, "NAV",
             header(MenuKind::Event, "NAV24", "Navidad 24", 20), list);
    EXPECT_EQ(menuRows(ws(), MenuKind::Event, "NAV24").size(), 4u);
    EXPECT_TRUE(menuRows(ws(), MenuKind::Event, "NAV").empty());
}

TEST_F(MenuRules, DeletingAMenuTakesItsRowsOnlyAndStandsOnTheNextMenu) {
    addMenu(MenuKind::Event, "A", "Primero");
    addMenu(MenuKind::Event, "NAV", "Navidad");
    addMenu(MenuKind::Event, "NAV24", "Navidad 24");
    addRow(MenuKind::Event, {"NAV", "R1", 8});
    addRow(MenuKind::Event, {"NAV24", "R1", 8});
    addRow(MenuKind::Event, {"nav", "R2", 8});
    addRow(MenuKind::Event, {"A", "R2", 8});
    standOnMenu(MenuKind::Event, "NAV");
    deleteMenu(ws(), MenuKind::Event);
    EXPECT_EQ(column("RM", "RMMECODIGO"), (Strings{"NAV24", "A"}));
    EXPECT_EQ(column("ME", "MECODIGO"), (Strings{"A", "NAV24"}));
    EXPECT_EQ(trim(area("ME").getString("MECODIGO")), "NAV24");
    EXPECT_EQ(area("RM").recCount(), 2u);  // packed
    // The last menu: the one before it.
    deleteMenu(ws(), MenuKind::Event);
    EXPECT_EQ(trim(area("ME").getString("MECODIGO")), "A");
    EXPECT_EQ(column("RM", "RMMECODIGO"), Strings{"A"});
    deleteMenu(ws(), MenuKind::Event);
    EXPECT_TRUE(area("ME").eof());
    EXPECT_NO_THROW(deleteMenu(ws(), MenuKind::Event));  // nothing left: nothing happens
}

TEST(ShoppingRules, ALineScalesByTheRowsDinersOverTheCostSheetsAndAFixedOneDoesNot) {
    struct Case {
        double quantity, price;
        bool fixed;
        double rowDiners, recipeDiners;
        double wantQuantity, wantPrice;
    } cases[] = {
        {0.5, 2.00, false, 10, 4, 1.25, 5.00},  // a recipe for 4 in a menu for 10
        {1.0, 0.80, true, 10, 4, 1.0, 0.80},    // a fixed line whatever the diners
        {0.5, 2.00, false, 10, 0, 0, 0},        // costed for 0 diners: nothing (division by zero gives 0)
        {1.0, 0.80, true, 10, 0, 1.0, 0.80},    // ... but its fixed lines
        {3.0, 9.00, false, 0, 6, 0, 0},         // a row for nobody
        {1.0, 3.00, false, 1, 3, 1.0 / 3, 1.00},
    };
    for (const Case& c : cases) {
        const Contribution got = contribution(c.quantity, c.price, c.fixed, c.rowDiners, c.recipeDiners);
        EXPECT_DOUBLE_EQ(got.quantity, c.wantQuantity)
            << c.quantity << " " << c.rowDiners << "/" << c.recipeDiners;
        EXPECT_DOUBLE_EQ(got.price, c.wantPrice) << c.price << " " << c.rowDiners << "/" << c.recipeDiners;
    }
}

TEST_F(MenuRules, TheShoppingListSumsEachIngredientOverTheMenusRecipes) {
    addRecipe({"R1", "Pisto", "2", "", 4});
    addRecipe({"R10", "Pisto doble", "2", "", 4});
    addRecipe({"R2", "Tortilla", "2", "", 2});
    addRecipe({"R3", "Sin escandallo", "2", "", 0});
    addLine({"R1", "TOM", 0.5, 2.00, false, "TOMATE", "KG", "HUERTA"});
    addLine({"R1", "SAL", 1.0, 0.80, true, "SAL", "KG", "SALINAS"});
    addLine({"R10", "TOM", 9, 99, false, "TOMATE", "KG"});  // another recipe whose code begins alike
    addLine({"R2", "tom", 0.25, 0.50, false, "tomate", "kg", "OTRA"});  // the same ingredient, other letters
    addLine({"R2", "HUE", 2, 0.60, false, "HUEVOS", "UD", "GRANJA"});
    addLine({"R3", "ACE", 1, 5.00, false, "ACEITE", "L"});
    addLine({"R3", "PIM", 0.1, 0.30, true, "PIMIENTA", "KG"});
    addLine(
        {"GONE", "PIM", 0.2, 0.60, true, "PIMIENTA", "KG"});  // a recipe no longer there: fixed lines only
    addLine({"GONE", "ACE", 3, 15, false, "ACEITE", "L"});
    addRow(MenuKind::Event, {"NAV", "R1", 10});
    addRow(MenuKind::Event, {"NAV", "R2", 4});
    addRow(MenuKind::Event, {"NAV", "R3", 6});
    addRow(MenuKind::Event, {"NAV", "GONE", 6});
    addRow(MenuKind::Event, {"NAV24", "R10", 10});
    addRow(MenuKind::Event, {"NAV", "", 10});  // a row naming no recipe takes no line without one
    addLine({"", "XXX", 1, 1.00, true, "SIN RECETA"});
    area("TS").appendBlank();  // what another user left in the scratch table goes
    area("TS").put("ESINGRED", std::string("VIEJO"));
    area("TS").commit();

    const double total = buildList(ws(), MenuKind::Event, "NAV");
    EXPECT_EQ(area("TS").order(), 2u);
    EXPECT_EQ(rows("TS", {"ESINGRED", "ESINDENOMI", "ESUNIDAD", "ESPROVEED", "ESCANTIDAD", "ESPRECIO"}, 2, 3),
              (Strings{"ACE|ACEITE|L||0.000|0.000", "HUE|HUEVOS|UD|GRANJA|4.000|1.200",
                       "PIM|PIMIENTA|KG||0.300|0.900", "SAL|SAL|KG|SALINAS|1.000|0.800",
                       "TOM|TOMATE|KG|HUERTA|1.750|6.000"}));
    EXPECT_NEAR(total, 8.90, 1e-9);
    EXPECT_NEAR(listTotal(ws()), 8.90, 1e-9);

    // A menu without rows, or of recipes without cost sheets: an empty list with total 0.
    EXPECT_EQ(buildList(ws(), MenuKind::Event, "NADA"), 0);
    EXPECT_EQ(area("TS").keyCount(), 0u);
}

TEST_F(MenuRules, TheListTotalIsTheSumOfThePricesItShows) {
    // Thirds of a cent: each contribution rounds as the line stores it, and the total adds what is shown.
    addRecipe({"R1", "Uno", "1", "", 3});
    addRecipe({"R2", "Dos", "1", "", 3});
    addRecipe({"R3", "Tres", "1", "", 3});
    addLine({"R1", "A", 1, 0.10, false, "A"});
    addLine({"R2", "B", 1, 0.10, false, "B"});
    addLine({"R3", "C", 1, 0.10, false, "C"});
    for (const char* r : {"R1", "R2", "R3"}) addRow(MenuKind::Event, {"M", r, 1});
    const double total = buildList(ws(), MenuKind::Event, "M");
    EXPECT_EQ(column("TS", "ESPRECIO"), (Strings{"0.03", "0.03", "0.03"}));
    EXPECT_NEAR(total, 0.09, 1e-9);
}

TEST_F(MenuRules, TheEditionsListsTakeTheIngredientAndTheRowsDayAndTime) {
    addRecipe({"R1", "Pisto", "2", "", 4});
    addRecipe({"R2", "Tortilla", "2", "", 2});
    addLine({"R1", "TOM", 0.5, 2.00, false, "TOMATE", "KG", "HUERTA"});
    addLine({"R2", "TOM", 0.25, 0.50, false, "TOMATE", "KG", "HUERTA"});
    addLine({"R2", "HUE", 2, 0.60, false, "HUEVOS", "UD", "GRANJA"});
    dbf::WorkArea& al = area("AL");
    al.appendBlank();
    al.put("ALCODIGO", std::string("TOM"));
    al.put("ALALIMENTO", std::string("Tomate"));
    al.put("ALSTOCK", 12.5);
    al.put("ALUBICACI", std::string("NEVERA"));
    al.put("ALCODPROV", std::string("H-77"));
    al.put("ALACCION", std::string("LAVAR"));
    al.commit();
    addRow(MenuKind::Weekly, {"SEM", "R2", 4, 2, 3, {2024, 5, 7}, "14:00"});
    addRow(MenuKind::Weekly, {"SEM", "R1", 8, 1, 5, {2024, 5, 6}, "21:00"});

    buildList(ws(), MenuKind::Weekly, "SEM", ListKind::Suppliers);
    EXPECT_EQ(area("TS").order(), 3u);
    EXPECT_EQ(
        rows("TS", {"ESPROVEED", "ESINGRED", "ESCANTIDAD", "ESPRECIO", "ESSTOCK", "ESUBICACI", "ESCODPROV"},
             3),
        (Strings{"GRANJA|HUE|4.00|1.20|0.00||", "HUERTA|TOM|1.50|5.00|12.50|NEVERA|H-77"}));

    buildList(ws(), MenuKind::Weekly, "SEM", ListKind::ByTime);
    EXPECT_EQ(area("TS").order(), 5u);
    EXPECT_EQ(
        rows("TS",
             {"ESPROVEED", "ESFECHA", "ESHORA", "ESRECETA", "ESINGRED", "ESCANTIDAD", "ESDIA", "ESCOMIDA"},
             5),
        (Strings{"GRANJA|07-05-2024|14:00|R2|HUE|4.00|2.00|3.00",
                 "HUERTA|06-05-2024|21:00|R1|TOM|1.00|1.00|5.00",
                 "HUERTA|07-05-2024|14:00|R2|TOM|0.50|2.00|3.00"}));

    buildList(ws(), MenuKind::Weekly, "SEM", ListKind::ByTimeFull);
    EXPECT_EQ(area("TS").order(), 4u);
    EXPECT_EQ(rows("TS", {"ESFECHA", "ESINGRED", "ESSTOCK", "ESUBICACI", "ESACCION"}, 4),
              (Strings{"06-05-2024|TOM|12.50|NEVERA|LAVAR", "07-05-2024|HUE|0.00||",
                       "07-05-2024|TOM|12.50|NEVERA|LAVAR"}));
}

// Onion for a wedding: two thirds of a kilo twice and 0,644667 kg come to 1,978 kg exactly. Summed
// exactly and rounded once, the list shows 1,978 (rounded after every addition it showed 1,979); the
// prices of the same ingredient do not drift by a cent either (2,33, not 2,34). An independent reader
// finds the same in the scratch table's file.
TEST_F(MenuRules, AListLineIsSummedExactlyAndRoundedOnce) {
    for (const char* r : {"R1", "R2", "R3", "R4"}) addRecipe({r, r, "2", "", 3});
    addLine({"R1", "CEB", 1.000, 1.00, false, "CEBOLLA", "KG"});
    addLine({"R2", "CEB", 1.000, 1.00, false, "CEBOLLA", "KG"});
    addLine({"R3", "CEB", 1.934, 1.00, false, "CEBOLLA", "KG"});
    addLine({"R4", "ceb", 0.000, 1.00, false, "CEBOLLA", "KG"});
    addMenu(MenuKind::Event, "BODA", "Boda", 2);
    for (auto [recipe, diners] : {std::pair{"R1", 2}, {"R2", 2}, {"R3", 1}, {"R4", 2}})
        addRow(MenuKind::Event, {"BODA", recipe, double(diners)});
    const double total = buildList(ws(), MenuKind::Event, "BODA");
    EXPECT_EQ(rows("TS", {"ESINGRED", "ESCANTIDAD", "ESPRECIO"}, 2, 3), Strings{"CEB|1.978|2.330"});
    EXPECT_EQ(total, 2.33);

    catalogue::closeAllTables();
    const char* script = R"PY(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding="cp1252"):
    print("%s|%s|%s" % (r["ESINGRED"], r["ESCANTIDAD"], r["ESPRECIO"]))
)PY";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, app->cDbfPath + "tempesc.dbf"});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              QStringList{"CEB|1.978|2.33"});
}

// Saffron for 999 diners of a recipe costed for one at 15.000,00 comes to 14.985.000,00, more than a
// line's ESPRECIO (10.2) keeps: the list is refused as one error that names the value and the field,
// and the scratch table keeps what it held.
TEST_F(MenuRules, AListWhoseLineItsFieldCannotHoldIsRefusedWhole) {
    addRecipe({"ENS", "Ensalada", "1", "", 4});
    addLine({"ENS", "TOM", 1, 10.00, false, "TOMATE", "KG"});
    addRow(MenuKind::Event, {"GALA", "ENS", 999});
    addMenuFor999("GALA", "PAE", "AZAFRAN", 15000.00);
    area("TS").appendBlank();
    area("TS").put("ESINGRED", std::string("PREVIO"));
    area("TS").commit();
    try {
        buildList(ws(), MenuKind::Event, "GALA");
        FAIL() << "the list should have been refused";
    } catch (const catalogue::CascadeError& e) {
        EXPECT_EQ(e.text(),
                  QString::fromUtf8("El valor 14.985.000,00 no cabe en el campo ESPRECIO (Precio) de "
                                    "TEMPESC, que admite como máximo 9.999.999,99.\r\nIngrediente "
                                    "AZAFRAN de la lista de la compra.\r\nNo se ha hecho ningún "
                                    "cambio."));
    }
    EXPECT_EQ(column("TS", "ESINGRED"), Strings{"PREVIO"});

    // Lines that fit each give a total no field limits: 2 x 9.980.010,00.
    addLuxuryMenu();
    EXPECT_EQ(buildList(ws(), MenuKind::Event, "LUJO"), 19960020.00);
}

}  // namespace
