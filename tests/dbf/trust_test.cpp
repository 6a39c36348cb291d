// An index is trusted exactly when its table is the one it was stamped with: a copy with new file times
// is the same table (summed once, stamped again), a record changed behind its back is not, even when
// the size, the count and the modification time were put back.
#include "dbf/trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "dbf/cdx.h"
#include "dbf/contents.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "support.h"

namespace fs = std::filesystem;
using dbf::FieldType;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const std::vector<dbf::FieldDef> kFields = {
    {"CODIGO", FieldType::Character, 6, 0},
    {"TITULO", FieldType::Character, 20, 0},
    {"NOTAS", FieldType::Memo, 10, 0},
};
const std::vector<dbf::TagDef> kTags = {{"TITULO", "UPPER(TITULO)", ""}, {"CODIGO", "UPPER(CODIGO)", ""}};

// Offsets in the test table: header of 32 + 3 fields of 32 + the terminator, then records.
constexpr size_t kHeader = 32 + 32 * 3 + 1, kRecord = 1 + 6 + 20 + 10;

struct timespec fileTime(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

// Puts a modification time back, as a program that hides its writes would (the inode change time moves).
void setModified(const fs::path& p, struct timespec t) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Writes bytes in place, without changing the file's size.
void patch(const fs::path& p, size_t at, const std::string& bytes) {
    std::string all = readFile(p);
    all.replace(at, bytes.size(), bytes);
    const int fd = ::open(p.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, all.data() + at, bytes.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

class TrustTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dbf::createTable(dir / "recetas.dbf", kFields);
        auto& a = ws.open(dir / "recetas.dbf", "RE", false);
        a.createIndex(kTags);
        for (const char* t : {"Pisto", "Gazpacho", "Ajoblanco"}) {
            a.appendBlank();
            a.put("CODIGO", std::string(t).substr(0, 3));
            a.put("TITULO", std::string(t));
            a.put("NOTAS", std::string("Notas de ") + t);
        }
        a.commit();
        ws.closeAll();
    }

    std::optional<dbf::TableStamp> stampOf(const fs::path& folder) {
        return dbf::CdxFile::open(folder / "recetas.cdx")->tableStamp();
    }

    // Titles in title order, read through the index as it is trusted (or the engine's refusal).
    std::string openAndList(const fs::path& folder) {
        dbf::Workspace w;
        try {
            auto& a = w.open(folder / "recetas.dbf", "RE");
            std::string out;
            for (a.goTop(); !a.eof(); a.skip()) {
                std::string t = a.getString("TITULO");
                out += t.erase(t.find_last_not_of(' ') + 1) + ";";
            }
            return out;
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), dbf::ErrorCode::StaleIndex) << e.what();
            return e.what();
        }
    }

    testsupport::TempDir dir;
    dbf::Workspace ws;
};

}  // namespace

TEST_F(TrustTest, AnIndexIsTrustedExactlyWhileItsTableHoldsTheRecordsItWasStampedWith) {
    const std::string inOrder = "Ajoblanco;Gazpacho;Pisto;";
    const std::string changed =
        "El índice recetas.cdx no corresponde a la tabla recetas.dbf tal como está ahora (se ha modificado "
        "sin él): hay que regenerarlo.";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        std::string expected;
    };
    const fs::path dbfFile = "recetas.dbf", cdxFile = "recetas.cdx";
    const Case cases[] = {
        {"nothing changed", [](const fs::path&) {}, inOrder},
        {"times moved without a change (touch)",
         [&](const fs::path& f) {
             setModified(f / dbfFile, {1, 0});
         },
         inOrder},
        {"a title changed in place, its modification time put back",
         [&](const fs::path& f) {
             const auto t = fileTime(f / dbfFile);
             patch(f / dbfFile, kHeader + 1 + 6, "Zarzuela   ");
             setModified(f / dbfFile, t);
         },
         changed},
        {"a record flagged deleted in place, its time put back",
         [&](const fs::path& f) {
             const auto t = fileTime(f / dbfFile);
             patch(f / dbfFile, kHeader + kRecord, "*");
             setModified(f / dbfFile, t);
         },
         changed},
        {"a field redefined in place (its name), its time put back",
         [&](const fs::path& f) {
             const auto t = fileTime(f / dbfFile);
             patch(f / dbfFile, 32 + 32, "TITULA");
             setModified(f / dbfFile, t);
         },
         changed},
        {"a record more, appended by a program that keeps no index",
         [&](const fs::path& f) {
             std::string bytes = readFile(f / dbfFile);
             bytes.insert(kHeader + 3 * kRecord, " B04   Berza" + std::string(kRecord - 12, ' '));
             bytes[4] = 4;
             writeFile(f / dbfFile, bytes);
         },
         changed},
        {"an index of another program (no stamp)",
         [&](const fs::path& f) { patch(f / cdxFile, 408, std::string(80, '\0')); },
         "El índice recetas.cdx no lo escribió este programa (es de otro programa xBase): hay que "
         "regenerarlo."},
        // A stamp of an earlier make holds neither the sum nor the inode change time: it vouches for
        // nothing, and the index is checked against the records once, then stamped whole.
        {"a stamp of an earlier make, same modification time",
         [&](const fs::path& f) { patch(f / cdxFile, 408, std::string(40, '\0')); }, inOrder},
        {"a stamp of an earlier make, another modification time",
         [&](const fs::path& f) {
             patch(f / cdxFile, 408, std::string(40, '\0'));
             setModified(f / dbfFile, {1, 0});
         },
         inOrder},
        {"a stamp of an earlier make, a title changed in place with its time put back",
         [&](const fs::path& f) {
             patch(f / cdxFile, 408, std::string(40, '\0'));
             const auto t = fileTime(f / dbfFile);
             patch(f / dbfFile, kHeader + 1 + 6, "Zarzuela   ");
             setModified(f / dbfFile, t);
         },
         changed},
        {"a stamp of an earlier make, a code changed in place (one tag differs)",
         [&](const fs::path& f) {
             patch(f / cdxFile, 408, std::string(40, '\0'));
             const auto t = fileTime(f / dbfFile);
             patch(f / dbfFile, kHeader + kRecord + 1, "Zzz");
             setModified(f / dbfFile, t);
         },
         changed},
        {"a stamp of an earlier make, a record flagged deleted in place",
         [&](const fs::path& f) {
             patch(f / cdxFile, 408, std::string(40, '\0'));
             const auto t = fileTime(f / dbfFile);
             patch(f / dbfFile, kHeader, "*");
             setModified(f / dbfFile, t);
         },
         "Ajoblanco;Gazpacho;"},  // a deleted record keeps its keys: the index is right, and hides it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const fs::path copy = dir / "copia";
        fs::remove_all(copy);
        fs::create_directory(copy);
        for (const char* f : {"recetas.dbf", "recetas.cdx", "recetas.fpt"}) {
            fs::copy_file(dir / f, copy / f);
            setModified(copy / f, fileTime(dir / f));  // a copy that keeps the times, as cp -p does
        }
        k.change(copy);
        EXPECT_EQ(openAndList(copy), k.expected);
        if (k.expected != inOrder) continue;
        // Trusted: the stamp now holds the table's times, so the next opening reads nothing to trust it.
        dbf::DbfFile table = dbf::DbfFile::open(copy / dbfFile, false, dbf::File::Lock::None);
        const auto stamp = stampOf(copy);
        ASSERT_TRUE(stamp);
        EXPECT_TRUE(table.stamp().sameFile(*stamp));
        EXPECT_EQ(stamp->contents, table.sumContents());
    }
}

// The sum in the stamp is the sum of the file after every kind of write: a copy of the folder is then
// recognised whatever was done to the table before.
TEST_F(TrustTest, TheStampedSumFollowsEveryKindOfWrite) {
    dbf::createTable(dir / "otra.dbf", kFields);
    {
        auto& o = ws.open(dir / "otra.dbf", "OT", false);
        o.appendBlank();
        o.put("TITULO", std::string("Cocido"));
        o.appendBlank();
        o.put("TITULO", std::string("Borrada"));
        o.deleteRecord();
        ws.closeAll();
    }
    writeFile(dir / "lineas.txt", "S01   Salmorejo\r\nS02   Migas\r\n\x1A");
    struct Step {
        const char* what;
        std::function<void(dbf::WorkArea&)> run;
    };
    const Step steps[] = {
        {"a title changed",
         [](dbf::WorkArea& a) {
             a.goTop();
             a.put("TITULO", std::string("Pisto manchego"));
         }},
        {"a memo written",
         [](dbf::WorkArea& a) {
             a.goBottom();
             a.put("NOTAS", std::string(300, 'n'));
         }},
        {"a record appended",
         [](dbf::WorkArea& a) {
             a.appendBlank();
             a.put("TITULO", std::string("Tumbet"));
         }},
        {"a record deleted",
         [](dbf::WorkArea& a) {
             a.goTop();
             a.deleteRecord();
         }},
        {"packed", [](dbf::WorkArea& a) { a.pack(); }},
        {"records of another table appended", [&](dbf::WorkArea& a) { a.appendFrom(dir / "otra.dbf"); }},
        {"lines of a text file appended", [&](dbf::WorkArea& a) { a.appendSdf(dir / "lineas.txt"); }},
        {"emptied", [](dbf::WorkArea& a) { a.zap(); }},
        {"a record after emptying",
         [](dbf::WorkArea& a) {
             a.appendBlank();
             a.put("TITULO", std::string("Caldo"));
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        auto& a = ws.open(dir / "recetas.dbf", "RE");
        s.run(a);
        ws.closeAll();
        const dbf::DbfFile table = dbf::DbfFile::open(dir / "recetas.dbf", false, dbf::File::Lock::None);
        const auto stamp = stampOf(dir.path());
        ASSERT_TRUE(stamp && stamp->contents);
        EXPECT_EQ(*stamp->contents, table.sumContents());
        EXPECT_TRUE(table.stamp().sameFile(*stamp));
    }
}

// A table of several chunks is summed by several threads at once: the same sum as record after record,
// and a byte changed in its last record changes it.
TEST(ContentSum, ATableOfManyChunksSumsAsRecordAfterRecord) {
    testsupport::TempDir dir;
    const std::vector<dbf::FieldDef> fields = {{"TEXTO", FieldType::Character, 250, 0}};
    constexpr size_t kLength = 251;
    constexpr uint32_t kRecords = 36000;  // 9 MB, read in three chunks
    dbf::createTable(dir / "vacia.dbf", fields);
    dbf::createTable(dir / "grande.dbf", fields);
    std::string records;
    for (uint32_t i = 0; i < kRecords; ++i) {
        std::string r(kLength, 'x');
        r[0] = ' ';
        const std::string n = std::to_string(i * 7919u);
        r.replace(1, n.size(), n);
        records += r;
    }
    {
        auto big = dbf::DbfFile::open(dir / "grande.dbf", true, dbf::File::Lock::Exclusive);
        big.appendRecords(records, kRecords);
        big.writeHeader(false);
    }
    const auto sumOf = [&](const char* name) {
        return dbf::DbfFile::open(dir / name, false, dbf::File::Lock::None).sumContents();
    };
    uint64_t expected = sumOf("vacia.dbf");  // the structure's part
    for (uint32_t i = 0; i < kRecords; ++i)
        expected += dbf::recordSum(i + 1, records.data() + i * kLength, kLength);
    EXPECT_EQ(sumOf("grande.dbf"), expected);

    // the file ends with its last record and the end-of-file mark
    patch(dir / "grande.dbf", fs::file_size(dir / "grande.dbf") - 1 - kLength + 100, "y");
    EXPECT_NE(sumOf("grande.dbf"), expected);
}
