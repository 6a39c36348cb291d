// A file as people write it, checked whole and put into the scratch lines: its encoding, its lines
// whatever their ends and lengths, and the order of its tags.
#include <QString>
#include <algorithm>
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
using namespace internal;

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

}  // namespace exchange
