/*
 * Builds the single screen definition for the table PL, which holds dish types and cooking types,
 * and routes the PL* entry points to the common table-screen functions. makeDishTypes fills a
 * ScreenDef once, and dishTypesScreen caches it: columns, one tab per order 2 to 7, editor, merge,
 * search prompts and report. Callers that need a variant (merge title, picker title, report
 * header, list of uses) copy the cached definition and change only the copy. Renames, deletions
 * and merges reach the recipe table RE through rewriteType, which queues rewrites on a Cascade.
 * PL's current order decides the category: order n holds category n - 1.
 */
#include "catalogues/dishtypes.h"

#include <QLineEdit>

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/fsdi.h"
#include "shell/msg.h"
#include "ui/autoget.h"
#include "ui/vmenu.h"

namespace catalogue {

namespace {

// Width of PLTIPO as the editor, the search prompts and the uses prefix pad it; a deleted type
// leaves this many blanks in its recipes.
constexpr int kNameWidth = 30;

// Keeps an order within the six tabs, so the category and the editor word never fall outside them:
// clampOrder(0) gives 2 and clampOrder(9) gives 7.
unsigned clampOrder(unsigned order) {
    return std::clamp(order, 2u, 7u);
}

// Falls back to 2 when PL is not open, so the editor still gets a word ("Entrada") instead of an
// empty one.
unsigned currentOrder() {
    dbf::WorkArea* pl = workspace().find("PL");
    return pl ? pl->order() : 2;
}

// A rewrite of the recipes that name a type: `value` in place of the name.
void rewriteType(Cascade& cascade, const std::string& category, const std::string& name,
                 const std::string& value) {
    // A cooking type (category "6") reaches every recipe whose RETIPOCOC names it, whatever the
    // recipe's own category.
    if (category == "6") {
        // Captured by value because the rewrite is only queued: the cascade applies it after
        // rewriteType has returned (see the save in editEntry). An empty FieldValues leaves the
        // record as it is.
        cascade.rewrite("RE", [=](dbf::WorkArea& re) {
            return sameName(re.getString("RETIPOCOC"), name) ? FieldValues{{"RETIPOCOC", value}}
                                                             : FieldValues{};
        });
        return;
    }
    // Only the first character of the category counts, and an empty one counts as "1". Recipes go
    // through recipeCategory, so a recipe with REPLATO "9" and RETIPO "Sopa" falls under category
    // 1 and is rewritten when the category-1 type "Sopa" changes.
    const char wanted = category.empty() ? '1' : category[0];
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        if (recipeCategory(re.getString("REPLATO")) != wanted || !sameName(re.getString("RETIPO"), name))
            return FieldValues{};
        return FieldValues{{"RETIPO", value}};
    });
}

ScreenDef makeDishTypes() {
    ScreenDef d;
    d.prefix = QStringLiteral("Pl");
    d.alias = "PL";
    d.nameField = "PLTIPO";
    d.nameWidth = kNameWidth;
    d.counterField = "PLRECETAS";
    // With key order 0, the key check uses PL's current order, so a name must be unique within its
    // category.
    d.keyOrder = 0;  // the category's own order: a name is unique within its category
    // The default and the range 2 to 7 match the orders the tabs switch to.
    d.defaultOrder = 2;
    d.minOrder = 2;
    d.maxOrder = 7;

    d.windowTitle = QString::fromUtf8("Gestión de tipos de plato");
    d.rowHeight = 0;
    d.columns = {column(QStringLiteral("Tipo de plato"), QStringLiteral("PLTIPO"), 150),
                 counterColumn(QStringLiteral("Recetas"), "PLRECETAS", 90)};
    d.counterBitmap = QStringLiteral("BB_MATER1");
    d.panelTitle = QStringLiteral("Platos y cocinados");
    d.panelHeight = 170;
    d.actions = {newItem(),
                 modifyItem(),
                 duplicateItem(),
                 deleteItem(),
                 {QStringLiteral("Agrupar categorias"), QStringLiteral("16_AGRUPA"),
                  [](TableScreen& s) { PLAGRUPA(s.grid(), s.counter(), s.window()); }},
                 searchItem(),
                 {QStringLiteral("Imprimir"), QStringLiteral("16_IMPRIMIR"),
                  [](TableScreen& s) { PLIMPRIME(s.grid(), s.window()); }},
                 separator(),
                 {QStringLiteral("Ver recetas"), QStringLiteral("16_RECETAS"),
                  [](TableScreen& s) { PLEJEMPLARES(s.grid(), s.window()); }},
                 separator(),
                 sheetItem(),
                 gridItem(),
                 exitItem(),
                 separator(QStringLiteral("SEPARADOR"))};
    // Each tab names the order it switches to, and order n shows category n - 1: " Tipo de
    // cocinado " (7) shows category "6".
    d.tabs = {{QStringLiteral(" Entrada "), 2},       {QStringLiteral(" Primer plato "), 3},
              {QStringLiteral(" Segundo plato "), 4}, {QStringLiteral(" Postre "), 5},
              {QStringLiteral(" Dulce "), 6},         {QStringLiteral(" Tipo de cocinado "), 7}};
    d.tabGoesTop = true;
    d.sheetName = QStringLiteral("Platos");

    // The editor's word comes from PL's order when the editor is built, clamped so that an order
    // outside 2 to 7 still yields a word.
    d.editor = [](QWidget* parent) -> EditorForm* {
        return new NameEditor(QStringLiteral("PL_EDIT_ES"), "PLTIPO", kNameWidth,
                              dishWord(clampOrder(currentOrder())), "PLRECETAS", parent);
    };
    // The mode picks the verb, and a mode outside 1 to 3 is clamped to the nearest one. Example:
    // mode 2 on order 4 gives "Modificar tipo de 2o plato"; mode 0 reads as "Añadir ".
    d.editorTitle = [](int mode, dbf::WorkArea& pl) {
        static const char* const verbs[] = {"Añadir ", "Modificar ", "Duplicar "};
        return QString::fromUtf8(verbs[std::clamp(mode, 1, 3) - 1]) + dishPhrase(clampOrder(pl.order()));
    };
    d.editFields = {"PLPLATO", "PLTIPO"};
    // A new row is filed under the category of the current order: order 5 writes PLPLATO "4".
    d.onNewRow = [](dbf::WorkArea& pl) { pl.put("PLPLATO", std::string(1, dishCategory(pl.order()))); };
    d.onModify = dishChangeCascade;

    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar este tipo de plato ?");
    d.onDelete = dishDeleteCascade;

    MergeDef merge;
    merge.explanation = QString::fromUtf8(
        "La agrupación de platos y cocinados permite asignar a recetas existenes una nueva categoría de "
        "plato o "
        "cocinado ya existente.");
    merge.oldLabel = QString::fromUtf8("Vieja categoría");
    merge.newLabel = QString::fromUtf8("Nueva categoría");
    // With orderAfter 0 and pack false, mergeEntry keeps the table's order and does not pack after
    // a merge.
    merge.orderAfter = 0;
    merge.pack = false;
    d.merge = merge;
    d.onMerge = dishMergeCascade;

    d.picker.header = QStringLiteral("Tipo de plato");
    d.search.title = QString::fromUtf8("Búsqueda de tipos de plato");
    // Keyed by order: searchEntry takes the prompt of the current order, or the first one when
    // none matches.
    d.search.prompts = {
        {2,
         {QStringLiteral(" Introduzca el tipo de entrada a buscar"), QStringLiteral("Ensalada:"),
          kNameWidth}},
        {3,
         {QStringLiteral(" Introduzca el tipo de 1er plato a buscar"), QStringLiteral("1er plato:"),
          kNameWidth}},
        {4,
         {QStringLiteral(" Introduzca el tipo de 2er plato a buscar"), QStringLiteral("2o plato:"),
          kNameWidth}},
        {5,
         {QStringLiteral(" Introduzca el tipo de postre a buscar"), QStringLiteral("Postre:"), kNameWidth}},
        {6, {QStringLiteral(" Introduzca el tipo de dulce a buscar"), QStringLiteral("Dulce:"), kNameWidth}},
        {7,
         {QStringLiteral(" Introduzca el tipo de cocinado a buscar"), QStringLiteral("Cocinado:"),
          kNameWidth}},
    };
    d.search.notFound = QStringLiteral("No encuentro ese plato.");
    d.existsText = QString::fromUtf8("Categoría de plato o cocinado existente.");
    d.createQuestion = QString::fromUtf8("Tipo de plato o cinexistente. ¿ Desea darlo de alta ahora? ");

    d.report.columns = {
        {QStringLiteral("PLPLATO"), QString::fromUtf8("Categoría"), 50, true, QStringLiteral("PL01")},
        {QStringLiteral("PLTIPO"), QStringLiteral("Tipo de plato"), 50},
        {QStringLiteral("PLRECETAS"), QStringLiteral("Recetas"), 12, true, QStringLiteral("@E 99,999"), true},
    };
    d.report.kinds = {
        {300, QString::fromUtf8("1.- Todos los tipos de plato de la categoría"), 0, false, {}},
        {301, QString::fromUtf8("2.- Todos los tipos de plato de todas las categorías"), 8, false, {}},
    };
    d.report.totalText = QStringLiteral("Total tipos de plato: ");
    // The reload hook that reloadCompletion receives after each save, deletion or merge.
    d.reload = &TAGet::lPla;
    return d;
}

// The list of uses of the entry the table stands on.
UsesDef usesOf(const Row& entry) {
    // Takes at most the first six recipe-use columns and gives them this screen's own widths; the
    // loop is bounded by the columns actually taken.
    UsesDef u;
    QVector<GridColumn> columns = recipeUseColumns().mid(0, 6);
    const int widths[] = {270, 70, 190, 60, 50, 50};
    for (int i = 0; i < columns.size(); ++i) columns[i].width = widths[i];
    u.columns = columns;
    u.alias = "RE";
    // A cooking type uses order 4, keyed by cooking type. Its prefix is the type padded to 30
    // characters and upper-cased, so the index can be entered at its first recipe; inRange then
    // keeps the list going while RETIPOCOC still names the type.
    if (entry.bytes("PLPLATO") == "6") {
        u.title = QStringLiteral("Recetas de tipo de cocinado: ");
        u.order = 4;  // cooking type and title
        u.prefix = [](const Row& e) { return dbf::upper1252(padded(e.bytes("PLTIPO"), kNameWidth)); };
        u.inRange = [](dbf::WorkArea& re, const Row& e) {
            return sameName(re.getString("RETIPOCOC"), e.bytes("PLTIPO"));
        };
    } else {
        u.title = QStringLiteral("Recetas de tipo de plato: ");
        u.order = 3;  // category, type and title
        // A dish type uses order 3, keyed by category and then type. Example: category "2" and
        // type "Sopa" give the 31-character prefix "2SOPA" followed by 26 blanks.
        u.prefix = [](const Row& e) {
            return dbf::upper1252(padded(e.bytes("PLPLATO"), 1) + padded(e.bytes("PLTIPO"), kNameWidth));
        };
        u.inRange = [](dbf::WorkArea& re, const Row& e) {
            // REPLATO must equal the entry's own category exactly, and RETIPO must name the type.
            return re.getString("REPLATO") == padded(e.bytes("PLPLATO"), 1) &&
                   sameName(re.getString("RETIPO"), e.bytes("PLTIPO"));
        };
    }
    return u;
}

// The table of types, without making it the current one.
dbf::WorkArea* dishArea() {
    // Looks PL up without selecting it, so the caller's current work area stays current. A missing
    // table is reported and yields null, which every caller checks.
    dbf::WorkArea* pl = workspace().find("PL");
    if (!pl) MSGSTOP(QStringLiteral("El fichero de tipos de plato no está abierto."));
    return pl;
}

}  // namespace

const ScreenDef& dishTypesScreen() {
    // Built on the first call only; callers that need a variant copy it instead of changing it.
    static const ScreenDef def = makeDishTypes();
    return def;
}

char dishCategory(unsigned order) {
    // '0' plus the clamped order minus one: order 2 gives '1', order 7 gives '6', and order 0 also
    // gives '1'.
    return static_cast<char>('0' + clampOrder(order) - 1);
}

QString dishPhrase(unsigned order) {
    switch (order) {
        case 2:
            return QStringLiteral("tipo de entrada");
        case 3:
            return QStringLiteral("tipo de 1er plato");
        case 4:
            return QStringLiteral("tipo de 2o plato");
        case 5:
            return QStringLiteral("tipo de postre");
        case 6:
            return QStringLiteral("tipo de dulce  ");
        case 7:
            return QStringLiteral("tipo de cocinado ");
        default:
            return {};
    }
}

QString dishWord(unsigned order) {
    switch (order) {
        case 2:
            return QStringLiteral("Entrada");
        case 3:
            return QStringLiteral("1er Plato");
        case 4:
            return QStringLiteral("2o Plato");
        case 5:
            return QStringLiteral("Postre");
        case 6:
            return QStringLiteral("Dulce");
        case 7:
            return QStringLiteral("Cocinado");
        default:
            return {};
    }
}

char recipeCategory(std::string_view replato) {
    // Examples: "3" gives '3'; "6", "" and "12" all give '1'.
    return replato.size() == 1 && replato[0] >= '1' && replato[0] <= '5' ? replato[0] : '1';
}

void dishChangeCascade(Cascade& cascade, const Row& before, const Row& after) {
    const std::string oldName = before.bytes("PLTIPO");
    const std::string newName = after.bytes("PLTIPO");
    // A change of trailing blanks alone rewrites nothing, but a change of case ("sopa" to "Sopa")
    // does. Recipes are found by the category the type had before the edit.
    if (rtrim(oldName) == rtrim(newName)) return;
    rewriteType(cascade, before.bytes("PLPLATO"), oldName, newName);
}

void dishDeleteCascade(Cascade& cascade, const Row& entry) {
    // Recipes are kept; only their type is blanked, and only within the deleted type's own
    // category (or RETIPOCOC for a cooking type).
    rewriteType(cascade, entry.bytes("PLPLATO"), entry.bytes("PLTIPO"), std::string(kNameWidth, ' '));
}

void dishMergeCascade(Cascade& cascade, const Row& old, const Row& chosen) {
    // The old entry's category picks the recipes; each one that names the old type takes the
    // chosen type's name.
    rewriteType(cascade, old.bytes("PLPLATO"), old.bytes("PLTIPO"), chosen.bytes("PLTIPO"));
}

}  // namespace catalogue

// --- the screen's functions -----------------------------------------------------------------------

using catalogue::dishTypesScreen;

void PLATOS() {
    catalogue::TableScreen::open(dishTypesScreen());
}

std::optional<bool> PLEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent, QString* cTipo) {
    return catalogue::editEntry(dishTypesScreen(), oGrid, nMode, oCont, oParent, cTipo);
}

void PLBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(dishTypesScreen(), oGrid, oCont);
}

void PLTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(dishTypesScreen(), nKey, oGrid, oCont, oDlg);
}

void PLAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    dbf::WorkArea* pl = catalogue::dishArea();
    if (!pl) return;
    catalogue::ScreenDef def = dishTypesScreen();
    // def.merge is always set by makeDishTypes, so the title can be written on the copy. Example:
    // order 3 gives "Agrupar tipo de 1er plato".
    def.merge->title = QStringLiteral("Agrupar ") + catalogue::dishPhrase(pl->order());
    catalogue::mergeEntry(def, oGrid, oCont, oDlg);
}

void PLSELECCION(const QString& cTipo, QLineEdit* oGet, unsigned nOrder, QWidget* oParent) {
    catalogue::ScreenDef def = dishTypesScreen();
    // The picker shows the category of nOrder: 2 to 6 are headed as dish types, and 7 or above as
    // cooking types.
    def.picker.title = QString::fromUtf8("Selección de ") + catalogue::dishPhrase(nOrder);
    def.picker.header = nOrder < 7 ? QStringLiteral("Tipo de plato") : QStringLiteral("Tipo de cocinado");
    def.picker.order = nOrder;
    // Unlike the other pickers, this one counts as a dialog of a screen while it is open.
    EditGuard guard;
    catalogue::pickEntry(def, cTipo, oGet, {}, oParent);
}

void PLSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(dishTypesScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void PLBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(dishTypesScreen(), oGrid, cFirst, oCont, oParent);
}

bool PLCLAVE(QString& cTipo, QLineEdit* oGet, int nMode, unsigned nOrder) {
    // A non-zero nOrder sets PL's order before the check. Because keyOrder is 0, the check and any
    // entry created from it then work in that order's category, and this function does not set the
    // order back. A failing order change is reported and counts as a refusal.
    if (nOrder) {
        dbf::WorkArea* pl = catalogue::dishArea();
        if (!pl) return false;
        try {
            pl->setOrder(nOrder);
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
            return false;
        }
    }
    return catalogue::checkEntryValue(dishTypesScreen(), cTipo, oGet, nMode);
}

void PLIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    dbf::WorkArea* pl = catalogue::dishArea();
    if (!pl) return;
    catalogue::ScreenDef def = dishTypesScreen();
    // The second report column follows the record PL stands on: a cooking type renames it, while
    // an empty table keeps "Tipo de plato".
    if (!pl->eof() && pl->getString("PLPLATO") == "6")
        def.report.columns[1].title = QStringLiteral("Tipo de cocinado");
    catalogue::printEntries(def, oGrid, oDlg);
}

void PLEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    dbf::WorkArea* pl = catalogue::dishArea();
    // Nothing to list on an empty table; a row that cannot be read ends the listing without a
    // message.
    if (!pl || pl->eof()) return;
    catalogue::ScreenDef def = dishTypesScreen();
    try {
        def.uses = catalogue::usesOf(catalogue::readRow(*pl));
    } catch (const dbf::Error&) {
        return;
    }
    catalogue::listUses(def, oGrid, oDlg);
}
