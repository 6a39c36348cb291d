// The ingredient screen as a person uses it: the child window, the editor with its key checks and
// lookups, the deletion, the search on the date tab, the price-and-stock dialog, the print request, and
// the picker and key check that the cost-sheet line editor calls.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include "catalogues/dialogs.h"
#include "catalogues/tablescreen.h"
#include "entry/entry.h"
#include "ingredients/families.h"
#include "ingredients/ingredienteditor.h"
#include "ingredients/ingredients.h"
#include "ingredients/print.h"
#include "ingredients/repricing.h"
#include "ingredients/stock.h"
#include "reports/preview.h"
#include "shell/commands.h"
#include "shell/dates.h"
#include "shell/inifile.h"
#include "shell/workdialog.h"
#include "support.h"
#include "support/dbfread.h"
#include "support/desktop.h"
#include "support/painted.h"
#include "support/typing.h"
#include "ui/calendar.h"
#include "ui/datepicker.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace catalogue;
using ingredients::IngredientEditor;
using ingredients::LineValues;
using ingtest::Ingredient;
using ingtest::Line;
using shelltest::NextModal;

namespace {

using Strings = std::vector<std::string>;

class IngredientsScreen : public ingtest::IngredientsTest {
  protected:
    void fill() {
        for (const char* family : {"CARNES", "CEREALES", "VERDURAS"}) addFamily(family);
        addIngredient({"AJ1", "Ajo", "VERDURAS", 4.00, 150, "DESPENSA", "", "Huerta"});
        addIngredient({"PO1", "Pollo", "CARNES", 6.50, 200, "NEVERA", "", "Granja"});
        addIngredient({"ha1", "harina", "CEREALES", 1.10, 340, "DESPENSA"});
    }
    TableScreen* open() {
        closeFilledTables();
        ALIMENTOS();
        TableScreen* s = TableScreen::current();
        EXPECT_NE(s, nullptr);
        return s;
    }
    std::string currentName() { return trim(al().getString("ALALIMENTO")); }
    int gridRow(TableScreen* s) { return s->grid()->currentIndex().row(); }
    QStringList messages() {
        QStringList out;
        for (const msg::Message& m : msg::takeMessages()) out << m.text;
        return out;
    }
    static IngredientEditor* editor(QWidget* w) { return static_cast<IngredientEditor*>(w); }
    // Types into the grid's current cell as a person does: the first key opens the cell's editor, the
    // rest goes into it, Enter leaves it.
    static void typeIntoCell(QTableView* grid, const QString& text) {
        QTest::qWait(10);  // an editor closed before has gone
        QTest::keyClicks(grid, text.left(1));
        QLineEdit* edit = nullptr;  // the open editor, not one closed before and not yet deleted
        for (QLineEdit* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible()) edit = e;
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, text.mid(1));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    static void type(IngredientEditor* dlg, int control, const char* utf8) {
        dlg->field(control)->setText(QString::fromUtf8(utf8));
    }
};

TEST_F(IngredientsScreen, TheCommandOpensTheScreenWithItsPanelsTabsAndColumns) {
    fill();
    registerCommands();
    closeFilledTables();
    commands::run("ALIMENTOS");
    TableScreen* s = TableScreen::current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8("Gestión de ingredientes de escandallos"));
    EXPECT_EQ(s->actions()->cTitle, "Ingredientes");
    QStringList captions;
    for (const auto& item : s->actions()->aItems) captions << item->cCaption;
    EXPECT_EQ(captions, (QStringList{"Nuevo", "Modificar", "Duplicar", "Borrar", "Buscar", "Imprimir", "",
                                     "Precio y Stock", "", "Enviar a Excel", "Configurar rejilla", "Salir"}));
    EXPECT_EQ(s->tabs()->aPrompts,
              (QStringList{" Ingrediente ", " Familia ", QString::fromUtf8(" Código "), " Ultima compra ",
                           " Proveedor ", QString::fromUtf8(" Ubicación "), QString::fromUtf8(" Acción ")}));
    EXPECT_EQ(s->model()->columnCount(), 22);
    EXPECT_EQ(s->model()->headerData(21, Qt::Horizontal).toString(), "Calcio");
    EXPECT_EQ(s->grid()->verticalHeader()->defaultSectionSize(), 21);
    EXPECT_EQ(s->model()->index(0, 4).data().toString().trimmed(), "4,00");  // Ajo first by name

    // A tab chooses its order and keeps the row.
    s->tabs()->SetOption(3);
    EXPECT_EQ(al().order(), 3u);
    EXPECT_EQ(currentName(), "Ajo");
    EXPECT_EQ(gridRow(s), 0);
    s->tabs()->SetOption(2);  // by family: CARNES, CEREALES, VERDURAS
    EXPECT_EQ(gridRow(s), 2);
    QTest::keyClick(s->grid(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->oDlg, nullptr);
    EXPECT_EQ(IniFile(app->cInifile).read("Browse", "AlOrder"), "2");
}

TEST_F(IngredientsScreen, ANewIngredientIsSavedWithItsLookupsAndCountsInItsPlaceAndAction) {
    app->lTorvencina = true;
    addPlace("DESPENSA", 2);
    addAction("LAVAR", 0);
    addFamily("CARNES");
    addSupplier("Granja");
    TableScreen* s = open();
    QString title;
    NextModal add([&](QWidget* w) {
        IngredientEditor* dlg = editor(w);
        title = dlg->windowTitle();
        EXPECT_TRUE(dlg->field(123)->isEnabled());
        EXPECT_TRUE(dlg->button(134)->isEnabled());
        type(dlg, 101, "CARNES");
        type(dlg, 102, "Pollo");
        type(dlg, 115, "PO1");
        type(dlg, 116, "kg");
        type(dlg, 117, "6,5");
        type(dlg, 103, "1.200,25");
        type(dlg, 118, "15-03-2024");
        // The date's button: the date picker on the field's date, a month on.
        NextModal picker([](QWidget* p) {
            auto* dates = static_cast<DatePicker*>(p);
            EXPECT_EQ(dates->windowTitle(), QString::fromUtf8("Selección de fecha"));
            dates->nextButton()->click();
            QTest::keyClick(dates->calendar(), Qt::Key_Return);
        });
        cattest::click(dlg, 131);
        EXPECT_TRUE(picker.seen());
        EXPECT_EQ(dlg->field(118)->text(), "15-04-2024");
        type(dlg, 119, "Granja");
        type(dlg, 120, "G-77");
        type(dlg, 121, "12,5");
        type(dlg, 122, "Despensa");
        type(dlg, 123, "LAVAR");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(ALEDITA(s->grid(), kNew, s->counter(), s->window()), true);
    EXPECT_EQ(title, QString::fromUtf8("Añadir ingrediente"));
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(currentName(), "Pollo");
    EXPECT_EQ(trim(al().getString("ALCODIGO")), "PO1");
    EXPECT_EQ(al().getNumber("ALPRECIO"), 6.5);
    EXPECT_EQ(al().getNumber("ALKCAL"), 1200.25);
    EXPECT_EQ(al().getNumber("ALSTOCK"), 12.5);
    EXPECT_EQ(al().getDate("ALULTCOM").dtos(), "20240415");
    EXPECT_EQ(trim(al().getString("ALCODPROV")), "G-77");
    EXPECT_EQ(placeCount("DESPENSA"), 3);
    EXPECT_EQ(actionCount("LAVAR"), 1);
    EXPECT_EQ(s->model()->index(gridRow(s), 2).data().toString().trimmed(), "Pollo");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, NameAndCodeAreMandatoryAndUniqueInEveryMode) {
    fill();
    addPlace("DESPENSA", 2);
    TableScreen* s = open();
    standOn(al(), 1);  // Ajo
    s->grid()->setCurrentIndex(s->model()->index(0, 0));
    // Duplicate: the copy starts with every value and keeps neither the name nor the code.
    NextModal duplicate([&](QWidget* w) {
        IngredientEditor* dlg = editor(w);
        EXPECT_EQ(dlg->windowTitle(), "Duplicar ingrediente");
        EXPECT_EQ(dlg->field(102)->text(), "Ajo");
        EXPECT_EQ(dlg->field(117)->text(), "4,00");
        EXPECT_EQ(dlg->field(122)->text(), "DESPENSA");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Código de ingrediente existente.")});
        EXPECT_EQ(dlg->field(115)->text(), "");  // the refused field is blanked, the name stays
        EXPECT_EQ(dlg->field(102)->text(), "Ajo");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{"Es obligatorio rellenar este campo."});
        type(dlg, 115, "HA1");  // harina's code in other letters
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Código de ingrediente existente.")});
        type(dlg, 115, "AJ2");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{"Ingrediente existente."});
        EXPECT_EQ(dlg->field(102)->text(), "");
        type(dlg, 102, "Ajo morado");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(ALEDITA(s->grid(), kDuplicate, s->counter(), s->window()), true);
    // The editor closed with the focus in its name, now saved: closing it checks nothing.
    EXPECT_EQ(messages(), QStringList());
    EXPECT_EQ(currentName(), "Ajo morado");
    EXPECT_EQ(al().getNumber("ALPRECIO"), 4.0);
    EXPECT_EQ(placeCount("DESPENSA"), 3);  // the copy counts in its place

    // Modify: its own name and code pass; another's do not.
    NextModal modify([&](QWidget* w) {
        IngredientEditor* dlg = editor(w);
        type(dlg, 115, "po1");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Código de ingrediente existente.")});
        type(dlg, 115, "AJ2");
        type(dlg, 102, "AJO MORADO");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(ALEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(currentName(), "AJO MORADO");
    EXPECT_EQ(placeCount("DESPENSA"), 3);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, PriceStockAndDateRefuseWhatTheTableCannotHold) {
    fill();
    TableScreen* s = open();
    const QString price =
        QString::fromUtf8("El número 123456 no cabe en este campo.\r\nEl mayor que admite es 99.999,99.");
    NextModal edit([&](QWidget* w) {
        IngredientEditor* dlg = editor(w);
        // The table holds prices up to 99.999,99 and stock up to 999,99: a digit more is refused with a
        // message and what was typed before it stays as typed.
        dlg->field(117)->clear();
        QTest::keyClicks(dlg->field(117), "123456");
        EXPECT_EQ(dlg->field(117)->text(), "12345");
        EXPECT_EQ(messages(), QStringList{price});
        dlg->field(121)->clear();
        QTest::keyClicks(dlg->field(121), "9999");
        EXPECT_EQ(dlg->field(121)->text(), "999");
        EXPECT_EQ(messages(),
                  QStringList{QString::fromUtf8(
                      "El número 9999 no cabe en este campo.\r\nEl mayor que admite es 999,99.")});
        QTest::keyClicks(dlg->field(121), ",5");
        // A day that does not exist is refused when the field is left.
        type(dlg, 118, "31-02-2024");
        dlg->field(118)->setFocus();
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{"La fecha no es correcta."});
        EXPECT_TRUE(dlg->isVisible());
        type(dlg, 118, "29-02-2024");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(ALEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(al().getNumber("ALPRECIO"), 12345);
    EXPECT_EQ(al().getNumber("ALSTOCK"), 999.5);
    EXPECT_EQ(al().getDate("ALULTCOM").dtos(), "20240229");

    // In the price-and-stock grid a number too wide for the cell is refused with the same message and
    // the cell keeps its value: "5000" as a stock does not become 500.
    NextModal stock([&](QWidget* w) {
        QTableView* grid = static_cast<ingredients::StockDialog*>(w)->grid();
        grid->setCurrentIndex(grid->model()->index(0, 4));
        typeIntoCell(grid, "5000");
        EXPECT_EQ(messages(),
                  QStringList{QString::fromUtf8(
                      "El número 5000 no cabe en este campo.\r\nEl mayor que admite es 999,99.")});
        EXPECT_EQ(grid->model()->index(0, 4).data().toString().trimmed(), "999,50");
        grid->setCurrentIndex(grid->model()->index(0, 3));
        typeIntoCell(grid, "123456");
        EXPECT_EQ(messages(), QStringList{price});
        EXPECT_EQ(grid->model()->index(0, 3).data().toString().trimmed(), "12.345,00");
        grid->setCurrentIndex(grid->model()->index(0, 3));
        typeIntoCell(grid, "76543");
        cattest::click(w, 1);
    });
    s->runAction("Precio y Stock");
    EXPECT_EQ(al().getNumber("ALPRECIO"), 76543);
    EXPECT_EQ(al().getNumber("ALSTOCK"), 999.5);
}

// A price typed key by key into the editor: what the field shows, what is said, and what OK stores, or
// keeps the dialog open for with the field to mend.
TEST_F(IngredientsScreen, APriceIsStoredAsTypedOrRefusedWithWhatIsWrong) {
    using typingtest::Outcome;
    const Outcome outcomes[] = {
        {"2.50", "2.50", nullptr, nullptr, 2.5},  // the keypad's point is the decimal mark
        {"2,50", "2,50", nullptr, nullptr, 2.5},
        {"1.234,5", "1.234,5", nullptr, nullptr, 1234.5},
        {"1,239", "1,23", "tiene más decimales", nullptr, 1.23},
        {"-3", "-3", nullptr, nullptr, -3},
        {"-", "-", nullptr, "no es un número", 0},
        {",", ",", nullptr, "no es un número", 0},
        {"1e3", "1", "no puede formar parte de un número", nullptr, 1},
    };
    ASSERT_EQ(std::size(outcomes), std::size(typingtest::kTyped));
    fill();
    TableScreen* s = open();
    const uint32_t ajo = al().recNo();
    for (const Outcome& o : outcomes) {
        al().goTo(ajo);
        const double before = al().getNumber("ALPRECIO");
        bool stayed = false;
        NextModal edit([&](QWidget* w) {
            IngredientEditor* dlg = editor(w);
            QLineEdit* price = dlg->field(117);
            const QStringList said = typingtest::typeAsAPerson(price, QString::fromUtf8(o.typed));
            EXPECT_EQ(price->text(), QString::fromUtf8(o.shown)) << o.typed;
            EXPECT_TRUE(typingtest::saidOnce(said, o.whileTyping))
                << o.typed << ": " << said.join('|').toStdString();
            cattest::click(dlg, 1);
            if (!dlg->isVisible()) return;
            stayed = true;
            const QStringList refused = messages();
            EXPECT_TRUE(typingtest::saidOnce(refused, o.onOk))
                << o.typed << ": " << refused.join('|').toStdString();
            EXPECT_EQ(dlg->focusWidget(), price) << o.typed;
            EXPECT_EQ(price->text(), QString::fromUtf8(o.shown)) << o.typed;
            cattest::click(dlg, 2);
        });
        const std::optional<bool> saved = ALEDITA(s->grid(), kModify, s->counter(), s->window());
        EXPECT_EQ(stayed, o.onOk != nullptr) << o.typed;
        EXPECT_EQ(saved, std::optional<bool>(!stayed)) << o.typed;
        al().goTo(ajo);
        EXPECT_EQ(al().getNumber("ALPRECIO"), stayed ? before : o.stored) << o.typed;
    }
    EXPECT_EQ(app->nEdit, 0);
}

// Olive oil's kilocalories typed as 8.840 a litre: a cost-sheet line of 12 litres would need 106.080 kcal,
// more than its field keeps. The save says so once and writes nothing: not the ingredient, not its
// lines, not their recipe's totals. The editor stays open with everything typed and the focus on the
// kilocalories to mend; mended, OK saves.
TEST_F(IngredientsScreen, ASaveWhoseLineCannotHoldItsKilocaloriesWritesNothingAndKeepsTheEditor) {
    const uint32_t oil = addIngredient({"ACE", "Aceite de oliva", "", 4.00, 800});
    const uint32_t recipe = addCostedRecipe("FRIT", 2, 48.00, 96.00);
    addLine("ES", {"FRIT", "ACE", 12, 48.00, 9600, "ACEITE DE OLIVA"});
    TableScreen* s = open();
    al().goTo(oil);
    NextModal edit([&](QWidget* w) {
        IngredientEditor* dlg = editor(w);
        QLineEdit* kcal = dlg->field(103);
        kcal->setFocus(Qt::TabFocusReason);
        kcal->selectAll();
        QTest::keyClicks(kcal, "8840");
        QLineEdit* price = dlg->field(117);
        price->setFocus(Qt::TabFocusReason);
        price->selectAll();
        QTest::keyClicks(price, "4,5");
        cattest::click(dlg, 1);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(messages(),
                  QStringList{QString::fromUtf8(
                      "El valor 106.080,00 no cabe en el campo ESKCAL (KCal.) de ESCANDA, que admite "
                      "como máximo 99.999,99.\r\nLínea de ACEITE DE OLIVA en el escandallo de la "
                      "receta FRIT.\r\nNo se ha hecho ningún cambio.")});
        EXPECT_EQ(dlg->focusWidget(), kcal);
        EXPECT_EQ(kcal->text(), "8840");
        EXPECT_EQ(price->text(), "4,5");
        al().goTo(oil);
        EXPECT_EQ(al().getNumber("ALKCAL"), 800);
        EXPECT_EQ(al().getNumber("ALPRECIO"), 4);
        EXPECT_EQ(column("ES", "ESKCAL"), Strings{"9600.00"});
        EXPECT_EQ(column("ES", "ESPRECIO"), Strings{"48.00"});
        EXPECT_EQ(recipeNumber(recipe, "REESCAN"), 48.00);
        EXPECT_EQ(recipeNumber(recipe, "REPFINAL"), 96.00);
        EXPECT_EQ(app->nEdit, 1);
        // 884 a litre was meant.
        kcal->selectAll();
        QTest::keyClicks(kcal, "884");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(ALEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_TRUE(edit.seen());
    EXPECT_TRUE(messages().isEmpty());
    al().goTo(oil);
    EXPECT_EQ(al().getNumber("ALKCAL"), 884);
    EXPECT_EQ(al().getNumber("ALPRECIO"), 4.5);
    EXPECT_EQ(column("ES", "ESKCAL"), Strings{"10608.00"});
    EXPECT_EQ(column("ES", "ESPRECIO"), Strings{"54.00"});
    EXPECT_EQ(recipeNumber(recipe, "REESCAN"), 54.00);
    EXPECT_EQ(recipeNumber(recipe, "REPFINAL"), 108.00);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, CancellingANewOrDuplicatedIngredientLeavesTheTableAsItWas) {
    fill();
    addPlace("DESPENSA", 2);
    TableScreen* s = open();
    s->tabs()->SetOption(3);  // by code: AJ1, ha1, PO1
    s->grid()->setCurrentIndex(s->model()->index(1, 0));
    ASSERT_EQ(currentName(), "harina");
    for (int mode : {kNew, kDuplicate}) {
        NextModal cancel([&](QWidget* w) {
            EXPECT_EQ(al().recCount(), 4u);
            type(editor(w), 102, "Otro");
            cattest::click(w, 2);
        });
        EXPECT_EQ(ALEDITA(s->grid(), mode, s->counter(), s->window()), false) << mode;
        EXPECT_EQ(al().recCount(), 3u) << mode;
        EXPECT_EQ(currentName(), "harina") << mode;
        EXPECT_EQ(gridRow(s), 1) << mode;
    }
    EXPECT_EQ(placeCount("DESPENSA"), 2);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, SavingAModifiedIngredientRepricesItsLinesEvenUnchanged) {
    fill();
    addLine("ES", {"R1", "PO1", 0.5, 9.99, 1, "POLLO"});  // a price typed by hand
    addLine("TS", {"R1", "PO1", 2, 13, 400, "POLLO"});
    addLine("ES", {"R2", "AJ1", 1, 4, 150, "AJO"});
    TableScreen* s = open();
    s->grid()->setCurrentIndex(s->model()->index(2, 0));
    ASSERT_EQ(currentName(), "Pollo");
    NextModal unchanged([](QWidget* w) { cattest::click(w, 1); });
    EXPECT_EQ(ALEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(column("ES", "ESPRECIO"), (Strings{"3.25", "4.00"}));
    EXPECT_EQ(column("TS", "ESPRECIO"), Strings{"13.00"});
    EXPECT_EQ(column("ES", "ESKCAL"), (Strings{"100.00", "150.00"}));

    NextModal price([](QWidget* w) {
        type(editor(w), 117, "7");
        type(editor(w), 115, "PO2");
        cattest::click(w, 1);
    });
    EXPECT_EQ(ALEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(column("ES", "ESPRECIO"), (Strings{"3.50", "4.00"}));
    EXPECT_EQ(column("TS", "ESPRECIO"), Strings{"14.00"});
    EXPECT_EQ(column("ES", "ESINGRED"), (Strings{"PO2", "AJ1"}));
    EXPECT_EQ(column("TS", "ESINGRED"), Strings{"PO2"});
}

// A new price for chicken, used by ten costed recipes: its progress dialog shows while the lines
// are repriced, and "Cancelar" there stops the change with every line, total and the ingredient as they
// were, and says so.
TEST_F(IngredientsScreen, AStoppedPriceChangeLeavesTheCostSheetsAsTheyWere) {
    fill();
    std::vector<uint32_t> recipes;
    for (int i = 0; i < 10; ++i) {
        const std::string code = QStringLiteral("R%1").arg(i).toStdString();
        recipes.push_back(addCostedRecipe(code, 2, 3.25 + 4, 14.50));
        addLine("ES", {code, "PO1", 0.5, 3.25, 100, "POLLO"});
        addLine("ES", {code, "AJ1", 1, 4, 150, "AJO"});
    }
    const Strings prices = column("ES", "ESPRECIO"), totals = column("RE", "REESCAN");
    TableScreen* s = open();
    s->grid()->setCurrentIndex(s->model()->index(2, 0));
    ASSERT_EQ(currentName(), "Pollo");
    WorkProgress::setDelay(0);
    // The pass takes its time at its first line, so that the click lands while it runs.
    ingredients::detail::repricingFault = [](size_t written) {
        if (written == 0) QTest::qWait(100);
    };
    // The progress dialog is stopped with a click; should a refused save keep its editor open with what
    // was typed, the editor is then left with its "Cancelar".
    QString progress;
    QPointer<QWidget> edited;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (w->objectName() == QStringLiteral("UT_PROGRESS") && progress.isEmpty()) {
            progress = w->objectName();
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("button2")), Qt::LeftButton);
        } else if (w == edited && !progress.isEmpty()) {
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
        }
    });
    watch.start(5);
    NextModal edit([&](QWidget* w) {
        edited = w;
        QLineEdit* price = editor(w)->field(117);
        price->setFocus(Qt::TabFocusReason);
        price->selectAll();
        QTest::keyClicks(price, "9");
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    ALEDITA(s->grid(), kModify, s->counter(), s->window());
    watch.stop();
    ingredients::detail::repricingFault = {};
    WorkProgress::setDelay(400);
    EXPECT_TRUE(edit.seen());
    EXPECT_EQ(progress, QStringLiteral("UT_PROGRESS"));
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("Se ha detenido la actualización de los escandallos.\r\n"
                                            "No se ha hecho ningún cambio.")});
    EXPECT_EQ(column("ES", "ESPRECIO"), prices);
    EXPECT_EQ(column("RE", "REESCAN"), totals);
    al().goTo(2);
    EXPECT_EQ(al().getNumber("ALPRECIO"), 6.50);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, TheActionFieldBelongsToTheFirmsEdition) {
    fill();
    TableScreen* s = open();
    bool enabled = true, button = true;
    NextModal look([&](QWidget* w) {
        enabled = editor(w)->field(123)->isEnabled();
        button = editor(w)->button(134)->isEnabled();
        cattest::click(w, 2);
    });
    ALEDITA(s->grid(), kModify, s->counter(), s->window());
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(button);
}

TEST_F(IngredientsScreen, AnUnknownFamilyIsCreatedFromTheEditorAndComesBackIntoTheField) {
    fill();
    TableScreen* s = open();
    s->grid()->setCurrentIndex(s->model()->index(2, 0));  // Pollo
    NextModal modify([&](QWidget* w) {
        IngredientEditor* dlg = editor(w);
        type(dlg, 101, "aves");
        dlg->field(101)->setFocus();
        msg::queueAnswer(true);
        NextModal family([&](QWidget* f) {
            EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Añadir grupo"));
            EXPECT_EQ(control<QLineEdit>(f, 12)->text(), "aves");
            control<QLineEdit>(f, 12)->setText("AVES");
            cattest::click(f, 1);
        });
        cattest::click(dlg, 1);  // OK checks the field that has the focus
        EXPECT_TRUE(family.seen());
    });
    EXPECT_EQ(ALEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    const auto said = msg::takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text,
              QString::fromUtf8("Grupo de ingredientes inexistente. ¿ Desea darlo de alta ahora? "));
    EXPECT_EQ(trim(al().getString("ALTIPO")), "AVES");
    EXPECT_EQ(column("GR", "GRTIPO"), (Strings{"CARNES", "CEREALES", "VERDURAS", "AVES"}));
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, DeletionAsksTakesTheLinesAndStandsOnTheFollowingRow) {
    fill();
    addPlace("NEVERA", 1);
    addLine("ES", {"R1", "PO1", 1});
    addLine("ES", {"R2", "AJ1", 1});
    addLine("ES", {"R3", "PO1", 1});
    addLine("ES", {"r1", "po1", 2});  // the same recipe and ingredient, other letter case
    TableScreen* s = open();
    s->grid()->setCurrentIndex(s->model()->index(2, 0));  // Pollo, the last by name
    ASSERT_EQ(currentName(), "Pollo");
    msg::queueAnswer(false);
    ALBORRA(s->grid(), s->counter());
    // The question says how many recipes' cost sheets lose a line.
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente ?\r\n"
                                            "Pollo\r\nSe quitará su línea del escandallo de 2 "
                                            "recetas.")});
    EXPECT_EQ(al().recCount(), 3u);

    msg::queueAnswer(true);
    ALBORRA(s->grid(), s->counter());
    messages();  // the same question, answered yes
    EXPECT_EQ(al().recCount(), 2u);
    EXPECT_EQ(currentName(), "harina");  // the last row now
    EXPECT_EQ(gridRow(s), 1);
    EXPECT_EQ(column("ES", "ESINGRED"), Strings{"AJ1"});
    EXPECT_EQ(placeCount("NEVERA"), 0);

    s->grid()->setCurrentIndex(s->model()->index(0, 0));
    msg::queueAnswer(true);
    ALBORRA(s->grid(), s->counter());
    EXPECT_EQ(messages().value(0),
              QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente ?\r\n"
                                "Ajo\r\nSe quitará su línea del escandallo de 1 receta."));
    EXPECT_EQ(currentName(), "harina");  // the row that followed
    msg::queueAnswer(true);
    ALBORRA(s->grid(), s->counter());
    EXPECT_EQ(messages().value(0), QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente ?\r\n"
                                                     "harina\r\nNingún escandallo lo usa."));
    EXPECT_TRUE(al().eof());
    msg::clear();

    // An empty table: no question, nothing happens.
    ALBORRA(s->grid(), s->counter());
    EXPECT_TRUE(msg::takeMessages().empty());
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, TheDateTabSearchesByDateStartedEmptyOrWithTheDigitTyped) {
    fill();
    for (auto [recno, dmy] : {std::pair{1u, "10-02-2024"}, {2u, "05-01-2024"}, {3u, "20-03-2024"}}) {
        al().goTo(recno);
        al().put("ALULTCOM", dbf::Date::fromDmy(dmy));
        al().commit();
    }
    TableScreen* s = open();
    s->tabs()->SetOption(4);
    QString started;
    QString prompt;
    NextModal panel([&](QWidget* w) {
        auto* dlg = static_cast<SearchDialog*>(w);
        started = dlg->field()->displayText();
        prompt = control<QLabel>(dlg, 20)->text();
        cattest::click(dlg, 2);
    });
    s->runAction("Buscar");
    EXPECT_EQ(started, "  -  -    ");
    EXPECT_EQ(prompt, QString::fromUtf8(" Introduzca la fecha de última compra"));

    NextModal typed([&](QWidget* w) {
        auto* dlg = static_cast<SearchDialog*>(w);
        QTest::qWait(20);
        started = dlg->field()->displayText();
        QTest::keyClicks(dlg->field(), "0022024");
        cattest::click(dlg, 1);
    });
    QTest::keyClick(s->grid(), Qt::Key_1);
    EXPECT_EQ(started, "1 -  -    ");
    EXPECT_EQ(currentName(), "Ajo");  // 10-02-2024
    EXPECT_TRUE(messages().isEmpty());

    NextModal missing([&](QWidget* w) {
        static_cast<SearchDialog*>(w)->field()->setText("01-01-2030");
        cattest::click(w, 1);
    });
    s->runAction("Buscar");
    EXPECT_EQ(messages(), QStringList{"No encuentro ese ingrediente."});
    EXPECT_EQ(currentName(), "Ajo");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, PriceAndStockAreEditedInTheGridAndWrittenBackOnOk) {
    fill();
    TableScreen* s = open();
    s->tabs()->SetOption(3);  // by code: AJ1, ha1, PO1
    s->grid()->setCurrentIndex(s->model()->index(2, 0));
    const uint32_t recno = al().recNo();
    QStringList names;
    NextModal stock([&](QWidget* w) {
        auto* dlg = static_cast<ingredients::StockDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Gestión de Precio y Stock de Ingredientes"));
        EXPECT_EQ(app->nEdit, 1);
        QTableView* grid = dlg->grid();
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            names << grid->model()->index(r, 2).data().toString();
        // Typing on the price of the second row starts editing it with what is typed.
        grid->setCurrentIndex(grid->model()->index(1, 3));
        typeIntoCell(grid, "2,35");
        grid->setCurrentIndex(grid->model()->index(2, 4));
        typeIntoCell(grid, "9");
        EXPECT_EQ(grid->model()->index(1, 3).data().toString().trimmed(), "2,35");
        EXPECT_FALSE(grid->model()->flags(grid->model()->index(1, 2)) & Qt::ItemIsEditable);
        cattest::click(dlg, 1);
    });
    s->runAction("Precio y Stock");
    EXPECT_EQ(names, (QStringList{"Ajo", "harina", "Pollo"}));
    EXPECT_EQ(column("AL", "ALPRECIO"), (Strings{"4.00", "6.50", "2.35"}));
    EXPECT_EQ(column("AL", "ALSTOCK"), (Strings{"0.00", "9.00", "0.00"}));
    EXPECT_EQ(al().order(), 3u);
    EXPECT_EQ(al().recNo(), recno);
    EXPECT_EQ(app->nEdit, 0);

    NextModal cancel([](QWidget* w) {
        auto* dlg = static_cast<ingredients::StockDialog*>(w);
        dlg->grid()->model()->setData(dlg->grid()->model()->index(0, 3), QStringLiteral("99"));
        cattest::click(dlg, 2);
    });
    s->runAction("Precio y Stock");
    EXPECT_EQ(column("AL", "ALPRECIO"), (Strings{"4.00", "6.50", "2.35"}));
}

// "0.01" typed in the grid is a cent. A price whose cost-sheet line the tables cannot hold (200 kg of
// flour at 99.999,00 is more than a line's price keeps) is refused when OK writes: nothing is written,
// the dialog stays with every row as typed and the cell to mend current; mended, OK writes every row and
// the line follows the new price.
TEST_F(IngredientsScreen, AStockWriteTheTablesRefuseKeepsEveryRowAsTyped) {
    fill();
    const uint32_t bread = addCostedRecipe("PAN", 1, 220.00, 220.00);
    addLine("ES", {"PAN", "ha1", 200, 220.00, 68000, "HARINA"});
    TableScreen* s = open();
    NextModal stock([&](QWidget* w) {
        auto* dlg = static_cast<ingredients::StockDialog*>(w);
        QTableView* grid = dlg->grid();
        QAbstractItemModel* m = grid->model();  // Ajo, harina, Pollo
        grid->setCurrentIndex(m->index(0, 4));
        typeIntoCell(grid, "12.5");
        grid->setCurrentIndex(m->index(2, 4));
        typeIntoCell(grid, "0.01");
        grid->setCurrentIndex(m->index(1, 3));
        typeIntoCell(grid, "99999");
        grid->setCurrentIndex(m->index(0, 0));
        EXPECT_TRUE(messages().isEmpty());
        cattest::click(dlg, 1);
        ASSERT_TRUE(dlg->isVisible());
        const QStringList said = messages();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains("ESPRECIO")) << said[0].toStdString();
        EXPECT_EQ(grid->currentIndex(), m->index(1, 3));
        EXPECT_EQ(column("AL", "ALPRECIO"), (Strings{"4.00", "6.50", "1.10"}));
        EXPECT_EQ(column("AL", "ALSTOCK"), (Strings{"0.00", "0.00", "0.00"}));
        EXPECT_EQ(m->index(0, 4).data().toString().trimmed(), "12,50");
        EXPECT_EQ(m->index(2, 4).data().toString().trimmed(), "0,01");
        EXPECT_EQ(m->index(1, 3).data().toString().trimmed(), "99.999,00");
        typeIntoCell(grid, "1.20");
        cattest::click(dlg, 1);
        EXPECT_FALSE(dlg->isVisible());
        if (dlg->isVisible()) dlg->reject();
    });
    s->runAction("Precio y Stock");
    EXPECT_TRUE(stock.seen());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(column("AL", "ALPRECIO"), (Strings{"4.00", "6.50", "1.20"}));
    EXPECT_EQ(column("AL", "ALSTOCK"), (Strings{"12.50", "0.01", "0.00"}));
    EXPECT_EQ(column("ES", "ESPRECIO"), Strings{"240.00"});
    EXPECT_EQ(recipeNumber(bread, "REESCAN"), 240.00);
    EXPECT_EQ(app->nEdit, 0);
}

// Two cost-sheet lines of one recipe whose new prices each fit the line but whose sum does not fit the
// recipe's total (99.999,99): the stock dialog's OK is refused, the message names the ingredient whose
// price caused it, and its row is made current, not the first row edited (Ajo, in no recipe).
TEST_F(IngredientsScreen, ARecipeTotalThatWouldNotFitNamesTheIngredientAndPutsItsRowCurrent) {
    fill();
    const uint32_t bread = addCostedRecipe("PAN", 1, 7.60, 7.60);
    addLine("ES", {"PAN", "PO1", 1, 6.50, 200, "Pollo"});
    addLine("ES", {"PAN", "ha1", 1, 1.10, 340, "harina"});
    TableScreen* s = open();
    NextModal stock([&](QWidget* w) {
        auto* dlg = static_cast<ingredients::StockDialog*>(w);
        QTableView* grid = dlg->grid();
        QAbstractItemModel* m = grid->model();  // Ajo, harina, Pollo
        grid->setCurrentIndex(m->index(0, 3));
        typeIntoCell(grid, "5");
        grid->setCurrentIndex(m->index(1, 3));
        typeIntoCell(grid, "99999");
        grid->setCurrentIndex(m->index(0, 0));
        cattest::click(dlg, 1);
        ASSERT_TRUE(dlg->isVisible());
        const QStringList said = messages();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains("REESCAN")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromUtf8("Lo causa el precio del ingrediente harina (ha1).")))
            << said[0].toStdString();
        EXPECT_EQ(grid->currentIndex(), m->index(1, 3));
        typeIntoCell(grid, "2");
        cattest::click(dlg, 1);
        EXPECT_FALSE(dlg->isVisible());
        if (dlg->isVisible()) dlg->reject();
    });
    s->runAction("Precio y Stock");
    EXPECT_TRUE(stock.seen());
    EXPECT_EQ(column("AL", "ALPRECIO"), (Strings{"5.00", "6.50", "2.00"}));
    EXPECT_EQ(recipeNumber(bread, "REESCAN"), 8.50);
    EXPECT_EQ(app->nEdit, 0);
}

// Salt keeps 387.600 mg of sodium a kilo in its N 9,2 field, more than the editor's picture (99.999,99)
// can type. The editor shows the value whole and keeps it: a change of the stock alone saves, in the
// editor and in the price-and-stock dialog, and the sodium read back by dbfread is as it was.
TEST_F(IngredientsScreen, AStoredValueWiderThanItsPictureIsShownWholeAndKept) {
    const uint32_t salt = addIngredient({"SAL", "Sal", "", 0.40, 0});
    al().goTo(salt);
    al().put("ALNA", 387600.0);
    al().commit();
    TableScreen* s = open();
    QStringList painted;
    NextModal edit([&](QWidget* w) {
        IngredientEditor* dlg = editor(w);
        QLineEdit* sodium = dlg->field(112);
        sodium->setCursorPosition(0);
        for (const painted::Text& t : painted::texts(sodium)) painted << t.text;
        QLineEdit* stock = dlg->field(121);
        stock->setFocus(Qt::TabFocusReason);
        stock->selectAll();
        QTest::keyClicks(stock, "25");
        QTest::keyClick(stock, Qt::Key_Tab);
        cattest::click(dlg, 1);
        if (dlg->isVisible()) {
            ADD_FAILURE() << "refused: " << messages().join('|').toStdString();
            cattest::click(dlg, 2);
        }
    });
    EXPECT_EQ(ALEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_TRUE(painted.contains(QString::fromUtf8("387.600,00"))) << painted.join('|').toStdString();
    EXPECT_TRUE(messages().isEmpty());
    const QStringList fields{"ALCODIGO", "ALNA", "ALSTOCK"};
    EXPECT_EQ(oracletest::dbfreadRows(app->cDbfPath + "alimento.dbf", fields),
              QStringList{"SAL|387600.0|25.0"});
    NextModal stock([&](QWidget* w) {
        QTableView* grid = static_cast<ingredients::StockDialog*>(w)->grid();
        grid->setCurrentIndex(grid->model()->index(0, 4));
        typeIntoCell(grid, "30");
        cattest::click(w, 1);
    });
    s->runAction("Precio y Stock");
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(oracletest::dbfreadRows(app->cDbfPath + "alimento.dbf", fields),
              QStringList{"SAL|387600.0|30.0"});
}

TEST_F(IngredientsScreen, EachReportKindPrintsItsIngredients) {
    fill();
    addIngredient({"PA1", "Pato", "CARNES", 9, 0, "NEVERA", "", "Aves"});
    for (auto [recno, dmy] : {std::pair{1u, "10-02-2024"}, {2u, "05-01-2024"}, {4u, "20-03-2024"}}) {
        al().goTo(recno);
        al().put("ALULTCOM", dbf::Date::fromDmy(dmy));
        al().commit();
    }
    addSupplier("Aves");
    addSupplier("Granja");
    registerCommands();
    TableScreen* s = open();
    s->tabs()->SetOption(3);  // by code
    s->grid()->setCurrentIndex(s->model()->index(2, 0));
    const uint32_t recno = al().recNo();
    // Only the name and the supplier printed.
    auto narrow = [](QWidget* dlg) {
        auto* view = dlg->findChild<QTableView*>("200");
        auto* hide = dlg->findChild<QPushButton*>("204");
        for (int row = 19; row >= 0; --row) {
            if (row == 2 || row == 17) continue;
            view->setCurrentIndex(view->model()->index(row, 1));
            hide->click();
        }
    };
    auto print = [&](const std::function<void(QWidget*)>& choose) {
        reports::Document pages;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (reports::TPreview* w = reports::TPreview::current()) {
                poll.stop();
                pages = w->document();
                w->close();
            }
        });
        poll.start(10);
        NextModal dialog([&](QWidget* dlg) {
            EXPECT_EQ(app->nEdit, 1);
            choose(dlg);
            narrow(dlg);
            for (auto* b : dlg->findChildren<QPushButton*>())
                if (b->text() == "&Previsualizar") return b->click();
        });
        s->runAction("Imprimir");
        std::vector<QString> body;
        bool in = false;
        for (const auto& page : pages.pages)
            for (const QString& line : rtest::pageLines(page)) {
                if (line == "Ingrediente | Proveedor")
                    in = true;
                else if (in && !line.trimmed().isEmpty() && !line.startsWith("Fecha:"))
                    body.push_back(line.trimmed());
            }
        return body;
    };
    auto radio = [](QWidget* dlg, int n) { dlg->findChild<QRadioButton*>(QString::number(n))->click(); };

    bool enabled = true;
    const auto family = print([&](QWidget* dlg) {
        auto* families = dlg->findChild<QComboBox*>("310");
        enabled = families->isEnabled();
        radio(dlg, 301);
        EXPECT_TRUE(families->isEnabled());
        EXPECT_FALSE(dlg->findChild<QComboBox*>("311")->isEnabled());
        EXPECT_EQ(families->count(), 3);
        families->setCurrentText("CARNES");
    });
    EXPECT_FALSE(enabled);  // kind 1 at first: no list
    EXPECT_EQ(family, (std::vector<QString>{"Pato | Aves", "Pollo | Granja", "Total ingredientes:       2"}));

    // A supplier's ingredients in supplier order, whatever the grid's.
    const auto supplier = print([&](QWidget* dlg) {
        radio(dlg, 302);
        dlg->findChild<QComboBox*>("311")->setCurrentText("Granja");
    });
    EXPECT_EQ(supplier, (std::vector<QString>{"Pollo | Granja", "Total ingredientes:       1"}));

    // A period: from the 1st of February to the date given.
    const auto period = print([&](QWidget* dlg) {
        radio(dlg, 305);
        auto* until = dlg->findChild<QLineEdit*>("315");
        EXPECT_EQ(until->text(), dates::toText(QDate::currentDate()));
        dlg->findChild<QLineEdit*>("313")->setText("01-02-2024");
        until->setText("31-03-2024");
    });
    EXPECT_EQ(period, (std::vector<QString>{"Ajo | Huerta", "Pato | Aves", "Total ingredientes:       2"}));

    EXPECT_EQ(al().order(), 3u);  // put back
    EXPECT_EQ(al().recNo(), recno);
    EXPECT_EQ(app->nEdit, 0);
}

TEST(IngredientReportKinds, AnEmptyListOffersOneBlankEntry) {
    dbf::Workspace ws;
    EXPECT_EQ(ingredients::kindEntries(ws, 5), QStringList{QString()});
    EXPECT_EQ(ingredients::kindEntries(ws, 1), QStringList{QString()});
}

// A cancelled print dialog leaves the saved layout as it found it, however its columns were changed.
TEST_F(IngredientsScreen, ACancelledPrintDialogKeepsTheSavedLayout) {
    fill();
    registerCommands();
    TableScreen* s = open();
    NextModal dialog([](QWidget* dlg) {
        auto* view = dlg->findChild<QTableView*>("200");
        view->setCurrentIndex(view->model()->index(0, 1));
        dlg->findChild<QPushButton*>("204")->click();  // hides the first column
        for (auto* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "&Cancelar") return b->click();
    });
    s->runAction("Imprimir");
    EXPECT_TRUE(dialog.seen());
    EXPECT_EQ(IniFile(app->cInifile).read("Report", "AL01Report"), "");
}

TEST_F(IngredientsScreen, SpreadsheetIsWrittenAsIngredientes) {
    fill();
    TableScreen* s = open();
    desktoptest::Desktop desktop;
    s->runAction("Enviar a Excel");
    const QString path = app->cXlsPath + "Ingredientes.xlsx";
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(desktop.files(), std::vector<QString>{path});  // and opened
    EXPECT_TRUE(msg::takeMessages().empty());
}

// --- what the cost-sheet line editor calls --------------------------------------------------------

TEST_F(IngredientsScreen, ThePickerFillsTheLineAndLeavesTheTableOnTheChoiceOrWhereItWas) {
    fill();
    al().setOrder(3u);
    al().goTo(2);  // Pollo
    QLineEdit code;
    std::vector<LineValues> filled;
    auto fill = [&](const LineValues& v) { filled.push_back(v); };
    NextModal pick([&](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Selección de Alimentos para escandallo"));
        EXPECT_EQ(dlg->grid()->currentIndex().row(), 0);  // the top, whatever was passed
        EXPECT_EQ(dlg->grid()->model()->headerData(1, Qt::Horizontal).toString(),
                  QString::fromUtf8("Código"));
        QTest::keyClick(dlg->grid(), Qt::Key_Down);  // harina
        QTest::keyClick(dlg->grid(), Qt::Key_Return);
    });
    EXPECT_TRUE(ALSELECCION("PO1", &code, fill, nullptr));
    EXPECT_EQ(code.text(), "ha1");
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].name, "harina");
    EXPECT_EQ(filled[0].quantity, 1);
    EXPECT_EQ(filled[0].price, 1.10);
    EXPECT_EQ(filled[0].kcal, 340);
    EXPECT_EQ(al().order(), 1u);  // the line editor prices from the chosen row
    EXPECT_EQ(currentName(), "harina");

    // Cancelled: the table is back where it was, so a line being modified keeps its own ingredient.
    al().setOrder(3u);
    al().goTo(2);
    NextModal cancel([](QWidget* w) {
        QTest::keyClick(static_cast<PickerDialog*>(w)->grid(), Qt::Key_Down);
        QTest::keyClick(static_cast<PickerDialog*>(w)->grid(), Qt::Key_Escape);
    });
    EXPECT_FALSE(ALSELECCION("", &code, fill, nullptr));
    EXPECT_EQ(al().order(), 3u);
    EXPECT_EQ(al().recNo(), 2u);
    EXPECT_EQ(filled.size(), 1u);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(IngredientsScreen, TheLookupOfALineCodeFillsAsksOrPicks) {
    fill();
    std::vector<LineValues> filled;
    auto fill = [&](const LineValues& v) { filled.push_back(v); };
    QLineEdit code;
    re().goTo(1);
    ws().select("RE");

    // Known code, new line: filled, the table on the ingredient in code order.
    EXPECT_TRUE(ALCLAVE("po1", &code, kLookup, 2, fill, true));
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].code, "PO1");
    EXPECT_EQ(filled[0].supplier, "Granja");
    EXPECT_EQ(al().order(), 3u);
    EXPECT_EQ(currentName(), "Pollo");
    EXPECT_EQ(ws().current().alias(), "RE");
    // A line being modified keeps what it has.
    EXPECT_TRUE(ALCLAVE("AJ1", &code, kLookup, 2, fill, false));
    EXPECT_EQ(filled.size(), 1u);
    EXPECT_EQ(currentName(), "Ajo");
    EXPECT_TRUE(ALCLAVE("", &code, kLookup, 2, fill, true));  // empty: the line editor's own check

    // Unknown, "no": refused and blanked; the table on no ingredient, so nothing prices.
    code.setText("XX");
    filled.clear();
    msg::clear();
    msg::queueAnswer(false);
    EXPECT_FALSE(ALCLAVE("XX", &code, kLookup, 2, fill, true));
    EXPECT_EQ(code.text(), "");
    EXPECT_TRUE(al().eof());
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8(
                              "Código de ingrediente inexistente.\r\n¿ Desea seleccionar uno ahora ?")});

    // Unknown, "yes": the picker; the code picked stays in the field to be looked up again.
    code.setText("AJ");  // the beginning of a code is not a code
    msg::queueAnswer(true);
    NextModal pick(
        [](QWidget* w) { QTest::keyClick(static_cast<PickerDialog*>(w)->grid(), Qt::Key_Return); });
    EXPECT_FALSE(ALCLAVE("AJ", &code, kLookup, 2, fill, true));
    EXPECT_EQ(code.text(), "AJ1");
    EXPECT_EQ(filled.size(), 1u);
    EXPECT_EQ(currentName(), "Ajo");
    EXPECT_EQ(app->nEdit, 0);
}

}  // namespace

namespace {

// The screens and dialogs grabbed as a person sees them; saved as PNG files when COCOVAL_SHOTS_DIR names
// a folder.
void save(QWidget* w, const QString& name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name + ".png")));
}

TEST_F(IngredientsScreen, Shots) {
    fill();
    app->lTorvencina = true;
    app->oWndMain->resize(1000, 700);
    TableScreen* s = open();
    ASSERT_TRUE(s);
    QTest::qWait(20);
    save(app->oWndMain, "ingredients-screen");
    // What each picture shows is checked beside it: three ingredients listed, the editor on the current
    // one, the price-and-stock dialog with a line for each.
    EXPECT_EQ(s->grid()->model()->rowCount(), 3);
    QString editing;
    NextModal editor([&](QWidget* w) {
        QTest::qWait(20);
        save(w, "ingredients-editor");
        editing = static_cast<EditorForm*>(w)->nameEdit()->text().trimmed();
        cattest::click(w, 2);
    });
    const QString current = QString::fromStdString(currentName());
    ALEDITA(s->grid(), kModify, s->counter(), s->window());
    EXPECT_EQ(editing, current);
    int lines = -1;
    NextModal stock([&](QWidget* w) {
        QTest::qWait(20);
        save(w, "ingredients-stock");
        if (auto* view = w->findChild<QTableView*>()) lines = view->model()->rowCount();
        cattest::click(w, 2);
    });
    s->runAction("Precio y Stock");
    EXPECT_EQ(lines, 3);
}

}  // namespace
