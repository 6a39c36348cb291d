// The screens of families, suppliers, storage places and actions as a person uses them: each opened
// by its command, renames and deletions reaching the ingredients, pickers, lists of uses, searches,
// the web and mail of suppliers, and the actions screen of the firm's edition.
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>

#include "catalogues/dialogs.h"
#include "catalogues/nameeditor.h"
#include "catalogues/tablescreen.h"
#include "entry/entry.h"
#include "ingredients/actions.h"
#include "ingredients/families.h"
#include "ingredients/places.h"
#include "ingredients/suppliers.h"
#include "shell/commands.h"
#include "support.h"
#include "support/painted.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace catalogue;
using ingtest::Ingredient;
using ingtest::Line;
using shelltest::NextModal;

namespace {

using Strings = std::vector<std::string>;

// Fixture for the catalogue screens, on top of the ingredient tables and helpers of
// IngredientsTest; its helpers open a screen by its command, drain what was said, and move a
// screen's grid to a named row.
class CatalogueScreens : public ingtest::IngredientsTest {
  protected:
    // Closes the tables the test filled, then registers and runs the command; the result is null
    // when the command opened no screen, as the actions screen does outside the firm's edition.
    TableScreen* open(const char* command) {
        closeFilledTables();
        registerCommands();
        commands::run(command);
        return TableScreen::current();
    }
    // Takes the queued messages, so each call sees only what was said since the previous one;
    // tests call it once per step for that reason.
    QStringList messages() {
        QStringList out;
        for (const msg::Message& m : msg::takeMessages()) out << m.text;
        return out;
    }
    // Stands the screen's table and grid on the row named `name` (name order).
    void standOnName(TableScreen* s, const std::string& name) {
        dbf::WorkArea& a = s->area();
        // Each row is made current in turn and the area is read after it, so the match relies on
        // the grid's current index moving the area's record; the comparison is exact and
        // case-sensitive on the trimmed name.
        for (int r = 0; r < s->model()->rowCount(); ++r) {
            s->grid()->setCurrentIndex(s->model()->index(r, 0));
            if (trim(a.getString(s->def().nameField)) == name) return;
        }
        // No row matched: the failure is recorded without stopping the test, and the last row is
        // left current.
        ADD_FAILURE() << "no row " << name;
    }
    std::string currentName(TableScreen* s) { return trim(s->area().getString(s->def().nameField)); }
};

TEST_F(CatalogueScreens, EachScreenOpensFromItsCommand) {
    // The actions screen opens only with this flag set, as the next test shows; the other three
    // open either way.
    app->lTorvencina = true;
    // One screen's expected window title, panel title, tab prompts, column headers and one panel
    // item, compared in that order below.
    struct Case {
        const char* command;
        const char* title;
        const char* panel;
        QStringList tabs;
        QStringList headers;
        const char* uses;  // the list-of-uses item, or the web item for suppliers
    };
    const Case cases[] = {
        {"GRUPOS",
         "Gestión de familias de ingredientes",
         "Familias de ingredientes",
         {" Grupos "},
         {"Grupo de ingredientes", "Alimentos"},
         "Ver Ingredientes"},
        {"PROVEEDORES",
         "Gestión de proveedores de ingredientes",
         "Proveedores",
         {" Proveedor ", " Pais ", " localidad "},
         {"Nombre", "C.I.F.", "Alimentos", "Dirección", "localidad", "Telefono", "Fax", "Pais", "E-mail",
          "Sitio web"},
         "Visitar sitio web"},
        {"UBICACIONES",
         "Gestión de ubicaciones de alimentos",
         "Ubicaciones de ingredientes",
         {" Ubicaciones "},
         {"Ubicación", "Alimentos"},
         "Ver ingredientes"},
        {"ACCIONES",
         "Gestión de acciones",
         "Acciones con ingredientes",
         {" Acciones "},
         {"Acción", "Alimentos"},
         "Ver ingredientes"},
    };
    for (const Case& c : cases) {
        TableScreen* s = open(c.command);
        ASSERT_NE(s, nullptr) << c.command;
        EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(s->actions()->cTitle, QString::fromUtf8(c.panel));
        // At the screen's default width the panel's title is painted whole, clear of its open/close
        // button.
        {
            TVMenu* panel = s->actions();
            // Only the texts painted inside the panel's title band, from its top down to nHTitle,
            // are kept.
            const auto titles =
                painted::textsIn(painted::texts(panel), QRectF(0, 0, panel->width(), panel->nHTitle));
            ASSERT_EQ(titles.size(), 1u) << c.command;
            EXPECT_EQ(titles[0].text, QString::fromUtf8(c.panel));
            // The title's right edge must stay at least 4 pixels left of the open/close button, so
            // a narrower title still fits.
            EXPECT_LE(titles[0].rect.right(), panel->GetaBtn().left - 4) << c.command;
        }
        EXPECT_EQ(s->tabs()->aPrompts, c.tabs);
        QStringList headers;
        for (int i = 0; i < s->model()->columnCount(); ++i)
            headers << s->model()->headerData(i, Qt::Horizontal).toString();
        QStringList expected;
        for (const QString& h : c.headers) expected << QString::fromUtf8(h.toUtf8());
        EXPECT_EQ(headers, expected) << c.command;
        QStringList captions;
        for (const auto& item : s->actions()->aItems) captions << item->cCaption;
        EXPECT_TRUE(captions.contains(QString::fromUtf8(c.uses))) << c.command;
        // Every panel ends with "Salir", whatever items come before it.
        EXPECT_EQ(captions.last(), "Salir");
        EXPECT_EQ(s->grid()->verticalHeader()->defaultSectionSize(), 21);
    }
}

TEST_F(CatalogueScreens, TheActionsScreenBelongsToTheFirmsEdition) {
    addAction("LAVAR");
    // Outside the firm's edition the command opens neither a screen nor a dialog.
    EXPECT_EQ(open("ACCIONES"), nullptr);
    EXPECT_EQ(app->oDlg, nullptr);
    app->lTorvencina = true;
    TableScreen* s = open("ACCIONES");
    ASSERT_NE(s, nullptr);
    // Typing in its grid opens the actions' own search.
    QString title;
    // NextModal handles the next modal dialog: the search for PODAR is confirmed with control 1,
    // and since only LAVAR exists the search reports it is not found.
    NextModal search([&](QWidget* w) {
        title = w->windowTitle();
        static_cast<SearchDialog*>(w)->field()->setText("PODAR");
        cattest::click(w, 1);
    });
    // A printable key typed on the grid opens the search instead of editing the cell.
    QTest::keyClick(s->grid(), Qt::Key_P);
    EXPECT_EQ(title, QString::fromUtf8("Búsqueda de acciones"));
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("No encuentro esa acción.")});
}

TEST_F(CatalogueScreens, AFamilyRenamedFromItsEditorReachesItsIngredientsAndKeepsItsCounter) {
    addFamily("CARNE", 3);
    addFamily("PESCADO", 1);
    // "carne" and "CARNE" both belong to CARNE: the family rename reaches ingredients regardless
    // of letter case, while Merluza stays on PESCADO.
    addIngredient({"1", "Pollo", "carne"});
    addIngredient({"2", "Ternera", "CARNE"});
    addIngredient({"3", "Merluza", "PESCADO"});
    TableScreen* s = open("GRUPOS");
    standOnName(s, "CARNE");
    NextModal rename([](QWidget* w) {
        auto* dlg = static_cast<catalogue::NameEditor*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Modificar grupo");
        EXPECT_EQ(control<QLabel>(dlg, 11)->text(), "Grupo de Ingredientes");
        // "pescado" clashes with PESCADO ignoring case, so the first OK is refused, the field
        // blanked and the message queued; the second OK saves "CARNES".
        dlg->nameEdit()->setText("pescado");
        cattest::click(dlg, 1);
        EXPECT_EQ(dlg->nameEdit()->text(), "");  // refused: another family's name
        dlg->nameEdit()->setText("CARNES");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(GREDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(messages(), QStringList{"Grupo de ingredientes existente."});
    EXPECT_EQ(column("AL", "ALTIPO"), (Strings{"CARNES", "CARNES", "PESCADO"}));
    // Renaming moves no count: CARNE's 3 and PESCADO's 1 stay on their rows.
    EXPECT_EQ(column("GR", "GRALIMENT"), (Strings{"3.00", "1.00"}));

    // A duplicate starts unused; cancelling one removes only the row added.
    NextModal duplicate([](QWidget* w) {
        static_cast<catalogue::NameEditor*>(w)->nameEdit()->setText("MARISCO");
        cattest::click(w, 1);
    });
    EXPECT_EQ(GREDITA(s->grid(), kDuplicate, s->counter(), s->window()), true);
    // The duplicate is appended with a count of 0.00, after the two existing families.
    EXPECT_EQ(column("GR", "GRALIMENT"), (Strings{"3.00", "1.00", "0.00"}));
    NextModal cancel([](QWidget* w) { cattest::click(w, 2); });
    // Cancelling a duplicate returns false and removes only the row it added; MARISCO from the
    // previous step remains.
    EXPECT_EQ(GREDITA(s->grid(), kDuplicate, s->counter(), s->window()), false);
    EXPECT_EQ(column("GR", "GRTIPO"), (Strings{"CARNES", "PESCADO", "MARISCO"}));
    // The edit counter is back to zero once every editor has closed.
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(CatalogueScreens, ARenamedActionLeavesItsIngredientsAndCounterAsTheyWere) {
    app->lTorvencina = true;
    // Unlike a family rename, renaming an action keeps its count of 2 and leaves the ingredient's
    // ALACCION on the old name.
    addAction("LAVAR", 2);
    addIngredient({"1", "Apio", "", 0, 0, "", "LAVAR"});
    TableScreen* s = open("ACCIONES");
    NextModal rename([](QWidget* w) {
        static_cast<catalogue::NameEditor*>(w)->nameEdit()->setText("PELAR");
        cattest::click(w, 1);
    });
    EXPECT_EQ(ACEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(column("AC", "ACACCION"), Strings{"PELAR"});
    EXPECT_EQ(column("AC", "ACALIMENT"), Strings{"2.00"});
    EXPECT_EQ(column("AL", "ALACCION"), Strings{"LAVAR"});
}

TEST_F(CatalogueScreens, DeletingAPlaceEmptiesOnlyTheIngredientsThatNameItExactly) {
    addPlace("ARMARIO", 0);
    addPlace("DESPENSA", 2);
    addPlace("NEVERA", 1);
    addIngredient({"1", "Arroz", "", 0, 0, "DESPENSA"});
    // "Despensa" differs from "DESPENSA" in case only; the place deletion empties exact matches
    // alone, so Pasta keeps its place.
    addIngredient({"2", "Pasta", "", 0, 0, "Despensa"});
    TableScreen* s = open("UBICACIONES");
    standOnName(s, "DESPENSA");
    // Answers yes to the confirmation that deletion asks before it changes anything.
    msg::queueAnswer(true);
    UBBORRA(s->grid(), s->counter());
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("¿ Está seguro de querer borrar esta ubicación ?\r\nDESPENSA")});
    EXPECT_EQ(column("AL", "ALUBICACI"), (Strings{"", "Despensa"}));
    EXPECT_EQ(currentName(s), "NEVERA");  // the row that followed
    // ARMARIO is row 0, so the following row, NEVERA, is now row 1.
    EXPECT_EQ(s->grid()->currentIndex().row(), 1);
    EXPECT_EQ(column("UB", "UBALIMENT"), (Strings{"0.00", "1.00"}));
}

TEST_F(CatalogueScreens, DeletingAFamilyOrSupplierEmptiesItsIngredientsInAnyCase) {
    addFamily("FRUTA");
    addSupplier("Acme");
    // "fruta" and "ACME" match FRUTA and Acme ignoring case and are emptied; "FRUTAS" and "Acme
    // SA" are other names and stay.
    addIngredient({"1", "Pera", "fruta", 0, 0, "", "", "ACME"});
    addIngredient({"2", "Kiwi", "FRUTAS", 0, 0, "", "", "Acme SA"});
    addLine("ES", {"R1", "1", 1, 0, 0, "PERA", "ACME"});
    // Each screen holds a single row, so deleting it leaves the area at end of file.
    for (const char* command : {"GRUPOS", "PROVEEDORES"}) {
        TableScreen* s = open(command);
        msg::queueAnswer(true);
        s->runAction("Borrar");
        EXPECT_TRUE(s->area().eof()) << command;
    }
    EXPECT_EQ(column("AL", "ALTIPO"), (Strings{"", "FRUTAS"}));
    EXPECT_EQ(column("AL", "ALPROVEED"), (Strings{"", "Acme SA"}));
    // The stored cost-sheet line keeps the supplier's name after the supplier is deleted.
    EXPECT_EQ(column("ES", "ESPROVEED"), Strings{"ACME"});  // the lines keep the name
}

TEST_F(CatalogueScreens, ASupplierRenamedFromItsEditorReachesIngredientsAndStoredLines) {
    addSupplier("ACME");
    addIngredient({"1", "Aceite", "", 0, 0, "", "", "acme"});
    addLine("ES", {"R1", "1", 1, 0, 0, "ACEITE", "Acme"});
    // The same line in the TS table; the rename below reaches the ES line but leaves this one as
    // it was.
    addLine("TS", {"R1", "1", 1, 0, 0, "ACEITE", "Acme"});
    TableScreen* s = open("PROVEEDORES");
    NextModal rename([](QWidget* w) {
        auto* dlg = static_cast<ingredients::SupplierEditor*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Modificar proveedor");
        dlg->nameEdit()->setText("ACME SA");
        dlg->field(102)->setText("B12345678");
        // Notes typed with "\n" are stored with "\r\n" line breaks, as PRNOTAS shows below.
        dlg->notes()->setPlainText("uno\ndos");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(PREDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(column("AL", "ALPROVEED"), Strings{"ACME SA"});
    EXPECT_EQ(column("ES", "ESPROVEED"), Strings{"ACME SA"});
    EXPECT_EQ(column("TS", "ESPROVEED"), Strings{"Acme"});
    EXPECT_EQ(column("PR", "PRCIF"), Strings{"B12345678"});
    EXPECT_EQ(column("PR", "PRNOTAS"), Strings{"uno\r\ndos"});
}

TEST_F(CatalogueScreens, SupplierWebAndMailOpenTheCurrentRowsOrTheFieldsAddress) {
    const uint32_t acme = addSupplier("ACME");
    area("PR").goTo(acme);
    area("PR").put("PRURL", std::string("www.acme.es"));
    area("PR").put("PREMAIL", std::string("ventas@acme.es"));
    area("PR").commit();
    // Urls records each address the program asks to open, so nothing is really opened.
    ingtest::Urls urls;
    TableScreen* s = open("PROVEEDORES");
    s->runAction("Visitar sitio web");
    s->runAction("Enviar e-mail");
    ASSERT_EQ(urls.seen.size(), 2u);
    EXPECT_EQ(urls.seen[0].toString(), "http://www.acme.es");
    EXPECT_EQ(urls.seen[1].scheme(), "mailto");
    NextModal editor([&](QWidget* w) {
        auto* dlg = static_cast<ingredients::SupplierEditor*>(w);
        dlg->field(109)->setText("https://tienda.acme.es");
        // Button 112 opens the address as typed in field 109, before the supplier is saved.
        cattest::click(dlg, 112);  // before it is saved
        // A file: address is refused with one message and not opened; the editor is then cancelled
        // with control 2, so nothing is saved.
        dlg->field(109)->setText("file:///etc/passwd");
        cattest::click(dlg, 112);
        cattest::click(dlg, 2);
    });
    PREDITA(s->grid(), kModify, s->counter(), s->window());
    ASSERT_EQ(urls.seen.size(), 3u);
    EXPECT_EQ(urls.seen[2].toString(), "https://tienda.acme.es");
    EXPECT_EQ(messages().size(), 1);  // the other scheme is refused with a message
}

TEST_F(CatalogueScreens, PickersOfPlacesAndActionsOpenAtTheTopAndFamiliesOnTheValue) {
    app->lTorvencina = true;
    for (const char* p : {"ARMARIO", "DESPENSA", "NEVERA"}) addPlace(p);
    for (const char* f : {"CARNE", "FRUTA", "VERDURA"}) addFamily(f);
    for (const char* a : {"LAVAR", "PELAR"}) addAction(a);
    // One picker, the value it is opened with, the row it starts on, and the value chosen after
    // one Down key.
    struct Case {
        void (*pick)(const QString&, QLineEdit*, QWidget*);
        const char* value;
        int startRow;
        const char* chosen;  // after one row down
    };
    const Case cases[] = {
        {UBSELECCION, "NEVERA", 0, "DESPENSA"},
        {ACSELECCION, "PELAR", 0, "PELAR"},
        {GRSELECCION, "FRUTA", 1, "VERDURA"},
    };
    for (const Case& c : cases) {
        QLineEdit field;
        int row = -1;
        NextModal pick([&](QWidget* w) {
            auto* dlg = static_cast<PickerDialog*>(w);
            row = dlg->grid()->currentIndex().row();
            QTest::keyClick(dlg->grid(), Qt::Key_Down);
            cattest::click(dlg, 1);
        });
        c.pick(QString::fromUtf8(c.value), &field, nullptr);
        EXPECT_EQ(row, c.startRow) << c.value;
        EXPECT_EQ(field.text(), QString::fromUtf8(c.chosen)) << c.value;
    }
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(CatalogueScreens, APlaceCreatedFromTheLookupComesBackIntoTheFieldAsSaved) {
    QLineEdit field;
    field.setText("sotano");
    // Answers yes to the question whether the unknown place should be created now.
    msg::queueAnswer(true);
    NextModal create([](QWidget* w) {
        auto* dlg = static_cast<catalogue::NameEditor*>(w);
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Añadir ubicación"));
        // The new place's editor starts with the text typed in the field, and the name saved
        // there, in capitals, comes back into the field.
        EXPECT_EQ(dlg->nameEdit()->text(), "sotano");
        dlg->nameEdit()->setText(QString::fromUtf8("SÓTANO"));
        cattest::click(dlg, 1);
    });
    EXPECT_TRUE(UBCLAVE(field.text(), &field, kLookup));
    EXPECT_EQ(field.text(), QString::fromUtf8("SÓTANO"));
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("Ubicación inexistente. ¿ Desea darla de alta ahora? ")});
    // A place created this way starts with a count of 0.00.
    EXPECT_EQ(column("UB", "UBALIMENT"), Strings{"0.00"});

    field.setText("nada");
    // Answering no returns false and blanks the field.
    msg::queueAnswer(false);
    EXPECT_FALSE(UBCLAVE(field.text(), &field, kLookup));
    EXPECT_EQ(field.text(), "");
    // A blank value passes without a question and without creating anything.
    EXPECT_TRUE(UBCLAVE(QStringLiteral("  "), &field, kLookup));  // an empty place is accepted
}

TEST_F(CatalogueScreens, ListsOfUsesShowTheIngredientsOfAnEntry) {
    addFamily("CARNE");
    addPlace("DESPENSA");
    addIngredient({"T1", "Ternera", "carne", 9.5, 0, "DESPENSA"});
    addIngredient({"P1", "Pollo", "CARNE", 6, 0, "Despensa"});
    // "CARNES" and "DESPENSA" decide the lists below: Cordero is not in CARNE's list, and Pollo,
    // whose place is "Despensa", is not in DESPENSA's.
    addIngredient({"C1", "Cordero", "CARNES", 12, 0, "DESPENSA"});
    struct Case {
        const char* command;
        const char* title;
        QStringList names;
        int columns;
    };
    const Case cases[] = {
        {"GRUPOS", "Ingredientes de la familia: CARNE", {"Pollo", "Ternera"}, 5},
        {"UBICACIONES", "Alimentos en: DESPENSA", {"Cordero", "Ternera"}, 3},
    };
    for (const Case& c : cases) {
        TableScreen* s = open(c.command);
        QString title;
        QStringList names;
        int columns = 0;
        NextModal uses([&](QWidget* w) {
            title = w->windowTitle();
            // The list of uses shows its ingredients in the grid with control id 110.
            QTableView* grid = control<QTableView>(w, 110);
            columns = grid->model()->columnCount();
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                names << grid->model()->index(r, 0).data().toString().trimmed();
            cattest::click(w, 1);
        });
        s->runAction(
            QString::fromUtf8(c.command == std::string("GRUPOS") ? "Ver Ingredientes" : "Ver ingredientes"));
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(names, c.names) << c.command;
        EXPECT_EQ(columns, c.columns) << c.command;
        EXPECT_EQ(app->nEdit, 0);
    }
}

TEST_F(CatalogueScreens, PrintHandsOverEachScreensReport) {
    app->lTorvencina = true;
    struct Case {
        const char* command;
        int columns;
        const char* kind;
        const char* total;
    };
    const Case cases[] = {
        {"GRUPOS", 1, "1.- Todas las familias de ingredientes", "Total familias: "},
        {"PROVEEDORES", 10, "1.- Todos los proveedores, con el orden determinado", "Total proveedores: "},
        {"UBICACIONES", 2, "1.- Todas las ubicaciones", "Total ubicaciones: "},
        {"ACCIONES", 2, "1.- Todas las acciones", "Total acciones: "},
    };
    for (const Case& c : cases) {
        TableScreen* s = open(c.command);
        PrintRequest seen;
        // The handler captures `seen` by reference and is replaced by an empty one right after the
        // action, so no later run of the print command reaches this loop's gone variable.
        commands::add(kPrintCommand, [&] { seen = *pendingPrint(); });
        s->runAction("Imprimir");
        commands::add(kPrintCommand, {});
        ASSERT_NE(seen.report, nullptr) << c.command;
        // Column counts: 1 for families, 10 for suppliers, 2 for places and actions; each report
        // offers a single kind.
        EXPECT_EQ(seen.report->columns.size(), c.columns) << c.command;
        ASSERT_EQ(seen.report->kinds.size(), 1) << c.command;
        EXPECT_EQ(seen.report->kinds[0].text, c.kind);
        EXPECT_EQ(seen.report->totalText, c.total);
    }
}

}  // namespace
