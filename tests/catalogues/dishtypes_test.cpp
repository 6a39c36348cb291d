// The dish types and cooking types: one category per tab, names unique within a category, renames,
// deletions and merges that stay within the type's own category, the picker that counts as a dialog,
// lookups that file a new type under the caller's category, lists of uses and print.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>

#include "catalogues/dialogs.h"
#include "catalogues/dishtypes.h"
#include "catalogues/nameeditor.h"
#include "entry/entry.h"
#include "screens_support.h"
#include "shell/commands.h"
#include "shell/fsdi.h"
#include "shell/gridlook.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace catalogue;
using cattest::Fields;
using shelltest::NextModal;

namespace {

// Fixture for the dish-type screen: fill gives PL two types in category "1", two in "2" and two in
// "6", with Sopas in both 1 and 2 so tests can check that names are unique only within a category;
// PLRECETAS holds each type's count of recipes.
class DishTypes : public cattest::ScreensTest {
  protected:
    void fill() {
        for (const auto& [category, name, count] :
             std::vector<std::tuple<const char*, const char*, int>>{{"1", "Sopas", 4},
                                                                    {"1", "Ensaladas", 2},
                                                                    {"2", "Arroces", 1},
                                                                    {"2", "Sopas", 3},
                                                                    {"6", "Frito", 0},
                                                                    {"6", "Asado", 5}})
            addRow("PL", {{"PLPLATO", std::string(category)},
                          {"PLTIPO", std::string(name)},
                          {"PLRECETAS", double(count)}});
    }
    TableScreen* open() { return openScreen(PLATOS); }
    // Stands the screen on the tab of order n and the type named so.
    void standOn(TableScreen* s, unsigned order, const std::string& name) {
        // Tab option k shows category k under area order k + 1 (option 1, order 2, category "1";
        // option 6, order 7, category "6"), so order n is reached through option n - 1.
        s->tabs()->SetOption(static_cast<int>(order) - 1);
        dbf::WorkArea& pl = area("PL");
        // The seek runs after the tab is set, so in that tab's order, with the name upper-cased
        // and padded to 30.
        ASSERT_TRUE(pl.seek(dbf::upper1252(padded(ansi(name), 30))));
        refreshAfter(s->grid(), s->counter());
    }
    // A fresh IniFile on the application's ini path, so each read sees what closing the screen
    // wrote.
    IniFile ini() { return IniFile(app->cInifile); }
};

TEST_F(DishTypes, EachTabShowsOneCategoryFromItsTop) {
    fill();
    TableScreen* s = open();
    ASSERT_TRUE(s);
    dbf::WorkArea& pl = area("PL");
    // With nothing saved the screen opens on order 2, the tab of category 1.
    EXPECT_EQ(pl.order(), 2u);  // no key: the starters
    EXPECT_EQ(s->tabs()->option(), 1);
    EXPECT_EQ(s->model()->rowCount(), 2);
    // The area stands on record 1, Sopas, which the grid sorts after Ensaladas, so it shows on row
    // 1.
    EXPECT_EQ(current("PL", "PLTIPO"), "Sopas");  // record 1
    EXPECT_EQ(gridRow(s), 1);
    EXPECT_EQ(s->grid()->verticalHeader()->defaultSectionSize(), grid::kRowHeight);

    s->grid()->setCurrentIndex(s->model()->index(1, 0));
    // Changing tab moves to order 7 and to the top of its grid: Asado sorts before Frito, so row 0
    // whatever row was selected before.
    s->tabs()->SetOption(6);
    EXPECT_EQ(pl.order(), 7u);
    EXPECT_EQ(s->model()->rowCount(), 2);
    EXPECT_EQ(current("PL", "PLTIPO"), "Asado");  // the top of the cooking types
    EXPECT_EQ(gridRow(s), 0);
    // Closing writes the current order to Browse/PlOrder, which the next open reads back.
    closeScreen();
    EXPECT_EQ(ini().read("Browse", "PlOrder"), "7");

    s = open();
    EXPECT_EQ(s->tabs()->option(), 6);
    closeScreen();
    // A saved record of another category than the saved tab's opens at the top of the tab.
    ini().write("Browse", "PlRecno", "4");  // Sopas of the first courses
    ini().write("Browse", "PlOrder", "2");
    s = open();
    EXPECT_EQ(current("PL", "PLTIPO"), "Ensaladas");
    EXPECT_EQ(gridRow(s), 0);
    EXPECT_EQ(counterText(s->counter()), counterTitle(1, 2));
    closeScreen();
    // An order outside the six categories opens the starters.
    for (const char* order : {"1", "8", "0"}) {
        ini().write("Browse", "PlOrder", order);
        s = open();
        EXPECT_EQ(area("PL").order(), 2u) << order;
        EXPECT_EQ(s->tabs()->option(), 1) << order;
        closeScreen();
    }
}

TEST_F(DishTypes, TheEditorFilesUnderTheTabsCategoryAndChecksNamesWithinIt) {
    fill();
    TableScreen* s = open();
    // Option 2, category 2, which holds Arroces and Sopas.
    standOn(s, 3, "Sopas");  // first courses
    QString title, caption, counter;
    NextModal add([&](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        title = dlg->windowTitle();
        // Label 11 carries the category caption and label 14 the recipe count.
        caption = dlg->label(11)->text();
        counter = dlg->label(14)->text().trimmed();
        // ARROCES matches Arroces of this category ignoring case: the editor refuses with a
        // message and clears the field instead of closing.
        dlg->nameEdit()->setText("ARROCES");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Categoría de plato o cocinado existente.")});
        EXPECT_EQ(dlg->nameEdit()->text(), "");
        dlg->nameEdit()->setText("Ensaladas");  // a starter's name, free among the first courses
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(PLEDITA(s->grid(), kNew, s->counter(), s->window()), true);
    EXPECT_EQ(title, QString::fromUtf8("Añadir tipo de 1er plato"));
    EXPECT_EQ(caption, "1er Plato");
    EXPECT_EQ(counter, "0");
    // The new row is filed under PLPLATO "2", the category of the tab the editor was opened from.
    EXPECT_EQ(current("PL", "PLPLATO"), "2");
    EXPECT_EQ(current("PL", "PLTIPO"), "Ensaladas");
    // Arroces, Ensaladas and Sopas: the new row shows in this tab.
    EXPECT_EQ(s->model()->rowCount(), 3);

    // A copy of a type that three recipes use starts unused and cannot keep the name.
    standOn(s, 3, "Sopas");
    // The first OK tries the unchanged copied name Sopas, which this category already holds, so it
    // is refused before the new name is accepted.
    NextModal duplicate([&](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        title = dlg->windowTitle();
        counter = dlg->label(14)->text().trimmed();
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Categoría de plato o cocinado existente.")});
        dlg->nameEdit()->setText(QString::fromUtf8("Sopas frías"));
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(PLEDITA(s->grid(), kDuplicate, s->counter(), s->window()), true);
    EXPECT_EQ(title, "Duplicar tipo de 1er plato");
    EXPECT_EQ(counter, "0");
    EXPECT_EQ(current("PL", "PLTIPO"), "Sopas frías");
    EXPECT_EQ(current("PL", "PLPLATO"), "2");
    // The copy's PLRECETAS is 0 though the source has 3.
    EXPECT_EQ(area("PL").getNumber("PLRECETAS"), 0);

    // Modify shows and keeps the counter.
    standOn(s, 3, "Sopas");
    NextModal modify([&](QWidget* w) {
        counter = static_cast<NameEditor*>(w)->label(14)->text().trimmed();
        cattest::click(w, 1);
    });
    // Accepting Modify with the type's own name is not refused, and the count of 3 is shown and
    // kept.
    EXPECT_EQ(PLEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(counter, "3");
    EXPECT_EQ(area("PL").getNumber("PLRECETAS"), 3);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(DishTypes, RenamesAndDeletionsReachOnlyTheRecipesOfTheTypesOwnCategory) {
    fill();
    // Uno and Dos use Sopas of category 1 in other cases, Tres uses Sopas of category 2, Cuatro a
    // longer name that starts with Sopas, and Cinco a cooking type "sopas" in category 4.
    addRecipes(
        {{{"RETITULO", std::string("Uno")}, {"REPLATO", std::string("1")}, {"RETIPO", std::string("sopas")}},
         {{"RETITULO", std::string("Dos")}, {"REPLATO", std::string("1")}, {"RETIPO", std::string("SOPAS")}},
         {{"RETITULO", std::string("Tres")}, {"REPLATO", std::string("2")}, {"RETIPO", std::string("Sopas")}},
         {{"RETITULO", std::string("Cuatro")},
          {"REPLATO", std::string("1")},
          {"RETIPO", std::string("Sopas de ajo")}},
         {{"RETITULO", std::string("Cinco")},
          {"REPLATO", std::string("4")},
          {"RETIPOCOC", std::string("sopas")}}});
    TableScreen* s = open();
    standOn(s, 2, "Sopas");
    NextModal rename([](QWidget* w) {
        static_cast<NameEditor*>(w)->nameEdit()->setText("Cremas");
        cattest::click(w, 1);
    });
    EXPECT_EQ(PLEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    // Only whole-name matches in category 1 are renamed, ignoring case: Uno and Dos become Cremas,
    // while Tres (category 2) and Cuatro (Sopas de ajo) keep their type.
    EXPECT_EQ(texts("RE", "RETIPO"),
              (std::vector<std::string>{"Cremas", "Cremas", "Sopas", "Sopas de ajo", ""}));
    // A dish-type rename leaves RETIPOCOC alone even where it holds the same name.
    EXPECT_EQ(texts("RE", "RETIPOCOC"), (std::vector<std::string>{"", "", "", "", "sopas"}));

    // Deleting it: its recipes lose the type, the grid stands on the row that followed (Ensaladas, Cremas).
    standOn(s, 2, "Ensaladas");
    msg::queueAnswer(true);
    PLBORRA(s->grid(), s->counter());
    EXPECT_EQ(
        messages(),
        QStringList{QString::fromUtf8("¿ Está seguro de querer borrar este tipo de plato ?\r\nEnsaladas")});
    // After Ensaladas is deleted the area stands on Cremas, the tab's remaining row.
    EXPECT_EQ(current("PL", "PLTIPO"), "Cremas");
    msg::queueAnswer(true);
    PLBORRA(s->grid(), s->counter());
    messages();
    // Deleting Cremas blanks RETIPO in Uno and Dos, the two recipes the rename gave it.
    EXPECT_EQ(texts("RE", "RETIPO"), (std::vector<std::string>{"", "", "Sopas", "Sopas de ajo", ""}));
    EXPECT_EQ(s->model()->rowCount(), 0);
    // Tab 1 is left empty, and its order then stands at end of file.
    EXPECT_TRUE(area("PL").eof());

    // A cooking type reaches RETIPOCOC in every category and never RETIPO.
    Cascade cascade(ws());
    Row cooking;
    // PLPLATO "6" makes this a cooking type; the names go through ansi like the other keys in
    // these tests.
    cooking.set("PLPLATO", std::string("6"));
    cooking.set("PLTIPO", ansi("Sopas"));
    Row renamed = cooking;
    renamed.set("PLTIPO", ansi("Sopa"));
    dishChangeCascade(cascade, cooking, renamed);
    cascade.apply();
    // Cinco, with REPLATO "4", gets "Sopa" in RETIPOCOC although its old value was in lower case,
    // and Tres keeps Sopas in RETIPO.
    EXPECT_EQ(texts("RE", "RETIPOCOC"), (std::vector<std::string>{"", "", "", "", "Sopa"}));
    EXPECT_EQ(texts("RE", "RETIPO")[2], "Sopas");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(DishTypes, MergeStaysWithinTheCategoryAndLeavesTheOldRowHiddenUntilAPack) {
    fill();
    // One recipe uses Sopas of category 1 and one Sopas of category 2, to show the merge touches
    // only the first.
    addRecipes({{{"REPLATO", std::string("1")}, {"RETIPO", std::string("SOPAS")}},
                {{"REPLATO", std::string("2")}, {"RETIPO", std::string("Sopas")}}});
    TableScreen* s = open();
    standOn(s, 2, "Sopas");
    QString title;
    QStringList names;
    NextModal merge([&](QWidget* w) {
        auto* dlg = static_cast<MergeDialog*>(w);
        title = dlg->windowTitle();
        // The merge list is read in full before a target is chosen.
        for (int i = 0; i < dlg->list()->count(); ++i) names << dlg->list()->itemText(i);
        dlg->list()->setCurrentText("Ensaladas");
        cattest::click(dlg, 1);
    });
    PLAGRUPA(s->grid(), s->counter(), s->window());
    EXPECT_EQ(title, "Agrupar tipo de entrada");
    EXPECT_EQ(names, QStringList{"Ensaladas"});  // the category's other types
    // Only the category 1 recipe moves to Ensaladas.
    EXPECT_EQ(texts("RE", "RETIPO"), (std::vector<std::string>{"Ensaladas", "Sopas"}));
    dbf::WorkArea& pl = area("PL");
    // The area stays in the tab's order and stands on the target.
    EXPECT_EQ(pl.order(), 2u);
    EXPECT_EQ(current("PL", "PLTIPO"), "Ensaladas");
    // Ensaladas' count becomes 2 + 4 = 6, its own plus the merged Sopas'.
    EXPECT_EQ(pl.getNumber("PLRECETAS"), 6);
    // The merged row is still in the file, so recCount stays at the 6 filled, while the order's
    // keyCount and the grid see only Ensaladas.
    EXPECT_EQ(pl.recCount(), 6u);  // not packed
    EXPECT_EQ(pl.keyCount(), 1u);
    EXPECT_EQ(s->model()->rowCount(), 1);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(DishTypes, LookupsCreateInTheCallersCategoryAndThePickerCountsAsADialog) {
    fill();
    // With recipeEditor alive nEdit reads 1 between dialogs and 2 inside them, as the checks below
    // show.
    EditGuard recipeEditor;
    QLineEdit field;
    QString value = "guiso";
    field.setText(value);
    int during = -1;
    QString title;
    // The yes answers the question whether to create the unknown type.
    msg::queueAnswer(true);
    NextModal create([&](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        during = app->nEdit;
        title = dlg->windowTitle();
        EXPECT_EQ(dlg->nameEdit()->text(), "guiso");
        dlg->nameEdit()->setText("Guisos");
        cattest::click(dlg, 1);
    });
    // Order 4 is category 3: guiso is unknown there, so the editor opens on the typed text under
    // the second-course title.
    EXPECT_TRUE(PLCLAVE(value, &field, kLookup, 4));
    EXPECT_EQ(during, 2);
    EXPECT_EQ(title, "Añadir tipo de 2o plato");
    EXPECT_EQ(value, "Guisos");
    EXPECT_EQ(field.text(), "Guisos");
    dbf::WorkArea& pl = area("PL");
    EXPECT_EQ(pl.order(), 4u);  // the order the check set stays
    ASSERT_TRUE(pl.seek(dbf::upper1252(padded("Guisos", 30))));
    // The new row is filed in the caller's category 3.
    EXPECT_EQ(current("PL", "PLPLATO"), "3");
    // Drops the question message so the next check starts with none.
    messages();

    // Known in another category only: unknown here; "no" blanks the field.
    value = "Arroces";
    field.setText(value);
    msg::queueAnswer(false);
    // Arroces is filed under category 2, order 3, so under order 2 it is unknown; the no answer
    // blanks both value and field and returns false.
    EXPECT_FALSE(PLCLAVE(value, &field, kLookup, 2));
    EXPECT_EQ(value, "");
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("Tipo de plato o cinexistente. ¿ Desea darlo de alta ahora? ")});
    value = "arroces";
    // Under order 3 it is found ignoring case, and a null field is accepted when only the value is
    // checked.
    EXPECT_TRUE(PLCLAVE(value, nullptr, kLookup, 3));
    EXPECT_EQ(value, "arroces");  // found: as typed

    // The picker of the cooking types.
    pl.setOrder(2u);
    pl.goTo(2);
    QString header;
    int rows = 0;
    NextModal pick([&](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        during = app->nEdit;
        title = dlg->windowTitle();
        header = dlg->grid()->model()->headerData(0, Qt::Horizontal).toString();
        rows = dlg->grid()->model()->rowCount();
        // The picker opens on Asado, the first of the two cooking types, and one step down selects
        // Frito.
        QTest::keyClick(dlg->grid(), Qt::Key_Down);
        cattest::click(dlg, 1);
    });
    // Argument 7 is the cooking-type order, which also sets the title and column header.
    PLSELECCION("", &field, 7, nullptr);
    EXPECT_EQ(during, 2);
    EXPECT_EQ(title, QString::fromUtf8("Selección de tipo de cocinado "));
    EXPECT_EQ(header, "Tipo de cocinado");
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(field.text(), "Frito");
    // Back to the one edit of recipeEditor once the picker closes.
    EXPECT_EQ(app->nEdit, 1);
    EXPECT_EQ(pl.order(), 2u);
    EXPECT_EQ(pl.recNo(), 2u);
}

TEST_F(DishTypes, ListsOfUsesShowTheRecipesOfTheTypeInAnyCaseWithinItsCategory) {
    fill();
    // Crema writes its type in upper case, Arroz is Sopas of category 2, and the two Asado recipes
    // set only a cooking type and no REPLATO.
    addRecipes({{{"RETITULO", std::string("Caldo")},
                 {"REPLATO", std::string("1")},
                 {"RETIPO", std::string("Sopas")}},
                {{"RETITULO", std::string("Crema")},
                 {"REPLATO", std::string("1")},
                 {"RETIPO", std::string("SOPAS")}},
                {{"RETITULO", std::string("Arroz")},
                 {"REPLATO", std::string("2")},
                 {"RETIPO", std::string("Sopas")}},
                {{"RETITULO", std::string("Asado al horno")}, {"RETIPOCOC", std::string("Asado")}},
                {{"RETITULO", std::string("Asado de tira")}, {"RETIPOCOC", std::string("Asado")}}});
    TableScreen* s = open();
    struct Case {
        unsigned order;
        const char* name;
        QString title;
        QStringList recipes;
    };
    const Case cases[] = {
        {2, "Sopas", "Recetas de tipo de plato: Sopas", {"Caldo", "Crema"}},
        {7, "Asado", "Recetas de tipo de cocinado: Asado", {"Asado al horno", "Asado de tira"}},
    };
    for (const Case& c : cases) {
        standOn(s, c.order, c.name);
        QString title;
        QStringList recipes;
        int columns = 0;
        NextModal uses([&](QWidget* w) {
            title = w->windowTitle();
            QTableView* grid = control<QTableView>(w, 110);
            columns = grid->model()->columnCount();
            // The recipe title column is 270 wide in each list.
            EXPECT_EQ(grid->columnWidth(0), 270);
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                recipes << grid->model()->index(r, 0).data().toString().trimmed();
            cattest::click(w, 1);
        });
        PLEJEMPLARES(s->grid(), s->window());
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(recipes, c.recipes);
        EXPECT_EQ(columns, 6);  // no "Incorp."
    }
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(DishTypes, PrintNamesTheColumnAfterTheRowAndOffersTheCategoryOrAll) {
    fill();
    TableScreen* s = open();
    PrintRequest seen;
    QString typeTitle;
    // The print command is replaced for the test: it copies the pending request, records the title
    // of column 1 and checks the report's layout.
    commands::add(kPrintCommand, [&] {
        seen = *pendingPrint();
        typeTitle = seen.report->columns[1].title;
        EXPECT_EQ(seen.report->columns[0].picture, "PL01");
        // Two kinds are offered, with orders 0 and 8.
        ASSERT_EQ(seen.report->kinds.size(), 2);
        EXPECT_EQ(seen.report->kinds[0].order, 0u);
        EXPECT_EQ(seen.report->kinds[1].order, 8u);
        EXPECT_EQ(seen.report->totalText, "Total tipos de plato: ");
    });
    s->runAction("Imprimir");
    EXPECT_EQ(typeTitle, "Tipo de plato");
    s->tabs()->SetOption(6);
    s->runAction("Imprimir");
    EXPECT_EQ(typeTitle, "Tipo de cocinado");
    // The column title follows the tab, and the request carries the tab's order 7.
    EXPECT_EQ(seen.order, 7u);
    // Resets the command to an empty handler so the lambda, which captures this test's locals by
    // reference, is not run after they are gone.
    commands::add(kPrintCommand, {});
}

TEST_F(DishTypes, TheCommandOpensTheScreenWithItsPanelAndTabs) {
    fill();
    registerCommands();
    closeFilledTables();
    commands::run("PLATOS");
    TableScreen* s = TableScreen::current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8("Gestión de tipos de plato"));
    QStringList captions;
    for (const auto& item : s->actions()->aItems) captions << item->cCaption;
    EXPECT_EQ(captions, (QStringList{"Nuevo", "Modificar", "Duplicar", "Borrar", "Agrupar categorias",
                                     "Buscar", "Imprimir", "", "Ver recetas", "", "Enviar a Excel",
                                     "Configurar rejilla", "Salir", ""}));
    EXPECT_EQ(s->actions()->aItems.back()->nSeparator, 1);  // "SEPARADOR"
    EXPECT_EQ(s->tabs()->aPrompts, (QStringList{" Entrada ", " Primer plato ", " Segundo plato ", " Postre ",
                                                " Dulce ", " Tipo de cocinado "}));
    // Typing searches within the category.
    NextModal search([&](QWidget* w) {
        auto* dlg = static_cast<SearchDialog*>(w);
        EXPECT_EQ(control<QLabel>(dlg, 20)->text(), " Introduzca el tipo de entrada a buscar");
        cattest::click(dlg, 1);
    });
    // Typing S on the grid opens the search dialog; accepting it lands on Sopas of category 1, the
    // open tab, not on the Sopas of category 2.
    QTest::keyClick(s->grid(), Qt::Key_S);
    EXPECT_EQ(current("PL", "PLTIPO"), "Sopas");
    EXPECT_EQ(current("PL", "PLPLATO"), "1");
    EXPECT_EQ(app->nEdit, 0);
}

}  // namespace
