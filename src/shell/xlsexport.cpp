#include "shell/xlsexport.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>
#include <QUrl>

#include "shell/application.h"
#include "shell/gridlook.h"
#include "shell/gridvalue.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/xls.h"

namespace {

QString rightTrimmed(QString s) {
    int n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    s.truncate(n);
    return s;
}

void writeCell(XlsWriter& xls, int row, int col, const QVariant& v, int decimals) {
    if (!v.isValid()) return;
    if (isNumberValue(v)) {
        xls.number(row, col, v.toDouble(), decimals > 0 ? XlsWriter::Decimal : XlsWriter::Integer);
    } else if (v.typeId() == QMetaType::QDate) {
        const QDate d = v.toDate();
        xls.text(row, col, d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString());
    } else if (v.typeId() == QMetaType::Bool) {
        xls.logical(row, col, v.toBool());
    } else {
        xls.text(row, col, rightTrimmed(v.toString()));
    }
}

void openWithDesktop(const QString& path) {
    if (msg::testMode()) return;  // tests never start other programs
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace

bool writeGridXls(QTableView* grid, const QString& path, QString* error) {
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
    XlsWriter xls;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical)) continue;
        const int sheetCol = static_cast<int>(columns.size());
        if (sheetCol >= XlsWriter::kMaxColumns) break;
        const QString title = model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        const QVariant length = model->headerData(logical, Qt::Horizontal, grid::DataLengthRole);
        xls.setColumnWidth(sheetCol, length.isValid() ? length.toInt() : std::max<int>(10, title.size()));
        xls.text(0, sheetCol, title);
        columns.push_back({logical, model->headerData(logical, Qt::Horizontal, grid::DecimalsRole).toInt()});
    }
    // The model answers for every record of its source, fetching rows as they are asked for.
    while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    const int rows = std::min(model->rowCount(), XlsWriter::kMaxRows - 1);
    for (int r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns.size(); ++c) {
            const QModelIndex index = model->index(r, columns[c].logical);
            QVariant v = model->data(index, grid::ValueRole);
            if (!v.isValid()) v = model->data(index, grid::CargoRole);
            if (!v.isValid()) v = model->data(index, Qt::DisplayRole);
            writeCell(xls, r + 1, static_cast<int>(c), v, columns[c].decimals);
        }
    }
    if (model->rowCount() > rows) {
        MSGALERT(QString::fromUtf8("La hoja de cálculo sólo admite %1 filas: se han exportado las primeras.")
                     .arg(rows));
    }
    return xls.save(path, error);
}

bool UT_EXPORTXLS(QTableView* grid, const QString& cName) {
    TApplication* app = OAPP();
    const QString path = (app ? app->cXlsPath : QString()) + cName + QStringLiteral(".xls");
    QString error;
    if (!writeGridXls(grid, path, &error)) {
        MSGSTOP(QString::fromUtf8("No se ha podido escribir el fichero ") + path + QStringLiteral("\r\n") +
                error);
        return false;
    }
    openWithDesktop(path);
    return true;
}

bool sendToSpreadsheet(QTableView* grid, const QString& screenName) {
    WaitCursor wait;
    return UT_EXPORTXLS(grid, screenName);
}
