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

    // A new line: appended with the recipe's code and user code, committed; returns its record.
    uint32_t addLine(const QString& recipe, const QString& user);
    // Writes a line (new or modified) and updates the totals: the line's stored price and kilocalories
    // are replaced by its new ones, the per-diner values and the final price follow.
    void saveLine(uint32_t recno, const CostLine& line);
    // Cancel of a new line: it goes (the copy is packed) and the area goes back to record `back` (its
    // end when `back` is 0).
    void dropLine(uint32_t recno, uint32_t back);
    // Deletion of a line: the totals lose its price and kilocalories; the copy is packed and stands on
    // the line that followed it, or on the last line.
    void removeLine(uint32_t recno);
    // A new number of diners. With `rescale` every line whose quantity is not fixed has its quantity,
    // price and kilocalories multiplied by new / old (0 when the old count was 0) and the totals are
    // worked out again from the lines; without, the lines and totals stay and only the per-diner values
    // follow the new count. The area ends at the top.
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
    void perDiner();

    dbf::WorkArea& ts_;
    CostTotals totals_;
};

}  // namespace recipes
