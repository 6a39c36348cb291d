// Zip backup and restore of the data folder (see backup.h for the rules).
#include "datastore/backup.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/pardeflate.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "dbf/files.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::quoted;

namespace {

// Bit 11 of the zip general purpose flags. It is passed as the flag base of every new entry, so
// that readers take the entry names as UTF-8 rather than as a DOS code page.
constexpr uLong kUtf8Names = 1u << 11;  // general purpose flag: names are UTF-8
// Size of the buffer used when extracting. Each unzReadCurrentFile call asks for at most 65536
// bytes.
constexpr size_t kChunk = 64 * 1024;

// A failure with the text the user is told.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Case folding for every name comparison in this file: each byte goes through std::toupper as an
// unsigned char. So "recetas.dbf" and "RECETAS.DBF" count as one name in the duplicate check, the
// folder clash check and the program-file check.
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

std::string systemError(int e) {
    return dbf::systemErrorText(e);
}

// struct tm counts years from 1900 and months from 0, hence the +1900 and +1. For example, tm_year
// 115 with tm_mon 11 gives December 2015.
dbf::Date localDate(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Sorts an index vector rather than the rows, so that `paths` can be moved through the same
// permutation and path i still belongs to row i. The sort is stable, so names equal after folding
// keep their input order. When given, `paths` must be as long as `rows`.
void sortRows(std::vector<FileRow>& rows, std::vector<fs::path>* paths = nullptr) {
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return upperAscii(rows[a].name) < upperAscii(rows[b].name); });
    std::vector<FileRow> sorted;
    std::vector<fs::path> sortedPaths;
    for (size_t i : order) {
        sorted.push_back(std::move(rows[i]));
        if (paths) sortedPaths.push_back(std::move((*paths)[i]));
    }
    rows = std::move(sorted);
    if (paths) *paths = std::move(sortedPaths);
}

// --- writing ---------------------------------------------------------------------------------------

class ZipWriter {
  public:
    // APPEND_STATUS_CREATE creates the file, or truncates it. Failure leaves a null handle instead
    // of throwing, so callers check ok() before add().
    explicit ZipWriter(const fs::path& path) : zf_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {}
    // The destructor ignores zipClose's result. close() is the way that reports an error, and it
    // leaves zf_ null so nothing is closed twice.
    ~ZipWriter() {
        if (zf_) zipClose(zf_, nullptr);
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    bool ok() const { return zf_ != nullptr; }

    // Adds one file under its bare name: its level-9 deflate stream made on every core, written into the
    // entry as it comes (minizip's raw entries take the stream, its size and its CRC as we give them).
    // `waiting` gets the bytes of the file read so far. Returns the bytes of the file.
    uint64_t add(const fs::path& file, ParallelDeflate& deflate, const ParallelDeflate::Waiting& waiting) {
        // Only the bare name becomes the entry name. restoreBackup refuses any entry name that has
        // a separator.
        const std::string name = file.filename().string();
        FILE* in = std::fopen(file.c_str(), "rb");
        if (!in) throw Failure("No se puede leer el fichero " + quoted(file) + ": " + systemError(errno));
        // Closes the stream on every exit, including the throws raised inside the compress
        // callbacks.
        struct Close {
            FILE* f;
            ~Close() { std::fclose(f); }
        } close{in};
        struct stat st {};
        ::fstat(::fileno(in), &st);
        zip_fileinfo info{};
        struct tm tm {};
        localtime_r(&st.st_mtime, &tm);
        // Zip DOS dates start in 1980, so an older modification time is stored as 1 January 1980
        // (month 0 is January in struct tm).
        if (tm.tm_year + 1900 < 1980) tm = tm_for(1980, 0, 1);  // the earliest date the format holds
        // The month stays 0-based as in struct tm, while the year is given in full.
        info.tmz_date = {static_cast<uInt>(tm.tm_sec),  static_cast<uInt>(tm.tm_min),
                         static_cast<uInt>(tm.tm_hour), static_cast<uInt>(tm.tm_mday),
                         static_cast<uInt>(tm.tm_mon),  static_cast<uInt>(tm.tm_year + 1900)};
        // Zip64 headers are asked for only when the size taken from fstat reaches 0xFFFFFFFF
        // bytes. Smaller files keep plain 32-bit headers.
        const int zip64 = static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull ? 1 : 0;
        // raw = 1 with windowBits -MAX_WBITS opens the entry for raw data. minizip stores the
        // bytes that ParallelDeflate hands over as they are. Z_DEFLATED and level 9 only set what
        // the header records.
        if (zipOpenNewFileInZip4_64(zf_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                                    1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                    kUtf8Names, zip64) != ZIP_OK)
            throw Failure(writeError());
        // `in` is the count of uncompressed bytes and `crc` their CRC-32. Both go into the headers
        // when the raw entry is closed.
        ParallelDeflate::Totals totals;
        try {
            totals = deflate.compress(
                [&](char* buffer, size_t n) {
                    const size_t got = std::fread(buffer, 1, n, in);
                    // A short read on its own means end of file. Only ferror turns it into a
                    // failure, reported with the errno of the failed read.
                    if (got < n && std::ferror(in))
                        throw Failure("No se puede leer el fichero " + quoted(file) + ": " +
                                      systemError(errno));
                    return got;
                },
                [&](const char* data, size_t n) {
                    // minizip takes at most 4 GB a call.
                    for (size_t done = 0; done < n;) {
                        // Output goes in pieces of at most 1 GiB, which fits the unsigned length
                        // that zipWriteInFileInZip takes. For example, 2.5 GiB goes as 1 GiB, 1
                        // GiB and 0.5 GiB.
                        const unsigned piece = static_cast<unsigned>(std::min<size_t>(n - done, 1u << 30));
                        if (zipWriteInFileInZip(zf_, data + done, piece) != ZIP_OK)
                            throw Failure(writeError());
                        done += piece;
                    }
                },
                waiting);
        } catch (const Failure&) {
            // The open entry is closed with zero size and CRC so the handle stays usable for
            // zipClose. A Failure already carries the user's text and is rethrown unchanged; any
            // other exception gets the file name added.
            zipCloseFileInZipRaw64(zf_, 0, 0);
            throw;
        } catch (const std::exception& e) {
            zipCloseFileInZipRaw64(zf_, 0, 0);
            throw Failure("No se ha podido comprimir el fichero " + quoted(file) + ": " + dbf::errorText(e));
        }
        // The raw close writes the real uncompressed size and CRC. minizip counted the compressed
        // size itself as the bytes went in.
        if (zipCloseFileInZipRaw64(zf_, totals.in, totals.crc) != ZIP_OK) throw Failure(writeError());
        return totals.in;
    }

    // zf_ is cleared before zipClose, so the destructor does nothing even when this throws.
    // zipClose writes the central directory, so this must come before the archive is renamed into
    // place.
    void close() {
        zipFile zf = zf_;
        zf_ = nullptr;
        if (zipClose(zf, nullptr) != ZIP_OK) throw Failure(writeError());
    }

  private:
    // Only year, month (0-based) and day are set. The time fields stay zero, which is midnight.
    static struct tm tm_for(int year, int mon, int day) {
        struct tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mon = mon;
        tm.tm_mday = day;
        return tm;
    }
    // errno is read first, before another call can change it. When it is 0, the message ends with
    // a period instead of a system error text.
    static std::string writeError() {
        const int e = errno;
        return "No se ha podido escribir el fichero de copia" +
               (e ? ": " + systemError(e) : std::string("."));
    }

    zipFile zf_;
};

// --- reading ---------------------------------------------------------------------------------------

struct Entry {
    std::string name;
    uint64_t size = 0;
    // Calendar date for the file lists. It becomes an empty Date when the stored date is not
    // valid.
    dbf::Date date;
    // The full date and time in struct tm form (years from 1900, month 0-11). extract uses it to
    // set the restored file's times.
    struct tm stamp {};
    // "Version made by", external attributes and general flags, as stored. They are passed to
    // refusedEntry.
    uint32_t version = 0;
    uint32_t external = 0;
    uint32_t flags = 0;
};

class ZipReader {
  public:
    // An empty path gives a null handle without any attempt to open it.
    explicit ZipReader(const fs::path& path) : uf_(path.empty() ? nullptr : unzOpen64(path.c_str())) {}
    ~ZipReader() {
        if (uf_) unzClose(uf_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    bool ok() const { return uf_ != nullptr; }

    // Every entry of the central directory, in archive order; false when it cannot be read.
    bool entries(std::vector<Entry>& out) {
        out.clear();
        int err = unzGoToFirstFile(uf_);
        while (err == UNZ_OK) {
            Entry e;
            if (!current(e)) return false;
            out.push_back(std::move(e));
            err = unzGoToNextFile(uf_);
        }
        return err == UNZ_END_OF_LIST_OF_FILE;
    }

    // Writes the entry at `index` (archive order) to `target`, a file that must not exist yet, and
    // checks its size and checksum.
    void extract(size_t index, const Entry& e, const fs::path& target) {
        int err = unzGoToFirstFile(uf_);
        for (size_t i = 0; i < index && err == UNZ_OK; ++i) err = unzGoToNextFile(uf_);
        if (err != UNZ_OK || unzOpenCurrentFile(uf_) != UNZ_OK)
            throw Failure("No se puede leer la entrada \"" + e.name + "\" de la copia.");
        // O_EXCL with O_CREAT fails when anything already exists at `target`, and O_NOFOLLOW
        // refuses a link as the last component. So extraction never overwrites a file or writes
        // through a link. Mode 0666 is reduced by the umask.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int errNo = errno;
            unzCloseCurrentFile(uf_);
            throw Failure("No se puede crear el fichero " + quoted(target) + ": " + systemError(errNo));
        }
        std::vector<char> buffer(kChunk);
        uint64_t total = 0;
        // Keeps the first error text. The loops break out instead of throwing, so the entry and
        // the descriptor are always closed before the Failure is thrown.
        std::string failure;
        for (;;) {
            const int n = unzReadCurrentFile(uf_, buffer.data(), static_cast<unsigned>(buffer.size()));
            // A negative count is a read or inflate error from minizip.
            if (n < 0) {
                failure = "La entrada \"" + e.name + "\" de la copia está dañada.";
                break;
            }
            if (n == 0) break;
            total += static_cast<uint64_t>(n);
            // write may take fewer bytes than asked for. The rest is written from `done` on, and
            // EINTR retries the same slice.
            for (int done = 0; done < n;) {
                const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    failure =
                        "No se ha podido escribir el fichero " + quoted(target) + ": " + systemError(errno);
                    break;
                }
                done += static_cast<int>(w);
            }
            // The break in the inner loop only leaves that loop; this check carries the failure
            // out of the read loop.
            if (!failure.empty()) break;
        }
        // After the whole entry has been read, unzCloseCurrentFile reports a CRC mismatch.
        // Together with the byte count checked against the directory's size, this catches a
        // damaged or truncated entry.
        const int closeErr = unzCloseCurrentFile(uf_);
        if (failure.empty() && (total != e.size || closeErr != UNZ_OK))
            failure = "La entrada \"" + e.name + "\" de la copia está dañada.";
        if (failure.empty()) {
            // The file keeps the date it had when it was copied.
            struct tm stamp = e.stamp;
            // -1 lets mktime decide whether summer time applied on that date, so the file gets the
            // local time that the archive stored.
            stamp.tm_isdst = -1;
            const time_t t = std::mktime(&stamp);
            // When mktime cannot represent the date (-1), the file keeps the time it was created.
            if (t != static_cast<time_t>(-1)) {
                const struct timespec times[2] = {{t, 0}, {t, 0}};
                ::futimens(fd, times);
            }
            // Flushes the contents to disk before the file can later be renamed into the data
            // folder.
            if (::fsync(fd) != 0)
                failure = "No se ha podido escribir el fichero " + quoted(target) + ": " + systemError(errno);
        }
        // A close error is reported only when nothing failed before, so the first cause is the one
        // the user sees.
        if (::close(fd) != 0 && failure.empty())
            failure = "No se ha podido escribir el fichero " + quoted(target) + ": " + systemError(errno);
        if (!failure.empty()) throw Failure(failure);
    }

  private:
    // Asks twice: first with no buffers to learn the name length, then with a buffer of that
    // length plus one byte for the terminator minizip writes. Names of any length are read whole.
    bool current(Entry& e) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        std::string name(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(uf_, &info, name.data(), static_cast<uLong>(name.size() + 1), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return false;
        e.name = std::move(name);
        e.size = info.uncompressed_size;
        // tmu_date keeps the month 0-based and the year in full, so only the month needs +1.
        e.date = {static_cast<int>(info.tmu_date.tm_year), static_cast<int>(info.tmu_date.tm_mon) + 1,
                  static_cast<int>(info.tmu_date.tm_mday)};
        if (!e.date.valid()) e.date = {};
        e.stamp.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
        e.stamp.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
        e.stamp.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
        e.stamp.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
        e.stamp.tm_min = static_cast<int>(info.tmu_date.tm_min);
        e.stamp.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
        e.version = static_cast<uint32_t>(info.version);
        e.external = static_cast<uint32_t>(info.external_fa);
        e.flags = static_cast<uint32_t>(info.flag);
        return true;
    }

    unzFile uf_;
};

// --- restore ---------------------------------------------------------------------------------------

// Holds every table, index and memo file of the data folder exclusively while they are replaced, so
// that no other program writes into files that are about to go.
std::vector<dbf::File> lockDataFiles(const fs::path& folder) {
    // Only regular .DBF, .CDX and .FPT files, in any letter case, are locked. The locks last as
    // long as the returned vector: restoreBackup keeps it until its try block ends.
    std::vector<dbf::File> held;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder)) {
        // is_regular_file follows links, so is_symlink is what keeps links out. An item whose
        // status cannot be read counts as neither and is skipped.
        if (!item.is_regular_file(ec) || item.is_symlink(ec)) continue;
        const std::string ext = upperAscii(item.path().extension().string());
        if (ext != ".DBF" && ext != ".CDX" && ext != ".FPT") continue;
        try {
            held.push_back(dbf::File::open(item.path(), false, dbf::File::Lock::Exclusive));
        } catch (const dbf::Error& e) {
            // Locked becomes a message naming the file. Any other dbf error keeps its own text.
            if (e.code() == dbf::ErrorCode::Locked)
                throw Failure("El fichero " + detail::displayName(item.path()) +
                              " está abierto en otro programa.");
            throw Failure(e.what());
        }
    }
    return held;
}

// A subfolder of the data folder is never replaced by a file of the archive (it would go with the
// files replaced): such an archive is refused before anything changes.
void refuseReplacedFolders(const fs::path& data, const std::vector<Entry>& entries) {
    // Maps the folded name to the archive's spelling, so the message shows the name as the archive
    // has it. restoreBackup has refused repeated names before calling this.
    std::map<std::string, std::string> names;  // upper-cased -> as the archive spells it
    for (const Entry& e : entries) names[upperAscii(e.name)] = e.name;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(data)) {
        const std::string name = item.path().filename().string();
        const auto entry = names.find(upperAscii(name));
        // The comparison ignores case: an entry "Fotos" clashes with a folder "FOTOS". A link to a
        // folder is not counted as a folder.
        if (entry != names.end() && item.is_directory(ec) && !item.is_symlink(ec))
            throw Failure("La copia contiene un fichero " + entry->second + " y en la carpeta de datos " +
                          name + " es una carpeta.");
    }
}

// The data folder as an absolute path without a final separator, links resolved.
fs::path folderKey(const fs::path& folder, std::error_code& ec) {
    // Makes the path absolute, drops a trailing separator ("/data/" has no filename, and its
    // parent_path is "/data"), then resolves links and "..". Two spellings of one folder then
    // compare equal. On error it returns an empty path with `ec` set.
    fs::path p = fs::absolute(folder, ec);
    if (ec) return {};
    if (!p.has_filename()) p = p.parent_path();
    return fs::weakly_canonical(p, ec);
}

// The upper-cased names of the program's own files that sit in `folder`.
std::set<std::string> programNamesIn(const fs::path& folder, const std::vector<fs::path>& programFiles) {
    std::set<std::string> names;
    std::error_code ec;
    // When the data folder itself cannot be resolved, no name is kept back.
    const fs::path here = folderKey(folder, ec);
    if (ec) return names;
    for (const fs::path& p : programFiles) {
        if (!p.has_filename()) continue;
        // Each program file's folder is resolved the same way, so a relative path or a path
        // through a link still matches. A file whose folder cannot be resolved adds nothing.
        const fs::path parent = folderKey(fs::absolute(p, ec).parent_path(), ec);
        if (!ec && parent == here) names.insert(upperAscii(p.filename().string()));
    }
    return names;
}

}  // namespace

// Uses lstat, so links are never followed: a link to a regular file is skipped, like subfolders.
// Advancing with increment(ec) means a listing error is thrown after the loop rather than lost.
FolderFiles listDataFiles(const fs::path& folder, const std::vector<fs::path>& programFiles) {
    FolderFiles out;
    const std::set<std::string> program = programNamesIn(folder, programFiles);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        throw std::runtime_error("No se puede leer la carpeta " + quoted(folder) + ": " +
                                 dbf::systemErrorText(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path p = it->path();
        struct stat st {};
        // A file that vanished since it was listed, so that lstat fails, is skipped silently.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (program.count(upperAscii(p.filename().string()))) continue;
        if (isWorkFile(p.filename().string())) continue;  // a pack's copy, the record of work
        out.rows.push_back(
            {p.filename().string(), static_cast<uint64_t>(st.st_size), localDate(st.st_mtime)});
        out.paths.push_back(p);
        // The total adds the sizes as they were when listed.
        out.total += static_cast<uint64_t>(st.st_size);
    }
    if (ec)
        throw std::runtime_error("No se puede leer la carpeta " + quoted(folder) + ": " +
                                 dbf::systemErrorText(ec));
    sortRows(out.rows, &out.paths);
    return out;
}

// dtos gives eight digits, year-month-day. For example, 31 December 2015 gives "20151231.ZIP".
std::string backupFileName(const dbf::Date& day) {
    return day.dtos() + ".ZIP";
}

bool makeBackup(Context& c, const fs::path& archive, const std::vector<fs::path>& files) {
    Feedback& fb = c.feedback;
    closeAll(c);
    // The bar follows the bytes compressed, in kilobytes: one large table is most of the work.
    uint64_t total = 0;
    // Sizes are read only for the bar. A file that cannot be measured adds nothing here and fails
    // later, when add() cannot open it.
    for (const fs::path& f : files) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(f, ec);
        if (!ec) total += size;
    }
    // The range is in KiB, plus one so it is never 0, and capped at the uint32 maximum. For
    // example, 3,500,000 bytes gives 3417 + 1 = 3418.
    fb.setRange(
        static_cast<uint32_t>(std::min<uint64_t>(total / 1024 + 1, std::numeric_limits<uint32_t>::max())));
    fb.setPosition(0);
    fs::path temp;
    std::vector<std::string> leftovers;
    fs::path where;  // the archive's folder
    // Holds the temporary file's descriptor for the whole backup. Unlock closes it on every exit,
    // which also drops its flock.
    int tempLock = -1;
    struct Unlock {
        int& fd;
        ~Unlock() {
            if (fd >= 0) ::close(fd);
        }
    } unlock{tempLock};
    try {
        if (archive.empty() || !archive.has_filename())
            throw Failure("No se ha indicado el nombre del fichero de copia.");
        std::error_code ec;
        // With `ec`, equivalent is false when the archive does not exist yet. So only an existing
        // archive that is the same file as one being copied is refused, even through a link or
        // another spelling.
        for (const fs::path& f : files)
            if (fs::equivalent(f, archive, ec))
                throw Failure("El fichero de copia no puede ser uno de los ficheros que se copian: " +
                              quoted(archive) + ".");
        // Written beside its name and renamed when complete. What killed backups left there goes first.
        const fs::path target = fs::absolute(archive);
        where = target.parent_path();
        // Leftovers are removed before this run's own file is made, so that file is never taken
        // for one.
        leftovers = removeBackupLeftovers(where);
        // mkstemp replaces the six X with unique letters and digits. For example,
        // "/copias/20151231.ZIP" gives "/copias/.20151231.ZIP.incompleta-a1B2c3", the shape
        // isPartialArchive recognises.
        std::string tmpl = (target.parent_path() /
                            ("." + target.filename().string() + std::string(kPartialArchive) + "XXXXXX"))
                               .string();
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0)
            throw Failure("No se puede crear el fichero de copia en " + quoted(target.parent_path()) + ": " +
                          systemError(errno));
        temp = tmpl;
        // Held while it is written: another copy of the program never takes it for a leftover.
        tempLock = fd;
        ::flock(fd, LOCK_EX | LOCK_NB);
        // The umask can only be read by setting it, so it is set to 0 and put back at once. The
        // file then gets 0666 minus the umask (for example, 0644 with umask 022) instead of
        // mkstemp's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);

        // Opens the same file again by its name. The mkstemp descriptor stays open only for the
        // lock.
        ZipWriter zip(temp);
        if (!zip.ok()) throw Failure("No se puede crear el fichero de copia " + quoted(target) + ".");
        ParallelDeflate deflate;
        uint64_t done = 0;
        for (const fs::path& file : files) {
            fb.step(file.filename().string());
            // `read` counts the bytes of the current file, and `done` the bytes of files already
            // finished. So the bar also moves inside one large table.
            const auto waiting = [&](uint64_t read) {
                fb.setPosition(static_cast<uint32_t>((done + read) / 1024));
            };
            done += zip.add(file, deflate, waiting);
            fb.setPosition(static_cast<uint32_t>(done / 1024));
            detail::step("comprimir:" + file.filename().string());
        }
        zip.close();
        // The archive is synced before the rename, so its contents are on disk once it has the
        // name. rename replaces any earlier archive of that name in one step.
        if (!syncPath(temp) || std::rename(temp.c_str(), target.c_str()) != 0)
            throw Failure("No se ha podido escribir el fichero de copia " + quoted(target) + ": " +
                          systemError(errno));
        // Cleared once renamed, so the catch block can never remove the finished archive.
        temp.clear();
        // Syncing the folder makes the rename itself durable.
        syncPath(target.parent_path());
    } catch (const Failure& e) {
        std::error_code ec;
        if (!temp.empty()) fs::remove(temp, ec);
        // No rename took place, so a file still at the archive's name is the earlier archive,
        // untouched.
        const bool earlier = !archive.empty() && fs::exists(archive, ec);
        fb.stop(std::string(kBackupFailed) + "\r\n" + e.what() + "\r\nNo ha quedado ninguna copia a medias" +
                (earlier ? "; el fichero " + quoted(archive) + " sigue como estaba." : "."));
        return false;
    }
    // in the order things happened: the leftovers went first
    fb.info((leftovers.empty() ? std::string() : leftoversText(leftovers, where) + "\r\n") +
            std::string(kBackupDone));
    return true;
}

// Errors are kept in `ec` and never thrown: an unreadable folder removes nothing. fs::remove is
// false for a file already gone, so only files actually removed are listed, sorted to give a
// steady message.
std::vector<std::string> removeBackupLeftovers(const fs::path& folder) {
    std::vector<std::string> removed;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (!isPartialArchive(name) || item.is_symlink(ec) || !item.is_regular_file(ec)) continue;
        if (detail::heldElsewhere(item.path())) continue;  // a backup at work in another copy of the program
        if (fs::remove(item.path(), ec)) removed.push_back(name);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

bool isPartialArchive(std::string_view name) {
    // ".<archive>.incompleta-XXXXXX", and ".<archive>.zip-XXXXXX" as earlier builds named it: the unique
    // ending is six letters and digits.
    constexpr size_t kEnding = 6;
    // The shortest accepted name has 8 characters: the dot, at least one more character, and the
    // six-character ending.
    if (name.size() < 2 + kEnding || name.front() != '.') return false;
    const std::string_view ending = name.substr(name.size() - kEnding);
    for (const char ch : ending)
        if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
    const std::string before = upperAscii(name.substr(0, name.size() - kEnding));
    // For example, ".20151231.ZIP.incompleta-a1B2c3" has "a1B2c3" as its ending and
    // ".20151231.ZIP.INCOMPLETA-" before it. That part ends with the marker and is longer than 1 +
    // 12, so there is a name between the dot and the marker. ".incompleta-abc123" alone is
    // refused.
    return (before.ends_with(upperAscii(kPartialArchive)) && before.size() > 1 + kPartialArchive.size()) ||
           (before.ends_with(".ZIP-") && before.size() > 1 + 5);
}

// Names are joined with ", ", and the count picks the singular or plural wording. makeBackup calls
// this only with a non-empty list.
std::string leftoversText(const std::vector<std::string>& names, const fs::path& folder) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    return (names.size() == 1
                ? "Se ha borrado de la carpeta " + quoted(folder) + " la copia de seguridad a medias " +
                      list + ", que dejó una copia de seguridad que no terminó."
                : "Se han borrado de la carpeta " + quoted(folder) + " las copias de seguridad a medias " +
                      list + ", que dejaron copias de seguridad que no terminaron.");
}

// An archive whose directory cannot be read whole gives nothing rather than a partial list. Rows
// are sorted like the folder lists so the two line up.
std::optional<std::vector<FileRow>> archiveEntries(const fs::path& archive) {
    ZipReader zip(archive);
    std::vector<Entry> entries;
    if (!zip.ok() || !zip.entries(entries) || entries.empty()) return std::nullopt;
    std::vector<FileRow> rows;
    for (Entry& e : entries) rows.push_back({std::move(e.name), e.size, e.date});
    sortRows(rows);
    return rows;
}

// Checks run in a fixed order, and the first reason found is returned. For example, "../x.dbf"
// gives "sale de la carpeta de destino", "C:foo" is absolute, and "a/b.dbf" is "dentro de una
// carpeta".
std::string refusedEntry(std::string_view name, uint32_t versionMadeBy, uint32_t externalAttributes,
                         uint32_t flags) {
    if (name.empty()) return "no tiene nombre";
    const bool absolute =
        name.front() == '/' || name.front() == '\\' ||
        (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])));
    if (absolute) return "es una ruta absoluta";
    if (name.back() == '/' || name.back() == '\\') return "es una carpeta";
    // Every piece between separators: ".." climbs out of the folder.
    size_t begin = 0;
    // `begin <= size` lets the last piece, which has no separator after it, be checked too. For
    // example, "a\..\b" yields a, "..", b and is refused at "..". This runs before the generic
    // folder check so that such names get the more specific reason.
    while (begin <= name.size()) {
        const size_t end = name.find_first_of("/\\", begin);
        const std::string_view piece = name.substr(begin, end == std::string_view::npos ? end : end - begin);
        if (piece == "..") return "sale de la carpeta de destino";
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    if (name.find_first_of("/\\") != std::string_view::npos) return "está dentro de una carpeta";
    if (name == ".") return "no es un nombre de fichero";
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7F || ch == ':') return "no es un nombre de fichero";
    // Bit 0 of the general purpose flags marks an encrypted entry.
    if (flags & 1u) return "está cifrada";
    if (externalAttributes & 0x10u) return "es una carpeta";  // the MS-DOS directory attribute
    if ((versionMadeBy >> 8) == 3) {                          // made on Unix: the high half is the mode
        // 0170000 is the file type mask of a Unix mode: 0120000 is a link, 0040000 a folder, and
        // 0100000 a regular file. Type 0 means no mode was stored and is accepted.
        const uint32_t type = (externalAttributes >> 16) & 0170000u;
        if (type == 0120000u) return "es un enlace";
        if (type == 0040000u) return "es una carpeta";
        if (type != 0 && type != 0100000u) return "no es un fichero normal";
    }
    return {};
}

bool restoreBackup(Context& c, const fs::path& archive, const std::vector<fs::path>& programFiles) {
    Feedback& fb = c.feedback;
    closeAll(c);
    auto fail = [&](const std::string& why) {
        fb.stop(std::string(kRestoreFailed) + "\r\n" + why + "\r\nLos datos actuales no se han modificado.");
        return false;
    };
    if (archive.empty()) return fail("No se ha indicado el fichero con la copia de seguridad.");

    ZipReader zip(archive);
    std::vector<Entry> entries;
    // Every entry is checked before anything on disk changes. A single refused entry refuses the
    // whole archive.
    if (!zip.ok() || !zip.entries(entries) || entries.empty()) return fail(std::string(kNotAZip));
    std::set<std::string> names;  // upper-cased
    for (const Entry& e : entries) {
        std::string why = refusedEntry(e.name, e.version, e.external, e.flags);
        // The repetition check folds case, so "a.dbf" and "A.DBF" count as repeated. It runs only
        // for names that passed refusedEntry.
        if (why.empty() && !names.insert(upperAscii(e.name)).second) why = "está repetida";
        if (!why.empty())
            return fail("La entrada \"" + e.name + "\" de la copia " + why + ": no se restaura nada.");
    }
    // `names` holds folded names, so an entry spelled "recetas.dbf" also counts.
    if (!names.count("RECETAS.DBF"))
        return fail("El fichero no contiene una copia de seguridad de los datos de el Cocoval.");

    // One step per entry, including entries that are left out, so the bar ends at entries.size().
    fb.setRange(static_cast<uint32_t>(entries.size()));
    fb.setPosition(0);
    std::error_code ec;
    const fs::path data = folderKey(c.folder, ec);
    // A folder with no filename after resolving, such as the root "/", is refused.
    if (ec || data.empty() || !data.has_filename())
        return fail("La carpeta de datos " + quoted(c.folder) + " no es válida.");
    // The program's own files, when the data folder is the program folder, stay as they are.
    const std::set<std::string> program = programNamesIn(data, programFiles);
    const std::vector<std::string> taken(names.begin(), names.end());

    fs::path fresh, aside;
    std::optional<WorkRecord> record;
    // A restore that stopped with the data as it was leaves nothing behind.
    auto abandon = [&] { abandonWork({fresh, aside}, record); };
    try {
        fs::create_directories(data, ec);
        if (!fs::is_directory(data, ec))
            throw Failure("No se puede usar la carpeta de datos " + quoted(data) +
                          (ec ? ": " + dbf::systemErrorText(ec) : std::string(".")));
        // This runs before the locks and the work folders, so an archive refused here leaves
        // nothing behind.
        refuseReplacedFolders(data, entries);
        const std::vector<dbf::File> held = lockDataFiles(data);
        fresh = makeWorkFolder(data, std::string(kRestoreStem), taken);
        WorkState state(Work::Restore, Phase::Preparing, archive.string(), fresh.filename().string());
        // The record is begun in Preparing, naming the archive and `fresh`, before anything is
        // extracted.
        record.emplace(WorkRecord::begin(data, state));
        for (size_t i = 0; i < entries.size(); ++i) {
            // The program's own files and the work files of an earlier run are not data.
            const std::string& name = entries[i].name;
            // Left-out entries are neither extracted nor listed in state.files, so placement never
            // touches them.
            if (!program.count(upperAscii(name)) && !isWorkFile(name)) {
                zip.extract(i, entries[i], fresh / name);
                state.files.push_back(name);
                detail::step("extraer:" + name);
            }
            fb.step(name);
            fb.setPosition(static_cast<uint32_t>(i + 1));
        }
        // Each extracted table is opened once with a shared lock as a check, and closed again at
        // the end of the statement. .CDX and .FPT files are checked only by size and checksum.
        for (const std::string& name : state.files) {
            const fs::path p = fresh / name;
            if (upperAscii(p.extension().string()) != ".DBF") continue;
            try {
                dbf::DbfFile::open(p, false, dbf::File::Lock::Shared);
            } catch (const dbf::Error& err) {
                throw Failure("La copia contiene una tabla que no se puede abrir: " +
                              std::string(err.what()));
            }
        }
        // The extracted files are durable before the record says placement has begun.
        syncPath(fresh);
        aside = makeWorkFolder(data, std::string(kAsideStem), taken);
        state.phase = Phase::Placing;
        state.aside = aside.filename().string();
        // The record names `aside` and says Placing before the first rename, so a killed run can
        // be finished from it.
        record->update(state);
        Placement placement(data, fresh, aside);
        try {
            placement.putAll(state.files);
        } catch (const WorkFailure& e) {
            // undone() means every file went back. Then this is an ordinary failure: the data is
            // as it was, and abandon removes the work.
            if (placement.undone()) throw Failure(e.what());
            // Some files could not go back: the record stays, so that the next start puts the copy's
            // files in place (every one of them was checked before the first moved).
            fb.stop(std::string(kRestoreFailed) + "\r\n" + e.what() +
                    "\r\nAl iniciar de nuevo el programa se terminará de restaurar la copia.");
            return false;
        }
        syncPath(data);
        // The re-creation and the index rebuild that follow take the record over.
        state.phase = Phase::Placed;
        try {
            record->update(state);
        } catch (const WorkFailure& e) {
            // Every file of the copy is in place, and the record still says they are being placed: the
            // files they replaced stay aside until the next start finishes the restore on its word.
            fb.stop(std::string(kRestoreFailed) + "\r\n" + e.what() +
                    "\r\nLos ficheros de la copia ya están en su sitio y los anteriores se conservan en " +
                    quoted(aside) + ". Al iniciar de nuevo el programa se terminará de restaurar la copia.");
            return false;
        }
    } catch (const Failure& e) {
        abandon();
        return fail(e.what());
    } catch (const WorkFailure& e) {
        abandon();
        return fail(e.what());
    } catch (const fs::filesystem_error& e) {
        abandon();
        return fail(dbf::errorText(e));
    }
    // The work folders go only after success. A folder that cannot be removed is an alert, not a
    // failure, because the data is already restored.
    for (const fs::path& work : {aside, fresh}) {
        std::error_code removeError;
        fs::remove_all(work, removeError);
        if (removeError)
            fb.alert("No se ha podido borrar la carpeta de trabajo " + quoted(work) + ": " +
                     dbf::systemErrorText(removeError));
    }
    detail::step("limpiar");
    fb.info(std::string(kRestoreDone));
    return true;
}

}  // namespace datastore
