#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/gridlook.h"
#include "shell/gridstate.h"
#include "shell/gridtable.h"
#include "shell/msg.h"
#include "shell/workdialog.h"
#include "shell/xlsexport.h"
#include "shell/xlsx.h"
#include "shell_support.h"
#include "support/desktop.h"
#include "support/painted.h"

namespace {

const std::vector<dbf::FieldDef> kFields = {
    {"RECODIGO", dbf::FieldType::Character, 10, 0}, {"RETITULO", dbf::FieldType::Character, 30, 0},
    {"REPRECIO", dbf::FieldType::Numeric, 9, 2},    {"REFECHA", dbf::FieldType::Date, 8, 0},
    {"REEXPRES", dbf::FieldType::Logical, 1, 0},
};
const std::vector<dbf::TagDef> kTags = {
    {"TITULO", "UPPER(RETITULO)", ""},
    {"CODIGO", "UPPER(RECODIGO)", ""},
};

struct TableFixture : ::testing::Test {
    QTemporaryDir dir;
    dbf::Workspace ws;
    dbf::WorkArea* area = nullptr;

    void SetUp() override {
        const std::filesystem::path table = dir.filePath("recetas.dbf").toStdString();
        dbf::createTable(table, kFields);
        ws.open(table, "RE", false).createIndex(kTags);
        ws.closeAll();
        area = &ws.open(table, "RE");
        // codes count up, titles count down: the two orders differ
        for (int i = 1; i <= 200; ++i) add(i);
        area->commit();
        area->goTop();
    }
    void add(int i) {
        area->appendBlank();
        area->put("RECODIGO", QString("R%1").arg(i, 4, 10, QChar('0')).toStdString());
        area->put("RETITULO", QString("Receta %1").arg(1000 - i).toStdString());
        area->put("REPRECIO", i * 1.25);
        area->put("REFECHA", dbf::Date{2024, 1 + i % 12, 1 + i % 28});
        area->put("REEXPRES", i % 2 == 0);
    }
    QVector<TableColumn> columns() {
        return {fieldColumn("Receta", "RETITULO"), fieldColumn(QString::fromUtf8("Código"), "RECODIGO"),
                fieldColumn("Precio", "REPRECIO", "@E 999,999.99"), fieldColumn("Fecha", "REFECHA"),
                fieldColumn("Express", "REEXPRES")};
    }
    // A stopped export's setting: 20,000 rows, `app` current with its spreadsheet folder holding an
    // older "Recetas.xlsx"; returns that file's path.
    QString olderSheet(TApplication& app) {
        for (int i = 201; i <= 20000; ++i) add(i);
        area->commit();
        app.cXlsPath = dir.path() + "/xls/";
        QDir().mkpath(app.cXlsPath);
        setOAPP(&app);
        const QString path = app.cXlsPath + "Recetas.xlsx";
        QFile old(path);
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("la hoja de ayer");
        return path;
    }
    // After a stopped export: nothing said, nothing opened, the older sheet alone and as it was.
    void expectTheOlderSheetAlone(const TApplication& app, const QString& path,
                                  const desktoptest::Desktop& desktop) {
        EXPECT_TRUE(msg::takeMessages().empty());  // stopped by the user: nothing to say
        EXPECT_TRUE(desktop.files().empty());
        EXPECT_EQ(QDir(app.cXlsPath).entryList(QDir::Files | QDir::Hidden), QStringList{"Recetas.xlsx"});
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "la hoja de ayer");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // The grid over the table in the code order (`hideFirst`: its first column hidden) exported as
    // "Recetas", its rows read back with openpyxl from row `first` (1: the header) to the end.
    QJsonArray exportedRows(bool hideFirst, int first) {
        TApplication app(dir.path() + "/");
        app.cXlsPath = dir.path() + "/";
        setOAPP(&app);
        TableModel model(*area, columns());
        model.setOrder(2);
        QTableView view;
        view.setModel(&model);
        if (hideFirst) view.horizontalHeader()->hideSection(0);
        desktoptest::Desktop desktop;
        const bool written = UT_EXPORTXLS(&view, "Recetas");
        setOAPP(nullptr);
        EXPECT_TRUE(written);
        if (!written) return {};
        QProcess py;
        py.start(
            "/usr/bin/python3",
            {"-c",
             "import json,sys,openpyxl\ns=openpyxl.load_workbook(sys.argv[1],read_only=True).worksheets[0]\n"
             "print(json.dumps([list(r) for r in s.iter_rows(min_row=int(sys.argv[2]), values_only=True)]))",
             dir.filePath("Recetas.xlsx"), QString::number(first)});
        EXPECT_TRUE(py.waitForFinished(30000));
        return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    }
    // Titles in the current order, walking the area.
    QStringList walk() {
        QStringList out;
        for (area->goTop(); !area->eof(); area->skip())
            out << QString::fromStdString(area->getString("RETITULO"));
        return out;
    }
};

TEST_F(TableFixture, RowNIsKeyPositionNOfTheCurrentOrder) {
    TableModel model(*area, columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList titles = walk();
    ASSERT_EQ(model.rowCount(), 200);
    for (int r : {0, 1, 63, 64, 150, 199})
        EXPECT_EQ(model.index(r, 0).data(grid::ValueRole).toString(), titles[r]);
    EXPECT_EQ(model.index(0, 0).data().toString().trimmed(), "Receta 800");
    EXPECT_EQ(model.index(0, 2).data().toString(), "    250,00");
    EXPECT_EQ(model.index(0, 3).data().toString(), "05-09-2024");
    EXPECT_EQ(model.index(0, 4).data(grid::ValueRole).toBool(), true);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, grid::DecimalsRole).toInt(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, grid::DataLengthRole).toInt(), 30);

    model.setOrder(2);  // by code
    EXPECT_EQ(model.index(0, 1).data().toString().trimmed(), "R0001");
    EXPECT_EQ(model.index(199, 1).data().toString().trimmed(), "R0200");
}

TEST_F(TableFixture, ReadingRowsLeavesTheAreaWhereItWas) {
    TableModel model(*area, columns());
    area->goTo(77);
    model.index(190, 0).data();
    model.index(3, 0).data();
    EXPECT_EQ(area->recNo(), 77u);
    EXPECT_FALSE(area->eof());
    area->goBottom();
    area->skip();  // at the end
    model.index(100, 0).data();
    EXPECT_TRUE(area->eof());
}

TEST_F(TableFixture, OnlyTheBlocksShownAreRead) {
    TableModel model(*area, columns());
    model.index(150, 0).data();
    model.index(151, 3).data();
    EXPECT_EQ(model.rowsRead(), TableModel::kBlockRows);
    model.index(199, 0).data();
    EXPECT_LE(model.rowsRead(), 2 * TableModel::kBlockRows);
}

TEST_F(TableFixture, FollowsDeletionsAndAppends) {
    TableModel model(*area, columns());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setModel(&model);
    UT_BRWROWCONFIG(&view);
    view.horizontalHeader()->hideSection(1);
    const GridState layout = GridState::capture(&view);

    const QString second = model.index(1, 0).data(grid::ValueRole).toString();
    area->goToKey(1);
    area->deleteRecord();
    area->commit();
    model.refresh();
    EXPECT_EQ(model.rowCount(), 199);
    EXPECT_EQ(model.index(0, 0).data(grid::ValueRole).toString(), second);

    add(500);  // "Receta 500" sorts first
    area->commit();
    model.refresh();
    EXPECT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.index(0, 0).data().toString().trimmed(), "Receta 500");
    EXPECT_EQ(model.currentRow(), 0);  // the area stands on the new record
    syncGridToArea(&view);
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_EQ(model.recnoAt(0), area->recNo());
    EXPECT_EQ(GridState::capture(&view), layout);  // the layout survives

    model.detach();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
}

TEST_F(TableFixture, ExportWritesEveryRecordInTheCurrentOrder) {
    const QJsonArray rows = exportedRows(true, 1);
    ASSERT_EQ(rows.size(), 201);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QString::fromUtf8("Código"));
    EXPECT_EQ(rows[1].toArray()[0].toString(), "R0001");
    EXPECT_EQ(rows[200].toArray()[0].toString(), "R0200");
    EXPECT_EQ(rows[200].toArray()[1].toDouble(), 250.0);
    ASSERT_TRUE(rows[1].toArray()[3].isBool());
    EXPECT_FALSE(rows[1].toArray()[3].toBool());               // record 1 is odd: not express
    EXPECT_EQ(rows[1].toArray()[2].toString(), "02-02-2024");  // dates as their text
}

}  // namespace

namespace {

// Texts go from the table's Windows-1252 to the sheet in their letters, as they were typed: accents,
// the euro sign, and a text that looks like the format's own escape, which reads back as written.
TEST_F(TableFixture, TextsOfTheTableReadBackInTheirLetters) {
    area->goTo(1);  // R0001, first in the code order
    area->put("RETITULO", std::string("Fideu\xE0 al horno \x80 _x000D_ ni\xF1o"));
    area->put("REFECHA", dbf::Date{});
    area->commit();
    const QJsonArray rows = exportedRows(false, 2);
    ASSERT_EQ(rows.size(), 200);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QString::fromUtf8("Fideuà al horno € _x000D_ niño"));
    EXPECT_EQ(rows[0].toArray()[1].toString(), "R0001");
    EXPECT_TRUE(rows[0].toArray()[3].isNull());  // a blank date: an empty cell
}

// Stopped from its progress dialog with a click, an export leaves the older sheet of that name as it
// was and nothing else; the table stays on its record.
TEST_F(TableFixture, AStoppedExportLeavesTheOlderFileAsItWasAndNothingElse) {
    TApplication app(dir.path() + "/");
    const QString path = olderSheet(app);
    area->goTop();
    area->skip(7);
    const uint32_t recno = area->recNo();
    TableModel model(*area, columns());
    QTableView view;
    view.setModel(&model);
    desktoptest::Desktop desktop;
    msg::clear();
    WorkProgress::setDelay(0);
    QString shown;
    bool pictured = false;
    shelltest::NextModal stop([&](QWidget* w) {
        shown = w->objectName();
        // The progress shows the export's picture (a menu item's picture, found wherever it lives).
        auto* picture = w->findChild<QLabel*>(QStringLiteral("bitmap111"));
        pictured = picture && !picture->pixmap().isNull();
        auto* button = w->findChild<QPushButton*>(QStringLiteral("button2"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("&Cancelar"));
        QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_FALSE(UT_EXPORTXLS(&view, "Recetas"));
    WorkProgress::setDelay(400);
    setOAPP(nullptr);
    EXPECT_EQ(shown, QStringLiteral("UT_PROGRESS"));
    EXPECT_TRUE(pictured);
    expectTheOlderSheetAlone(app, path, desktop);
    EXPECT_EQ(area->recNo(), recno);
}

// Stopped while the file is packed (after every row is written, before it is put in place), an export
// leaves the older sheet as it was and nothing else. Meanwhile the dialog paints that it is packing and
// takes the click on "&Cancelar". The packing waits here until the click has come.
TEST_F(TableFixture, AnExportStoppedWhileItIsPackedLeavesTheOlderFileAsItWas) {
    TApplication app(dir.path() + "/");
    const QString path = olderSheet(app);
    TableModel model(*area, columns());
    QTableView view;
    view.setModel(&model);
    desktoptest::Desktop desktop;
    msg::clear();
    WorkProgress::setDelay(0);
    std::atomic<bool> packing{false}, clicked{false};
    xlsxdetail::packingStarts = [&] {
        packing = true;
        for (int i = 0; i < 1500 && !clicked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    QString step;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!packing || clicked || !w) return;
        auto* label = w->findChild<QLabel*>(QStringLiteral("text100"));
        auto* button = w->findChild<QPushButton*>(QStringLiteral("button2"));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(button, nullptr);
        // What the dialog paints now, while the packing runs.
        for (const painted::Text& t : painted::texts(label)) step += t.text;
        QTest::mouseClick(button, Qt::LeftButton);
        clicked = true;
    });
    watch.start(5);
    EXPECT_FALSE(UT_EXPORTXLS(&view, "Recetas"));
    watch.stop();
    xlsxdetail::packingStarts = {};
    WorkProgress::setDelay(400);
    setOAPP(nullptr);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(step.simplified(), QStringLiteral("Comprimiendo el fichero ..."));
    expectTheOlderSheetAlone(app, path, desktop);
}

}  // namespace
