#pragma once
// The recipe grid's 36 columns: seven bitmap columns (35 wide, the picture centred) and 29 text
// columns, with their headers, pictures and widths. A bitmap column's cargo (what the spreadsheet
// export writes) is the field it is drawn from.

#include <QIcon>
#include <QVector>

#include "shell/gridtable.h"

class QTableView;

namespace recipes {

inline constexpr int kColumns = 36;

QVector<TableColumn> recipeColumns();
QVector<int> recipeColumnWidths();

// A recipe bitmap by name (looked up ignoring case), kept once drawn.
QIcon recipeIcon(const QString& name);

// Sets the widths and the size the bitmaps are drawn at on a grid over recipeColumns().
void setRecipeColumnLook(QTableView* grid);

}  // namespace recipes
