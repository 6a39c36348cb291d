// The express recipe editor driven offscreen: a new express recipe, its hand-over to the full editor and
// back, its own fields and what it leaves alone.
#include "recipes/expresseditor.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>

#include "dbf/workarea.h"
#include "editor_support.h"
#include "recipes/fulleditor.h"
#include "recipes/screen.h"
#include "shell/codec.h"
#include "ui/vmenu.h"

using namespace editortest;
using recipes::ExpressEditor;

namespace {

class Express : public EditorTest {
  protected:
    dbf::WorkArea& re() { return t.area("RE"); }
    // Moves RE to recno and leaves it there.
    bool expressFlag(uint32_t recno) {
        re().goTo(recno);
        return re().getLogical("REEXPRES");
    }
};

}  // namespace

// Mode 1 adds a blank row and opens the express editor. Button 401 saves the recipe as express,
// then opens the full editor on it, whose OK saves it as a full recipe. The nested onDialog is
// registered before the click that opens its dialog. Choosing 105 makes REPLATO 3, and the memo's
// \n is stored as \r\n. nEdit returns to 0 once both editors are closed.
TEST_F(Express, ANewExpressRecipeGoesOnToTheFullEditor) {
    t.recipe("A1", "Arroz");
    bool express = false;
    bool full = false;
    onDialog("RE_EDIT_EXPRES_ES", [&](QDialog* d) {
        express = true;
        auto* e = qobject_cast<ExpressEditor*>(d);
        EXPECT_EQ(e->windowTitle(), QString::fromUtf8("Añadir receta expres"));
        EXPECT_EQ(app->nEdit, 1);
        EXPECT_TRUE(child<QRadioButton>(e, 103)->isChecked());
        EXPECT_TRUE(child<QRadioButton>(e, 115)->isChecked());
        EXPECT_EQ(child<QLabel>(e, 118)->property("bitmap").toString(), "BR_PROP1");
        EXPECT_EQ(e->field(108)->text().trimmed(), "1");
        EXPECT_EQ(e->field(117)->text().remove('-').trimmed(), "");  // no date for a new express recipe
        type(e->field(101), "Tortilla", e->field(102));
        type(e->field(102), "T1", e->field(109));
        child<QRadioButton>(e, 105)->click();
        e->memo(110)->setPlainText("huevos\npatatas");
        onDialog("RE_EDIT_ES", [&](QDialog* f) {
            full = true;
            EXPECT_EQ(f->windowTitle(), "Modificar receta");
            EXPECT_EQ(child<QLineEdit>(f, 102)->text(), "T1");
            re().setOrder(2);
            // The code is sought in order 2, padded with blanks to ten characters.
            re().seek(std::string("T1        "));
            EXPECT_TRUE(re().getLogical("REEXPRES"));  // saved express before the full editor opened
            click(f, 1);
        });
        click(e, 401);
    });
    REEDITAEXPRES(nullptr, 1);
    EXPECT_TRUE(express);
    EXPECT_TRUE(full);
    EXPECT_EQ(t.rows("RE"), 2);
    re().setOrder(2);
    ASSERT_TRUE(re().seek(std::string("T1        ")));
    EXPECT_FALSE(re().getLogical("REEXPRES"));  // saved full there
    EXPECT_EQ(testdata::trim(re().getString("REPLATO")), "3");
    EXPECT_EQ(re().getString("REINGRED"), "huevos\r\npatatas");
    EXPECT_TRUE(re().getDate("REFCHINCO").blank());
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Express, SavingMakesTheRecipeExpressAndLeavesItsOtherFields) {
    // In mode 2 only the fields on the form change and REEXPRES is set, while price, type,
    // difficulty and date keep their values. A REINCORP of 2 shows as 116 checked and BR_PROP2.
    const uint32_t r = t.recipe("A1", "Arroz",
                                {{"REPRECIO", 12.0},
                                 {"RETIPO", std::string("Arroces")},
                                 {"REDIFICU", 3.0},
                                 {"REINCORP", 2.0},
                                 {"REFCHINCO", dbf::Date{2021, 6, 7}}});
    re().goTo(r);
    onDialog("RE_EDIT_EXPRES_ES", [&](QDialog* d) {
        auto* e = qobject_cast<ExpressEditor*>(d);
        EXPECT_EQ(e->windowTitle(), "Modificar receta expres");
        EXPECT_TRUE(child<QRadioButton>(e, 116)->isChecked());
        EXPECT_EQ(child<QLabel>(e, 118)->property("bitmap").toString(), "BR_PROP2");
        EXPECT_EQ(e->field(117)->text(), "07-06-2021");
        type(e->field(109), "20 min", e->field(114));
        type(e->field(114), "https://ejemplo.es/arroz", e->field(109));
        click(e, 1);
    });
    REEDITAEXPRES(nullptr, 2);
    EXPECT_TRUE(expressFlag(r));
    EXPECT_EQ(text("RE", r, "RETIEMPO"), "20 min");
    EXPECT_EQ(text("RE", r, "REURL"), "https://ejemplo.es/arroz");
    EXPECT_EQ(text("RE", r, "RETIPO"), "Arroces");
    re().goTo(r);
    EXPECT_EQ(re().getNumber("REPRECIO"), 12);
    EXPECT_EQ(re().getNumber("REDIFICU"), 3);
    EXPECT_EQ(re().getDate("REFCHINCO"), (dbf::Date{2021, 6, 7}));
}

// Cancelling a new recipe removes the blank row it had while open: 2 rows during, 1 after. Mode 3
// adds no row and leaves nEdit at 0.
TEST_F(Express, CancelTakesANewRecipeAwayAndModeThreeIsNotOffered) {
    t.recipe("A1", "Arroz");
    onDialog("RE_EDIT_EXPRES_ES", [&](QDialog* d) {
        EXPECT_EQ(t.rows("RE"), 2);
        click(d, 2);
    });
    REEDITAEXPRES(nullptr, 1);
    EXPECT_EQ(t.rows("RE"), 1);
    REEDITAEXPRES(nullptr, 3);
    EXPECT_EQ(t.rows("RE"), 1);
    EXPECT_EQ(app->nEdit, 0);
}

// The recipe screen runs it through its command on its grid and counter panel.
TEST_F(Express, TheRecipeScreenRunsItThroughItsCommand) {
    // Grid row 1 makes B1 current. runAction passes the grid, mode 2 and the counter. After the
    // save, the grid's column 8 shows the new title from RE.
    t.recipe("A1", "Arroz");
    const uint32_t r = t.recipe("B1", "Bizcocho", {{"REEXPRES", true}});
    RECETAS();
    recipes::RecipeScreen* s = recipes::RecipeScreen::current();
    ASSERT_NE(s, nullptr);
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));
    ASSERT_EQ(s->area().recNo(), r);
    bool seen = false;
    onDialog("RE_EDIT_EXPRES_ES", [&](QDialog* d) {
        seen = true;
        type(child<QLineEdit>(d, 101), "Bizcocho de yogur", child<QLineEdit>(d, 109));
        click(d, 1);
    });
    recipes::runAction({"REEDITAEXPRES", s->grid(), 2, s->counter(), s->window()});
    EXPECT_TRUE(seen);
    EXPECT_EQ(testdata::trim(s->area().getString("RETITULO")), "Bizcocho de yogur");
    EXPECT_EQ(s->grid()->model()->index(1, 8).data().toString().trimmed(), "Bizcocho de yogur");
    EXPECT_EQ(app->nEdit, 0);
}
