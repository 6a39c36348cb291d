#pragma once
// How the menu editors reach the recipes: the recipe key check and the recipe picker on a menu row's
// recipe-code field, and the recipe editors on the recipe a row names. The recipe side supplies them
// (the entry sets them at start-up); the editors go through the command table under their own names.

#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace menus {

// What a menu row is told of the recipe it names.
struct RecipeRef {
    QString code;
    QString title;
    QString category;  // the category's name ("Entradas", "1er Plato", ...)
    QString dishType;
};
using RecipeFill = std::function<void(const RecipeRef&)>;

struct RecipeLink {
    // The key check of a recipe code typed in `field` (lookup mode): a known code is accepted and
    // `fill` receives its recipe; an empty or unknown one falls back to the picker. A recipe chosen
    // there comes back in `value`; a refused value is blanked.
    std::function<bool(QString& value, QLineEdit* field, const RecipeFill& fill)> check;
    // The recipe picker under `field`: a choice sets `value`, writes it into the field, calls `fill`
    // and returns true.
    std::function<bool(QString& value, QLineEdit* field, const RecipeFill& fill)> pick;
    // Opens the recipe RE stands on in the express (true) or the full editor, mode 2, with no grid and
    // no counter panel.
    std::function<void(bool express, QWidget* parent)> edit;
};

void setRecipeLink(RecipeLink link);
const RecipeLink& recipeLink();

}  // namespace menus
