#include "ingredients/actions.h"

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "ingredients/rules.h"
#include "ingredients/uses.h"
#include "shell/application.h"
#include "ui/autoget.h"

namespace ingredients {

namespace {

using namespace catalogue;

ScreenDef makeActions() {
    ScreenDef d;
    d.prefix = QStringLiteral("Ac");
    d.alias = "AC";
    d.nameField = "ACACCION";
    d.nameWidth = 8;
    d.counterField = "ACALIMENT";
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de acciones");
    d.rowHeight = 21;
    d.columns = {
        column(QString::fromUtf8("Acción"), QStringLiteral("ACACCION"), 150),
        column(QStringLiteral("Alimentos"), QStringLiteral("ACALIMENT"), 90, QStringLiteral("@E99,999"))};
    d.counterBitmap = QStringLiteral("BB_ACCION");
    d.panelTitle = QStringLiteral("Acciones con ingredientes");
    d.panelHeight = 160;
    d.actions = {newItem(),       modifyItem(),
                 duplicateItem(), deleteItem(),
                 searchItem(),    printItem(),
                 separator(),     ingredientsItem(QStringLiteral("Ver ingredientes")),
                 separator(),     sheetItem(QStringLiteral("Excel")),
                 gridItem(),      exitItem()};
    d.tabs = {{QStringLiteral(" Acciones "), 0}};
    d.sheetName = QStringLiteral("Acciones");

    d.editor = [](QWidget* parent) -> EditorForm* {
        return new NameEditor(QStringLiteral("AC_EDIT_ES"), "ACACCION", 8, QString::fromUtf8("Acción"), {},
                              parent);
    };
    d.editorTitles = {QString::fromUtf8("Añadir acción"), QString::fromUtf8("Modificar acción"),
                      QString::fromUtf8("Duplicar acción")};
    d.editFields = {"ACACCION"};  // a new label stays in this row: the ingredients keep the old one
    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar esta acción ?");
    d.onDelete = actionDeleteCascade;

    d.picker.title = QString::fromUtf8("Selección de acciones");
    d.picker.header = QString::fromUtf8("Acción");
    d.picker.width = 160;
    d.picker.seekValue = false;
    d.search.title = QString::fromUtf8("Búsqueda de acciones");
    d.search.prompts = {
        {1, {QString::fromUtf8("Introduzca el nombre de la acción"), QString::fromUtf8("Acción:"), 8}}};
    d.search.notFound = QString::fromUtf8("No encuentro esa acción.");
    d.existsText = QString::fromUtf8("Acción existente.");
    d.createQuestion = QString::fromUtf8("Acción inexistente. ¿ Desea darla de alta ahora? ");

    d.uses = ingredientUses(QStringLiteral("Alimentos de: "), 1, "ALACCION", "ACACCION", 0);

    d.report.columns = {
        {QStringLiteral("ACACCION"), QString::fromUtf8("Acción"), 50},
        {QStringLiteral("ACALIMENT"), QStringLiteral("Alimentos"), 50, true, QStringLiteral("@E 99,999")},
    };
    d.report.kinds = {{300, QStringLiteral("1.- Todas las acciones"), 0, false, {}}};
    d.report.totalText = QStringLiteral("Total acciones: ");
    d.reload = &TAGet::lAc;
    return d;
}

}  // namespace

const ScreenDef& actionsScreen() {
    static const ScreenDef def = makeActions();
    return def;
}

void actionDeleteCascade(Cascade& cascade, const Row& entry) {
    blankCopies(cascade, "ALACCION", entry.bytes("ACACCION"), true);
}

}  // namespace ingredients

using ingredients::actionsScreen;

void ACCIONES() {
    // The firm's edition only: the standard edition has no way in.
    if (TApplication* app = OAPP(); !app || !app->lTorvencina) return;
    catalogue::TableScreen::open(actionsScreen());
}

std::optional<bool> ACEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    return catalogue::editEntry(actionsScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void ACBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(actionsScreen(), oGrid, oCont);
}

void ACTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(actionsScreen(), nKey, oGrid, oCont, oDlg);
}

void ACSELECCION(const QString& cAccion, QLineEdit* oGet, QWidget* oParent) {
    catalogue::pickEntry(actionsScreen(), cAccion, oGet, {}, oParent);
}

void ACBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(actionsScreen(), oGrid, cFirst, oCont, oParent);
}

bool ACCLAVE(const QString& cAccion, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(actionsScreen(), cAccion, oGet, nMode);
}

void ACIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(actionsScreen(), oGrid, oDlg);
}

void ACEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(actionsScreen(), oGrid, oDlg);
}
