// The tagged values that the exchange file and the clipboard text both carry: the tags, the forms of
// their values both ways, the values of a stored recipe in writing order, and the recipes that a list
// of tagged values read back gives.
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "datastore/schema.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "recipes/exchangeinternal.h"
#include "shell/codec.h"
#include "shell/pictures.h"

namespace exchange {

using catalogue::KeepPlace;
using catalogue::rtrim;

namespace internal {

// Tags are written as two decimal digits in brackets, so 7 becomes "[07]" and 45 becomes "[45]";
// the range is the 0 to 99 that findTag accepts.
std::string tagText(int tag) {
    const char text[] = {'[', static_cast<char>('0' + tag / 10), static_cast<char>('0' + tag % 10), ']'};
    return std::string(text, 4);
}

// Only the first four characters are read, so "[07] Tarta" gives 7. Anything that is not a
// bracket, two digits and a bracket gives -1, as does text shorter than four characters.
int tagNumber(std::string_view text) {
    if (text.size() < 4 || text[0] != '[' || text[3] != ']' ||
        !std::isdigit(static_cast<unsigned char>(text[1])) ||
        !std::isdigit(static_cast<unsigned char>(text[2])))
        return -1;
    return (text[1] - '0') * 10 + (text[2] - '0');
}

// An unknown tag counts as not a memo.
bool isMemoTag(int tag) {
    const TagField* t = findTag(tag);
    return t && t->form == Form::Memo;
}

// Drops only trailing blanks, tabs, CRs and LFs. The clipboard paths use it where file values go
// through rtrim.
std::string rtrimSpace(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        --n;
    return std::string(text.substr(0, n));
}

// Every kind of line break becomes one CRLF. For example, "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n".
std::string normalizeBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // The LF of a CRLF pair is skipped, so the pair gives one break rather than two.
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
        // After normalizeBreaks, each CR left in the text starts a CRLF pair. Skipping its LF
        // keeps that LF, which is below 0x20, from being turned into a blank.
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
        // The search goes on after the inserted text, so a `to` that contains `from` is not
        // replaced again.
        at += to.size();
    }
    return text;
}

// Seeks need the whole key of the current order. The text is right-trimmed, upper-cased in cp1252
// and padded with blanks to the key length. With a key length of 10, "abc" becomes "ABC" followed
// by seven blanks. A longer text is not cut.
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
    // With a width of 5, "Tarta de" becomes "Tarta". The cut comes before the trim, so blanks left
    // at the cut are dropped too.
    return rtrim(text.substr(0, std::min(text.size(), width)));
}

size_t fieldWidth(const dbf::WorkArea& area, std::string_view field) {
    // A field missing from the table gives a width of 0, so storedAs cuts any text to empty.
    const int pos = area.fieldPos(field);
    return pos < 0 ? 0 : area.structure()[static_cast<size_t>(pos)].width;
}

dbf::WorkArea& needArea(dbf::Workspace& ws, const char* alias) {
    // Every caller goes through here, so a table that is not open always shows as an ExchangeError
    // naming its alias.
    dbf::WorkArea* a = ws.find(alias);
    if (!a) throw ExchangeError(std::string("La tabla ") + alias + " no está abierta.");
    return *a;
}

std::string engineText(const dbf::Error& e) {
    return e.what();
}

// Works on each line that ends in CRLF and whose text, before its trailing blanks, ends in "***".
// A positive `blanks` adds one blank after such a line. A negative one removes one trailing blank,
// if the line has any. For example, "abc***  \r\n" with -1 becomes "abc*** \r\n". The last piece,
// which has no CRLF, is copied unchanged.
std::string shiftSeparators(std::string_view memo, int blanks) {
    std::string out;
    size_t start = 0;
    for (size_t eol; (eol = memo.find("\r\n", start)) != std::string_view::npos; start = eol + 2) {
        std::string_view line = memo.substr(start, eol - start);
        const size_t text = line.find_last_not_of(' ');
        const size_t trailing = text == std::string_view::npos ? line.size() : line.size() - text - 1;
        // The length test comes first so the substr start cannot fall before the start of the
        // line.
        const bool star = line.size() >= trailing + 3 && line.substr(line.size() - trailing - 3, 3) == "***";
        if (star && blanks < 0 && trailing > 0) line.remove_suffix(1);
        out += line;
        if (star && blanks > 0) out += ' ';
        out += "\r\n";
    }
    out += memo.substr(start);
    return out;
}

namespace {

// Numbers and dates are parsed. A memo from a file is kept exactly as read. Other text is trimmed:
// with rtrimSpace from the clipboard and with rtrim from a file.
dbf::Value convert(const TagField& t, const std::string& value, bool clipboard) {
    switch (t.form) {
        case Form::Number:
            return readNumber(value);
        case Form::Date:
            return readDate(value);
        case Form::Memo:
            // a pasted memo ends where its text ends, also when its "***" stands on a line of its own
            return clipboard ? shiftSeparators(rtrimSpace(value), -1) : value;
        default:
            return clipboard ? rtrimSpace(value) : rtrim(value);
    }
}

}  // namespace

// Builds, once, a table of 100 field definitions indexed by tag number, copied from the schema of
// the table each tag list belongs to. The recipe tags and the last tags both map to RECETAS. A tag
// whose field is not found keeps a default-constructed definition.
const dbf::FieldDef& fieldOf(const TagField& tag) {
    static const std::array<dbf::FieldDef, 100> byTag = [] {
        std::array<dbf::FieldDef, 100> out{};
        const auto fill = [&](const std::vector<TagField>& tags, const char* table) {
            for (const TagField& t : tags)
                for (const dbf::FieldDef& f : schema::find(table)->fields)
                    if (f.name == t.field) out[static_cast<size_t>(t.tag)] = f;
        };
        fill(recipeTags(), "RECETAS");
        fill(lastTags(), "RECETAS");
        fill(costLineTags(), "ESCANDA");
        fill(ingredientTags(), "ALIMENTO");
        return out;
    }();
    return byTag[static_cast<size_t>(tag.tag)];
}

bool fitsField(const TagField& tag, double value) {
    const dbf::FieldDef& f = fieldOf(tag);
    // A leading '*' in the formatted number means it does not fit the width. valueOf uses the same
    // test to report overflows.
    return dbf::formatNumber(value, f.width, f.decimals).front() != '*';
}

bool isWideTag(int tag) {
    const TagField* t = findTag(tag);
    // A text tag counts as wide when its field is wider than kLineWidth less four, the length of
    // the tag text that tagText writes.
    return t && t->form == Form::Text && fieldOf(*t).width > kLineWidth - 4;
}

// A cost line's [32] and a block's [40] are compared as each field would store them: trimmed, cut
// to that field's width and upper-cased. Codes that differ only past the width therefore match.
// The widths are looked up once.
bool sameIngredient(std::string_view lineCode, std::string_view blockCode) {
    static const size_t lineWidth = fieldOf(*findTag(32)).width;
    static const size_t codeWidth = fieldOf(*findTag(40)).width;
    return dbf::upper1252(storedAs(rtrimSpace(lineCode), lineWidth)) ==
           dbf::upper1252(storedAs(rtrimSpace(blockCode), codeWidth));
}

std::string Interpreter::trimmed(const std::string& value) const {
    return clipboard_ ? rtrimSpace(value) : rtrim(value);
}

// A line's values come in any order after its [30]; its ingredient is taken once the line is whole.
void Interpreter::endLine() {
    if (!line_) return;
    // A line without a [40] keeps none of the ingredient values [41] to [56] that were read for
    // it.
    if (!line_->hasIngredient) {
        line_->ingredient.clear();
    } else if (!sameIngredient(lineIngredient_, line_->ingredientCode)) {
        throw ExchangeError(std::string(clipboard_ ? "El texto del portapapeles no se puede incorporar: "
                                                   : "El archivo está dañado: ") +
                            "en la receta " + shownCode(recipe_->code) + " el ingrediente [40] " +
                            shownCode(line_->ingredientCode) + " no es el de su línea de escandallo ([32] " +
                            shownCode(trimmed(lineIngredient_)) + ").");
    }
    line_->fields.shrink_to_fit();  // thousands of recipes are held at once: no room to spare
    line_->ingredient.shrink_to_fit();
    // With the line closed, cost-line tags that follow before a new [30] are ignored by add.
    line_ = nullptr;
    lineIngredient_.clear();
}

void Interpreter::endRecipe() {
    if (!recipe_) return;
    // recipe_ is not reset here: add points it at the new recipe, and finish clears it.
    recipe_->fields.shrink_to_fit();
    recipe_->lines.shrink_to_fit();
}

void Interpreter::add(int tag, const std::string& value) {
    const bool inCostRange = tag >= 30 && tag <= 59;
    // Tags 30 to 59 belong to the open cost line. Any other tag, or a new [30], closes that line
    // before it is handled, so the last tags also end the final line.
    if (!inCostRange || tag == 30) endLine();
    if (tag == 1) {
        // The previous recipe is closed before emplace_back, which may move the recipes and leave
        // recipe_ pointing at old storage.
        endRecipe();
        c_.recipes.emplace_back();
        recipe_ = &c_.recipes.back();
        // The value of [1] is kept only as the code, not among the fields; the import adds
        // RECODIGO itself.
        recipe_->code = trimmed(value);
        return;
    }
    // Values that come before the first [1] are dropped.
    if (!recipe_) return;
    const TagField* t = findTag(tag);
    if (inCostRange) {
        if (tag == 30) {
            recipe_->lines.emplace_back();
            line_ = &recipe_->lines.back();
        } else if (!line_ || !t) {
            // outside a line, or a tag the line does not carry
        } else if (tag <= 37) {
            // The raw [32] is kept for the check in endLine, which runs once the line's [40] may
            // have arrived.
            if (tag == 32) lineIngredient_ = value;
            line_->fields.emplace_back(t->field, convert(*t, value, clipboard_));
        } else if (tag == 40) {
            line_->hasIngredient = true;
            line_->ingredientCode = trimmed(value);
        } else {
            line_->ingredient.emplace_back(t->field, convert(*t, value, clipboard_));
        }
        return;
    }
    // Tags that no list defines, such as 0, 23, 24 and 68 to 99, are ignored.
    if (!t) return;
    dbf::Value v = convert(*t, value, clipboard_);
    if (tag == 2) {
        // Tag 2 has the Text form, so convert always returns a string for it.
        recipe_->title = std::get<std::string>(v);
        recipe_->hasTitle = true;
        c_.titles.push_back(recipe_->title);
    }
    recipe_->fields.emplace_back(t->field, std::move(v));
}

ExchangeContent Interpreter::finish() {
    endLine();
    endRecipe();
    recipe_ = nullptr;
    // c_ is moved out, so an Interpreter gives its content only once.
    return std::move(c_);
}

ExchangeContent interpret(const std::vector<Item>& items, bool clipboard) {
    Interpreter in(clipboard);
    for (const Item& item : items) in.add(item.tag, item.value);
    return in.finish();
}

}  // namespace internal

using namespace internal;

namespace {

// The field is read according to its form. Numbers use the tag's width and decimals. A text that
// starts with '*' did not fit that width and is reported with the recipe's code when overflows are
// collected. Memos keep their breaks as CRLF; other text is flattened to one line.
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

}  // namespace

std::string shownCode(std::string_view code) {
    const std::string trimmed = rtrim(code);
    // An empty or all-blank code is shown as "(sin código)"; any other code is converted from the
    // ANSI code page.
    return trimmed.empty() ? std::string("(sin código)") : codec::fromAnsi(trimmed).toStdString();
}

// --- value forms -------------------------------------------------------------------------------------

std::string numberText(double value, int width, int decimals) {
    return picture::str(value, width, decimals).toStdString();
}

// Leading blanks are skipped, then one sign and digits with at most one point are read; reading
// stops at the first other character. For example, "  -12.5kg" gives -12.5 and " 1.2.3" gives 1.2.
// Text without a digit, such as "-." or "abc", gives 0.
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
    // Each entry gives a tag, its field, its form and, for numbers, the width and decimals used by
    // numberText. recipeValues writes the tags in this order. Tags 23 and 24 are not used.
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
    // A [30] opens a new cost line when read back. Its ESRECETA value is still stored, but
    // importRecipes also sets ESRECETA to the final code.
    static const std::vector<TagField> tags = {
        {30, "ESRECETA", Form::Text},   {31, "ESUSUARIO", Form::Text},
        {32, "ESINGRED", Form::Text},   {33, "ESCANTIDAD", Form::Number, 6, 3},
        {34, "ESUNIDAD", Form::Text},   {35, "ESPRECIO", Form::Number, 8, 2},
        {36, "ESINDENOMI", Form::Text}, {37, "ESKCAL", Form::Number, 8, 2},
    };
    return tags;
}

const std::vector<TagField>& ingredientTags() {
    // [40] carries the ingredient code that endLine checks against the line's [32]. The other tags
    // describe the ingredient for its AL row.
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
    // These tags belong to the recipe but are written after all its cost lines. Reading one closes
    // the last open line.
    static const std::vector<TagField> tags = {
        {60, "REIMAGEN", Form::Text},         {61, "REMULTIP", Form::Number, 5, 2},
        {62, "REPFINAL", Form::Number, 8, 2}, {63, "REREFEREN", Form::Text},
        {64, "REANOTACI", Form::Text},        {65, "REVAORDEN", Form::Number, 2},
        {66, "REFRTIPO", Form::Text},         {67, "REFRCARGO", Form::Text},
    };
    return tags;
}

const TagField* findTag(int tag) {
    // The table holds pointers into the static lists, which never change, so the pointers stay
    // valid. Numbers outside 0 to 99 give nullptr.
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
    // RE must already stand on the recipe to write. The values come in this order: the recipe
    // tags, then each cost line followed by its ingredient, then the last tags.
    dbf::WorkArea& re = needArea(ws, "RE");
    dbf::WorkArea& es = needArea(ws, "ES");
    dbf::WorkArea& al = needArea(ws, "AL");
    const std::string code = re.getString("RECODIGO");
    const std::string trimmedCode = rtrim(code);
    std::vector<TaggedValue> values;
    for (const TagField& t : recipeTags()) values.push_back(valueOf(re, t, overflows, trimmedCode));
    {
        // The positions and orders of ES and AL are put back when this block ends.
        KeepPlace keepEs(es);
        KeepPlace keepAl(al);
        es.setOrder("receta");
        al.setOrder("AL03");
        // The untrimmed code is padded to the whole key. The loop then runs over the run of lines
        // whose ESRECETA matches the code.
        es.seek(wholeKey(es, code));
        for (; !es.eof() && sameKey(es.getString("ESRECETA"), code); es.skip()) {
            for (const TagField& t : costLineTags()) values.push_back(valueOf(es, t, overflows, trimmedCode));
            // An ingredient not found in AL gets no [40] block. When read back, the line then
            // keeps no ingredient values.
            if (al.seek(wholeKey(al, es.getString("ESINGRED"))))
                for (const TagField& t : ingredientTags())
                    values.push_back(valueOf(al, t, overflows, trimmedCode));
        }
    }
    for (const TagField& t : lastTags()) values.push_back(valueOf(re, t, overflows, trimmedCode));
    return values;
}

}  // namespace exchange
