#include "dbf/charset.h"

#include <gtest/gtest.h>

TEST(Charset, UpperCasesAsciiAndAccentedLetters) {
    EXPECT_EQ(dbf::upper1252("gazpacho andaluz"), "GAZPACHO ANDALUZ");
    // á é í ó ú ñ ü ç -> Á É Í Ó Ú Ñ Ü Ç (Windows-1252 bytes)
    EXPECT_EQ(dbf::upper1252("\xE1\xE9\xED\xF3\xFA\xF1\xFC\xE7"), "\xC1\xC9\xCD\xD3\xDA\xD1\xDC\xC7");
    EXPECT_EQ(dbf::upper1252("\x9A\x9C\x9E\xFF"), "\x8A\x8C\x8E\x9F");
}

TEST(Charset, LeavesEverythingElseAlone) {
    for (int c = 0; c < 256; ++c) {
        const bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || c == 0x9A ||
                           c == 0x9C || c == 0x9E || c == 0xFF;
        if (!lower) {
            EXPECT_EQ(dbf::upper1252(static_cast<unsigned char>(c)), c) << c;
        }
    }
    EXPECT_EQ(dbf::upper1252(static_cast<unsigned char>(0xF7)), 0xF7);  // division sign
    EXPECT_EQ(dbf::upper1252(static_cast<unsigned char>(0xDF)), 0xDF);  // sharp s has no capital here
}
