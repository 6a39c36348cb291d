#pragma once
// Backup of the data folder into a zip archive, and its restore.
//
// The archive holds every ordinary file of the data folder under its bare name, compressed at level 9,
// names flagged as UTF-8. It is written under a temporary name beside the one asked for and takes
// that name only once complete, so a failed backup (a full disk) leaves no partial archive and an
// earlier archive of that name as it was.
//
// A restore never writes into the data folder. The archive is read first and refused when an entry is
// not a plain file name (folders, absolute paths, "..", links, devices, encrypted or repeated names)
// or when it holds no recipe table. Its entries are extracted into a new folder beside the data folder,
// each checked against its size and checksum and every table opened; the files of the data folder that
// the archive does not hold are copied across; and only then the new folder takes the place of the
// data folder (one atomic exchange where the file system offers it, else two renames). On any failure
// the new folder goes and the data folder is as it was.

#include <cstdint>
#include <filesystem>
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

// The ordinary files of `folder`: no subfolders, no links. Throws std::runtime_error with a message
// when the folder cannot be read.
FolderFiles listDataFiles(const std::filesystem::path& folder);

// The archive name a backup made on `day` proposes, without its folder: "20151231.ZIP".
std::string backupFileName(const dbf::Date& day);

// DOMAKEZIP: writes `files` into `archive` (replacing an archive of that name), one bar step per file
// with its name as the step text, and says how it went. Every table is closed first.
bool makeBackup(Context& c, const std::filesystem::path& archive,
                const std::vector<std::filesystem::path>& files);

// The entries of an archive sorted by upper-cased name; nothing when it cannot be read as a zip archive
// or holds no entry.
std::optional<std::vector<FileRow>> archiveEntries(const std::filesystem::path& archive);

// Why an entry of an archive cannot be restored (UTF-8), empty when it is a plain file name.
// `versionMadeBy` and `externalAttributes` as the archive stores them; `flags` its general bits.
std::string refusedEntry(std::string_view name, uint32_t versionMadeBy, uint32_t externalAttributes,
                         uint32_t flags);

// DOMAKEUNZIP: replaces the data folder c.folder by the contents of `archive`, one bar step per entry
// with its name as the step text, and says how it went. Every table is closed first; false leaves the
// data folder as it was.
bool restoreBackup(Context& c, const std::filesystem::path& archive);

}  // namespace datastore
