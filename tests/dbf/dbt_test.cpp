// dBase tables whose memos are in a DBT file, as other programs save a table (dBase III), are read with
// every text, and their records go into a table of ours (FPT memos) with nothing lost.
#include <gtest/gtest.h>

#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "support.h"

namespace fs = std::filesystem;
using dbf::FieldType;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const char* kPython = "/usr/bin/python3";

bool havePython(const char* module) {
    return fs::exists(kPython) &&
           testsupport::run({kPython, "-c", std::string("import ") + module}).status == 0;
}

std::string rtrim(std::string s) {
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Texts as Windows-1252 bytes: "Añadir" and "ñandú €".
const std::string kShort =
    "Batir.\r\nA\xF1"
    "adir.";
const std::string kAccents =
    "\xF1"
    "and\xFA \x80";
const std::string kLong = std::string(700, 'x') + "fin";  // over two blocks of 512 bytes

}  // namespace

TEST(Dbt, ADBaseIIITableOfAnotherProgramIsReadAndItsRecordsGoIntoOurFormatWithEveryText) {
    if (!havePython("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    testsupport::TempDir dir;
    const std::string script = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'CODIGO C(6); TITULO C(20); NOTAS M; ORDEN N(3,0)', dbf_type='db3',
              codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('R1', 'Tortilla', 'Batir.\r\nAñadir.', 1))
t.append(('R2', 'Gazpacho', 'x' * 700 + 'fin', 2))
t.append(('R3', 'Vacía', '', 3))
t.append(('R4', 'Borrada', 'ñandú €', 4))
dbf.delete(t[3])
t.close()
)";
    const auto r = testsupport::run({kPython, "-c", script, (dir / "viejas.dbf").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(fs::exists(dir / "viejas.dbt"));
    ASSERT_EQ(static_cast<unsigned char>(readFile(dir / "viejas.dbf")[0]), 0x83);

    dbf::Workspace ws;
    auto& old = ws.open(dir / "viejas.dbf", "VI", false);
    std::vector<std::pair<std::string, std::string>> read;
    for (old.goTo(1); !old.eof(); old.goTo(old.recNo() + 1))
        read.emplace_back(rtrim(old.getString("TITULO")), old.getString("NOTAS"));
    const std::vector<std::pair<std::string, std::string>> expected = {{"Tortilla", kShort},
                                                                       {"Gazpacho", kLong},
                                                                       {"Vac\xED"
                                                                        "a",
                                                                        ""},
                                                                       {"Borrada", kAccents}};
    EXPECT_EQ(read, expected);
    // The program never writes into a DBT file: its texts go to FPT files.
    old.goTo(1);
    old.put("NOTAS", std::string("otra"));
    EXPECT_THROW(old.commit(), dbf::Error);
    old.revert();
    ws.closeAll();

    dbf::createTable(dir / "nuevas.dbf", {{"CODIGO", FieldType::Character, 6, 0},
                                          {"TITULO", FieldType::Character, 20, 0},
                                          {"NOTAS", FieldType::Memo, 10, 0}});
    auto& ours = ws.open(dir / "nuevas.dbf", "NU", false);
    EXPECT_EQ(ours.appendFrom(dir / "viejas.dbf"), 3u);
    ws.closeAll();
    ASSERT_EQ(static_cast<unsigned char>(readFile(dir / "nuevas.dbf")[0]), 0xF5);

    // dbfread, which knows nothing of us, reads our copy and its FPT file.
    if (!havePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
    const auto back = testsupport::run({kPython, "-c", R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp1252'):
    notes = r['NOTAS'] or ''
    print(r['CODIGO'], r['TITULO'], len(notes), repr(notes[-4:]))
)",
                                        (dir / "nuevas.dbf").string()});
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(back.out, "R1 Tortilla 15 'dir.'\nR2 Gazpacho 703 'xfin'\nR3 Vacía 0 ''\n");
}

// The layouts of the DBT files that other programs write: dBase IV blocks with their length in front,
// a dBase III text whose end mark is missing at the end of the file, and a pointer outside the file.
TEST(Dbt, BlockLayoutsOfOtherWritersAndDamage) {
    testsupport::TempDir dir;
    const std::vector<dbf::FieldDef> fields = {{"NOTAS", FieldType::Memo, 10, 0}};
    struct Case {
        const char* what;
        unsigned char version;
        std::string memoFile;  // after its 512-byte header
        const char* pointer;
        std::optional<std::string> text;  // nothing: the file is damaged
    };
    const std::string lengthFirst =
        std::string("\xFF\xFF\x08\x00", 4) + std::string("\x0D\x00\x00\x00", 4) + "Hola\x1A";
    const Case cases[] = {
        {"dBase IV, length in front", 0x8B, lengthFirst, "         1", std::string("Hola\x1A")},
        {"dBase III file with the dBase IV block", 0x83, lengthFirst, "         1", std::string("Hola\x1A")},
        {"dBase III, end mark", 0x83, "Caldo\x1A\x1Aresto", "         1", std::string("Caldo")},
        {"dBase III, no end mark before the end of the file", 0x83, "Caldo", "         1",
         std::string("Caldo")},
        {"no memo", 0x83, "", "          ", std::string()},
        {"pointer past the end", 0x83, "Caldo", "         9", std::nullopt},
        {"dBase IV length past the end", 0x8B, std::string("\xFF\xFF\x08\x00\xFF\x00\x00\x00", 8),
         "         1", std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dbf::createTable(dir / "t.dbf", fields);
        fs::remove(dir / "t.fpt");
        std::string table = readFile(dir / "t.dbf");
        table[0] = static_cast<char>(k.version);
        table[4] = 1;
        table.pop_back();  // the end-of-file byte, written again after the record
        table += std::string(" ") + k.pointer + "\x1A";
        writeFile(dir / "t.dbf", table);
        std::string memo(512, '\0');
        memo[0] = 2;
        writeFile(dir / "t.dbt", memo + k.memoFile);
        const dbf::DbfFile t = dbf::DbfFile::open(dir / "t.dbf", false, dbf::File::Lock::None);
        std::string rec;
        t.read(1, rec);
        if (k.text) {
            EXPECT_EQ(t.readMemo(t.memoBlock(0, rec)), *k.text);
        } else {
            EXPECT_THROW(t.readMemo(t.memoBlock(0, rec)), dbf::Error);
        }
    }
    // Without its DBT file the table says which file is missing.
    fs::remove(dir / "t.dbt");
    try {
        dbf::DbfFile::open(dir / "t.dbf", false, dbf::File::Lock::None);
        FAIL();
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::NotFound);
        EXPECT_STREQ(e.what(), "Falta el fichero de memos t.dbt, con los textos de la tabla t.dbf.");
    }
}
