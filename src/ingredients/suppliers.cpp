/*
 * Defines the supplier catalogue screen as one ScreenDef and hands it to the shared catalogue
 * routines. makeSuppliers fills in the table, grid columns, tabs, search prompts, editor, report
 * and cascades. suppliersScreen builds it once in a function-local static, so every entry point
 * below works on the same definition. Renaming a supplier rewrites its name in the ingredients and
 * in the stored cost-sheet lines, while deleting one blanks it only in the ingredients. The
 * upper-case functions at the end each forward to one catalogue routine with this screen.
 */
#include "ingredients/suppliers.h"

#include "catalogues/cascade.h"
#include "ingredients/rules.h"
#include "ingredients/uses.h"
#include "ui/autoget.h"

namespace ingredients {

namespace {

using namespace catalogue;

ScreenDef makeSuppliers() {
    ScreenDef d;
    d.prefix = QStringLiteral("Pr");
    d.alias = "PR";
    d.nameField = "PRNOMBRE";
    d.nameWidth = 50;
    // PRALIMENT is the screen's counter field and also appears as the "Alimentos" grid column.
    d.counterField = "PRALIMENT";
    // Order 1 is the same order the first tab and the name search prompt use.
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de proveedores de ingredientes");
    d.rowHeight = 21;
    d.columns = {
        column(QStringLiteral("Nombre"), QStringLiteral("PRNOMBRE"), 150),
        column(QStringLiteral("C.I.F."), QStringLiteral("PRCIF"), 90),
        column(QStringLiteral("Alimentos"), QStringLiteral("PRALIMENT"), 90, QStringLiteral("@E99,999")),
        column(QString::fromUtf8("Dirección"), QStringLiteral("PRDIRECC"), 120),
        column(QStringLiteral("localidad"), QStringLiteral("PRLOCALI"), 120),
        column(QStringLiteral("Telefono"), QStringLiteral("PRTELEFONO"), 120),
        column(QStringLiteral("Fax"), QStringLiteral("PRFAX"), 120),
        column(QStringLiteral("Pais"), QStringLiteral("PRPAIS"), 120),
        column(QStringLiteral("E-mail"), QStringLiteral("PREMAIL"), 150),
        column(QStringLiteral("Sitio web"), QStringLiteral("PRURL"), 150)};
    d.counterBitmap = QStringLiteral("BB_PROVEE");
    d.panelTitle = QStringLiteral("Proveedores");
    d.panelHeight = 155;
    d.actions = {newItem(),        modifyItem(),
                 duplicateItem(),  deleteItem(),
                 searchItem(),     printItem(),
                 separator(),      ingredientsItem(QStringLiteral("Ver Ingredientes")),
                 webItem("PRURL"), mailItem("PREMAIL"),
                 separator(),      sheetItem(),
                 gridItem(),       exitItem()};
    // Each tab pairs a label with an order number; the same numbers 1 to 3 key the search prompts,
    // so name, country and town each have both a tab and a prompt.
    d.tabs = {{QStringLiteral(" Proveedor "), 1},
              {QStringLiteral(" Pais "), 2},
              {QStringLiteral(" localidad "), 3}};
    d.sheetName = QStringLiteral("Proveedores");

    d.editor = [](QWidget* parent) -> EditorForm* { return new SupplierEditor(parent); };
    d.editorTitles = {QString::fromUtf8("Añadir proveedor"), QStringLiteral("Modificar proveedor"),
                      QStringLiteral("Duplicar proveedor")};
    // PRNOTAS is edited but is not a grid column; the editor shows it as its notes field.
    d.editFields = {"PRNOMBRE",   "PRCIF", "PRDIRECC", "PRLOCALI", "PRPAIS",
                    "PRTELEFONO", "PRFAX", "PREMAIL",  "PRURL",    "PRNOTAS"};
    // Called with the rows before and after a modify, so it can tell whether the name changed.
    d.onModify = supplierRenameCascade;
    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar este proveedor ?");
    d.onDelete = supplierDeleteCascade;

    d.picker.title = QString::fromUtf8("Selección de proveedores");
    d.picker.header = QStringLiteral("Proveedor");
    d.picker.width = 120;
    d.search.title = QString::fromUtf8("Búsqueda de proveedores de ingredientes");
    d.search.prompts = {
        {1, {QStringLiteral("Introduzca el nombre del proveedor"), QStringLiteral("Nombre:"), 50}},
        {2, {QStringLiteral("Introduzca el pais del proveedor"), QStringLiteral("Pais:"), 30}},
        {3, {QStringLiteral("Introduzca la localidad del proveedor"), QStringLiteral("localidad:"), 50}},
    };
    d.search.notFound = QStringLiteral("No encuentro ese proveedor.");
    d.existsText = QStringLiteral("Proveedor existente.");
    d.createQuestion = QString::fromUtf8("Proveedor inexistente. ¿ Desea darlo de alta ahora? ");

    // Lists the ingredients whose ALPROVEED names the supplier, padded to 50 like the name field.
    d.uses = ingredientUses(QStringLiteral("Ingredientes del proveedor: "), 5, "ALPROVEED", "PRNOMBRE", 50);

    d.report.columns = {
        {QStringLiteral("PRNOMBRE"), QStringLiteral("Nombre"), 50},
        {QStringLiteral("PRNOTAS"), QStringLiteral("Notas"), 99},
        {QStringLiteral("PRCIF"), QStringLiteral("Cif"), 24},
        {QStringLiteral("PRDIRECC"), QString::fromUtf8("Dirección"), 50},
        {QStringLiteral("PRTELEFONO"), QString::fromUtf8("Teléfono"), 40},
        {QStringLiteral("PRFAX"), QStringLiteral("Fax"), 40},
        {QStringLiteral("PRLOCALI"), QStringLiteral("localidad"), 40},
        {QStringLiteral("PRPAIS"), QStringLiteral("Pais"), 40},
        {QStringLiteral("PREMAIL"), QStringLiteral("Email"), 40},
        {QStringLiteral("PRURL"), QStringLiteral("URL"), 40},
    };
    // A single report kind, which lists every supplier in the screen's current order.
    d.report.kinds = {
        {300, QStringLiteral("1.- Todos los proveedores, con el orden determinado"), 0, false, {}}};
    d.report.totalText = QStringLiteral("Total proveedores: ");
    d.reload = &TAGet::lPro;
    return d;
}

}  // namespace

const ScreenDef& suppliersScreen() {
    // Built on first use; C++ runs this initialisation exactly once, even with concurrent first
    // calls.
    static const ScreenDef def = makeSuppliers();
    return def;
}

void supplierRenameCascade(Cascade& cascade, const Row& before, const Row& after) {
    // The stored lines only: the scratch lines are not rewritten.
    renameCopies(cascade, "AL", "ALPROVEED", before.bytes("PRNOMBRE"), after.bytes("PRNOMBRE"));
    // The supplier name copied into each stored cost-sheet line follows too.
    renameCopies(cascade, "ES", "ESPROVEED", before.bytes("PRNOMBRE"), after.bytes("PRNOMBRE"));
}

void supplierDeleteCascade(Cascade& cascade, const Row& entry) {
    // false: rows naming the supplier in any letter case are blanked, and the cost-sheet lines
    // keep their copy of the name.
    blankCopies(cascade, "ALPROVEED", entry.bytes("PRNOMBRE"), false);
}

// --- editor ---------------------------------------------------------------------------------------

SupplierEditor::SupplierEditor(QWidget* parent)
    : CardEditor({QStringLiteral("PR_EDIT_ES"),
                  {{"PRNOMBRE", "Proveedor", 50},
                   {"PRCIF", "C.I.F.", 12},
                   {"PRDIRECC", "Dirección", 50},
                   {"PRLOCALI", "Localidad", 50},
                   {"PRPAIS", "Pais", 30},
                   {"PRTELEFONO", "Teléfono", 30},
                   {"PRFAX", "Fax", 30},
                   {"PREMAIL", "E-mail", 50},
                   {"PRURL", "U.R.L.", 80}},
                  7,
                  8,
                  "PRNOTAS",
                  "Notas"},
                 parent) {}

}  // namespace ingredients

using ingredients::suppliersScreen;

// Opens the supplier screen.
void PROVEEDORES() {
    catalogue::TableScreen::open(suppliersScreen());
}

std::optional<bool> PREDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    // Returns whatever editEntry returns, unchanged.
    return catalogue::editEntry(suppliersScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void PRBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(suppliersScreen(), oGrid, oCont);
}

void PRTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(suppliersScreen(), nKey, oGrid, oCont, oDlg);
}

// No extra options are passed to the picker.
void PRSELECCION(const QString& cNombre, QLineEdit* oGet, QWidget* oParent) {
    catalogue::pickEntry(suppliersScreen(), cNombre, oGet, {}, oParent);
}

void PRSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(suppliersScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void PRBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(suppliersScreen(), oGrid, cFirst, oCont, oParent);
}

// True or false as checkEntry decides for this name in mode nMode.
bool PRCLAVE(const QString& cNombre, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(suppliersScreen(), cNombre, oGet, nMode);
}

void PRIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(suppliersScreen(), oGrid, oDlg);
}

void PREJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    // Lists the uses set in d.uses, the ingredients of the current supplier.
    catalogue::listUses(suppliersScreen(), oGrid, oDlg);
}
