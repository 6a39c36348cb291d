/*
 * Parses a small xBase expression language against a table's field list into a tree of Nodes, and
 * evaluates it over raw record buffers. The language has string, logical, date and number
 * literals, field names, + and the comparisons = and ==, and the functions UPPER, DTOS, STR and
 * STRZERO. Each node gets its result type while it is built, so a type mismatch fails at parse
 * time with Error(Expression). The Expression constructor also records the byte spans of the
 * fields the tree reads, which lets readsSame() compare two records without evaluating. KeyFormat
 * turns the expression's type into an index key's length and kind, and builds keys from records.
 */
#include "dbf/expr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "dbf/charset.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"

namespace dbf {

// One tree node; `op` chooses which members count. `type` is fixed by the Parser, so the std::get
// calls in eval() match the variant each child returns.
struct Expression::Node {
    enum class Op { Literal, Field, Concat, Add, Upper, Str, StrZero, Dtos, Equal, ExactEqual };
    Op op = Op::Literal;
    ValueType type = ValueType::Character;
    Value literal;
    // Field: position and layout in the record.
    FieldDef field;
    uint32_t offset = 0;
    int width = 10, decimals = 0;  // STR / STRZERO
    std::unique_ptr<Node> a, b;

    Value eval(std::string_view rec) const {
        switch (op) {
            case Op::Literal:
                return literal;
            case Op::Field:
                // The field's bytes are sliced at its offset and width, so the record must be at
                // least offset + width long.
                return decodeField(field, rec.substr(offset, field.width));
            case Op::Concat: {
                std::string s = std::get<std::string>(a->eval(rec));
                s += std::get<std::string>(b->eval(rec));
                return s;
            }
            case Op::Add: {
                const Value x = a->eval(rec), y = b->eval(rec);
                // A date sum has one date operand and one number, in either order; the number is
                // the day count.
                if (type == ValueType::Numeric) return std::get<double>(x) + std::get<double>(y);
                const Date d = std::holds_alternative<Date>(x) ? std::get<Date>(x) : std::get<Date>(y);
                const double n =
                    std::holds_alternative<double>(x) ? std::get<double>(x) : std::get<double>(y);
                // Any date moved by more than ten million days leaves 0001-9999 and reads blank, as any
                // date outside it does; so do days that are no number (a foreign index's expression
                // may add anything to a date).
                if (d.blank() || !std::isfinite(n)) return Date{};
                // The clamp keeps the day count within ten million, and the cast truncates toward
                // zero: adding 2.9 moves 2 days, and adding -3.9 moves back 3.
                return Date::fromJulian(d.julian() + static_cast<int64_t>(std::clamp(n, -1e7, 1e7)));
            }
            case Op::Upper:
                return upper1252(std::get<std::string>(a->eval(rec)));
            case Op::Str:
                return formatNumber(std::get<double>(a->eval(rec)), width, decimals);
            case Op::StrZero: {
                std::string s = formatNumber(std::get<double>(a->eval(rec)), width, decimals);
                // A result beginning with '*' is returned untouched, since it carries no digits to
                // pad.
                if (s.empty() || s[0] == '*') return s;
                // Blanks and the sign all become zeros, and the sign is then put back in front. If
                // formatNumber gave "   -5", the loop makes "00005" and this gives "-0005".
                const bool negative = s.find('-') != std::string::npos;
                for (char& c : s)
                    if (c == ' ' || c == '-') c = '0';
                if (negative) s[0] = '-';
                return s;
            }
            case Op::Dtos:
                return std::get<Date>(a->eval(rec)).dtos();
            case Op::Equal:
            case Op::ExactEqual: {
                const Value x = a->eval(rec), y = b->eval(rec);
                // Plain = on text is a prefix test: "ABCD" = "AB" is true, "AB" = "ABCD" is false,
                // and anything = "" is true. Other types, and every ==, need equal values.
                if (op == Op::Equal && std::holds_alternative<std::string>(x)) {
                    const auto& l = std::get<std::string>(x);
                    const auto& r = std::get<std::string>(y);
                    return r.size() <= l.size() && l.compare(0, r.size(), r) == 0;
                }
                return x == y;
            }
        }
        // Not reached for any listed op.
        return false;
    }

    // A character value appended to `out`, without a value made for each step of the way.
    void appendText(std::string_view rec, std::string& out) const {
        switch (op) {
            case Op::Field:
                if (field.type == FieldType::Character) {
                    // The field's bytes are copied as stored, without decoding, so `rec` must hold
                    // offset + width bytes.
                    out.append(rec.data() + offset, field.width);
                    return;
                }
                break;
            case Op::Concat:
                a->appendText(rec, out);
                b->appendText(rec, out);
                return;
            case Op::Upper: {
                const size_t from = out.size();
                a->appendText(rec, out);
                // Only the bytes this child just appended are upper-cased, starting at `from`;
                // text already in `out` is left as it was.
                upper1252(out.data() + from, out.size() - from);
                return;
            }
            default:
                break;
        }
        out += std::get<std::string>(eval(rec));
    }
};

namespace {

using Node = Expression::Node;
using Op = Node::Op;

// Spanish names of value types, for error messages. Any type not listed is named as logical.
const char* typeName(ValueType t) {
    switch (t) {
        case ValueType::Character:
            return "texto";
        case ValueType::Numeric:
            return "número";
        case ValueType::Date:
            return "fecha";
        default:
            return "lógico";
    }
}

// Recursive descent over the text. A comparison is a sum, optionally followed by == or = and a
// second sum. A sum is primaries joined by +. A primary is a parenthesised comparison, a literal,
// a function call or a field.
class Parser {
  public:
    Parser(std::string_view text, const DbfFile& table) : s_(text), table_(table) {}

    // The whole text must be consumed, so "A = B = C" fails here with its trailing "= C".
    std::unique_ptr<Node> parseAll() {
        auto n = comparison();
        skipBlanks();
        if (p_ != s_.size()) fail("no se entiende \"" + std::string(s_.substr(p_)) + "\"");
        return n;
    }

  private:
    std::string_view s_;
    const DbfFile& table_;
    size_t p_ = 0;

    [[noreturn]] void fail(const std::string& why) const {
        throw Error(ErrorCode::Expression, "Expresión \"" + std::string(s_) + "\": " + why + ".");
    }

    void skipBlanks() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }
    // Skips blanks, then matches `tok` byte for byte, case included; the position moves only on a
    // match.
    bool accept(std::string_view tok) {
        skipBlanks();
        if (s_.substr(p_, tok.size()) == tok) {
            p_ += tok.size();
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!accept(std::string_view(&c, 1))) fail(std::string("falta \"") + c + "\"");
    }

    static std::unique_ptr<Node> make(Op op, ValueType type) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->type = type;
        return n;
    }

    std::unique_ptr<Node> comparison() {
        auto left = sum();
        Op op;
        // "==" is tried before "=", or "==" would read as "=" followed by a stray "=".
        if (accept("=="))
            op = Op::ExactEqual;
        else if (accept("="))
            op = Op::Equal;
        else
            return left;
        auto right = sum();
        // Both sides must have the same type; the result is always logical.
        if (left->type != right->type)
            fail(std::string("no se puede comparar ") + typeName(left->type) + " con " +
                 typeName(right->type));
        auto n = make(op, ValueType::Logical);
        n->a = std::move(left);
        n->b = std::move(right);
        return n;
    }

    // Left-associative: "A"+"B"+"C" builds Concat(Concat(A,B),C). Only text + text, number +
    // number, and date with number in either order are accepted.
    std::unique_ptr<Node> sum() {
        auto left = primary();
        while (accept("+")) {
            auto right = primary();
            const ValueType l = left->type, r = right->type;
            std::unique_ptr<Node> n;
            if (l == ValueType::Character && r == ValueType::Character)
                n = make(Op::Concat, ValueType::Character);
            else if (l == ValueType::Numeric && r == ValueType::Numeric)
                n = make(Op::Add, ValueType::Numeric);
            else if ((l == ValueType::Date && r == ValueType::Numeric) ||
                     (l == ValueType::Numeric && r == ValueType::Date))
                n = make(Op::Add, ValueType::Date);
            else
                fail(std::string("no se puede sumar ") + typeName(l) + " y " + typeName(r));
            n->a = std::move(left);
            n->b = std::move(right);
            left = std::move(n);
        }
        return left;
    }

    // One to three digits only, so stoi cannot overflow. Values above 240 are rejected afterwards
    // by the width check.
    int literalInt() {
        skipBlanks();
        size_t b = p_;
        while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
        if (b == p_ || p_ - b > 3) fail("se esperaba una longitud (un número entero)");
        return std::stoi(std::string(s_.substr(b, p_ - b)));
    }

    // The argument is parsed as a full comparison, so UPPER(A = B) parses but then fails the type
    // check.
    std::unique_ptr<Node> function(const std::string& name) {
        std::unique_ptr<Node> n;
        if (name == "UPPER") {
            n = make(Op::Upper, ValueType::Character);
            n->a = comparison();
            if (n->a->type != ValueType::Character) fail("UPPER necesita un texto");
        } else if (name == "DTOS") {
            n = make(Op::Dtos, ValueType::Character);
            n->a = comparison();
            if (n->a->type != ValueType::Date) fail("DTOS necesita una fecha");
        } else if (name == "STR" || name == "STRZERO") {
            n = make(name == "STR" ? Op::Str : Op::StrZero, ValueType::Character);
            n->a = comparison();
            if (n->a->type != ValueType::Numeric) fail(name + " necesita un número");
            // Without explicit lengths, STR of a field uses that field's width and decimals; STR
            // of anything else uses 10 and 0. A given width resets the decimals to 0 unless a
            // third argument follows, as in STR(X, 8, 2).
            if (n->a->op == Op::Field) {
                n->width = n->a->field.width;
                n->decimals = n->a->field.decimals;
            } else {
                n->width = 10;
                n->decimals = 0;
            }
            if (accept(",")) {
                n->width = literalInt();
                n->decimals = 0;
                if (accept(",")) n->decimals = literalInt();
            }
            // The width must be 1 to 240. With decimals, the width must also leave room for the
            // point and one digit: 2 decimals need a width of at least 4.
            if (n->width < 1 || n->width > 240 || (n->decimals > 0 && n->decimals + 2 > n->width))
                fail(name + " con una longitud imposible");
        } else {
            fail("la función " + name + " no está disponible");
        }
        expect(')');
        return n;
    }

    std::unique_ptr<Node> primary() {
        skipBlanks();
        if (p_ >= s_.size()) fail("termina antes de tiempo");
        const char c = s_[p_];
        if (c == '(') {
            ++p_;
            auto n = comparison();
            expect(')');
            return n;
        }
        // Either quote opens a string, and the next quote of the same kind closes it; there are no
        // escapes, so 'a"b' holds a double quote.
        if (c == '"' || c == '\'') {
            const size_t end = s_.find(c, p_ + 1);
            if (end == std::string_view::npos) fail("falta cerrar una cadena");
            auto n = make(Op::Literal, ValueType::Character);
            n->literal = std::string(s_.substr(p_ + 1, end - p_ - 1));
            p_ = end + 1;
            return n;
        }
        // Logical literals match regardless of case. A '.' starting anything else goes on to
        // number parsing, as in ".5".
        if (c == '.') {
            const std::string tok = upper1252(s_.substr(p_, 3));
            if (tok == ".T." || tok == ".Y." || tok == ".F." || tok == ".N.") {
                p_ += 3;
                auto n = make(Op::Literal, ValueType::Logical);
                n->literal = tok == ".T." || tok == ".Y.";
                return n;
            }
        }
        // 0d must be followed by eight digits in YYYYMMDD order. The position moves past them only
        // after they give a valid date.
        if (c == '0' && p_ + 1 < s_.size() && (s_[p_ + 1] == 'd' || s_[p_ + 1] == 'D')) {
            const std::string_view digits = s_.substr(p_ + 2, 8);
            const Date d = Date::fromDtos(digits);
            if (d.blank()) fail("fecha literal errónea");
            p_ += 10;
            auto n = make(Op::Literal, ValueType::Date);
            n->literal = d;
            return n;
        }
        // Takes a run of digits and dots and hands it to parseNumber; there is no sign here.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const size_t b = p_;
            while (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.'))
                ++p_;
            auto n = make(Op::Literal, ValueType::Numeric);
            n->literal = parseNumber(s_.substr(b, p_ - b));
            return n;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t b = p_;
            while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_'))
                ++p_;
            std::string name(s_.substr(b, p_ - b));
            // Names are upper-cased before use, so both function names and field names match
            // regardless of case.
            for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            // A "(" after the name, even after blanks, makes it a function call; otherwise the
            // name must be a table field that is not a memo.
            if (accept("(")) return function(name);
            const int idx = table_.fieldIndex(name);
            if (idx < 0) fail("no existe el campo " + name);
            const FieldDef& f = table_.fields()[idx];
            if (f.type == FieldType::Memo) fail("el campo memo " + name + " no puede usarse aquí");
            auto n = make(Op::Field, valueTypeOf(f.type));
            n->field = f;
            n->offset = table_.fieldOffset(idx);
            return n;
        }
        // fail() never returns, so this path needs no return value.
        fail(std::string("no se entiende \"") + c + "\"");
    }
};

}  // namespace

Expression::Expression(std::string_view text, const DbfFile& table) : text_(text) {
    root_ = Parser(text, table).parseAll();
    // Walks the tree with an explicit stack, collecting one span per field node. A field used
    // twice is listed twice, and the order is not the text's order.
    std::vector<const Node*> todo{root_.get()};
    while (!todo.empty()) {
        const Node* n = todo.back();
        todo.pop_back();
        if (n->op == Node::Op::Field) reads_.push_back({n->offset, static_cast<uint32_t>(n->field.width)});
        if (n->a) todo.push_back(n->a.get());
        if (n->b) todo.push_back(n->b.get());
    }
}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

ValueType Expression::type() const {
    return root_->type;
}

Value Expression::evaluate(std::string_view record) const {
    return root_->eval(record);
}

void Expression::appendText(std::string_view record, std::string& out) const {
    root_->appendText(record, out);
}

// Records that match on every collected span give the same result, because only field nodes read
// the record. A buffer too short for a span counts as different, and an expression that reads no
// field always compares the same.
bool Expression::readsSame(std::string_view a, std::string_view b) const {
    for (const Span& f : reads_)
        if (f.offset + f.width > a.size() || f.offset + f.width > b.size() ||
            std::memcmp(a.data() + f.offset, b.data() + f.offset, f.width) != 0)
            return false;
    return true;
}

// A result that is not logical counts as false.
bool Expression::isTrue(std::string_view record) const {
    const Value v = root_->eval(record);
    return std::holds_alternative<bool>(v) && std::get<bool>(v);
}

// Numeric and date keys are 8 binary bytes, and logical keys 1 byte. A character key's length is
// measured by evaluating the key on a blank record: NAME + CITY, with widths 20 and 15, gives 35.
// A length outside 1 to 240 is Error(Expression).
KeyFormat KeyFormat::of(const Expression& key, const DbfFile& table) {
    KeyFormat f;
    f.type = key.type();
    switch (f.type) {
        case ValueType::Numeric:
        case ValueType::Date:
            f.length = 8;
            f.kind = KeyKind::Binary;
            break;
        case ValueType::Logical:
            f.length = 1;
            break;
        case ValueType::Character: {
            const size_t n = std::get<std::string>(key.evaluate(table.blankRecord())).size();
            if (n == 0 || n > 240)
                throw Error(ErrorCode::Expression, "Expresión \"" + key.text() + "\": la clave mide " +
                                                       std::to_string(n) + " caracteres (de 1 a 240).");
            f.length = static_cast<uint16_t>(n);
            break;
        }
    }
    return f;
}

void KeyFormat::keyInto(const Expression& expr, std::string_view record, std::string& out) const {
    // Character keys are appended in place and then padded with blanks, or cut, to the key length.
    // Every other case goes through key().
    if (type != ValueType::Character || expr.type() != ValueType::Character) {
        out = key(expr.evaluate(record));
        return;
    }
    out.clear();
    expr.appendText(record, out);
    out.resize(length, ' ');
}

// A value of the wrong kind gives a neutral key: 0, a blank date, "F", or all blanks.
std::string KeyFormat::key(const Value& v) const {
    switch (type) {
        case ValueType::Numeric:
            return sortableNumber(std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0);
        case ValueType::Date:
            return sortableDate(std::holds_alternative<Date>(v) ? std::get<Date>(v) : Date{});
        case ValueType::Logical:
            return std::holds_alternative<bool>(v) && std::get<bool>(v) ? "T" : "F";
        case ValueType::Character: {
            std::string s = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
            s.resize(length, ' ');
            return s;
        }
    }
    return {};
}

}  // namespace dbf
