// The report dialog: layouts remembered per screen and kind, the column page, the PDF name, the decoded
// columns and the report it builds.
#include <gtest/gtest.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include "reports/informe.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "support.h"

using rtest::pageLines;
using shelltest::NextModal;

namespace {

// The authors' columns as the screen hands them over.
struct Columns {
    // The six lists run in parallel: index i in every list describes the same column, and make
    // passes them to TInforme in this order.
    QStringList fields{"AUNOMBRE", "AUPAIS", "AUFECHA", "AURECETAS"};
    QStringList titles{"Autor", "Pais", "Alta", "Recetas"};
    // AUPAIS has width 9, which the saved layout writes in a two-character field as " 9". Widths
    // that do not fit two characters are written as "**".
    QList<int> widths{30, 9, 10, 12};
    QList<bool> shows{true, true, true, true};
    // "NO" stands for no picture. Only the fourth column has a numeric picture, and only that
    // column totals. The column page enables the total box for column 3 and not for column 0.
    QStringList pictures{"NO", "NO", "NO", "@E 99,999"};
    QList<bool> totals{false, false, false, true};
};

// Every test builds its TInforme over the fixture's workspace ws. The helper ini reads back what
// the dialog stored in the application's ini file.
class Informe : public shelltest::AppTest {
  protected:
    // Alias "AU" names the ini keys (AURadio, AU01Report, ...) and picks the dialog title; alias
    // "IP" gets an empty title. Construction already reads any layout saved under the alias, which
    // is how a second make sees what End(true) wrote.
    std::unique_ptr<TInforme> make(const Columns& c = {}, const QString& alias = "AU") {
        auto inf =
            std::make_unique<TInforme>(c.fields, c.titles, c.widths, c.shows, c.pictures, c.totals, alias);
        inf->oWorkspace = &ws;
        return inf;
    }
    // The dialog with the authors' two kinds, ready to show.
    std::unique_ptr<TInforme> dialog(const Columns& c = {}) {
        // Dialog, AddRadio and Folders are called in this order on every dialog the tests show.
        // The two captions become kinds 1 and 2, and the current kind is kept in nRadio.
        auto inf = make(c);
        inf->Dialog();
        inf->AddRadio({QString::fromUtf8("1.- Todos los autores, con el orden determinado"),
                       QString::fromUtf8("2.- Autores agrupados por país")});
        inf->Folders();
        return inf;
    }
    static void doubleClick(QTableView* view, const QModelIndex& index) {
        // Clicks once first, so the row under the point becomes current, then double-clicks the
        // same point. The point is the cell's centre in viewport coordinates.
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    QString ini(const QString& key) { return IniFile(app->cInifile).read("Report", key, "<none>"); }
    static QPushButton* button(QWidget* dlg, const char* name) {
        for (auto* b : dlg->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->parentWidget() == dlg || QString::fromLatin1(name).toInt() >= 201) return b;
        return nullptr;
    }
    // Matches the visible caption, including its "&" mnemonic marker. If no button carries the
    // caption, the test fails and reports the caption.
    static void press(QWidget* dlg, const QString& caption) {
        for (auto* b : dlg->findChildren<QPushButton*>())
            if (b->text() == caption) return b->click();
        FAIL() << caption.toStdString();
    }

    // Tables opened by the tests (authorsTable, ws.open) live in this workspace, and make hands it
    // to each TInforme as oWorkspace.
    dbf::Workspace ws;
};

TEST_F(Informe, FirstUseStartsOnKindOneWithTheCallersColumnsAndDefaultFonts) {
    // Nothing has been saved yet, so every value checked below is a default or comes from the
    // caller.
    auto inf = make();
    EXPECT_EQ(inf->nRadio, 1);
    EXPECT_EQ(inf->aCampos, Columns().fields);
    EXPECT_EQ(inf->aWidth, Columns().widths);
    // There are three font slots, each with a name, a size and a style kept in parallel lists.
    EXPECT_EQ(inf->acFont, QStringList(3, "Trebuchet MS"));
    EXPECT_EQ(inf->acSizes, QStringList(3, "10"));
    EXPECT_EQ(inf->acEstilo, QStringList(3, "Normal"));
    // Both titles and the PDF name are held padded with blanks to 50 characters, so tests compare
    // them trimmed or leftJustified(50).
    EXPECT_EQ(inf->cTitulo1, QString(50, ' '));
    EXPECT_EQ(inf->cTitulo2, QString(50, ' '));
    EXPECT_EQ(inf->cPdfFile.trimmed(), "listado.pdf");
    EXPECT_EQ(inf->cPdfFile.size(), 50);
    EXPECT_EQ(inf->cDlgTitle, "Informes de autores de recetas");
    // The title is chosen from the alias: "AU" gives the authors' title and "IP" gives an empty
    // one.
    EXPECT_EQ(make(Columns(), "IP")->cDlgTitle, "");
}

TEST_F(Informe, LayoutIsWrittenPerKindAndReadBack) {
    {
        auto inf = dialog();
        // MoveUp on column 1 swaps it with column 0, so AUPAIS comes first. After the swap, index
        // 2 still holds AUFECHA, which HideColumn then hides.
        inf->setCurrentColumn(1);
        inf->MoveUp();  // Pais first
        inf->setCurrentColumn(2);
        inf->HideColumn();  // Alta hidden
        inf->cTitulo1 = "Mis autores";
        inf->acEstilo[0] = "Negrita Cursiva";
        // End(true) writes the layout, fonts, kind, titles and PDF name of the current kind to the
        // ini file.
        inf->End(true);
    }
    // Each column is stored as field:title:width:shown:picture:total; with S/N for yes/no. The key
    // is alias + two-digit kind + "Report", here "AU" + "01" + "Report".
    EXPECT_EQ(ini("AU01Report"),
              "AUPAIS:Pais: 9:S:NO:N;AUNOMBRE:Autor:30:S:NO:N;AUFECHA:Alta:10:N:NO:N;"
              "AURECETAS:Recetas:12:S:@E 99,999:S;");
    // The three font slots are stored as name:size:style; one after another.
    EXPECT_EQ(ini("AU01RptFont"),
              "Trebuchet MS:10:Negrita Cursiva;Trebuchet MS:10:Normal;Trebuchet MS:10:Normal;");
    EXPECT_EQ(ini("AURadio"), "1");
    EXPECT_EQ(ini("AU01Titulo1").trimmed(), "Mis autores");
    EXPECT_EQ(ini("AU01PdfFile").trimmed(), "listado.pdf");

    // A fresh TInforme reads the kind from AURadio and then that kind's layout, so the moved and
    // hidden columns come back.
    auto again = make();
    EXPECT_EQ(again->aCampos, (QStringList{"AUPAIS", "AUNOMBRE", "AUFECHA", "AURECETAS"}));
    EXPECT_EQ(again->aWidth, (QList<int>{9, 30, 10, 12}));
    EXPECT_EQ(again->aShow, (QList<bool>{true, true, false, true}));
    EXPECT_EQ(again->aTotal, (QList<bool>{false, false, false, true}));
    EXPECT_EQ(again->acEstilo[0], "Negrita Cursiva");
    EXPECT_EQ(again->cTitulo1, QString("Mis autores").leftJustified(50));
}

TEST_F(Informe, ChangingTheKindSavesTheOldOneAndIsRememberedEvenWhenCancelled) {
    {
        auto inf = dialog();
        // In kind 1 this moves AURECETAS (index 3) above AUPAIS, giving AUNOMBRE, AUPAIS,
        // AURECETAS, AUFECHA.
        inf->setCurrentColumn(3);
        inf->MoveUp();
        // The lambda runs on the next modal dialog: it clicks the kind-2 radio button "301" and
        // then cancels.
        NextModal act([](QWidget* dlg) {
            dlg->findChild<QRadioButton*>("301")->click();
            press(dlg, "&Cancelar");
        });
        // Activate returns false when the dialog is cancelled.
        EXPECT_FALSE(inf->Activate());
        EXPECT_TRUE(act.seen());
        // A kind without a saved layout takes the columns as they stand.
        EXPECT_EQ(inf->nRadio, 2);
        EXPECT_EQ(inf->aCampos[2], "AURECETAS");
    }
    // The kind chosen in a cancelled dialog is still stored.
    EXPECT_EQ(ini("AURadio"), "2");
    // Kind 1's layout is written when the kind changes, and it includes the move made before the
    // switch.
    EXPECT_TRUE(ini("AU01Report").startsWith("AUNOMBRE:Autor:30:S:NO:N;AUPAIS:Pais: 9:S:NO:N;AURECETAS:"));
    EXPECT_EQ(ini("AU02Report"), "<none>");  // the dialog was cancelled without a report
    auto next = dialog();
    EXPECT_EQ(next->nRadio, 2);
    EXPECT_TRUE(next->oRadio->button(2)->isChecked());
    // With nothing saved for kind 2, a new TInforme takes the caller's columns in their original
    // order.
    EXPECT_EQ(next->aCampos, Columns().fields);  // kind 2 has no layout of its own yet
}

TEST_F(Informe, ColumnPageMovesShowsHidesAndSizesColumns) {
    auto inf = dialog();
    // Moving carries every attribute of the column along.
    inf->setCurrentColumn(3);
    inf->MoveUp();
    // The current row follows the moved column, so 3 becomes 2.
    EXPECT_EQ(inf->currentColumn(), 2);
    EXPECT_EQ(inf->aCampos[2], "AURECETAS");
    EXPECT_EQ(inf->aTitulos[2], "Recetas");
    EXPECT_EQ(inf->aWidth[2], 12);
    EXPECT_EQ(inf->aPicture[2], "@E 99,999");
    EXPECT_TRUE(inf->aTotal[2]);
    // aArray holds the grid rows. Grid column 1 shows the title and grid column 2 the width, as
    // the width check below reads it.
    EXPECT_EQ(inf->aArray[2][1].toString(), "Recetas");
    inf->MoveDown();
    EXPECT_EQ(inf->aCampos, Columns().fields);

    // The ends of the list.
    inf->setCurrentColumn(0);
    // At row 0 the Up button is disabled. Calling MoveUp directly is still refused with one
    // message and leaves the order unchanged.
    EXPECT_FALSE(inf->oBtnUp->isEnabled());
    EXPECT_TRUE(inf->oBtnDown->isEnabled());
    inf->MoveUp();
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No se puede desplazar la columna.");
    EXPECT_EQ(inf->aCampos, Columns().fields);

    // The total box follows the picture.
    EXPECT_FALSE(inf->oCheck->isEnabled());
    inf->setCurrentColumn(3);
    EXPECT_TRUE(inf->oCheck->isEnabled());
    EXPECT_TRUE(inf->oCheck->isChecked());
    // Clicking the box turns the total off for column 3, which had it on from the caller.
    inf->oCheck->click();
    EXPECT_FALSE(inf->aTotal[3]);

    // The width field writes the array and the grid row.
    inf->oGet->setValue(25);
    EXPECT_EQ(inf->aWidth[3], 25);
    EXPECT_EQ(inf->aArray[3][2].toInt(), 25);

    // Hiding stops at the last shown column; a double click on it does nothing.
    inf->oDlg->show();
    inf->oFld->setCurrentIndex(1);
    // Hiding columns 0, 1 and 2 leaves column 3 as the only shown column.
    for (int r : {0, 1, 2}) {
        inf->setCurrentColumn(r);
        inf->oBtnHide->click();
    }
    inf->setCurrentColumn(3);
    // For the only shown column both Hide and Show are disabled.
    EXPECT_FALSE(inf->oBtnHide->isEnabled());
    EXPECT_FALSE(inf->oBtnShow->isEnabled());
    // Row 3, grid column 1 is the title cell of the last shown column.
    const QModelIndex last = inf->oLbx->model()->index(3, 1);
    doubleClick(inf->oLbx, last);
    EXPECT_EQ(inf->aShow, (QList<bool>{false, false, false, true}));
    // A double click on a hidden column shows it.
    const QModelIndex first = inf->oLbx->model()->index(0, 1);
    doubleClick(inf->oLbx, first);
    EXPECT_TRUE(inf->aShow[0]);
}

TEST_F(Informe, PdfNameGetsItsExtension) {
    // Traced cases: "informe" gains ".pdf". "Lista.PDF" is kept because its extension is matched
    // without regard to case. Surrounding blanks are trimmed. "autores.pdf.txt" ends in ".txt", so
    // ".pdf" is appended. Empty text becomes ".pdf".
    const std::vector<std::pair<QString, QString>> cases = {{"informe", "informe.pdf"},
                                                            {"Lista.PDF", "Lista.PDF"},
                                                            {"", ".pdf"},
                                                            {"  autores.pdf   ", "autores.pdf"},
                                                            {"autores.pdf.txt", "autores.pdf.txt.pdf"}};
    for (const auto& [typed, expected] : cases) {
        QLineEdit field;
        field.setText(typed);
        // PDFFILEVALID accepts every case, including the empty name.
        EXPECT_TRUE(PDFFILEVALID(field.text(), &field));
        EXPECT_EQ(reports::pdfNameWithExtension(typed), expected) << typed.toStdString();
    }
    // On the dialog: leaving the field, or confirming with the focus still in it.
    auto inf = dialog();
    // Clears the field and types a name without leaving it. Previsualizar, pressed while the focus
    // is still in the field, must still take the name and add its extension.
    inf->oGet3->setText(QString());
    QTest::keyClicks(inf->oGet3, "autores");
    NextModal act([](QWidget* dlg) { press(dlg, "&Previsualizar"); });
    EXPECT_TRUE(inf->Activate());
    // nDevice 1 is the device value the preview button sets.
    EXPECT_EQ(inf->nDevice, 1);
    EXPECT_EQ(inf->cPdfFile.trimmed(), "autores.pdf");
}

TEST_F(Informe, CodedColumnsPrintTheirNames) {
    const std::string path = (folder() + "coded.dbf").toStdString();
    using dbf::FieldType;
    // Each coded picture reads one field: RE01 reads REPLATO, RE02 REEPOCA, RE03 REDIFICU, RE04
    // RECALORI and PL01 PLPLATO. The FRN1..FRN5 fields and FRTIPO serve the FR01 classification.
    dbf::createTable(path, {{"REPLATO", FieldType::Character, 1, 0},
                            {"REEPOCA", FieldType::Numeric, 4, 0},
                            {"REDIFICU", FieldType::Numeric, 1, 0},
                            {"RECALORI", FieldType::Numeric, 1, 0},
                            {"PLPLATO", FieldType::Character, 1, 0},
                            {"FRN1", FieldType::Numeric, 2, 0},
                            {"FRN2", FieldType::Numeric, 2, 0},
                            {"FRN3", FieldType::Numeric, 2, 0},
                            {"FRN4", FieldType::Numeric, 2, 0},
                            {"FRN5", FieldType::Numeric, 2, 0},
                            {"FRTIPO", FieldType::Character, 30, 0}});
    dbf::WorkArea& a = ws.open(path, "X", false);
    // All the cases below overwrite fields of this single blank record.
    a.appendBlank();
    struct Case {
        const char* picture;
        const char* field;
        dbf::Value value;
        QString text;
    };
    // REPLATO "3" names a course, while "6" and " " have no name and print empty. REEPOCA is read
    // as four season digits of 1 or 0: 1111 fills all four slots, 101 (that is 0101) fills the 2nd
    // and 4th, and 0 leaves blanks. 1210 contains a 2 and prints empty.
    const std::vector<Case> cases = {
        {"RE01", "REPLATO", std::string("3"), QString::fromUtf8("2º plato")},
        {"RE01", "REPLATO", std::string("6"), ""},
        {"RE01", "REPLATO", std::string(" "), ""},
        {"RE02", "REEPOCA", 0.0, "   /   /   /   "},
        {"RE02", "REEPOCA", 1111.0, "Pri/Ver/Oto/Inv"},
        {"RE02", "REEPOCA", 101.0, "   /Ver/   /Inv"},
        {"RE02", "REEPOCA", 1210.0, ""},
        {"RE03", "REDIFICU", 3.0, QString::fromUtf8("Difícil")},
        {"RE03", "REDIFICU", 0.0, ""},
        {"RE04", "RECALORI", 1.0, "Bajo"},
        {"PL01", "PLPLATO", std::string("6"), "Tipo de cocinado"},
        {"PL01", "PLPLATO", std::string("1"), "Entradas"},
    };
    for (const Case& c : cases) {
        a.put(c.field, c.value);
        // specialColumn returns null for pictures that are not codes, such as "@E 99,999" or "NO".
        const reports::SpecialColumn* col = reports::specialColumn(c.picture);
        ASSERT_NE(col, nullptr) << c.picture;
        EXPECT_EQ(col->text(a, c.field), c.text) << c.picture << " " << c.field;
    }
    EXPECT_EQ(reports::specialColumn("RE01")->title, "Categoria");
    EXPECT_EQ(reports::specialColumn("@E 99,999"), nullptr);
    EXPECT_EQ(reports::specialColumn("NO"), nullptr);

    // The classification name after ten blanks per level below the first.
    a.put("FRTIPO", std::string("Salsas"));
    // The level counts the nonzero FRN fields from FRN1 up to the first zero, and the blanks are
    // 10 × (level − 1). For example, {1,2,0,0,0} is level 2 with 10 blanks, {1,2,3,4,5} is level 5
    // with 40, and {1,0,3,0,0} stops at FRN2, so it is level 1 with 0.
    const std::vector<std::pair<std::vector<double>, int>> levels = {
        {{1, 0, 0, 0, 0}, 0}, {{1, 2, 0, 0, 0}, 10}, {{1, 2, 3, 4, 5}, 40}, {{1, 0, 3, 0, 0}, 0}};
    for (const auto& [n, blanks] : levels) {
        for (int i = 0; i < 5; ++i) a.put("FRN" + std::to_string(i + 1), n[size_t(i)]);
        EXPECT_EQ(reports::specialColumn("FR01")->text(a, "FRTIPO"), QString(blanks, ' ') + "Salsas");
    }
}

TEST_F(Informe, WidthsOfAHundredOrMoreComeBackAsZeroAndFitTheirText) {
    Columns c;
    // A width of 120 does not fit the two-character width field.
    c.widths[0] = 120;
    make(c)->End(true);
    // The oversized width is written as "**".
    EXPECT_TRUE(ini("AU01Report").startsWith("AUNOMBRE:Autor:**:S:NO:N;"));
    auto inf = make(c);
    // On reading, "**" becomes width 0.
    EXPECT_EQ(inf->aWidth[0], 0);

    // The table gets one author, "Ana", so the header "Autor" is the widest text in the column.
    rtest::authorsTable(ws, folder(), {{"Ana", "España", 2}});
    inf->nDevice = 1;
    inf->Report();
    ASSERT_TRUE(inf->oReport);
    // The column's sizes are read only after Stabilize.
    inf->oReport->Stabilize();
    const TRColumn& name = *inf->oReport->aColumns[0];
    // A column of size 0 takes the width of its widest text, which here is the header.
    EXPECT_EQ(name.nSize, 0);
    EXPECT_DOUBLE_EQ(name.nWidth, inf->oReport->textWidth("Autor", 1));  // "Autor" is wider than "Ana"
}

TEST_F(Informe, ReportOfKindTwoGroupsAuthorsByCountry) {
    dbf::WorkArea& a =
        rtest::authorsTable(ws, folder(), {{"Ana", "España", 2}, {"Eva", "España", 3}, {"Max", "Perú", 4}});
    Columns c;
    // AUFECHA is hidden, so the report has three columns.
    c.shows[2] = false;
    auto inf = make(c);
    // Kind 2 groups by country, which gives the one group checked below.
    inf->nRadio = 2;
    inf->nDevice = 1;
    inf->cTitulo1 = "Autores";
    inf->cPdfFile = QString("autores.pdf").leftJustified(50);
    inf->Report();
    ASSERT_TRUE(inf->oReport);
    TReport& r = *inf->oReport;
    ASSERT_TRUE(r.lCreated);
    EXPECT_EQ(r.aColumns.size(), 3u);  // the hidden column is left out
    EXPECT_EQ(r.aGroups.size(), 1u);
    EXPECT_EQ(r.nTitleUpLine, 1);
    EXPECT_EQ(r.nTitleDnLine, 1);
    EXPECT_EQ(r.oTitle->aFont, (QList<int>{1, 3, 2, 1}));
    EXPECT_DOUBLE_EQ(r.nTopMargin, 0.1);
    EXPECT_TRUE(r.oDevice->lPrvModal);
    // Cargo carries the PDF name into the report.
    EXPECT_EQ(r.Cargo.trimmed(), "autores.pdf");
    EXPECT_EQ(r.cName, "el Cocoval 6.00.c");

    std::shared_ptr<reports::PageDevice> device;
    // The preview hook is replaced so that the test keeps the page device instead of opening a
    // preview window.
    r.bPreview = [&](std::shared_ptr<reports::PageDevice> d, const QString&) { device = d; };
    // Moves to the first record before the report runs.
    a.goTop();
    ActivateArgs args;
    // bEnd prints the record count after the last group.
    args.bEnd = [](TReport& rep) { reports::printCountLine(rep, "Total autores: "); };
    r.Activate(args);
    ASSERT_TRUE(device);
    const auto lines = pageLines(device->document().pages.at(0));
    // pageLines gives each printed row as one string with its items joined by " | ". The header
    // row is the anchor for the lines above and below it.
    const auto from = std::find(lines.begin(), lines.end(), "Autor | Pais | Recetas");
    ASSERT_NE(from, lines.end());
    ASSERT_GE(lines.end() - from, 10);
    EXPECT_EQ(*(from - 2), "Autores");  // the title, then the empty subtitle line and a blank one
    // These are the nine lines after the header. Totals: España 2 + 3 = 5, Perú 4, grand total 9,
    // and 3 records counted.
    std::vector<QString> body(from + 1, from + 10);
    for (QString& line : body) line = line.trimmed();
    const std::vector<QString> expected = {QString::fromUtf8("Pais: España"),
                                           QString::fromUtf8("Ana | España | 2"),
                                           QString::fromUtf8("Eva | España | 3"),
                                           "Total... | 5",
                                           QString::fromUtf8("Pais: Perú"),
                                           QString::fromUtf8("Max | Perú | 4"),
                                           "Total... | 4",
                                           "9",
                                           "Total autores:       3"};
    EXPECT_EQ(body, expected);
}

// The classification's report keeps each name's indentation by level (ten blanks a level below the
// first), on the page and in the PDF.
TEST_F(Informe, TheClassificationPrintsEachNameIndentedByItsLevel) {
    const std::string path = (folder() + "francesa.dbf").toStdString();
    dbf::createTable(path, {{"FRTIPO", dbf::FieldType::Character, 40, 0},
                            {"FRN1", dbf::FieldType::Numeric, 2, 0},
                            {"FRN2", dbf::FieldType::Numeric, 2, 0},
                            {"FRN3", dbf::FieldType::Numeric, 2, 0},
                            {"FRN4", dbf::FieldType::Numeric, 2, 0},
                            {"FRN5", dbf::FieldType::Numeric, 2, 0}});
    dbf::WorkArea& fr = ws.open(path, "FR", false);
    // The nodes run from level 1 to level 5, each with one more nonzero FRN field than the one
    // before.
    const std::vector<std::pair<std::string, std::vector<double>>> nodes = {{"Salsas", {1, 0, 0, 0, 0}},
                                                                            {"Emulsionadas", {1, 1, 0, 0, 0}},
                                                                            {"Frias", {1, 1, 1, 0, 0}},
                                                                            {"Mayonesas", {1, 1, 1, 1, 0}},
                                                                            {"Alioli", {1, 1, 1, 1, 1}}};
    for (const auto& [name, n] : nodes) {
        fr.appendBlank();
        fr.put("FRTIPO", name);
        for (int i = 0; i < 5; ++i) fr.put("FRN" + std::to_string(i + 1), n[size_t(i)]);
    }
    fr.commit();
    fr.goTop();
    // A single column reads FRTIPO through the coded picture FR01, with width 80 and alias "FR".
    auto inf = std::make_unique<TInforme>(QStringList{"FRTIPO"},
                                          QStringList{QString::fromUtf8("Denominación")}, QList<int>{80},
                                          QList<bool>{true}, QStringList{"FR01"}, QList<bool>{false}, "FR");
    inf->oWorkspace = &ws;
    inf->nDevice = 1;
    inf->Report();
    ASSERT_TRUE(inf->oReport);
    std::shared_ptr<reports::PageDevice> device;
    inf->oReport->bPreview = [&](std::shared_ptr<reports::PageDevice> d, const QString&) { device = d; };
    inf->oReport->Activate();
    ASSERT_TRUE(device);
    const reports::Page& page = device->document().pages.at(0);
    std::vector<QString> printed;
    const TReport& r = *inf->oReport;
    // columnItems picks the text items placed at the column's start. Only items between the title
    // row and the bottom row count, and the header "Denominación" is left out.
    for (const auto* t : rtest::columnItems(page, r.aColumns[0]->nStart))
        if (t->at.y() > r.nTitleRow && t->at.y() < r.nBottomRow &&
            t->text != QString::fromUtf8("Denominación"))
            printed.push_back(t->text);
    // The expected indents are 0, 10, 20, 30 and 40 blanks for levels 1 to 5.
    const std::vector<QString> expected = {"Salsas", QString(10, ' ') + "Emulsionadas",
                                           QString(20, ' ') + "Frias", QString(30, ' ') + "Mayonesas",
                                           QString(40, ' ') + "Alioli"};
    EXPECT_EQ(printed, expected);

    const QString file = folder() + "francesa.pdf";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The same document is written as a PDF and read back with an independent text extractor.
    out.write(reports::pdfBytes(device->document()));
    out.close();
    const auto texts = rtest::pdfTexts(file);
    ASSERT_EQ(texts.size(), 1u);
    // Each indented name must appear exactly once in the PDF text, blanks included.
    for (const QString& line : expected)
        EXPECT_EQ(std::count(texts[0].begin(), texts[0].end(), line), 1) << line.toStdString();
}

// The column page's headers are laid out from their text: "Mostrar" shows whole in its column.
TEST_F(Informe, TheColumnPagesHeadersShowWhole) {
    auto inf = dialog();
    inf->oDlg->show();
    QHeaderView* header = inf->oLbx->horizontalHeader();
    // A header section must fit its text's advance plus the style's header margin on both sides.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QFontMetrics fm(header->font());
    for (int column = 0; column < 3; ++column) {
        const QString text = inf->oLbx->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), fm.horizontalAdvance(text) + 2 * margin) << text.toStdString();
    }
    EXPECT_EQ(inf->oLbx->model()->headerData(0, Qt::Horizontal).toString(), "Mostrar");
    EXPECT_GE(header->sectionSize(0), 44);
    EXPECT_GE(header->sectionSize(1), 134);
    EXPECT_GE(header->sectionSize(2), 70);
    inf->oDlg->hide();
}

}  // namespace
