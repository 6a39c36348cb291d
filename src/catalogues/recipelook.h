#pragma once
// How a recipe shows in the lists: the category names and the bitmaps of the season, difficulty,
// calories, selection, origin, image and express columns. The recipe screen and the catalogue
// screens' lists of the recipes that use an entry show them alike.

#include <QString>
#include <QStringList>

namespace recipes {

// --- lookups ---------------------------------------------------------------------------------------

// "Entradas", "1er Plato", "2o Plato", "Postre", "Dulce", "Otro" for REPLATO "1".."6"; an empty or zero
// category shows the first. Any other value (only an imported file can bring one) shows as stored.
QString categoryName(const QString& replato);

// The sixteen season strings "0000" ... "1111" in ascending binary order (spring, summer, autumn,
// winter); position 1..16 of a REEPOCA value printed four wide with leading zeros, 1 when it is not
// one of them.
const QStringList& seasonStrings();
int seasonPosition(double reepoca);

// The bitmap resource each bitmap column shows.
QString seasonBitmap(double reepoca);              // BR_EPOCA0000 ... BR_EPOCA1111
QString difficultyBitmap(double redificu);         // BR_Dif1..3; 0 counts as 1, above 3 as 3
QString caloriesBitmap(double recalori);           // BR_CAL1C..3C; likewise
QString selectionBitmap(const QString& reselecc);  // BR_SEL1 for "X", else BR_SEL2
QString originBitmap(double reincorp);             // BR_PROP2 for 2 (imported), else BR_PROP1 (own)
QString imageBitmap(const QString& reimagen);      // BR_IMG1 when a file is named, else BR_IMG2
QString expressBitmap(bool reexpres);              // BR_EXP1 / BR_EXP2

}  // namespace recipes
