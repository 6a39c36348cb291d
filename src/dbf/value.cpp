/*
 * Converts between the bytes a table stores for its fields and typed values, and checks field
 * definitions for a new table. Dates are read only through valid(), so malformed or impossible
 * text becomes the blank date rather than an error. Julian day numbers give both date arithmetic
 * and sortableDate's key. Numbers go through roundedText: formatNumber pads its text to the field
 * width, and roundNumber parses it back.
 */
#include "dbf/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dbf/error.h"

namespace dbf {

namespace {

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Expects m in 1..12; valid() checks the month first, and && stops before this lookup when the
// month is out of range.
int daysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

int toInt(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

void validateFieldDef(const FieldDef& f) {
    const auto bad = [&](const std::string& why) {
        throw Error(ErrorCode::Usage, "Campo " + f.name + ": " + why + ".");
    };
    if (f.name.empty() || f.name.size() > 10) bad("el nombre debe tener de 1 a 10 caracteres");
    for (char c : f.name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) bad("el nombre solo admite letras, cifras y '_'");
    }
    switch (f.type) {
        case FieldType::Character:
            if (f.width < 1 || f.decimals != 0) bad("un campo de texto mide de 1 a 255, sin decimales");
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            if (f.width < 1 || f.width > 20) bad("un campo numérico mide de 1 a 20");
            // Decimals need room for the point and one digit before it: width 5 allows 3 decimals
            // (3 + 2 = 5) but not 4.
            if (f.decimals > 0 && f.decimals + 2 > f.width) bad("demasiados decimales para su longitud");
            break;
        case FieldType::Date:
            if (f.width != 8 || f.decimals) bad("un campo de fecha mide 8");
            break;
        case FieldType::Logical:
            if (f.width != 1 || f.decimals) bad("un campo lógico mide 1");
            break;
        case FieldType::Memo:
            if (f.width != 10 || f.decimals) bad("un campo memo mide 10");
            break;
        default:
            bad("tipo de campo desconocido");
    }
}

// The blank date (year 0) fails here, as does an impossible date such as 2023-02-29.
bool Date::valid() const noexcept {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysIn(year, month);
}

std::string Date::dtos() const {
    if (!valid()) return std::string(8, ' ');
    // Valid: four digits of year, two of month and day.
    const int parts[] = {year / 100, year % 100, month, day};
    std::string out(8, '0');
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = static_cast<char>('0' + parts[i] / 10);
        out[2 * i + 1] = static_cast<char>('0' + parts[i] % 10);
    }
    return out;
}

Date Date::fromDtos(std::string_view text) noexcept {
    // Eight blanks fail digits() and "00000000" fails valid(); both give the blank date.
    if (text.size() != 8 || !digits(text)) return {};
    Date d{toInt(text.substr(0, 4)), toInt(text.substr(4, 2)), toInt(text.substr(6, 2))};
    return d.valid() ? d : Date{};
}

std::string Date::toDmy() const {
    if (!valid()) return "  -  -    ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", day, month, year);
    return buf;
}

Date Date::fromDmy(std::string_view text) noexcept {
    if (text.size() != 10) return {};
    const char s1 = text[2], s2 = text[5];
    // Both separators must be the same: "05/03/2024" reads as 2024-03-05, while "05-03/2024" reads
    // as blank.
    if (s1 != s2 || (s1 != '-' && s1 != '/' && s1 != '.')) return {};
    const auto dd = text.substr(0, 2), mm = text.substr(3, 2), yy = text.substr(6, 4);
    if (!digits(dd) || !digits(mm) || !digits(yy)) return {};
    Date d{toInt(yy), toInt(mm), toInt(dd)};
    return d.valid() ? d : Date{};
}

int64_t Date::julian() const noexcept {
    if (!valid()) return 0;
    // a is 1 for January and February, which counts them as the previous year's last months so
    // that the leap day ends the year. For 2000-01-01, a = 1, y = 6799 and m = 10, and 1 + 306 +
    // 2481635 + 1699 - 67 + 16 - 32045 = 2451545.
    const int64_t a = (14 - month) / 12;
    const int64_t y = year + 4800 - a;
    const int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Date Date::fromJulian(int64_t jdn) noexcept {
    if (jdn < 1721426 || jdn > 5373484) return {};  // 0001-01-01 .. 9999-12-31
    // Inverse of julian(): b counts 400-year cycles and m counts months from March. m / 10 is 1
    // only for January and February, which moves them into the next calendar year.
    const int64_t a = jdn + 32044;
    const int64_t b = (4 * a + 3) / 146097;
    const int64_t c = a - 146097 * b / 4;
    const int64_t d = (4 * c + 3) / 1461;
    const int64_t e = c - 1461 * d / 4;
    const int64_t m = (5 * e + 2) / 153;
    Date r;
    r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    r.month = static_cast<int>(m + 3 - 12 * (m / 10));
    r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return r;
}

Date Date::today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

ValueType valueTypeOf(FieldType t) noexcept {
    switch (t) {
        case FieldType::Numeric:
        case FieldType::Float:
            return ValueType::Numeric;
        case FieldType::Date:
            return ValueType::Date;
        case FieldType::Logical:
            return ValueType::Logical;
        default:
            return ValueType::Character;
    }
}

Value blankValue(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Numeric:
        case FieldType::Float:
            return 0.0;
        case FieldType::Date:
            return Date{};
        case FieldType::Logical:
            return false;
        case FieldType::Memo:
            return std::string();
        default:
            return std::string(f.width, ' ');
    }
}

namespace {

// The text of `value` with `decimals` digits after the point (and the point only then), rounded on
// the 15 significant digits a double holds, half away from zero, so 2.675 shows as 2.68 the way it
// was typed rather than as the binary value just below it; "-" before it when it is below zero and
// does not round to zero. Built in buffers of the thread, so that formatting a number (every number a
// table append writes) costs no allocation.
std::string_view roundedText(double value, int decimals) {
    // The returned view points into out, so it lasts only until the next call on this thread;
    // formatNumber copies it and roundNumber parses it at once.
    thread_local std::string digits, out;
    const bool negative = value < 0;
    char buf[64];
    // As printf's "%.14e", without its cost.
    *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14).ptr = '\0';
    const char* e = std::strchr(buf, 'e');
    const int exp10 = std::atoi(e + 1);  // value = 0.mant * 10^(exp10+1)
    int intDigits = exp10 + 1;
    // For 2.675 with 2 decimals the exponent is 0, intDigits is 1 and keep is 3. A negative keep,
    // as for 0.0004 with 2 decimals, leaves digits empty and the text zero.
    const int keep = intDigits + decimals;  // digits of the mantissa that survive

    // The digits of round(|value| * 10^decimals), with intDigits of them before the point.
    digits.clear();
    if (value != 0 && keep >= 0) {
        digits.push_back(buf[0]);  // the mantissa's digits, without its point
        digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
        // The first dropped digit decides, on the magnitude, so rounding goes away from zero. For
        // 2.675 the digits are 267500..., digits[3] is '5', and "267" becomes "268".
        const bool up = static_cast<size_t>(keep) < digits.size() && digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep), '0');
        // A carry through nines adds a digit: 9.995 with 2 decimals turns "999" into "1000" and
        // intDigits into 2, giving 10.00.
        if (up) {
            size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
            if (i > 0) {
                ++digits[i - 1];
            } else {
                digits.insert(digits.begin(), '1');
                ++intDigits;
            }
        }
    }
    out.assign(1, '-');  // dropped below unless the value is below zero
    const size_t intEnd = intDigits > 0 ? std::min(digits.size(), static_cast<size_t>(intDigits)) : 0;
    size_t first = 0;
    while (first < intEnd && digits[first] == '0') ++first;
    bool zero = first == intEnd;
    if (zero)
        out.push_back('0');
    else
        out.append(digits, first, intEnd - first);
    if (decimals > 0) {
        out.push_back('.');
        const size_t fracAt = out.size();
        if (intDigits > 0) {
            out.append(digits, intEnd);
        } else {
            // 0.005 with 2 decimals rounds to digits "1" with intDigits -1, so one zero comes
            // first, then "1": "0.01".
            out.append(static_cast<size_t>(std::min(-intDigits, decimals)), '0');
            out.append(digits);
        }
        out.resize(fracAt + static_cast<size_t>(decimals), '0');
        // A value that shows as all zeros loses its sign: -0.001 with 2 decimals gives "0.00".
        zero = zero && out.find_first_not_of('0', fracAt) == std::string::npos;
    }
    std::string_view text(out);
    if (!negative || zero) text.remove_prefix(1);
    return text;
}

}  // namespace

// Non-finite values and text wider than width give stars. 12345.6 in width 5 with 1 decimal gives
// "*****"; -3.14159 in width 7 with 2 decimals gives "  -3.14".
std::string formatNumber(double value, int width, int decimals) {
    if (width <= 0) return {};
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) return std::string(static_cast<size_t>(width), '*');
    const std::string_view text = roundedText(value, decimals);
    if (text.size() > static_cast<size_t>(width)) return std::string(static_cast<size_t>(width), '*');
    std::string padded(static_cast<size_t>(width) - text.size(), ' ');
    padded += text;
    return padded;
}

double roundNumber(double value, int decimals) noexcept {
    if (!std::isfinite(value)) return 0;
    try {
        return parseNumber(roundedText(value, std::max(decimals, 0)));
    } catch (...) {  // no memory for the text
        return 0;
    }
}

double parseNumber(std::string_view text) noexcept {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\0')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\0')) --e;
    // from_chars accepts a leading '-' but not '+', so a '+' is skipped here. Star fill and other
    // text fail to parse and give 0.
    if (b < e && text[b] == '+') ++b;
    if (b >= e) return 0;
    double v = 0;
    const auto r = std::from_chars(text.data() + b, text.data() + e, v, std::chars_format::fixed);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

std::string sortableNumber(double value) {
    if (value == 0 || std::isnan(value)) value = 0;  // -0.0 sorts as +0.0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Positive values get the sign bit set, so they sort above every negative one. Negative values
    // are inverted, so larger magnitudes sort lower: 1.0 (0x3FF0...) becomes 0xBFF0..., -1.0
    // becomes 0x400F..., and 0x40 < 0xBF.
    bits = value >= 0 ? bits ^ 0x8000000000000000ull : ~bits;
    std::string out(8, '\0');
    // Most significant byte first, so bytewise order is numeric order.
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

std::string sortableDate(const Date& d) {
    // The blank date's julian() is 0, so blank dates sort before every real date.
    return sortableNumber(static_cast<double>(d.julian()));
}

Value decodeField(const FieldDef& field, std::string_view raw) {
    switch (field.type) {
        case FieldType::Numeric:
        case FieldType::Float:
            return parseNumber(raw);
        case FieldType::Date:
            return Date::fromDtos(raw);
        case FieldType::Logical:
            // Only a leading T, t, Y or y is true; blanks and '?' read as false.
            return !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
        default:
            return std::string(raw);
    }
}

}  // namespace dbf
