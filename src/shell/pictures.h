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

// Reads a number typed or shown with the picture; blanks alone read as 0; nullopt when it is not a
// number.
std::optional<double> parseNumber(const QString& text, const QString& pic);

// Upper case as the tables' keys use it (Windows-1252 letters, accented ones too).
QString upper(const QString& text);

// Validator for an entry field with a picture: numbers take digits, one sign and the decimal separator
// of the picture within the template's digits, and within the field's when its width and decimals are
// given (a picture may show more than the field stores); "@!" upper-cases as the user types; text
// templates take one character per slot.
class Validator : public QValidator {
  public:
    Validator(const QString& pic, QObject* parent = nullptr, int width = -1, int decimals = -1);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    bool numeric() const;
    // A number in the picture's form with more whole digits or decimals than the field takes.
    bool tooWide(const QString& input) const;
    // The largest number the field takes, as the picture shows it ("99.999,99"); empty when the field
    // has no limit.
    QString largest() const;

  private:
    struct Count {
        State state;
        bool tooWide;
    };
    Count count(QString& input) const;
    int maxWhole() const;  // -1: no limit
    int maxDecimals() const;

    Picture pic_;
    int width_;
    int decimals_;
};

// What a field says of a typed number that does not fit it.
QString tooWideText(const QString& typed, const QString& largest);

// Gives an entry field its picture: the validator, right alignment for numbers, the maximum length of
// a text template, and the "@K" behaviour. A key or a paste that would make a number wider than the
// field is refused with a message (MSGSTOP), so that nothing typed is cut without a word. The field
// owns what is installed.
void bind(QLineEdit* edit, const QString& pic, int width = -1, int decimals = -1);

// Whether a typed number was refused in this field since it was bound (an editor in a grid then
// keeps the cell's value instead of what was left of the typing).
bool refusedTyping(const QLineEdit* edit);

}  // namespace picture
