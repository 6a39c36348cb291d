// The shopping list dialog and the menus' printed reports as a person gets them: the list with its
// total in the footer, its spreadsheet and its report; the print action's three kinds; and the supplier
// and time reports of the firm's edition behind the weekly screen's pop-up.
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include "catalogues/tablescreen.h"
#include "menus/menus.h"
#include "menus/shopping.h"
#include "reports/preview.h"
#include "reports/report.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "support/painted.h"
#include "support.h"
#include "support/desktop.h"

using namespace catalogue;
using menus::MenuKind;
using menus::ShoppingDialog;
using menutest::Line;
using menutest::MenuRow;
using menutest::Recipe;
using reports::TPreview;
using shelltest::NextModal;

namespace {

using Lines = std::vector<QString>;

// The cells of a spreadsheet file's first sheet, read by an independent reader, a row a line.
Lines sheetRows(const QString& path) {
    // The cells are read back by a separate Python program using openpyxl, not by the code under
    // test. It prints one line per row, joins the cells with '|' and writes an empty cell as
    // nothing.
    const char* script = R"PY(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
for row in sheet.iter_rows(values_only=True):
    print("|".join("" if v is None else str(v) for v in row))
)PY";
    QProcess py;
    // The test waits up to 30 seconds for the reader. If the reader exits with a nonzero code, its
    // error output is attached to the failure.
    py.start("/usr/bin/python3", {"-c", script, path});
    EXPECT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    Lines out;
    // Empty lines are dropped, so the trailing newline adds no blank row.
    for (const QString& line : QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        out.push_back(line);
    return out;
}

class MenuPrint : public menutest::MenusTest {
  protected:
    void SetUp() override {
        menutest::MenusTest::SetUp();
        // Previews write their PDF files under the test's own folder.
        app->cPdfPath = folder() + "pdf/";
        addRecipe({"PISTO", "Pisto manchego", "2", "Verduras", 4});
        addRecipe({"TORTILLA", "Tortilla de patatas", "3", "Huevos", 2});
        // The same ingredient code can appear in two recipes, as TOM does here, so the shopping
        // list has to add the two lines together.
        addLine({"PISTO", "TOM", 0.5, 2.00, false, "TOMATE", "KG", "HUERTA"});
        addLine({"PISTO", "SAL", 1.0, 0.80, true, "SAL", "KG", "SALINAS"});
        addLine({"TORTILLA", "HUE", 2, 0.60, false, "HUEVOS", "UD", "GRANJA"});
        addLine({"TORTILLA", "TOM", 0.25, 0.50, false, "TOMATE", "KG", "HUERTA"});
    }
    void TearDown() override {
        // A preview still open after a failed test is closed before the tables are torn down.
        if (TPreview* w = TPreview::current()) w->close();
        menutest::MenusTest::TearDown();
    }
    TableScreen* open(MenuKind k) {
        // The previously filled tables are closed first. Event menus then open through MENUS and
        // weekly menus through MENUSEMANAL, and the screen that comes up is returned.
        closeFilledTables();
        if (k == MenuKind::Event)
            MENUS();
        else
            MENUSEMANAL();
        return TableScreen::current();
    }
    // Runs `action` while the preview it opens is caught: its pages are kept and it is closed.
    void catchPreview(const std::function<void()>& action) {
        // The pages and PDF name are reset, so a run that opens no preview leaves them empty
        // rather than showing the previous run's pages.
        pages = {};
        pdfName.clear();
        // The timer starts before `action` runs, so it can fire from the event loop `action` waits
        // in. It reads the preview, closes it, and stops after the first catch.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TPreview* w = TPreview::current()) {
                poll.stop();
                pages = w->document();
                pdfName = w->pdfFile();
                w->close();
            }
        });
        poll.start(10);
        action();
    }
    // The print action with the report dialog answered: the kind's radio, then "&Previsualizar".
    void print(TableScreen* s, int kind) {
        catchPreview([&] {
            NextModal dlg([kind](QWidget* w) {
                // Each radio button's object name is 299 plus the kind, so kind 3 clicks the radio
                // named "302".
                w->findChild<QRadioButton*>(QString::number(299 + kind))->click();
                press(w, "&Previsualizar");
            });
            s->runAction("Imprimir");
            EXPECT_TRUE(dlg.seen());
        });
    }
    static void press(QWidget* dlg, const char* caption) {
        // The caption must match exactly, including the '&'. When no button has it, the test fails
        // with the caption as its message.
        for (auto* b : dlg->findChildren<QPushButton*>())
            if (b->text() == caption) return b->click();
        FAIL() << caption;
    }
    Lines body(size_t page = 0) const {
        Lines out;
        // Asking for a page past the last one gives an empty list.
        if (page >= pages.pages.size()) return out;
        for (const QString& line : rtest::pageLines(pages.pages[page])) out.push_back(line.trimmed());
        return out;
    }
    // The lines between the column titles and the page's footer.
    Lines after(const QString& titles, size_t page = 0) const {
        const Lines all = body(page);
        auto from = std::find(all.begin(), all.end(), titles);
        if (from == all.end()) return {};
        // The last two lines are left out: these are the page's footer, which follows the rows.
        return Lines(from + 1, all.end() - 2);
    }
    void event() {
        addMenu(MenuKind::Event, "NAV", "Navidad", 10, {2024, 12, 24});
        addRow(MenuKind::Event, {"NAV", "PISTO", 10});
        addRow(MenuKind::Event, {"NAV", "TORTILLA", 4});
        // GONE names no recipe that was added, so it brings no lines into the list.
        addRow(MenuKind::Event, {"NAV", "GONE", 4});
    }

    reports::Document pages;
    QString pdfName;
};

TEST_F(MenuPrint, TheShoppingListShowsItsLinesAndItsTotalUnderThePrices) {
    event();
    TableScreen* s = open(MenuKind::Event);
    ASSERT_NE(s, nullptr);
    desktoptest::Desktop desktop;
    QString title;
    std::vector<QStringList> shown;
    QString footer, quantityHeaderAlign;
    int counter = -1;
    // Everything is read while the dialog is up. It then writes the spreadsheet through button
    // 201, and button 2 ends it.
    NextModal list([&](QWidget* w) {
        auto* dlg = static_cast<ShoppingDialog*>(w);
        // nEdit is captured while the list is open, so the test can check below that it is 1
        // during the list and back to 0 afterwards.
        counter = app->nEdit;
        title = dlg->windowTitle();
        QAbstractItemModel* m = dlg->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString().trimmed();
            shown.push_back(cells);
        }
        EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "Cantidad");
        EXPECT_TRUE(m->headerData(4, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                    Qt::AlignRight);
        footer = dlg->footer()->text(4);
        dlg->button(201)->click();  // to the spreadsheet
        dlg->button(2)->click();
    });
    s->runAction("Lista de la compra");
    ASSERT_TRUE(list.seen());
    // The title is padded with 53 trailing spaces, and the comparison is exact.
    EXPECT_EQ(title, "Lista de la compra de: Navidad" + QString(53, ' '));
    ASSERT_EQ(shown.size(), 3u);
    // The expected lines fit scaling each line by the menu's diners over the recipe's. HUE is 2 ×
    // 4/2 = 4,000 at 0,60 × 2 = 1,20.
    EXPECT_EQ(shown[0], (QStringList{"HUE", "HUEVOS", "UD", "4,000", "1,20"}));
    // SAL stays at 1,000 and 0,80 even though PISTO's other line is scaled by 10/4.
    EXPECT_EQ(shown[1], (QStringList{"SAL", "SAL", "KG", "1,000", "0,80"}));
    // TOM adds 0.5 × 10/4 = 1.25 from PISTO and 0.25 × 4/2 = 0.5 from TORTILLA, giving 1,750. Its
    // price is 5,00 + 1,00 = 6,00.
    EXPECT_EQ(shown[2], (QStringList{"TOM", "TOMATE", "KG", "1,750", "6,00"}));
    // The footer total is 1,20 + 0,80 + 6,00 = 8,00.
    EXPECT_EQ(footer.trimmed(), "8,00");
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(app->nEdit, 0);
    // The spreadsheet holds plain numbers, so the reader prints them with a decimal point, without
    // trailing zeros or the screen's comma.
    EXPECT_EQ(sheetRows(app->cXlsPath + "Lista de la compra.xlsx"),
              (Lines{"Código|Ingrediente|Unidad|Cantidad|Precio", "HUE|HUEVOS|UD|4|1.2", "SAL|SAL|KG|1|0.8",
                     "TOM|TOMATE|KG|1.75|6"}));
    EXPECT_EQ(desktop.files(),
              std::vector<QString>{app->cXlsPath + "Lista de la compra.xlsx"});  // and opened
}

// A list whose lines come to more than the prices' picture of six whole digits shows every digit: in
// the cells of the "Precio" column and in the total painted under it (2 x 9.980.010,00).
TEST_F(MenuPrint, TheListShowsEveryDigitOfItsPricesAndItsTotal) {
    addLuxuryMenu();
    TableScreen* s = open(MenuKind::Event);
    ASSERT_NE(s, nullptr);
    QString footer, cell;
    NextModal list([&](QWidget* w) {
        auto* dlg = static_cast<ShoppingDialog*>(w);
        QTableView* grid = dlg->grid();
        // The footer paints the total where the "Precio" column stands.
        const int left = grid->viewport()
                             ->mapToGlobal(QPoint(grid->horizontalHeader()->sectionViewportPosition(4), 0))
                             .x() -
                         dlg->footer()->mapToGlobal(QPoint(0, 0)).x();
        // Only texts starting before the right edge of the "Precio" column count toward the total.
        for (const painted::Text& t : painted::texts(dlg->footer()))
            if (t.rect.left() < left + grid->columnWidth(4)) footer += t.text;
        // The first row's cell text is taken from what the viewport actually painted across that
        // row's band, not from the model.
        const QRect first = grid->visualRect(grid->model()->index(0, 4));
        cell = painted::textIn(painted::texts(grid->viewport()),
                               QRect(0, first.top(), grid->viewport()->width(), first.height()));
        dlg->button(2)->click();
    });
    s->runAction("Lista de la compra");
    ASSERT_TRUE(list.seen());
    // The expected total is 2 × 9.980.010,00 = 19.960.020,00.
    EXPECT_TRUE(footer.contains("19.960.020,00")) << footer.toStdString();
    EXPECT_TRUE(cell.contains("9.980.010,00")) << cell.toStdString();
    // No asterisk may appear in place of the digits, either in the footer or in the cell.
    EXPECT_FALSE(footer.contains('*'));
    EXPECT_FALSE(cell.contains('*'));
}

// A line that its field cannot hold (14.985.000,00 of saffron) stops the list with one message, and no
// list is shown.
TEST_F(MenuPrint, AListALineCannotHoldIsRefusedWithOneMessage) {
    // The line's price is 999 × 15.000,00 = 14.985.000,00, which is more than ESPRECIO can hold.
    addMenuFor999("GALA", "PAE", "AZAFRAN", 15000.00);
    TableScreen* s = open(MenuKind::Event);
    ASSERT_NE(s, nullptr);
    msg::clear();
    // If a list does appear anyway, it is closed so the test goes on, and seen() reports that it
    // appeared.
    NextModal list([](QWidget* w) { w->close(); }, 500);
    s->runAction("Lista de la compra");
    EXPECT_FALSE(list.seen());
    const std::vector<msg::Message> said = msg::takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(
        said[0].text.contains(QString::fromUtf8("El valor 14.985.000,00 no cabe en el campo ESPRECIO")))
        << said[0].text.toStdString();
    // The refusal also leaves nEdit back at 0.
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(MenuPrint, PrintingFromTheListShowsItsReportAndClosesTheList) {
    event();
    TableScreen* s = open(MenuKind::Event);
    ASSERT_NE(s, nullptr);
    bool stillOpen = true;
    QPointer<QWidget> dialog;
    // The preview comes up over the list, which is still open and modal: it takes a person's keys and
    // clicks, and its own "Salir" button closes it.
    rtest::PreviewDriver preview;
    NextModal list([&](QWidget* w) {
        dialog = w;
        // clickOn delivers a real click to button 200. stillOpen is read only after the preview
        // has been driven and closed.
        rtest::clickOn(static_cast<ShoppingDialog*>(w)->button(200));
        // The QPointer becomes null if the dialog is deleted, so this covers both a closed list
        // and a deleted one.
        stillOpen = dialog && dialog->isVisible();
    });
    s->runAction("Lista de la compra");
    const rtest::PreviewDriver::Seen& seen = preview.seen();
    // The preview driver must have worked over the list dialog, whose object name is ME_ESCAN.
    ASSERT_NO_FATAL_FAILURE(rtest::expectDrivenOver(seen, "ME_ESCAN"));
    pages = seen.document;
    pdfName = seen.pdfFile;
    EXPECT_FALSE(stillOpen);
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(pdfName, QString::fromUtf8("Lista de la compra del menú.pdf"));
    const Lines all = body();
    EXPECT_EQ(all[1], "el Cocoval 6.00.c");
    EXPECT_NE(std::find(all.begin(), all.end(), "NAV        Navidad"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "Lista de la compra"), all.end());
    // The last line of these rows is the 8,00 total printed under the prices.
    EXPECT_EQ(after("Codigo | Ingrediente | Unidad | Cantidad | Precio"),
              (Lines{"HUE | HUEVOS | UD | 4,000 | 1,20", "SAL | SAL | KG | 1,000 | 0,80",
                     "TOM | TOMATE | KG | 1,750 | 6,00", "8,00"}));
    // The page ends with the standard footer text for page 1.
    EXPECT_EQ(all.back(), reports::footerText(1));
    EXPECT_EQ(app->nEdit, 0);
}

// The printed list shows every digit of its prices and of its total (2 x 9.980.010,00), which no
// picture of the column limits.
TEST_F(MenuPrint, ThePrintedListShowsEveryDigitOfItsTotal) {
    addLuxuryMenu();
    TableScreen* s = open(MenuKind::Event);
    ASSERT_NE(s, nullptr);
    catchPreview([&] {
        NextModal list([&](QWidget* w) { static_cast<ShoppingDialog*>(w)->button(200)->click(); });
        s->runAction("Lista de la compra");
    });
    EXPECT_EQ(after("Codigo | Ingrediente | Unidad | Cantidad | Precio"),
              (Lines{"CAVIAR | CAVIAR | G | 999,000 | 9.980.010,00",
                     "TRUFA | TRUFA | G | 999,000 | 9.980.010,00", "19.960.020,00"}));
}

TEST_F(MenuPrint, ThePrintActionsThreeKinds) {
    event();
    addMenu(MenuKind::Event, "PAS", "Pascua");
    TableScreen* s = open(MenuKind::Event);
    ASSERT_NE(s, nullptr);
    standOnMenu(MenuKind::Event, "NAV");
    // The current record number is kept so the test can check that printing does not move the menu
    // table.
    const uint32_t recno = area("ME").recNo();

    print(s, 1);
    // Kind 1 lists every menu. A menu with no preparation date prints without it, as PAS does.
    Lines lines = after(QString::fromUtf8("Código | Descripción | Fecha Preparación"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "NAV | Navidad | 24-12-2024");
    EXPECT_EQ(lines[1], "PAS | Pascua");
    // NAV and PAS give a total of 2.
    EXPECT_EQ(lines.back(), QString::fromUtf8("Total menús:       2"));
    EXPECT_EQ(area("ME").recNo(), recno);

    print(s, 2);
    // Kind 2 prints the recipes of the menu the screen stands on. Only NAV's recipes appear, not
    // PAS's.
    EXPECT_EQ(pdfName, QString::fromUtf8("Recetas del menú.pdf"));
    const Lines all = body();
    EXPECT_NE(std::find(all.begin(), all.end(), QString::fromUtf8("Relación de recetas del menú")),
              all.end());
    EXPECT_EQ(after(QString::fromUtf8("Codigo | Receta | Categoría | Plato | Comensales")),
              (Lines{"PISTO | Pisto manchego | 1er Plato | Verduras | 10",
                     "TORTILLA | Tortilla de patatas | 2o Plato | Huevos | 4", "Entradas | 4"}));

    print(s, 3);
    EXPECT_EQ(pdfName, QString::fromUtf8("Lista de la compra del menú.pdf"));
    // Kind 3 prints the same list whose total the dialog showed, 8,00.
    EXPECT_EQ(after("Codigo | Ingrediente | Unidad | Cantidad | Precio").back(), "8,00");
    EXPECT_EQ(area("ME").recNo(), recno);
    EXPECT_EQ(app->nEdit, 0);
    // The last kind chosen is saved under MERadio.
    EXPECT_EQ(IniFile(app->cInifile).read("Report", "MERadio"), "3");
}

// A cancelled print dialog leaves the saved layout as it found it, however its columns were changed.
TEST_F(MenuPrint, ACancelledDialogKeepsTheSavedLayout) {
    event();
    for (MenuKind kind : {MenuKind::Event, MenuKind::Weekly}) {
        TableScreen* s = open(kind);
        ASSERT_NE(s, nullptr);
        const QString key = kind == MenuKind::Event ? "ME01Report" : "MS01Report";
        NextModal dlg([](QWidget* w) {
            // The first row's second column is made current before button 204 is clicked. This
            // changes the columns inside the dialog.
            auto* view = w->findChild<QTableView*>("200");
            view->setCurrentIndex(view->model()->index(0, 1));
            w->findChild<QPushButton*>("204")->click();  // hides the code
            press(w, "&Cancelar");
        });
        s->runAction("Imprimir");
        EXPECT_TRUE(dlg.seen());
        // After cancelling, the saved layout key for each kind (ME01Report for events, MS01Report
        // for weekly menus) is still empty.
        EXPECT_EQ(IniFile(app->cInifile).read("Report", key), "") << key.toStdString();
    }
}

TEST_F(MenuPrint, AWeeklyMenusRecipesPrintByDayAndMealAndItsListWithTheSupplier) {
    addMenu(MenuKind::Weekly, "SEM1", "Semana uno", 4);
    addRow(MenuKind::Weekly, {"SEM1", "PISTO", 4, 3, 5, {2024, 5, 8}, "21:00"});
    addRow(MenuKind::Weekly, {"SEM1", "TORTILLA", 2, 1, 3, {2024, 5, 6}, "14:00"});
    // A layout of the weekly list's kind 1, which printing the shopping list must leave alone.
    const QString layout =
        "MSDESCRIP:Descripcion:40:S:NO:N;MSCODIGO:Codigo: 8:S:NO:N;"
        "MSFCHPREP:Fecha:15:N:NO:N;MSCOMENS:Comensales:10:S:NO:N;";
    // This layout is saved before printing and compared unchanged at the end, after the shopping
    // list has printed.
    IniFile(app->cInifile).write("Report", "MS01Report", layout);
    TableScreen* s = open(MenuKind::Weekly);
    ASSERT_NE(s, nullptr);
    print(s, 2);
    EXPECT_EQ(pdfName, QString::fromUtf8("Recetas del menú semanal.pdf"));
    // TORTILLA's row was added second but prints first, because its day is earlier. Rows are
    // ordered by day and meal, not by entry.
    EXPECT_EQ(after(QString::fromUtf8("Día | Comida | Codigo | Receta | Categoría | Plato | Comensales")),
              (Lines{"Lunes | Almuerzo | TORTILLA | Tortilla de patatas | 2o Plato | Huevos | 2",
                     "Miercoles | Cena | PISTO | Pisto manchego | 1er Plato | Verduras | 4"}));

    catchPreview([&] {
        NextModal list([](QWidget* w) {
            auto* dlg = static_cast<ShoppingDialog*>(w);
            EXPECT_EQ(dlg->grid()->model()->headerData(5, Qt::Horizontal).toString(), "Proveedor");
            dlg->button(200)->click();
        });
        s->runAction("Lista de la compra");
    });
    const Lines all = body();
    EXPECT_NE(std::find(all.begin(), all.end(), "SEM1 * Semana uno"), all.end());
    // In this weekly menu both recipes have a factor of 1. TOM is 0,5 + 0,25 = 0,750 at 2,00 +
    // 0,50 = 2,50, and the total is 0,60 + 0,80 + 2,50 = 3,90.
    EXPECT_EQ(after("Codigo | Ingrediente | Unidad | Cantidad | Precio | Proveedor"),
              (Lines{"HUE | HUEVOS | UD | 2,000 | 0,60 | GRANJA", "SAL | SAL | KG | 1,000 | 0,80 | SALINAS",
                     "TOM | TOMATE | KG | 0,750 | 2,50 | HUERTA", "3,90"}));
    EXPECT_EQ(IniFile(app->cInifile).read("Report", "MS01Report"), layout);
}

TEST_F(MenuPrint, TheFirmsEditionOffersTheSupplierAndTimeReportsUnderTheShoppingList) {
    addMenu(MenuKind::Weekly, "SEM1", "Semana uno", 4);
    addRow(MenuKind::Weekly, {"SEM1", "PISTO", 4, 3, 5, {2024, 5, 8}, "21:00"});
    addRow(MenuKind::Weekly, {"SEM1", "TORTILLA", 6, 1, 3, {2024, 5, 6}, "14:00"});
    TableScreen* s = open(MenuKind::Weekly);
    ASSERT_NE(s, nullptr);

    // The standard edition: the list at once.
    {
        // Without the flag, the action opens the list dialog, ME_ESCAN, straight away; it is
        // rejected here.
        NextModal list([](QWidget* w) {
            EXPECT_EQ(w->objectName(), "ME_ESCAN");
            static_cast<QDialog*>(w)->reject();
        });
        s->runAction("Lista de la compra");
        EXPECT_TRUE(list.seen());
    }

    // With this flag set, the same action shows a pop-up menu instead of the list.
    app->lTorvencina = true;
    QStringList offered;
    QTimer poll;
    // Every 5 ms the timer checks for an active pop-up. It records each entry's text, writing
    // separators as "-", and closes the pop-up so runAction returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            poll.stop();
            for (QAction* a : menu->actions())
                offered << (a->isSeparator() ? QStringLiteral("-") : a->text());
            menu->close();
        }
    });
    poll.start(5);
    s->runAction("Lista de la compra");
    EXPECT_EQ(offered,
              (QStringList{"Lista de la compra completa", "-", "Totalizado de ingredientes por proveedor",
                           QString::fromUtf8("Totalizado de ingredientes por proveedor y día/hora"),
                           QString::fromUtf8("Totalizado de ingredientes por día/hora")}));

    // By supplier: a page each, with the supplier over the columns.
    std::unique_ptr<QMenu> menu(menus::weeklyShoppingMenu(s->grid(), s->window()));
    // The queued answer replies yes to the question about the report being wider than the page.
    msg::queueAnswer(true);  // wider than the page: printed anyway
    catchPreview([&] { menu->actions()[2]->trigger(); });
    EXPECT_EQ(pdfName, "Totalizado de ingredientes por proveedor.pdf");
    // Three suppliers (GRANJA, HUERTA, SALINAS) give one page each, in that order.
    ASSERT_EQ(pages.pages.size(), 3u);
    const QString titles = "Codigo | Ingrediente | Cantidad | Unidad | Stock | " +
                           QString::fromUtf8("Ubicación") + " | Cod. Proveedor";
    Lines first = body(0);
    EXPECT_NE(std::find(first.begin(), first.end(), "SEM1 * Semana uno"), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), "Proveedor: GRANJA"), first.end());
    // With TORTILLA at 6 diners, its factor is 3, so HUE is 2 × 3 = 6,000.
    EXPECT_EQ(after(titles, 0),
              (Lines{"HUE | HUEVOS | 6,000 | UD | 0,00", ""}));  // the group ends on an empty line
    EXPECT_NE(std::find(body(1).begin(), body(1).end(), "Proveedor: HUERTA"), body(1).end());
    // TOM is 0.5 from PISTO plus 0.25 × 3 = 0.75 from TORTILLA, giving 1,250.
    EXPECT_EQ(after(titles, 1), (Lines{"TOM | TOMATE | 1,250 | KG | 0,00", ""}));
    EXPECT_EQ(after(titles, 2), (Lines{"SAL | SAL | 1,000 | KG | 0,00", ""}));

    // By day and time: a page for each, the recipe and its diners on it.
    msg::queueAnswer(true);  // the report is wider than the page: printed anyway
    catchPreview([&] { menu->actions()[4]->trigger(); });
    EXPECT_EQ(pdfName, "Totalizado de ingredientes por dia-hora.pdf");
    // The two rows have different days and times, so the report prints two pages.
    ASSERT_EQ(pages.pages.size(), 2u);
    first = body(0);
    EXPECT_NE(std::find(first.begin(), first.end(), "Taller/Receta: TORTILLA Tortilla de patatas"),
              first.end());
    EXPECT_NE(
        std::find(first.begin(), first.end(),
                  QString::fromUtf8("Día: Lunes 06-05-2024     Hora: 14:00     Comensales:          6")),
        first.end());
    EXPECT_EQ(app->nEdit, 0);
    // Messages left over from the wide-report questions are taken, so none carry over.
    msg::takeMessages();
}

}  // namespace
