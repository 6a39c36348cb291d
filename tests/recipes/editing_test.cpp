// The recipe editors' rules without their dialogs: the values an editor opens with, the blank row of a
// new recipe, and the save with its counters, menu rows and cost-sheet lines.
#include "recipes/editing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <map>

#include "catalogues/cascade.h"
#include "datastore/recovery.h"
#include "datastore/schema.h"
#include "dbf/files.h"
#include "dbf/workarea.h"
#include "dbf/writelog.h"
#include "recipes/costsheet.h"
#include "shell/codec.h"
#include "support.h"
#include "support/dbfread.h"

using namespace recipes;
using testdata::ansi;
using testdata::trim;

namespace {

// Fixture that seeds small catalogues with known use counters and gives helpers to open drafts,
// save them, load a cost sheet and read back recipes, lines and counters. Helpers that read the
// recipe table leave it positioned on the record they read.
class Editing : public ::testing::Test {
  protected:
    testdata::Tables t;

    // The names come in pairs where one begins with the other ("Arroz integral"/"Arroz",
    // "Anabel"/"Ana", "Vegana estricta"/"Vegana"). A lookup that matched by prefix would hit the
    // longer name, which is added first. "Sopas" has 0 uses under category 1 and 5 under category
    // 2, so the counter floor and the category tests have both cases.
    void SetUp() override {
        // Dish and cooking types share the PL table and are told apart by PLPLATO. Dish types sit
        // under categories "1" and "2", and the cooking types Horno and Plancha under "6".
        for (const auto& [cat, type, n] :
             {std::tuple{"1", "Ensaladas", 3.0}, std::tuple{"1", "Sopas", 0.0}, std::tuple{"2", "Sopas", 5.0},
              std::tuple{"6", "Horno", 2.0}, std::tuple{"6", "Plancha", 1.0}})
            t.add("PL", {{"PLPLATO", std::string(cat)}, {"PLTIPO", std::string(type)}, {"PLRECETAS", n}});
        t.add("IP", {{"IPINGRED", std::string("Arroz integral")}, {"IPRECETAS", 7.0}});
        t.add("IP", {{"IPINGRED", std::string("Arroz")}, {"IPRECETAS", 4.0}});
        t.add("VA", {{"VAORDEN", 1.0}, {"VAVALORAC", std::string("Buena")}, {"VARECETAS", 2.0}});
        t.add("VA", {{"VAORDEN", 2.0}, {"VAVALORAC", std::string("Mala")}, {"VARECETAS", 1.0}});
        t.add("AU", {{"AUNOMBRE", std::string("Anabel")}, {"AURECETAS", 1.0}});
        t.add("AU", {{"AUNOMBRE", std::string("Ana")}, {"AURECETAS", 3.0}});
        t.add("PU", {{"PUNOMBRE", std::string("Cocina")}, {"PURECETAS", 1.0}});
        t.add("DI", {{"DIDIETA", std::string("Vegana estricta")}, {"DIRECETAS", 5.0}});
        t.add("DI", {{"DIDIETA", std::string("Vegana")}, {"DIRECETAS", 0.0}});
        // Stored through ansi() so the accented name is in the table's encoding, as a real
        // catalogue row would be.
        t.add("DI", {{"DIDIETA", ansi("Celíacos")}, {"DIRECETAS", 2.0}});
    }

    // Every counter of the catalogues, by "alias:name".
    std::map<std::string, double> counters() {
        // Keys are ordered by the map, so every vector built from them comes out sorted. For
        // example, "AU:Ana" comes before "IP:Arroz", which comes before "PL:1/Ensaladas".
        std::map<std::string, double> out;
        auto walk = [&](const char* alias, const char* name, const char* count,
                        const char* prefix = nullptr) {
            dbf::WorkArea& a = t.area(alias);
            a.forEach([&](dbf::WorkArea& w) {
                std::string key = std::string(alias) + ":";
                // Only PL passes a prefix: its key carries the category, as in "PL:1/Sopas" and
                // "PL:2/Sopas", so the two Sopas rows stay distinct.
                if (prefix) key += trim(w.getString(prefix)) + "/";
                out[key + trim(w.getString(name))] = w.getNumber(count);
            });
        };
        walk("PL", "PLTIPO", "PLRECETAS", "PLPLATO");
        walk("IP", "IPINGRED", "IPRECETAS");
        walk("VA", "VAVALORAC", "VARECETAS");
        walk("AU", "AUNOMBRE", "AURECETAS");
        walk("PU", "PUNOMBRE", "PURECETAS");
        walk("DI", "DIDIETA", "DIRECETAS");
        return out;
    }
    // The counters that differ from `before`, as "alias:name+1" or "alias:name-1".
    std::vector<std::string> moved(const std::map<std::string, double>& before) {
        std::vector<std::string> out;
        for (const auto& [k, v] : counters()) {
            // The sign comes from the delta itself. A counter going from 3 to 2 gives -1, and
            // to_string writes "-1". A positive delta gets its "+" added by hand, giving "+1".
            const int delta = int(v - before.at(k));
            if (delta != 0) out.push_back(k + (delta > 0 ? "+" : "") + std::to_string(delta));
        }
        return out;
    }

    // Mode defaults to 2, the edit of a stored recipe. The tests use 1 for a new recipe and 3 for
    // a duplicate. The multiplier 2.99 and the date 2024-05-06 are what the tests expect to see in
    // a fresh draft.
    RecipeDraft draftAt(uint32_t recno, int mode = 2) {
        dbf::WorkArea& re = t.area("RE");
        re.goTo(recno);
        return openingDraft(re, mode, 2.99, dbf::Date{2024, 5, 6});
    }
    SaveResult save(const RecipeDraft& d, int mode, uint32_t recno, const QString& opened,
                    EditorKind kind = EditorKind::Full) {
        // The draft carries the values; the kind, mode, record number and the code the recipe had
        // when opened tell the save which links and rows to touch.
        return saveRecipe(t.ws, d, {kind, mode, recno, opened});
    }
    // Loads the work copy of a recipe as the full editor does.
    CostSheet& load(const QString& code) {
        // Replacing the pointer destroys any previous sheet. The one loaded here stays alive in
        // the fixture across the save that follows, which is what lets the save find the work copy
        // in TS.
        sheet_ = std::make_unique<CostSheet>(t.area("TS"));
        sheet_->load(t.area("ES"), code, 4, 2.5, 0);
        return *sheet_;
    }
    uint32_t line(const std::string& recipe, const std::string& ingredient, double price) {
        // Each line gets quantity 1 and a description "Ing " plus the ingredient code. The record
        // number returned is the one t.add reports.
        return t.add("ES", {{"ESRECETA", recipe},
                            {"ESINGRED", ingredient},
                            {"ESPRECIO", price},
                            {"ESINDENOMI", "Ing " + ingredient},
                            {"ESCANTIDAD", 1.0}});
    }
    // "recipe/ingredient" of every visible cost-sheet line in record order.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        dbf::WorkArea& es = t.area("ES");
        // Order 0 reads the cost lines in physical record order. This shows whether a save rewrote
        // lines in place or appended new ones at the end.
        es.setOrder(0u);
        es.forEach([&](dbf::WorkArea& w) {
            out.push_back(trim(w.getString("ESRECETA")) + "/" + trim(w.getString("ESINGRED")));
        });
        return out;
    }
    std::string field(uint32_t recno, const char* name) {
        dbf::WorkArea& re = t.area("RE");
        re.goTo(recno);
        return trim(re.getString(name));
    }
    double number(uint32_t recno, const char* name) {
        dbf::WorkArea& re = t.area("RE");
        re.goTo(recno);
        return re.getNumber(name);
    }

  private:
    // Owns the sheet built by load() so the TS work copy outlives the helper call.
    std::unique_ptr<CostSheet> sheet_;
};

}  // namespace

TEST(EditingValues, SeasonsDietsAndDivision) {
    const std::pair<double, const char*> seasons[] = {
        {1, "0001"}, {101, "0101"}, {1111, "1111"}, {0, "0000"}, {21, "0021"}, {10000, "0000"}, {-3, "0000"}};
    for (const auto& [v, s] : seasons) EXPECT_EQ(seasonText(v), s) << v;
    EXPECT_EQ(seasonValue("0101"), 101);
    EXPECT_EQ(seasonValue("1000"), 1000);
    EXPECT_EQ(seasonBitmapOf("1010"), "BR_EPOCA1010");
    // A season text with a digit other than 0 or 1, such as "0021", gets the "BR_EPOCA0000"
    // bitmap.
    EXPECT_EQ(seasonBitmapOf("0021"), "BR_EPOCA0000");

    // Only entries closed by ";" count. A lone "Celiacos" gives an empty list, and in " A ;  ; B;
    // resto" the blank entry and the unterminated "resto" are dropped, while "A" is trimmed.
    EXPECT_EQ(dietsOf("Celiacos"), QStringList());
    EXPECT_EQ(dietsOf("Celiacos; Vegana; "), (QStringList{"Celiacos", "Vegana"}));
    EXPECT_EQ(dietsOf(" A ;  ; B; resto"), (QStringList{"A", "B"}));
    EXPECT_EQ(dietsText({"Celiacos", "Vegana"}), "Celiacos; Vegana; ");
    EXPECT_EQ(dietsText({}), "");

    EXPECT_EQ(divide(10, 4), 2.5);
    // A zero divisor yields 0 instead of a division by zero, even for 0/0.
    EXPECT_EQ(divide(10, 0), 0);
    EXPECT_EQ(divide(0, 0), 0);
}

TEST_F(Editing, ANewRecipeOpensWithTheDefaults) {
    dbf::WorkArea& re = t.area("RE");
    // The new row becomes the current record, and it already holds the defaults checked below:
    // category "1", season 0, difficulty 1, origin 1.
    const uint32_t r = addRecipeRow(re);
    EXPECT_EQ(re.recNo(), r);
    EXPECT_EQ(trim(re.getString("REPLATO")), "1");
    EXPECT_EQ(re.getNumber("REEPOCA"), 0);
    EXPECT_EQ(re.getNumber("REDIFICU"), 1);
    EXPECT_EQ(re.getNumber("REINCORP"), 1);
    const RecipeDraft d = openingDraft(re, 1, 2.99, dbf::Date{2024, 5, 6});
    EXPECT_EQ(d.title, "");
    EXPECT_EQ(d.code, "");
    EXPECT_EQ(d.category, 1);
    // The stored season is 0, yet a new draft opens with "0001", not the "0000" that seasonText(0)
    // gives.
    EXPECT_EQ(d.season, "0001");
    EXPECT_EQ(d.diners, 1);
    EXPECT_EQ(d.difficulty, 1);
    EXPECT_EQ(d.calories, 1);
    EXPECT_EQ(d.origin, 1);
    EXPECT_EQ(d.incorporated, (dbf::Date{2024, 5, 6}));
    EXPECT_DOUBLE_EQ(d.multiplier, 2.99);
    EXPECT_EQ(d.costDiners, 0);
    // The express editor keeps the stored date: none for a new recipe.
    EXPECT_TRUE(openingDraft(re, 1, 2.99, dbf::Date{}).incorporated.blank());
}

TEST_F(Editing, StoredValuesOpenAsTheyAreOrAsTheFirstChoice) {
    const uint32_t r = t.recipe("A1", "Gazpacho",
                                {{"REPLATO", std::string("3")},
                                 {"REEPOCA", 1010.0},
                                 {"RECOMENS", 4.0},
                                 {"REDIFICU", 2.0},
                                 {"RECALORI", 3.0},
                                 {"REINCORP", 2.0},
                                 {"REMULTIP", 1.5},
                                 {"REDIETAS", ansi("Vegana; Celíacos; ")},
                                 {"REINGRED", std::string("tomate\r\npepino")},
                                 {"REFCHINCO", dbf::Date{2020, 1, 2}}});
    // Mode 2 opens every stored value as it is. REINGRED keeps its CR/LF pair unchanged.
    RecipeDraft d = draftAt(r, 2);
    EXPECT_EQ(d.code, "A1");
    EXPECT_EQ(d.category, 3);
    EXPECT_EQ(d.season, "1010");
    EXPECT_EQ(d.diners, 4);
    EXPECT_EQ(d.difficulty, 2);
    EXPECT_EQ(d.calories, 3);
    EXPECT_EQ(d.origin, 2);
    EXPECT_DOUBLE_EQ(d.multiplier, 1.5);
    EXPECT_EQ(d.ingredients, "tomate\r\npepino");
    EXPECT_EQ(d.incorporated, (dbf::Date{2020, 1, 2}));
    // The edited list is sorted.
    EXPECT_EQ(d.diets, (QStringList{QString::fromUtf8("Celíacos"), "Vegana"}));

    // Mode 3, the duplicate, blanks the code but keeps the title and the incorporation date of the
    // source.
    d = draftAt(r, 3);
    EXPECT_EQ(d.code, "");
    EXPECT_EQ(d.title, "Gazpacho");
    EXPECT_EQ(d.incorporated, (dbf::Date{2020, 1, 2}));

    const uint32_t odd = t.recipe("B1", "Raro",
                                  {{"REPLATO", std::string("7")},
                                   {"REEPOCA", 21.0},
                                   {"REDIFICU", 0.0},
                                   {"RECALORI", 0.0},
                                   {"REINCORP", 0.0},
                                   {"REDIETAS", std::string("Vegana")}});
    // Values that are no valid choice open as the first one: category "7" and the zeros open as 1.
    // Season 21 stays "0021", and a diet text without ";" gives no diets.
    d = draftAt(odd, 2);
    EXPECT_EQ(d.category, 1);
    EXPECT_EQ(d.season, "0021");
    EXPECT_EQ(d.difficulty, 1);
    EXPECT_EQ(d.calories, 1);
    EXPECT_EQ(d.origin, 1);
    EXPECT_TRUE(d.diets.isEmpty());
}

// Each link whose value changed: one use more for the edited entry, one less (mode 2) for the stored.
TEST_F(Editing, CountersFollowTheLinksThatChanged) {
    // One row per kind of link: what to change in the draft, the sorted counter moves expected and
    // the REVAORDEN the save must store.
    struct Case {
        const char* what;
        std::function<void(RecipeDraft&)> change;
        std::vector<std::string> expected;
        int position = 1;  // the rating's position stored
    };
    // Sets both the rating name and the position the picker reported for it. This lets a case give
    // a position that disagrees with the catalogue.
    auto rated = [](const char* name, int position) {
        return [=](RecipeDraft& d) {
            d.rating = name;
            d.ratingOrder = position;
        };
    };
    const Case cases[] = {
        {"dish type", [](RecipeDraft& d) { d.dishType = "Sopas"; }, {"PL:1/Ensaladas-1", "PL:1/Sopas+1"}},
        // The count leaves the old category's entry for the same type of the new one, which has none.
        {"category", [](RecipeDraft& d) { d.category = 2; }, {"PL:1/Ensaladas-1"}},
        {"cooking type",
         [](RecipeDraft& d) { d.cookingType = "Plancha"; },
         {"PL:6/Horno-1", "PL:6/Plancha+1"}},
        {"main ingredient", [](RecipeDraft& d) { d.mainIngredient = "Arroz"; }, {"IP:Arroz+1"}},
        {"rating", rated("Mala", 2), {"VA:Buena-1", "VA:Mala+1"}, 2},
        // The position a rating had when it was chosen, before the picker moved the ratings: its name
        // holds, and the position is the one the name has now.
        {"rating moved since", rated("Mala", 1), {"VA:Buena-1", "VA:Mala+1"}, 2},
        // A name the catalogue lacks keeps the position it came with and counts nowhere.
        {"rating not in the catalogue", rated("Excelente", 7), {"VA:Buena-1"}, 7},
        {"author", [](RecipeDraft& d) { d.author = "ANA"; }, {"AU:Ana+1"}},
        {"diets", [](RecipeDraft& d) { d.diets << "Vegana"; }, {"DI:Vegana+1"}},
        {"nothing", [](RecipeDraft&) {}, {}},
    };
    // Every case's recipe takes its rating from Buena: enough uses for all of them.
    t.area("VA").goTop();
    // There are ten cases. Buena starts at 2, and the zero floor would stop its -1 from showing
    // after two saves; 10 keeps it moving in every case.
    t.area("VA").put("VARECETAS", 10.0);
    t.area("VA").commit();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh recipe with its own numeric code, so an earlier case's save
        // cannot affect it. The counters are sampled again just before each save.
        const uint32_t r = t.recipe(std::to_string(++n), c.what,
                                    {{"REPLATO", std::string("1")},
                                     {"RETIPO", std::string("Ensaladas")},
                                     {"RETIPOCOC", std::string("Horno")},
                                     {"REVAORDEN", 1.0},
                                     {"REVALORAC", std::string("Buena")},
                                     {"REDIETAS", ansi("Celíacos; ")}});
        const auto before = counters();
        RecipeDraft d = draftAt(r);
        c.change(d);
        save(d, 2, r, d.code);
        EXPECT_EQ(moved(before), c.expected);
        // The save leaves the recipe table on the saved record, so this reads back the rating
        // position just written.
        EXPECT_EQ(t.area("RE").getNumber("REVAORDEN"), c.position);
    }
}

TEST_F(Editing, CountersNeverGoBelowZeroAndFindWholeNames) {
    const uint32_t r = t.recipe("A1", "Arroz con leche",
                                {{"REPLATO", std::string("1")},
                                 {"RETIPO", std::string("Sopas")},
                                 {"REDIETAS", std::string("Vegana; ")}});
    auto before = counters();
    RecipeDraft d = draftAt(r);
    d.dishType = "Ensaladas";
    d.diets = {};
    d.mainIngredient = "Arroz";  // not "Arroz integral"
    d.author = "Ana";            // not "Anabel"
    save(d, 2, r, "A1");
    // There is no "PL:1/Sopas-1" and no "DI:Vegana-1": both counters were already 0 and stay
    // there.
    EXPECT_EQ(moved(before), (std::vector<std::string>{"AU:Ana+1", "IP:Arroz+1", "PL:1/Ensaladas+1"}));
    EXPECT_EQ(counters().at("PL:1/Sopas"), 0);
    EXPECT_EQ(counters().at("DI:Vegana"), 0);
    // Dropping the diet "Vegana" leaves "Vegana estricta" at its 5. The lookup matches whole
    // names, not a name that starts with the one sought.
    EXPECT_EQ(counters().at("DI:Vegana estricta"), 5);
}

TEST_F(Editing, NewAndDuplicatedRecipesCountEveryLinkOnce) {
    const uint32_t source = t.recipe("A1", "Sopa",
                                     {{"REPLATO", std::string("2")},
                                      {"RETIPO", std::string("Sopas")},
                                      {"REAUTOR", std::string("Ana")},
                                      {"REDIETAS", std::string("Vegana; ")}});
    auto before = counters();
    RecipeDraft d = draftAt(source, 3);
    // The duplicate's draft comes from the source, but it is saved into a separate blank row. The
    // source's record is never passed to the save.
    const uint32_t copy = addRecipeRow(t.area("RE"));
    d.code = "A2";
    save(d, 3, copy, "");
    // Mode 3 only adds: each link of the copied values gains one use, and the source's entries
    // lose none.
    EXPECT_EQ(moved(before), (std::vector<std::string>{"AU:Ana+1", "DI:Vegana+1", "PL:2/Sopas+1"}));

    before = counters();
    const uint32_t fresh = addRecipeRow(t.area("RE"));
    d = draftAt(fresh, 1);
    d.code = "N1";
    // The lower-case "horno" still counts on the Horno row under category 6. The new recipe's
    // blank dish type counts nowhere.
    d.cookingType = "horno";
    d.publication = "Cocina";
    d.rating = "Mala";
    d.ratingOrder = 2;
    save(d, 1, fresh, "");
    EXPECT_EQ(moved(before), (std::vector<std::string>{"PL:6/Horno+1", "PU:Cocina+1", "VA:Mala+1"}));
}

TEST_F(Editing, TheExpressEditorCountsItsOwnLinksOnly) {
    const uint32_t r = t.recipe("E1", "Rapida",
                                {{"REPLATO", std::string("1")},
                                 {"RETIPO", std::string("Sopas")},
                                 {"RETIPOCOC", std::string("Horno")},
                                 {"REPRECIO", 12.5},
                                 {"REEXPRES", false}});
    const auto before = counters();
    RecipeDraft d = draftAt(r);
    d.category = 2;
    d.cookingType = "Plancha";  // not an express field: neither written nor counted
    d.price = 1;
    d.author = "Ana";
    save(d, 2, r, "E1", EditorKind::Express);
    // The category moves from 1 to 2 with dish type Sopas: the new entry gains one, and the old
    // "PL:1/Sopas" stays at its floor of 0. The cooking type, though changed in the draft, does
    // not move.
    EXPECT_EQ(moved(before), (std::vector<std::string>{"AU:Ana+1", "PL:2/Sopas+1"}));
    EXPECT_EQ(field(r, "REPLATO"), "2");
    EXPECT_EQ(field(r, "RETIPOCOC"), "Horno");
    // The price set in the draft is not written by the express editor; the stored 12.5 stays.
    EXPECT_EQ(number(r, "REPRECIO"), 12.5);
    t.area("RE").goTo(r);
    // A recipe saved by the express editor gets its express flag set, where it was false before.
    EXPECT_TRUE(t.area("RE").getLogical("REEXPRES"));
}

TEST_F(Editing, ANewCodeRenamesTheMenuRowsAndMovesTheLines) {
    const uint32_t r = t.recipe("A1", "Paella");
    t.recipe("X9", "Otra");
    line("A1", "ARR", 3);
    line("X9", "ARR", 1);
    line("A1", "GAM", 2);
    line("A10", "SAL", 1);  // another recipe's code that begins the same
    // The lower-case "a1" rows must follow the code too. X9 and the A10 row added below must not,
    // which makes four renamed rows in all.
    for (const char* code : {"A1", "X9", "a1"}) {
        t.add("RM", {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string(code)}});
        t.add("RS", {{"RSMSCODIGO", std::string("S1")}, {"RSRECODIGO", std::string(code)}});
    }
    t.add("RS", {{"RSMSCODIGO", std::string("S2")}, {"RSRECODIGO", std::string("A10")}});
    load("A1");
    RecipeDraft d = draftAt(r);
    d.code = "B2";
    const SaveResult res = save(d, 2, r, "A1");
    // The removed and written counts are the two A1 lines: ARR and GAM. A10's SAL line is left
    // alone because A10 is a different code, even though it begins with "A1".
    EXPECT_EQ(res.menuRowsRenamed, 4);
    EXPECT_EQ(res.costLinesRemoved, 2);
    EXPECT_EQ(res.costLinesWritten, 2);
    // The old A1 lines are gone from the order and the work copy's lines are appended after the
    // others, so B2 comes last.
    EXPECT_EQ(lines(), (std::vector<std::string>{"X9/ARR", "A10/SAL", "B2/ARR", "B2/GAM"}));
    std::vector<std::string> menus;
    for (const char* alias : {"RM", "RS"}) {
        t.area(alias).setOrder(0u);
        t.area(alias).forEach([&](dbf::WorkArea& w) {
            menus.push_back(trim(w.getString(alias == std::string("RM") ? "RMRECODIGO" : "RSRECODIGO")));
        });
    }
    // The first three entries are the RM rows in record order, the last four the RS rows. Every A1
    // and a1 became B2, while X9 and A10 kept their codes.
    EXPECT_EQ(menus, (std::vector<std::string>{"B2", "X9", "B2", "B2", "X9", "B2", "A10"}));
    EXPECT_EQ(field(r, "RECODIGO"), "B2");
}

TEST_F(Editing, TheExpressEditorTakesTheLinesAlongWithANewCode) {
    const uint32_t r = t.recipe("A1", "Paella", {{"REEXPRES", true}});
    line("A1", "ARR", 3);
    line("X9", "ARR", 1);
    t.add("RM", {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("A1")}});
    RecipeDraft d = draftAt(r);
    d.code = "B2";
    save(d, 2, r, "A1", EditorKind::Express);
    // No sheet was loaded here. The A1 line takes the new code where it stands, ahead of X9,
    // instead of being appended at the end.
    EXPECT_EQ(lines(), (std::vector<std::string>{"B2/ARR", "X9/ARR"}));
    t.area("RM").goTo(1);
    EXPECT_EQ(trim(t.area("RM").getString("RMRECODIGO")), "B2");
}

TEST_F(Editing, ADuplicateGetsTheWorkCopyAndTheSourceKeepsItsLines) {
    const uint32_t source =
        t.recipe("A1", "Paella", {{"REEXPRES", true}, {"REDIETAS", std::string("Vegana; ")}});
    line("A1", "ARR", 3);
    RecipeDraft d = draftAt(source, 3);
    const uint32_t copy = addRecipeRow(t.area("RE"));
    // The draft of a duplicate has a blank code, so loading by it puts no lines in the work copy.
    CostSheet& sheet = load(d.code);  // the blank code: no lines
    EXPECT_EQ(t.rows("TS"), 0);
    // The new line is added and filled in the work copy only. The save must then write it out
    // under the duplicate's code.
    const uint32_t l = sheet.addLine("A2", "");
    CostLine cl;
    cl.recipe = "A2";
    cl.ingredient = "HUE";
    cl.quantity = 2;
    cl.price = 0.4;
    sheet.saveLine(l, cl);
    d.code = "A2";
    save(d, 3, copy, "");
    // The source's A1 line is untouched and the copy's line is appended after it.
    EXPECT_EQ(lines(), (std::vector<std::string>{"A1/ARR", "A2/HUE"}));
    EXPECT_EQ(field(copy, "RECODIGO"), "A2");
    EXPECT_EQ(field(copy, "RETITULO"), "Paella");
    // The stored diets end with "; ", which trim() here cuts to "Vegana;".
    EXPECT_EQ(field(copy, "REDIETAS"), "Vegana;");
    // The draft's cost totals start at 0 and the source's totals are not carried over.
    EXPECT_EQ(number(copy, "REESCAN"), 0);  // the draft's totals, which the caller keeps
    t.area("RE").goTo(copy);
    EXPECT_FALSE(t.area("RE").getLogical("REEXPRES"));  // saved full
}

TEST_F(Editing, TheLinesAreCopiedWholeAndInTheWorkCopysOrder) {
    const uint32_t r = t.recipe("A1", "Paella");
    t.add("ES", {{"ESRECETA", std::string("A1")},
                 {"ESUSUARIO", std::string("U1")},
                 {"ESINGRED", std::string("ZAN")},
                 {"ESCANTIDAD", 0.25},
                 {"ESCANFIJA", true},
                 {"ESUNIDAD", std::string("KG")},
                 {"ESPRECIO", 1.5},
                 {"ESKCAL", 40.0},
                 {"ESINDENOMI", std::string("Zanahoria")},
                 {"ESPROVEED", std::string("Huerta")},
                 {"ESDIA", 3.0},
                 {"ESCOMIDA", 2.0},
                 {"ESFECHA", dbf::Date{2024, 1, 2}},
                 {"ESHORA", std::string("10:00")}});
    t.add("ES", {{"ESRECETA", std::string("a1")},
                 {"ESINGRED", std::string("ACE")},
                 {"ESINDENOMI", std::string("Aceite")}});
    load("A1");
    // Both "A1" and "a1" lines are loaded into the work copy.
    EXPECT_EQ(t.rows("TS"), 2);  // the code compared upper-cased
    save(draftAt(r), 2, r, "A1");
    dbf::WorkArea& es = t.area("ES");
    es.setOrder(0u);
    es.goTop();
    // Name order of the work copy: Aceite, Zanahoria.
    EXPECT_EQ(trim(es.getString("ESINGRED")), "ACE");
    // The lower-case line is written back under the code as the recipe has it.
    EXPECT_EQ(trim(es.getString("ESRECETA")), "A1");
    es.skip();
    // Position 0 is not compared. The names list gives the expected field at each position 1 to
    // 13, the order in which a line is copied field for field from the work copy back to ES.
    for (int i = 1; i < kCostLineFields; ++i) {
        static const char* names[] = {"",         "ESUSUARIO", "ESINGRED", "ESCANTIDAD", "ESCANFIJA",
                                      "ESUNIDAD", "ESPRECIO",  "ESKCAL",   "ESINDENOMI", "ESPROVEED",
                                      "ESDIA",    "ESCOMIDA",  "ESFECHA",  "ESHORA"};
        EXPECT_EQ(es.structure()[i].name, names[i]);
    }
    EXPECT_EQ(trim(es.getString("ESUSUARIO")), "U1");
    EXPECT_EQ(es.getNumber("ESCANTIDAD"), 0.25);
    EXPECT_TRUE(es.getLogical("ESCANFIJA"));
    EXPECT_EQ(es.getNumber("ESKCAL"), 40);
    EXPECT_EQ(es.getNumber("ESCOMIDA"), 2);
    EXPECT_EQ(es.getDate("ESFECHA"), (dbf::Date{2024, 1, 2}));
    EXPECT_EQ(trim(es.getString("ESHORA")), "10:00");
    es.skip();
    EXPECT_TRUE(es.eof());
}

TEST_F(Editing, TheFullEditorWritesEveryFieldAndClearsTheExpressFlag) {
    const uint32_t r = t.recipe("A1", "Paella", {{"REEXPRES", true}, {"REUSUARIO", std::string("U7")}});
    load("A1");
    RecipeDraft d = draftAt(r);
    d.title = QString::fromUtf8("Paella de marisco");
    d.season = "0101";
    d.diets = {QString::fromUtf8("Celíacos"), "Vegana"};
    d.preparation = "Sofreír\r\nAñadir";
    d.prepared = dbf::Date{2024, 3, 4};
    d.costTotal = 4;
    d.multiplier = 2.5;
    d.finalPrice = 10;
    d.costDiners = 4;
    // Written back exactly, leading space included, as the untrimmed comparison below shows.
    d.treeKey = " 1 2 0 0 0";
    save(d, 2, r, "A1");
    dbf::WorkArea& re = t.area("RE");
    re.goTo(r);
    EXPECT_EQ(codec::fromAnsi(trim(re.getString("RETITULO"))), QString::fromUtf8("Paella de marisco"));
    EXPECT_EQ(re.getNumber("REEPOCA"), 101);
    EXPECT_EQ(codec::fromAnsi(trim(re.getString("REDIETAS"))), QString::fromUtf8("Celíacos; Vegana;"));
    EXPECT_EQ(codec::fromAnsi(re.getString("REPREPAR")), QString::fromUtf8("Sofreír\r\nAñadir"));
    EXPECT_EQ(re.getDate("REFCHPREP"), (dbf::Date{2024, 3, 4}));
    EXPECT_EQ(re.getNumber("REESCAN"), 4);
    EXPECT_EQ(re.getNumber("REMULTIP"), 2.5);
    EXPECT_EQ(re.getNumber("REPFINAL"), 10);
    EXPECT_EQ(re.getNumber("RECOMESC"), 4);
    // Read without trim(), so the padding of the key must survive the save.
    EXPECT_EQ(re.getString("REFRCARGO"), " 1 2 0 0 0");
    // The user field is not among the values the draft writes, so U7 stays.
    EXPECT_EQ(trim(re.getString("REUSUARIO")), "U7");
    EXPECT_FALSE(re.getLogical("REEXPRES"));
    EXPECT_EQ(re.recNo(), r);
}

TEST_F(Editing, CancelTakesTheNewRowAwayAndGoesBack) {
    for (const char* title : {"Arroz", "Bizcocho", "Crema"}) t.recipe(std::string("C") + title[0], title);
    dbf::WorkArea& re = t.area("RE");
    // Order 1 puts Arroz first, so one skip from the top lands on Bizcocho.
    re.setOrder(1);
    re.goTop();
    re.skip();  // Bizcocho
    const uint32_t noted = re.recNo();
    const uint32_t added = addRecipeRow(re);
    // The blank row is taken out of the table's count and the area returns to the noted record.
    removeRecipeRow(re, added, false, noted);
    EXPECT_EQ(t.rows("RE"), 3);
    EXPECT_EQ(trim(re.getString("RETITULO")), "Bizcocho");
    // From the end of the table, back to its end.
    re.goBottom();
    re.skip();
    const uint32_t again = addRecipeRow(re);
    // The added row is cancelled with a record number past the table's end, and the area ends at
    // end of file instead of on a record.
    removeRecipeRow(re, again, true, re.recCount() + 1);
    EXPECT_TRUE(re.eof());
    EXPECT_EQ(t.rows("RE"), 3);
}

// A cancelled new recipe costs the table no pack: the recipes stored stay byte for byte where they were,
// the blank row stays behind flagged as deleted (for the next pack), and another tool reads the stored
// recipes alone.
TEST_F(Editing, CancelLeavesTheStoredRecipesWhereTheyWere) {
    for (const char* title : {"Arroz", "Bizcocho", "Crema"}) t.recipe(std::string("C") + title[0], title);
    dbf::WorkArea& re = t.area("RE");
    // The file is read as raw bytes before and after, to show what the cancel leaves on disk.
    const std::filesystem::path file = t.dir.filePath("recetas.dbf").toStdString();
    const std::string before = testdata::readBytes(file);
    re.goTo(2);
    const uint32_t added = addRecipeRow(re);
    removeRecipeRow(re, added, false, 2);
    EXPECT_EQ(re.recNo(), 2u);
    EXPECT_EQ(t.rows("RE"), 3);

    const std::string after = testdata::readBytes(file);
    // Reads a little-endian 16-bit number. In a DBF header, offset 8 holds the header length and
    // offset 10 the record length.
    const auto u16 = [](const std::string& b, size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    };
    const size_t header = u16(before, 8), length = u16(before, 10);
    // The file grows by exactly one record, so the blank row stayed where it was instead of the
    // table being packed.
    ASSERT_EQ(after.size(), before.size() + length);
    EXPECT_EQ(after.substr(header, 3 * length), before.substr(header, 3 * length));
    // The first byte of the fourth record is the deletion mark '*', so a reader that skips deleted
    // rows sees three recipes.
    EXPECT_EQ(after[header + 3 * length], '*');
    EXPECT_EQ(oracletest::dbfreadRows(QString::fromStdString(file.string()), {"RECODIGO", "RETITULO"}),
              QStringList({"CA|Arroz", "CB|Bizcocho", "CC|Crema"}));
    // Opened again, the index agrees with the table: the blank row is nowhere in the code order.
    t.closeAll();
    t.openAll();
    dbf::WorkArea& again = t.area("RE");
    // Order 2 is the code order. Reopening makes the index be read from disk instead of from
    // memory.
    again.setOrder(2);
    std::vector<std::string> codes;
    for (again.goTop(); !again.eof(); again.skip()) codes.push_back(trim(again.getString("RECODIGO")));
    EXPECT_EQ(codes, (std::vector<std::string>{"CA", "CB", "CC"}));
}

// A save that cannot write the new lines changes nothing at all: the old lines stay.
TEST_F(Editing, ASaveThatCannotWriteTheLinesKeepsTheOldOnes) {
    const uint32_t r =
        t.recipe("A1", "Paella", {{"RETIPO", std::string("Sopas")}, {"REPLATO", std::string("1")}});
    line("A1", "ARR", 3);
    load("A1");
    // A cost-sheet table of an older structure, without the kilocalories: the copy by position fails.
    t.ws.close("ES");
    // The fields are taken from the schema's definition of the cost-sheet table, without ESKCAL.
    // This gives a table whose positions no longer match the work copy.
    const auto* def = schema::find("ESCANDA");
    std::vector<dbf::FieldDef> fields;
    for (const auto& f : def->fields)
        if (f.name != "ESKCAL") fields.push_back(f);
    const std::filesystem::path file = (t.dir.path() + "/older.dbf").toStdString();
    dbf::createTable(file, fields);
    dbf::WorkArea& es = t.ws.open(file, "ES", false);
    es.createIndex(def->tags);
    // This row lives in the older table that replaces ES, so the A1/ARR checked below is this one.
    es.appendBlank();
    es.put("ESRECETA", std::string("A1"));
    es.put("ESINGRED", std::string("ARR"));
    es.commit();
    t.add("RM", {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("A1")}});

    const auto before = counters();
    RecipeDraft d = draftAt(r);
    d.code = "B2";
    d.dishType = "Ensaladas";
    try {
        save(d, 2, r, "A1");
        ADD_FAILURE() << "the save went through";
    } catch (const SaveError& e) {
        // written() is false: nothing reached the tables. The message carries the Spanish text a
        // user would see.
        EXPECT_FALSE(e.written());
        EXPECT_TRUE(e.text().contains(QString::fromUtf8("No se ha guardado la receta.")))
            << e.text().toStdString();
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{"A1/ARR"}));
    EXPECT_EQ(field(r, "RECODIGO"), "A1");
    EXPECT_EQ(field(r, "RETIPO"), "Sopas");
    // Counters, the recipe's code and type, and the menu row were all left as they were, even
    // though the code and dish type changed in the draft.
    EXPECT_TRUE(moved(before).empty());
    t.area("RM").goTo(1);
    EXPECT_EQ(trim(t.area("RM").getString("RMRECODIGO")), "A1");
}

// A disk that fills while the recipe is written: the recipe, its lines, counters and menus stay as they
// were.
TEST_F(Editing, ASaveThatCannotWriteTheRecipeTakesItsLinesBack) {
    const uint32_t r =
        t.recipe("A1", "Paella", {{"RETIPO", std::string("Sopas")}, {"REPLATO", std::string("1")}});
    line("A1", "ARR", 3);
    line("A1", "GAM", 2);
    load("A1");
    t.add("RM", {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("A1")}});
    const auto before = counters();
    RecipeDraft d = draftAt(r);
    d.code = "B2";
    d.dishType = "Ensaladas";
    // At 300 KiB of text, the write of the memo goes past the 128 KiB file-size limit set below.
    d.preparation = QString(300 * 1024, QLatin1Char('x'));  // the memo file cannot grow this far
    {
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // Above the limit the system would send SIGXFSZ, which ends the process by default.
        // Ignoring it makes the write fail with an error instead.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 128 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        try {
            save(d, 2, r, "A1");
            ADD_FAILURE() << "the save went through";
        } catch (const SaveError& e) {
            EXPECT_FALSE(e.written());
        }
        // The limit and the signal handler are restored before the checks, so the later save and
        // the test run are not cut short.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{"A1/ARR", "A1/GAM"}));
    EXPECT_EQ(field(r, "RECODIGO"), "A1");
    // The memo text was not kept, and neither were the new code, the lines or the counters.
    EXPECT_EQ(field(r, "REPREPAR"), "");
    EXPECT_TRUE(moved(before).empty());
    t.area("RM").goTo(1);
    EXPECT_EQ(trim(t.area("RM").getString("RMRECODIGO")), "A1");
    // The tables are sound afterwards: a save goes through.
    d.preparation = "corta";
    // The same draft with a short preparation now saves, and the lines move to the new code.
    save(d, 2, r, "A1");
    EXPECT_EQ(lines(), (std::vector<std::string>{"B2/ARR", "B2/GAM"}));
}

TEST_F(Editing, ADietListTooLongForTheRecipeIsRefusedWhole) {
    const uint32_t r = t.recipe("A1", "Paella");
    load("A1");
    RecipeDraft d = draftAt(r);
    // Twelve entries of about 22 characters each make a diet text of roughly 260 characters.
    for (int i = 0; i < 12; ++i) d.diets << QStringLiteral("Dieta numero %1 larga").arg(i);
    const auto before = counters();
    // The save throws, with no diet written and no counter moved: the list is not cut to fit.
    EXPECT_THROW(save(d, 2, r, "A1"), SaveError);
    EXPECT_EQ(field(r, "REDIETAS"), "");
    EXPECT_TRUE(moved(before).empty());
}

// A recipe saved without a code names no menu row: giving it one later renames none of the rows that
// were left without a recipe code.
TEST_F(Editing, ACodeGivenToARecipeWithoutOneRenamesNoMenuRow) {
    const uint32_t r = t.recipe("", "Sin codigo");
    t.add("RM", {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("")}});
    load("");
    RecipeDraft d = draftAt(r);
    d.code = "N1";
    // The opened code is blank. A blank code would match every menu row left without a recipe, so
    // none is renamed.
    EXPECT_EQ(save(d, 2, r, "").menuRowsRenamed, 0);
    t.area("RM").goTo(1);
    EXPECT_EQ(trim(t.area("RM").getString("RMRECODIGO")), "");
    EXPECT_EQ(field(r, "RECODIGO"), "N1");
}

// A save makes one sync, of the data folder's write log. A machine that stops right after it may lose
// every write left to the system: the next start writes the save into the tables again from the log and
// says so, and the recipe and its new lines are there, read back by an independent reader.
TEST_F(Editing, ASaveIsOneSyncAndAStopOfTheMachineAfterItLosesNothing) {
    namespace fs = std::filesystem;
    const uint32_t r = t.recipe("A1", "Paella", {{"RETIPO", std::string("Sopas")}, {"REPLATO", std::string("1")}});
    line("A1", "ARR", 3);
    line("A1", "GAM", 2);
    load("A1");
    RecipeDraft d = draftAt(r);
    d.title = "Paella valenciana";
    d.preparation = "Sofreír y cocer.";

    // Each file as the disk holds it after its last sync (everything is, before the save).
    const fs::path folder = t.dir.path().toStdString();
    // The index files are brought to disk before the folder is copied, so the copy stands for
    // everything synced before the save.
    t.ws.syncIndexes();
    QTemporaryDir disk;
    const fs::path cut = disk.path().toStdString();
    for (const auto& e : fs::directory_iterator(folder)) fs::copy_file(e.path(), cut / e.path().filename());
    std::vector<std::string> syncs;
    // Each sync during the save first copies the file to the disk folder. The copy holds each file
    // as of its last sync, as a machine that stops would find it.
    dbf::detail::beforeSync = [&](const fs::path& file) {
        syncs.push_back(file.filename().string());
        fs::copy_file(file, cut / file.filename(), fs::copy_options::overwrite_existing);
    };
    save(d, 2, r, "A1");
    dbf::detail::beforeSync = {};
    // (The folder's first save begins its log, with a sync of its header.)
    ASSERT_FALSE(syncs.empty());
    // Every sync is of the write log. Any other file synced would fail this count.
    EXPECT_EQ(std::count(syncs.begin(), syncs.end(), std::string(dbf::kWriteLogName)),
              static_cast<long>(syncs.size()))
        << syncs.front();
    // At most two syncs: the log's header when the folder's first save starts the log, and the
    // save itself.
    EXPECT_LE(syncs.size(), 2u);

    // The machine stops; it starts on another boot with the files as they were synced.
    t.closeAll();
    // A fixed boot identity makes the recovery treat the start as a new boot, so it replays the
    // log into the tables.
    dbf::detail::bootOverride = [] { return std::optional<std::array<uint8_t, 16>>(std::array<uint8_t, 16>{9}); };
    const datastore::Recovery rec = datastore::finishInterruptedWork(cut);
    dbf::detail::bootOverride = {};
    // Exactly one message is reported, and it names the cost-sheet file as written again.
    ASSERT_EQ(rec.told.size(), 1u);
    EXPECT_NE(rec.told[0].find("se han vuelto a escribir en \"escanda.dbf\""), std::string::npos) << rec.told[0];
    const QString recipes = QString::fromStdString((cut / "recetas.dbf").string());
    // The title and preparation of the save are back in the recipe table. The code A1 is
    // unchanged, because the draft kept it.
    EXPECT_EQ(oracletest::dbfreadRows(recipes, {"RECODIGO", "RETITULO", "REPREPAR"}),
              QStringList{QString::fromUtf8("A1|Paella valenciana|Sofreír y cocer.")});
    EXPECT_EQ(oracletest::dbfreadRows(QString::fromStdString((cut / "escanda.dbf").string()),
                                      {"ESRECETA", "ESINGRED"}),
              (QStringList{"A1|ARR", "A1|GAM"}));
}
