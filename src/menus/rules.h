#pragma once
// The rules of the event and weekly menus, as plain functions over the open tables: the names of days
// and meals, the editor's list of a menu's recipes (with its placeholder row), loading that list from
// the menu rows, saving a menu with its rows (all or nothing), deleting a menu with its rows, and the
// shopping lists worked out from the recipes' cost sheets into the scratch table TS. No dialogs here.
//
// The two kinds of menu differ only in their tables: event menus in ME with their rows in RM, weekly
// menus in MS with their rows in RS (which also carry day, meal, date and time). A row belongs to the
// menu whose code equals its own menu code whole, trailing blanks dropped and letter case aside (the
// row tags are upper-cased).

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogues/rules.h"

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace menus {

using catalogue::Row;

enum class MenuKind { Event, Weekly };

// The tables and fields of one kind of menu.
struct MenuTables {
    const char* menuAlias;    // ME, MS
    const char* rowAlias;     // RM, RS
    const char* code;         // MECODIGO
    const char* description;  // MEDESCRIP
    const char* date;         // MEFCHPREP
    const char* diners;       // MECOMENS
    const char* rowMenu;      // RMMECODIGO
    const char* rowRecipe;    // RMRECODIGO
    const char* rowDiners;    // RMCOMENSAL
};
const MenuTables& tablesOf(MenuKind kind);

inline constexpr int kCodeWidth = 10;       // menu and recipe codes
inline constexpr int kIngredientWidth = 6;  // ingredient codes
inline constexpr int kLineNameWidth = 30;   // ingredient names of cost-sheet lines

// The fields of a menu the editor reads and writes.
std::vector<std::string> menuFields(MenuKind kind);

// --- names -----------------------------------------------------------------------------------------

// Days 1..7 (Monday to Sunday) and meals 1..5 (breakfast to dinner) in their three forms: short (the
// editor's list), long (the row editor's choices, padded) and as reports print them. A number outside
// the range shows the first name.
QString dayShort(int day);
QString dayLong(int day);
QString dayReport(int day);
QString mealShort(int meal);
QString mealLong(int meal);
QString mealReport(int meal);
const QStringList& dayLongNames();
const QStringList& mealLongNames();
// The number of a short or long name (as the list or the choice shows it); 1 when none.
int dayNumber(const QString& name);
int mealNumber(const QString& name);

// A weekly row's time as its field shows it ("hh:mm"): a time of the day, 00:00 to 23:59, or no time at
// all (blanks).
bool validTime(const QString& shown);

// A recipe category name padded with blanks to nine characters, as the editor's list shows it.
QString paddedCategory(const QString& replato);

// --- the editor's list -----------------------------------------------------------------------------

// One recipe of a menu as the editor lists it.
struct MenuEntry {
    QString code;
    QString title;
    QString category;
    QString dishType;
    int diners = 0;
    // weekly menus
    int day = 1;
    int meal = 1;
    QDate date;
    QString time;

    bool operator==(const MenuEntry&) const = default;
};

// The recipes of the menu being edited. An empty list shows one placeholder row of empty texts; the
// first real entry takes its place and deleting the last one brings it back. A weekly list stays
// sorted by day and then meal (entries of the same day and meal keep the order they came in).
class MenuList {
  public:
    explicit MenuList(MenuKind kind = MenuKind::Event) : kind_(kind) {}

    MenuKind kind() const { return kind_; }
    bool empty() const { return entries_.empty(); }
    int count() const { return static_cast<int>(entries_.size()); }
    const std::vector<MenuEntry>& entries() const { return entries_; }
    const MenuEntry& at(int i) const { return entries_.at(static_cast<size_t>(i)); }
    // Rows the grid shows: the entries, or the placeholder alone.
    int rowCount() const { return empty() ? 1 : count(); }

    // Each returns the row that holds the entry afterwards (for the grid's cursor).
    int add(const MenuEntry& entry);
    int replace(int row, const MenuEntry& entry);
    // Removes the entry of `row` (nothing for the placeholder); returns the row to stand on.
    int remove(int row);
    // Loading: appends without sorting (call sort() once at the end).
    void append(const MenuEntry& entry) { entries_.push_back(entry); }
    void sort();

    // The grid's rows: event menus code, title, category, dish type, diners; weekly menus short day,
    // short meal, code, title, category, dish type, diners, date, time. The placeholder's are empty.
    QVector<QVariantList> rows() const;

  private:
    int place(size_t index);  // sorts a weekly list; returns where entries_[index] went
    MenuKind kind_;
    std::vector<MenuEntry> entries_;
};

// --- menus and their rows --------------------------------------------------------------------------

// The records of the kind's row table that belong to menu `code`, in the order of the row tag. None
// for a blank code. The area is left as it was.
std::vector<uint32_t> menuRows(dbf::Workspace& ws, MenuKind kind, const std::string& code);

// The entries of menu `code`: every row whose recipe exists, with the recipe's title, padded category
// and dish type. A row naming a recipe that no longer exists is given to `missing` (the recipe's code);
// when it answers true the row is deleted at once (and stays deleted). A weekly list comes sorted.
MenuList loadMenu(dbf::Workspace& ws, MenuKind kind, const std::string& code,
                  const std::function<bool(const QString& recipe)>& missing);

// Saves the menu `header` (its fields as menuFields()) into record `target` of the menu table with
// the list's entries as its rows, all or nothing: in mode 2 the rows of `oldCode` give way to the
// list's; in modes 1 and 3 the list's rows are added. Throws catalogue::CascadeError; nothing has
// changed then.
void saveMenu(dbf::Workspace& ws, MenuKind kind, int mode, uint32_t target, const std::string& oldCode,
              const Row& header, const MenuList& list);

// Deletes the current menu with its rows (both tables packed) and stands on the menu that followed it
// in the current order, or on the last one. Nothing at the end of the table. Throws
// catalogue::CascadeError.
void deleteMenu(dbf::Workspace& ws, MenuKind kind);

// --- shopping lists --------------------------------------------------------------------------------

// What one cost-sheet line brings to a menu row of `rowDiners` diners when its recipe is costed for
// `recipeDiners`: a fixed line as it is, any other scaled by rowDiners / recipeDiners, where a
// division by zero gives 0.
struct Contribution {
    double quantity = 0;
    double price = 0;
};
Contribution contribution(double quantity, double price, bool fixed, double rowDiners, double recipeDiners);

// How a list is built into the scratch table.
enum class ListKind {
    Shopping,   // one line per ingredient code, summed (the shopping list)
    Suppliers,  // the same, with stock, storage place and supplier's code of the ingredient
    ByTime,     // one line per cost-sheet line of every row, with the row's recipe, day, meal, date, time
    ByTimeFull  // the same, with stock, storage place and action of the ingredient
};

// Empties the scratch table and fills it with the list of menu `code`; leaves it at the top of the
// order the list is shown in: shopping list TS02 (ingredient code), suppliers TS03 (supplier and
// ingredient code), by time TS05 (supplier, date, time, recipe, ingredient), full TS04 (date, time,
// supplier, ingredient). An ingredient's stock, storage place, supplier's code and action come from
// the ingredient whose name begins as the line's (cut to 30); none found: 0 and blanks. The quantities
// and prices of a line are summed exactly and rounded once, as the line keeps them. Returns the list
// total (the sum of the lines' prices as they are kept), which no field limits.
// A line whose quantity or price does not fit its field refuses the whole list before the scratch
// table is touched: catalogue::CascadeError, whose text names the value and the field.
double buildList(dbf::Workspace& ws, MenuKind kind, const std::string& code,
                 ListKind list = ListKind::Shopping);

// The pictures a list shows its quantities and prices in: the room of the lines' fields (ESCANTIDAD 12.3,
// ESPRECIO 10.2), so that no value a line keeps shows as asterisks.
inline const QString kListQuantityPicture = QStringLiteral("@E 99,999,999.999");
inline const QString kListPricePicture = QStringLiteral("@E 9,999,999.99");

// The sum of the prices of the scratch table's lines.
double listTotal(dbf::Workspace& ws);

}  // namespace menus
