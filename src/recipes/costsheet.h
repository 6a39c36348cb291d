#pragma once
// The cost sheet of a recipe, apart from its widgets. While the full editor is open the recipe's lines
// are edited in a work copy in the scratch table TEMPESC (alias TS), which has the fields of ESCANDA
// first and in the same order; the editor's OK replaces the stored lines by it (editing.h). CostSheet
// works on that copy and keeps the totals the editor shows: total price, price per diner, kilocalories,
// kilocalories per diner, multiplier and final price. A division by zero gives 0.
//
// Values are kept as the tables store them: quantities with 3 decimals; prices, kilocalories, totals
// and the final price with 2; the multiplier with 2.

#include <QString>
#include <cstdint>

#include "ingredients/rules.h"

namespace dbf {
class WorkArea;
}

namespace recipes {

// Fields of a cost-sheet line copied between ESCANDA and TEMPESC (by position).
inline constexpr int kCostLineFields = 14;

struct CostLine {
    QString recipe;  // ESRECETA
    QString user;    // ESUSUARIO
    QString ingredient;
    double quantity = 0;
    bool fixed = false;  // the quantity does not follow the number of diners
    QString unit;
    double price = 0;
    double kcal = 0;
    QString name;
    QString supplier;
};
// The line the area stands on / written to it (the caller commits).
CostLine readCostLine(const dbf::WorkArea& ts);
void writeCostLine(dbf::WorkArea& ts, const CostLine& line);

struct CostTotals {
    int diners = 0;
    double total = 0;
    double perDiner = 0;
    double kcal = 0;
    double kcalPerDiner = 0;
    double multiplier = 0;
    double finalPrice = 0;
};

// Rounded as the tables keep the value: 2 or 3 decimals, half away from zero.
using ingredients::roundTo;

// Operations that would give a line or a total a value its field cannot hold (a line's ESCANTIDAD,
// ESPRECIO or ESKCAL; the recipe's REESCAN, REMULTIP or REPFINAL) are refused before anything changes:
// they throw catalogue::CascadeError, whose text names the value and the field.
class CostSheet {
  public:
    explicit CostSheet(dbf::WorkArea& ts);

    dbf::WorkArea& area() const { return ts_; }
    const CostTotals& totals() const { return totals_; }

    // Empties the work copy and fills it with the lines of `es` whose recipe code equals `code`
    // (upper-cased, trailing blanks dropped); then name order, at the top, and the totals from the lines
    // with the recipe's diners, multiplier and final price.
    void load(dbf::WorkArea& es, const QString& code, int diners, double multiplier, double finalPrice);

    // Total price and kilocalories summed from the lines; per-diner values; final price := total x
    // multiplier.
    void recompute();
    // The totals after the lines changed from outside (an ingredient saved from a picker reprices the
    // work copy): worked out again from the lines; when the total price changed, the final price
    // follows it as after any change of a line. True when the total changed.
    bool followLines();

    // Throws when the line's quantity, price or kilocalories do not fit a cost-sheet line, or when the
    // totals with the line in place of line `recno` (0: a line more) would not fit the recipe.
    void checkLine(uint32_t recno, const CostLine& line) const;
    // Throws when the totals do not fit the recipe's fields.
    void checkTotals() const;

    // A new line: appended with the recipe's code and user code, committed; returns its record.
    uint32_t addLine(const QString& recipe, const QString& user);
    // Writes a line (new or modified) after checkLine and works the totals out again from the lines: the
    // per-diner values and the final price follow.
    void saveLine(uint32_t recno, const CostLine& line);
    // Cancel of a new line: it goes (the copy is packed) and the area goes back to record `back` (its
    // end when `back` is 0).
    void dropLine(uint32_t recno, uint32_t back);
    // Deletion of a line: the totals are worked out again without it; the copy is packed and stands on
    // the line that followed it, or on the last line.
    void removeLine(uint32_t recno);
    // A new number of diners. With `rescale` every line whose quantity is not fixed has its quantity,
    // price and kilocalories multiplied by new / old and the totals are worked out again from the lines
    // (all checked first); a rescale from or to 0 diners is refused, as it would make those values 0.
    // Without, the lines and totals stay and only the per-diner values follow the new count. Refused or
    // done, the area ends at the top.
    void changeDiners(int diners, bool rescale);
    // The multiplier typed: final price := total x multiplier.
    void setMultiplier(double multiplier);
    // The final price typed: multiplier := final price / total.
    void setFinalPrice(double finalPrice);

    // The duplicate-ingredient check: whether another line already has this ingredient code (the code's
    // whole upper-cased form in order 2). For a modified line, the line `edited` itself does not count.
    // The area is left as it was.
    bool hasIngredient(const QString& code, bool newLine, uint32_t edited) const;

  private:
    struct Sums {
        double price = 0;
        double kcal = 0;
    };
    // The lines' prices and kilocalories added up, line `skip` left out.
    Sums sumLines(uint32_t skip = 0) const;
    void perDiner();
    static void checkTotals(double total, double multiplier, double finalPrice);

    dbf::WorkArea& ts_;
    CostTotals totals_;
};

}  // namespace recipes
