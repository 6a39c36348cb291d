// The rules of the ingredient tables over open tables, without dialogs: the save of an ingredient with
// its cost-sheet lines and counters (all or nothing), the deletion's cascade, the renames and deletions
// of families, suppliers, storage places and actions, and the price-and-stock write-back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>

#include "catalogues/cascade.h"
#include "dbf/blockcache.h"
#include "ingredients/actions.h"
#include "ingredients/families.h"
#include "ingredients/places.h"
#include "ingredients/repricing.h"
#include "ingredients/rules.h"
#include "ingredients/suppliers.h"
#include "support.h"

using namespace catalogue;
using namespace ingredients;
using ingtest::Ingredient;
using ingtest::Line;

namespace {

class IngredientRules : public ingtest::IngredientsTest {};

using Strings = std::vector<std::string>;

TEST_F(IngredientRules, ASavedChangeRepricesEveryLineOfTheIngredientInBothLineTables) {
    const uint32_t flour = addIngredient({"HAR01", "Harina", "", 2.00, 340});
    addIngredient({"HAR02", "Harina integral", "", 1.50, 330});
    for (const char* alias : {"ES", "TS"}) {
        addLine(alias, {"R1", "HAR01", 0.250, 0.50, 85, "HARINA"});
        addLine(alias, {"R2", "HAR02", 1, 1.50, 330, "HARINA INTEGRAL"});
        addLine(alias, {"R3", "har01", 2, 9.99, 1, "harina"});  // typed by hand, lower-case code
        addLine(alias, {"R4", "HAR0", 1, 7, 7, "OTRA"});        // a beginning of the code is another code
    }
    Row edited = ingredientRow(flour);
    edited.set("ALPRECIO", 3.00);
    edited.set("ALKCAL", 350.0);
    saveIngredient(ws(), kModify, flour, edited);
    for (const char* alias : {"ES", "TS"}) {
        EXPECT_EQ(column(alias, "ESPRECIO"), (Strings{"0.75", "1.50", "6.00", "7.00"})) << alias;
        EXPECT_EQ(column(alias, "ESKCAL"), (Strings{"87.50", "330.00", "700.00", "7.00"})) << alias;
        EXPECT_EQ(column(alias, "ESINGRED"), (Strings{"HAR01", "HAR02", "HAR01", "HAR0"})) << alias;
        EXPECT_EQ(column(alias, "ESCANTIDAD")[0], "0.25") << alias;  // the quantity stays
    }

    // A new code and a long name: the lines follow and stay linked to it; the name is cut to 30.
    edited.setText("ALCODIGO", QStringLiteral("HR1"));
    edited.setText("ALALIMENTO", QStringLiteral("Harina de trigo de fuerza para panes largos"));
    saveIngredient(ws(), kModify, flour, edited);
    for (const char* alias : {"ES", "TS"}) {
        EXPECT_EQ(column(alias, "ESINGRED"), (Strings{"HR1", "HAR02", "HR1", "HAR0"})) << alias;
        EXPECT_EQ(column(alias, "ESINDENOMI")[0], "Harina de trigo de fuerza para") << alias;
        EXPECT_EQ(column(alias, "ESINDENOMI")[1], "HARINA INTEGRAL") << alias;
    }
    EXPECT_EQ(column("AL", "ALCODIGO"), (Strings{"HR1", "HAR02"}));
}

TEST_F(IngredientRules, NewAndDuplicatedIngredientsTouchNoLineAndABlankCodeLinksNone) {
    const uint32_t blank = addIngredient({"", "Sin codigo", "", 5});
    addLine("ES", {"R1", "", 2, 1, 1});
    addLine("ES", {"R2", "X", 2, 1, 1});
    Row edited = ingredientRow(blank);
    edited.setText("ALCODIGO", QStringLiteral("X"));
    edited.set("ALPRECIO", 4.0);
    saveIngredient(ws(), kModify, blank, edited);
    EXPECT_EQ(column("ES", "ESPRECIO"), (Strings{"1.00", "1.00"}));  // a blank code names no line

    // A copy appended under the code of lines that are already there does not claim them.
    al().appendBlank();
    al().commit();
    saveIngredient(ws(), kDuplicate, al().recNo(), edited);
    EXPECT_EQ(column("ES", "ESPRECIO"), (Strings{"1.00", "1.00"}));
}

TEST_F(IngredientRules, StoragePlaceAndActionCountersFollowTheIngredient) {
    addPlace("DESPENSA", 3);
    addPlace("NEVERA", 1);
    addPlace("NEVERA 2", 5);
    addAction("LAVAR", 0);
    addAction("PELAR", 2);
    struct Step {
        const char* what;
        int mode;
        const char* place;
        const char* action;
        double despensa, nevera, nevera2, lavar, pelar;
    };
    const Step steps[] = {
        {"new, in the pantry", kNew, "Despensa", "LAVAR", 4, 1, 5, 1, 2},
        {"moved to the fridge", kModify, "NEVERA", "PELAR", 3, 2, 5, 0, 3},
        {"the same place in other letters", kModify, "nevera", "pelar", 3, 2, 5, 0, 3},
        {"to a place nobody has", kModify, "SOTANO", "", 3, 1, 5, 0, 2},
        {"duplicated into NEVERA, not NEVERA 2", kDuplicate, "NEVERA", "LAVAR", 3, 2, 5, 1, 2},
        {"blank stays blank", kNew, "", "", 3, 2, 5, 1, 2},
    };
    uint32_t recno = 0;
    for (const Step& s : steps) {
        if (s.mode != kModify) {
            al().appendBlank();
            al().commit();
            recno = al().recNo();
        }
        Row edited = ingredientRow(recno);
        edited.setText("ALALIMENTO", QString::fromUtf8(s.what));
        setText(edited, "ALUBICACI", s.place);
        setText(edited, "ALACCION", s.action);
        saveIngredient(ws(), s.mode, recno, edited);
        EXPECT_EQ(placeCount("DESPENSA"), s.despensa) << s.what;
        EXPECT_EQ(placeCount("NEVERA"), s.nevera) << s.what;
        EXPECT_EQ(placeCount("NEVERA 2"), s.nevera2) << s.what;
        EXPECT_EQ(actionCount("LAVAR"), s.lavar) << s.what;
        EXPECT_EQ(actionCount("PELAR"), s.pelar) << s.what;
    }
}

TEST_F(IngredientRules, ACounterNeverGoesBelowZero) {
    addPlace("DESPENSA", 0);
    addPlace("NEVERA", 0);
    const uint32_t milk = addIngredient({"LE", "Leche", "", 1, 0, "DESPENSA"});
    Row edited = ingredientRow(milk);
    edited.setText("ALUBICACI", QStringLiteral("NEVERA"));
    saveIngredient(ws(), kModify, milk, edited);
    EXPECT_EQ(placeCount("DESPENSA"), 0);
    EXPECT_EQ(placeCount("NEVERA"), 1);

    for (int i = 0; i < 2; ++i) {  // the second time from 0: still 0
        Cascade c(ws());
        ingredientDeleteCascade(c, ingredientRow(milk));
        c.apply();
        EXPECT_EQ(placeCount("NEVERA"), 0);
    }
}

// A change of code, price and place of an ingredient that five costed recipes use: the pass writes
// their 5 stored lines with the 5 recipes' totals and the 5 scratch lines, then the ingredient and the
// two counters. Failing at each of its writes, failing at the rows written after the pass, or stopped
// once every line is written, leaves every table (and the index of the lines) as it was.
TEST_F(IngredientRules, AChangeThatFailsOrIsStoppedAtAnyStepChangesNothingAtAll) {
    addPlace("DESPENSA", 1);
    addPlace("NEVERA", 0);
    const uint32_t flour = addIngredient({"HAR01", "Harina", "", 2.00, 340, "DESPENSA"});
    addIngredient({"SAL", "Sal", "", 0.50, 0});
    for (const char* recipe : {"R1", "R2", "R3", "R4", "R5"}) {
        addCostedRecipe(recipe, 2, 2.50, 5.00);
        addLine("ES", {recipe, "HAR01", 1, 2, 340, "HARINA"});
        addLine("ES", {recipe, "SAL", 1, 0.50, 0, "SAL"});
        addLine("TS", {recipe, "HAR01", 1, 2, 340, "HARINA"});
    }
    auto everything = [&] {
        std::vector<Strings> out;
        for (const char* alias : {"ES", "TS"})
            for (const char* field : {"ESINGRED", "ESINDENOMI", "ESPRECIO", "ESKCAL"})
                out.push_back(column(alias, field));
        for (const char* field : {"REESCAN", "REPFINAL"}) out.push_back(column("RE", field));
        for (const char* field : {"ALCODIGO", "ALPRECIO", "ALUBICACI"}) out.push_back(column("AL", field));
        out.push_back(column("UB", "UBALIMENT"));
        return out;
    };
    const std::vector<Strings> before = everything();
    Row edited = ingredientRow(flour);
    edited.setText("ALCODIGO", QStringLiteral("HAR09"));
    edited.set("ALPRECIO", 5.0);
    edited.setText("ALUBICACI", QStringLiteral("NEVERA"));
    const LinesChange change{"HAR01", "HAR09", "Harina", 5.0, 340};

    struct Step {
        std::string what;
        int failAt = -1;            // the write of the pass that fails
        bool rowsFail = false;      // the ingredient's own rows fail after the pass
        bool stopAtTheEnd = false;  // the user stops it once every line is written
    };
    std::vector<Step> steps;
    for (int k = 0; k < 15; ++k) steps.push_back({"write " + std::to_string(k) + " of the pass", k});
    steps.push_back({"the ingredient's rows", -1, true});
    steps.push_back({"stopped at the end", -1, false, true});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        size_t writes = 0;
        detail::repricingFault = [&](size_t written) {
            writes = written + 1;
            if (static_cast<int>(written) == step.failAt)
                throw dbf::Error(dbf::ErrorCode::Io, "Error al escribir (disco lleno)");
        };
        AllOrNothing rest(ws());
        planIngredientSave(rest, ws(), kModify, flour, edited);
        if (step.rowsFail) rest.put("AL", flour, {{"NOEXISTE", std::string("x")}});  // the engine refuses it
        const RepricingProgress progress = [&](uint64_t done, uint64_t total) {
            return !(step.stopAtTheEnd && done == total);
        };
        try {
            repriceAndApply(ws(), {change}, rest, progress);
            ADD_FAILURE() << "the change should have failed";
        } catch (const CascadeError& e) {
            EXPECT_TRUE(e.text().endsWith(QString::fromUtf8("No se ha hecho ningún cambio.")))
                << e.text().toStdString();
            if (step.stopAtTheEnd) {
                EXPECT_TRUE(e.text().startsWith(QString::fromUtf8("Se ha detenido")))
                    << e.text().toStdString();
            }
        }
        detail::repricingFault = {};
        if (step.failAt < 0) {
            EXPECT_EQ(writes, 15u);  // the whole pass was written, then put back
        }
        EXPECT_EQ(everything(), before);
        dbf::WorkArea& es = area("ES");
        EXPECT_EQ(es.keyCount(), 10u);
        es.setOrder(2u);  // the index holds the old codes again
        EXPECT_TRUE(es.seek(std::string("HAR01 ")));
        EXPECT_FALSE(es.seek(std::string("HAR09 ")));
    }
    // The same change, let through: everything follows.
    saveIngredient(ws(), kModify, flour, edited);
    EXPECT_EQ(column("ES", "ESINGRED"),
              (Strings{"HAR09", "SAL", "HAR09", "SAL", "HAR09", "SAL", "HAR09", "SAL", "HAR09", "SAL"}));
    EXPECT_EQ(column("TS", "ESPRECIO"), Strings(5, "5.00"));
    EXPECT_EQ(column("RE", "REESCAN"), Strings(5, "5.50"));
    EXPECT_EQ(column("RE", "REPFINAL"), Strings(5, "11.00"));
    EXPECT_EQ(placeCount("DESPENSA"), 0);
    EXPECT_EQ(placeCount("NEVERA"), 1);

    // A table the change needs missing stops it before anything is written.
    ws().close("RE");
    edited.set("ALPRECIO", 7.0);
    EXPECT_THROW(saveIngredient(ws(), kModify, flour, edited), CascadeError);
    EXPECT_EQ(column("ES", "ESPRECIO")[0], "5.00");
    EXPECT_EQ(column("AL", "ALPRECIO"), (Strings{"5.00", "0.50"}));
}

// A change that reads the lines and recipes of many recipes (some 600 KB) keeps the blocks it read for a
// change that follows soon, and gives them back once none has followed for a while: the record cache is
// then no fuller than before but for the blocks of the rows the tables are put back on (a change in a
// large collection would otherwise keep its whole working set in memory).
TEST_F(IngredientRules, AChangeKeepsTheBlocksItReadForAWhileThenGivesThemBack) {
    const uint32_t salt = addIngredient({"SAL", "Sal", "", 1.00, 0});
    dbf::WorkArea& es = area("ES");
    for (int r = 0; r < 400; ++r) {
        std::string code = "R";
        code += std::to_string(r);
        re().appendBlank();
        re().put("RECODIGO", code);
        re().put("REMULTIP", 2.0);
        for (const char* ingredient : {"SAL", "OTRO", "OTRO"}) {
            es.appendBlank();
            es.put("ESRECETA", code);
            es.put("ESINGRED", std::string(ingredient));
            es.put("ESCANTIDAD", 1.0);
            es.put("ESPRECIO", 1.0);
        }
    }
    for (const char* alias : {"ES", "RE"}) {  // opened again: none of their blocks is held
        const std::filesystem::path path = area(alias).path();
        ws().close(alias);
        ws().open(path, alias);
    }
    const size_t before = dbf::recordCacheBytes();
    const int keptFor = detail::keepBlocksForMs;
    detail::keepBlocksForMs = 300;
    Row edited = ingredientRow(salt);
    for (double price : {2.0, 3.0, 2.0}) {  // a run of changes: the first one's blocks serve the others
        edited.set("ALPRECIO", price);
        saveIngredient(ws(), kModify, salt, edited);
        EXPECT_GT(dbf::recordCacheBytes(), before + 64 * 4096);
    }
    QElapsedTimer idle;
    idle.start();
    QTRY_VERIFY_WITH_TIMEOUT(dbf::recordCacheBytes() <= before + 4 * 4096, 5000);
    EXPECT_GE(idle.elapsed(), 250);
    detail::keepBlocksForMs = keptFor;
    EXPECT_EQ(linesSum("R7"), 4.00);
    EXPECT_EQ(recipeNumber(re().recCount(), "REPFINAL"), 8.00);
}

// A change in tables many times larger than the record cache reads each block of the lines and the
// recipes once, in the order of the files: 4,000 recipes of ten lines (6 MB of lines, 4 MB of recipes)
// against a cache of 2 MB, the changed ingredient in every other recipe. Before, the lines' recipes were
// worked on in the order of their codes, and the blocks read for one batch of lines had left the cache
// when the recipes came back to them.
TEST_F(IngredientRules, AChangeReadsEachBlockOfTheLinesAndRecipesOnceInFileOrder) {
    const uint32_t salt = addIngredient({"SAL", "Sal", "", 1.00, 0});
    dbf::WorkArea& es = area("ES");
    constexpr int kRecipes = 4000, kLines = 10;
    for (int r = 0; r < kRecipes; ++r) {
        const std::string code = "R" + std::to_string(r);
        re().appendBlank();
        re().put("RECODIGO", code);
        re().put("REMULTIP", 2.0);
        for (int j = 0; j < kLines; ++j) {
            es.appendBlank();
            es.put("ESRECETA", code);
            es.put("ESINGRED", std::string(j == 3 && r % 2 == 0 ? "SAL" : "OTRO"));
            es.put("ESCANTIDAD", 1.0);
            es.put("ESPRECIO", 0.5);
        }
    }
    re().commit();
    es.commit();
    const size_t budget = dbf::recordCacheBudget();
    dbf::setRecordCacheBudget(2 << 20);
    for (const char* alias : {"ES", "RE"}) {  // opened again: none of their blocks is held
        const std::filesystem::path path = area(alias).path();
        ws().close(alias);
        dbf::WorkArea& a = ws().open(path, alias);
        a.setOrder(0u);
        a.goTo(a.recCount() + 1);  // at the end, where the change leaves them again: nothing to read then
    }
    ASSERT_GT(std::filesystem::file_size(area("ES").path()), 3u * (2 << 20));
    std::map<std::string, std::vector<uint64_t>> reads;  // blocks read, by file, in the order read
    dbf::detail::blocksRead = [&](const std::filesystem::path& file, uint64_t block, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) reads[file.filename().string()].push_back(block + i);
    };
    Row edited = ingredientRow(salt);
    edited.set("ALPRECIO", 3.0);
    saveIngredient(ws(), kModify, salt, edited);
    dbf::detail::blocksRead = {};
    dbf::setRecordCacheBudget(budget);
    giveBackKeptBlocks();

    for (const char* file : {"escanda.dbf", "recetas.dbf"}) {
        SCOPED_TRACE(file);
        const std::vector<uint64_t>& blocks = reads[file];
        EXPECT_GT(blocks.size(), 500u);
        EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
        EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end()) << "a block read twice";
    }
    // Every recipe's totals follow its lines: 9 x 0,50 + 3,00 with the salt, 10 x 0,50 without.
    for (int r : {0, 1, 2, 1999, 3998, 3999}) {
        SCOPED_TRACE(r);
        const double total = r % 2 == 0 ? 7.50 : 0.0;  // the recipes without salt are not touched
        EXPECT_EQ(linesSum("R" + std::to_string(r)), r % 2 == 0 ? 7.50 : 5.00);
        EXPECT_EQ(recipeNumber(static_cast<uint32_t>(r + 1), "REESCAN"), total);
        EXPECT_EQ(recipeNumber(static_cast<uint32_t>(r + 1), "REPFINAL"), total * 2);
    }
}

TEST_F(IngredientRules, DeletionTakesTheStoredLinesOfItsCodeAndOneFromItsPlace) {
    addPlace("NEVERA", 2);
    addAction("LAVAR", 4);
    const uint32_t milk = addIngredient({"le1", "Leche", "", 1, 0, "Nevera", "LAVAR"});
    addLine("ES", {"R1", "LE1", 1});
    addLine("ES", {"R2", "LE10", 1});
    addLine("ES", {"R3", "le1", 1});
    addLine("ES", {"R4", "PAN", 1});
    addLine("TS", {"R1", "LE1", 1});
    Cascade c(ws());
    ingredientDeleteCascade(c, ingredientRow(milk));
    c.apply();
    EXPECT_EQ(column("ES", "ESINGRED"), (Strings{"LE10", "PAN"}));
    // the work copy of a recipe open in its editor loses the line too, or its save would bring it back
    EXPECT_EQ(column("TS", "ESINGRED"), Strings{});
    EXPECT_EQ(placeCount("NEVERA"), 1);
    EXPECT_EQ(actionCount("LAVAR"), 4);
}

TEST_F(IngredientRules, RenamesAndDeletionsOfTheCatalogueEntriesReachTheIngredients) {
    struct Case {
        const char* what;
        void (*cascade)(Cascade&, const Row&, const Row&);  // rename; none: deletion
        void (*deletion)(Cascade&, const Row&);
        const char* entryField;
        const char* copyField;
        const char* oldName;
        const char* newName;
        Strings copies;  // of the ingredients "CARNE", "carne", "Carne ", "CARNES", "" after the change
    };
    const Case cases[] = {
        {"family renamed",
         familyRenameCascade,
         nullptr,
         "GRTIPO",
         "ALTIPO",
         "carne",
         "CARNES",
         {"CARNES", "CARNES", "CARNES", "CARNES", ""}},
        {"family renamed in case only",
         familyRenameCascade,
         nullptr,
         "GRTIPO",
         "ALTIPO",
         "carne",
         "CARNE",
         {"CARNE", "CARNE", "CARNE", "CARNES", ""}},
        {"family deleted",
         nullptr,
         familyDeleteCascade,
         "GRTIPO",
         "ALTIPO",
         "CARNE",
         "",
         {"", "", "", "CARNES", ""}},
        {"supplier renamed",
         supplierRenameCascade,
         nullptr,
         "PRNOMBRE",
         "ALPROVEED",
         "Carne",
         "Carne SA",
         {"Carne SA", "Carne SA", "Carne SA", "CARNES", ""}},
        {"supplier deleted",
         nullptr,
         supplierDeleteCascade,
         "PRNOMBRE",
         "ALPROVEED",
         "carne",
         "",
         {"", "", "", "CARNES", ""}},
        {"place renamed",
         placeRenameCascade,
         nullptr,
         "UBUBICACI",
         "ALUBICACI",
         "CARNE",
         "CARNE 2",
         {"CARNE 2", "CARNE 2", "CARNE 2", "CARNES", ""}},
        {"place deleted: exactly its name",
         nullptr,
         placeDeleteCascade,
         "UBUBICACI",
         "ALUBICACI",
         "CARNE",
         "",
         {"", "carne", "Carne", "CARNES", ""}},
        {"action deleted: exactly its name",
         nullptr,
         actionDeleteCascade,
         "ACACCION",
         "ALACCION",
         "carne",
         "",
         {"CARNE", "", "Carne", "CARNES", ""}},
    };
    for (const Case& c : cases) {
        al().zap();
        for (const char* copy : {"CARNE", "carne", "Carne ", "CARNES", ""}) {
            al().appendBlank();
            al().put(c.copyField, std::string(copy));
            al().commit();
        }
        Row before, after;
        before.setText(c.entryField, QString::fromUtf8(c.oldName));
        after.setText(c.entryField, QString::fromUtf8(c.newName));
        Cascade cascade(ws());
        if (c.cascade)
            c.cascade(cascade, before, after);
        else
            c.deletion(cascade, before);
        cascade.apply();
        EXPECT_EQ(column("AL", c.copyField), c.copies) << c.what;
    }
}

TEST_F(IngredientRules, ASupplierRenameReachesTheStoredLinesButNotTheScratchLines) {
    addLine("ES", {"R1", "A", 1, 0, 0, "", "acme"});
    addLine("ES", {"R2", "B", 1, 0, 0, "", "ACME INC"});
    addLine("TS", {"R1", "A", 1, 0, 0, "", "ACME"});
    addIngredient({"A", "Aceite", "", 0, 0, "", "", "Acme"});
    Row before, after;
    before.setText("PRNOMBRE", QStringLiteral("ACME"));
    after.setText("PRNOMBRE", QStringLiteral("ACME SA"));
    Cascade c(ws());
    supplierRenameCascade(c, before, after);
    c.apply();
    EXPECT_EQ(column("ES", "ESPROVEED"), (Strings{"ACME SA", "ACME INC"}));
    EXPECT_EQ(column("TS", "ESPROVEED"), Strings{"ACME"});
    EXPECT_EQ(column("AL", "ALPROVEED"), Strings{"ACME SA"});

    // A deletion leaves the lines' supplier.
    Cascade d(ws());
    supplierDeleteCascade(d, after);
    d.apply();
    EXPECT_EQ(column("AL", "ALPROVEED"), Strings{""});
    EXPECT_EQ(column("ES", "ESPROVEED"), (Strings{"ACME SA", "ACME INC"}));
}

TEST_F(IngredientRules, WholeNamesOnly) {
    addPlace("NEVERA 2");
    addPlace("nevera");
    dbf::WorkArea& ub = area("UB");
    EXPECT_EQ(findWhole(ub, 1, "NEVERA", 40), 2u);
    EXPECT_EQ(findWhole(ub, 1, "Nevera   ", 40), 2u);
    EXPECT_EQ(findWhole(ub, 1, "NEVER", 40), 0u);
    EXPECT_EQ(findWhole(ub, 1, "", 40), 0u);
    EXPECT_EQ(findWhole(ub, 1, "NEVERA 2", 40), 1u);
}

TEST_F(IngredientRules, StockGoesBackToTheRowsItWasReadFrom) {
    addIngredient({"B", "berenjena", "", 1, 0, "", "", "", "", 2});
    addIngredient({"A", "Ajo", "", 3, 0, "", "", "", "", 4});
    addIngredient({"C", "CEBOLLA", "", 5, 0, "", "", "", "", 6});
    al().setOrder(3u);  // by code: A, B, C
    al().goTo(3);
    std::vector<StockRow> rows = readStock(al());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Ajo");
    EXPECT_EQ(rows[1].name, "berenjena");
    EXPECT_EQ(al().recNo(), 3u);  // left where it was
    rows[1].price = 1.25;
    rows[1].stock = 7;
    rows[2].stock = 0;
    writeStock(ws(), rows);
    EXPECT_EQ(column("AL", "ALPRECIO"), (Strings{"1.25", "3.00", "5.00"}));
    EXPECT_EQ(column("AL", "ALSTOCK"), (Strings{"7.00", "4.00", "0.00"}));
}

// Gazpacho (G1) and a cold soup (S2) use tomato; a third recipe does not. Its lines add up to 1,84; its
// stored totals were right before the change. Each kind of change that reprices or removes tomato's lines
// leaves every recipe's stored total equal to the sum of its lines, and the final price at total x
// multiplier, as the cost sheet works them out.
class RecipeTotalsAfterAChange : public IngredientRules {
  protected:
    void SetUp() override {
        IngredientRules::SetUp();
        tomato = addIngredient({"TOM", "Tomate", "", 2.00, 20});
        addIngredient({"PIM", "Pimiento", "", 1.50, 25});
        addIngredient({"ACE", "Aceite", "", 10.80, 8840});
        gazpacho = addCostedRecipe("G1", 2.5, 1.84, 4.60);
        soup = addCostedRecipe("s2", 3, 2.00, 6.00);
        other = addCostedRecipe("P3", 2, 9.99, 19.98);  // stale, and not touched by the change
        addLine("ES", {"G1", "TOM", 0.500, 1.00, 10, "TOMATE"});
        addLine("ES", {"G1", "PIM", 0.200, 0.30, 5, "PIMIENTO"});
        addLine("ES", {"g1", "ACE", 0.050, 0.54, 442, "ACEITE"});
        addLine("ES", {"S2", "tom", 1.000, 2.00, 20, "TOMATE"});
        addLine("ES", {"P3", "PIM", 1.000, 1.50, 25, "PIMIENTO"});
        addLine("TS", {"G1", "TOM", 0.500, 1.00, 10, "TOMATE"});
    }
    void expectTotalsFollowTheLines() {
        EXPECT_EQ(recipeNumber(gazpacho, "REESCAN"), linesSum("G1"));
        EXPECT_EQ(recipeNumber(gazpacho, "REPFINAL"), roundTo(linesSum("G1") * 2.5, 2));
        EXPECT_EQ(recipeNumber(soup, "REESCAN"), linesSum("S2"));
        EXPECT_EQ(recipeNumber(soup, "REPFINAL"), roundTo(linesSum("S2") * 3, 2));
        EXPECT_EQ(recipeNumber(other, "REESCAN"), 9.99);
    }
    uint32_t tomato = 0, gazpacho = 0, soup = 0, other = 0;
};

TEST_F(RecipeTotalsAfterAChange, TheIngredientEditorsSave) {
    Row edited = ingredientRow(tomato);
    edited.set("ALPRECIO", 3.00);
    saveIngredient(ws(), kModify, tomato, edited);
    EXPECT_EQ(linesSum("G1"), 2.34);
    EXPECT_EQ(recipeNumber(gazpacho, "REESCAN"), 2.34);
    EXPECT_EQ(recipeNumber(gazpacho, "REPFINAL"), 5.85);
    EXPECT_EQ(recipeNumber(soup, "REESCAN"), 3.00);
    expectTotalsFollowTheLines();
    EXPECT_EQ(column("TS", "ESPRECIO"), Strings{"1.50"});  // the work copy's totals are the editor's
}

TEST_F(RecipeTotalsAfterAChange, ThePriceAndStockDialog) {
    al().setOrder(3u);
    std::vector<StockRow> rows = readStock(al());
    ASSERT_EQ(rows[2].code, "TOM");
    rows[2].price = 3.00;
    rows[1].stock = 4;  // a stock alone reprices nothing
    writeStock(ws(), rows);
    EXPECT_EQ(column("ES", "ESPRECIO"), (Strings{"1.50", "0.30", "0.54", "3.00", "1.50"}));
    EXPECT_EQ(column("TS", "ESPRECIO"), Strings{"1.50"});
    EXPECT_EQ(recipeNumber(gazpacho, "REESCAN"), 2.34);
    expectTotalsFollowTheLines();
}

// Tomato and pepper repriced together: the gazpacho's total is written once for each, and a stop once
// both are written puts back the first value it held.
TEST_F(RecipeTotalsAfterAChange, AStoppedPriceAndStockChangeLeavesEveryLineAndTotal) {
    al().setOrder(3u);
    std::vector<StockRow> rows = readStock(al());
    ASSERT_EQ(rows[1].code, "PIM");
    ASSERT_EQ(rows[2].code, "TOM");
    rows[1].price = 2.00;
    rows[2].price = 3.00;
    auto everything = [&] {
        return std::vector<Strings>{column("ES", "ESPRECIO"), column("TS", "ESPRECIO"),
                                    column("RE", "REESCAN"), column("RE", "REPFINAL"),
                                    column("AL", "ALPRECIO")};
    };
    const std::vector<Strings> before = everything();
    EXPECT_THROW(writeStock(ws(), rows, [](uint64_t done, uint64_t total) { return done < total; }),
                 CascadeError);
    EXPECT_EQ(everything(), before);
    writeStock(ws(), rows);
    EXPECT_EQ(column("ES", "ESPRECIO"), (Strings{"1.50", "0.40", "0.54", "3.00", "2.00"}));
    EXPECT_EQ(recipeNumber(gazpacho, "REESCAN"), 2.44);
    EXPECT_EQ(recipeNumber(gazpacho, "REPFINAL"), 6.10);
    EXPECT_EQ(recipeNumber(soup, "REESCAN"), 3.00);
    EXPECT_EQ(recipeNumber(other, "REESCAN"), 2.00);  // its stale total follows its pepper line now
}

TEST_F(RecipeTotalsAfterAChange, TheIngredientsDeletion) {
    EXPECT_EQ(recipesUsing(ws(), "TOM"), 2u);
    Cascade c(ws());
    ingredientDeleteCascade(c, ingredientRow(tomato));
    c.apply();
    EXPECT_EQ(recipeNumber(gazpacho, "REESCAN"), 0.84);
    EXPECT_EQ(recipeNumber(gazpacho, "REPFINAL"), 2.10);
    EXPECT_EQ(recipeNumber(soup, "REESCAN"), 0);
    expectTotalsFollowTheLines();
    EXPECT_EQ(column("TS", "ESINGRED"), Strings{});  // nor in the work copy of an open recipe
}

// Olive oil at 8.840 kcal a litre on a line of 12 litres comes to 106.080 kcal, which a line's ESKCAL
// (8.2) cannot hold: the save is refused as one error that names the value and the field, and nothing
// is written, in the stored lines, the work copy, the recipes or the ingredient.
TEST_F(IngredientRules, ASaveWhoseValueDoesNotFitItsFieldWritesNothing) {
    const uint32_t oil = addIngredient({"ACE", "Aceite de oliva", "", 4.00, 800});
    const uint32_t recipe = addCostedRecipe("FRIT", 2, 48.00, 96.00);
    addLine("ES", {"FRIT", "ACE", 12, 48.00, 9600, "ACEITE DE OLIVA"});
    addLine("TS", {"FRIT", "ACE", 12, 48.00, 9600, "ACEITE DE OLIVA"});
    const std::vector<Strings> before = {column("ES", "ESKCAL"), column("TS", "ESKCAL"),
                                         column("AL", "ALKCAL"), column("ES", "ESPRECIO")};
    struct Case {
        const char* what;
        double price;
        double kcal;
        const char* value;
        const char* field;
    };
    const Case cases[] = {
        {"kilocalories of a line", 4.50, 8840, "106.080,00", "ESKCAL (KCal.) de ESCANDA"},
        {"total of a recipe", 9000, 800, "108.000,00", "REESCAN (Precio Escandallo) de RECETAS"},
        {"final price of a recipe", 4500, 800, "108.000,00", "REPFINAL (Precio final) de RECETAS"},
    };
    for (const Case& c : cases) {
        Row edited = ingredientRow(oil);
        edited.set("ALPRECIO", c.price);
        edited.set("ALKCAL", c.kcal);
        try {
            saveIngredient(ws(), kModify, oil, edited);
            ADD_FAILURE() << c.what << ": the save should have been refused";
        } catch (const CascadeError& e) {
            EXPECT_TRUE(e.text().startsWith(
                QString::fromUtf8("El valor %1 no cabe en el campo %2").arg(c.value, c.field)))
                << c.what << ": " << e.text().toStdString();
            EXPECT_TRUE(e.text().endsWith(QString::fromUtf8("No se ha hecho ningún cambio."))) << c.what;
        }
        EXPECT_EQ((std::vector<Strings>{column("ES", "ESKCAL"), column("TS", "ESKCAL"),
                                        column("AL", "ALKCAL"), column("ES", "ESPRECIO")}),
                  before)
            << c.what;
        EXPECT_EQ(recipeNumber(recipe, "REESCAN"), 48.00) << c.what;
        EXPECT_EQ(recipeNumber(recipe, "REPFINAL"), 96.00) << c.what;
    }

    // The price-and-stock dialog is refused the same way.
    std::vector<StockRow> rows = readStock(al());
    rows[0].price = 9000;
    EXPECT_THROW(writeStock(ws(), rows), CascadeError);
    EXPECT_EQ(column("AL", "ALPRECIO"), Strings{"4.00"});
    EXPECT_EQ(column("ES", "ESPRECIO"), Strings{"48.00"});
}

}  // namespace
