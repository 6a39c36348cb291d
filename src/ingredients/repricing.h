#pragma once
// A change of ingredients carried into the cost sheets in one pass.
//
// The lines of each ingredient are listed from the code order of the stored lines (ESCANDA), their
// recipes' lines and rows from the recipe orders, and all of them are read and written in the order of
// their files, each block once; the lines of the changed ingredients are repriced, every recipe's lines
// added up as the cost sheet does, and the recipe's stored totals written where they change. The
// scratch lines (TEMPESC) of a recipe open in its editor follow too. Record numbers are held: those of
// the changed ingredients' lines, and a stretch at a time of their recipes' lines and rows. The values a
// write replaces go to a temporary file, from which they are put back, last first, when the change
// cannot be completed (a value too large for its field, an error of the engine, or the user's stop), so
// the tables are then as they were.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ingredients/rules.h"

namespace dbf {
class Workspace;
}

namespace ingredients {

// What the lines of one ingredient take.
struct LinesChange {
    std::string oldCode;      // the code the lines name now (letter case aside); blank names no line
    std::string code;         // written where a line holds another spelling
    std::string name;         // the ingredient's name, written cut to 30 where it differs
    double price = 0;         // of one unit: a line's price is its quantity times this
    double kcal = 0;          // of one unit
    uint32_t ingredient = 0;  // the ingredient's record, named when one of its lines refuses the change
};

// The change refused because a line of one of the ingredients cannot hold its new price or kilocalories.
class LineRefused : public catalogue::CascadeError {
  public:
    LineRefused(const catalogue::CascadeError& e, uint32_t ingredient)
        : CascadeError(e), ingredient_(ingredient) {}
    uint32_t ingredient() const { return ingredient_; }  // LinesChange::ingredient

  private:
    uint32_t ingredient_;
};

// Lines done of the lines to do, now and then; false stops the change.
using RepricingProgress = std::function<bool(uint64_t done, uint64_t total)>;

// Writes `changes` into the lines and the recipes' totals as above, then `rest` (the ingredient rows,
// the counters), all or nothing: when anything fails or the progress stops it, every table is as it was
// before the call and CascadeError says why (ending in "No se ha hecho ningún cambio." when it is so).
// The tables touched are committed once.
void repriceAndApply(dbf::Workspace& ws, const std::vector<LinesChange>& changes, AllOrNothing& rest,
                     const RepricingProgress& progress = {});

// The table blocks and index leaves a change reads stay in memory while the user goes on changing
// prices (the next change of the same ingredients finds them there) and are given back once no change
// has followed for a while (detail::keepBlocksForMs); this gives them back now. Without an event loop on the thread of
// the changes nothing times them out: they stay, within the cache's budget, until this is called.
void giveBackKeptBlocks();

namespace detail {
// Tests only: called before every row the change writes, with how many were written before it; what it
// throws fails the change there.
inline std::function<void(size_t written)> repricingFault;
// How long the blocks of the last change stay when no other follows.
inline int keepBlocksForMs = 30000;
}  // namespace detail

}  // namespace ingredients
