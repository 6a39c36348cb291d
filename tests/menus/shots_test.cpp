// The menu screens and their dialogs grabbed as a person sees them; saved as PNG files when
// COCOVAL_SHOTS_DIR names a folder.
#include <gtest/gtest.h>
#include <QDir>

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
    TableScreen* s = TableScreen::current();
    ASSERT_NE(s, nullptr);
    QTest::qWait(20);
    save(app->oWndMain, "weekly-screen");
    NextModal editor([](QWidget* w) {
        save(w, "weekly-editor");
        NextModal row([](QWidget* r) {
            save(r, "weekly-row-editor");
            cattest::click(r, 2);
        });
        cattest::click(w, 112);
        cattest::click(w, 2);
    });
    MSEDITA(s->grid(), kModify, s->counter(), s->window());
    NextModal list([](QWidget* w) {
        save(w, "weekly-shopping-list");
        cattest::click(w, 2);
    });
    s->runAction("Lista de la compra");
    EXPECT_TRUE(list.seen());
}

}  // namespace
