/*
 * Tests the binary spreadsheet writer XlsWriter and grid export to it. Each file is read back by
 * python3's xlrd in a child process, so cells, formats and widths are checked by an independent
 * reader. ExportFixture creates an application whose spreadsheet folder is inside a temporary
 * folder, and publishes it through setOAPP for the export calls.
 */
#include <gtest/gtest.h>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include "shell/application.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/msg.h"
#include "shell/xls.h"
#include "shell/xlsexport.h"

namespace {

// Reads a sheet back with python3-xlrd: per cell its type, value and number format, and the column
// widths.
QJsonObject readWithXlrd(const QString& path) {
    // The script prints one JSON object with cells (type, value and number format for non-empty
    // cells), column widths in xlrd's units of 1/256 character, and the book's encoding.
    const char* script = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
cells = []
for r in range(sheet.nrows):
    row = []
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        fmt = ""
        if cell.ctype != xlrd.XL_CELL_EMPTY:
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        row.append({"type": cell.ctype, "value": cell.value, "format": fmt})
    cells.append(row)
widths = {str(c): info.width for c, info in sheet.colinfo_map.items()}
print(json.dumps({"cells": cells, "widths": widths, "encoding": book.encoding}))
)PY";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, path});
    // Failures here only mark the test and do not stop it; unparsable output gives an empty
    // object, which then fails the size checks.
    EXPECT_TRUE(py.waitForFinished(30000));
    const QByteArray err = py.readAllStandardError();
    EXPECT_EQ(py.exitCode(), 0) << err.constData();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

// xlrd's cell types: text is 1, number 2, boolean 4.
constexpr int kText = 1, kNumber = 2, kBool = 4;

// "Año ñandú €" survives because every character of it is in cp1252, the encoding the book
// declares. Decimal and Integer read back as "#,##0.00" and "#0". A width of 12 characters reads
// as 12*256.
TEST(Xls, WriterCellsReadBackCellForCell) {
    QTemporaryDir dir;
    const QString path = dir.filePath("w.xls");
    XlsWriter xls;
    xls.setColumnWidth(0, 12);
    xls.text(0, 0, QString::fromUtf8("Año ñandú €"));
    xls.number(0, 1, 1234.5, XlsWriter::Decimal);
    xls.number(1, 1, 42, XlsWriter::Integer);
    xls.logical(1, 0, true);
    xls.logical(2, 0, false);
    xls.text(2, 2, QString(300, 'x'));  // cut to the 255 bytes a cell holds
    ASSERT_TRUE(xls.save(path));
    const QJsonObject book = readWithXlrd(path);
    EXPECT_EQ(book["encoding"].toString(), "cp1252");
    const QJsonArray cells = book["cells"].toArray();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0][0]["value"].toString(), QString::fromUtf8("Año ñandú €"));
    EXPECT_EQ(cells[0][1]["value"].toDouble(), 1234.5);
    EXPECT_EQ(cells[0][1]["format"].toString(), "#,##0.00");
    EXPECT_EQ(cells[1][1]["value"].toDouble(), 42);
    EXPECT_EQ(cells[1][1]["format"].toString(), "#0");
    EXPECT_EQ(cells[1][0]["type"].toInt(), kBool);
    EXPECT_EQ(cells[1][0]["value"].toInt(), 1);
    EXPECT_EQ(cells[2][0]["value"].toInt(), 0);
    EXPECT_EQ(cells[2][2]["value"].toString().size(), 255);
    EXPECT_EQ(book["widths"].toObject()["0"].toInt(), 12 * 256);
}

// A file in a missing folder fails to save and fills the error text.
TEST(Xls, SaveFailureIsReported) {
    XlsWriter xls;
    xls.text(0, 0, "a");
    QString error;
    EXPECT_FALSE(xls.save("/nonexistent-folder/x.xls", &error));
    EXPECT_FALSE(error.isEmpty());
}

// setOAPP(nullptr) comes before the delete, so the global never points at a destroyed application.
struct ExportFixture : ::testing::Test {
    QTemporaryDir dir;
    TApplication* app = nullptr;
    void SetUp() override {
        app = new TApplication(dir.path() + "/");
        app->cXlsPath = dir.path() + "/xls/";
        QDir().mkpath(app->cXlsPath);
        setOAPP(app);
        msg::clear();
    }
    void TearDown() override {
        setOAPP(nullptr);
        delete app;
    }
};

// Title has a dataLength of 30, Price has a picture, and Photo has an image callback. Código is
// hidden and Fecha moved first, so the expected order is Fecha, Título, Precio, Sel, Foto.
TEST_F(ExportFixture, GridWithAHiddenColumnReadsBackInVisibleOrder) {
    QVector<ArrayColumn> cols(6);
    cols[0].header = QString::fromUtf8("Título");
    cols[0].field = 0;
    cols[0].dataLength = 30;
    cols[1].header = QString::fromUtf8("Código");
    cols[1].field = 1;
    cols[2].header = "Precio";
    cols[2].field = 2;
    cols[2].picture = "@E 999,999.99";
    cols[3].header = "Fecha";
    cols[3].field = 3;
    cols[4].header = "Sel";
    cols[4].field = 4;
    cols[5].header = "Foto";
    cols[5].field = 5;
    cols[5].image = [](const QVariantList&) { return QIcon(); };
    ArrayModel model(cols);
    model.setRows({{QString::fromUtf8("Paella  "), "R1", 1234.5, QDate(2024, 2, 29), true, "paella.jpg"},
                   {QString::fromUtf8("Gazpacho"), "R2", 3.0, QDate(), false, ""}});
    QTableView view;
    view.setModel(&model);
    // UT_BRWROWCONFIG runs before the header is changed.
    UT_BRWROWCONFIG(&view);
    view.horizontalHeader()->hideSection(1);     // Código hidden
    view.horizontalHeader()->moveSection(3, 0);  // Fecha first

    ASSERT_TRUE(UT_EXPORTXLS(&view, "Recetas"));
    const QJsonObject book = readWithXlrd(app->cXlsPath + "Recetas.xls");
    const QJsonArray cells = book["cells"].toArray();
    ASSERT_EQ(cells.size(), 3);
    QStringList headers;
    for (const auto& c : cells[0].toArray()) headers << c.toObject()["value"].toString();
    EXPECT_EQ(headers, (QStringList{"Fecha", QString::fromUtf8("Título"), "Precio", "Sel", "Foto"}));
    const QJsonArray first = cells[1].toArray();
    // Dates are exported as dd-mm-yyyy text, including the leap day; a null QDate becomes empty
    // text.
    EXPECT_EQ(first[0]["value"].toString(), "29-02-2024");
    EXPECT_EQ(first[1]["value"].toString(), "Paella");  // right-trimmed
    EXPECT_EQ(first[2]["type"].toInt(), kNumber);
    EXPECT_EQ(first[2]["value"].toDouble(), 1234.5);
    EXPECT_EQ(first[2]["format"].toString(), "#,##0.00");
    EXPECT_EQ(first[3]["type"].toInt(), kBool);
    EXPECT_EQ(first[3]["value"].toInt(), 1);
    EXPECT_EQ(first[4]["value"].toString(), "paella.jpg");  // the image column's cargo
    const QJsonArray second = cells[2].toArray();
    EXPECT_EQ(second[0]["type"].toInt(), kText);
    EXPECT_EQ(second[0]["value"].toString(), "");
    EXPECT_EQ(second[2]["value"].toDouble(), 3.0);
    // Column "1" is Título, now second; its width comes from dataLength: 30*256.
    EXPECT_EQ(book["widths"].toObject()["1"].toInt(), 30 * 256);

    // A second export replaces the file without asking.
    model.setRows({});
    ASSERT_TRUE(UT_EXPORTXLS(&view, "Recetas"));
    // With no rows left, only the header row remains.
    EXPECT_EQ(readWithXlrd(app->cXlsPath + "Recetas.xls")["cells"].toArray().size(), 1);
    EXPECT_TRUE(msg::takeMessages().empty());
}

// The spreadsheet folder does not exist, so sendToSpreadsheet returns false with exactly one Stop
// message.
TEST_F(ExportFixture, UnwritableFolderIsToldAndNothingClaimed) {
    app->cXlsPath = dir.path() + "/missing/";
    ArrayColumn a;
    a.header = "A";
    a.field = 0;
    ArrayModel model({a});
    QTableView view;
    view.setModel(&model);
    EXPECT_FALSE(sendToSpreadsheet(&view, "Platos"));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
}

}  // namespace
