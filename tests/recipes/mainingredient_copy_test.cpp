// The main ingredients as the recipes name them: by the copy of the first 20 of the name's 30 characters.
// Long names picked, renamed and deleted inside the recipe editor's picker, renamed and deleted from their
// screen, a recipe holding such a copy saved in the express editor and deleted from the recipe screen, and
// two entries that older data let share one copy; after each, both tables are read back by an independent
// reader (dbfread) and every counter compared with a count of the recipes that name its entry.
#include <QTableView>
#include <algorithm>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/mainingredients.h"
#include "catalogues/tablescreen.h"
#include "dbf/workarea.h"
#include "editor_support.h"
#include "recipes/expresseditor.h"
#include "recipes/fulleditor.h"
#include "recipes/screen.h"
#include "support/dbfread.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace editortest;
using testdata::ansi;

namespace {

const char* const kNavarra = "Pimiento rojo de Navarra";
const char* const kNavalmoral = "Pimiento rojo de Navalmoral";
const char* const kGarbanzos = "Garbanzos de Fuentesaúco";

// Builds the message expected when a typed name's first 20 characters equal an existing entry's
// copy; the last case expects it once for each refused name.
std::string copyTaken(const char* copy, const char* entry) {
    return std::string("Ingrediente principal existente: «") + entry +
           "».\r\nLas recetas guardan solo los 20 primeros caracteres del nombre («" + copy +
           "») y no distinguirían uno de otro.";
}
// Each delete case appends the entry's name to this question to match what said() records.
const std::string kDeleteQuestion = "¿ Está seguro de querer borrar este ingrediente principal ?\r\n";

class MainIngredientCopies : public EditorTest {
  public:
    // The full editor, its main-ingredient field (control 109 on page 'A') and the button (133 on
    // the same page) that opens that field's picker.
    struct Editor {
        recipes::RecipeEditor* dialog;
        QLineEdit* field;  // the main ingredient's
        QPushButton* pick;
    };

    // Clicks the row of a grid that shows `name` (trimmed) in any column.
    static void clickRow(QTableView* grid, const QString& name) {
        // Scans row by row, then column by column, and clicks the first cell whose trimmed text
        // equals `name`, so a name that shows in two rows always selects the upper one.
        QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex i = m->index(r, c);
                if (i.data().toString().trimmed() != name) continue;
                // Scrolled into view first: visualRect of an index off screen lies outside the
                // viewport, and the click there would select nothing.
                grid->scrollTo(i);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(i).center());
                return;
            }
        // Reached only when no cell matched; the case then carries on with whatever row was
        // current.
        ADD_FAILURE() << "the grid does not show " << name.toStdString();
    }
    // Every row of the two tables gone, then the entries (name, counter) and the recipes (code, copy).
    void start(const std::vector<std::pair<const char*, int>>& entries,
               const std::vector<std::pair<const char*, const char*>>& recipes) {
        // Both tables are emptied for every case, so no entry or recipe of an earlier case changes
        // this case's counts; counters go in as doubles since IPRECETAS is numeric, and each
        // recipe gets the title "Receta <code>", which the recipe-screen case clicks.
        emptyTables({"RE", "IP"});
        for (const auto& [name, uses] : entries)
            t.add("IP", {{"IPINGRED", ansi(name)}, {"IPRECETAS", static_cast<double>(uses)}});
        for (const auto& [code, copy] : recipes)
            t.recipe(code, std::string("Receta ") + code, {{"REINGPRI", ansi(copy)}});
    }
    // Finds the recipe by its code under order 2 (codes padded to 10 characters as the key holds
    // them), then puts RE back on order 1 and on that record, so the editor opened next finds it
    // as the current record.
    void standOnRecipe(const char* code) {
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(2u);
        // On failure the assertion returns from this method, and the caller goes on with RE
        // wherever the seek left it.
        ASSERT_TRUE(re.seek(dbf::Value(catalogue::padded(code, 10))));
        const uint32_t r = re.recNo();
        re.setOrder(1u);
        re.goTo(r);
    }

    // The full editor on a recipe: `act` on it, then OK.
    void inFullEditor(const char* code, const std::function<void(const Editor&)>& act) {
        standOnRecipe(code);
        // Set inside the handler and checked after REEDITA returns, so a dialog that never came up
        // fails the case instead of passing silently.
        bool seen = false;
        // The handler is registered before REEDITA opens the dialog modally; it runs inside that
        // dialog's own event loop.
        whenModal([](QDialog* d) { return d->objectName() == "RE_EDIT_ES"; },
                  [&](QDialog* d) {
                      seen = true;
                      auto* e = qobject_cast<recipes::RecipeEditor*>(d);
                      // The main-ingredient field and its picker button sit on page 'A', which is
                      // brought to the front so the clicks land on visible widgets.
                      e->folder()->setCurrentWidget(e->page('A'));
                      act({e, e->field('A', 109), child<QPushButton>(e->page('A'), 133)});
                      // Button 1 saves; a dialog still visible afterwards refused the save, and it
                      // is rejected so that REEDITA returns rather than waiting forever.
                      QTest::mouseClick(child<QPushButton>(e, 1), Qt::LeftButton);
                      if (e->isVisible()) {
                          ADD_FAILURE()
                              << "the editor refused the save: " << ::testing::PrintToString(said());
                          e->reject();
                      }
                  },
                  true, kPatience);
        REEDITA(nullptr, 2);
        EXPECT_TRUE(seen);
    }
    // The picker of the main ingredient's field, with `act` on it.
    void usePicker(const Editor& e, const std::function<void(catalogue::PickerDialog*)>& act) {
        // The picker is modal, so the handler must be set before the click that opens it; the
        // editor is reactivated afterwards so later input goes to it.
        onPicker(act);
        QTest::mouseClick(e.pick, Qt::LeftButton);
        reactivate(e.dialog);
    }
    static void choose(catalogue::PickerDialog* p, const char* name) {
        clickRow(p->grid(), QString::fromUtf8(name));
    }
    // The main-ingredient screen, with `act` on it; closed again afterwards, the tables reopened.
    void onScreen(const std::function<void(catalogue::TableScreen*)>& act) {
        INGREDPRIN();
        // Null means the screen did not open; the assertion then returns before `act` runs.
        catalogue::TableScreen* s = catalogue::TableScreen::current();
        ASSERT_NE(s, nullptr);
        act(s);
        closeScreens();
    }
    void onRecipeScreen(const std::function<void(recipes::RecipeScreen*)>& act) {
        RECETAS();
        recipes::RecipeScreen* s = recipes::RecipeScreen::current();
        ASSERT_NE(s, nullptr);
        act(s);
        closeScreens();
    }
    void closeScreens() {
        // Closing the screen and delivering its deferred deletion at once finishes the teardown
        // before the next case; if that left RE closed, every table is reopened for the next
        // start().
        if (app->oDlg) app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!t.ws.find("RE")) t.openAll();
    }

    // The recipes' copies as an independent reader finds them, in record order.
    QStringList copies() { return oracletest::dbfreadRows(t.dir.filePath("recetas.dbf"), {"REINGPRI"}); }
    // The entries and their counters as it finds them, in record order.
    QStringList entries() {
        // Each row comes back as "name|counter", which expectCountersRight splits on '|'.
        return oracletest::dbfreadRows(t.dir.filePath("ingredip.dbf"), {"IPINGRED", "IPRECETAS"});
    }
    // Every entry's counter is the number of recipes that name it: those whose copy (20 characters, letter
    // case aside) begins its name, counted for the first such entry in the name order; both tables as
    // dbfread reads them.
    void expectCountersRight() {
        // The counter as stored, next to the number of recipes found to name the entry.
        struct Entry {
            QString name;
            int counter = 0;
            int counted = 0;
        };
        std::vector<Entry> es;
        for (const QString& row : entries()) {
            const QStringList f = row.split('|');
            es.push_back({f.value(0), f.value(1).toInt(), 0});
        }
        // Pointers into `es`, which is not resized afterwards, so they stay valid.
        std::vector<Entry*> byName;
        for (Entry& e : es) byName.push_back(&e);
        // Stable, so two names equal apart from letter case keep their record order; compared in
        // upper case, so "NAVAL…" (L before R) sorts ahead of "NAVAR…".
        std::stable_sort(byName.begin(), byName.end(), [](const Entry* a, const Entry* b) {
            return a->name.toUpper() < b->name.toUpper();
        });
        // Blank copies name no entry. Each other copy counts once, for the first entry in name
        // order whose first 20 characters match it: "Pimiento rojo de Nav" counts for kNavalmoral,
        // not kNavarra.
        for (const QString& copy : copies()) {
            if (copy.trimmed().isEmpty()) continue;
            for (Entry* e : byName)
                if (e->name.left(20).trimmed().toUpper() == copy.trimmed().toUpper()) {
                    ++e->counted;
                    break;
                }
        }
        // The name is streamed so a failure shows which entry is wrong.
        for (const Entry& e : es) EXPECT_EQ(e.counter, e.counted) << e.name.toStdString();
    }
};

// What a person does, and what the tables hold afterwards.
struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> before;           // name, counter (right before the case)
    std::vector<std::pair<const char*, const char*>> recipes;  // code, copy held
    // Drives the program as a person would, through the fixture.
    std::function<void(MainIngredientCopies&)> act;
    QStringList copies;   // afterwards, in record order
    QStringList entries;  // afterwards, "name|counter" in record order
    // The messages the program shows during `act`, in the order shown.
    std::vector<std::string> said;
};

}  // namespace

TEST_F(MainIngredientCopies, EveryCounterCountsTheRecipesThatNameItsEntryByTheirCopy) {
    using M = MainIngredientCopies;
    // In each case the counters before and after must both match the recipes, as
    // expectCountersRight checks around `act`.
    const std::vector<Case> cases = {
        {"a long name picked in the full editor's picker",
         {{kNavarra, 1}, {kGarbanzos, 0}},
         {{"A1", "Pimiento rojo de Nav"}},
         [](M& m) {
             // Picking another entry moves the recipe's count: kNavarra goes from 1 to 0 and
             // kGarbanzos from 0 to 1.
             m.inFullEditor("A1", [&m](const M::Editor& e) {
                 m.usePicker(e, [&m](catalogue::PickerDialog* p) {
                     m.choose(p, kGarbanzos);
                     // Button 1 of the picker confirms the highlighted entry.
                     QTest::mouseClick(p->button(1), Qt::LeftButton);
                 });
                 // Only the first 20 characters of the 24-character name reach the field.
                 EXPECT_EQ(e.field->text(), "Garbanzos de Fuentes");
             });
         },
         {"Garbanzos de Fuentes"},
         {"Pimiento rojo de Navarra|0", "Garbanzos de Fuentesaúco|1"},
         {}},
        {"a long name renamed inside the full editor's picker",
         {{kNavarra, 2}},
         {{"A1", "Pimiento rojo de Nav"}, {"A2", "Pimiento rojo de Nav"}},
         [](M& m) {
             // A rename in the picker rewrites the copy of every recipe naming the entry,
             // including A2, which is not the one being edited; the counter of 2 stays with the
             // renamed entry.
             m.inFullEditor("A1", [&m](const M::Editor& e) {
                 m.usePicker(e, [&m](catalogue::PickerDialog* p) {
                     m.choose(p, kNavarra);
                     // Its first 20 characters, "Piquillo de Lodosa a", are the copy that both
                     // recipes must hold afterwards.
                     renameInPicker(p, "Piquillo de Lodosa asado");
                     QTest::mouseClick(p->button(2), Qt::LeftButton);
                 });
                 EXPECT_EQ(e.field->text(), "Piquillo de Lodosa a") << "the field follows the entry";
             });
         },
         {"Piquillo de Lodosa a", "Piquillo de Lodosa a"},
         {"Piquillo de Lodosa asado|2"},
         {}},
        {"a long name deleted inside the full editor's picker",
         {{kGarbanzos, 2}, {"Arroz", 0}},
         {{"A1", "Garbanzos de Fuentes"}, {"A2", "Garbanzos de Fuentes"}},
         [](M& m) {
             // Deleting the entry blanks both recipes' copies; Arroz, named by no recipe, keeps
             // its counter of 0.
             m.inFullEditor("A1", [&m](const M::Editor& e) {
                 m.usePicker(e, [&m](catalogue::PickerDialog* p) {
                     m.choose(p, kGarbanzos);
                     deleteInPicker(p);
                     QTest::mouseClick(p->button(2), Qt::LeftButton);
                 });
                 EXPECT_EQ(e.field->text(), "") << "the field follows the entry";
             });
         },
         {"", ""},
         {"Arroz|0"},
         {kDeleteQuestion + kGarbanzos}},
        {"a long name deleted from its screen",
         {{kGarbanzos, 1}, {kNavarra, 1}},
         {{"A1", "Garbanzos de Fuentes"}, {"A2", "Pimiento rojo de Nav"}},
         [](M& m) {
             // Only A1 named kGarbanzos, so only its copy is blanked; A2 and kNavarra's counter of
             // 1 stay as they were.
             m.onScreen([](catalogue::TableScreen* s) {
                 M::clickRow(s->grid(), QString::fromUtf8(kGarbanzos));
                 // The answer is queued before the click, which raises the confirmation.
                 msg::queueAnswer(true);
                 clickItem(s->actions(), "Borrar");
             });
         },
         {"", "Pimiento rojo de Nav"},
         {"Pimiento rojo de Navarra|1"},
         {kDeleteQuestion + kGarbanzos}},
        {"a long name renamed from its screen",
         {{kGarbanzos, 2}},
         {{"A1", "Garbanzos de Fuentes"}, {"A2", "Garbanzos de Fuentes"}},
         [](M& m) {
             // The new name is exactly 30 characters long; its copy, "Garbanzo pedrosillan",
             // replaces the old one in both recipes.
             m.onScreen([](catalogue::TableScreen* s) {
                 M::clickRow(s->grid(), QString::fromUtf8(kGarbanzos));
                 // Registered before "Modificar", which opens the entry's form.
                 onEntryEditor([](catalogue::EditorForm* f) {
                     EXPECT_TRUE(typeName(f, QString::fromUtf8("Garbanzo pedrosillano zamorano")));
                 });
                 clickItem(s->actions(), "Modificar");
             });
         },
         {"Garbanzo pedrosillan", "Garbanzo pedrosillan"},
         {"Garbanzo pedrosillano zamorano|2"},
         {}},
        {"a recipe holding a long name's copy saved in the express editor",
         {{kGarbanzos, 1}},
         {{"A1", "Garbanzos de Fuentes"}},
         [](M& m) {
             // The recipe's title is changed and saved while its copy stays as it was;
             // kGarbanzos's counter must stay at 1, not count the same recipe twice.
             m.standOnRecipe("A1");
             whenModal([](QDialog* d) { return d->objectName() == "RE_EDIT_EXPRES_ES"; },
                       [](QDialog* d) {
                           type(child<QLineEdit>(d, 101), "Cocido", child<QLineEdit>(d, 109));
                           QTest::mouseClick(child<QPushButton>(d, 1), Qt::LeftButton);
                           // A save refused leaves the dialog up; rejecting it lets REEDITAEXPRES
                           // return.
                           if (d->isVisible()) d->reject();
                       },
                       true, kPatience);
             REEDITAEXPRES(nullptr, 2);
         },
         {"Garbanzos de Fuentes"},
         {"Garbanzos de Fuentesaúco|1"},
         {}},
        {"a recipe holding a long name's copy deleted from the recipe screen",
         {{kGarbanzos, 2}},
         {{"A1", "Garbanzos de Fuentes"}, {"A2", "Garbanzos de Fuentes"}},
         [](M& m) {
             // Deleting recipe A1 lowers kGarbanzos's counter from 2 to 1; A2 keeps its copy.
             m.onRecipeScreen([](recipes::RecipeScreen* s) {
                 M::clickRow(s->grid(), "Receta A1");
                 msg::queueAnswer(true);
                 clickItem(s->panel(1), "Borrar");
             });
         },
         {"Garbanzos de Fuentes"},
         {"Garbanzos de Fuentesaúco|1"},
         {"¿ Está seguro de borrar esta receta ?\r\nReceta A1"}},
        // Older data: two entries with one copy. The recipes count for the first in the name order.
        {"of two entries with one copy, the one counted deleted",
         {{kNavarra, 0}, {kNavalmoral, 3}},
         {{"A1", "Pimiento rojo de Nav"}, {"A2", "Pimiento rojo de Nav"}, {"A3", "Pimiento rojo de Nav"}},
         [](M& m) {
             // kNavalmoral sorts first, so it holds all 3 counts; deleting it leaves the copies
             // alone because kNavarra still has that copy, and the 3 counts pass to kNavarra.
             m.onScreen([](catalogue::TableScreen* s) {
                 M::clickRow(s->grid(), kNavalmoral);
                 msg::queueAnswer(true);
                 clickItem(s->actions(), "Borrar");
             });
         },
         {"Pimiento rojo de Nav", "Pimiento rojo de Nav", "Pimiento rojo de Nav"},
         {"Pimiento rojo de Navarra|3"},
         {kDeleteQuestion + kNavalmoral}},
        {"of two entries with one copy, the other deleted",
         {{kNavarra, 0}, {kNavalmoral, 3}},
         {{"A1", "Pimiento rojo de Nav"}, {"A2", "Pimiento rojo de Nav"}, {"A3", "Pimiento rojo de Nav"}},
         [](M& m) {
             // kNavarra counted none of the recipes, so deleting it leaves kNavalmoral with its 3
             // and the copies as they were.
             m.onScreen([](catalogue::TableScreen* s) {
                 M::clickRow(s->grid(), kNavarra);
                 msg::queueAnswer(true);
                 clickItem(s->actions(), "Borrar");
             });
         },
         {"Pimiento rojo de Nav", "Pimiento rojo de Nav", "Pimiento rojo de Nav"},
         {"Pimiento rojo de Navalmoral|3"},
         {kDeleteQuestion + kNavarra}},
        {"of two entries with one copy, the one counted renamed apart",
         {{kNavarra, 0}, {kNavalmoral, 2}},
         {{"A1", "Pimiento rojo de Nav"}, {"A2", "Pimiento rojo de Nav"}},
         [](M& m) {
             // The new name's copy, "Pimiento de Navalmor", matches no recipe; the recipes keep
             // "Pimiento rojo de Nav", which now counts for kNavarra (2), and the renamed entry is
             // left with 0.
             m.onScreen([](catalogue::TableScreen* s) {
                 M::clickRow(s->grid(), kNavalmoral);
                 onEntryEditor([](catalogue::EditorForm* f) {
                     EXPECT_TRUE(typeName(f, QString::fromUtf8("Pimiento de Navalmoral")));
                 });
                 clickItem(s->actions(), "Modificar");
             });
         },
         {"Pimiento rojo de Nav", "Pimiento rojo de Nav"},
         {"Pimiento rojo de Navarra|2", "Pimiento de Navalmoral|0"},
         {}},
        {"a name whose copy another entry has is refused when typed; thirty characters are taken",
         {{kNavarra, 1}},
         {{"A1", "Pimiento rojo de Nav"}},
         [](M& m) {
             m.onScreen([](catalogue::TableScreen* s) {
                 onEntryEditor([](catalogue::EditorForm* f) {
                     // A 32-character name whose first 20 characters equal kNavarra's copy:
                     // refused with copyTaken, and the field is emptied.
                     EXPECT_FALSE(typeName(f, QString::fromUtf8("Pimiento rojo de Navas de Tolosa")));
                     EXPECT_EQ(f->nameEdit()->text(), "");
                     // The copy typed on its own is refused the same way, giving the second
                     // copyTaken message.
                     EXPECT_FALSE(typeName(f, QString::fromUtf8("Pimiento rojo de Nav")));
                     // A 30-character name whose copy, "Espárragos trigueros", no entry has: taken
                     // whole and stored with a counter of 0.
                     EXPECT_TRUE(typeName(f, QString::fromUtf8("Espárragos trigueros de Huétor")));
                 });
                 clickItem(s->actions(), "Nuevo");
             });
         },
         {"Pimiento rojo de Nav"},
         {"Pimiento rojo de Navarra|1", "Espárragos trigueros de Huétor|0"},
         {copyTaken("Pimiento rojo de Nav", kNavarra), copyTaken("Pimiento rojo de Nav", kNavarra)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.before, c.recipes);
        // The counters are checked before `act`, so a wrong count afterwards comes from `act` and
        // not from the case's data.
        expectCountersRight();  // every case starts right
        c.act(*this);
        EXPECT_EQ(said(), c.said);
        EXPECT_EQ(copies(), c.copies);
        EXPECT_EQ(entries(), c.entries);
        expectCountersRight();
        // No edit may be left marked open once a case has ended.
        EXPECT_EQ(app->nEdit, 0);
    }
}
