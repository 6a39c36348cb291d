#pragma once
// Pictures: the display and input masks of fields, grid columns and reports ("@E 999,999.99", "@!",
// "999", "@K 99999", "@E99,999"). One module formats, parses and validates them everywhere.
//
// A picture is an optional function part ("@" and letters up to the first blank) and a template (what
// follows that blank, or the whole text when there is no "@"). Function letters used here:
//   E  Spanish separators: the template's "," shows as "." (thousands) and its "." as "," (decimals)
//   !  the whole text upper-cased
//   K  an entry field is cleared by the first key typed into it
// Template characters: 9 and # are digit slots (or character slots for text), "." marks the decimal
// point and "," a thousands separator, shown only when a digit stands to its left; in text templates
// "!" upper-cases its character; anything else is shown as it is.
// A picture whose letters run straight into the digits ("@E999,999") has no template: the number is
// shown right-aligned in its natural width (the field's width, else 10 digits plus the decimals),
// without thousands separators. A number that does not fit its picture shows as asterisks.

#include <QString>
#include <QValidator>
#include <optional>

class QLineEdit;

namespace picture {

struct Picture {
    QString functions;  // letters after "@", upper-cased; empty when none
    QString tmpl;       // the template; empty when none

    static Picture parse(const QString& pic);
    bool has(QChar letter) const { return functions.contains(letter); }
    bool numericTemplate() const;  // the template has digit slots and nothing but 9 # . , and blanks
    int decimals() const;          // digit slots after the template's "."; 0 when none
};

// The number as right-aligned decimal text of exactly `width` characters with `decimals` decimals and
// a point, rounded half away from zero; asterisks when it does not fit.
QString str(double value, int width, int decimals);

// Numbers. width and decimals describe the value's source (a table field) and matter only for a
// picture without template; -1 means not known.
QString format(double value, const QString& pic, int width = -1, int decimals = -1);

// The number in the picture's form with as many more whole digits as it needs: never asterisks. For
// values that are only shown (totals), whose size no field limits.
QString formatFull(double value, const QString& pic);

// Text.
QString format(const QString& text, const QString& pic);

// How a typed number is read. The picture's decimal separator is the decimal mark and its other
// separator marks thousands, one every three digits of the whole part ("1.234,5" under "@E"). A lone
// thousands mark with no decimal mark is the decimal mark ("2.50" is 2,50 under "@E"): that is what the
// numeric keypad types. Anything else that could be read two ways is refused, and so is a value that
// does not fit its field: nothing is ever stored other than as it was typed.
enum class Fault {
    None,
    NotANumber,  // letters, or only a sign or a mark
    Negative,    // a minus sign where the field takes none
    Decimals,    // more decimals than the field takes
    Digits,      // more whole digits than the field takes (the sign takes one of their places)
    Marks,       // two decimal marks, or thousands marks out of their places
};

// A number as read from what was typed: its value, or why it is refused and what is said of it.
struct Reading {
    Fault fault = Fault::None;
    double value = 0;
    QString message;
    bool ok() const { return fault == Fault::None; }
};

// Whether an entry field takes negative numbers (diners and quantities do not).
enum class Sign { Any, NotNegative };

// Reads a number typed with the picture against the field that stores it (width and decimals; -1 when
// not known: the picture's template limits it). Blanks alone read as 0.
Reading read(const QString& text, const QString& pic, int width = -1, int decimals = -1,
             Sign sign = Sign::Any);

// Reads a number shown or typed with the picture, however many digits it has: nullopt when the text
// is not a number in the picture's form. Blanks alone read as 0.
std::optional<double> parseNumber(const QString& text, const QString& pic);

// Upper case as the tables' keys use it (Windows-1252 letters, accented ones too).
QString upper(const QString& text);

// Validator for an entry field with a picture: numbers take digits, a sign and the picture's marks, up
// to what the template's digits and the field's (when its width and decimals are given: a picture may
// show more than the field stores) can hold, however the marks may still be read; "@!" upper-cases as
// the user types; text templates take one character per slot.
class Validator : public QValidator {
  public:
    Validator(const QString& pic, QObject* parent = nullptr, int width = -1, int decimals = -1,
              Sign sign = Sign::Any);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    bool numeric() const;
    // What the field reads from `text`: within its limits when typed, or whatever number it holds when
    // the program put it there (a stored value that the picture is too narrow to type).
    Reading read(const QString& text, bool typed = true) const;
    // Whether `text` can still become a number the field takes as more is typed; the fault that rules
    // it out otherwise (NotANumber for characters a number never has).
    Reading typing(const QString& text) const;
    // The largest number the field takes, as the picture shows it ("99.999,99"); empty when the field
    // has no limit.
    QString largest() const;

    struct Limits {
        int whole = -1;     // digits before the decimal mark, the sign taking one; -1: any
        int decimals = -1;  // -1: any
        bool negative = true;
    };

  private:
    Limits limits() const;
    int maxWhole() const;  // -1: no limit
    int maxDecimals() const;

    Picture pic_;
    int width_;
    int decimals_;
    Sign sign_;
};

// Gives an entry field its picture: the validator, right alignment for numbers, the maximum length of
// a text template, and the "@K" behaviour. A key or a paste that rules out every number the field
// takes (a character no number has, a digit too many, a decimal too many, a minus sign where none is
// allowed, a mark out of place) is refused with a message (MSGSTOP) that says which, so that nothing
// typed is cut or dropped without a word.
// The field owns what is installed.
void bind(QLineEdit* edit, const QString& pic, int width = -1, int decimals = -1, Sign sign = Sign::Any);

// What a bound field holds: typed text within the field's limits, text the program put there as the
// number it shows. A field without a picture reads as an unlimited number.
Reading read(const QLineEdit* edit);
// The number a field holds; 0 when it holds none (the caller has checked it first).
double valueOf(const QLineEdit* edit);
// The first bound number field of `form` (enabled, visible to the user or on a hidden page, and not
// read-only) that holds no number it takes: says why (MSGSTOP) and returns it, for the caller to show
// and give the focus to; nullptr when all are right.
QLineEdit* firstWrongNumber(QWidget* form);
// Reads a field that is being left: says why (MSGSTOP) when it holds no number it takes.
std::optional<double> checkedValue(const QLineEdit* edit);

// Whether a typed number was refused in this field since it was bound (an editor in a grid then
// keeps the cell's value instead of what was left of the typing).
bool refusedTyping(const QLineEdit* edit);

}  // namespace picture
