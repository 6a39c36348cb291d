#include "shell/pictures.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <cctype>
#include <ostream>
#include <string>

#include "shell/msg.h"

namespace {

struct NumberCase {
    const char* pic;
    double value;
    int width;
    int decimals;
    const char* expected;
};

// A case as its test is named and printed: picture, value, width and decimals given.
std::string caseName(const NumberCase& c) {
    std::string name =
        std::string("pic ") + c.pic + " value " + QString::number(c.value, 'g', 12).toStdString();
    if (c.width >= 0) name += " width " + std::to_string(c.width);
    if (c.decimals >= 0) name += " decimals " + std::to_string(c.decimals);
    std::string out;
    for (const char ch : name) {
        const char k = ch == '-' ? 'm' : ch;  // a minus sign
        if (std::isalnum(static_cast<unsigned char>(k)))
            out += k;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    return out;
}

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << caseName(c);
}

class NumberFormat : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormat, ShowsAsTheProgramDoes) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(picture::format(c.value, QString::fromUtf8(c.pic), c.width, c.decimals),
              QString::fromUtf8(c.expected))
        << c.pic << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, NumberFormat,
    ::testing::Values(
        // Spanish separators, thousands only where a digit stands to the left
        NumberCase{"@E 999,999.99", 1234.5, -1, -1, "  1.234,50"},
        NumberCase{"@E 999,999.99", 0, -1, -1, "      0,00"},
        NumberCase{"@E 999,999.99", 0.5, -1, -1, "      0,50"},
        NumberCase{"@E 999,999.99", -1234.5, -1, -1, " -1.234,50"},
        NumberCase{"@E 999,999.99", 999999.994, -1, -1, "999.999,99"},
        NumberCase{"@E 999,999.99", 999999.995, -1, -1, "**********"},  // rounds past the template
        // the record counter
        NumberCase{"@E 999,999", 1234, -1, -1, "  1.234"}, NumberCase{"@E 999,999", 5000, -1, -1, "  5.000"},
        NumberCase{"@E 999,999", 0, -1, -1, "      0"}, NumberCase{"@E 999,999", 1000000, -1, -1, "*******"},
        NumberCase{"@E 99", 5, -1, -1, " 5"}, NumberCase{"@E 99", 100, -1, -1, "**"},
        NumberCase{"@E 99", -5, -1, -1, "-5"},
        NumberCase{"@E 99", -10, -1, -1, "**"},  // no room for the sign
        NumberCase{"@E 99,999", -5, -1, -1, "    -5"}, NumberCase{"@E 99.99", 2.99, -1, -1, " 2,99"},
        NumberCase{"@E 99.99", 2.675, -1, -1, " 2,68"},  // half away from zero, as written
        NumberCase{"@E 99.99", -2.675, -1, -1, "-2,68"},
        NumberCase{"@E 999,999,999 ", 1234, -1, -1, "      1.234 "},
        // without "E": point for decimals, comma for thousands
        NumberCase{"999,999.99", 1234.5, -1, -1, "  1,234.50"}, NumberCase{"999", 42, -1, -1, " 42"},
        NumberCase{" 99", 4, -1, -1, "  4"}, NumberCase{"@K 99999", 12, -1, -1, "   12"},
        // letters run into the digits: no template, natural width, no thousands separators
        NumberCase{"@E99,999", 1234, 5, 0, " 1234"}, NumberCase{"@E9,999.99", 3.5, 10, 2, "      3,50"},
        NumberCase{"@E9,999.99", 3.5, -1, 2, "         3,50"},
        NumberCase{"@E99,999", 7, -1, -1, "         7"}, NumberCase{"@E99,999", 123456, 5, 0, "*****"}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return caseName(info.param); });

TEST(Pictures, StrRoundsHalfAwayAndOverflowsToAsterisks) {
    EXPECT_EQ(picture::str(12.5, 2, 0), "13");
    EXPECT_EQ(picture::str(-12.5, 3, 0), "-13");
    EXPECT_EQ(picture::str(1.005, 6, 2), "  1.01");
    EXPECT_EQ(picture::str(100, 2, 0), "**");
    EXPECT_EQ(picture::str(-0.4, 3, 0), "  0");  // no negative zero
    EXPECT_EQ(picture::str(123.456, 6, 3), "******");
    EXPECT_EQ(picture::str(1e20, 8, 0), "********");
}

TEST(Pictures, TextPictures) {
    EXPECT_EQ(picture::format(QString::fromUtf8("pan de año"), "@!"), QString::fromUtf8("PAN DE AÑO"));
    // Windows-1252 upper case: sharp s and micro sign have no capital there and stay
    EXPECT_EQ(picture::format(QString::fromUtf8("straße µg"), "@!"), QString::fromUtf8("STRAßE µG"));
    EXPECT_EQ(picture::format(QString::fromUtf8("ab"), "!X-X"), "Ab- ");
}

TEST(Pictures, ParseReadsWhatFormatShows) {
    EXPECT_EQ(picture::parseNumber("  1.234,50", "@E 999,999.99"), 1234.5);
    EXPECT_EQ(picture::parseNumber("3,50", "@E 99.99"), 3.5);
    EXPECT_EQ(picture::parseNumber("1,234.50", "999,999.99"), 1234.5);
    EXPECT_EQ(picture::parseNumber("   ", "@E 99.99"), 0.0);
    EXPECT_EQ(picture::parseNumber("-5", "@E 99"), -5.0);
    EXPECT_FALSE(picture::parseNumber("abc", "@E 99.99").has_value());
    EXPECT_FALSE(picture::parseNumber("**", "@E 99").has_value());
    for (double v : {0.0, 1.5, 999.99, -12.25, 123456.78}) {
        EXPECT_EQ(picture::parseNumber(picture::format(v, "@E 999,999.99"), "@E 999,999.99"), v);
    }
}

// What a field takes while typing goes on: a text that more keys may still make right is taken ("1.234"
// on the way to "1.234,5"), one that no key can mend is not.
TEST(Pictures, ValidatorTakesEveryTextThatCanStillBecomeANumber) {
    struct Case {
        const char* pic;
        const char* input;
        QValidator::State state;
    };
    const Case cases[] = {
        {"@E 99.99", "3,50", QValidator::Acceptable},
        {"@E 99.99", "123", QValidator::Invalid},
        {"@E 99.99", "1,234", QValidator::Invalid},
        {"@E 99.99", "3,", QValidator::Acceptable},
        {"@E 99.99", "3.5", QValidator::Acceptable},
        {"@E 99.99", "-", QValidator::Acceptable},
        {"@E 99.99", "", QValidator::Acceptable},
        {"@E 99.99", " 2,99", QValidator::Acceptable},
        {"999", "1000", QValidator::Invalid},
        {"999", "0", QValidator::Acceptable},
        {"999", "a", QValidator::Invalid},
        {"@E 999,999", "1.234", QValidator::Acceptable},
        {"@E 999,999.99", "1.23,", QValidator::Invalid},  // a thousands mark out of its place
        {"@E 999,999.99", "1,2,", QValidator::Invalid},   // two decimal marks
    };
    for (const Case& c : cases) {
        picture::Validator v(c.pic);
        QString input = c.input;
        int pos = 0;
        EXPECT_EQ(v.validate(input, pos), c.state) << c.pic << " [" << c.input << "]";
    }
    // Every text on the way to a number the field takes.
    picture::Validator price("@E 999,999.99", nullptr, 8, 2);
    for (const char* typed : {"1.234,5", "2.50", "-1.234,56", ",5"}) {
        const QString whole = QString::fromUtf8(typed);
        for (int n = 1; n <= whole.size(); ++n) {
            QString prefix = whole.left(n);
            int pos = n;
            EXPECT_EQ(price.validate(prefix, pos), QValidator::Acceptable) << prefix.toStdString();
        }
    }
    picture::Validator upper("@!");
    QString text = QString::fromUtf8("calle ñu");
    int pos = 0;
    EXPECT_EQ(upper.validate(text, pos), QValidator::Acceptable);
    EXPECT_EQ(text, QString::fromUtf8("CALLE ÑU"));
}

struct TypedCase {
    const char* pic;
    int width;
    int decimals;
    bool negative;
    const char* typed;
    picture::Fault fault;
    double value;  // when there is no fault
};

// Numbers as people type them into a price (8.2 under "@E 999,999.99"), a cost-sheet quantity (12.3
// under "@E 99.999", never negative) and a count of diners (3 digits under "999", never negative).
TEST(Pictures, ReadsNumbersAsPeopleTypeThemOrSaysWhatIsWrong) {
    using picture::Fault;
    const TypedCase cases[] = {
        {"@E 999,999.99", 8, 2, true, "2.50", Fault::None, 2.5},  // the keypad's point
        {"@E 999,999.99", 8, 2, true, "2,50", Fault::None, 2.5},
        {"@E 999,999.99", 8, 2, true, "1.234,5", Fault::None, 1234.5},
        {"@E 999,999.99", 8, 2, true, "12.345,67", Fault::None, 12345.67},
        {"@E 999,999.99", 8, 2, true, "1,239", Fault::Decimals, 0},
        {"@E 999,999.99", 8, 2, true, "1.239", Fault::Decimals, 0},  // a lone point is the decimal mark
        {"@E 999,999.99", 8, 2, true, "1.234.567", Fault::Digits, 0},
        {"@E 999,999.99", 8, 2, true, "150000", Fault::Digits, 0},
        {"@E 999,999.99", 8, 2, true, "-99999", Fault::Digits, 0},  // the sign takes a digit's place
        {"@E 999,999.99", 8, 2, true, "1.23,5", Fault::Marks, 0},
        {"@E 999,999.99", 8, 2, true, "1,2,3", Fault::Marks, 0},
        {"@E 999,999.99", 8, 2, true, "1,234.5", Fault::Marks, 0},
        {"@E 999,999.99", 8, 2, true, "-3", Fault::None, -3},
        {"@E 999,999.99", 8, 2, true, "-", Fault::NotANumber, 0},
        {"@E 999,999.99", 8, 2, true, ",", Fault::NotANumber, 0},
        {"@E 999,999.99", 8, 2, true, "", Fault::None, 0},
        {"@E 999,999.99", 8, 2, true, " 7 ", Fault::None, 7},
        {"@E 999,999.99", 8, 2, true, ",5", Fault::None, 0.5},
        {"@E 999,999.99", 8, 2, true, "2.", Fault::None, 2},
        {"@E 999,999.99", 8, 2, true, "2a", Fault::NotANumber, 0},
        {"@E 99.999", 12, 3, false, "0.5", Fault::None, 0.5},
        {"@E 99.999", 12, 3, false, "0,01", Fault::None, 0.01},
        {"@E 99.999", 12, 3, false, "1,239", Fault::None, 1.239},
        {"@E 99.999", 12, 3, false, "1.2345", Fault::Decimals, 0},
        {"@E 99.999", 12, 3, false, "1.234,5", Fault::Digits, 0},
        {"@E 99.999", 12, 3, false, "-3", Fault::Negative, 0},
        {"@E 99.999", 12, 3, false, "100", Fault::Digits, 0},
        {"999", 3, 0, false, "12", Fault::None, 12},
        {"999", 3, 0, false, "2.50", Fault::Decimals, 0},
        {"999", 3, 0, false, "2,50", Fault::Decimals, 0},
        {"999", 3, 0, false, "-3", Fault::Negative, 0},
        {"999", 3, 0, false, "1000", Fault::Digits, 0},
        {"999", 3, 0, false, ",", Fault::Decimals, 0},
        {"999", 3, 0, false, "+4", Fault::None, 4},
    };
    for (const TypedCase& c : cases) {
        const picture::Reading r =
            picture::read(QString::fromUtf8(c.typed), QString::fromUtf8(c.pic), c.width, c.decimals,
                          c.negative ? picture::Sign::Any : picture::Sign::NotNegative);
        EXPECT_EQ(r.fault, c.fault) << c.pic << " [" << c.typed << "] " << r.message.toStdString();
        if (c.fault == Fault::None) {
            EXPECT_EQ(r.value, c.value) << c.pic << " [" << c.typed << "]";
        }
        EXPECT_EQ(r.message.isEmpty(), c.fault == Fault::None) << c.pic << " [" << c.typed << "]";
    }
}

// The message names the problem: a decimal too many is not a number too large, and a negative number
// is told the smallest the field takes.
TEST(Pictures, TheMessageNamesWhatIsWrong) {
    auto message = [](const char* typed, const char* pic, int width, int decimals,
                      picture::Sign sign = picture::Sign::Any) {
        return picture::read(QString::fromUtf8(typed), QString::fromUtf8(pic), width, decimals, sign).message;
    };
    EXPECT_EQ(
        message("1,239", "@E 99,999.99", -1, -1),
        QString::fromUtf8("El número 1,239 tiene más decimales de los que admite este campo, que admite "
                          "2 decimales."));
    EXPECT_EQ(
        message("1.239", "@E 99,999.99", -1, -1),
        QString::fromUtf8("El número 1.239 tiene más decimales de los que admite este campo, que admite "
                          "2 decimales.\r\nEl punto se toma como coma decimal; si son miles, escriba el "
                          "número sin el punto."));
    EXPECT_EQ(message("-999", "@E 999.99", -1, -1),
              QString::fromUtf8("El número -999 no cabe en este campo.\r\nEl menor que admite es -99,99."));
    EXPECT_EQ(
        message("150000", "@E 999,999.99", 8, 2),
        QString::fromUtf8("El número 150000 no cabe en este campo.\r\nEl mayor que admite es 99.999,99."));
    EXPECT_EQ(message("-3", "999", 3, 0, picture::Sign::NotNegative),
              QString::fromUtf8("Este campo no admite números negativos."));
    EXPECT_EQ(
        message("2,500", "9999", 4, 0),
        QString::fromUtf8("El número 2,500 lleva decimales y este campo no los admite.\r\nLa coma se toma "
                          "como punto decimal; si son miles, escriba el número sin la coma."));
    // No hint of thousands where the mark cannot stand for them, or where they would not fit either.
    EXPECT_EQ(message("2,5", "999", 3, 0),
              QString::fromUtf8("El número 2,5 lleva decimales y este campo no los admite."));
    EXPECT_EQ(message("2,500", "999", 3, 0),
              QString::fromUtf8("El número 2,500 lleva decimales y este campo no los admite.\r\nComo miles "
                                "tampoco cabe: el mayor que admite es 999."));
    EXPECT_EQ(
        message("1.234", "@E 9,999.99", 6, 2),
        QString::fromUtf8("El número 1.234 tiene más decimales de los que admite este campo, que admite "
                          "2 decimales.\r\nComo miles tampoco cabe: el mayor que admite es 999,99."));
    EXPECT_EQ(message("-", "@E 99.99", -1, -1),
              QString::fromUtf8("«-» no es un número.\r\nEscriba un número o deje el campo en blanco."));
}

TEST(Pictures, KClearsOnTheFirstTypedKeyOnly) {
    QLineEdit edit;
    picture::bind(&edit, "@K 99999");
    edit.setText("12");
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&edit, &in);
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.text(), "5");
    QTest::keyClick(&edit, Qt::Key_6);
    EXPECT_EQ(edit.text(), "56");

    QApplication::sendEvent(&edit, &in);
    QTest::keyClick(&edit, Qt::Key_End);  // a cursor key first keeps the text
    QTest::keyClick(&edit, Qt::Key_7);
    EXPECT_EQ(edit.text(), "567");
}

TEST(Pictures, AFieldTakesNoMoreDigitsThanItsFieldStores) {
    using picture::Fault;
    struct Case {
        const char* pic;
        int width;
        int decimals;
        const char* input;
        Fault fault;
    };
    const Case cases[] = {
        // the picture shows six whole digits, the field stores five
        {"@E 999,999.99", 8, 2, "99999,99", Fault::None},
        {"@E 999,999.99", 8, 2, "150000", Fault::Digits},
        {"@E 999,999.99", 8, 2, "-9999,99", Fault::None},
        {"@E 999,999.99", 8, 2, "-99999", Fault::Digits},  // the sign takes a place
        {"@E 99,999.99", -1, -1, "1,255", Fault::Decimals},
        {"@E 99,999.99", -1, -1, "12a", Fault::NotANumber},
        {"999", 3, 0, "1000", Fault::Digits},
        {"@E 99.999", 12, 3, "99,999", Fault::None},
    };
    for (const Case& c : cases) {
        picture::Validator v(c.pic, nullptr, c.width, c.decimals);
        QString input = c.input;
        int pos = 0;
        EXPECT_EQ(v.validate(input, pos),
                  c.fault == Fault::None ? QValidator::Acceptable : QValidator::Invalid)
            << c.pic << " [" << c.input << "]";
        EXPECT_EQ(v.typing(c.input).fault, c.fault) << c.pic << " [" << c.input << "]";
    }
    EXPECT_EQ(picture::Validator("@E 999,999.99", nullptr, 8, 2).largest(), "99.999,99");
    EXPECT_EQ(picture::Validator("@E 999,999.99").largest(), "999.999,99");
    EXPECT_EQ(picture::Validator("@E 999.99").largest(), "999,99");
    EXPECT_EQ(picture::Validator(" 999 ").largest(), "999");
    EXPECT_EQ(picture::Validator("9,999.99").largest(), "9,999.99");
}

// A value the program puts into a field is read whole, even when the picture is too narrow to type it
// (a stored value from another tool); what a person types there is read within the field's limits.
TEST(Pictures, WhatTheProgramShowsIsReadWholeWhatIsTypedWithinTheField) {
    QLineEdit diners;
    picture::bind(&diners, " 99", 3, 0, picture::Sign::NotNegative);
    diners.setText(picture::formatFull(150, " 99"));
    EXPECT_EQ(picture::read(&diners).value, 150);
    EXPECT_TRUE(picture::read(&diners).ok());
    diners.clear();
    QTest::keyClicks(&diners, "15");
    EXPECT_EQ(picture::valueOf(&diners), 15);

    // A form's wrong field is said and given back; the right ones pass.
    msg::clear();
    QWidget form;
    auto* price = new QLineEdit(&form);
    picture::bind(price, "@E 999,999.99", 8, 2);
    auto* total = new QLineEdit(&form);
    picture::bind(total, "@E 999,999.99", 8, 2);
    total->setReadOnly(true);  // shown only: not the user's to mend
    total->setText(QStringLiteral("-"));
    QTest::keyClicks(price, "2.50");
    EXPECT_EQ(picture::firstWrongNumber(&form), nullptr);
    EXPECT_EQ(picture::valueOf(price), 2.5);
    price->clear();
    QTest::keyClicks(price, ",");
    EXPECT_EQ(picture::firstWrongNumber(&form), price);
    std::vector<msg::Message> shown = msg::takeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              QString::fromUtf8("«,» no es un número.\r\nEscriba un número o deje el campo en blanco."));
}

// Digits typed one by one into a price field: the one that does not fit is refused with a message
// that names what was typed and what fits; nothing typed before it is lost.
TEST(Pictures, ATypedNumberTooWideIsRefusedWithAMessage) {
    msg::clear();
    QLineEdit edit;
    picture::bind(&edit, "@E 99,999.99");
    edit.setText("0,00");
    edit.selectAll();
    QTest::keyClicks(&edit, "150000");
    EXPECT_EQ(edit.text(), "15000");
    std::vector<msg::Message> shown = msg::takeMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(shown[0].text.contains("150000")) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains("99.999,99")) << shown[0].text.toStdString();
    EXPECT_TRUE(picture::refusedTyping(&edit));

    // A third decimal, and a paste too long for the field.
    edit.setText("2,50");
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.text(), "2,50");
    EXPECT_EQ(msg::takeMessages().size(), 1u);
    QGuiApplication::clipboard()->setText("1234567");
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "2,50");
    EXPECT_EQ(msg::takeMessages().size(), 1u);

    // What fits goes in without a word.
    QLineEdit fits;
    picture::bind(&fits, "@E 99,999.99");
    QTest::keyClicks(&fits, "99999,99");
    EXPECT_EQ(fits.text(), "99999,99");
    EXPECT_TRUE(msg::takeMessages().empty());
    EXPECT_FALSE(picture::refusedTyping(&fits));
}

TEST(Pictures, ShownTotalsGetTheRoomTheyNeed) {
    // A digit more at a time until it fits.
    EXPECT_EQ(picture::formatFull(14985000, "@E 999,999.99"), "14.985.000,00");
    EXPECT_EQ(picture::formatFull(15024460.5, "@E 999,999.99"), "15.024.460,50");
    EXPECT_EQ(picture::formatFull(39460.5, "@E 999,999.99"), " 39.460,50");  // as the picture shows it
    EXPECT_EQ(picture::formatFull(-1234567.891, "@E 999,999.999"), "-1.234.567,891");
    EXPECT_EQ(picture::formatFull(123456, "@E 99"), "123456");
    EXPECT_EQ(picture::formatFull(19960020, "@E 9,999,999.99"), "19.960.020,00");  // a short first group
    EXPECT_EQ(picture::formatFull(1234.5, "@E 9.99"), "1234,50");
}

}  // namespace
