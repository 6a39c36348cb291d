/*
 * Exports a grid's visible columns to a spreadsheet through SheetWriter. writeGridSheet makes one
 * sheet column per visible header section, in visual order, and writes the titles in row 0 with
 * each model row below them. A grid whose model is a TableModel is walked record by record: each
 * column takes the field's raw value through writeField, or its computed value through writeCell.
 * Any other model is fetched in full and read index by index through writeCell. UT_EXPORTXLS wraps
 * this in a wait cursor and a progress dialog, reports failures, and opens the written file.
 */
#include "shell/xlsexport.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "datastore/store.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"
#include "shell/gridvalue.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "shell/workdialog.h"

namespace {

// Only trailing spaces go; leading blanks and trailing tabs or line breaks stay, unlike
// QString::trimmed.
QString rightTrimmed(QString s) {
    int n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    s.truncate(n);
    return s;
}

// An invalid variant leaves the cell unwritten. A number gets the Decimal format when decimals > 0
// and Integer otherwise. A date becomes day-month-year text, or an empty text when the date is
// invalid.
void writeCell(SheetWriter& sheet, int row, int col, const QVariant& v, int decimals) {
    if (!v.isValid()) return;
    if (isNumberValue(v)) {
        sheet.number(row, col, v.toDouble(), decimals > 0 ? SheetWriter::Decimal : SheetWriter::Integer);
    } else if (v.typeId() == QMetaType::QDate) {
        const QDate d = v.toDate();
        sheet.text(row, col, d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString());
    } else if (v.typeId() == QMetaType::Bool) {
        sheet.logical(row, col, v.toBool());
    } else {
        sheet.text(row, col, rightTrimmed(v.toString()));
    }
}

// A field of the record written as writeCell writes its value, straight from the record: text from
// the table's Windows-1252 to UTF-8 without passing through Qt's strings.
void writeField(SheetWriter& sheet, int row, int col, const dbf::Value& v, int decimals) {
    // The switch covers four types, so a value of any other type leaves the cell unwritten.
    switch (dbf::typeOf(v)) {
        case dbf::ValueType::Character: {
            // Trailing blanks are cut from the view itself, so nothing is copied before ansiToUtf8
            // converts the text.
            std::string_view text = std::get<std::string>(v);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            sheet.textUtf8(row, col, datastore::ansiToUtf8(text));
            break;
        }
        case dbf::ValueType::Numeric:
            sheet.number(row, col, std::get<double>(v),
                         decimals > 0 ? SheetWriter::Decimal : SheetWriter::Integer);
            break;
        case dbf::ValueType::Date: {
            const dbf::Date d = std::get<dbf::Date>(v);
            // The buffer stays empty for a blank date or one QDate rejects, such as month 13, so
            // such a date is written as an empty text. Its 16 bytes hold the 10 characters of
            // dd-mm-yyyy and the terminator.
            char text[16] = "";
            if (!d.blank() && QDate(d.year, d.month, d.day).isValid())
                std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.day, d.month, d.year);
            sheet.textUtf8(row, col, text);
            break;
        }
        case dbf::ValueType::Logical:
            sheet.logical(row, col, std::get<bool>(v));
            break;
    }
}

// Groups a count with the picture's separators and trims the surrounding whitespace; it is used
// only in the message about cut rows.
QString thousands(long long n) {
    return picture::format(static_cast<double>(n), QStringLiteral("@E 9,999,999,999")).trimmed();
}

}  // namespace

bool writeGridSheet(QTableView* grid, const QString& path, QString* error, int maxRows,
                    const SheetProgress& progress, const std::function<bool()>& packing) {
    // A null grid, or a grid without a model, fails with an error text before any file is touched.
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model) {
        if (error) *error = QStringLiteral("no hay datos");
        return false;
    }
    const QHeaderView* header = grid->horizontalHeader();
    struct Column {
        int logical;
        int decimals;
    };
    std::vector<Column> columns;
    SheetWriter sheet(path);
    // Hidden sections are skipped and never take a sheet column. Once kMaxColumns columns are
    // taken, the rest are dropped.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical)) continue;
        const int sheetCol = static_cast<int>(columns.size());
        if (sheetCol >= SheetWriter::kMaxColumns) break;
        const QString title = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        const int length = model->headerData(logical, Qt::Horizontal, grid::DataLengthRole).toInt();
        const int widest = model->headerData(logical, Qt::Horizontal, grid::WidestTextRole).toString().size();
        // The width is the largest of the data length, the title length and the widest text:
        // lengths 10, 25 and 8 give 25. setColumnWidth caps it at kMaxWidth.
        sheet.setColumnWidth(sheetCol, std::max({length, static_cast<int>(title.size()), widest}));
        sheet.text(0, sheetCol, title);
        columns.push_back({logical, model->headerData(logical, Qt::Horizontal, grid::DecimalsRole).toInt()});
    }
    // A grid over a table answers for every record of its source in the order.
    auto* table = qobject_cast<TableModel*>(model);
    // Only models other than a TableModel are fetched to the end, so that rowCount counts every
    // row.
    if (!table)
        while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    const int total = model->rowCount();
    // Row 0 holds the headers, so at most maxRows - 1 data rows fit. With maxRows 1048576 and
    // 2,000,000 rows, 1,048,575 are written. A maxRows below 1 counts as 1 and leaves no data
    // rows.
    const int rows = std::min(total, std::max(maxRows, 1) - 1);
    constexpr int kProgressEvery = 256;
    bool stopped = false;
    int r = 0;
    // One row: its cells, and now and then the progress.
    auto writeRow = [&](auto&& writeColumn) {
        for (size_t c = 0; c < columns.size(); ++c) writeColumn(c);
        ++r;
        if (progress && r % kProgressEvery == 0 && !progress(r, rows)) stopped = true;
        return !stopped && r < rows;
    };
    if (table) {
        // The fields straight from the record; a column that works out its value gives it (an image
        // column's value is its cargo). Rows to write: the model is over an open table.
        std::vector<int> fields;
        for (const Column& c : columns) {
            const TableColumn& tc = table->column(c.logical);
            // -1 sends the column through writeCell: it has a computed value, has no field name,
            // or the model has no open area.
            fields.push_back(tc.value || tc.field.isEmpty() || !table->area()
                                 ? -1
                                 : table->area()->fieldPos(tc.field.toStdString()));
        }
        // The callback hands back writeRow's answer, which turns false after the last row to write
        // or after a stop.
        if (rows > 0)
            table->walkRecords(0, [&](dbf::WorkArea& a) {
                return writeRow([&](size_t c) {
                    // A column with neither a field position nor a computed value leaves its cell
                    // unwritten.
                    if (fields[c] >= 0)
                        writeField(sheet, r + 1, static_cast<int>(c), a.get(fields[c]), columns[c].decimals);
                    else if (const auto& value = table->column(columns[c].logical).value)
                        writeCell(sheet, r + 1, static_cast<int>(c), value(a), columns[c].decimals);
                });
            });
    } else {
        // more starts false when there are no rows, so an empty grid reads no row.
        for (bool more = rows > 0; more;)
            more = writeRow([&](size_t c) {
                const QModelIndex index = model->index(r, columns[c].logical);
                // The first valid of the value, the cargo and the shown text is exported.
                QVariant v = model->data(index, grid::ValueRole);
                if (!v.isValid()) v = model->data(index, grid::CargoRole);
                if (!v.isValid()) v = model->data(index, Qt::DisplayRole);
                writeCell(sheet, r + 1, static_cast<int>(c), v, columns[c].decimals);
            });
    }
    // The error text is emptied so that the caller can tell a stop by the user from a failure.
    if (stopped) {
        if (error) error->clear();
        return false;  // the writer, not closed, leaves nothing
    }
    // A final report lets the progress reach its total even when rows is not a multiple of 256.
    // Its answer is ignored.
    if (progress) progress(rows, rows);
    if (!sheet.close(error, packing)) return false;
    // The alert comes only after a successful close, and only when rows were cut.
    if (total > rows) {
        MSGALERT(
            QString::fromUtf8("La hoja de cálculo admite %1 filas: se han exportado las %2 primeras de las "
                              "%3 de la lista.")
                .arg(thousands(maxRows), thousands(rows), thousands(total)));
    }
    return true;
}

bool UT_EXPORTXLS(QTableView* grid, const QString& cName) {
    TApplication* app = OAPP();
    // cXlsPath and cName are joined as they are, and .xlsx is added. Without an application the
    // name alone is used, relative to the current folder.
    const QString path = (app ? app->cXlsPath : QString()) + cName + QStringLiteral(".xlsx");
    QString error;
    bool written = false;
    {
        WaitCursor wait;
        WorkProgress shown(WorkDialog::progressLook(QStringLiteral("16_EXCEL")),
                           QString::fromUtf8("Exportando a la hoja de cálculo ..."),
                           QStringLiteral("&Cancelar"));
        // A dbf::Error thrown while records are read becomes the error text and is reported like a
        // write failure. Other exceptions pass through.
        try {
            written = writeGridSheet(
                grid, path, &error, SheetWriter::kMaxRows,
                [&](int done, int total) { return shown.report(done, total); },
                [&] { return shown.waiting(QString::fromUtf8("Comprimiendo el fichero ...")); });
        } catch (const dbf::Error& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (!written) {
        // Stopped by the user: nothing was written, and nothing more to say.
        if (error.isEmpty()) return false;
        MSGSTOP(QString::fromUtf8("No se ha podido escribir el fichero ") + path + QStringLiteral("\r\n") +
                error);
        return false;
    }
    openWrittenFile(path);
    return true;
}
