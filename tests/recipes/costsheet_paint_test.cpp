// The cost sheet's grid as a person reads it: what it paints. Kilocalories and prices of several
// digits and negative ones show whole at the page's default widths; in a column the user narrowed, a
// number that no longer fits shows the overflow mark, never a shortened number.
#include <QTableView>

#include "editor_support.h"
#include "recipes/costsheetpage.h"
#include "support/painted.h"

using namespace editortest;
using recipes::CostSheet;
using recipes::CostSheetPage;

namespace {

// Builds recipe A1 with three lines in ES, loads them into the cost sheet's TS work copy, and
// shows the page at a fixed size so that its default column widths apply.
class CostSheetPaint : public EditorTest {
  protected:
    std::unique_ptr<CostSheet> sheet;
    std::unique_ptr<CostSheetPage> page;

    void SetUp() override {
        EditorTest::SetUp();
        auto line = [this](const char* code, const char* name, double quantity, double price, double kcal) {
            t.add("ES", {{"ESRECETA", std::string("A1")},
                         {"ESINGRED", std::string(code)},
                         {"ESINDENOMI", std::string(name)},
                         {"ESUNIDAD", std::string("KG")},
                         {"ESCANTIDAD", quantity},
                         {"ESPRECIO", price},
                         {"ESKCAL", kcal}});
        };
        // The values are chosen so that three digits, a thousands separator and a negative sign
        // each appear, with 99999.99 as a price of several digits.
        line("ACE", "ACEITE DE OLIVA", 0.5, 12.5, 774);
        line("JAM", "JAMON IBERICO", 2, 99999.99, 5790);
        line("DES", "DESCUENTO", 1, -10, -10);
        sheet = std::make_unique<CostSheet>(t.area("TS"));
        // Loads A1's lines for 4 diners, with a multiplier of 2.5 and a stored final price of
        // 0.25.
        sheet->load(t.area("ES"), "A1", 4, 2.5, 0.25);
        page = std::make_unique<CostSheetPage>(*sheet);
        // The page reads the recipe's code, title and user through these callbacks; here they
        // answer fixed values.
        page->recipeCode = [] { return QStringLiteral("A1"); };
        page->recipeTitle = [] { return QStringLiteral("Gazpacho"); };
        page->recipeUser = [] { return QStringLiteral("U1"); };
        page->resize(900, 500);
        page->refresh();
        page->show();
        // Waits until the page is exposed, because the painted texts are only collected from a
        // window that has been shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    void TearDown() override {
        // The page is destroyed before the base teardown; sheet, which the page refers to, lives
        // on as a member until the fixture itself is destroyed.
        page.reset();
        EditorTest::TearDown();
    }
    QTableView* grid() { return page->findChild<QTableView*>(QStringLiteral("110")); }
    // The row of the line with this ingredient code.
    int rowOf(const QString& code) {
        // Matches trimmed column 0 against the ingredient code and returns -1 when no row matches.
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            if (grid()->model()->index(r, 0).data().toString().trimmed() == code) return r;
        return -1;
    }
};

// Grid column indexes of the price and the kilocalories.
enum { kPrice = 4, kKcal = 5 };

TEST_F(CostSheetPaint, NumbersShowWholeAndANarrowedColumnShowsTheMark) {
    QTableView* g = grid();
    ASSERT_NE(g, nullptr);
    const struct {
        const char* code;
        int column;
        const char* shown;
    } cases[] = {{"ACE", kKcal, "774,00"},     {"JAM", kKcal, "5.790,00"}, {"DES", kKcal, "-10,00"},
                 {"JAM", kPrice, "99.999,99"}, {"DES", kPrice, "-10,00"},  {"ACE", kPrice, "12,50"}};
    // Collected once after the first paint; each case filters these texts to its own cell,
    // expecting exactly one text, in Spanish format, lying wholly within the cell.
    auto texts = painted::texts(page.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const QRect cell = painted::cellIn(g, rowOf(c.code), c.column, page.get());
        const auto in = painted::textsIn(texts, cell);
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].text.trimmed(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(QRectF(cell).contains(in[0].rect)) << "the number runs out of its cell";
    }

    // Narrowed to where "5.790,00" no longer fits and "774,00" and "-10,00" still do.
    const int narrow = QFontMetrics(g->font()).horizontalAdvance(QStringLiteral("774,00")) + 8;
    // Drags the edge by the difference between the current width and the narrow one; the assertion
    // then checks that the drag landed exactly.
    painted::dragColumnEdge(g, kKcal, narrow - g->columnWidth(kKcal));
    ASSERT_EQ(g->columnWidth(kKcal), narrow);
    // Collected again, since the narrowed column is repainted.
    texts = painted::texts(page.get());
    for (const char* code : {"JAM", "ACE", "DES"}) {
        SCOPED_TRACE(code);
        const QRect cell = painted::cellIn(g, rowOf(code), kKcal, page.get());
        const auto in = painted::textsIn(texts, cell);
        ASSERT_EQ(in.size(), 1u);
        EXPECT_TRUE(QRectF(cell).contains(in[0].rect));
        // Only the 5.790,00 cell is expected to lose its text to the overflow mark, and that mark
        // must still lie inside the cell.
        if (QString::fromLatin1(code) == "JAM")
            EXPECT_TRUE(painted::overflowMark(in[0].text)) << in[0].text.toStdString();
        else
            EXPECT_EQ(in[0].text.trimmed(), code == std::string("ACE") ? "774,00" : "-10,00");
    }
}

}  // namespace
