// Naming a recipe from another form: the key check's verdicts, the lookup of a menu row's recipe code
// with its fall-back to the picker, the picker's keys and buttons, and the recipe table put back as it
// was.
#include "recipes/recipepicker.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QWidget>

#include "dbf/workarea.h"
#include "editor_support.h"
#include "menus/recipelink.h"

using namespace editortest;
using namespace recipes;

namespace {

class RecipeLookup : public EditorTest {
  protected:
    uint32_t arroz = 0, bizcocho = 0, crema = 0, crema10 = 0;
    QWidget form;
    QLineEdit* code = new QLineEdit(&form);
    QLineEdit* title = new QLineEdit(&form);
    QLineEdit* category = new QLineEdit(&form);
    QLineEdit* dish = new QLineEdit(&form);

    void SetUp() override {
        EditorTest::SetUp();
        arroz = t.recipe("A1", "Arroz", {{"REPLATO", std::string("3")}, {"RETIPO", std::string("Arroces")}});
        crema = t.recipe("C1", "Crema", {{"REPLATO", std::string("4")}});
        crema10 = t.recipe("C10", "Crema de Calabaza");
        bizcocho = t.recipe("B1", "Bizcocho", {{"REPLATO", std::string("5")}});
    }
    dbf::WorkArea& re() { return t.area("RE"); }
    RecipeFill fill() { return fillFields({code, title, category, dish}); }
    std::vector<QString> row() { return {code->text(), title->text(), category->text(), dish->text()}; }
    // Chooses the recipe of grid row `n` in the next recipe picker (cancels it when n < 0).
    void pick(int n, bool* seen = nullptr) {
        onDialog("UT_AJENA1_ES", [n, seen](QDialog* p) {
            if (seen) *seen = true;
            EXPECT_EQ(p->windowTitle(), QString::fromUtf8("Selección de recetas"));
            auto* g = child<QTableView>(p, 110);
            if (n < 0) {
                p->reject();
                return;
            }
            g->setCurrentIndex(g->model()->index(n, 0));
            click(p, 1);
        });
    }
};

}  // namespace

TEST_F(RecipeLookup, VerdictsPerModeOnWholeValues) {
    const uint32_t blank = t.recipe("", "Sin codigo");
    re().setOrder(7);
    re().goTo(crema);
    struct Case {
        int kind;
        const char* value;
        int mode;
        uint32_t current;
        RecipeKeyVerdict verdict;
        uint32_t found;
    };
    const Case cases[] = {
        {kCodeKey, "C1", 1, 0, RecipeKeyVerdict::Exists, crema},
        {kCodeKey, "c1", 3, 0, RecipeKeyVerdict::Exists, crema},
        {kCodeKey, "C", 1, 0, RecipeKeyVerdict::Accept, 0},  // whole codes: "C" is not "C1"
        {kCodeKey, "C1", 2, crema, RecipeKeyVerdict::Accept, crema},
        {kCodeKey, "C1", 2, arroz, RecipeKeyVerdict::Exists, crema},
        {kCodeKey, "Z9", 2, arroz, RecipeKeyVerdict::Accept, 0},
        {kCodeKey, "C10", 4, 0, RecipeKeyVerdict::Accept, crema10},
        {kCodeKey, "C2", 4, 0, RecipeKeyVerdict::Unknown, 0},
        {kTitleKey, "crema", 1, 0, RecipeKeyVerdict::Exists, crema},
        {kTitleKey, "Crema de", 1, 0, RecipeKeyVerdict::Accept, 0},
        {kCodeKey, "", 1, 0, RecipeKeyVerdict::Exists, blank},  // a new recipe's blank row holds it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " mode " + std::to_string(c.mode));
        const RecipeKeyResult r = checkRecipeKey(re(), c.kind, c.value, c.mode, c.current);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(re().order(), 7u);
        EXPECT_EQ(re().recNo(), crema);
    }
}

TEST_F(RecipeLookup, AKnownCodeFillsTheMenuRow) {
    re().goTo(bizcocho);
    QString value = "a1";
    EXPECT_TRUE(RECLAVE(value, code, 4, kCodeKey, fill()));
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(title->text(), "Arroz");
    EXPECT_EQ(category->text(), "2o Plato");
    EXPECT_EQ(dish->text(), "Arroces");
    EXPECT_EQ(re().recNo(), bizcocho);
}

TEST_F(RecipeLookup, AnUnknownCodeIsSaidThenPickedOrRefused) {
    re().setOrder(2);
    re().goTo(crema);
    QString value = "Z9";
    code->setText(value);
    bool seen = false;
    pick(2, &seen);  // by title: Arroz, Bizcocho, Crema, Crema de Calabaza
    EXPECT_TRUE(RECLAVE(value, code, 4, kCodeKey, fill()));
    EXPECT_TRUE(seen);
    EXPECT_EQ(said(), (std::vector<std::string>{"Código de receta inexistente."}));
    EXPECT_EQ(value, "C1");
    EXPECT_EQ(row(), (std::vector<QString>{"C1", "Crema", "Postre", ""}));
    // The recipe table is back on its order and record.
    EXPECT_EQ(re().order(), 2u);
    EXPECT_EQ(re().recNo(), crema);

    value = "Z9";
    code->setText(value);
    pick(-1);
    EXPECT_FALSE(RECLAVE(value, code, 4, kCodeKey, fill()));
    EXPECT_EQ(said(), (std::vector<std::string>{"Código de receta inexistente."}));
    EXPECT_EQ(value, "");
    EXPECT_EQ(code->text(), "");

    // An empty code goes to the picker straight away.
    seen = false;
    pick(0, &seen);
    EXPECT_TRUE(RECLAVE(value, code, 4, kCodeKey, fill()));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(code->text(), "A1");
}

TEST_F(RecipeLookup, TheEditorsCodeCheckRefusesAnotherRecipesCode) {
    re().goTo(arroz);
    QString value = "A1";
    EXPECT_TRUE(RECLAVE(value, code, 2, kCodeKey));
    value = "B1";
    code->setText(value);
    EXPECT_FALSE(RECLAVE(value, code, 2, kCodeKey));
    EXPECT_EQ(said(), (std::vector<std::string>{"Código de receta existente."}));
    EXPECT_EQ(code->text(), "");
    value = "Crema";
    EXPECT_FALSE(RECLAVE(value, title, 1, kTitleKey));
    EXPECT_EQ(said(), (std::vector<std::string>{"Receta existente."}));
}

TEST_F(RecipeLookup, ThePickerKeysSearchAndItsButtonsEditOnItsGrid) {
    re().goTo(crema);
    bool searched = false;
    bool edited = false;
    QString value;
    onDialog("UT_AJENA1_ES", [&](QDialog* p) {
        auto* g = child<QTableView>(p, 110);
        EXPECT_EQ(g->model()->rowCount(), 4);
        EXPECT_EQ(g->model()->index(0, 2).data().toString(), "2o Plato");
        // The code column shows the widest ten-character code whole, and the picker every column.
        EXPECT_GE(g->columnWidth(0), QFontMetrics(g->font()).horizontalAdvance(QString(10, 'W')));
        EXPECT_GE(g->viewport()->width(), g->horizontalHeader()->length());
        // A letter typed on the grid opens the search with it.
        whenModal([](QDialog* s) { return s->windowTitle() == QString::fromUtf8("Búsqueda de recetas"); },
                  [&](QDialog* s) {
                      searched = true;
                      EXPECT_EQ(child<QLineEdit>(s, 101)->text().trimmed(), "C");
                      child<QLineEdit>(s, 101)->setText("CREMA D");
                      click(s, 1);
                  });
        QTest::keyClick(g, Qt::Key_C, Qt::NoModifier);
        EXPECT_TRUE(searched);
        reactivate(p);
        EXPECT_EQ(g->currentIndex().row(), 3);
        // "&Modificar" opens the full editor on the picker's grid, the picker its parent.
        onDialog("RE_EDIT_ES", [&](QDialog* e) {
            edited = true;
            EXPECT_EQ(e->parentWidget(), p);
            EXPECT_EQ(e->windowTitle(), "Modificar receta");
            EXPECT_EQ(app->nEdit, 1);
            click(e, 2);
        });
        click(p, 411);
        EXPECT_TRUE(edited);
        reactivate(p);
        // Enter chooses.
        QTest::keyClick(g, Qt::Key_Return);
    });
    EXPECT_TRUE(RESELAJENA(value, code, 4, kCodeKey, fill()));
    EXPECT_EQ(value, "C10");
    EXPECT_EQ(title->text(), "Crema de Calabaza");
    EXPECT_EQ(re().recNo(), crema);
    EXPECT_EQ(app->nEdit, 0);
}

// The menu editors reach the key check and the picker through the link the entry sets.
TEST_F(RecipeLookup, TheMenuRowsReachThemThroughTheirLink) {
    const menus::RecipeLink& link = menus::recipeLink();
    ASSERT_TRUE(link.check && link.pick);
    menus::RecipeRef got;
    QString value = "b1";
    EXPECT_TRUE(link.check(value, code, [&](const menus::RecipeRef& r) { got = r; }));
    EXPECT_EQ(got.title, "Bizcocho");
    EXPECT_EQ(got.category, "Dulce");
    pick(3);
    EXPECT_TRUE(link.pick(value, code, [&](const menus::RecipeRef& r) { got = r; }));
    EXPECT_EQ(value, "C10");
    EXPECT_EQ(got.code, "C10");
}
