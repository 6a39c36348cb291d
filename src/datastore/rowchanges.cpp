// Changes to rows of several tables made as one, and their undoing (see rowchanges.h).
//
// The record lists, one per line after "cambio=":
//   tabla <file> <records>                       the table and its record count
//   borrar <file> <n>[-<m>][,...]                rows deleted, in runs of record numbers
//   poner <file> <recno> <FIELD> <before> <after> a field set; values N<number>, T<hex bytes>, L0/L1,
//                                                D<YYYYMMDD> (D alone: the blank date)
// Files are plain names of tables in the data folder.
#include "datastore/rowchanges.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/schema.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/workarea.h"

namespace datastore {

namespace fs = std::filesystem;

namespace {

// Upper-cases byte by byte through unsigned char, so bytes above 0x7F are never passed to toupper
// as negative values. This is the key form used for tables, fields and file names throughout the
// file.
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Whether two values are the same for the undo: texts without their trailing blanks (a field pads
// what it is given).
bool sameValue(const dbf::Value& a, const dbf::Value& b) {
    // Only when both values hold text are trailing blanks ignored, so "AB  " equals "AB". Any
    // other pair goes by variant equality, so values of different kinds never match.
    const auto* sa = std::get_if<std::string>(&a);
    const auto* sb = std::get_if<std::string>(&b);
    if (sa && sb) return detail::rtrim(*sa) == detail::rtrim(*sb);
    return a == b;
}

std::string valueText(const dbf::Value& v) {
    // Numbers take the shortest form that to_chars gives, so 2.5 is written "N2.5" and reads back
    // as the same double.
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return "N" + std::string(buf, r.ptr);
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        // Each byte becomes two upper-case hex digits, so "A " is written "T4120". A text with
        // blanks can then never split the record line into extra words.
        static const char hex[] = "0123456789ABCDEF";
        std::string out = "T";
        for (const unsigned char c : *s) {
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return out;
    }
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "L1" : "L0";
    // Whatever is not a number, text or logical is a date. A blank date is written as "D" alone.
    const dbf::Date& d = std::get<dbf::Date>(v);
    return d.blank() ? "D" : "D" + d.dtos();
}

// Reads the forms valueText writes. It gives nothing for an empty word, an unknown first letter or
// any text left over.
std::optional<dbf::Value> valueOf(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string_view rest = text.substr(1);
    switch (text[0]) {
        case 'N': {
            double d = 0;
            // The whole rest must be the number: "N1.5x" stops at the x and is refused.
            const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), d);
            if (r.ec != std::errc() || r.ptr != rest.data() + rest.size()) return std::nullopt;
            return dbf::Value(d);
        }
        case 'T': {
            // An odd count of hex digits cannot be whole bytes. "T" alone reads as the empty text.
            if (rest.size() % 2) return std::nullopt;
            std::string out;
            for (size_t i = 0; i < rest.size(); i += 2) {
                unsigned v = 0;
                // Exactly two digits must be taken for each byte. Base 16 also accepts lower-case
                // digits.
                const auto r = std::from_chars(rest.data() + i, rest.data() + i + 2, v, 16);
                if (r.ec != std::errc() || r.ptr != rest.data() + i + 2) return std::nullopt;
                out += static_cast<char>(v);
            }
            return dbf::Value(std::move(out));
        }
        case 'L':
            if (rest == "0" || rest == "1") return dbf::Value(rest == "1");
            return std::nullopt;
        case 'D': {
            // A date text that reads as blank is refused, so a blank date has only the one
            // spelling, "D".
            if (rest.empty()) return dbf::Value(dbf::Date{});
            const dbf::Date d = dbf::Date::fromDtos(rest);
            if (d.blank()) return std::nullopt;
            return dbf::Value(d);
        }
        default:
            return std::nullopt;
    }
}

// Splits on each single space. Two spaces in a row give an empty word, "a  b" giving "a", "", "b";
// a trailing space adds no word. An empty word then fails the checks of readChanges.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    for (size_t start = 0; start < line.size();) {
        const size_t end = std::min(line.find(' ', start), line.size());
        out.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A whole decimal uint32_t or nothing. A sign, an empty text or a value above 4294967295 is
// refused.
std::optional<uint32_t> number(std::string_view text) {
    uint32_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return n;
}

// A table's file as the record names it: a plain name of a table in the data folder.
bool tableFileName(std::string_view name) {
    // At least one character must precede ".DBF", whose case is ignored. A slash or NUL is
    // refused, so the name cannot reach outside the data folder through a subfolder.
    return name.size() > 4 && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && upperAscii(name.substr(name.size() - 4)) == ".DBF" &&
           name != "." && name != "..";
}

// "3-5,9,12-13"
std::string runs(const std::set<uint32_t>& recnos) {
    // The set is sorted, so consecutive numbers join into one run: {3,4,5,9,12,13} gives
    // "3-5,9,12-13".
    std::string out;
    for (auto it = recnos.begin(); it != recnos.end();) {
        const uint32_t first = *it;
        uint32_t last = first;
        for (++it; it != recnos.end() && *it == last + 1; ++it) last = *it;
        if (!out.empty()) out += ',';
        out += std::to_string(first);
        if (last != first) out += '-' + std::to_string(last);
    }
    return out;
}

// Runs of record numbers, none past `records`; kept as runs: a record lists at most what a table holds.
bool readRuns(std::string_view text, uint32_t records, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    // Because the loop runs while start <= size, an empty text or a trailing comma yields an empty
    // run. That run fails number and the whole text is refused. With records 10, "3-5,9" adds
    // (3,5) and (9,9).
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(',', start), text.size());
        const std::string_view run = text.substr(start, end - start);
        // Without a dash the single number is both first and last. "3-" fails because its second
        // number is empty.
        const size_t dash = run.find('-');
        const auto first = number(run.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : number(run.substr(dash + 1));
        if (!first || !last || *first == 0 || *last < *first || *last > records) return false;
        out.emplace_back(*first, *last);
        start = end + 1;
    }
    return true;
}

// The changes of one table, as read back from a record.
struct ReadTable {
    // The count from the "tabla" line. Every later record number of the table is checked against
    // it.
    uint32_t records = 0;
    // Set by the "tabla" line: it must come once, and before any other line of its file.
    bool counted = false;
    std::vector<std::pair<uint32_t, uint32_t>> deletes;  // runs of record numbers, first and last
    struct Set {
        uint32_t recno;
        std::string field;
        dbf::Value before, after;
    };
    std::vector<Set> sets;
};

// The record's changes by file (upper-cased name), or nothing when a line cannot be read (`why`). A
// table's count comes first, as the record is written; no row past it is named.
std::optional<std::map<std::string, std::pair<std::string, ReadTable>>> readChanges(
    const std::vector<std::string>& lines, std::string& why) {
    // Keyed by the upper-cased file name, so "recetas.dbf" and "RECETAS.DBF" are one table. The
    // pair keeps the name as the "tabla" line wrote it.
    std::map<std::string, std::pair<std::string, ReadTable>> tables;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> w = words(lines[i]);
        // Set before each line, so a failure names its change counting from 1. It is cleared only
        // when every line has been read.
        why = "el cambio " + std::to_string(i + 1) + " no se entiende";
        if (w.size() < 3 || !tableFileName(w[1])) return std::nullopt;
        // operator[] creates the entry. A first line for a file that is not "tabla" then finds it
        // uncounted and refuses the record.
        auto& [name, t] = tables[upperAscii(w[1])];
        if (w[0] == "tabla" && w.size() == 3) {
            const auto n = number(w[2]);
            if (!n || t.counted) return std::nullopt;
            name = std::string(w[1]);
            t.records = *n;
            t.counted = true;
            continue;
        }
        if (!t.counted) return std::nullopt;
        if (w[0] == "borrar" && w.size() == 3) {
            if (!readRuns(w[2], t.records, t.deletes)) return std::nullopt;
        } else if (w[0] == "poner" && w.size() == 6) {
            const auto recno = number(w[2]);
            const auto before = valueOf(w[4]), after = valueOf(w[5]);
            // The record number must lie in 1..records, and before and after must be of the same
            // kind (variant index). This lets changesProblem check only the before value against
            // the field's type.
            if (!recno || *recno == 0 || *recno > t.records || w[3].empty() || !before || !after ||
                before->index() != after->index())
                return std::nullopt;
            t.sets.push_back({*recno, std::string(w[3]), *before, *after});
        } else {
            return std::nullopt;
        }
    }
    why.clear();
    return tables;
}

// Whether a value can be one of a field of type `type`.
bool fitsField(const dbf::Value& v, dbf::FieldType type) {
    // Numeric and Float fields both hold doubles. Memo fields accept nothing, so a record naming
    // one is refused.
    switch (type) {
        case dbf::FieldType::Character:
            return std::holds_alternative<std::string>(v);
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float:
            return std::holds_alternative<double>(v);
        case dbf::FieldType::Date:
            return std::holds_alternative<dbf::Date>(v);
        case dbf::FieldType::Logical:
            return std::holds_alternative<bool>(v);
        case dbf::FieldType::Memo:
            return false;  // changes never set a memo
    }
    return false;
}

// Whether the text of a record names its work as the program writes it: one line of UTF-8 text without
// control characters, of a sentence's length.
bool plainText(std::string_view text) {
    // Text longer than 600 bytes is refused, as are ASCII control characters and DEL.
    if (text.size() > 600) return false;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            ++i;
            continue;
        }
        // The lead byte gives the sequence length. 0x80–0xC1 and 0xF5–0xFF get 0 and are refused;
        // excluding 0xC0 and 0xC1 rules out overlong two-byte forms.
        const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
        if (n == 0 || i + n > text.size()) return false;
        // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. "é" (C3 A9) gives 0x03 << 6 | 0x29 = 0xE9.
        uint32_t cp = c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // no overlong forms, no surrogates, nothing past U+10FFFF, no C1 controls
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0))
            return false;
        i += n;
    }
    return true;
}

void step(const std::string& name) {
    if (detail::workStep) detail::step(name);
}

}  // namespace

// --- making the changes --------------------------------------------------------------------------------

RowChanges::RowChanges(dbf::Workspace& ws, std::string what) : ws_(ws), what_(std::move(what)) {}

// The entry is made on first use of an alias, whose work area is then looked up once in the
// workspace and kept. An alias that is not open throws a Usage error.
RowChanges::Table& RowChanges::table(const std::string& alias) {
    Table& t = tables_[upperAscii(alias)];
    if (!t.area) {
        t.area = ws_.find(alias);
        if (!t.area) throw dbf::Error(dbf::ErrorCode::Usage, alias + " no está abierta");
    }
    return t;
}

const RowChanges::Table* RowChanges::find(const std::string& alias) const {
    const auto it = tables_.find(upperAscii(alias));
    return it == tables_.end() ? nullptr : &it->second;
}

// A set, so deleting the same row twice records it once.
void RowChanges::deleteRow(const std::string& alias, uint32_t recno) {
    table(alias).deletes.insert(recno);
}

// Repeated sets of one field keep the first before value. If the latest after equals it, the entry
// goes: setting "x" to "y" and then "y" back to "x" leaves nothing to write or undo.
void RowChanges::setField(const std::string& alias, uint32_t recno, const std::string& field,
                          const dbf::Value& before, const dbf::Value& after) {
    Table& t = table(alias);
    const auto key = std::make_pair(recno, upperAscii(field));
    const auto it = t.sets.find(key);
    const dbf::Value& from = it == t.sets.end() ? before : it->second.before;
    if (sameValue(from, after)) {
        if (it != t.sets.end()) t.sets.erase(it);
        return;
    }
    t.sets[key] = {from, after};
}

// Points to the after value kept in the map. It stays valid until that entry is erased or
// replaced.
const dbf::Value* RowChanges::pending(const std::string& alias, uint32_t recno,
                                      const std::string& field) const {
    const Table* t = find(alias);
    if (!t) return nullptr;
    const auto it = t->sets.find(std::make_pair(recno, upperAscii(field)));
    return it == t->sets.end() ? nullptr : &it->second.after;
}

bool RowChanges::deletes(const std::string& alias, uint32_t recno) const {
    const Table* t = find(alias);
    return t && t->deletes.count(recno);
}

// Counts every deleted row and every field set. A row both set and deleted counts twice.
size_t RowChanges::size() const {
    size_t n = 0;
    for (const auto& [alias, t] : tables_) n += t.deletes.size() + t.sets.size();
    return n;
}

// Tables come in upper-cased alias order, and tables with no changes write nothing. Each table's
// "tabla" line comes first, carrying its record count at that moment, as readChanges requires.
std::vector<std::string> RowChanges::lines() const {
    std::vector<std::string> out;
    for (const auto& [alias, t] : tables_) {
        if (t.deletes.empty() && t.sets.empty()) continue;
        // Only the file name is written, which matches the plain names tableFileName accepts.
        const std::string file = t.area->path().filename().string();
        out.push_back("tabla " + file + " " + std::to_string(t.area->recCount()));
        // a few hundred runs a line, so that the record stays readable
        std::set<uint32_t> part;
        for (const uint32_t r : t.deletes) {
            part.insert(r);
            // Cut every 500 record numbers: 1200 deletions give three lines, of 500, 500 and 200
            // numbers.
            if (part.size() == 500) {
                out.push_back("borrar " + file + " " + runs(part));
                part.clear();
            }
        }
        if (!part.empty()) out.push_back("borrar " + file + " " + runs(part));
        for (const auto& [key, s] : t.sets)
            out.push_back("poner " + file + " " + std::to_string(key.first) + " " + key.second + " " +
                          valueText(s.before) + " " + valueText(s.after));
    }
    return out;
}

// Sums the line lengths with fixed margins: 64 bytes for the description and 8 for each line.
size_t RowChanges::recordBytes() const {
    size_t bytes = what_.size() + 64;
    for (const std::string& l : lines()) bytes += l.size() + 8;
    return bytes;
}

void RowChanges::apply() {
    if (empty()) return;
    // The record is written in the folder of the first table's file.
    const fs::path folder = tables_.begin()->second.area->path().parent_path();
    // The record holds every change in the Placing phase. That is the only phase changesProblem
    // accepts for undoing at a start.
    WorkState state(Work::Deletion, Phase::Placing, what_);
    state.changes = lines();

    // Work left by another run is finished by a start first: a second record would take its place.
    std::optional<WorkState> pending;
    try {
        pending = readWorkRecord(folder);
    } catch (const WorkFailure& e) {
        throw ChangeFailure(e.what(), true, true);
    }
    // Nothing has been changed here, hence undone true, but the other run's record stays in the
    // folder.
    if (pending)
        throw ChangeFailure(
            "Hay un trabajo sin terminar en la carpeta de datos " + detail::quoted(folder) +
                ".\r\nCierre el programa y vuelva a iniciarlo: al iniciarse lo terminará o lo deshará.",
            true, true);

    std::optional<WorkRecord> record;
    try {
        record.emplace(WorkRecord::begin(folder, state));
    } catch (const std::exception& e) {
        // Nothing was changed. The record may have been written before the failure: it is ours, and goes.
        bool left = false;
        try {
            const std::optional<WorkState> written = readWorkRecord(folder);
            if (written && written->work == Work::Deletion && written->changes == state.changes) {
                std::error_code ec;
                left = !fs::remove(folder / kWorkRecord, ec) || ec;
                // Syncs the folder so the removal holds across a kill.
                syncPath(folder);
            }
        } catch (const WorkFailure&) {
            left = true;
        }
        throw ChangeFailure(dbf::errorText(e), true, left);
    }

    std::string failure;
    try {
        // In every table the field sets go in first, then the deletions. No table is committed
        // until all of them have been edited, so a failure while editing leaves nothing written
        // for undo to revert.
        for (auto& [alias, t] : tables_) {
            dbf::KeepPlace keep(*t.area);
            const std::string file = t.area->path().filename().string();
            for (const auto& [key, s] : t.sets) {
                t.area->goTo(key.first);
                t.area->put(key.second, s.after);
                step("poner:" + file);
            }
            for (const uint32_t r : t.deletes) {
                t.area->goTo(r);
                t.area->deleteRecord();
                step("borrar:" + file);
            }
        }
        // Commits only tables with changes. A failure part way through leaves earlier tables
        // committed, and undo then puts those back.
        for (auto& [alias, t] : tables_) {
            if (t.deletes.empty() && t.sets.empty()) continue;
            t.area->commit();
            step("guardar:" + t.area->path().filename().string());
        }
    } catch (const std::exception& e) {
        failure = dbf::errorText(e);
    }
    if (failure.empty()) {
        try {
            record->finish();
            return;
        } catch (const WorkFailure& e) {
            // Everything was made, but the record still says it is under way: undone now, the start finds
            // nothing to undo.
            failure = e.what();
        }
    }
    // left stays true unless the undo worked and the record could be closed. A record left behind
    // is undone again at the next start by undoInterruptedChanges.
    const bool undone = undo();
    bool left = true;
    if (undone) {
        try {
            record->finish();
            left = false;
        } catch (const WorkFailure&) {
        }
    }
    // Reached only on failure: apply either returns from a closed record or throws here.
    throw ChangeFailure(failure, undone, left);
}

// Each table is tried even when another fails; ok reports whether all of them succeeded. Each
// table is committed after every table has been put back.
bool RowChanges::undo() noexcept {
    bool ok = true;
    for (auto& [alias, t] : tables_) {
        try {
            t.area->revert();  // what had not been written yet is dropped
            dbf::KeepPlace keep(*t.area);
            for (const auto& [key, s] : t.sets) {
                t.area->goTo(key.first);
                // A field is put back only while it still holds the value written. A value changed
                // since, or a record past the end, is left as it is.
                if (!t.area->eof() && sameValue(t.area->get(key.second), s.after))
                    t.area->put(key.second, s.before);
            }
            for (const uint32_t r : t.deletes) {
                t.area->goTo(r);
                t.area->recall();
            }
        } catch (const std::exception&) {
            ok = false;
        }
    }
    for (auto& [alias, t] : tables_) {
        try {
            t.area->commit();
        } catch (const std::exception&) {
            ok = false;
        }
    }
    return ok;
}

// --- undoing them at a start ----------------------------------------------------------------------------

std::string changesName(const WorkState& state, bool sentence) {
    // The source is used only if it passes plainText, otherwise the default phrase is used. A
    // source made only of commas and blanks also gets the default, so name[0] always exists.
    std::string name = plainText(state.source) ? state.source : std::string();
    // It may end with the comma that closes an aside before the verb of a sentence; in parentheses, not.
    while (!sentence && !name.empty() && (name.back() == ',' || name.back() == ' ')) name.pop_back();
    if (name.find_first_not_of(" ,") == std::string::npos) name = "un borrado de recetas";
    const auto first = static_cast<unsigned char>(name[0]);
    name[0] = static_cast<char>(sentence ? std::toupper(first) : std::tolower(first));
    return name;
}

// Gives the first reason the record cannot be trusted, or nothing. It checks the phase, the
// description, that changes are present and readable, the file names, the files and the fields
// with their types.
std::optional<std::string> changesProblem(const fs::path& folder, const WorkState& state) {
    if (state.phase != Phase::Placing) return std::string("no está en la fase en que se hacen los cambios");
    if (!plainText(state.source)) return std::string("no dice qué se estaba borrando en una línea de texto");
    if (state.changes.empty()) return std::string("no dice qué cambios deshacer");
    std::string why;
    const auto tables = readChanges(state.changes, why);
    if (!tables) return why;
    for (const auto& [key, named] : *tables) {
        const auto& [name, t] = named;
        // A table of the data, by its own file name: never another file of the folder.
        const schema::TableDef* def = schema::find(name.substr(0, name.size() - 4));
        if (!def || upperAscii(def->fileName(".dbf")) != key)
            return std::string("nombra un fichero que no es una tabla de los datos");
        std::error_code ec;
        // symlink_status does not follow links, so a link bearing a table's name is not a regular
        // file and is refused. On an error the status is not regular either.
        if (!fs::is_regular_file(fs::symlink_status(folder / name, ec)))
            return "la tabla " + def->fileName(".dbf") + " que nombra no está en la carpeta de datos";
        for (const ReadTable::Set& set : t.sets) {
            const auto field = std::find_if(
                def->fields.begin(), def->fields.end(),
                [&](const dbf::FieldDef& f) { return upperAscii(f.name) == upperAscii(set.field); });
            if (field == def->fields.end() || !fitsField(set.before, field->type))
                return "nombra un campo que no es de la tabla " + def->fileName(".dbf") +
                       ", o un valor que no es de su tipo";
        }
    }
    return std::nullopt;
}

UndoneChanges undoInterruptedChanges(const fs::path& folder, const WorkState& state) {
    UndoneChanges u;
    const std::string what = changesName(state, true);
    std::string why;
    const auto tables = readChanges(state.changes, why);
    // An unreadable record touches no table and gives a single message.
    if (!tables) {
        u.unreadable = true;
        u.told.push_back(what +
                         " no terminó (el programa se interrumpió), y no se ha podido deshacer: su "
                         "registro no se puede leer (" +
                         why + ").");
        return u;
    }
    std::vector<std::string> problems;
    for (const auto& [key, named] : *tables) {
        const auto& [name, t] = named;
        std::error_code ec;
        const fs::path path = folder / name;
        // A missing table is noted, and the other tables are still undone.
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) {
            problems.push_back("la tabla " + name + " no está");
            continue;
        }
        try {
            dbf::Workspace ws;
            dbf::WorkArea& a = ws.open(path, "X", false);
            // A different count means the record numbers may no longer name the same rows, so the
            // table is not touched at all.
            if (a.recCount() != t.records) {
                problems.push_back("la tabla " + name + " tiene " + std::to_string(a.recCount()) +
                                   " registros y no " + std::to_string(t.records) +
                                   " (otro programa la ha cambiado): no se ha tocado");
                continue;
            }
            size_t changedSince = 0;
            bool wrote = false;
            // Each set is judged by the field's value now. Still the after value: put back. Still
            // the before value: the set never happened. Anything else: counted and left. For "x"
            // to "y", "y" becomes "x", "x" stays, and "z" adds one to changedSince.
            for (const ReadTable::Set& s : t.sets) {
                if (s.recno > a.recCount()) continue;
                a.goTo(s.recno);
                const dbf::Value now = a.get(s.field);
                if (sameValue(now, s.after)) {
                    a.put(s.field, s.before);
                    wrote = true;
                } else if (!sameValue(now, s.before)) {
                    ++changedSince;
                }
            }
            // Only rows still marked deleted are recalled, and no number past the table's count is
            // visited.
            for (const auto& [first, last] : t.deletes)
                for (uint32_t r = first; r <= std::min(last, a.recCount()); ++r) {
                    a.goTo(r);
                    if (!a.deleted()) continue;
                    a.recall();
                    wrote = true;
                }
            a.commit();
            ws.closeAll();
            // written without its index, which the repair rebuilds: this says why, not the index's own reason
            if (wrote) noteIndexExplained(path);
            u.wrote = u.wrote || wrote;
            if (changedSince)
                problems.push_back(
                    "en la tabla " + name + ", " + std::to_string(changedSince) +
                    (changedSince == 1 ? " valor había cambiado" : " valores habían cambiado") +
                    " después y se ha dejado como está");
        } catch (const std::exception& e) {
            problems.push_back("la tabla " + name + ": " + dbf::errorText(e));
        }
    }
    // Three outcomes: nothing to undo, all undone, or each problem on a line of its own beginning
    // "- ".
    if (problems.empty() && !u.wrote) {
        u.told.push_back(what +
                         " no terminó (el programa se interrumpió) antes de cambiar nada: todo está como "
                         "estaba antes de empezar.");
    } else if (problems.empty()) {
        u.told.push_back(what +
                         " no terminó (el programa se interrumpió): se ha deshecho, y todo está como "
                         "estaba antes de empezar.");
    } else {
        std::string text =
            what + " no terminó (el programa se interrumpió), y no se ha podido deshacer todo:";
        for (const std::string& p : problems) text += "\r\n- " + p + ".";
        u.told.push_back(text);
        u.wrote = true;  // the rebuild's integrity pass recounts what it can
    }
    return u;
}

}  // namespace datastore
