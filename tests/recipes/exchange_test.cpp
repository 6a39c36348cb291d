// The exchange formats' rules beyond the fixture folder: value forms, the file check on what a folder of
// fixtures cannot hold, what the writer does with characters a line cannot carry, failed writes, and
// the word-processor document's names and texts.
#include "recipes/exchange.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <fstream>

#include "datastore/schema.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "recipes/wordexport.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using testdata::ansi;

using testdata::readBytes;
using testdata::writeBytes;

// While alive, no file of the process may grow beyond `bytes`: a full disk for us.
class FileSizeLimit {
  public:
    // Saves the limit and the SIGXFSZ handler in force, then lowers only the soft limit. The hard
    // limit is kept so that the destructor can raise the soft one back. Under POSIX, a write past
    // the soft limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, the write fails with EFBIG instead, and that is the error the code under test has
    // to meet.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old_;
        tiny.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // The limit goes back before the handler, so once the default SIGXFSZ action is back, no write
    // can still exceed a lowered limit and raise it.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    // Not copyable: each copy's destructor would put back the same saved state again, even after a
    // later limit had been set.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    // The whole limit as it was, soft and hard; the constructor also starts its own limit from a
    // copy of it.
    struct rlimit old_ {};
    // Whatever std::signal returned for SIGXFSZ, put back as it is.
    void (*previous_)(int) = nullptr;
};

// Half rounds away from zero for both signs: 12.5 gives 13 and -12.5 gives -13, with the sign
// inside the width. The double nearest 2.675 lies just below it, so printf-style rounding would
// give 2.67, yet 2.68 is expected. A result longer than the width becomes that many stars: 100
// with three decimals needs 7 characters, one more than 6.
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
    // Each value is streamed into the failure message, so a failing case names itself.
    for (const Case& c : cases)
        EXPECT_EQ(exchange::numberText(c.value, c.width, c.decimals), c.text) << c.value;
}

// readNumber skips leading blanks, takes the longest number at the start and ignores the rest. So
// "  12.50abc" gives 12.5, "1.2.3" gives 1.2 and a leading point is read. Stars, letters, an empty
// text and a blank between the sign and the digits all give 0.
TEST(ExchangeValues, NumbersAndDatesReadBackAsFarAsTheyGo) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"    13", 13}, {"  12.50abc", 12.5}, {"******", 0},
                 {"abc", 0},     {"  -3.5", -3.5},     {".5", 0.5},
                 {"", 0},        {"1.2.3", 1.2},       {"- 4", 0}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(exchange::readNumber(c.text), c.value) << c.text;

    // Dates are day-month-year with dashes, and trailing blanks are allowed. An impossible date
    // and the all-blank pattern both read as a blank date. A blank date writes back as that
    // pattern, dashes included.
    EXPECT_EQ(exchange::readDate("15-03-2014   "), (dbf::Date{2014, 3, 15}));
    EXPECT_TRUE(exchange::readDate("99-99-9999").blank());
    EXPECT_TRUE(exchange::readDate("  -  -    ").blank());
    EXPECT_EQ(exchange::dateText({}), "  -  -    ");
}

// decided() yields no value when the evidence points both ways, which leaves the choice to the
// user. Each case names its evidence in `what`, and its bytes are checked exactly as written.
TEST(ExchangeEncoding, TheEvidenceDecidesOrLeavesTheDoubtToTheUser) {
    using exchange::Encoding;
    // An empty optional, the expected answer for the cases in doubt.
    const std::optional<Encoding> doubt;
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<Encoding> decided;
    } cases[] = {
        {"plain ASCII", "[00]Sopas\r\n[02]Sopa de ajo\r\n", Encoding::Windows1252},
        {"Windows-1252 accents", "[02]Pur\xE9 de patatas\r\n[04]Ni\xF1os\r\n", Encoding::Windows1252},
        // valid multi-byte UTF-8 is UTF-8, whatever its characters: also when they are what the bytes of
        // "É" and a no-break space, "É…", "Ñ®", "Ó»" or "Ú’" in Windows-1252 would form
        {"\"ɠ\"",
         "[02]PUR\xC9\xA0"
         "DE PATATAS\r\n",
         Encoding::Utf8},
        {"\"Ʌ\", \"Ѯ\", \"ӻ\", \"ڒ\"", "[02]PUR\xC9\x85 A\xD1\xAE \xD3\xBB \xDA\x92\r\n", Encoding::Utf8},
        {"UTF-8 letters all outside Windows-1252",
         "[02]\xC5\x81oso\xC5\x9B w\xC4\x99"
         "dzony\r\n",
         Encoding::Utf8},
        // those sequences among Windows-1252 accented letters that are not UTF-8 are chance
        {"\"ɠ\" and a stray byte",
         "[02]PUR\xC9\xA0"
         "DE PATATAS\r\n[04]Pur\xE9\r\n",
         Encoding::Windows1252},
        {"UTF-8 letters", "[02]\xC3\x91oquis \xC2\xBFy? \xE2\x82\xAC\r\n", Encoding::Utf8},
        {"UTF-8 letters and characters Windows-1252 lacks", "[02]\xC5\x81oso\xC5\x9B con jam\xC3\xB3n\r\n",
         Encoding::Utf8},
        {"a byte order mark, stray bytes and all", "\xEF\xBB\xBF[00]Sopas\r\n[02]Pur\xE9\r\n",
         Encoding::Utf8},
        {"UTF-8 letters and a stray byte", "[00]Pastas\r\n[02]\xC3\x91oquis\r\n[04]Pur\xE9\r\n", doubt},
        {"a UTF-8 sequence cut by the end", "[02]\xC3\x91oquis \xC3", doubt},
        {"what follows the end mark", "[00]Sopas\r\n\x1A\xC3\xB1", Encoding::Windows1252},
        {"an overlong form", "[02]\xC0\xAF \xE0\x80\xAF\r\n", Encoding::Windows1252},
        // UTF-16, by its byte order mark or by the zero bytes of "[0"
        {"UTF-16 little-endian with its mark",
         std::string("\xFF\xFE[\0"
                     "0\0",
                     6),
         Encoding::Utf16Le},
        {"UTF-16 big-endian with its mark",
         std::string("\xFE\xFF\0[\0"
                     "0",
                     6),
         Encoding::Utf16Be},
        {"UTF-16 little-endian",
         std::string("[\0"
                     "0\0"
                     "0\0]\0",
                     8),
         Encoding::Utf16Le},
        {"UTF-16 big-endian",
         std::string("\0[\0"
                     "0\0"
                     "0\0]",
                     8),
         Encoding::Utf16Be},
        {"three bytes", "[00", Encoding::Windows1252},
    };
    // The description is streamed so that a failing case says which one it was.
    for (const Case& c : cases) EXPECT_EQ(exchange::encodingEvidence(c.bytes).decided(), c.decided) << c.what;

    // What the user is shown when in doubt: the first line with a letter, and where the stray byte is.
    const exchange::EncodingEvidence e =
        exchange::encodingEvidence("[00]Pastas\n[04]Pur\xE9\r[02]\xC3\x91oquis\r\n[08]Sal \xC3\xA9\xE9\n");
    EXPECT_EQ(e.letters, 2u);
    EXPECT_EQ(e.stray, 2u);
    EXPECT_EQ(e.strayLine, 2u);
    EXPECT_EQ(e.letterLine, 3u);
    EXPECT_EQ(e.letterText, "[02]\xC3\x91oquis");
    EXPECT_EQ(exchange::decodeText(e.letterText, Encoding::Utf8), QString::fromUtf8("[02]Ñoquis"));
    EXPECT_EQ(exchange::decodeText(e.letterText, Encoding::Windows1252), QString::fromUtf8("[02]Ã‘oquis"));
    EXPECT_EQ(exchange::decodeText("Pur\xE9 \xC3\xB1", Encoding::Utf8), QString::fromUtf8("Puré ñ"))
        << "read as UTF-8, a stray byte is its Windows-1252 character";
}

TEST(ExchangeEncoding, AFileIsJudgedWholeAcrossItsChunks) {
    QTemporaryDir dir;
    // The temporary folder and the file in it are removed when dir is destroyed at the end of the
    // test.
    const fs::path file = fs::path(dir.path().toStdString()) / "larga.cvl";
    // "ñ" in UTF-8 across the 64 KiB chunks the file is read in
    std::string bytes = "[00]Larga\r\n[02]";
    // The header is 15 bytes, so 65535 - 15 = 65520 letters bring the file to 65535 bytes. The
    // two-byte sequence then starts on the last byte of the first 64 KiB chunk and ends on the
    // first byte of the second. One letter and no stray byte can only be counted if the sequence
    // is read across that boundary.
    bytes.append((1 << 16) - 1 - bytes.size(), 'a');
    bytes += "\xC3\xB1\r\n";
    writeBytes(file, bytes);
    const exchange::EncodingEvidence e = exchange::fileEncoding(file);
    EXPECT_EQ(e.letters, 1u);
    EXPECT_EQ(e.stray, 0u);
    EXPECT_EQ(e.decided(), exchange::Encoding::Utf8);
}

// renamedCode(code, n, 10) gives no new code for the first copy (n = 1). Otherwise it appends "-n"
// and cuts the code so the whole fits in 10 characters: "AR01234567" keeps 8 for "-2", and
// "ABCDEFGHI" keeps 7 for "-10". An empty code takes R as its root.
TEST(ExchangeCodes, RenamedCodesAndWhereTheyCameFrom) {
    struct Case {
        const char* code;
        int n;
        const char* renamed;
    } renamed[] = {{"PL01", 1, ""}, {"PL01", 2, "PL01-2"},           {"PL01", 12, "PL01-12"},
                   {"", 1, "R-1"},  {"AR01234567", 2, "AR012345-2"}, {"ABCDEFGHI", 10, "ABCDEFG-10"}};
    for (const Case& c : renamed) EXPECT_EQ(exchange::renamedCode(c.code, c.n, 10), c.renamed) << c.code;

    // codeOrigin strips "-n" endings of the form renamedCode writes, again and again, so
    // "PL01-2-3" goes back to PL01. "PL01-1" keeps its "-1", while "R-1", the code renamedCode
    // gives an empty code, goes back to R. "-02" and a bare trailing dash stay, and "-2" alone has
    // an empty root. cut is true when the code fills all 10 characters, as "AR012345-2" does, so
    // its root may have lost characters; "PL01-2", at 6 characters, has not.
    struct Origin {
        const char* code;
        const char* root;
        bool cut;
    } origins[] = {
        {"PL01", "PL01", false},          {"PL01-2", "PL01", false}, {"PL01-2-3", "PL01", false},
        {"PL01-1", "PL01-1", false},      {"R-1", "R", false},       {"PL01-02", "PL01-02", false},
        {"AR012345-2", "AR012345", true}, {"2024-", "2024-", false}, {"-2", "", false},
    };
    for (const Origin& o : origins) {
        const exchange::CodeOrigin got = exchange::codeOrigin(o.code, 10);
        EXPECT_EQ(got.root, o.root) << o.code;
        EXPECT_EQ(got.cut, o.cut) << o.code;
    }
}

// Each test gets the tables of testdata::Tables plus intermed.dbf, open as MD. Exports fill MD,
// and files are loaded into it before their rows are read. RE is left selected.
struct ExchangeFiles : ::testing::Test {
    testdata::Tables t;
    dbf::WorkArea* md = nullptr;
    fs::path folder;

    void SetUp() override {
        md = &t.ws.open(t.dir.filePath("intermed.dbf").toStdString(), "MD", false);
        t.ws.select("RE");
        folder = t.dir.path().toStdString();
    }
    // Lists RE's codes, walking the table in order 0. It then sets order 1 on RE, whatever order
    // it had before.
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
    writeBytes(folder / "recetas.CVL", "[00]Una\r\n[01]R1\r\n\x1A");
    EXPECT_EQ(exchange::checkExchangeFile(folder / "recetas.CVL"), "") << "the extension in any letter case";
    // a file of its description alone holds nothing to incorporate
    writeBytes(folder / "nada.cvl", valid);
    EXPECT_EQ(exchange::checkExchangeFile(folder / "nada.cvl"),
              "El archivo no tiene ninguna receta: solo trae su descripción.");

    // A folder named like a file and a path that does not exist each get a message of their own.
    fs::create_directory(folder / "carpeta.cvl");
    EXPECT_EQ(exchange::checkExchangeFile(folder / "carpeta.cvl"), "No es un archivo de recetas.");
    EXPECT_EQ(exchange::checkExchangeFile(folder / "no-esta.cvl"), "No se encuentra el archivo.");
}

TEST_F(ExchangeFiles, WhatALineCannotCarryIsWrittenSoThatTheFileStaysReadable) {
    // Line breaks of other systems in a memo, and control bytes in a text field, would break a line
    // (or end the data, 0x1A) in the middle of the file.
    const std::string memo = "Paso 1\nPaso 2\rPaso 3\r\nFin" + std::string(1, '\x1A');
    // The title carries a NUL byte, which the explicit length keeps. The memo mixes \n, \r and
    // \r\n and ends in 0x1A. Read back, the NUL comes as a blank, every break as \r\n, and the
    // trailing end mark is gone. The file still passes the check, so no byte cut a line or ended
    // the data early.
    t.recipe("C1", std::string("T\x00tulo", 6), {{"RESELECC", "X"}, {"REPREPAR", memo}});
    const fs::path file = folder / "salida.cvl";
    exchange::exportRecipes(t.ws, *md, "Prueba", file);
    ASSERT_EQ(exchange::checkExchangeFile(file), "");

    // A second set of tables, so anything read back can only have come through the file.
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

// Our own export writes Windows-1252; accented bytes that happen to form UTF-8 must come back as they
// were, and a title longer than the field (a file written by hand) is asked about on the second import
// of the same file.
TEST_F(ExchangeFiles, AnExportOfOursReadsBackAsWrittenAndItsSecondImportAsks) {
    // É followed by 0xA0, and the pairs in the memo, are byte pairs that the encoding cases above
    // show as valid UTF-8. Among the other accented bytes of the export they are chance, so the
    // whole file still decides Windows-1252.
    const std::string title = ansi("PURÉ") + "\xA0" + ansi("DE PATATAS … ® » ’");
    t.recipe("P1", title, {{"RESELECC", "X"}, {"REINGRED", ansi("AÑ® y Ó»")}});
    const fs::path file = folder / "pures.cvl";
    exchange::exportRecipes(t.ws, *md, ansi("Purés"), file);
    // the file as the other installation gets it, with a 69-character title put in by hand
    std::string bytes = readBytes(file);
    const std::string longTitle =
        ansi("Merluza en salsa verde con almejas, espárragos y huevos cocidos, Irun");
    ASSERT_EQ(longTitle.size(), 69u);
    std::string extra = "[01]M1\r\n[02]" + longTitle + "\r\n";
    // Inserted before the last byte, the 0x1A end mark, so the added recipe lies inside the data.
    // It has only a code, M1, and a 69-character title.
    bytes.insert(bytes.size() - 1, extra);
    writeBytes(file, bytes);
    EXPECT_EQ(exchange::fileEncoding(file).decided(), exchange::Encoding::Windows1252);

    testdata::Tables other;
    dbf::WorkArea& md2 = other.ws.open(other.dir.filePath("intermed.dbf").toStdString(), "MD", false);
    other.ws.select("RE");
    std::vector<std::string> asked;
    // The same file is imported twice, and every duplicate question is answered no. Round one
    // takes both recipes, giving 2 rows. In round two each title is already there and is asked
    // about. The key is the title as round one stored it: uppercased, with the long title cut to
    // its first 60 characters.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(exchange::loadExchangeFile(file, md2), "") << round;
        exchange::ImportOptions options;
        options.fileName = "pures.cvl";
        options.today = dbf::Date::today();
        options.askDuplicate = [&](const std::string& key) {
            asked.push_back(key);
            return false;
        };
        exchange::importRecipes(other.ws, exchange::readExchangeRows(md2), options);
    }
    EXPECT_EQ(other.rows("RE"), 2) << "the second import takes nothing again";
    EXPECT_EQ(asked,
              (std::vector<std::string>{dbf::upper1252(title), dbf::upper1252(longTitle.substr(0, 60))}));
    // The first record in order 0 is P1, and its title and memo compare byte for byte with what
    // was exported.
    dbf::WorkArea& re = other.area("RE");
    re.setOrder(0u);
    re.goTop();
    EXPECT_EQ(testdata::trim(re.getString("RETITULO")), title);
    EXPECT_EQ(re.getString("REINGRED"), ansi("AÑ® y Ó»"));
}

// In the clipboard text each line ends in "***", as the text of the next test shows. A memo line
// that itself ends in stars, with or without a blank after them, must not end the field early. The
// check on the last field shows that the memos did not swallow the field after them.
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
        // Order 0 and goBottom make the recipe just added the current one; clipboardText is given
        // only the workspace.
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
        // Delete and pack take the case's recipe away, so the next case adds S1 to a table without
        // it.
        re.deleteRecord();
        re.pack();
        re.setOrder(1u);
    }
}

// RE has ABCDEFGHIJ, 10 characters long. The pasted ABCDEFGHIJZ, cut to 10, is that code, so it is
// renamed as renamedCode does with width 10, to ABCDEFGH-2, and reported as a (pasted, new) pair.
// ING001C is likewise cut to the existing ING001, so no ingredient is added. The line's empty
// quantity reads as 0.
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
    // R1's RECOMENS of 120 and its cost line's ESCANTIDAD of 250 do not fit their widths in the
    // file. Both are reported in the order written, with R1's code and the tag of the line each
    // one goes on. R2 is not selected, so it is neither written nor reported.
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
    // A 5000-byte memo cannot be written under a 4096-byte limit, so the export throws. The file
    // that was there keeps its bytes, and no recetas.cvl.part is left beside it. The limit's scope
    // closes before the checks, so they run with the old limit.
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
    // After both failures, MD holds no rows.
    EXPECT_EQ(md->recCount(), 0u);
}

TEST_F(ExchangeFiles, ExportNamesStayInTheExchangeFolder) {
    // A blank name gets its own text. Spaces inside a name are accepted, while a parent reference,
    // an absolute path, a backslash and a tab are each refused.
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
    // 200 recipes with a 2000-byte memo each come to about 400 KB of memo.
    for (int i = 0; i < 200; ++i) {
        c.recipes.emplace_back();
        char code[16];
        std::snprintf(code, sizeof code, "N%d", i);
        c.recipes.back().code = code;
        c.recipes.back().fields = {{"REINGRED", std::string(2000, 'x')}};
    }
    bool told = false;
    {
        // The limit is only 20000 bytes above the memo file's present size, room for about ten of
        // those memos. With SIGXFSZ ignored, the process lives on and the error's text is checked.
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
    // seasonText reads the number as four 0/1 digits, one per season, in order: 1010 shows the
    // first and third, and 1 only the last. A digit other than 0 or 1, or a fifth digit, gives an
    // empty text.
    EXPECT_EQ(wordexport::seasonText(1010), "Pri/   /Oto/   ");
    EXPECT_EQ(wordexport::seasonText(1), "   /   /   /Inv");
    EXPECT_EQ(wordexport::seasonText(0), "   /   /   /   ");
    EXPECT_EQ(wordexport::seasonText(1020), "");
    EXPECT_EQ(wordexport::seasonText(11111), "");
    // Categories, difficulty and calorie level map their known values to names. A value outside
    // those, a blank or a fraction gives an empty text.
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
