#pragma once
// The recipe screen's rules, apart from its widgets: the category and season lookups and the bitmap
// each grid column shows, the tab -> order mapping and the search's order swaps. Plain functions over
// the open tables of a workspace. The deletion of a recipe with what hangs on it is deletion.h's.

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

}  // namespace recipes
