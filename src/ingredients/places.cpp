#include "ingredients/places.h"

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "ingredients/rules.h"
#include "ingredients/uses.h"
#include "ui/autoget.h"

namespace ingredients {

namespace {

using namespace catalogue;

ScreenDef makePlaces() {
    ScreenDef d;
    d.prefix = QStringLiteral("Ub");
    d.alias = "UB";
    d.nameField = "UBUBICACI";
    d.nameWidth = 40;
    d.counterField = "UBALIMENT";
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de ubicaciones de alimentos");
    d.rowHeight = 21;
    d.columns = {
        column(QString::fromUtf8("Ubicación"), QStringLiteral("UBUBICACI"), 150),
        column(QStringLiteral("Alimentos"), QStringLiteral("UBALIMENT"), 90, QStringLiteral("@E99,999"))};
    d.counterBitmap = QStringLiteral("BB_UBICACI");
    d.panelTitle = QStringLiteral("Ubicaciones de ingredientes");
    d.panelHeight = 160;
    d.actions = {newItem(),       modifyItem(),
                 duplicateItem(), deleteItem(),
                 searchItem(),    printItem(),
                 separator(),     ingredientsItem(QStringLiteral("Ver ingredientes")),
                 separator(),     sheetItem(QStringLiteral("Excel")),
                 gridItem(),      exitItem()};
    d.tabs = {{QStringLiteral(" Ubicaciones "), 0}};
    d.sheetName = QStringLiteral("Ubicaciones");

    d.editor = [](QWidget* parent) -> EditorForm* {
        return new NameEditor(QStringLiteral("UB_EDIT_ES"), "UBUBICACI", 40, QString::fromUtf8("Ubicación"),
                              {}, parent);
    };
    d.editorTitles = {QString::fromUtf8("Añadir ubicación"), QString::fromUtf8("Modificar ubicación"),
                      QString::fromUtf8("Duplicar ubicación")};
    d.editFields = {"UBUBICACI"};
    d.onModify = placeRenameCascade;
    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar esta ubicación ?");
    d.onDelete = placeDeleteCascade;

    d.picker.title = QString::fromUtf8("Selección de ubicaciones");
    d.picker.header = QString::fromUtf8("Ubicación");
    d.picker.width = 160;
    d.picker.seekValue = false;
    d.search.title = QString::fromUtf8("Búsqueda de ubicaciones");
    d.search.prompts = {
        {1,
         {QString::fromUtf8("Introduzca el nombre de la ubicación"), QString::fromUtf8("Ubicación:"), 40}}};
    d.search.notFound = QString::fromUtf8("No encuentro esa ubicación.");
    d.existsText = QString::fromUtf8("Ubicación existente.");
    d.createQuestion = QString::fromUtf8("Ubicación inexistente. ¿ Desea darla de alta ahora? ");

    d.uses = ingredientUses(QStringLiteral("Alimentos en: "), 1, "ALUBICACI", "UBUBICACI", 0);

    d.report.columns = {
        {QStringLiteral("UBUBICACI"), QString::fromUtf8("Ubicación"), 50},
        {QStringLiteral("UBALIMENT"), QStringLiteral("Alimentos"), 50, true, QStringLiteral("@E 99,999")},
    };
    d.report.kinds = {{300, QStringLiteral("1.- Todas las ubicaciones"), 0, false, {}}};
    d.report.totalText = QStringLiteral("Total ubicaciones: ");
    d.reload = &TAGet::lUb;
    return d;
}

}  // namespace

const ScreenDef& placesScreen() {
    static const ScreenDef def = makePlaces();
    return def;
}

void placeRenameCascade(Cascade& cascade, const Row& before, const Row& after) {
    renameCopies(cascade, "AL", "ALUBICACI", before.bytes("UBUBICACI"), after.bytes("UBUBICACI"));
}

void placeDeleteCascade(Cascade& cascade, const Row& entry) {
    blankCopies(cascade, "ALUBICACI", entry.bytes("UBUBICACI"), true);
}

}  // namespace ingredients

using ingredients::placesScreen;

void UBICACIONES() {
    catalogue::TableScreen::open(placesScreen());
}

std::optional<bool> UBEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    return catalogue::editEntry(placesScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void UBBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(placesScreen(), oGrid, oCont);
}

void UBTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(placesScreen(), nKey, oGrid, oCont, oDlg);
}

void UBSELECCION(const QString& cUbicacion, QLineEdit* oGet, QWidget* oParent) {
    catalogue::pickEntry(placesScreen(), cUbicacion, oGet, {}, oParent);
}

void UBBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(placesScreen(), oGrid, cFirst, oCont, oParent);
}

bool UBCLAVE(const QString& cUbicacion, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(placesScreen(), cUbicacion, oGet, nMode);
}

void UBIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(placesScreen(), oGrid, oDlg);
}

void UBEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(placesScreen(), oGrid, oDlg);
}
