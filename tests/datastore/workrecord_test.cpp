// The record of unfinished work is input like any other file: a record written by hand, or come with a
// data folder copied from elsewhere, is checked before the start acts on it; the start removes nothing
// but the program's own work folders and files. A failure after the current files stepped aside never
// removes them, and what killed backups leave behind goes at the next start or backup.
#include <errno.h>
#include <unistd.h>

#include <map>

#include "datastore/backup.h"
#include "datastore/journal.h"
#include "datastore/recovery.h"
#include "support.h"

using namespace dstest;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Row recipe(const std::string& code, const std::string& title) {
    return recipeRow(code, title, "Preparación de " + title);
}

// Every file under a folder with its bytes ("<dir>" for folders), by relative path; the program's work
// files and folders left out.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (auto e = fs::recursive_directory_iterator(folder); e != fs::recursive_directory_iterator(); ++e) {
        const fs::path rel = fs::relative(e->path(), folder);
        if (datastore::isWorkFile(rel.begin()->string())) {
            if (e->is_directory() && !e->is_symlink()) e.disable_recursion_pending();
            continue;
        }
        out[rel.string()] = e->is_directory() ? "<dir>" : readFile(e->path());
    }
    return out;
}

void writeRecord(const fs::path& folder, const std::string& lines) {
    writeFile(folder / std::string(datastore::kWorkRecord),
              "el Cocoval: trabajo en curso\n" + lines + "fin\n");
}

class WorkRecordTest : public StoreTest {
  protected:
    void SetUp() override {
        makeTables(dir.path());
        addRows(dir.path(), "RECETAS", {recipe("R1", "Pisto"), recipe("R2", "Gazpacho")});
        // the user's own things in the data folder
        fs::create_directory(file("fotos"));
        writeFile(file("fotos/pisto.jpg"), "jpeg");
        writeFile(file("notas.txt"), "apuntes");
    }
    void TearDown() override { datastore::detail::recordFault = {}; }
    Rows recipes() const { return readRows(dir.path(), "RECETAS", {"RECODIGO", "RETITULO", "REPREPAR"}); }
};

}  // namespace

// Records that name what is not theirs: a folder of the user's as the new files or as the files set
// aside, a path out of the folder, a link, another folder's work folders, a placing whose folders are
// gone. The start says it found the record and that there was nothing to finish; it changes nothing, asks
// for no repair and says nothing was restored (the screens' places stay).
TEST_F(WorkRecordTest, ARecordNamingWhatIsNotItsOwnChangesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;  // work folders there
        std::string lines;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"the user's folder as the new files of a restore being prepared",
         {},
         "trabajo=restaurar\nfase=preparar\norigen=/tmp/copia.zip\nnuevos=fotos\n",
         "la carpeta \"fotos\" que nombra no es una carpeta de trabajo de ese trabajo"},
        {"the user's folder as the files set aside by an import",
         {".incorporar-abc123"},
         "trabajo=incorporar\nfase=colocar\norigen=/tmp/viejo\nnuevos=.incorporar-abc123\napartados=fotos\n"
         "fichero=recetas.dbf\n",
         "la carpeta \"fotos\" que nombra no es una carpeta de trabajo de ese trabajo"},
        {"a path inside the user's folder",
         {},
         "trabajo=restaurar\nfase=preparar\norigen=c.zip\nnuevos=datos/fotos\n",
         "la carpeta \"datos/fotos\" que nombra no es una carpeta de trabajo de ese trabajo"},
        {"a path out of the data folder",
         {},
         "trabajo=restaurar\nfase=preparar\norigen=c.zip\nnuevos=../.restaurar-x\n",
         "la carpeta \"../.restaurar-x\" que nombra no es una carpeta de trabajo de ese trabajo"},
        {"a link to the user's folder named as ours",
         {".restaurar-abc123"},
         "trabajo=restaurar\nfase=colocar\norigen=c.zip\nnuevos=.restaurar-abc123\napartados=.anterior-"
         "enlace\n"
         "fichero=recetas.dbf\n",
         "la carpeta de trabajo \".anterior-enlace\" que nombra no es una carpeta"},
        {"another folder's work folders, not here",
         {},
         "trabajo=restaurar\nfase=colocar\norigen=/otra/copia.zip\nnuevos=.restaurar-Zx81Qa\n"
         "apartados=.anterior-Pq7WnB\nfichero=recetas.dbf\n",
         "las carpetas de trabajo que nombra no están en la carpeta de datos"},
        {"a placing whose new files are gone",
         {".anterior-abc123"},
         "trabajo=restaurar\nfase=colocar\norigen=c.zip\nnuevos=.restaurar-Zx81Qa\napartados=.anterior-"
         "abc123\n"
         "fichero=recetas.dbf\n",
         "las carpetas de trabajo que nombra no están en la carpeta de datos"},
        {"a placing whose files set aside are gone",
         {".restaurar-abc123"},
         "trabajo=restaurar\nfase=colocar\norigen=c.zip\nnuevos=.restaurar-abc123\napartados=.anterior-"
         "Pq7WnB\n"
         "fichero=recetas.dbf\n",
         "las carpetas de trabajo que nombra no están en la carpeta de datos"},
        {"a placing that names no folder of the files set aside",
         {".restaurar-abc123"},
         "trabajo=restaurar\nfase=colocar\norigen=c.zip\nnuevos=.restaurar-abc123\nfichero=recetas.dbf\n",
         "las carpetas de trabajo que nombra no están en la carpeta de datos"},
        {"a user's folder as a file to put in place",
         {".restaurar-abc123", ".anterior-abc123"},
         "trabajo=restaurar\nfase=colocar\norigen=c.zip\nnuevos=.restaurar-abc123\napartados=.anterior-"
         "abc123\n"
         "fichero=fotos\n",
         "el fichero \"fotos\" que nombra es una carpeta de la carpeta de datos"},
        {"a placed restore whose files are not here",
         {},
         "trabajo=restaurar\nfase=colocado\norigen=c.zip\nnuevos=.restaurar-Zx81Qa\napartados=.anterior-"
         "Pq7WnB\n"
         "fichero=recetas.dbf\nfichero=copia-de-otro.dbf\n",
         "el fichero \"copia-de-otro.dbf\" que dice haber puesto en su sitio no está en la carpeta de datos"},
        {"work folders for a rebuild, which uses none",
         {},
         "trabajo=regenerar\nfase=preparar\nnuevos=fotos\n",
         "nombra carpetas o ficheros de trabajo que ese trabajo no usa"},
    };
    fs::create_directory_symlink(file("fotos"), file(".anterior-enlace"));
    const Rows before = recipes();
    const auto data = snapshot(dir.path());  // the user's things and the tables
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const std::string& f : k.folders) fs::create_directory(file(f));
        writeRecord(dir.path(), k.lines);
        const datastore::Recovery r = datastore::finishInterruptedWork(dir.path());
        EXPECT_FALSE(r.repair);
        EXPECT_FALSE(r.restored);
        EXPECT_FALSE(r.stopped);
        ASSERT_EQ(r.told.size(), 1u) << r.told.back();
        EXPECT_TRUE(
            r.told[0].starts_with("En la carpeta de datos había un registro de trabajo interrumpido ("))
            << r.told[0];
        EXPECT_NE(r.told[0].find(std::string(") que no corresponde a esta carpeta: ") + k.why +
                                 ". No había nada que terminar: no se ha cambiado ningún dato ni ninguna "
                                 "configuración, y se ha borrado el registro."),
                  std::string::npos)
            << r.told[0];
        EXPECT_EQ(r.told[0].find("los datos son los de la copia"), std::string::npos);
        // everything of the data as it was; the record and the empty work folders gone
        EXPECT_EQ(snapshot(dir.path()), data);
        EXPECT_EQ(readFile(file("fotos/pisto.jpg")), "jpeg");
        EXPECT_EQ(recipes(), before);
    }
}

// A record whose work is this folder's, at each phase with its folders gone as a kill may leave them:
// before the placing nothing changed (said so), after it the restore is finished; nothing else is touched.
TEST_F(WorkRecordTest, EachPhaseWithItsFoldersGoneIsSaidAsItIs) {
    const Rows before = recipes();
    // killed while the work folders of a restore that failed were being removed
    writeRecord(dir.path(),
                "trabajo=restaurar\nfase=preparar\norigen=/tmp/c.zip\nnuevos=.restaurar-Zx81Qa\n");
    auto r = datastore::finishInterruptedWork(dir.path());
    EXPECT_FALSE(r.repair);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(
        r.told[0],
        "La restauración de la copia de seguridad \"/tmp/c.zip\" se interrumpió antes de cambiar ningún "
        "fichero: los datos siguen como estaban.");
    EXPECT_EQ(recipes(), before);
    EXPECT_TRUE(fs::exists(file("fotos/pisto.jpg")));
    // killed after every file was in place and its folders were removed, before the re-creation began
    writeRecord(dir.path(),
                "trabajo=restaurar\nfase=colocado\norigen=/tmp/c.zip\nnuevos=.restaurar-Zx81Qa\n"
                "apartados=.anterior-Pq7WnB\nfichero=recetas.dbf\nfichero=recetas.fpt\n");
    r = datastore::finishInterruptedWork(dir.path());
    EXPECT_TRUE(r.repair);
    EXPECT_TRUE(r.restored);
    EXPECT_EQ(recipes(), before);
    EXPECT_FALSE(fs::exists(file(std::string(datastore::kWorkRecord))));
    // an import that had put its tables in place
    writeRecord(dir.path(),
                "trabajo=incorporar\nfase=colocado\norigen=/tmp/viejo\nnuevos=.incorporar-Zx81Qa\n"
                "apartados=.anterior-Pq7WnB\n");
    r = datastore::finishInterruptedWork(dir.path());
    EXPECT_FALSE(r.repair);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_TRUE(r.told[0].ends_with("las tablas tienen los datos incorporados.")) << r.told[0];
    // a record nobody can read: said, removed, nothing else done and no repair
    writeFile(file(std::string(datastore::kWorkRecord)), "el Cocoval: trabajo en curso\nnuevos=fotos\n");
    r = datastore::finishInterruptedWork(dir.path());
    EXPECT_FALSE(r.repair);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_NE(r.told[0].find("No dice qué trabajo terminar: no se ha cambiado ningún dato"),
              std::string::npos)
        << r.told[0];
    EXPECT_TRUE(fs::exists(file("fotos/pisto.jpg")));
    EXPECT_FALSE(fs::exists(file(std::string(datastore::kWorkRecord))));
}

// Files set aside by work that put nothing in their place are the only copy: they go back; the ones
// whose place holds a file are what a finished work had not removed yet.
TEST_F(WorkRecordTest, FilesSetAsideWithNothingInTheirPlaceGoBack) {
    const std::string authors = readFile(file("autores.dbf"));
    fs::create_directory(file(".anterior-Qw12Er"));
    fs::rename(file("autores.dbf"), file(".anterior-Qw12Er/autores.dbf"));
    writeFile(file(".anterior-Qw12Er/recetas.cdx"), "índice viejo");
    const std::string index = readFile(file("recetas.cdx"));
    const auto r = datastore::finishInterruptedWork(dir.path());
    EXPECT_TRUE(r.repair);
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_EQ(
        r.told[0],
        "Una restauración o incorporación que no terminó había apartado estos ficheros sin poner otros en "
        "su lugar, y se han devuelto a la carpeta de datos: autores.dbf.");
    EXPECT_EQ(readFile(file("autores.dbf")), authors);
    EXPECT_EQ(readFile(file("recetas.cdx")), index);
    EXPECT_FALSE(fs::exists(file(".anterior-Qw12Er")));
}

// Work folders left without a record that would put a file where the user has a folder: refused, the
// folder kept.
TEST_F(WorkRecordTest, PuttingAFileWhereTheUserHasAFolderIsRefused) {
    fs::create_directory(file(".restaurar-Qw12Er"));
    fs::create_directory(file(".anterior-Qw12Er"));
    writeFile(file(".restaurar-Qw12Er/fotos"), "un fichero de la copia");
    const auto r = datastore::finishInterruptedWork(dir.path());
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(readFile(file("fotos/pisto.jpg")), "jpeg");
    ASSERT_EQ(r.told.size(), 1u);
    EXPECT_NE(r.told[0].find("hay una carpeta fotos donde iría el fichero fotos"), std::string::npos)
        << r.told[0];
}

namespace {

// A program folder with data, an archive of other data and the folder of archives.
class RestoreRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(other);
        makeTables(other);
        addRows(other, "RECETAS", {recipe("C1", "Cocido de la copia")});
        datastore::SilentFeedback silent;
        dbf::Workspace w;
        datastore::Context c{w, other, silent, {}};
        ASSERT_TRUE(datastore::makeBackup(c, archive, datastore::listDataFiles(other).paths));
        fs::create_directories(data);
        makeTables(data);
        addRows(data, "RECETAS", {recipe("R1", "Pisto de ahora")});
    }
    void TearDown() override { datastore::detail::recordFault = {}; }
    Rows recipes() const { return readRows(data, "RECETAS", {"RECODIGO", "RETITULO"}); }

    TempFolder root;
    fs::path other = root / "otra", data = root / "datos", zips = root / "zip";
    fs::path archive = root / "copia.zip";
    dbf::Workspace ws;
    Recorder said;
};

}  // namespace

// A full disk when the record is to say the files are all in place: the files of the copy are in place
// and the previous ones stay aside, said as they are; the next start finishes the restore.
TEST_F(RestoreRecordTest, AFailureWritingThatTheFilesArePlacedKeepsThePreviousData) {
    std::map<std::string, std::string> previous;
    for (const auto& e : fs::directory_iterator(data))
        previous[e.path().filename().string()] = readFile(e.path());
    datastore::detail::recordFault = [](const datastore::WorkState& s) {
        return s.work == datastore::Work::Restore && s.phase == datastore::Phase::Placed ? ENOSPC : 0;
    };
    datastore::Context c{ws, data, said, {}};
    EXPECT_FALSE(datastore::restoreBackup(c, archive));
    datastore::detail::recordFault = {};
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_EQ(said.said[0].kind, 'S');
    const std::string& text = said.said[0].text;
    EXPECT_TRUE(
        text.starts_with(std::string(datastore::kRestoreFailed) + "\r\nNo se ha podido escribir el fichero "))
        << text;
    EXPECT_EQ(text.find("no se han modificado"), std::string::npos) << text;
    EXPECT_NE(text.find("Los ficheros de la copia ya están en su sitio y los anteriores se conservan en "),
              std::string::npos)
        << text;
    // the previous data, every file of it, is in the folder of the files set aside
    fs::path aside;
    for (const auto& e : fs::directory_iterator(data))
        if (datastore::isWorkFolderName(e.path().filename().string(), datastore::kAsideStem))
            aside = e.path();
    ASSERT_FALSE(aside.empty());
    for (const auto& [name, bytes] : previous) EXPECT_EQ(readFile(aside / name), bytes) << name;
    EXPECT_EQ(recipes(), (Rows{{"C1", "Cocido de la copia"}}));

    // the next start finishes it: the copy's data, nothing of the work left
    const auto r = datastore::finishInterruptedWork(data);
    EXPECT_TRUE(r.restored);
    EXPECT_TRUE(r.repair);
    for (const auto& e : fs::directory_iterator(data))
        EXPECT_FALSE(datastore::isWorkFile(e.path().filename().string())) << e.path();
    EXPECT_EQ(recipes(), (Rows{{"C1", "Cocido de la copia"}}));
}

// A backup killed half way leaves its hidden partial archive; the next backup removes it (and says so),
// as the start does (datafiles_test), and only what the program names so: the user's files stay, and so
// does an archive another copy of the program is writing.
TEST_F(RestoreRecordTest, APartialArchiveOfAKilledBackupGoesAtTheNextBackup) {
    fs::create_directories(zips);
    writeFile(data / "grande.bin", noise(256 * 1024));
    const auto files = datastore::listDataFiles(data).paths;
    runInChild(
        [&] {
            datastore::SilentFeedback silent;
            dbf::Workspace w;
            datastore::Context c{w, data, silent, {}};
            datastore::makeBackup(c, zips / "20240101.ZIP", files);
        },
        [](const std::string& step) { return step == "comprimir:grande.bin"; });
    std::vector<std::string> partial;
    for (const std::string& name : listFolder(zips))
        if (datastore::isPartialArchive(name)) partial.push_back(name);
    ASSERT_EQ(partial.size(), 1u) << listFolder(zips).size();
    EXPECT_TRUE(partial[0].starts_with(".20240101.ZIP.incompleta-")) << partial[0];
    // what the user keeps there, and an archive an earlier build left, and one being written elsewhere
    const std::vector<std::string> users = {"20231231.ZIP", ".mis-notas.txt", ".20240101.ZIP-ab",
                                            "x.incompleta-Ab12Cd", ".20240101.ZIP.incompleta-Ab12C!"};
    for (const std::string& u : users) writeFile(zips / u, "del usuario");
    writeFile(zips / ".COPIA.ZIP-pZansj", "de una versión anterior");
    writeFile(zips / ".otra.zip.incompleta-Zz99Yy", "escribiéndose");
    OtherProcessLock writing(zips / ".otra.zip.incompleta-Zz99Yy");
    ASSERT_TRUE(writing.locked());

    datastore::Context c{ws, data, said, {}};
    ASSERT_TRUE(datastore::makeBackup(c, zips / "20240102.ZIP", files));
    std::vector<std::string> expected = users;
    expected.push_back("20240102.ZIP");
    expected.push_back(".otra.zip.incompleta-Zz99Yy");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(zips), expected);
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_EQ(said.said[0],
              (Said{'I', "Se han borrado de la carpeta \"" + zips.string() +
                             "\" las copias de seguridad a medias " + partial[0] +
                             ", .COPIA.ZIP-pZansj, que dejaron copias de seguridad que no terminaron.\r\n" +
                             std::string(datastore::kBackupDone)}));
}
