// What a start does before anything else, as a rule over a folder: tables whose header does not count
// what their file holds, the record of work and what interrupted work left without one.
#include "datastore/recovery.h"
#include "datastore/backup.h"
#include "datastore/internal.h"
#include "datastore/journal.h"
#include "dbf/support.h"
#include "dbf/writelog.h"
#include "support.h"

using namespace dstest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Row recipe(const std::string& code, const std::string& title) {
    return {{"RECODIGO", code},
            {"RETITULO", title},
            {"REPREPAR", "Preparación de " + title},
            {"REPLATO", std::string("1")},
            {"REEPOCA", 1111.0},
            {"REDIFICU", 1.0},
            {"RECALORI", 1.0},
            {"REINCORP", 1.0}};
}

void setCount(const fs::path& table, uint32_t count) {
    std::string bytes = readFile(table);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(count >> (8 * i));
    writeFile(table, bytes);
}

// The records of a table as dbfread counts them.
std::string dbfreadCount(const fs::path& table) {
    const auto r = testsupport::run({"/usr/bin/python3", "-c",
                                     "import sys\nfrom dbfread import DBF\n"
                                     "t = DBF(sys.argv[1], encoding='cp1252', load=True)\n"
                                     "print(len(t.records), [r['RETITULO'] for r in t.records])",
                                     table.string()});
    return r.out;
}

class RecoveryTest : public StoreTest {
  protected:
    void SetUp() override {
        makeTables(dir.path());
        addRows(dir.path(), "RECETAS",
                {recipe("R1", "Pisto"), recipe("R2", "Gazpacho"), recipe("R3", "Cocido")});
        addRows(dir.path(), "ESCANDA",
                {{{"ESRECETA", std::string("R1")}, {"ESINGRED", std::string("I1")}},
                 {{"ESRECETA", std::string("R3")}, {"ESINGRED", std::string("I2")}},
                 {{"ESRECETA", std::string("R3")}, {"ESINGRED", std::string("I3")}}});
        addRows(dir.path(), "RECEMENU",
                {{{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("R3")}}});
    }
    // A start: what interrupted work left, then the repair it asks for, ending with its one message;
    // records dropped are said before the repair, whose integrity pass may ask about them.
    datastore::Recovery start() {
        const datastore::Recovery r = datastore::finishInterruptedWork(dir.path());
        sayRecovered(r.told, r.dropped, said);
        auto c = context();
        if (r.repair) datastore::detail::runRepair(c);
        return r;
    }
    Rows recipes() const { return readRows(dir.path(), "RECETAS", {"RECODIGO", "RETITULO", "REPREPAR"}); }
    Rows lines() const { return readRows(dir.path(), "ESCANDA", {"ESRECETA", "ESINGRED"}); }
};

}  // namespace

// A writer killed after its records and before its header: the records are kept, with their cost-sheet
// lines and menu rows, and the start says how many.
TEST_F(RecoveryTest, WholeRecordsPastTheHeadersCountAreKeptAndCounted) {
    const Rows all = recipes(), allLines = lines();
    setCount(file("recetas.dbf"), 1);
    const auto r = start();
    EXPECT_TRUE(r.repair);
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_EQ(said.said[0],
              (Said{'I',
                    "La tabla recetas.dbf tenía 2 registros enteros más de los que contaba su cabecera (una "
                    "escritura se interrumpió antes de terminar): se conservan, y la tabla cuenta ahora 3 "
                    "registros.\r\nLa regeneración de índices se realizó correctamente."}));
    EXPECT_EQ(recipes(), all);
    EXPECT_EQ(lines(), allLines);  // the integrity pass found every line's recipe
    EXPECT_EQ(readRows(dir.path(), "RECEMENU", {"RMRECODIGO"}), (Rows{{"R3"}}));
    EXPECT_EQ(dbfreadCount(file("recetas.dbf")), "3 ['Pisto', 'Gazpacho', 'Cocido']\n");
    // a table with nothing past its count is left alone
    said.said.clear();
    EXPECT_FALSE(datastore::finishInterruptedWork(dir.path()).repair);
}

// A table cut inside its last record: the file as it was is kept beside it, the message names the
// recipe dropped in one statement, and the lines of no recipe are deleted only if the user says so.
TEST_F(RecoveryTest, ATableCutInsideARecordKeepsACopyNamesTheRecipeAndAsksBeforeDeletingItsLines) {
    const std::string bytes = readFile(file("recetas.dbf"));
    const size_t recordLength =
        dbf::DbfFile::open(file("recetas.dbf"), false, dbf::File::Lock::None).recordLength();
    // RECODIGO comes first: 40 bytes of the last record hold its code and the start of its title
    const std::string cut = bytes.substr(0, bytes.size() - 1 - recordLength + 40);
    writeFile(file("recetas.dbf"), cut);
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        said.said.clear();
        said.answers = {answer};
        const auto r = start();
        EXPECT_TRUE(r.dropped);
        const std::string copy = file(answer ? "recetas.dbf.cortado-2" : "recetas.dbf.cortado").string();
        // what was dropped, and where its copy is, before the question about its lines
        ASSERT_EQ(said.said.size(), 3u) << said.said.back();
        EXPECT_EQ(
            said.said[0],
            (Said{'A',
                  "La tabla recetas.dbf estaba cortada (una escritura o una copia se interrumpió): se ha "
                  "quitado la receta R3 «Cocido», cuyo registro estaba incompleto, y quedan 2 registros "
                  "enteros. El fichero tal como estaba se ha guardado en " +
                      copy + "."}));
        EXPECT_EQ(said.said[1].kind, 'Q');
        EXPECT_TRUE(said.said[1].text.starts_with(
            "Se han quitado recetas de la tabla de recetas, que estaba cortada, y hay 2 líneas de escandallo "
            "cuya receta no existe"))
            << said.said[1].text;
        EXPECT_EQ(said.said[2], (Said{'A', "Se han regenerado los índices."}));
        EXPECT_EQ(readFile(copy), cut);
        EXPECT_EQ(recipes(), (Rows{{"R1", "Pisto", "Preparación de Pisto"},
                                   {"R2", "Gazpacho", "Preparación de Gazpacho"}}));
        EXPECT_EQ(lines(), answer ? (Rows{{"R1", "I1"}}) : (Rows{{"R1", "I1"}, {"R3", "I2"}, {"R3", "I3"}}));
        writeFile(file("recetas.dbf"), cut);  // cut again, for the other answer
    }
}

// Work folders and pack copies that no record names (an earlier version kept none) are resolved too.
TEST_F(RecoveryTest, WhatInterruptedWorkLeftWithoutARecordIsResolved) {
    // a pack killed before its copy took the table's place
    const Rows allLines = lines();
    writeFile(file("escanda.dbf.pack"), readFile(file("escanda.dbf")).substr(0, 100));
    // a restore killed half way through putting its files in place: autores.dbf is in, recetas.dbf not yet
    fs::create_directory(file(".restaurar-abc123"));
    fs::create_directory(file(".anterior-def456"));
    addRows(dir.path(), "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
    fs::rename(file("autores.dbf"), file(".anterior-def456/autores.dbf"));
    fs::copy_file(file(".anterior-def456/autores.dbf"), file("autores.dbf"));  // "the archive's" in place
    // the archive's recipes: R2 is gone, every cost-sheet line keeps its recipe
    const Rows restored = {{"R1", "Pisto", "Preparación de Pisto"},
                           {"R3", "Cocido", "Preparación de Cocido"}};
    {
        TempFolder other;
        makeTables(other.path());
        addRows(other.path(), "RECETAS", {recipe("R1", "Pisto"), recipe("R3", "Cocido")});
        for (const char* f : {"recetas.dbf", "recetas.fpt", "recetas.cdx"})
            fs::copy_file(other / f, file(std::string(".restaurar-abc123/") + f));
    }
    const auto r = start();
    EXPECT_TRUE(r.restored);
    EXPECT_EQ(recipes(), restored);
    EXPECT_EQ(lines(), allLines);
    EXPECT_EQ(listFolder(dir.path()).front(), "accion.cdx");  // no work file or folder is left
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_NE(
        said.said[0].text.find("Una restauración de una copia de seguridad se interrumpió mientras ponía los "
                               "ficheros nuevos en su sitio: se ha terminado de ponerlos."),
        std::string::npos)
        << said.said[0].text;
    EXPECT_NE(
        said.said[0].text.find("La compactación de la tabla escanda.dbf se interrumpió: la tabla sigue como "
                               "estaba y se ha borrado la copia a medias escanda.dbf.pack."),
        std::string::npos)
        << said.said[0].text;

    // extracted files alone were never put in place: they go, and the data stays
    said.said.clear();
    fs::create_directory(file(".restaurar-xyz789"));
    writeFile(file(".restaurar-xyz789/recetas.dbf"), "a medias");
    const auto again = datastore::finishInterruptedWork(dir.path());
    EXPECT_FALSE(again.repair);
    EXPECT_FALSE(fs::exists(file(".restaurar-xyz789")));
    EXPECT_EQ(recipes(), restored);
    EXPECT_EQ(again.told.size(), 1u);
}

// A record nobody can read is said and removed; one that names the work is never overwritten by other
// work while a restore waits to be finished.
TEST_F(RecoveryTest, ADamagedRecordIsToldAndAPendingRestoreIsNotOverwritten) {
    writeFile(file(std::string(datastore::kWorkRecord)), "el Cocoval: trabajo en curso\ntrabajo=");
    const auto r = datastore::finishInterruptedWork(dir.path());
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_TRUE(r.told[0].starts_with("El registro del trabajo interrumpido")) << r.told[0];
    EXPECT_FALSE(fs::exists(file(std::string(datastore::kWorkRecord))));

    datastore::WorkState pending(datastore::Work::Restore, datastore::Phase::Placing, "copia.zip",
                                 ".restaurar-a", ".anterior-b");
    datastore::WorkRecord::begin(dir.path(), pending);  // left as a kill leaves it
    auto c = context();
    const auto recreation = datastore::recreateTables(c);
    EXPECT_FALSE(recreation.complete);
    ASSERT_EQ(recreation.problems.size(), 1u);
    EXPECT_TRUE(recreation.problems[0].starts_with("Una restauración de datos no ha terminado"))
        << recreation.problems[0];
    EXPECT_EQ(datastore::readWorkRecord(dir.path())->phase, datastore::Phase::Placing);
}

// The backup archives no work file; a restore of an archive that holds some leaves them out.
TEST_F(RecoveryTest, WorkFilesAreNeitherArchivedNorRestored) {
    writeFile(file("escanda.dbf.pack"), "copia a medias");
    writeFile(file(std::string(datastore::kWorkRecord)), "registro");
    writeFile(file(std::string(dbf::kWriteLogName)), "escrituras");
    fs::create_directory(file(".anterior-abc123"));
    std::vector<std::string> listed;
    for (const auto& row : datastore::listDataFiles(dir.path()).rows) listed.push_back(row.name);
    for (const std::string& work : {std::string("escanda.dbf.pack"), std::string(datastore::kWorkRecord),
                                    std::string(dbf::kWriteLogName)})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), work), 0) << work;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "escanda.dbf"), 1);
    EXPECT_TRUE(datastore::isWorkFile(".RESTAURAR-x"));
    EXPECT_TRUE(datastore::isWorkFile("RECETAS.DBF.PACK"));
    EXPECT_FALSE(datastore::isWorkFile("recetas.dbf"));
    EXPECT_FALSE(datastore::isWorkFile(".pack"));
}
