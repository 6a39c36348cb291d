#pragma once
// Spreadsheet export of a grid: the visible columns in the grid's order, headers in row 1, then every
// row of the grid's model (all records of its source in the current order) from the first. Numbers
// get "#0" without decimals and "#,##0.00" with them, dates are text "dd-mm-yyyy", logicals logical
// cells, text right-trimmed; an image column exports its cargo value. A column is as wide as its
// data, and never narrower than its header or the widest text its picture shows (dates: their text).

#include <QString>
#include <functional>

#include "shell/xlsx.h"

class QTableView;

// Rows written of the rows to write, now and then; false stops the sheet.
using SheetProgress = std::function<bool(int written, int total)>;

// Writes the sheet at `path`, with at most `maxRows` rows, the headers' included (the format's
// limit); a grid with more rows is cut there and one message says so. A grid over a table is read in
// one pass, row after row, whatever its size. The file is then packed on another thread, `packing`
// called meanwhile (SheetWriter::close). False when the file was not written: the reason in *error,
// or *error empty when `progress` or `packing` stopped it; an older file of that name is then as it
// was, and nothing of the new one is left.
bool writeGridSheet(QTableView* grid, const QString& path, QString* error = nullptr,
                    int maxRows = SheetWriter::kMaxRows, const SheetProgress& progress = {},
                    const std::function<bool()>& packing = {});

// "Enviar a Excel" of every list: cXlsPath + cName + ".xlsx" written under the wait cursor, with a
// progress dialog that offers to stop when it takes longer than a moment and says "Comprimiendo el
// fichero ..." while the file is packed (an older file of that name is replaced without asking; an
// export stopped at any moment before that leaves it as it was), then opened with the desktop's
// program; when nothing opens it, a message says where it is. A failure to write is told with a
// message. Returns whether the file was written.
bool UT_EXPORTXLS(QTableView* grid, const QString& cName);
