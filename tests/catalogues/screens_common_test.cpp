// What the five grid screens share: their command, the spreadsheet export and the column dialog, and
// nothing to delete or merge on an empty table.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "catalogues/diets.h"
#include "catalogues/dishtypes.h"
#include "catalogues/mainingredients.h"
#include "catalogues/publications.h"
#include "catalogues/ratings.h"
#include "entry/entry.h"
#include "screens_support.h"
#include "shell/commands.h"
#include "shell/desktopapps.h"
#include "shell/fsdi.h"

using namespace catalogue;
using shelltest::NextModal;

namespace {

// One row of expectations per grid screen: the command that opens it, the alias of its table, the
// window title, the name of the export action and of the file it writes, and the merge action if
// the screen has one.
struct GridScreen {
    const char* command;
    const char* alias;
    const char* title;
    const char* sheetAction;
    const char* sheetFile;
    const char* mergeAction;  // nullptr: none
};
// Two screens call their export action "Excel" instead of "Enviar a Excel", and those same two
// have no merge action; both tests below walk every entry.
const GridScreen kScreens[] = {
    {"PLATOS", "PL", "Gestión de tipos de plato", "Enviar a Excel", "Platos.xlsx", "Agrupar categorias"},
    {"VALORACIONES", "VA", "Gestión de valoraciones de recetas", "Enviar a Excel", "Valoraciones.xlsx",
     "Agrupar valoraciones"},
    {"PUBLICACIONES", "PU", "Gestión de publicaciones de cocina", "Enviar a Excel", "Publicaciones.xlsx",
     "Agrupar publicaciones"},
    {"INGREDPRIN", "IP", "Gestión de ingredientes principales", "Excel", "Ingredientes principales.xlsx",
     nullptr},
    {"DIETAS", "DI", "Gestión de dietas y tolerancias", "Excel", "Dietas.xlsx", nullptr},
};

class ScreensCommon : public cattest::ScreensTest {};

// Each screen, opened by its command, must show its title, export its grid to a file and open the
// column dialog, all without saying anything.
TEST_F(ScreensCommon, EachCommandOpensItsScreenThatExportsItsGridAndConfiguresItsColumns) {
    registerCommands();
    cattest::Urls urls;  // the exported file is handed to the desktop, which has a spreadsheet program
    QTemporaryDir desk;
    {
        // A temporary applications folder holds one desktop entry whose MimeType lists the xlsx
        // type, so the program lookup finds something to hand the exported file to.
        QDir().mkpath(desk.path() + "/applications");
        QFile entry(desk.path() + "/applications/hoja.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(
            "[Desktop Entry]\nType=Application\nName=Hoja\nExec=hoja %f\n"
            "MimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n");
    }
    // Both program folder lists point at the temporary folder; they are cleared again at the end
    // so later tests do not see it.
    desktop::setProgramFolders(desktop::ProgramFolders{{desk.path()}, {desk.path()}});
    for (const GridScreen& g : kScreens) {
        // Tables are closed before each command so that no screen starts from the state the
        // previous one left.
        closeFilledTables();
        commands::run(g.command);
        TableScreen* s = TableScreen::current();
        ASSERT_NE(s, nullptr) << g.command;
        EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8(g.title));
        EXPECT_EQ(s->def().alias, g.alias);
        EXPECT_TRUE(s->runAction(QString::fromUtf8(g.sheetAction))) << g.command;
        // The file lands in app->cXlsPath under the name in the table, for example Platos.xlsx for
        // PLATOS.
        EXPECT_TRUE(QFileInfo::exists(app->cXlsPath + QString::fromUtf8(g.sheetFile))) << g.command;
        int during = -1;
        // The handler reads app->nEdit while the column dialog is up and then closes it so that
        // runAction can return.
        NextModal columns([&](QWidget* w) {
            during = app->nEdit;
            w->close();
        });
        EXPECT_TRUE(s->runAction("Configurar rejilla"));
        // The counter is 1 during the dialog and back to 0 after it, so the screen counts as
        // editing only while the dialog is open.
        EXPECT_EQ(during, 1) << g.command;
        EXPECT_EQ(app->nEdit, 0);
        // messages() drains the queue, so an empty list means this screen said nothing during its
        // pass.
        EXPECT_TRUE(messages().isEmpty()) << g.command;
        closeScreen();
    }
    desktop::setProgramFolders(std::nullopt);
}

// With no rows, the row actions must open no dialog, say nothing, leave nothing in editing and
// append no record.
TEST_F(ScreensCommon, NothingIsAskedOrChangedOnAnEmptyTable) {
    for (const GridScreen& g : kScreens) {
        // Unlike the test above, the commands are registered again on every pass.
        registerCommands();
        closeFilledTables();
        commands::run(g.command);
        TableScreen* s = TableScreen::current();
        ASSERT_NE(s, nullptr) << g.command;
        // Any dialog that does appear is closed at once, and seen() then reports it.
        NextModal none([](QWidget* w) { w->close(); }, 100);
        s->runAction("Borrar");
        s->runAction("Modificar");
        s->runAction("Duplicar");
        s->runAction("Ver recetas");
        // Only the three screens with a merge action run it, and it must still return true on an
        // empty table.
        if (g.mergeAction) {
            EXPECT_TRUE(s->runAction(g.mergeAction));
        }
        EXPECT_FALSE(none.seen()) << g.command;
        EXPECT_TRUE(messages().isEmpty()) << g.command;
        EXPECT_EQ(app->nEdit, 0);
        // The screen's own table stays at zero records, so no action appended a blank row.
        EXPECT_EQ(area(g.alias).recCount(), 0u);
        closeScreen();
    }
}

}  // namespace
