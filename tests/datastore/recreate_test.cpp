// Re-creation of the tables: current structures, records kept, the season migration, and that no run,
// interrupted or failing, loses a table.
#include <sys/stat.h>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/tablecopy.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/support.h"
#include "support.h"
#include "support/dbfread.h"

using namespace dstest;
using dbf::FieldDef;
using dbf::FieldType;

namespace {

// Fixture for the re-creation runs. Each test works in the folder dir, reads what the run reported
// through said, and uses ws as the program's open workspace.
class RecreateTest : public StoreTest {
  protected:
    // Builds a fresh context on each call and runs the whole re-creation on it. The tests read its
    // RunResult through complete, blocked, stopped, problems, done and created.
    datastore::RunResult recreate() {
        auto c = context();
        return datastore::recreateTables(c);
    }

    // A table file with these fields and rows, written by the engine (no index).
    void makeTable(const std::string& fileName, const std::vector<FieldDef>& fields,
                   const std::vector<Row>& rows, const std::vector<int>& deleted = {}) {
        // The file starts empty with exactly these fields. Every row begins from appendBlank, so
        // any field a Row leaves out stays blank.
        dbf::createTable(file(fileName), fields);
        dbf::Workspace w;
        auto& a = w.open(file(fileName), "T", false);
        for (const Row& row : rows) {
            a.appendBlank();
            // Only the fields named in the row are written; the rest keep their blank values,
            // which the authors test relies on.
            for (const auto& [f, v] : row) a.put(f, v);
        }
        // Deletions are applied after all rows exist and take 1-based record numbers: {4} deletes
        // the fourth row appended, as with A4 in the season test.
        for (int r : deleted) {
            a.goTo(static_cast<uint32_t>(r));
            a.deleteRecord();
        }
        // A single commit writes the whole batch of appends, puts and deletion marks.
        a.commit();
    }

    // Lists what a run on an empty folder should leave: one .dbf for each schema table and the
    // single memo file recetas.fpt, sorted so it can be compared with listFolder's result.
    static std::vector<std::string> currentFiles() {
        std::vector<std::string> names;
        for (const auto& t : schema::tables()) names.push_back(t.fileName(".dbf"));
        names.push_back("recetas.fpt");
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Start of the message a failed copy leaves in RunResult::problems. The tests match it as a
// prefix, followed by the table's file name.
const std::string kCopyFailed = "No se ha podido actualizar el fichero ";

// The file's identity on its disk: a table copied and renamed into place is another file.
ino_t inode(const fs::path& p) {
    // Two readings compare equal only while the path names the same file, so an unchanged inode
    // shows the table was left in place and a changed one shows it was replaced by a copy. A
    // missing file or a failed stat gives 0.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Overwrites bytes of a file in place.
void patch(const fs::path& p, uint64_t at, const std::string& bytes) {
    // Reads the whole file, overwrites bytes.size() bytes starting at offset `at`, and writes it
    // all back. The length stays the same unless the patch runs past the end, and
    // std::string::replace throws if `at` lies beyond the end.
    std::string all = readFile(p);
    all.replace(at, bytes.size(), bytes);
    writeFile(p, all);
}

// Three recipes as the program writes them: memos, a price, a date and the express flag.
std::vector<Row> recipes() {
    // R1 has a REPREPAR memo and REPRECIO 1.5, R2 a 70-byte REINGRED memo, and R3 a date and a
    // true REEXPRES. That gives every case a numeric, memo, date and logical value to spoil, and
    // none of the records is deleted.
    return {{{"RECODIGO", std::string("R1")},
             {"REPREPAR", std::string("Picar y sofre\xEDr.")},
             {"REPRECIO", 1.5}},
            {{"RECODIGO", std::string("R2")}, {"REINGRED", std::string(70, 'a')}},
            {{"RECODIGO", std::string("R3")}, {"REFCHPREP", dbf::Date{2024, 2, 29}}, {"REEXPRES", true}}};
}

// Where field `name` of record `recno` lies in the table file.
uint64_t fieldAt(const fs::path& table, uint32_t recno, const std::string& name) {
    // Record numbers are 1-based: the offset is the header length, plus recno-1 whole records,
    // plus the field's offset inside a record. Asked for the record after the last one, it points
    // just past the records, and the end-of-file check relies on that.
    const dbf::DbfFile t = dbf::DbfFile::open(table, false, dbf::File::Lock::None);
    return t.headerLength() + uint64_t(recno - 1) * t.recordLength() +
           t.fieldOffset(static_cast<size_t>(t.fieldIndex(name)));
}

// The first block of the memo that field `name` of record `recno` points to.
uint32_t memoBlockOf(const fs::path& table, uint32_t recno, const std::string& name) {
    // Opens the table without a lock, reads the raw record and asks the file which block the memo
    // field points to. Callers multiply that block by 64, the block size the expected memo file
    // sizes show.
    const dbf::DbfFile t = dbf::DbfFile::open(table, false, dbf::File::Lock::None);
    std::string record;
    t.read(recno, record);
    return t.memoBlock(static_cast<size_t>(t.fieldIndex(name)), record);
}

// A file's bytes with its header's date of last change (bytes 1 to 3) blanked.
std::string undated(const fs::path& table) {
    // Lets a table left in place be compared with a reference copy that may have been written at
    // another time.
    std::string all = readFile(table);
    all.replace(1, 3, 3, '\0');
    return all;
}

}  // namespace

TEST_F(RecreateTest, EmptyFolderGetsTwentyEmptyTablesAndSaysNothingOnTheWay) {
    const auto r = recreate();
    // stopped holds the reason a run did not complete, and it is printed only if the expectation
    // fails.
    EXPECT_TRUE(r.complete) << r.stopped;
    // No index, no temporary file; the record of the work says that the index rebuild is due.
    auto files = currentFiles();
    // The work record is expected at the head of the listing, ahead of every table file.
    files.insert(files.begin(), std::string(datastore::kWorkRecord));
    EXPECT_EQ(listFolder(dir.path()), files);
    // readWorkRecord returns an empty result when there is no work record, so the ASSERT stops the
    // test before the dereferences below.
    const auto pending = datastore::readWorkRecord(dir.path());
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->work, datastore::Work::Recreation);
    EXPECT_EQ(pending->phase, datastore::Phase::Placed);
    EXPECT_TRUE(said.said.empty());  // what was created is told once, by whoever ends the repair
    std::vector<std::string> created;
    for (const auto& t : schema::tables()) created.push_back(t.fileName(".dbf"));
    // On an empty folder every schema table is created, in schema order.
    EXPECT_EQ(r.created, created);
    EXPECT_TRUE(r.problems.empty());
    // The run reports one progress step per table, 20 in all. Step 6, the seventh, carries a label
    // that differs from the "Actualizando fichero de" form of the first and last steps.
    ASSERT_EQ(said.steps.size(), 20u);
    EXPECT_EQ(said.steps.front(), "Actualizando fichero de Ingredientes");
    EXPECT_EQ(said.steps[6], "Fichero Intermedio");
    EXPECT_EQ(said.steps.back(), "Actualizando fichero de acciones");
    dbf::Workspace w;
    // Each created table must carry exactly the schema's fields and no records.
    for (const auto& t : schema::tables()) {
        auto& a = w.open(file(t.fileName(".dbf")), t.alias, false);
        EXPECT_EQ(a.structure(), t.fields) << t.name;
        EXPECT_EQ(a.recCount(), 0u) << t.name;
    }
    // The run must leave the fixture's workspace with no table open.
    EXPECT_EQ(ws.size(), 0u);
}

TEST_F(RecreateTest, OneDigitSeasonBecomesFourDigitsAndRecordsKeepTheirFieldsAndMemos) {
    // An older recipe table, its files spelt in capitals as copied from Windows, with an old index.
    makeTable("RECETAS.DBF",
              {{"RECODIGO", FieldType::Character, 10, 0},
               {"RETITULO", FieldType::Character, 60, 0},
               {"REEPOCA", FieldType::Numeric, 1, 0},
               {"REINGRED", FieldType::Memo, 10, 0},
               {"REVIEJO", FieldType::Character, 5, 0}},
              {{{"RECODIGO", std::string("A1")},
                {"RETITULO", std::string("Paella")},
                {"REEPOCA", 1.0},
                {"REINGRED", std::string("arroz\r\nazafrán")}},
               {{"RECODIGO", std::string("A2")}, {"RETITULO", std::string("Cocido")}, {"REEPOCA", 2.0}},
               {{"RECODIGO", std::string("A3")}, {"RETITULO", std::string("Gazpacho")}, {"REEPOCA", 3.0}},
               {{"RECODIGO", std::string("A4")}, {"RETITULO", std::string("Borrada")}, {"REEPOCA", 2.0}},
               {{"RECODIGO", std::string("A5")}, {"RETITULO", std::string("Flan")}, {"REEPOCA", 0.0}}},
              {4});
    // makeTable let the engine name the memo file. It is found whatever its case and renamed to
    // capitals, so both files of the table are spelt in capitals.
    fs::rename(*dbf::findFileNoCase(dir.path(), "recetas.fpt"), file("RECETAS.FPT"));
    // An index file with junk content, which the run must remove.
    writeFile(file("RECETAS.CDX"), "viejo");
    const auto r = recreate();
    EXPECT_TRUE(r.complete) << r.stopped;
    // REEPOCA is migrated as follows: 1 becomes 1111, 2 becomes 1, 3 becomes 100, and 0 stays 0.
    // A4 is missing because record 4 was deleted.
    EXPECT_EQ(readRows(dir.path(), "RECETAS", {"RECODIGO", "RETITULO", "REEPOCA"}),
              (std::vector<std::vector<std::string>>{{"A1", "Paella", "1111"},
                                                     {"A2", "Cocido", "1"},
                                                     {"A3", "Gazpacho", "100"},
                                                     {"A5", "Flan", "0"}}));
    dbf::Workspace w;
    auto& re = w.open(file("RECETAS.DBF"), "RE", false);
    // The copied table has exactly the schema's structure, whatever fields the old table had.
    EXPECT_EQ(re.structure(), schema::find("RECETAS")->fields);
    re.goTop();
    // The memo survives the copy with its CR LF pair and its accented text unchanged.
    EXPECT_EQ(re.getString("REINGRED"), "arroz\r\nazafrán");
    w.closeAll();
    // The files keep their names; the old index and the temporary files are gone.
    const auto files = listFolder(dir.path());
    // The table is written back under its capitalised names rather than as new lower-case files.
    // re.dbf and re.fpt are the temporary copy's names and must not remain.
    EXPECT_TRUE(std::count(files.begin(), files.end(), "RECETAS.FPT"));
    EXPECT_FALSE(std::count(files.begin(), files.end(), "RECETAS.CDX"));
    EXPECT_FALSE(std::count(files.begin(), files.end(), "recetas.dbf"));
    EXPECT_FALSE(std::count(files.begin(), files.end(), "re.dbf"));
    EXPECT_FALSE(std::count(files.begin(), files.end(), "re.fpt"));
    // recetas.dbf already existed, so only the other 19 tables count as created.
    EXPECT_EQ(r.created.size(), 19u);
    EXPECT_TRUE(said.said.empty());
}

TEST_F(RecreateTest, FourDigitSeasonIsLeftAsItIs) {
    // This table already has the schema's structure, so its REEPOCA values 2 and 1 must not go
    // through the one-digit mapping.
    makeTable("recetas.dbf", schema::find("RECETAS")->fields,
              {{{"RECODIGO", std::string("B1")}, {"REEPOCA", 2.0}},
               {{"RECODIGO", std::string("B2")}, {"REEPOCA", 1.0}}});
    recreate();
    EXPECT_EQ(readRows(dir.path(), "RECETAS", {"RECODIGO", "REEPOCA"}),
              (std::vector<std::vector<std::string>>{{"B1", "2"}, {"B2", "1"}}));
}

TEST_F(RecreateTest, OlderAuthorsGetTheNewFieldBlankAndKeepTheOthers) {
    makeTable("autores.dbf",
              {{"AUNOMBRE", FieldType::Character, 50, 0},
               {"AUPAIS", FieldType::Character, 30, 0},
               {"AUFAX", FieldType::Character, 20, 0},
               {"AURECETAS", FieldType::Numeric, 3, 0}},
              {{{"AUNOMBRE", std::string("Simone Ortega")},
                {"AUPAIS", std::string("España")},
                {"AUFAX", std::string("91")},
                {"AURECETAS", 12.0}},
               {{"AUNOMBRE", std::string("Ferran")}, {"AURECETAS", 3.0}}});
    recreate();
    // AUURL, which the old table lacked, reads blank in both rows, and the other fields keep their
    // values. The second row never had an AUPAIS, so it reads empty too.
    EXPECT_EQ(readRows(dir.path(), "AUTORES", {"AUNOMBRE", "AUPAIS", "AUURL", "AURECETAS"}),
              (std::vector<std::vector<std::string>>{{"Simone Ortega", "España", "", "12"},
                                                     {"Ferran", "", "", "3"}}));
    dbf::Workspace w;
    // The structure becomes the schema's, so the old AUFAX column does not survive in it.
    EXPECT_EQ(w.open(file("autores.dbf"), "AU", false).structure(), schema::find("AUTORES")->fields);
}

TEST_F(RecreateTest, EveryRecordIsCopiedWhateverTheProgressSays) {
    std::vector<Row> rows;
    // The prices i/4 give non-integer values. Deleting records 7, 8 and 1000 leaves 1231 of the
    // 1234 rows, and the last code kept is 1233.
    for (int i = 0; i < 1234; ++i) rows.push_back({{"ALCODIGO", std::to_string(i)}, {"ALPRECIO", i / 4.0}});
    makeTable("alimento.dbf", schema::find("ALIMENTO")->fields, rows, {7, 8, 1000});
    const auto r = recreate();
    EXPECT_TRUE(r.complete);
    const auto got = readRows(dir.path(), "ALIMENTO", {"ALCODIGO"});
    ASSERT_EQ(got.size(), 1231u);
    EXPECT_EQ(got.back()[0], "1233");
    // The bar goes over every record of the tables (the deleted ones too), and ends full.
    EXPECT_EQ(said.range, 1234u);
    EXPECT_EQ(said.position, 1234u);
}

TEST_F(RecreateTest, UnreadableTableIsKeptAndReportedAndTheOthersGoOn) {
    // 300 bytes that form no valid table, which the run must keep as they are and report.
    writeFile(file("autores.dbf"), std::string(300, 'z'));
    makeTable("grupos.dbf", schema::find("GRUPOS")->fields, {{{"GRTIPO", std::string("Verduras")}}});
    const auto r = recreate();
    EXPECT_FALSE(r.complete);
    // stopped names the table that kept the run from completing.
    EXPECT_NE(r.stopped.find("autores.dbf"), std::string::npos);
    EXPECT_EQ(readFile(file("autores.dbf")), std::string(300, 'z'));
    const auto& stops = r.problems;
    // Exactly one problem must name autores.dbf, so the failure is not reported twice.
    ASSERT_EQ(
        std::count_if(stops.begin(), stops.end(),
                      [](const std::string& s) { return s.rfind(kCopyFailed + "autores.dbf", 0) == 0; }),
        1);
    // The other tables are still handled: grupos keeps its row and accion.dbf is created.
    EXPECT_EQ(readRows(dir.path(), "GRUPOS", {"GRTIPO"}),
              (std::vector<std::vector<std::string>>{{"Verduras"}}));
    EXPECT_TRUE(fs::exists(file("accion.dbf")));
    // The temporary copy of the failed table must not be left behind.
    EXPECT_FALSE(fs::exists(file("au.dbf")));
}

TEST_F(RecreateTest, TableHeldByAnotherCopyStopsTheRunBeforeAnythingChangesWithOneMessage) {
    makeTable("publica.dbf", schema::find("PUBLICA")->fields, {{{"PUNOMBRE", std::string("Cocina fácil")}}});
    const std::string before = readFile(file("publica.dbf"));
    datastore::RunResult r;
    {
        // The lock lives only in this block, so it is held during the run and released before the
        // checks.
        OtherProcessLock lock(file("publica.dbf"));
        ASSERT_TRUE(lock.locked());
        r = recreate();
    }
    EXPECT_FALSE(r.complete);
    // blocked tells this stop apart from the other failures.
    EXPECT_TRUE(r.blocked);
    EXPECT_EQ(readFile(file("publica.dbf")), before);
    // The folder holds only the locked table, not even a work record, so the check comes before
    // any file is written.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"publica.dbf"});  // nothing created
    // The run gives a single message, which names the table and says another copy of the program
    // is using it.
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("publica.dbf"), std::string::npos);
    EXPECT_NE(r.problems[0].find("en uso por otra copia del programa"), std::string::npos);
    EXPECT_TRUE(said.said.empty());
}

TEST_F(RecreateTest, CopyThatRunsOutOfSpaceKeepsTheOldTable) {
    std::vector<Row> rows;
    for (int i = 0; i < 600; ++i)
        rows.push_back({{"ALCODIGO", std::to_string(i)}, {"ALALIMENTO", std::string("x")}});
    // A deleted record: the table must be copied to leave it out.
    makeTable("alimento.dbf", schema::find("ALIMENTO")->fields, rows, {300});
    // An index beside the table, which must survive because the table is not replaced.
    writeFile(file("alimento.cdx"), "índice viejo");
    const std::string before = readFile(file("alimento.dbf"));
    // The table must exceed 150000 bytes, so its copy needs more than the 100000 passed to
    // DiskFull below.
    ASSERT_GT(before.size(), 150000u);
    datastore::RunResult r;
    {
        // DiskFull is in force only within this block, that is, during the run.
        DiskFull full(100000);
        r = recreate();
    }
    EXPECT_FALSE(r.complete);
    // The old table is unchanged byte for byte, its index stays, and the temporary al.dbf is
    // removed.
    EXPECT_EQ(readFile(file("alimento.dbf")), before);
    EXPECT_TRUE(fs::exists(file("alimento.cdx")));  // only replaced tables lose their index
    EXPECT_FALSE(fs::exists(file("al.dbf")));
    const auto& stops = r.problems;
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](const std::string& s) {
        return s.rfind(kCopyFailed + "alimento.dbf", 0) == 0;
    }));
    // autores.dbf exists, so the tables after the failed copy were still created.
    EXPECT_TRUE(fs::exists(file("autores.dbf")));  // the others went on
}

TEST_F(RecreateTest, WorkspaceTablesAreClosedFirst) {
    makeTables(dir.path());
    // ws holds the recipes open under alias RE, and the run must close them before it works on the
    // files. ASSERT_NO_THROW makes that open a precondition of the test.
    ASSERT_NO_THROW(ws.open(file("recetas.dbf"), "RE"));
    const auto r = recreate();
    EXPECT_TRUE(r.complete) << r.stopped;
    EXPECT_EQ(ws.size(), 0u);
    EXPECT_TRUE(said.said.empty());
}

// ---- temporary tables left by an interrupted run

TEST_F(RecreateTest, UnfinishedCopyBesideAnIntactTableIsRemoved) {
    // A three-record table beside pr.dbf, a one-record copy of the same structure, as a copy cut
    // short would leave it.
    makeTable("proveed.dbf", schema::find("PROVEED")->fields,
              {{{"PRNOMBRE", std::string("Uno")}},
               {{"PRNOMBRE", std::string("Dos")}},
               {{"PRNOMBRE", std::string("Tres")}}});
    makeTable("pr.dbf", schema::find("PROVEED")->fields, {{{"PRNOMBRE", std::string("Uno")}}});
    const auto r = recreate();
    EXPECT_TRUE(r.complete);
    // The table keeps all three records, the short copy is removed, and done stays empty because
    // nothing was recovered.
    EXPECT_EQ(readRows(dir.path(), "PROVEED", {"PRNOMBRE"}),
              (std::vector<std::vector<std::string>>{{"Uno"}, {"Dos"}, {"Tres"}}));
    EXPECT_FALSE(fs::exists(file("pr.dbf")));
    EXPECT_TRUE(r.done.empty());
}

TEST_F(RecreateTest, CompleteCopyWhoseTableWasAlreadyRemovedBecomesTheTable) {
    // Interrupted after the old recipe table was removed: the copy and its memo file hold the data.
    makeTable("re.dbf", schema::find("RECETAS")->fields,
              {{{"RECODIGO", std::string("R1")}, {"REPREPAR", std::string("Sofreír la cebolla.")}},
               {{"RECODIGO", std::string("R2")}}});
    // re.dbf and its memo file re.fpt hold the data, recetas.dbf is missing, and the 1024 zero
    // bytes stand in the old memo file's place.
    writeFile(file("recetas.fpt"), std::string(1024, '\0'));  // the old memo file, still there
    const auto r = recreate();
    EXPECT_TRUE(r.complete) << r.stopped;
    // The records and memo text come from the copy, so the copy's memo file took the place of the
    // zero-filled one.
    EXPECT_EQ(readRows(dir.path(), "RECETAS", {"RECODIGO", "REPREPAR"}),
              (std::vector<std::vector<std::string>>{{"R1", "Sofreír la cebolla."}, {"R2", ""}}));
    // done carries a single message, naming recetas.dbf as recovered from an update that did not
    // finish.
    EXPECT_EQ(r.done, std::vector<std::string>{
                          "Se ha recuperado el fichero recetas.dbf de una actualización que no terminó."});
    // A recovered table does not count as created.
    EXPECT_EQ(r.created.size(), 19u);  // the recipes were not missing
    EXPECT_EQ(std::count(r.created.begin(), r.created.end(), "recetas.dbf"), 0);
    EXPECT_FALSE(fs::exists(file("re.dbf")));
    EXPECT_FALSE(fs::exists(file("re.fpt")));
}

TEST_F(RecreateTest, CopyInterruptedBetweenItsTwoRenamesBecomesTheTable) {
    makeTable("re.dbf", schema::find("RECETAS")->fields,
              {{{"RECODIGO", std::string("R1")}, {"RETRUCOS", std::string("Sin prisa.")}}});
    // Moving re.fpt to recetas.fpt leaves the memo file already in place while the table is still
    // named re.dbf. The run finishes the table's rename and reports one recovery.
    fs::rename(file("re.fpt"), file("recetas.fpt"));
    const auto r = recreate();
    EXPECT_TRUE(r.complete) << r.stopped;
    EXPECT_EQ(readRows(dir.path(), "RECETAS", {"RECODIGO", "RETRUCOS"}),
              (std::vector<std::vector<std::string>>{{"R1", "Sin prisa."}}));
    EXPECT_EQ(r.done.size(), 1u);
}

TEST_F(RecreateTest, UnreadableTableBesideACopyKeepsBoth) {
    // An unreadable table beside a readable copy: both stay unchanged, and a single problem names
    // both files.
    writeFile(file("valorac.dbf"), std::string(200, 'q'));
    makeTable("va.dbf", schema::find("VALORAC")->fields, {{{"VAVALORAC", std::string("Buena")}}});
    const std::string copy = readFile(file("va.dbf"));
    const auto r = recreate();
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(readFile(file("valorac.dbf")), std::string(200, 'q'));
    EXPECT_EQ(readFile(file("va.dbf")), copy);
    const auto& stops = r.problems;
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), [](const std::string& s) {
        return s.find("valorac.dbf") != std::string::npos && s.find("va.dbf") != std::string::npos;
    }));
    // The tables after it are still created.
    EXPECT_TRUE(fs::exists(file("menus.dbf")));
}

TEST_F(RecreateTest, UnreadableCopyOfAMissingTableIsRemovedAndTheTableCreated) {
    // Text that forms no table under the DIETAS copy name, with no DIETAS table present.
    writeFile(file("di.dbf"), "medio escrito");
    const auto r = recreate();
    EXPECT_TRUE(r.complete);
    // The copy is removed and an empty DIETAS table is created, so all 20 tables count as created.
    EXPECT_FALSE(fs::exists(file("di.dbf")));
    EXPECT_EQ(readRows(dir.path(), "DIETAS", {"DIDIETA"}).size(), 0u);
    EXPECT_EQ(r.created.size(), 20u);
}

// ---- a table that already is what its copy would be

// Recipes with memos and cost-sheet lines as the program writes them, with their indexes: the re-creation
// leaves both files where they are, byte for byte but for the marks of the index it removes.
TEST_F(RecreateTest, TablesAsTheProgramWritesThemStayInPlaceWithoutTheirIndexes) {
    // makeTables writes every schema table together with its index; the byte checked below shows
    // the recipes table is marked as indexed.
    makeTables(dir.path());
    addRows(dir.path(), "RECETAS",
            {{{"RECODIGO", std::string("R1")},
              {"REPREPAR", std::string("Picar.\r\nSofre\xEDr.")},
              {"REEPOCA", 1111.0}},
             {{"RECODIGO", std::string("R2")},
              {"REINGRED", std::string(700, 'a')},
              {"REVINO", std::string("Tinto")}},
             {{"RECODIGO", std::string("R3")}, {"REFCHPREP", dbf::Date{2024, 2, 29}}, {"REEXPRES", true}}});
    addRows(dir.path(), "ESCANDA", {{{"ESRECETA", std::string("R1")}, {"ESCANTIDAD", 0.125}}});
    const std::string recipes = readFile(file("recetas.dbf")), memos = readFile(file("recetas.fpt")),
                      lines = readFile(file("escanda.dbf"));
    ASSERT_NE(recipes[28], 0);  // the table says it has an index
    // Taken before the run so that replacing the table with a copy would show.
    const ino_t before = inode(file("recetas.dbf"));

    const auto r = recreate();
    EXPECT_TRUE(r.complete) << r.stopped;
    EXPECT_EQ(inode(file("recetas.dbf")), before);
    std::string unmarked = recipes;
    // Bytes 14 and 28 are the marks of the index the run removes; every other byte of the file
    // must be unchanged.
    unmarked[14] = unmarked[28] = 0;
    EXPECT_EQ(readFile(file("recetas.dbf")), unmarked);
    EXPECT_EQ(readFile(file("recetas.fpt")), memos);
    // The cost-sheet lines are compared past their first 32 bytes, which may differ; the records
    // after them must not.
    EXPECT_EQ(readFile(file("escanda.dbf")).substr(32), lines.substr(32));
    // No table may keep an index file.
    for (const auto& t : schema::tables()) EXPECT_FALSE(fs::exists(file(t.fileName(".cdx")))) << t.name;
    EXPECT_EQ(readRows(dir.path(), "RECETAS", {"RECODIGO", "REPREPAR", "REINGRED", "REVINO"}),
              (std::vector<std::vector<std::string>>{{"R1", "Picar.\r\nSofre\xEDr.", "", ""},
                                                     {"R2", "", std::string(700, 'a'), "Tinto"},
                                                     {"R3", "", "", ""}}));
    // makeTables had written every table, so none is created.
    EXPECT_TRUE(r.created.empty());
    EXPECT_TRUE(said.said.empty());
}

// Whatever a copy would write otherwise makes the re-creation copy the table: each case changes one
// thing of a table the program wrote (one that would otherwise stay in place), and the table read back
// afterwards is what the copy writes.
TEST_F(RecreateTest, ATableACopyWouldChangeIsCopied) {
    // spoil damages the freshly written table or memo file, and check verifies what the copy wrote
    // in its place.
    struct Case {
        const char* what;
        std::function<void(const fs::path& table, const fs::path& memo)> spoil;
        std::function<void(const fs::path& table, const fs::path& memo)> check;
    };
    // Reads one field through readRows by 1-based record number. at() throws if that record is no
    // longer in the table.
    const auto field = [&](uint32_t recno, const char* name) {
        const std::vector<std::vector<std::string>> all = readRows(dir.path(), "RECETAS", {name});
        return all.at(recno - 1).at(0);
    };
    // Returns the raw stored bytes of a field, width bytes from its offset, to check the format
    // rather than the value.
    const auto stored = [&](const fs::path& table, uint32_t recno, const char* name, size_t width) {
        return readFile(table).substr(fieldAt(table, recno, name), width);
    };
    // REPRECIO is stored in 8 bytes, right-aligned with two decimals, as the expected values show:
    // "   1.5  " becomes "    1.50" and "   1.255" rounds to "    1.26". An unknown logical
    // becomes "F", and the impossible date 20241399 becomes blanks.
    const std::vector<Case> cases = {
        {"a deleted record",
         [](const fs::path& t, const fs::path&) { patch(t, fieldAt(t, 2, "RECODIGO") - 1, "*"); },
         [&](const fs::path&, const fs::path&) {
             // Writing '*' into the byte just before record 2's RECODIGO deleted R2, so the copy
             // leaves it out.
             EXPECT_EQ(readRows(dir.path(), "RECETAS", {"RECODIGO"}),
                       (std::vector<std::vector<std::string>>{{"R1"}, {"R3"}}));
         }},
        {"a number not as the field writes it",
         [](const fs::path& t, const fs::path&) { patch(t, fieldAt(t, 1, "REPRECIO"), "   1.5  "); },
         [&](const fs::path& t, const fs::path&) { EXPECT_EQ(stored(t, 1, "REPRECIO", 8), "    1.50"); }},
        {"a number with more decimals than its field",
         [](const fs::path& t, const fs::path&) { patch(t, fieldAt(t, 1, "REPRECIO"), "   1.255"); },
         [&](const fs::path& t, const fs::path&) { EXPECT_EQ(stored(t, 1, "REPRECIO", 8), "    1.26"); }},
        {"a logical neither true nor false",
         [](const fs::path& t, const fs::path&) { patch(t, fieldAt(t, 3, "REEXPRES"), "?"); },
         [&](const fs::path& t, const fs::path&) { EXPECT_EQ(stored(t, 3, "REEXPRES", 1), "F"); }},
        {"a date that does not exist",
         [](const fs::path& t, const fs::path&) { patch(t, fieldAt(t, 3, "REFCHPREP"), "20241399"); },
         [&](const fs::path& t, const fs::path&) { EXPECT_EQ(stored(t, 3, "REFCHPREP", 8), "        "); }},
        {"a memo pointer with leading zeros",
         [](const fs::path& t, const fs::path&) {
             // Turning the pointer's padding spaces into zeros keeps the same number. The copy
             // still finds the memo but rewrites the pointer.
             const uint64_t at = fieldAt(t, 1, "REPREPAR");
             std::string pointer = readFile(t).substr(at, 10);
             std::replace(pointer.begin(), pointer.end(), ' ', '0');
             patch(t, at, pointer);
         },
         [&](const fs::path&, const fs::path&) { EXPECT_EQ(field(1, "REPREPAR"), "Picar y sofre\xEDr."); }},
        {"a memo file with a memo no record points to",
         [&](const fs::path&, const fs::path&) {
             dbf::Workspace w;
             auto& re = w.open(file("recetas.dbf"), "RE", false);
             re.goTo(1);
             // The longer text needs a new place in the memo file, which leaves the old text
             // unreferenced.
             re.put("REPREPAR", std::string("Picar y sofre\xEDr bien."));  // the old text stays behind
             re.commit();
         },
         [&](const fs::path&, const fs::path& m) {
             EXPECT_EQ(field(1, "REPREPAR"), "Picar y sofre\xEDr bien.");
             // The sizes count 512 bytes ahead of the memos and 64-byte blocks, each memo carrying
             // 8 bytes of type and length. The 21-byte text takes 29 bytes, one block; R2's 70
             // bytes take 78, two blocks; so 512 + 64 + 128.
             EXPECT_EQ(fs::file_size(m), 512u + 64 + 128);  // the two memos, nothing else
         }},
        {"two records pointing at one memo",
         [](const fs::path& t, const fs::path&) {
             // Record 3's REPREPAR pointer is overwritten with record 1's ten bytes, so both
             // records point at one memo.
             patch(t, fieldAt(t, 3, "REPREPAR"), readFile(t).substr(fieldAt(t, 1, "REPREPAR"), 10));
         },
         [&](const fs::path&, const fs::path& m) {
             EXPECT_EQ(field(1, "REPREPAR"), "Picar y sofre\xEDr.");
             EXPECT_EQ(field(3, "REPREPAR"), "Picar y sofre\xEDr.");
             // After the copy each record has its own block: 512 + 64 for record 1, + 64 for
             // record 3, + 128 for R2.
             EXPECT_EQ(fs::file_size(m), 512u + 64 + 64 + 128);  // each record its own memo
         }},
        {"a memo of a picture's type",
         [](const fs::path& t, const fs::path& m) {
             // Zeroes the memo's first 4 bytes, its type. The check expects the copy to write them
             // back as 0,0,0,1.
             patch(m, uint64_t{memoBlockOf(t, 1, "REPREPAR")} * 64, std::string(4, '\0'));
         },
         [&](const fs::path& t, const fs::path& m) {
             EXPECT_EQ(field(1, "REPREPAR"), "Picar y sofre\xEDr.");
             EXPECT_EQ(readFile(m).substr(uint64_t{memoBlockOf(t, 1, "REPREPAR")} * 64, 4),
                       std::string("\0\0\0\1", 4));  // a text, as the copy writes it
         }},
        {"a pointer to an empty memo",
         [](const fs::path& t, const fs::path& m) {
             // Zeroes the 4 bytes after the type, which hold the length, so the memo becomes
             // empty.
             patch(m, uint64_t{memoBlockOf(t, 1, "REPREPAR")} * 64 + 4, std::string(4, '\0'));
         },
         [&](const fs::path& t, const fs::path& m) {
             // The copy blanks the pointer and writes no block for an empty memo, leaving only 512
             // + 128 for R2's memo.
             EXPECT_EQ(stored(t, 1, "REPREPAR", 10), std::string(10, ' '));
             EXPECT_EQ(fs::file_size(m), 512u + 128);
         }},
        {"a memo file of 512-byte blocks",
         [&](const fs::path& t, const fs::path& m) {
             // The table and memo file are rebuilt from scratch, the memo file with 512-byte
             // blocks, and filled with the same three recipes.
             fs::remove(t);
             fs::remove(m);
             dbf::createTable(t, schema::find("RECETAS")->fields);
             dbf::FptFile::create(m, 512);
             addRows(dir.path(), "RECETAS", recipes());
         },
         [&](const fs::path&, const fs::path& m) {
             EXPECT_EQ(field(1, "REPREPAR"), "Picar y sofre\xEDr.");
             // The copy stores the same memos in 64-byte blocks, so the size matches the other
             // cases.
             EXPECT_EQ(fs::file_size(m), 512u + 64 + 128);  // blocks of 64 bytes
         }},
        {"memos far apart in their file",
         [&](const fs::path&, const fs::path& m) {
             // the last memo written after unused blocks, more of them than a copy reads at once
             writeFile(m, readFile(m) + std::string(9 << 20, '\0'));
             // The padding appended above is 9 << 20 = 9437184 bytes, so record 3's new memo lies
             // that far from the others.
             dbf::Workspace w;
             auto& re = w.open(file("recetas.dbf"), "RE", false);
             re.goTo(3);
             re.put("REPREPAR", std::string("Lejos."));
             re.commit();
         },
         [&](const fs::path&, const fs::path& m) {
             EXPECT_EQ(field(1, "REPREPAR"), "Picar y sofre\xEDr.");
             EXPECT_EQ(field(3, "REPREPAR"), "Lejos.");
             // After the copy the three memos follow one another: 512 + 64 + 128 + 64, with
             // "Lejos." taking one block.
             EXPECT_EQ(fs::file_size(m), 512u + 64 + 128 + 64);  // one after the other
         }},
        {"another code page mark", [](const fs::path& t, const fs::path&) { patch(t, 29, "\x57"); },
         [&](const fs::path& t, const fs::path&) { EXPECT_EQ(readFile(t)[29], '\x03'); }},
        {"bytes after the last record",
         [](const fs::path& t, const fs::path&) { writeFile(t, readFile(t) + "xyz"); },
         [&](const fs::path& t, const fs::path&) {
             // The copy ends the file with the end-of-file byte right after record 3, so the three
             // trailing bytes are gone.
             const std::string all = readFile(t);
             EXPECT_EQ(all.size(), fieldAt(t, 4, "RECODIGO"));  // the end-of-file byte after record 3
             EXPECT_EQ(all.back(), '\x1A');
         }},
        {"a header byte the program never writes",
         [](const fs::path& t, const fs::path&) { patch(t, 12, "\x07"); },
         [&](const fs::path& t, const fs::path&) { EXPECT_EQ(readFile(t)[12], 0); }},
    };
    // Each case starts from an empty folder and a fresh recipes() table, so one case's damage
    // cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        makeTable("recetas.dbf", schema::find("RECETAS")->fields, recipes());
        const fs::path table = file("recetas.dbf"), memo = file("recetas.fpt");
        c.spoil(table, memo);
        // Taken after spoil, because some spoils remove and recreate the files.
        const ino_t before = inode(table);
        const auto r = recreate();
        EXPECT_TRUE(r.complete) << r.stopped;
        // A changed inode shows the table was replaced by a copy.
        EXPECT_NE(inode(table), before) << "not copied";
        // After each case's own check, every remaining recipe must still have its REINGRED memo:
        // R2 its 70 bytes, the others none.
        c.check(table, memo);
        // The recipes that are there keep their memos.
        for (const auto& row : readRows(dir.path(), "RECETAS", {"RECODIGO", "REINGRED"}))
            EXPECT_EQ(row[1], row[0] == "R2" ? std::string(70, 'a') : "") << row[0];
    }
}

// Recipes over several stretches of the copy, some deleted, with memos of one or several blocks or none:
// every recipe that stays keeps its memos, each in its place, as python's dbfread reads them.
TEST_F(RecreateTest, ACopiedRecipeTableKeepsEveryMemoOfItsRecipes) {
    std::vector<Row> rows;
    std::vector<int> deleted;
    std::vector<QStringList> expected;
    for (int i = 0; i < 2500; ++i) {
        const std::string code = "R" + std::to_string(i);
        // i % 7 == 3 leaves REPREPAR empty. Otherwise, with i = 1 for example, it holds 38 'b's,
        // the byte \xE1 and "R1". Lengths run from 1 to 300, so memos take one block or several.
        const std::string preparation =
            i % 7 == 3 ? "" : std::string(1 + i * 37 % 300, static_cast<char>('a' + i % 26)) + "\xE1" + code;
        // Every fifth recipe also gets a short REINGRED memo.
        const std::string ingredients = i % 5 == 0 ? "Para " + code : "";
        rows.push_back({{"RECODIGO", code}, {"REPREPAR", preparation}, {"REINGRED", ingredients}});
        // Deletes the recipes with i % 97 == 5, as 1-based records 6, 103 and so on, 26 in all.
        // They are left out of expected, which keeps 2474.
        if (i % 97 == 5) {
            deleted.push_back(i + 1);
            continue;
        }
        // The preparation holds a raw \xE1 byte, so it is decoded as Latin-1 to match what dbfread
        // returns.
        expected.push_back({QString::fromStdString(code), QString::fromLatin1(preparation.c_str()),
                            QString::fromStdString(ingredients)});
    }
    makeTable("recetas.dbf", schema::find("RECETAS")->fields, rows, deleted);
    // 2 << 20 is 2097152 bytes.
    ASSERT_GT(fs::file_size(file("recetas.dbf")), 2u << 20);  // more than one stretch

    const auto r = recreate();
    EXPECT_TRUE(r.complete) << r.stopped;
    // The copy is read back by dbfread rather than by the engine. It must list every kept recipe
    // in order, with both of its memos.
    EXPECT_EQ(oracletest::dbfreadValues(QString::fromStdString(file("recetas.dbf").string()),
                                        {"RECODIGO", "REPREPAR", "REINGRED"}),
              expected);
}

// A memo pointer that leads nowhere (past the end of the memo file, into its header) stops the copy of its
// table, which is kept as it was, with the reason; the copy's reading of many memos at once changes
// nothing there.
TEST_F(RecreateTest, AMemoPointerThatLeadsNowhereKeepsTheTableAsItWas) {
    // Block 100000 lies past the end of the small memo file, and block 2 (2 × 64 = 128) falls
    // inside the 512 bytes ahead of the first memo.
    for (const uint32_t block : {100000u, 2u}) {
        SCOPED_TRACE(block);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        makeTable("recetas.dbf", schema::find("RECETAS")->fields, recipes(), {2});  // copied, not kept
        const fs::path table = file("recetas.dbf");
        const std::string number = std::to_string(block);
        // The pointer is written right-aligned in the 10-byte field; 100000, for example, gets
        // four leading spaces.
        patch(table, fieldAt(table, 3, "REPREPAR"), std::string(10 - number.size(), ' ') + number);
        const std::string records = readFile(table), memos = readFile(file("recetas.fpt"));

        const auto r = recreate();
        EXPECT_FALSE(r.complete);
        // Table and memo file stay byte for byte as they were, no temporary file remains, and the
        // message says the table is damaged.
        EXPECT_EQ(readFile(table), records);
        EXPECT_EQ(readFile(file("recetas.fpt")), memos);
        EXPECT_FALSE(fs::exists(file("re.dbf")));
        EXPECT_FALSE(fs::exists(file("re.fpt")));
        EXPECT_TRUE(std::any_of(r.problems.begin(), r.problems.end(), [](const std::string& s) {
            return s.rfind(kCopyFailed + "recetas.dbf", 0) == 0 && s.find("dañado") != std::string::npos;
        })) << ::testing::PrintToString(r.problems);
    }
}

// What is left in place is exactly what the copy would have written: the records, the header but for
// its date, and the memo file byte for byte, for the recipes (memos of one and several blocks, texts
// with their accents, numbers, dates, logicals) and the cost-sheet lines.
TEST_F(RecreateTest, ATableLeftInPlaceIsByteForByteWhatItsCopyWouldBe) {
    makeTables(dir.path());
    addRows(dir.path(), "RECETAS",
            {{{"RECODIGO", std::string("R1")},
              {"RETITULO", std::string("Pisto manchego")},
              {"REPREPAR", std::string("Picar.\r\nSofre\xEDr.")},
              {"REEPOCA", 1111.0},
              {"REPRECIO", 12.5}},
             {{"RECODIGO", std::string("R2")},
              {"REINGRED", std::string(700, 'a')},
              {"REPREPAR", std::string(56, 'p')},  // fills its block to the last byte
              {"REVINO", std::string("Tinto")}},
             {{"RECODIGO", std::string("R3")}, {"REFCHPREP", dbf::Date{2024, 2, 29}}, {"REEXPRES", true}},
             {{"RECODIGO", std::string("R4")}}});
    addRows(dir.path(), "ESCANDA",
            {{{"ESRECETA", std::string("R1")}, {"ESINGRED", std::string("I1")}, {"ESCANTIDAD", 0.125}},
             {{"ESRECETA", std::string("R1")}, {"ESINGRED", std::string("I2")}, {"ESCANTIDAD", 3.0}}});
    // Reference copies are made in a subfolder with the engine's own copy routines, to compare
    // against what the run leaves.
    const fs::path copies = dir.path() / "copias";
    fs::create_directories(copies);
    for (const char* name : {"RECETAS", "ESCANDA"}) {
        SCOPED_TRACE(name);
        const schema::TableDef& t = *schema::find(name);
        const fs::path copy = copies / t.fileName(".dbf");
        dbf::createTable(copy, t.fields);
        // plan takes the open table and the schema's fields; without a plan the test stops here.
        const auto plan = datastore::detail::RecordCopy::plan(
            dbf::DbfFile::open(file(t.fileName(".dbf")), false, dbf::File::Lock::Shared), t.fields, false);
        ASSERT_TRUE(plan);
        // done is the counter copyRecords advances. Its return value is the number of records
        // written: 4 recipes and 2 cost-sheet lines.
        std::atomic<uint32_t> done{0};
        EXPECT_EQ(datastore::detail::copyRecords(file(t.fileName(".dbf")), copy, *plan, done),
                  std::string(name) == "RECETAS" ? 4u : 2u);
    }
    // Taken after the reference copies are written and before the run.
    const ino_t recipes = inode(file("recetas.dbf")), lines = inode(file("escanda.dbf"));

    const auto r = recreate();
    EXPECT_TRUE(r.complete) << r.stopped;
    EXPECT_EQ(inode(file("recetas.dbf")), recipes) << "copied, not left in place";
    EXPECT_EQ(inode(file("escanda.dbf")), lines) << "copied, not left in place";
    for (const char* f : {"recetas.dbf", "escanda.dbf"})
        EXPECT_EQ(undated(file(f)), undated(copies / f)) << f;
    EXPECT_EQ(readFile(file("recetas.fpt")), readFile(copies / "recetas.fpt"));
}

// An index that is not the table's (another program's bytes, other tags, keys of records since changed
// without it) is no reason to copy the table: "Reindexar" leaves the table where it is and builds the
// index of the structure, every tag holding every record in its order.
TEST_F(RecreateTest, ATableWhoseIndexAloneIsWrongStaysInPlaceAndGetsItsIndexBack) {
    const auto authors = [](std::initializer_list<const char*> names) {
        std::vector<Row> rows;
        for (const char* n : names)
            rows.push_back({{"AUNOMBRE", std::string(n)},
                            {"AUPAIS", std::string(n).substr(1) + " pa\xEDs"},
                            {"AUURL", std::string("www.") + n}});
        return rows;
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const std::vector<Case> cases = {
        {"another program's bytes", [&] { writeFile(file("autores.cdx"), "\x01\x02 no es un índice"); }},
        {"another tag",
         [&] {
             // Removes the index and builds one whose only tag, "otra", is on UPPER(AuURL).
             fs::remove(file("autores.cdx"));
             dbf::Workspace w;
             w.open(file("autores.dbf"), "AU", false).buildTag({"otra", "UPPER(AuURL)", ""}, {}, 1);
         }},
        {"keys of a record changed without it",
         [&] {
             // Record 1's name is changed through the table opened as makeTable opens it; as the
             // case says, its index does not follow.
             dbf::Workspace w;
             auto& a = w.open(file("autores.dbf"), "AU", false);
             a.goTo(1);
             a.put("AUNOMBRE", std::string("Zuriñe"));
             a.commit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        // Each case gets a fresh folder, every table with its index, and three authors before it
        // is spoiled.
        makeTables(dir.path());
        addRows(dir.path(), "AUTORES", authors({"Carme", "Arzak", "Berasategui"}));
        c.spoil();
        const ino_t before = inode(file("autores.dbf"));
        auto ctx = context();
        // The full repair runs here through runRepair, not recreate(), so the index is rebuilt
        // after the tables, and the repair must report success.
        EXPECT_TRUE(datastore::detail::runRepair(ctx));
        // The table itself must stay in place.
        EXPECT_EQ(inode(file("autores.dbf")), before) << "copied, not left in place";

        std::vector<std::vector<std::string>> rows =
            readRows(dir.path(), "AUTORES", {"AUNOMBRE", "AUPAIS", "AUURL"});
        ASSERT_EQ(rows.size(), 3u);
        dbf::Workspace w;
        // Opened with its index, which must hold exactly the schema's tags.
        auto& a = w.open(file("autores.dbf"), "AU");
        const auto& tags = schema::find("AUTORES")->tags;
        ASSERT_EQ(a.orderCount(), tags.size());
        for (size_t i = 0; i < tags.size(); ++i) {
            SCOPED_TRACE(tags[i].name);
            a.setOrder(tags[i].name);
            std::vector<std::string> walked, expected;
            // Tag i is checked against the i-th of these three fields, so the schema's tags are
            // taken to follow this order.
            const std::string field = std::vector<std::string>{"AUNOMBRE", "AUPAIS", "AUURL"}.at(i);
            for (a.goTop(); !a.eof(); a.skip()) {
                const std::string v = std::get<std::string>(a.get(field));
                // Trailing padding is trimmed. For an all-space value find_last_not_of gives npos,
                // and npos + 1 wraps to 0, giving an empty string.
                walked.push_back(v.substr(0, v.find_last_not_of(' ') + 1));
            }
            for (const auto& row : rows) expected.push_back(row[i]);
            // The expected order is the byte order of the values readRows returns, including the
            // changed name in the third case.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(walked, expected);
            // Each tag must hold all three records.
            EXPECT_EQ(a.keyCount(), 3u);
        }
    }
}
