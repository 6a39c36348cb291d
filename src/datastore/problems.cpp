// What is wrong with a file or the folder of the data when the engine cannot use them, in words the user
// understands, with what to do about it. The file is looked at from outside (its kind, size, permissions,
// locks and the DBF header's counts), never opened in a way that could block or change it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "datastore/internal.h"
#include "datastore/store.h"
#include "dbf/bytes.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::heldElsewhere;

namespace {

// kRestoreLower is the same sentence begun in lower case, to follow another clause such as "Si no,
// ".
const char* const kRestore = "Restaure una copia de seguridad (Utilidades, Restaurar copia de seguridad).";
const char* const kRestoreLower =
    "restaure una copia de seguridad (Utilidades, Restaurar copia de seguridad).";
// Has no final period: callers end the sentence themselves, with a period or with a further
// clause.
const char* const kReindex = "reindexe los ficheros del programa (Utilidades, Reindexar)";
const char* const kInUse = "Está en uso por otra copia del programa o por otro programa.";
const char* const kCloseTheOther =
    "Cierre la otra copia del programa (o el programa que lo tiene abierto) y vuelva a intentarlo.";

std::string text(const fs::path& p) {
    return p.string();
}

using dbf::le16, dbf::le32;

// Bytes missing at the end of a DBF file of `size` bytes (see missingBytes).
uint64_t missingBytesOf(const fs::path& p, uint64_t size) {
    // Only DBF files have a header to check; any other file, one that cannot be opened, or one
    // shorter than 32 bytes counts as whole (0).
    if (p.extension() != ".dbf" && p.extension() != ".DBF") return 0;
    // O_NONBLOCK keeps the open from waiting on a special file; only the 32-byte header is read.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    unsigned char h[32];
    const ssize_t n = ::pread(fd, h, sizeof h, 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof h)) return 0;
    // As in the DBF header: the record count at byte 4 (32-bit), the header length at 8 and the
    // record length at 10 (16-bit), all little-endian.
    const uint64_t count = le32(h + 4), header = le16(h + 8), record = le16(h + 10);
    // 65 is the smallest header that holds one field (32 bytes, one 32-byte field descriptor and
    // the terminator byte), and a record needs its deletion flag and at least one byte; a header
    // longer than the file is not judged as a cut.
    if (header < 65 || record < 2 || header > size) return 0;
    // Header 97 and 10 records of 50 bytes expect 597 bytes; a file of 550 bytes lacks 47. A file
    // at or above the expected size lacks nothing.
    const uint64_t expected = header + count * record;
    return expected > size ? expected - size : 0;
}

// ext must be given in lower case: only the path's side is folded, so ".DBF" matches ".dbf".
bool sameExtension(const fs::path& p, std::string_view ext) {
    const std::string e = p.extension().string();
    return e.size() == ext.size() && std::equal(e.begin(), e.end(), ext.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Three lines joined by CRLF: which file, why, and what to do.
std::string cannotOpen(const fs::path& p, const std::string& reason, const std::string& action) {
    return "No se ha podido abrir el fichero " + text(p) + ".\r\n" + reason + "\r\n" + action;
}

}  // namespace

// The path goes into the first line of kNotFound: that line loses its last character before the
// line break, ": ", the path and a period take its place, and the rest is kept from the break on.
std::string notFoundText(const fs::path& file) {
    std::string t(kNotFound);
    const size_t eol = t.find("\r\n");
    return t.substr(0, eol - 1) + ": " + text(file) + "." + t.substr(eol);
}

// Checks run from the most basic outward and the first that fails is the answer: existence, kind,
// read then write permission, another holder, emptiness, then a cut. nullopt means nothing seen
// from outside explains a failure.
std::optional<std::string> fileProblem(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        // Only a missing file gets the not-found text; any other stat error is told as a disk
        // problem.
        if (errno == ENOENT) return notFoundText(p);
        return cannotOpen(p, "No se puede consultar: " + dbf::systemErrorText(errno) + ".",
                          "Compruebe el disco y vuelva a intentarlo.");
    }
    if (!S_ISREG(st.st_mode))
        return cannotOpen(p,
                          S_ISDIR(st.st_mode) ? "Es una carpeta, no un fichero de datos."
                                              : "No es un fichero de datos normal (es un dispositivo, una "
                                                "tubería u otro tipo de archivo especial).",
                          "Quítelo de la carpeta de datos y " + std::string(kReindex) + ".");
    if (::access(p.c_str(), R_OK) != 0)
        return cannotOpen(p, "No tiene permiso para leerlo.",
                          "Dé permiso de lectura y escritura al fichero y vuelva a intentarlo.");
    // EROFS from access tells a read-only file system from a file that is itself read-only, and
    // the advice differs: move the folder rather than change the file.
    if (::access(p.c_str(), W_OK) != 0) {
        if (errno == EROFS)
            return cannotOpen(p, "Está en un disco o una carpeta de sólo lectura.",
                              "Copie la carpeta de datos a un lugar donde se pueda escribir y elíjala en "
                              "Utilidades, Configurar la aplicación.");
        return cannotOpen(p, "Es de sólo lectura.",
                          "Dé permiso de escritura al fichero y vuelva a intentarlo.");
    }
    // Checked before size and header, since another program may be in the middle of writing the
    // file.
    if (heldElsewhere(p)) return cannotOpen(p, kInUse, kCloseTheOther);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0)
        return cannotOpen(p, "Está vacío (0 bytes): se ha perdido su contenido.",
                          std::string(kRestore) + "\r\nSi no tiene ninguna, bórrelo y " + kReindex +
                              ": se creará de nuevo vacío.");
    // Only a DBF with a plausible header is measured; its complete records are kept by a reindex,
    // as the advice says.
    if (const uint64_t missing = missingBytesOf(p, size))
        return cannotOpen(p,
                          "Está cortado: le faltan " + std::to_string(missing) +
                              " bytes al final (se interrumpió una escritura).",
                          std::string(kRestore) + "\r\nSi no tiene ninguna, " + kReindex +
                              ": se conservarán sus registros completos.");
    return std::nullopt;
}

// The same count for a path on its own; a missing or non-regular file lacks nothing.
uint64_t missingBytes(const fs::path& dbfFile) {
    struct stat st {};
    if (::stat(dbfFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return missingBytesOf(dbfFile, static_cast<uint64_t>(st.st_size));
}

namespace detail {

// Tries a shared, non-blocking lock on its own descriptor: EWOULDBLOCK means another process holds
// an exclusive one. A file that cannot be opened, or any other flock error, counts as not held;
// EINTR retries.
bool heldElsewhere(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = false;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        held = errno == EWOULDBLOCK;
        break;
    }
    ::close(fd);  // drops the probe's own lock
    return held;
}

// Only the first byte, the DBF version byte, is read; otherFormatName decides what it names.
std::optional<std::string> otherFormat(const fs::path& dbfFile) {
    const int fd = ::open(dbfFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    unsigned char version = 0;
    const bool read = ::pread(fd, &version, 1, 0) == 1;
    ::close(fd);
    if (!read) return std::nullopt;
    return dbf::otherFormatName(version);
}

// The memo file is named when there was one, and when the texts now live in a file other than the
// one they came from, the table's own stem with .fpt is given as their new place.
std::string convertedText(const fs::path& dbfFile, const std::string& format, const std::string& memoFile,
                          bool memos) {
    return "La tabla " + displayName(dbfFile) + " estaba guardada en formato " + format +
           (memoFile.empty() ? std::string() : ", con sus textos en " + memoFile) +
           " (así la guardan otros programas): se ha pasado al formato del programa, con todos sus "
           "registros" +
           (memoFile.empty() && !memos
                ? std::string(".")
                : std::string(" y textos") + (memos && memoFile != dbfFile.stem().string() + ".fpt"
                                                  ? " (ahora en " + dbfFile.stem().string() + ".fpt)."
                                                  : "."));
}

std::string notConvertedText(const fs::path& dbfFile, const std::string& format, const std::string& memoFile,
                             const std::string& why, bool value) {
    std::string cause = why;
    // why gets a lower-case first letter and a final period, so it reads on after the colon.
    if (!cause.empty()) cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
    if (!cause.empty() && cause.back() != '.') cause += '.';
    // value chooses the advice for a bad field value (correct it in the other program or restore)
    // over a restore alone.
    return "La tabla " + displayName(dbfFile) + " está guardada en formato " + format +
           " por otro programa, y no se ha podido pasar al formato del programa: " + cause + " La tabla" +
           (memoFile.empty() ? std::string(" se conserva tal como estaba")
                             : " y su fichero " + memoFile + " se conservan tal como estaban") +
           ".\r\n" +
           (value ? "Corrija ese valor con el programa con el que editó la tabla, o restaure una copia de "
                    "seguridad (Utilidades, Restaurar copia de seguridad), y vuelva a iniciar el programa."
                  : std::string(kRestore));
}

}  // namespace detail

// A null e means the index opened but lacked its table's tags; otherwise the engine's message is
// kept, after a cause chosen from its code.
std::string indexRepairReason(const fs::path& cdxFile, const dbf::Error* e) {
    const std::string name = "El índice " + detail::displayName(cdxFile);
    if (!e) return name + " no tenía las etiquetas de su tabla.";
    // The engine's own account names the index already: said as it is.
    if (std::string_view(e->what()).rfind(name, 0) == 0) return e->what();
    // Damage and unreadable formats are told apart; any other code is taken as the index no longer
    // matching its table.
    switch (e->code()) {
        case dbf::ErrorCode::Corrupt:
            return name + " estaba dañado: " + e->what();
        case dbf::ErrorCode::Unsupported:
        case dbf::ErrorCode::Expression:
            return name + " no es de un formato que el programa lea: " + e->what();
        default:
            return name + " no correspondía a su tabla tal como está ahora (otro programa la cambió sin " +
                   "actualizar sus índices): " + e->what();
    }
}

std::string openFailureText(const fs::path& file, const dbf::Error& e) {
    // An outside cause found by fileProblem takes precedence over the engine's error code, so a
    // lock, a permission or a cut is told as such.
    if (auto problem = fileProblem(file)) return *problem;
    switch (e.code()) {
        case dbf::ErrorCode::NotFound:
            // A missing memo file: the texts are nowhere else, and a reindex would meet the same.
            if (std::string_view(e.what()).starts_with("Falta el fichero de memos"))
                return cannotOpen(
                    file, e.what(),
                    "Si tiene ese fichero en otro lugar, cópielo en la carpeta de datos. Si no, " +
                        std::string(kRestoreLower));
            return cannotOpen(file, e.what(),
                              "Por favor revise la configuración y " + std::string(kReindex) + ".");
        case dbf::ErrorCode::Locked:
            return cannotOpen(file, kInUse, kCloseTheOther);
        case dbf::ErrorCode::Unsupported:
            // Not damaged: written in a format (or with a field) the program does not read. An index is
            // made anew by the rebuild; a table only its program can save again.
            if (!sameExtension(file, ".dbf"))
                return cannotOpen(file, e.what(), "Por favor " + std::string(kReindex) + ".");
            return cannotOpen(
                file, e.what(),
                "Guárdela en formato dBase III o FoxPro con el programa con el que la editó, o " +
                    std::string(kRestoreLower));
        // A damaged file cannot be rebuilt from itself, so only a restore is advised.
        case dbf::ErrorCode::Corrupt:
        case dbf::ErrorCode::Expression:
            return cannotOpen(
                file, std::string("Está dañado o no es de un formato que el programa lea: ") + e.what(),
                kRestore);
        default:
            return cannotOpen(file, e.what(), "Compruebe el disco y vuelva a intentarlo.");
    }
}

namespace {

// The tables', indexes' and memo files of the folder that exist.
std::vector<fs::path> dataFiles(const fs::path& folder) {
    // For each table of the schema, its .dbf, .cdx and .fpt as findTableFile finds them, kept only
    // when they are regular files; an error from that check counts as absent.
    std::vector<fs::path> out;
    std::error_code ec;
    for (const schema::TableDef& t : schema::tables())
        for (const char* ext : {".dbf", ".cdx", ".fpt"})
            if (const auto p = findTableFile(folder, t.name, ext); p && fs::is_regular_file(*p, ec))
                out.push_back(*p);
    return out;
}

// The names, the first few of a long list and how many more.
std::string list(const std::vector<std::string>& names) {
    // With 8 names: the first six joined by ", ", then " y 2 más".
    constexpr size_t kNamed = 6;
    std::string out;
    for (size_t i = 0; i < names.size() && i < kNamed; ++i) out += (out.empty() ? "" : ", ") + names[i];
    if (names.size() > kNamed) out += " y " + std::to_string(names.size() - kNamed) + " más";
    return out;
}

// The data files another process holds open, named in one sentence; nothing when none is.
std::optional<std::string> heldText(const fs::path& folder) {
    std::vector<std::string> held;
    // Each file is probed by heldElsewhere, so only a file another process holds under an
    // exclusive flock is listed.
    for (const fs::path& p : dataFiles(folder))
        if (heldElsewhere(p)) held.push_back(detail::displayName(p));
    if (held.empty()) return std::nullopt;
    return "Estos ficheros de la carpeta de datos " + text(folder) +
           " están en uso por otra copia del programa o por otro programa: " + list(held) + ".";
}

}  // namespace

// The folder's own lock is probed first, for work on several files; only when it is free are the
// single files probed.
std::optional<std::string> inUseElsewhere(const fs::path& folder) {
    // Work on several files of the folder (a restore, an import, a repair) holds the folder's own lock.
    if (heldElsewhere(folder))
        return "Otra copia del programa está trabajando con la carpeta de datos " + text(folder) +
               " (restaurando, incorporando o reparando sus ficheros).";
    return heldText(folder);
}

// The folder must exist and be writable; after that, files held by another process are reported
// before read-only ones, though both lists are gathered.
std::optional<std::string> folderProblem(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "No existe la carpeta de datos " + text(folder) +
               ".\r\nElija la carpeta de datos en Utilidades, Configurar la aplicación.";
    if (::access(folder.c_str(), W_OK) != 0)
        return "La carpeta de datos " + text(folder) +
               " es de sólo lectura: no se pueden crear, actualizar ni regenerar sus ficheros.\r\n"
               "Dé permiso de escritura a la carpeta, o copie los datos a otra carpeta y elíjala en "
               "Utilidades, "
               "Configurar la aplicación.";
    std::vector<std::string> readOnly;
    for (const fs::path& p : dataFiles(folder))
        if (::access(p.c_str(), R_OK | W_OK) != 0) readOnly.push_back(detail::displayName(p));
    if (const auto held = heldText(folder))
        return *held +
               "\r\nCierre la otra copia del programa (o el programa que los tiene abiertos) y vuelva a "
               "intentarlo.";
    if (!readOnly.empty())
        return "Estos ficheros de la carpeta de datos " + text(folder) +
               " son de sólo lectura: " + list(readOnly) +
               ".\r\nDé permiso de lectura y escritura a estos ficheros y vuelva a intentarlo.";
    return std::nullopt;
}

// True only when every schema table's .dbf exists as a regular file, opens without a lock and has
// exactly the schema's fields; any engine error counts as not current.
bool tablesCurrent(const fs::path& folder) {
    for (const schema::TableDef& t : schema::tables()) {
        const auto p = findTableFile(folder, t.name, ".dbf");
        std::error_code ec;
        if (!p || !fs::is_regular_file(*p, ec)) return false;
        try {
            const dbf::DbfFile table = dbf::DbfFile::open(*p, false, dbf::File::Lock::None);
            if (table.fields() != t.fields) return false;
        } catch (const dbf::Error&) {
            return false;
        }
    }
    return true;
}

}  // namespace datastore
