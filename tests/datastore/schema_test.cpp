// The table definitions, created through the engine, and the orders the screens rely on.
#include "datastore/schema.h"

#include <gtest/gtest.h>
#include <QProcess>

#include <map>

#include "dbf/error.h"
#include "dbf/workarea.h"

namespace {

// Fixture whose tables are created once per suite in a shared temporary folder; each test opens
// them through its own workspace and empties what it wrote, so later tests find them empty.
class SchemaTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id in the folder name keeps concurrent runs of this suite apart, and
        // remove_all clears anything an earlier run with the same id left.
        dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                         ("cocoval-schema-" + std::to_string(getpid())));
        std::filesystem::remove_all(*dir_);
        std::filesystem::create_directories(*dir_);
        dbf::Workspace ws;
        for (const auto& t : schema::tables()) {
            const auto path = *dir_ / t.fileName(".dbf");
            dbf::createTable(path, t.fields);
            // Opened without its index because the index file does not exist yet; createIndex
            // makes it from the schema's tags.
            auto& a = ws.open(path, t.alias, false);
            if (t.hasIndex()) a.createIndex(t.tags);
            // Closing after each table leaves no area open, so the next table can be opened under
            // its own alias.
            ws.closeAll();
        }
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*dir_);
        delete dir_;
    }
    dbf::WorkArea& open(const std::string& name) {
        const auto* t = schema::find(name);
        // Opens with the index only for tables that have one, as the data store does; INTERMED has
        // none.
        return ws.open(*dir_ / t->fileName(".dbf"), t->alias, t->hasIndex());
    }
    // Cuts trailing spaces only; an all-space string becomes empty because npos + 1 wraps to 0.
    static std::string trim(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

    static std::filesystem::path* dir_;
    dbf::Workspace ws;
};
std::filesystem::path* SchemaTest::dir_ = nullptr;

}  // namespace

TEST_F(SchemaTest, TwentyTablesInRecreationOrderWithTheirStructures) {
    // at() throws for a schema table missing from this map, so a new table must be listed here.
    const std::map<std::string, size_t> fieldCounts = {
        {"ALIMENTO", 22}, {"AUTORES", 9},  {"ESCANDA", 14}, {"GRUPOS", 2},   {"INGREDIP", 2},
        {"TEMPESC", 18},  {"INTERMED", 1}, {"PLATOS", 3},   {"FRANCESA", 8}, {"PROVEED", 11},
        {"PUBLICA", 18},  {"RECETAS", 43}, {"VALORAC", 3},  {"MENUS", 4},    {"RECEMENU", 3},
        {"MENUSEM", 4},   {"REMESEM", 7},  {"DIETAS", 2},   {"UBICACI", 2},  {"ACCION", 2}};
    const auto& all = schema::tables();
    ASSERT_EQ(all.size(), 20u);
    EXPECT_EQ(all.front().name, "ALIMENTO");
    EXPECT_EQ(all[6].name, "INTERMED");
    EXPECT_EQ(all.back().name, "ACCION");
    for (const auto& t : all) {
        EXPECT_EQ(t.fields.size(), fieldCounts.at(t.name)) << t.name;
        EXPECT_EQ(t.hasIndex(), t.name != "INTERMED") << t.name;
        EXPECT_EQ(t.hasMemo(), t.name == "RECETAS") << t.name;
        for (const auto& f : t.fields) EXPECT_NO_THROW(dbf::validateFieldDef(f)) << t.name << "." << f.name;
    }
    // find also accepts a lower-case name.
    EXPECT_EQ(schema::find("ingredip")->tempStem, "ig");
    EXPECT_EQ(schema::find("INTERMED")->alias, "MD");
    EXPECT_EQ(schema::find("RECETAS")->tags[10].forExpr, "ReSelecc == \"X\"");
    EXPECT_EQ(schema::find("RECETAS")->tags[0].keyExpr, "UPPER(ReTitulo)");
    EXPECT_EQ(schema::find("NADA"), nullptr);
    // One table fewer than tables(), and each listed name must resolve through find.
    ASSERT_EQ(schema::openAllOrder().size(), 19u);
    for (const auto& name : schema::openAllOrder()) EXPECT_NE(schema::find(name), nullptr) << name;

    // Every table opens as the data store opens it, with its structure and tags in order.
    for (const auto& name : schema::openAllOrder()) {
        auto& a = open(name);
        const auto* t = schema::find(name);
        EXPECT_EQ(a.structure(), t->fields) << name;
        ASSERT_EQ(a.orderCount(), t->tags.size()) << name;
        for (size_t i = 0; i < t->tags.size(); ++i)
            EXPECT_EQ(a.orderSpec(static_cast<unsigned>(i + 1)).keyExpr, t->tags[i].keyExpr) << name;
        EXPECT_EQ(a.order(), 1u);
    }
    // The loop never closes an area, so the workspace holds all 19 opened tables.
    EXPECT_EQ(ws.size(), 19u);
    EXPECT_TRUE(std::filesystem::exists(*dir_ / "recetas.fpt"));
    EXPECT_FALSE(std::filesystem::exists(*dir_ / "intermed.cdx"));
    EXPECT_EQ(ws.find("RE")->orderSpec(5).keyLength, 90);
    EXPECT_EQ(ws.find("FR")->orderSpec(1).keyLength, 40);
    EXPECT_EQ(ws.find("VA")->orderSpec(1).keyLength, 8);
}

TEST_F(SchemaTest, EveryIndexFilePassesTheStrictChecker) {
    // COCOVAL_FORMAT_TOOLS is a build-time path; without the script or python3 the test is
    // skipped, not failed.
    const auto checker = std::filesystem::path(COCOVAL_FORMAT_TOOLS) / "cdxcheck.py";
    if (!std::filesystem::exists(checker) || !std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "cdxcheck.py not found";
    for (const auto& t : schema::tables()) {
        if (!t.hasIndex()) continue;
        QProcess p;
        // The tables hold no records here, hence a record count of 0.
        p.start("/usr/bin/python3", {QString::fromStdString(checker.string()),
                                     QString::fromStdString((*dir_ / t.fileName(".cdx")).string()),
                                     "--reccount", "0", "--bin:VA01"});
        // A checker still running after 30 seconds fails that table and stops the test.
        ASSERT_TRUE(p.waitForFinished(30000)) << t.name;
        EXPECT_EQ(p.exitCode(), 0) << t.name << ": " << p.readAllStandardOutput().toStdString();
    }
}

TEST_F(SchemaTest, SelectionOrderHoldsOnlySelectedRecipesAtOnce) {
    auto& re = open("RECETAS");
    for (const char* title : {"Tortilla", "Gazpacho", "Pisto"}) {
        re.appendBlank();
        re.put("RETITULO", std::string(title));
        re.put("RESELECC", std::string(title[0] == 'P' ? " " : "X"));
    }
    // Order 11 is tags[10], filtered on ReSelecc == "X": Tortilla and Gazpacho qualify, Pisto
    // (marked " ") does not.
    re.setOrder(11);
    EXPECT_EQ(re.keyCount(), 2u);
    re.goTop();
    EXPECT_EQ(trim(re.getString("RETITULO")), "Gazpacho");
    // Clearing the mark on the current record drops it from the filtered order at once, leaving
    // only Tortilla.
    re.put("RESELECC", std::string(" "));
    EXPECT_EQ(re.keyCount(), 1u);
    re.goTop();
    EXPECT_EQ(trim(re.getString("RETITULO")), "Tortilla");
    // Emptying the table keeps the shared RECETAS file empty for the next test.
    re.zap();
}

TEST_F(SchemaTest, RatingOrderSortsTwoDigitPositionsThenTitleAsStored) {
    auto& re = open("RECETAS");
    const std::pair<double, const char*> rows[] = {{10, "Arroz"}, {5, "sopa"}, {5, "Tarta"}, {0, "Flan"}};
    for (const auto& [orden, title] : rows) {
        re.appendBlank();
        re.put("REVAORDEN", orden);
        re.put("RETITULO", std::string(title));
    }
    // With 0, 5, 5, 10 the result puts 10 last, so the position is not compared as left-aligned
    // text; ties fall to the title.
    re.setOrder(9);
    std::vector<std::string> got;
    for (re.goTop(); !re.eof(); re.skip()) got.push_back(trim(re.getString("RETITULO")));
    EXPECT_EQ(got, (std::vector<std::string>{"Flan", "Tarta", "sopa", "Arroz"}));  // "T" < "s" as stored
    re.zap();
}

TEST_F(SchemaTest, ClassificationTreeSortsLevelNumbersAsRightAlignedText) {
    auto& fr = open("FRANCESA");
    const double nodes[][2] = {{10, 0}, {2, 0}, {2, 10}, {2, 3}};
    for (const auto& n : nodes) {
        fr.appendBlank();
        fr.put("FRN1", n[0]);
        fr.put("FRN2", n[1]);
        fr.put("FRTIPO", std::string("nodo"));
    }
    std::vector<std::pair<double, double>> got;
    // Read in the order the table opens with: 2 before 10 matches right-aligned numbers, where "
    // 2" sorts before "10".
    for (fr.goTop(); !fr.eof(); fr.skip()) got.push_back({fr.getNumber("FRN1"), fr.getNumber("FRN2")});
    EXPECT_EQ(got, (std::vector<std::pair<double, double>>{{2, 0}, {2, 3}, {2, 10}, {10, 0}}));
    fr.zap();
}

TEST_F(SchemaTest, CookingTypeRowIsInOrdersOneSevenAndEightOnly) {
    auto& pl = open("PLATOS");
    pl.appendBlank();
    pl.put("PLPLATO", std::string("6"));
    pl.put("PLTIPO", std::string("Al horno"));
    // Only orders 1, 7 and 8 must count the row; every other order must exclude it.
    for (unsigned order = 1; order <= 8; ++order) {
        pl.setOrder(order);
        EXPECT_EQ(pl.keyCount(), (order == 1 || order == 7 || order == 8) ? 1u : 0u) << order;
    }
    pl.setOrder(1);
    // The key of order 1 joins the code with the upper-cased type, so "6" and "Al horno" are
    // sought as "6AL HORNO".
    EXPECT_TRUE(pl.seek(std::string("6AL HORNO")));
    pl.zap();
}
