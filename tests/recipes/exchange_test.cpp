// The exchange formats' rules beyond the fixture folder: value forms, the file check on what a folder of
// fixtures cannot hold, what the writer does with characters a line cannot carry, failed writes, and
// the word-processor document's names and texts.
#include "recipes/exchange.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <csignal>
#include <fstream>

#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "recipes/wordexport.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testdata::ansi;

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// While alive, no file of the process may grow beyond `bytes`: a full disk for us.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old_;
        tiny.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit old_ {};
    void (*previous_)(int) = nullptr;
};

TEST(ExchangeValues, NumbersAreFixedWidthRoundedHalfAwayAndStarsWhenTooWide) {
    struct Case {
        double value;
        int width, decimals;
        const char* text;
    } cases[] = {
        {12.5, 6, 0, "    13"},   {-12.5, 6, 0, "   -13"},  {2.675, 8, 2, "    2.68"},
        {0.0005, 6, 3, " 0.001"}, {99.999, 6, 3, "99.999"}, {100, 6, 3, "******"},
        {100, 2, 0, "**"},        {0, 5, 2, " 0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchange::numberText(c.value, c.width, c.decimals), c.text) << c.value;
}

TEST(ExchangeValues, NumbersAndDatesReadBackAsFarAsTheyGo) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"    13", 13}, {"  12.50abc", 12.5}, {"******", 0},
                 {"abc", 0},     {"  -3.5", -3.5},     {".5", 0.5},
                 {"", 0},        {"1.2.3", 1.2},       {"- 4", 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(exchange::readNumber(c.text), c.value) << c.text;

    EXPECT_EQ(exchange::readDate("15-03-2014   "), (dbf::Date{2014, 3, 15}));
    EXPECT_TRUE(exchange::readDate("99-99-9999").blank());
    EXPECT_TRUE(exchange::readDate("  -  -    ").blank());
    EXPECT_EQ(exchange::dateText({}), "  -  -    ");
}

struct ExchangeFiles : ::testing::Test {
    testdata::Tables t;
    dbf::WorkArea* md = nullptr;
    fs::path folder;

    void SetUp() override {
        md = &t.ws.open(t.dir.filePath("intermed.dbf").toStdString(), "MD", false);
        t.ws.select("RE");
        folder = t.dir.path().toStdString();
    }
    std::string dumpRe() {
        std::string out;
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(0u);
        re.forEach([&](dbf::WorkArea& a) { out += testdata::trim(a.getString("RECODIGO")) + ";"; });
        re.setOrder(1u);
        return out;
    }
};

TEST_F(ExchangeFiles, CheckRefusesFilesThatCannotBeExchangeFiles) {
    const std::string valid = "[00]" + std::string(77, ' ') + "\r\n\x1A";
    writeBytes(folder / "recetas.txt", valid);
    EXPECT_NE(exchange::checkExchangeFile(folder / "recetas.txt").find("no termina en .cvl"),
              std::string::npos);
    writeBytes(folder / "recetas.CVL", valid);
    EXPECT_EQ(exchange::checkExchangeFile(folder / "recetas.CVL"), "") << "the extension in any letter case";

    // An enormous file is refused before anything is read from it.
    const fs::path huge = folder / "enorme.cvl";
    writeBytes(huge, valid);
    fs::resize_file(huge, exchange::kMaxFileBytes + 1);
    EXPECT_NE(exchange::checkExchangeFile(huge).find("demasiado grande"), std::string::npos);

    fs::create_directory(folder / "carpeta.cvl");
    EXPECT_EQ(exchange::checkExchangeFile(folder / "carpeta.cvl"), "No es un archivo de recetas.");
    EXPECT_EQ(exchange::checkExchangeFile(folder / "no-esta.cvl"), "No se encuentra el archivo.");
}

TEST_F(ExchangeFiles, WhatALineCannotCarryIsWrittenSoThatTheFileStaysReadable) {
    // Line breaks of other systems in a memo, and control bytes in a text field, would break a line
    // (or end the data, 0x1A) in the middle of the file.
    const std::string memo = "Paso 1\nPaso 2\rPaso 3\r\nFin" + std::string(1, '\x1A');
    t.recipe("C1", std::string("T\x00tulo", 6), {{"RESELECC", "X"}, {"REPREPAR", memo}});
    const fs::path file = folder / "salida.cvl";
    exchange::exportRecipes(t.ws, *md, "Prueba", file);
    ASSERT_EQ(exchange::checkExchangeFile(file), "");

    testdata::Tables other;
    dbf::WorkArea& md2 = other.ws.open(other.dir.filePath("intermed.dbf").toStdString(), "MD", false);
    ASSERT_EQ(exchange::loadExchangeFile(file, md2), "");
    const exchange::ExchangeContent c = exchange::readExchangeRows(md2);
    ASSERT_EQ(c.recipes.size(), 1u);
    EXPECT_EQ(c.recipes[0].title, "T tulo");
    bool found = false;
    for (const auto& [field, v] : c.recipes[0].fields)
        if (field == "REPREPAR") {
            found = true;
            EXPECT_EQ(std::get<std::string>(v), "Paso 1\r\nPaso 2\r\nPaso 3\r\nFin");
        }
    EXPECT_TRUE(found);
}

TEST_F(ExchangeFiles, RepeatedRoundTripsKeepTheMemosAsTheyWere) {
    // Out through a file and back in, three times over: each import is then the next export.
    const std::string memo = "  Dos blancos delante\r\n" + std::string(80, 'x') + "\r\nFin";
    t.recipe("M1", "Memo", {{"RESELECC", "X"}, {"REINGRED", memo}, {"REVINO", std::string()}});
    for (int round = 1; round <= 3; ++round) {
        const fs::path file = folder / ("vuelta" + std::to_string(round) + ".cvl");
        exchange::exportRecipes(t.ws, *md, "Vuelta", file);
        ASSERT_EQ(exchange::loadExchangeFile(file, *md), "") << round;
        exchange::ImportOptions options;
        options.fileName = "vuelta.cvl";
        options.today = dbf::Date::today();
        const exchange::ImportResult r =
            exchange::importRecipes(t.ws, exchange::readExchangeRows(*md), options);
        ASSERT_EQ(r.recipes, 1) << round;
        dbf::WorkArea& re = t.area("RE");
        re.goTo(r.lastRecipe);
        EXPECT_EQ(re.getString("REINGRED"), memo) << round;
        EXPECT_EQ(re.getString("REVINO"), "") << round;
        // only the newest copy goes out next time
        re.setOrder(0u);
        for (re.goTop(); !re.eof(); re.skip())
            re.put("RESELECC", std::string(re.recNo() == r.lastRecipe ? "X" : " "));
        re.commit();
        re.setOrder(1u);
    }
}

TEST_F(ExchangeFiles, AMemoLineEndingInStarsSurvivesTheClipboard) {
    struct Case {
        std::string memo;
    } cases[] = {
        {"Mezclar ***\r\nBatir***\r\nFin"},
        {"***\r\n***   \r\n*** a\r\nb ***"},
        {"Termina en estrellas***"},
        {"a*** \r\nb"},  // a blank after the stars too
    };
    for (const Case& c : cases) {
        t.recipe("S1", "Estrellas", {{"REPREPAR", c.memo}, {"RETRUCOS", c.memo}});
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(0u);
        re.goBottom();
        const std::string text = exchange::clipboardText(t.ws);
        const exchange::ExchangeContent content = exchange::readClipboardText(text);
        ASSERT_EQ(content.recipes.size(), 1u) << c.memo;
        int memos = 0;
        for (const auto& [field, v] : content.recipes[0].fields)
            if (field == "REPREPAR" || field == "RETRUCOS") {
                ++memos;
                EXPECT_EQ(std::get<std::string>(v), c.memo) << field;
            }
        EXPECT_EQ(memos, 2) << c.memo;
        // what comes after the memos arrives too
        EXPECT_EQ(content.recipes[0].fields.back().first, "REFRCARGO") << c.memo;
        re.deleteRecord();
        re.pack();
        re.setOrder(1u);
    }
}

TEST_F(ExchangeFiles, CodesAreComparedCutToTheirFieldsAlsoFromTheClipboard) {
    t.recipe("ABCDEFGHIJ", "Existente", {});
    std::string text =
        "Pegada***\r\n[01]ABCDEFGHIJZ***\r\n[02]Pegada***\r\n[30]ABCDEFGHIJZ***\r\n"
        "[32]ING001C***\r\n[40]ING001C***\r\n[42]Patata***\r\n[60]***\r\n***\r\n";
    t.add("AL", {{"ALCODIGO", std::string("ING001")}, {"ALALIMENTO", std::string("Patata de siempre")}});
    exchange::ImportOptions options;
    options.today = dbf::Date::today();
    options.clipboardDefaults = true;
    const exchange::ImportResult r =
        exchange::importRecipes(t.ws, exchange::readClipboardText(text), options);
    ASSERT_EQ(r.renamed.size(), 1u);
    EXPECT_EQ(r.renamed[0].first, "ABCDEFGHIJZ");
    EXPECT_EQ(r.renamed[0].second, "ABCDEFGH-2");
    EXPECT_EQ(r.ingredients, 0);  // ING001C is the ING001 there is
    EXPECT_EQ(t.rows("AL"), 1);
    EXPECT_EQ(t.number("ES", "ESRECETA", "ABCDEFGH-2", "ESCANTIDAD"), 0);
}

TEST_F(ExchangeFiles, NumbersTooWideAreReported) {
    t.recipe("R1", "Uno", {{"RESELECC", "X"}, {"RECOMENS", 120.0}});
    t.add("ES", {{"ESRECETA", std::string("R1")}, {"ESCANTIDAD", 250.0}});
    t.recipe("R2", "Dos", {{"RECOMENS", 150.0}});  // not selected: not written, not reported
    const exchange::ExportResult r = exchange::exportRecipes(t.ws, *md, "", folder / "x.cvl");
    ASSERT_EQ(r.overflows.size(), 2u);
    EXPECT_EQ(r.overflows[0].code, "R1");
    EXPECT_EQ(r.overflows[0].tag, 7);
    EXPECT_EQ(r.overflows[1].tag, 33);
    EXPECT_EQ(r.recipes, 1);
}

TEST_F(ExchangeFiles, AFailedExportLeavesTheFileThatWasThere) {
    t.recipe("R1", "Uno", {{"RESELECC", "X"}, {"REINGRED", std::string(5000, 'x')}});
    const fs::path file = folder / "recetas.cvl";
    writeBytes(file, "lo que ya estaba");
    {
        FileSizeLimit full(4096);
        EXPECT_THROW(exchange::exportRecipes(t.ws, *md, "Prueba", file), exchange::ExchangeError);
    }
    EXPECT_EQ(readBytes(file), "lo que ya estaba");
    EXPECT_FALSE(fs::exists(folder / "recetas.cvl.part"));

    // A folder that does not exist: said, nothing written.
    try {
        exchange::exportRecipes(t.ws, *md, "Prueba", folder / "no-existe" / "recetas.cvl");
        ADD_FAILURE() << "written into a folder that does not exist";
    } catch (const exchange::ExchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("No se ha podido escribir el archivo"), std::string::npos);
    }
    EXPECT_EQ(md->recCount(), 0u);
}

TEST_F(ExchangeFiles, ExportNamesStayInTheExchangeFolder) {
    EXPECT_EQ(exchange::checkExportName("   "), "Es obligatorio introducir un nombre para el archivo.");
    EXPECT_EQ(exchange::checkExportName("recetas de Ana"), "");
    for (const char* name : {"../recetas", "/tmp/x", "sub\\x", "a\tb"})
        EXPECT_NE(exchange::checkExportName(name), "") << name;
}

// A write that fails half-way takes back what it had appended: the tables are as before.
TEST_F(ExchangeFiles, AFailedImportTakesBackTheRowsItHadWritten) {
    t.recipe("R1", "Propia");
    // A cost-sheet table of an older structure, without the kilocalories.
    t.ws.close("ES");
    const auto* def = schema::find("ESCANDA");
    std::vector<dbf::FieldDef> fields;
    for (const auto& f : def->fields)
        if (f.name != "ESKCAL") fields.push_back(f);
    const fs::path es = folder / "escanda.dbf";
    dbf::createTable(es, fields);
    t.ws.open(es, "ES", false).createIndex(def->tags);
    t.ws.select("RE");

    exchange::ExchangeContent c;
    c.recipes.resize(2);
    c.recipes[0].code = "N1";
    c.recipes[1].code = "N2";
    c.recipes[1].lines.resize(1);
    c.recipes[1].lines[0].fields = {{"ESCANTIDAD", 1.0}, {"ESKCAL", 20.0}};
    c.recipes[1].lines[0].hasIngredient = true;
    c.recipes[1].lines[0].ingredientCode = "I9";
    try {
        exchange::importRecipes(t.ws, c, {"x.cvl", dbf::Date::today(), false, {}});
        ADD_FAILURE() << "the import went through";
    } catch (const exchange::ExchangeError& e) {
        EXPECT_NE(std::string(e.what()).find("No se ha incorporado ninguna receta."), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(dumpRe(), "R1;");
    EXPECT_EQ(t.rows("ES"), 0);
    EXPECT_EQ(t.rows("AL"), 0);
}

TEST_F(ExchangeFiles, AFullDiskDuringAnImportIsToldAndCrashesNothing) {
    t.recipe("R1", "Propia");
    exchange::ExchangeContent c;
    for (int i = 0; i < 200; ++i) {
        c.recipes.emplace_back();
        char code[16];
        std::snprintf(code, sizeof code, "N%d", i);
        c.recipes.back().code = code;
        c.recipes.back().fields = {{"REINGRED", std::string(2000, 'x')}};
    }
    bool told = false;
    {
        FileSizeLimit full(static_cast<rlim_t>(fs::file_size(folder / "recetas.fpt") + 20000));
        try {
            exchange::importRecipes(t.ws, c, {"x.cvl", dbf::Date::today(), false, {}});
        } catch (const exchange::ExchangeError& e) {
            told = std::string(e.what()).find("No se han podido incorporar") != std::string::npos;
        }
    }
    EXPECT_TRUE(told);
}

TEST(WordDocument, NamesStayInTheDocumentFolder) {
    EXPECT_EQ(wordexport::documentName("R0001     "), "R0001.doc");
    EXPECT_EQ(wordexport::documentName("../../x"), ".._.._x.doc");
    EXPECT_EQ(wordexport::documentName("A\\B"), "A_B.doc");
    EXPECT_EQ(wordexport::documentName("          "), "receta.doc");
}

TEST(WordDocument, SheetTexts) {
    EXPECT_EQ(wordexport::seasonText(1010), "Pri/   /Oto/   ");
    EXPECT_EQ(wordexport::seasonText(1), "   /   /   /Inv");
    EXPECT_EQ(wordexport::seasonText(0), "   /   /   /   ");
    EXPECT_EQ(wordexport::seasonText(1020), "");
    EXPECT_EQ(wordexport::seasonText(11111), "");
    EXPECT_EQ(wordexport::categoryText("1"), "Ensaladas");
    EXPECT_EQ(wordexport::categoryText("4"), "Postres");
    EXPECT_EQ(wordexport::categoryText("6"), "");
    EXPECT_EQ(wordexport::categoryText(" "), "");
    EXPECT_EQ(wordexport::difficultyText(3), "Dificil");
    EXPECT_EQ(wordexport::difficultyText(0), "");
    EXPECT_EQ(wordexport::calorieText(1), "Bajo");
    EXPECT_EQ(wordexport::calorieText(2.5), "");
}

}  // namespace
