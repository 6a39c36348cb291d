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
            if (bytes.size() < 3 && !bytes.empty() &&
                std::string_view("\xEF\xBB\xBF").substr(0, bytes.size()) == bytes) {
                carry_ = std::string(bytes);
                return true;
            }
            start_ = false;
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
    if (byteOrderMark) return Encoding::Utf8;
    if (letters == 0) return Encoding::Windows1252;
    if (stray == 0) return Encoding::Utf8;
    return std::nullopt;
}

EncodingEvidence encodingEvidence(std::string_view bytes) {
    EvidenceScan scan;
    scan.feed(bytes);
    return scan.finish();
}

EncodingEvidence internal::streamEvidence(std::istream& in, bool* any) {
    EvidenceScan scan;
    eachChunk(in, [&](std::string_view bytes) {
        if (any) *any = true;
        return scan.feed(bytes);
    });
    return scan.finish();
}

EncodingEvidence fileEncoding(const fs::path& file, uint64_t maxBytes) {
    std::error_code ec;
    const uint64_t size = fs::file_size(file, ec);
    if (ec || size > maxBytes) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return internal::streamEvidence(in);
}

QString decodeText(std::string_view bytes, Encoding encoding) {
    if (encoding == Encoding::Windows1252) return codec::fromAnsi(bytes);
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

}  // namespace exchange
