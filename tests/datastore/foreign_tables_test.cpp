// Tables another program wrote, as a start meets them: a table saved by an office suite in dBase format
// (texts in a .dbt file, fields as wide as dBase allows), Visual FoxPro and dBase IV tables, and a memo
// file cut short by an interrupted copy. What another tool wrote is converted whole or refused whole, the
// source files kept as they were; tables that are not damaged are never called so; a cut memo file is
// salvaged with a copy kept. The tables are written with python3-dbf and Perl XBase and read back with
// dbfread.
#include "datastore/internal.h"
#include "datastore/recovery.h"
#include "dbf/support.h"
#include "support.h"

using namespace dstest;

namespace {

const char* const kPython = "/usr/bin/python3";

bool haveOracles() {
    return testsupport::run({kPython, "-c", "import dbf, dbfread"}).status == 0 &&
           testsupport::run({"/usr/bin/perl", "-MXBase", "-e", "1"}).status == 0;
}

// Saves a table of the folder again in dBase III format with python3-dbf, as an office suite saves it:
// texts wider than dBase allows (254) become memo fields in a .dbt file; `widths` gives other fields
// another definition ("RETITULO C(80)"), `sets` changes values ([record, field, value]). The program's own
// memo file, if any, stays beside the new one.
void saveAsDBase(const fs::path& folder, const std::string& table, const std::string& widths,
                 const std::string& sets) {
    const auto r = testsupport::run({kPython, "-c", R"(
import os, sys, json, dbf
folder, name = sys.argv[1], sys.argv[2]
widths, sets = json.loads(sys.argv[3]), json.loads(sys.argv[4])
path = os.path.join(folder, name + '.dbf')
old = dbf.Table(path)
old.open(dbf.READ_ONLY)
fields = []
for f in old.structure():
    n, t = f.split()
    if n.upper() in widths:
        f = n + ' ' + widths[n.upper()]
    elif t.startswith('C(') and int(t[2:-1]) > 254:
        f = n + ' M'
    fields.append(f)
rows = [list(r) for r in old]
old.close()
new = dbf.Table(os.path.join(folder, 'nueva.dbf'), '; '.join(fields), dbf_type='db3', codepage='cp1252')
new.open(dbf.READ_WRITE)
for r in rows:
    new.append(tuple(v.rstrip() if isinstance(v, str) else v for v in r))
for i, field, value in sets:
    with new[i] as r:
        r[field.lower()] = value
new.close()
os.remove(path)
os.rename(os.path.join(folder, 'nueva.dbf'), path)
if os.path.exists(os.path.join(folder, 'nueva.dbt')):
    os.rename(os.path.join(folder, 'nueva.dbt'), os.path.join(folder, name + '.dbt'))
)",
                                     folder.string(), table, widths, sets});
    ASSERT_EQ(r.status, 0) << r.out;
}

// The values of a table as dbfread reads them: one line per record, fields separated by " | ".
std::string dbfread(const fs::path& table, const std::string& fields) {
    const auto r = testsupport::run({kPython, "-c", R"(
import sys
from dbfread import DBF
names = sys.argv[2].split(',')
for r in DBF(sys.argv[1], encoding='cp1252'):
    print(' | '.join(str(r[n]).rstrip() for n in names))
)",
                                     table.string(), fields});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

// What the start says of another program's table it cannot take whole: the cause first, once, what was
// kept, what to do, and how the rebuild ended because of it.
std::string refused(const std::string& table, const std::string& memo, const std::string& cause) {
    return "La tabla " + table +
           " está guardada en formato dBase III por otro programa, y no se ha podido pasar "
           "al formato del programa: " +
           cause + " La tabla y su fichero " + memo +
           " se conservan tal como estaban.\r\nCorrija ese valor con el programa con el que editó la tabla, "
           "o "
           "restaure una copia de seguridad (Utilidades, Restaurar copia de seguridad), y vuelva a iniciar "
           "el "
           "programa.\r\nLa regeneración de índices no se ha completado: no se ha podido abrir " +
           table + ".";
}

class ForeignTablesTest : public StoreTest {
  protected:
    void SetUp() override {
        if (!haveOracles()) GTEST_SKIP() << "python3-dbf, python3-dbfread or Perl XBase is not installed";
        makeTables(dir.path());
    }
    // A start: what interrupted work left, the repair it asks for, then every table opened. True when
    // every table opened.
    bool start() {
        datastore::takeRepairReasons();
        const datastore::Recovery r = datastore::finishInterruptedWork(dir.path());
        auto c = context();
        sayRecovered(r.told, r.dropped, said);
        if (r.repair) datastore::detail::runRepair(c);
        const bool opened = datastore::openAll(c);
        datastore::closeAll(c);
        return opened;
    }
    std::string told() const {
        std::string out;
        for (const Said& s : said.said) out += std::string(1, s.kind) + ": " + s.text + "\n";
        return out;
    }
};

}  // namespace

// An author's note of 399 characters, saved by an office suite as a memo: our field holds 255. The
// conversion is refused whole, naming the field and the record; the files stay as the other program wrote
// them, and the message says nothing that is not so.
TEST_F(ForeignTablesTest, ANoteWiderThanItsFieldIsRefusedWholeAndTheFilesKept) {
    addRows(dir.path(), "AUTORES",
            {{{"AUNOMBRE", std::string("Arzak")}}, {{"AUNOMBRE", std::string("Adri\xE0")}}});
    saveAsDBase(dir.path(), "autores", "{}",
                std::string(R"([[1, "AUNOTAS", ")") + std::string(399, 'n') + R"("]])");
    const std::string table = readFile(file("autores.dbf")), memos = readFile(file("autores.dbt"));
    EXPECT_FALSE(start());
    EXPECT_EQ(readFile(file("autores.dbf")), table);
    EXPECT_EQ(readFile(file("autores.dbt")), memos);
    EXPECT_EQ(said.said,
              (std::vector<Said>{{'A', refused("autores.dbf", "autores.dbt",
                                               "el texto del campo AUNOTAS del registro 2 de autores.dbf "
                                               "tiene 399 caracteres, y el campo admite 255.")}}))
        << told();
    // the note is there, whole, for the other program
    EXPECT_EQ(dbfread(file("autores.dbf"), "AUNOTAS"), std::string("\n") + std::string(399, 'n') + "\n");
}

// The same table with notes that fit is converted with every record and text, and the message says where
// the texts are now: in the table's fields (the authors keep no memo file).
TEST_F(ForeignTablesTest, ATableThatFitsIsConvertedAndTheMessageSaysOnlyWhatIsTrue) {
    addRows(dir.path(), "AUTORES",
            {{{"AUNOMBRE", std::string("Arzak")}}, {{"AUNOMBRE", std::string("Adri\xE0")}}});
    saveAsDBase(dir.path(), "autores", "{}",
                std::string(R"([[1, "AUNOTAS", ")") + std::string(255, 'n') + R"("]])");
    EXPECT_TRUE(start()) << told();
    EXPECT_EQ(said.said,
              (std::vector<Said>{
                  {'I',
                   "El índice autores.cdx no corresponde a la tabla autores.dbf tal como está ahora (se ha "
                   "modificado sin él): hay que regenerarlo.\r\nLa tabla autores.dbf estaba guardada en "
                   "formato dBase III, con sus textos en autores.dbt (así la guardan otros programas): se ha "
                   "pasado al formato del programa, con todos sus registros y textos.\r\nLa regeneración de "
                   "índices se realizó correctamente."}}))
        << told();
    EXPECT_FALSE(fs::exists(file("autores.dbt")));
    EXPECT_FALSE(fs::exists(file("autores.fpt")));
    EXPECT_EQ(dbfread(file("autores.dbf"), "AUNOMBRE,AUNOTAS"),
              std::string("Arzak | \nAdrià | ") + std::string(255, 'n') + "\n");
}

// A recipe table saved as a new table with an 80-character title: refused whole, the title not cut.
TEST_F(ForeignTablesTest, ATitleWiderThanItsFieldIsRefusedWhole) {
    addRows(dir.path(), "RECETAS",
            {recipeRow("R1", "Pisto", "Picar"), recipeRow("R2", "Gazpacho", "Triturar")});
    const std::string title(80, 't');
    saveAsDBase(dir.path(), "recetas", R"j({"RETITULO": "C(80)"})j",
                std::string(R"([[1, "RETITULO", ")") + title + R"("]])");
    const std::string table = readFile(file("recetas.dbf")), memos = readFile(file("recetas.dbt"));
    EXPECT_FALSE(start());
    EXPECT_EQ(readFile(file("recetas.dbf")), table);
    EXPECT_EQ(readFile(file("recetas.dbt")), memos);
    EXPECT_EQ(said.said,
              (std::vector<Said>{{'A', refused("recetas.dbf", "recetas.dbt",
                                               "el texto del campo RETITULO del registro 2 de "
                                               "recetas.dbf tiene 80 caracteres, y el campo admite 60.")}}))
        << told();
    EXPECT_EQ(dbfread(file("recetas.dbf"), "RETITULO"), "Pisto\n" + title + "\n");
}

// A number too large for its field: one message, its cause first.
TEST_F(ForeignTablesTest, ANumberTooLargeIsOneCause) {
    addRows(dir.path(), "RECETAS", {recipeRow("R1", "Pisto", "Picar")});
    saveAsDBase(dir.path(), "recetas", R"j({"REEPOCA": "N(5,0)"})j", R"([[0, "REEPOCA", 12345]])");
    EXPECT_FALSE(start());
    EXPECT_EQ(said.said, (std::vector<Said>{{'A', refused("recetas.dbf", "recetas.dbt",
                                                          "el valor 12345 no cabe en el campo REEPOCA (4 "
                                                          "posiciones), en el registro 1 de recetas.dbf.")}}))
        << told();
}

// A recipe table saved by Visual FoxPro (python3-dbf's vfp type: memo numbers in 4 binary bytes, texts in
// its own .fpt) and an authors' table saved as dBase IV by Perl XBase (header byte 0x84, texts in a dBase
// IV .dbt): not damaged, read and converted with every record and text.
TEST_F(ForeignTablesTest, VisualFoxProAndDBaseIVTablesAreReadAndConverted) {
    addRows(
        dir.path(), "RECETAS",
        {recipeRow("R1", "Pisto", "Picar y pochar."), recipeRow("R2", "Gazpacho", std::string(700, 'g'))});
    const auto vfp = testsupport::run({kPython, "-c", R"(
import os, sys, dbf
folder = sys.argv[1]
path = os.path.join(folder, 'recetas.dbf')
old = dbf.Table(path)
old.open(dbf.READ_ONLY)
rows = [tuple(v.rstrip() if isinstance(v, str) else v for v in r) for r in old]
fields = '; '.join(old.structure())
old.close()
for ext in ('.dbf', '.fpt'):
    os.remove(os.path.join(folder, 'recetas' + ext))
new = dbf.Table(path, fields, dbf_type='vfp', codepage='cp1252')
new.open(dbf.READ_WRITE)
for r in rows:
    new.append(r)
with new[0] as r:
    r.retitulo = 'Pisto manchego'
new.close()
)",
                                       dir.path().string()});
    ASSERT_EQ(vfp.status, 0) << vfp.out;
    ASSERT_EQ(static_cast<unsigned char>(readFile(file("recetas.dbf"))[0]), 0x30);
    const auto dBase4 = testsupport::run({"/usr/bin/perl", "-MXBase", "-e", R"(
my $folder = shift;
unlink "$folder/autores.dbf", "$folder/autores.cdx";
my $t = XBase->create(name => "$folder/autores.dbf", version => 4,
    field_names => ["AUNOMBRE", "AUNOTAS", "AUPAIS", "AURECETAS"], field_types => ["C", "M", "C", "N"],
    field_lengths => [50, 10, 30, 5], field_decimals => [0, 0, 0, 0]) or die XBase->errstr;
$t->set_record(0, "Arzak", "Cocina vasca de autor", "Espa\xF1a", 0) or die $t->errstr;
$t->set_record(1, "Adri\xE0", "x" x 254, "Espa\xF1a", 0) or die $t->errstr;
$t->close;
)",
                                          dir.path().string()});
    ASSERT_EQ(dBase4.status, 0) << dBase4.out;
    ASSERT_EQ(static_cast<unsigned char>(readFile(file("autores.dbf"))[0]), 0x84);

    EXPECT_TRUE(start()) << told();
    EXPECT_EQ(
        said.said,
        (std::vector<Said>{
            {'I',
             "Faltaba el índice autores.cdx.\r\nEl índice recetas.cdx no corresponde a la tabla "
             "recetas.dbf tal como está ahora (se ha modificado sin él): hay que regenerarlo.\r\nLa "
             "tabla autores.dbf estaba guardada en formato dBase IV, con sus textos en autores.dbt (así "
             "la guardan otros programas): se ha pasado al formato del programa, con todos sus "
             "registros y textos.\r\nLa tabla recetas.dbf estaba guardada en formato Visual FoxPro, "
             "con sus textos en recetas.fpt (así la guardan otros programas): se ha pasado al formato "
             "del programa, con todos sus registros y textos.\r\nLa regeneración de índices se realizó "
             "correctamente."}}))
        << told();
    EXPECT_EQ(static_cast<unsigned char>(readFile(file("recetas.dbf"))[0]), 0xF5);
    EXPECT_EQ(static_cast<unsigned char>(readFile(file("autores.dbf"))[0]), 0x03);
    EXPECT_FALSE(fs::exists(file("autores.dbt")));
    EXPECT_EQ(dbfread(file("recetas.dbf"), "RECODIGO,RETITULO,REPREPAR"),
              std::string("R1 | Pisto manchego | Picar y pochar.\nR2 | Gazpacho | ") + std::string(700, 'g') +
                  "\n");
    EXPECT_EQ(dbfread(file("autores.dbf"), "AUNOMBRE,AUNOTAS,AUPAIS"),
              std::string("Arzak | Cocina vasca de autor | España\nAdrià | ") + std::string(254, 'x') +
                  " | España\n");
}

// Tables of formats the program does not read are named by their format, never called damaged.
TEST_F(ForeignTablesTest, ATableOfAFormatNotReadIsNamedNotCalledDamaged) {
    std::string bytes = readFile(file("dietas.dbf"));
    bytes[0] = static_cast<char>(0xFB);  // FoxBASE
    writeFile(file("dietas.dbf"), bytes);
    const std::string table = readFile(file("dietas.dbf"));
    EXPECT_FALSE(start());
    EXPECT_EQ(said.said,
              (std::vector<Said>{{'S', "No se ha podido abrir el fichero " + file("dietas.dbf").string() +
                                           ".\r\nLa tabla dietas.dbf es de FoxBASE, un formato que este "
                                           "programa no lee.\r\nGuárdela en formato dBase III o FoxPro "
                                           "con el programa con el que la editó, o restaure una copia de "
                                           "seguridad (Utilidades, Restaurar copia de seguridad)."}}))
        << told();
    EXPECT_EQ(readFile(file("dietas.dbf")), table);
}

// recetas.fpt cut short at several lengths (in its header, at a block's start, inside a memo): the start
// keeps a copy of it as it was, blanks the texts that were in the part lost and names their recipes; every
// other text stays, and dbfread reads the whole table.
TEST_F(ForeignTablesTest, AMemoFileCutShortIsSalvagedWithACopyKept) {
    // (built with append: GCC 12 warns wrongly of "literal" + std::string)
    const auto code = [](int i) { return std::string("R").append(std::to_string(i)); };
    std::vector<Row> rows;
    for (int i = 1; i <= 30; ++i)
        rows.push_back(recipeRow(code(i), std::string("Receta ").append(std::to_string(i)),
                                 std::string(100 + i, static_cast<char>('a' + i % 26))));
    addRows(dir.path(), "RECETAS", rows);
    const std::string whole = readFile(file("recetas.fpt")), table = readFile(file("recetas.dbf")),
                      index = readFile(file("recetas.cdx"));
    for (const size_t length :
         {size_t{0}, size_t{100}, size_t{512}, whole.size() - 700, whole.size() - 100}) {
        SCOPED_TRACE(length);
        said.said.clear();
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("recetas.fpt.cortado")) fs::remove(e.path());
        writeFile(file("recetas.dbf"), table);
        writeFile(file("recetas.cdx"), index);
        const std::string cut = whole.substr(0, length);
        writeFile(file("recetas.fpt"), cut);
        EXPECT_TRUE(start()) << told();
        // what was lost and where the copy is, then the end of the repair
        ASSERT_EQ(said.said.size(), 2u) << told();
        EXPECT_EQ(said.said[0].kind, 'A');
        EXPECT_TRUE(said.said[0].text.starts_with(
            "El fichero de memos recetas.fpt estaba cortado (una escritura o una copia se interrumpió): le "
            "faltaban "))
            << told();
        EXPECT_TRUE(
            said.said[0].text.ends_with("; los demás textos se conservan. El fichero tal como estaba se "
                                        "ha guardado en " +
                                        file("recetas.fpt.cortado").string() + "."))
            << told();
        EXPECT_EQ(said.said[1], (Said{'A', "Se han regenerado los índices."}));
        EXPECT_EQ(readFile(file("recetas.fpt.cortado")), cut);
        const std::string back = dbfread(file("recetas.dbf"), "RECODIGO,REPREPAR");
        size_t kept = 0;
        for (int i = 1; i <= 30; ++i) {
            const std::string text(100 + i, static_cast<char>('a' + i % 26));
            if (back.find(code(i) + " | " + text + "\n") != std::string::npos)
                ++kept;
            else
                EXPECT_NE(back.find(code(i) + " | None\n"), std::string::npos) << back;
        }
        if (length == whole.size() - 100) {
            EXPECT_EQ(kept, 29u);
        }
        if (length <= 512) {
            EXPECT_EQ(kept, 0u);
        }
    }
}
