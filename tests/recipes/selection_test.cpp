// The selection flag's rules without dialogs: one recipe, all of them, the assistant's terms and pass,
// the duplicate finder and the deletion of the selected recipes.
#include "recipes/selection.h"

#include <gtest/gtest.h>

#include "dbf/workarea.h"
#include "recipes/deletion.h"
#include "recipes/exchange.h"
#include "recipes/rules.h"
#include "support.h"

using namespace recipes;
using testdata::ansi;
using testdata::trim;

namespace {

struct Selection : ::testing::Test {
    testdata::Tables t;
    dbf::WorkArea& re() { return t.area("RE"); }

    // Codes of the selected recipes in record order.
    std::string selected() {
        std::string out;
        dbf::WorkArea& a = re();
        const unsigned order = a.order();
        const bool eof = a.eof();
        const uint32_t recno = a.recNo();
        a.setOrder(0u);
        a.forEach([&](dbf::WorkArea& w) {
            if (w.getString("RESELECC") == "X") out += trim(w.getString("RECODIGO")) + " ";
        });
        a.setOrder(order);
        if (!eof) a.goTo(recno);
        return trim(out);
    }
    std::string current() { return trim(re().getString("RECODIGO")); }
    void standOn(const std::string& code) {
        dbf::WorkArea& a = re();
        const unsigned order = a.order();
        a.setOrder("RE02");
        ASSERT_TRUE(a.seek(dbf::Value(code)));
        const uint32_t r = a.recNo();
        a.setOrder(order);
        a.goTo(r);
    }
    int pass(const SelectionCriteria& c) { return selectionPass(t.ws, c); }
    void clearAll() { deselectAll(re()); }
};

TEST(SearchTerms, TheKindsSplitTheTextAsTheUserWroteIt) {
    struct Case {
        const char* text;
        int kind;
        bool empty, all;
        std::vector<std::string> terms;
    };
    const Case cases[] = {
        {"   ", 3, true, false, {}},
        {"pan rallado", 3, false, false, {"PAN", "RALLADO"}},
        {"PAN   RALLADO", 3, false, false, {"PAN", "", "RALLADO"}},  // three blanks become two
        {"<pan rallado>", 3, false, false, {"PAN RALLADO"}},         // kind 3 read as kind 1
        {"+pan +rallado", 3, false, true, {"RALLADO", "PAN"}},       // ... and as kind 2
        {" +pan", 3, false, false, {"", "+PAN"}},                    // only a first "<" or "+" counts
        {"<pan rallado>   ", 1, false, false, {"PAN RALLADO"}},
        {"pan>", 1, false, false, {"PAN"}},
        {"+pan + rallado", 2, false, true, {" RALLADO", "PAN"}},
        {"antes +pan", 2, false, true, {"PAN"}},  // what precedes the first "+" is no term
        {"+pan +", 2, false, true, {"", "PAN"}},
        {"pan", 2, false, true, {}},
    };
    for (const Case& c : cases) {
        const SearchTerms st = searchTerms(c.text, c.kind);
        EXPECT_EQ(st.empty, c.empty) << c.text;
        EXPECT_EQ(st.all, c.all) << c.text;
        EXPECT_EQ(st.terms, c.terms) << c.text;
    }
}

TEST(SearchTerms, AChangeOfKindRewritesTheText) {
    const QString tail(20, ' ');
    struct Case {
        QString text;
        int kind;
        QString out;
    };
    const Case cases[] = {
        {"PAN   RALLADO  ", 1, "<PAN RALLADO>" + tail},
        {"<PAN RALLADO>" + tail, 2, "+PAN +RALLADO" + tail},
        {"+PAN +RALLADO" + tail, 3, "PAN RALLADO "},
        {"+PAN +RALLADO" + tail, 1, "<PAN RALLADO>" + tail},
        // A blank in front would have made an empty term that matches nothing.
        {" PAN", 2, "+PAN" + tail},
        {"", 2, "+" + tail},
    };
    for (const Case& c : cases) EXPECT_EQ(reformatSearchText(c.text, c.kind), c.out) << c.text.toStdString();
}

TEST(SelectionMessages, TheCountIsRightAlignedInTenCharacters) {
    EXPECT_EQ(selectedCountText(5), "Se han seleccionado          5 recetas.");
    EXPECT_EQ(selectedCountText(12345, true), "Se han seleccionado      12345 recetas duplicadas.");
    EXPECT_EQ(selectedCountText(0), "Se han seleccionado          0 recetas.");
}

TEST_F(Selection, OneRecipeIsSelectedAndDeselectedOnItsOwn) {
    t.recipe("R1", "Arroz");
    t.recipe("R2", "Bizcocho", {{"RESELECC", "X"}});
    t.recipe("R3", "Crema", {{"RESELECC", "X"}});
    t.recipe("R4", "Dorada", {{"RESELECC", "X"}});
    re().setOrder("RE01");
    standOn("R1");
    EXPECT_EQ(selectCurrent(re()), FlagChange::Done);
    EXPECT_EQ(selectCurrent(re()), FlagChange::Unchanged);
    EXPECT_EQ(selected(), "R1 R2 R3 R4");

    // Under the selected recipes' order the deselected one leaves it; the cursor goes to the next.
    re().setOrder("RE11");
    standOn("R2");
    EXPECT_EQ(deselectCurrent(re()), FlagChange::Done);
    EXPECT_EQ(current(), "R3");
    EXPECT_EQ(re().keyCount(), 3u);
    // The last listed one: the cursor stays on the last recipe still listed.
    standOn("R4");
    EXPECT_EQ(deselectCurrent(re()), FlagChange::Done);
    EXPECT_EQ(current(), "R3");
    EXPECT_EQ(deselectCurrent(re()), FlagChange::Done);  // R3, the last again
    EXPECT_EQ(current(), "R1");
    EXPECT_EQ(deselectCurrent(re()), FlagChange::Done);
    EXPECT_TRUE(re().eof());
    EXPECT_EQ(deselectCurrent(re()), FlagChange::NoRecipe);
    EXPECT_EQ(selectCurrent(re()), FlagChange::NoRecipe);

    // In another order the last recipe stays current when it is deselected.
    re().setOrder("RE01");
    standOn("R4");
    selectCurrent(re());
    EXPECT_EQ(deselectCurrent(re()), FlagChange::Done);
    EXPECT_EQ(current(), "R4");
    EXPECT_EQ(deselectCurrent(re()), FlagChange::Unchanged);
    EXPECT_EQ(selected(), "");
}

TEST_F(Selection, DeselectingAllKeepsOrderAndRecord) {
    const char* const codes[] = {"R0", "R1", "R2", "R3", "R4", "R5"};
    const char* const titles[] = {"T9", "T8", "T7", "T6", "T5", "T4"};
    for (int i = 0; i < 6; ++i) t.recipe(codes[i], titles[i], {{"RESELECC", std::string(i % 2 ? "X" : " ")}});
    re().setOrder("RE01");
    standOn("R3");
    EXPECT_EQ(deselectAll(re()), 3);
    EXPECT_EQ(re().order(), 1u);
    EXPECT_EQ(current(), "R3");
    EXPECT_EQ(selected(), "");
    re().setOrder("RE11");
    EXPECT_EQ(re().keyCount(), 0u);
    EXPECT_EQ(deselectAll(re()), 0);
}

// --- the assistant's pass ------------------------------------------------------------------------

struct Pass : Selection {
    void SetUp() override {
        t.recipe("R1", ansi("Croquetas de jamón"),
                 {{"REINGRED", ansi("Jamón\r\npan rallado\r\nleche")},
                  {"REPREPAR", ansi("Rebozar en pan y freír")},
                  {"REPLATO", "1"},
                  {"RETIPO", "Fritos"},
                  {"RETIPOCOC", "Freir"},
                  {"REAUTOR", "Ana"},
                  {"REDIETAS", "Sin lactosa; "},
                  {"REINCORP", 1.0}});
        t.recipe("R2", "Pan de ajo",
                 {{"REINGRED", ansi("pan\r\najo")},
                  {"REPLATO", "1"},
                  {"RETIPO", "Fritos variados"},
                  {"RETIPOCOC", "Horno"},
                  {"REAUTOR", "ana "},
                  {"REPUBLICA", "Cocina"},
                  {"REDIETAS", "Vegana estricta; "},
                  {"REINCORP", 2.0},
                  {"REFCHINCO", dbf::Date{2024, 1, 10}}});
        t.recipe("R3", "Merluza rallada",
                 {{"REPREPAR", ansi("Con ralladura de limón")},
                  {"REPLATO", "3"},
                  {"RETIPO", "Pescados"},
                  {"REDIETAS", "Vegana; Sin gluten; "},
                  {"REINCORP", 2.0},
                  {"REFCHINCO", dbf::Date{2024, 1, 20}}});
        t.recipe("R4", "Tarta", {{"REPLATO", "4"}, {"REINCORP", 2.0}, {"REFCHINCO", dbf::Date{2024, 1, 31}}});
        t.add("ES", {{"ESRECETA", "R4"}, {"ESINDENOMI", ansi("Pan rallado")}});
        t.add("ES", {{"ESRECETA", "r4"}, {"ESINDENOMI", "Nata"}});
        t.add("ES", {{"ESRECETA", "R44"}, {"ESINDENOMI", "Limon"}});
    }
    static SelectionCriteria text(const std::string& s, int kind, bool title = true, bool ingredients = true,
                                  bool preparation = true, bool costSheet = false) {
        SelectionCriteria c;
        c.text = s;
        c.kind = kind;
        c.inTitle = title;
        c.inIngredients = ingredients;
        c.inPreparation = preparation;
        c.inCostSheet = costSheet;
        return c;
    }
    // The codes a pass selects from nothing, and its count.
    std::pair<std::string, int> run(const SelectionCriteria& c) {
        clearAll();
        const int n = pass(c);
        return {selected(), n};
    }
};

TEST_F(Pass, AnEmptyTextAndNoFilterSelectEveryRecipe) {
    EXPECT_EQ(run(SelectionCriteria{}), std::make_pair(std::string("R1 R2 R3 R4"), 4));
    EXPECT_EQ(run(text("   ", kLiteral, false, false, false)).second, 4);
}

TEST_F(Pass, TheSearchKindsFindWordsTermsAndPhrases) {
    struct Case {
        SelectionCriteria c;
        const char* selected;
    };
    const Case cases[] = {
        {text("+PAN +RALLADO", kAllTerms), "R1"},  // both words, anywhere in the fields
        {text("PAN RALLADO", kAnyTerm), "R1 R2"},  // either word
        {text(ansi("JAMÓN AJO"), kAnyTerm), "R1 R2"},
        {text("<PAN RALLADO>", kAnyTerm), "R1"},  // the phrase
        {text("+ALLAD", kAllTerms), "R1 R3"},
        {text("+ ALLAD", kAllTerms), ""},                   // a term with a blank in front starts a word
        {text("+ PAN", kAllTerms), "R1 R2"},                // a word at the very start of a field
        {text("+PAN +", kAllTerms), ""},                    // an empty last term occurs nowhere
        {text("PAN", kAllTerms), "R1 R2 R3 R4"},            // no "+", no term: every recipe
        {text("pan", kAnyTerm, true, false, false), "R2"},  // typed in any case, title only
        {text(ansi("FREÍR"), kLiteral), "R1"},              // accented capitals as the index keys
        {text("PAN", kAnyTerm, false, false, false), ""},   // no field switched on
        {text("+PAN", kAllTerms, false, false, false), ""},
        // Cost-sheet names: the recipe's own lines whatever the case of the code, names upper-cased.
        {text("PAN RALLADO", kLiteral, false, false, false, true), "R4"},
        {text("NATA", kAnyTerm, false, false, false, true), "R4"},
        {text("LIMON", kAnyTerm, false, false, false, true), ""},
        {text("+TARTA +NATA", kAllTerms, true, false, false, true), "R4"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.c).first, c.selected) << c.c.text << " / " << c.c.kind;
}

TEST_F(Pass, EachFilterNarrowsTheSelection) {
    auto with = [](auto set) {
        SelectionCriteria c;
        set(c);
        return c;
    };
    struct Case {
        SelectionCriteria c;
        const char* selected;
    };
    const Case cases[] = {
        {with([](auto& c) { c.category = 1; }), "R1 R2"},
        {with([](auto& c) { c.category = 3; }), "R3"},
        // Whole names, trailing blanks and case aside.
        {with([](auto& c) { c.dishType = "FRITOS  "; }), "R1"},
        {with([](auto& c) { c.cookingType = "horno"; }), "R2"},
        {with([](auto& c) { c.author = "ANA"; }), "R1 R2"},
        {with([](auto& c) { c.publication = "Cocina"; }), "R2"},
        {with([](auto& c) { c.publication = ""; }), "R1 R3 R4"},  // an empty list chooses the blank
        {with([](auto& c) { c.origin = 2; }), "R1"},
        {with([](auto& c) { c.origin = 3; }), "R2 R3 R4"},
        // Every chosen diet is a whole entry of the recipe's list: "Vegana" is not "Vegana estricta".
        {with([](auto& c) { c.diets = {"vegana"}; }), "R3"},
        {with([](auto& c) {
             c.diets = {"Vegana", "SIN GLUTEN"};
         }),
         "R3"},
        {with([](auto& c) {
             c.diets = {"Vegana", "Sin lactosa"};
         }),
         ""},
        // Incorporation dates: both ends included, a blank end open, no date never within.
        {with([](auto& c) {
             c.from = {2024, 1, 10};
             c.to = {2024, 1, 20};
         }),
         "R2 R3"},
        {with([](auto& c) {
             c.from = {2024, 1, 20};
         }),
         "R3 R4"},
        {with([](auto& c) {
             c.to = {2024, 1, 19};
         }),
         "R2"},
        // Text and filters together.
        {with([](auto& c) {
             c.text = "PAN";
             c.inTitle = true;
             c.origin = 3;
         }),
         "R2"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.c).first, c.selected);
}

TEST_F(Pass, ThePassAddsToTheSelectionAndCountsOnlyItsMatches) {
    standOn("R4");
    selectCurrent(re());
    SelectionCriteria c = text(ansi("JAMÓN"), kAnyTerm);
    EXPECT_EQ(pass(c), 1);
    EXPECT_EQ(selected(), "R1 R4");
    c.text = "TARTA";
    EXPECT_EQ(pass(c), 1);  // the recipe selected before is counted when it matches
    EXPECT_EQ(selected(), "R1 R4");
    EXPECT_EQ(current(), "R4");  // the area is where it was
    std::vector<uint32_t> seen;
    uint32_t total = 0;
    std::vector<std::string> titles;
    selectionPass(t.ws, c, [&](uint32_t done, uint32_t all, const std::string& title) {
        seen.push_back(done);
        total = all;
        titles.push_back(title);
    });
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(total, 4u);
    EXPECT_EQ(titles, (std::vector<std::string>{ansi("CROQUETAS DE JAMÓN"), "MERLUZA RALLADA", "PAN DE AJO",
                                                "TARTA"}));
}

// --- duplicates ----------------------------------------------------------------------------------

TEST_F(Selection, DuplicatesAreTheLaterRecipesOfEqualCodeAndTitle) {
    t.recipe("R1", "Tarta");
    t.recipe("R2", "TARTA");   // same title, another code
    t.recipe("r1", "tarta ");  // a duplicate of the first, after a recipe of another code
    t.recipe("R1", "Tarta");
    t.recipe("R3", "Flan");
    t.recipe("R3", "Flan de huevo");
    t.recipe("R5", "Flan", {{"RESELECC", "X"}});
    re().setOrder("RE02");
    standOn("R3");
    const uint32_t before = re().recNo();
    EXPECT_EQ(selectDuplicates(re()), 2);
    EXPECT_EQ(selected(), "r1 R1 R5");  // the first of the three stays unselected
    EXPECT_EQ(re().order(), 2u);
    EXPECT_EQ(re().recNo(), before);
    std::vector<std::string> titles;
    EXPECT_EQ(selectDuplicates(
                  re(), [&](uint32_t, uint32_t, const std::string& title) { titles.push_back(title); }),
              2);  // counted again when already selected
    EXPECT_EQ(titles, (std::vector<std::string>{"Flan", "Flan", "Flan de huevo", "Tarta", "TARTA", "tarta",
                                                "Tarta"}));
}

// A copy that import or paste renamed ("-n" in place of a taken code, cut to the field) is a duplicate
// of the recipe it came from, when their titles are equal, whatever their record order; the recipe it came
// from stays. A "-n" recipe whose original is not there is a recipe of its own.
TEST_F(Selection, RenamedCopiesAreDuplicatesOfTheirOriginal) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> recipes;  // code, title, in record order
        const char* selected;
    } cases[] = {
        {"pasted twice", {{"PL01", "Paella"}, {"PL01-2", "Paella"}, {"PL01-3", "PAELLA "}}, "PL01-2 PL01-3"},
        {"the copy first in record order", {{"PL01-2", "Paella"}, {"PL01", "Paella"}}, "PL01-2"},
        {"copies before and after",
         {{"PL01-3", "Paella"}, {"PL01", "Paella"}, {"PL01-2", "Paella"}},
         "PL01-3 PL01-2"},
        {"the copy first, and the original twice",
         {{"PL01-2", "Paella"}, {"PL01", "Paella"}, {"PL01", "Paella"}},
         "PL01-2 PL01"},
        {"a copy of a copy",
         {{"PL01-2-2", "Paella"}, {"PL01", "Paella"}, {"PL01-2", "Paella"}},
         "PL01-2-2 PL01-2"},
        {"a copy of a copy that is gone", {{"PL01", "Paella"}, {"PL01-2-2", "Paella"}}, ""},
        {"two recipes of their own with '-n' codes", {{"SD-12", "Sopa"}, {"SD-13", "Sopa"}}, ""},
        {"the same two beside the code they came from",
         {{"SD-13", "Sopa"}, {"SD-12", "Sopa"}, {"SD", "Sopa"}},
         "SD-13 SD-12"},
        {"a long code cut to make room", {{"AR012345-2", "Arroz"}, {"AR01234567", "Arroz"}}, "AR012345-2"},
        {"two cut copies without their original", {{"AR012345-2", "Arroz"}, {"AR012345-3", "Arroz"}}, ""},
        {"two cut copies with it",
         {{"AR012345-3", "Arroz"}, {"AR01234567", "Arroz"}, {"AR012345-2", "Arroz"}},
         "AR012345-3 AR012345-2"},
        {"no code of their own", {{"R-1", "Sopa"}, {"R-2", "Sopa"}}, ""},
        {"pasted from a recipe without code", {{"R-1", "Sopa"}, {"", "Sopa"}}, "R-1"},
        {"another title", {{"PL01", "Paella"}, {"PL01-2", "Paella mixta"}}, ""},
        {"not what import gives", {{"PL01", "Paella"}, {"PL01-1", "Paella"}, {"PL01-02", "Paella"}}, ""},
        {"another code", {{"PL01", "Paella"}, {"PL011-2", "Paella"}, {"PL0-2", "Paella"}}, ""},
    };
    for (const Case& c : cases) {
        dbf::WorkArea& a = re();
        a.zap();
        for (const auto& [code, title] : c.recipes) t.recipe(code, title);
        const int count = selectDuplicates(a);
        std::string got;
        a.setOrder(0u);
        a.forEach([&](dbf::WorkArea& w) {
            if (w.getString("RESELECC") == "X") got += trim(w.getString("RECODIGO")) + " ";
        });
        EXPECT_EQ(trim(got), c.selected) << c.what;
        EXPECT_EQ(count, static_cast<int>(std::count(got.begin(), got.end(), ' '))) << c.what;
    }
}

// --- deletion of the selected recipes -----------------------------------------------------------

// Recipes linked to every catalogue and to cost-sheet lines and menu rows; A and C selected.
void fillLinked(testdata::Tables& t) {
    t.add("PL", {{"PLPLATO", "1"}, {"PLTIPO", "Sopas"}, {"PLRECETAS", 3.0}});
    t.add("PL", {{"PLPLATO", "6"}, {"PLTIPO", "Horno"}, {"PLRECETAS", 3.0}});
    t.add("AU", {{"AUNOMBRE", "Ana"}, {"AURECETAS", 3.0}});
    t.add("DI", {{"DIDIETA", "Vegana"}, {"DIRECETAS", 3.0}});
    t.add("VA", {{"VAORDEN", 2.0}, {"VAVALORAC", "Buena"}, {"VARECETAS", 3.0}});
    auto linked = [](const std::string& flag) {
        return testdata::Fields{{"REPLATO", "1"},         {"RETIPO", "Sopas"}, {"RETIPOCOC", "Horno"},
                                {"REAUTOR", "ana"},       {"REVAORDEN", 2.0},  {"REVALORAC", "Buena"},
                                {"REDIETAS", "Vegana; "}, {"RESELECC", flag}};
    };
    t.recipe("A", "Sopa A", linked("X"));
    t.recipe("B", "Sopa B", linked(" "));
    t.recipe("C", "Sopa C", linked("X"));
    t.recipe("D", "Sopa D");
    for (const char* code : {"A", "A", "B", "C"}) t.add("ES", {{"ESRECETA", code}, {"ESINDENOMI", "x"}});
    t.add("RM", {{"RMMECODIGO", "M1"}, {"RMRECODIGO", "A"}});
    t.add("RM", {{"RMMECODIGO", "M1"}, {"RMRECODIGO", "B"}});
    t.add("RS", {{"RSMSCODIGO", "S1"}, {"RSRECODIGO", "C"}});
}

// A field of every visible row in record order; the area stays where it was.
std::string column(testdata::Tables& t, const char* alias, const char* field) {
    std::string out;
    dbf::WorkArea& a = t.area(alias);
    const unsigned order = a.order();
    const bool eof = a.eof();
    const uint32_t recno = a.recNo();
    a.setOrder(0u);
    a.forEach([&](dbf::WorkArea& w) { out += trim(w.getString(field)) + " "; });
    a.setOrder(order);
    if (!eof) a.goTo(recno);
    return trim(out);
}

std::vector<double> counters(testdata::Tables& t) {
    return {t.number("PL", "PLTIPO", "Sopas", "PLRECETAS"), t.number("PL", "PLTIPO", "Horno", "PLRECETAS"),
            t.number("AU", "AUNOMBRE", "Ana", "AURECETAS"), t.number("DI", "DIDIETA", "Vegana", "DIRECETAS"),
            t.number("VA", "VAVALORAC", "Buena", "VARECETAS")};
}

struct BulkDelete : Selection {
    std::string codes(const char* alias, const char* field) { return column(t, alias, field); }
};

TEST_F(BulkDelete, TheSelectedRecipesGoWithWhatHangsOnThem) {
    fillLinked(t);
    re().setOrder("RE01");
    standOn("D");
    std::vector<std::string> steps;
    const BulkDeletion r = deleteSelected(t.ws, [&](uint32_t done, uint32_t total, const std::string& title) {
        steps.push_back(title + " " + std::to_string(done) + "/" + std::to_string(total));
    });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.deleted, 2);
    EXPECT_EQ(r.selected, 2);
    // The bar counts what is gone, the packs being the last step: it is full only once all is done.
    EXPECT_EQ(steps, (std::vector<std::string>{"Sopa A 0/3", "Sopa C 0/3", " 3/3"}));
    EXPECT_EQ(codes("RE", "RECODIGO"), "B D");
    EXPECT_EQ(t.area("RE").recCount(), 2u);  // packed
    EXPECT_EQ(codes("ES", "ESRECETA"), "B");
    EXPECT_EQ(t.area("ES").recCount(), 1u);
    EXPECT_EQ(codes("RM", "RMRECODIGO"), "B");
    EXPECT_EQ(codes("RS", "RSRECODIGO"), "");
    EXPECT_EQ(counters(t), (std::vector<double>{1, 1, 1, 1, 1}));
    EXPECT_EQ(re().order(), 1u);
    EXPECT_EQ(current(), "D");  // the same recipe, though its record number changed

    // Nothing selected: nothing changes.
    const BulkDeletion none = deleteSelected(t.ws);
    EXPECT_EQ(none.deleted, 0);
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(codes("RE", "RECODIGO"), "B D");
}

TEST(BulkDeletion, LeavesTheTablesAsDeletingTheRecipesOneByOne) {
    testdata::Tables single, bulk;
    fillLinked(single);
    fillLinked(bulk);
    dbf::WorkArea& re = single.area("RE");
    re.setOrder("RE02");
    for (const char* code : {"A", "C"}) {
        ASSERT_TRUE(re.seek(dbf::Value(std::string(code))));
        RecipeDeletion(single.ws).run();
    }
    EXPECT_EQ(deleteSelected(bulk.ws).error, "");
    EXPECT_EQ(counters(bulk), counters(single));
    for (const auto& [alias, field] : {std::pair{"RE", "RECODIGO"}, std::pair{"ES", "ESRECETA"},
                                       std::pair{"RM", "RMRECODIGO"}, std::pair{"RS", "RSRECODIGO"}})
        EXPECT_EQ(column(bulk, alias, field), column(single, alias, field)) << alias;
}

// The second recipe cannot be planned (its diets' table is not open) after its cost-sheet lines and its
// dish type's counter were looked up: nothing of it changes, the first is deleted whole, the third is
// not touched, and the message says exactly that.
TEST_F(BulkDelete, AFailureHalfWaySaysHowFarItGotAndLeavesTheRest) {
    t.add("PL", {{"PLPLATO", "1"}, {"PLTIPO", "Sopas"}, {"PLRECETAS", 3.0}});
    const testdata::Fields linked = {{"RESELECC", "X"}, {"REPLATO", "1"}, {"RETIPO", "Sopas"}};
    testdata::Fields withDiets = linked;
    withDiets.push_back({"REDIETAS", "Vegana; "});
    t.recipe("A", "Sopa A", linked);
    t.recipe("B", "Sopa B", withDiets);
    t.recipe("C", "Sopa C", linked);
    for (const char* code : {"A", "B", "B", "C"}) t.add("ES", {{"ESRECETA", code}, {"ESINDENOMI", "x"}});
    t.add("RM", {{"RMMECODIGO", "M1"}, {"RMRECODIGO", "B"}});
    t.add("RM", {{"RMMECODIGO", "M1"}, {"RMRECODIGO", "C"}});
    t.ws.close("DI");  // the second recipe's diets cannot be reached
    const BulkDeletion r = deleteSelected(t.ws);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_EQ(r.selected, 3);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(
        r.error.rfind("No se ha podido terminar el borrado: se han borrado 1 de las 3 recetas "
                      "seleccionadas, con sus líneas de escandallo, sus contadores de uso y sus filas de "
                      "menús. Las otras 2 recetas siguen seleccionadas y como estaban.\r\n",
                      0),
        0u)
        << r.error;
    EXPECT_NE(r.error.find("Sopa B"), std::string::npos) << r.error;
    EXPECT_EQ(codes("RE", "RECODIGO"), "B C");
    EXPECT_EQ(selected(), "B C");
    EXPECT_EQ(codes("ES", "ESRECETA"), "B B C");
    EXPECT_EQ(codes("RM", "RMRECODIGO"), "B C");
    EXPECT_EQ(t.number("PL", "PLTIPO", "Sopas", "PLRECETAS"), 2);  // A's use only
    EXPECT_EQ(t.area("RE").recCount(), 2u);
}

}  // namespace

// Copies made the way a person makes them: a recipe pasted where its code is taken gets "P1-2". The
// original deleted and pasted back leaves the copy stored first; the finder still picks the copy.
TEST_F(Selection, ARealCopyIsPickedWhereverItIsStored) {
    auto paste = [&] {
        exchange::ImportOptions options;
        options.today = dbf::Date::today();
        options.clipboardDefaults = true;
        exchange::importRecipes(
            t.ws,
            exchange::readClipboardText("Potaje\r\n***\r\n[01]P1\r\n***\r\n[02]Potaje\r\n***\r\n***\r\n"),
            options);
    };
    paste();
    paste();
    EXPECT_EQ(column(t, "RE", "RECODIGO"), "P1 P1-2");
    EXPECT_EQ(selectDuplicates(re()), 1);
    EXPECT_EQ(selected(), "P1-2");
    clearAll();
    // The original goes, and comes back after its copy.
    standOn("P1");
    RecipeDeletion(t.ws).run();
    paste();
    EXPECT_EQ(column(t, "RE", "RECODIGO"), "P1-2 P1");
    EXPECT_EQ(selectDuplicates(re()), 1);
    EXPECT_EQ(selected(), "P1-2");
}
