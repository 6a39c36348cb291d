// The encoding of an exchange file told by evidence: what its multi-byte UTF-8 sequences stand for, and
// the bytes that cannot be UTF-8.
#include <QString>
#include <algorithm>
#include <fstream>
#include <system_error>

#include "recipes/exchange.h"
#include "recipes/exchangeinternal.h"
#include "shell/codec.h"

namespace exchange {

namespace fs = std::filesystem;

using internal::eachChunk;
using internal::kLineWidth;

namespace {

// The well-formed UTF-8 sequence at `at`: its length, with its code point in `code`; 0 when the byte
// there begins none; -1 when the bytes end inside it.
int utf8Sequence(std::string_view bytes, size_t at, char32_t* code) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    int length;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range: no overlong form, no surrogate
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    char32_t c = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i) {
        if (at + static_cast<size_t>(i) >= bytes.size()) return -1;
        const unsigned char b = byte(static_cast<size_t>(i));
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    *code = c;
    return length;
}

// Whether Windows-1252 holds the character, beyond ASCII.
bool windows1252Letter(char32_t code) {
    if (code >= 0xA0 && code <= 0xFF) return true;
    // the characters Windows-1252 puts at 0x80..0x9F (the five bytes it leaves undefined aside)
    static const QString high = [] {
        std::string bytes;
        for (int b = 0x80; b < 0xA0; ++b) bytes += static_cast<char>(b);
        return codec::fromAnsi(bytes);
    }();
    return code > 0xFF && code <= 0xFFFF && high.contains(QChar(static_cast<char16_t>(code)));
}

// The byte order of a file that begins in UTF-16: its byte order mark, or the zero byte beside each of
// its first two characters (an exchange file begins with "[00]"; zero bytes have no place in one
// written a byte a character).
std::optional<Encoding> utf16Start(std::string_view bytes) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (b(0) == 0xFF && b(1) == 0xFE) return Encoding::Utf16Le;
    if (b(0) == 0xFE && b(1) == 0xFF) return Encoding::Utf16Be;
    if (b(0) != 0 && b(1) == 0 && b(2) != 0 && b(3) == 0) return Encoding::Utf16Le;
    if (b(0) == 0 && b(1) != 0 && b(2) == 0 && b(3) != 0) return Encoding::Utf16Be;
    return std::nullopt;
}

// The evidence gathered over chunks of a file: a sequence cut by the end of a chunk is finished with
// the next one.
class EvidenceScan {
  public:
    // False once the data has ended (0x1A).
    bool feed(std::string_view chunk) {
        if (ended_) return false;
        std::string joined;
        std::string_view bytes = chunk;
        if (!carry_.empty()) {
            joined = carry_ + std::string(chunk);
            carry_.clear();
            bytes = joined;
        }
        size_t i = 0;
        if (start_) {
            // the first four bytes tell a byte order mark and UTF-16
            if (bytes.size() < 4) {
                carry_ = std::string(bytes);
                return true;
            }
            start_ = false;
            if (const auto wide = utf16Start(bytes)) {
                e_.utf16 = wide;
                ended_ = true;
                return false;
            }
            if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
                e_.byteOrderMark = true;
                i = 3;
            }
        }
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1A) {
                endLine();
                ended_ = true;
                return false;
            }
            if (b == '\n' || b == '\r') {
                if (!(b == '\n' && afterCr_)) endLine();
                afterCr_ = b == '\r';
                ++i;
                continue;
            }
            afterCr_ = false;
            if (b < 0x80 && b != 0x1A) {  // a run of plain ASCII tells nothing
                size_t end = i + 1;
                while (end < bytes.size()) {
                    const auto c = static_cast<unsigned char>(bytes[end]);
                    if (c >= 0x80 || c == '\n' || c == '\r' || c == 0x1A) break;
                    ++end;
                }
                keep(bytes.substr(i, end - i));
                i = end;
                continue;
            }
            char32_t code = 0;
            const int length = utf8Sequence(bytes, i, &code);
            if (length < 0) {  // cut by the end of the chunk
                carry_ = std::string(bytes.substr(i));
                return true;
            }
            const size_t taken = length == 0 ? 1 : static_cast<size_t>(length);
            keep(bytes.substr(i, taken));
            if (length == 0) {
                ++e_.stray;
                if (!e_.strayLine) e_.strayLine = line_;
            } else if (length > 1) {
                if (windows1252Letter(code)) {
                    ++e_.letters;
                    if (!e_.letterLine) e_.letterLine = line_;
                } else {
                    ++e_.others;
                }
            }
            i += taken;
        }
        return true;
    }

    EncodingEvidence finish() {
        if (start_ && !carry_.empty()) {  // fewer than four bytes in all
            std::string bytes;
            bytes.swap(carry_);
            start_ = false;
            feed(bytes);
        }
        if (!ended_) {
            // what is left could not be finished: stray bytes
            for (size_t i = 0; i < carry_.size(); ++i) {
                ++e_.stray;
                if (!e_.strayLine) e_.strayLine = line_;
            }
            keep(carry_);
            endLine();
        }
        return e_;
    }

  private:
    // The current line's bytes, while it may be the one shown as the sample.
    void keep(std::string_view bytes) {
        if (e_.letterText.empty() && line_bytes_.size() < kSampleBytes)
            line_bytes_.append(bytes.substr(0, kSampleBytes - line_bytes_.size()));
    }
    void endLine() {
        if (e_.letterLine == line_ && e_.letterText.empty()) e_.letterText = line_bytes_;
        line_bytes_.clear();
        ++line_;
    }

    static constexpr size_t kSampleBytes = 4 * kLineWidth;
    EncodingEvidence e_;
    std::string carry_;
    std::string line_bytes_;
    uint64_t line_ = 1;
    bool start_ = true;
    bool afterCr_ = false;
    bool ended_ = false;
};

}  // namespace

std::optional<Encoding> EncodingEvidence::decided() const {
    if (utf16) return utf16;
    if (byteOrderMark) return Encoding::Utf8;
    if (stray == 0 && letters + others > 0) return Encoding::Utf8;
    if (letters == 0) return Encoding::Windows1252;
    return std::nullopt;
}

EncodingEvidence encodingEvidence(std::string_view bytes) {
    EvidenceScan scan;
    scan.feed(bytes);
    return scan.finish();
}

EncodingEvidence internal::streamEvidence(std::istream& in, bool* any,
                                          const std::function<void(uint64_t)>& read) {
    EvidenceScan scan;
    uint64_t done = 0;
    eachChunk(in, [&](std::string_view bytes) {
        if (any) *any = true;
        done += bytes.size();
        if (read) read(done);
        return scan.feed(bytes);
    });
    return scan.finish();
}

EncodingEvidence fileEncoding(const fs::path& file, const ReadProgress& progress) {
    std::error_code ec;
    const uint64_t size = fs::file_size(file, ec);
    if (ec) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return internal::streamEvidence(
        in, nullptr,
        progress ? [&](uint64_t done) { progress(done, size); } : std::function<void(uint64_t)>());
}

QString decodeText(std::string_view bytes, Encoding encoding) {
    if (encoding == Encoding::Windows1252) return codec::fromAnsi(bytes);
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        QString out;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[i + (encoding == Encoding::Utf16Le ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(bytes[i + (encoding == Encoding::Utf16Le ? 1 : 0)]);
            out += QChar(static_cast<char16_t>(hi << 8 | lo));
        }
        return out;
    }
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (size_t i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = utf8Sequence(bytes, i, &code);
        if (length <= 0) {
            out += codec::fromAnsi(bytes.substr(i, 1));
            ++i;
            continue;
        }
        if (code > 0xFFFF) {
            out += QChar(QChar::highSurrogate(code));
            out += QChar(QChar::lowSurrogate(code));
        } else {
            out += QChar(static_cast<char16_t>(code));
        }
        i += static_cast<size_t>(length);
    }
    return out;
}

// --- UTF-16 read in chunks ----------------------------------------------------------------------

std::string internal::Utf16Reader::convert(std::string_view chunk) {
    std::string out;
    out.reserve(chunk.size() * 3 / 2);
    size_t i = 0;
    if (odd_) {
        if (chunk.empty()) return out;
        unit(out, pair(*odd_, chunk[0]));
        odd_.reset();
        i = 1;
    }
    for (; i + 1 < chunk.size(); i += 2) unit(out, pair(chunk[i], chunk[i + 1]));
    if (i < chunk.size()) odd_ = chunk[i];
    return out;
}

std::string internal::Utf16Reader::finish() {
    std::string out;
    if (high_) put(out, 0xFFFD);
    if (odd_) put(out, 0xFFFD);
    high_ = 0;
    odd_.reset();
    return out;
}

char16_t internal::Utf16Reader::pair(char a, char b) const {
    const auto x = static_cast<unsigned char>(a), y = static_cast<unsigned char>(b);
    return static_cast<char16_t>(little_ ? (y << 8 | x) : (x << 8 | y));
}

void internal::Utf16Reader::unit(std::string& out, char16_t u) {
    if (high_) {
        const char16_t high = high_;
        high_ = 0;
        if (u >= 0xDC00 && u <= 0xDFFF) {
            put(out, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (u - 0xDC00));
            return;
        }
        put(out, 0xFFFD);
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
        high_ = u;
        return;
    }
    put(out, u >= 0xDC00 && u <= 0xDFFF ? char32_t{0xFFFD} : char32_t{u});
}

void internal::Utf16Reader::put(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string storedText(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // runs without a pair of surrogates in one go
        qsizetype end = i;
        while (end < n && !(text[end].isHighSurrogate() && end + 1 < n && text[end + 1].isLowSurrogate()))
            ++end;
        if (end > i) out += codec::toAnsi(QStringView(text).mid(i, end - i).toString());
        if (end < n) {
            out += '?';
            end += 2;
        }
        i = end;
    }
    return out;
}

}  // namespace exchange
