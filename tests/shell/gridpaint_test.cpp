// What the grid painter puts on the screen where a person reads numbers: at the default widths every
// number shows whole; in a column the user narrowed, a number that no longer fits shows as "#" across
// the cell and never as a shortened number; footers follow the same rule. Read back from what the
// real grid paints, not from its model.
#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell_support.h"
#include "support/painted.h"

namespace {

using painted::cellIn;
using shelltest::arrayColumn;

// One parameter set for NumbersShowWhole. `picture` is the number column's picture, and each of
// `values` fills one row of column 1 in order. `shown[r]` is the text expected in row r, so
// `shown` must be at least as long as `values`.
struct NumberCase {
    const char* name;
    const char* picture;
    std::vector<double> values;
    std::vector<const char*> shown;
};

// gtest looks this up by argument-dependent lookup to print a parameter in failure messages;
// printing only `name` keeps those messages short.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

// Each instantiation below runs AtTheDefaultWidths once, over a two-column grid built from its
// NumberCase.
class NumbersShowWhole : public ::testing::TestWithParam<NumberCase> {};

// The given widths are those that cut these numbers before: 40 and 60 pixels.
TEST_P(NumbersShowWhole, AtTheDefaultWidths) {
    const NumberCase& c = GetParam();
    // Column 0 holds a fixed text in every row; column 1, the one under test, carries the case's
    // picture.
    ArrayModel model(
        {arrayColumn("Ingrediente", 0), arrayColumn("KCal.", 1, QString::fromLatin1(c.picture))});
    QVector<QVariantList> rows;
    for (double v : c.values) rows.push_back({QStringLiteral("TOMATE"), v});
    model.setRows(rows);

    QTableView view;
    view.setModel(&model);
    UT_BRWROWCONFIG(&view);
    grid::setDefaultColumnWidths(&view, {120, 40});
    // Without this the last section, column 1, would stretch to fill the 400-pixel view, and the
    // check would no longer run at the narrow width it is meant for.
    view.horizontalHeader()->setStretchLastSection(false);
    view.resize(400, 200);
    view.show();
    // Texts are read only after the window is exposed; if the wait fails, the test stops instead
    // of reading an empty paint.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The painted texts are captured once and then filtered per cell; each cell must hold exactly
    // one text.
    const auto texts = painted::texts(&view);
    for (size_t r = 0; r < c.values.size(); ++r) {
        SCOPED_TRACE(c.shown[r]);
        const QRect cell = cellIn(&view, static_cast<int>(r), 1);
        const auto inCell = painted::textsIn(texts, cell);
        ASSERT_EQ(inCell.size(), 1u);
        EXPECT_EQ(inCell[0].text.trimmed(), QString::fromUtf8(c.shown[r]));
        // Containment catches a number painted whole but spilling past the cell's edge, which the
        // text comparison alone would let pass.
        EXPECT_TRUE(QRectF(cell).contains(inCell[0].rect)) << "the number runs out of its cell";
    }
}

// For example, in "Kcal" the value 5790 under "@E 99,999.99" is expected as "5.790,00": a dot
// groups the thousands and a comma comes before the two decimals. "NoSeparators" expects no
// grouping dot, so 123456 shows as "123456". The last lambda names each instantiation by `name`,
// so each name must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Pictures, NumbersShowWhole,
    ::testing::Values(NumberCase{"Kcal",
                                 "@E 99,999.99",
                                 {774, 5790, -10, 99999.99},
                                 {"774,00", "5.790,00", "-10,00", "99.999,99"}},
                      NumberCase{"Quantity",
                                 "@E 999,999.999",
                                 {5994, 255000, -9999.5},
                                 {"5.994,000", "255.000,000", "-9.999,500"}},
                      NumberCase{"Price", "@E 999,999.99", {255000, 255003.4}, {"255.000,00", "255.003,40"}},
                      NumberCase{"NoSeparators", "@E999,999", {123456, -12345}, {"123456", "-12345"}}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// A window holding the grid above its footer in a vertical layout with no spacing. The model,
// view, layout and footer all have `window` as their Qt parent and are deleted with it, so the raw
// pointers are never deleted here.
struct NarrowGrid : ::testing::Test {
    ArrayModel* model = nullptr;
    QWidget window;
    QTableView* view = nullptr;
    grid::Footer* footer = nullptr;

    void SetUp() override {
        // Column 1 is the right-aligned price column. Row 0's 255000 is the value expected to turn
        // into hashes once the column is narrowed, and row 1's 3.4 is short enough to still fit.
        model = new ArrayModel(
            {arrayColumn("Ingrediente", 0), arrayColumn("Precio", 1, "@E 999,999.99", Qt::AlignRight),
             arrayColumn("Unidad", 2)},
            &window);
        model->setRows({{QStringLiteral("ARROZ"), 255000.0, QStringLiteral("KG")},
                        {QStringLiteral("SAL"), 3.4, QStringLiteral("G")}});
        auto* layout = new QVBoxLayout(&window);
        layout->setSpacing(0);
        view = new QTableView(&window);
        view->setModel(model);
        UT_BRWROWCONFIG(view);
        grid::setDefaultColumnWidths(view, {100, 60, 60});
        layout->addWidget(view);
        footer = new grid::Footer(view, &window);
        // The footer's column 1 text is set directly, not computed from the model, so it takes the
        // same width rule as the grid's cells.
        footer->setText(1, QStringLiteral("255.003,40"), Qt::AlignRight);
        layout->addWidget(footer);
        window.resize(420, 240);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // cellRect is in the footer's coordinates; mapping its corner to `window` puts it in the same
    // frame as the texts read from the window.
    QRect footerCell(int column) {
        const QRect r = footer->cellRect(column);
        return QRect(footer->mapTo(&window, r.topLeft()), r.size());
    }
    // Like footerCell, this gives the cell in `window` coordinates, so both can be matched against
    // one capture of the window's texts.
    QRect gridCell(int row, int column) { return cellIn(view, row, column, &window); }
};

TEST_F(NarrowGrid, ANarrowedColumnShowsHashesNeverAShortenedNumber) {
    auto texts = painted::texts(&window);
    EXPECT_EQ(painted::textIn(texts, gridCell(0, 1)).trimmed(), "255.000,00");
    EXPECT_EQ(painted::textIn(texts, footerCell(1)).trimmed(), "255.003,40");

    const int before = view->columnWidth(1);
    // The drag moves column 1's right edge by -(before - 40); from the default 60 pixels that is
    // -20, which leaves 40.
    painted::dragColumnEdge(view, 1, -(before - 40));
    ASSERT_EQ(view->columnWidth(1), 40) << "the drag narrowed the column";

    texts = painted::texts(&window);
    for (const QRect& cell : {gridCell(0, 1), footerCell(1)}) {
        const auto inCell = painted::textsIn(texts, cell);
        ASSERT_EQ(inCell.size(), 1u);
        EXPECT_TRUE(painted::overflowMark(inCell[0].text)) << inCell[0].text.toStdString();
        EXPECT_TRUE(QRectF(cell).contains(inCell[0].rect));
    }
    // A number that still fits shows as it is.
    EXPECT_EQ(painted::textIn(texts, gridCell(1, 1)).trimmed(), "3,40");

    // Widened again, the numbers come back whole.
    painted::dragColumnEdge(view, 1, 60);
    // After the drag of +60 the column is wider than its default, so both long values must fit
    // again.
    texts = painted::texts(&window);
    EXPECT_EQ(painted::textIn(texts, gridCell(0, 1)).trimmed(), "255.000,00");
    EXPECT_EQ(painted::textIn(texts, footerCell(1)).trimmed(), "255.003,40");
}

// A right-aligned text longer than its 60-pixel cell. The search rectangle is widened by 500
// pixels on each side, so the text is found wherever it was drawn; it must be one whole, unelided
// text.
TEST(GridPaint, TextThatDoesNotFitKeepsItsStart) {
    ArrayModel model({arrayColumn("Nombre", 0, QString(), Qt::AlignRight)});
    model.setRows({{QStringLiteral("Ingredientes principales")}});
    QTableView view;
    view.setModel(&model);
    UT_BRWROWCONFIG(&view);
    view.horizontalHeader()->setStretchLastSection(false);
    view.setColumnWidth(0, 60);
    view.resize(300, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QRect cell = cellIn(&view, 0, 0);
    const auto texts = painted::textsIn(painted::texts(&view), QRectF(cell).adjusted(-500, 0, 500, 0));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Ingredientes principales");
    // Drawn from the cell's left side: the first letters are the ones seen.
    EXPECT_NEAR(texts[0].rect.left(), cell.left() + grid::kCellPadding, 1.0);
}

// Going by these cases: digits with separators, a leading space and sign, dashes in a date, or a
// run of asterisks count as numeric. An empty string, letters, a code starting with a letter, a
// lone "-", or digits followed by a word do not.
TEST(GridPaint, LooksNumeric) {
    for (const char* yes : {"774,00", " -10,00", "255.003,40", "29-02-2024", "*****", "1234"})
        EXPECT_TRUE(grid::looksNumeric(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "KG", "R0001", "Total", "-", "12 KG"})
        EXPECT_FALSE(grid::looksNumeric(QString::fromLatin1(no))) << no;
}

}  // namespace
