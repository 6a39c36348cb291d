// The spreadsheet files the lists are exported to, read back with an independent reader (openpyxl):
// cells, number formats and readable column widths; a sheet of 70,000 rows whole; the format's row
// limit with its message; a failed write that leaves the older file; and the file handed to the
// desktop, with a message saying where it is when nothing opens it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include "shell/application.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/xlsexport.h"
#include "shell/xlsx.h"
#include "shell_support.h"
#include "support/desktop.h"

namespace {

using shelltest::arrayColumn;

// Runs a Python script on the file and gives back the JSON it prints.
QJsonValue runPython(const char* script, const QString& path, int timeoutMs = 60000) {
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, path});
    EXPECT_TRUE(py.waitForFinished(timeoutMs));
    const QByteArray err = py.readAllStandardError();
    EXPECT_EQ(py.exitCode(), 0) << err.constData();
    const QJsonDocument doc = QJsonDocument::fromJson(py.readAllStandardOutput());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// The first sheet as openpyxl reads it: per cell its type ("s", "n", "b"; "" when empty), value and
// number format, and the width of every column given one.
QJsonObject readBook(const QString& path) {
    const char* script = R"PY(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = []
for row in sheet.iter_rows():
    cells.append([{"type": c.data_type if c.value is not None else "", "value": c.value,
                   "format": c.number_format} for c in row])
widths = {k: d.width for k, d in sheet.column_dimensions.items() if d.width}
print(json.dumps({"cells": cells, "widths": widths}))
)PY";
    return runPython(script, path).toObject();
}

QJsonValue cell(const QJsonObject& book, int row, int col) {
    return book["cells"].toArray()[row].toArray()[col];
}

TEST(Xlsx, WriterCellsReadBackCellForCell) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hoja.xlsx");
    SheetWriter sheet(path);
    sheet.setColumnWidth(0, 12);
    sheet.setColumnWidth(2, 400);  // beyond what the format allows
    sheet.text(0, 0, QString::fromUtf8("Año ñandú € 漢字 😀"));
    sheet.number(0, 1, 1234.5, SheetWriter::Decimal);
    sheet.logical(1, 0, true);
    sheet.number(1, 1, 42, SheetWriter::Integer);
    sheet.text(1, 2, QString::fromUtf8("línea\nsegunda\ttab <&> \"x\""));
    sheet.logical(2, 0, false);
    sheet.text(2, 2, QString(40000, 'x'));  // cut to what a cell holds
    ASSERT_TRUE(sheet.close());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hoja.xlsx"});

    const QJsonObject book = readBook(path);
    ASSERT_EQ(book["cells"].toArray().size(), 3);
    EXPECT_EQ(cell(book, 0, 0)["value"].toString(), QString::fromUtf8("Año ñandú € 漢字 😀"));
    EXPECT_EQ(cell(book, 0, 1)["value"].toDouble(), 1234.5);
    EXPECT_EQ(cell(book, 0, 1)["format"].toString(), "#,##0.00");
    EXPECT_EQ(cell(book, 1, 0)["type"].toString(), "b");
    EXPECT_TRUE(cell(book, 1, 0)["value"].toBool());
    EXPECT_EQ(cell(book, 1, 1)["value"].toDouble(), 42);
    EXPECT_EQ(cell(book, 1, 1)["format"].toString(), "#0");
    EXPECT_EQ(cell(book, 1, 2)["value"].toString(), QString::fromUtf8("línea\nsegunda\ttab <&> \"x\""));
    EXPECT_EQ(cell(book, 2, 0)["type"].toString(), "b");
    EXPECT_FALSE(cell(book, 2, 0)["value"].toBool());
    EXPECT_EQ(cell(book, 2, 2)["value"].toString().size(), SheetWriter::kMaxTextLength);
    const QJsonObject widths = book["widths"].toObject();
    EXPECT_NEAR(widths["A"].toDouble(), 12, 1);
    EXPECT_NEAR(widths["C"].toDouble(), 255, 1);
}

// Texts that hold the format's own escape "_xHHHH_" read back as written: with openpyxl, and as
// spreadsheet programs read a cell, decoding every escape of each text element of the sheet. Control
// characters, which the writer escapes itself, read back as themselves next to such a text.
TEST(Xlsx, TextsThatLookLikeEscapesReadBackAsWritten) {
    const QStringList texts = {
        QStringLiteral("_x000D_"),
        QStringLiteral("Salsa _x000d_ y _X0041_ fin"),
        QStringLiteral("_x005F_x000D_"),         // what another program writes for "_x000D_"
        QStringLiteral("__x0041__x0042_"),       // sequences sharing their underscores
        QStringLiteral("_x000D") + QChar(0x01),  // the writer's own escape completes a sequence
        QStringLiteral("a\rb") + QChar(0x1f) + "_x0020_",
        QStringLiteral("_x12_ _xGHIJ_ x000D_"),  // nothing to decode
        QStringLiteral("R000001"),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("escapes.xlsx");
    SheetWriter sheet(path);
    for (int r = 0; r < texts.size(); ++r) sheet.text(r, 0, texts[r]);
    ASSERT_TRUE(sheet.close());

    const char* script = R"PY(
import json, re, sys, zipfile, openpyxl
import xml.etree.ElementTree as ET
NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
escape = re.compile("_[xX]([0-9A-Fa-f]{4})_")
def decode(t):
    return escape.sub(lambda m: chr(int(m.group(1), 16)), t or "")
book = zipfile.ZipFile(sys.argv[1])
shared = []
if "xl/sharedStrings.xml" in book.namelist():
    for si in ET.fromstring(book.read("xl/sharedStrings.xml")).iter(NS + "si"):
        shared.append("".join(decode(t.text) for t in si.iter(NS + "t")))
decoded, runs = [], []
for c in ET.fromstring(book.read("xl/worksheets/sheet1.xml")).iter(NS + "c"):
    if c.get("t") == "s":
        decoded.append(shared[int(c.find(NS + "v").text)])
    else:
        decoded.append("".join(decode(t.text) for t in c.iter(NS + "t")))
    runs.append(len(list(c.iter(NS + "r"))))
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps({"openpyxl": [r[0] for r in sheet.iter_rows(values_only=True)],
                  "decoded": decoded, "runs": runs}))
)PY";
    const QJsonObject read = runPython(script, path).toObject();
    const QJsonArray decoded = read["decoded"].toArray();
    const QJsonArray openpyxl = read["openpyxl"].toArray();
    ASSERT_EQ(decoded.size(), texts.size());
    for (int r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(decoded[r].toString().toStdString(), texts[r].toStdString()) << r;
        // openpyxl leaves the escapes of inline text as they stand: it is asked only about texts
        // without control characters.
        if (!texts[r].contains(QChar(0x01)) && !texts[r].contains('\r')) {
            EXPECT_EQ(openpyxl[r].toString().toStdString(), texts[r].toStdString()) << r;
        }
    }
    // A text with nothing to decode stays one plain string.
    EXPECT_EQ(read["runs"].toArray()[6].toInt(), 0);
    EXPECT_EQ(read["runs"].toArray()[7].toInt(), 0);
}

TEST(Xlsx, AFailedWriteLeavesTheOlderFileAndNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Recetas.xlsx");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("la hoja de ayer");
    old.close();
    QString error;
    {
        shelltest::FileSizeLimit full(4096);  // the disk fills up while the sheet is written
        SheetWriter sheet(path);
        for (int r = 0; r < 3000; ++r) sheet.text(r, 0, QStringLiteral("Receta número %1").arg(r));
        EXPECT_FALSE(sheet.close(&error));
    }
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "la hoja de ayer");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Recetas.xlsx"});

    // A folder that does not exist.
    SheetWriter nowhere(dir.filePath("no-existe/Recetas.xlsx"));
    nowhere.text(0, 0, "a");
    EXPECT_FALSE(nowhere.close(&error));
    EXPECT_FALSE(error.isEmpty());
}

// A sheet given up before it is closed (the user stopped the export) is dropped as it is: no file, and
// neither the sheet's scratch file nor its descriptor is kept.
TEST(Xlsx, ASheetGivenUpLeavesNoFileAndKeepsNothingOpen) {
    QTemporaryDir dir;
    const auto openFiles = [] {
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .size();
    };
    const qsizetype before = openFiles();
    {
        SheetWriter sheet(dir.filePath("Recetas.xlsx"));
        for (int r = 0; r < 20000; ++r) sheet.text(r, 0, QStringLiteral("Receta número %1").arg(r));
        EXPECT_EQ(openFiles(), before + 1);  // the rows wait in a scratch file
    }
    EXPECT_EQ(openFiles(), before);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

struct ExportFixture : ::testing::Test {
    QTemporaryDir dir;
    TApplication* app = nullptr;
    desktoptest::Desktop desk;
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
        msg::clear();
    }
};

TEST_F(ExportFixture, GridWithAHiddenColumnReadsBackInVisibleOrderAndIsOpened) {
    QVector<ArrayColumn> cols = {arrayColumn(QString::fromUtf8("Título"), 0),
                                 arrayColumn(QString::fromUtf8("Código"), 1),
                                 arrayColumn("Precio", 2, "@E 999,999.99"),
                                 arrayColumn("Fecha", 3),
                                 arrayColumn("Sel", 4),
                                 arrayColumn("Foto", 5)};
    cols[0].dataLength = 30;
    cols[5].image = [](const QVariantList&) { return QIcon(); };
    ArrayModel model(cols);
    model.setRows({{QString::fromUtf8("Paella  "), "R1", 1234.5, QDate(2024, 2, 29), true, "paella.jpg"},
                   {QString::fromUtf8("Gazpacho"), "R2", 3.0, QDate(), false, ""}});
    QTableView view;
    view.setModel(&model);
    UT_BRWROWCONFIG(&view);
    view.horizontalHeader()->hideSection(1);     // Código hidden
    view.horizontalHeader()->moveSection(3, 0);  // Fecha first

    ASSERT_TRUE(UT_EXPORTXLS(&view, "Recetas"));
    const QString path = app->cXlsPath + "Recetas.xlsx";
    EXPECT_EQ(desk.files(), std::vector<QString>{path});
    EXPECT_TRUE(msg::takeMessages().empty());
    const QJsonObject book = readBook(path);
    ASSERT_EQ(book["cells"].toArray().size(), 3);
    QStringList headers;
    for (const auto& c : book["cells"].toArray()[0].toArray()) headers << c.toObject()["value"].toString();
    EXPECT_EQ(headers, (QStringList{"Fecha", QString::fromUtf8("Título"), "Precio", "Sel", "Foto"}));
    EXPECT_EQ(cell(book, 1, 0)["value"].toString(), "29-02-2024");
    EXPECT_EQ(cell(book, 1, 1)["value"].toString(), "Paella");  // right-trimmed
    EXPECT_EQ(cell(book, 1, 2)["type"].toString(), "n");
    EXPECT_EQ(cell(book, 1, 2)["value"].toDouble(), 1234.5);
    EXPECT_EQ(cell(book, 1, 2)["format"].toString(), "#,##0.00");
    EXPECT_EQ(cell(book, 1, 3)["type"].toString(), "b");
    EXPECT_TRUE(cell(book, 1, 3)["value"].toBool());
    EXPECT_EQ(cell(book, 1, 4)["value"].toString(), "paella.jpg");  // the image column's cargo
    EXPECT_EQ(cell(book, 2, 0)["value"].toString(), "");            // the blank date
    EXPECT_EQ(cell(book, 2, 2)["value"].toDouble(), 3.0);

    // Readable widths: the data's length, never narrower than the header, the widest number the
    // picture shows ("999.999,99") or a date's text.
    const QJsonObject widths = book["widths"].toObject();
    EXPECT_GE(widths["A"].toDouble(), 10);  // Fecha: "29-02-2024"
    EXPECT_GE(widths["B"].toDouble(), 30);  // Título: its data length
    EXPECT_GE(widths["C"].toDouble(), 10);  // Precio
    EXPECT_GE(widths["D"].toDouble(), 3);   // Sel: its header
    EXPECT_GE(widths["E"].toDouble(), 4);   // Foto: its header

    // A second export replaces the file without asking.
    model.setRows({});
    ASSERT_TRUE(UT_EXPORTXLS(&view, "Recetas"));
    EXPECT_EQ(readBook(path)["cells"].toArray().size(), 1);
    EXPECT_EQ(QDir(app->cXlsPath).entryList(QDir::Files | QDir::Hidden), QStringList{"Recetas.xlsx"});
}

TEST_F(ExportFixture, WhenNothingOpensTheFileOneMessageSaysWhereItIs) {
    ArrayModel model({arrayColumn("Nombre", 0)});
    model.setRows({{QStringLiteral("Arroz")}});
    QTableView view;
    view.setModel(&model);
    desk.works = false;
    EXPECT_TRUE(UT_EXPORTXLS(&view, "Platos"));  // written all the same
    const QString path = app->cXlsPath + "Platos.xlsx";
    EXPECT_TRUE(QFile::exists(path));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Alert) << "the workbook is written: a warning, not a failure";
    EXPECT_TRUE(messages[0].text.startsWith(QString::fromUtf8("No hay ningún programa")));
    EXPECT_TRUE(messages[0].text.endsWith(QDir::toNativeSeparators(path))) << messages[0].text.toStdString();
}

// The names of a workbook's sheets, as openpyxl reads them.
QStringList sheetNames(const QString& path) {
    const char* script = R"PY(
import json, sys, openpyxl
print(json.dumps(openpyxl.load_workbook(sys.argv[1], read_only=True).sheetnames))
)PY";
    QStringList names;
    for (const QJsonValue& v : runPython(script, path).toArray()) names << v.toString();
    return names;
}

// Each sheet's tab carries the name of the list it comes from, as the format allows it.
TEST_F(ExportFixture, TheSheetIsNamedAfterItsList) {
    ArrayModel model({arrayColumn("Nombre", 0)});
    model.setRows({{QStringLiteral("Arroz")}});
    QTableView view;
    view.setModel(&model);
    struct Case {
        QString list, sheet;
    } cases[] = {
        {"Recetas", "Recetas"},
        {"Autores", "Autores"},
        {"Lista de la compra", "Lista de la compra"},
        {QString::fromUtf8("Menús [1:2]*?"), QString::fromUtf8("Menús -1-2---")},
        {"'Tipos de plato y de cocinado de la casa'", "Tipos de plato y de cocinado de"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(UT_EXPORTXLS(&view, c.list)) << c.list.toStdString();
        EXPECT_EQ(sheetNames(app->cXlsPath + c.list + ".xlsx"), QStringList{c.sheet});
    }
}

// A small disk of its own for the spreadsheet folder, nearly full.
class FullDisk {
  public:
    explicit FullDisk(const QString& folder) : folder_(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        if (::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=256k") != 0) {
            why_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        QFile filler(folder + "/relleno");
        if (filler.open(QIODevice::WriteOnly)) filler.write(QByteArray(240 * 1024, 'x'));
    }
    ~FullDisk() {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const char* why() const { return why_; }

  private:
    QByteArray folder_;
    bool mounted_ = false;
    const char* why_ = "";
};

// The spreadsheet folder on a full disk: the message says so in Spanish, and neither a file nor a piece
// of one is left.
TEST_F(ExportFixture, AFullDiskIsSaidInSpanish) {
    FullDisk disk(app->cXlsPath);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why() << ")";
    ArrayModel model({arrayColumn("Receta", 0), arrayColumn("Autor", 1)});
    QVector<QVariantList> rows;
    for (int r = 0; r < 4000; ++r)
        rows.append({QString::fromUtf8("Receta número %1 de la colección").arg(r),
                     QString::fromUtf8("Autora número %1").arg(r * 7919 % 100003)});
    model.setRows(rows);
    QTableView view;
    view.setModel(&model);
    EXPECT_FALSE(UT_EXPORTXLS(&view, "Recetas"));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_EQ(messages[0].text,
              QString::fromUtf8("No se ha podido escribir el fichero ") + app->cXlsPath +
                  QString::fromUtf8("Recetas.xlsx\r\nNo se ha podido escribir la hoja de cálculo (no queda "
                                    "espacio en el disco)."));
    EXPECT_EQ(QDir(app->cXlsPath).entryList(QDir::Files | QDir::Hidden), QStringList{"relleno"});
    EXPECT_TRUE(desk.urls.empty());
}

TEST_F(ExportFixture, UnwritableFolderIsToldAndNothingOpened) {
    app->cXlsPath = dir.path() + "/missing/";
    ArrayModel model({arrayColumn("A", 0)});
    QTableView view;
    view.setModel(&model);
    EXPECT_FALSE(UT_EXPORTXLS(&view, "Platos"));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[0].text.contains(app->cXlsPath + "Platos.xlsx"));
    EXPECT_TRUE(desk.urls.empty());
}

// A list far beyond the 16,384 rows of the old format, read back whole.
TEST_F(ExportFixture, SeventyThousandRowsReadBackWhole) {
    constexpr int kRows = 70000;
    QVector<QVariantList> rows;
    rows.reserve(kRows);
    const QDate first(2020, 1, 1);
    for (int i = 0; i < kRows; ++i)
        rows.push_back(
            {QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0')), i * 0.25, first.addDays(i % 3650)});
    ArrayModel model({arrayColumn(QString::fromUtf8("Código"), 0), arrayColumn("Precio", 1, "@E 999,999.99"),
                      arrayColumn("Fecha", 2)});
    model.setRows(rows);
    QTableView view;
    view.setModel(&model);
    ASSERT_TRUE(UT_EXPORTXLS(&view, "Recetas"));
    EXPECT_TRUE(msg::takeMessages().empty());

    // Every row compared with what it must hold; the mismatches are counted.
    const char* script = R"PY(
import datetime, json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
rows = sheet.iter_rows(values_only=True)
header = list(next(rows))
first = datetime.date(2020, 1, 1)
count = bad = 0
for i, row in enumerate(rows):
    count += 1
    date = (first + datetime.timedelta(days=i % 3650)).strftime("%d-%m-%Y")
    if row != ("R%06d" % i, i * 0.25, date):
        bad += 1
print(json.dumps({"header": header, "rows": count, "bad": bad}))
)PY";
    const QJsonObject read = runPython(script, app->cXlsPath + "Recetas.xlsx", 120000).toObject();
    EXPECT_EQ(read["header"].toArray().toVariantList(),
              (QVariantList{QString::fromUtf8("Código"), "Precio", "Fecha"}));
    EXPECT_EQ(read["rows"].toInt(), kRows);
    EXPECT_EQ(read["bad"].toInt(), 0);
}

TEST_F(ExportFixture, AListLongerThanASheetIsCutAtItsLimitWithOneMessage) {
    ArrayModel model({arrayColumn("N", 0)});
    QVector<QVariantList> rows;
    for (int i = 1; i <= 12; ++i) rows.push_back({double(i)});
    model.setRows(rows);
    QTableView view;
    view.setModel(&model);
    const QString path = dir.filePath("corta.xlsx");
    QString error;
    ASSERT_TRUE(writeGridSheet(&view, path, &error, 8));  // a sheet of 8 rows: the header and 7
    const QJsonArray cells = readBook(path)["cells"].toArray();
    ASSERT_EQ(cells.size(), 8);
    EXPECT_EQ(cells[7].toArray()[0].toObject()["value"].toDouble(), 7.0);
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Alert);
    EXPECT_EQ(
        messages[0].text,
        QString::fromUtf8("La hoja de cálculo admite 8 filas: se han exportado las 7 primeras de las 12 "
                          "de la lista."));
}

}  // namespace
