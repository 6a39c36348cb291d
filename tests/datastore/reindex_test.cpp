// Index rebuild and integrity pass: tags rebuilt from the tables, counters recounted, missing catalogue
// entries added, recipe fields repaired, duplicate and orphan cost-sheet lines removed; what a damaged
// or missing file does to the run.
#include "datastore/tablescan.h"
#include "dbf/cdx_support.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/support.h"
#include "support.h"

#include <tuple>

using namespace dstest;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// Drives datastore::rebuildIndexes over table folders that makeTables creates and addRows fills,
// then reads the tables back with readRows and compares them with what each case expects, together
// with the recorded messages and the run's findings. Most tests use the fixture's folder,
// workspace and Recorder through context(). Tests that need a fresh folder or their own answers
// build a datastore::Context by hand from ws, a TempFolder and a separate Recorder. The Recorder
// keeps what the run says as kind and text pairs, 'Q' for questions and 'A' for alerts, and hands
// back queued answers to questions. Each run returns a RunResult whose complete flag, stopped
// text, problems and findings (kinds with heading, count and cases) are checked, alongside the
// findings log the pass writes into the data folder.
const std::string kSuccess = "La regeneración de índices se realizó correctamente.";

// Makes each text cell in the rows below an explicit std::string, so the value is typed as text
// rather than as a character pointer.
std::string s(const char* text) {
    return text;
}

// A recipe with valid coded fields unless the row says otherwise.
Row recipe(const std::string& code, const std::string& title, Row more = {}) {
    // Defaults are dish type "2", season 1111, difficulty and calories 2 and incorporation 1. The
    // tests below show these pass through unchanged, so any finding in a test comes from what its
    // row overrides.
    Row row = {{"RECODIGO", code}, {"RETITULO", title}, {"REPLATO", s("2")}, {"REEPOCA", 1111.0},
               {"REDIFICU", 2.0},  {"RECALORI", 2.0},   {"REINCORP", 1.0}};
    // Each override replaces the default of the same field in place, keeping the field order. A
    // field not among the defaults, such as RETIPO or REAUTOR, is appended at the end.
    for (auto& [f, v] : more) {
        auto it = std::find_if(row.begin(), row.end(), [&](const auto& p) { return p.first == f; });
        if (it != row.end())
            it->second = v;
        else
            row.emplace_back(f, v);
    }
    return row;
}

// Builds a cost-sheet line for a recipe code and an ingredient, with a description built from the
// ingredient and the supplier "Mercado".
Row line(const std::string& recipeCode, const std::string& ingredient, Row more = {}) {
    Row row = {{"ESRECETA", recipeCode},
               {"ESINGRED", ingredient},
               {"ESINDENOMI", "ingrediente " + ingredient},
               {"ESPROVEED", s("Mercado")}};
    // Unlike recipe(), extras are only appended, never merged, so overriding ESINDENOMI or
    // ESPROVEED leaves two pairs for one field. The expected descriptions and filled suppliers
    // below show that addRows stores the later one.
    for (auto& p : more) row.push_back(p);
    return row;
}

// SetUp creates the full set of empty tables in the fixture's temporary folder, so every test
// starts with every file present and adds only the rows it needs.
class ReindexTest : public StoreTest {
  protected:
    void SetUp() override { makeTables(dir.path()); }
    // Each call takes a fresh context on the same folder, workspace and Recorder, so a second
    // rebuild in one test sees the first one's output.
    datastore::RunResult rebuild() {
        auto c = context();
        return datastore::rebuildIndexes(c);
    }
    Rows rows(const std::string& table, const std::vector<std::string>& fields) {
        return readRows(dir.path(), table, fields);
    }
    // Only the 'I' messages are returned; the end-of-run statement is left to the caller, so a
    // pass that reports nothing yields an empty list.
    std::vector<std::string> infoTexts() const { return said.texts('I'); }
    // The findings as heading, count and cases, to compare at once.
    static std::vector<std::tuple<std::string, uint64_t, std::vector<std::string>>> found(
        const datastore::RunResult& r) {
        // Kinds stay in the order the pass produced them, so comparing this vector also checks
        // that order.
        std::vector<std::tuple<std::string, uint64_t, std::vector<std::string>>> out;
        for (const auto& k : r.findings.kinds) out.emplace_back(k.heading, k.count, k.cases);
        return out;
    }
};

}  // namespace

// Of four dish-type rows, only those coded 1 and 6 remain, in their original order; the rows coded
// 7 and blank are dropped and the pass still completes.
TEST_F(ReindexTest, DishTypeRowsOfAnUnknownCategoryAreGone) {
    addRows(dir.path(), "PLATOS",
            {{{"PLPLATO", s("7")}, {"PLTIPO", s("RARO")}},
             {{"PLPLATO", s("1")}, {"PLTIPO", s("SOPAS")}},
             {{"PLPLATO", s(" ")}, {"PLTIPO", s("SIN CATEGORIA")}},
             {{"PLPLATO", s("6")}, {"PLTIPO", s("AL HORNO")}}});
    const auto r = rebuild();
    // r.stopped is streamed so that a failed run prints why it stopped.
    EXPECT_TRUE(r.complete) << r.stopped;
    EXPECT_EQ(rows("PLATOS", {"PLPLATO", "PLTIPO"}), (Rows{{"1", "SOPAS"}, {"6", "AL HORNO"}}));
    EXPECT_EQ(infoTexts(), std::vector<std::string>{});  // UT_INDEXAR tells the end, not this function
}

TEST_F(ReindexTest, CodedRecipeFieldsAreRepairedAndListedByKindWithoutAMessageEach) {
    // Each recipe breaks coded fields: season 0, 3 and 2, dish type 9 with difficulty 0, and
    // calories and incorporation 0 on one row.
    addRows(dir.path(), "RECETAS",
            {recipe("1", "Cocido", {{"REEPOCA", 0.0}}), recipe("2", "Besugo", {{"REEPOCA", 3.0}}),
             recipe("3", "Arroz", {{"REEPOCA", 1111.0}}), recipe("4", "Dulce", {{"REEPOCA", 2.0}}),
             recipe("5", "Empanada", {{"REPLATO", s("9")}, {"REDIFICU", 0.0}}),
             recipe("6", "Flan", {{"RECALORI", 0.0}, {"REINCORP", 0.0}})});
    const auto r = rebuild();
    // Traced through the table: season 3 becomes 100 and 2 becomes 1, while 0 and 1111 stay.
    // Empanada's dish type 9 becomes 1 and its difficulty 0 becomes 1. Flan's calories 0 and
    // incorporation 0 both become 1.
    EXPECT_TRUE(r.complete);
    // No season (0) stays: the editors write it (every box clear, a new express recipe).
    EXPECT_EQ(rows("RECETAS", {"RETITULO", "REEPOCA", "REPLATO", "REDIFICU", "RECALORI", "REINCORP"}),
              (Rows{{"Cocido", "0", "2", "2", "2", "1"},
                    {"Besugo", "100", "2", "2", "2", "1"},
                    {"Arroz", "1111", "2", "2", "2", "1"},
                    {"Dulce", "1", "2", "2", "2", "1"},
                    {"Empanada", "1111", "1", "1", "2", "1"},
                    {"Flan", "1111", "2", "2", "1", "1"}}));
    // Nothing said on the way; the changes listed by kind, each kind's recipes in title order (none for
    // the origin).
    EXPECT_TRUE(said.said.empty());
    using F = std::tuple<std::string, uint64_t, std::vector<std::string>>;
    // Four kinds result, although five fields changed: Flan's REINCORP repair gets no kind.
    // Headings carry the count with a singular or plural noun. Season cases give the old and new
    // values, and the other kinds give only the title.
    EXPECT_EQ(
        found(r),
        (std::vector<F>{
            {"Se ha modificado el campo Tipo de Plato de 1 receta (ahora 1, Entradas):", 1, {"Empanada"}},
            {"Se ha modificado el campo EPOCA de 2 recetas:", 2, {"Besugo: de 3 a 100", "Dulce: de 2 a 1"}},
            {"Se ha modificado el campo Dificultad de 1 receta (ahora 1):", 1, {"Empanada"}},
            {"Se ha modificado el campo Calorias de 1 receta (ahora 1):", 1, {"Flan"}}}));
    // The same list in the data folder's log, after a line with the date.
    EXPECT_EQ(r.findings.log, file(datastore::kFindingsLog));
    // The first log line is a heading whose date is not checked. After it, each kind is a blank
    // line, its heading, and its cases indented by two spaces, all ending in plain \n.
    const std::string log = readFile(file(datastore::kFindingsLog));
    EXPECT_EQ(log.rfind("Comprobación de integridad del ", 0), 0u);
    // Everything after the first line is compared exactly, including the blank separators.
    EXPECT_EQ(log.substr(log.find('\n') + 1),
              "\nSe ha modificado el campo Tipo de Plato de 1 receta (ahora 1, Entradas):\n  Empanada\n"
              "\nSe ha modificado el campo EPOCA de 2 recetas:\n  Besugo: de 3 a 100\n  Dulce: de 2 a 1\n"
              "\nSe ha modificado el campo Dificultad de 1 receta (ahora 1):\n  Empanada\n"
              "\nSe ha modificado el campo Calorias de 1 receta (ahora 1):\n  Flan\n");
}

// The stored title holds single-byte characters outside ASCII. The finding and the log must carry
// them as the converted text the test writes, not as raw bytes.
TEST_F(ReindexTest, RecipeTitlesInMessagesAreShownInTheirLetters) {
    addRows(dir.path(), "RECETAS",
            {recipe("1",
                    "Pi\xF1"
                    "a asada \x80",
                    {{"REEPOCA", 3.0}})});
    const auto r = rebuild();
    // Only the season change from 3 is found, so there is exactly one kind.
    ASSERT_EQ(r.findings.kinds.size(), 1u);
    EXPECT_EQ(r.findings.kinds[0].cases, std::vector<std::string>{"Piña asada €: de 3 a 100"});
    EXPECT_NE(readFile(file(datastore::kFindingsLog)).find("  Piña asada €: de 3 a 100\n"),
              std::string::npos);
}

TEST_F(ReindexTest, CataloguesAreRecountedAndWhatRecipesNameIsAdded) {
    // The stored counters 40, 5, 9 and 7 are stale on purpose; after the pass each counts only the
    // live recipes that name the entry.
    addRows(dir.path(), "AUTORES",
            {{{"AUNOMBRE", s("Simone Ortega")}, {"AURECETAS", 40.0}},
             {{"AUNOMBRE", s("Nadie")}, {"AURECETAS", 5.0}}});
    addRows(dir.path(), "PUBLICA", {{{"PUNOMBRE", s("Cocina fácil")}, {"PURECETAS", 9.0}}});
    addRows(
        dir.path(), "PLATOS",
        {{{"PLPLATO", s("2")}, {"PLTIPO", s("SOPAS")}}, {{"PLPLATO", s("6")}, {"PLTIPO", s("Al horno")}}});
    addRows(dir.path(), "INGREDIP", {{{"IPINGRED", s("Arroz")}, {"IPRECETAS", 7.0}}});
    // Names match regardless of case ("Sopas", "sopas", "al horno"). An unknown author or
    // publication adds a row, taking the recipe's country where one is given. The third recipe is
    // deleted before the pass.
    addRows(dir.path(), "RECETAS",
            {recipe("1", "Sopa de ajo",
                    {{"RETIPO", s("Sopas")},
                     {"REAUTOR", s("simone ortega")},
                     {"REPUBLICA", s("Cocina fácil")},
                     {"RETIPOCOC", s("al horno")},
                     {"REINGPRI", s("Pollo")}}),
             recipe("2", "Caldo",
                    {{"RETIPO", s("sopas")},
                     {"REAUTOR", s("Karlos")},
                     {"REPAIS", s("España")},
                     {"REPUBLICA", s("Revista nueva")},
                     {"REINGPRI", s("Pollo")},
                     {"RETIPOCOC", s("Hervido")}}),
             recipe("3", "Borrada", {{"REAUTOR", s("Nadie")}})});
    {
        // Record 3 is marked deleted through a separate workspace that closes at the end of the
        // block, before the pass opens the table.
        dbf::Workspace w;
        auto& re = w.open(file("recetas.dbf"), "RE", false);
        re.goTo(3);
        re.deleteRecord();
    }
    EXPECT_TRUE(rebuild().complete);
    // The first author counts 1 through its lower-case match, "Nadie" counts 0 because only the
    // deleted recipe named it, and "Karlos" is added with its country and 1.
    EXPECT_EQ(rows("AUTORES", {"AUNOMBRE", "AUPAIS", "AURECETAS"}),
              (Rows{{"Simone Ortega", "", "1"}, {"Nadie", "", "0"}, {"Karlos", "España", "1"}}));
    EXPECT_EQ(rows("PUBLICA", {"PUNOMBRE", "PURECETAS"}),
              (Rows{{"Cocina fácil", "1"}, {"Revista nueva", "1"}}));
    // SOPAS counts both recipes. RETIPOCOC names sit under code 6: "al horno" matches "Al horno",
    // and "Hervido" is added with code 6 and count 1.
    EXPECT_EQ(rows("PLATOS", {"PLPLATO", "PLTIPO", "PLRECETAS"}),
              (Rows{{"2", "SOPAS", "2"}, {"6", "Al horno", "1"}, {"6", "Hervido", "1"}}));
    // Two recipes naming a missing main ingredient: one new row counting 2.
    EXPECT_EQ(rows("INGREDIP", {"IPINGRED", "IPRECETAS"}), (Rows{{"Arroz", "0"}, {"Pollo", "2"}}));
    // The dish type is stored upper-cased; the deleted recipe is gone.
    EXPECT_EQ(rows("RECETAS", {"RECODIGO", "RETIPO"}), (Rows{{"1", "SOPAS"}, {"2", "SOPAS"}}));
}

TEST_F(ReindexTest, NewRatingTakesItsRowNumberAsPosition) {
    // Existing positions are 5 and 9. The unknown "Excelente" is added as the third row and takes
    // 3 as its position, while "buena" matches "Buena" case-blind.
    addRows(dir.path(), "VALORAC",
            {{{"VAORDEN", 5.0}, {"VAVALORAC", s("Buena")}}, {{"VAORDEN", 9.0}, {"VAVALORAC", s("Mala")}}});
    addRows(dir.path(), "RECETAS",
            {recipe("1", "A", {{"REVALORAC", s("Excelente")}}), recipe("2", "B", {{"REVALORAC", s("buena")}}),
             recipe("3", "C", {{"REVALORAC", s("Excelente")}, {"REVAORDEN", 1.0}})});
    EXPECT_TRUE(rebuild().complete);
    EXPECT_EQ(rows("VALORAC", {"VAORDEN", "VAVALORAC", "VARECETAS"}),
              (Rows{{"5", "Buena", "1"}, {"9", "Mala", "0"}, {"3", "Excelente", "2"}}));
    // Each REVAORDEN is rewritten from its rating's position: A and C get 3, with C's stored 1
    // overwritten, and B gets 5.
    EXPECT_EQ(rows("RECETAS", {"RETITULO", "REVAORDEN"}), (Rows{{"A", "3"}, {"B", "5"}, {"C", "3"}}));
}

// A scale of 99 ratings has no position left for another: a rating that recipes name beyond it is listed,
// not added with a position its field cannot hold, and the rest of the pass goes on.
TEST_F(ReindexTest, ARatingBeyondAFullScaleIsListedNotAdded) {
    std::vector<Row> scale;
    // Positions 1 to 99 fill every position the scale allows.
    for (int i = 1; i <= 99; ++i)
        scale.push_back({{"VAORDEN", double(i)}, {"VAVALORAC", "Nivel " + std::to_string(i)}});
    addRows(dir.path(), "VALORAC", scale);
    addRows(dir.path(), "RECETAS",
            {recipe("1", "A", {{"REVALORAC", s("Sublime")}, {"REVAORDEN", 7.0}}),
             recipe("2", "B", {{"REVALORAC", s("nivel 3")}})});
    const auto r = rebuild();
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(rows("VALORAC", {"VAVALORAC"}).size(), 99u);
    // A keeps its unlisted rating and its stored position 7. B's "nivel 3" matches "Nivel 3"
    // case-blind and takes position 3.
    EXPECT_EQ(rows("RECETAS", {"RETITULO", "REVALORAC", "REVAORDEN"}),
              (Rows{{"A", "Sublime", "7"}, {"B", "nivel 3", "3"}}));
    using F = std::tuple<std::string, uint64_t, std::vector<std::string>>;
    // The overflow is the last kind listed, and its case gives the title and the rating.
    const auto listed = found(r);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(
        listed.back(),
        (F{"No caben en la escala de valoraciones (ya tiene todas las posiciones) las valoraciones de 1 "
           "receta:",
           1,
           {"A: Sublime"}}));
}

TEST_F(ReindexTest, DietNamesAreComparedWhole) {
    // The stored 8 for Vegana is replaced by the number of live recipes that name it.
    addRows(dir.path(), "DIETAS",
            {{{"DIDIETA", s("SIN GLUTEN")}}, {{"DIDIETA", s("Vegana")}, {"DIRECETAS", 8.0}}});
    // Only text followed by ';' counts as a name; blanks are trimmed, empty pieces are skipped,
    // and names match case-blind but whole. So A counts for both diets, B names nothing, C adds a
    // new "SIN" row, and D counts for Vegana, giving 2.
    addRows(dir.path(), "RECETAS",
            {recipe("1", "A", {{"REDIETAS", s("Sin gluten; Vegana; ")}}),
             recipe("2", "B", {{"REDIETAS", s("Vegana")}}),  // no ";": names none
             recipe("3", "C", {{"REDIETAS", s("SIN; ")}}),   // not "SIN GLUTEN"
             recipe("4", "D", {{"REDIETAS", s(" ; ;Vegana;")}})});
    EXPECT_TRUE(rebuild().complete);
    EXPECT_EQ(rows("DIETAS", {"DIDIETA", "DIRECETAS"}),
              (Rows{{"SIN GLUTEN", "1"}, {"Vegana", "2"}, {"SIN", "1"}}));
}

TEST_F(ReindexTest, NamesAreComparedWholeInEveryCatalogue) {
    // "Ana" does not match "Ana María", and "Pollo" matches neither longer ingredient, so each is
    // added as a new row.
    addRows(dir.path(), "AUTORES", {{{"AUNOMBRE", s("Ana María")}}});
    addRows(dir.path(), "INGREDIP",
            {{{"IPINGRED", s("Pollo de corral con patatas")}}, {{"IPINGRED", s("Pollo asado")}}});
    addRows(dir.path(), "RECETAS",
            {recipe("1", "A", {{"REAUTOR", s("Ana")}, {"REINGPRI", s("Pollo")}}),
             // a main ingredient field holds 20 characters: a name that fills it is a longer one cut
             recipe("2", "B", {{"REINGPRI", s("Pollo de corral con ")}})});
    EXPECT_TRUE(rebuild().complete);
    EXPECT_EQ(rows("AUTORES", {"AUNOMBRE", "AURECETAS"}), (Rows{{"Ana María", "0"}, {"Ana", "1"}}));
    // Counts: the long ingredient gets 1 from recipe B's 20-character name, "Pollo asado" gets 0,
    // and the added "Pollo" gets 1 from recipe A.
    EXPECT_EQ(rows("INGREDIP", {"IPINGRED", "IPRECETAS"}),
              (Rows{{"Pollo de corral con patatas", "1"}, {"Pollo asado", "0"}, {"Pollo", "1"}}));
}

TEST_F(ReindexTest, DuplicateCostSheetLinesAreAskedAboutOnceAndTheAnswerAppliesToAll) {
    // Each case queues the Recorder's answers: yes, no, or nothing at all. With no answer queued,
    // the lines are kept, as the third expected heading shows.
    struct Case {
        std::deque<bool> answers;
        size_t linesLeft;
        const char* heading;
    };
    for (const Case& k : {Case{{true}, 1, "Se han eliminado 2 ingredientes duplicados en los escandallos:"},
                          Case{{false}, 3, "Se han conservado 2 ingredientes duplicados en los escandallos:"},
                          Case{{}, 3, "Se han conservado 2 ingredientes duplicados en los escandallos:"}}) {
        // Each case gets its own folder and Recorder, so one case's removals and messages never
        // reach the next.
        TempFolder other;
        makeTables(other.path());
        addRows(other.path(), "RECETAS", {recipe("R1", "Tortilla")});
        // Three lines are the same (recipe, ingredient) pair once case is ignored, giving 2
        // duplicates of the first. The PATATA line is unique and always stays.
        addRows(other.path(), "ESCANDA",
                {line("R1", "HUEVO", {{"ESINDENOMI", s("Huevos")}}),
                 line("R1", "HUEVO", {{"ESINDENOMI", s("Huevos")}}),
                 line("r1", "huevo", {{"ESINDENOMI", s("Huevos")}}), line("R1", "PATATA")});
        Recorder told;
        told.answers = k.answers;
        // Built from the shared workspace but with the case's folder and Recorder.
        datastore::Context c{ws, other.path(), told, {}};
        const auto r = datastore::rebuildIndexes(c);
        EXPECT_TRUE(r.complete);
        // Each duplicate gets one line, indented by four spaces, giving the recipe title and the
        // line's description; lines end in \r\n, and the question itself comes last.
        const std::string question =
            "Hay 2 ingredientes duplicados en los escandallos:\r\n"
            "    Tortilla: Huevos\r\n    Tortilla: Huevos\r\n"
            "¿Desea eliminar los ingredientes duplicados de los escandallos?";
        // Exactly one question is asked, whatever the answer.
        EXPECT_EQ(told.said, (std::vector<Said>{{'Q', question}}));
        const Rows lines = readRows(other.path(), "ESCANDA", {"ESINGRED"});
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::vector<std::string>{"PATATA"}), 1);
        // Lines left: 1 HUEVO after a removal or 3 when kept, plus the PATATA line.
        EXPECT_EQ(lines.size(), k.linesLeft + 1);
        ASSERT_EQ(r.findings.kinds.size(), 1u);
        EXPECT_EQ(r.findings.kinds[0].heading, k.heading);
    }
}

TEST_F(ReindexTest, OneDuplicateIsAskedAboutInTheWordsOfItsLine) {
    // With a single duplicate, the question is one singular sentence naming the recipe and the
    // description, not the list form.
    addRows(dir.path(), "RECETAS", {recipe("R1", "Tortilla")});
    addRows(dir.path(), "ESCANDA",
            {line("R1", "HUEVO", {{"ESINDENOMI", s("Huevos")}}),
             line("R1", "HUEVO", {{"ESINDENOMI", s("Huevos")}})});
    said.answers = {true};
    EXPECT_TRUE(rebuild().complete);
    EXPECT_EQ(said.said,
              (std::vector<Said>{{'Q',
                                  "La receta Tortilla tiene duplicado en el escandallo el ingrediente "
                                  "Huevos.\r\n¿Desea eliminar el ingrediente duplicado del escandallo?"}}));
    // The yes answer leaves one of the two lines.
    EXPECT_EQ(rows("ESCANDA", {"ESINGRED"}).size(), 1u);
}

// Hundreds of findings: each kind of question asked once, every case in the log, the list on screen
// showing the first ones and where the rest are.
TEST_F(ReindexTest, HundredsOfFindingsAskEachKindOnceAndTheLogHoldsEveryCase) {
    std::vector<Row> recipes, lines;
    // Sets up 600 recipes with season 3, two SAL lines for each of the first 200, and 50 lines for
    // codes X0 to X49 that match no recipe.
    for (int i = 0; i < 600; ++i) {
        const std::string number = std::to_string(1000 + i);
        std::string code = "R", title = "Receta ";
        code += number;
        title += number;
        recipes.push_back(recipe(code, title, {{"REEPOCA", 3.0}}));
        if (i < 200) {
            lines.push_back(line(code, "SAL", {{"ESINDENOMI", s("Sal")}}));
            lines.push_back(line(code, "SAL", {{"ESINDENOMI", s("Sal")}}));
        }
        if (i < 50) {
            std::string orphan = "X";
            orphan += std::to_string(i);
            lines.push_back(line(orphan, "AGUA"));
        }
    }
    addRows(dir.path(), "RECETAS", recipes);
    addRows(dir.path(), "ESCANDA", lines);
    // One yes answers the single duplicate question for all 200 pairs.
    said.answers = {true};
    const auto r = rebuild();
    EXPECT_TRUE(r.complete) << r.stopped;
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_EQ(said.said[0].kind, 'Q');
    EXPECT_EQ(said.said[0].text.rfind("Hay 200 ingredientes duplicados en los escandallos:\r\n", 0), 0u);
    // The question shows the first 10 of the 200 duplicates, then one line standing for the other
    // 190.
    EXPECT_NE(said.said[0].text.find("    … y 190 más\r\n"), std::string::npos) << said.said[0].text;
    EXPECT_EQ(rows("ESCANDA", {"ESINGRED"}).size(), 200u);  // one salt per recipe, no orphan

    using F = std::pair<std::string, uint64_t>;
    std::vector<F> kinds;
    for (const auto& k : r.findings.kinds) kinds.emplace_back(k.heading, k.count);
    // Kinds come in order (season changes, orphans, duplicates), and each count is the full number
    // even where the listed cases are capped.
    EXPECT_EQ(kinds,
              (std::vector<F>{{"Se ha modificado el campo EPOCA de 600 recetas:", 600},
                              {"Se han eliminado 50 líneas de escandallo de recetas que no existen:", 50},
                              {"Se han eliminado 200 ingredientes duplicados en los escandallos:", 200}}));
    // The first kind keeps only Findings::kListed cases in memory, although 600 recipes changed.
    EXPECT_EQ(r.findings.kinds[0].cases.size(), datastore::Findings::kListed);
    // text() renders the capped lists, and the overflow line names how many more there are and
    // gives the log's full path.
    const std::string text = r.findings.text();
    EXPECT_NE(
        text.find("    … y 100 más (la lista completa está en " + file("integridad.log").string() + ")\n"),
        std::string::npos);
    const std::string log = readFile(file("integridad.log"));
    // Line count: 1 heading line, 2 lines (blank plus heading) for each of the 3 kinds, and one
    // line per case, 600 + 50 + 200, giving 857.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1 + 3 * 2 + 600 + 50 + 200);
    // Cases from the far end of each kind are in the log: the 600th season change, the 50th orphan
    // with its code and ingredient, and the 200th recipe's duplicate.
    EXPECT_NE(log.find("  Receta 1599: de 3 a 100\n"), std::string::npos);
    EXPECT_NE(log.find("  código X49: ingrediente AGUA (AGUA)\n"), std::string::npos);
    EXPECT_NE(log.find("  Receta 1199: Sal\n"), std::string::npos);

    // A run that finds nothing leaves no old list behind.
    said.said.clear();
    // A second run on the repaired tables finds nothing, asks nothing, and removes the previous
    // integridad.log.
    EXPECT_TRUE(rebuild().findings.empty());
    EXPECT_TRUE(said.said.empty());
    EXPECT_FALSE(fs::exists(file("integridad.log")));
}

TEST_F(ReindexTest, OrphanLinesAreRemovedWithoutAQuestionAndCodesMatchWhateverTheirCase) {
    // Recipe codes are R1 and abc; lines naming them in another case still belong to them.
    addRows(dir.path(), "RECETAS", {recipe("R1", "Tortilla"), recipe("abc", "Gazpacho")});
    addRows(dir.path(), "ALIMENTO",
            {{{"ALCODIGO", s("TOM")}, {"ALPROVEED", s("Huerta")}},
             {{"ALCODIGO", s("PAN")}, {"ALPROVEED", s("Horno")}}});
    // Blank suppliers are filled from the ALIMENTO row whose code matches case-blind ("tom" gives
    // Huerta, "pan" gives Horno). The lines for 0000 and R2 match no recipe.
    addRows(dir.path(), "ESCANDA",
            {line("R1", "HUEVO"), line("0000", "HUEVO"),  // first in order, no such recipe
             line("0000", "HUEVO"), line("ABC", "tom", {{"ESPROVEED", s("")}}),
             line("r1", "pan", {{"ESPROVEED", s("")}}), line("R2", "SAL")});
    const auto r = rebuild();
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(said.said.empty());
    // Stored codes and ingredients keep their case; only the supplier is rewritten.
    EXPECT_EQ(rows("ESCANDA", {"ESRECETA", "ESINGRED", "ESPROVEED"}),
              (Rows{{"R1", "HUEVO", "Mercado"}, {"ABC", "tom", "Huerta"}, {"r1", "pan", "Horno"}}));
    ASSERT_EQ(r.findings.kinds.size(), 1u);
    // Both 0000 lines are listed as orphans, and no duplicate question is asked about them.
    EXPECT_EQ(r.findings.kinds[0].cases, (std::vector<std::string>{"código 0000: ingrediente HUEVO (HUEVO)",
                                                                   "código 0000: ingrediente HUEVO (HUEVO)",
                                                                   "código R2: ingrediente SAL (SAL)"}));
}

// The pass reads the recipes and the cost-sheet lines in stretches side by side; where the tables are
// cut must change nothing. Faults on the first and last records and on either side of every cut give the
// same tables, findings and question whatever the number of stretches; recipes far apart in the table
// but next to each other by title name the same missing entries.
TEST_F(ReindexTest, WhereTheTablesAreCutForTheWorkersChangesNothing) {
    // Holds everything compared between runs: the messages, the findings, and the final contents
    // of ten tables. The defaulted == compares all three members.
    struct Outcome {
        std::vector<Said> said;
        std::vector<std::tuple<std::string, uint64_t, std::vector<std::string>>> findings;
        std::vector<Rows> tables;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](unsigned stretches) {
        // Each stretch count gets its own folder with the same data, so the runs share no files.
        const fs::path folder = dir / ("cortes" + std::to_string(stretches));
        fs::create_directories(folder);
        makeTables(folder);
        addRows(folder, "AUTORES", {{{"AUNOMBRE", s("Ana")}}});
        addRows(folder, "PLATOS", {{{"PLPLATO", s("2")}, {"PLTIPO", s("SOPAS")}}});
        addRows(folder, "VALORAC", {{{"VAORDEN", 1.0}, {"VAVALORAC", s("Buena")}}});
        addRows(folder, "DIETAS", {{{"DIDIETA", s("Sin gluten")}}});
        addRows(folder, "PROVEED", {{{"PRNOMBRE", s("Salinas")}}});
        addRows(folder, "UBICACI", {{{"UBUBICACI", s("Despensa")}}});
        addRows(folder, "GRUPOS", {{{"GRTIPO", s("Condimentos")}}});
        addRows(folder, "ACCION", {{{"ACACCION", s("Comprar")}}});
        addRows(folder, "ALIMENTO",
                {{{"ALCODIGO", s("SAL")},
                  {"ALALIMENTO", s("Sal")},
                  {"ALPROVEED", s("Salinas")},
                  {"ALUBICACI", s("Despensa")},
                  {"ALTIPO", s("Condimentos")},
                  {"ALACCION", s("Comprar")}},
                 {{"ALCODIGO", s("HUEVO")},
                  {"ALALIMENTO", s("Huevo")},
                  {"ALPROVEED", s("Granja")},
                  {"ALUBICACI", s("Nevera")},
                  {"ALTIPO", s("Huevos")}},
                 {{"ALCODIGO", s("AGUA")},
                  {"ALALIMENTO", s("Agua")},
                  {"ALPROVEED", s("Fuente")},
                  {"ALUBICACI", s("Despensa")}}});
        // Titles are not in code order, so the title-order rules are tested on records that sit
        // far apart in the table.
        addRows(folder, "RECETAS",
                {recipe("R01", "Zarzuela", {{"REAUTOR", s("Nuevo autor")}, {"REPAIS", s("Chile")}}),
                 recipe("R02", "Bacalao", {{"REAUTOR", s("Ana")}, {"RETIPO", s("SOPAS")}}),
                 recipe("R03", "Cocido", {{"REDIETAS", s("Sin gluten; Nueva dieta; ")}}),
                 recipe("R04", "Dorada", {{"RETIPO", s("sopas")}}),
                 recipe("R05", "Empanada", {{"REPLATO", s("9")}}),
                 recipe("R06", "Migas", {{"REVALORAC", s("Excelente")}}),
                 recipe("R07", "Lentejas", {{"REVALORAC", s("excelente")}, {"REVAORDEN", 1.0}}),
                 recipe("R08", "Fabada", {{"REVALORAC", s("Buena")}, {"REVAORDEN", 1.0}}),
                 recipe("R09", "Gazpacho", {{"REEPOCA", 2.0}, {"REDIETAS", s("Nueva dieta; ")}}),
                 recipe("R10", "Huevos rotos", {{"REAUTOR", s("ana")}}),
                 recipe("R11", "Iberico", {{"RECALORI", 0.0}, {"REAUTOR", s("Nuevo autor")}}),
                 recipe("R12", "Ajo blanco",
                        {{"REEPOCA", 3.0}, {"REAUTOR", s("Nuevo autor")}, {"REPAIS", s("Perú")}})});
        // The line order scatters the X99 orphans and puts duplicates far apart (R05 AGUA is
        // records 4, 9 and 13, R12 SAL is 1 and 12), so they fall on different sides of cuts.
        addRows(folder, "ESCANDA",
                {line("R12", "SAL", {{"ESPROVEED", s("")}}), line("R03", "HUEVO"), line("X99", "AGUA"),
                 line("R05", "AGUA"), line("R05", "SAL"), line("R07", "HUEVO", {{"ESPROVEED", s("")}}),
                 line("R07", "HUEVO"), line("R01", "SAL"), line("r05", "agua"), line("R02", "HUEVO"),
                 line("X99", "SAL", {{"ESPROVEED", s("")}}), line("R12", "SAL"), line("R05", "AGUA")});
        Recorder told;
        told.answers = {true};
        datastore::Context c{ws, folder, told, {}};
        // scanStretches sets how many stretches the scan is cut into. It is set back to 0 straight
        // after the run, so later tests run with that value.
        datastore::detail::scanStretches = stretches;
        const auto r = datastore::rebuildIndexes(c);
        datastore::detail::scanStretches = 0;
        EXPECT_TRUE(r.complete) << r.stopped;
        return Outcome{told.said,
                       found(r),
                       {readRows(folder, "RECETAS",
                                 {"RECODIGO", "REPLATO", "RETIPO", "REEPOCA", "RECALORI", "REVAORDEN"}),
                        readRows(folder, "AUTORES", {"AUNOMBRE", "AUPAIS", "AURECETAS"}),
                        readRows(folder, "PLATOS", {"PLPLATO", "PLTIPO", "PLRECETAS"}),
                        readRows(folder, "VALORAC", {"VAORDEN", "VAVALORAC", "VARECETAS"}),
                        readRows(folder, "DIETAS", {"DIDIETA", "DIRECETAS"}),
                        readRows(folder, "ESCANDA", {"ESRECETA", "ESINGRED", "ESPROVEED"}),
                        readRows(folder, "PROVEED", {"PRNOMBRE", "PRALIMENT"}),
                        readRows(folder, "UBICACI", {"UBUBICACI", "UBALIMENT"}),
                        readRows(folder, "GRUPOS", {"GRTIPO", "GRALIMENT"}),
                        readRows(folder, "ACCION", {"ACACCION", "ACALIMENT"})}};
    };

    // The single-stretch run is the reference that every other count must equal.
    const Outcome one = run(1);
    // The first recipe by title naming a missing entry makes it: the new author has the country of
    // "Ajo blanco" (the last record), the new rating is written as "Lentejas" (record 7) has it, before
    // "Migas" (record 6), and takes its row number as its position.
    EXPECT_EQ(one.tables[1], (Rows{{"Ana", "", "2"}, {"Nuevo autor", "Perú", "3"}}));
    // "excelente" is written as Lentejas has it, gets position 2 as the second row, and counts
    // Migas and Lentejas; Fabada's "Buena" counts 1.
    EXPECT_EQ(one.tables[3], (Rows{{"1", "Buena", "1"}, {"2", "excelente", "2"}}));
    // "Nueva dieta" is added after "Sin gluten" and counted for Cocido and Gazpacho.
    EXPECT_EQ(one.tables[4], (Rows{{"Sin gluten", "1"}, {"Nueva dieta", "2"}}));
    // Dorada's "sopas" matches SOPAS, giving 2 together with Bacalao.
    EXPECT_EQ(one.tables[2], (Rows{{"2", "SOPAS", "2"}}));
    // Migas and Lentejas both get position 2 from the added rating, replacing Lentejas's stored 1;
    // their RETIPO stays blank.
    EXPECT_EQ(one.tables[0][5], (std::vector<std::string>{"R06", "2", "", "1111", "2", "2"}));
    EXPECT_EQ(one.tables[0][6], (std::vector<std::string>{"R07", "2", "", "1111", "2", "2"}));
    // Suppliers filled, orphans and duplicates gone (the first line of each stays).
    EXPECT_EQ(one.tables[5], (Rows{{"R12", "SAL", "Salinas"},
                                   {"R03", "HUEVO", "Mercado"},
                                   {"R05", "AGUA", "Mercado"},
                                   {"R05", "SAL", "Mercado"},
                                   {"R07", "HUEVO", "Granja"},
                                   {"R01", "SAL", "Mercado"},
                                   {"R02", "HUEVO", "Mercado"}}));
    // What ingredients name and their catalogues lack is added in name order ("Agua" before "Huevo").
    EXPECT_EQ(one.tables[6], (Rows{{"Salinas", "1"}, {"Fuente", "1"}, {"Granja", "1"}}));
    // Despensa counts SAL and AGUA, and Nevera is added for HUEVO.
    EXPECT_EQ(one.tables[7], (Rows{{"Despensa", "2"}, {"Nevera", "1"}}));
    // Huevos is added for HUEVO; AGUA names no group and adds nothing.
    EXPECT_EQ(one.tables[8], (Rows{{"Condimentos", "1"}, {"Huevos", "1"}}));
    // Only SAL names an action.
    EXPECT_EQ(one.tables[9], (Rows{{"Comprar", "1"}}));
    // The duplicates in (recipe, ingredient) order, the findings of each kind in title order.
    ASSERT_EQ(one.said.size(), 1u);
    EXPECT_EQ(one.said[0].text,
              "Hay 4 ingredientes duplicados en los escandallos:\r\n"
              "    Empanada: ingrediente agua\r\n    Empanada: ingrediente AGUA\r\n"
              "    Lentejas: ingrediente HUEVO\r\n    Ajo blanco: ingrediente SAL\r\n"
              "¿Desea eliminar los ingredientes duplicados de los escandallos?");
    using F = std::tuple<std::string, uint64_t, std::vector<std::string>>;
    // The kinds follow the same order as in the smaller tests, orphans before duplicates.
    // Empanada's dish type 9 became 1 and Iberico's calories 0 became 1.
    EXPECT_EQ(
        one.findings,
        (std::vector<F>{
            {"Se ha modificado el campo Tipo de Plato de 1 receta (ahora 1, Entradas):", 1, {"Empanada"}},
            {"Se ha modificado el campo EPOCA de 2 recetas:",
             2,
             {"Ajo blanco: de 3 a 100", "Gazpacho: de 2 a 1"}},
            {"Se ha modificado el campo Calorias de 1 receta (ahora 1):", 1, {"Iberico"}},
            {"Se han eliminado 2 líneas de escandallo de recetas que no existen:",
             2,
             {"código X99: ingrediente AGUA (AGUA)", "código X99: ingrediente SAL (SAL)"}},
            {"Se han eliminado 4 ingredientes duplicados en los escandallos:",
             4,
             {"Empanada: ingrediente agua", "Empanada: ingrediente AGUA", "Lentejas: ingrediente HUEVO",
              "Ajo blanco: ingrediente SAL"}}}));

    // The counts include 13, the number of cost-sheet lines and more than the 12 recipes, so some
    // stretches may hold one record or none.
    for (const unsigned stretches : {2u, 3u, 5u, 7u, 13u}) {
        SCOPED_TRACE(stretches);
        EXPECT_EQ(run(stretches), one);
    }
}

TEST_F(ReindexTest, BlankNamesAreNeitherCountedNorAddedAndMissingActionsAreNotAdded) {
    // The stored counters 9 and 4 are stale, and after the pass each counts the ingredients that
    // name the entry case-blind.
    addRows(dir.path(), "PROVEED",
            {{{"PRNOMBRE", s("Huerta")}, {"PRALIMENT", 9.0}}, {{"PRNOMBRE", s("Lejano")}}});
    addRows(dir.path(), "GRUPOS", {{{"GRTIPO", s("Verduras")}}});
    addRows(dir.path(), "UBICACI", {{{"UBUBICACI", s("Nevera")}}});
    addRows(dir.path(), "ACCION", {{{"ACACCION", s("Pedir")}, {"ACALIMENT", 4.0}}});
    // The second ingredient has no supplier or location, so its blank names count nowhere and add
    // no row. Its group "Especias" is added. "Tirar" is named but not added to ACCION, while
    // "pedir" counts for Pedir.
    addRows(dir.path(), "ALIMENTO",
            {{{"ALALIMENTO", s("Tomate")},
              {"ALPROVEED", s("huerta")},
              {"ALTIPO", s("Verduras")},
              {"ALUBICACI", s("Nevera")},
              {"ALACCION", s("Tirar")}},
             {{"ALALIMENTO", s("Sal")}, {"ALTIPO", s("Especias")}, {"ALACCION", s("pedir")}}});
    EXPECT_TRUE(rebuild().complete);
    EXPECT_EQ(rows("PROVEED", {"PRNOMBRE", "PRALIMENT"}), (Rows{{"Huerta", "1"}, {"Lejano", "0"}}));
    EXPECT_EQ(rows("GRUPOS", {"GRTIPO", "GRALIMENT"}), (Rows{{"Verduras", "1"}, {"Especias", "1"}}));
    EXPECT_EQ(rows("UBICACI", {"UBUBICACI", "UBALIMENT"}), (Rows{{"Nevera", "1"}}));
    EXPECT_EQ(rows("ACCION", {"ACACCION", "ACALIMENT"}), (Rows{{"Pedir", "1"}}));
}

TEST_F(ReindexTest, DamagedOrMissingIndexFilesAreBuiltFromTheirTables) {
    addRows(dir.path(), "RECETAS", {recipe("B", "Bacalao"), recipe("A", "Albóndigas")});
    // One index file is overwritten with filler bytes and another is removed; both must be rebuilt
    // without a message.
    writeFile(file("recetas.cdx"), std::string(4096, '\x7F'));
    fs::remove(file("autores.cdx"));
    EXPECT_TRUE(rebuild().complete);
    auto c = context();
    // openAll must succeed on the rebuilt files.
    ASSERT_TRUE(datastore::openAll(c));
    dbf::WorkArea& re = *ws.find("RE");
    EXPECT_EQ(re.keyCount(), 2u);
    // Order 2 is the code order, and "A" is found at record 2.
    re.setOrder(2u);
    EXPECT_TRUE(re.seek(std::string("A")));
    EXPECT_EQ(re.recNo(), 2u);
    EXPECT_TRUE(said.said.empty());
}

TEST_F(ReindexTest, ATableCutInsideItsLastRecordIsSalvagedAndTheUserToldWhatWasDropped) {
    addRows(dir.path(), "AUTORES", {{{"AUNOMBRE", s("Ana")}}, {{"AUNOMBRE", s("Luis")}}});
    const std::string bytes = readFile(file("autores.dbf"));
    // Drops the final byte and the 100 bytes before it, so record 2 ends short.
    writeFile(file("autores.dbf"), bytes.substr(0, bytes.size() - 1 - 100));  // cut 100 bytes into record 2
    auto c = context();
    // The opening itself salvages the table here, before any rebuild.
    EXPECT_TRUE(datastore::openTable(c, "AUTORES", "AU"));  // the repair salvages it
    // Only the whole first record is left.
    EXPECT_EQ(ws.find("AU")->recCount(), 1u);
    // One plain statement of what was dropped and where the file as it was is kept, said before the
    // integrity pass may ask about what belonged to it; the repair ends without "correctly".
    EXPECT_EQ(said.said,
              (std::vector<Said>{
                  {'A',
                   "La tabla autores.dbf estaba cortada (una escritura o una copia se interrumpió): se ha "
                   "quitado el registro 2, que faltaba o estaba incompleto, y queda 1 registro entero. El "
                   "fichero tal como estaba se ha guardado en " +
                       file("autores.dbf.cortado").string() + "."},
                  {'A', "Se han regenerado los índices."}}));
    // After the workspace is closed, the salvaged table reads back with one row, and the copy kept
    // aside holds exactly the cut bytes.
    ws.closeAll();
    EXPECT_EQ(readRows(dir.path(), "AUTORES", {"AUNOMBRE"}), (Rows{{"Ana"}}));
    EXPECT_EQ(readFile(file("autores.dbf.cortado")), bytes.substr(0, bytes.size() - 1 - 100));
}

TEST_F(ReindexTest, MissingClassificationTreeStopsTheRunAndSaysSo) {
    // Without this table the run stops before the recipe index is rebuilt, says nothing, and
    // reports the missing file as its only problem.
    fs::remove(file("francesa.dbf"));
    const auto before = fs::last_write_time(file("recetas.cdx"));
    const auto r = rebuild();
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(said.said.empty());
    EXPECT_EQ(r.problems, std::vector<std::string>{datastore::notFoundText(file("francesa.dbf"))});
    // rebuildEndText gives kSuccess only for a complete run; otherwise the text starts with the
    // not-completed wording.
    EXPECT_NE(datastore::rebuildEndText(r), kSuccess);
    EXPECT_EQ(datastore::rebuildEndText(r).rfind("La regeneración de índices no se ha completado", 0), 0u);
    EXPECT_EQ(fs::last_write_time(file("recetas.cdx")), before);  // the tables after it are untouched
    EXPECT_TRUE(fs::exists(file("autores.cdx")));
    // The failed run leaves no work areas open.
    EXPECT_EQ(ws.size(), 0u);
}

TEST_F(ReindexTest, DamagedTableIsReportedTheOthersAreRebuiltAndTheRunSaysItStopped) {
    // 64 bytes of 'm' are not a readable table. The pass reports it and leaves its bytes
    // unchanged, yet still checks the rest, as the season finding for Arroz shows.
    writeFile(file("menus.dbf"), std::string(64, 'm'));
    addRows(dir.path(), "RECETAS", {recipe("1", "Arroz", {{"REEPOCA", 3.0}})});
    const auto r = rebuild();
    EXPECT_FALSE(r.complete);
    EXPECT_NE(r.stopped.find("menus.dbf"), std::string::npos);
    EXPECT_TRUE(said.said.empty());
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].rfind("No se ha podido abrir el fichero " + file("menus.dbf").string(), 0), 0u);
    ASSERT_EQ(r.findings.kinds.size(), 1u);
    EXPECT_EQ(r.findings.kinds[0].cases, std::vector<std::string>{"Arroz: de 3 a 100"});
    EXPECT_EQ(readFile(file("menus.dbf")), std::string(64, 'm'));
    auto c = context();
    // The recipe table, with its rebuilt index, opens afterwards.
    EXPECT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
}

// A table the pass cannot open stops it at that step, and the account of the run says which table,
// beside the opening's own message.
TEST_F(ReindexTest, ATableThePassCannotOpenIsNamedInWhatStoppedIt) {
    // Each case damages one table that the integrity checks need. The run stops at that check, and
    // its alert follows the opening's own message.
    struct Case {
        const char* file;
        const char* stopped;
        const char* alert;
    };
    for (const Case& k :
         {Case{"escanda.dbf", "no se han podido comprobar los escandallos: no se ha podido abrir escanda.dbf",
               "Error al comprobar la integridad de los escandallos."},
          Case{"ubicaci.dbf",
               "no se han podido comprobar los ingredientes: no se ha podido abrir ubicaci.dbf",
               "Error al comprobar la integridad de los ingredientes de escandallos."}}) {
        SCOPED_TRACE(k.file);
        TempFolder other;
        makeTables(other.path());
        writeFile(other.path() / k.file, std::string(64, 'x'));
        Recorder told;
        datastore::Context c{ws, other.path(), told, {}};
        const auto r = datastore::rebuildIndexes(c);
        EXPECT_FALSE(r.complete);
        EXPECT_NE(r.stopped.find(k.stopped), std::string::npos) << r.stopped;
        // Two problems: first the opening's message for the file, then the alert of the check that
        // stopped.
        ASSERT_EQ(r.problems.size(), 2u);
        EXPECT_EQ(
            r.problems[0].rfind("No se ha podido abrir el fichero " + (other.path() / k.file).string(), 0),
            0u);
        EXPECT_EQ(r.problems[1], k.alert);
    }
}

// The tables are built side by side: when the disk fills up under two of them (the largest, built
// first and together), each is told in the order of the steps, and every other index is built.
TEST_F(ReindexTest, BuildsThatFailSideBySideAreToldInTheOrderOfTheStepsAndTheOthersAreBuilt) {
    std::vector<Row> authors, ingredients;
    // 8000 rows each go into the two tables built first, so their index builds need far more than
    // the limit DiskFull sets.
    for (int i = 0; i < 8000; ++i) {
        const std::string n = std::to_string(i);
        authors.push_back({{"AUNOMBRE", std::string("Autor de recetas de cocina ").append(n)}});
        ingredients.push_back({{"ALCODIGO", n}, {"ALALIMENTO", std::string("Ingrediente ").append(n)}});
    }
    addRows(dir.path(), "AUTORES", authors);
    addRows(dir.path(), "ALIMENTO", ingredients);
    // Removing these index files forces each build to write a new one.
    for (const char* t : {"autores.cdx", "alimento.cdx", "recetas.cdx", "escanda.cdx"}) fs::remove(file(t));
    datastore::RunResult r;
    {
        // The limit holds only inside this block, so the checks below open tables normally.
        DiskFull full(64 * 1024);
        r = rebuild();
    }
    EXPECT_FALSE(r.complete);
    // Problems are ordered by step, authors before ingredients, whichever build failed first.
    ASSERT_GE(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].rfind("No se han podido generar los índices de autores.dbf: ", 0), 0u)
        << r.problems[0];
    EXPECT_EQ(r.problems[1].rfind("No se han podido generar los índices de alimento.dbf: ", 0), 0u)
        << r.problems[1];
    // The indexes of the other tables were built despite the two failures.
    for (const char* name : {"RECETAS", "ESCANDA", "PLATOS", "VALORAC"}) {
        SCOPED_TRACE(name);
        auto c = context();
        EXPECT_TRUE(datastore::openTable(c, name, schema::find(name)->alias));
        c.ws.closeAll();
    }
    EXPECT_EQ(ws.size(), 0u);
}

TEST_F(ReindexTest, RepairNeededInsideTheRunIsRefusedNotNested) {
    // A damaged dish-type table without its index: the pass cannot open it, and the repair that the
    // opening asks for must not start a second run inside this one.
    writeFile(file("platos.dbf"), std::string(64, 'p'));
    // The dish-type table is unreadable and its index is missing, so opening it would ask for a
    // repair.
    fs::remove(file("platos.cdx"));
    const auto r = rebuild();
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(said.said.empty());
    // Both the failed opening and the missing index are reported.
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_EQ(r.problems[0].rfind("No se ha podido abrir el fichero " + file("platos.dbf").string(), 0), 0u);
    EXPECT_EQ(r.problems[1], datastore::notFoundText(file("platos.cdx")));
    // Collects the repair reasons the failed opening left. The recorded steps then show the
    // authors step ran once and the ingredient update never ran, so no second run started.
    datastore::takeRepairReasons();
    EXPECT_EQ(std::count(said.steps.begin(), said.steps.end(), "Fichero de autores"), 1);
    EXPECT_EQ(std::count(said.steps.begin(), said.steps.end(), "Actualizando fichero de Ingredientes"), 0);
    // Maintenance is no longer marked as running once the refused run has ended.
    EXPECT_FALSE(datastore::maintenanceRunning());
}

TEST_F(ReindexTest, SuccessTextOnlyAfterACompleteRun) {
    datastore::RunResult r;
    // A bare result with complete set gives the success text; no stopped text is needed.
    r.complete = true;
    EXPECT_EQ(datastore::rebuildEndText(r), kSuccess);
    r = rebuild();
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(datastore::rebuildEndText(r), kSuccess);
    // The incomplete text ends with the stopped reason followed by a full stop.
    r.complete = false;
    r.stopped = "no se ha podido abrir francesa.dbf";
    EXPECT_EQ(datastore::rebuildEndText(r),
              "La regeneración de índices no se ha completado: no se ha podido abrir francesa.dbf.");
}

// The files the re-creation and the rebuild write, read by the independent readers.
TEST_F(ReindexTest, RebuiltIndexesPassTheIndependentReaders) {
    // Skipped where the Perl index reader or Python is not available.
    if (!cdxtest::havePerlIndex() || !cdxtest::havePython()) GTEST_SKIP() << "independent readers missing";
    std::vector<Row> recipes, lines;
    for (int i = 0; i < 700; ++i) {
        // Every third title (i % 3 == 0) starts with a byte above 127. Codes i * 37 % 1000 are
        // distinct for i below 1000 and out of order, so both tags have work to do.
        std::string code = "C", title = i % 3 ? "Tarta " : "\xE1rbol ";
        code += std::to_string(i * 37 % 1000);
        title += std::to_string(i % 97);
        // Every fourth recipe is selected, positions cycle 0 to 11, and every hundredth recipe (i
        // = 0, 100, ..., 600) gets a memo: 7 in all.
        recipes.push_back(recipe(code, title,
                                 {{"RESELECC", s(i % 4 ? " " : "X")},
                                  {"REVAORDEN", double(i % 12)},
                                  {"REPREPAR", i % 100 ? s("") : s("Dorar en la sart\xE9n.\r\nServir.")}}));
        // Three lines per recipe, with ingredients I0 to I49.
        for (int j = 0; j < 3; ++j) {
            std::string ingredient = "I";
            ingredient += std::to_string((i + j * 7) % 50);
            lines.push_back(line(code, ingredient));
        }
    }
    addRows(dir.path(), "RECETAS", recipes);
    addRows(dir.path(), "ESCANDA", lines);
    auto c = context();
    // The tables are re-created first, then the indexes are rebuilt on the result.
    ASSERT_TRUE(datastore::recreateTables(c).complete);
    ASSERT_TRUE(datastore::rebuildIndexes(c).complete);

    // The re-created recipe table with its memo file, as python's dbfread reads it.
    const auto read = testsupport::run(
        {"/usr/bin/python3", "-c",
         "import sys, dbfread\n"
         "rows = list(dbfread.DBF(sys.argv[1], encoding='cp1252'))\n"
         "print(len(rows), sum(1 for r in rows if r['REPREPAR']), repr(rows[0]['REPREPAR']))",
         file("recetas.dbf").string()});
    // dbfread must find 700 rows and 7 non-empty memos, with the first memo intact including its
    // CR LF.
    EXPECT_EQ(read.out, "700 7 'Dorar en la sartén.\\r\\nServir.'\n");

    // Each indexed table is checked tag by tag by cdxcheck against its record count. errors starts
    // at -1, so a checker that never sets it fails.
    for (const auto& t : schema::tables()) {
        if (!t.hasIndex()) continue;
        dbf::Workspace w;
        auto& a = w.open(file(t.fileName(".dbf")), t.alias);
        std::vector<dbf::TagSpec> specs;
        for (unsigned n = 1; n <= a.orderCount(); ++n) specs.push_back(a.orderSpec(n));
        int errors = -1;
        const std::string report = cdxtest::cdxcheck(file(t.fileName(".cdx")), a.recCount(), specs, &errors);
        EXPECT_EQ(errors, 0) << t.name << "\n" << report;
    }

    // Perl lists the title and code orders of the recipes as the table's values say they sort.
    std::vector<std::pair<std::string, uint32_t>> byTitle, byCode;
    // Keys are upper-cased with upper1252 and paired with 1-based record numbers. Repeated titles
    // then sort by record number.
    const Rows stored = rows("RECETAS", {"RETITULO", "RECODIGO"});
    for (uint32_t r = 0; r < stored.size(); ++r) {
        byTitle.push_back({dbf::upper1252(stored[r][0]), r + 1});
        byCode.push_back({dbf::upper1252(stored[r][1]), r + 1});
    }
    std::sort(byTitle.begin(), byTitle.end());
    std::sort(byCode.begin(), byCode.end());
    dbf::Workspace w;
    auto& re = w.open(file("recetas.dbf"), "RE");
    // The listing covers the first two tags, title and code, which appear as RE01 and RE02.
    const auto listing = cdxtest::perlListing(file("recetas.cdx"), {re.orderSpec(1), re.orderSpec(2)});
    EXPECT_EQ(listing.count("<error>"), 0u);
    auto expect = [](const std::vector<std::pair<std::string, uint32_t>>& v) {
        std::vector<std::string> out;
        for (const auto& [k, r] : v) out.push_back(k + "\t" + std::to_string(r));
        return out;
    };
    EXPECT_EQ(listing.at("RE01"), expect(byTitle));
    EXPECT_EQ(listing.at("RE02"), expect(byCode));
}
