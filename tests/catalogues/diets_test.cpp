// The diets: the lists of the recipes read and rebuilt, renames and deletions that keep the other
// entries, a shorter name never standing for a longer one, the picker that adds to a tag cloud.
#include <gtest/gtest.h>

#include "catalogues/dialogs.h"
#include "catalogues/diets.h"
#include "catalogues/nameeditor.h"
#include "screens_support.h"
#include "ui/tagever.h"
#include "ui/vmenu.h"

using namespace catalogue;
using shelltest::NextModal;

namespace {

// Fixture for the diet screen: fill puts four diets in DI and four recipes in RE, open shows the
// DIETAS screen, and standOn moves DI to a diet by name and refreshes the screen so later actions
// work on that row.
class Diets : public cattest::ScreensTest {
  protected:
    // The data covers the edge cases: "Vegana" is the start of "Vegana estricta", recipe c writes
    // its entries in lower case without spaces after the semicolons, and recipe d has an empty
    // list.
    void fill() {
        for (const char* name : {"Vegana", "Celiacos", "Vegana estricta", "Sin lactosa"})
            addRow("DI", {{"DIDIETA", std::string(name)}});
        addRecipes(
            {{{"RETITULO", std::string("a")}, {"REDIETAS", std::string("Vegana; Celiacos; ")}},
             {{"RETITULO", std::string("b")}, {"REDIETAS", std::string("Vegana estricta; ")}},
             {{"RETITULO", std::string("c")}, {"REDIETAS", std::string("celiacos;vegana;Sin lactosa; ")}},
             {{"RETITULO", std::string("d")}, {"REDIETAS", std::string("")}}});
    }
    TableScreen* open() { return openScreen(DIETAS); }
    void standOn(TableScreen* s, const std::string& name) {
        dbf::WorkArea& di = area("DI");
        // The key is built as the DI seek needs it: converted to ANSI, padded to 20 characters and
        // upper-cased, so "Vegana" is sought as "VEGANA" followed by 14 spaces.
        ASSERT_TRUE(di.seek(dbf::upper1252(padded(ansi(name), 20))));
        // The grid and counter are refreshed after the seek so the screen stands on the same diet
        // as DI.
        refreshAfter(s->grid(), s->counter());
    }
};

TEST(DietLists, EntriesAreThePiecesBeforeEachSemicolon) {
    struct Case {
        const char* list;
        std::vector<std::string> entries;
    };
    // Each case pairs a raw list with the entries it must yield: spaces around entries are
    // trimmed, empty pieces between semicolons are dropped, and a list without a final semicolon
    // loses its last piece.
    const Case cases[] = {
        {"Vegana; Celiacos; ", {"Vegana", "Celiacos"}},
        {"  Vegana ;Celiacos;   ", {"Vegana", "Celiacos"}},
        {"Vegana; Celiacos", {"Vegana"}},  // what follows the last ";" is not an entry
        {"Vegana", {}},
        {"; ; Vegana;", {"Vegana"}},
        {"", {}},
    };
    // The list is streamed into the failure message so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(dietEntries(c.list), c.entries) << c.list;
    // dietList goes the other way: each entry is followed by "; ", the last one too, which is the
    // form the first case reads back.
    EXPECT_EQ(dietList({"Vegana", "Celiacos"}), "Vegana; Celiacos; ");
    // hasDiet compares whole entries and ignores case: "VEGANA ESTRICTA" matches "Vegana
    // estricta", while a shorter name never matches a longer entry, nor a longer name a shorter
    // entry.
    EXPECT_TRUE(hasDiet(dietEntries("Vegana estricta; "), "VEGANA ESTRICTA"));
    EXPECT_FALSE(hasDiet(dietEntries("Vegana estricta; "), "Vegana"));
    EXPECT_FALSE(hasDiet(QStringList{"Vegana"}, "Vegana estricta"));
}

TEST_F(Diets, RenameMovesTheEntryToTheEndAndDeletionKeepsTheOthers) {
    fill();
    TableScreen* s = open();
    ASSERT_TRUE(s);
    standOn(s, "Vegana");
    // The lambda plays the user in the editor that DIEDITA opens; button 1 accepts, while the
    // overflow test below uses button 2 to cancel.
    NextModal rename([](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Modificar dieta / intolerancia");
        dlg->nameEdit()->setText("Vegetal");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(DIEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    // Worked example: recipe a "Vegana; Celiacos; " drops Vegana and appends the new name, giving
    // "Celiacos; Vegetal;"; recipe c matches "vegana" in any case and is rebuilt with "; "
    // separators, keeping "celiacos" in its own case; recipe b is untouched because "Vegana
    // estricta" is another whole entry.
    EXPECT_EQ(texts("RE", "REDIETAS"), (std::vector<std::string>{"Celiacos; Vegetal;", "Vegana estricta;",
                                                                 "celiacos; Sin lactosa; Vegetal;", ""}));
    standOn(s, "Celiacos");
    // The yes to the deletion question is queued before DIBORRA asks it, so no dialog waits for
    // input.
    msg::queueAnswer(true);
    DIBORRA(s->grid(), s->counter());
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8(
                              "¿ Está seguro de querer borrar esta dieta / tolerancia ?\r\nCeliacos")});
    // Celiacos goes from recipe a and, in lower case, from recipe c; the other entries keep their
    // order.
    EXPECT_EQ(texts("RE", "REDIETAS"),
              (std::vector<std::string>{"Vegetal;", "Vegana estricta;", "Sin lactosa; Vegetal;", ""}));
    // nEdit back at zero shows the rename and the deletion left no edit counted as open.
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Diets, ARenameThatWouldOverflowAListChangesNothing) {
    addRow("DI", {{"DIDIETA", std::string("A")}});
    std::string full;
    for (int i = 0; i < 22; ++i) full += "Dieta " + std::to_string(10 + i) + "; ";  // 22 x 10 = 220 > 200
    // The list is "A; " followed by the first 194 characters of the 220, 197 in all; giving A the
    // 19-character name "Una dieta muy larga" lengthens it well past the 200 the comment above
    // counts against.
    full = "A; " + full.substr(0, 197 - 3);
    addRecipes({{{"RETITULO", std::string("larga")}, {"REDIETAS", full}}});
    // The list as stored before the attempt, to show that neither the refused OK nor the cancel
    // writes it.
    const std::string before = texts("RE", "REDIETAS")[0];
    TableScreen* s = open();
    standOn(s, "A");
    QStringList said;
    // Captured by reference so the refusal read inside the editor can be checked after DIEDITA
    // returns.
    NextModal rename([&](QWidget* w) {
        static_cast<NameEditor*>(w)->nameEdit()->setText("Una dieta muy larga");
        cattest::click(w, 1);
        // Refused: the editor stays with the name typed, for another or for Cancel.
        said = messages();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(static_cast<NameEditor*>(w)->nameEdit()->text(), "Una dieta muy larga");
        EXPECT_EQ(texts("RE", "REDIETAS")[0], before);
        cattest::click(w, 2);
    });
    // Cancelling after the refusal makes DIEDITA report false.
    EXPECT_EQ(DIEDITA(s->grid(), kModify, s->counter(), s->window()), false);
    ASSERT_EQ(said.size(), 1);
    // The message names the recipe whose list would overflow.
    EXPECT_TRUE(said[0].startsWith("La lista de dietas de la receta larga")) << said[0].toStdString();
    EXPECT_EQ(texts("RE", "REDIETAS")[0], before);
    EXPECT_EQ(current("DI", "DIDIETA"), "A");
}

TEST_F(Diets, ThePickerAddsToTheCloudWhatItDoesNotHoldWhole) {
    fill();
    QWidget form;
    // The cloud starts with the recipe's one diet, and list holds the same entry as the recipe's
    // stored diets.
    TTagEver* cloud = TTagEver::Redefine(new QWidget(&form), form.font(), {"Vegana estricta"});
    QStringList list{"Vegana estricta"};
    // Each pick opens DISELECCION's picker, moves to the given row and accepts; rows are sorted by
    // name, so row 2 is Vegana and row 3 Vegana estricta.
    auto pick = [&](int row) {
        NextModal dlg([row](QWidget* w) {
            auto* picker = static_cast<PickerDialog*>(w);
            EXPECT_EQ(picker->windowTitle(), QString::fromUtf8("Selección de dietas / tolerancias"));
            EXPECT_EQ(picker->grid()->currentIndex().row(), 0);  // from the top
            picker->grid()->setCurrentIndex(picker->grid()->model()->index(row, 0));
            cattest::click(picker, 1);
        });
        DISELECCION(list, cloud, &form);
    };
    // Celiacos, Sin lactosa, Vegana, Vegana estricta by name
    pick(2);  // "Vegana", the beginning of a diet the recipe has, is another diet
    EXPECT_EQ(list, (QStringList{"Vegana estricta", "Vegana"}));
    EXPECT_EQ(cloud->texts(), (QStringList{"Vegana estricta", "Vegana"}));
    EXPECT_TRUE(messages().isEmpty());
    // Picking Vegana estricta, which the cloud holds whole, is refused with a message and adds
    // nothing.
    pick(3);
    EXPECT_EQ(messages(), QStringList{"La dieta/tolerancia ya aparece en la receta."});
    EXPECT_EQ(cloud->texts().size(), 2);

    // A tag closed in the cloud may be chosen again.
    cloud->aItems.erase(cloud->aItems.begin());
    // The cloud now lacks Vegana estricta, so the same pick is accepted and appends it after
    // Vegana; list already holds it and gets no second copy.
    pick(3);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(cloud->texts(), (QStringList{"Vegana", "Vegana estricta"}));
    EXPECT_EQ(list, (QStringList{"Vegana estricta", "Vegana"}));
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Diets, TheListOfUsesShowsOnlyTheRecipesThatNameTheWholeDiet) {
    fill();
    TableScreen* s = open();
    standOn(s, "Vegana");
    QStringList recipes;
    NextModal uses([&](QWidget* w) {
        // 110 is the identifier under which control finds the uses dialog's grid.
        QTableView* grid = control<QTableView>(w, 110);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            recipes << grid->model()->index(r, 0).data().toString().trimmed();
        cattest::click(w, 1);
    });
    DIEJEMPLARES(s->grid(), s->window());
    // Vegana is named by a and, in lower case, by c; b holds only "Vegana estricta" and d nothing,
    // so neither is listed.
    EXPECT_EQ(recipes, (QStringList{"a", "c"}));
}

}  // namespace
