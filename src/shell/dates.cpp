/*
 * Holds the process-wide epoch for two-digit years and converts dates to and from "dd-mm-yyyy"
 * text. fromText reads the epoch through windowYear, so setup or setEpoch must run before
 * two-digit years are read.
 */
#include "shell/dates.h"

#include <QRegularExpression>
#include <algorithm>

namespace dates {
namespace {
// Stays 1900 until setup or setEpoch runs.
int gEpoch = 1900;
}

void setup() {
    gEpoch = QDate::currentDate().year() - 20;
}

int epoch() {
    return gEpoch;
}
void setEpoch(int year) {
    gEpoch = year;
}

QString toText(const QDate& date) {
    if (!date.isValid()) return kEmpty;
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

int windowYear(int twoDigitYear, int epochYear) {
    // Example with epoch 1985: the century is 1900, so "90" gives 1990, while "50" gives 1950,
    // which is below the epoch and becomes 2050.
    const int century = epochYear - epochYear % 100;
    int year = century + twoDigitYear;
    if (year < epochYear) year += 100;
    return year;
}

QDate fromText(const QString& text) {
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2})[-/.](\d{1,2})[-/.](\d{1,4})\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    const QString yearText = m.captured(3);
    int year = yearText.toInt();
    // Only one- or two-digit years are windowed; "0085" has four characters and stays year 85.
    if (yearText.size() <= 2) year = windowYear(year, gEpoch);
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

bool isBlank(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

bool isWrong(const QString& text) {
    return !isBlank(text) && !fromText(text).isValid();
}

}  // namespace dates
