/*
 * Checks the value functions behind stored fields: formatNumber writes a number at a fixed width
 * and count of decimals, roundNumber gives the number such a field keeps, parseNumber reads the
 * text back, Date moves between text forms and day numbers, the sortable keys make byte strings
 * ordered like their values, and validateFieldDef refuses bad field definitions.
 */
#include "dbf/value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dbf/error.h"

using dbf::Date;

TEST(Numbers, FormatAsStored) {
    struct Case {
        double v;
        int w, d;
        const char* text;
    } cases[] = {
        {0.5, 6, 2, "  0.50"},
        {-2, 5, 1, " -2.0"},
        {4.5, 5, 0, "    5"},
        {-4.5, 4, 0, "  -5"},
        {2.675, 8, 2, "    2.68"},
        {1.005, 6, 2, "  1.01"},
        {123, 2, 0, "**"},
        {99.995, 5, 2, "*****"},
        {99.994, 5, 2, "99.99"},
        {-0.001, 5, 2, " 0.00"},
        {0, 1, 0, "0"},
        {12345678.9, 12, 3, "12345678.900"},
        {1e19, 20, 0, "10000000000000000000"},
        {-999.99, 7, 2, "-999.99"},
        {-1000, 7, 2, "*******"},
        {0.0004, 8, 3, "   0.000"},
        {0.0005, 8, 3, "   0.001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dbf::formatNumber(c.v, c.w, c.d), c.text) << c.v << " " << c.w << "." << c.d;
    }
}

// The number a field keeps for a value, rounded as formatNumber writes it, with no width to run out of:
// a total too large for the widest text stays itself (it used to come back 0, and so "fit" any field).
TEST(Numbers, RoundedAsAFieldKeepsThem) {
    struct Case {
        double v;
        int d;
        double rounded;
    } cases[] = {
        {2.675, 2, 2.68},    {1.005, 2, 1.01},
        {-2.675, 2, -2.68},  {4.5, 0, 5},
        {-4.5, 0, -5},       {999.995, 2, 1000},
        {-0.004, 2, 0},      {0.0005, 3, 0.001},
        {123.456, -1, 123},  {1e22, 2, 1e22},
        {-3e300, 2, -3e300}, {1e-300, 2, 0},
        {0.1 + 0.2, 2, 0.3}, {12345678.9, 3, 12345678.9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dbf::roundNumber(c.v, c.d), c.rounded) << c.v << " ." << c.d;
        // Only for d >= 0 and magnitudes below 1e15, formatting at width 30 then parsing must
        // equal roundNumber.
        if (c.d >= 0 && std::fabs(c.v) < 1e15) {
            EXPECT_EQ(dbf::roundNumber(c.v, c.d), dbf::parseNumber(dbf::formatNumber(c.v, 30, c.d))) << c.v;
        }
    }
    // NaN and negative infinity round to 0; a tiny negative rounds to plus zero, not minus zero.
    EXPECT_EQ(dbf::roundNumber(std::nan(""), 2), 0);
    EXPECT_EQ(dbf::roundNumber(-HUGE_VAL, 2), 0);
    EXPECT_FALSE(std::signbit(dbf::roundNumber(-0.004, 2)));
}

TEST(Numbers, ParseStoredText) {
    // Blank, asterisk-filled or non-numeric text reads as 0, so an overflowed field reads back as
    // 0.
    EXPECT_EQ(dbf::parseNumber("  12.50"), 12.5);
    EXPECT_EQ(dbf::parseNumber("   -3"), -3);
    EXPECT_EQ(dbf::parseNumber("      "), 0);
    EXPECT_EQ(dbf::parseNumber("*****"), 0);
    EXPECT_EQ(dbf::parseNumber("abc"), 0);
    EXPECT_EQ(dbf::parseNumber("+7"), 7);
}

TEST(Dates, TextFormsAndJulianDays) {
    // Empty Date writes eight blanks; text naming an impossible day reads back blank; years under
    // 1000 are zero-padded.
    const Date d{2024, 3, 15};
    EXPECT_EQ(d.dtos(), "20240315");
    EXPECT_EQ(d.toDmy(), "15-03-2024");
    EXPECT_EQ(Date::fromDmy("15-03-2024"), d);
    EXPECT_EQ(Date::fromDtos("20240315"), d);
    EXPECT_TRUE(Date::fromDtos("        ").blank());
    EXPECT_TRUE(Date::fromDtos("00000000").blank());
    EXPECT_TRUE(Date::fromDtos("20261301").blank());  // impossible month
    EXPECT_TRUE(Date::fromDmy("29-02-2023").blank());
    EXPECT_EQ(Date::fromDmy("29-02-2024"), (Date{2024, 2, 29}));
    EXPECT_EQ(Date{}.dtos(), "        ");
    EXPECT_EQ((Date{7, 1, 9}.dtos()), "00070109");
    EXPECT_EQ((Date{9999, 12, 31}.dtos()), "99991231");
    EXPECT_EQ((Date{2000, 1, 1}.julian()), 2451545);
    EXPECT_EQ((Date{1900, 1, 1}.julian()), 2415021);
    for (int64_t j : {1721426LL, 2415021LL, 2451545LL, 2460385LL, 5373484LL})
        EXPECT_EQ(Date::fromJulian(j).julian(), j);
}

TEST(Keys, SortableNumbersAndDates) {
    auto hex = [](const std::string& s) {
        std::string out;
        char b[4];
        for (unsigned char c : s) {
            snprintf(b, sizeof b, "%02X", c);
            out += b;
        }
        return out;
    };
    EXPECT_EQ(hex(dbf::sortableNumber(0)), "8000000000000000");
    EXPECT_EQ(hex(dbf::sortableNumber(-0.0)), "8000000000000000");
    EXPECT_EQ(hex(dbf::sortableNumber(1)), "BFF0000000000000");
    EXPECT_EQ(hex(dbf::sortableNumber(4.5)), "C012000000000000");
    EXPECT_EQ(hex(dbf::sortableNumber(100)), "C059000000000000");
    EXPECT_EQ(hex(dbf::sortableNumber(-2)), "3FFFFFFFFFFFFFFF");
    EXPECT_EQ(hex(dbf::sortableDate(Date{2000, 1, 1})), "C142B42C80000000");
    EXPECT_EQ(hex(dbf::sortableDate(Date{})), "8000000000000000");
    // Keys compared as strings must follow the numbers' order across negatives, zero and
    // fractions.
    const double ordered[] = {-1e9, -2.5, -1, 0, 0.25, 1, 10, 1e12};
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(dbf::sortableNumber(ordered[i - 1]), dbf::sortableNumber(ordered[i]));
}

TEST(Fields, DefinitionsAreChecked) {
    using dbf::FieldType;
    EXPECT_NO_THROW(dbf::validateFieldDef({"RETITULO", FieldType::Character, 60, 0}));
    EXPECT_NO_THROW(dbf::validateFieldDef({"AUNOTAS", FieldType::Character, 255, 0}));
    EXPECT_NO_THROW(dbf::validateFieldDef({"ESCANTIDAD", FieldType::Numeric, 12, 3}));
    const dbf::FieldDef bad[] = {
        {"", FieldType::Character, 5, 0},
        {"NOMBRE_LARGO", FieldType::Character, 5, 0},
        {"A-B", FieldType::Character, 5, 0},
        {"N", FieldType::Numeric, 21, 0},
        {"N", FieldType::Numeric, 3, 2},
        {"D", FieldType::Date, 10, 0},
        {"M", FieldType::Memo, 4, 0},
        {"C", FieldType::Character, 0, 0},
        {"X", static_cast<FieldType>('Q'), 4, 0},
    };
    for (const auto& f : bad) EXPECT_THROW(dbf::validateFieldDef(f), dbf::Error) << f.name;
}
