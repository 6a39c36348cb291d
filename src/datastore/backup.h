#pragma once
// Backup of the data folder into a zip archive, and its restore.
//
// The archive holds every ordinary file of the data folder under its bare name, compressed at level 9,
// names flagged as UTF-8. It is written under a temporary name beside the one asked for and takes
// that name only once complete, so a failed backup (a full disk) leaves no partial archive and an
// earlier archive of that name as it was.
//
// A restore reads the archive first and refuses it when an entry is not a plain file name (folders,
// absolute paths, "..", links, devices, encrypted or repeated names) or when it holds no recipe table.
// Its entries are extracted into a work folder inside the data folder (the same file system, so a data
// folder that is a mount point works), each checked against its size and checksum and every table
// opened. Only then are the files put in place one by one by rename, the files they replace kept aside
// in a second work folder until every file is in (journal.h: the record of the work lets the next start
// finish a restore that was killed while it put files in place, and remove what a killed extraction
// left). A step that fails puts every file back. Files of the data folder that the archive does not hold
// stay as they are; an entry named as one of its subfolders is refused.
//
// The work files of the data folder (the record of work in progress, the work folders, a pack's copy of
// its table) are never archived, nor restored from an archive that holds them.
// The program's own files (its executable, settings file and error log) are never archived nor
// restored: they sit among the data when the data folder is the program folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/store.h"
#include "dbf/value.h"

namespace datastore {

inline constexpr std::string_view kBackupDone =
    "La creación del fichero de copia de seguridad se realizó correctamente.";
inline constexpr std::string_view kBackupFailed = "La creación del fichero de copia de seguridad falló.";
inline constexpr std::string_view kNotAZip = "El fichero no es un fichero ZIP válido o parece estar dañado.";
inline constexpr std::string_view kRestoreDone =
    "La restauración del fichero de copia de seguridad se realizó correctamente.";
inline constexpr std::string_view kRestoreFailed =
    "La restauración del fichero de copia de seguridad ha fallado.";

// One row of the file lists: a file of the data folder or an entry of an archive.
struct FileRow {
    std::string name;  // bare file name, as the file system or the archive spells it
    uint64_t size = 0;
    dbf::Date date;  // of the last change
};

struct FolderFiles {
    std::vector<FileRow> rows;                 // sorted by upper-cased name
    std::vector<std::filesystem::path> paths;  // full path of each row, in the same order
    uint64_t total = 0;                        // bytes
};

// The ordinary files of `folder`: no subfolders, no links, none of `programFiles`. Throws
// std::runtime_error with a message when the folder cannot be read.
FolderFiles listDataFiles(const std::filesystem::path& folder,
                          const std::vector<std::filesystem::path>& programFiles = {});

// The archive name a backup made on `day` proposes, without its folder: "20151231.ZIP".
std::string backupFileName(const dbf::Date& day);

// DOMAKEZIP: writes `files` into `archive` (replacing an archive of that name), one bar step per file
// with its name as the step text, and says how it went. Every table is closed first. Partial archives
// that killed backups left in the archive's folder are removed first (and said with the success).
bool makeBackup(Context& c, const std::filesystem::path& archive,
                const std::vector<std::filesystem::path>& files);

// The name a backup's archive has while it is written, beside its own: "." + its name + this + a unique
// ending of six letters and digits.
inline constexpr std::string_view kPartialArchive = ".incompleta-";
// Whether `name` is such a partial archive (or one as earlier builds named it, ".<name>.zip-XXXXXX").
bool isPartialArchive(std::string_view name);
// Removes the partial archives that killed backups left in `folder` (only by their names, and none that
// a backup at work holds); the names removed, sorted.
std::vector<std::string> removeBackupLeftovers(const std::filesystem::path& folder);
// What is said of them: "Se ha borrado de la carpeta … la copia de seguridad a medias …".
std::string leftoversText(const std::vector<std::string>& names, const std::filesystem::path& folder);

// The entries of an archive sorted by upper-cased name; nothing when it cannot be read as a zip archive
// or holds no entry.
std::optional<std::vector<FileRow>> archiveEntries(const std::filesystem::path& archive);

// Why an entry of an archive cannot be restored (UTF-8), empty when it is a plain file name.
// `versionMadeBy` and `externalAttributes` as the archive stores them; `flags` its general bits.
std::string refusedEntry(std::string_view name, uint32_t versionMadeBy, uint32_t externalAttributes,
                         uint32_t flags);

// DOMAKEUNZIP: puts the files of `archive` into the data folder c.folder (created when missing), one
// bar step per entry with its name as the step text, and says how it went. Entries named as one of
// `programFiles` in that folder are left out. Every table is closed first; false leaves the data
// folder as it was (unless putting a file back failed too, which the message tells: the next start
// finishes the restore). True leaves the record of the work in the data folder, saying that the
// re-creation of the tables and the index rebuild are pending: they take it over.
bool restoreBackup(Context& c, const std::filesystem::path& archive,
                   const std::vector<std::filesystem::path>& programFiles = {});

}  // namespace datastore
