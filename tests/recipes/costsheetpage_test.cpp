// The cost sheet's page and its dialogs driven offscreen: new lines with the ingredient lookup and the
// duplicate check, changed, cancelled and deleted lines, the change of diners, the multiplier and the
// final price, and the totals the page shows.
#include "recipes/costsheetpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>

#include "dbf/workarea.h"
#include "editor_support.h"
#include "support/typing.h"

using namespace editortest;
using recipes::CostSheet;
using recipes::CostSheetPage;

namespace {

class CostPage : public EditorTest {
  protected:
    std::unique_ptr<CostSheet> sheet;
    std::unique_ptr<CostSheetPage> page;
    QString code = "A1";

    void SetUp() override {
        EditorTest::SetUp();
        t.add("AL", {{"ALCODIGO", std::string("TOM")},
                     {"ALALIMENTO", std::string("TOMATE")},
                     {"ALUNIDAD", std::string("KG")},
                     {"ALPRECIO", 2.0},
                     {"ALKCAL", 20.0},
                     {"ALPROVEED", std::string("HUERTA")}});
        t.add("AL", {{"ALCODIGO", std::string("SAL")},
                     {"ALALIMENTO", std::string("SAL")},
                     {"ALUNIDAD", std::string("G")},
                     {"ALPRECIO", 0.01}});
        t.add("ES", {{"ESRECETA", std::string("A1")},
                     {"ESINGRED", std::string("SAL")},
                     {"ESINDENOMI", std::string("SAL")},
                     {"ESCANTIDAD", 10.0},
                     {"ESPRECIO", 0.1}});
    }
    void TearDown() override {
        page.reset();
        EditorTest::TearDown();
    }
    CostSheetPage* open(int diners = 4) {
        sheet = std::make_unique<CostSheet>(t.area("TS"));
        sheet->load(t.area("ES"), "A1", diners, 2.5, 0.25);
        page = std::make_unique<CostSheetPage>(*sheet);
        page->recipeCode = [this] { return code; };
        page->recipeTitle = [] { return QStringLiteral("Gazpacho"); };
        page->recipeUser = [] { return QStringLiteral("U1"); };
        page->refresh();
        page->show();
        return page.get();
    }
    QString shown(int n) { return page->field(n)->text().trimmed(); }
    // Adds a line through the line editor: `act` fills it in.
    void newLine(std::function<void(QDialog*)> act) {
        bool seen = false;
        onDialog("RE_ESCAN1_ES", [&](QDialog* d) {
            seen = true;
            act(d);
            if (d->isVisible()) d->reject();
        });
        page->button(101)->click();
        EXPECT_TRUE(seen);
    }
    QLineEdit* field(QDialog* d, int n) { return child<QLineEdit>(d, n); }
    // The work copy's lines: code, quantity, price, kilocalories.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        dbf::WorkArea& ts = t.area("TS");
        const uint32_t at = ts.recNo();
        ts.setOrder(1);
        for (ts.goTop(); !ts.eof(); ts.skip()) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%s %.3f %.2f %.2f",
                          testdata::trim(ts.getString("ESINGRED")).c_str(), ts.getNumber("ESCANTIDAD"),
                          ts.getNumber("ESPRECIO"), ts.getNumber("ESKCAL"));
            out.emplace_back(buf);
        }
        ts.goTo(at);
        return out;
    }
};

}  // namespace

TEST_F(CostPage, ANewLineNeedsTheRecipesCodeAndSomeDiners) {
    code = "";
    open();
    EXPECT_FALSE(page->button(104)->isEnabled());
    page->button(101)->click();
    EXPECT_EQ(said(),
              (std::vector<std::string>{"Debe introducir código a la receta para realizar el escandallo."}));
    page.reset();
    code = "A1";
    open(0);
    EXPECT_TRUE(page->button(104)->isEnabled());
    page->button(101)->click();
    EXPECT_EQ(said(),
              (std::vector<std::string>{"No se puede crear escandallos para 0 comensales. Modifique el "
                                        "número de comensales antes de continuar."}));
    EXPECT_EQ(t.rows("TS"), 1);
}

TEST_F(CostPage, ANewLineTakesTheIngredientAndPricesItsQuantity) {
    open();
    EXPECT_EQ(shown(13), "0,10");
    EXPECT_EQ(shown(23), "0,25");  // the final price as stored
    newLine([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Nuevo ingrediente para escandallo");
        EXPECT_EQ(child<QLabel>(d, 200)->text(), "Gazpacho");
        type(field(d, 101), "tom", field(d, 102));
        EXPECT_TRUE(said().empty());
        EXPECT_EQ(field(d, 101)->text(), "TOM");
        EXPECT_EQ(field(d, 103)->text(), "TOMATE");
        EXPECT_EQ(field(d, 104)->text(), "KG");
        EXPECT_EQ(field(d, 102)->text().trimmed(), "1,000");
        EXPECT_EQ(field(d, 105)->text().trimmed(), "2,00");
        EXPECT_EQ(field(d, 107)->text(), "HUERTA");
        type(field(d, 102), "0,5", field(d, 107));
        EXPECT_EQ(field(d, 105)->text().trimmed(), "1,00");
        EXPECT_EQ(field(d, 106)->text().trimmed(), "10,00");
        child<QCheckBox>(d, 108)->click();
        click(d, 1);
    });
    ASSERT_EQ(t.rows("TS"), 2);
    dbf::WorkArea& ts = t.area("TS");
    EXPECT_EQ(testdata::trim(ts.getString("ESINGRED")), "TOM");
    EXPECT_EQ(testdata::trim(ts.getString("ESRECETA")), "A1");
    EXPECT_EQ(testdata::trim(ts.getString("ESUSUARIO")), "U1");
    EXPECT_EQ(ts.getNumber("ESCANTIDAD"), 0.5);
    EXPECT_TRUE(ts.getLogical("ESCANFIJA"));
    // All four totals and the final price follow.
    EXPECT_EQ(shown(13), "1,10");
    EXPECT_EQ(shown(15), "0,28");
    EXPECT_EQ(shown(17), "10,00");
    EXPECT_EQ(shown(19), "2,50");
    EXPECT_EQ(shown(23), "2,75");
    EXPECT_EQ(page->grid()->model()->rowCount(), 2);
}

TEST_F(CostPage, AnIngredientAlreadyInTheSheetIsRefused) {
    open();
    newLine([&](QDialog* d) {
        type(field(d, 101), "SAL", field(d, 102));
        EXPECT_EQ(said(), (std::vector<std::string>{"Ingrediente duplicado en el escandallo."}));
        EXPECT_EQ(field(d, 101)->text(), "");
        click(d, 2);
    });
    EXPECT_EQ(t.rows("TS"), 1);  // the new line went again
    // The line itself may keep its ingredient.
    bool seen = false;
    onDialog("RE_ESCAN1_ES", [&](QDialog* d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), "Modificar ingrediente de escandallo");
        EXPECT_EQ(field(d, 101)->text(), "SAL");
        type(field(d, 101), "SAL", field(d, 102));
        type(field(d, 102), "20", field(d, 107));  // priced from the line's ingredient
        EXPECT_TRUE(said().empty());
        click(d, 1);
    });
    page->button(102)->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(t.area("TS").getNumber("ESCANTIDAD"), 20);
    EXPECT_EQ(t.area("TS").getNumber("ESPRECIO"), 0.2);
    EXPECT_EQ(shown(13), "0,20");
}

TEST_F(CostPage, AnEmptyCodeOpensThePickerAndIsRequired) {
    open();
    const int lines = t.rows("TS");
    newLine([&](QDialog* d) {
        bool picker = false;
        whenModal(
            [](QDialog* p) {
                return p->windowTitle() == QString::fromUtf8("Selección de Alimentos para escandallo");
            },
            [&](QDialog* p) {
                picker = true;
                p->reject();
            });
        field(d, 101)->setFocus(Qt::TabFocusReason);
        field(d, 102)->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(picker);
        EXPECT_EQ(said(), (std::vector<std::string>{"Es obligatorio rellenar este campo."}));
        reactivate(d);
        // Cancel of a new line leaves the work copy as it was.
        click(d, 2);
    });
    EXPECT_EQ(t.rows("TS"), lines);
    EXPECT_EQ(shown(13), "0,10");
}

TEST_F(CostPage, ALineIsDeletedAfterTheQuestion) {
    open();
    msg::queueAnswer(false);
    page->button(103)->click();
    EXPECT_EQ(t.rows("TS"), 1);
    msg::queueAnswer(true);
    page->button(103)->click();
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text,
              QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente del escandallo ?\r\nSAL"));
    EXPECT_EQ(t.rows("TS"), 0);
    EXPECT_EQ(shown(13), "0,00");
    EXPECT_FALSE(page->button(102)->isEnabled());
    EXPECT_FALSE(page->button(103)->isEnabled());
}

TEST_F(CostPage, ANewNumberOfDinersRescalesWhenAsked) {
    open();
    bool seen = false;
    onDialog("RE_ESCAN2_ES", [&](QDialog* d) {
        seen = true;
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Cambio de nº de comensales del escandallo"));
        EXPECT_EQ(field(d, 12)->text().trimmed(), "4");
        EXPECT_TRUE(child<QRadioButton>(d, 16)->isChecked());
        field(d, 14)->setText("6");
        click(d, 1);
    });
    page->button(104)->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown(11), "6");
    EXPECT_EQ(t.area("TS").getNumber("ESCANTIDAD"), 15);
    EXPECT_EQ(shown(13), "0,15");
    // From 0 diners the proposal is not to rescale.
    page.reset();
    open(0);
    onDialog("RE_ESCAN2_ES", [&](QDialog* d) {
        EXPECT_TRUE(child<QRadioButton>(d, 17)->isChecked());
        field(d, 14)->setText("2");
        click(d, 1);
    });
    page->button(104)->click();
    EXPECT_EQ(shown(11), "2");
    EXPECT_EQ(shown(13), "0,10");
    EXPECT_EQ(shown(15), "0,05");
}

TEST_F(CostPage, TheMultiplierAndTheFinalPriceWorkEachOtherOut) {
    open();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == page.get(); }, 2000));
    type(page->field(21), "3", page->field(23));
    EXPECT_EQ(shown(23), "0,30");
    type(page->field(23), "0,4", page->grid());
    EXPECT_EQ(shown(21), "4,00");
    EXPECT_EQ(sheet->totals().multiplier, 4);
}

// Olive oil at 8.840 kcal a litre: 12 litres typed as the quantity come to 106.080 kcal, more than a
// line keeps. Leaving the quantity says so once, keeps the focus there and changes no field; OK saves
// nothing while the quantity stands.
TEST_F(CostPage, AQuantityWhoseKilocaloriesALineCannotHoldIsRefused) {
    t.add("AL", {{"ALCODIGO", std::string("ACE")},
                 {"ALALIMENTO", std::string("ACEITE DE OLIVA")},
                 {"ALUNIDAD", std::string("L")},
                 {"ALPRECIO", 4.0},
                 {"ALKCAL", 8840.0}});
    open();
    const int lines = t.rows("TS");
    newLine([&](QDialog* d) {
        type(field(d, 101), "ace", field(d, 102));
        EXPECT_EQ(field(d, 106)->text().trimmed(), "8.840,00");
        QLineEdit* quantity = field(d, 102);
        quantity->selectAll();
        QTest::keyClicks(quantity, "12");
        field(d, 107)->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);  // the field takes the focus back
        EXPECT_EQ(said(),
                  (std::vector<std::string>{
                      "El valor 106.080,00 no cabe en el campo ESKCAL (KCal.) de ESCANDA, que admite "
                      "como máximo 99.999,99.\r\nLínea de ACEITE DE OLIVA del escandallo.\r\nNo se ha "
                      "hecho ningún cambio."}));
        EXPECT_TRUE(quantity->hasFocus());
        EXPECT_EQ(field(d, 105)->text().trimmed(), "4,00");
        EXPECT_EQ(field(d, 106)->text().trimmed(), "8.840,00");
        click(d, 1);
        EXPECT_EQ(said().size(), 1u);
        EXPECT_TRUE(d->isVisible());
        // Two litres fit.
        quantity->selectAll();
        QTest::keyClicks(quantity, "2");
        field(d, 107)->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(said().empty());
        EXPECT_EQ(field(d, 106)->text().trimmed(), "17.680,00");
        click(d, 1);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(t.rows("TS"), lines + 1);
    EXPECT_EQ(shown(17), "17.680,00");
}

// A line whose price would take the recipe's total past what REESCAN keeps (99.999,99) is refused by OK
// with one message; the dialog stays and Cancel leaves the work copy as it was.
TEST_F(CostPage, ALineThatTakesTheTotalPastWhatTheRecipeKeepsIsRefused) {
    open();
    const int lines = t.rows("TS");
    newLine([&](QDialog* d) {
        type(field(d, 101), "tom", field(d, 102));
        QLineEdit* price = field(d, 105);
        price->setFocus(Qt::TabFocusReason);
        price->selectAll();
        QTest::keyClicks(price, "99999,99");
        click(d, 1);
        const std::vector<std::string> shownNow = said();
        ASSERT_EQ(shownNow.size(), 1u);
        EXPECT_EQ(shownNow[0].rfind("El valor 100.000,09 no cabe en el campo REESCAN (Precio Escandallo) de "
                                    "RECETAS",
                                    0),
                  0u)
            << shownNow[0];
        EXPECT_TRUE(d->isVisible());
        click(d, 2);
    });
    EXPECT_EQ(t.rows("TS"), lines);
    EXPECT_EQ(shown(13), "0,10");
}

// Totals are only shown: they get every digit they have (a picture of six whole digits would show
// asterisks), and so do the lines' quantities and prices in the grid.
TEST_F(CostPage, TotalsAndLinesShowEveryDigit) {
    for (int i = 0; i < 12; ++i)
        t.add("ES", {{"ESRECETA", std::string("A1")},
                     {"ESINGRED", QStringLiteral("K%1").arg(i).toStdString()},
                     {"ESINDENOMI", QStringLiteral("LINEA %1").arg(i).toStdString()},
                     {"ESCANTIDAD", 1000.0},
                     {"ESPRECIO", i == 0 ? 1234567.0 : 0.0},
                     {"ESKCAL", 90000.0}});
    open();
    EXPECT_EQ(shown(17), "1.080.000,00");
    EXPECT_EQ(shown(19), "270.000,00");
    EXPECT_EQ(shown(13), "1.234.567,10");
    QAbstractItemModel* m = page->grid()->model();
    int row = 0;
    while (row < m->rowCount() && m->index(row, 0).data().toString().trimmed() != "K0") ++row;
    ASSERT_LT(row, m->rowCount());
    EXPECT_EQ(m->index(row, 3).data().toString().trimmed(), "1.000,000");
    EXPECT_EQ(m->index(row, 4).data().toString().trimmed(), "1.234.567,00");
}

// A quantity typed key by key into a cost-sheet line: what the field shows, what is said, and what OK
// stores in the line, or keeps the line editor open for with the quantity to mend.
TEST_F(CostPage, AQuantityIsStoredAsTypedOrRefusedWithWhatIsWrong) {
    using typingtest::Outcome;
    const Outcome outcomes[] = {
        {"2.50", "2.50", nullptr, nullptr, 2.5},  // the keypad's point is the decimal mark
        {"2,50", "2,50", nullptr, nullptr, 2.5},
        {"1.234,5", "1.234", "no cabe", nullptr, 1.234},  // the comma makes the point a thousands mark
        {"1,239", "1,239", nullptr, nullptr, 1.239},
        {"-3", "10,000", "negativos", nullptr, 10},  // the line keeps its quantity
        {"-", "10,000", "negativos", nullptr, 10},
        {",", ",", nullptr, "no es un número", 10},
        {"1e3", "1", "no puede formar parte de un número", nullptr, 1},
    };
    ASSERT_EQ(std::size(outcomes), std::size(typingtest::kTyped));
    open();
    dbf::WorkArea& ts = t.area("TS");
    const uint32_t salt = ts.recNo();
    for (const Outcome& o : outcomes) {
        // The line back at its 10 units before each try.
        ts.goTo(salt);
        ts.put("ESCANTIDAD", 10.0);
        ts.commit();
        page->grid()->setCurrentIndex(page->grid()->model()->index(0, 0));
        bool stayed = false;
        onDialog("RE_ESCAN1_ES", [&](QDialog* d) {
            QLineEdit* quantity = field(d, 102);
            const QStringList said = typingtest::typeAsAPerson(quantity, QString::fromUtf8(o.typed));
            EXPECT_EQ(quantity->text().trimmed(), QString::fromUtf8(o.shown)) << o.typed;
            EXPECT_TRUE(typingtest::saidOnce(said, o.whileTyping))
                << o.typed << ": " << said.join('|').toStdString();
            click(d, 1);
            if (d->isVisible()) {
                stayed = true;
                QStringList refused;
                for (const std::string& m : this->said()) refused << QString::fromStdString(m);
                EXPECT_TRUE(typingtest::saidOnce(refused, o.onOk))
                    << o.typed << ": " << refused.join('|').toStdString();
                EXPECT_EQ(d->focusWidget(), quantity) << o.typed;
                click(d, 2);
            }
        });
        page->button(102)->click();
        EXPECT_EQ(stayed, o.onOk != nullptr) << o.typed;
        ts.goTo(salt);
        EXPECT_EQ(ts.getNumber("ESCANTIDAD"), o.stored) << o.typed;
    }
}

// A rescale from 0 diners (common after an import) or to 0 would make every quantity, price and
// kilocalorie that is not fixed 0: "Si" is refused with a message and the dialog stays; "No" changes the
// count alone. Refused or not, the sheet stays usable: its lines can be chosen, changed and deleted.
TEST_F(CostPage, ARescaleFromOrToNoDinersIsRefusedAndTheSheetStaysUsable) {
    struct Case {
        int from;
        const char* to;
        const char* said;
    };
    const Case cases[] = {{0, "4", "El escandallo es para 0 comensales"},
                          {4, "0", "No se puede recalcular el escandallo para 0 comensales"}};
    for (const Case& c : cases) {
        page.reset();
        open(c.from);
        const std::vector<std::string> before = lines();
        bool refused = false;
        onDialog("RE_ESCAN2_ES", [&](QDialog* d) {
            QLineEdit* count = field(d, 14);
            count->setFocus(Qt::TabFocusReason);
            count->selectAll();
            QTest::keyClicks(count, c.to);
            QTest::mouseClick(child<QRadioButton>(d, 16), Qt::LeftButton);
            click(d, 1);
            refused = d->isVisible();
            const std::vector<std::string> shownNow = said();
            ASSERT_EQ(shownNow.size(), 1u) << c.to;
            EXPECT_EQ(shownNow[0].rfind(c.said, 0), 0u) << shownNow[0];
            EXPECT_EQ(lines(), before);
            QTest::mouseClick(child<QRadioButton>(d, 17), Qt::LeftButton);
            click(d, 1);
            EXPECT_FALSE(d->isVisible());
        });
        page->button(104)->click();
        EXPECT_TRUE(refused) << c.to;
        EXPECT_EQ(shown(11), QString::fromUtf8(c.to));
        EXPECT_EQ(lines(), before);
        EXPECT_TRUE(page->button(102)->isEnabled());
        EXPECT_TRUE(page->button(103)->isEnabled());
    }
}

// A change of diners the lines cannot take (a line of 20.000,00 for one diner comes to 19.980.000,00 for
// 999, more than a line's price keeps) is refused; afterwards a click on a line makes it the one that
// "&Modificar" opens.
TEST_F(CostPage, AfterARefusedChangeOfDinersALineCanBeChosenAndChanged) {
    t.add("ES", {{"ESRECETA", std::string("A1")},
                 {"ESINGRED", std::string("TOM")},
                 {"ESINDENOMI", std::string("TOMATE")},
                 {"ESCANTIDAD", 1.0},
                 {"ESPRECIO", 20000.0}});
    open(1);
    const std::vector<std::string> before = lines();
    onDialog("RE_ESCAN2_ES", [&](QDialog* d) {
        QLineEdit* count = field(d, 14);
        count->setFocus(Qt::TabFocusReason);
        count->selectAll();
        QTest::keyClicks(count, "999");
        click(d, 1);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(said().size(), 1u);
        click(d, 2);
    });
    page->button(104)->click();
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(shown(11), "1");
    EXPECT_TRUE(page->button(102)->isEnabled());
    QTableView* grid = page->grid();
    for (int row : {1, 0}) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(page->button(102)->isEnabled()) << row;
        EXPECT_TRUE(page->button(103)->isEnabled()) << row;
        QString opened;
        onDialog("RE_ESCAN1_ES", [&](QDialog* d) {
            opened = field(d, 103)->text();
            click(d, 2);
        });
        page->button(102)->click();
        EXPECT_EQ(opened, grid->model()->index(row, 1).data().toString().trimmed()) << row;
    }
}
