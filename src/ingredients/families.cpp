/*
 * Builds the definition of the ingredient family screen once and sends every GR entry point to the
 * shared catalogue function of the same role, always with that definition. The definition gathers
 * the grid, the editor, the picker, the search prompts, the report and two cascade hooks. The
 * hooks keep ingredients in step with a family's name. A rename rewrites ALTIPO in table AL from
 * the old GRTIPO to the new one. A deletion blanks ALTIPO where it held the deleted name.
 */
#include "ingredients/families.h"

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "ingredients/rules.h"
#include "ingredients/uses.h"
#include "ui/autoget.h"

namespace ingredients {

namespace {

using namespace catalogue;

ScreenDef makeFamilies() {
    ScreenDef d;
    d.prefix = QStringLiteral("Gr");
    d.alias = "GR";
    d.nameField = "GRTIPO";
    d.nameWidth = 20;
    // GRALIMENT is shown in the grid's second column through the picture @E99,999.
    d.counterField = "GRALIMENT";
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de familias de ingredientes");
    d.rowHeight = 21;
    d.columns = {
        column(QStringLiteral("Grupo de ingredientes"), QStringLiteral("GRTIPO"), 150),
        column(QStringLiteral("Alimentos"), QStringLiteral("GRALIMENT"), 90, QStringLiteral("@E99,999"))};
    d.counterBitmap = QStringLiteral("BB_GRUPOS");
    d.panelTitle = QStringLiteral("Familias de ingredientes");
    d.panelHeight = 180;
    d.actions = {newItem(),       modifyItem(),
                 duplicateItem(), deleteItem(),
                 searchItem(),    printItem(),
                 separator(),     ingredientsItem(QStringLiteral("Ver Ingredientes")),
                 separator(),     sheetItem(QStringLiteral("Excel")),
                 gridItem(),      exitItem()};
    d.tabs = {{QStringLiteral(" Grupos "), 0}};
    d.sheetName = QStringLiteral("Familias");

    // The editor is a generic NameEditor over the single field GRTIPO, capped at 20 characters
    // like nameWidth.
    d.editor = [](QWidget* parent) -> EditorForm* {
        return new NameEditor(QStringLiteral("GR_EDIT_ES"), "GRTIPO", 20,
                              QStringLiteral("Grupo de Ingredientes"), {}, parent);
    };
    // The three titles go with the new, modify and duplicate modes.
    d.editorTitles = {QString::fromUtf8("Añadir grupo"), QStringLiteral("Modificar grupo"),
                      QStringLiteral("Duplicar grupo")};
    d.editFields = {"GRTIPO"};
    // Runs with the row before and after the edit, so the cascade can tell the old name from the
    // new one.
    d.onModify = familyRenameCascade;
    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar este grupo ?");
    d.onDelete = familyDeleteCascade;

    d.picker.title = QString::fromUtf8("Selección de familias de ingredientes");
    d.picker.header = QStringLiteral("Familia de ingredientes");
    d.picker.width = 160;
    d.search.title = QString::fromUtf8("Búsqueda de familias de ingredientes");
    // The one prompt is keyed 1, which is the same order as keyOrder: a search looks up by group
    // name.
    d.search.prompts = {
        {1, {QStringLiteral("Introduzca el nombre del grupo"), QStringLiteral("Grupo:"), 25}}};
    d.search.notFound = QStringLiteral("No encuentro ese grupo.");
    d.existsText = QStringLiteral("Grupo de ingredientes existente.");
    d.createQuestion = QString::fromUtf8("Grupo de ingredientes inexistente. ¿ Desea darlo de alta ahora? ");

    // GREJEMPLARES lists the uses built here, which link the ingredients' ALTIPO to this screen's
    // GRTIPO.
    d.uses = ingredientUses(QStringLiteral("Ingredientes de la familia: "), 2, "ALTIPO", "GRTIPO", 20);

    d.report.columns = {{QStringLiteral("GRTIPO"), QStringLiteral("Familia"), 50}};
    d.report.kinds = {{300, QStringLiteral("1.- Todas las familias de ingredientes"), 0, false, {}}};
    d.report.totalText = QStringLiteral("Total familias: ");
    // A pointer to a TAGet member, not a call. It names which of the holder's lists goes with this
    // screen.
    d.reload = &TAGet::lGru;
    return d;
}

}  // namespace

const ScreenDef& familiesScreen() {
    // A function-local static is built on the first call and shared by every later call. Each GR
    // function below therefore works on the same definition object.
    static const ScreenDef def = makeFamilies();
    return def;
}

void familyRenameCascade(Cascade& cascade, const Row& before, const Row& after) {
    // Values go in as the stored bytes of GRTIPO, so ingredients match on the stored form of the
    // name.
    renameCopies(cascade, "AL", "ALTIPO", before.bytes("GRTIPO"), after.bytes("GRTIPO"));
}

void familyDeleteCascade(Cascade& cascade, const Row& entry) {
    blankCopies(cascade, "ALTIPO", entry.bytes("GRTIPO"), false);
}

}  // namespace ingredients

using ingredients::familiesScreen;

void GRUPOS() {
    catalogue::TableScreen::open(familiesScreen());
}

std::optional<bool> GREDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    // Shares the screen's edit path. When cNombre is given, it is passed through to editEntry.
    return catalogue::editEntry(familiesScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void GRBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(familiesScreen(), oGrid, oCont);
}

void GRTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(familiesScreen(), nKey, oGrid, oCont, oDlg);
}

void GRSELECCION(const QString& cGrupo, QLineEdit* oGet, QWidget* oParent) {
    // The empty braces fill editEntry's slot for a line-fill callback, which families do not use.
    catalogue::pickEntry(familiesScreen(), cGrupo, oGet, {}, oParent);
}

void GRSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(familiesScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void GRBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(familiesScreen(), oGrid, cFirst, oCont, oParent);
}

bool GRCLAVE(const QString& cGrupo, QLineEdit* oGet, int nMode) {
    // The mode decides what the key check wants: a unique new name, or an existing one when
    // looking up.
    return catalogue::checkEntry(familiesScreen(), cGrupo, oGet, nMode);
}

void GRIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(familiesScreen(), oGrid, oDlg);
}

void GREJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(familiesScreen(), oGrid, oDlg);
}
