#include "recipes/exchange.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/pictures.h"

namespace exchange {

namespace fs = std::filesystem;
using catalogue::KeepPlace;
using catalogue::rtrim;

namespace {

constexpr size_t kLineWidth = 81;
constexpr size_t kPieceWidth = 75;
constexpr std::string_view kLineBreakSign = "_c_v_l_";
constexpr std::string_view kSeparator = "***\r\n";

std::string tagText(int tag) {
    const char text[] = {'[', static_cast<char>('0' + tag / 10), static_cast<char>('0' + tag % 10), ']'};
    return std::string(text, 4);
}

// The tag number of "[NN]"; -1 when the text does not begin with one.
int tagNumber(std::string_view text) {
    if (text.size() < 4 || text[0] != '[' || text[3] != ']' ||
        !std::isdigit(static_cast<unsigned char>(text[1])) ||
        !std::isdigit(static_cast<unsigned char>(text[2])))
        return -1;
    return (text[1] - '0') * 10 + (text[2] - '0');
}

bool isMemoTag(int tag) {
    const TagField* t = findTag(tag);
    return t && t->form == Form::Memo;
}

// Text without trailing blanks, tabs and line breaks (what a hand-edited clipboard text leaves).
std::string rtrimSpace(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        --n;
    return std::string(text.substr(0, n));
}

// Every kind of line break (CR LF, LF alone, CR alone) as CR LF.
std::string normalizeBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Control characters other than tabs (and, in memos, line breaks) cannot travel inside a line: each
// becomes a blank. A 0x1A would end the file's data; a lone CR or LF would break the line in two.
std::string clean(std::string_view text, bool keepBreaks) {
    std::string out = keepBreaks ? normalizeBreaks(text) : std::string(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 0x20 || c == '\t') continue;
        if (keepBreaks && c == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            ++i;
            continue;
        }
        out[i] = ' ';
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// A value as a whole key of the area's current tag: upper-cased and padded to the key's length, so
// that "AB" does not find "ABC".
std::string wholeKey(const dbf::WorkArea& area, std::string_view text) {
    std::string key = dbf::upper1252(rtrim(text));
    const size_t length = area.orderSpec(area.order()).keyLength;
    if (key.size() < length) key.append(length - key.size(), ' ');
    return key;
}

bool sameKey(std::string_view a, std::string_view b) {
    return catalogue::sameName(a, b);
}

// A text as its field will store it: cut to the field's width, without trailing blanks.
std::string storedAs(std::string_view text, size_t width) {
    return rtrim(text.substr(0, std::min(text.size(), width)));
}

size_t fieldWidth(const dbf::WorkArea& area, std::string_view field) {
    const int pos = area.fieldPos(field);
    return pos < 0 ? 0 : area.structure()[static_cast<size_t>(pos)].width;
}

dbf::WorkArea& needArea(dbf::Workspace& ws, const char* alias) {
    dbf::WorkArea* a = ws.find(alias);
    if (!a) throw ExchangeError(std::string("La tabla ") + alias + " no está abierta.");
    return *a;
}

std::string engineText(const dbf::Error& e) {
    return e.what();
}

std::string pathText(const fs::path& p) {
    return p.string();
}

TaggedValue valueOf(const dbf::WorkArea& area, const TagField& t, std::vector<Overflow>* overflows,
                    const std::string& code) {
    switch (t.form) {
        case Form::Number: {
            std::string text = numberText(area.getNumber(t.field), t.width, t.decimals);
            if (overflows && !text.empty() && text.front() == '*') overflows->push_back({code, t.tag});
            return {t.tag, std::move(text)};
        }
        case Form::Date:
            return {t.tag, dateText(area.getDate(t.field))};
        case Form::Memo:
            return {t.tag, clean(area.getString(t.field), true)};
        default:
            return {t.tag, clean(area.getString(t.field), false)};
    }
}

// A memo line that ends in "***" would read as the clipboard text's separator and cut the memo there:
// copy writes one blank more after such an ending (after the blanks that follow the "***", if any),
// and paste takes one away. Only lines that a line break follows inside the memo are touched.
std::string shiftSeparators(std::string_view memo, int blanks) {
    std::string out;
    size_t start = 0;
    for (size_t eol; (eol = memo.find("\r\n", start)) != std::string_view::npos; start = eol + 2) {
        std::string_view line = memo.substr(start, eol - start);
        const size_t text = line.find_last_not_of(' ');
        const size_t trailing = text == std::string_view::npos ? line.size() : line.size() - text - 1;
        const bool star = line.size() >= trailing + 3 && line.substr(line.size() - trailing - 3, 3) == "***";
        if (star && blanks < 0 && trailing > 0) line.remove_suffix(1);
        out += line;
        if (star && blanks > 0) out += ' ';
        out += "\r\n";
    }
    out += memo.substr(start);
    return out;
}

// --- reading ---------------------------------------------------------------------------------------

struct Item {
    int tag;
    std::string value;
};

dbf::Value convert(const TagField& t, const std::string& value, bool clipboard) {
    switch (t.form) {
        case Form::Number:
            return readNumber(value);
        case Form::Date:
            return readDate(value);
        case Form::Memo:
            return clipboard ? shiftSeparators(value, -1) : value;
        default:
            return clipboard ? rtrimSpace(value) : rtrim(value);
    }
}

// The recipes of a list of tagged values. Values before the first [01] are left out; a cost-sheet
// line runs from its [30] to the first tag outside 30..59; tags of neither format are skipped.
ExchangeContent interpret(const std::vector<Item>& items, bool clipboard) {
    ExchangeContent c;
    ImportedRecipe* recipe = nullptr;
    ImportedLine* line = nullptr;
    for (const Item& item : items) {
        if (item.tag == 1) {
            c.recipes.emplace_back();
            recipe = &c.recipes.back();
            recipe->code = clipboard ? rtrimSpace(item.value) : rtrim(item.value);
            line = nullptr;
            continue;
        }
        if (!recipe) continue;
        const TagField* t = findTag(item.tag);
        if (item.tag >= 30 && item.tag <= 59) {
            if (item.tag == 30) {
                recipe->lines.emplace_back();
                line = &recipe->lines.back();
            } else if (!line || !t) {
                // outside a line, or a tag the line does not carry
            } else if (item.tag <= 37) {
                line->fields.emplace_back(t->field, convert(*t, item.value, clipboard));
            } else if (item.tag == 40) {
                line->hasIngredient = true;
                line->ingredientCode = clipboard ? rtrimSpace(item.value) : rtrim(item.value);
            } else if (line->hasIngredient) {
                line->ingredient.emplace_back(t->field, convert(*t, item.value, clipboard));
            }
            continue;
        }
        line = nullptr;
        if (!t) continue;
        dbf::Value v = convert(*t, item.value, clipboard);
        if (item.tag == 2) {
            recipe->title = std::get<std::string>(v);
            recipe->hasTitle = true;
            c.titles.push_back(recipe->title);
        }
        recipe->fields.emplace_back(t->field, std::move(v));
    }
    return c;
}

// --- writing rows together -------------------------------------------------------------------------

// The rows an import appends, written together: when a write fails, the rows appended so far are
// deleted again (they are hidden at once and go at the next pack) and the one error says so.
class AppendBatch {
  public:
    explicit AppendBatch(dbf::Workspace& ws) : ws_(ws) {}

    void add(const char* alias, FieldValues values, std::string title = {}) {
        rows_.push_back({alias, std::move(values), std::move(title)});
    }
    size_t size() const { return rows_.size(); }

    // Bytes the rows may take on disk, generously: records, memo blocks and index keys.
    uint64_t estimate() {
        uint64_t bytes = 1u << 20;
        for (const Row& r : rows_) {
            const dbf::WorkArea& a = needArea(ws_, r.alias);
            uint64_t record = 1;
            for (const auto& f : a.structure()) record += f.width;
            bytes += record * 4;
            for (const auto& [field, v] : r.values)
                if (const auto* s = std::get_if<std::string>(&v)) bytes += 2 * s->size() + 128;
        }
        return bytes;
    }

    // Appends every row and commits the tables; returns the record numbers in the order added.
    std::vector<uint32_t> apply(const Tick& tick) {
        std::vector<std::pair<dbf::WorkArea*, uint32_t>> done;
        std::vector<uint32_t> recnos;
        try {
            for (const Row& r : rows_) {
                dbf::WorkArea& a = needArea(ws_, r.alias);
                a.appendBlank();
                done.emplace_back(&a, a.recNo());
                for (const auto& [field, v] : r.values) a.put(field, v);
                recnos.push_back(a.recNo());
                if (tick && r.alias == std::string("RE")) tick(r.title);
            }
            for (const char* alias : {"RE", "ES", "AL"}) needArea(ws_, alias).commit();
        } catch (const dbf::Error& e) {
            const bool undone = takeBack(done);
            std::string text = "No se han podido incorporar las recetas: " + engineText(e);
            text += undone ? "\r\nNo se ha incorporado ninguna receta."
                           : "\r\nAlgunas filas pueden haber quedado a medias: reindexe los ficheros de la "
                             "aplicación.";
            throw ExchangeError(text);
        }
        return recnos;
    }

  private:
    struct Row {
        const char* alias;
        FieldValues values;
        std::string title;  // shown while a recipe is written
    };

    bool takeBack(const std::vector<std::pair<dbf::WorkArea*, uint32_t>>& done) {
        bool ok = true;
        // The row being written when the error came was never stored: drop it rather than write it.
        for (const char* alias : {"RE", "ES", "AL"})
            if (dbf::WorkArea* a = ws_.find(alias)) a->revert();
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                it->first->goTo(it->second);
                if (!it->first->eof()) it->first->deleteRecord();
            } catch (const dbf::Error&) {
                ok = false;
            }
        }
        for (const char* alias : {"RE", "ES", "AL"}) {
            try {
                if (dbf::WorkArea* a = ws_.find(alias)) a->commit();
            } catch (const dbf::Error&) {
                ok = false;
            }
        }
        return ok;
    }

    dbf::Workspace& ws_;
    std::vector<Row> rows_;
};

}  // namespace

// --- value forms -------------------------------------------------------------------------------------

std::string numberText(double value, int width, int decimals) {
    return picture::str(value, width, decimals).toStdString();
}

double readNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
    }
    if (!digits) return 0;
    return std::strtod(number.c_str(), nullptr);
}

std::string dateText(const dbf::Date& date) {
    return date.toDmy();
}

dbf::Date readDate(std::string_view text) {
    return dbf::Date::fromDmy(rtrim(text));
}

// --- tags --------------------------------------------------------------------------------------------

const std::vector<TagField>& recipeTags() {
    static const std::vector<TagField> tags = {
        {1, "RECODIGO", Form::Text},       {2, "RETITULO", Form::Text},
        {3, "REPLATO", Form::Text},        {4, "RETIPO", Form::Text},
        {5, "RETIPOCOC", Form::Text},      {6, "REEPOCA", Form::Number, 4},
        {7, "RECOMENS", Form::Number, 2},  {8, "REINGRED", Form::Memo},
        {9, "REPREPAR", Form::Memo},       {10, "RETIEMPO", Form::Text},
        {11, "REDIFICU", Form::Number, 1}, {12, "REPRECIO", Form::Number, 6},
        {13, "REPPC", Form::Number, 6},    {14, "RECALORI", Form::Number, 1},
        {15, "RETRUCOS", Form::Memo},      {16, "REVINO", Form::Memo},
        {17, "REPUBLICA", Form::Text},     {18, "REAUTOR", Form::Text},
        {19, "REEMAIL", Form::Text},       {20, "REPAIS", Form::Text},
        {21, "RENUMERO", Form::Number, 4}, {22, "REPAGINA", Form::Number, 4},
        {25, "REESCAN", Form::Number, 6},  {26, "REFCHPREP", Form::Date},
        {27, "REVALORAC", Form::Text},     {28, "REUSUARIO", Form::Text},
        {29, "RECOMESC", Form::Number, 4},
    };
    return tags;
}

const std::vector<TagField>& costLineTags() {
    static const std::vector<TagField> tags = {
        {30, "ESRECETA", Form::Text},   {31, "ESUSUARIO", Form::Text},
        {32, "ESINGRED", Form::Text},   {33, "ESCANTIDAD", Form::Number, 6, 3},
        {34, "ESUNIDAD", Form::Text},   {35, "ESPRECIO", Form::Number, 8, 2},
        {36, "ESINDENOMI", Form::Text}, {37, "ESKCAL", Form::Number, 8, 2},
    };
    return tags;
}

const std::vector<TagField>& ingredientTags() {
    static const std::vector<TagField> tags = {
        {40, "ALCODIGO", Form::Text},         {41, "ALTIPO", Form::Text},
        {42, "ALALIMENTO", Form::Text},       {43, "ALUNIDAD", Form::Text},
        {44, "ALPRECIO", Form::Number, 8, 2}, {45, "ALULTCOM", Form::Date},
        {46, "ALKCAL", Form::Number, 9, 2},   {47, "ALPROT", Form::Number, 9, 2},
        {48, "ALHC", Form::Number, 9, 2},     {49, "ALGT", Form::Number, 9, 2},
        {50, "ALGS", Form::Number, 9, 2},     {51, "ALGMI", Form::Number, 9, 2},
        {52, "ALGPI", Form::Number, 9, 2},    {53, "ALCOL", Form::Number, 9, 2},
        {54, "ALFIB", Form::Number, 9, 2},    {55, "ALNA", Form::Number, 9, 2},
        {56, "ALCA", Form::Number, 9, 2},
    };
    return tags;
}

const std::vector<TagField>& lastTags() {
    static const std::vector<TagField> tags = {
        {60, "REIMAGEN", Form::Text},         {61, "REMULTIP", Form::Number, 5, 2},
        {62, "REPFINAL", Form::Number, 8, 2}, {63, "REREFEREN", Form::Text},
        {64, "REANOTACI", Form::Text},        {65, "REVAORDEN", Form::Number, 2},
        {66, "REFRTIPO", Form::Text},         {67, "REFRCARGO", Form::Text},
    };
    return tags;
}

const TagField* findTag(int tag) {
    static const std::array<const TagField*, 100> byNumber = [] {
        std::array<const TagField*, 100> out{};
        for (const auto* list : {&recipeTags(), &costLineTags(), &ingredientTags(), &lastTags()})
            for (const TagField& t : *list) out[static_cast<size_t>(t.tag)] = &t;
        return out;
    }();
    return tag >= 0 && tag < 100 ? byNumber[static_cast<size_t>(tag)] : nullptr;
}

// --- writing -----------------------------------------------------------------------------------------

std::vector<TaggedValue> recipeValues(dbf::Workspace& ws, std::vector<Overflow>* overflows) {
    dbf::WorkArea& re = needArea(ws, "RE");
    dbf::WorkArea& es = needArea(ws, "ES");
    dbf::WorkArea& al = needArea(ws, "AL");
    const std::string code = re.getString("RECODIGO");
    const std::string shownCode = rtrim(code);
    std::vector<TaggedValue> values;
    for (const TagField& t : recipeTags()) values.push_back(valueOf(re, t, overflows, shownCode));
    {
        KeepPlace keepEs(es);
        KeepPlace keepAl(al);
        es.setOrder("receta");
        al.setOrder("AL03");
        es.seek(wholeKey(es, code));
        for (; !es.eof() && sameKey(es.getString("ESRECETA"), code); es.skip()) {
            for (const TagField& t : costLineTags()) values.push_back(valueOf(es, t, overflows, shownCode));
            if (al.seek(wholeKey(al, es.getString("ESINGRED"))))
                for (const TagField& t : ingredientTags())
                    values.push_back(valueOf(al, t, overflows, shownCode));
        }
    }
    for (const TagField& t : lastTags()) values.push_back(valueOf(re, t, overflows, shownCode));
    return values;
}

std::vector<std::string> fileLines(const std::vector<TaggedValue>& values) {
    std::vector<std::string> lines;
    for (const TaggedValue& v : values) {
        const std::string tag = tagText(v.tag);
        if (!isMemoTag(v.tag)) {
            lines.push_back(tag + v.value);
            continue;
        }
        const std::string text = replaceAll(v.value, "\r\n", kLineBreakSign);
        if (text.empty()) lines.push_back(tag);
        for (size_t at = 0; at < text.size(); at += kPieceWidth)
            lines.push_back(tag + text.substr(at, kPieceWidth));
    }
    return lines;
}

std::string clipboardText(dbf::Workspace& ws, std::vector<Overflow>* overflows) {
    dbf::WorkArea& re = needArea(ws, "RE");
    std::string text = clean(re.getString("RETITULO"), false);
    for (const TaggedValue& v : recipeValues(ws, overflows)) {
        text += kSeparator;
        text += tagText(v.tag);
        text += isMemoTag(v.tag) ? shiftSeparators(rtrim(v.value), 1) : v.value;
    }
    text += kSeparator;
    text += kSeparator;
    return text;
}

// --- export ------------------------------------------------------------------------------------------

ExportResult exportRecipes(dbf::Workspace& ws, dbf::WorkArea& md, const std::string& description,
                           const fs::path& file, const Tick& tick) {
    ExportResult result;
    dbf::WorkArea& re = needArea(ws, "RE");
    auto emptyScratch = [&md] {
        try {
            md.zap();
        } catch (const dbf::Error&) {
            // the scratch lines are emptied again before the next use
        }
    };
    try {
        md.zap();
        auto add = [&md](const std::string& line) {
            md.appendBlank();
            md.put("LINEA", line);
        };
        add("[00]" + rtrim(clean(description, false)));
        KeepPlace keepRe(re);
        re.forEach([&](dbf::WorkArea& r) {
            if (r.getString("RESELECC") == "X") {
                for (const std::string& line : fileLines(recipeValues(ws, &result.overflows))) add(line);
                ++result.recipes;
            }
            if (tick) tick({});
        });
        md.commit();
    } catch (const dbf::Error& e) {
        emptyScratch();
        throw ExchangeError("No se ha podido preparar la exportación: " + engineText(e));
    }

    // Written beside its name first: an existing file is replaced only by a complete one.
    fs::path partial = file;
    partial += ".part";
    std::error_code ec;
    try {
        md.copyToSdf(partial);
        fs::rename(partial, file, ec);
        if (ec) throw dbf::Error(dbf::ErrorCode::Io, ec.message());
    } catch (const dbf::Error& e) {
        fs::remove(partial, ec);
        emptyScratch();
        throw ExchangeError("No se ha podido escribir el archivo " + pathText(file) + ".\r\n" +
                            engineText(e));
    }
    emptyScratch();
    return result;
}

std::string checkExportName(const std::string& name) {
    if (rtrim(name).empty()) return "Es obligatorio introducir un nombre para el archivo.";
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return "El nombre del archivo no puede llevar carpetas: escriba solo el nombre, sin / ni \\.";
    return {};
}

// --- import: the file ----------------------------------------------------------------------------

namespace {

constexpr std::string_view kDamaged = "El archivo está dañado: ";
constexpr std::string_view kNotExchange =
    "No es un archivo de recetas: un archivo de recetas empieza por la línea [00] de su descripción.";

// Whether the text is UTF-8 rather than Windows-1252: a byte order mark, or valid UTF-8 with at least
// one character beyond ASCII (Windows-1252 text with accents is almost never valid UTF-8).
class Utf8Sniffer {
  public:
    void feed(std::string_view bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            // runs of plain ASCII tell nothing
            if (start_ >= 3 && pending_ == 0)
                while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
            if (i == bytes.size()) break;
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (start_ < 3) {  // the byte order mark EF BB BF
                bom_ = bom_ && c == "\xEF\xBB\xBF"[start_];
                ++start_;
            }
            if (!valid_) continue;
            if (pending_ > 0) {
                if ((c & 0xC0) != 0x80) {
                    valid_ = false;
                    continue;
                }
                --pending_;
                continue;
            }
            if (c < 0x80) continue;
            multibyte_ = true;
            if (c >= 0xC2 && c <= 0xDF)
                pending_ = 1;
            else if (c >= 0xE0 && c <= 0xEF)
                pending_ = 2;
            else if (c >= 0xF0 && c <= 0xF4)
                pending_ = 3;
            else
                valid_ = false;
        }
    }
    bool utf8() const { return (start_ >= 3 && bom_) || (valid_ && pending_ == 0 && multibyte_); }

  private:
    int start_ = 0;
    bool bom_ = true;
    bool valid_ = true;
    bool multibyte_ = false;
    int pending_ = 0;
};

// The lines of a file as people write them: CR LF, LF or CR ends, the data ending at the first 0x1A
// or at the end of the file, a last line with or without its end. A line longer than it can be is only
// kept as far as it is needed (`keep` bytes).
class LineSplitter {
  public:
    explicit LineSplitter(size_t keep) : keep_(keep) {}
    // Calls `line` for every complete line; false when the data ended (0x1A).
    template <typename F>
    bool feed(std::string_view bytes, F&& line) {
        for (size_t i = 0; i < bytes.size();) {
            if (afterCr_) {
                afterCr_ = false;
                if (bytes[i] == '\n') {  // the LF of a CR LF
                    ++i;
                    continue;
                }
            }
            size_t stop = i;
            while (stop < bytes.size() && bytes[stop] != '\n' && bytes[stop] != '\r' && bytes[stop] != '\x1A')
                ++stop;
            if (stop == bytes.size()) stop = std::string_view::npos;
            const size_t end = stop == std::string_view::npos ? bytes.size() : stop;
            if (end > i) {
                any_ = true;
                if (pending_.size() < keep_)
                    pending_.append(bytes.substr(i, std::min(end - i, keep_ - pending_.size())));
            }
            if (stop == std::string_view::npos) break;
            if (bytes[stop] == '\x1A') return false;
            line(std::string_view(pending_));
            pending_.clear();
            any_ = false;
            afterCr_ = bytes[stop] == '\r';
            i = stop + 1;
        }
        return true;
    }
    // The last line, when it had no line end.
    template <typename F>
    void finish(F&& line) {
        if (any_) line(std::string_view(pending_));
        pending_.clear();
        any_ = false;
    }

  private:
    size_t keep_;
    std::string pending_;
    bool any_ = false;  // the pending line has characters
    bool afterCr_ = false;
};

// A line as the scratch table keeps it: Windows-1252, blanks to 81 characters, cut beyond them. A
// UTF-8 line is read as UTF-8; characters the tables cannot hold are added to `lost`.
std::string exchangeLine(std::string_view raw, bool utf8, QString* lost) {
    std::string line;
    if (utf8) {
        const QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
        const QString kept = text.left(static_cast<qsizetype>(kLineWidth));
        if (lost) *lost = codec::unstorable(*lost + kept);  // each once, in the order met
        line = codec::toAnsi(kept);
    } else {
        line = std::string(raw.substr(0, kLineWidth));
    }
    line.resize(kLineWidth, ' ');
    return line;
}

// The lines in turn: why the line cannot be where it is, or empty. A line without a tag of the
// format is skipped (an older or newer file may carry more); only damage and files of another kind
// are refused.
class LineCheck {
  public:
    std::string next(std::string_view line) {
        ++n_;
        const int tag = tagNumber(line);
        if (n_ == 1 && tag != 0) return std::string(kNotExchange);
        for (const char ch : line) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 && c != '\t')
                return std::string(kDamaged) + where() +
                       " tiene caracteres que no pueden estar en un archivo de recetas.";
        }
        if (n_ == 1) return {};
        if (tag < 0) return std::string(kDamaged) + where() + " no empieza por una etiqueta [NN].";
        if (tag == 0 || !findTag(tag)) return {};  // a tag this format does not carry: skipped
        if (tag == 1) {
            inRecipe_ = true;
            prev_ = 1;
            return {};
        }
        if (!inRecipe_)
            return std::string(kDamaged) + where() + " (" + tagText(tag) +
                   ") no pertenece a ninguna receta: falta la línea [01] que la empieza.";
        bool inPlace;
        if (tag == prev_ && isMemoTag(tag))
            inPlace = true;  // the next piece of a memo
        else if (tag == 30)
            inPlace = prev_ < 60;
        else if (tag > 30 && tag <= 37)
            inPlace = prev_ >= 30 && prev_ < tag;
        else if (tag == 40)
            inPlace = prev_ >= 30 && prev_ <= 37;
        else if (tag > 40 && tag <= 56)
            inPlace = prev_ >= 40 && prev_ < tag;
        else
            inPlace = tag > prev_;
        if (!inPlace) return std::string(kDamaged) + where() + " (" + tagText(tag) + ") no está en su sitio.";
        prev_ = tag;
        return {};
    }
    size_t lines() const { return n_; }

  private:
    std::string where() const { return "la línea " + std::to_string(n_); }
    size_t n_ = 0;
    int prev_ = -1;
    bool inRecipe_ = false;
};

template <typename F>
void eachChunk(std::istream& in, F&& chunk) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0 || !chunk(std::string_view(buffer.data(), got))) return;
    }
}

// Puts fixed-width lines into MD through a text file beside it, removed again.
void appendLines(dbf::WorkArea& md, const std::string& lines) {
    fs::path file = md.path();
    file.replace_filename(file.stem().string() + "-" + std::to_string(::getpid()) + ".lin");
    struct Remove {
        fs::path p;
        ~Remove() {
            std::error_code ec;
            fs::remove(p, ec);
        }
    } remove{file};
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        if (!out.flush()) throw dbf::Error(dbf::ErrorCode::Io, "no se ha podido escribir " + file.string());
    }
    md.appendSdf(file);
    md.commit();
}

// Reads the file's text twice: once to tell its encoding, once to check its lines and, when `md` is
// given, to put them into it. Why it cannot be incorporated, or empty. A refused file leaves `md`
// empty.
std::string readExchange(std::istream& in, dbf::WorkArea* md, QString* lost) {
    Utf8Sniffer sniff;
    bool any = false;
    eachChunk(in, [&](std::string_view bytes) {
        any = true;
        sniff.feed(bytes);
        return true;
    });
    if (!any) return "El archivo está vacío: no tiene ninguna receta.";
    const bool utf8 = sniff.utf8();
    in.clear();
    in.seekg(0);
    if (!in) return "No se puede leer el archivo.";

    LineCheck check;
    std::string why;
    bool first = true;
    // The lines as the scratch table takes them in one go (fixed-width text), once all are checked.
    std::string lines;
    auto take = [&](std::string_view raw) {
        if (!why.empty()) return;
        if (first && utf8 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
        first = false;
        // a blank line carries nothing (an editor may add one at the end)
        if (raw.find_first_not_of(" \t") == std::string_view::npos) return;
        const std::string line = exchangeLine(raw, utf8, lost);
        why = check.next(line);
        if (why.empty() && md) {
            lines += line;
            lines += "\r\n";
        }
    };
    // enough bytes of a long line for its first 81 characters, whatever their encoding
    LineSplitter split(4 * kLineWidth + 3);
    eachChunk(in, [&](std::string_view bytes) { return split.feed(bytes, take) && why.empty(); });
    if (why.empty()) split.finish(take);
    if (why.empty() && check.lines() == 0) why = std::string(kNotExchange);
    if (md) {
        md->zap();
        if (why.empty()) appendLines(*md, lines);
    }
    return why;
}

std::string fileProblem(const fs::path& file, uint64_t maxBytes) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".cvl") return "No es un archivo de recetas: su nombre no termina en .cvl.";
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) return "No se encuentra el archivo.";
    if (!fs::is_regular_file(status)) return "No es un archivo de recetas.";
    const uint64_t size = fs::file_size(file, ec);
    if (ec) return "No se puede leer el archivo.";
    if (size > maxBytes) return "El archivo es demasiado grande para ser un archivo de recetas.";
    return {};
}

std::string readExchangeFile(const fs::path& file, uint64_t maxBytes, dbf::WorkArea* md, QString* lost) {
    if (std::string why = fileProblem(file, maxBytes); !why.empty()) return why;
    std::ifstream in(file, std::ios::binary);
    if (!in) return "No se puede leer el archivo.";
    std::string why = readExchange(in, md, lost);
    if (why.empty() && in.bad()) return "No se puede leer el archivo.";
    return why;
}

}  // namespace

std::string checkExchangeFile(const fs::path& file, uint64_t maxBytes) {
    return readExchangeFile(file, maxBytes, nullptr, nullptr);
}

std::string checkExchangeBytes(std::string_view bytes) {
    std::istringstream in{std::string(bytes)};
    return readExchange(in, nullptr, nullptr);
}

std::string loadExchangeFile(const fs::path& file, dbf::WorkArea& md, QString* lost, uint64_t maxBytes) {
    try {
        return readExchangeFile(file, maxBytes, &md, lost);
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido preparar las líneas del archivo: " + engineText(e));
    }
}

std::string loadExchangeBytes(std::string_view bytes, dbf::WorkArea& md, QString* lost) {
    std::istringstream in{std::string(bytes)};
    try {
        return readExchange(in, &md, lost);
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido preparar las líneas del archivo: " + engineText(e));
    }
}

// --- import: reading -----------------------------------------------------------------------------

ExchangeContent readExchangeRows(dbf::WorkArea& md, const Tick& tick) {
    std::vector<std::string> rows;
    try {
        KeepPlace keep(md);
        md.setOrder(0u);
        md.forEach([&](dbf::WorkArea& a) {
            std::string line = a.getString("LINEA");
            line.resize(kLineWidth, ' ');
            rows.push_back(std::move(line));
        });
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido leer las líneas del archivo: " + engineText(e));
    }

    std::vector<Item> items;
    std::string description;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        const int tag = tagNumber(row);
        if (tick) tick({});
        if (i == 0) {
            if (tag == 0) description = rtrim(row.substr(4));
            continue;
        }
        if (tag < 0) continue;
        if (!isMemoTag(tag)) {
            items.push_back({tag, row.substr(4)});
            continue;
        }
        // A memo: its pieces are on this row and the rows right after it with the same tag. Every piece
        // but the last has its 75 characters, blanks at the cut included.
        size_t last = i;
        while (last + 1 < rows.size() && tagNumber(rows[last + 1]) == tag) ++last;
        // Joined as they were cut; no blank is put in front (an older version did, and a file written
        // with it reads back with its blank).
        std::string text;
        for (size_t k = i; k <= last; ++k) {
            text += k < last ? rows[k].substr(4, kPieceWidth) : rtrim(rows[k].substr(4));
            if (tick && k > i) tick({});
        }
        items.push_back({tag, replaceAll(text, kLineBreakSign, "\r\n")});
        i = last;
    }
    ExchangeContent c = interpret(items, false);
    c.description = description;
    return c;
}

ExchangeContent readClipboardText(std::string_view raw) {
    const std::string text = normalizeBreaks(raw);
    std::vector<Item> items;
    auto skipSpace = [&text](size_t at) {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
            ++at;
        return at;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t sep = text.find(kSeparator, pos);
        const std::string_view segment(text.data() + pos,
                                       (sep == std::string::npos ? text.size() : sep) - pos);
        const int tag = tagNumber(segment);
        // Without a separator after it a segment has no value.
        if (tag >= 0)
            items.push_back({tag, sep == std::string::npos ? std::string() : std::string(segment.substr(4))});
        pos = sep == std::string::npos ? text.size() : skipSpace(sep + kSeparator.size());
    }
    ExchangeContent c = interpret(items, true);
    if (c.recipes.empty()) throw ExchangeError("El texto del portapapeles no es una receta.");
    return c;
}

// --- import: the merge ---------------------------------------------------------------------------

std::string originName(const fs::path& file) {
    std::string name = codec::toAnsi(QString::fromStdString(file.filename().string()));
    if (name.size() > 12) name.resize(12);
    return name;
}

ImportResult importRecipes(dbf::Workspace& ws, const ExchangeContent& content, const ImportOptions& options,
                           const Tick& tick) {
    ImportResult result;
    dbf::WorkArea& re = needArea(ws, "RE");
    dbf::WorkArea& es = needArea(ws, "ES");
    dbf::WorkArea& al = needArea(ws, "AL");
    AppendBatch batch(ws);
    std::vector<size_t> recipeRows;  // position in the batch of each recipe's row
    KeepPlace keepRe(re);
    KeepPlace keepEs(es);
    KeepPlace keepAl(al);
    // Codes are compared as they will be stored: cut to their field. Two codes that differ only past
    // the field's width are one code.
    const size_t codeWidth = fieldWidth(re, "RECODIGO");
    const size_t ingredientWidth = fieldWidth(al, "ALCODIGO");
    try {
        std::set<std::string> codesTaken;   // upper-cased codes given in this import
        std::set<std::string> titlesTaken;  // upper-cased titles incorporated in this import
        std::set<std::string> newIngredients;

        auto codeExists = [&](const std::string& code) {
            const std::string key = dbf::upper1252(rtrim(code));
            if (codesTaken.count(key)) return true;
            re.setOrder("RE02");
            return re.seek(wholeKey(re, code));
        };
        // A recipe of this title (whole, upper-cased) that came from the same file.
        auto fromSameFile = [&](const std::string& title) {
            if (titlesTaken.count(dbf::upper1252(title))) return true;
            re.setOrder("RE01");
            for (re.seek(wholeKey(re, title)); !re.eof() && sameKey(re.getString("RETITULO"), title);
                 re.skip())
                if (rtrim(re.getString("REFICHERO")) == options.fileName) return true;
            return false;
        };
        auto ingredientExists = [&](const std::string& code) {
            if (newIngredients.count(dbf::upper1252(code))) return true;
            al.setOrder("AL03");
            return al.seek(wholeKey(al, code));
        };
        // A taken code gets "-2", "-3", ... in its place; a recipe that brings none gets "R-1", "R-2", ...
        auto freeCode = [&](const std::string& code) {
            const bool none = rtrim(code).empty();
            const std::string base = none ? std::string("R") : rtrim(code);
            for (int n = none ? 1 : 2;; ++n) {
                std::string suffix = std::to_string(n);
                suffix.insert(suffix.begin(), '-');
                const std::string candidate = base.substr(0, codeWidth - suffix.size()) + suffix;
                if (!codeExists(candidate)) return candidate;
            }
        };

        for (const ImportedRecipe& r : content.recipes) {
            if (options.askDuplicate && r.hasTitle && fromSameFile(r.title) &&
                !options.askDuplicate(dbf::upper1252(r.title)))
                continue;
            std::string code = storedAs(r.code, codeWidth);
            if (rtrim(code).empty() || codeExists(code)) {
                code = freeCode(code);
                result.renamed.emplace_back(r.code, code);
            }
            codesTaken.insert(dbf::upper1252(code));
            if (r.hasTitle) titlesTaken.insert(dbf::upper1252(r.title));

            FieldValues fields;
            if (options.clipboardDefaults)
                fields = {
                    {"REPLATO", std::string("1")}, {"REEPOCA", 0.0}, {"REDIFICU", 1.0}, {"RECALORI", 1.0}};
            fields.emplace_back("RECODIGO", code);
            fields.emplace_back("REINCORP", 2.0);
            fields.emplace_back("REFICHERO", options.fileName);
            fields.emplace_back("REFCHINCO", options.today);
            fields.insert(fields.end(), r.fields.begin(), r.fields.end());
            recipeRows.push_back(batch.size());
            batch.add("RE", std::move(fields), r.title);
            ++result.recipes;

            for (const ImportedLine& l : r.lines) {
                FieldValues line{{"ESRECETA", code}};
                line.insert(line.end(), l.fields.begin(), l.fields.end());
                batch.add("ES", std::move(line));
                ++result.lines;
                const std::string ingredientCode = storedAs(l.ingredientCode, ingredientWidth);
                if (!l.hasIngredient || ingredientExists(ingredientCode)) continue;
                newIngredients.insert(dbf::upper1252(ingredientCode));
                FieldValues ingredient{{"ALCODIGO", ingredientCode}};
                ingredient.insert(ingredient.end(), l.ingredient.begin(), l.ingredient.end());
                batch.add("AL", std::move(ingredient));
                ++result.ingredients;
            }
        }
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido comprobar las recetas existentes: " + engineText(e));
    }
    if (batch.size() == 0) return result;

    std::error_code ec;
    const fs::space_info space = fs::space(re.path().parent_path(), ec);
    if (!ec && space.available < batch.estimate())
        throw ExchangeError(
            "No hay espacio suficiente en el disco para incorporar las recetas.\r\n"
            "No se ha incorporado ninguna receta.");

    const std::vector<uint32_t> recnos = batch.apply(tick);
    result.lastRecipe = recnos[recipeRows.back()];
    keepRe.restore();
    keepRe.release();
    re.goTo(result.lastRecipe);
    return result;
}

}  // namespace exchange
