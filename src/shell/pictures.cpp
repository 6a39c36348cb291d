/*
 * Formats numbers and texts by a picture ("@" with function letters, a blank, then a template) and
 * checks what is typed into fields bound to a picture. Picture::parse splits a picture. str,
 * format and formatFull turn values into text, and numbers are rounded on their decimal digits by
 * roundDecimal. scanNumber reads typed text against the picture's marks and the field's limits;
 * parseNumber, Validator and the field readers all share it. bind attaches a Validator and a
 * PictureKeys event filter to a QLineEdit. The filter refuses, with a message, any key that no
 * further typing could mend, and then sets the field's pictureRefused property.
 */
#include "shell/pictures.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbf/charset.h"
#include "shell/codec.h"
#include "shell/msg.h"

namespace picture {
namespace {

bool digitSlot(QChar c) {
    return c == '9' || c == '#';
}

// A number rounded half away from zero to `decimals` places, as decimal digits. Works on the
// 15 significant digits a double holds, so 2.675 rounds to 2.68 as it is written.
struct Digits {
    bool ok = true;  // false for NaN and infinities
    bool negative = false;
    std::string whole;  // no leading zeros; empty for 0
    std::string frac;   // exactly `decimals` digits
};

Digits roundDecimal(double value, int decimals) {
    Digits d;
    if (!std::isfinite(value)) {
        d.ok = false;
        return d;
    }
    if (decimals < 0) decimals = 0;
    char buf[64];
    // "%.14e" prints one digit, the point and 14 more digits: 15 significant digits. buf[1] is the
    // point, so the digits are buf[0] followed by the 14 after it. Working on fabs leaves the sign
    // to the end, so a halfway case rounds away from zero.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 14);
    int point = std::atoi(std::strchr(buf, 'e') + 1) + 1;  // digits before the decimal point
    // A value below 0.1 has no digits before the point and the exponent sets point negative. For
    // 0.004, point is -2: two zeros are put in front and point becomes 0, so every digit is a
    // decimal.
    if (point <= 0) {
        digits.insert(0, static_cast<size_t>(-point), '0');
        point = 0;
    }
    const size_t need = static_cast<size_t>(point + decimals + 1);
    if (digits.size() < need) digits.append(need - digits.size(), '0');
    // The first digit that is dropped decides the rounding. For 2.675 at 2 places the digits are
    // "267500…" with point 1; the digit at index 3 is '5', so "267" goes up to "268", which gives
    // 2.68.
    const bool up = digits[static_cast<size_t>(point + decimals)] >= '5';
    digits.resize(static_cast<size_t>(point + decimals));
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++digits[static_cast<size_t>(i)];
        } else {
            digits.insert(0, 1, '1');
            ++point;
        }
    }
    d.whole = digits.substr(0, static_cast<size_t>(point));
    d.frac = digits.substr(static_cast<size_t>(point));
    size_t nz = d.whole.find_first_not_of('0');
    d.whole = nz == std::string::npos ? std::string() : d.whole.substr(nz);
    const bool zero = d.whole.empty() && d.frac.find_first_not_of('0') == std::string::npos;
    // The result is negative only if a nonzero digit is left, so -0.004 at 2 places gives 0.00,
    // not -0.00.
    d.negative = value < 0 && !zero;
    return d;
}

QString swapSeparators(QString s) {
    for (QChar& c : s) {
        if (c == '.')
            c = ',';
        else if (c == ',')
            c = '.';
    }
    return s;
}

// The whole part of the template is filled from its right end. Each digit slot takes the next
// digit; the rightmost slot takes '0' when the value is below one; after the digits, the first
// free slot or ',' takes the minus sign, and the rest become blanks. A ',' shows the thousands
// mark only while digits remain. Any other character stays as it is in the template. For example,
// -1234.5 in "99,999.99" gives "-1,234.50".
QString formatWithTemplate(double value, const Picture& p) {
    const QString& t = p.tmpl;
    const bool spanish = p.has('E');
    const int point = t.indexOf('.');
    const int intEnd = point < 0 ? t.size() : point;
    const Digits d = roundDecimal(value, p.decimals());
    const QString stars(t.size(), '*');
    if (!d.ok) return stars;

    QString out = t;
    int pos = static_cast<int>(d.whole.size()) - 1;
    bool signPlaced = !d.negative;
    bool unitsDone = false;
    for (int j = intEnd - 1; j >= 0; --j) {
        const QChar c = t[j];
        if (digitSlot(c)) {
            if (pos >= 0) {
                out[j] = QChar(d.whole[static_cast<size_t>(pos--)]);
            } else if (!unitsDone && d.whole.empty()) {
                out[j] = '0';
            } else if (!signPlaced) {
                out[j] = '-';
                signPlaced = true;
            } else {
                out[j] = ' ';
            }
            unitsDone = true;
        } else if (c == ',') {
            if (pos >= 0) {
                out[j] = spanish ? '.' : ',';
            } else if (!signPlaced) {
                out[j] = '-';
                signPlaced = true;
            } else {
                out[j] = ' ';
            }
        }
    }
    // A value with digits left over, or with no free place for its minus sign, shows as stars the
    // width of the template: -123 in "999" gives "***".
    if (pos >= 0 || !signPlaced) return stars;
    if (point >= 0) {
        out[point] = spanish ? ',' : '.';
        size_t f = 0;
        for (int j = point + 1; j < t.size(); ++j) {
            // frac holds as many digits as decimals() counts slots after the point, and the slots
            // take them in order. Any other character after the point stays as it is in the
            // template.
            if (digitSlot(t[j])) out[j] = f < d.frac.size() ? QChar(d.frac[f++]) : QChar('0');
        }
    }
    return out;
}

}  // namespace

// A picture without a leading "@" is all template. Otherwise the letters after "@" up to the first
// blank are the functions, in upper case, and whatever follows that blank is the template: "@E
// 999.99" gives functions "E" and template "999.99", while "@!" has no template.
Picture Picture::parse(const QString& pic) {
    Picture p;
    if (!pic.startsWith('@')) {
        p.tmpl = pic;
        return p;
    }
    const int blank = pic.indexOf(' ');
    if (blank < 0) {
        p.functions = pic.mid(1).toUpper();
    } else {
        p.functions = pic.mid(1, blank - 1).toUpper();
        p.tmpl = pic.mid(blank + 1);
    }
    return p;
}

// True only for a template made of digit slots, points, commas and blanks that has at least one
// slot; an empty template gives false.
bool Picture::numericTemplate() const {
    bool slot = false;
    for (QChar c : tmpl) {
        if (digitSlot(c))
            slot = true;
        else if (c != '.' && c != ',' && c != ' ')
            return false;
    }
    return slot;
}

// This counts the digit slots after the first point, so "999.9#" gives 2.
int Picture::decimals() const {
    const int point = tmpl.indexOf('.');
    if (point < 0) return 0;
    int n = 0;
    for (int j = point + 1; j < tmpl.size(); ++j)
        if (digitSlot(tmpl[j])) ++n;
    return n;
}

// A width of zero or less gives an empty text. A value too wide for width gives width stars. For
// example, str(3.14159, 6, 2) gives "  3.14" and str(-0.001, 5, 2) gives " 0.00".
QString str(double value, int width, int decimals) {
    if (width <= 0) return QString();
    const Digits d = roundDecimal(value, decimals);
    if (!d.ok) return QString(width, '*');
    QString s = d.negative ? QStringLiteral("-") : QString();
    s += d.whole.empty() ? QStringLiteral("0") : QString::fromStdString(d.whole);
    if (decimals > 0) s += '.' + QString::fromStdString(d.frac);
    if (s.size() > width) return QString(width, '*');
    return s.rightJustified(width, ' ');
}

QString format(double value, const QString& pic, int width, int decimals) {
    const Picture p = Picture::parse(pic);
    if (p.tmpl.isEmpty() || !p.numericTemplate()) {
        int dec = decimals;
        // With no numeric template and no decimals given, a whole value gets 0 decimals and any
        // other value 2. 2.5 then gets width 10 + 3 and shows as "2.50" after nine blanks, or as
        // "2,50" with "@E".
        if (dec < 0) dec = std::nearbyint(value) == value ? 0 : 2;
        int w = width > 0 ? width : 10 + (dec > 0 ? dec + 1 : 0);
        QString s = str(value, w, dec);
        return p.has('E') ? swapSeparators(s) : s;
    }
    return formatWithTemplate(value, p);
}

QString formatFull(double value, const QString& pic) {
    QString shown = format(value, pic);
    const Picture p = Picture::parse(pic);
    // formatFull steps in only when format gave stars for a finite value under a numeric template.
    // Any other case keeps what format gave.
    if (!shown.contains('*') || !std::isfinite(value) || !p.numericTemplate()) return shown;
    // More whole digits, grouped in threes when the template groups them, until the value fits.
    const int point = p.tmpl.indexOf('.');
    const QString wholePart = point < 0 ? p.tmpl : p.tmpl.left(point);
    const QString rest = point < 0 ? QString() : p.tmpl.mid(point);
    const bool groups = wholePart.contains(',');
    int digits = static_cast<int>(wholePart.count('9') + wholePart.count('#'));
    // Each round makes the whole part one digit longer, up to 40 more, grouped by three from the
    // right when the template grouped. 12345.6 under "9,999.99" becomes "99,999.99", which gives
    // "12,345.60".
    for (int i = 0; i < 40 && shown.contains('*'); ++i) {
        ++digits;
        QString whole;
        for (int d = 0; d < digits; ++d) {
            if (groups && d > 0 && (digits - d) % 3 == 0) whole += ',';
            whole += '9';
        }
        Picture wider = p;
        wider.tmpl = whole + rest;
        shown = formatWithTemplate(value, wider);
    }
    return shown;
}

QString upper(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // ASCII is put in upper case directly. Any other character goes through its one-byte ANSI
        // form and dbf::upper1252, and a character with no single byte there stays as it is.
        if (c.unicode() < 0x80) {
            c = c.toUpper();
            continue;
        }
        const std::string byte = codec::toAnsi(QString(c));
        // '?' is ASCII, so it never reaches this line as itself; here it can only stand for a
        // character without a byte of its own.
        if (byte.size() != 1 || byte[0] == '?') continue;
        const QString up = codec::fromAnsi(dbf::upper1252(byte));
        if (up.size() == 1) c = up[0];
    }
    return out;
}

// Each placeholder (!, 9, #, A, N, X) takes the next character of the text, or a blank once the
// text has run out. Any other template character is put in as it is and uses up no text. Text
// beyond the last placeholder is dropped. "12345678" under "99.999.999" gives "12.345.678".
QString format(const QString& text, const QString& pic) {
    const Picture p = Picture::parse(pic);
    QString s = p.has('!') ? upper(text) : text;
    if (p.tmpl.isEmpty()) return s;
    QString out;
    int i = 0;
    for (QChar c : p.tmpl) {
        if (c == '!' || digitSlot(c) || c == 'A' || c == 'N' || c == 'X') {
            QChar ch = i < s.size() ? s[i] : QChar(' ');
            ++i;
            out += c == '!' ? upper(QString(ch)) : QString(ch);
        } else {
            out += c;
        }
    }
    return out;
}

// --- reading what is typed -------------------------------------------------------------------------

namespace {

bool asciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

QString decimalsText(int n) {
    return n == 1 ? QStringLiteral("1 decimal") : QStringLiteral("%1 decimales").arg(n);
}

// The largest number of `whole` digits and `decimals` decimals as the picture shows it.
QString largestText(int whole, int decimals, bool spanish, bool groups) {
    QString out;
    for (int i = 0; i < whole; ++i) {
        if (groups && i > 0 && (whole - i) % 3 == 0) out += spanish ? '.' : ',';
        out += '9';
    }
    if (whole <= 0) out = QStringLiteral("0");
    if (decimals > 0) out += (spanish ? QStringLiteral(",") : QStringLiteral(".")) + QString(decimals, '9');
    return out;
}

// The marks of a picture's numbers.
struct Marks {
    bool spanish = false;  // "@E": decimal comma, thousands point
    bool groups = false;   // the template groups thousands
    QChar decimal() const { return spanish ? QLatin1Char(',') : QLatin1Char('.'); }
    QChar thousands() const { return spanish ? QLatin1Char('.') : QLatin1Char(','); }
};

// Reads `typed`. With `typing`, a text that more typing may still make right reads as no fault (its
// value then means nothing): only what no further key can mend is a fault.
Reading scanNumber(const QString& typed, const Marks& marks, const Validator::Limits& lim, bool typing) {
    Reading r;
    const QString s = typed.trimmed();
    auto fail = [&r](Fault f, const QString& message) {
        r.fault = f;
        r.message = message;
        return r;
    };
    if (s.isEmpty()) return r;  // blanks read as 0
    const bool minus = s[0] == QLatin1Char('-');
    // Only a leading sign is stripped. A sign anywhere else is neither a digit nor a mark, so
    // "1-2" is not a number.
    const QString body = s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+') ? s.mid(1) : s;
    for (QChar c : body)
        if (!asciiDigit(c) && c != QLatin1Char('.') && c != QLatin1Char(','))
            return fail(Fault::NotANumber,
                        QString::fromUtf8("«%1» no es un número.\r\nEscriba un número o deje el campo en "
                                          "blanco.")
                            .arg(s));
    if (minus && !lim.negative)
        return fail(Fault::Negative, QStringLiteral("Este campo no admite números negativos."));

    const QChar dec = marks.decimal();
    const QChar grp = marks.thousands();
    const qsizetype decs = body.count(dec);
    const qsizetype grps = body.count(grp);
    const QString misplaced =
        QString::fromUtf8(
            "Los separadores de %1 no están en su sitio.\r\nLa coma decimal va una sola vez y "
            "el punto de los miles cada tres cifras (%2).")
            .arg(s, marks.spanish ? QStringLiteral("1.234.567,89") : QStringLiteral("1,234,567.89"));
    // No further key can take away a second decimal mark, so two of them are a fault even while
    // typing.
    if (decs > 1) return fail(Fault::Marks, misplaced);

    // One reading of the text: whole digits, decimals, and whether a decimal mark was typed.
    struct Parts {
        QString whole;
        QString frac;
        bool mark = false;
        bool marksOk = true;
    };
    // Thousands marks stand one every three digits, left of the decimal mark; the last group may still
    // be growing while no decimal mark has been typed.
    auto grouped = [&](const QString& part, bool growing) {
        // With English marks, "1,234,56" passes while growing but not when complete. "1234,567"
        // fails, as its first group has four digits, and so does ",123", as its first group is
        // empty.
        const QStringList pieces = part.split(grp);
        if (pieces.size() == 1) return true;
        if (pieces.first().isEmpty() || pieces.first().size() > 3) return false;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const bool last = i == pieces.size() - 1;
            if (last && growing ? pieces[i].size() > 3 : pieces[i].size() != 3) return false;
        }
        return true;
    };
    // Whether a lone mark read as the decimal mark could have stood for thousands, and whether that
    // number would fit: what the message about too many decimals goes on to say.
    enum class Thousands { No, Fit, TooBig };
    // The marks are checked first, then the decimals, then the whole digits; a negative limit
    // means no limit. A decimal mark typed where no decimals are allowed is a fault even with
    // nothing after it ("5."). The minus sign takes one of the whole digits: with 5 whole digits,
    // -9999 fits and -12345 does not.
    auto faultOf = [&](const Parts& p, Thousands thousands) -> Reading {
        Reading f;
        if (!p.marksOk) {
            f.fault = Fault::Marks;
            f.message = misplaced;
            return f;
        }
        QString wholeDigits = p.whole;
        wholeDigits.remove(grp);
        if ((p.mark && lim.decimals == 0) || (lim.decimals >= 0 && p.frac.size() > lim.decimals)) {
            f.fault = Fault::Decimals;
            f.message =
                lim.decimals == 0
                    ? QString::fromUtf8("El número %1 lleva decimales y este campo no los admite.").arg(s)
                    : QString::fromUtf8(
                          "El número %1 tiene más decimales de los que admite este "
                          "campo, que admite %2.")
                          .arg(s, decimalsText(lim.decimals));
            if (thousands == Thousands::Fit)
                f.message += marks.spanish ? QString::fromUtf8(
                                                 "\r\nEl punto se toma como coma decimal; si son "
                                                 "miles, escriba el número sin el punto.")
                                           : QString::fromUtf8(
                                                 "\r\nLa coma se toma como punto decimal; si son "
                                                 "miles, escriba el número sin la coma.");
            else if (thousands == Thousands::TooBig)
                f.message +=
                    (minus ? QString::fromUtf8("\r\nComo miles tampoco cabe: el menor que admite es -%1.")
                           : QString::fromUtf8("\r\nComo miles tampoco cabe: el mayor que admite es %1."))
                        .arg(largestText(minus ? lim.whole - 1 : lim.whole, std::max(lim.decimals, 0),
                                         marks.spanish, marks.groups));
            return f;
        }
        if (lim.whole >= 0 && wholeDigits.size() + (minus ? 1 : 0) > lim.whole) {
            f.fault = Fault::Digits;
            const QString widest = largestText(minus ? lim.whole - 1 : lim.whole, std::max(lim.decimals, 0),
                                               marks.spanish, marks.groups);
            f.message =
                minus
                    ? QString::fromUtf8("El número %1 no cabe en este campo.\r\nEl menor que admite es -%2.")
                          .arg(s, widest)
                    : QString::fromUtf8("El número %1 no cabe en este campo.\r\nEl mayor que admite es %2.")
                          .arg(s, widest);
        }
        return f;
    };

    Parts read;
    Thousands asThousands = Thousands::No;
    // When a decimal mark is present, thousands marks are allowed only to its left, and they must
    // be complete groups of three.
    if (decs == 1) {
        const qsizetype at = body.indexOf(dec);
        read.whole = body.left(at);
        read.frac = body.mid(at + 1);
        read.mark = true;
        read.marksOk = !read.frac.contains(grp) && grouped(read.whole, false);
    } else if (grps == 1) {
        // A lone thousands mark is the decimal mark; while typing it may still become a thousands mark
        // ("2.505" on the way to "2.505,5").
        const qsizetype at = body.indexOf(grp);
        read.whole = body.left(at);
        read.frac = body.mid(at + 1);
        read.mark = true;
        // While typing, the lone mark is also tried as a thousands mark, with its last group
        // padded to three digits. If that reading fits, there is no fault yet: with "@E" and 2
        // decimals, "2.505" is 2505 on its way to "2.505,5".
        if (typing) {
            Parts thousands;
            thousands.whole =
                read.whole + read.frac + QString(3 - std::min<qsizetype>(read.frac.size(), 3), '0');
            thousands.marksOk = !read.whole.isEmpty() && read.whole.size() <= 3 && read.frac.size() <= 3;
            if (faultOf(thousands, Thousands::No).ok()) return r;
        }
        // After typing, a lone mark with exactly three digits after it might have meant thousands.
        // Whether that number would fit only chooses the hint added to a message about too many
        // decimals. With English marks and 2 decimals, "1,234" reads as 1.234 and is refused, with
        // the hint that 1234 would fit.
        if (!read.whole.isEmpty() && read.whole.size() <= 3 && read.frac.size() == 3) {
            Parts thousands;
            thousands.whole = read.whole + read.frac;
            asThousands = faultOf(thousands, Thousands::No).ok() ? Thousands::Fit : Thousands::TooBig;
        }
    } else {
        // Text with no marks, or with more than one thousands mark and no decimal mark, is all
        // whole digits; while typing, its last group may still grow.
        read.whole = body;
        read.marksOk = grouped(body, typing);
    }
    const Reading f = faultOf(read, asThousands);
    if (!f.ok()) return f;
    QString wholeDigits = read.whole;
    wholeDigits.remove(grp);
    // Text made only of marks, such as "." or ",", is a fault once typing is done, but while
    // typing, more digits may still follow.
    if (wholeDigits.isEmpty() && read.frac.isEmpty()) {
        if (typing) return r;
        return fail(Fault::NotANumber,
                    QString::fromUtf8("«%1» no es un número.\r\nEscriba un número o deje el campo en blanco.")
                        .arg(s));
    }
    QString plain = wholeDigits.isEmpty() ? QStringLiteral("0") : wholeDigits;
    if (!read.frac.isEmpty()) plain += QLatin1Char('.') + read.frac;
    bool ok = false;
    r.value = plain.toDouble(&ok);
    // A run of digits too long for a double reads as infinity and is refused here.
    if (!ok || !std::isfinite(r.value))
        return fail(Fault::NotANumber, QString::fromUtf8("«%1» no es un número.").arg(s));
    if (minus) r.value = -r.value;
    return r;
}

Marks marksOf(const Picture& p) {
    // The marks count as grouped when a ',' stands before the template's first '.'. With no '.',
    // left(-1) gives the whole template. The template writes its groups with ',' even under "@E".
    return {p.has('E'), p.tmpl.left(p.tmpl.indexOf('.')).contains(',')};
}

}  // namespace

std::optional<double> parseNumber(const QString& text, const QString& pic) {
    // A bare picture is read with no field limits and as finished text, not as text still being
    // typed.
    const Reading r = scanNumber(text, marksOf(Picture::parse(pic)), {}, false);
    if (!r.ok()) return std::nullopt;
    return r.value;
}

Reading read(const QString& text, const QString& pic, int width, int decimals, Sign sign) {
    // The Validator is a temporary with no parent, made only to reuse its reading for this one
    // call.
    return Validator(pic, nullptr, width, decimals, sign).read(text);
}

// --- entry fields ---------------------------------------------------------------------------------

Validator::Validator(const QString& pic, QObject* parent, int width, int decimals, Sign sign)
    : QValidator(parent), pic_(Picture::parse(pic)), width_(width), decimals_(decimals), sign_(sign) {}

bool Validator::numeric() const {
    // Besides a numeric template, a picture with no template but 9 or # among its functions (such
    // as "@9") also counts as numeric.
    return pic_.numericTemplate() ||
           (pic_.tmpl.isEmpty() && (pic_.functions.contains('9') || pic_.functions.contains('#')));
}

int Validator::maxDecimals() const {
    // A negative decimals_ leaves the decimals to the template. Otherwise the smaller of the two
    // counts applies. With no template, the field's decimals apply, and a negative value there
    // means none.
    if (pic_.tmpl.isEmpty()) return decimals_ < 0 ? 0 : decimals_;
    return decimals_ < 0 ? pic_.decimals() : std::min(pic_.decimals(), decimals_);
}

int Validator::maxWhole() const {
    // What the field stores: its width less the point and the decimals.
    int field = -1;
    if (width_ > 0) {
        const int dec = decimals_ < 0 ? maxDecimals() : decimals_;
        // A width of 8 with 2 decimals stores 5 whole digits. With no width, -1 means no limit
        // unless a template sets one.
        field = width_ - (dec > 0 ? dec + 1 : 0);
    }
    if (pic_.tmpl.isEmpty()) return field;
    const int point = pic_.tmpl.indexOf('.');
    const QString wholePart = point < 0 ? pic_.tmpl : pic_.tmpl.left(point);
    const int shown = static_cast<int>(wholePart.count('9') + wholePart.count('#'));
    // "9,999.99" shows 4 whole digits, so a field that stores 5 still takes only 4.
    return field < 0 ? shown : std::min(shown, field);
}

Validator::Limits Validator::limits() const {
    // Negative numbers are allowed only with Sign::Any.
    return {maxWhole(), maxDecimals(), sign_ == Sign::Any};
}

Reading Validator::read(const QString& text, bool typed) const {
    // Only text the person typed is checked against the field's limits; any other text is read
    // with default Limits.
    return scanNumber(text, marksOf(pic_), typed ? limits() : Limits{}, false);
}

Reading Validator::typing(const QString& text) const {
    return scanNumber(text, marksOf(pic_), limits(), true);
}

QValidator::State Validator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    if (pic_.has('!')) input = upper(input);
    // A numeric field never reports Intermediate. typing() already accepts text that more keys
    // could complete, so anything else is Invalid and QLineEdit refuses the edit.
    if (numeric()) return typing(input).ok() ? Acceptable : Invalid;
    if (!pic_.tmpl.isEmpty()) {
        // A text template checks each character against its own slot, allowing a blank anywhere. A
        // '#' slot also takes a sign, and a '!' slot puts its character in upper case in place.
        if (input.size() > pic_.tmpl.size()) return Invalid;
        for (int i = 0; i < input.size(); ++i) {
            const QChar t = pic_.tmpl[i];
            const QChar c = input[i];
            if (digitSlot(t) && !c.isDigit() && c != ' ' && !(t == '#' && (c == '-' || c == '+')))
                return Invalid;
            if (t == 'A' && !c.isLetter() && c != ' ') return Invalid;
            if (t == 'N' && !c.isLetterOrNumber() && c != ' ') return Invalid;
            if (t == '!') input[i] = upper(QString(c))[0];
        }
    }
    return Acceptable;
}

QString Validator::largest() const {
    const int whole = maxWhole();
    if (!numeric() || whole < 0) return {};
    // Empty unless the field is numeric and has a whole-digit limit; the thousands marks appear
    // when the template contains a ','.
    return largestText(whole, maxDecimals(), pic_.has('E'), pic_.tmpl.contains(','));
}

void Validator::fixup(QString& input) const {
    if (pic_.has('!')) input = upper(input);
}

namespace {

// PictureKeys sets this property when it refuses a key, and refusedTyping reads it; bind sets it
// to false at the start.
const char* const kRefused = "pictureRefused";

const Validator* validatorOf(const QLineEdit* edit) {
    // dynamic_cast makes a field with any other kind of validator, or none, give null.
    return edit ? dynamic_cast<const Validator*>(edit->validator()) : nullptr;
}

// Whether every character of `typed` may stand in a number: digits, a sign, the marks.
bool numberCharacters(const QString& typed) {
    for (const QChar c : typed)
        if (!asciiDigit(c) && !QStringLiteral("+-.,").contains(c)) return false;
    return true;
}

// What is said of characters that no number has ("1e3", a letter typed by mistake).
QString notPartOfANumber(const QString& typed) {
    return QString::fromUtf8(
               "«%1» no puede formar parte de un número.\r\nEscriba solo cifras, el signo "
               "y los separadores de decimales y de miles.")
        .arg(typed);
}

// Whether a modal window other than the field's own, or one of the windows it was opened from, stands
// over the field (a message not yet closed).
bool blockedByModal(const QWidget* field) {
    // The walk goes from the field's own window up through the windows it was opened from. If the
    // modal widget is one of them, it is the field's own dialog, and typing goes on.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    for (const QWidget* w = field->window(); w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == modal) return false;
    return true;
}

// Keys typed into a bound field: "@K" clears the field with the first key typed after it takes the
// focus (a cursor key first keeps it); a key or a paste that rules out every number the field takes,
// characters that no number has among them, is refused with a message that says why: nothing typed is
// dropped without a word.
class PictureKeys : public QObject {
  public:
    PictureKeys(QLineEdit* edit, const Validator* validator, bool clearFirst)
        : QObject(edit), edit_(edit), validator_(validator), clearFirst_(clearFirst) {}

  protected:
    bool eventFilter(QObject* obj, QEvent* event) override {
        if (obj != edit_) return QObject::eventFilter(obj, event);
        // Each time the field takes the focus, "@K" arms the clearing again.
        if (event->type() == QEvent::FocusIn) {
            armed_ = clearFirst_;
        } else if (event->type() == QEvent::KeyPress) {
            // Keys typed while a message stands over the field's window (the refusal of the key before
            // them) are never the field's: the person has not read it yet.
            if (blockedByModal(edit_)) return true;
            auto* key = static_cast<QKeyEvent*>(event);
            QString typed;
            if (key->matches(QKeySequence::Paste)) {
                // A paste is judged by the clipboard text, as if all of it were typed at once.
                if (const QClipboard* clip = QGuiApplication::clipboard()) typed = clip->text();
            } else if (!key->text().isEmpty() && key->text()[0].isPrint() &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
                // (a key held with Control, Alt or Meta is a shortcut such as select-all, not typing)
                typed = key->text();
            }
            const bool clears = armed_ && !typed.isEmpty() && !key->matches(QKeySequence::Paste);
            // Any non-printable key disarms the clearing, a cursor key as well as a paste's
            // Control+V; the key that clears also disarms it. So only the first printable key
            // after focus clears.
            if (armed_ && (key->text().isEmpty() || !key->text()[0].isPrint() || clears)) armed_ = false;
            if (typed.isEmpty()) return QObject::eventFilter(obj, event);
            // A clearing key replaces the whole text, so "5" typed over "123,45" is judged as "5"
            // alone.
            const QString result = clears ? typed : after(typed);
            if (validator_->numeric()) {
                // The check is typing(), so text that is incomplete but can still be mended
                // passes. Returning true drops the key, and the message that follows is modal.
                const Reading r = validator_->typing(result);
                if (!r.ok()) {
                    edit_->setProperty(kRefused, true);
                    // A NotANumber fault caused by a character no number has gets that message;
                    // any other fault gets the reading's own message.
                    MSGSTOP(r.fault == Fault::NotANumber && !numberCharacters(typed) ? notPartOfANumber(typed)
                                                                                     : r.message);
                    return true;
                }
            }
            // The field is emptied only once the key has passed. The filter then lets the event
            // through, so QLineEdit puts the key into the empty field.
            if (clears) edit_->clear();
        }
        return QObject::eventFilter(obj, event);
    }

  private:
    // The field's text once `typed` takes the place of the selection or goes in at the cursor.
    QString after(const QString& typed) const {
        // This works out the text the key would give. It takes no account of the maximum length or
        // of the validator.
        QString text = edit_->text();
        int at = edit_->cursorPosition();
        if (edit_->hasSelectedText()) {
            at = edit_->selectionStart();
            text.remove(at, static_cast<int>(edit_->selectedText().size()));
        }
        text.insert(at, typed);
        return text;
    }

    QLineEdit* edit_;
    const Validator* validator_;
    bool clearFirst_;
    bool armed_ = false;
};

}  // namespace

void bind(QLineEdit* edit, const QString& pic, int width, int decimals, Sign sign) {
    const Picture p = Picture::parse(pic);
    auto* validator = new Validator(pic, edit, width, decimals, sign);
    edit->setValidator(validator);
    // Numeric templates are aligned right. A text template caps the length at the template's size,
    // and with no template a positive width caps it. Both the validator and the filter are
    // parented to the field, so they live as long as it does.
    if (p.numericTemplate())
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (!p.tmpl.isEmpty())
        edit->setMaxLength(static_cast<int>(p.tmpl.size()));
    else if (width > 0)
        edit->setMaxLength(width);
    edit->setProperty(kRefused, false);
    edit->installEventFilter(new PictureKeys(edit, validator, p.has('K')));
}

Reading read(const QLineEdit* edit) {
    // A null field gives a default Reading. A numeric field is checked against its limits only
    // when the person has changed it. Any other field is read with the default marks ('.' for
    // decimals) and no limits.
    if (!edit) return {};
    if (const Validator* v = validatorOf(edit); v && v->numeric())
        return v->read(edit->text(), edit->isModified());
    return scanNumber(edit->text(), {}, {}, false);
}

double valueOf(const QLineEdit* edit) {
    const Reading r = read(edit);
    // Any fault gives 0, and no message is shown.
    return r.ok() ? r.value : 0;
}

std::optional<double> checkedValue(const QLineEdit* edit) {
    const Reading r = read(edit);
    // On a fault the reading's message is shown, and the caller gets no value.
    if (r.ok()) return r.value;
    MSGSTOP(r.message);
    return std::nullopt;
}

QLineEdit* firstWrongNumber(QWidget* form) {
    if (!form) return nullptr;
    // Fields are taken in findChildren order; non-numeric, read-only and disabled ones are
    // skipped. The search stops at the first faulty field after showing its message, so a call
    // shows at most one message.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        const Validator* v = validatorOf(edit);
        if (!v || !v->numeric() || edit->isReadOnly() || !edit->isEnabled()) continue;
        const Reading r = read(edit);
        if (r.ok()) continue;
        MSGSTOP(r.message);
        return edit;
    }
    return nullptr;
}

bool refusedTyping(const QLineEdit* edit) {
    // A null field reads as never refused.
    return edit && edit->property(kRefused).toBool();
}

}  // namespace picture
