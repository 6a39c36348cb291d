/*
 * Tests expressions: parsing a text against a table's fields, evaluating it on one record,
 * deriving the key format an index would use, and rejecting what the language cannot do. A fixture
 * builds a seven-field table in its own folder and keeps a blank record buffer. Values are encoded
 * into that buffer with set, and each eval parses and evaluates a text on it, so every check sees
 * exactly the fields set before it.
 */
#include "dbf/expr.h"

#include <gtest/gtest.h>

#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "support.h"

using dbf::FieldType;

namespace {

class ExprTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dbf::createTable(dir / "t.dbf", {{"ReTitulo", FieldType::Character, 20, 0},
                                         {"REPLATO", FieldType::Character, 1, 0},
                                         {"FRN1", FieldType::Numeric, 2, 0},
                                         {"PRECIO", FieldType::Numeric, 8, 2},
                                         {"FECHA", FieldType::Date, 8, 0},
                                         {"HOJA", FieldType::Logical, 1, 0},
                                         {"NOTAS", FieldType::Memo, 10, 0}});
        // The buffer starts blank, so fields never set keep their blank values, as PRECIO shows in
        // STR(PRECIO).
        table =
            std::make_unique<dbf::DbfFile>(dbf::DbfFile::open(dir / "t.dbf", false, dbf::File::Lock::None));
        rec = table->blankRecord();
    }
    // Changes only the record buffer through the table's own encoding; nothing is written to the
    // file.
    void set(const char* field, const dbf::Value& v) { table->encode(table->fieldIndex(field), v, rec); }
    dbf::Value eval(const char* text) { return dbf::Expression(text, *table).evaluate(rec); }

    testsupport::TempDir dir;
    std::unique_ptr<dbf::DbfFile> table;
    std::string rec;
};

}  // namespace

// The field is created as ReTitulo but named here and in expressions in other cases, so names
// match regardless of case.
TEST_F(ExprTest, KeysOfTheTables) {
    set("RETITULO", std::string("Paella ni\xF1"
                                "a"));
    set("REPLATO", std::string("2"));
    set("FRN1", 7.0);
    set("FECHA", dbf::Date{2024, 3, 5});
    // RETITULO is 20 wide and the text 11 long, so UPPER keeps 9 trailing blanks; byte 0xF1 is
    // raised to 0xD1.
    EXPECT_EQ(std::get<std::string>(eval("UPPER(retitulo)")), std::string("PAELLA NI\xD1"
                                                                          "A") +
                                                                  std::string(9, ' '));
    EXPECT_EQ(std::get<std::string>(eval("UPPER(RePlato+ReTitulo)")).substr(0, 8), "2PAELLA ");
    // Each STR(FRN1,2) gives " 7", so the sum is four characters.
    EXPECT_EQ(std::get<std::string>(eval("Str(FRN1,2)+Str(FRN1,2)")), " 7 7");
    EXPECT_EQ(std::get<std::string>(eval("STR(FRN1)")), " 7");  // a field's own width
    // A blank N(8,2) field formats at its own width with two decimals.
    EXPECT_EQ(std::get<std::string>(eval("STR(PRECIO)")), "    0.00");
    EXPECT_EQ(std::get<std::string>(eval("StrZero(FRN1,2)")), "07");
    EXPECT_EQ(std::get<std::string>(eval("DtoS( Fecha )")), "20240305");
    EXPECT_EQ(std::get<double>(eval("FRN1 + 1.5")), 8.5);
    // March 5 plus 30: 26 days finish March, 4 more reach April 4.
    EXPECT_EQ(std::get<dbf::Date>(eval("FECHA + 30")), (dbf::Date{2024, 4, 4}));
    // Days past what a date holds give a blank date, however many (no overflow on the way).
    const std::string huge = "1" + std::string(300, '0');  // 1e300: the language has no exponents
    // 2913109 days lands exactly on 9999-12-31; one day more, or any larger amount on either side,
    // gives the blank date.
    const struct {
        std::string expr;
        dbf::Date want;
    } moved[] = {
        {"FECHA + 2913109", dbf::Date{9999, 12, 31}},
        {"FECHA + 2913110", dbf::Date{}},
        {"FECHA + " + huge, dbf::Date{}},
        {huge + " + FECHA", dbf::Date{}},
        {"FECHA + " + huge + " + " + huge, dbf::Date{}},
        {"FECHA + 99999999999999999999", dbf::Date{}},
    };
    for (const auto& m : moved) EXPECT_EQ(std::get<dbf::Date>(eval(m.expr.c_str())), m.want) << m.expr;
    set("FRN1", -5.0);
    EXPECT_EQ(std::get<std::string>(eval("STRZERO(FRN1,4)")), "-005");
    // "-5" needs two characters, so a width of 1 fills with stars.
    EXPECT_EQ(std::get<std::string>(eval("STR(FRN1,1)")), "*");
    set("FECHA", dbf::Date{});
    EXPECT_EQ(std::get<std::string>(eval("DTOS(FECHA)")), "        ");
}

TEST_F(ExprTest, ExactAndPrefixComparison) {
    set("REPLATO", std::string("X"));
    set("RETITULO", std::string("Sopa"));
    EXPECT_TRUE(std::get<bool>(eval("REPLATO == \"X\"")));
    // REPLATO is one character wide, so it cannot equal the two-character 'X '.
    EXPECT_FALSE(std::get<bool>(eval("REPLATO == 'X '")));
    EXPECT_TRUE(std::get<bool>(eval("RETITULO = \"Sop\"")));    // shorter right side: prefix
    EXPECT_FALSE(std::get<bool>(eval("RETITULO == \"Sop\"")));  // exact: whole text, blanks included
    // An empty right side is a prefix of every text.
    EXPECT_TRUE(std::get<bool>(eval("RETITULO = \"\"")));
    EXPECT_FALSE(std::get<bool>(eval("\"Sop\" = RETITULO")));  // longer right side never matches
    EXPECT_TRUE(std::get<bool>(eval("HOJA = .F.")));
    EXPECT_TRUE(std::get<bool>(eval("FECHA = 0d20240101")) == false);
    EXPECT_TRUE(std::get<bool>(eval("FRN1 == 0")));
}

TEST_F(ExprTest, KeyFormatFromABlankRecord) {
    const auto fmt = [&](const char* text) {
        return dbf::KeyFormat::of(dbf::Expression(text, *table), *table);
    };
    // A character key is as long as its result: 2+2+20 gives 24, and 8+1 gives 9.
    EXPECT_EQ(fmt("UPPER(RETITULO)").length, 20);
    EXPECT_EQ(fmt("STR(FRN1,2)+STR(FRN1,2)+RETITULO").length, 24);
    EXPECT_EQ(fmt("DTOS(FECHA)+REPLATO").length, 9);
    // A numeric key is 8 bytes and binary whatever the field's width.
    EXPECT_EQ(fmt("FRN1").length, 8);
    EXPECT_EQ(fmt("FRN1").kind, dbf::KeyKind::Binary);
    EXPECT_EQ(fmt("FECHA").kind, dbf::KeyKind::Binary);
    EXPECT_EQ(fmt("HOJA").length, 1);
    EXPECT_EQ(fmt("FRN1").key(5.0), dbf::sortableNumber(5));
    EXPECT_EQ(fmt("UPPER(RETITULO)").key(std::string("AB")), "AB" + std::string(18, ' '));
    EXPECT_THROW(fmt("\"\""), dbf::Error);  // empty key
}

// Every text must fail while it is parsed, not when it is evaluated, and with the Expression code,
// not some other error.
TEST_F(ExprTest, WhatItCannotDoIsAnExpressionError) {
    for (const char* text : {"UPPER(FRN1)", "RETITULO + FRN1", "NOEXISTE", "TRIM(RETITULO)", "UPPER(RETITULO",
                             "RETITULO == FRN1", "STR(FRN1, W)", "NOTAS", "\"abc", "RETITULO RETITULO", "",
                             "STR(FRN1,300)", "DTOS(RETITULO)", "0d20241341"}) {
        try {
            dbf::Expression e(text, *table);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), dbf::ErrorCode::Expression) << text;
        }
    }
}
