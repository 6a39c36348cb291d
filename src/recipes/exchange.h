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

// --- the exchange file: its encoding -----------------------------------------------------------

enum class Encoding { Windows1252, Utf8, Utf16Le, Utf16Be };

// What a file's bytes say of the encoding they were written in. A file of two-byte units (UTF-16) says
// so by its byte order mark or by the zero bytes of its first characters. Otherwise valid UTF-8 with
// characters of more than one byte and no stray byte is UTF-8, whatever its letters ("Łosoś" as much
// as "Ñoquis"): Windows-1252 text forms such sequences only by chance, and one accented letter followed
// by a plain one breaks the chance. Characters that Windows-1252 also holds, read as UTF-8 (accented
// letters, "¿", "€"), are the evidence that a file with stray bytes may still be UTF-8.
struct EncodingEvidence {
    bool byteOrderMark = false;
    std::optional<Encoding> utf16;  // the byte order of a UTF-16 file
    uint64_t letters = 0;           // UTF-8 sequences of characters Windows-1252 holds
    uint64_t others = 0;            // UTF-8 sequences of characters it lacks ("ɠ", "Ł", "😀")
    uint64_t stray = 0;             // bytes that cannot be read as UTF-8
    uint64_t letterLine = 0;        // the first line holding a letter (from 1), 0 when none
    std::string letterText;         // that line's bytes as the file has them (a long one cut)
    uint64_t strayLine = 0;         // the first line holding a stray byte, 0 when none

    // UTF-16 as its bytes say; UTF-8 with a byte order mark, or with multi-byte characters and no
    // stray byte; Windows-1252 without letters; nothing when there are both letters and stray bytes:
    // then the user is asked.
    std::optional<Encoding> decided() const;
};

// Bytes read of a file's size, now and then.
using ReadProgress = std::function<void(uint64_t done, uint64_t total)>;

// The evidence of the bytes up to the 0x1A that ends a file's data.
EncodingEvidence encodingEvidence(std::string_view bytes);
// The same of a file; no evidence when it cannot be read (its load then says why).
EncodingEvidence fileEncoding(const std::filesystem::path& file, const ReadProgress& progress = {});
// Bytes as text in an encoding. Read as UTF-8, a stray byte is the Windows-1252 character it is there.
QString decodeText(std::string_view bytes, Encoding encoding);
// Text as the tables store it: each character Windows-1252 lacks is one "?", also one written in
// UTF-16 as two units.
std::string storedText(const QString& text);

// --- the exchange file: its limits ---------------------------------------------------------------

// The longest text a memo of an incorporated recipe may have (as stored): the recipe editors show
// their memos whole as they open, and a longer one would hold the interface up.
inline constexpr size_t kMaxMemoBytes = 128 * 1024;
// The most cost-sheet lines an incorporated recipe may have, for the same reason (the editor copies
// them into its scratch lines and lists them as it opens).
inline constexpr size_t kMaxRecipeLines = 10000;
// The memory a load and an import take, about, for every byte of the file: its recipes are read
// whole before the first is stored (so that a damaged file stores nothing). A file whose load would
// need more than the system has free is refused before it is read, and one whose values take more
// room read than written (tiny values on short lines) once they are counted.
inline constexpr uint64_t kMemoryPerFileByte = 2;

// A value longer than its field, which the tables keep cut. Said before anything is stored.
struct CutValue {
    uint64_t line = 0;  // of the file, from 1
    int tag = 0;
    std::string field;
    std::string code, title;  // of its recipe (Windows-1252, without trailing blanks)
    uint64_t length = 0;      // characters of the value
    size_t width = 0;         // of the field
};
// "línea 12, receta R01 «Tortilla»: [02] de 77 caracteres en RETITULO, que guarda 60" (UTF-8).
std::string cutValueText(const CutValue& cut);

// A recipe as a message names it (UTF-8): its code and, when it has one, its title.
std::string shownRecipe(std::string_view code, std::string_view title);

// --- the exchange file: import -------------------------------------------------------------------

struct LoadOptions {
    // As the user chose; empty: as the evidence decides, and in doubt as `choose` answers or, without
    // it, UTF-8 (its stray bytes read as Windows-1252), which reads right both a UTF-8 file with a stray
    // byte and Windows-1252 text that holds a pair like "Ã±".
    std::optional<Encoding> encoding;
    // Asked for the encoding when the evidence leaves a doubt (and no encoding was given).
    std::function<Encoding(const EncodingEvidence&)> choose;
    // Characters of a UTF-8 or UTF-16 file the tables cannot hold (read as "?") are added here.
    QString* lost = nullptr;
    // Values longer than their fields are added here.
    std::vector<CutValue>* cuts = nullptr;
    // Told the bytes read of all the readings of the file (one for its evidence, one to load it).
    ReadProgress progress;
    // The memory the load may take; 0: what the system has free now.
    uint64_t memoryBytes = 0;
};

// A file is read as people write it: lines end in CR LF, LF or CR; the data ends at the 0x1A mark or
// at the end of the file; blank lines are skipped; the encoding as the evidence says. A recipe's
// values come in any order, and so do a cost-sheet line's after its [30]. A memo on several lines is
// the pieces of 75 characters our own export cuts it into, joined as they were cut, when its lines
// stand as that export writes them (81 characters each, nothing after the 75th of the value, the
// pieces but the last filled to their 75th character or at most three blanks short of it, the blanks
// at the cut; in a longer memo one may stop shorter while more are filled to the 75th); otherwise each
// line is a line of the memo, kept whole, however long. A value longer than its field is kept as far
// as the field holds and named (`cuts`) before anything is stored.
// Refused, with the line and the recipe where they are: a file that is not an exchange file (its name
// does not end in ".cvl", or its first line is not the description [00]), one unreadable, one without
// any recipe, a damaged one (control characters in a line, a line without tag, a value given twice, a
// cost-sheet value outside a line, an ingredient that is not its line's), a number that does not fit
// its field, a memo longer than kMaxMemoBytes, a recipe of more than kMaxRecipeLines cost-sheet lines,
// and a file whose load would need more memory than there is free (kMemoryPerFileByte). Lines with a
// tag this format does not carry are skipped.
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
// keeps its 75 characters, blanks included, and "_c_v_l_" becomes CR LF. A value longer than a line
// holds (an image path) is on consecutive rows of its tag, likewise joined.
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
// A code with what renamedCode added taken away, again and again ("R01-2-3" -> "R01"). `cut` tells
// that the first renamed code filled its field, so that the code it came from may go on beyond the root.
struct CodeOrigin {
    std::string root;
    bool cut = false;
};
CodeOrigin codeOrigin(std::string_view code, size_t width);

// The name an imported recipe keeps of its file: without folder, at most 12 characters.
std::string originName(const std::filesystem::path& file);

}  // namespace exchange
