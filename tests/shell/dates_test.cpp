/*
 * Checks the shell's date helpers. It covers date text in the day-month-four-digit-year shape,
 * two-digit years placed by a sliding epoch, and the blank-or-wrong test for a typed date field.
 */
#include <gtest/gtest.h>
#include <QDate>

#include "shell/dates.h"

TEST(Dates, ShownAsDayMonthFourDigitYear) {
    EXPECT_EQ(dates::toText(QDate(2015, 8, 29)), "29-08-2015");
    EXPECT_EQ(dates::toText(QDate(987, 1, 2)), "02-01-0987");
    // An invalid date keeps the separators and blanks out the digits, which is the same text an
    // empty field holds.
    EXPECT_EQ(dates::toText(QDate()), "  -  -    ");
}

TEST(Dates, SetupPutsTheEpochTwentyYearsBack) {
    dates::setup();
    EXPECT_EQ(dates::epoch(), QDate::currentDate().year() - 20);
}

TEST(Dates, TwoDigitYearsFallInTheHundredYearsFromTheEpoch) {
    struct Case {
        int epoch, twoDigits, year;
    };
    // The window runs from the epoch to the epoch plus 99: with epoch 2005, 05 gives 2005, 04
    // falls before it and goes to 2104, and 00 gives 2100.
    for (const Case& c : {Case{2005, 5, 2005}, Case{2005, 4, 2104}, Case{2005, 15, 2015},
                          Case{2005, 99, 2099}, Case{2005, 0, 2100}, Case{1990, 89, 2089},
                          Case{1990, 90, 1990}, Case{2000, 0, 2000}, Case{2000, 99, 2099}}) {
        EXPECT_EQ(dates::windowYear(c.twoDigits, c.epoch), c.year) << c.epoch << " " << c.twoDigits;
    }
}

TEST(Dates, ParsedFromTheSameShape) {
    dates::setEpoch(2005);
    EXPECT_EQ(dates::fromText("29-08-2015"), QDate(2015, 8, 29));
    EXPECT_EQ(dates::fromText(" 1-2-15 "), QDate(2015, 2, 1));
    // With epoch 2005 the two-digit 04 falls to 2104, while a four-digit year such as 1899 is
    // taken as written.
    EXPECT_EQ(dates::fromText("01/02/04"), QDate(2104, 2, 1));
    EXPECT_EQ(dates::fromText("01.02.1899"), QDate(1899, 2, 1));
    EXPECT_EQ(dates::fromText("29-02-2016"), QDate(2016, 2, 29));
    for (const char* bad : {"29-02-2015", "31-04-2015", "  -  -    ", "", "2015-08-29", "aa-bb-cccc",
                            "00-01-2015", "01-13-2015"}) {
        EXPECT_FALSE(dates::fromText(bad).isValid()) << bad;
    }
    // Puts the epoch back to its start-up value so later tests see the usual window.
    dates::setup();
}

// What a date field may hold: nothing typed, or a date; anything else is wrong.
TEST(Dates, AFieldIsBlankADateOrWrong) {
    struct Case {
        const char* text;
        bool blank;
        bool wrong;
    } cases[] = {
        {"  -  -    ", true, false},  {"", true, false},           {"--", true, false},
        {"20-06-2024", false, false}, {"31-02-2024", false, true}, {"20-06-    ", false, true},
        {"1 -  -    ", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dates::isBlank(c.text), c.blank) << c.text;
        EXPECT_EQ(dates::isWrong(c.text), c.wrong) << c.text;
    }
}
