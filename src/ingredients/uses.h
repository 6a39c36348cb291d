#pragma once
// The lists of the ingredients that use a family, supplier, storage place or action.

#include <QVector>

#include "catalogues/tablescreen.h"

namespace ingredients {

// The side panel's item that opens the list ("Ver ingredientes", "Ver Ingredientes").
catalogue::ActionItem ingredientsItem(const QString& caption);

// Families and suppliers: "Ingrediente", "Código", "Unidad", "Precio", "Ult. compra".
QVector<catalogue::GridColumn> pricedUseColumns();
// Storage places and actions: "Ingrediente", "Familia", "Unidad".
QVector<catalogue::GridColumn> placedUseColumns();

// The list of uses over the ingredients, in `order`, of the entry named by `nameField` of the screen's
// row. Families and suppliers (prefixWidth > 0): the ingredients whose `field` names it whole, letter
// case aside, found through the order's key, with the priced columns. Storage places and actions: those
// whose `field` equals it whole with letter case counting, with the placed columns.
catalogue::UsesDef ingredientUses(const QString& title, unsigned order, const std::string& field,
                                  const std::string& nameField, int prefixWidth);

}  // namespace ingredients
