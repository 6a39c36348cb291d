/*
 * Tests of the main window that the AppTest fixture builds: its title and icon, the three menus
 * with their captions, status texts, separators and commands, the toolbar in both editions, the
 * status bar, and the links opened from the help menu and the status bar. Commands are observed
 * through calls(), a list each trigger appends to in order. Messages come through
 * msg::takeMessages, with answers supplied in advance by msg::queueAnswer. Opened URLs are
 * collected by a UrlCatcher. A test clears calls() before each trigger, so a comparison sees only
 * that action's commands.
 */
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>

#include "shell/dates.h"
#include "shell/images.h"
#include "shell/inifile.h"
#include "shell/mainwindow.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

// Leaves out separators, so an index in the tests is the position among the visible entries.
QList<QAction*> entries(QMenu* menu) {
    QList<QAction*> out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out.append(a);
    return out;
}

// Like entries, for a toolbar; the shape checks use actions() directly because they must see the
// separators.
QList<QAction*> buttons(QToolBar* bar) {
    QList<QAction*> out;
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) out.append(a);
    return out;
}

// Compares the full caption, ampersand included. It returns null when no menu has that title,
// which the callers check before use.
QMenu* menuTitled(QMainWindow* wnd, const QString& title) {
    for (QAction* a : wnd->menuBar()->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

// Expected caption, status text and commands of one menu entry. An entry with an empty runs list
// is checked only for its texts and is not triggered.
struct Entry {
    const char* caption;
    const char* status;
    QStringList runs;  // the commands it runs, in order
};

}  // namespace

class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, TitleIconAndMenuTitles) {
    EXPECT_EQ(app->oWndMain->windowTitle(), "el Cocoval 6.00.c");
    EXPECT_FALSE(app->oWndMain->windowIcon().isNull());
    QStringList titles;
    for (QAction* a : app->oWndMain->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&Archivo", "&Utilidades", "A&yuda"}));
}

TEST_F(MainWindowTest, MenuEntriesWithTheirStatusTextsRunTheirCommands) {
    // Status texts are compared exactly, including leading and trailing spaces and the single
    // space given to entries that have no text of their own.
    const std::vector<std::pair<QString, std::vector<Entry>>> menus = {
        {"&Archivo",
         {{"&1 Recetas", "Mantenimiento del fichero de Recetas.", {"RECETAS"}},
          {"&2 Clasificación de Platos", "Mantenimiento de la Clasificación de Platos.", {"PLATOS"}},
          {"&3 Valoración de recetas", "Mantenimiento de la Valoración de recetas. ", {"VALORACIONES"}},
          {"&4 Tabla de Ingredientes para escandallo",
           "Mantenimiento de la tabla de ingredientes para escandallo. ",
           {"ALIMENTOS"}},
          {"&5 Tabla de Familias de Ingredientes para escandallo",
           "Mantenimiento de la tabla de grupos de ingredientes para escandallo.",
           {"GRUPOS"}},
          {"&6 Tabla de Proveedores", "Mantenimiento de la tabla de proveedores.", {"PROVEEDORES"}},
          {"&7 Tabla de Autores de Recetas", "Mantenimiento de la tabla de autores de recetas.", {"AUTORES"}},
          {"&8 Tabla de Publicaciones",
           "Mantenimiento de la tabla de publicaciones y sitios web sobre cocina.",
           {"PUBLICACIONES"}},
          {"&9 Especificar impresora", " Establecer la Configuración de su impresora.", {}},
          {"&A Salir", "Terminar la ejecución del programa.", {}}}},
        {"&Utilidades",
         {{"&1 Reindexar los ficheros de recetas",
           "Regenerar los indices de la aplicación.",
           {"UT_ACTUALIZAR", "UT_INDEXAR"}},
          {"&2 Configurar la aplicación", "Configurar la aplicación.", {}},
          {"&3 Incorporar datos de versiones anteriores", " ", {"UT_ACTANTERIOR1"}},
          {"&4 Hacer copia de seguridad", " ", {"ZIPBACKUP"}},
          {"&5 Restaurar copia de seguridad", " ", {"ZIPRESTORE"}}}},
        {"A&yuda",
         {{"&1 Ayuda del programa", "Obtener ayuda de la aplicación.", {}},
          {"&2 Truco del día", "Mostrar el truco del día.", {}},
          {"&3 Visitar web de Quenor", " Visitar la web de Quenor en internet.", {}},
          {"&4 Visitar foro de soporte del programa", " Visitar el foro de soporte del programa.", {}},
          {"&5 Visitar foro general de cocina", " Visitar el foro de cocina.", {}},
          {"&6 Contactar por e-mail con el autor del programa",
           "&7 Enviar un e-mail al autor del programa.",
           {}}}},
    };
    for (const auto& [title, expected] : menus) {
        SCOPED_TRACE(title.toStdString());
        QMenu* menu = menuTitled(app->oWndMain, title);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = entries(menu);
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].caption);
            EXPECT_EQ(actions[i]->text(), QString::fromUtf8(expected[i].caption));
            EXPECT_EQ(actions[i]->statusTip(), QString::fromUtf8(expected[i].status));
            // Entries with nothing to record are not triggered; for Salir that would raise the
            // exit question.
            if (expected[i].runs.isEmpty()) continue;
            // Cleared before each trigger, so the comparison holds only this entry's commands, in
            // order. The reindex entry must run UT_ACTUALIZAR and then UT_INDEXAR.
            calls().clear();
            actions[i]->trigger();
            EXPECT_EQ(calls(), expected[i].runs);
        }
    }
    // separators after the third and eighth file entries, before Salir; in the other menus as drawn
    QStringList shape;
    for (QAction* a : menuTitled(app->oWndMain, "&Archivo")->actions())
        shape << (a->isSeparator() ? "-" : "x");
    // One "x" per entry and one "-" per separator. The ten file entries give three separators,
    // which this string fixes in place.
    EXPECT_EQ(shape.join(""), "xxx-xxxxx-x-x");
    shape.clear();
    for (QAction* a : menuTitled(app->oWndMain, "&Utilidades")->actions())
        shape << (a->isSeparator() ? "-" : "x");
    EXPECT_EQ(shape.join(""), "xx-x-xx");
    shape.clear();
    for (QAction* a : menuTitled(app->oWndMain, "A&yuda")->actions()) shape << (a->isSeparator() ? "-" : "x");
    EXPECT_EQ(shape.join(""), "xx-xxxx");
}

TEST_F(MainWindowTest, WebAndMailEntriesOpenTheMakersAddressesFromTheSettings) {
    IniFile ini(app->cInifile);
    ini.write("Config", "WebSoporte", "https://soporte.example.org/foro");
    ini.write("Config", "WebCocina", "cocina.example.org");
    UrlCatcher catcher;
    QMenu* help = menuTitled(app->oWndMain, "A&yuda");
    const QList<QAction*> actions = entries(help);
    actions[2]->trigger();
    actions[3]->trigger();
    actions[4]->trigger();
    actions[5]->trigger();
    // The four help entries open the site address from cUrl, the two forums, and a mailto URL
    // whose path is cEmail and whose subject is fixed. None of them shows a message.
    ASSERT_EQ(catcher.urls.size(), 4u);
    EXPECT_EQ(catcher.urls[0], QUrl(app->cUrl));
    EXPECT_EQ(catcher.urls[1], QUrl("https://soporte.example.org/foro"));
    EXPECT_EQ(catcher.urls[2], QUrl("http://cocina.example.org"));
    EXPECT_EQ(catcher.urls[3].scheme(), "mailto");
    EXPECT_EQ(catcher.urls[3].path(), app->cEmail);
    EXPECT_EQ(QUrlQuery(catcher.urls[3]).queryItemValue("subject", QUrl::FullyDecoded),
              "Consulta sobre Veltrano");
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(MainWindowTest, ExitAndPrinterEntries) {
    QMenu* file = menuTitled(app->oWndMain, "&Archivo");
    const QList<QAction*> actions = entries(file);
    // The queued "no" answers the exit question, so the program keeps running and the test can go
    // on.
    msg::queueAnswer(false);
    actions[9]->trigger();  // Salir asks, "no" keeps the program
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::YesNo);
    EXPECT_EQ(messages[0].text, " ¿ Desea finalizar el programa ?");

    // The printer entry is checked only on a machine without printers, where it must show a Stop
    // message.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        actions[8]->trigger();
        messages = msg::takeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
        EXPECT_TRUE(messages[0].text.contains("No hay ninguna impresora"));
    }
}

TEST_F(MainWindowTest, ToolbarOfTheStandardEdition) {
    struct Button {
        const char* image;
        const char* tooltip;
        const char* status;
        QStringList runs;
    };
    const std::vector<Button> expected = {
        {"BB_RECETAS", "recetas de cocina", "Gestión de recetas de cocina.", {"RECETAS"}},
        {"BB_MENUSEM", "menús semanales", "Gestión de menús semanales.", {"MENUSEMANAL"}},
        {"BB_MENU", "menús de eventos", "Gestión de menús de eventos.", {"MENUS"}},
        {"BB_MATER1", "Tipos de plato y cocinado", "Clasificación de tipos de plato y cocinado", {"PLATOS"}},
        {"BB_INGRED", "Ingrediente principal", "Clasificación de ingrediente principal", {"INGREDPRIN"}},
        {"BB_MATER2", "Clasificación francesa", "Clasificación francesa de tipos de plato", {"FRANCESA"}},
        {"BB_MATER3", "Valoraciones de recetas", "Valoraciones de recetas", {"VALORACIONES"}},
        {"BB_DIETAS", "Dietas y tolerancias", "Dietas y tolerancias", {"DIETAS"}},
        {"BB_ALIMEN",
         "Ingredientes para escandallo",
         "Gestión de ingredientes para escandallo",
         {"ALIMENTOS"}},
        {"BB_GRUPOS",
         "Familias de ingredientes",
         "Gestión de familias de ingredientes para escandallo",
         {"GRUPOS"}},
        {"BB_PROVEE", "Proveedores", "Gestión de proveedores de ingredientes", {"PROVEEDORES"}},
        {"BB_UBICACI", "Ubicaciones", "Gestión de ubicaciones de ingredientes", {"UBICACIONES"}},
        {"BB_AUTOR", "Autores de recetas", "Gestión de autores de recetas", {"AUTORES"}},
        {"BB_PUBLI", "Publicaciones", "Gestión de publicaciones y sitios web", {"PUBLICACIONES"}},
        {"BB_INDEX", "Reindexar", "Regenerar los índices de los ficheros", {"UT_ACTUALIZAR", "UT_INDEXAR"}},
        {"BB_AYUDA", "Ayuda", "Ayuda de la aplicación", {}},
        {"BB_SALIR", "Finalizar el programa", "Salida", {}},
    };
    // The toolbar must exist, and app->oImgList must hold one image for each of the 17 buttons.
    // Each button's objectName is its image name, and each icon must render at 36×36.
    ASSERT_TRUE(app->oToolbar);
    const QList<QAction*> actions = buttons(app->oToolbar);
    ASSERT_EQ(actions.size(), 17);
    ASSERT_EQ(app->oImgList.size(), 17);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(expected[i].image);
        EXPECT_EQ(actions[i]->objectName(), expected[i].image);
        EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(expected[i].tooltip));
        EXPECT_EQ(actions[i]->statusTip(), QString::fromUtf8(expected[i].status));
        EXPECT_FALSE(actions[i]->icon().pixmap(36, 36).isNull());
        if (expected[i].runs.isEmpty()) continue;
        calls().clear();
        actions[i]->trigger();
        EXPECT_EQ(calls(), expected[i].runs);
    }
    EXPECT_EQ(app->oToolbar->iconSize(), QSize(36, 36));
    QStringList shape;
    for (QAction* a : app->oToolbar->actions()) shape << (a->isSeparator() ? "-" : "x");
    // Seventeen buttons in groups of 8, 4, 2, 2 and 1, split by four separators.
    EXPECT_EQ(shape.join(""), "xxxxxxxx-xxxx-xx-xx-x");

    // the help button says so when there is no help file, the exit button asks
    actions[15]->trigger();
    msg::queueAnswer(false);
    actions[16]->trigger();
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_EQ(messages[1].kind, msg::Kind::YesNo);
}

TEST_F(MainWindowTest, FirmsToolbarHasTheActionsButtonThirteenth) {
    QMainWindow other;
    // Passing true builds the other edition: BB_ACCION becomes the thirteenth button, index 12,
    // and pushes BB_AUTOR to index 13, for 18 buttons in all. It is built into a separate
    // QMainWindow, so the app's own toolbar is left as it was.
    QToolBar* bar = buildToolBar(*app, &other, true);
    const QList<QAction*> actions = buttons(bar);
    ASSERT_EQ(actions.size(), 18);
    EXPECT_EQ(actions[12]->objectName(), "BB_ACCION");
    EXPECT_EQ(actions[12]->toolTip(), "Acciones");
    EXPECT_EQ(actions[12]->statusTip(), "Gestión de acciones con ingredientes");
    EXPECT_EQ(actions[13]->objectName(), "BB_AUTOR");
    calls().clear();
    actions[12]->trigger();
    EXPECT_EQ(calls(), QStringList({"ACCIONES"}));
}

TEST_F(MainWindowTest, StatusBarRestingTextLinkAndDate) {
    // The app's window is a TMainWindow, which exposes the resting-text and date labels of the
    // status bar.
    auto* wnd = static_cast<TMainWindow*>(app->oWndMain.data());
    EXPECT_EQ(wnd->restingLabel()->text(), app->cMsgBar);
    EXPECT_TRUE(app->cMsgBar.startsWith(app->cCopyright));
    EXPECT_EQ(wnd->restingLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The date label shows today's date as formatted by dates::toText.
    EXPECT_EQ(wnd->dateLabel()->text(), dates::toText(QDate::currentDate()));

    // The link button is 152 pixels wide, shows only the host part of cUrl in the colour (3, 95,
    // 156), and opens cUrl when clicked.
    ASSERT_TRUE(app->oMsgItem3);
    EXPECT_EQ(app->oMsgItem3->width(), 152);
    EXPECT_EQ(app->oMsgItem3->toolTip(), "visitar la web de Quenor");
    EXPECT_EQ(app->oMsgItem3->text(), QUrl(app->cUrl).host());
    EXPECT_EQ(app->oMsgItem3->palette().color(QPalette::ButtonText), QColor(3, 95, 156));
    UrlCatcher catcher;
    app->oMsgItem3->click();
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl(app->cUrl));
}

// The window is shown and exposed because hover status tips need real mouse events. QTRY_COMPARE
// waits until those events have changed the status bar.
TEST_F(MainWindowTest, HoveringAnEntryShowsItsStatusTextThenTheRestingText) {
    auto* wnd = static_cast<TMainWindow*>(app->oWndMain.data());
    wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd));
    QAction* recetas = buttons(app->oToolbar).first();
    QWidget* button = app->oToolbar->widgetForAction(recetas);
    QTest::mouseMove(button);
    // Hovering the first toolbar button shows its status text and hides the resting label. Moving
    // into the client area clears the message and brings the label back.
    QTRY_COMPARE(wnd->statusBar()->currentMessage(), QString("Gestión de recetas de cocina."));
    EXPECT_FALSE(wnd->restingLabel()->isVisible());
    QTest::mouseMove(wnd->client(), wnd->client()->rect().center());
    QTRY_COMPARE(wnd->statusBar()->currentMessage(), QString());
    EXPECT_TRUE(wnd->restingLabel()->isVisible());
    wnd->hide();
}

class MakerSettingsTest : public AppTest {
  protected:
    // The values written here are in place before the app reads its settings, since the test below
    // finds them in cUrl, cEmail and the link button's text.
    void writeIni() override {
        IniFile ini(dir.filePath("cocoval.ini"));
        ini.write("Config", "WebQuenor", "https://recetas.example.org/");
        ini.write("Config", "EmailQuenor", "autor@example.org");
    }
};

TEST_F(MakerSettingsTest, AddressesComeFromTheSettingsFile) {
    EXPECT_EQ(app->cUrl, "https://recetas.example.org/");
    EXPECT_EQ(app->cEmail, "autor@example.org");
    EXPECT_EQ(app->oMsgItem3->text(), "recetas.example.org");
}
