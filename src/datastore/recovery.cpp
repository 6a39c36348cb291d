// What a start does before anything else (see recovery.h).
#include "datastore/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/rowchanges.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/writelog.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::displayName;
using detail::heldElsewhere;
using detail::quoted;

namespace {

bool gDroppedRecipes = false;
bool gDroppedData = false;

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// "1 registro", "3 registros".
std::string records(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " registro" : " registros");
}

// The work of a record, as the messages name it: "la restauración de la copia de seguridad "x.zip"".
std::string workName(const WorkState& s) {
    switch (s.work) {
        case Work::Restore:
            return "la restauración de la copia de seguridad " + quoted(fs::path(s.source));
        case Work::Import:
            return "la incorporación de los datos de la versión anterior de " + quoted(fs::path(s.source));
        case Work::Recreation:
            return "la actualización de los ficheros de datos";
        case Work::Rebuild:
            return "la regeneración de índices";
        case Work::Deletion:
            return changesName(s, false);
    }
    return {};
}

// The same at the start of a sentence.
std::string whatWasInterrupted(const WorkState& s) {
    std::string out = workName(s);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

class Recovering {
  public:
    explicit Recovering(const fs::path& folder) : folder_(folder) {}

    static std::string quotedNames(const std::vector<std::string>& names) {
        std::string out;
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? "" : i + 1 == names.size() ? " y " : ", ") + quoted(fs::path(names[i]));
        return out;
    }

    Recovery run() {
        // Saves the machine may not have kept whole (it stopped with them left to the system): written
        // into the tables again from the write log, before anything looks at a table.
        const dbf::Replayed replayed = dbf::replayWriteLog(folder_);
        if (replayed.problem)
            r_.told.push_back("No se han podido volver a escribir en las tablas los últimos cambios guardados: " +
                              *replayed.problem + ". El registro de escrituras se ha dejado como estaba.");
        else if (!replayed.files.empty())
            r_.told.push_back("El equipo se detuvo antes de que el sistema terminara de escribir los últimos "
                              "cambios guardados: se han vuelto a escribir en " + quotedNames(replayed.files) + ".");
        std::optional<WorkState> state;
        try {
            state = readWorkRecord(folder_);
        } catch (const WorkFailure& e) {
            // A record nobody can read names no work to finish: nothing is done on its word (what work
            // left is found below by its folders' names).
            if (!removeRecord()) return r_;
            r_.told.push_back(std::string(e.what()) +
                              " No dice qué trabajo terminar: no se ha cambiado ningún "
                              "dato y se ha borrado el registro.");
        }
        if (state) {
            if (const auto problem = recordProblem(folder_, *state)) {
                // Not this folder's work (written by hand, or come with data copied from elsewhere): nothing
                // it names is touched.
                if (!removeRecord()) return r_;
                r_.told.push_back("En la carpeta de datos había un registro de trabajo interrumpido (" +
                                  workName(*state) + ") que no corresponde a esta carpeta: " + *problem +
                                  ". No había nada que terminar: no se ha cambiado ningún dato ni ninguna "
                                  "configuración, y se ha borrado el registro.");
            } else if (!finish(*state)) {
                return r_;
            }
        }
        std::error_code ec;
        fs::remove(folder_ / (std::string(kWorkRecord) + ".nuevo"), ec);
        if (!leftoverFolders()) return r_;
        packCopies();
        for (const schema::TableDef& t : schema::tables()) {
            if (auto m = mendTable(folder_, t)) {
                r_.told.push_back(m->told);
                r_.repair = true;
                r_.dropped = r_.dropped || m->dropped;
            }
        }
        return r_;
    }

  private:
    // Finishes or undoes the work of the record; false when it could not (said), the record kept.
    bool finish(const WorkState& s) {
        if (s.work == Work::Deletion) {
            const UndoneChanges u = undoInterruptedChanges(folder_, s);
            r_.told.insert(r_.told.end(), u.told.begin(), u.told.end());
            r_.repair = r_.repair || u.wrote || u.unreadable;
            return removeRecord();
        }
        const std::string what = whatWasInterrupted(s);
        if (s.work == Work::Recreation || s.work == Work::Rebuild) {
            r_.told.push_back(s.work == Work::Recreation && s.phase == Phase::Placed
                                  ? what +
                                        " terminó, pero el programa se interrumpió antes de regenerar los "
                                        "índices: se han regenerado ahora."
                                  : what + " no terminó (el programa se interrumpió): se ha vuelto a hacer.");
            r_.repair = true;
            return removeRecord();
        }
        const fs::path fresh = s.fresh.empty() ? fs::path() : folder_ / s.fresh;
        const fs::path aside = s.aside.empty() ? fs::path() : folder_ / s.aside;
        if (s.phase == Phase::Preparing) {
            removeFolder(fresh);
            removeFolder(aside);
            r_.told.push_back(
                what + " se interrumpió antes de cambiar ningún fichero: los datos siguen como estaban.");
            return removeRecord();
        }
        if (s.phase == Phase::Placing) {
            if (!placeRest(fresh, aside, s.files, what)) return false;
            r_.told.push_back(
                what + " se interrumpió mientras ponía los ficheros nuevos en su sitio: se ha terminado de " +
                (s.work == Work::Restore ? "ponerlos, y los datos son los de la copia."
                                         : "ponerlos, y las tablas tienen los datos incorporados."));
        } else if (s.work == Work::Restore) {
            r_.told.push_back(
                what +
                " había puesto ya sus ficheros, pero el programa se interrumpió antes de regenerar "
                "los índices: se han regenerado ahora.");
        } else {
            r_.told.push_back(
                what +
                " terminó, pero el programa se interrumpió antes de decirlo: las tablas tienen los "
                "datos incorporados.");
        }
        removeFolder(aside);
        removeFolder(fresh);
        if (s.work == Work::Restore) r_.restored = r_.repair = true;
        return removeRecord();
    }

    // Puts the files still in `fresh` in place; false when one cannot be (said, and nothing else runs).
    bool placeRest(const fs::path& fresh, const fs::path& aside, const std::vector<std::string>& files,
                   const std::string& what) {
        std::error_code ec;
        try {
            Placement placement(folder_, fresh, aside);
            for (const std::string& name : files) placement.put(name);
            syncPath(folder_);
            return true;
        } catch (const std::exception& e) {
            r_.told.push_back(what +
                              " se interrumpió mientras ponía los ficheros nuevos en su sitio y no se ha "
                              "podido terminar: " +
                              e.what() + "\r\nLos ficheros nuevos que faltan están en " + quoted(fresh) +
                              " y los anteriores en " + quoted(aside) +
                              ". No se abrirán los datos hasta que se pueda terminar.");
            r_.stopped = true;
            return false;
        }
    }

    bool removeRecord() {
        if (::unlink((folder_ / kWorkRecord).c_str()) != 0 && errno != ENOENT) {
            r_.told.push_back("No se ha podido borrar el registro del trabajo interrumpido " +
                              quoted(folder_ / kWorkRecord) + ": " + dbf::systemErrorText(errno) + ".");
            r_.stopped = true;
            return false;
        }
        syncPath(folder_);
        return true;
    }

    static void removeFolder(const fs::path& p) {
        if (p.empty()) return;
        std::error_code ec;
        fs::remove_all(p, ec);
    }

    // Work folders no record names (left by an earlier version of the program, or made just before the
    // record was written), known by their names: new files with no folder of replaced files were never
    // put in place and go; one of each was being put in place and is finished; folders of replaced files
    // alone are what a finished work had not yet removed, save the files whose place in the data folder
    // is empty (their only copy), which go back. False when they cannot be resolved (said).
    bool leftoverFolders() {
        std::vector<fs::path> fresh, aside;
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folder_, ec)) {
            if (!item.is_directory(ec) || item.is_symlink(ec)) continue;
            const std::string name = item.path().filename().string();
            if (isWorkFolderName(name, kRestoreStem) || isWorkFolderName(name, kImportStem)) {
                // one with no file left has nothing to put in place
                if (fs::is_empty(item.path(), ec))
                    removeFolder(item.path());
                else
                    fresh.push_back(item.path());
            } else if (isWorkFolderName(name, kAsideStem)) {
                aside.push_back(item.path());
            }
        }
        if (fresh.empty() && aside.empty()) return true;
        if (!fresh.empty() && !aside.empty()) {
            if (fresh.size() > 1 || aside.size() > 1) {
                std::string names;
                for (const auto& list : {fresh, aside})
                    for (const fs::path& p : list) names += "\r\n" + p.string();
                r_.told.push_back(
                    "En la carpeta de datos hay carpetas de trabajo de varias restauraciones o "
                    "incorporaciones "
                    "que no terminaron, y no se sabe cuál es la buena:" +
                    names +
                    "\r\nNo se abrirán los datos hasta que se resuelvan: restaure una copia de seguridad.");
                r_.stopped = true;
                return false;
            }
            std::vector<std::string> files;
            for (const auto& item : fs::directory_iterator(fresh.front(), ec))
                files.push_back(item.path().filename().string());
            const bool restore = isWorkFolderName(fresh.front().filename().string(), kRestoreStem);
            const std::string what = restore ? "Una restauración de una copia de seguridad"
                                             : "Una incorporación de datos de una versión anterior";
            if (!placeRest(fresh.front(), aside.front(), files, what)) return false;
            r_.told.push_back(
                what +
                " se interrumpió mientras ponía los ficheros nuevos en su sitio: se ha terminado de "
                "ponerlos.");
            r_.repair = true;
            r_.restored = r_.restored || restore;
        } else if (!fresh.empty()) {
            r_.told.push_back(
                "Se han borrado los ficheros a medio extraer de una restauración o incorporación que no "
                "llegó a "
                "cambiar los datos.");
        } else if (!putBackAlone(aside)) {
            return false;
        }
        for (const auto& list : {fresh, aside})
            for (const fs::path& p : list) removeFolder(p);
        return true;
    }

    // The files of folders of replaced files alone whose place in the data folder is empty go back there;
    // false when one cannot (said, and nothing else runs).
    bool putBackAlone(const std::vector<fs::path>& asideFolders) {
        std::error_code ec;
        std::vector<std::string> back;
        for (const fs::path& a : asideFolders) {
            for (const auto& item : fs::directory_iterator(a, ec)) {
                const std::string name = item.path().filename().string();
                if (dbf::findFileNoCase(folder_, name)) continue;  // replaced: the one in place is the data
                if (std::rename(item.path().c_str(), (folder_ / name).c_str()) != 0) {
                    r_.told.push_back("El fichero " + name + " estaba apartado en " + quoted(a) +
                                      " por una restauración o incorporación que no terminó, y no se ha "
                                      "podido devolver a la carpeta de datos: " +
                                      dbf::systemErrorText(errno) +
                                      ".\r\nNo se abrirán los datos hasta que se pueda: muévalo a " +
                                      quoted(folder_) + ".");
                    r_.stopped = true;
                    return false;
                }
                back.push_back(name);
            }
        }
        if (back.empty()) return true;
        syncPath(folder_);
        std::string names;
        for (const std::string& n : back) names += (names.empty() ? "" : ", ") + n;
        r_.told.push_back(
            "Una restauración o incorporación que no terminó había apartado estos ficheros sin "
            "poner otros en su lugar, y se han devuelto a la carpeta de datos: " +
            names + ".");
        r_.repair = true;
        return true;
    }

    // The copy a pack writes beside its table, left by a pack that did not end: while it is there the
    // table was not replaced and is as it was. A table that is missing takes the copy when it is whole.
    void packCopies() {
        std::error_code ec;
        std::vector<fs::path> copies;
        for (const auto& item : fs::directory_iterator(folder_, ec)) {
            const std::string name = item.path().filename().string();
            if (item.is_regular_file(ec) && !item.is_symlink(ec) && name.size() > 5 &&
                upperAscii(name).ends_with(".PACK"))
                copies.push_back(item.path());
        }
        for (const fs::path& copy : copies) {
            if (heldElsewhere(copy)) continue;
            const std::string tableName =
                copy.filename().string().substr(0, copy.filename().string().size() - 5);
            const fs::path table = folder_ / tableName;
            if (fs::exists(fs::symlink_status(table, ec))) {
                fs::remove(copy, ec);
                r_.told.push_back(
                    "La compactación de la tabla " + tableName +
                    " se interrumpió: la tabla sigue como estaba y se ha borrado la copia a medias " +
                    displayName(copy) + ".");
                continue;
            }
            bool whole = false;
            try {
                dbf::DbfFile::open(copy, false, dbf::File::Lock::Shared);
                whole = true;
            } catch (const dbf::Error&) {
            }
            if (whole && std::rename(copy.c_str(), table.c_str()) == 0) {
                syncPath(folder_);
                r_.told.push_back("La compactación de la tabla " + tableName +
                                  " se interrumpió después de quitar la tabla: se ha terminado con su copia "
                                  "compactada.");
                r_.repair = true;
            } else {
                r_.told.push_back("La compactación de la tabla " + tableName +
                                  " se interrumpió y la tabla no está: su copia a medias se ha dejado en " +
                                  quoted(copy) + ".");
            }
        }
    }

    fs::path folder_;
    Recovery r_;
};

// The start of a dropped record of the recipes, for the message: "la receta R100 «Pisto»" with what
// the bytes that are there hold.
std::string droppedRecipe(const dbf::DbfFile& t, std::string bytes) {
    const int code = t.fieldIndex("RECODIGO"), title = t.fieldIndex("RETITULO");
    if (code < 0 || title < 0) return {};
    const size_t have = bytes.size();
    bytes.resize(t.recordLength(), ' ');
    t.textToAnsi(bytes);
    auto field = [&](int i) {
        const size_t from = t.fieldOffset(static_cast<size_t>(i));
        const size_t width = t.fields()[static_cast<size_t>(i)].width;
        std::string v = from < have ? bytes.substr(from, std::min(width, have - from)) : std::string();
        // cut off when the bytes end inside it and not in the blanks after its text
        const bool whole = from + width <= have || (!v.empty() && v.back() == ' ');
        return std::make_pair(ansiToUtf8(detail::trim(v)), whole);
    };
    const auto [codeText, codeWhole] = field(code);
    const auto [titleText, titleWhole] = field(title);
    if (codeText.empty() && titleText.empty()) return "la receta incompleta";
    std::string out = "la receta";
    if (!codeText.empty()) out += " " + codeText + (codeWhole ? "" : "…");
    if (!titleText.empty()) out += " «" + titleText + (titleWhole ? "" : "…") + "»";
    return out;
}

// A name beside `table` for the copy of a table cut short: "recetas.dbf.cortado", then "-2", ...
fs::path copyName(const fs::path& table) {
    std::error_code ec;
    fs::path p = table;
    p += ".cortado";
    for (int n = 2; fs::exists(fs::symlink_status(p, ec)); ++n) {
        p = table;
        p += ".cortado-" + std::to_string(n);
    }
    return p;
}

// A copy of `file` as it is, flushed, before it is mended: nothing, or why it could not be made (the
// copy then removed).
std::optional<std::string> keepCopy(const fs::path& folder, const fs::path& file, const fs::path& copy) {
    std::error_code ec;
    try {
        fs::copy_file(file, copy);
        if (!syncPath(copy))
            throw fs::filesystem_error("fsync", copy, std::error_code(errno, std::generic_category()));
        syncPath(folder);
        return std::nullopt;
    } catch (const fs::filesystem_error& e) {
        fs::remove(copy, ec);
        return dbf::systemErrorText(e.code());
    }
}

}  // namespace

Recovery finishInterruptedWork(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    FolderLock lock(folder);
    if (!lock.held()) return {};  // another copy of the program is at work on it: not ours to finish
    return Recovering(folder).run();
}

namespace {

// The records of a table cut short or holding whole records past its count (see mendTable).
std::optional<Mending> mendRecords(const fs::path& folder, const schema::TableDef& t, const fs::path* path) {
    std::error_code ec;
    const std::string name = displayName(*path);
    try {
        bool cut = false;
        uint32_t count = 0;
        uint64_t headerLength = 0, recordLength = 0;
        try {
            const dbf::DbfFile table =
                dbf::DbfFile::open(*path, false, dbf::File::Lock::Shared, dbf::DbfFile::Memos::Skip);
            count = table.count();
            headerLength = table.headerLength();
            recordLength = table.recordLength();
        } catch (const dbf::Error& e) {
            if (e.code() != dbf::ErrorCode::Truncated) return std::nullopt;  // its opening says why
            cut = true;
        }
        if (!cut) {
            // Whole records past the count, each beginning with its deleted flag.
            dbf::File f = dbf::File::open(*path, true, dbf::File::Lock::Exclusive);
            const uint64_t size = f.size();
            const uint64_t end = headerLength + uint64_t(count) * recordLength;
            uint32_t past = 0;
            while (end + (uint64_t(past) + 1) * recordLength <= size &&
                   count + uint64_t(past) < 0xFFFFFFFFull) {
                char flag = 0;
                f.readAt(end + uint64_t(past) * recordLength, &flag, 1);
                if (flag != dbf::DbfFile::kActive && flag != dbf::DbfFile::kDeleted) break;
                ++past;
            }
            if (past == 0) return std::nullopt;
            unsigned char n[4];
            put32(n, count + past);
            f.writeAt(4, n, 4);
            f.sync();
            noteIndexExplained(*path);
            return Mending{"La tabla " + name + " tenía " + records(past) +
                               " enteros más de los que contaba su cabecera (una escritura se interrumpió "
                               "antes de terminar): se conservan, y la tabla cuenta ahora " +
                               records(count + uint64_t(past)) + ".",
                           false};
        }

        // Cut inside its records: a copy of the file as it is, then only the whole records stay.
        const fs::path copy = copyName(*path);
        if (const auto failed = keepCopy(folder, *path, copy))
            return Mending{
                "La tabla " + name +
                    " está cortada dentro de un registro, y no se ha podido guardar una copia de "
                    "ella antes de quitar el registro incompleto (" +
                    *failed +
                    "): no se ha tocado.\r\nLibere espacio en el disco y vuelva a iniciar el programa.",
                false};
        std::string partial;  // what the file holds of its first record not whole
        {
            dbf::File f = dbf::File::open(*path, false, dbf::File::Lock::Shared);
            unsigned char h[32];
            f.readAt(0, h, sizeof h);
            headerLength = h[8] | (h[9] << 8);
            recordLength = h[10] | (h[11] << 8);
            const uint64_t size = f.size();
            if (recordLength == 0 || headerLength > size) return std::nullopt;
            const uint64_t whole = (size - headerLength) / recordLength;
            const uint64_t from = headerLength + whole * recordLength;
            partial.resize(size - from);
            if (!partial.empty()) f.readAt(from, partial.data(), partial.size());
        }
        const auto s = dbf::salvageTable(*path);
        if (!s) return std::nullopt;
        const dbf::DbfFile table =
            dbf::DbfFile::open(*path, false, dbf::File::Lock::Shared, dbf::DbfFile::Memos::Skip);
        std::string dropped;
        const bool recipes = t.name == "RECETAS";
        if (recipes) {
            gDroppedRecipes = true;
            // bytes that begin with a deleted flag are the start of the record dropped
            if (!partial.empty() &&
                (partial[0] == dbf::DbfFile::kActive || partial[0] == dbf::DbfFile::kDeleted))
                dropped = droppedRecipe(table, partial);
        }
        gDroppedData = true;
        noteIndexExplained(*path);
        std::string what;
        if (s->lost == 1)
            what = !dropped.empty() ? "se ha quitado " + dropped + ", cuyo registro estaba incompleto,"
                                    : "se ha quitado el registro " + std::to_string(s->kept + 1) +
                                          ", que faltaba o estaba incompleto,";
        else
            what = "se han quitado los registros " + std::to_string(s->kept + 1) + " a " +
                   std::to_string(s->kept + s->lost) + ", que faltaban o estaban incompletos" +
                   (!dropped.empty() ? " (el primero era " + dropped + ")," : ",");
        return Mending{
            "La tabla " + name + " estaba cortada (una escritura o una copia se interrumpió): " + what +
                (s->kept == 1 ? " y queda 1 registro entero" : " y quedan " + records(s->kept) + " enteros") +
                ". El fichero tal como estaba se ha guardado en " + copy.string() + ".",
            true};
    } catch (const dbf::Error&) {
        return std::nullopt;  // in use elsewhere, or unreadable: its opening says why
    }
}

// How many records to name in a message before "y N más".
constexpr size_t kNamed = 10;

// The memo file of a table cut short: a copy of it as it was, then the memos in what is missing blanked.
std::optional<Mending> mendMemo(const fs::path& folder, const fs::path& path) {
    if (!dbf::memoCutShort(path)) return std::nullopt;
    const fs::path memo = dbf::siblingFile(path, ".fpt");
    const std::string name = displayName(memo);
    std::error_code ec;
    const fs::path copy = copyName(memo);
    if (const auto failed = keepCopy(folder, memo, copy))
        return Mending{
            "El fichero de memos " + name +
                " está cortado, y no se ha podido guardar una copia de él antes de dejar en blanco "
                "los textos que le faltan (" +
                *failed + "): no se ha tocado.\r\nLibere espacio en el disco y vuelva a iniciar el programa.",
            false};
    std::optional<dbf::MemoSalvage> s;
    try {
        s = dbf::salvageMemo(path);
    } catch (const dbf::Error& e) {
        return Mending{"El fichero de memos " + name + " está cortado y no se ha podido arreglar: " +
                           e.what() + "\r\nEl fichero tal como estaba está en " + copy.string() + ".",
                       false};
    }
    if (!s) {
        fs::remove(copy, ec);
        return std::nullopt;
    }
    gDroppedData = true;
    noteIndexExplained(path);
    // The records whose texts were lost, named as the user knows them.
    std::string named;
    try {
        const dbf::DbfFile table =
            dbf::DbfFile::open(path, false, dbf::File::Lock::Shared, dbf::DbfFile::Memos::Skip);
        std::string rec;
        for (size_t i = 0; i < s->blanked.size() && i < kNamed; ++i) {
            const uint32_t recno = s->blanked[i];
            table.readRange(recno, 1, rec);  // as stored: droppedRecipe converts the text
            std::string one = droppedRecipe(table, rec);
            if (one.empty() || one == "la receta incompleta") one = "el registro " + std::to_string(recno);
            named += (named.empty() ? "" : ", ") + one;
        }
    } catch (const dbf::Error&) {
        for (size_t i = 0; i < s->blanked.size() && i < kNamed; ++i)
            named += (named.empty() ? "" : ", ") + ("el registro " + std::to_string(s->blanked[i]));
    }
    if (s->blanked.size() > kNamed) named += " y " + std::to_string(s->blanked.size() - kNamed) + " más";
    const size_t n = s->blanked.size();
    std::string what;
    if (n == 0)
        what = "ningún texto estaba en la parte perdida, y se conservan todos.";
    else
        what =
            std::string(n == 1 ? "se ha dejado en blanco el texto que estaba en la parte perdida, de "
                               : "se han dejado en blanco los textos que estaban en la parte perdida, de ") +
            named + "; los demás textos se conservan.";
    return Mending{"El fichero de memos " + name +
                       " estaba cortado (una escritura o una copia se interrumpió): le "
                       "faltaban " +
                       std::to_string(s->missing) + " bytes al final, y " + what +
                       " El fichero tal como estaba se ha guardado en " + copy.string() + ".",
                   n > 0};
}

}  // namespace

std::optional<Mending> mendTable(const fs::path& folder, const schema::TableDef& t) {
    const auto path = findTableFile(folder, t.name, ".dbf");
    std::error_code ec;
    if (!path || !fs::is_regular_file(fs::symlink_status(*path, ec))) return std::nullopt;
    std::optional<Mending> records = mendRecords(folder, t, &*path);
    std::optional<Mending> memos = mendMemo(folder, *path);
    if (!memos) return records;
    if (!records) return memos;
    return Mending{records->told + "\r\n" + memos->told, records->dropped || memos->dropped};
}

bool takeDroppedRecipes() {
    return std::exchange(gDroppedRecipes, false);
}

bool takeDroppedData() {
    return std::exchange(gDroppedData, false);
}

}  // namespace datastore
