/*
 * Checks that the codec's conversions between single-byte Windows-1252 text and QString lose
 * nothing for all 256 byte values, map the characters Windows-1252 puts where Latin-1 has control
 * codes, and turn characters it cannot hold into '?'.
 */
#include "shell/codec.h"

#include <gtest/gtest.h>

TEST(Codec, EveryByteRoundTrips) {
    std::string all;
    // Bytes 0 to 255 in order, so the round trip covers every single-byte value.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const QString text = codec::fromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(codec::toAnsi(text), all);
}

TEST(Codec, MapsWindows1252Characters) {
    EXPECT_EQ(codec::fromAnsi("Ca\xF1" "a \x80 \x93hola\x94"), QString::fromUtf8("Caña € “hola”"));
    EXPECT_EQ(codec::toAnsi(QString::fromUtf8("Añadir €")), "A\xF1" "adir \x80");
    EXPECT_EQ(codec::toAnsi(QString::fromUtf8("日本")), "??");
}
