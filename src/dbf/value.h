#pragma once
// Field definitions and field values of the table engine.
//
// A value is one of four kinds, as in xBase: character (bytes, Windows-1252; also memo text), numeric
// (double), date (Date, which may be blank) and logical. Numbers are stored in the table as right-aligned
// text with fixed decimals; formatNumber() is that text form and is used for the files, STR() and SDF.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dbf {

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F',  // read as Numeric; written by other tools only
    Date = 'D',
    Logical = 'L',
    Memo = 'M',
};

struct FieldDef {
    std::string name;  // up to 10 characters A-Z 0-9 _; compared ignoring case
    FieldType type = FieldType::Character;
    uint8_t width = 1;     // bytes in the record: D 8, L 1, M 10
    uint8_t decimals = 0;  // numeric only

    bool operator==(const FieldDef&) const = default;
};

// Checks one field definition for a new table; throws dbf::Error(Usage) with the reason.
void validateFieldDef(const FieldDef& f);

// A calendar date; the default value is the blank date.
struct Date {
    int year = 0, month = 0, day = 0;

    bool blank() const noexcept { return year == 0; }
    bool valid() const noexcept;  // a real calendar date between 0001 and 9999 (not blank)
    auto operator<=>(const Date&) const = default;

    // "YYYYMMDD", or eight blanks for the blank date (the stored form, DTOS()).
    std::string dtos() const;
    // Reads "YYYYMMDD"; blanks, zeros or anything that is not a valid date give the blank date.
    static Date fromDtos(std::string_view text) noexcept;
    // "dd-mm-yyyy", the form dates show in; blank gives "  -  -    ".
    std::string toDmy() const;
    // Reads "dd-mm-yyyy" (also with '/' or '.'); anything else gives the blank date.
    static Date fromDmy(std::string_view text) noexcept;
    // Julian day number (2000-01-01 = 2451545); 0 for the blank date.
    int64_t julian() const noexcept;
    static Date fromJulian(int64_t jdn) noexcept;
    static Date today();
};

using Value = std::variant<std::string, double, Date, bool>;

enum class ValueType { Character, Numeric, Date, Logical };
inline ValueType typeOf(const Value& v) {
    return static_cast<ValueType>(v.index());
}
ValueType valueTypeOf(FieldType t) noexcept;

// The blank value of a field type: blanks of the width (character), 0, blank date, false; memo: "".
Value blankValue(const FieldDef& f);

// Right-aligned number text of exactly `width` characters with `decimals` digits after the point,
// rounded half away from zero; "*" * width when it does not fit.
std::string formatNumber(double value, int width, int decimals);
// The number a field with `decimals` decimals stores for `value`, however wide (0 for no number).
double roundNumber(double value, int decimals) noexcept;
// Reads number text as stored: blanks or "*" fill give 0; leading/trailing blanks ignored.
double parseNumber(std::string_view text) noexcept;

// The value a field's stored bytes hold (a memo field gives its block pointer text; reading the memo
// itself is the table's business).
Value decodeField(const FieldDef& field, std::string_view raw);

// Index key forms of numbers and dates: 8 bytes that sort, compared as unsigned bytes, in numeric order.
std::string sortableNumber(double value);
std::string sortableDate(const Date& d);

}  // namespace dbf
