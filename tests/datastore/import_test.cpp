// Import of an older installation as a rule over two folders and a recorder: appending and replacing,
// older structures, the counters after the index rebuild, and the failures that must leave the current
// tables as they were.
#include <map>

#include "datastore/import.h"
#include "support.h"

using namespace dstest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The question as the recorder keeps it: its text, then its buttons.
std::string asked(const std::string& text = std::string(datastore::kImportQuestion)) {
    // The recorder keeps a question as its text followed by each button on its own line as
    // "\n[button]", so the expected entry is built the same way; the default text is the plain
    // import question, and the menu test passes a longer one.
    std::string shown = text;
    for (const std::string& b : datastore::importAnswers()) shown += "\n[" + b + "]";
    return shown;
}
const std::string kDone(datastore::kImportDone);

// Maps each top-level entry of the folder to its contents, so comparing two snapshots catches a
// changed file and also any file added or removed, such as a work file left behind.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = readFile(e.path());
    return out;
}

// The width is a uint8_t, so these helpers can describe fields of at most 255 positions, always
// with zero decimals.
dbf::FieldDef C(const char* name, uint8_t width) {
    return {name, dbf::FieldType::Character, width, 0};
}
dbf::FieldDef N(const char* name, uint8_t width) {
    return {name, dbf::FieldType::Numeric, width, 0};
}

// Appends rows to a table file of any structure (no index).
void fill(const fs::path& table, const std::vector<Row>& rows, bool deleteLast = false) {
    // A workspace of its own, so the table is closed when fill returns and the fixture's workspace
    // stays empty for the ws.size() checks.
    dbf::Workspace ws;
    auto& a = ws.open(table, "X", false);
    for (const Row& row : rows) {
        // Each record starts blank and only the fields named in the row are put, so a row that
        // omits a field leaves it blank, as the old recipe B1 leaves REAUTOR.
        a.appendBlank();
        for (const auto& [field, value] : row) a.put(field, value);
    }
    // After the loop the current record is the last one appended, so only that one is marked
    // deleted; the old recipe table's fourth row, "Borrada", is the one the tests expect never to
    // be copied.
    if (deleteLast) a.deleteRecord();
    a.commit();
}

// The current data folder "datos" and the folder "antiguo" of an older installation. The old recipe
// table has an older structure (one-digit season, a field since dropped, no preparation time), its
// files spelt in upper case as copied from Windows; the old authors lack AUURL; there is no old
// ratings table.
class ImportTest : public ::testing::Test {
  protected:
    // Every current table is created, then one row is added to four of them, so both appending and
    // replacing have current data to keep or drop.
    void SetUp() override {
        fs::create_directory(data);
        makeTables(data);
        addRows(data, "RECETAS",
                {{{"RECODIGO", std::string("A1")},
                  {"RETITULO", std::string("Pisto")},
                  {"REAUTOR", std::string("Arzak")},
                  {"REEPOCA", 1111.0},
                  {"RETIEMPO", std::string("30 min")}}});
        addRows(data, "AUTORES",
                {{{"AUNOMBRE", std::string("Arzak")},
                  {"AUURL", std::string("www.arzak.es")},
                  {"AURECETAS", 1.0}}});
        addRows(data, "VALORAC", {{{"VAVALORAC", std::string("Buena")}, {"VAORDEN", 1.0}}});
        addRows(data, "ESCANDA", {{{"ESRECETA", std::string("A1")}, {"ESINGRED", std::string("I1")}}});

        // These seven old tables share the current structure and stay empty; the old cost sheet
        // being empty is why replacing leaves ESCANDA with no rows.
        fs::create_directory(old);
        for (const char* name : {"ALIMENTO", "ESCANDA", "FRANCESA", "GRUPOS", "PLATOS", "PROVEED", "PUBLICA"})
            dbf::createTable(old / schema::find(name)->fileName(".dbf"), schema::find(name)->fields);
        std::vector<dbf::FieldDef> authors = schema::find("AUTORES")->fields;
        std::erase_if(authors, [](const dbf::FieldDef& f) { return f.name == "AUURL"; });
        dbf::createTable(old / "autores.dbf", authors);
        // AURECETAS is 7 here although only two old recipes name Berasategui, so the index rebuild
        // in the append test can show the counter recounted from 7 to 2.
        fill(old / "autores.dbf", {{{"AUNOMBRE", std::string("Berasategui")}, {"AURECETAS", 7.0}}});
        // REEPOCA is one digit wide in the old structure; the tests expect 1, 2 and 3 to become
        // 1111, 1 and 100, so B2 with season 3 reads back as "100".
        dbf::createTable(old / "RECETAS.DBF", {C("RECODIGO", 10),
                                               C("RETITULO", 60),
                                               N("REEPOCA", 1),
                                               C("REAUTOR", 50),
                                               {"REPREPAR", dbf::FieldType::Memo, 10, 0},
                                               C("REVIEJO", 10)});
        // createTable writes the memo file as recetas.fpt, so it is renamed to match the
        // upper-case table name, as files copied from Windows arrive.
        fs::rename(old / "recetas.fpt", old / "RECETAS.FPT");
        fill(old / "RECETAS.DBF",
             {{{"RECODIGO", std::string("B1")}, {"RETITULO", std::string("Pisto")}, {"REEPOCA", 1.0}},
              {{"RECODIGO", std::string("B2")},
               {"RETITULO", std::string("Gazpacho")},
               {"REEPOCA", 3.0},
               {"REAUTOR", std::string("Berasategui")},
               {"REPREPAR", std::string("Triturar y enfriar.")},
               {"REVIEJO", std::string("x")}},
              {{"RECODIGO", std::string("B3")},
               {"RETITULO", std::string("Cocido")},
               {"REEPOCA", 2.0},
               {"REAUTOR", std::string("Berasategui")}},
              {{"RETITULO", std::string("Borrada")}}},
             true);
    }

    // A fresh context over the fixture's workspace, data folder and recorder each time; the last
    // member is left value-initialised.
    datastore::Context context() { return {ws, data, said, {}}; }
    datastore::ImportResult import(const fs::path& from) {
        datastore::Context c = context();
        return datastore::importOlder(c, from);
    }
    Rows recipes() const {
        return readRows(data, "RECETAS", {"RECODIGO", "RETITULO", "REEPOCA", "REAUTOR", "RETIEMPO"});
    }
    Rows authors() const { return readRows(data, "AUTORES", {"AUNOMBRE", "AUURL", "AURECETAS"}); }
    Rows ratings() const { return readRows(data, "VALORAC", {"VAVALORAC"}); }
    Rows costLines() const { return readRows(data, "ESCANDA", {"ESRECETA"}); }

    // Declared first on purpose: members are initialised in declaration order, so root must exist
    // before data and old are computed from it.
    TempFolder root;
    fs::path data = root / "datos";
    fs::path old = root / "antiguo";
    dbf::Workspace ws;
    Recorder said;
};

}  // namespace

TEST_F(ImportTest, AnsweringNoAppendsAfterTheCurrentRecordsFieldsByName) {
    // The recorder answers questions from this queue in order; here the only question gets the
    // append answer.
    said.choices = {datastore::kImportAppend};
    const auto r = import(old);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(said.said, (std::vector<Said>{{'C', asked()}, {'I', kDone}}));
    // Alphabetical, and without VALORAC, because the old folder has no ratings table to take from.
    EXPECT_EQ(r.imported, (std::vector<std::string>{"ALIMENTO", "AUTORES", "ESCANDA", "FRANCESA", "GRUPOS",
                                                    "PLATOS", "PROVEED", "PUBLICA", "RECETAS"}));
    // the recipe present in both is there twice; seasons become four digits (1 all year, 2 winter,
    // 3 summer); the fields the old table lacks are blank; the deleted record is not copied
    EXPECT_EQ(recipes(), (Rows{{"A1", "Pisto", "1111", "Arzak", "30 min"},
                               {"B1", "Pisto", "1111", "", ""},
                               {"B2", "Gazpacho", "100", "Berasategui", ""},
                               {"B3", "Cocido", "1", "Berasategui", ""}}));
    EXPECT_EQ(readRows(data, "RECETAS", {"REPREPAR"})[2], std::vector<std::string>{"Triturar y enfriar."});
    EXPECT_EQ(authors(), (Rows{{"Arzak", "www.arzak.es", "1"}, {"Berasategui", "", "7"}}));
    EXPECT_EQ(ratings(), (Rows{{"Buena"}}));  // no old ratings table: untouched
    EXPECT_EQ(costLines(), (Rows{{"A1"}}));
    // Every area the import opened has been closed again by the time it returns.
    EXPECT_EQ(ws.size(), 0u);

    // the indexes took the new records
    {
        dbf::Workspace check;
        auto& re = check.open(data / "recetas.dbf", "RE", true);
        re.setOrder("RE01");
        EXPECT_EQ(re.keyCount(), 4u);
        EXPECT_TRUE(re.seek(std::string("GAZPACHO")));
    }
    // the index rebuild recounts the counters the import brought
    datastore::Context c = context();
    // Berasategui is named by B2 and B3, so the rebuild replaces the imported 7 with 2, while
    // Arzak keeps the 1 that recipe A1 gives him.
    EXPECT_TRUE(datastore::rebuildIndexes(c).complete);
    EXPECT_EQ(authors(), (Rows{{"Arzak", "www.arzak.es", "1"}, {"Berasategui", "", "2"}}));
}

TEST_F(ImportTest, AnsweringYesLeavesOnlyTheImportedData) {
    said.choices = {datastore::kImportReplace};
    const auto r = import(old);
    EXPECT_TRUE(r.complete);
    // VALORAC has no old table, so replacing empties it instead of importing it.
    EXPECT_EQ(r.emptied, std::vector<std::string>{"VALORAC"});
    EXPECT_EQ(recipes(), (Rows{{"B1", "Pisto", "1111", "", ""},
                               {"B2", "Gazpacho", "100", "Berasategui", ""},
                               {"B3", "Cocido", "1", "Berasategui", ""}}));
    EXPECT_EQ(authors(), (Rows{{"Berasategui", "", "7"}}));
    EXPECT_EQ(costLines(), Rows{});  // the old cost sheet is empty
    EXPECT_EQ(ratings(), Rows{});    // no old ratings table: emptied all the same
    dbf::Workspace check;
    auto& re = check.open(data / "recetas.dbf", "RE", true);
    re.setOrder("RE02");
    EXPECT_EQ(re.keyCount(), 3u);
    // Three keys and no A1 show that the index was rebuilt along with the replaced table, not only
    // the table's records.
    EXPECT_FALSE(re.seek(std::string("A1")));
}

TEST_F(ImportTest, FolderWithoutARecipeTableHoldsNoOlderData) {
    // Found although only the upper-case RECETAS.DBF exists, so the lookup does not depend on the
    // case of the name; a folder holding only subfolders, or one that does not exist, gives false.
    EXPECT_TRUE(datastore::holdsOlderData(old));  // RECETAS.DBF in upper case
    EXPECT_FALSE(datastore::holdsOlderData(root.path()));
    EXPECT_FALSE(datastore::holdsOlderData(root / "no-existe"));
}

TEST_F(ImportTest, DamagedOldTablesAreReportedAndNoTableChanges) {
    // Two faults at once, a table of 100 'a' bytes with no valid header and a recipe table without
    // its memo file, must both be named in a single message.
    writeFile(old / "alimento.dbf", std::string(100, 'a'));
    fs::remove(old / "RECETAS.FPT");
    const auto before = snapshot(data);
    {
        // refused before the question is asked
        const auto r = import(old);
        EXPECT_FALSE(r.complete);
        EXPECT_TRUE(r.imported.empty());
        ASSERT_EQ(said.said.size(), 1u);
        EXPECT_EQ(said.said[0].kind, 'S');
        const std::string& text = said.said[0].text;
        EXPECT_TRUE(
            text.starts_with("No se pueden leer estas tablas de la versión anterior:\r\nalimento.dbf: "))
            << text;
        EXPECT_NE(text.find("\r\nRECETAS.DBF: "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("No se ha incorporado nada: los datos actuales siguen como estaban."))
            << text;
        EXPECT_EQ(snapshot(data), before);
        EXPECT_EQ(ws.size(), 0u);
    }
}

TEST_F(ImportTest, TheDataFolderItselfIsRefused) {
    const auto before = snapshot(data);
    said.choices = {datastore::kImportReplace};
    // Appending an empty part gives the data folder with a trailing separator, so the refusal must
    // not depend on the exact spelling of the path.
    EXPECT_FALSE(import(data / "").complete);
    EXPECT_EQ(said.said.at(0).kind, 'S');
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(ImportTest, CurrentTableThatCannotBeOpenedStopsBeforeAnyTableChanges) {
    const auto before = snapshot(data);
    // The lock is held for the whole import; the expected messages are the file problem the lock
    // causes, then the import error, with no table changed first.
    OtherProcessLock lock(data / "valorac.dbf");  // the last table of the import
    ASSERT_TRUE(lock.locked());
    said.choices = {datastore::kImportReplace};
    const auto r = import(old);
    EXPECT_FALSE(r.complete);
    // value_or("") turns a missing problem text into an empty expectation, which would then fail
    // against whatever the recorder actually holds.
    EXPECT_EQ(said.said, (std::vector<Said>{{'S', datastore::fileProblem(data / "valorac.dbf").value_or("")},
                                            {'A', std::string(datastore::kImportError)}}));
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(ImportTest, ImportThatRunsOutOfDiskLeavesEveryTableAsItWas) {
    std::vector<Row> many;
    // 3000 extra old recipes make the import need more space than the 1024 * 1024 passed to
    // DiskFull below, so it fails partway through.
    for (int i = 0; i < 3000; ++i) many.push_back({{"RETITULO", "Receta " + std::to_string(i)}});
    fill(old / "RECETAS.DBF", many);
    const auto before = snapshot(data);
    for (size_t answer : {datastore::kImportReplace, datastore::kImportAppend}) {
        SCOPED_TRACE(answer);
        said.said.clear();
        said.choices = {answer};
        datastore::ImportResult r;
        {
            // Scoped to the import call alone, so the snapshot comparison and later reads run
            // after the DiskFull object has ended.
            DiskFull full(1024 * 1024);
            r = import(old);
        }
        EXPECT_FALSE(r.complete);
        EXPECT_TRUE(r.imported.empty());
        ASSERT_EQ(said.said.size(), 2u);
        EXPECT_EQ(said.said[1].kind, 'S');
        EXPECT_TRUE(said.said[1].text.starts_with(std::string(datastore::kImportError) + "\r\n"))
            << said.said[1].text;
        EXPECT_TRUE(
            said.said[1].text.ends_with("No se ha incorporado nada: los datos actuales siguen como estaban."))
            << said.said[1].text;
        // every table as it was, and no work folder or record left
        EXPECT_EQ(snapshot(data), before);
    }
}

TEST_F(ImportTest, CancelIsAskedAfterTheChecksAndChangesNothing) {
    const auto before = snapshot(data);
    // With the choice queue empty the question is still asked once all checks pass, and answering
    // it with Escape must change no file.
    const auto r = import(old);  // no answer queued: Escape, the safe answer
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(said.said, (std::vector<Said>{{'C', asked()}}));
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(ImportTest, ReplacingFromARecipeTableAloneLeavesNoOldRowButKeepsTheMenus) {
    // Every current table holds a row, and a cost-sheet line names the code an imported recipe takes.
    for (const schema::TableDef& t : schema::tables()) {
        // The first Character field of each table receives "Actual"; the assertion stops the test
        // if some table has no such field.
        const auto text = std::find_if(t.fields.begin(), t.fields.end(), [](const dbf::FieldDef& f) {
            return f.type == dbf::FieldType::Character;
        });
        ASSERT_NE(text, t.fields.end()) << t.name;
        addRows(data, t.name, {{{text->name, std::string("Actual")}}});
    }
    addRows(data, "ESCANDA", {{{"ESRECETA", std::string("B1")}, {"ESINGRED", std::string("I7")}}});
    // The tables the import replaces; every table not in this list is snapshotted by its first and
    // last fields so that it can be compared unchanged afterwards.
    const auto& ten = datastore::importTables();
    std::map<std::string, Rows> kept;
    for (const schema::TableDef& t : schema::tables())
        if (std::find(ten.begin(), ten.end(), t.name) == ten.end())
            kept[t.name] = readRows(data, t.name, {t.fields.front().name, t.fields.back().name});
    ASSERT_TRUE(kept.count("MENUS") && kept.count("RECEMENU") && kept.count("MENUSEM") &&
                kept.count("REMESEM"));

    // A folder holding only the old recipe table and its memo file: replacing still empties the
    // other tables that take part in the import, while the menu tables outside that list keep
    // their rows.
    const fs::path only = root / "solo-recetas";
    fs::create_directory(only);
    fs::copy_file(old / "RECETAS.DBF", only / "RECETAS.DBF");
    fs::copy_file(old / "RECETAS.FPT", only / "RECETAS.FPT");
    said.choices = {datastore::kImportReplace};
    const auto r = import(only);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(said.said, (std::vector<Said>{{'C', asked()}, {'I', kDone}}));
    EXPECT_EQ(r.imported, std::vector<std::string>{"RECETAS"});
    EXPECT_EQ(r.emptied, (std::vector<std::string>{"ALIMENTO", "AUTORES", "ESCANDA", "FRANCESA", "GRUPOS",
                                                   "PLATOS", "PROVEED", "PUBLICA", "VALORAC"}));
    EXPECT_EQ(readRows(data, "RECETAS", {"RECODIGO"}), (Rows{{"B1"}, {"B2"}, {"B3"}}));
    for (const std::string& name : ten) {
        if (name == "RECETAS") continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(readRows(data, name, {schema::find(name)->fields[0].name}), Rows{});
        // Opening each emptied table and counting its keys checks that its index was emptied too,
        // not just its records.
        dbf::Workspace check;  // the index was emptied with its table
        auto& a = check.open(data / schema::find(name)->fileName(".dbf"), "X", true);
        EXPECT_EQ(a.keyCount(), 0u);
    }
    for (const auto& [name, rows] : kept) {
        const schema::TableDef& t = *schema::find(name);
        EXPECT_EQ(readRows(data, name, {t.fields.front().name, t.fields.back().name}), rows) << name;
    }
}

// Emptying the current tables keeps the menus: the question names every menu row whose recipe would be
// gone, or another recipe, afterwards; a row whose code keeps its recipe is not named.
TEST_F(ImportTest, TheQuestionNamesTheMenuRowsWhoseRecipeWouldGoOrChange) {
    addRows(data, "RECETAS",
            {{{"RECODIGO", std::string("B3")}, {"RETITULO", std::string("Lentejas")}},
             {{"RECODIGO", std::string("B1")}, {"RETITULO", std::string("pisto")}}});
    addRows(data, "MENUS", {{{"MECODIGO", std::string("M1")}, {"MEDESCRIP", std::string("Boda")}}});
    addRows(data, "RECEMENU",
            {{{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("A1")}},
             {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("b2")}},
             {{"RMMECODIGO", std::string("M1")}, {"RMRECODIGO", std::string("B1")}}});
    addRows(data, "MENUSEM", {{{"MSCODIGO", std::string("S1")}, {"MSDESCRIP", std::string("Semana 1")}}});
    addRows(data, "REMESEM", {{{"RSMSCODIGO", std::string("S1")}, {"RSRECODIGO", std::string("B3")}}});
    const auto before = snapshot(data);
    said.choices = {datastore::kImportCancel};
    const auto r = import(old);
    // A1 has no old recipe, so it would disappear; menu code b2 matches old B2 although the case
    // differs, and has no current recipe, so only its new title is given; B3 changes from
    // "Lentejas" to "Cocido".
    EXPECT_EQ(r.menuRows,
              (std::vector<std::string>{
                  "Menú «Boda» (M1): la receta A1 «Pisto» dejará de existir",
                  "Menú «Boda» (M1): la receta b2 pasará a ser «Gazpacho»",
                  "Menú semanal «Semana 1» (S1): la receta B3 «Lentejas» pasará a ser «Cocido»"}));
    EXPECT_EQ(
        said.said,
        (std::vector<Said>{{'C', asked(std::string(datastore::kImportQuestion) +
                                       "\r\nSi los borra, estas 3 recetas de los menús cambiarán:\r\n"
                                       "    Menú «Boda» (M1): la receta A1 «Pisto» dejará de existir\r\n"
                                       "    Menú «Boda» (M1): la receta b2 pasará a ser «Gazpacho»\r\n"
                                       "    Menú semanal «Semana 1» (S1): la receta B3 «Lentejas» "
                                       "pasará a ser «Cocido»")}}));
    EXPECT_EQ(snapshot(data), before);  // cancelled: nothing changed
}
