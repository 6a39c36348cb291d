// The main ingredients: names of thirty characters that the recipes name by their first twenty,
// cascades of the whole name or copy, lookups that leave the recipe with the copy of the name actually
// created, and the list of uses.
#include <gtest/gtest.h>

#include "catalogues/dialogs.h"
#include "catalogues/mainingredients.h"
#include "catalogues/nameeditor.h"
#include "screens_support.h"
#include "support/painted.h"
#include "ui/autoget.h"
#include "ui/tabs.h"
#include "ui/vmenu.h"

using namespace catalogue;
using shelltest::NextModal;

namespace {

class MainIngredients : public cattest::ScreensTest {
  protected:
    void fill() {
        for (const char* name : {"Arroz", "Pollo", "Arroz bomba"})
            addRow("IP", {{"IPINGRED", std::string(name)}});
        addRecipes({{{"RETITULO", std::string("a")}, {"REINGPRI", std::string("ARROZ")}},
                    {{"RETITULO", std::string("b")}, {"REINGPRI", std::string("arroz bomba")}},
                    {{"RETITULO", std::string("c")}, {"REINGPRI", std::string("Arroz")}},
                    {{"RETITULO", std::string("d")}, {"REINGPRI", std::string("Pollo")}}});
    }
    TableScreen* open() { return openScreen(INGREDPRIN); }
    void standOn(TableScreen* s, const std::string& name) {
        dbf::WorkArea& ip = area("IP");
        ASSERT_TRUE(ip.seek(dbf::upper1252(padded(ansi(name), 30))));
        refreshAfter(s->grid(), s->counter());
    }
};

// Renames and deletions must reach the recipes whose main ingredient is the whole name in any
// letter case, and must skip a name that only begins with it.
TEST_F(MainIngredients, RenameAndDeletionReachTheWholeNameInAnyCaseOnly) {
    fill();
    TableScreen* s = open();
    ASSERT_TRUE(s);
    // The screen has a single tab, so only one prompt is listed.
    EXPECT_EQ(s->tabs()->aPrompts, QStringList{" Ingredientes principales "});
    standOn(s, "Arroz");
    // NextModal handles the next modal dialog that opens: it types the new name and clicks control
    // 1, which these tests use to accept.
    NextModal rename([](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Modificar ingrediente principal");
        dlg->nameEdit()->setText("Arroz largo");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(IPEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    // "ARROZ" and "Arroz" both become "Arroz largo", but "arroz bomba" stays, because it only
    // begins with the old name.
    EXPECT_EQ(texts("RE", "REINGPRI"),
              (std::vector<std::string>{"Arroz largo", "arroz bomba", "Arroz largo", "Pollo"}));
    standOn(s, "Arroz bomba");
    // The yes answer is queued before the call because IPBORRA asks for confirmation before it
    // deletes.
    msg::queueAnswer(true);
    IPBORRA(s->grid(), s->counter());
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8(
                              "¿ Está seguro de querer borrar este ingrediente principal ?\r\nArroz bomba")});
    // Only the recipe that named "arroz bomba" is blanked, and the two renamed recipes keep "Arroz
    // largo".
    EXPECT_EQ(texts("RE", "REINGPRI"), (std::vector<std::string>{"Arroz largo", "", "Arroz largo", "Pollo"}));
    EXPECT_EQ(current("IP", "IPINGRED"), "Arroz largo");  // the row that followed
}

TEST_F(MainIngredients, ANameTakesThirtyCharactersAndALookupKeepsTheCopyOfTheNameCreated) {
    fill();
    TableScreen* s = open();
    int width = 0;
    NextModal add([&](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        // The maximum length is captured inside the handler so that it can be checked after the
        // dialog has closed.
        width = dlg->nameEdit()->maxLength();
        // This name is 29 characters long and fits the 30 the box allows, so the box keeps it
        // unchanged.
        dlg->nameEdit()->setText("Tomate triturado con albahaca");
        EXPECT_EQ(dlg->nameEdit()->text(), "Tomate triturado con albahaca");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(IPEDITA(s->grid(), kNew, s->counter(), s->window()), true);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(current("IP", "IPINGRED"), "Tomate triturado con albahaca");
    // A name of thirty characters is shown whole.
    addRow("IP", {{"IPINGRED", std::string("Garbanzos de Fuentesaúco")}});
    refreshAfter(s->grid(), s->counter());
    QString shown;
    NextModal show([&](QWidget* w) {
        shown = static_cast<NameEditor*>(w)->nameEdit()->text();
        // Control 2 closes the editor without saving; the handler only reads what the box shows.
        cattest::click(w, 2);
    });
    IPEDITA(s->grid(), kModify, s->counter(), s->window());
    EXPECT_EQ(shown, QString::fromUtf8("Garbanzos de Fuentesaúco"));

    // From the recipe editor: "pavo" created as "Pavo real" leaves the recipe naming "Pavo real".
    QLineEdit field;
    field.setText("pavo");
    QString value = "pavo";
    // The yes answer accepts the offer to create a missing ingredient, and the next modal names
    // the new ingredient "Pavo real". The lookup then hands back the created name, not the typed
    // one.
    msg::queueAnswer(true);
    NextModal create([](QWidget* w) {
        static_cast<NameEditor*>(w)->nameEdit()->setText("Pavo real");
        cattest::click(w, 1);
    });
    EXPECT_TRUE(IPCLAVE(value, &field, kLookup));
    EXPECT_EQ(value, "Pavo real");
    EXPECT_EQ(field.text(), "Pavo real");
    // This reads off the creation offer's message, which is not checked here.
    messages();

    NextModal pick([](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Selección de ingrediente principal"));
        // In the picker's order the last row holds "Tomate triturado con albahaca", so that is the
        // ingredient the recipe receives.
        dlg->grid()->setCurrentIndex(dlg->grid()->model()->index(dlg->grid()->model()->rowCount() - 1, 0));
        cattest::click(dlg, 1);
    });
    IPSELECCION(value, &field, nullptr);
    // The recipe keeps only the first twenty characters of the 29-character name, so the value
    // ends at "con".
    EXPECT_EQ(value, "Tomate triturado con");
    EXPECT_EQ(field.text(), "Tomate triturado con");
    // app->nEdit is back to zero after all the dialogs of the test.
    EXPECT_EQ(app->nEdit, 0);
}

// A name of the table's thirty characters reads whole in the editor's box as it opens, in the widest
// capitals too.
TEST_F(MainIngredients, TheEditorShowsAllThirtyCharactersOfAName) {
    // Both names are thirty characters long: one uses accented capitals, the other repeats the
    // wide letter W.
    for (const QString& name : {QString::fromUtf8("GARBANZOS DE FUENTESAÚCO MEDIA"), QString(30, 'W')}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(name.size(), 30);
        if (!ws().find("IP")) {
            ASSERT_TRUE(catalogue::openAllTables());  // the last screen closed them
        }
        addRow("IP", {{"IPINGRED", name.toStdString()}});
        TableScreen* s = open();
        ASSERT_TRUE(s);
        standOn(s, name.toStdString());
        QStringList painted;  // the text, and once more where it is selected
        // inside stays true only while every painted run of text lies within the box's width.
        bool inside = true;
        NextModal show([&](QWidget* w) {
            QLineEdit* box = static_cast<NameEditor*>(w)->nameEdit();
            for (const painted::Text& t : painted::texts(box)) {
                painted << t.text;
                inside = inside && t.rect.left() >= 0 && t.rect.right() <= box->width();
            }
            cattest::click(w, 2);
        });
        // The editor is opened through the screen's "Modificar" action rather than by calling
        // IPEDITA.
        s->runAction("Modificar");
        // Without seen(), a dialog that never opened would leave painted empty and inside true,
        // and the checks would say nothing.
        EXPECT_TRUE(show.seen());
        EXPECT_TRUE(painted.contains(name)) << painted.join('|').toStdString();
        EXPECT_TRUE(inside);
        // The screen is closed on each pass, which is why the next pass may have to reopen the
        // tables.
        closeScreen();
    }
}

TEST_F(MainIngredients, TheListOfUsesShowsTheRecipesThatNameTheWholeNameInAnyCase) {
    fill();
    TableScreen* s = open();
    standOn(s, "Arroz");
    QStringList recipes;
    QString title;
    NextModal uses([&](QWidget* w) {
        title = w->windowTitle();
        // Control 110 of the uses dialog is the grid that lists the recipe titles.
        QTableView* grid = control<QTableView>(w, 110);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            recipes << grid->model()->index(r, 0).data().toString().trimmed();
        cattest::click(w, 1);
    });
    IPEJEMPLARES(s->grid(), s->window());
    EXPECT_EQ(title, "Recetas de: Arroz");
    EXPECT_EQ(recipes, (QStringList{"a", "c"}));  // not "arroz bomba"
}

}  // namespace
