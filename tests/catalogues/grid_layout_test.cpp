// The catalogue grids at the default window, read from what they paint: a count stands beside the
// name it counts (the last column is not stretched across the window when it holds numbers), whole.
#include <gtest/gtest.h>

#include "catalogues/diets.h"
#include "catalogues/dishtypes.h"
#include "catalogues/mainingredients.h"
#include "catalogues/ratings.h"
#include "screens_support.h"
#include "shell/gridstate.h"
#include "support/painted.h"

using namespace catalogue;

namespace {

struct CountScreen {
    void (*command)();
    const char* alias;
    cattest::Fields row;
    const char* name;
};

class GridLayout : public cattest::ScreensTest {};

TEST_F(GridLayout, CountsStandBesideTheirNamesWhole) {
    const CountScreen screens[] = {
        {PLATOS,
         "PL",
         {{"PLPLATO", "1"}, {"PLTIPO", "Ensalada templada"}, {"PLRECETAS", 12345.0}},
         "Ensalada templada"},
        {DIETAS, "DI", {{"DIDIETA", "Sin gluten"}, {"DIRECETAS", 12345.0}}, "Sin gluten"},
        {VALORACIONES,
         "VA",
         {{"VAORDEN", 1.0}, {"VAVALORAC", "Excelente"}, {"VARECETAS", 12345.0}},
         "Excelente"},
        {INGREDPRIN, "IP", {{"IPINGRED", "Garbanzos"}, {"IPRECETAS", 12345.0}}, "Garbanzos"},
    };
    ASSERT_EQ(app->oWndMain->size(), QSize(805, 586));  // the default window
    for (const CountScreen& c : screens) {
        SCOPED_TRACE(c.alias);
        if (!ws().find(c.alias)) {
            ASSERT_TRUE(catalogue::openAllTables());  // the last screen closed them
        }
        addRow(c.alias, c.row);
        TableScreen* s = openScreen(c.command);
        ASSERT_NE(s, nullptr);
        QTableView* grid = s->grid();
        QHeaderView* header = grid->horizontalHeader();
        int columnsWidth = 0;  // every column at its own width
        for (int col = 0; col < header->count(); ++col) columnsWidth += columnWidth(header, col);
        ASSERT_GT(grid->viewport()->width(), columnsWidth + 150);  // room a stretched column would take

        const std::vector<painted::Text> texts = painted::texts(grid->viewport());
        const QRect row = grid->visualRect(grid->model()->index(0, 0));
        const std::vector<painted::Text> inRow =
            painted::textsIn(texts, QRect(0, row.top(), grid->viewport()->width(), row.height()));
        QStringList shown;
        for (const painted::Text& t : inRow) {
            shown << t.text.trimmed();
            EXPECT_LE(t.rect.right(), columnsWidth) << t.text.toStdString();
        }
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.name))) << shown.join('|').toStdString();
        EXPECT_TRUE(shown.contains("12345")) << shown.join('|').toStdString();
        closeScreen();
    }
}

}  // namespace
