#pragma once
// The program's date settings: dates are shown and typed as "dd-mm-yyyy" with four-digit years; a
// two-digit year is read inside the hundred-year window that starts at the epoch (the current year
// minus 20, set at start-up). Every module formats and parses dates through here.

#include <QDate>
#include <QString>

namespace dates {

inline constexpr const char* kFormat = "dd-mm-yyyy";

// What an empty date shows: the shape of the format with blanks for the digits.
inline const QString kEmpty = QStringLiteral("  -  -    ");

// The process settings made at start-up: epoch := current year - 20.
void setup();

int epoch();
void setEpoch(int year);

// "dd-mm-yyyy"; kEmpty for a null or invalid date.
QString toText(const QDate& date);

// Day, month and year in that order, separated by "-" (also "/" or "."), day and month of one or two
// digits. A year of one or two digits falls in the epoch window, a longer one is taken as written.
// Blank text, a date that does not exist or anything else gives a null date.
QDate fromText(const QString& text);

// A date field with no digit typed: no date, which a field may hold.
bool isBlank(const QString& text);
// A date field holding something that is neither blank nor a date (31-02-2024, 12-05-): what a field
// refuses with "La fecha no es correcta.".
bool isWrong(const QString& text);

// The year a two-digit year stands for in the window [epoch, epoch + 99].
int windowYear(int twoDigitYear, int epochYear);

}  // namespace dates
