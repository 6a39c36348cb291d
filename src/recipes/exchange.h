#pragma once
// Recipes moving between installations: the exchange file (.cvl) and the clipboard recipe text. Both
// carry a recipe as tagged values ([01] code ... [67] classification key), with its cost-sheet lines
// ([30]..[37]) and the ingredient each line uses ([40]..[56]) in between. Plain functions over the open
// tables of a workspace (RE, ES, AL, and MD for the file's scratch lines); no widgets.
//
// The exchange file: one line of exactly 81 characters per value, "[NN]" then the value, CR LF after
// every line and one 0x1A at the end, Windows-1252. The first line is the description ([00]). Numbers
// are right-aligned with fixed width and decimals and a point, rounded half away from zero, asterisks
// when too wide (they read back as 0); dates "dd-mm-yyyy"; a memo has its line breaks written as
// "_c_v_l_" and is cut into pieces of 75 characters, one line each. The file is written and read
// through the scratch table INTERMED (alias MD, one field LINEA of 81 characters).
//
// The clipboard text: the title as stored, then "***" CR LF before every tagged value, and
// "***" CR LF "***" CR LF at the end. Memos go whole with their line breaks; nothing is cut. A memo
// line ending in "***" gets one blank more, so that it does not read as a separator, and loses it again
// when pasted.
//
// Incorporating is all or nothing: a file is checked whole before anything is read into the tables,
// the recipes are read and planned (the user answers the duplicate questions while planning), and the
// rows are then appended by one change that takes back what it wrote when a write fails.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogues/cascade.h"
#include "dbf/value.h"

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace exchange {

using catalogue::FieldValues;

// A failure to tell the user (UTF-8 text). Nothing stored has changed when it is thrown.
class ExchangeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// --- value forms -------------------------------------------------------------------------------------

// Right-aligned decimal text of exactly `width` characters, asterisks when it does not fit.
std::string numberText(double value, int width, int decimals);
// The number at the start of the text: leading blanks skipped, reading stops at the first character
// that cannot continue it; 0 when the text does not begin with a number (asterisks included).
double readNumber(std::string_view text);
// "dd-mm-yyyy", blanks in place of the digits for an empty date; unreadable text reads as empty.
std::string dateText(const dbf::Date& date);
dbf::Date readDate(std::string_view text);

// A code (Windows-1252, as stored) as a message shows it (UTF-8): "(sin código)" when it is empty.
std::string shownCode(std::string_view code);

// --- tags --------------------------------------------------------------------------------------------

enum class Form { Text, Number, Date, Memo };

struct TagField {
    int tag;
    const char* field;
    Form form;
    int width = 0;  // numbers
    int decimals = 0;
};

// In writing order: the recipe's own values [01]..[29], a cost-sheet line [30]..[37], its ingredient
// [40]..[56], the recipe's last values [60]..[67].
const std::vector<TagField>& recipeTags();
const std::vector<TagField>& costLineTags();
const std::vector<TagField>& ingredientTags();
const std::vector<TagField>& lastTags();
// The tag's definition; nullptr for a tag neither format carries ([00] included).
const TagField* findTag(int tag);

// --- writing -----------------------------------------------------------------------------------------

struct TaggedValue {
    int tag;
    std::string value;  // Windows-1252; a memo whole, its line breaks CR LF
};

// A number too wide for its width, written as asterisks: the recipe's code and the tag.
struct Overflow {
    std::string code;
    int tag;
};

// The values of RE's current recipe in writing order: its cost-sheet lines (ES, whole code compared
// upper-cased, in the order of tag `receta`) and, after each line, the ingredient (AL, whole code)
// when there is one. ES and AL are left where they were. Overflows are added to `overflows`.
std::vector<TaggedValue> recipeValues(dbf::Workspace& ws, std::vector<Overflow>* overflows = nullptr);

// The file lines of those values: "[NN]" + value, memos in pieces of 75 characters. Lines are not cut
// to 81 characters here (the scratch table's field does that).
std::vector<std::string> fileLines(const std::vector<TaggedValue>& values);

// The clipboard text of RE's current recipe (Windows-1252 bytes).
std::string clipboardText(dbf::Workspace& ws, std::vector<Overflow>* overflows = nullptr);

// --- the exchange file: export -------------------------------------------------------------------

struct ExportResult {
    int recipes = 0;  // recipes written
    std::vector<Overflow> overflows;
};

// Called once per recipe looked at (export) or row read and recipe written (import), with the title
// of the recipe written (Windows-1252) when there is one.
using Tick = std::function<void(const std::string& title)>;

// Writes every selected recipe (RESELECC "X") of RE, from the top of its current order, into MD and MD
// into `file` as fixed-width text. MD is emptied before and after. The file is written beside its
// final name and put in place only when complete, so a failed export leaves an existing file as it
// was. RE, ES and AL are left where they were. Throws ExchangeError.
ExportResult exportRecipes(dbf::Workspace& ws, dbf::WorkArea& md, const std::string& description,
                           const std::filesystem::path& file, const Tick& tick = {});

// The name typed in the export dialog, checked: empty when it can be used, else why not (UTF-8).
std::string checkExportName(const std::string& name);

// Larger than any collection of recipes (2,000 recipes with their cost sheets take some 32 MB): a file
// above it was chosen by mistake.
inline constexpr uint64_t kMaxFileBytes = 1ull << 30;

// --- the exchange file: its encoding -----------------------------------------------------------

enum class Encoding { Windows1252, Utf8 };

// What a file's bytes say of the encoding they were written in. Valid UTF-8 alone proves nothing: the
// few accented bytes of a Windows-1252 text may happen to form UTF-8 ("É" and a no-break space read
// as "ɠ"). The evidence for UTF-8 is characters that Windows-1252 also holds (accented letters, "¿",
// "€"), which read as Windows-1252 would show as two or three others ("Ã±").
struct EncodingEvidence {
    bool byteOrderMark = false;
    uint64_t letters = 0;     // UTF-8 sequences of characters Windows-1252 holds
    uint64_t others = 0;      // UTF-8 sequences of characters it lacks ("ɠ", "Ł", "😀")
    uint64_t stray = 0;       // bytes that cannot be read as UTF-8
    uint64_t letterLine = 0;  // the first line holding a letter (from 1), 0 when none
    std::string letterText;   // that line's bytes as the file has them (a long one cut)
    uint64_t strayLine = 0;   // the first line holding a stray byte, 0 when none

    // UTF-8 with a byte order mark, or with letters and no stray byte; Windows-1252 without letters;
    // nothing when there are both letters and stray bytes: then the user is asked.
    std::optional<Encoding> decided() const;
};

// The evidence of the bytes up to the 0x1A that ends a file's data.
EncodingEvidence encodingEvidence(std::string_view bytes);
// The same of a file; no evidence when it cannot be read (its load then says why).
EncodingEvidence fileEncoding(const std::filesystem::path& file, uint64_t maxBytes = kMaxFileBytes);
// Bytes as text in an encoding. Read as UTF-8, a stray byte is the Windows-1252 character it is there.
QString decodeText(std::string_view bytes, Encoding encoding);

// --- the exchange file: import -------------------------------------------------------------------

struct LoadOptions {
    // As the user chose; empty: as the evidence decides, and in doubt UTF-8 (its stray bytes read as
    // Windows-1252), which reads right both a UTF-8 file with a stray byte and Windows-1252 text that
    // holds a pair like "Ã±".
    std::optional<Encoding> encoding;
    // Characters of a UTF-8 file the tables cannot hold (read as "?") are added here.
    QString* lost = nullptr;
    uint64_t maxBytes = kMaxFileBytes;
};

// A file is read as people write it: lines end in CR LF, LF or CR; a line shorter than 81 characters
// (its trailing blanks lost) is filled with blanks, a longer one cut; the data ends at the 0x1A mark or
// at the end of the file; blank lines are skipped; the encoding as the evidence says. A recipe's
// values come in any order, and so do a cost-sheet line's after its [30]. A memo written on several
// short lines keeps them as lines: a piece shorter than the writer's 75 characters (beyond the few
// blanks an editor strips at a cut) ends with a line break. Refused are a file that is not an exchange
// file (its name does not end in ".cvl", or its first line is not the description [00]), one too large
// or unreadable, one without any recipe, and a damaged one (control characters in a line, a line
// without tag, a value given twice, a cost-sheet value outside a line, an ingredient that is not its
// line's). Lines with a tag this format does not carry are skipped.
// Returns why the file cannot be incorporated (UTF-8, in words for the user), empty when it can.
std::string checkExchangeFile(const std::filesystem::path& file, const LoadOptions& options = {});
// The same on the file's bytes.
std::string checkExchangeBytes(std::string_view bytes, const LoadOptions& options = {});
// Checks the file and puts its lines into MD (emptied first; left empty when the file is refused), as
// readExchangeRows reads them. Returns why the file cannot be incorporated, empty when it was loaded.
// Throws ExchangeError when MD cannot be written.
std::string loadExchangeFile(const std::filesystem::path& file, dbf::WorkArea& md,
                             const LoadOptions& options = {});
std::string loadExchangeBytes(std::string_view bytes, dbf::WorkArea& md, const LoadOptions& options = {});

struct ImportedLine {
    FieldValues fields;  // ES fields but ESRECETA
    bool hasIngredient = false;
    std::string ingredientCode;  // [40], without trailing blanks
    FieldValues ingredient;      // [41]..[56]
};

struct ImportedRecipe {
    std::string code;   // [01], without trailing blanks
    std::string title;  // [02], without trailing blanks; empty when the recipe has none
    bool hasTitle = false;
    FieldValues fields;  // RE fields but RECODIGO
    std::vector<ImportedLine> lines;
};

struct ExchangeContent {
    std::string description;  // [00], without trailing blanks
    std::vector<ImportedRecipe> recipes;
    std::vector<std::string> titles;  // every [02] value, in file order (the listing)
};

// Reads MD's rows, loaded from a checked file. A memo is its lines joined; every piece but the last
// keeps its 75 characters, blanks included, and "_c_v_l_" becomes CR LF.
ExchangeContent readExchangeRows(dbf::WorkArea& md, const Tick& tick = {});

// Reads a clipboard text (Windows-1252; line breaks of any kind). Throws ExchangeError when it holds
// no recipe.
ExchangeContent readClipboardText(std::string_view text);

struct ImportOptions {
    std::string fileName;  // REFICHERO (the file's name, 12 characters at most); empty from the clipboard
    dbf::Date today;       // REFCHINCO
    // From the clipboard: REPLATO "1", REEPOCA 0, REDIFICU 1, RECALORI 1 before the text's own values.
    bool clipboardDefaults = false;
    // Asked when a recipe of the same title (whole, upper-cased) came from the same file, before or
    // earlier in this one; true imports it again. Empty: no question, every recipe is taken.
    std::function<bool(const std::string& title)> askDuplicate;
};

struct ImportResult {
    int recipes = 0;
    int lines = 0;
    int ingredients = 0;  // new ingredients
    // Codes another recipe already had, and the free codes the incorporated recipes got instead.
    std::vector<std::pair<std::string, std::string>> renamed;
    uint32_t lastRecipe = 0;  // record number of the last recipe appended; 0 when none
};

// Appends the recipes of `content` to RE with their lines (ES) and the ingredients missing from AL
// (whole code compared upper-cased; an existing ingredient is left as it is). Each recipe gets
// REINCORP 2, REFICHERO and REFCHINCO; a code that another recipe already has is replaced by a free
// one ("R01" -> "R01-2"), and its lines follow it. Nothing is written until every question has been
// answered; a failed write takes back the rows appended so far and throws ExchangeError. RE ends on the
// last recipe appended (where it was when none); ES and AL where they were. Creates no catalogue entry
// and changes no usage counter.
ImportResult importRecipes(dbf::Workspace& ws, const ExchangeContent& content, const ImportOptions& options,
                           const Tick& tick = {});

// The n-th code an incorporated recipe may get when its own is taken: "-n" in its place, cut to the
// field's width ("R01" -> "R01-2", "AR01234567" -> "AR012345-2"), n from 2; a recipe that brings no
// code gets "R-1", "R-2", ... Empty for an n that is never given.
std::string renamedCode(std::string_view code, int n, size_t width);

// The name an imported recipe keeps of its file: without folder, at most 12 characters.
std::string originName(const std::filesystem::path& file);

}  // namespace exchange
