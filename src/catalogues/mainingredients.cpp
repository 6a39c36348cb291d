#include "catalogues/mainingredients.h"

#include <QLineEdit>

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/helpers.h"
#include "ui/autoget.h"

namespace catalogue {

namespace {

constexpr int kNameWidth = 30;  // the table's field

// The copy of a name the recipes hold: its first characters, as many as their field takes. The list of
// uses, renames and deletions all find the recipes by it, as the counters do.
std::string recipeCopy(std::string_view name) {
    return padded(name, kMainIngredientWidth);
}

// The editor: names as long as the recipes hold; an older, longer name is shown whole.
class MainIngredientEditor : public NameEditor {
  public:
    explicit MainIngredientEditor(QWidget* parent)
        : NameEditor(QStringLiteral("IP_EDIT_ES"), "IPINGRED", kMainIngredientWidth,
                     QStringLiteral("Ingrediente principal:"), {}, parent) {
        fitChars(nameEdit(), kNameWidth);
    }
    void setRow(const Row& row) override {
        nameEdit()->setMaxLength(std::max<int>(kMainIngredientWidth, row.text("IPINGRED").size()));
        NameEditor::setRow(row);
    }
};

ScreenDef makeMainIngredients() {
    ScreenDef d;
    d.prefix = QStringLiteral("Ip");
    d.alias = "IP";
    d.nameField = "IPINGRED";
    d.nameWidth = kNameWidth;
    d.copyWidth = kMainIngredientWidth;
    d.counterField = "IPRECETAS";
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de ingredientes principales");
    d.rowHeight = 21;
    d.columns = {column(QStringLiteral("Ingrediente principal"), QStringLiteral("IPINGRED"), 150),
                 counterColumn(QStringLiteral("Recetas"), "IPRECETAS", 90)};
    d.counterBitmap = QStringLiteral("BB_INGRED");
    d.panelTitle = QStringLiteral("Ingredientes principales");
    d.panelHeight = 160;
    d.actions = {newItem(),   modifyItem(), duplicateItem(), deleteItem(), searchItem(),
                 printItem(), separator(),  usesItem(),      separator(),  sheetItem(QStringLiteral("Excel")),
                 gridItem(),  exitItem()};
    d.tabs = {{QStringLiteral(" Ingredientes principales "), 0}};
    d.sheetName = QStringLiteral("Ingredientes principales");

    d.editor = [](QWidget* parent) -> EditorForm* { return new MainIngredientEditor(parent); };
    d.editorTitles = {QString::fromUtf8("Añadir ingrediente principal"),
                      QStringLiteral("Modificar ingrediente principal"),
                      QStringLiteral("Duplicar ingrediente principal")};
    d.editFields = {"IPINGRED"};
    d.onModify = mainIngredientChangeCascade;

    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente principal ?");
    d.onDelete = mainIngredientDeleteCascade;

    d.picker.title = QString::fromUtf8("Selección de ingrediente principal");
    d.picker.header = QStringLiteral("Ingrediente principal");
    d.search.title = QString::fromUtf8("Búsqueda de ingrediente principal");
    d.search.prompts = {{1,
                         {QStringLiteral("Introduzca el nombre del ingrediente principal"),
                          QStringLiteral("Ingrediente Principal:"), kMainIngredientWidth}}};
    d.search.notFound = QStringLiteral("No encuentro ese ingrediente principal.");
    d.existsText = QStringLiteral("Ingrediente principal existente.");
    d.createQuestion = QString::fromUtf8("Ingrediente principal inexistente. ¿ Desea darlo de alta ahora? ");

    d.uses.title = QStringLiteral("Recetas de: ");
    d.uses.alias = "RE";
    d.uses.order = 6;  // main ingredient and title
    d.uses.prefix = [](const Row& e) { return dbf::upper1252(recipeCopy(e.bytes("IPINGRED"))); };
    d.uses.inRange = [](dbf::WorkArea& re, const Row& e) {
        return sameName(re.getString("REINGPRI"), recipeCopy(e.bytes("IPINGRED")));
    };

    d.report.columns = {
        {QStringLiteral("IPINGRED"), QStringLiteral("Ingrediente principal"), 50},
        {QStringLiteral("IPRECETAS"), QStringLiteral("Recetas"), 50, true, QStringLiteral("@E 99,999")},
    };
    d.report.kinds = {{300, QStringLiteral("1.- Todos los ingredientes principales"), 0, false, {}}};
    d.report.totalText = QStringLiteral("Total ingredientes principales: ");
    d.reload = &TAGet::lIPr;
    return d;
}

// Every recipe holding the copy of `name` gets the copy of `value`.
void rewriteMainIngredient(Cascade& cascade, const std::string& name, const std::string& value) {
    cascade.rewrite("RE", [held = recipeCopy(name), copy = recipeCopy(value)](dbf::WorkArea& re) {
        return sameName(re.getString("REINGPRI"), held) ? FieldValues{{"REINGPRI", copy}} : FieldValues{};
    });
}

}  // namespace

const ScreenDef& mainIngredientsScreen() {
    static const ScreenDef def = makeMainIngredients();
    return def;
}

void mainIngredientChangeCascade(Cascade& cascade, const Row& before, const Row& after) {
    const std::string oldName = before.bytes("IPINGRED");
    const std::string newName = after.bytes("IPINGRED");
    if (rtrim(oldName) == rtrim(newName)) return;
    rewriteMainIngredient(cascade, oldName, newName);
}

void mainIngredientDeleteCascade(Cascade& cascade, const Row& entry) {
    rewriteMainIngredient(cascade, entry.bytes("IPINGRED"), std::string());
}

}  // namespace catalogue

// --- the screen's functions -----------------------------------------------------------------------

using catalogue::mainIngredientsScreen;

void INGREDPRIN() {
    catalogue::TableScreen::open(mainIngredientsScreen());
}

std::optional<bool> IPEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cIngred) {
    return catalogue::editEntry(mainIngredientsScreen(), oGrid, nMode, oCont, oParent, cIngred);
}

void IPBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(mainIngredientsScreen(), oGrid, oCont);
}

void IPTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(mainIngredientsScreen(), nKey, oGrid, oCont, oDlg);
}

void IPSELECCION(QString& cIngred, QLineEdit* oGet, QWidget* oParent) {
    catalogue::pickEntry(
        mainIngredientsScreen(), cIngred, oGet,
        [&cIngred](dbf::WorkArea& ip) {
            cIngred = codec::fromAnsi(catalogue::rtrim(ip.getString("IPINGRED")));
        },
        oParent);
}

void IPSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(mainIngredientsScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void IPBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(mainIngredientsScreen(), oGrid, cFirst, oCont, oParent);
}

bool IPCLAVE(QString& cIngred, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntryValue(mainIngredientsScreen(), cIngred, oGet, nMode);
}

void IPIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(mainIngredientsScreen(), oGrid, oDlg);
}

void IPEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(mainIngredientsScreen(), oGrid, oDlg);
}
