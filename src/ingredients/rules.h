#pragma once
// The rules of the ingredient tables, as plain functions over the open tables: saving an ingredient
// (its cost-sheet lines and the storage-place and action counters go with it, all or nothing), what its
// deletion carries away, the whole-name lookups the counters use, the values a cost-sheet line takes
// from an ingredient, and the price-and-stock list. No dialogs here.
//
// Cost-sheet lines name their ingredient by code (ESINGRED); the code index of the lines and of the
// ingredients is upper-cased, so a line belongs to the ingredient whose code equals its own whole,
// letter case aside.

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/rules.h"

namespace dbf {
class Workspace;
class WorkArea;
struct FieldDef;
}  // namespace dbf

namespace ingredients {

using catalogue::Cascade;
using catalogue::FieldValues;
using catalogue::Row;

// Field widths the lookups pad to.
inline constexpr int kCodeWidth = 6;
inline constexpr int kNameWidth = 40;
inline constexpr int kLineNameWidth = 30;
inline constexpr int kRecipeCodeWidth = 10;

// The fields the ingredient editor reads and writes, in table order.
const std::vector<std::string>& ingredientFields();
// The definition of a numeric field of the ingredient table; nullptr when it has none of that name.
const dbf::FieldDef* ingredientNumberField(std::string_view name);

// --- numbers and the fields that keep them ----------------------------------------------------------

// Rounded as a numeric field of `decimals` decimals stores the value: half away from zero.
double roundTo(double value, int decimals);

// Whether `value` fits the numeric field `field` of `area` as the table would store it.
bool fits(const dbf::WorkArea& area, std::string_view field, double value);
// The one error of a value that does not fit its field: it names the value, the field and its table,
// and what the field takes; `what` says where the value comes from (may be empty).
catalogue::CascadeError overflowError(const dbf::WorkArea& area, std::string_view field, double value,
                                      const QString& what = {});
// Throws overflowError when `value` does not fit.
void requireFits(const dbf::WorkArea& area, std::string_view field, double value, const QString& what = {});
// The same for a field of table `table` (RECETAS, ESCANDA) as the data store defines it, for values
// worked out before they reach a table.
void requireFits(std::string_view table, std::string_view field, double value, const QString& what = {});

// Writes planned together that happen all or not at all: when one fails, those already written are
// put back as they were before the error comes back. Planning only reads.
class AllOrNothing {
  public:
    explicit AllOrNothing(dbf::Workspace& ws) : ws_(ws) {}
    // Plans writing `values` into record `recno` of `alias`; what the row holds now is noted to put it
    // back. Throws dbf::Error when the row cannot be read, and overflowError for a number its field
    // cannot hold: nothing is written then.
    void put(const std::string& alias, uint32_t recno, FieldValues values);
    size_t size() const { return writes_.size(); }
    size_t writesTo(const std::string& alias) const;
    // Throws CascadeError; its text says that nothing changed (or, should putting back fail too, that
    // the tables may hold part of the change).
    void apply();

  private:
    struct Write {
        std::string alias;
        uint32_t recno;
        FieldValues values;
        FieldValues before;
    };
    dbf::Workspace& ws_;
    std::vector<Write> writes_;
};

// A name or code as an upper-cased order of whole names holds it: trailing blanks dropped, upper-cased,
// padded to `width`.
std::string wholeKey(std::string_view value, int width);
// What a cost-sheet line is, for a message: its ingredient and its recipe.
QString describeLine(dbf::WorkArea& lines);

// The record of `area` whose key in `order` (an upper-cased name or code) is `value` whole: trailing
// blanks dropped, upper-cased, padded to `width`. 0 when the value is blank or no row has it. The area
// is left as it was.
uint32_t findWhole(dbf::WorkArea& area, unsigned order, std::string_view value, int width);

// The copies of a catalogue entry's name in another table (a family, supplier, storage place or action
// named by the ingredients, a supplier by the cost-sheet lines). A rename (trailing blanks aside, letter
// case counting) rewrites every row of `alias` whose `field` names the old entry whole, letter case
// aside. Blanking empties the field of every ingredient that names the entry whole, letter case aside
// unless `exactCase`.
void renameCopies(Cascade& cascade, const std::string& alias, const std::string& field,
                  const std::string& oldName, const std::string& newName);
void blankCopies(Cascade& cascade, const std::string& field, const std::string& name, bool exactCase);

// The stored totals of the recipes that lose cost-sheet lines (ES), worked out as the cost sheet works
// them out: REESCAN the sum of the prices of the recipe's lines, REPFINAL REESCAN x REMULTIP. Lines are
// told as they are planned; totals() then gives the writes of every recipe touched whose totals change.
// Only reads. (A change of prices reprices in one pass instead: repricing.h.)
class RecipeTotals {
  public:
    explicit RecipeTotals(dbf::Workspace& ws) : ws_(ws) {}
    // Line `recno` of ES will go.
    void remove(uint32_t recno, const std::string& recipe);
    // The recipes touched (different codes, letter case aside).
    size_t recipes() const { return codes_.size(); }
    // Record of RE and its new REESCAN and REPFINAL, for every recipe touched whose stored totals
    // differ. Throws overflowError when a total does not fit its field.
    std::vector<std::pair<uint32_t, FieldValues>> totals();

  private:
    dbf::Workspace& ws_;
    std::set<uint32_t> removed_;                // lines that go
    std::map<std::string, std::string> codes_;  // upper-cased code -> code as a line names it
};

// How far a change that reprices cost-sheet lines has gone: lines done of lines to do; false stops
// it (see repricing.h).
using SaveProgress = std::function<bool(uint64_t done, uint64_t total)>;

// Plans the rows of saving the ingredient `edited` (its fields as ingredientFields()) into record
// `target` of the ingredient table, in editor mode 1 new, 2 modify or 3 duplicate:
// - every mode: when the storage place changed, the new place's counter goes up by 1 and (mode 2) the
//   old one's down by 1, never below 0; the same for the action; a blank or unknown name is not counted;
// - the ingredient row itself.
// The cost-sheet lines are saveIngredient's: they follow in one pass (repricing.h).
void planIngredientSave(AllOrNothing& plan, dbf::Workspace& ws, int mode, uint32_t target, const Row& edited);
// Saves the ingredient, all or nothing. In mode 2 every cost-sheet line of the stored code, in the
// scratch lines (TS, when open) and in the stored lines (ES), takes the new code, the name (cut to 30),
// price = quantity x the new price and kilocalories = quantity x the new kilocalories, and the recipes of
// the stored lines their totals. A value that a line, or a total that a recipe, cannot hold refuses the
// save with overflowError. Throws CascadeError; nothing has changed then (also when `progress` stopped it).
void saveIngredient(dbf::Workspace& ws, int mode, uint32_t target, const Row& edited,
                    const SaveProgress& progress = {});

// What deleting an ingredient carries away: its cost-sheet lines in ES (packed; the scratch lines stay)
// with the totals of the recipes that had them, and one from its storage place's counter (the action's
// counter stays).
void ingredientDeleteCascade(Cascade& cascade, const Row& entry);
// How many recipes have a cost-sheet line (ES) of the ingredient with code `code`.
size_t recipesUsing(dbf::Workspace& ws, const std::string& code);
// What the deletion question adds about them.
QString deletionNote(size_t recipes);

// What a cost-sheet line takes from the ingredient the area stands on.
struct LineValues {
    QString code;
    QString name;
    QString unit;
    double quantity = 1;
    double price = 0;  // of one unit
    double kcal = 0;   // of one unit
    QString supplier;
};
LineValues lineValues(dbf::WorkArea& al);

// One row of the price-and-stock list.
struct StockRow {
    uint32_t recno = 0;
    QString code;
    QString family;
    QString name;
    double price = 0;
    double stock = 0;
};
// Every ingredient from the top of the current order to its end; the area is left as it was.
std::vector<StockRow> readStock(dbf::WorkArea& al);
// Writes each row's price and stock into the ingredient it was read from (those that changed), and
// reprices the cost-sheet lines of the ingredients whose price changed as a saved change of the
// ingredient does (with the totals of their recipes), all or nothing. Throws CascadeError.
void writeStock(dbf::Workspace& ws, const std::vector<StockRow>& rows, const SaveProgress& progress = {});

}  // namespace ingredients
