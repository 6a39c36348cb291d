// The menu screens and their dialogs grabbed as a person sees them; saved as PNG files when
// COCOVAL_SHOTS_DIR names a folder.
#include <gtest/gtest.h>
#include <QDir>
#include <QLineEdit>
#include <QTableView>

#include "catalogues/tablescreen.h"
#include "menus/editors.h"
#include "menus/menus.h"
#include "menus/shopping.h"
#include "support.h"
#include "ui/vmenu.h"

using namespace catalogue;
using menus::MenuKind;
using shelltest::NextModal;

namespace {

// Every call checks that the grab produced a picture, so the test asserts that each screen renders
// even when no folder is set; files are written only when COCOVAL_SHOTS_DIR is non-empty, and
// mkpath creates the folder first.
void save(QWidget* w, const QString& name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name + ".png")));
}

class MenuShots : public menutest::MenusTest {};

TEST_F(MenuShots, Shots) {
    addRecipe({"PISTO", "Pisto manchego", "2", "Verduras", 4});
    addRecipe({"TORTILLA", "Tortilla de patatas", "3", "Huevos", 2});
    addLine({"PISTO", "TOM", 0.5, 2.00, false, "TOMATE", "KG", "HUERTA"});
    addLine({"TORTILLA", "HUE", 2, 0.60, false, "HUEVOS", "UD", "GRANJA"});
    addMenu(MenuKind::Weekly, "SEM1", "Semana de mayo", 12, {2024, 5, 6});
    addRow(MenuKind::Weekly, {"SEM1", "PISTO", 12, 3, 5, {2024, 5, 8}, "21:00"});
    addRow(MenuKind::Weekly, {"SEM1", "TORTILLA", 12, 1, 3, {2024, 5, 6}, "14:00"});
    linkRecipes();
    app->oWndMain->resize(1000, 700);
    closeFilledTables();
    MENUSEMANAL();
    // current() is used to get the screen that MENUSEMANAL has just opened; a null result stops
    // the test before anything is grabbed.
    TableScreen* s = TableScreen::current();
    ASSERT_NE(s, nullptr);
    // Lets the event loop lay out and paint the window before it is grabbed.
    QTest::qWait(20);
    save(app->oWndMain, "weekly-screen");
    // What each picture shows is checked beside it.
    EXPECT_EQ(s->grid()->model()->rowCount(), 1);
    EXPECT_EQ(s->grid()->currentIndex().siblingAtColumn(0).data().toString().trimmed(), "SEM1");
    int rows = -1;
    QString listed, edited;
    // NextModal runs its callback on the next modal dialog, while MSEDITA is still blocked inside
    // it, so the results are captured by reference and checked only after MSEDITA returns.
    NextModal editor([&](QWidget* w) {
        save(w, "weekly-editor");
        auto* lines = w->findChild<QTableView*>("110");
        rows = lines ? lines->model()->rowCount() : -1;
        const QModelIndex current = lines ? lines->currentIndex() : QModelIndex();
        // Scans every column of the current line and keeps the last cell that holds a recipe
        // title; rows and listed stay at -1 and empty when grid 110 is missing.
        for (int c = 0; lines && c < lines->model()->columnCount(); ++c) {
            const QString cell = current.siblingAtColumn(c).data().toString().trimmed();
            if (cell.contains("Tortilla") || cell.contains("Pisto")) listed = cell;
        }
        // Must be registered before the click on 112, because that click opens the row editor
        // modally and does not return until this handler clicks 2.
        NextModal row([&edited](QWidget* r) {
            save(r, "weekly-row-editor");
            if (auto* title = r->findChild<QLineEdit*>("103")) edited = title->text().trimmed();
            cattest::click(r, 2);
        });
        cattest::click(w, 112);
        cattest::click(w, 2);
    });
    MSEDITA(s->grid(), kModify, s->counter(), s->window());
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(listed.isEmpty());
    EXPECT_EQ(edited, listed);  // the row editor opened on the list's current row
    int lines = -1;
    QString total;
    NextModal list([&](QWidget* w) {
        save(w, "weekly-shopping-list");
        // The cast relies on the shopping list being a ShoppingDialog; its footer's fifth cell
        // holds the total.
        auto* dlg = static_cast<menus::ShoppingDialog*>(w);
        lines = dlg->grid()->model()->rowCount();
        total = dlg->footer()->text(4).trimmed();
        cattest::click(w, 2);
    });
    s->runAction("Lista de la compra");
    EXPECT_TRUE(list.seen());
    EXPECT_EQ(lines, 2);       // eggs and tomatoes
    EXPECT_EQ(total, "9,60");  // 2,00 x 12 / 4 + 0,60 x 12 / 2
}

}  // namespace
