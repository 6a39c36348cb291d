/*
 * Defines the ingredient catalogue screen, with its grid, tabs, editor, report, save hook and
 * delete hook. It holds the key check for ingredient names and codes, plus the AL entry points;
 * most of them hand the screen definition to the shared catalogue functions. checkIngredient is
 * used by the editor's code check and by lookups from cost-sheet lines. On a lookup it leaves
 * table AL on the ingredient it found, so the line editor can price from there. ALSELECCION builds
 * its own picker over AL in order 1. When a row is chosen, it keeps that row current, writes its
 * code into the field and passes the row's line values to the fill callback.
 */
#include "ingredients/ingredients.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/ingredienteditor.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "ui/autoget.h"

namespace ingredients {

namespace {

using namespace catalogue;

const QString kNumberPicture = QStringLiteral("@E9,999,999.99");
const QString kReportNumber = QStringLiteral("@E 999,999.99");

// Every number column is 90 wide and right-aligned. The picture defaults to kNumberPicture when
// the caller gives none.
GridColumn numberColumn(const QString& header, const char* field, const QString& picture = kNumberPicture) {
    GridColumn c = column(header, QString::fromLatin1(field), 90, picture);
    c.column.alignment = Qt::AlignRight;
    return c;
}

ReportDef makeReport() {
    ReportDef r;
    // The columns shown at first fit an A4 sheet across with their totals; the rest wait on the
    // dialog's column page.
    r.columns = {
        {QStringLiteral("ALCODIGO"), QString::fromUtf8("Código"), 10},
        {QStringLiteral("ALTIPO"), QStringLiteral("Familia"), 20, false},
        {QStringLiteral("ALALIMENTO"), QStringLiteral("Ingrediente"), 35},
        {QStringLiteral("ALUNIDAD"), QStringLiteral("Unidad"), 10},
        {QStringLiteral("ALPRECIO"), QStringLiteral("Precio"), 10, true, kReportNumber, true},
        {QStringLiteral("ALULTCOM"), QStringLiteral("Fch. compra"), 10},
        {QStringLiteral("ALKCAL"), QStringLiteral("KCalorias"), 10, true, kReportNumber, true},
        {QStringLiteral("ALPROT"), QStringLiteral("Proteinas"), 10, false, kReportNumber, true},
        {QStringLiteral("ALHC"), QStringLiteral("Hidratos"), 10, false, kReportNumber, true},
        {QStringLiteral("ALGT"), QStringLiteral("Grasas Tot."), 10, false, kReportNumber, true},
        {QStringLiteral("ALGS"), QStringLiteral("Gr. Saturadas"), 10, false, kReportNumber, true},
        {QStringLiteral("ALGMI"), QStringLiteral("Gr. Monoinsaturadas"), 10, false, kReportNumber, true},
        {QStringLiteral("ALGPI"), QStringLiteral("Gr. poliinsaturadas"), 10, false, kReportNumber, true},
        {QStringLiteral("ALCOL"), QStringLiteral("Colesterol"), 10, false, kReportNumber, true},
        {QStringLiteral("ALFIB"), QStringLiteral("Fibra"), 10, false, kReportNumber, true},
        {QStringLiteral("ALNA"), QStringLiteral("Sodio"), 10, false, kReportNumber, true},
        {QStringLiteral("ALCA"), QStringLiteral("Calcio"), 10, false, kReportNumber, true},
        {QStringLiteral("ALPROVEED"), QStringLiteral("Proveedor"), 20},
        {QStringLiteral("ALUBICACI"), QString::fromUtf8("Ubicación"), 20, false},
        {QStringLiteral("ALACCION"), QString::fromUtf8("Acción"), 20, false},
    };
    // Kinds 2 to 6 print what is picked for them on the dialog's first page (ALIMPRIME).
    r.kinds = {
        {300, QStringLiteral("Todos los ingredientes, con el orden determinado"), 0, false, {}},
        {301, QStringLiteral("Ingredientes de una familia"), 0, false, {}},
        {302, QStringLiteral("Ingredientes de un proveedor"), 5, false, {}},
        {303, QString::fromUtf8("Ingredientes en una ubicación"), 0, false, {}},
        {304, QString::fromUtf8("Ingredientes de una acción"), 0, false, {}},
        {305, QStringLiteral("Ingredientes comprados en un periodo"), 0, false, {}},
    };
    r.totalText = QStringLiteral("Total ingredientes: ");
    return r;
}

ScreenDef makeIngredients() {
    ScreenDef d;
    d.prefix = QStringLiteral("Al");
    d.alias = "AL";
    d.nameField = "ALALIMENTO";
    d.nameWidth = kNameWidth;
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de ingredientes de escandallos");
    d.rowHeight = 21;
    d.columns = {codeColumn(QStringLiteral("Codigo"), QStringLiteral("ALCODIGO"), 60),
                 column(QStringLiteral("Familia"), QStringLiteral("ALTIPO"), 120),
                 column(QStringLiteral("Ingrediente"), QStringLiteral("ALALIMENTO"), 120),
                 column(QStringLiteral("Unidad"), QStringLiteral("ALUNIDAD"), 90),
                 numberColumn(QStringLiteral("Precio"), "ALPRECIO", QStringLiteral("@E 999,999.99")),
                 column(QStringLiteral("Ult. Compra"), QStringLiteral("ALULTCOM"), 120),
                 column(QStringLiteral("Proveedor"), QStringLiteral("ALPROVEED"), 150),
                 column(QStringLiteral("Codigo Proveedor"), QStringLiteral("ALCODPROV"), 130),
                 numberColumn(QStringLiteral("Stock"), "ALSTOCK", QStringLiteral("@E9,999.99")),
                 column(QString::fromUtf8("Ubicación"), QStringLiteral("ALUBICACI"), 90),
                 column(QString::fromUtf8("Acción"), QStringLiteral("ALACCION"), 90),
                 numberColumn(QStringLiteral("KCalorias"), "ALKCAL"),
                 numberColumn(QStringLiteral("Proteinas"), "ALPROT"),
                 numberColumn(QStringLiteral("Hidratos"), "ALHC"),
                 numberColumn(QStringLiteral("Grasas totales"), "ALGT"),
                 numberColumn(QStringLiteral("Gr. Saturadas"), "ALGS"),
                 numberColumn(QStringLiteral("Gr. Monoinsat."), "ALGMI"),
                 numberColumn(QStringLiteral("Gr. Poliinsat."), "ALGPI"),
                 numberColumn(QStringLiteral("Colesterol"), "ALCOL"),
                 numberColumn(QStringLiteral("Fibras"), "ALFIB"),
                 numberColumn(QStringLiteral("Sodio"), "ALNA"),
                 numberColumn(QStringLiteral("Calcio"), "ALCA")};
    d.counterBitmap = QStringLiteral("BB_ALIMEN");
    d.panelTitle = QStringLiteral("Ingredientes");
    d.panelHeight = 180;
    // Print and stock are custom items: they call ALIMPRIME and ALSTOCK with the screen's grid and
    // window instead of the generic printItem.
    d.actions = {newItem(),
                 modifyItem(),
                 duplicateItem(),
                 deleteItem(),
                 searchItem(),
                 {QStringLiteral("Imprimir"), QStringLiteral("16_IMPRIMIR"),
                  [](TableScreen& s) { ALIMPRIME(s.grid(), s.window()); }},
                 separator(),
                 {QStringLiteral("Precio y Stock"), QStringLiteral("16_STOCK"),
                  [](TableScreen& s) { ALSTOCK(s.grid(), s.window()); }},
                 separator(),
                 sheetItem(),
                 gridItem(),
                 exitItem()};
    // The tab numbers 1 to 7 match the keys of the search prompts below, one for each column
    // searched.
    d.tabs = {{QStringLiteral(" Ingrediente "), 1}, {QStringLiteral(" Familia "), 2},
              {QString::fromUtf8(" Código "), 3},   {QStringLiteral(" Ultima compra "), 4},
              {QStringLiteral(" Proveedor "), 5},   {QString::fromUtf8(" Ubicación "), 6},
              {QString::fromUtf8(" Acción "), 7}};
    d.sheetName = QStringLiteral("Ingredientes");

    d.editor = [](QWidget* parent) -> EditorForm* { return new IngredientEditor(parent); };
    d.editorTitles = {QString::fromUtf8("Añadir ingrediente"), QStringLiteral("Modificar ingrediente"),
                      QStringLiteral("Duplicar ingrediente")};
    d.editFields = ingredientFields();
    // The original row is ignored, and only the mode, the target record and the edited row reach
    // saveIngredient.
    d.save = [](int mode, uint32_t target, const Row&, const Row& edited) {
        saveIngredient(workspace(), mode, target, edited);
    };
    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente ?");
    // The note is built from the recipes that use the ingredient's stored code. A table error
    // yields no note rather than stopping the question.
    d.deleteNote = [](const Row& entry) {
        try {
            return deletionNote(recipesUsing(workspace(), entry.bytes("ALCODIGO")));
        } catch (const dbf::Error&) {
            return QString();  // the deletion itself will say what is wrong
        }
    };
    d.onDelete = ingredientDeleteCascade;

    d.search.title = QString::fromUtf8("Búsqueda de ingredientes");
    // Prompt 4 is the only one with a fourth value, true, and it is the date search.
    d.search.prompts = {
        {1, {QStringLiteral(" Introduzca el nombre de ingrediente"), QStringLiteral("Ingrediente:"), 25}},
        {2, {QStringLiteral(" Introduzca la familia de ingrediente"), QStringLiteral("Familia:"), 20}},
        {3, {QString::fromUtf8(" Introduzca el código de ingrediente"), QString::fromUtf8("Código:"), 6}},
        {4, {QString::fromUtf8(" Introduzca la fecha de última compra"), QStringLiteral("Fecha:"), 10, true}},
        {5, {QStringLiteral(" Introduzca el nombre del proveedor"), QStringLiteral("Proveedor:"), 50}},
        {6, {QString::fromUtf8(" Introduzca la ubicación"), QString::fromUtf8("Ubicación:"), 40}},
        {7, {QString::fromUtf8(" Introduzca la acción"), QString::fromUtf8("Acción:"), 8}},
    };
    d.search.notFound = QStringLiteral("No encuentro ese ingrediente.");
    d.existsText = QStringLiteral("Ingrediente existente.");
    d.report = makeReport();
    d.reload = &TAGet::lIng;
    return d;
}

QWidget* childOrMain() {
    // The open dialog is preferred, then the main window; without an application the result is
    // null.
    TApplication* app = OAPP();
    if (!app) return nullptr;
    if (app->oDlg) return app->oDlg;
    return app->oWndMain.data();
}

}  // namespace

const ScreenDef& ingredientsScreen() {
    static const ScreenDef def = makeIngredients();
    return def;
}

// --- key check ------------------------------------------------------------------------------------

bool checkIngredient(const QString& value, QLineEdit* field, int mode, int keyKind, const LineFill& fill,
                     bool fillOnHit, uint32_t edited) {
    // The KeepCurrent guard spans the whole check, which selects AL.
    dbf::Workspace& ws = workspace();
    KeepCurrent current(ws);
    dbf::WorkArea* al = ws.find("AL");
    if (!al) return false;
    // Only keyKind 1 looks by name, in order 1 with kNameWidth. Any other value looks by code, in
    // order 3 with kCodeWidth; for example, 3 from the editor's code check looks by code.
    const bool byName = keyKind == 1;
    const unsigned order = byName ? 1 : 3;
    const int width = byName ? kNameWidth : kCodeWidth;
    // Clears the field, when one is given, and refuses.
    auto refuse = [field] {
        if (field) field->setText(QString());
        return false;
    };
    KeyResult r;
    try {
        ws.select("AL");
        if (mode != kLookup) {
            r = checkKey(*al, order, value, width, mode, edited);
        } else {
            // A lookup leaves the table on what it found, in the order it sought: the line editor prices
            // from there.
            if (rtrim(codec::toAnsi(value)).empty()) return true;
            r = checkKey(*al, order, value, width, mode, edited);
            // The order is set after checkKey, so the table is left in the order that was sought.
            al->setOrder(order);
            if (r.found) {
                al->goTo(r.found);
            } else {
                // Going to the bottom and then skipping leaves the table past its last row, so
                // nothing current stands for an ingredient that was not found.
                al->goBottom();  // on no ingredient: the end of the table
                if (!al->eof()) al->skip();
            }
        }
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
        return false;
    }
    switch (r.verdict) {
        case KeyVerdict::Accept:
            // Only a successful lookup fills, and only when the caller asked for it and gave a
            // callback. A table error during the fill is shown but still accepts the value.
            if (mode == kLookup && fillOnHit && fill) {
                try {
                    fill(lineValues(*al));
                } catch (const dbf::Error& e) {
                    MSGSTOP(QString::fromStdString(e.what()));
                }
            }
            return true;
        case KeyVerdict::Required:
            MSGSTOP(QStringLiteral("Es obligatorio rellenar este campo."));
            return false;
        // A duplicate name or code also clears the field.
        case KeyVerdict::Exists:
            MSGSTOP(byName ? QStringLiteral("Ingrediente existente.")
                           : QString::fromUtf8("Código de ingrediente existente."));
            return refuse();
        // A pick made from the question leaves the picked code in the field; without a pick the
        // field is cleared. Both paths refuse.
        case KeyVerdict::Unknown:
            // Refused either way: a code picked now is looked up again when the field is left.
            if (MSGYESNO(QString::fromUtf8(
                    "Código de ingrediente inexistente.\r\n¿ Desea seleccionar uno ahora ?")) &&
                ALSELECCION(value, field, fill, childOrMain()))
                return false;
            return refuse();
    }
    // Reached only by a verdict not listed in the switch.
    return false;
}

}  // namespace ingredients

// --- the screen's functions -----------------------------------------------------------------------

using ingredients::ingredientsScreen;

void ALIMENTOS() {
    catalogue::TableScreen::open(ingredientsScreen());
}

std::optional<bool> ALEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent) {
    return catalogue::editEntry(ingredientsScreen(), oGrid, nMode, oCont, oParent);
}

void ALBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(ingredientsScreen(), oGrid, oCont);
}

void ALTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(ingredientsScreen(), nKey, oGrid, oCont, oDlg);
}

void ALBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(ingredientsScreen(), oGrid, cFirst, oCont, oParent);
}

void ALSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(ingredientsScreen(), nKey, oGrid, oDlg, oBtnOk);
}

bool ALCLAVE(const QString& cValor, QLineEdit* oGet, int nMode, int nClave,
             const ingredients::LineFill& bFill, bool lFill) {
    uint32_t current = 0;
    // The record current in AL is passed as the one being edited; it is 0 when there is no AL work
    // area.
    if (dbf::WorkArea* al = catalogue::workspace().find("AL")) current = al->recNo();
    return ingredients::checkIngredient(cValor, oGet, nMode, nClave, bFill, lFill, current);
}

bool ALSELECCION(const QString& cValor, QLineEdit* oCodigo, const ingredients::LineFill& bFill,
                 QWidget* oParent) {
    Q_UNUSED(cValor);  // the picker opens at the top of the list
    using namespace catalogue;
    dbf::Workspace& ws = workspace();
    KeepCurrent current(ws);
    dbf::WorkArea* ap = ws.find("AL");
    if (!ap) return false;
    dbf::WorkArea& al = *ap;
    // KeepPlace keeps AL's position until it is released on a choice.
    KeepPlace keep(al);
    const QPoint place = oCodigo ? ADJUSTWND(oCodigo, 542, 300) : QPoint();
    // The parent is oParent, else the window of oCodigo, else the main window.
    QWidget* parent = oParent ? oParent : (oCodigo ? oCodigo->window() : nullptr);
    if (!parent && OAPP()) parent = OAPP()->oWndMain.data();
    PickerDialog dlg(QString::fromUtf8("Selección de Alimentos para escandallo"), parent);
    const QVector<GridColumn> columns = {
        column(QStringLiteral("Ingrediente"), QStringLiteral("ALALIMENTO"), 120),
        codeColumn(QString::fromUtf8("Código"), QStringLiteral("ALCODIGO"), 50),
        column(QStringLiteral("Unidad"), QStringLiteral("ALUNIDAD"), 50),
        column(QStringLiteral("Familia"), QStringLiteral("ALTIPO"), 50)};
    QVector<TableColumn> tableColumns;
    for (const GridColumn& c : columns) tableColumns << c.column;
    // The model is a local over AL, so it lives only as long as this call.
    TableModel model(al, tableColumns);
    try {
        ws.select("AL");
        // Order 1 is the name order, and goTop opens the list at its first row whatever cValor
        // holds.
        al.setOrder(1u);
        al.goTop();
        model.refresh();
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
        // A table error ends the call before the dialog opens, and nothing is chosen.
        return false;
    }
    QTableView* grid = dlg.grid();
    grid->setModel(&model);
    catalogue::setGridWidths(grid, columns);
    followGrid(grid);
    refreshAfter(grid, nullptr);
    // Buttons 410 to 413 run new, modify, delete and search on the picker's own grid, and the
    // editor gets the picker as its parent.
    QObject::connect(dlg.button(410), &QPushButton::clicked, &dlg,
                     [grid, &dlg] { ALEDITA(grid, kNew, nullptr, &dlg); });
    QObject::connect(dlg.button(411), &QPushButton::clicked, &dlg,
                     [grid, &dlg] { ALEDITA(grid, kModify, nullptr, &dlg); });
    QObject::connect(dlg.button(412), &QPushButton::clicked, &dlg, [grid] { ALBORRA(grid, nullptr); });
    QObject::connect(dlg.button(413), &QPushButton::clicked, &dlg,
                     [grid, &dlg] { ALBUSCA(grid, {}, nullptr, &dlg); });
    QPushButton* ok = dlg.button(1);
    dlg.onKey = [grid, &dlg, ok](const KeyPress& key) { ALSETECLA(key, grid, &dlg, ok); };
    dlg.setPlace(place);

    bool chosen = false;
    if (dlg.exec() == QDialog::Accepted) {
        try {
            // An accept with AL at eof, as on an empty table, chooses nothing.
            if (!al.eof()) {
                chosen = true;
                keep.release();  // the line editor prices from the chosen row
                const ingredients::LineValues values = ingredients::lineValues(al);
                if (oCodigo) oCodigo->setText(values.code);
                if (bFill) bFill(values);
            }
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
        }
    }
    // The model is destroyed before the dialog that owns the grid, so the grid is detached from it
    // first.
    grid->setModel(nullptr);
    return chosen;
}
