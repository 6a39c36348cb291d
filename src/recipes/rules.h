#pragma once
// The recipe screen's rules, apart from its widgets: the category and season lookups and the bitmap
// each grid column shows, the tab -> order mapping and the search's order swaps, and the deletion of a
// recipe with everything that hangs on it (cost-sheet lines, catalogue usage counters, menu rows).
// Plain functions over the open tables of a workspace (aliases RE, ES, PL, IP, VA, AU, PU, DI, RS, RM).

#include "catalogues/recipelook.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace recipes {

// --- orders ----------------------------------------------------------------------------------------

inline constexpr int kTabs = 11;
// The tab prompts, blanks included.
const QStringList& tabPrompts();
// Tab n selects order n (RE01 ... RE11).
unsigned tabOrder(int tab);
// After a tab changes the order: tab 11 always starts at the top; the others only when the new order
// leaves the cursor past its end.
bool tabGoesTop(int tab, bool pastEnd);

// The search looks the text up by dish type (order 12) instead of category + dish type (3), and by
// rating name (13) instead of rating number (9); other orders search as they are.
unsigned searchOrder(unsigned order);

struct SearchPrompt {
    QString prompt;  // the line above the field
    QString label;   // the field's label
    int width;       // characters of the field
};
// Per screen order 1..11 (others: the first).
SearchPrompt searchPrompt(unsigned order);

// The search of the screen and the picker: the text upper-cased without trailing blanks, soft-sought in
// order searchOrder(order); found: the area stays on the first recipe whose key begins with it; else it
// goes back to the record it was on. Either way the area ends in `order` again. Returns whether found.
bool searchRecipe(dbf::WorkArea& re, unsigned order, const QString& text);

// --- deletion --------------------------------------------------------------------------------------

// A deletion that could not be carried out in full. what() is the message for the user; the rows the
// deletion had not reached are as they were.
class DeletionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Deletes the current recipe of RE with what depends on it, in this order: its cost-sheet lines (ES,
// packed); one use less on the counter of its dish type and cooking type (PL), main ingredient (IP),
// rating (VA, by order number), author (AU), publication (PU) and each of its diets (DI), each entry
// found by its whole upper-cased name as its index stores it (not found: nothing changes; a counter
// never goes below 0); its weekly-menu (RS) and event-menu (RM) rows; then the recipe itself, and RE
// is packed. Afterwards RE stands on the recipe that followed it in the current order, or on the last
// one when it was the last. Does nothing at the end of the table. Throws DeletionError.
// Without `pack` the cost-sheet lines and the recipe are only marked deleted (hidden at once) and RE
// stays on the deleted recipe: a caller deleting many recipes packs ES and RE once at the end.
class RecipeDeletion {
  public:
    explicit RecipeDeletion(dbf::Workspace& ws, bool pack = true);
    void run();

    // What run() did, for the caller's refresh and for tests.
    int costLinesRemoved = 0;
    int countersLowered = 0;
    int menuRowsRemoved = 0;

  private:
    void removeCostLines(const std::string& code);
    void lowerCounters();
    void lowerCounter(const char* alias, const char* tag, const std::string& name, const char* field);
    void lowerRating(double order);
    void lowerMainIngredient(const std::string& copy);  // the entry the recipe's copy names
    void removeMenuRows(const std::string& code);
    void removeRecipe();

    dbf::Workspace& ws_;
    bool pack_;
    dbf::WorkArea* re_ = nullptr;
};

}  // namespace recipes
