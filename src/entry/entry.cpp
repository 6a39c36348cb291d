/*
 * Fills a table of named commands and sets up callbacks so that lower folders (menus, catalogues,
 * findings, start-up data) can reach screens and reports defined above them. Each command is
 * either a plain function or a lambda that reads the recipe screen's pending action only when it
 * runs, and does nothing if none is set. startProgram does the process-wide set-up in a fixed
 * order. It prepares the dbf blocks, registers the commands, then installs a stack-local TAGet
 * through setOAGET for exactly as long as MAIN runs.
 */
#include "entry/entry.h"

#include "catalogues/authors.h"
#include "catalogues/diets.h"
#include "catalogues/dishtypes.h"
#include "catalogues/frenchtree.h"
#include "catalogues/mainingredients.h"
#include "catalogues/publications.h"
#include "catalogues/ratings.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "datastore/store.h"
#include "dbf/caches.h"
#include "ingredients/actions.h"
#include "ingredients/families.h"
#include "ingredients/ingredients.h"
#include "ingredients/places.h"
#include "ingredients/suppliers.h"
#include "menus/menus.h"
#include "menus/recipelink.h"
#include "recipes/exchangedialogs.h"
#include "recipes/expresseditor.h"
#include "recipes/fulleditor.h"
#include "recipes/recipepicker.h"
#include "recipes/recipereports.h"
#include "recipes/screen.h"
#include "recipes/selectiondialog.h"
#include "reports/listprint.h"
#include "reports/textlist.h"
#include "shell/application.h"
#include "shell/backupdialog.h"
#include "shell/commands.h"
#include "shell/datafiles.h"
#include "shell/findings.h"
#include "shell/importdialog.h"
#include "ui/autoget.h"

namespace {

// The menu rows name their recipe through the recipe key check and picker.
recipes::RecipeFill toMenuRow(const menus::RecipeFill& fill) {
    // An empty menu fill gives an empty recipe fill, so the picker gets no callback at all rather
    // than a wrapper that calls nothing.
    if (!fill) return {};
    // The lambda holds its own copy of fill, so it stays callable after the caller's object is
    // gone. It repacks the recipe reference into the menu row's four fields in this order: code,
    // title, category, dish type.
    return [fill](const recipes::RecipeRef& r) { fill({r.code, r.title, r.category, r.dishType}); };
}

// The catalogue screens' print action reaches the report dialog through the command table.
void printCatalogue() {
    // The request is whatever the catalogue screen left pending. With no request, or one without a
    // report, the command returns silently and nothing is printed.
    const catalogue::PrintRequest* request = catalogue::pendingPrint();
    if (!request || !request->report) return;
    reports::ListPrint print;
    print.alias = request->alias;
    print.order = request->order;
    print.totalText = request->report->totalText;
    print.workspace = &catalogue::workspace();
    // Columns and kinds are copied one by one into the report's own types, in the catalogue's
    // order, so the printed columns keep that order.
    for (const catalogue::ReportColumn& c : request->report->columns)
        print.columns.append({c.field, c.title, c.width, c.show, c.picture, c.total});
    for (const catalogue::ReportKind& k : request->report->kinds)
        print.kinds.append({k.control, k.text, k.order, k.condition});
    reports::printList(print);
}

}  // namespace

void registerCommands() {
    commands::add("RECETAS", RECETAS);
    commands::add("AUTORES", AUTORES);
    commands::add("PLATOS", PLATOS);
    commands::add("VALORACIONES", VALORACIONES);
    commands::add("PUBLICACIONES", PUBLICACIONES);
    commands::add("FRANCESA", FRANCESA);
    commands::add("INGREDPRIN", INGREDPRIN);
    commands::add("DIETAS", DIETAS);
    // The recipe screen's import and export actions, with the grid, panel and parent they were called with.
    using recipes::pendingAction;
    // pendingAction is read each time the command runs, not at registration, so the grid, mode,
    // counter and parent are those of the latest call.
    commands::add("REEDITA", [] {
        if (const auto* c = pendingAction()) REEDITA(c->grid, c->mode, c->counter, c->parent);
    });
    commands::add("REEDITAEXPRES", [] {
        if (const auto* c = pendingAction()) REEDITAEXPRES(c->grid, c->mode, c->counter, c->parent);
    });
    // Both key lookups pass the same 4 and recipes::kCodeKey, and differ only in the recipe
    // routine they call. The third member of the link is left empty.
    menus::setRecipeLink({[](QString& value, QLineEdit* field, const menus::RecipeFill& fill) {
                              return RECLAVE(value, field, 4, recipes::kCodeKey, toMenuRow(fill));
                          },
                          [](QString& value, QLineEdit* field, const menus::RecipeFill& fill) {
                              return RESELAJENA(value, field, 4, recipes::kCodeKey, toMenuRow(fill));
                          },
                          {}});
    commands::add("REEXPORT", [] {
        if (const auto* c = pendingAction()) REEXPORT(c->grid, c->parent);
    });
    commands::add("REIMPORT", [] {
        if (const auto* c = pendingAction()) REIMPORT(c->grid, c->counter, c->parent);
    });
    commands::add("RECOPIAR", [] {
        if (const auto* c = pendingAction()) RECOPIAR(c->parent);
    });
    commands::add("REPEGAR", [] {
        if (const auto* c = pendingAction()) REPEGAR(c->grid, c->counter, c->parent);
    });
    commands::add("REWORD", [] {
        if (const auto* c = pendingAction()) REWORD(c->grid, c->counter);
    });
    commands::add("REIMPRIME", [] {
        if (const auto* c = pendingAction()) REIMPRIME(c->grid, c->parent);
    });
    commands::add(exchange::kListingCommand, REIMPORTLISTADO);
    commands::add("ALIMENTOS", ALIMENTOS);
    commands::add("GRUPOS", GRUPOS);
    commands::add("PROVEEDORES", PROVEEDORES);
    commands::add("UBICACIONES", UBICACIONES);
    commands::add("ACCIONES", ACCIONES);
    commands::add("MENUS", MENUS);
    commands::add("MENUSEMANAL", MENUSEMANAL);
    commands::add(catalogue::kPrintCommand, printCatalogue);
    // The selection panel's tools and the context menu's two.
    commands::add("RESELECC1", [] {
        if (const auto* c = pendingAction()) RESELECC1(c->grid);
    });
    commands::add("REDESEL1", [] {
        if (const auto* c = pendingAction()) REDESEL1(c->grid, c->counter);
    });
    commands::add("REDESELALL", [] {
        if (const auto* c = pendingAction()) REDESELALL(c->grid, c->parent, c->counter);
    });
    commands::add("REASISSELECC", [] {
        if (const auto* c = pendingAction()) REASISSELECC(c->grid, c->counter, c->parent);
    });
    commands::add("RESELDUPLIC", [] {
        if (const auto* c = pendingAction()) RESELDUPLIC(c->grid, c->counter, c->parent);
    });
    commands::add("REBORRASEL", [] {
        if (const auto* c = pendingAction()) REBORRASEL(c->grid, c->parent, c->counter);
    });
    commands::add(QStringLiteral("UT_ACTUALIZAR"), UT_ACTUALIZAR);
    commands::add(QStringLiteral("UT_INDEXAR"), UT_INDEXAR);
    commands::add(QStringLiteral("UT_ACTANTERIOR1"), UT_ACTANTERIOR1);
    commands::add(QStringLiteral("ZIPBACKUP"), ZIPBACKUP);
    commands::add(QStringLiteral("ZIPRESTORE"), ZIPRESTORE);
    // The list of the integrity pass prints through the reports, which the shell cannot reach.
    findings::setPrinter([](const QString& title, const QStringList& lines) {
        reports::printTextList({title.toUpper(), title, QStringLiteral("Cambios"), 90}, lines);
    });
    // The completion lists live above the shell: the start-up reaches them through this loader.
    datafiles::setListLoader([] {
        if (TAGet* holder = OAGET()) holder->Load(datastore::workspace());
    });
}

int startProgram(int argc, char** argv) {
    // This runs before any command is registered or any holder is installed.
    dbf::largeBlocksFromTheSystem();
    registerCommands();
    // The holder of the completion lists comes before the application object and outlives it.
    TAGet holder;
    setOAGET(&holder);
    const int rc = MAIN(argc, argv);
    setOAGET(nullptr);
    return rc;
}
