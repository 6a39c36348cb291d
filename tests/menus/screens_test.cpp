// The event and weekly menu screens as a person uses them: the child window, the editor with its list of
// recipes and the row editors, the code check, new, modified, duplicated and cancelled menus, the
// deletion with the menu's rows, the search and the grid's keys.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QTableView>

#include "catalogues/dialogs.h"
#include "catalogues/tablescreen.h"
#include "entry/entry.h"
#include "menus/editors.h"
#include "menus/menus.h"
#include "recipes/screen.h"
#include "shell/commands.h"
#include "shell/inifile.h"
#include "support.h"
#include "support/painted.h"
#include "support/typing.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace catalogue;
using cattest::click;
using menus::MenuEditor;
using menus::MenuKind;
using menus::RowEditor;
using menutest::Line;
using menutest::MenuRow;
using menutest::Recipe;
using shelltest::NextModal;

namespace {

using Strings = std::vector<std::string>;

class MenuScreens : public menutest::MenusTest {
  protected:
    void SetUp() override {
        menutest::MenusTest::SetUp();
        addRecipe({"SOPA", "Sopa de ajo", "2", "Sopas"});
        addRecipe({"MERLUZA", "Merluza en salsa verde", "3", "Pescados"});
        addRecipe({"FLAN", "Flan de huevo", "4", "Flanes"});
        linkRecipes();
    }
    TableScreen* open(MenuKind k) {
        closeFilledTables();
        if (k == MenuKind::Event)
            MENUS();
        else
            MENUSEMANAL();
        TableScreen* s = TableScreen::current();
        EXPECT_NE(s, nullptr);
        return s;
    }
    QStringList messages() {
        QStringList out;
        for (const msg::Message& m : msg::takeMessages()) out << m.text;
        return out;
    }
    static MenuEditor* editor(QWidget* w) { return static_cast<MenuEditor*>(w); }
    static RowEditor* rowEditor(QWidget* w) { return static_cast<RowEditor*>(w); }
    // The list grid's rows as the editor shows them, cells joined by "|", trailing blanks dropped.
    static Strings shown(MenuEditor* dlg) {
        Strings out;
        QAbstractItemModel* m = dlg->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c) {
                QString t = m->index(r, c).data().toString();
                while (t.endsWith(' ')) t.chop(1);
                cells << t;
            }
            out.push_back(cells.join('|').toStdString());
        }
        return out;
    }
    // "&Nuevo" (or "&Modificar") in the editor, the row editor answered by `act`.
    static void row(MenuEditor* dlg, int button, std::function<void(RowEditor*)> act) {
        NextModal next([act](QWidget* w) { act(rowEditor(w)); });
        click(dlg, button);
        EXPECT_TRUE(next.seen());
    }
    // A row editor filled with a recipe code and diners and accepted.
    static std::function<void(RowEditor*)> typing(const char* code, const char* diners = nullptr) {
        return [code, diners](RowEditor* r) {
            r->field(101)->clear();
            QTest::keyClicks(r->field(101), code);
            if (diners) r->field(106)->setText(diners);
            click(r, 1);
        };
    }
    void edit(TableScreen* s, int mode, std::function<void(MenuEditor*)> act) {
        NextModal next([act](QWidget* w) { act(editor(w)); });
        editEntry(s->def(), s->grid(), mode, s->counter(), s->window());
        EXPECT_TRUE(next.seen());
    }
};

TEST_F(MenuScreens, TheCommandsOpenBothScreensWithTheirPanelsTabsAndColumns) {
    addMenu(MenuKind::Event, "NAV", "Navidad", 8, {2024, 12, 24});
    addMenu(MenuKind::Weekly, "SEM1", "Semana 1", 12);
    registerCommands();
    closeFilledTables();
    commands::run("MENUS");
    TableScreen* s = TableScreen::current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8("Gestión de menús"));
    EXPECT_EQ(s->actions()->cTitle, QString::fromUtf8("Menús de eventos"));
    QStringList captions;
    for (const auto& item : s->actions()->aItems) captions << item->cCaption;
    const QStringList items = {"Nuevo",
                               "Modificar",
                               "Duplicar",
                               "Borrar",
                               "Buscar",
                               "Imprimir",
                               "",
                               "Lista de la compra",
                               "",
                               "Enviar a Excel",
                               "Configurar rejilla",
                               "Salir"};
    EXPECT_EQ(captions, items);
    EXPECT_EQ(s->tabs()->aPrompts,
              (QStringList{QString::fromUtf8(" Código "), QString::fromUtf8(" Descripción "),
                           QString::fromUtf8(" Fch. Preparación ")}));
    EXPECT_EQ(s->model()->columnCount(), 3);
    EXPECT_EQ(s->model()->index(0, 2).data().toString(), "24-12-2024");

    commands::run("MENUSEMANAL");
    s = TableScreen::current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8("Gestión de menús semanales"));
    EXPECT_EQ(s->actions()->cTitle, QString::fromUtf8("Menús semanales"));
    EXPECT_EQ(s->model()->columnCount(), 4);
    EXPECT_EQ(s->model()->headerData(3, Qt::Horizontal).toString(), "Comensales");
    EXPECT_EQ(s->model()->index(0, 3).data().toString().trimmed(), "12");
}

TEST_F(MenuScreens, AScreenClosedOnItsLastMenuReopensOnIt) {
    for (const char* code : {"A", "B", "C"}) addMenu(MenuKind::Event, code, code);
    TableScreen* s = open(MenuKind::Event);
    s->grid()->setCurrentIndex(s->model()->index(2, 0));
    s->window()->End();
    EXPECT_EQ(IniFile(app->cInifile).read("Browse", "MeRecno"), "3");
    s = open(MenuKind::Event);
    EXPECT_EQ(trim(area("ME").getString("MECODIGO")), "C");
    EXPECT_EQ(s->grid()->currentIndex().row(), 2);
}

TEST_F(MenuScreens, ANewMenuStartsEmptyAndProposesItsDinersForEachRecipe) {
    TableScreen* s = open(MenuKind::Event);
    QString title, proposed;
    edit(s, kNew, [&](MenuEditor* dlg) {
        title = dlg->windowTitle();
        EXPECT_EQ(shown(dlg), Strings{"||||"});  // one empty row
        EXPECT_FALSE(dlg->button(114)->isEnabled());
        dlg->field(101)->setText("NAV");
        dlg->field(102)->setText("Navidad");
        dlg->field(105)->setText("8");
        row(dlg, 111, [&](RowEditor* r) {
            EXPECT_EQ(r->windowTitle(), QString::fromUtf8("Nueva receta en el menú"));
            proposed = r->field(106)->text();
            r->field(101)->setText("SOPA");
            click(r, 1);
        });
        row(dlg, 111, typing("merluza", "6"));  // typed in capitals
        EXPECT_EQ(shown(dlg), (Strings{"SOPA|Sopa de ajo|1er Plato|Sopas|8",
                                       "MERLUZA|Merluza en salsa verde|2o Plato|Pescados|6"}));
        click(dlg, 1);
    });
    EXPECT_EQ(title, QString::fromUtf8("Añadir menú de evento"));
    EXPECT_EQ(proposed, "8");
    EXPECT_EQ(rows("ME", {"MECODIGO", "MEDESCRIP", "MECOMENS"}, 0, 0), Strings{"NAV|Navidad|8"});
    EXPECT_EQ(rows("RM", {"RMMECODIGO", "RMRECODIGO", "RMCOMENSAL"}, 0, 0),
              (Strings{"NAV|SOPA|8", "NAV|MERLUZA|6"}));
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_EQ(trim(area("ME").getString("MECODIGO")), "NAV");
}

TEST_F(MenuScreens, TheRowEditorTakesOnlyAnExistingRecipeAndFallsBackToThePicker) {
    addMenu(MenuKind::Event, "NAV", "Navidad", 4);
    TableScreen* s = open(MenuKind::Event);
    edit(s, kModify, [&](MenuEditor* dlg) {
        // Modifying on an empty list says so.
        click(dlg, 112);
        EXPECT_EQ(messages(), QStringList{"No hay ninguna receta para modificar."});
        // An unknown code is said and the picker opens; the recipe chosen there fills the row.
        picks = {"FLAN"};
        row(dlg, 111, typing("NOEXISTE"));
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Código de receta inexistente.")});
        // An empty code opens the picker directly; cancelling it keeps the row editor open.
        picks = {""};
        row(dlg, 111, [](RowEditor* r) {
            click(r, 1);
            EXPECT_TRUE(r->isVisible());
            EXPECT_EQ(r->field(101)->text(), "");
            click(r, 2);
        });
        EXPECT_TRUE(messages().isEmpty());
        // The picker's button fills the row too.
        picks = {"SOPA"};
        row(dlg, 111, [](RowEditor* r) {
            click(r, 102);
            EXPECT_EQ(r->field(101)->text(), "SOPA");
            EXPECT_EQ(r->field(103)->text(), "Sopa de ajo");
            EXPECT_TRUE(r->field(103)->isReadOnly());
            click(r, 1);
        });
        EXPECT_EQ(shown(dlg),
                  (Strings{"FLAN|Flan de huevo|Postre|Flanes|4", "SOPA|Sopa de ajo|1er Plato|Sopas|4"}));
        // Modifying an entry opens it with its values; a Cancel leaves it.
        dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(1, 0));
        row(dlg, 112, [](RowEditor* r) {
            EXPECT_EQ(r->windowTitle(), QString::fromUtf8("Modificar receta en el menú"));
            EXPECT_EQ(r->field(101)->text(), "SOPA");
            r->field(106)->setText("12");
            click(r, 2);
        });
        row(dlg, 112, typing("MERLUZA", "2"));
        EXPECT_EQ(shown(dlg)[1], "MERLUZA|Merluza en salsa verde|2o Plato|Pescados|2");
        // "&Borrar" takes the current entry without asking.
        click(dlg, 113);
        EXPECT_EQ(shown(dlg), Strings{"FLAN|Flan de huevo|Postre|Flanes|4"});
        EXPECT_TRUE(messages().isEmpty());
        click(dlg, 1);
    });
    EXPECT_EQ(pickerOpened, 3);
    EXPECT_EQ(rows("RM", {"RMMECODIGO", "RMRECODIGO"}, 0, 0), Strings{"NAV|FLAN"});
}

TEST_F(MenuScreens, ANewCodeCarriesTheMenusRecipesAndACopyTakesThemToo) {
    addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addMenu(MenuKind::Event, "NAVIDAD", "Otra", 8);
    addRow(MenuKind::Event, {"NAV", "SOPA", 8});
    addRow(MenuKind::Event, {"NAVIDAD", "FLAN", 8});
    addRow(MenuKind::Event, {"NAV", "MERLUZA", 8});
    TableScreen* s = open(MenuKind::Event);
    standOnMenu(MenuKind::Event, "NAV");
    edit(s, kModify, [&](MenuEditor* dlg) {
        EXPECT_EQ(dlg->field(101)->text(), "NAV");
        EXPECT_EQ(shown(dlg).size(), 2u);
        dlg->field(101)->setText("NAV24");
        click(dlg, 1);
    });
    EXPECT_EQ(rows("RM", {"RMMECODIGO", "RMRECODIGO"}, 1, 0),
              (Strings{"NAV24|SOPA", "NAV24|MERLUZA", "NAVIDAD|FLAN"}));

    // Duplicated: a blank code that must be new; the copy gets the recipes.
    edit(s, kDuplicate, [&](MenuEditor* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Duplicar menú de evento"));
        EXPECT_EQ(dlg->field(101)->text(), "");
        EXPECT_EQ(dlg->field(102)->text(), "Navidad");
        dlg->field(101)->setText("nav24");  // the same code in other letters
        click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Código de menú existente.")});
        EXPECT_EQ(dlg->field(101)->text(), "");
        EXPECT_EQ(dlg->field(101)->maxLength(), 10);  // ready for a code of full length
        dlg->field(101)->setText("NAV25");
        click(dlg, 1);
    });
    EXPECT_EQ(rows("RM", {"RMMECODIGO", "RMRECODIGO"}, 1, 0),
              (Strings{"NAV24|SOPA", "NAV24|MERLUZA", "NAV25|SOPA", "NAV25|MERLUZA", "NAVIDAD|FLAN"}));
    EXPECT_EQ(column("ME", "MECODIGO"), (Strings{"NAV24", "NAVIDAD", "NAV25"}));

    // A modified menu keeps its own code; an empty code is refused.
    edit(s, kModify, [&](MenuEditor* dlg) {
        dlg->field(101)->setText("");
        click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{"Es obligatorio rellenar este campo."});
        dlg->field(101)->setText("NAVIDAD");
        click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Código de menú existente.")});
        dlg->field(101)->setText("NAV25");
        click(dlg, 1);
        EXPECT_TRUE(messages().isEmpty());
    });
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(MenuScreens, CancellingANewOrDuplicatedMenuLeavesTheTablesAsTheyWere) {
    addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addMenu(MenuKind::Event, "PAS", "Pascua", 8);
    addRow(MenuKind::Event, {"NAV", "SOPA", 8});
    addRow(MenuKind::Event, {"PAS", "FLAN", 8});
    TableScreen* s = open(MenuKind::Event);
    standOnMenu(MenuKind::Event, "PAS");
    s->grid()->setCurrentIndex(s->model()->index(1, 0));
    const Strings menusBefore = rows("ME", {"MECODIGO", "MEDESCRIP"});
    const Strings rowsBefore = rows("RM", {"RMMECODIGO", "RMRECODIGO", "RMCOMENSAL"}, 0, 0);
    for (int mode : {kNew, kDuplicate}) {
        edit(s, mode, [&](MenuEditor* dlg) {
            dlg->field(101)->setText("NUEVO");
            row(dlg, 111, typing("MERLUZA"));
            click(dlg, 113);
            row(dlg, 111, typing("SOPA"));
            click(dlg, 2);
        });
        EXPECT_EQ(rows("ME", {"MECODIGO", "MEDESCRIP"}), menusBefore) << mode;
        EXPECT_EQ(rows("RM", {"RMMECODIGO", "RMRECODIGO", "RMCOMENSAL"}, 0, 0), rowsBefore) << mode;
        EXPECT_EQ(area("ME").recCount(), 2u) << mode;  // the blank row is packed away
        EXPECT_EQ(trim(area("ME").getString("MECODIGO")), "PAS") << mode;
        EXPECT_EQ(s->grid()->currentIndex().row(), 1) << mode;
    }
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(MenuScreens, ARecipeNoLongerThereIsAskedAboutAndLeftOutOfTheMenu) {
    addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addRow(MenuKind::Event, {"NAV", "SOPA", 8});
    addRow(MenuKind::Event, {"NAV", "GONE1", 8});
    addRow(MenuKind::Event, {"NAV", "GONE2", 8});
    TableScreen* s = open(MenuKind::Event);
    msg::queueAnswer(true);   // GONE1: removed now
    msg::queueAnswer(false);  // GONE2: kept for now
    edit(s, kModify, [&](MenuEditor* dlg) {
        EXPECT_EQ(shown(dlg), Strings{"SOPA|Sopa de ajo|1er Plato|Sopas|8"});
        click(dlg, 2);
    });
    const QStringList asked = messages();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], QString::fromUtf8("La receta GONE1 ya no existe en la tabla de recetas.\r\n"
                                          "¿ Desea borrarla del menú ?"));
    EXPECT_EQ(column("RM", "RMRECODIGO"), (Strings{"SOPA", "GONE2"}));
    // Kept, it is asked about again, and OK saves the menu without it.
    msg::queueAnswer(false);
    edit(s, kModify, [&](MenuEditor* dlg) { click(dlg, 1); });
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(column("RM", "RMRECODIGO"), Strings{"SOPA"});
}

TEST_F(MenuScreens, TheRecipeOfAnEntryOpensInItsEditorAndANewCodeFollowsIntoTheList) {
    addRecipe({"EXP", "Ensalada rapida", "1", "Ensaladas", 2, true});
    addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addRow(MenuKind::Event, {"NAV", "SOPA", 8});
    addRow(MenuKind::Event, {"NAV", "EXP", 8});
    addRow(MenuKind::Event, {"NAV", "sopa", 3});
    // Stand-ins for the recipe editors: they note the call and, for the full one, give the recipe a new
    // code and carry it into the menu rows as the recipe editors do.
    std::vector<std::string> calls;
    commands::add("REEDITA", [&] {
        const recipes::ActionCall* c = recipes::pendingAction();
        calls.push_back("REEDITA " + std::to_string(c->mode) + (c->grid ? " grid" : "") +
                        (c->counter ? " panel" : ""));
        dbf::WorkArea& re = area("RE");
        re.put("RECODIGO", std::string("SOPA2"));
        re.put("RETITULO", std::string("Sopa de ajo nueva"));
        re.commit();
        area("RM").forEach([](dbf::WorkArea& rm) {
            if (catalogue::sameName(rm.getString("RMRECODIGO"), "SOPA"))
                rm.put("RMRECODIGO", std::string("SOPA2"));
        });
        area("RM").commit();
    });
    commands::add("REEDITAEXPRES",
                  [&] { calls.push_back("REEDITAEXPRES " + trim(area("RE").getString("RECODIGO"))); });
    TableScreen* s = open(MenuKind::Event);
    edit(s, kModify, [&](MenuEditor* dlg) {
        dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(1, 0));
        click(dlg, 115);
        dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(0, 0));
        click(dlg, 115);
        EXPECT_EQ(shown(dlg), (Strings{"SOPA2|Sopa de ajo nueva|1er Plato|Sopas|8",
                                       "EXP|Ensalada rapida|Entradas|Ensaladas|8",
                                       "SOPA2|Sopa de ajo nueva|1er Plato|Sopas|3"}));
        click(dlg, 1);
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"REEDITAEXPRES EXP", "REEDITA 2"}));
    EXPECT_EQ(column("RM", "RMRECODIGO"), (Strings{"SOPA2", "EXP", "SOPA2"}));
}

// The recipe picker of a row can edit and delete recipes: what its buttons did to the recipes the menu
// names while the menu is open reaches the menu's list as it reached the stored rows, so that OK does not
// bring back a code no recipe has, nor the rows of a deleted recipe.
TEST_F(MenuScreens, ARecipeRenamedOrDeletedFromARowsPickerIsFollowedByTheList) {
    addRecipe({"EXP", "Ensalada rapida", "1", "Ensaladas", 2, true});
    addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addRow(MenuKind::Event, {"NAV", "SOPA", 8});
    addRow(MenuKind::Event, {"NAV", "EXP", 8});
    addRow(MenuKind::Event, {"NAV", "sopa", 3});
    // Stand-ins for the picker's buttons, before the choice: the recipe editor gives SOPA a new code and
    // carries it into the menu rows; the deletion takes EXP and its rows.
    menus::RecipeLink link = menus::recipeLink();
    link.pick = [this, choose = link.pick](QString& value, QLineEdit* field, const menus::RecipeFill& fill) {
        dbf::WorkArea& re = area("RE");
        re.forEach([](dbf::WorkArea& r) {
            if (catalogue::sameName(r.getString("RECODIGO"), "SOPA")) r.put("RECODIGO", std::string("SOPA2"));
            if (catalogue::sameName(r.getString("RECODIGO"), "EXP")) r.deleteRecord();
        });
        re.commit();
        area("RM").forEach([](dbf::WorkArea& rm) {
            if (catalogue::sameName(rm.getString("RMRECODIGO"), "SOPA"))
                rm.put("RMRECODIGO", std::string("SOPA2"));
            if (catalogue::sameName(rm.getString("RMRECODIGO"), "EXP")) rm.deleteRecord();
        });
        area("RM").commit();
        return choose(value, field, fill);
    };
    menus::setRecipeLink(link);
    picks = {"FLAN"};
    TableScreen* s = open(MenuKind::Event);
    edit(s, kModify, [&](MenuEditor* dlg) {
        row(dlg, 111, [](RowEditor* r) {
            click(r, 102);
            EXPECT_EQ(r->field(101)->text(), "FLAN");
            click(r, 1);
        });
        EXPECT_EQ(shown(dlg),
                  (Strings{"SOPA2|Sopa de ajo|1er Plato|Sopas|8", "SOPA2|Sopa de ajo|1er Plato|Sopas|3",
                           "FLAN|Flan de huevo|Postre|Flanes|8"}));
        click(dlg, 1);
    });
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(column("RM", "RMRECODIGO"), (Strings{"SOPA2", "SOPA2", "FLAN"}));
}

TEST_F(MenuScreens, DeletingAMenuAsksWithItsDescriptionAndTakesItsRows) {
    addMenu(MenuKind::Event, "A", "Primero");
    addMenu(MenuKind::Event, "NAV", "Navidad de 2024   ");
    addMenu(MenuKind::Event, "Z", "Ultimo");
    addRow(MenuKind::Event, {"NAV", "SOPA", 8});
    addRow(MenuKind::Event, {"NAV2", "SOPA", 8});
    addRow(MenuKind::Event, {"A", "FLAN", 8});
    TableScreen* s = open(MenuKind::Event);
    standOnMenu(MenuKind::Event, "NAV");
    s->grid()->setCurrentIndex(s->model()->index(1, 0));
    msg::queueAnswer(false);
    QTest::keyClick(s->grid(), Qt::Key_Delete);
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("¿ Está seguro de borrar este menú de evento ?\r\n"
                                                        "Navidad de 2024")});
    EXPECT_EQ(column("ME", "MECODIGO").size(), 3u);
    msg::queueAnswer(true);
    s->runAction("Borrar");
    EXPECT_EQ(column("ME", "MECODIGO"), (Strings{"A", "Z"}));
    EXPECT_EQ(column("RM", "RMMECODIGO"), (Strings{"NAV2", "A"}));
    EXPECT_EQ(trim(area("ME").getString("MECODIGO")), "Z");
    EXPECT_EQ(app->nEdit, 0);
}

// Read from what the list paints at the size the editor opens with: a recipe code of the field's ten
// characters stands whole in its cell, in both kinds of menu, the widest letters too.
TEST_F(MenuScreens, TheListShowsTenCharacterCodesWholeAtTheEditorsOpeningSize) {
    addRecipe({"AR01234567", "Arroz negro", "3", "Arroces"});
    addRecipe({"WWWWWWWWWW", "Wok de verduras", "2", "Verduras"});
    addMenu(MenuKind::Event, "NAV", "Navidad", 8);
    addMenu(MenuKind::Weekly, "SEM1", "Semana 1", 8, {2024, 5, 6});
    for (const char* code : {"AR01234567", "WWWWWWWWWW"}) {
        addRow(MenuKind::Event, {"NAV", code, 8});
        addRow(MenuKind::Weekly, {"SEM1", code, 8, 1, 3});
    }
    for (MenuKind kind : {MenuKind::Event, MenuKind::Weekly}) {
        SCOPED_TRACE(kind == MenuKind::Event ? "event" : "weekly");
        const int codeColumn = kind == MenuKind::Event ? 0 : 2;
        TableScreen* s = open(kind);
        // Read while the editor is up, judged once it is closed: a failed check leaves no dialog open.
        QStringList seen;
        std::vector<double> overrun;  // how far each code's text passes its cell's right edge
        edit(s, kModify, [&](MenuEditor* dlg) {
            QTableView* grid = dlg->grid();
            const std::vector<painted::Text> texts = painted::texts(grid->viewport());
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                const QRect cell = grid->visualRect(grid->model()->index(r, codeColumn));
                // The text that starts in the cell, however far it runs: a cell clips what passes its edge.
                for (const painted::Text& t : texts) {
                    if (!cell.contains(QPoint(int(t.rect.left()) + 1, int(t.rect.center().y())))) continue;
                    seen << t.text.trimmed();
                    overrun.push_back(t.rect.right() - cell.right());
                }
            }
            click(dlg, 2);
        });
        EXPECT_EQ(seen, (QStringList{"AR01234567", "WWWWWWWWWW"}));
        ASSERT_EQ(overrun.size(), 2u);
        for (double by : overrun) EXPECT_LE(by, 1.0);
        s->window()->close();
    }
}

TEST_F(MenuScreens, AWeeklyRowProposesMondayBreakfastAtTwoAndTheListKeepsDayAndMealOrder) {
    addMenu(MenuKind::Weekly, "SEM1", "Semana 1", 12, {2024, 5, 6});
    TableScreen* s = open(MenuKind::Weekly);
    edit(s, kModify, [&](MenuEditor* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Modificar menú semanal");
        EXPECT_EQ(shown(dlg), Strings{"||||||||"});
        dlg->field(105)->setText("10");
        auto add = [&](const char* code, int day, int meal, const char* time) {
            row(dlg, 111, [=](RowEditor* r) {
                EXPECT_EQ(r->windowTitle(), QString::fromUtf8("Nueva receta en el menú semanal"));
                EXPECT_EQ(r->dayList()->currentText(), "Lunes    ");
                EXPECT_EQ(r->mealList()->currentText(), "Desayuno    ");
                EXPECT_EQ(r->field(110)->text(), "14:00");
                EXPECT_EQ(r->field(106)->text(), "10");
                EXPECT_EQ(r->field(109)->text(), "06-05-2024");  // the menu's stored date
                EXPECT_EQ(r->dayList()->count(), 7);
                EXPECT_EQ(r->mealList()->count(), 5);
                r->field(101)->setText(code);
                r->dayList()->setCurrentIndex(day - 1);
                r->mealList()->setCurrentIndex(meal - 1);
                r->field(110)->setText(time);
                click(r, 1);
            });
        };
        add("SOPA", 3, 5, "21:30");     // Wednesday dinner
        add("MERLUZA", 1, 3, "14:00");  // Monday lunch
        add("FLAN", 1, 1, "08:15");     // Monday breakfast
        EXPECT_EQ(shown(dlg),
                  (Strings{" L| D|FLAN|Flan de huevo|Postre|Flanes|10|06-05-2024|08:15",
                           " L| A|MERLUZA|Merluza en salsa verde|2o Plato|Pescados|10|06-05-2024|14:00",
                           " X| C|SOPA|Sopa de ajo|1er Plato|Sopas|10|06-05-2024|21:30"}));
        click(dlg, 1);
    });
    EXPECT_EQ(rows("RS", {"RSRECODIGO", "RSDIA", "RSCOMIDA", "RSHORA"}, 0, 0),
              (Strings{"FLAN|1|1|08:15", "MERLUZA|1|3|14:00", "SOPA|3|5|21:30"}));
}

}  // namespace

namespace {

// Diners typed key by key into a weekly row: a count takes no decimals and no sign; what is refused is
// said as the key is typed and the field keeps what it held. The rows reach the table as the fields show
// them (read back with dbfread).
TEST_F(MenuScreens, AWeeklyRowsDinersAreStoredAsTypedOrRefusedWithWhatIsWrong) {
    using typingtest::Outcome;
    const Outcome outcomes[] = {
        {"2.50", "2", "lleva decimales", nullptr, 2},
        {"2,50", "2", "lleva decimales", nullptr, 2},
        {"1.234,5", "1", "lleva decimales", nullptr, 1},
        {"1,239", "1", "lleva decimales", nullptr, 1},
        {"-3", "12", "negativos", nullptr, 12},  // the menu's diners, as proposed
        {"-", "12", "negativos", nullptr, 12},
        {",", "12", "lleva decimales", nullptr, 12},
        {"1e3", "1", "no puede formar parte de un número", nullptr, 1},
    };
    ASSERT_EQ(std::size(outcomes), std::size(typingtest::kTyped));
    addMenu(MenuKind::Weekly, "SEM1", "Semana 1", 12);
    TableScreen* s = open(MenuKind::Weekly);
    edit(s, kModify, [&](MenuEditor* dlg) {
        for (const Outcome& o : outcomes) {
            row(dlg, 111, [&](RowEditor* r) {
                r->field(101)->setText("SOPA");
                QLineEdit* diners = r->field(106);
                const QStringList said = typingtest::typeAsAPerson(diners, QString::fromUtf8(o.typed));
                EXPECT_EQ(diners->text(), QString::fromUtf8(o.shown)) << o.typed;
                EXPECT_TRUE(typingtest::saidOnce(said, o.whileTyping))
                    << o.typed << ": " << said.join('|').toStdString();
                click(r, 1);
                EXPECT_FALSE(r->isVisible()) << o.typed;
                if (r->isVisible()) click(r, 2);
            });
        }
        click(dlg, 1);
    });
    const char* script = R"PY(
import sys, dbfread
print(sorted(r["RSCOMENSAL"] for r in dbfread.DBF(sys.argv[1], encoding="cp1252")))
)PY";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, app->cDbfPath + "remesem.dbf"});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), "[1, 1, 1, 2, 2, 12, 12, 12]");
}

TEST_F(MenuScreens, AWeeklyRowKeepsItsNamesWhenModifiedAndTheListEmptiesAndFillsAgain) {
    addMenu(MenuKind::Weekly, "SEM1", "Semana 1", 12);
    addRow(MenuKind::Weekly, {"SEM1", "SOPA", 4, 5, 4, {2024, 5, 10}, "17:30"});
    TableScreen* s = open(MenuKind::Weekly);
    edit(s, kModify, [&](MenuEditor* dlg) {
        row(dlg, 112, [](RowEditor* r) {
            EXPECT_EQ(r->windowTitle(), QString::fromUtf8("Modificar receta en el menú semanal"));
            EXPECT_EQ(r->dayList()->currentText(), "Viernes  ");
            EXPECT_EQ(r->mealList()->currentText(), "Merienda    ");
            EXPECT_EQ(r->field(109)->text(), "10-05-2024");
            EXPECT_EQ(r->field(110)->text(), "17:30");
            r->mealList()->setCurrentIndex(1);
            click(r, 1);
        });
        EXPECT_EQ(shown(dlg), Strings{" V| Mm|SOPA|Sopa de ajo|1er Plato|Sopas|4|10-05-2024|17:30"});
        click(dlg, 113);
        EXPECT_EQ(shown(dlg), Strings{"||||||||"});
        click(dlg, 113);  // again on the empty list: nothing changes
        EXPECT_EQ(shown(dlg), Strings{"||||||||"});
        row(dlg, 111, typing("FLAN"));
        EXPECT_EQ(shown(dlg),
                  Strings{" L| D|FLAN|Flan de huevo|Postre|Flanes|12||14:00"});  // a new menu date: none
        click(dlg, 1);
    });
    EXPECT_EQ(rows("RS", {"RSRECODIGO", "RSDIA", "RSCOMIDA", "RSFECHA", "RSHORA", "RSCOMENSAL"}, 0, 0),
              Strings{"FLAN|1|1||14:00|12"});
    // The list grid's layout is kept for the next editor.
    EXPECT_FALSE(IniFile(app->cInifile).read("Browse", "ReMsState").isEmpty());
    EXPECT_TRUE(IniFile(app->cInifile).read("Browse", "ReMeState").isEmpty());
}

// The time of a weekly row is a time of the day, 00:00 to 23:59 (or none); typed out of range it is
// refused when it is left and by OK, with one message each time.
TEST_F(MenuScreens, AWeeklyRowTakesOnlyATimeOfTheDay) {
    addMenu(MenuKind::Weekly, "SEM1", "Semana 1", 12);
    TableScreen* s = open(MenuKind::Weekly);
    const QString wrong = QString::fromUtf8("La hora no es correcta: debe estar entre 00:00 y 23:59.");
    edit(s, kModify, [&](MenuEditor* dlg) {
        row(dlg, 111, [&](RowEditor* r) {
            r->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([r] { return QApplication::activeWindow() == r; }, 2000));
            r->field(101)->setText("FLAN");
            QLineEdit* time = r->field(110);
            for (const char* typed : {"9999", "2400", "1260", "2", "24:00"}) {
                time->setFocus(Qt::TabFocusReason);
                time->selectAll();
                QTest::keyClicks(time, typed);
                r->field(106)->setFocus(Qt::TabFocusReason);
                QTest::qWait(20);  // the field takes the focus back
                EXPECT_EQ(messages(), QStringList{wrong}) << typed;
                EXPECT_TRUE(time->hasFocus()) << typed;
                click(r, 1);
                EXPECT_EQ(messages(), QStringList{wrong}) << typed;
                EXPECT_TRUE(r->isVisible()) << typed;
            }
            time->selectAll();
            QTest::keyClicks(time, "2359");
            EXPECT_EQ(time->displayText(), "23:59");
            click(r, 1);
            EXPECT_TRUE(messages().isEmpty());
            EXPECT_FALSE(r->isVisible());
        });
        click(dlg, 1);
    });
    EXPECT_EQ(rows("RS", {"RSRECODIGO", "RSHORA"}, 0, 0), Strings{"FLAN|23:59"});
}

TEST(MenuTimes, OnlyTimesOfTheDayOrNone) {
    for (const char* t : {"00:00", "23:59", "09:05", "14:00", "  :  ", ""})
        EXPECT_TRUE(menus::validTime(t)) << t;
    for (const char* t : {"24:00", "99:99", "12:60", "1 :30", "12: 5", " 9:05", "ab:cd", "1230"})
        EXPECT_FALSE(menus::validTime(t)) << t;
}

TEST_F(MenuScreens, TheSearchFindsByTheTabsOrderAndAFailedOneStaysOnTheMenu) {
    addMenu(MenuKind::Weekly, "SEM1", "Verano", 0, {2024, 7, 1});
    addMenu(MenuKind::Weekly, "SEM2", "Invierno", 0, {2024, 1, 8});
    addMenu(MenuKind::Weekly, "GALA", "Gala de fin de curso", 0, {2024, 6, 20});
    TableScreen* s = open(MenuKind::Weekly);
    standOnMenu(MenuKind::Weekly, "SEM1");
    // A key typed on the grid starts the search with it.
    QString prompt;
    {
        NextModal search([&](QWidget* w) {
            prompt = w->findChild<QLabel*>("20")->text();
            auto* field = w->findChild<QLineEdit*>("101");
            EXPECT_EQ(field->text().trimmed(), "G");
            click(w, 1);
        });
        QTest::keyClick(s->grid(), Qt::Key_G);
        EXPECT_TRUE(search.seen());
    }
    EXPECT_EQ(prompt, QString::fromUtf8("Introduzca el código del menú semanal"));
    EXPECT_EQ(trim(area("MS").getString("MSCODIGO")), "GALA");
    {
        NextModal search([&](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Búsqueda de menús semanales"));
            w->findChild<QLineEdit*>("101")->setText("XYZ");
            click(w, 1);
        });
        s->runAction("Buscar");
    }
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("No encuentro ese menú semanal.")});
    EXPECT_EQ(trim(area("MS").getString("MSCODIGO")), "GALA");

    // By date: the tab goes to the top of its order.
    s->tabs()->SetOption(3);
    EXPECT_EQ(area("MS").order(), 3u);
    EXPECT_EQ(trim(area("MS").getString("MSCODIGO")), "SEM2");
    {
        NextModal search([&](QWidget* w) {
            prompt = w->findChild<QLabel*>("20")->text();
            w->findChild<QLineEdit*>("101")->setText("20-06-2024");
            click(w, 1);
        });
        s->runAction("Buscar");
    }
    EXPECT_EQ(prompt, QString::fromUtf8("Introduzca la fecha de preparación del menú semanal"));
    EXPECT_EQ(trim(area("MS").getString("MSCODIGO")), "GALA");
    EXPECT_EQ(app->nEdit, 0);
}

// The date search takes what is typed into its field key by key: a date finds the menus of that day, a blank
// one the first menu; anything else is said, and the dialog stays open on it with the menu unchanged.
TEST_F(MenuScreens, TheDateSearchTakesOnlyADateOrSaysWhatIsWrong) {
    addMenu(MenuKind::Weekly, "SEM1", "Verano", 0, {2024, 7, 1});
    addMenu(MenuKind::Weekly, "SEM2", "Invierno", 0, {2024, 1, 8});
    addMenu(MenuKind::Weekly, "GALA", "Gala de fin de curso", 0, {2024, 6, 20});
    TableScreen* s = open(MenuKind::Weekly);
    const QString wrong = QStringLiteral("La fecha no es correcta.");
    struct Case {
        const char* typed;  // digits, as the field's mask takes them
        const char* menu;   // where the grid ends
        QStringList said;
    } cases[] = {
        {"31022024", "SEM1", {wrong}},
        {"2006", "SEM1", {wrong}},  // no year
        {"20062024", "GALA", {}},
        {"", "SEM2", {}},
        {"01012030", "SEM1", {QString::fromUtf8("No encuentro ese menú semanal.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        s->tabs()->SetOption(3);
        area("MS").goBottom();  // SEM1, the latest
        bool keptOpen = false;
        NextModal search([&](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>("101");
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            QTest::mouseClick(w->findChild<QPushButton*>("1"), Qt::LeftButton);
            keptOpen = w->isVisible();
            if (keptOpen) {
                EXPECT_EQ(w->focusWidget(), field);
                EXPECT_EQ(field->text().remove('-').remove(' '), QString::fromLatin1(c.typed));
                click(w, 2);
            }
        });
        s->runAction("Buscar");
        EXPECT_TRUE(search.seen());
        EXPECT_EQ(keptOpen, c.said == QStringList{wrong});
        EXPECT_EQ(messages(), c.said);
        EXPECT_EQ(trim(area("MS").getString("MSCODIGO")), c.menu);
    }
    EXPECT_EQ(app->nEdit, 0);
}

}  // namespace
