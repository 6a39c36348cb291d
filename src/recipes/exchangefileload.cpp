// A file as people write it, checked whole and put into the scratch lines: its encoding, its lines
// whatever their ends and lengths, its memos on lines of any length, its tags in any order within a
// recipe, and the limits of what the program takes in (memos the editors show at once, the memory a
// load takes).
#include <QSet>
#include <QString>
#include <algorithm>
#include <bitset>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "dbf/error.h"
#include "dbf/value.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "recipes/exchangeinternal.h"
#include "shell/codec.h"

namespace exchange {

namespace fs = std::filesystem;
using catalogue::rtrim;
using namespace internal;

namespace {

constexpr std::string_view kDamaged = "El archivo está dañado: ";
constexpr std::string_view kNotExchange =
    "No es un archivo de recetas: un archivo de recetas empieza por la línea [00] de su descripción.";
// The value of a line: its 81 characters but the tag.
constexpr size_t kValueWidth = kLineWidth - 4;
// Blanks a piece of our export may end in where its cut fell: after a word, a full stop followed by
// two, an indent. A line that stops shorter was written as a line, unless most lines of its memo are
// filled to the last character (a longer run of blanks fell at one of the cuts).
constexpr size_t kBlanksAtACut = 3;
// What a line may hold in memory: the longest memo in UTF-8's widest characters. A longer line is
// counted, not kept: it goes past every limit.
constexpr size_t kKeptLineBytes = 4 * (kMaxMemoBytes + kLineWidth);
// What a value costs in memory once read, besides its text (its field's name and the value's holder).
constexpr uint64_t kValueCost = 96;

// The lines of a file as people write them: CR LF, LF or CR ends, the data ending at the first 0x1A
// or at the end of the file, a last line with or without its end. A line is kept as far as `keep`
// bytes; its whole length is counted in bytes and in UTF-8 characters.
class LineSplitter {
  public:
    struct Line {
        std::string_view kept;
        uint64_t bytes = 0;
        uint64_t utf8Chars = 0;  // bytes that do not continue a UTF-8 character
    };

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
            if (stop > i) {
                any_ = true;
                const std::string_view part = bytes.substr(i, stop - i);
                bytes_ += part.size();
                for (const char c : part) utf8Chars_ += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                if (pending_.size() < keep_) pending_.append(part.substr(0, keep_ - pending_.size()));
            }
            if (stop == bytes.size()) break;
            if (bytes[stop] == '\x1A') return false;
            line(Line{pending_, bytes_, utf8Chars_});
            clear();
            afterCr_ = bytes[stop] == '\r';
            i = stop + 1;
        }
        return true;
    }
    // The last line, when it had no line end.
    template <typename F>
    void finish(F&& line) {
        if (any_) line(Line{pending_, bytes_, utf8Chars_});
        clear();
    }

  private:
    void clear() {
        pending_.clear();
        any_ = false;
        bytes_ = utf8Chars_ = 0;
    }

    size_t keep_;
    std::string pending_;
    bool any_ = false;  // the pending line has characters
    bool afterCr_ = false;
    uint64_t bytes_ = 0, utf8Chars_ = 0;
};

// The memory the system can give the program now, without swapping.
uint64_t freeMemory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    std::string unit;
    while (in >> key >> kb) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return kb * 1024;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : UINT64_MAX;
}

std::string memoryText(uint64_t size, uint64_t needed, uint64_t memory) {
    return "El archivo ocupa " + sizeText(size) + " y prepararlo para incorporar sus recetas necesita unos " +
           sizeText(needed) + " de memoria; el equipo solo tiene " + sizeText(memory) +
           " libres. Cierre otros programas o divida el archivo en otros más pequeños.";
}

// The lines in turn: why a line cannot be where it is, or empty. A recipe's values come in any order,
// each once (a memo on consecutive lines); a cost-sheet line's values follow its [30] in any order,
// each once, up to the first tag outside 30..59; the ingredient a line brings ([40]) must be the one
// the line names ([32]), or it would belong to no line. A line without a tag of the format is skipped
// (an older or newer file may carry more); only damage and files of another kind are refused.
class LineCheck {
  public:
    std::string next(std::string_view line, uint64_t number) {
        ++lines_;
        number_ = number;
        const int tag = tagNumber(line);
        if (lines_ == 1 && tag != 0) return std::string(kNotExchange);
        for (const char ch : line) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 0x20 && c != '\t')
                return damaged(" tiene caracteres que no pueden estar en un archivo de recetas.");
        }
        if (lines_ == 1) return {};
        if (tag < 0) return damaged(" no empieza por una etiqueta [NN].");
        const bool inCostRange = tag >= 30 && tag <= 59;
        if (!inCostRange) {
            if (std::string why = endCostLine(); !why.empty()) return why;
        }
        if (tag == 0 || !findTag(tag)) {  // a tag this format does not carry: skipped, and it ends a memo
            prev_ = tag;
            return {};
        }
        if (tag == 1) {
            recipes_ = true;
            recipe_ = rtrim(line.substr(4));
            seen_.reset();
            prev_ = 1;
            return {};
        }
        if (!recipes_)
            return damaged(tagged(tag) +
                           " no pertenece a ninguna receta: falta la línea [01] que la empieza.");
        const bool nextPiece = tag == prev_ && isMemoTag(tag);
        prev_ = tag;
        if (nextPiece) return {};
        if (!inCostRange) {
            if (seen_[static_cast<size_t>(tag)])
                return damaged(tagged(tag) + " repite un valor que la receta " + shownCode(recipe_) +
                               " ya tiene.");
            seen_[static_cast<size_t>(tag)] = true;
            return {};
        }
        if (tag == 30) {
            if (std::string why = endCostLine(); !why.empty()) return why;
            inLine_ = true;
            return {};
        }
        if (!inLine_)
            return damaged(
                tagged(tag) +
                " no pertenece a ninguna línea de escandallo: falta la línea [30] que la empieza.");
        if (lineSeen_[static_cast<size_t>(tag)])
            return damaged(tagged(tag) + " repite un valor de su línea de escandallo.");
        lineSeen_[static_cast<size_t>(tag)] = true;
        if (tag == 32) lineIngredient_ = rtrim(line.substr(4));
        if (tag == 40) {
            ingredient_ = rtrim(line.substr(4));
            ingredientAt_ = number;
        }
        if (tag > 40 && !ingredientValuesAt_) ingredientValuesAt_ = number;
        return {};
    }

    // At the end of the lines.
    std::string finish() {
        if (std::string why = endCostLine(); !why.empty()) return why;
        if (lines_ == 0) return std::string(kNotExchange);
        if (!recipes_) return "El archivo no tiene ninguna receta: solo trae su descripción.";
        return {};
    }

  private:
    std::string endCostLine() {
        if (!inLine_) return {};
        inLine_ = false;
        const bool hasIngredient = lineSeen_[40];
        std::string why;
        if (!hasIngredient && ingredientValuesAt_)
            why = damagedAt(ingredientValuesAt_,
                            " trae datos de un ingrediente sin su código: falta la línea [40].");
        else if (hasIngredient && !sameIngredient(lineIngredient_, ingredient_))
            why = damagedAt(ingredientAt_,
                            " ([40] " + shownCode(ingredient_) +
                                ") trae un ingrediente que no es el de su línea de escandallo ([32] " +
                                shownCode(lineIngredient_) + "), en la receta " + shownCode(recipe_) + ".");
        lineSeen_.reset();
        lineIngredient_.clear();
        ingredient_.clear();
        ingredientAt_ = ingredientValuesAt_ = 0;
        return why;
    }
    std::string damaged(const std::string& what) const { return damagedAt(number_, what); }
    static std::string damagedAt(uint64_t number, const std::string& what) {
        return std::string(kDamaged) + "la línea " + std::to_string(number) + what;
    }
    static std::string tagged(int tag) { return " (" + tagText(tag) + ")"; }

    uint64_t lines_ = 0;   // lines checked
    uint64_t number_ = 0;  // the current line's number in the file
    bool recipes_ = false;
    std::string recipe_;  // the current recipe's code
    std::bitset<100> seen_;
    int prev_ = -1;
    bool inLine_ = false;  // within a cost-sheet line
    std::bitset<100> lineSeen_;
    std::string lineIngredient_, ingredient_;
    uint64_t ingredientAt_ = 0, ingredientValuesAt_ = 0;
};

// One memo's lines, then the text they stand for. Our own export cuts a memo into pieces of 75
// characters and writes each on a line of 81 (the pieces' blanks at a cut look like the padding); a
// person writes a line of the memo on each line, padded or not, up to 77 characters or beyond. The
// lines are the export's pieces, joined as they were cut, when all of them stand as it writes them
// (81 characters, nothing after the 75th of the value) and the lines but the last are filled to their
// 75th character or a few blanks short of it; in a longer memo, a line that stops shorter than that
// is allowed while more of them are filled to the 75th. Otherwise each line is kept whole, as a line
// of its own.
class MemoJoin {
  public:
    bool open() const { return tag_ >= 0; }
    int tag() const { return tag_; }
    uint64_t firstLine() const { return first_; }

    void start(int tag, uint64_t line) {
        tag_ = tag;
        first_ = line;
        lines_.clear();
        fileChars_ = 0;
        over_ = false;
    }
    // A line of the memo: its value (Windows-1252, as far as it was kept), the characters of the whole
    // value, and of the whole line.
    void add(std::string_view value, uint64_t valueChars, uint64_t lineChars) {
        std::string text = rtrim(value);
        const bool whole = valueChars == value.size();
        fileChars_ += whole ? text.size() : valueChars;
        // The stored text keeps at least two of every seven characters read (a line-break sign of seven
        // becomes CR LF): beyond four times the limit the memo cannot fit, and is only counted.
        if (over_ || !whole || fileChars_ > 4 * kMaxMemoBytes) {
            over_ = true;
            lines_.clear();
            return;
        }
        const bool asWritten = lineChars == kLineWidth && text.size() <= kPieceWidth;
        lines_.push_back({std::move(text), asWritten});
    }
    // The text with its line breaks as the line-break sign; nothing when it is longer than a memo may be
    // (`stored` then holds the characters the file gave it).
    std::optional<std::string> text(uint64_t* stored) {
        std::optional<std::string> out;
        if (!over_) out = joined();
        *stored = out ? out->size() - countSigns(*out) * (kLineBreakSign.size() - 2) : fileChars_;
        if (*stored > kMaxMemoBytes) out.reset();
        tag_ = -1;
        lines_.clear();
        return out;
    }

  private:
    struct Line {
        std::string text;  // without trailing blanks
        bool asWritten;
    };

    std::string joined() const {
        bool pieces = true;
        size_t full = 0, shorter = 0;  // lines but the last filled to the 75th character, or stopping short
        for (size_t i = 0; i < lines_.size() && pieces; ++i) {
            pieces = lines_[i].asWritten;
            if (i + 1 == lines_.size()) break;
            full += lines_[i].text.size() == kPieceWidth;
            shorter += lines_[i].text.size() + kBlanksAtACut < kPieceWidth;
        }
        pieces = pieces && (shorter == 0 || shorter < full);
        std::string out;
        for (size_t i = 0; i < lines_.size(); ++i) {
            const std::string& t = lines_[i].text;
            out += t;
            // a last piece of blanks alone (the memo's own trailing blanks) stays a piece
            if (pieces && i > 0 && i + 1 == lines_.size() && t.empty()) out += ' ';
            if (i + 1 == lines_.size()) break;
            if (pieces) {
                out.append(kPieceWidth - t.size(), ' ');
            } else if (t.size() < kLineBreakSign.size() ||
                       t.compare(t.size() - kLineBreakSign.size(), kLineBreakSign.size(), kLineBreakSign) !=
                           0) {
                out += kLineBreakSign;  // a line that ends with the sign already gets no second break
            }
        }
        return out;
    }
    static size_t countSigns(std::string_view text) {
        size_t n = 0;
        for (size_t at = 0; (at = text.find(kLineBreakSign, at)) != std::string_view::npos;
             at += kLineBreakSign.size())
            ++n;
        return n;
    }

    int tag_ = -1;
    uint64_t first_ = 0;
    std::vector<Line> lines_;
    uint64_t fileChars_ = 0;
    bool over_ = false;
};

// The lines of a file in turn, as the scratch table takes them: checked (LineCheck), memos joined
// (MemoJoin), values longer than their fields noted and cut, numbers that their fields cannot hold and
// memos and cost sheets beyond the limits refused with their recipe, and the memory the recipes will
// take counted. The lines for the scratch table go to `out` (none when only checking).
class FileReader {
  public:
    FileReader(const LoadOptions& options, std::ostream* out) : options_(options), out_(out) {}

    // A line (Windows-1252, as far as it was kept), the characters of the whole line, its number.
    // False once the file is refused.
    bool line(std::string_view text, uint64_t chars, uint64_t number) {
        if (!why_.empty()) return false;
        if (std::string why = check_.next(text, number); !why.empty()) return refuse(why);
        const int tag = tagNumber(text);
        const std::string_view value = tag >= 0 ? text.substr(4) : std::string_view();
        const uint64_t valueChars = tag >= 0 ? chars - 4 : chars;
        if (memo_.open() && tag == memo_.tag()) {
            memo_.add(value, valueChars, chars);
            return true;
        }
        endMemo();
        if (tag >= 0 && isMemoTag(tag)) {
            memo_.start(tag, number);
            memo_.add(value, valueChars, chars);
            return true;
        }
        if (tag == 1) {
            endRecipe();
            inRecipe_ = true;
            code_ = rtrim(value.substr(0, kValueWidth));
            title_.clear();
            costLines_ = 0;
        }
        if (tag == 2) title_ = storedAs(value, fieldOf(*findTag(2)).width);
        if (tag == 30 && ++costLines_ == kMaxRecipeLines + 1)
            pend("trae más de " + countText(kMaxRecipeLines) +
                 " líneas de escandallo (la que pasa de ellas empieza en la línea " + std::to_string(number) +
                 "); una receta puede tener " + countText(kMaxRecipeLines) + " como mucho.");
        const TagField* t = tag > 0 ? findTag(tag) : nullptr;
        std::string_view kept = value.substr(0, std::min(value.size(), kValueWidth));
        if (t && t->form == Form::Number) {
            const double v = readNumber(value);
            if (!fitsField(*t, v)) {
                std::string shown = rtrim(value.substr(0, 20));
                shown.erase(0, shown.find_first_not_of(' '));
                const dbf::FieldDef& f = fieldOf(*t);
                pend("trae en la línea " + std::to_string(number) + " el valor " +
                     codec::fromAnsi(shown).toStdString() + ", que no cabe en el campo " + f.name + " (" +
                     std::to_string(f.width) + " posiciones).");
            }
        } else if (t && t->form == Form::Text && tag != 30) {
            // [30] names the recipe again; its own code is taken instead
            const size_t width = fieldOf(*t).width;
            const bool whole = valueChars == value.size();
            const uint64_t length = whole ? rtrim(value).size() : valueChars;
            if (length > width) cuts_.push_back({number, tag, fieldOf(*t).name, {}, {}, length, width});
            kept = value.substr(0, std::min(value.size(), width));
        }
        if (t) memory_ += kValueCost + std::min<uint64_t>(kept.size(), kValueWidth);
        if (out_) emit(tag, tag >= 0 ? kept : text.substr(0, std::min(text.size(), kLineWidth)));
        return true;
    }

    std::string finish() {
        if (!why_.empty()) return why_;
        endMemo();
        endRecipe();
        if (!why_.empty()) return why_;
        if (std::string why = check_.finish(); !why.empty()) refuse(why);
        return why_;
    }
    // The memory the recipes read will take, besides the program's own.
    uint64_t memory() const { return memory_; }

  private:
    bool refuse(const std::string& why) {
        if (!pending_.empty())  // an earlier line of this recipe went past a limit: that one is said
            why_ = "La receta " + shownRecipe(code_, title_) + " " + pending_;
        else
            why_ = why;
        return false;
    }
    // A value past a limit: said with its recipe once the recipe's title is known.
    void pend(const std::string& what) {
        if (pending_.empty()) pending_ = what;
    }
    void endRecipe() {
        if (!inRecipe_) return;
        if (!pending_.empty()) {
            refuse({});
            return;
        }
        for (CutValue& c : cuts_) {
            c.code = code_;
            c.title = title_;
            if (options_.cuts) options_.cuts->push_back(std::move(c));
        }
        cuts_.clear();
    }
    void endMemo() {
        if (!memo_.open()) return;
        const int tag = memo_.tag();
        const uint64_t first = memo_.firstLine();
        uint64_t stored = 0;
        const std::optional<std::string> text = memo_.text(&stored);
        if (!text) {
            pend("trae desde la línea " + std::to_string(first) + " un texto " + tagText(tag) + " de " +
                 countText(stored) + " caracteres; un texto de una receta puede tener " +
                 countText(kMaxMemoBytes) + " como mucho.");
            return;
        }
        memory_ += kValueCost + text->size();
        if (out_)
            for (const std::string& line : fileLines({{tag, *text}})) row(line);
    }
    // A value for the scratch lines: on rows of a line's width, consecutive when it needs more (an
    // image path is longer than a line holds).
    void emit(int tag, std::string_view value) {
        if (tag < 0 || value.size() <= kValueWidth) {
            row(tag >= 0 ? tagText(tag) + std::string(value) : std::string(value));
            return;
        }
        for (size_t at = 0; at < value.size(); at += kValueWidth)
            row(tagText(tag) + std::string(value.substr(at, kValueWidth)));
    }
    void row(const std::string& line) {
        static const std::string blanks(kLineWidth, ' ');
        out_->write(line.data(), static_cast<std::streamsize>(line.size()));
        if (line.size() < kLineWidth)
            out_->write(blanks.data(), static_cast<std::streamsize>(kLineWidth - line.size()));
        out_->write("\r\n", 2);
    }

    const LoadOptions& options_;
    std::ostream* out_;
    LineCheck check_;
    MemoJoin memo_;
    std::string why_;
    bool inRecipe_ = false;
    std::string code_, title_;  // of the recipe being read
    size_t costLines_ = 0;
    std::string pending_;         // why its recipe is refused, without the recipe
    std::vector<CutValue> cuts_;  // its values longer than their fields
    uint64_t memory_ = 0;
};

// Puts fixed-width lines into MD from a text file beside it, removed again.
class ScratchLines {
  public:
    explicit ScratchLines(dbf::WorkArea& md) : md_(md) {
        file_ = md.path();
        file_.replace_filename(file_.stem().string() + "-" + std::to_string(::getpid()) + ".lin");
        out_.open(file_, std::ios::binary | std::ios::trunc);
        if (!out_) throw dbf::Error(dbf::ErrorCode::Io, "no se ha podido escribir " + file_.string());
    }
    ~ScratchLines() {
        out_.close();
        std::error_code ec;
        fs::remove(file_, ec);
    }
    std::ostream& out() { return out_; }
    void append() {
        if (!out_.flush()) throw dbf::Error(dbf::ErrorCode::Io, "no se ha podido escribir " + file_.string());
        out_.close();
        md_.appendSdf(file_);
        md_.commit();
    }

  private:
    dbf::WorkArea& md_;
    fs::path file_;
    std::ofstream out_;
};

// Reads the file's text (twice when the encoding is to be told: once for the evidence) to check its
// lines and, when `md` is given, to put them into it. Why it cannot be incorporated, or empty. A
// refused file leaves `md` empty.
std::string readExchange(std::istream& in, uint64_t size, dbf::WorkArea* md, const LoadOptions& options) {
    if (md) md->zap();
    const uint64_t memory = options.memoryBytes ? options.memoryBytes : freeMemory();
    if (size > memory / kMemoryPerFileByte) return memoryText(size, size * kMemoryPerFileByte, memory);

    Encoding encoding = Encoding::Windows1252;
    uint64_t passes = 1, pass = 0;
    auto reading = [&](uint64_t done) {
        if (options.progress) options.progress(pass * size + done, passes * size);
    };
    if (options.encoding) {
        encoding = *options.encoding;
    } else {
        passes = 2;
        bool any = false;
        const EncodingEvidence evidence = streamEvidence(in, &any, reading);
        if (!any) return "El archivo está vacío: no tiene ninguna receta.";
        std::optional<Encoding> decided = evidence.decided();
        if (!decided && options.choose) decided = options.choose(evidence);
        encoding = decided.value_or(Encoding::Utf8);
        pass = 1;
        in.clear();
        in.seekg(0);
        if (!in) return "No se puede leer el archivo.";
    }
    const bool wide = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
    // what follows is read as UTF-8, a UTF-16 file once converted (its byte order mark with it)
    const bool utf8 = encoding != Encoding::Windows1252;
    const bool bom = utf8;

    std::optional<ScratchLines> scratch;
    if (md) scratch.emplace(*md);
    FileReader reader(options, scratch ? &scratch->out() : nullptr);
    QSet<char32_t> lostSeen;  // what `lost` holds already
    std::string why;
    uint64_t number = 0;
    auto take = [&](const LineSplitter::Line& raw) {
        ++number;
        if (!why.empty()) return;
        std::string_view kept = raw.kept;
        uint64_t bytes = raw.bytes, chars = utf8 ? raw.utf8Chars : raw.bytes;
        if (number == 1 && bom && kept.substr(0, 3) == "\xEF\xBB\xBF") {
            kept.remove_prefix(3);
            bytes -= 3;
            chars -= 1;
        }
        // a blank line carries nothing (an editor may add one at the end)
        if (kept.find_first_not_of(" \t") == std::string_view::npos && bytes == kept.size()) return;
        std::string line;
        if (utf8) {
            const QString text = decodeText(kept, Encoding::Utf8);
            if (options.lost)
                for (const char32_t c : codec::unstorable(text).toUcs4())
                    if (!lostSeen.contains(c)) {
                        lostSeen.insert(c);
                        *options.lost += QString::fromUcs4(&c, 1);
                    }
            line = storedText(text);
            if (bytes == kept.size()) chars = line.size();
        } else {
            line = std::string(kept);
        }
        if (!reader.line(line, chars, number)) why = reader.finish();
    };
    LineSplitter split(kKeptLineBytes);
    std::optional<Utf16Reader> utf16;
    if (wide) utf16.emplace(encoding == Encoding::Utf16Le);
    bool ended = false;
    uint64_t done = 0;
    eachChunk(in, [&](std::string_view bytes) {
        done += bytes.size();
        reading(done);
        if (utf16) {
            const std::string converted = utf16->convert(bytes);
            ended = !split.feed(converted, take);
        } else {
            ended = !split.feed(bytes, take);
        }
        return !ended && why.empty();
    });
    if (utf16 && !ended && why.empty()) ended = !split.feed(utf16->finish(), take);
    if (why.empty()) split.finish(take);
    if (why.empty() && number == 0) why = "El archivo está vacío: no tiene ninguna receta.";
    if (why.empty()) why = reader.finish();
    if (why.empty() && reader.memory() > memory) why = memoryText(size, reader.memory(), memory);
    if (why.empty() && scratch) scratch->append();
    return why;
}

std::string fileProblem(const fs::path& file, uint64_t* size) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".cvl") return "No es un archivo de recetas: su nombre no termina en .cvl.";
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) return "No se encuentra el archivo.";
    if (!fs::is_regular_file(status)) return "No es un archivo de recetas.";
    *size = fs::file_size(file, ec);
    if (ec) return "No se puede leer el archivo.";
    return {};
}

std::string readExchangeFile(const fs::path& file, dbf::WorkArea* md, const LoadOptions& options) {
    uint64_t size = 0;
    if (std::string why = fileProblem(file, &size); !why.empty()) return why;
    std::ifstream in(file, std::ios::binary);
    if (!in) return "No se puede leer el archivo.";
    std::string why = readExchange(in, size, md, options);
    if (why.empty() && in.bad()) return "No se puede leer el archivo.";
    return why;
}

std::string readExchangeBytes(std::string_view bytes, dbf::WorkArea* md, const LoadOptions& options) {
    std::istringstream in{std::string(bytes)};
    return readExchange(in, bytes.size(), md, options);
}

// The load's own failures to write the scratch lines, said as the import's.
template <typename F>
std::string loading(F&& load) {
    try {
        return load();
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido preparar las líneas del archivo: " + engineText(e));
    }
}

}  // namespace

// Sizes as a message gives them: "900 bytes", "256 KB", "52,3 MB".
std::string internal::countText(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string internal::sizeText(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    std::string text = dbf::formatNumber(value, 12, value < 10 && unit > 0 ? 1 : 0);
    text.erase(0, text.find_first_not_of(' '));
    std::replace(text.begin(), text.end(), '.', ',');
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ",0") == 0) text.resize(text.size() - 2);
    return text + " " + units[unit];
}

void internal::eachChunk(std::istream& in, const std::function<bool(std::string_view)>& chunk) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0 || !chunk(std::string_view(buffer.data(), got))) return;
    }
}

std::string shownRecipe(std::string_view code, std::string_view title) {
    std::string text = shownCode(code);
    const std::string t = rtrim(title);
    if (!t.empty()) text += " «" + codec::fromAnsi(t).toStdString() + "»";
    return text;
}

std::string cutValueText(const CutValue& cut) {
    return "línea " + std::to_string(cut.line) + ", receta " + shownRecipe(cut.code, cut.title) + ": " +
           tagText(cut.tag) + " de " + std::to_string(cut.length) + " caracteres en " + cut.field +
           ", que guarda " + std::to_string(cut.width);
}

std::string checkExchangeFile(const fs::path& file, const LoadOptions& options) {
    return readExchangeFile(file, nullptr, options);
}

std::string checkExchangeBytes(std::string_view bytes, const LoadOptions& options) {
    return readExchangeBytes(bytes, nullptr, options);
}

std::string loadExchangeFile(const fs::path& file, dbf::WorkArea& md, const LoadOptions& options) {
    return loading([&] { return readExchangeFile(file, &md, options); });
}

std::string loadExchangeBytes(std::string_view bytes, dbf::WorkArea& md, const LoadOptions& options) {
    return loading([&] { return readExchangeBytes(bytes, &md, options); });
}

}  // namespace exchange
