/*
 * Tests the recipe rules: category names and grid bitmap names, the tab, search and prompt tables,
 * the recipe search on a work area, and the cascade deletion of a recipe. Each fixture fills its
 * tables through testdata::Tables before each test. Deletion tests first place the RE area on a
 * recipe with standOn, then run RecipeDeletion. They check its counters and the rows and values
 * left in every table, including after the tables are closed and reopened.
 */
#include "recipes/rules.h"
#include "recipes/deletion.h"

#include <gtest/gtest.h>

#include "dbf/workarea.h"
#include "support.h"
#include "ui/bitmaps.h"

using testdata::Tables;

// Codes 1 to 6 have names; empty, blank and "0" fall back to "Entradas", and an unknown code such
// as "7" comes back unchanged.
TEST(RecipeLookups, CategoryNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "Entradas"}, {"2", "1er Plato"}, {"3", "2o Plato"}, {"4", "Postre"},   {"5", "Dulce"},
        {"6", "Otro"},     {"", "Entradas"},   {" ", "Entradas"}, {"0", "Entradas"}, {"7", "7"},
    };
    for (const auto& [value, name] : cases) EXPECT_EQ(recipes::categoryName(value), name) << value;
}

TEST(RecipeLookups, BitmapsOfTheGridColumns) {
    using namespace recipes;
    EXPECT_EQ(seasonStrings().size(), 16);
    EXPECT_EQ(seasonStrings()[2], "0010");
    // A season of up to four digits, all 0 or 1, names its own bitmap padded to four digits (1
    // gives 0001, 110 gives 0110); 2, 10000 and -1 all fall back to BR_EPOCA0000.
    const std::pair<double, const char*> seasons[] = {
        {1010, "BR_EPOCA1010"}, {0, "BR_EPOCA0000"},     {1, "BR_EPOCA0001"},  {1111, "BR_EPOCA1111"},
        {2, "BR_EPOCA0000"},    {10000, "BR_EPOCA0000"}, {-1, "BR_EPOCA0000"}, {110, "BR_EPOCA0110"},
    };
    for (const auto& [value, bmp] : seasons) EXPECT_EQ(seasonBitmap(value), bmp) << value;
    EXPECT_EQ(seasonPosition(1010), 11);
    // Difficulty is held to 1..3 in the name: 0 gives BR_Dif1 and 4 gives BR_Dif3.
    EXPECT_EQ(difficultyBitmap(0), "BR_Dif1");
    EXPECT_EQ(difficultyBitmap(3), "BR_Dif3");
    EXPECT_EQ(difficultyBitmap(4), "BR_Dif3");
    EXPECT_EQ(caloriesBitmap(0), "BR_CAL1C");
    EXPECT_EQ(caloriesBitmap(2), "BR_CAL2C");
    // Only an upper-case "X" counts as selected; "x" and a blank both give BR_SEL2.
    EXPECT_EQ(selectionBitmap("X"), "BR_SEL1");
    EXPECT_EQ(selectionBitmap(" "), "BR_SEL2");
    EXPECT_EQ(selectionBitmap("x"), "BR_SEL2");
    EXPECT_EQ(originBitmap(1), "BR_PROP1");
    EXPECT_EQ(originBitmap(2), "BR_PROP2");
    // The path is judged after trimming: blanks alone mean no image, while a path with trailing
    // blanks still counts as one.
    EXPECT_EQ(imageBitmap("  "), "BR_IMG2");
    EXPECT_EQ(imageBitmap("/fotos/a.jpg  "), "BR_IMG1");
    EXPECT_EQ(expressBitmap(true), "BR_EXP1");
    // Every bitmap a cell can show exists (looked up ignoring case, as the grid does).
    QStringList names;
    // The season strings are turned back into numbers so every season bitmap is produced by
    // seasonBitmap itself; BR_EXP2 is added by hand as it is never asked for above.
    for (int i = 0; i < 16; ++i) names << seasonBitmap(seasonStrings()[i].toDouble());
    for (int i = 1; i <= 3; ++i) names << difficultyBitmap(i) << caloriesBitmap(i);
    names << "BR_SEL1"
          << "BR_SEL2"
          << "BR_PROP1"
          << "BR_PROP2"
          << "BR_IMG1"
          << "BR_IMG2"
          << "BR_EXP1"
          << "BR_EXP2";
    for (const QString& n : names) EXPECT_FALSE(ui::resourceImage(n).isNull()) << n.toStdString();
}

TEST(RecipeOrders, TabsSearchSwapsAndPrompts) {
    using namespace recipes;
    ASSERT_EQ(tabPrompts().size(), 11);
    EXPECT_EQ(tabPrompts()[5], "I.Principal ");
    EXPECT_EQ(tabPrompts()[10], " R.Seleccionadas ");
    // Each of the 11 tabs selects the order with its own number.
    for (int t = 1; t <= 11; ++t) EXPECT_EQ(tabOrder(t), unsigned(t));
    // Tab 11 always goes to the top; tab 4 goes there only when the second argument is true.
    EXPECT_TRUE(tabGoesTop(11, false));
    EXPECT_FALSE(tabGoesTop(4, false));
    EXPECT_TRUE(tabGoesTop(4, true));
    // The search uses the tab's own order except for orders 3 and 9, which search on 12 and 13.
    for (unsigned o = 1; o <= 11; ++o) EXPECT_EQ(searchOrder(o), o == 3 ? 12u : o == 9 ? 13u : o);
    EXPECT_EQ(searchPrompt(6).label, "Ingrediente principal:");
    EXPECT_EQ(searchPrompt(6).width, 20);
    EXPECT_EQ(searchPrompt(2).prompt, QString::fromUtf8(" Introduzca el código de la receta"));
    EXPECT_EQ(searchPrompt(11).width, 60);
}

namespace {

// Two recipes share dish type "Ensaladas" in different categories (1 and 3), and two share rating
// "Buena" with rating number 2, so the order in which a search lands is visible.
struct SearchFixture : ::testing::Test {
    Tables t;
    void SetUp() override {
        t.recipe("R1", "Tortilla",
                 {{"REPLATO", "2"}, {"RETIPO", "Huevos"}, {"REVALORAC", "Buena"}, {"REVAORDEN", 2.0}});
        t.recipe("R2", "Ensalada verde",
                 {{"REPLATO", "3"}, {"RETIPO", "Ensaladas"}, {"REVALORAC", "Excelente"}, {"REVAORDEN", 1.0}});
        t.recipe("R3", "Ensalada de arroz",
                 {{"REPLATO", "1"}, {"RETIPO", "Ensaladas"}, {"REVALORAC", "Regular"}, {"REVAORDEN", 3.0}});
        t.recipe("R4", "Arroz negro",
                 {{"REPLATO", "1"}, {"RETIPO", "Arroces"}, {"REVALORAC", "Buena"}, {"REVAORDEN", 2.0}});
    }
    // The stored title is trimmed before comparing, so the expected values are plain strings.
    std::string title() { return testdata::trim(t.area("RE").getString("RETITULO")); }
};

}  // namespace

// Tab 3 sorts by category first; the search finds a dish type whatever its category, and the order is
// tab 3's again afterwards. Tab 9 sorts by rating number and searches by rating name.
TEST_F(SearchFixture, DishTypeAndRatingSearchesSwapOrdersAndBack) {
    dbf::WorkArea& re = t.area("RE");
    re.setOrder(3u);
    re.goTop();
    // A lower-case "ens" still finds "Ensaladas"; of the two salads, the one in category 1 is
    // expected under order 3.
    EXPECT_TRUE(recipes::searchRecipe(re, 3, "ens"));
    EXPECT_EQ(title(), "Ensalada de arroz");
    EXPECT_EQ(re.order(), 3u);
    re.setOrder(9u);
    re.goTop();
    EXPECT_EQ(title(), "Ensalada verde");  // rating 1
    // Trailing blanks and lower case in the key still find "Regular".
    EXPECT_TRUE(recipes::searchRecipe(re, 9, "reg  "));
    EXPECT_EQ(title(), "Ensalada de arroz");
    EXPECT_EQ(re.order(), 9u);
}

TEST_F(SearchFixture, NothingFoundStaysPut) {
    dbf::WorkArea& re = t.area("RE");
    re.setOrder(1u);
    re.goTop();
    // Two records past the top, so staying put is not confused with landing on the first record.
    re.skip(2);
    const uint32_t at = re.recNo();
    EXPECT_FALSE(recipes::searchRecipe(re, 1, "ZZ"));
    EXPECT_EQ(re.recNo(), at);
    // The area was in order 1, yet after this failed search it is in order 3: the search leaves
    // the tab's order set whatever order was active before.
    EXPECT_FALSE(recipes::searchRecipe(re, 3, "POSTRES"));
    EXPECT_EQ(re.recNo(), at);
    EXPECT_EQ(re.order(), 3u);
}

namespace {

struct DeletionFixture : ::testing::Test {
    Tables t;
    uint32_t target = 0;
    void SetUp() override {
        // Catalogue entries the recipe uses, and near misses that must stay untouched.
        t.add("PL", {{"PLPLATO", "2"}, {"PLTIPO", "Pescados"}, {"PLRECETAS", 4.0}});
        t.add("PL", {{"PLPLATO", "3"}, {"PLTIPO", "Pescados"}, {"PLRECETAS", 4.0}});
        t.add("PL", {{"PLPLATO", "6"}, {"PLTIPO", "Al horno"}, {"PLRECETAS", 7.0}});
        t.add("IP", {{"IPINGRED", "Merluza"}, {"IPRECETAS", 2.0}});
        t.add("IP", {{"IPINGRED", "Merluza congelada"}, {"IPRECETAS", 2.0}});
        t.add("VA", {{"VAORDEN", 1.0}, {"VAVALORAC", "Excelente"}, {"VARECETAS", 3.0}});
        t.add("VA", {{"VAORDEN", 2.0}, {"VAVALORAC", "Buena"}, {"VARECETAS", 3.0}});
        t.add("AU", {{"AUNOMBRE", testdata::ansi("Ana Pérez")}, {"AURECETAS", 5.0}});
        t.add("PU", {{"PUNOMBRE", testdata::ansi("Cocina Fácil")}, {"PURECETAS", 1.0}});
        t.add("DI", {{"DIDIETA", "Sin gluten"}, {"DIRECETAS", 3.0}});
        t.add("DI", {{"DIDIETA", "Sin sal"}, {"DIRECETAS", 0.0}});
        t.add("DI", {{"DIDIETA", "Sin"}, {"DIRECETAS", 9.0}});

        t.recipe("A1", testdata::ansi("Albóndigas"), {});
        // M1's fields differ in letter case from the catalogue entries (pescados, AL HORNO,
        // merluza, ANA PÉREZ), so every counter lookup must ignore case; its diets are separated
        // by "; ".
        target = t.recipe("M1", "Merluza al horno",
                          {{"REPLATO", "2"},
                           {"RETIPO", "pescados"},
                           {"RETIPOCOC", "AL HORNO"},
                           {"REINGPRI", "merluza"},
                           {"REVALORAC", "Buena"},
                           {"REVAORDEN", 2.0},
                           {"REAUTOR", testdata::ansi("ANA PÉREZ")},
                           {"REPUBLICA", testdata::ansi("Cocina fácil")},
                           {"REDIETAS", "Sin gluten; Sin sal; "}});
        t.recipe("Z1", "Zarzuela", {});

        // Three cost lines name M1 in either case and one names A1.
        for (const char* code : {"M1", "M1", "m1", "A1"})
            t.add("ES", {{"ESRECETA", code}, {"ESINGRED", "000001"}});
        // M1 has three rows in RM (BODA, CENA and FIESTA as "m1") and one in RS; Z1 and A1 have
        // one row each.
        t.add("RM", {{"RMMECODIGO", "BODA"}, {"RMRECODIGO", "M1"}});
        t.add("RM", {{"RMMECODIGO", "CENA"}, {"RMRECODIGO", "M1"}});
        t.add("RM", {{"RMMECODIGO", "CENA"}, {"RMRECODIGO", "Z1"}});
        t.add("RM", {{"RMMECODIGO", "FIESTA"}, {"RMRECODIGO", "m1"}});
        t.add("RS", {{"RSMSCODIGO", "SEM1"}, {"RSRECODIGO", "M1"}});
        t.add("RS", {{"RSMSCODIGO", "SEM1"}, {"RSRECODIGO", "A1"}});
    }
    // The recipe is found by code under order 2, then order 1 is set again, so the following
    // recipe is judged by title in order 1.
    void standOn(const std::string& code) {
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(2u);
        ASSERT_TRUE(re.seek(dbf::Value(code)));
        re.setOrder(1u);
    }
    std::string title() { return testdata::trim(t.area("RE").getString("RETITULO")); }
};

}  // namespace

TEST_F(DeletionFixture, CascadeRemovesLinesAndMenuRowsAndLowersEveryCounter) {
    standOn("M1");
    recipes::RecipeDeletion del(t.ws);
    del.run();
    // Codes in any letter case, as the cost sheet and the menus find their recipe by them.
    EXPECT_EQ(del.costLinesRemoved, 3);
    // Three event-menu rows plus one weekly-menu row.
    EXPECT_EQ(del.menuRowsRemoved, 4);
    EXPECT_EQ(t.rows("RE"), 2);
    EXPECT_EQ(t.rows("ES"), 1);              // the other recipe's line
    EXPECT_EQ(t.area("ES").recCount(), 1u);  // packed
    EXPECT_EQ(t.rows("RM"), 1);
    EXPECT_EQ(t.rows("RS"), 1);

    EXPECT_EQ(t.number("PL", "PLTIPO", "Pescados", "PLRECETAS"), 3);  // the first, category 2
    t.area("PL").goTo(2);
    EXPECT_EQ(t.area("PL").getNumber("PLRECETAS"), 4);  // category 3 is another entry
    // Found through M1's cooking type "AL HORNO": 7 becomes 6.
    EXPECT_EQ(t.number("PL", "PLTIPO", "Al horno", "PLRECETAS"), 6);
    EXPECT_EQ(t.number("IP", "IPINGRED", "Merluza", "IPRECETAS"), 1);
    EXPECT_EQ(t.number("IP", "IPINGRED", "Merluza congelada", "IPRECETAS"), 2);
    EXPECT_EQ(t.number("VA", "VAVALORAC", "Buena", "VARECETAS"), 2);
    EXPECT_EQ(t.number("VA", "VAVALORAC", "Excelente", "VARECETAS"), 3);
    // 5 becomes 4 although the stored case differs ("ANA PÉREZ").
    EXPECT_EQ(t.number("AU", "AUNOMBRE", testdata::ansi("Ana Pérez"), "AURECETAS"), 4);
    EXPECT_EQ(t.number("PU", "PUNOMBRE", testdata::ansi("Cocina Fácil"), "PURECETAS"), 0);
    // 3 becomes 2; "Sin" keeps 9 because only a whole diet name matches.
    EXPECT_EQ(t.number("DI", "DIDIETA", "Sin gluten", "DIRECETAS"), 2);
    EXPECT_EQ(t.number("DI", "DIDIETA", "Sin sal", "DIRECETAS"), 0);  // never below 0
    EXPECT_EQ(t.number("DI", "DIDIETA", "Sin", "DIRECETAS"), 9);
    // The eight matched entries are PL twice, IP, VA, AU, PU and DI twice; "Sin sal" is counted
    // even though its counter stays at 0.
    EXPECT_EQ(del.countersLowered, 8);

    // The tables are whole on disk: reopened, the counts hold.
    t.closeAll();
    t.openAll();
    EXPECT_EQ(t.rows("RE"), 2);
    EXPECT_EQ(t.number("AU", "AUNOMBRE", testdata::ansi("Ana Pérez"), "AURECETAS"), 4);
}

// Pack renumbers records: with an earlier record already deleted (hidden, not yet packed) the record
// number that followed the recipe names another recipe after the pack.
TEST_F(DeletionFixture, ARecipeWithoutCodeTakesNoLinesOrMenuRowsWithIt) {
    // Lines and menu rows whose recipe code is empty name no recipe: deleting a recipe whose code is
    // empty (stored so by an older version) leaves them all.
    const uint32_t none = t.recipe("", "Sin codigo", {});
    // Two cost lines and one row in each menu table whose recipe code is empty, like the recipe's
    // own code.
    t.add("ES", {{"ESRECETA", ""}, {"ESINGRED", "000002"}});
    t.add("ES", {{"ESRECETA", ""}, {"ESINGRED", "000003"}});
    t.add("RM", {{"RMMECODIGO", "BODA"}, {"RMRECODIGO", ""}});
    t.add("RS", {{"RSMSCODIGO", "SEM1"}, {"RSRECODIGO", ""}});
    // Counts are taken before the run, so the test does not depend on the fixture's rows.
    const int lines = t.rows("ES"), event = t.rows("RM"), weekly = t.rows("RS");
    t.area("RE").goTo(none);
    recipes::RecipeDeletion del(t.ws);
    del.run();
    EXPECT_EQ(del.costLinesRemoved, 0);
    EXPECT_EQ(del.menuRowsRemoved, 0);
    // The code-less recipe itself is still removed: RE goes from 4 rows to 3.
    EXPECT_EQ(t.rows("RE"), 3);
    EXPECT_EQ(t.rows("ES"), lines);
    EXPECT_EQ(t.rows("RM"), event);
    EXPECT_EQ(t.rows("RS"), weekly);
}

TEST_F(DeletionFixture, StandsOnTheRecipeThatFollowedAfterThePack) {
    dbf::WorkArea& re = t.area("RE");
    re.goTop();  // order 1: Albóndigas, Merluza, Zarzuela
    // Albóndigas is marked deleted and committed but not packed, so it still holds its record
    // number.
    re.deleteRecord();
    re.commit();
    t.recipe("B1", "Bacalao", {});
    t.recipe("N1", "Natillas", {});
    // Order 1 now: Bacalao, Merluza, Natillas, Zarzuela.
    standOn("M1");
    recipes::RecipeDeletion(t.ws).run();
    // Natillas followed Merluza in order 1 and becomes current after the pack.
    EXPECT_EQ(title(), "Natillas");
    // The last of the order: the new last one.
    standOn("Z1");
    // Zarzuela was last in order 1, so the screen lands on the new last recipe rather than past
    // the end.
    recipes::RecipeDeletion(t.ws).run();
    EXPECT_EQ(title(), "Natillas");
    EXPECT_FALSE(re.eof());
}

TEST_F(DeletionFixture, EmptyTableAndEndOfTableDoNothing) {
    dbf::WorkArea& re = t.area("RE");
    // goBottom then skip leaves the area at end of file, with no recipe current.
    re.goBottom();
    re.skip();
    ASSERT_TRUE(re.eof());
    recipes::RecipeDeletion del(t.ws);
    del.run();
    // No recipe or cost line is removed, and no counter is lowered.
    EXPECT_EQ(t.rows("RE"), 3);
    EXPECT_EQ(t.rows("ES"), 4);
    EXPECT_EQ(del.countersLowered, 0);
}

TEST_F(DeletionFixture, AFailureIsOneErrorAndTheRecipeStays) {
    standOn("M1");
    // Closing RM makes the menu step of the cascade fail.
    t.ws.close("RM");
    try {
        recipes::RecipeDeletion(t.ws).run();
        // Reached only if run returns without throwing.
        FAIL() << "no error";
    } catch (const recipes::DeletionError& e) {
        const QString text = QString::fromStdString(e.what());
        // The message names the recipe's title and then the step that failed.
        EXPECT_TRUE(text.startsWith("No se pudo completar el borrado de la receta Merluza al horno."))
            << e.what();
        EXPECT_TRUE(text.contains(QString::fromUtf8("las recetas de los menús")));
    }
    // The recipe row survives the failure and stays current.
    EXPECT_EQ(t.rows("RE"), 3);
    EXPECT_EQ(title(), "Merluza al horno");
}
