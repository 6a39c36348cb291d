// A file as people write it, checked whole and put into the scratch lines: its encoding, its lines
// whatever their ends and lengths, its memos on lines of any length, and its tags in any order
// within a recipe.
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
// An editor that drops trailing blanks takes those of a memo piece whose cut fell after a word; a
// piece that falls shorter than this was written short, as a line of its own.
constexpr size_t kShortestCutPiece = kPieceWidth - 3;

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

// A line as the scratch table keeps it, not yet filled with blanks: Windows-1252, cut beyond 81
// characters. Characters of a UTF-8 line that the tables cannot hold are added to `lost`.
std::string storedLine(std::string_view raw, Encoding encoding, QString* lost) {
    if (encoding == Encoding::Windows1252) return std::string(raw.substr(0, kLineWidth));
    const QString kept = decodeText(raw, encoding).left(static_cast<qsizetype>(kLineWidth));
    if (lost) *lost = codec::unstorable(*lost + kept);  // each once, in the order met
    return codec::toAnsi(kept);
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

// The lines as the writer gives them: a memo's lines are joined as they were written and cut again
// into pieces of 75 characters, so that reading the rows never has to guess. A piece that a piece
// of its memo follows keeps its 75 characters when it has them (its blanks at the cut included); one
// that falls a few blanks short lost them to an editor and gets them back; a shorter one was written
// as a line and ends with a line break. The last piece ends the memo without its trailing blanks.
class MemoLines {
  public:
    // Takes a checked line (not filled with blanks) and hands the lines for the scratch table to `out`.
    template <typename Out>
    void add(const std::string& line, Out&& out) {
        const int tag = tagNumber(line);
        if (tag >= 0 && tag == tag_) {
            text_ += piece(pending_);
            pending_ = line.substr(4);
            return;
        }
        finish(out);
        if (tag >= 0 && isMemoTag(tag)) {
            tag_ = tag;
            pending_ = line.substr(4);
            return;
        }
        out(line);
    }
    template <typename Out>
    void finish(Out&& out) {
        if (tag_ < 0) return;
        text_ += rtrim(pending_);
        for (const std::string& line : fileLines({{tag_, text_}})) out(line);
        tag_ = -1;
        text_.clear();
        pending_.clear();
    }

  private:
    static std::string piece(const std::string& value) {
        if (value.size() >= kPieceWidth) return value.substr(0, kPieceWidth);
        std::string text = rtrim(value);
        if (text.size() >= kShortestCutPiece) {
            text.resize(kPieceWidth, ' ');
            return text;
        }
        if (text.size() < kLineBreakSign.size() ||
            text.compare(text.size() - kLineBreakSign.size(), kLineBreakSign.size(), kLineBreakSign) != 0)
            text += kLineBreakSign;
        return text;
    }

    int tag_ = -1;  // the memo being joined
    std::string text_;
    std::string pending_;  // its latest piece, not known yet to be the last
};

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

// Reads the file's text (twice when the encoding is to be told: once for the evidence) to check its
// lines and, when `md` is given, to put them into it. Why it cannot be incorporated, or empty. A
// refused file leaves `md` empty.
std::string readExchange(std::istream& in, dbf::WorkArea* md, const LoadOptions& options) {
    Encoding encoding = Encoding::Windows1252;
    bool bom = false;
    if (options.encoding) {
        encoding = *options.encoding;
        bom = encoding == Encoding::Utf8;
    } else {
        bool any = false;
        const EncodingEvidence evidence = streamEvidence(in, &any);
        if (!any) return "El archivo está vacío: no tiene ninguna receta.";
        encoding = evidence.decided().value_or(Encoding::Utf8);
        bom = evidence.byteOrderMark;
        in.clear();
        in.seekg(0);
        if (!in) return "No se puede leer el archivo.";
    }

    LineCheck check;
    MemoLines memos;
    std::string why;
    uint64_t number = 0;
    // The lines as the scratch table takes them in one go (fixed-width text), once all are checked.
    std::string lines;
    auto keep = [&](const std::string& line) {
        lines += line;
        lines.append(kLineWidth - std::min(kLineWidth, line.size()), ' ');
        lines += "\r\n";
    };
    auto take = [&](std::string_view raw) {
        ++number;
        if (!why.empty()) return;
        if (number == 1 && bom && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
        // a blank line carries nothing (an editor may add one at the end)
        if (raw.find_first_not_of(" \t") == std::string_view::npos) return;
        const std::string line = storedLine(raw, encoding, options.lost);
        std::string filled = line;
        filled.resize(kLineWidth, ' ');
        why = check.next(filled, number);
        if (why.empty() && md) memos.add(line, keep);
    };
    // enough bytes of a long line for its first 81 characters, whatever their encoding
    LineSplitter split(4 * kLineWidth + 3);
    eachChunk(in, [&](std::string_view bytes) { return split.feed(bytes, take) && why.empty(); });
    if (why.empty()) split.finish(take);
    if (why.empty() && number == 0) why = "El archivo está vacío: no tiene ninguna receta.";
    if (why.empty()) why = check.finish();
    if (md) {
        md->zap();
        if (why.empty()) {
            memos.finish(keep);
            appendLines(*md, lines);
        }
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

std::string readExchangeFile(const fs::path& file, dbf::WorkArea* md, const LoadOptions& options) {
    if (std::string why = fileProblem(file, options.maxBytes); !why.empty()) return why;
    std::ifstream in(file, std::ios::binary);
    if (!in) return "No se puede leer el archivo.";
    std::string why = readExchange(in, md, options);
    if (why.empty() && in.bad()) return "No se puede leer el archivo.";
    return why;
}

}  // namespace

void internal::eachChunk(std::istream& in, const std::function<bool(std::string_view)>& chunk) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0 || !chunk(std::string_view(buffer.data(), got))) return;
    }
}

std::string checkExchangeFile(const fs::path& file, const LoadOptions& options) {
    return readExchangeFile(file, nullptr, options);
}

std::string checkExchangeBytes(std::string_view bytes, const LoadOptions& options) {
    std::istringstream in{std::string(bytes)};
    return readExchange(in, nullptr, options);
}

std::string loadExchangeFile(const fs::path& file, dbf::WorkArea& md, const LoadOptions& options) {
    try {
        return readExchangeFile(file, &md, options);
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido preparar las líneas del archivo: " + engineText(e));
    }
}

std::string loadExchangeBytes(std::string_view bytes, dbf::WorkArea& md, const LoadOptions& options) {
    std::istringstream in{std::string(bytes)};
    try {
        return readExchange(in, &md, options);
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido preparar las líneas del archivo: " + engineText(e));
    }
}

}  // namespace exchange
