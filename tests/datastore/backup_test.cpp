// Zip backup and restore of the data folder, as rules over a folder and a recorder: the archive the
// backup writes (checked with Python's zipfile too), the round trip, and the archives a restore must
// refuse while leaving the data as it was.
#include <minizip/zip.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "datastore/backup.h"
#include "datastore/journal.h"
#include "datastore/pardeflate.h"
#include "dbf/support.h"
#include "support.h"

using namespace dstest;

namespace {

// Restore failure messages are built from this prefix with "\r\n" joined on, so it is held as a
// std::string. Every refused restore must end with kUntouched (see the loop below), and the one
// that cannot put a file back must leave it out.
const std::string kRestoreFailed(datastore::kRestoreFailed);
const std::string kUntouched = "Los datos actuales no se han modificado.";

// Every file and folder under `folder` with its contents ("<dir>" for folders), by relative path.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Keyed by relative path in a std::map, so two snapshots compare equal only when they hold the
    // same names and the same bytes. Folders map to "<dir>", so an added or removed folder changes
    // the snapshot even when it is empty.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(e.path(), folder).string();
        out[rel] = e.is_directory() ? "<dir>" : readFile(e.path());
    }
    return out;
}

// With the defaults madeBy 0 and external 0, an entry looks like one from an MS-DOS host with no
// attributes, which is the plain case that restore accepts.
struct ZipItem {
    std::string name;
    std::string bytes;
    uint32_t madeBy = 0;    // version made by (host in the high byte)
    uint32_t external = 0;  // external attributes
};

// Writes an archive as other programs may have made it, whatever its names.
void writeZip(const fs::path& path, const std::vector<ZipItem>& items) {
    // APPEND_STATUS_CREATE starts a new archive at the path. The ASSERTs return from this void
    // helper on the first failure, so a test can go on with a half-written archive; the assert
    // failure is what reports it.
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const ZipItem& it : items) {
        zip_fileinfo info{};
        // A fixed time stamp, so the entry dates can be predicted.
        // ArchiveEntriesAreListedByNameWithSizeAndDate reads its day back.
        info.tmz_date = {0, 30, 10, 31, 11, 2015};
        info.external_fa = it.external;
        // Level 9 deflate with raw set to 0, windowBits -MAX_WBITS, no password, the caller's
        // version-made-by, and flag base 0. No UTF-8 flag is set, so names are stored as the given
        // bytes, unlike the backup's own archives.
        ASSERT_EQ(
            zipOpenNewFileInZip4(zf, it.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, it.madeBy, 0),
            ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, it.bytes.data(), static_cast<unsigned>(it.bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// A code as the tables hold them: a letter and a number.
std::string code(char letter, int n) {
    // Sixteen bytes hold one letter, any int and the terminator, so snprintf never truncates here.
    char text[16];
    std::snprintf(text, sizeof text, "%c%d", letter, n);
    return text;
}

// A program folder with the data folder "datos" (every table, some rows, a note and a subfolder the
// backup leaves out) and the archive folder "zip".
class BackupTest : public ::testing::Test {
  protected:
    // Each test gets its own temporary root. The rows include a 3000-byte text and a Windows-1252
    // byte in a title, so the round trips cover long fields and non-ASCII bytes. The note and the
    // fotos subfolder check that only plain files in the data folder itself are archived.
    void SetUp() override {
        fs::create_directory(data);
        fs::create_directory(zips);
        makeTables(data);
        addRows(data, "RECETAS",
                {{{"RETITULO", std::string("Pisto manchego")}, {"REPREPAR", std::string("Picar y pochar.")}},
                 {{"RETITULO", std::string("Fideu\xE0")}, {"REPREPAR", std::string(3000, 'x')}}});
        addRows(data, "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
        writeFile(data / "notas.txt", "apuntes\r\n");
        fs::create_directory(data / "fotos");
        writeFile(data / "fotos" / "pisto.jpg", "jpeg");
    }

    // Resets the rename hook. Without this, a fault set by one test, or a lambda still capturing
    // that test's dead locals, would reach the next test.
    void TearDown() override { datastore::detail::renameFault = {}; }

    // Ties the workspace, the current data path and the recorder into one context. context() reads
    // the member data, so a test that reassigns data (the mount test) redirects every later backup
    // and restore.
    datastore::Context context() { return {ws, data, said, {}}; }
    bool backup(const fs::path& archive) {
        datastore::Context c = context();
        // The archive holds exactly what listDataFiles returns once programFiles are excluded.
        // This is also what the expected listings below are computed from.
        return datastore::makeBackup(c, archive, datastore::listDataFiles(data, programFiles).paths);
    }
    // A restore; one that succeeds leaves the record saying the re-creation and rebuild are due (they take
    // it over: see the kill tests), which is checked and removed here so that the folder can be compared.
    bool restore(const fs::path& archive) {
        datastore::Context c = context();
        const bool restored = datastore::restoreBackup(c, archive, programFiles);
        // Only a successful restore writes the work record. Removing it lets the snapshot of the
        // data folder match the state before the change.
        if (restored) {
            const auto pending = datastore::readWorkRecord(data);
            EXPECT_TRUE(pending && pending->work == datastore::Work::Restore &&
                        pending->phase == datastore::Phase::Placed);
            fs::remove(data / datastore::kWorkRecord);
        }
        return restored;
    }
    // The archive of the data folder as it is now.
    fs::path goodArchive() {
        const fs::path a = zips / "buena.zip";
        EXPECT_TRUE(backup(a));
        // Clears the backup's message, so the checks that follow see only what the restore
        // reports.
        said.said.clear();
        return a;
    }
    // The data files as archive entries (what a good archive holds).
    std::vector<ZipItem> dataItems() {
        std::vector<ZipItem> items;
        for (const fs::path& p : datastore::listDataFiles(data, programFiles).paths)
            items.push_back({p.filename().string(), readFile(p)});
        return items;
    }
    // Checking that the root holds only "datos" and "zip" shows that no work folder, aside folder
    // or temporary archive was left next to the data.
    std::vector<std::string> rootEntries() const { return listFolder(root.path()); }

    TempFolder root;
    fs::path data = root / "datos";
    // Empty except in TheProgramsOwnFilesInTheDataFolderAreNeitherArchivedNorRestored.
    // listDataFiles and restoreBackup both take it.
    std::vector<fs::path> programFiles;  // the program's own files
    fs::path zips = root / "zip";
    dbf::Workspace ws;
    Recorder said;
};

// Names, flags and checks of an archive as Python's zipfile reads it: one line per entry
// "name|flag bits|compression|made on", then the result of its test of every entry.
std::string pythonListing(const fs::path& archive) {
    // Runs the system python3 with the archive path as argv[1]. zipfile's testzip() returns None
    // when every entry's CRC matches, otherwise the first bad name, so the last line reads "bad:
    // None" for a sound archive.
    const auto r = testsupport::run({"/usr/bin/python3", "-c",
                                     "import sys, zipfile\n"
                                     "z = zipfile.ZipFile(sys.argv[1])\n"
                                     "for i in z.infolist():\n"
                                     "    print('%s|%d|%d|%d' % (i.filename, i.flag_bits, i.compress_type, "
                                     "i.create_system))\n"
                                     "print('bad:', z.testzip())\n",
                                     archive.string()});
    EXPECT_EQ(r.status, 0);
    return r.out;
}

}  // namespace

TEST_F(BackupTest, ListsTheOrdinaryFilesOfTheFolderSortedByName) {
    // A mixed-case name whose place depends on comparing names case-insensitively.
    writeFile(data / "Zeta.TXT", "z");
    // A link to a regular file, which the listing must leave out.
    fs::create_symlink(data / "notas.txt", data / "enlace.txt");
    const datastore::FolderFiles files = datastore::listDataFiles(data);
    std::vector<std::string> names;
    uint64_t total = 0;
    for (const auto& r : files.rows) {
        names.push_back(r.name);
        EXPECT_EQ(r.size, fs::file_size(data / r.name)) << r.name;
        // Every file was written during SetUp or just above, so each file date is the current day.
        EXPECT_EQ(r.date, dbf::Date::today()) << r.name;
        total += r.size;
    }
    // no subfolder, no link; upper-cased order puts "Zeta.TXT" after "valorac.dbf"
    std::vector<std::string> expected = listFolder(data);
    std::erase(expected, "fotos");
    std::erase(expected, "enlace.txt");
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    auto upper = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return s;
    };
    // Sorted by upper-cased name. "ZETA.TXT" comes after "VALORAC.DBF" because 'Z' > 'V', while a
    // plain byte sort would put "Zeta.TXT" first because 'Z' (0x5A) sorts before 'v' (0x76).
    std::sort(expected.begin(), expected.end(),
              [&](const auto& a, const auto& b) { return upper(a) < upper(b); });
    EXPECT_EQ(names, expected);
    EXPECT_EQ(names.back(), "Zeta.TXT");
    EXPECT_EQ(files.total, total);
    ASSERT_EQ(files.paths.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(files.paths[i], data / names[i]);
    // A data folder that does not exist is an exception, not an empty listing.
    EXPECT_THROW(datastore::listDataFiles(root / "no-existe"), std::runtime_error);
}

TEST(BackupName, IsTheDayAsEightDigitsAndZip) {
    // The year as four digits, the month and the day padded to two, then an upper-case ".ZIP". For
    // example {2016, 1, 2} gives "2016" "01" "02", which is "20160102.ZIP".
    EXPECT_EQ(datastore::backupFileName({2015, 12, 31}), "20151231.ZIP");
    EXPECT_EQ(datastore::backupFileName({2016, 1, 2}), "20160102.ZIP");
}

TEST_F(BackupTest, RoundTripGivesBackEveryFileByteForByte) {
    const auto before = snapshot(data);
    const fs::path archive = zips / "20151231.ZIP";
    ASSERT_TRUE(backup(archive));
    // A good backup says exactly one thing: one information message.
    EXPECT_EQ(said.said, (std::vector<Said>{{'I', std::string(datastore::kBackupDone)}}));

    // Bare names, UTF-8 flag, deflate at the maximum level (flag bit 1), every entry sound.
    std::string expected;
    // 2050 is 2048 + 2, the two flag bits the comment above names. 8 is deflate, and 0 is Python's
    // create_system for an MS-DOS host.
    for (const auto& r : datastore::listDataFiles(data).rows) expected += r.name + "|2050|8|0\n";
    EXPECT_EQ(pythonListing(archive), expected + "bad: None\n");
    const auto entries = datastore::archiveEntries(archive);
    ASSERT_TRUE(entries);
    // One entry per listed file, so the fotos folder and its picture are not in the archive.
    EXPECT_EQ(entries->size(), datastore::listDataFiles(data).rows.size());

    // The data changes after the backup: rows, a lost table, a new file.
    addRows(data, "RECETAS", {{{"RETITULO", std::string("Gazpacho")}}});
    // Restore must also bring back a file the folder no longer has, not only overwrite existing
    // ones.
    fs::remove(data / "autores.cdx");
    writeFile(data / "nuevo.txt", "no estaba en la copia");
    // Subfolders are outside the archive, so the restore must leave this changed picture as it is
    // now.
    writeFile(data / "fotos" / "pisto.jpg", "otra foto");
    said.said.clear();
    ASSERT_TRUE(restore(archive));
    EXPECT_EQ(said.said, (std::vector<Said>{{'I', std::string(datastore::kRestoreDone)}}));

    // Every archived file as it was; what the archive does not hold stays as it is now.
    auto expectedAfter = before;
    expectedAfter["nuevo.txt"] = "no estaba en la copia";
    expectedAfter["fotos/pisto.jpg"] = "otra foto";
    EXPECT_EQ(snapshot(data), expectedAfter);
    EXPECT_EQ(rootEntries(), (std::vector<std::string>{"datos", "zip"}));  // nothing left beside the data
    EXPECT_EQ(readRows(data, "RECETAS", {"RETITULO"}),
              (std::vector<std::vector<std::string>>{{"Pisto manchego"}, {"Fideu\xE0"}}));
    // The data folder ends with the same permissions as zips, which SetUp created the same way.
    EXPECT_EQ(fs::status(data).permissions(), fs::status(zips).permissions());
}

// A table of several megabytes is compressed in blocks on every core: the archive passes unzip's test
// and Python's, its entry is one level-9 deflate stream, and it restores byte for byte.
TEST_F(BackupTest, ALargeTableCompressedInParallelBlocksIsReadByUnzipAndPythonAndRestored) {
    std::vector<Row> lines;
    // code('R', i / 10) gives ten rows per recipe code, from R0 to R2999. The ingredient cycles
    // through i * 7 % 1500; for example i = 1000 gives 7000 % 1500 = 1000, so "I1000". The
    // quantities run 0.25, 1.25, 2.25, 3.25, and prices come from 13 steps, so the table
    // compresses well but not trivially.
    for (int i = 0; i < 30000; ++i)
        lines.push_back({{"ESRECETA", code('R', i / 10)},
                         {"ESINGRED", code('I', i * 7 % 1500)},
                         {"ESINDENOMI", "Ingrediente " + std::to_string(i * 7 % 1500)},
                         {"ESCANTIDAD", 0.25 + i % 4},
                         {"ESPRECIO", 0.4 * (i % 13)}});
    addRows(data, "ESCANDA", lines);
    writeFile(data / "foto.bin", noise(3 * 1024 * 1024 + 5));  // what deflate cannot shrink, stored in blocks
    // Makes sure the table really spans more than four blocks, so the parallel path is exercised.
    // If the rows ever shrink, the test fails instead of passing without exercising that path.
    ASSERT_GT(fs::file_size(data / "escanda.dbf"), 4 * datastore::ParallelDeflate::kDefaultBlock);
    const auto before = snapshot(data);
    const fs::path archive = zips / "grande.zip";
    ASSERT_TRUE(backup(archive));

    // unzip -t decompresses every entry and checks its CRC. Together with zipfile, this shows that
    // the joined blocks form streams other readers accept.
    const auto unzip = testsupport::run({"/usr/bin/unzip", "-t", archive.string()});
    EXPECT_EQ(unzip.status, 0) << unzip.out;
    EXPECT_NE(unzip.out.find("No errors detected"), std::string::npos) << unzip.out;
    std::string expected;
    for (const auto& r : datastore::listDataFiles(data).rows) expected += r.name + "|2050|8|0\n";
    EXPECT_EQ(pythonListing(archive), expected + "bad: None\n");

    // Both large files change, so a full byte-for-byte match after the restore needs both to be
    // rewritten from the archive.
    addRows(data, "ESCANDA", {{{"ESRECETA", std::string("R1")}}});
    writeFile(data / "foto.bin", "otra");
    said.said.clear();
    ASSERT_TRUE(restore(archive));
    EXPECT_EQ(said.said, (std::vector<Said>{{'I', std::string(datastore::kRestoreDone)}}));
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(BackupTest, BackupOverAnArchiveHoldsExactlyTheCurrentFiles) {
    const fs::path archive = zips / "copia.zip";
    // Present only for the first backup. If the second backup appended to the archive instead of
    // replacing it, this name would still be listed.
    writeFile(data / "viejo.txt", "solo en la primera copia");
    ASSERT_TRUE(backup(archive));
    fs::remove(data / "viejo.txt");
    ASSERT_TRUE(backup(archive));
    std::vector<std::string> names;
    const auto entries = datastore::archiveEntries(archive);
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) names.push_back(e.name);
    std::vector<std::string> expected;
    for (const auto& r : datastore::listDataFiles(data).rows) expected.push_back(r.name);
    EXPECT_EQ(names, expected);
    // Nothing else is left in the archive folder, neither the previous archive under another name
    // nor a temporary file.
    EXPECT_EQ(listFolder(zips), std::vector<std::string>{"copia.zip"});
}

TEST_F(BackupTest, BackupThatRunsOutOfDiskLeavesNoPartialArchiveAndTheEarlierOneAsItWas) {
    // Noise does not shrink under deflate, so the archive must grow past the limit DiskFull sets.
    writeFile(data / "grande.bin", noise(600 * 1024));
    const fs::path archive = zips / "copia.zip";
    writeFile(archive, "la copia de ayer");
    {
        // The limit lasts for this scope only. The checks below run with normal writes.
        DiskFull full(256 * 1024);
        EXPECT_FALSE(backup(archive));
    }
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_EQ(said.said[0].kind, 'S');
    EXPECT_TRUE(said.said[0].text.starts_with(std::string(datastore::kBackupFailed) + "\r\n"))
        << said.said[0].text;
    EXPECT_NE(said.said[0].text.find("No ha quedado ninguna copia a medias"), std::string::npos);
    EXPECT_EQ(listFolder(zips), std::vector<std::string>{"copia.zip"});
    // The earlier archive at the same path keeps its bytes: a failed backup never replaces it.
    EXPECT_EQ(readFile(archive), "la copia de ayer");
}

TEST_F(BackupTest, ArchiveNamedAsADataFileOrInAMissingFolderIsRefused) {
    const std::string table = readFile(data / "recetas.dbf");
    // Three refused targets: a data file itself, a folder that does not exist, and an empty path.
    // Each must fail with one stop message.
    for (const fs::path& archive : {data / "recetas.dbf", root / "no-existe" / "copia.zip", fs::path()}) {
        SCOPED_TRACE(archive.string());
        said.said.clear();
        EXPECT_FALSE(backup(archive));
        ASSERT_EQ(said.said.size(), 1u);
        EXPECT_EQ(said.said[0].kind, 'S');
        EXPECT_TRUE(said.said[0].text.starts_with(std::string(datastore::kBackupFailed)));
    }
    // Writing the archive over the table would have changed these bytes.
    EXPECT_EQ(readFile(data / "recetas.dbf"), table);
    // No "no-existe" folder was created on the way.
    EXPECT_EQ(rootEntries(), (std::vector<std::string>{"datos", "zip"}));
}

TEST(RefusedEntry, OnlyPlainFileNamesAreRestored) {
    // Host 3 in the high byte of version-made-by, for which the high 16 bits of the external
    // attributes hold a Unix mode.
    constexpr uint32_t kUnix = 3u << 8;
    struct Case {
        std::string name;
        uint32_t madeBy, external, flags;
        std::string why;  // empty: accepted
    };
    // An empty reason means accepted. "..." is a plain name; only "." and ".." are special.
    // Backslashes count as separators, and a drive prefix counts as absolute. For the MS-DOS host,
    // 0x10 is the folder attribute. The Unix modes are a regular file (0100644), a folder
    // (040755), a link (0120777) and a FIFO (010644). Flag 0x800 marks UTF-8 names, and flag 1
    // marks encryption.
    const std::vector<Case> cases = {
        {"recetas.dbf", 0, 0x20, 0, ""},
        {"notas de cocina.txt", kUnix, 0100644u << 16, 0, ""},
        {"caf\xC3\xA9.txt", 0, 0, 0x800, ""},
        {"...", 0, 0, 0, ""},
        {"../x", 0, 0, 0, "sale de la carpeta de destino"},
        {"..\\x", 0, 0, 0, "sale de la carpeta de destino"},
        {"..", 0, 0, 0, "sale de la carpeta de destino"},
        {".", 0, 0, 0, "no es un nombre de fichero"},
        {"/etc/passwd", 0, 0, 0, "es una ruta absoluta"},
        {"\\datos\\x", 0, 0, 0, "es una ruta absoluta"},
        {"C:x.dbf", 0, 0, 0, "es una ruta absoluta"},
        {"fotos/", 0, 0x10, 0, "es una carpeta"},
        {"fotos", 0, 0x10, 0, "es una carpeta"},
        {"fotos", kUnix, 040755u << 16, 0, "es una carpeta"},
        {"fotos/pisto.jpg", 0, 0, 0, "está dentro de una carpeta"},
        {"enlace.dbf", kUnix, 0120777u << 16, 0, "es un enlace"},
        {"fifo", kUnix, 010644u << 16, 0, "no es un fichero normal"},
        {"a\nb", 0, 0, 0, "no es un nombre de fichero"},
        {"", 0, 0, 0, "no tiene nombre"},
        {"secreto.dbf", 0, 0, 1, "está cifrada"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(datastore::refusedEntry(c.name, c.madeBy, c.external, c.flags), c.why) << c.name;
}

TEST_F(BackupTest, UnsafeForeignOrDamagedArchivesAreRefusedAndTheDataIsUntouched) {
    // Built first, before any case runs, so the snapshot below already includes it in nothing. Its
    // bytes serve the truncation and corruption cases.
    const fs::path good = goodArchive();
    const std::string goodBytes = readFile(good);
    const auto before = snapshot(data);
    // A path outside the data folder that the absolute-path case names. It must never come to
    // exist.
    const fs::path outside = root / "x";
    struct Case {
        std::string label;
        std::function<void(const fs::path&)> make;
        std::string says;  // part of the message
    };
    // Each case is a good set of data entries plus one extra, so the extra entry alone causes the
    // refusal. The extra item is captured by value because the returned lambda is called after
    // withItem has returned.
    auto withItem = [&](ZipItem extra) {
        return [this, extra](const fs::path& p) {
            auto items = dataItems();
            items.push_back(extra);
            writeZip(p, items);
        };
    };
    // "repeated" clashes with recetas.dbf only when names are compared without case, and so does
    // FOTOS against the fotos folder. "damaged table" is a well-formed archive whose autores.dbf
    // cannot be opened as a table. "no entries" and "foreign" are well-formed zips that hold
    // nothing or no data files.
    const std::vector<Case> cases = {
        {"climbs out", withItem({"../x", "fuera"}), "\"../x\" de la copia sale de la carpeta de destino"},
        {"absolute", withItem({outside.string(), "fuera"}), "es una ruta absoluta"},
        {"folder", withItem({"fotos/", "", 0, 0x10}), "es una carpeta"},
        {"in a folder", withItem({"fotos/pisto.jpg", "jpeg"}), "está dentro de una carpeta"},
        {"link", withItem({"enlace.dbf", "/etc/passwd", 3u << 8, 0120777u << 16}), "es un enlace"},
        {"repeated", withItem({"RECETAS.DBF", "otra"}), "está repetida"},
        {"truncated", [&](const fs::path& p) { writeFile(p, goodBytes.substr(0, goodBytes.size() / 2)); },
         std::string(datastore::kNotAZip)},
        {"checksum",
         [&](const fs::path& p) {
             std::string bytes = goodBytes;
             // Skips the 11 bytes of the name and 40 more. XOR with 0x55 flips four bits of that
             // byte, so the entry no longer checks out.
             const size_t at = bytes.find("recetas.dbf") + 11 + 40;  // inside the first entry's data
             bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
             writeFile(p, bytes);
         },
         "de la copia está dañada"},
        {"not a zip", [](const fs::path& p) { writeFile(p, "esto no es un zip"); },
         std::string(datastore::kNotAZip)},
        {"no entries", [](const fs::path& p) { writeZip(p, {}); }, std::string(datastore::kNotAZip)},
        {"foreign",
         [](const fs::path& p) {
             writeZip(p, {{"vacaciones.jpg", "jpeg"}});
         },
         "no contiene una copia de seguridad"},
        {"a file where the data has a folder", withItem({"FOTOS", "no es una carpeta"}),
         "La copia contiene un fichero FOTOS y en la carpeta de datos fotos es una carpeta."},
        {"damaged table",
         [&](const fs::path& p) {
             auto items = dataItems();
             for (auto& it : items)
                 if (it.name == "autores.dbf") it.bytes = "esto no es una tabla";
             writeZip(p, items);
         },
         "una tabla que no se puede abrir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own archive, named after its label.
        const fs::path archive = zips / (c.label + ".zip");
        c.make(archive);
        said.said.clear();
        EXPECT_FALSE(restore(archive));
        ASSERT_EQ(said.said.size(), 1u);
        EXPECT_EQ(said.said[0].kind, 'S');
        const std::string& text = said.said[0].text;
        EXPECT_TRUE(text.starts_with(kRestoreFailed + "\r\n")) << text;
        EXPECT_TRUE(text.ends_with("\r\n" + kUntouched)) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // A refused archive leaves the data folder, the root and the outside path exactly as they
        // were.
        EXPECT_EQ(snapshot(data), before);
        EXPECT_EQ(rootEntries(), (std::vector<std::string>{"datos", "zip"}));
        EXPECT_FALSE(fs::exists(outside));
    }
    said.said.clear();
    // An empty archive path is refused with its own message, and the data stays as it is.
    EXPECT_FALSE(restore({}));  // accepted without an archive
    EXPECT_NE(said.said.at(0).text.find("No se ha indicado"), std::string::npos);
    EXPECT_EQ(snapshot(data), before);
}

TEST_F(BackupTest, RestoreThatRunsOutOfDiskLeavesTheDataAsItWas) {
    // Written before the backup and removed after it, so the restore must write 600 KiB of
    // incompressible bytes, more than the 256 KiB limit.
    writeFile(data / "grande.bin", noise(600 * 1024));
    const fs::path archive = goodArchive();
    fs::remove(data / "grande.bin");
    const auto before = snapshot(data);
    {
        DiskFull full(256 * 1024);
        EXPECT_FALSE(restore(archive));
    }
    ASSERT_EQ(said.said.size(), 1u);
    EXPECT_TRUE(said.said[0].text.ends_with(kUntouched)) << said.said[0].text;
    EXPECT_EQ(snapshot(data), before);
    EXPECT_EQ(rootEntries(), (std::vector<std::string>{"datos", "zip"}));
}

TEST_F(BackupTest, RestoreWaitsForTablesHeldByAnotherProgram) {
    const fs::path archive = goodArchive();
    addRows(data, "AUTORES", {{{"AUNOMBRE", std::string("Berasategui")}}});
    const auto before = snapshot(data);
    {
        // While the lock is held, the restore must refuse, naming the locked table, and change
        // nothing.
        OtherProcessLock lock(data / "autores.dbf");
        ASSERT_TRUE(lock.locked());
        EXPECT_FALSE(restore(archive));
        EXPECT_NE(said.said.at(0).text.find("autores.dbf está abierto en otro programa"), std::string::npos);
        EXPECT_EQ(snapshot(data), before);
    }
    said.said.clear();
    // Once the lock's scope has ended, the same archive restores, and the added author is gone.
    EXPECT_TRUE(restore(archive));
    EXPECT_EQ(readRows(data, "AUTORES", {"AUNOMBRE"}), (std::vector<std::vector<std::string>>{{"Arzak"}}));
}

TEST_F(BackupTest, RestoreIntoAMissingDataFolderOrThroughALinkedOne) {
    const fs::path archive = goodArchive();
    const auto before = snapshot(data);
    // through a link: the real folder is replaced and the link keeps pointing at it
    fs::rename(data, root / "real");
    fs::create_directory_symlink(root / "real", data);
    addRows(data, "AUTORES", {{{"AUNOMBRE", std::string("Berasategui")}}});
    ASSERT_TRUE(restore(archive));
    EXPECT_TRUE(fs::is_symlink(data));
    EXPECT_EQ(snapshot(root / "real"), before);
    // no data folder at all: it is created
    fs::remove(data);
    fs::remove_all(root / "real");
    ASSERT_TRUE(restore(archive));
    auto expected = before;
    // The archive never held the fotos subfolder, so a newly created data folder has none.
    std::erase_if(expected, [](const auto& kv) { return kv.first.starts_with("fotos"); });
    EXPECT_EQ(snapshot(data), expected);
    EXPECT_EQ(rootEntries(), (std::vector<std::string>{"datos", "zip"}));
}

TEST_F(BackupTest, ArchiveEntriesAreListedByNameWithSizeAndDate) {
    writeZip(zips / "lista.zip", {{"b.txt", "bb"}, {"A.txt", "a"}, {"recetas.dbf", std::string(1500, 'r')}});
    const auto entries = datastore::archiveEntries(zips / "lista.zip");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "A.txt");
    EXPECT_EQ((*entries)[1].name, "b.txt");
    EXPECT_EQ((*entries)[2].name, "recetas.dbf");
    EXPECT_EQ((*entries)[2].size, 1500u);
    EXPECT_EQ((*entries)[2].date, (dbf::Date{2015, 12, 31}));
    writeFile(zips / "texto.zip", "hola");
    EXPECT_FALSE(datastore::archiveEntries(zips / "texto.zip"));
    EXPECT_FALSE(datastore::archiveEntries(zips / "no-existe.zip"));
}

namespace {

dev_t deviceOf(const fs::path& p) {
    // The device number tells whether the path is on the mounted file system. The inode tells
    // whether a folder was replaced by a new one.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_dev;
}

ino_t inodeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

}  // namespace

TEST_F(BackupTest, RestoreIntoADataFolderThatIsAMountPoint) {
    TmpfsMount mount(root / "montado");
    // Mounting needs privileges the test run may lack. In that case the test is skipped, not
    // failed.
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << mount.why() << ")";
    // copied with their times, as a copy that keeps the indexes valid must be
    for (const auto& e : fs::directory_iterator(data)) {
        fs::copy(e.path(), root / "montado" / e.path().filename());
        fs::last_write_time(root / "montado" / e.path().filename(), fs::last_write_time(e.path()));
    }
    // From here on, context(), backup() and restore() all work on the mounted folder.
    data = root / "montado";
    // If the copy were on the same device as the root, this test would not cover a mount point.
    ASSERT_NE(deviceOf(data), deviceOf(root.path()));
    const auto before = snapshot(data);
    const fs::path archive = goodArchive();
    addRows(data, "RECETAS", {{{"RETITULO", std::string("Gazpacho")}}});
    // Both a changed table and a missing one must come back from the archive.
    fs::remove(data / "autores.dbf");

    ASSERT_TRUE(restore(archive));
    EXPECT_EQ(said.said, (std::vector<Said>{{'I', std::string(datastore::kRestoreDone)}}));
    EXPECT_EQ(snapshot(data), before);                 // no work folder left behind either
    EXPECT_NE(deviceOf(data), deviceOf(root.path()));  // still the mounted file system
    EXPECT_EQ(readRows(data, "RECETAS", {"RETITULO"}),
              (std::vector<std::vector<std::string>>{{"Pisto manchego"}, {"Fideu\xE0"}}));
}

TEST_F(BackupTest, TheProgramsOwnFilesInTheDataFolderAreNeitherArchivedNorRestored) {
    // The data folder is the program folder: the executable, its settings and its error log live there.
    writeFile(data / "cocoval",
              "\x7f"
              "ELF programa");
    writeFile(data / "cocoval.ini", "[Config]\r\nDbf=./\r\n");
    writeFile(data / "error.log", "error de hoy\r\n");
    // The ini file is given with a "." component. It is still left out below, so the program's
    // files are matched by location, not by how the path is spelt.
    programFiles = {data / "cocoval", root / "datos" / "." / "cocoval.ini", data / "error.log"};
    const fs::path archive = zips / "copia.zip";
    ASSERT_TRUE(backup(archive));
    std::vector<std::string> archived;
    const auto entries = datastore::archiveEntries(archive);
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) archived.push_back(e.name);
    for (const char* own : {"cocoval", "cocoval.ini", "error.log"})
        EXPECT_EQ(std::count(archived.begin(), archived.end(), own), 0) << own;
    // Ordinary tables are still archived once each.
    EXPECT_EQ(std::count(archived.begin(), archived.end(), "recetas.dbf"), 1);

    // An archive that holds them (made before they were left out, or by hand) leaves them alone too.
    auto items = dataItems();
    items.push_back({"cocoval", "otro programa"});
    // An upper-case spelling of the settings file must not be written beside the real one either.
    items.push_back({"COCOVAL.INI", "[Config]\r\nDbf=/otra/\r\n"});
    items.push_back({"error.log", "error antiguo\r\n"});
    const fs::path older = zips / "antigua.zip";
    writeZip(older, items);
    addRows(data, "AUTORES", {{{"AUNOMBRE", std::string("Berasategui")}}});
    const ino_t folder = inodeOf(data);
    const fs::path cwd = fs::current_path();
    // The restore runs with the data folder as the current folder, and afterwards that folder must
    // still be current.
    fs::current_path(data);  // the running program's current folder
    const bool restored = restore(older);
    const fs::path here = fs::current_path();
    fs::current_path(cwd);
    ASSERT_TRUE(restored);
    EXPECT_EQ(here, data);
    // Same inode: the restore replaced files inside the folder instead of putting a new folder in
    // place of the running program's folder.
    EXPECT_EQ(inodeOf(data), folder);  // the same folder, not a new one in its place
    EXPECT_EQ(readFile(data / "cocoval"),
              "\x7f"
              "ELF programa");
    EXPECT_EQ(readFile(data / "cocoval.ini"), "[Config]\r\nDbf=./\r\n");
    EXPECT_FALSE(fs::exists(data / "COCOVAL.INI"));
    EXPECT_EQ(readFile(data / "error.log"), "error de hoy\r\n");
    EXPECT_EQ(readRows(data, "AUTORES", {"AUNOMBRE"}), (std::vector<std::vector<std::string>>{{"Arzak"}}));
}

TEST_F(BackupTest, AFileSpeltInOtherLettersIsReplacedNotKeptBeside) {
    const fs::path archive = goodArchive();
    const std::string table = readFile(data / "autores.dbf");
    addRows(data, "AUTORES", {{{"AUNOMBRE", std::string("Berasategui")}}});
    // The current table exists only under an upper-case name. The restore must replace it instead
    // of adding a lower-case copy beside it.
    fs::rename(data / "autores.dbf", data / "AUTORES.DBF");  // copied from Windows
    ASSERT_TRUE(restore(archive));
    EXPECT_FALSE(fs::exists(data / "AUTORES.DBF"));
    EXPECT_EQ(readFile(data / "autores.dbf"), table);
}

TEST_F(BackupTest, RestoreThatFailsHalfWayPutsEveryFileBack) {
    const fs::path archive = goodArchive();
    addRows(data, "RECETAS", {{{"RETITULO", std::string("Gazpacho")}}});
    fs::remove(data / "autores.cdx");  // a file the archive brings that the folder lacks
    writeFile(data / "nuevo.txt", "no estaba en la copia");
    const auto before = snapshot(data);

    // How many renames a restore makes.
    size_t renames = 0;
    {
        // A dry run on a copy, with a hook that lets every rename through, only to count them. The
        // real data folder is not touched.
        TempFolder other;
        fs::copy(data, other.path(), fs::copy_options::recursive);
        datastore::detail::renameFault = [&](const fs::path&, const fs::path&) {
            ++renames;
            return 0;
        };
        datastore::Context c{ws, other.path(), said, {}};
        ASSERT_TRUE(datastore::restoreBackup(c, archive));
        said.said.clear();
    }
    // More than 40 renames, so the chosen failure points fall at clearly different stages.
    ASSERT_GT(renames, 40u);

    // A rename fails at the first, second, middle, second-to-last and last step. Each time, every
    // file must go back.
    for (size_t failing : {size_t{1}, size_t{2}, renames / 2, renames / 2 + 1, renames - 1, renames}) {
        SCOPED_TRACE(failing);
        size_t count = 0;
        datastore::detail::renameFault = [&](const fs::path&, const fs::path&) {
            // The count starts at zero for each failure point. For example, with failing == 2 the
            // first rename passes and the second gets EIO.
            return ++count == failing ? EIO : 0;
        };
        said.said.clear();
        EXPECT_FALSE(restore(archive));
        ASSERT_EQ(said.said.size(), 1u);
        EXPECT_EQ(said.said[0].kind, 'S');
        EXPECT_TRUE(said.said[0].text.starts_with(kRestoreFailed + "\r\nNo se ha podido mover "))
            << said.said[0].text;
        // The message ends with the system's text for EIO, then the line saying the data was not
        // changed.
        EXPECT_TRUE(said.said[0].text.ends_with(dbf::systemErrorText(EIO) + ("\r\n" + kUntouched)))
            << said.said[0].text;
        EXPECT_EQ(snapshot(data), before);  // every file back, the work folders gone
        EXPECT_EQ(rootEntries(), (std::vector<std::string>{"datos", "zip"}));
    }
}

TEST_F(BackupTest, AFileThatCannotGoBackIsToldWithWhereTheOldFilesAre) {
    const fs::path archive = goodArchive();
    addRows(data, "RECETAS", {{{"RETITULO", std::string("Gazpacho")}}});
    const std::string current = readFile(data / "recetas.dbf");
    // Putting the archive's recetas.dbf in place fails, and so does taking the current one back from
    // where it stepped aside.
    fs::path aside;
    bool failed = false;
    // The first rename out of recetas.dbf records where the current table was set aside. The first
    // rename into recetas.dbf from anywhere else (the archive's copy) fails with EIO. After that,
    // moving the aside copy back fails with EACCES.
    datastore::detail::renameFault = [&](const fs::path& from, const fs::path& to) {
        if (from == data / "recetas.dbf") aside = to;
        if (!failed && to == data / "recetas.dbf" && from != aside) {
            failed = true;
            return EIO;
        }
        return failed && from == aside ? EACCES : 0;
    };
    EXPECT_FALSE(restore(archive));
    ASSERT_EQ(said.said.size(), 1u);
    const std::string& text = said.said[0].text;
    EXPECT_EQ(said.said[0].kind, 'S');
    EXPECT_TRUE(text.starts_with(kRestoreFailed + "\r\n")) << text;
    // The data is no longer as it was, so the message must not claim it is untouched.
    EXPECT_EQ(text.find(kUntouched), std::string::npos) << text;
    ASSERT_FALSE(aside.empty()) << text;
    EXPECT_NE(text.find("\"" + aside.string() + "\": " + dbf::systemErrorText(EACCES)), std::string::npos)
        << text;
    // Names the folder that holds the set-aside files, so the user can find the current table
    // there.
    EXPECT_NE(text.find("están en \"" + aside.parent_path().string() + "\""), std::string::npos) << text;
    EXPECT_EQ(readFile(aside), current);  // kept where the message says
}
