#pragma once
// What the pieces of the exchange formats share and nobody else needs: the line and piece widths, the
// tags as text, the cleaning of values, the tables' keys as the formats compare them, and the step from
// tagged values to recipes that the file and the clipboard readers both take.

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recipes/exchange.h"

namespace dbf {
class Error;
struct FieldDef;
}  // namespace dbf

namespace exchange::internal {

inline constexpr size_t kLineWidth = 81;
inline constexpr size_t kPieceWidth = 75;
inline constexpr std::string_view kLineBreakSign = "_c_v_l_";
inline constexpr std::string_view kSeparator = "***\r\n";

// "[NN]".
std::string tagText(int tag);
// The tag number of "[NN]"; -1 when the text does not begin with one.
int tagNumber(std::string_view text);
bool isMemoTag(int tag);

// Text without trailing blanks, tabs and line breaks (what a hand-edited clipboard text leaves).
std::string rtrimSpace(std::string_view text);
// Every kind of line break (CR LF, LF alone, CR alone) as CR LF.
std::string normalizeBreaks(std::string_view text);
// Control characters other than tabs (and, with `keepBreaks`, line breaks) as blanks: they cannot
// travel inside a line.
std::string clean(std::string_view text, bool keepBreaks);
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// A value as a whole key of the area's current tag: upper-cased and padded to the key's length, so
// that "AB" does not find "ABC".
std::string wholeKey(const dbf::WorkArea& area, std::string_view text);
// Two names equal as the tables compare them: whole, upper-cased, trailing blanks dropped.
bool sameKey(std::string_view a, std::string_view b);
// A text as its field will store it: cut to the field's width, without trailing blanks.
std::string storedAs(std::string_view text, size_t width);
size_t fieldWidth(const dbf::WorkArea& area, std::string_view field);
dbf::WorkArea& needArea(dbf::Workspace& ws, const char* alias);
std::string engineText(const dbf::Error& e);

// Sizes as a message gives them: "900 bytes", "256 KB", "52,3 MB".
std::string sizeText(uint64_t bytes);
// A count as a message gives it: "262.144".
std::string countText(uint64_t n);

// Calls `chunk` with the stream's bytes, 64 KiB at a time, until it returns false or the bytes end.
void eachChunk(std::istream& in, const std::function<bool(std::string_view)>& chunk);
// The encoding evidence of a stream's bytes, up to their end or the 0x1A mark; `any` tells whether
// there was a byte at all; `read` is told the bytes read so far, chunk by chunk.
EncodingEvidence streamEvidence(std::istream& in, bool* any = nullptr,
                                const std::function<void(uint64_t)>& read = {});

// The field a tag's value is stored in, as the tables define it.
const dbf::FieldDef& fieldOf(const TagField& tag);
// Whether the number read from a value fits its field (the tables refuse one that does not).
bool fitsField(const TagField& tag, double value);
// A tag whose field holds more than a line's value (the image path): a longer value goes into the
// scratch lines on consecutive rows of its tag.
bool isWideTag(int tag);

// UTF-16 in chunks, as UTF-8: a unit or a pair of surrogates cut by the end of a chunk is finished with
// the next one; a surrogate without its pair, or a last odd byte, is U+FFFD (stored as "?").
class Utf16Reader {
  public:
    explicit Utf16Reader(bool littleEndian) : little_(littleEndian) {}
    std::string convert(std::string_view chunk);
    std::string finish();

  private:
    char16_t pair(char a, char b) const;
    void unit(std::string& out, char16_t u);
    static void put(std::string& out, char32_t c);

    bool little_;
    std::optional<char> odd_;
    char16_t high_ = 0;
};

// Whether a cost-sheet line's ingredient ([32]) and the code of the ingredient its block brings ([40])
// are one code as the tables store them (cut to their fields, letter case aside).
bool sameIngredient(std::string_view lineCode, std::string_view blockCode);

// A memo line that ends in "***" would read as the clipboard text's separator and cut the memo there:
// copy writes one blank more after such an ending (`blanks` 1), paste takes one away (-1).
std::string shiftSeparators(std::string_view memo, int blanks);

// One tagged value as read, before it is taken for a field.
struct Item {
    int tag;
    std::string value;
};

// The recipes of tagged values given in turn. Values before the first [01] are left out; a cost-sheet
// line runs from its [30] to the first tag outside 30..59; tags of neither format are skipped.
class Interpreter {
  public:
    explicit Interpreter(bool clipboard) : clipboard_(clipboard) {}
    // Throws ExchangeError when a line's ingredient is not the one it names.
    void add(int tag, const std::string& value);
    ExchangeContent finish();

  private:
    void endLine();
    void endRecipe();
    std::string trimmed(const std::string& value) const;

    bool clipboard_;
    ExchangeContent c_;
    ImportedRecipe* recipe_ = nullptr;
    ImportedLine* line_ = nullptr;
    std::string lineIngredient_;  // the line's [32]
};

ExchangeContent interpret(const std::vector<Item>& items, bool clipboard);

}  // namespace exchange::internal
