/*
 * Converts between single-byte table text and QString: bytes 0x80..0x9F go through the 32-entry
 * table, every other byte keeps its value as the character code, and encoding searches that table
 * in reverse.
 */
#include "shell/codec.h"

#include <QList>

namespace codec {
namespace {

// Unicode code points of bytes 0x80..0x9F; the others equal their byte value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Anything not mapped becomes '?'; a character found at index i of the table becomes byte 0x80 +
// i.
char encode(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QString fromAnsi(std::string_view bytes) {
    QString out;
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* dst = out.data();
    // One character per byte, so the result's length always equals the byte count.
    for (unsigned char b : bytes) {
        *dst++ = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

std::string toAnsi(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // Walks UTF-16 units, so a character outside the basic plane yields two '?' bytes.
    for (QChar c : text) out.push_back(encode(c.unicode()));
    return out;
}

QString unstorable(const QString& text) {
    QString out;
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        // '?' counts as storable, although its encoding equals the failure mark.
        const bool storable = c <= 0xFFFF && (encode(static_cast<char16_t>(c)) != '?' || c == U'?');
        if (storable) continue;
        const QString one = QString::fromUcs4(&c, 1);
        if (!out.contains(one)) out += one;
    }
    return out;
}

}  // namespace codec
