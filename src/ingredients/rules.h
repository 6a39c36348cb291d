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
#include <string>
#include <string_view>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/rules.h"

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace ingredients {

using catalogue::Cascade;
using catalogue::FieldValues;
using catalogue::Row;

// Field widths the lookups pad to.
inline constexpr int kCodeWidth = 6;
inline constexpr int kNameWidth = 40;
inline constexpr int kLineNameWidth = 30;

// The fields the ingredient editor reads and writes, in table order.
const std::vector<std::string>& ingredientFields();

// Writes planned together that happen all or not at all: when one fails, those already written are
// put back as they were before the error comes back. Planning only reads.
class AllOrNothing {
  public:
    explicit AllOrNothing(dbf::Workspace& ws) : ws_(ws) {}
    // Plans writing `values` into record `recno` of `alias`; what the row holds now is noted to put it
    // back. Throws dbf::Error when the row cannot be read.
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

// Plans saving the ingredient `edited` (its fields as ingredientFields()) into record `target` of the
// ingredient table, in editor mode 1 new, 2 modify or 3 duplicate:
// - mode 2: every cost-sheet line of the stored code, in the scratch lines (TS, when open) and in the
//   stored lines (ES), takes the new code, the name (cut to 30), price = quantity x the new price and
//   kilocalories = quantity x the new kilocalories;
// - every mode: when the storage place changed, the new place's counter goes up by 1 and (mode 2) the
//   old one's down by 1, never below 0; the same for the action; a blank or unknown name is not counted;
// - the ingredient row itself.
void planIngredientSave(AllOrNothing& plan, dbf::Workspace& ws, int mode, uint32_t target, const Row& edited);
// Plans and applies. Throws CascadeError; nothing has changed then.
void saveIngredient(dbf::Workspace& ws, int mode, uint32_t target, const Row& edited);

// What deleting an ingredient carries away: its cost-sheet lines in ES (packed; the scratch lines stay)
// and one from its storage place's counter (the action's counter stays).
void ingredientDeleteCascade(Cascade& cascade, const Row& entry);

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
// Writes each row's price and stock into the ingredient it was read from (those that changed), all or
// nothing. Throws CascadeError.
void writeStock(dbf::Workspace& ws, const std::vector<StockRow>& rows);

}  // namespace ingredients
