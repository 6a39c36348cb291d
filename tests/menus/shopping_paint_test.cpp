// The weekly shopping list as a person reads it: what its grid and its footer paint. Large quantities,
// prices and the total show whole at the list's default widths; narrowed by a drag of the header, the
// price column shows the overflow mark where a number no longer fits, never a shortened number.
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "catalogues/tablescreen.h"
#include "menus/menus.h"
#include "menus/shopping.h"
#include "support.h"
#include "support/painted.h"

using menus::MenuKind;
using menus::ShoppingDialog;
using menutest::Line;
using menutest::MenuRow;
using menutest::Recipe;
using shelltest::NextModal;

namespace {

class ShoppingPaint : public menutest::MenusTest {
  protected:
    void SetUp() override {
        menutest::MenusTest::SetUp();
        addRecipe({"PAELLA", "Paella de marisco", "2", "Arroces", 4});
        addLine({"PAELLA", "ARR", 5994, 255000, true, "ARROZ BOMBA", "KG", "MOLINO"});
        addLine({"PAELLA", "SAL", 1, 3.40, true, "SAL", "KG", "SALINAS"});
        addMenu(MenuKind::Weekly, "S01", "Semana de fiestas", 4);
        addRow(MenuKind::Weekly, {"S01", "PAELLA", 4, 1, 1});
    }

    // Opens the weekly screen's shopping list and runs `look` on the dialog while it is up.
    void withList(const std::function<void(ShoppingDialog*)>& look) {
        closeFilledTables();
        MENUSEMANAL();
        catalogue::TableScreen* s = catalogue::TableScreen::current();
        ASSERT_NE(s, nullptr);
        NextModal list([&](QWidget* w) {
            auto* dlg = static_cast<ShoppingDialog*>(w);
            look(dlg);
            dlg->button(2)->click();
        });
        s->runAction("Lista de la compra");
        ASSERT_TRUE(list.seen());
    }
};

QRect footerCell(ShoppingDialog* dlg, int column) {
    const QRect r = dlg->footer()->cellRect(column);
    return QRect(dlg->footer()->mapTo(dlg, r.topLeft()), r.size());
}

TEST_F(ShoppingPaint, QuantitiesPricesAndTheTotalShowWholeAndANarrowedColumnShowsTheMark) {
    withList([](ShoppingDialog* dlg) {
        QTableView* grid = dlg->grid();
        ASSERT_EQ(grid->model()->rowCount(), 2);
        auto texts = painted::texts(dlg);
        auto cell = [&](int row, int column) { return painted::cellIn(grid, row, column, dlg); };
        // Shown whole, and inside their cells.
        const std::pair<QRect, const char*> whole[] = {{cell(0, 3), "5.994,000"},
                                                       {cell(0, 4), "255.000,00"},
                                                       {cell(1, 4), "3,40"},
                                                       {footerCell(dlg, 4), "255.003,40"}};
        for (const auto& [where, expected] : whole) {
            SCOPED_TRACE(expected);
            const auto in = painted::textsIn(texts, where);
            ASSERT_EQ(in.size(), 1u);
            EXPECT_EQ(in[0].text.trimmed(), QString::fromLatin1(expected));
            EXPECT_TRUE(QRectF(where).contains(in[0].rect));
        }

        painted::dragColumnEdge(grid, 4, 40 - grid->columnWidth(4));
        ASSERT_EQ(grid->columnWidth(4), 40);
        texts = painted::texts(dlg);
        for (const QRect& where : {cell(0, 4), footerCell(dlg, 4)}) {
            const auto in = painted::textsIn(texts, where);
            ASSERT_EQ(in.size(), 1u);
            EXPECT_TRUE(painted::overflowMark(in[0].text)) << in[0].text.toStdString();
            EXPECT_TRUE(QRectF(where).contains(in[0].rect));
        }
        EXPECT_EQ(painted::textIn(texts, cell(1, 4)).trimmed(), "3,40");
    });
}

// At the size the list opens with, every column stands whole inside the dialog, the supplier last:
// its header and its cells read whole without scrolling.
TEST_F(ShoppingPaint, EveryColumnShowsWholeAtTheListsOpeningSize) {
    withList([](ShoppingDialog* dlg) {
        QTableView* grid = dlg->grid();
        QHeaderView* header = grid->horizontalHeader();
        ASSERT_EQ(header->count(), 6);
        const std::vector<painted::Text> heads = painted::texts(header);
        for (int c = 0; c < header->count(); ++c) {
            const QString name = grid->model()->headerData(c, Qt::Horizontal).toString();
            SCOPED_TRACE(name.toStdString());
            const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c),
                                header->height());
            EXPECT_LE(section.right(), grid->viewport()->width() - 1);
            EXPECT_EQ(painted::textIn(heads, section).trimmed(), name);
        }
        const std::vector<painted::Text> cells = painted::texts(grid->viewport());
        for (int row = 0; row < 2; ++row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 5));
            const auto in = painted::textsIn(cells, cell);
            ASSERT_EQ(in.size(), 1u);
            EXPECT_EQ(in[0].text.trimmed(), row == 0 ? "MOLINO" : "SALINAS");
            EXPECT_LE(in[0].rect.right(), std::min(cell.right(), grid->viewport()->width() - 1) + 1);
        }
    });
}

// A supplier's name fills its 50 characters: the list opens as wide as it needs, up to the screen, and
// nothing of it lies beyond the dialog; on a screen too narrow for every column the grid scrolls, and the
// End key brings the supplier into view, read whole.
TEST_F(ShoppingPaint, ASupplierOfFiftyCharactersShowsWhole) {
    const std::string supplier = "DISTRIBUCIONES ALIMENTARIAS DEL NOROESTE PENINSULA";
    ASSERT_EQ(supplier.size(), 50u);
    addLine({"PAELLA", "ACE", 1, 6.5, true, "ACEITE", "L", supplier});
    withList([&](ShoppingDialog* dlg) {
        QTableView* grid = dlg->grid();
        ASSERT_EQ(grid->model()->rowCount(), 3);
        const QRect screen = dlg->screen()->availableGeometry();
        EXPECT_LE(dlg->width(), screen.width());
        EXPECT_GE(dlg->width(), dlg->minimumSizeHint().width()) << "part of the list lies beyond the dialog";
        EXPECT_LE(grid->mapTo(dlg, QPoint(grid->width(), 0)).x(), dlg->width());
        const QRect first = grid->visualRect(grid->model()->index(0, 5));  // ACE sorts first
        if (first.right() > grid->viewport()->width() - 1) {
            EXPECT_TRUE(grid->horizontalScrollBar()->isVisible()) << "cut, with no way to read the rest";
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClick(grid, Qt::Key_End);
        }
        const QRect cell = grid->visualRect(grid->model()->index(0, 5));
        EXPECT_GE(cell.left(), 0);
        EXPECT_LE(cell.right(), grid->viewport()->width() - 1);
        const auto in = painted::textsIn(painted::texts(grid->viewport()), cell);
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].text.trimmed().toStdString(), supplier);
        EXPECT_LE(in[0].rect.right(), cell.right() + 1);
    });
}

}  // namespace
