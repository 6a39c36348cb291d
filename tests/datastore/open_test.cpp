// Opening the tables: one, without index, all nineteen; the two messages; repairs of a missing or
// damaged index; files of any letter case; tables held by another process.
#include "dbf/error.h"
#include "dbf/support.h"
#include "support.h"

using namespace dstest;
const std::string kNotFound(datastore::kNotFound);
const std::string kOpenError(datastore::kOpenError);

namespace {

class OpenTest : public StoreTest {
  protected:
    void SetUp() override { makeTables(dir.path()); }
};

}  // namespace

TEST_F(OpenTest, OpenAllOpensTheNineteenTablesUnderTheirAliasesWithTheirFirstTag) {
    auto c = context();
    ASSERT_TRUE(datastore::openAll(c));
    EXPECT_EQ(ws.size(), 19u);
    for (const std::string& name : schema::openAllOrder()) {
        const auto* t = schema::find(name);
        dbf::WorkArea* a = ws.find(t->alias);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->hasIndex()) << name;
        EXPECT_EQ(a->order(), 1u) << name;
    }
    EXPECT_EQ(ws.current().alias(), "AC");  // the last one opened is current
    EXPECT_EQ(ws.find("MD"), nullptr);      // the exchange scratch table is not among them
    EXPECT_TRUE(said.said.empty());
}

TEST_F(OpenTest, OpenWithoutIndexTakesTheTableNameAsAliasWhenNoneIsGiven) {
    auto c = context();
    ASSERT_TRUE(datastore::openNoIndex(c, "RECETAS"));
    ASSERT_NE(ws.find("RECETAS"), nullptr);
    EXPECT_FALSE(ws.find("RECETAS")->hasIndex());
    EXPECT_EQ(ws.current().alias(), "RECETAS");
    ASSERT_TRUE(datastore::openNoIndex(c, "intermed", "MD"));
    EXPECT_EQ(ws.current().alias(), "MD");
}

TEST_F(OpenTest, FilesAreFoundWhateverTheirLetterCase) {
    for (const char* name : {"recetas.dbf", "recetas.cdx", "recetas.fpt", "dietas.cdx"}) {
        std::string upper = name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        fs::rename(file(name), file(upper));
    }
    auto c = context();
    EXPECT_TRUE(datastore::openAll(c));
    EXPECT_TRUE(said.said.empty());
    EXPECT_FALSE(fs::exists(file("recetas.dbf")));  // nothing re-created beside them
}

TEST_F(OpenTest, MissingTableWithItsIndexPresentSaysNotFoundAfterSixteenAndClosesAll) {
    fs::remove(file("dietas.dbf"));
    size_t openWhenTold = 0;
    said.onStop = [&] { openWhenTold = ws.size(); };
    int repairs = 0;
    repair = [&] { ++repairs; };
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kNotFound}}));
    EXPECT_EQ(openWhenTold, 16u);
    EXPECT_EQ(ws.size(), 0u);
    EXPECT_EQ(repairs, 0);
    // The next command starts with nothing open.
    EXPECT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
}

TEST_F(OpenTest, MissingTableAndIndexAreRecreatedAndTheOpeningGoesOn) {
    fs::remove(file("dietas.dbf"));
    fs::remove(file("dietas.cdx"));
    auto c = context();
    ASSERT_TRUE(datastore::openAll(c));
    EXPECT_EQ(ws.size(), 19u);
    EXPECT_TRUE(fs::exists(file("dietas.dbf")));
    EXPECT_TRUE(fs::exists(file("dietas.cdx")));
    // The re-creation told once that the table was missing; the rebuild ended well.
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kNotFound},
                                            {'I', "La regeneración de índices se realizó correctamente."}}));
}

TEST_F(OpenTest, RepairInTheMiddleStartsTheSequenceAgainAndRunsOnce) {
    // The repair closes every table as the real one does; the sequence must open all nineteen again.
    fs::remove(file("platos.cdx"));
    int repairs = 0;
    repair = [&] {
        ++repairs;
        EXPECT_EQ(ws.size(), 2u);  // AUTORES and PUBLICA were open
        ws.closeAll();
        makeTables(dir.path());
    };
    auto c = context();
    ASSERT_TRUE(datastore::openAll(c));
    EXPECT_EQ(repairs, 1);
    EXPECT_EQ(ws.size(), 19u);
    EXPECT_TRUE(said.said.empty());
}

TEST_F(OpenTest, IndexStillMissingAfterTheRepairIsToldAndNotRepairedAgain) {
    fs::remove(file("valorac.cdx"));
    int repairs = 0;
    repair = [&] { ++repairs; };  // repairs nothing
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(repairs, 1);
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kNotFound}}));
    EXPECT_EQ(ws.size(), 0u);

    said.said.clear();
    EXPECT_FALSE(datastore::openTable(c, "VALORAC", "VA"));
    EXPECT_EQ(repairs, 2);
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kNotFound}}));
}

TEST_F(OpenTest, DamagedIndexIsRepairedLikeAMissingOne) {
    addRows(dir.path(), "AUTORES",
            {{{"AUNOMBRE", std::string("Arguiñano")}}, {{"AUNOMBRE", std::string("Ferran")}}});
    std::string cdx = readFile(file("autores.cdx"));
    std::fill(cdx.begin() + 512, cdx.end(), '\xA5');
    writeFile(file("autores.cdx"), cdx);
    auto c = context();
    ASSERT_TRUE(datastore::openTable(c, "AUTORES", "AU"));
    dbf::WorkArea& au = *ws.find("AU");
    EXPECT_EQ(au.keyCount(), 2u);
    EXPECT_TRUE(au.seek(std::string("FERRAN")));
    EXPECT_EQ(said.texts('I'),
              std::vector<std::string>{"La regeneración de índices se realizó correctamente."});
}

TEST_F(OpenTest, DamagedIndexThatTheRepairCannotMendGivesTheSecondMessage) {
    writeFile(file("menus.cdx"), std::string(1024, 'x'));
    int repairs = 0;
    repair = [&] { ++repairs; };
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(repairs, 1);
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kOpenError}}));
    EXPECT_EQ(ws.size(), 0u);
}

TEST_F(OpenTest, DamagedTableGivesTheSecondMessageWithoutRepairAndLeavesTheOthersUsable) {
    std::string dbfBytes = readFile(file("platos.dbf"));
    dbfBytes[8] = '\x01';  // header length smaller than the field list
    dbfBytes[9] = '\x00';
    writeFile(file("platos.dbf"), dbfBytes);
    int repairs = 0;
    repair = [&] { ++repairs; };
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(repairs, 0);
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kOpenError}}));
    EXPECT_EQ(ws.size(), 0u);
    EXPECT_EQ(readFile(file("platos.dbf")), dbfBytes);
    EXPECT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
    EXPECT_TRUE(datastore::openTable(c, "VALORAC", "VA"));
}

TEST_F(OpenTest, TableHeldByAnotherProcessGivesTheSecondMessage) {
    OtherProcessLock lock(file("escanda.dbf"));
    ASSERT_TRUE(lock.locked());
    int repairs = 0;
    repair = [&] { ++repairs; };
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kOpenError}}));
    EXPECT_EQ(ws.size(), 0u);
    EXPECT_EQ(repairs, 0);
    said.said.clear();
    EXPECT_FALSE(datastore::openNoIndex(c, "ESCANDA", "ES"));
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kOpenError}}));
}

TEST_F(OpenTest, OpenWithoutIndexOfAMissingTableSaysNotFound) {
    fs::remove(file("menus.dbf"));
    auto c = context();
    ASSERT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
    EXPECT_FALSE(datastore::openNoIndex(c, "MENUS", "ME"));
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', kNotFound}}));
    EXPECT_EQ(ws.size(), 0u);
}

// The start-up's opening: the second opening failing ends it as the first does.
TEST(OpenAllAndLoad, EitherFailedOpeningEndsWithoutLoading) {
    TempFolder dir;
    makeTables(dir.path());
    for (int failingOpening : {0, 1, 2}) {
        SCOPED_TRACE(failingOpening);
        // An index that reads as damaged from its n-th opening on (0: never).
        int opens = 0;
        dbf::IndexFactory factory = dbf::IndexFactory::standard();
        dbf::IndexFactory flaky = factory;
        flaky.open = [&](const fs::path& p, const dbf::TagKindOf& kind) {
            if (p.filename() == "accion.cdx" && ++opens >= failingOpening && failingOpening > 0)
                throw dbf::Error(dbf::ErrorCode::Corrupt, "dañado");
            return factory.open(p, kind);
        };
        dbf::Workspace ws(flaky);
        Recorder said;
        int repairs = 0;
        datastore::Context c{ws, dir.path(), said, [&] { ++repairs; }};  // the repair mends nothing
        int loads = 0;
        const bool ok = datastore::openAllAndLoad(c, [&] {
            ++loads;
            EXPECT_EQ(ws.size(), 19u);
        });
        EXPECT_EQ(ok, failingOpening == 0);
        EXPECT_EQ(loads, failingOpening == 0 ? 1 : 0);
        EXPECT_EQ(ws.size(), 0u);
        EXPECT_EQ(repairs, failingOpening == 0 ? 0 : 1);
        const std::vector<Said> told =
            failingOpening == 0 ? std::vector<Said>{} : std::vector<Said>{{'S', kOpenError}};
        EXPECT_EQ(said.said, told);
    }
}

namespace {

// Builds the index of a table with these tags instead of the schema's.
void indexWith(const fs::path& folder, const std::string& table, const std::vector<dbf::TagDef>& tags) {
    dbf::Workspace ws;
    auto& a = ws.open(folder / (table + ".dbf"), "T", false);
    a.createIndex(tags);
}

}  // namespace

TEST_F(OpenTest, AnIndexWhoseTagsAreNotTheTablesIsRepaired) {
    addRows(dir.path(), "AUTORES",
            {{{"AUNOMBRE", std::string("Ferran")}, {"AUPAIS", std::string("Italia")}},
             {{"AUNOMBRE", std::string("Arguiñano")}, {"AUPAIS", std::string("España")}}});
    const struct {
        const char* what;
        std::vector<dbf::TagDef> tags;
    } cases[] = {
        {"a tag missing", {{"nombre", "UPPER(AuNombre)", ""}, {"pais", "UPPER(AuPais)", ""}}},
        {"another key", {{"nombre", "UPPER(AuNombre)", ""}, {"pais", "AuPais", ""}, {"url", "UPPER(AuURL)", ""}}},
        {"a FOR condition",
         {{"nombre", "UPPER(AuNombre)", ""}, {"pais", "UPPER(AuPais)", "AuRecetas = 0"}, {"url", "UPPER(AuURL)", ""}}},
        {"another name", {{"nombre", "UPPER(AuNombre)", ""}, {"pa", "UPPER(AuPais)", ""}, {"url", "UPPER(AuURL)", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        said.said.clear();
        indexWith(dir.path(), "autores", c.tags);
        auto ctx = context();
        ASSERT_TRUE(datastore::openTable(ctx, "AUTORES", "AU"));
        dbf::WorkArea& au = *ws.find("AU");
        ASSERT_EQ(au.orderCount(), 3u);
        EXPECT_EQ(au.orderSpec(2).keyExpr, "UPPER(AuPais)");
        au.setOrder(2u);  // the tab the screen shows
        au.goTop();
        EXPECT_EQ(au.getString("AUPAIS").substr(0, 4), "Espa");
        EXPECT_EQ(said.texts('I'),
                  std::vector<std::string>{"La regeneración de índices se realizó correctamente."});
        ws.closeAll();
    }
    // The schema's own expressions with other letter case and blanks are the same tags.
    said.said.clear();
    indexWith(dir.path(), "autores",
              {{"NOMBRE", "upper( aunombre )", ""}, {"Pais", "UPPER(AUPAIS)", ""}, {"url", "Upper(AuUrl)", ""}});
    auto ctx = context();
    ASSERT_TRUE(datastore::openTable(ctx, "AUTORES", "AU"));
    EXPECT_TRUE(said.said.empty());
}

// Another xBase program (python3-dbf) changes titles and codes in place and appends a recipe, and never
// touches the index: the next opening finds it out of step and rebuilds it.
TEST_F(OpenTest, ATableChangedByAnotherProgramAfterOurLastWriteIsFoundAndItsIndexRebuilt) {
    const char* python = "/usr/bin/python3";
    if (!fs::exists(python) || testsupport::run({python, "-c", "import dbf"}).status != 0)
        GTEST_SKIP() << "python3-dbf is not installed";
    std::vector<Row> recipes;
    for (int i = 0; i < 300; ++i) {
        char code[8], title[32];
        std::snprintf(code, sizeof code, "R%04d", i);
        std::snprintf(title, sizeof title, "Receta %04d", i);
        recipes.push_back({{"RECODIGO", std::string(code)}, {"RETITULO", std::string(title)},
                           {"REPLATO", std::string("2")}, {"REEPOCA", 1111.0}, {"REDIFICU", 2.0},
                           {"RECALORI", 2.0}, {"REINCORP", 1.0}});
    }
    addRows(dir.path(), "RECETAS", recipes);
    {
        auto c = context();
        ASSERT_TRUE(datastore::openTable(c, "RECETAS", "RE"));  // in step: opens as it is
        ws.closeAll();
    }
    const std::string script = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
with t[5] as r:
    r.retitulo = 'Albondigas'
    r.recodigo = 'NUEVO1'
with t[6] as r:
    r.retitulo = 'Zarzuela'
t.append({'recodigo': 'NUEVO2', 'retitulo': 'Berenjenas', 'replato': '2', 'reepoca': 1111, 'redificu': 2,
          'recalori': 2, 'reincorp': 1})
t.close()
)";
    const auto r = testsupport::run({python, "-c", script, file("recetas.dbf").string()});
    ASSERT_EQ(r.status, 0) << r.out;

    auto c = context();
    ASSERT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
    EXPECT_EQ(said.texts('I'), std::vector<std::string>{"La regeneración de índices se realizó correctamente."});
    dbf::WorkArea& re = *ws.find("RE");
    EXPECT_EQ(re.keyCount(), 301u);
    re.goTop();
    EXPECT_EQ(re.getString("RETITULO").substr(0, 10), "Albondigas");
    re.skip();
    EXPECT_EQ(re.getString("RETITULO").substr(0, 10), "Berenjenas");
    EXPECT_EQ(re.keyNo(), 2u);
    uint32_t rows = 0;
    for (re.goTop(); !re.eof(); re.skip()) ++rows;
    EXPECT_EQ(rows, 301u);
    re.goBottom();
    EXPECT_EQ(re.getString("RETITULO").substr(0, 8), "Zarzuela");
    re.setOrder(2u);
    EXPECT_TRUE(re.seek(std::string("NUEVO1")));
    EXPECT_FALSE(re.seek(std::string("R0005")));
}
