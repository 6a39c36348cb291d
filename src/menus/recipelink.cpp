/*
 * Holds the one RecipeLink the menu editors share, built on first use with an edit that runs
 * REEDITAEXPRES or REEDITA; setRecipeLink keeps that edit when the new link has none.
 */
#include "menus/recipelink.h"

#include "recipes/screen.h"

namespace menus {

namespace {

RecipeLink& link() {
    static RecipeLink l = [] {
        RecipeLink d;
        d.edit = [](bool express, QWidget* parent) {
            recipes::runAction({express ? QStringLiteral("REEDITAEXPRES") : QStringLiteral("REEDITA"),
                                nullptr, 2, nullptr, parent});
        };
        return d;
    }();
    return l;
}

}  // namespace

void setRecipeLink(RecipeLink l) {
    if (!l.edit) l.edit = link().edit;
    link() = std::move(l);
}

const RecipeLink& recipeLink() {
    return link();
}

}  // namespace menus
