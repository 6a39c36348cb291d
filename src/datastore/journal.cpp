// The record of work that changes several files, and the putting in place of prepared files (see
// journal.h).
#include "datastore/journal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "datastore/internal.h"
#include "datastore/rowchanges.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/writelog.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::quoted;

namespace {

// Every record starts with the first of these lines and ends with the second. readWorkRecord
// refuses a text without them, so a record cut short by a kill is told apart from a whole one.
constexpr std::string_view kFirstLine = "el Cocoval: trabajo en curso";
constexpr std::string_view kLastLine = "fin";

// Upper-cases each byte through std::toupper, cast to unsigned char so bytes above 127 are not
// passed as negative values. Names are compared through it so that letter case never matters.
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// The word the record writes for each work. recordText takes it with at(), and readWorkRecord maps
// it back through lookup(). A word not in this map leaves the record saying no work, which
// readWorkRecord refuses. Built once, on the first call.
const std::map<Work, std::string>& workNames() {
    static const std::map<Work, std::string> names = {{Work::Restore, "restaurar"},
                                                      {Work::Import, "incorporar"},
                                                      {Work::Recreation, "actualizar"},
                                                      {Work::Rebuild, "regenerar"},
                                                      {Work::Deletion, "borrar"}};
    return names;
}

// The word for each phase, written and read back the same way as workNames().
const std::map<Phase, std::string>& phaseNames() {
    static const std::map<Phase, std::string> names = {
        {Phase::Preparing, "preparar"}, {Phase::Placing, "colocar"}, {Phase::Placed, "colocado"}};
    return names;
}

// A value on one line of the record: line breaks cannot be part of it.
std::string oneLine(std::string s) {
    // A line break inside a value would split one record line into two, which readWorkRecord then
    // refuses as a line without '='. Each one becomes a space, so "a\nb" is written as "a b".
    for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

// Empty optional values are left out, and files and changes get one line each, in their order.
// Each line, the last one included, ends with '\n', as readWorkRecord requires. A Rebuild in
// Preparing with nothing else gives four lines: the first line, trabajo=regenerar, fase=preparar
// and fin.
std::string recordText(const WorkState& s) {
    std::string t(kFirstLine);
    auto line = [&](std::string_view key, const std::string& value) {
        t += '\n';
        t += key;
        t += '=';
        t += oneLine(value);
    };
    line("trabajo", workNames().at(s.work));
    line("fase", phaseNames().at(s.phase));
    if (!s.source.empty()) line("origen", s.source);
    if (!s.fresh.empty()) line("nuevos", s.fresh);
    if (!s.aside.empty()) line("apartados", s.aside);
    for (const std::string& f : s.files) line("fichero", f);
    for (const std::string& c : s.changes) line("cambio", c);
    t += '\n';
    t += kLastLine;
    t += '\n';
    return t;
}

// Searches the map in linear order for an exact, case-sensitive match of the value. On no match,
// `out` is left as it was and false is returned.
template <typename Map>
bool lookup(const Map& names, const std::string& text, typename Map::key_type& out) {
    for (const auto& [key, name] : names)
        if (name == text) {
            out = key;
            return true;
        }
    return false;
}

// A work folder's name as the record keeps it: a plain name inside the data folder, never a path out
// of it (the record may have been written by hand).
bool plainName(const std::string& name) {
    // Rejecting "", ".", ".." and any '/' keeps folder / name a single entry directly inside the
    // data folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// write() may take fewer bytes than asked, so the loop goes on from `done` until all are written.
// EINTR is retried, and any other error throws WorkFailure naming `p`.
void writeAll(int fd, const std::string& bytes, const fs::path& p) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw WorkFailure("No se ha podido escribir el fichero " + quoted(p) + ": " +
                              dbf::systemErrorText(errno));
        }
        done += static_cast<size_t>(n);
    }
}

// Writes the record under a temporary name, flushes it and renames it into place.
void writeRecord(const fs::path& folder, const WorkState& s) {
    // The temporary file sits in the same folder, so the rename replaces the record atomically. A
    // reader finds the old record or the new one, never half of one. The temporary name starts
    // with kWorkRecord, so isWorkFile counts it as a work file.
    const fs::path target = folder / kWorkRecord;
    const fs::path temp = folder / (std::string(kWorkRecord) + ".nuevo");
    // The fault hook is asked before anything is touched. A non-zero errno fails the write just as
    // a real one would, and the old record stays as it was.
    if (const int fault = detail::recordFault ? detail::recordFault(s) : 0)
        throw WorkFailure("No se ha podido escribir el fichero " + quoted(temp) + ": " +
                          dbf::systemErrorText(fault));
    // O_TRUNC discards a temporary file left by an earlier killed write. O_NOFOLLOW refuses a
    // symbolic link in its place, so the bytes cannot land elsewhere.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw WorkFailure("No se ha podido escribir el fichero " + quoted(temp) + ": " +
                          dbf::systemErrorText(errno));
    // On any failure the descriptor is closed and the partial temporary file removed before
    // rethrowing. The record on disk is unchanged.
    try {
        writeAll(fd, recordText(s), temp);
        // The content is flushed before the rename, so a crash after the rename cannot leave a
        // named but empty record.
        if (::fsync(fd) != 0)
            throw WorkFailure("No se ha podido escribir el fichero " + quoted(temp) + ": " +
                              dbf::systemErrorText(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    // errno is saved first because the unlink below may overwrite it.
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        ::unlink(temp.c_str());
        throw WorkFailure("No se ha podido escribir el fichero " + quoted(target) + ": " +
                          dbf::systemErrorText(e));
    }
    // Flushes the folder so the rename itself survives a crash; its result is not checked.
    syncPath(folder);
}

}  // namespace

// Upper-cased matches: any name starting with the record's name (the record and its ".nuevo"
// file), the write log's exact name, and any name longer than five characters ending in ".PACK". A
// name starting with a work-folder stem and "-" also matches, so ".restaurar-a1B2c3" is a work
// file.
bool isWorkFile(std::string_view name) {
    const std::string upper = upperAscii(name);
    if (upper.starts_with(upperAscii(kWorkRecord))) return true;
    if (upper == upperAscii(dbf::kWriteLogName)) return true;
    if (upper.size() > 5 && upper.ends_with(".PACK")) return true;
    for (const std::string_view stem : {kRestoreStem, kAsideStem, kImportStem})
        if (upper.starts_with(upperAscii(stem) + "-")) return true;
    return false;
}

// Something must follow the dash, so ".anterior-" alone is not a work folder name. The name must
// also pass plainName.
bool isWorkFolderName(std::string_view name, std::string_view stem) {
    const std::string prefix = upperAscii(stem) + "-";
    return name.size() > prefix.size() && upperAscii(name).starts_with(prefix) &&
           plainName(std::string(name));
}

// Opening read-only also works on a folder, so the same fsync flushes folder entries. Returns
// false when the open or the fsync fails.
bool syncPath(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// --- the lock ----------------------------------------------------------------------------------------

FolderLock::FolderLock(const fs::path& folder) {
    // When the folder cannot be opened, held_ stays false, and begin() then refuses the work as if
    // another copy held the lock.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // The lock is flock on the folder's own descriptor, non-blocking. EINTR is retried.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Another process holds it. A file system that knows no locks cannot tell: the work goes on.
        held_ = errno != EWOULDBLOCK;
        return;
    }
    held_ = true;
}

// Closing the descriptor drops the flock. After release(), fd_ is -1, so the lock lives on with
// whoever took the descriptor.
FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

// After this call the caller owns the descriptor and must close it.
int FolderLock::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// --- the record --------------------------------------------------------------------------------------

WorkRecord WorkRecord::begin(const fs::path& folder, const WorkState& state) {
    // The lock is held through both the pending-record check and the write. Two copies therefore
    // cannot both see no record and both write one.
    FolderLock lock(folder);
    if (!lock.held())
        throw WorkFailure("Otra copia del programa está trabajando con la carpeta de datos " +
                          quoted(folder) + ".\r\nEspere a que termine y vuelva a intentarlo.");
    // A restore or an import that could not finish is finished by the next start; no other work may
    // take its record meanwhile.
    const std::optional<WorkState> pending = readWorkRecord(folder);
    // A pending Recreation or Rebuild record, or a Placed restore or import, does not stop a new
    // work; writeRecord replaces it with the new record. A record that cannot be read throws from
    // readWorkRecord, and begin() fails.
    if (pending && (pending->work == Work::Restore || pending->work == Work::Import) &&
        pending->phase != Phase::Placed)
        throw WorkFailure(
            std::string(pending->work == Work::Restore ? "Una restauración" : "Una incorporación") +
            " de datos no ha terminado de poner sus ficheros en su sitio.\r\nCierre el programa "
            "y vuelva a iniciarlo: al iniciarse la terminará.");
    // Changes to rows that could not be undone as they failed are undone by the next start.
    if (pending && pending->work == Work::Deletion)
        throw WorkFailure(
            "Un borrado de recetas no terminó y no se ha podido deshacer todavía.\r\nCierre el programa y "
            "vuelva a iniciarlo: al iniciarse dejará esas recetas como estaban.");
    // If this write throws, the lock's destructor closes the descriptor and frees the folder. Only
    // after it succeeds does the lock pass to the WorkRecord.
    writeRecord(folder, state);
    // The step comes after the record is on disk, so a kill here leaves the record for the next
    // start.
    detail::step("registro");
    return WorkRecord(folder, lock.release(), state);
}

// The source's lock_ becomes -1 so that only one object closes the descriptor.
WorkRecord::WorkRecord(WorkRecord&& o) noexcept
    : folder_(std::move(o.folder_)), lock_(o.lock_), state_(std::move(o.state_)) {
    o.lock_ = -1;
}

// The lock is only dropped here; the record file stays for the next start.
WorkRecord::~WorkRecord() {
    if (lock_ >= 0) ::close(lock_);
}

// state_ changes only after the write succeeds, so state() keeps matching the disk when update()
// throws.
void WorkRecord::update(const WorkState& state) {
    writeRecord(folder_, state);
    state_ = state;
    detail::step("registro");
}

// ENOENT is accepted, so an already missing record counts as removed. The folder is synced so the
// removal survives a crash, and only then is the lock dropped. If unlink throws, the lock stays
// until the destructor.
void WorkRecord::finish() {
    const fs::path target = folder_ / kWorkRecord;
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        throw WorkFailure("No se ha podido borrar el fichero " + quoted(target) + ": " +
                          dbf::systemErrorText(errno));
    syncPath(folder_);
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
}

void abandonWork(std::initializer_list<fs::path> workFolders, std::optional<WorkRecord>& record) {
    std::error_code ignored;
    // Folders go before the record. A kill in between leaves the record, which names them, for the
    // next start. Errors from remove_all are ignored.
    for (const fs::path& folder : workFolders)
        if (!folder.empty()) fs::remove_all(folder, ignored);
    try {
        if (record) record->finish();
    } catch (const WorkFailure&) {
        // the next start finds the record and removes what is left
    }
}

std::optional<WorkState> readWorkRecord(const fs::path& folder) {
    const fs::path p = folder / kWorkRecord;
    std::error_code ec;
    // symlink_status does not follow a link named like the record. A status that cannot be read
    // counts as not existing, so it gives nothing.
    if (!fs::exists(fs::symlink_status(p, ec))) return std::nullopt;
    auto damaged = [&](const std::string& why) {
        return WorkFailure("El registro del trabajo interrumpido " + quoted(p) + " no se puede leer (" + why +
                           ").");
    };
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) throw damaged("no es un fichero normal");
    // With an error code, file_size returns the largest uintmax_t on failure, which this limit of
    // 1 MiB also refuses.
    if (fs::file_size(p, ec) > 1 << 20) throw damaged("es demasiado grande");
    std::FILE* in = std::fopen(p.c_str(), "rb");
    if (!in) throw damaged(dbf::systemErrorText(errno));
    std::string text;
    char buf[4096];
    // Reads in 4 KiB pieces. A read error ends the loop the same way as end of file.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
    std::fclose(in);

    // Splits on '\n'. Text after the last '\n' is a write cut short, so "a\nb" is refused as
    // incomplete. An empty file gives no lines and fails the shape check.
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) throw damaged("está incompleto");
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 3 || lines.front() != kFirstLine || lines.back() != kLastLine)
        throw damaged("no tiene la forma de un registro de trabajo");
    WorkState s;
    bool work = false, phase = false;
    // Only the lines between the first and last are read. The key ends at the first '=', so a
    // value may itself contain '='. Messages count lines from 1. A repeated trabajo or fase takes
    // the last one, and an unknown word there clears it.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const size_t eq = lines[i].find('=');
        if (eq == std::string::npos) throw damaged("línea " + std::to_string(i + 1) + " errónea");
        const std::string key = lines[i].substr(0, eq), value = lines[i].substr(eq + 1);
        if (key == "trabajo")
            work = lookup(workNames(), value, s.work);
        else if (key == "fase")
            phase = lookup(phaseNames(), value, s.phase);
        else if (key == "origen")
            s.source = value;
        else if (key == "nuevos")
            s.fresh = value;
        else if (key == "apartados")
            s.aside = value;
        else if (key == "fichero")
            s.files.push_back(value);
        else if (key == "cambio")
            s.changes.push_back(value);
        else
            throw damaged("línea " + std::to_string(i + 1) + " errónea");
    }
    if (!work || !phase) throw damaged("no dice qué trabajo era");
    return s;
}

// Works that place no files may name no work folders or files. A Deletion's changes are judged by
// changesProblem, and any other such work may name no changes.
std::optional<std::string> recordProblem(const fs::path& folder, const WorkState& s) {
    std::error_code ec;
    const bool placing = s.work == Work::Restore || s.work == Work::Import;
    if (!placing) {
        if (!s.fresh.empty() || !s.aside.empty() || !s.files.empty())
            return std::string("nombra carpetas o ficheros de trabajo que ese trabajo no usa");
        if (s.work == Work::Deletion) return changesProblem(folder, s);
        if (!s.changes.empty()) return std::string("nombra cambios de filas que ese trabajo no hace");
        return std::nullopt;
    }
    if (!s.changes.empty()) return std::string("nombra cambios de filas que ese trabajo no hace");
    // A restore's new files must sit in a .restaurar folder, an import's in a .incorporar one.
    const std::string_view freshStem = s.work == Work::Restore ? kRestoreStem : kImportStem;
    // The folders it names: ours by name, inside the data folder, folders and not links where they exist.
    bool freshThere = false, asideThere = false;
    // A named folder not on disk passes here with its flag left false; the phase below decides
    // whether it had to be there. symlink_status keeps a link from counting as a folder.
    for (const auto& [name, stem, there] :
         {std::tuple<const std::string&, std::string_view, bool*>{s.fresh, freshStem, &freshThere},
          std::tuple<const std::string&, std::string_view, bool*>{s.aside, kAsideStem, &asideThere}}) {
        if (name.empty()) continue;
        if (!isWorkFolderName(name, stem))
            return "la carpeta " + quoted(fs::path(name)) +
                   " que nombra no es una carpeta de trabajo de ese trabajo";
        const fs::file_status st = fs::symlink_status(folder / name, ec);
        if (!fs::exists(st)) continue;
        if (!fs::is_directory(st))
            return "la carpeta de trabajo " + quoted(fs::path(name)) + " que nombra no es una carpeta";
        *there = true;
    }
    // The folder of new files is required in every phase. The folder of replaced files may still
    // be empty while Preparing.
    if (s.fresh.empty()) return std::string("no nombra la carpeta de los ficheros nuevos");
    // Each file must be a plain name and not a work file. It may not match a folder of the data
    // folder as dbf::findFileNoCase finds it.
    for (const std::string& f : s.files) {
        if (!plainName(f) || isWorkFile(f))
            return "el fichero " + quoted(fs::path(f)) + " que nombra no es un fichero de datos";
        if (const auto inData = dbf::findFileNoCase(folder, f);
            inData && fs::is_directory(fs::symlink_status(*inData, ec)))
            return "el fichero " + quoted(fs::path(f)) + " que nombra es una carpeta de la carpeta de datos";
    }
    switch (s.phase) {
        case Phase::Preparing:
            return std::nullopt;  // nothing of the data changed yet: its folders, if there, are only removed
        case Phase::Placing:
            // Both folders are made before the record says it places files, and stay until it is done.
            if (s.aside.empty() || !freshThere || !asideThere)
                return std::string("las carpetas de trabajo que nombra no están en la carpeta de datos");
            if (s.files.empty()) return std::string("no nombra ningún fichero que poner en su sitio");
            // A file may already have left the new-files folder when a kill fell during the
            // placing. It then has to be found in the data folder instead.
            for (const std::string& f : s.files)
                if (!fs::exists(fs::symlink_status(folder / s.fresh / f, ec)) &&
                    !dbf::findFileNoCase(folder, f))
                    return "el fichero " + quoted(fs::path(f)) +
                           " que nombra no está ni entre los nuevos ni en la carpeta de datos";
            return std::nullopt;
        case Phase::Placed:
            if (s.aside.empty()) return std::string("no nombra la carpeta de los ficheros que se apartaron");
            for (const std::string& f : s.files)
                if (!dbf::findFileNoCase(folder, f))
                    return "el fichero " + quoted(fs::path(f)) +
                           " que dice haber puesto en su sitio no está en la carpeta de datos";
            return std::nullopt;
    }
    // Reached only for a phase value outside the enum.
    return std::nullopt;
}

// --- work folders and the putting in place ----------------------------------------------------------

fs::path makeWorkFolder(const fs::path& folder, const std::string& stem,
                        const std::vector<std::string>& taken) {
    for (;;) {
        std::string tmpl = (folder / (stem + "-XXXXXX")).string();
        // mkdtemp creates the folder with a unique ending in place of XXXXXX. Names in `taken` are
        // compared upper-cased: a made folder ".restaurar-abcDEF" clashes with a taken
        // ".RESTAURAR-ABCDEF". A clashing folder is removed while still empty, and another is
        // made.
        if (!::mkdtemp(tmpl.data()))
            throw WorkFailure("No se ha podido crear una carpeta de trabajo en " + quoted(folder) + ": " +
                              dbf::systemErrorText(errno));
        const fs::path made = tmpl;
        const std::string name = upperAscii(made.filename().string());
        bool clash = false;
        for (const std::string& t : taken) clash = clash || upperAscii(t) == name;
        if (!clash) return made;
        ::rmdir(made.c_str());
    }
}

void Placement::put(const std::string& name) {
    std::error_code ec;
    // This check is what makes put() repeatable. A file already moved by an earlier, killed run is
    // skipped without touching the data folder.
    if (!fs::exists(fs::symlink_status(fresh_ / name, ec))) return;  // in place already
    // Every spelling of the name in the data folder steps aside (a table copied from Windows may be
    // RECETAS.DBF where the new file is recetas.dbf).
    const std::string upper = upperAscii(name);
    // Spellings are gathered before any rename so that iterating is not disturbed by the moves. An
    // error opening the folder leaves the list empty. An error while advancing throws
    // filesystem_error, which putAll() undoes.
    std::vector<std::string> existing;
    for (const auto& item : fs::directory_iterator(data_, ec)) {
        const std::string n = item.path().filename().string();
        if (upperAscii(n) == upper) existing.push_back(n);
    }
    for (const std::string& old : existing) {
        // What a refusal leaves half done is undone like a failed move.
        if (fs::is_directory(fs::symlink_status(data_ / old, ec)))
            undoAndThrow("En la carpeta de datos " + quoted(data_) + " hay una carpeta " + old +
                         " donde iría el fichero " + name);
        // rename would silently replace an existing aside copy, so that case is refused instead.
        if (fs::exists(fs::symlink_status(aside_ / old, ec)))
            undoAndThrow("El fichero " + quoted(data_ / old) + " ya tiene una copia apartada en " +
                         quoted(aside_) + ": no se sabe cuál es el bueno");
        move(data_ / old, aside_ / old);
    }
    // The new file keeps the spelling it had in the new-files folder; every other spelling is
    // already aside.
    move(fresh_ / name, data_ / name);
}

// The fault hook's errno, or else the real rename's errno, decides the outcome. Each successful
// move is recorded in done_ so undoAndThrow can reverse it.
void Placement::move(const fs::path& from, const fs::path& to) {
    int e = detail::renameFault ? detail::renameFault(from, to) : 0;
    if (e == 0 && std::rename(from.c_str(), to.c_str()) != 0) e = errno;
    if (e == 0) {
        done_.push_back({from, to});
        detail::step("mover:" + from.filename().string());
        return;
    }
    undoAndThrow("No se ha podido mover " + quoted(from) + " a " + quoted(to) + ": " +
                 dbf::systemErrorText(e));
}

void Placement::putAll(const std::vector<std::string>& names) {
    try {
        for (const std::string& name : names) put(name);
    } catch (const WorkFailure&) {
        // A WorkFailure has already undone the moves in undoAndThrow, so it passes on as it is.
        throw;
    } catch (const std::exception& e) {
        undoAndThrow(dbf::errorText(e));
    }
}

void Placement::undoAndThrow(const std::string& failure) {
    std::string stuck;
    // Undoing goes last move first. A new file leaves the data folder before the file it replaced
    // comes back under its name. An undo that fails is listed, and the rest are still tried.
    for (auto m = done_.rbegin(); m != done_.rend(); ++m) {
        int back = detail::renameFault ? detail::renameFault(m->to, m->from) : 0;
        if (back == 0 && std::rename(m->to.c_str(), m->from.c_str()) != 0) back = errno;
        if (back != 0) stuck += "\r\n" + quoted(m->to) + ": " + dbf::systemErrorText(back);
    }
    // Clearing done_ keeps a later failure from undoing these moves a second time.
    done_.clear();
    if (!stuck.empty()) {
        // undone_ becomes false only when some file could not be returned to where it was.
        undone_ = false;
        throw WorkFailure(failure + ".\r\nNo se han podido devolver a su sitio estos ficheros:" + stuck +
                          "\r\nLos ficheros anteriores que faltan en " + quoted(data_) + " están en " +
                          quoted(aside_) + ".");
    }
    throw WorkFailure(failure);
}

}  // namespace datastore
