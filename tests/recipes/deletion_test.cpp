// The deletion of recipes as one unit each: the bulk deletion of the selected recipes killed (in a child
// process) or failing at every step, then a start; a stopped one; a single deletion likewise. What is
// left is read back with dbfread: every recipe is there with its cost-sheet lines and menu rows or gone
// with them, and every usage counter equals the number of recipes that name its entry.
#include <gtest/gtest.h>

#include <QProcess>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "catalogues/diets.h"
#include "datastore/internal.h"
#include "datastore/recovery.h"
#include "datastore/support.h"
#include "dbf/charset.h"
#include "recipes/deletion.h"

namespace {

namespace fs = std::filesystem;
using dstest::Row;
using dstest::Stop;

struct Recipe {
    std::string code, plato, tipo, cocinado, ingpri;
    double vaorden;
    std::string autor, publica, dietas;
    bool selected;
    int lines;
};

// Linked every way, in letter cases the index keys make one (R3's author, R6's dish type); R4 and R7
// name nothing. R1, R3, R4, R6 and R7 are selected.
const std::vector<Recipe> kRecipes = {
    {"R1", "1", "Sopas", "Horno", "Tomate", 1, "Ana", "Revista", "Vegana; ", true, 2},
    {"R2", "2", "Carnes", "Plancha", "Arroz", 2, "Luis", "Libro", "Sin gluten; ", false, 1},
    {"R3", "1", "Sopas", "Plancha", "Tomate", 1, "ana", "Libro", "Vegana; Sin gluten; ", true, 3},
    {"R4", "2", "Carnes", "Horno", "", 0, "", "", "", true, 0},
    {"R5", "1", "Sopas", "Horno", "Arroz", 2, "Luis", "Revista", "Vegana; ", false, 1},
    {"R6", "1", "sopas", "Horno", "Tomate", 1, "Ana", "", "Sin gluten; ", true, 2},
    {"R7", "3", "", "", "", 0, "", "", "", true, 1},
    {"R8", "2", "Carnes", "Plancha", "Arroz", 1, "Ana", "Revista", "", false, 1},
};
const std::vector<std::pair<std::string, std::string>> kEventRows = {
    {"M1", "R1"}, {"M1", "R3"}, {"M2", "R2"}, {"M2", "r6"}};
const std::vector<std::pair<std::string, std::string>> kWeekRows = {{"S1", "R1"}, {"S1", "R5"}, {"S1", "R7"}};

// The tables as dbfread reads them: per table, its rows as fields.
using Read = std::map<std::string, std::vector<std::vector<std::string>>>;

Read readBack(const fs::path& folder) {
    static const char* script =
        "import sys\nfrom dbfread import DBF\n"
        "folder = sys.argv[1]\n"
        "tables = [('recetas', ['RECODIGO','REPLATO','RETIPO','RETIPOCOC','REINGPRI','REVAORDEN','REAUTOR',"
        "'REPUBLICA','REDIETAS','RESELECC']), ('escanda', ['ESRECETA']), ('recemenu', ['RMRECODIGO']),"
        "('remesem', ['RSRECODIGO']), ('platos', ['PLPLATO','PLTIPO','PLRECETAS']),"
        "('ingredip', ['IPINGRED','IPRECETAS']), ('valorac', ['VAORDEN','VARECETAS']),"
        "('autores', ['AUNOMBRE','AURECETAS']), ('publica', ['PUNOMBRE','PURECETAS']),"
        "('dietas', ['DIDIETA','DIRECETAS'])]\n"
        "for name, fields in tables:\n"
        "    for r in DBF(folder + '/' + name + '.dbf', encoding='cp1252'):\n"
        "        print(name + '|' + '|'.join(str(r[f]).rstrip() for f in fields))\n";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, QString::fromStdString(folder.string())});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    Read out;
    for (const QString& line :
         QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        QStringList f = line.split('|');
        const std::string table = f.takeFirst().toStdString();
        std::vector<std::string> row;
        for (const QString& v : f) row.push_back(v.toStdString());
        out[table].push_back(row);
    }
    return out;
}

std::string upper(const std::string& s) {
    return dbf::upper1252(s);
}

// How many recipes name each catalogue entry, keyed as the counters' tables hold them ("platos|1|SOPAS").
std::map<std::string, int> uses(const std::vector<std::vector<std::string>>& recipes) {
    std::map<std::string, int> n;
    for (const auto& r : recipes) {
        if (!r[2].empty()) ++n["platos|" + r[1] + "|" + upper(r[2])];
        if (!r[3].empty()) ++n["platos|6|" + upper(r[3])];
        if (!r[4].empty()) ++n["ingredip|" + upper(r[4])];
        if (r[5] != "0" && !r[5].empty()) ++n["valorac|" + r[5]];
        if (!r[6].empty()) ++n["autores|" + upper(r[6])];
        if (!r[7].empty()) ++n["publica|" + upper(r[7])];
        for (const std::string& d : catalogue::dietEntries(r[8])) ++n["dietas|" + upper(d)];
    }
    return n;
}

// Every counter of the catalogues against the recipes that are left; an empty text when all agree.
std::string countersDisagree(const Read& t) {
    std::map<std::string, int> want =
        uses(t.count("recetas") ? t.at("recetas") : std::vector<std::vector<std::string>>{});
    std::string out;
    for (const char* table : {"platos", "ingredip", "valorac", "autores", "publica", "dietas"}) {
        if (!t.count(table)) continue;
        for (const auto& row : t.at(table)) {
            std::string key = std::string(table);
            for (size_t i = 0; i + 1 < row.size(); ++i) key.append("|").append(upper(row[i]));
            const int counter = std::stoi(row.back());
            if (counter != want[key])
                out += key + " cuenta " + row.back() + " y la usan " + std::to_string(want[key]) + "\n";
        }
    }
    return out;
}

// The recipes left are whole: each with all its cost-sheet lines and menu rows; those gone took theirs.
std::string wholeOrGone(const Read& t) {
    std::set<std::string> left;
    for (const auto& r : t.at("recetas")) left.insert(upper(r[0]));
    auto count = [&](const char* table, const std::string& code) {
        int n = 0;
        if (t.count(table))
            for (const auto& r : t.at(table)) n += upper(r[0]) == code;
        return n;
    };
    std::string out;
    for (const Recipe& r : kRecipes) {
        const bool there = left.count(r.code) > 0;
        int event = 0, week = 0;
        for (const auto& [menu, code] : kEventRows) event += upper(code) == r.code;
        for (const auto& [menu, code] : kWeekRows) week += upper(code) == r.code;
        const int lines = count("escanda", r.code), ev = count("recemenu", r.code),
                  wk = count("remesem", r.code);
        if (there ? (lines != r.lines || ev != event || wk != week) : (lines || ev || wk))
            out += r.code + (there ? " está" : " no está") + " con " + std::to_string(lines) + " líneas, " +
                   std::to_string(ev) + " y " + std::to_string(wk) + " filas de menús\n";
    }
    return out;
}

// The codes left, in record order.
std::vector<std::string> codesLeft(const Read& t) {
    std::vector<std::string> out;
    for (const auto& r : t.at("recetas")) out.push_back(r[0]);
    return out;
}

void fill(const fs::path& folder) {
    dstest::makeTables(folder);
    std::vector<Row> recipes, lines;
    std::vector<std::vector<std::string>> asRead;
    for (const Recipe& r : kRecipes) {
        recipes.push_back({{"RECODIGO", r.code},
                           {"RETITULO", "Receta " + r.code},
                           {"REPLATO", r.plato},
                           {"RETIPO", r.tipo},
                           {"RETIPOCOC", r.cocinado},
                           {"REINGPRI", r.ingpri},
                           {"REVAORDEN", r.vaorden},
                           {"REAUTOR", r.autor},
                           {"REPUBLICA", r.publica},
                           {"REDIETAS", r.dietas},
                           {"RESELECC", std::string(r.selected ? "X" : " ")}});
        std::ostringstream va;
        va << r.vaorden;
        asRead.push_back(
            {r.code, r.plato, r.tipo, r.cocinado, r.ingpri, va.str(), r.autor, r.publica, r.dietas});
        for (int i = 0; i < r.lines; ++i)
            lines.push_back({{"ESRECETA", r.code}, {"ESINGRED", std::string("I").append(std::to_string(i))}});
    }
    dstest::addRows(folder, "RECETAS", recipes);
    dstest::addRows(folder, "ESCANDA", lines);
    std::vector<Row> event, week;
    for (const auto& [menu, code] : kEventRows) event.push_back({{"RMMECODIGO", menu}, {"RMRECODIGO", code}});
    for (const auto& [menu, code] : kWeekRows) week.push_back({{"RSMSCODIGO", menu}, {"RSRECODIGO", code}});
    dstest::addRows(folder, "RECEMENU", event);
    dstest::addRows(folder, "REMESEM", week);
    // Every counter as many as the recipes that name its entry.
    auto n = uses(asRead);
    auto used = [&](const std::string& key) { return static_cast<double>(n[key]); };
    dstest::addRows(folder, "PLATOS",
                    {{{"PLPLATO", std::string("1")},
                      {"PLTIPO", std::string("Sopas")},
                      {"PLRECETAS", used("platos|1|SOPAS")}},
                     {{"PLPLATO", std::string("2")},
                      {"PLTIPO", std::string("Carnes")},
                      {"PLRECETAS", used("platos|2|CARNES")}},
                     {{"PLPLATO", std::string("6")},
                      {"PLTIPO", std::string("Horno")},
                      {"PLRECETAS", used("platos|6|HORNO")}},
                     {{"PLPLATO", std::string("6")},
                      {"PLTIPO", std::string("Plancha")},
                      {"PLRECETAS", used("platos|6|PLANCHA")}}});
    dstest::addRows(folder, "INGREDIP",
                    {{{"IPINGRED", std::string("Tomate")}, {"IPRECETAS", used("ingredip|TOMATE")}},
                     {{"IPINGRED", std::string("Arroz")}, {"IPRECETAS", used("ingredip|ARROZ")}}});
    dstest::addRows(
        folder, "VALORAC",
        {{{"VAORDEN", 1.0}, {"VAVALORAC", std::string("Buena")}, {"VARECETAS", used("valorac|1")}},
         {{"VAORDEN", 2.0}, {"VAVALORAC", std::string("Mala")}, {"VARECETAS", used("valorac|2")}}});
    dstest::addRows(folder, "AUTORES",
                    {{{"AUNOMBRE", std::string("Ana")}, {"AURECETAS", used("autores|ANA")}},
                     {{"AUNOMBRE", std::string("Luis")}, {"AURECETAS", used("autores|LUIS")}}});
    dstest::addRows(folder, "PUBLICA",
                    {{{"PUNOMBRE", std::string("Revista")}, {"PURECETAS", used("publica|REVISTA")}},
                     {{"PUNOMBRE", std::string("Libro")}, {"PURECETAS", used("publica|LIBRO")}}});
    dstest::addRows(folder, "DIETAS",
                    {{{"DIDIETA", std::string("Vegana")}, {"DIRECETAS", used("dietas|VEGANA")}},
                     {{"DIDIETA", std::string("Sin gluten")}, {"DIRECETAS", used("dietas|SIN GLUTEN")}}});
}

class RecipeDeletionUnit : public ::testing::Test {
  protected:
    void SetUp() override {
        datastore::takeRepairReasons();
        fs::create_directories(pristine);
        fill(pristine);
        recipes::detail::deletionBatch = 2;
    }
    void TearDown() override { recipes::detail::deletionBatch = 0; }

    // The program's tables of `folder` opened in `ws` as the screens open them.
    static bool openAll(dbf::Workspace& ws, const fs::path& folder) {
        datastore::SilentFeedback silent;
        datastore::Context c{ws, folder, silent, {}};
        return datastore::openAll(c);
    }
    // A start: what was interrupted first (read back before anything else runs), then the repair it asks
    // for and every table opened.
    Read start(datastore::Recovery& r) {
        datastore::takeRepairReasons();
        r = datastore::finishInterruptedWork(scratch);
        Read read = readBack(scratch);
        for (const std::string& t : r.told) datastore::noteRepairReason(t);
        dstest::Recorder said;
        dbf::Workspace ws;
        datastore::Context c{ws, scratch, said, {}};
        if (r.repair) datastore::detail::runRepair(c);
        EXPECT_TRUE(datastore::openAll(c));
        datastore::closeAll(c);
        return read;
    }
    // What a start makes of the tables after `work` (run in a child process on a fresh copy of them) was
    // stopped at each of `steps`, killed there or failing there.
    struct Stopped {
        Stop how;
        std::string step;
        bool left;  // work files were left behind
        datastore::Recovery recovery;
        Read read;  // the tables read back after the recovery, before the repair
    };
    void atEveryStop(const std::vector<std::string>& steps, const std::function<void()>& work,
                     const std::function<void(const Stopped&)>& check) {
        for (const Stop how : {Stop::Kill, Stop::Fail})
            for (size_t k = 1; k <= steps.size(); ++k) {
                SCOPED_TRACE(std::string(how == Stop::Kill ? "killed" : "failed") + " at step " +
                             std::to_string(k) + " (" + steps[k - 1] + ")");
                dstest::copyFolder(pristine, scratch);
                fs::remove(root / "resultado.txt");
                size_t count = 0;
                dstest::runInChild(
                    work, [&](const std::string&) { return ++count == k; }, how);
                Stopped s{how, steps[k - 1], dstest::workLeft(scratch), {}, {}};
                s.read = start(s.recovery);
                EXPECT_FALSE(s.recovery.stopped);
                EXPECT_EQ(countersDisagree(s.read), "");
                EXPECT_EQ(wholeOrGone(s.read), "");
                if (s.left) {
                    EXPECT_FALSE(s.recovery.told.empty()) << "the start said nothing of the work it found";
                }
                EXPECT_FALSE(dstest::workLeft(scratch));
                check(s);
            }
    }
    // The result of the work in the child: how many it said it deleted and its message.
    std::pair<int, std::string> result() const {
        std::ifstream in(root / "resultado.txt");
        int deleted = -1;
        in >> deleted;
        in.ignore(1);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {deleted, text};
    }

    dstest::TempFolder root{dstest::fastTemp()};
    fs::path pristine = root / "inicial";
    fs::path scratch = root / "datos";
};

const std::vector<std::string> kSelectedInRecordOrder = {"R1", "R3", "R4", "R6", "R7"};
const std::vector<std::string> kAll = {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8"};

// The codes left when the first `gone` selected recipes (record order) are deleted.
std::vector<std::string> leftAfter(size_t gone) {
    std::set<std::string> deleted(kSelectedInRecordOrder.begin(), kSelectedInRecordOrder.begin() + gone);
    std::vector<std::string> out;
    for (const std::string& c : kAll)
        if (!deleted.count(c)) out.push_back(c);
    return out;
}

}  // namespace

// Before anything: the fixture's counters agree with its recipes, and a whole deletion leaves them so.
TEST_F(RecipeDeletionUnit, TheWholeDeletionLowersEveryCounterByTheRecipesItTakes) {
    const Read before = readBack(pristine);
    EXPECT_EQ(countersDisagree(before), "");
    EXPECT_EQ(wholeOrGone(before), "");
    dstest::copyFolder(pristine, scratch);
    {
        dbf::Workspace ws;
        ASSERT_TRUE(openAll(ws, scratch));
        const recipes::BulkDeletion r = recipes::deleteSelected(ws);
        EXPECT_EQ(r.deleted, 5);
        EXPECT_EQ(r.selected, 5);
        EXPECT_EQ(r.error, "");
        ws.closeAll();
    }
    const Read after = readBack(scratch);
    EXPECT_EQ(codesLeft(after), leftAfter(5));
    EXPECT_EQ(countersDisagree(after), "");
    EXPECT_EQ(wholeOrGone(after), "");
    EXPECT_FALSE(dstest::workLeft(scratch));
}

// Every step of a deletion of five selected recipes in batches of two (each batch's record, each row
// changed, each table committed, the packs), killed there or failing there, then a start: the selected
// recipes are deleted in record order up to a batch, each gone with its lines, menu rows and uses or there
// with all of them, and a failure said exactly how many it deleted.
TEST_F(RecipeDeletionUnit, KilledOrFailingAtEveryStepEachRecipeIsWholeOrGoneWithAllItHad) {
    auto work = [&] {
        dbf::Workspace ws;
        if (!openAll(ws, scratch)) _exit(6);
        const recipes::BulkDeletion r = recipes::deleteSelected(ws);
        std::ofstream out(root / "resultado.txt", std::ios::trunc);
        out << r.deleted << "\n" << r.error;
        out.close();
        ws.closeAll();
    };
    dstest::copyFolder(pristine, scratch);
    const std::vector<std::string> steps = dstest::runInChild(work);
    ASSERT_EQ(result().first, 5);
    // three batches, each with its record and its commits; the two packs at the end
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "registro"), 3);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "guardar:recetas.dbf"), 3);
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& s) { return s.starts_with("pack:"); }),
              8);

    std::map<size_t, int> outcomes;  // how many were deleted, how often
    atEveryStop(steps, work, [&](const Stopped& s) {
        const std::vector<std::string> codes = codesLeft(s.read);
        size_t gone = 0;
        while (gone <= kSelectedInRecordOrder.size() && codes != leftAfter(gone)) ++gone;
        ASSERT_LE(gone, kSelectedInRecordOrder.size()) << "not the first selected recipes deleted";
        EXPECT_TRUE(gone % 2 == 0 || gone == 5) << gone << " deleted: not a whole batch";
        ++outcomes[gone];
        if (s.how == Stop::Fail) {
            const auto [deleted, text] = result();
            EXPECT_EQ(deleted, static_cast<int>(gone)) << text;
            if (gone < 5 && !s.step.starts_with("pack:")) {
                EXPECT_NE(
                    text.find("se han borrado " + std::to_string(gone) + " de las 5 recetas seleccionadas"),
                    std::string::npos)
                    << text;
                EXPECT_NE(text.find("fallo provocado"), std::string::npos) << text;
            }
        }
    });
    // stopped before the first batch, after one, after two, and never stopped
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[2], 0);
    EXPECT_GT(outcomes[4], 0);
    EXPECT_GT(outcomes[5], 0);
}

// "Cancelar" between two batches: the batches done are deleted with all they had, the others are whole
// and still selected, and the message says how many of how many.
TEST_F(RecipeDeletionUnit, AStopBetweenBatchesSaysExactlyWhatWasDeleted) {
    dstest::copyFolder(pristine, scratch);
    {
        dbf::Workspace ws;
        ASSERT_TRUE(openAll(ws, scratch));
        int asked = 0;
        const recipes::BulkDeletion r = recipes::deleteSelected(ws, {}, [&] { return ++asked == 2; });
        EXPECT_EQ(asked, 2);
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.deleted, 4);
        EXPECT_EQ(
            r.error,
            "Se ha detenido el borrado: se han borrado 4 de las 5 recetas seleccionadas, con sus líneas de "
            "escandallo, sus contadores de uso y sus filas de menús. La otra receta sigue seleccionada y "
            "como estaba.");
        ws.closeAll();
    }
    const Read read = readBack(scratch);
    EXPECT_EQ(codesLeft(read), leftAfter(4));
    EXPECT_EQ(countersDisagree(read), "");
    EXPECT_EQ(wholeOrGone(read), "");
    for (const auto& r : read.at("recetas")) {
        if (r[0] == "R7") {
            EXPECT_EQ(r[9], "X");
        }
    }
    EXPECT_FALSE(dstest::workLeft(scratch));
}

// The deletion of one recipe is the same unit: killed or failing at any step, R3 is there with its three
// lines, its event-menu row and its uses, or gone with all of them.
TEST_F(RecipeDeletionUnit, ASingleRecipeKilledOrFailingAtEveryStepIsWholeOrGone) {
    auto work = [&] {
        dbf::Workspace ws;
        if (!openAll(ws, scratch)) _exit(6);
        dbf::WorkArea& re = *ws.find("RE");
        re.setOrder("RE02");
        if (!re.seek(dbf::Value(std::string("R3")))) _exit(7);
        try {
            recipes::RecipeDeletion(ws).run();
        } catch (const recipes::DeletionError& e) {
            std::ofstream(root / "resultado.txt") << "0\n" << e.what();
        }
        ws.closeAll();
    };
    dstest::copyFolder(pristine, scratch);
    const std::vector<std::string> steps = dstest::runInChild(work);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "registro"), 1);
    size_t sawGone = 0, sawWhole = 0;
    atEveryStop(steps, work, [&](const Stopped& s) {
        const auto codes = codesLeft(s.read);
        const bool gone = std::find(codes.begin(), codes.end(), "R3") == codes.end();
        (gone ? sawGone : sawWhole)++;
        EXPECT_EQ(codes.size(), gone ? 7u : 8u);
        if (s.how == Stop::Fail && !gone) {
            const auto [deleted, text] = result();
            EXPECT_NE(text.find("La receta sigue como estaba"), std::string::npos) << text;
        }
    });
    EXPECT_GT(sawGone, 0u);
    EXPECT_GT(sawWhole, 0u);
}

// Two selected recipes of one code (R1, and r1 added last) fall in different batches: the menu rows of
// that code go with the first, and the batch of the second, failing and undone, does not bring them back.
TEST_F(RecipeDeletionUnit, AFailedBatchNeverBringsBackRowsAnEarlierBatchDeleted) {
    dstest::copyFolder(pristine, scratch);
    dstest::addRows(scratch, "RECETAS",
                    {{{"RECODIGO", std::string("r1")},
                      {"RETITULO", std::string("Receta r1")},
                      {"RESELECC", std::string("X")}}});
    int commits = 0;
    datastore::detail::workStep = [&](const std::string& step) {
        // the third batch (R7 and r1) fails as it commits its last table, its rows already changed
        if (step == "guardar:recetas.dbf" && ++commits == 3)
            throw dbf::Error(dbf::ErrorCode::Io, "fallo provocado");
    };
    recipes::BulkDeletion r;
    {
        dbf::Workspace ws;
        ASSERT_TRUE(openAll(ws, scratch));
        r = recipes::deleteSelected(ws);
        ws.closeAll();
    }
    datastore::detail::workStep = nullptr;
    EXPECT_EQ(commits, 3);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.deleted, 4);
    EXPECT_NE(r.error.find("se han borrado 4 de las 6 recetas seleccionadas"), std::string::npos) << r.error;
    EXPECT_FALSE(dstest::workLeft(scratch));
    const Read read = readBack(scratch);
    EXPECT_EQ(codesLeft(read), (std::vector<std::string>{"R2", "R5", "R7", "R8", "r1"}));
    for (const char* menu : {"recemenu", "remesem"})
        for (const auto& row : read.at(menu)) EXPECT_NE(upper(row[0]), "R1") << menu;
    EXPECT_EQ(countersDisagree(read), "");
}
