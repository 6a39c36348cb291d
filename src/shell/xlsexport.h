#pragma once
// Spreadsheet export of a grid: the visible columns in the grid's order, headers in row 1, then every
// row of the grid's model (all records of its source in the current order) from the first. Numbers
// get "#0" without decimals and "#,##0.00" with them, dates are text "dd-mm-yyyy", logicals logical
// cells, text right-trimmed; an image column exports its cargo value.

#include <QString>

class QTableView;

// Writes the file at `path`; false with the reason in *error.
bool writeGridXls(QTableView* grid, const QString& path, QString* error = nullptr);

// The recipe and author lists: cXlsPath + cName + ".xls", replaced without asking, then opened with
// the desktop's program. A failure is told with a message. Returns whether the file was written.
bool UT_EXPORTXLS(QTableView* grid, const QString& cName);

// The other lists' "send to the spreadsheet program": the same file, named after the screen, written
// under the wait cursor and opened.
bool sendToSpreadsheet(QTableView* grid, const QString& screenName);
