#pragma once
// The selection flag of the recipes (RESELECC "X") and what works on it, apart from the dialogs:
// selecting and deselecting one recipe, deselecting all, the assistant's pass, the duplicate finder
// and the deletion of the selected recipes (deletion.h). Plain functions over the open tables of a
// workspace (RE; the pass also reads ES).
//
// Every pass walks the table once, writes a record only when its flag really changes (the engine keeps
// the index keys, RE11 among them, current as it writes) and commits once at the end.
//
// Texts are Windows-1252 bytes as the tables hold them; names are compared whole (trailing blanks
// dropped) and upper-cased as the index keys are.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/value.h"
#include "recipes/deletion.h"

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace recipes {

// Whether the current recipe carries the flag.
bool isSelected(const dbf::WorkArea& re);

enum class FlagChange {
    Done,       // the flag was set or cleared
    Unchanged,  // it already was as asked: nothing written
    NoRecipe,   // RE is at its end
};

// Sets the flag of the current recipe and commits.
FlagChange selectCurrent(dbf::WorkArea& re);
// Clears the flag of the current recipe, commits, and moves to the recipe that followed it in the
// current order; to the last one of the order when none followed (under the order of the selected
// recipes the deselected one leaves the order at once).
FlagChange deselectCurrent(dbf::WorkArea& re);
// Clears every flag (one pass in record order, one commit). RE keeps its order and record. Returns the
// number of recipes whose flag was cleared.
int deselectAll(dbf::WorkArea& re);

// Passes report their progress as the deletion does (PassProgress, deletion.h); the assistant's pass
// upper-cases the title it shows.

// --- the assistant -------------------------------------------------------------------------------

enum SearchKind { kLiteral = 1, kAllTerms = 2, kAnyTerm = 3 };

// The search text rewritten when the dialog's kind changes: "<", ">" and "+" removed, runs of blanks
// made one; kind 1 "<" + text + ">", kind 2 "+" + text with every blank turned into " +", each followed
// by 20 blanks; kind 3 the text as it now is.
QString reformatSearchText(const QString& text, int kind);

// The terms the pass looks for in the text the user typed (any case, trailing blanks ignored). A text
// of kind 3 that begins with "<" is taken as kind 1 and one that begins with "+" as kind 2.
struct SearchTerms {
    bool empty = true;               // no text at all: the text test passes
    bool all = false;                // every term must occur (kind 2) rather than any of them
    std::vector<std::string> terms;  // upper-cased; an empty term occurs nowhere
};
SearchTerms searchTerms(const std::string& text, int kind);

// Whether a date lies in a period, as every choice of dates means it: both bounds included, a blank
// bound leaves its side open; a blank date lies in no period but the one open on both sides.
bool withinPeriod(const dbf::Date& date, const dbf::Date& from, const dbf::Date& to);

// What the assistant's dialog chose. Absent names stand for "Todos".
struct SelectionCriteria {
    std::string text;  // as typed
    int kind = kAnyTerm;
    bool inTitle = false, inIngredients = false, inPreparation = false, inCostSheet = false;
    int category = 0;  // 1..5; 0 for all
    std::optional<std::string> dishType;
    std::optional<std::string> cookingType;
    std::vector<std::string> diets;  // each must be an entry of the recipe's list
    std::optional<std::string> author;
    std::optional<std::string> publication;
    dbf::Date from, to;  // incorporation dates, both included; a blank one leaves that side open
    int origin = 1;      // 1 all, 2 own (REINCORP 1), 3 incorporated (REINCORP 2)
};

// The assistant's pass over every recipe in title order: a recipe that passes the text test and every
// filter is selected; one that was selected before stays selected. Returns how many recipes passed,
// those already selected included. Throws SelectionError.
int selectionPass(dbf::Workspace& ws, const SelectionCriteria& criteria, const PassProgress& progress = {});

// --- duplicates ----------------------------------------------------------------------------------

// Selects the recipes that duplicate another recipe of the same title (upper-cased, trailing blanks
// dropped): a later one in title order with the same code, or a copy whose code is the one import and
// paste give a copy of the other's code ("PL01-2" of "PL01", exchange::renamedCode), whatever their
// record order. The recipe a copy was made from stays, and so does a "-n" recipe whose original is not
// there: two distinct recipes are never selected against each other. Returns how many were selected.
// Throws SelectionError.
int selectDuplicates(dbf::WorkArea& re, const PassProgress& progress = {});

// A pass that could not be completed; what() is the message for the user (UTF-8).
class SelectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Se han seleccionado " + the count right-aligned in ten characters + " recetas." (or " recetas
// duplicadas.").
QString selectedCountText(int count, bool duplicates = false);

}  // namespace recipes
