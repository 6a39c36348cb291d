// Indexes trusted exactly when their tables are what they were: a data folder copied by the usual tools
// opens without a rebuild; a title changed by another program that put the file's time back is found;
// every index that the repair rebuilds is named with its own cause.
#include <fcntl.h>
#include <sys/stat.h>

#include "dbf/cdx.h"
#include "dbf/cdx_support.h"
#include "dbf/dbffile.h"
#include "dbf/support.h"
#include "support.h"

using namespace dstest;

namespace {

const char* kPython = "/usr/bin/python3";
const std::string kSuccess = "La regeneración de índices se realizó correctamente.";

bool havePythonDbf() {
    return fs::exists(kPython) && testsupport::run({kPython, "-c", "import dbf, dbfread"}).status == 0;
}

class TrustTest : public StoreTest {
  protected:
    void SetUp() override {
        makeTables(dir.path());
        std::vector<Row> recipes, lines, authors;
        for (int i = 0; i < 279; ++i) {
            char code[8], title[32];
            std::snprintf(code, sizeof code, "R%04d", i);
            std::snprintf(title, sizeof title, "Receta %04d", i);
            recipes.push_back({{"RECODIGO", std::string(code)},
                               {"RETITULO", std::string(title)},
                               {"REPLATO", std::string("2")},
                               {"REEPOCA", 1111.0},
                               {"REDIFICU", 2.0},
                               {"RECALORI", 2.0},
                               {"REINCORP", 1.0},
                               {"REINGRED", std::string("Ingredientes de ") + title}});
            lines.push_back({{"ESRECETA", std::string(code)}, {"ESINGRED", std::string("I1")}});
        }
        for (const char* a : {"Arguiñano", "Ferran", "Simone"})
            authors.push_back({{"AUNOMBRE", std::string(a)}});
        addRows(dir.path(), "RECETAS", recipes);
        addRows(dir.path(), "ESCANDA", lines);
        addRows(dir.path(), "AUTORES", authors);
        for (const char* g : {"Verduras", "Carnes"})
            addRows(dir.path(), "GRUPOS", {{{"GRTIPO", std::string(g)}}});
        for (const char* d : {"Sin gluten", "Vegana"})
            addRows(dir.path(), "DIETAS", {{{"DIDIETA", std::string(d)}}});
        addRows(dir.path(), "UBICACI", {{{"UBUBICACI", std::string("Despensa")}}});
    }

    // Opens every table of `folder`, counting the repairs asked for instead of running them.
    int repairsToOpen(const fs::path& folder) {
        int repairs = 0;
        repair = [&] { ++repairs; };
        datastore::Context c{ws, folder, said, repair};
        EXPECT_TRUE(datastore::openAll(c) || repairs > 0);
        ws.closeAll();
        repair = nullptr;
        return repairs;
    }
};

// Runs a program of the system with fixed arguments; its failure fails the test.
void tool(const std::vector<std::string>& argv) {
    const auto r = testsupport::run(argv);
    ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.out;
}

}  // namespace

// A copy has the same bytes and new times (cp, a file manager), or the old modification time and a new
// inode change time (cp -a, tar, rsync -a), or times cut to two seconds (a FAT or exFAT stick): none is a
// change, and each is recognised by summing the tables once and stamping their indexes again.
TEST_F(TrustTest, CopiesOfTheDataFolderOpenWithoutARebuild) {
    const fs::path copy = dir.path().parent_path() / (dir.path().filename().string() + "-copia");
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"cp -r",
         [&] {
             tool({"/bin/cp", "-r", dir.path().string(), copy.string()});
         }},
        {"cp -a",
         [&] {
             tool({"/bin/cp", "-a", dir.path().string(), copy.string()});
         }},
        {"tar",
         [&] {
             const std::string archive = copy.string() + ".tar";
             tool({"/bin/tar", "-C", dir.path().string(), "-cf", archive, "."});
             fs::create_directory(copy);
             tool({"/bin/tar", "-C", copy.string(), "-xf", archive});
             fs::remove(archive);
         }},
        {"a disk that keeps times to two seconds",
         [&] {
             fs::copy(dir.path(), copy);
             for (const auto& e : fs::directory_iterator(copy)) {
                 struct stat st {};
                 ::stat(e.path().c_str(), &st);
                 const struct timespec times[2] = {{st.st_atim.tv_sec & ~1L, 0},
                                                   {st.st_mtim.tv_sec & ~1L, 0}};
                 ::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
             }
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(copy);
        k.make();
        EXPECT_EQ(repairsToOpen(copy), 0);
        EXPECT_TRUE(said.said.empty());
        // Stamped again: the next start trusts the files by their times alone.
        for (const char* table : {"recetas", "escanda", "autores"}) {
            const auto stamp = dbf::CdxFile::open(copy / (std::string(table) + ".cdx"))->tableStamp();
            ASSERT_TRUE(stamp);
            EXPECT_TRUE(dbf::DbfFile::open(copy / (std::string(table) + ".dbf"), false, dbf::File::Lock::None)
                            .stamp()
                            .sameFile(*stamp))
                << table;
        }
    }
    fs::remove_all(copy);
}

// Another program (python3-dbf) changes a title in place and puts the file's times back: same size,
// count and modification time. The inode change time gives it away, the sum of the records confirms it,
// and the index is rebuilt: the title is in its place in title order and the counter reads right.
TEST_F(TrustTest, ATitleChangedWithTheFileTimePutBackIsFoundAndTheIndexRebuilt) {
    if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf is not installed";
    const fs::path recipes = file("recetas.dbf");
    const auto sizeBefore = fs::file_size(recipes);
    const auto r = testsupport::run({kPython, "-c", R"(
import os, sys, dbf
path = sys.argv[1]
st = os.stat(path)
t = dbf.Table(path)
t.open(dbf.READ_WRITE)
with t[200] as r:
    r.retitulo = 'Albondigas'
t.close()
os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
)",
                                     recipes.string()});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(fs::file_size(recipes), sizeBefore);

    auto c = context();
    ASSERT_TRUE(datastore::openTable(c, "RECETAS", "RE"));
    EXPECT_EQ(said.said,
              (std::vector<Said>{{'I',
                                  "El índice recetas.cdx no corresponde a la tabla recetas.dbf tal "
                                  "como está ahora (se ha modificado sin él): hay que "
                                  "regenerarlo.\r\n" +
                                      kSuccess}}));
    dbf::WorkArea& re = *ws.find("RE");
    re.setOrder(1u);
    re.goTop();
    EXPECT_EQ(re.getString("RETITULO").substr(0, 10), "Albondigas");
    EXPECT_EQ(re.keyNo(), 1u);
    EXPECT_EQ(re.keyCount(), 279u);
    EXPECT_EQ(re.getString("REINGRED"), "Ingredientes de Receta 0200");
}

// Three indexes written by another xBase writer (the independent probe writer of the tests) and one left
// behind by a change made without it: one repair, and its message names the four, each with its cause.
TEST_F(TrustTest, EveryIndexTheRepairRebuildsIsNamedWithItsOwnCause) {
    if (!havePythonDbf() || !cdxtest::havePython()) GTEST_SKIP() << "python3-dbf is not installed";
    const auto foreign = testsupport::run({kPython, "-c", R"(
import sys
sys.path.insert(0, sys.argv[1])
from mkcdx import Writer, make_entries, enc_char
from dbfread import DBF
folder = sys.argv[2]
for table, tag, field, width in (('grupos', 'GR01', 'GRTIPO', 20), ('dietas', 'DI01', 'DIDIETA', 20),
                                 ('ubicaci', 'UB01', 'UBUBICACI', 40)):
    rows = list(enumerate((dict(r) for r in DBF('%s/%s.dbf' % (folder, table), encoding='cp1252')), 1))
    w = Writer()
    w.add_tags([dict(name=tag, keylen=width, filler=0x20, keyexpr='UPPER(%s)' % field,
                     entries=make_entries(rows, lambda r: enc_char(r[field].upper(), width)))])
    open('%s/%s.cdx' % (folder, table), 'wb').write(w.buf)
)",
                                           cdxtest::formatsTools(), dir.path().string()});
    ASSERT_EQ(foreign.status, 0) << foreign.out;
    const auto changed = testsupport::run({kPython, "-c", R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
t.append({'aunombre': 'Adrià'})
t.close()
)",
                                           file("autores.dbf").string()});
    ASSERT_EQ(changed.status, 0) << changed.out;

    auto c = context();
    ASSERT_TRUE(datastore::openAll(c));
    const std::string foreignText =
        " no lo escribió este programa (es de otro programa xBase): hay que regenerarlo.";
    EXPECT_EQ(said.said,
              (std::vector<Said>{{'I',
                                  "El índice autores.cdx no corresponde a la tabla autores.dbf tal como está "
                                  "ahora (se ha modificado sin él): hay que regenerarlo.\r\n"
                                  "El índice grupos.cdx" +
                                      foreignText + "\r\nEl índice dietas.cdx" + foreignText +
                                      "\r\nEl índice ubicaci.cdx" + foreignText + "\r\n" + kSuccess}}));
    EXPECT_EQ(ws.find("AU")->keyCount(), 4u);
    ws.closeAll();
    said.said.clear();
    EXPECT_EQ(repairsToOpen(dir.path()), 0);  // all of them ours now
}
