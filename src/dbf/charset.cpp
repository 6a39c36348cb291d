/*
 * Upper-cases Windows-1252 text one byte at a time, through a single-byte version and a copying
 * string version built on it.
 */
#include "dbf/charset.h"

namespace dbf {

unsigned char upper1252(unsigned char c) noexcept {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    // The range 0xE0-0xFE, except 0xF7, drops by 32 to its capitals, as a-z do.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
        case 0x9A:
            return 0x8A;  // š
        case 0x9C:
            return 0x8C;  // œ
        case 0x9E:
            return 0x8E;  // ž
        case 0xFF:
            return 0x9F;  // ÿ
        default:
            return c;
    }
}

std::string upper1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(upper1252(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace dbf
