// Opening the tables: one, without index, all nineteen; what a failed open says (the file, the reason in
// words and what to do, once); repairs of a missing or damaged index; files of any letter case; tables
// held by another process.
#include <sys/stat.h>

#include <map>
#include <memory>

#include "dbf/error.h"
#include "dbf/support.h"
#include "support.h"

using namespace dstest;
// The sentence that closes a repair's message when the index rebuild went well; tests below expect
// it after a "\r\n", behind whatever the repair has to report first.
const std::string kSuccess = "La regeneración de índices se realizó correctamente.";

namespace {

// Each test starts from a folder where makeTables has made every table, so a test spoils only the
// file it is about and every other open must succeed.
class OpenTest : public StoreTest {
  protected:
    void SetUp() override { makeTables(dir.path()); }
};

}  // namespace

// openAll walks schema::openAllOrder(), and each table must end up open under its schema alias,
// with its index and with tag 1 as the order.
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
    // A clean open reports nothing: any message here would mean something was repaired or failed.
    EXPECT_TRUE(said.said.empty());
}

TEST_F(OpenTest, OpenWithoutIndexTakesTheTableNameAsAliasWhenNoneIsGiven) {
    auto c = context();
    // With no alias given, the table's own name is the alias, and the area just opened becomes the
    // current one.
    ASSERT_TRUE(datastore::openNoIndex(c, "RECETAS"));
    ASSERT_NE(ws.find("RECETAS"), nullptr);
    EXPECT_FALSE(ws.find("RECETAS")->hasIndex());
    EXPECT_EQ(ws.current().alias(), "RECETAS");
    // A second openNoIndex in the same workspace makes its own area current, so current() follows
    // the last open, not the first.
    ASSERT_TRUE(datastore::openNoIndex(c, "intermed", "MD"));
    EXPECT_EQ(ws.current().alias(), "MD");
}

// Four files go to upper case, dietas.cdx among them while dietas.dbf stays lower case, so one
// table has its two files in different cases.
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

// The index is present but the table is not: a missing table is not something the repair mends, so
// openAll stops with the not-found message and the repair callback is never called.
TEST_F(OpenTest, MissingTableWithItsIndexPresentSaysNotFoundAfterSixteenAndClosesAll) {
    fs::remove(file("dietas.dbf"));
    size_t openWhenTold = 0;
    // onStop runs as the 'S' message is given, so openWhenTold records how many tables were open
    // at that moment: the 16 before the diets in the opening order.
    said.onStop = [&] { openWhenTold = ws.size(); };
    int repairs = 0;
    repair = [&] { ++repairs; };
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', datastore::notFoundText(file("dietas.dbf"))}}));
    EXPECT_EQ(said.texts('S')[0],
              "No se ha encontrado un archivo de datos: " + file("dietas.dbf").string() +
                  ".\r\nPor favor revise la configuración y reindexe los ficheros del programa.");
    EXPECT_EQ(openWhenTold, 16u);
    // Everything opened before the failure is closed again, whatever was already open when the
    // failure came.
    EXPECT_EQ(ws.size(), 0u);
    EXPECT_EQ(repairs, 0);
    // The next command starts with nothing open.
    EXPECT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
}

// With both files gone the table is made again, empty, its index is built, and the sequence
// carries on to all nineteen; the two events share one message instead of two.
TEST_F(OpenTest, MissingTableAndIndexAreRecreatedAndTheOpeningGoesOn) {
    fs::remove(file("dietas.dbf"));
    fs::remove(file("dietas.cdx"));
    auto c = context();
    ASSERT_TRUE(datastore::openAll(c));
    EXPECT_EQ(ws.size(), 19u);
    EXPECT_TRUE(fs::exists(file("dietas.dbf")));
    EXPECT_TRUE(fs::exists(file("dietas.cdx")));
    // One message at the end: what was created, and how the rebuild went.
    EXPECT_EQ(
        said.said,
        (std::vector<Said>{
            {'I', "No se encontraba el fichero de datos dietas.dbf y se ha creado vacío.\r\n" + kSuccess}}));
}

// platos.cdx is missing, so the repair is asked for when the third table is reached; because the
// repair closes every area, openAll must go back to the first table rather than carry on from
// where it was.
TEST_F(OpenTest, RepairInTheMiddleStartsTheSequenceAgainAndRunsOnce) {
    // The repair closes every table as the real one does; the sequence must open all nineteen again.
    fs::remove(file("platos.cdx"));
    int repairs = 0;
    repair = [&] {
        ++repairs;
        EXPECT_EQ(ws.size(), 2u);  // AUTORES and PUBLICA were open
        ws.closeAll();
        // Makes the missing index again, so the second pass finds every file and needs no further
        // repair.
        makeTables(dir.path());
    };
    auto c = context();
    ASSERT_TRUE(datastore::openAll(c));
    // A second pass that finds everything in place does not call the repair again.
    EXPECT_EQ(repairs, 1);
    EXPECT_EQ(ws.size(), 19u);
    EXPECT_TRUE(said.said.empty());
}

// The stub mends nothing, so the index is still missing on the second try; openAll then reports it
// instead of asking for the repair again and looping.
TEST_F(OpenTest, IndexStillMissingAfterTheRepairIsToldAndNotRepairedAgain) {
    fs::remove(file("valorac.cdx"));
    int repairs = 0;
    repair = [&] { ++repairs; };  // repairs nothing
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(repairs, 1);
    const std::vector<Said> told = {{'S', datastore::notFoundText(file("valorac.cdx"))}};
    EXPECT_EQ(said.said, told);
    EXPECT_EQ(ws.size(), 0u);

    // Cleared so that the single-table open below is compared on its own messages only.
    said.said.clear();
    EXPECT_FALSE(datastore::openTable(c, "VALORAC", "VA"));
    // Each opening call gets its own single repair: openTable asks once more, and then gives the
    // same message as openAll.
    EXPECT_EQ(repairs, 2);
    EXPECT_EQ(said.said, told);
}

TEST_F(OpenTest, DamagedIndexIsRepairedLikeAMissingOne) {
    addRows(dir.path(), "AUTORES",
            {{{"AUNOMBRE", std::string("Arguiñano")}}, {{"AUNOMBRE", std::string("Ferran")}}});
    std::string cdx = readFile(file("autores.cdx"));
    // Keeps the first 512 bytes of the index and overwrites everything after them with one
    // repeated byte.
    std::fill(cdx.begin() + 512, cdx.end(), '\xA5');
    writeFile(file("autores.cdx"), cdx);
    auto c = context();
    ASSERT_TRUE(datastore::openTable(c, "AUTORES", "AU"));
    dbf::WorkArea& au = *ws.find("AU");
    // Both records are in the rebuilt index, and seek finds the upper-case key because the name
    // tag is UPPER(AuNombre).
    EXPECT_EQ(au.keyCount(), 2u);
    EXPECT_TRUE(au.seek(std::string("FERRAN")));
    // Told once, at the end of the repair: which index, why, and that the rebuild went well.
    ASSERT_EQ(said.said.size(), 1u);
    const std::string told = said.texts('I').at(0);
    EXPECT_EQ(told.rfind("El índice autores.cdx está dañado: ", 0), 0u) << told;
    EXPECT_NE(told.find("\r\n" + kSuccess), std::string::npos) << told;
    // The reason noted for the repair was used up by the message, so nothing is left over for a
    // later repair to report.
    EXPECT_TRUE(datastore::takeRepairReasons().empty());
}

TEST_F(OpenTest, DamagedIndexThatTheRepairCannotMendGivesTheSecondMessage) {
    // A file of 1024 'x' bytes in place of the menus index; the stub repair leaves it as it is, so
    // the second open fails as well.
    writeFile(file("menus.cdx"), std::string(1024, 'x'));
    int repairs = 0;
    repair = [&] { ++repairs; };
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_EQ(repairs, 1);
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_EQ(said.said[0].kind, 'S');
    EXPECT_EQ(said.said[0].text.rfind(
                  "No se ha podido abrir el fichero " + file("menus.cdx").string() + ".\r\nEstá dañado", 0),
              0u)
        << said.said[0].text;
    EXPECT_EQ(ws.size(), 0u);
    // Takes away the reason noted for the repair that never reported it, so it cannot turn up in
    // the next test's message.
    datastore::takeRepairReasons();
}

// ---- what a failed open says: the file, the reason in words and what to do, once

namespace {

// One way of spoiling one file, and the parts of the failure message that this spoiling must
// produce.
struct Failure {
    // Used as the test name and by operator<<, so each case is named rather than printed as raw
    // bytes.
    const char* name;
    const char* table;   // the file spoilt
    const char* reason;  // what the message says of it
    int repairs;         // a table cut short is repaired first (the rebuild keeps its whole records)
    std::function<void(const fs::path& folder, std::unique_ptr<OtherProcessLock>&,
                       std::unique_ptr<ReadOnly>&)>
        spoil;
};

std::ostream& operator<<(std::ostream& os, const Failure& f) {
    return os << f.name;
}

// Each spoil writes to the folder or fills one of the two holders; the holders live in the test
// body, so the lock or the read-only mode lasts until the test ends.
const Failure kFailures[] = {
    {"DamagedHeader", "platos.dbf",
     "Está dañado o no es de un formato que el programa lea: La tabla platos.dbf", 0,
     [](const fs::path& d, auto&, auto&) {
         std::string bytes = readFile(d / "platos.dbf");
         // In the dBase header, bytes 8 and 9 hold the header length, little-endian, so these two
         // bytes make it 1.
         bytes[8] = '\x01';  // header length smaller than the field list
         bytes[9] = '\x00';
         writeFile(d / "platos.dbf", bytes);
     }},
    {"EmptyFile", "recetas.dbf", "Está vacío (0 bytes)", 0,
     [](const fs::path& d, auto&, auto&) { fs::resize_file(d / "recetas.dbf", 0); }},
    {"CutShort", "escanda.dbf", "Está cortado: le faltan 10 bytes al final", 1,
     [](const fs::path& d, auto&, auto&) {
         // Two records are added so that the cut falls inside the second one, while the first
         // stays whole for the repair's rebuild to keep.
         addRows(d, "ESCANDA", {{{"ESRECETA", std::string("R1")}}, {{"ESRECETA", std::string("R2")}}});
         // the end-of-file byte and the last ten bytes of the second record are gone
         fs::resize_file(d / "escanda.dbf", fs::file_size(d / "escanda.dbf") - 11);
     }},
    {"InUseByASecondCopy", "escanda.dbf", "Está en uso por otra copia del programa o por otro programa.", 0,
     [](const fs::path& d, auto& lock, auto&) {
         // The lock is taken by another process and stays held while the pointer lives.
         lock = std::make_unique<OtherProcessLock>(d / "escanda.dbf");
         ASSERT_TRUE(lock->locked());
     }},
    {"ReadOnlyTable", "alimento.dbf", "sólo lectura", 0,
     [](const fs::path& d, auto&, auto& readOnly) {
         // ok() can be false, for example when the tests run as a user who can write anyway; the
         // test is then skipped.
         readOnly = std::make_unique<ReadOnly>(d / "alimento.dbf");
     }},
    {"ReadOnlyFolder", "autores.dbf", "sólo lectura", 0,
     [](const fs::path& d, auto&, auto& readOnly) { readOnly = std::make_unique<ReadOnly>(d); }},
    {"FolderInPlaceOfATable", "publica.dbf", "Es una carpeta, no un fichero de datos.", 0,
     [](const fs::path& d, auto&, auto&) {
         // A directory bearing the table's file name, so the open meets a path that exists but is
         // not a file.
         fs::remove(d / "publica.dbf");
         fs::create_directory(d / "publica.dbf");
     }},
    {"PipeInPlaceOfATable", "menus.dbf", "No es un fichero de datos normal", 0,
     [](const fs::path& d, auto&, auto&) {
         fs::remove(d / "menus.dbf");
         // A named pipe in place of the table: it exists and is not a directory, but it is no
         // regular file either.
         ASSERT_EQ(mkfifo((d / "menus.dbf").c_str(), 0644), 0);
     }},
};

class OpenFailureTest : public StoreTest, public ::testing::WithParamInterface<Failure> {
  protected:
    void SetUp() override { makeTables(dir.path()); }
};

}  // namespace

TEST_P(OpenFailureTest, NamesTheFileAndItsCauseOnceAndClosesEverything) {
    const Failure& f = GetParam();
    std::unique_ptr<OtherProcessLock> lock;
    std::unique_ptr<ReadOnly> readOnly;
    f.spoil(dir.path(), lock, readOnly);
    if (readOnly && !readOnly->ok()) GTEST_SKIP() << "no se puede hacer de sólo lectura: " << readOnly->why();
    // The spoilt table's bytes before opening, to show that the failed open (and any repair)
    // leaves them unchanged; folders, pipes and the emptied file give an empty string and skip
    // that check.
    const std::string before = fs::is_regular_file(file(f.table)) ? readFile(file(f.table)) : std::string();
    int repairs = 0;
    repair = [&] { ++repairs; };
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    ASSERT_EQ(said.said.size(), 1u);
    const std::string& told = said.said[0].text;
    EXPECT_EQ(said.said[0].kind, 'S');
    EXPECT_EQ(told.rfind("No se ha podido abrir el fichero " + file(f.table).string() + ".\r\n", 0), 0u)
        << told;
    EXPECT_NE(told.find(f.reason), std::string::npos) << told;
    // The text after the last "\r\n" must be longer than 10 characters: a real last line saying
    // what to do, not just a stray ending.
    EXPECT_GT(told.size(), told.rfind("\r\n") + 10) << "a last line says what to do: " << told;
    // Only the cut-short table leads to a repair; every other cause is reported straight away.
    EXPECT_EQ(repairs, f.repairs);
    EXPECT_EQ(ws.size(), 0u);
    if (!before.empty()) {
        EXPECT_EQ(readFile(file(f.table)), before);
    }
    // Opening that table alone says the same.
    said.said.clear();
    // "platos.dbf" gives "platos", so the single-table open is given the lower-case name and must
    // still resolve to the same table.
    const std::string name = fs::path(f.table).stem().string();
    EXPECT_FALSE(datastore::openNoIndex(c, name, "X"));
    // The single open must give the very same text as openAll, not a shorter or a different one.
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', told}}));
}

// Names each instance after Failure::name, for example Causes/OpenFailureTest.EmptyFile.
INSTANTIATE_TEST_SUITE_P(Causes, OpenFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenTest, DamagedTableLeavesTheOtherTablesUsable) {
    // 100 bytes of 'p' are not a table, so openAll fails at platos and closes everything.
    writeFile(file("platos.dbf"), std::string(100, 'p'));
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    EXPECT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
    EXPECT_TRUE(datastore::openTable(c, "VALORAC", "VA"));
    // The two later opens succeed silently, so the one message is still the one openAll gave.
    EXPECT_EQ(said.said.size(), 1u);
}

TEST_F(OpenTest, OpenWithoutIndexOfAMissingTableSaysNotFound) {
    fs::remove(file("menus.dbf"));
    auto c = context();
    ASSERT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
    EXPECT_FALSE(datastore::openNoIndex(c, "MENUS", "ME"));
    // openNoIndex gives the same not-found text as openAll does for a missing table.
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', datastore::notFoundText(file("menus.dbf"))}}));
    // The failure also closes RECETAS, which had opened fine before it.
    EXPECT_EQ(ws.size(), 0u);
}

// A repair that cannot work on the folder says so once; the opening that asked for it says no more.
TEST_F(OpenTest, RepairThatCannotWorkOnTheFolderIsTheOnlyMessage) {
    // The missing diets index calls for a repair, and the repair then meets the locked
    // ubicaci.dbf.
    fs::remove(file("dietas.cdx"));
    OtherProcessLock lock(file("ubicaci.dbf"));  // opened after the diets
    ASSERT_TRUE(lock.locked());
    auto c = context();
    EXPECT_FALSE(datastore::openAll(c));
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_EQ(said.said[0].kind, 'S');
    EXPECT_NE(said.said[0].text.find("ubicaci.dbf"), std::string::npos) << said.said[0].text;
    EXPECT_NE(said.said[0].text.find("en uso por otra copia del programa"), std::string::npos);
    // The repair stopped at the locked table before the diets index was built.
    EXPECT_FALSE(fs::exists(file("dietas.cdx")));
    EXPECT_EQ(ws.size(), 0u);
    // Takes away the reason the unfinished repair left noted, so it cannot turn up in a later
    // test.
    datastore::takeRepairReasons();
}

// The start-up's opening: each table opened once; a failed opening ends it without loading.
TEST(OpenAllAndLoad, OpensEachTableOnceAndAFailedOpeningEndsWithoutLoading) {
    // Each pass counts the index opens of one openAllAndLoad; in the failing pass accion.cdx
    // throws Corrupt at every open, before the repair and after it.
    TempFolder dir;
    makeTables(dir.path());
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        std::map<std::string, int> opens;
        dbf::IndexFactory factory = dbf::IndexFactory::standard();
        // A copy of the standard factory whose open counts and may throw, and then hands on to the
        // original held by reference, so it does not call itself.
        dbf::IndexFactory counted = factory;
        counted.open = [&](const fs::path& p, const dbf::TagKindOf& kind) {
            ++opens[p.filename().string()];
            if (failing && p.filename() == "accion.cdx") throw dbf::Error(dbf::ErrorCode::Corrupt, "dañado");
            return factory.open(p, kind);
        };
        dbf::Workspace ws(counted);
        Recorder said;
        int repairs = 0;
        // The fourth member of Context is the repair callback; this one only counts its calls.
        datastore::Context c{ws, dir.path(), said, [&] { ++repairs; }};  // the repair mends nothing
        int loads = 0;
        // The load runs only once all nineteen tables are open, and never after a failed opening.
        const bool ok = datastore::openAllAndLoad(c, [&] {
            ++loads;
            EXPECT_EQ(ws.size(), 19u);
        });
        EXPECT_EQ(ok, !failing);
        EXPECT_EQ(loads, failing ? 0 : 1);
        // The workspace is left empty either way: closed after the load, or closed by the failure.
        EXPECT_EQ(ws.size(), 0u);
        EXPECT_EQ(repairs, failing ? 1 : 0);
        if (!failing) {
            EXPECT_EQ(opens.size(), 19u);
            // Each index file is opened exactly once, so the load opens no table of its own and
            // nothing is reopened.
            for (const auto& [name, n] : opens) EXPECT_EQ(n, 1) << name;
            EXPECT_TRUE(said.said.empty());
        } else {
            ASSERT_EQ(said.said.size(), 1u);
            // The message is exactly what openFailureText gives for that file and that error, with
            // nothing added by the repair that mended nothing.
            EXPECT_EQ(said.said[0].text,
                      datastore::openFailureText(dir / "accion.cdx",
                                                 dbf::Error(dbf::ErrorCode::Corrupt, "dañado")));
        }
        datastore::takeRepairReasons();
    }
}

namespace {

// Builds the index of a table with these tags instead of the schema's.
void indexWith(const fs::path& folder, const std::string& table, const std::vector<dbf::TagDef>& tags) {
    dbf::Workspace ws;
    // The third argument false opens the table without its index, so createIndex can write a new
    // index with only the tags given.
    auto& a = ws.open(folder / (table + ".dbf"), "T", false);
    a.createIndex(tags);
}

}  // namespace

// Two authors are stored Italy first and Spain second, so the country tag puts them in the reverse
// of record order.
TEST_F(OpenTest, AnIndexWhoseTagsAreNotTheTablesIsRepaired) {
    addRows(dir.path(), "AUTORES",
            {{{"AUNOMBRE", std::string("Ferran")}, {"AUPAIS", std::string("Italia")}},
             {{"AUNOMBRE", std::string("Arguiñano")}, {"AUPAIS", std::string("España")}}});
    // Each index differs from the schema's in a single way: a missing tag, another key, a FOR
    // condition or another tag name.
    const struct {
        const char* what;
        std::vector<dbf::TagDef> tags;
    } cases[] = {
        {"a tag missing", {{"nombre", "UPPER(AuNombre)", ""}, {"pais", "UPPER(AuPais)", ""}}},
        {"another key",
         {{"nombre", "UPPER(AuNombre)", ""}, {"pais", "AuPais", ""}, {"url", "UPPER(AuURL)", ""}}},
        {"a FOR condition",
         {{"nombre", "UPPER(AuNombre)", ""},
          {"pais", "UPPER(AuPais)", "AuRecetas = 0"},
          {"url", "UPPER(AuURL)", ""}}},
        {"another name",
         {{"nombre", "UPPER(AuNombre)", ""}, {"pa", "UPPER(AuPais)", ""}, {"url", "UPPER(AuURL)", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        said.said.clear();
        indexWith(dir.path(), "autores", c.tags);
        auto ctx = context();
        ASSERT_TRUE(datastore::openTable(ctx, "AUTORES", "AU"));
        dbf::WorkArea& au = *ws.find("AU");
        // After the repair the index has the schema's three tags, whatever the faulty index held.
        ASSERT_EQ(au.orderCount(), 3u);
        EXPECT_EQ(au.orderSpec(2).keyExpr, "UPPER(AuPais)");
        au.setOrder(2u);  // the tab the screen shows
        au.goTop();
        // Only the first four letters are checked, which keeps the ñ out of the comparison; Spain
        // first proves the rebuilt tag sorts by UPPER(AuPais).
        EXPECT_EQ(au.getString("AUPAIS").substr(0, 4), "Espa");
        EXPECT_EQ(said.texts('I'),
                  std::vector<std::string>{"El índice autores.cdx no tenía las etiquetas de su "
                                           "tabla.\r\nLa regeneración de índices se realizó "
                                           "correctamente."});
        // Closed so that the next case's index is written while nothing holds the table open.
        ws.closeAll();
    }
    // The schema's own expressions with other letter case and blanks are the same tags.
    said.said.clear();
    // Only letter case and blanks differ from the schema, so the index counts as the table's own
    // and is left alone.
    indexWith(
        dir.path(), "autores",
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
    // 300 recipes with codes R0000 to R0299 and titles "Receta 0000" onward, so the changes below
    // land in the middle of a long index.
    for (int i = 0; i < 300; ++i) {
        char code[8], title[32];
        std::snprintf(code, sizeof code, "R%04d", i);
        std::snprintf(title, sizeof title, "Receta %04d", i);
        recipes.push_back({{"RECODIGO", std::string(code)},
                           {"RETITULO", std::string(title)},
                           {"REPLATO", std::string("2")},
                           {"REEPOCA", 1111.0},
                           {"REDIFICU", 2.0},
                           {"RECALORI", 2.0},
                           {"REINCORP", 1.0}});
    }
    addRows(dir.path(), "RECETAS", recipes);
    {
        auto c = context();
        ASSERT_TRUE(datastore::openTable(c, "RECETAS", "RE"));  // in step: opens as it is
        ws.closeAll();
    }
    // The script changes records 5 and 6 (counted from 0, so codes R0005 and R0006) and appends
    // NUEVO2, and never touches recetas.cdx.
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
    // One 'I' message gives both the reason (the index does not match the table as it now stands)
    // and how the rebuild went.
    EXPECT_EQ(
        said.texts('I'),
        std::vector<std::string>{"El índice recetas.cdx no corresponde a la tabla recetas.dbf tal como está "
                                 "ahora (se ha modificado sin él): hay que regenerarlo.\r\nLa regeneración "
                                 "de índices se realizó correctamente."});
    dbf::WorkArea& re = *ws.find("RE");
    // 301 keys: the 300 recipes plus the appended one.
    EXPECT_EQ(re.keyCount(), 301u);
    re.goTop();
    // In tag 1, Albondigas comes before every "Receta" title, then Berenjenas, and Zarzuela comes
    // last.
    EXPECT_EQ(re.getString("RETITULO").substr(0, 10), "Albondigas");
    re.skip();
    EXPECT_EQ(re.getString("RETITULO").substr(0, 10), "Berenjenas");
    // keyNo agrees with the walk: Berenjenas is the second key.
    EXPECT_EQ(re.keyNo(), 2u);
    uint32_t rows = 0;
    for (re.goTop(); !re.eof(); re.skip()) ++rows;
    EXPECT_EQ(rows, 301u);
    re.goBottom();
    EXPECT_EQ(re.getString("RETITULO").substr(0, 8), "Zarzuela");
    // In order 2 the changed code NUEVO1 can be found, and the old code R0005 is no longer in the
    // index.
    re.setOrder(2u);
    EXPECT_TRUE(re.seek(std::string("NUEVO1")));
    EXPECT_FALSE(re.seek(std::string("R0005")));
}

// The reasons the closing message of a repair gives for an index, by what the engine said of it.
TEST(IndexRepairReason, SaysWhetherTheIndexWasDamagedOrDidNotBelongToItsTable) {
    // Each engine error code maps to its own wording, with the engine's detail added after a
    // colon.
    const fs::path cdx = "/datos/recetas.cdx";
    const dbf::Error damaged(dbf::ErrorCode::Corrupt, "página 3 ilegible.");
    const dbf::Error foreign(dbf::ErrorCode::Unsupported, "versión 9.");
    const dbf::Error stale(dbf::ErrorCode::Io, "la tabla se escribió después que su índice.");
    // A Corrupt detail that already names this index is used as the whole reason, so the index is
    // not named twice.
    const dbf::Error named(dbf::ErrorCode::Corrupt, "El índice recetas.cdx está dañado: nodo 7.");
    EXPECT_EQ(datastore::indexRepairReason(cdx, &damaged),
              "El índice recetas.cdx estaba dañado: página 3 ilegible.");
    EXPECT_EQ(datastore::indexRepairReason(cdx, &foreign),
              "El índice recetas.cdx no es de un formato que el programa lea: versión 9.");
    EXPECT_EQ(
        datastore::indexRepairReason(cdx, &stale),
        "El índice recetas.cdx no correspondía a su tabla tal como está ahora (otro programa la cambió sin "
        "actualizar sus índices): la tabla se escribió después que su índice.");
    EXPECT_EQ(datastore::indexRepairReason(cdx, &named), "El índice recetas.cdx está dañado: nodo 7.");
    // With no error at all, the reason is that the tags were not the table's.
    EXPECT_EQ(datastore::indexRepairReason(cdx, nullptr),
              "El índice recetas.cdx no tenía las etiquetas de su tabla.");
}
