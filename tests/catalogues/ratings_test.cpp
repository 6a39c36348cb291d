// The ratings: a scale whose positions the recipes share. Moves, deletions and merges renumber both
// tables; new ratings go to the end; the lookups hand back the position.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>

#include "catalogues/dialogs.h"
#include "catalogues/nameeditor.h"
#include "catalogues/ratings.h"
#include "screens_support.h"
#include "shell/commands.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "ui/tabs.h"
#include "ui/vmenu.h"

using namespace catalogue;
using cattest::Fields;
using shelltest::NextModal;

namespace {

// This fixture keeps a rating scale (VA) whose positions the recipes (RE) also hold in REVAORDEN.
class Ratings : public cattest::ScreensTest {
  protected:
    // A scale of four, and recipes of each rating; the recipe titles say the rating they had.
    void fill() {
        // Ratings 1 to 4 each have a recipe count equal to their position. The recipes are added
        // in the order r2, r3, r4, r1, r0, with the rating text in mixed case and r0 unrated at
        // position 0, and the checks below list RE in that order.
        const char* names[] = {"Mala", "Normal", "Buena", "Excelente"};
        for (int i = 0; i < 4; ++i)
            addRow("VA", {{"VAORDEN", double(i + 1)},
                          {"VAVALORAC", std::string(names[i])},
                          {"VARECETAS", double(i + 1)}});
        addRecipes({recipe("r2", "NORMAL", 2), recipe("r3", "buena", 3), recipe("r4", "Excelente", 4),
                    recipe("r1", "Mala", 1), recipe("r0", "", 0)});
    }
    static Fields recipe(const char* title, const char* rating, int position) {
        return {{"RETITULO", std::string(title)},
                {"REVALORAC", std::string(rating)},
                {"REVAORDEN", double(position)}};
    }
    TableScreen* open() { return openScreen(VALORACIONES); }
    // Order 1 of VA is by position, so the seek takes the position as a number.
    void standOn(TableScreen* s, int position) {
        dbf::WorkArea& va = area("VA");
        va.setOrder(1u);
        ASSERT_TRUE(va.seek(double(position)));
        refreshAfter(s->grid(), s->counter());
    }
    // scale() walks VA in position order and returns each entry as its position followed by its
    // trimmed name.
    std::vector<std::string> scale() {
        dbf::WorkArea& va = area("VA");
        KeepPlace keep(va);
        va.setOrder(1u);
        std::vector<std::string> out;
        for (va.goTop(); !va.eof(); va.skip())
            out.push_back(std::to_string(int(va.getNumber("VAORDEN"))) + " " +
                          trim(va.getString("VAVALORAC")));
        return out;
    }
};

TEST_F(Ratings, MovingARatingExchangesThePositionsOfBothTablesAndTheEndsStay) {
    fill();
    TableScreen* s = open();
    ASSERT_TRUE(s);
    standOn(s, 3);
    // Moving Buena up from 3 swaps it with Normal at 2. Recipe r2 goes from 2 to 3 and r3 from 3
    // to 2, and the rating texts stay as they were.
    s->runAction(QString::fromUtf8("Subir valoración"));
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Mala", "2 Buena", "3 Normal", "4 Excelente"}));
    EXPECT_EQ(numbers("RE", "REVAORDEN"), (std::vector<int>{3, 2, 4, 1, 0}));
    EXPECT_EQ(texts("RE", "REVALORAC"),
              (std::vector<std::string>{"NORMAL", "buena", "Excelente", "Mala", ""}));
    EXPECT_EQ(current("VA", "VAVALORAC"), "Buena");
    // The grid follows Buena to row 1, and the counter reads 2 of 4.
    EXPECT_EQ(gridRow(s), 1);
    EXPECT_EQ(counterText(s->counter()), counterTitle(2, 4));

    // Moving Buena down takes it from 2 back to 3 and restores both tables.
    s->runAction(QString::fromUtf8("Bajar valoración"));
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Mala", "2 Normal", "3 Buena", "4 Excelente"}));
    EXPECT_EQ(numbers("RE", "REVAORDEN"), (std::vector<int>{2, 3, 4, 1, 0}));

    // The first up and the last down change nothing.
    standOn(s, 1);
    VAARRIBA(s->grid(), s->counter());
    standOn(s, 4);
    VAABAJO(s->grid(), s->counter());
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Mala", "2 Normal", "3 Buena", "4 Excelente"}));
    EXPECT_EQ(numbers("RE", "REVAORDEN"), (std::vector<int>{2, 3, 4, 1, 0}));
    // app->nEdit is back to zero after the moves.
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Ratings, DeletingTheSecondOfFourClosesTheGapInBothTables) {
    fill();
    TableScreen* s = open();
    standOn(s, 2);
    msg::queueAnswer(true);
    // Deleting Normal blanks r2's text and sets its position to 0. The positions above it move
    // down: r3 from 3 to 2 and r4 from 4 to 3, while r1 and r0 keep theirs.
    VABORRA(s->grid(), s->counter());
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("¿ Está seguro de querer borrar esta valoración ?\r\nNormal")});
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Mala", "2 Buena", "3 Excelente"}));
    EXPECT_EQ(texts("RE", "REVALORAC"), (std::vector<std::string>{"", "buena", "Excelente", "Mala", ""}));
    EXPECT_EQ(numbers("RE", "REVAORDEN"), (std::vector<int>{0, 2, 3, 1, 0}));
    EXPECT_EQ(current("VA", "VAVALORAC"), "Buena");  // the rating now placed 2
    // The grid row is 1, where Buena now stands.
    EXPECT_EQ(gridRow(s), 1);

    // The last one: the grid goes to the new last.
    standOn(s, 3);
    msg::queueAnswer(true);
    VABORRA(s->grid(), s->counter());
    messages();
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Mala", "2 Buena"}));
    EXPECT_EQ(current("VA", "VAVALORAC"), "Buena");
}

TEST_F(Ratings, MergingTheFirstIntoTheLastRenumbersWhatFollowsIt) {
    // Each of the three ratings starts with its own recipe count: Mala 2, Buena 1 and Excelente 5.
    addRow("VA", {{"VAORDEN", 1.0}, {"VAVALORAC", std::string("Mala")}, {"VARECETAS", 2.0}});
    addRow("VA", {{"VAORDEN", 2.0}, {"VAVALORAC", std::string("Buena")}, {"VARECETAS", 1.0}});
    addRow("VA", {{"VAORDEN", 3.0}, {"VAVALORAC", std::string("Excelente")}, {"VARECETAS", 5.0}});
    addRecipes({recipe("a", "MALA", 1), recipe("b", "Buena", 2), recipe("c", "excelente", 3),
                recipe("d", "Mala", 1)});
    TableScreen* s = open();
    standOn(s, 1);
    QStringList names;
    NextModal merge([&](QWidget* w) {
        auto* dlg = static_cast<MergeDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Agrupar valoraciones");
        for (int i = 0; i < dlg->list()->count(); ++i) names << dlg->list()->itemText(i);
        dlg->list()->setCurrentText("Excelente");
        cattest::click(dlg, 1);
    });
    // Mala is merged into Excelente. Recipes a and d take Excelente's name. Everything after
    // position 1 moves down one, so Buena goes from 2 to 1 and Excelente from 3 to 2, and recipe c
    // keeps its own lower-case text but gets position 2. The counts add up to 5 + 2 = 7.
    VAAGRUPA(s->grid(), s->counter(), s->window());
    EXPECT_EQ(names, (QStringList{"Buena", "Excelente"}));  // position order, without the rating merged
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Buena", "2 Excelente"}));
    EXPECT_EQ(texts("RE", "REVALORAC"),
              (std::vector<std::string>{"Excelente", "Buena", "excelente", "Excelente"}));
    EXPECT_EQ(numbers("RE", "REVAORDEN"), (std::vector<int>{2, 1, 2, 2}));
    EXPECT_EQ(current("VA", "VAVALORAC"), "Excelente");
    EXPECT_EQ(area("VA").getNumber("VARECETAS"), 7);
    EXPECT_EQ(area("VA").order(), 1u);
    EXPECT_EQ(area("VA").recCount(), 2u);
}

TEST_F(Ratings, NewAndDuplicatedRatingsGoToTheEndAndCancelLeavesTheScale) {
    fill();
    TableScreen* s = open();
    standOn(s, 2);
    NextModal cancel([](QWidget* w) {
        EXPECT_EQ(static_cast<NameEditor*>(w)->windowTitle(), QString::fromUtf8("Añadir valoración"));
        cattest::click(w, 2);
    });
    // A cancelled editor returns false and leaves the scale and the current record as they were.
    EXPECT_EQ(VAEDITA(s->grid(), kNew, s->counter(), s->window()), false);
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Mala", "2 Normal", "3 Buena", "4 Excelente"}));
    EXPECT_EQ(current("VA", "VAVALORAC"), "Normal");

    NextModal add([](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        EXPECT_EQ(dlg->label(11)->text(), QString::fromUtf8("Valoración"));
        dlg->nameEdit()->setText("Sublime");
        cattest::click(dlg, 1);
    });
    // The new rating goes to position 5 at the end of the scale, even though the grid stood on
    // position 2.
    EXPECT_EQ(VAEDITA(s->grid(), kNew, s->counter(), s->window()), true);
    NextModal duplicate([](QWidget* w) {
        static_cast<NameEditor*>(w)->nameEdit()->setText("Regular");
        cattest::click(w, 1);
    });
    standOn(s, 2);
    // The copy made from position 2 also goes to the end, at 6. It starts with a recipe count of
    // 0, and the grid moves to its row, index 5.
    EXPECT_EQ(VAEDITA(s->grid(), kDuplicate, s->counter(), s->window()), true);
    EXPECT_EQ(scale(), (std::vector<std::string>{"1 Mala", "2 Normal", "3 Buena", "4 Excelente", "5 Sublime",
                                                 "6 Regular"}));
    EXPECT_EQ(area("VA").getNumber("VARECETAS"), 0);
    EXPECT_EQ(gridRow(s), 5);

    // A rename reaches the recipes in any case; the position stays.
    standOn(s, 3);
    NextModal rename([](QWidget* w) {
        static_cast<NameEditor*>(w)->nameEdit()->setText("Muy buena");
        cattest::click(w, 1);
    });
    EXPECT_EQ(VAEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    // Index 1 is r3, whose "buena" takes the new name while keeping position 3.
    EXPECT_EQ(texts("RE", "REVALORAC")[1], "Muy buena");
    EXPECT_EQ(numbers("RE", "REVAORDEN")[1], 3);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Ratings, LookupsAndThePickerHandBackTheTextAndThePosition) {
    fill();
    QLineEdit field;
    QString text = "buena";
    int position = -1;
    // The lookup matches "buena" in any letter case and hands back its position, 3.
    EXPECT_TRUE(VACLAVE(text, &field, kLookup, &position));
    EXPECT_EQ(position, 3);
    text = "";
    // An empty text is accepted and gives position 0.
    EXPECT_TRUE(VACLAVE(text, &field, kLookup, &position));
    EXPECT_EQ(position, 0);
    text = "Buen";  // a beginning is not a rating
    field.setText(text);
    msg::queueAnswer(false);
    // Refusing to create the rating empties the text and leaves the position at 0.
    EXPECT_FALSE(VACLAVE(text, &field, kLookup, &position));
    EXPECT_EQ(text, "");
    EXPECT_EQ(position, 0);
    EXPECT_EQ(
        messages(),
        QStringList{QString::fromUtf8("Tipo de valoración inexistente. ¿ Desea darlo de alta ahora? ")});

    text = "Sublime";
    // The yes answer and the accepted editor create "Sublime" at the end of the scale, position 5.
    msg::queueAnswer(true);
    NextModal create([](QWidget* w) { cattest::click(w, 1); });
    EXPECT_TRUE(VACLAVE(text, &field, kLookup, &position));
    EXPECT_EQ(position, 5);
    EXPECT_EQ(text, "Sublime");
    messages();

    // The picker shows the scale in position order, open on the field's rating (in any letter case).
    area("VA").setOrder(2u);
    area("VA").goTo(3);
    int row = -1;
    NextModal pick([&](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        row = dlg->grid()->currentIndex().row();
        QTest::keyClick(dlg->grid(), Qt::Key_Down);
        QTest::keyClick(dlg->grid(), Qt::Key_Return);
    });
    text = "excelente";
    VASELECCION(text, &field, position, nullptr);
    // The picker opens on "Excelente" at row 3. Down and Return then pick "Sublime", the row below
    // it, which is at position 5.
    EXPECT_EQ(row, 3);
    EXPECT_EQ(text, "Sublime");
    EXPECT_EQ(field.text(), "Sublime");
    EXPECT_EQ(position, 5);
    EXPECT_EQ(area("VA").order(), 2u);
    EXPECT_EQ(area("VA").recNo(), 3u);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Ratings, SearchFindsByTextAndStaysInPositionOrder) {
    fill();
    TableScreen* s = open();
    standOn(s, 1);
    NextModal search([](QWidget* w) {
        auto* dlg = static_cast<SearchDialog*>(w);
        EXPECT_EQ(control<QLabel>(dlg, 20)->text(), QString::fromUtf8(" Introduzca la valoración"));
        // "EXC" is a case-insensitive beginning of "Excelente". The grid stays in position order,
        // at row 3.
        dlg->field()->setText("EXC");
        cattest::click(dlg, 1);
    });
    QTest::keyClick(s->grid(), Qt::Key_E);
    EXPECT_EQ(current("VA", "VAVALORAC"), "Excelente");
    EXPECT_EQ(area("VA").order(), 1u);
    EXPECT_EQ(gridRow(s), 3);
    NextModal missing([](QWidget* w) {
        static_cast<SearchDialog*>(w)->field()->setText("Z");
        cattest::click(w, 1);
    });
    // A search that finds nothing shows a message and leaves the record and the order where they
    // were.
    QTest::keyClick(s->grid(), Qt::Key_Z);
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("No encuentro esa valoración.")});
    EXPECT_EQ(current("VA", "VAVALORAC"), "Excelente");
    EXPECT_EQ(area("VA").order(), 1u);
}

TEST_F(Ratings, TheListOfUsesSelectsByPosition) {
    fill();
    // This recipe holds a text that names no rating but has position 3, so it must appear among
    // Buena's uses.
    addRecipes({recipe("otra", "texto viejo", 3)});
    TableScreen* s = open();
    standOn(s, 3);
    QString title;
    QStringList recipes;
    NextModal uses([&](QWidget* w) {
        title = w->windowTitle();
        QTableView* grid = control<QTableView>(w, 110);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            recipes << grid->model()->index(r, 0).data().toString().trimmed();
        cattest::click(w, 1);
    });
    VAEJEMPLARES(s->grid(), s->window());
    EXPECT_EQ(title, QString::fromUtf8("Recetas de valoración: Buena"));
    // The uses are selected by position, not by text, so "otra" is listed together with r3.
    EXPECT_EQ(recipes, (QStringList{"otra", "r3"}));
}

TEST_F(Ratings, ADamagedRatingWithoutAPlaceTakesNoRecipeWithIt) {
    fill();
    // A rating at position 0 shares its position with the unrated recipe r0.
    addRow("VA", {{"VAORDEN", 0.0}, {"VAVALORAC", std::string("Sin sitio")}});
    // ratingDeleteCascade records the changes for the row in cascade, and apply() then carries
    // them out.
    Cascade cascade(ws());
    area("VA").setOrder(2u);
    ASSERT_TRUE(area("VA").seek(dbf::upper1252(padded("Sin sitio", 20))));
    ratingDeleteCascade(cascade, readRow(area("VA")));
    cascade.apply();
    // Recipe r0 keeps position 0 and no position moves, so deleting the misplaced rating changes
    // no recipe.
    EXPECT_EQ(numbers("RE", "REVAORDEN"), (std::vector<int>{2, 3, 4, 1, 0}));
    EXPECT_EQ(texts("RE", "REVALORAC"),
              (std::vector<std::string>{"NORMAL", "buena", "Excelente", "Mala", ""}));
}

}  // namespace
