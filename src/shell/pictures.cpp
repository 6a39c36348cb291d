#include "shell/pictures.h"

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
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 14);
    int point = std::atoi(std::strchr(buf, 'e') + 1) + 1;  // digits before the decimal point
    if (point <= 0) {
        digits.insert(0, static_cast<size_t>(-point), '0');
        point = 0;
    }
    const size_t need = static_cast<size_t>(point + decimals + 1);
    if (digits.size() < need) digits.append(need - digits.size(), '0');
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
    if (pos >= 0 || !signPlaced) return stars;
    if (point >= 0) {
        out[point] = spanish ? ',' : '.';
        size_t f = 0;
        for (int j = point + 1; j < t.size(); ++j) {
            if (digitSlot(t[j])) out[j] = f < d.frac.size() ? QChar(d.frac[f++]) : QChar('0');
        }
    }
    return out;
}

}  // namespace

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

int Picture::decimals() const {
    const int point = tmpl.indexOf('.');
    if (point < 0) return 0;
    int n = 0;
    for (int j = point + 1; j < tmpl.size(); ++j)
        if (digitSlot(tmpl[j])) ++n;
    return n;
}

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
    if (!shown.contains('*') || !std::isfinite(value) || !p.numericTemplate()) return shown;
    // More whole digits, grouped in threes when the template groups them, until the value fits.
    const int point = p.tmpl.indexOf('.');
    const QString wholePart = point < 0 ? p.tmpl : p.tmpl.left(point);
    const QString rest = point < 0 ? QString() : p.tmpl.mid(point);
    const bool groups = wholePart.contains(',');
    int digits = static_cast<int>(wholePart.count('9') + wholePart.count('#'));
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
        if (c.unicode() < 0x80) {
            c = c.toUpper();
            continue;
        }
        const std::string byte = codec::toAnsi(QString(c));
        if (byte.size() != 1 || byte[0] == '?') continue;
        const QString up = codec::fromAnsi(dbf::upper1252(byte));
        if (up.size() == 1) c = up[0];
    }
    return out;
}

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

std::optional<double> parseNumber(const QString& text, const QString& pic) {
    const Picture p = Picture::parse(pic);
    QString s = text;
    s.remove(' ');
    if (p.has('E')) {
        s.remove('.');
        s.replace(',', '.');
    } else {
        s.remove(',');
    }
    if (s.isEmpty()) return 0.0;
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// --- entry fields ---------------------------------------------------------------------------------

Validator::Validator(const QString& pic, QObject* parent, int width, int decimals)
    : QValidator(parent), pic_(Picture::parse(pic)), width_(width), decimals_(decimals) {}

bool Validator::numeric() const {
    return pic_.numericTemplate() ||
           (pic_.tmpl.isEmpty() && (pic_.functions.contains('9') || pic_.functions.contains('#')));
}

int Validator::maxDecimals() const {
    if (pic_.tmpl.isEmpty()) return decimals_ < 0 ? 0 : decimals_;
    return decimals_ < 0 ? pic_.decimals() : std::min(pic_.decimals(), decimals_);
}

int Validator::maxWhole() const {
    // What the field stores: its width less the point and the decimals.
    int field = -1;
    if (width_ > 0) {
        const int dec = decimals_ < 0 ? maxDecimals() : decimals_;
        field = width_ - (dec > 0 ? dec + 1 : 0);
    }
    if (pic_.tmpl.isEmpty()) return field;
    const int point = pic_.tmpl.indexOf('.');
    const QString wholePart = point < 0 ? pic_.tmpl : pic_.tmpl.left(point);
    const int shown = static_cast<int>(wholePart.count('9') + wholePart.count('#'));
    return field < 0 ? shown : std::min(shown, field);
}

Validator::Count Validator::count(QString& input) const {
    if (pic_.has('!')) input = upper(input);
    if (numeric()) {
        const bool spanish = pic_.has('E');
        const QChar decimalSep = spanish ? ',' : '.';
        const QChar groupSep = spanish ? '.' : ',';
        const int wholeLimit = maxWhole();
        const int decLimit = maxDecimals();
        int whole = 0, dec = 0;
        bool seenSep = false, seenDigit = false, seenSign = false;
        for (QChar c : input) {
            if (c == ' ') {
                if (seenDigit || seenSign) return {Invalid, false};
            } else if (c == '-' || c == '+') {
                if (seenSign || seenDigit || seenSep) return {Invalid, false};
                seenSign = true;
            } else if (c.isDigit()) {
                seenDigit = true;
                if (seenSep)
                    ++dec;
                else
                    ++whole;
            } else if (c == decimalSep && decLimit > 0) {
                if (seenSep) return {Invalid, false};
                seenSep = true;
            } else if (c == groupSep && !seenSep) {
                // thousands separators are shown, not needed
            } else {
                return {Invalid, false};
            }
        }
        // A sign takes a slot of the template.
        if (wholeLimit >= 0 && whole + (input.contains('-') ? 1 : 0) > wholeLimit) return {Invalid, true};
        if (dec > decLimit) return {Invalid, true};
        if (!seenDigit) return {input.trimmed().isEmpty() ? Acceptable : Intermediate, false};
        return {Acceptable, false};
    }
    if (!pic_.tmpl.isEmpty()) {
        if (input.size() > pic_.tmpl.size()) return {Invalid, false};
        for (int i = 0; i < input.size(); ++i) {
            const QChar t = pic_.tmpl[i];
            const QChar c = input[i];
            if (digitSlot(t) && !c.isDigit() && c != ' ' && !(t == '#' && (c == '-' || c == '+')))
                return {Invalid, false};
            if (t == 'A' && !c.isLetter() && c != ' ') return {Invalid, false};
            if (t == 'N' && !c.isLetterOrNumber() && c != ' ') return {Invalid, false};
            if (t == '!') input[i] = upper(QString(c))[0];
        }
    }
    return {Acceptable, false};
}

QValidator::State Validator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    return count(input).state;
}

bool Validator::tooWide(const QString& input) const {
    QString copy = input;
    return count(copy).tooWide;
}

QString Validator::largest() const {
    const int whole = maxWhole();
    if (!numeric() || whole < 0) return {};
    const bool spanish = pic_.has('E');
    const bool groups = pic_.tmpl.contains(',');
    QString out;
    for (int i = 0; i < whole; ++i) {
        if (groups && i > 0 && (whole - i) % 3 == 0) out += spanish ? '.' : ',';
        out += '9';
    }
    if (whole == 0) out = QStringLiteral("0");
    const int dec = maxDecimals();
    if (dec > 0) out += (spanish ? QStringLiteral(",") : QStringLiteral(".")) + QString(dec, '9');
    return out;
}

QString tooWideText(const QString& typed, const QString& largest) {
    QString text = QString::fromUtf8("El número %1 no cabe en este campo.").arg(typed.trimmed());
    if (!largest.isEmpty()) text += QString::fromUtf8("\r\nEl mayor que admite es %1.").arg(largest);
    return text;
}

void Validator::fixup(QString& input) const {
    if (pic_.has('!')) input = upper(input);
}

namespace {

const char* const kRefused = "pictureRefused";

// Keys typed into a bound field: "@K" clears the field with the first key typed after it takes the
// focus (a cursor key first keeps it); a key or a paste that would make the number wider than the field
// is refused with a message.
class PictureKeys : public QObject {
  public:
    PictureKeys(QLineEdit* edit, const Validator* validator, bool clearFirst)
        : QObject(edit), edit_(edit), validator_(validator), clearFirst_(clearFirst) {}

  protected:
    bool eventFilter(QObject* obj, QEvent* event) override {
        if (obj != edit_) return QObject::eventFilter(obj, event);
        if (event->type() == QEvent::FocusIn) {
            armed_ = clearFirst_;
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            QString typed;
            if (key->matches(QKeySequence::Paste)) {
                if (const QClipboard* clip = QGuiApplication::clipboard()) typed = clip->text();
            } else if (!key->text().isEmpty() && key->text()[0].isPrint()) {
                typed = key->text();
            }
            const bool clears = armed_ && !typed.isEmpty() && !key->matches(QKeySequence::Paste);
            if (armed_ && (key->text().isEmpty() || !key->text()[0].isPrint() || clears)) armed_ = false;
            if (typed.isEmpty()) return QObject::eventFilter(obj, event);
            const QString result = clears ? typed : after(typed);
            if (validator_->numeric() && validator_->tooWide(result)) {
                edit_->setProperty(kRefused, true);
                MSGSTOP(tooWideText(result, validator_->largest()));
                return true;
            }
            if (clears) edit_->clear();
        }
        return QObject::eventFilter(obj, event);
    }

  private:
    // The field's text once `typed` takes the place of the selection or goes in at the cursor.
    QString after(const QString& typed) const {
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

void bind(QLineEdit* edit, const QString& pic, int width, int decimals) {
    const Picture p = Picture::parse(pic);
    auto* validator = new Validator(pic, edit, width, decimals);
    edit->setValidator(validator);
    if (p.numericTemplate())
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (!p.tmpl.isEmpty())
        edit->setMaxLength(static_cast<int>(p.tmpl.size()));
    else if (width > 0)
        edit->setMaxLength(width);
    edit->setProperty(kRefused, false);
    edit->installEventFilter(new PictureKeys(edit, validator, p.has('K')));
}

bool refusedTyping(const QLineEdit* edit) {
    return edit && edit->property(kRefused).toBool();
}

}  // namespace picture
