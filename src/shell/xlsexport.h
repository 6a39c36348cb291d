#pragma once
// Spreadsheet export of a grid: the visible columns in the grid's order, headers in row 1, then every
// row of the grid's model (all records of its source in the current order) from the first. Numbers
// get "#0" without decimals and "#,##0.00" with them, dates are text "dd-mm-yyyy", logicals logical
// cells, text right-trimmed; an image column exports its cargo value. A column is as wide as its
// data, and never narrower than its header or the widest text its picture shows (dates: their text).

#include <QString>

#include "shell/xlsx.h"

class QTableView;

// Writes the sheet at `path`, with at most `maxRows` rows, the headers' included (the format's
// limit); a grid with more rows is cut there and one message says so. False with the reason in
// *error when the file could not be written.
bool writeGridSheet(QTableView* grid, const QString& path, QString* error = nullptr,
                    int maxRows = SheetWriter::kMaxRows);

// "Enviar a Excel" of every list: cXlsPath + cName + ".xlsx" written under the wait cursor (an older
// file of that name is replaced without asking), then opened with the desktop's program; when
// nothing opens it, a message says where it is. A failure to write is told with a message. Returns
// whether the file was written.
bool UT_EXPORTXLS(QTableView* grid, const QString& cName);
