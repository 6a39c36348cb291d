#pragma once
// A recipe names its main ingredient by the copy of the entry's name that its field can hold: the first
// 20 of the name's 30 characters. For the recipes that copy is the entry: two names that begin alike for
// 20 characters are one to them. Everything that counts, cascades, looks up or compares a main
// ingredient goes through these functions, so that the editors, the deletions, the pickers, the lists of
// uses, the reports and the index rebuild find the same entry for the same copy.
//
// When older data holds several entries with one copy, the recipes are counted under the first of them in
// the name order (the one a seek finds); the others are named by the integrity pass.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class WorkArea;
}

namespace datastore {

// Characters of a main ingredient that a recipe keeps (REINGPRI).
inline constexpr size_t kMainIngredientCopyWidth = 20;

// The copy a recipe keeps of `name` (a name, or a copy already): its first 20 bytes, trailing blanks
// dropped.
std::string mainIngredientCopy(std::string_view name);

// The key a copy has in the main ingredients' name order (UPPER(IPINGRED)): the copy upper-cased and
// filled with blanks to 20, which begins the key of every entry whose name has that copy.
std::string mainIngredientCopyKey(std::string_view name);

// Whether two names or copies are one main ingredient for the recipes: their copies, letter case aside.
// An empty one is none.
bool sameMainIngredient(std::string_view a, std::string_view b);

// The entries of the main-ingredient table whose copy is that of `name`, in the name order: the first is
// the one the recipes holding the copy count for. Empty for an empty name or when none has it. The area
// keeps its order and record.
std::vector<uint32_t> mainIngredientEntries(dbf::WorkArea& ip, std::string_view name);

}  // namespace datastore
