#pragma once
// Key expressions and FOR conditions of index tags, parsed once and evaluated on raw record bytes.
//
// The language is what the tables use, with xBase meaning: field names in any letter case; string,
// number, logical (.T. .F.) and date (0dYYYYMMDD) literals; parentheses; "+" joining strings (blanks kept)
// or adding numbers (a date plus days is a date); UPPER(c) with the Windows-1252 capitals;
// STR(n[,width[,decimals]]) and STRZERO(...) with literal widths; DTOS(d); "==" (exact) and "="
// (non-EXACT: a shorter right side compares as a prefix). Types are checked when parsing, so a key
// expression either works on every record or fails at once with Error(Expression).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/cdx.h"
#include "dbf/value.h"

namespace dbf {

class DbfFile;

class Expression {
  public:
    struct Node;

    // Parses `text` against the fields of `table`. Throws Error(Expression) naming what is wrong.
    Expression(std::string_view text, const DbfFile& table);
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;
    ~Expression();

    const std::string& text() const { return text_; }
    ValueType type() const;
    // Evaluates on one record as stored (recordLength bytes, delete flag first).
    Value evaluate(std::string_view record) const;
    // A character expression's value appended to `out` (the same bytes as evaluate(), made faster).
    void appendText(std::string_view record, std::string& out) const;
    bool isTrue(std::string_view record) const;  // for conditions (logical type)
    // Whether the two records hold the same bytes in every field the expression reads, so that it has
    // the same value on both (a write that leaves those fields alone leaves the key where it was).
    bool readsSame(std::string_view a, std::string_view b) const;

  private:
    struct Span {
        uint32_t offset, width;
    };
    std::string text_;
    std::unique_ptr<Node> root_;
    std::vector<Span> reads_;  // the fields the expression reads, as bytes of the record
};

// How a tag stores the value of its key expression: character keys padded with blanks to the length
// found on a blank record; numeric and date keys as 8 sortable bytes; logical keys as "T"/"F".
struct KeyFormat {
    ValueType type = ValueType::Character;
    uint16_t length = 0;
    KeyKind kind = KeyKind::Character;

    // Throws Error(Expression) when the key would be empty or longer than 240 bytes.
    static KeyFormat of(const Expression& key, const DbfFile& table);
    std::string key(const Value& v) const;
    // The key of `expr` on a record into `out` (its buffer reused from one record to the next).
    void keyInto(const Expression& expr, std::string_view record, std::string& out) const;
};

}  // namespace dbf
