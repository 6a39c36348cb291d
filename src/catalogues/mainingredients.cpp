#include "catalogues/mainingredients.h"

#include <QLineEdit>

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "datastore/mainingredient.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "ui/autoget.h"

namespace catalogue {

namespace {

constexpr int kNameWidth = 30;  // the table's field

std::string copyOf(std::string_view name) {
    return datastore::mainIngredientCopy(name);
}

ScreenDef makeMainIngredients() {
    ScreenDef d;
    d.prefix = QStringLiteral("Ip");
    d.alias = "IP";
    d.nameField = "IPINGRED";
    d.nameWidth = kNameWidth;
    d.copy = copyOf;
    d.entriesOfCopy = datastore::mainIngredientEntries;
    d.copyTakenText = QString::fromUtf8(
        "Ingrediente principal existente: «%2».\r\nLas recetas guardan solo los 20 primeros caracteres "
        "del nombre («%1») y no distinguirían uno de otro.");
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

    d.editor = [](QWidget* parent) -> EditorForm* {
        return new NameEditor(QStringLiteral("IP_EDIT_ES"), "IPINGRED", kNameWidth,
                              QStringLiteral("Ingrediente principal:"), {}, parent);
    };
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
    d.uses.prefix = [](const Row& e) { return datastore::mainIngredientCopyKey(e.bytes("IPINGRED")); };
    d.uses.inRange = [](dbf::WorkArea& re, const Row& e) {
        return datastore::sameMainIngredient(re.getString("REINGPRI"), e.bytes("IPINGRED"));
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

// The recipes holding the copy of a main ingredient, counted as the cascade plans its pass (which walks
// every recipe): what the entry that holds the copy afterwards counts.
class CopyCount {
  public:
    explicit CopyCount(std::string copy) : copy_(std::move(copy)) {}
    void see(dbf::WorkArea& re) {
        if (datastore::sameMainIngredient(re.getString("REINGPRI"), copy_)) ++n_;
    }
    double n() const { return n_; }

  private:
    std::string copy_;
    double n_ = 0;
};

// The entries other than `self` whose copy is that of `name`, in the name order.
std::vector<uint32_t> othersOfCopy(Cascade& cascade, const std::string& name, uint32_t self) {
    std::vector<uint32_t> others;
    dbf::WorkArea* ip = cascade.workspace().find("IP");
    if (!ip) return others;
    try {
        for (const uint32_t r : datastore::mainIngredientEntries(*ip, name))
            if (r != self) others.push_back(r);
    } catch (const dbf::Error& e) {
        throw CascadeError(QString::fromStdString(e.what()), 0, 0);
    }
    return others;
}

// The counter of the entry at `recno` set to `n`, when it differs.
void setCount(Cascade& cascade, uint32_t recno, double n) {
    dbf::WorkArea* ip = cascade.workspace().find("IP");
    if (!ip) return;
    KeepPlace keep(*ip);
    ip->goTo(recno);
    if (!ip->eof() && ip->getNumber("IPRECETAS") != n) cascade.put("IP", recno, {{"IPRECETAS", n}});
}

}  // namespace

const ScreenDef& mainIngredientsScreen() {
    static const ScreenDef def = makeMainIngredients();
    return def;
}

// A recipe names its main ingredient by the copy: when the copy of a renamed entry changes, the recipes
// holding the old copy take the new one, unless another entry still has the old copy (older data): then
// they stay with that one, and are counted there. The renamed entry counts the recipes its new copy
// names then.
void mainIngredientChangeCascade(Cascade& cascade, const Row& before, const Row& after) {
    const std::string oldCopy = copyOf(before.bytes("IPINGRED"));
    const std::string newCopy = copyOf(after.bytes("IPINGRED"));
    if (oldCopy == newCopy) return;
    const bool sameEntry = datastore::sameMainIngredient(oldCopy, newCopy);
    const std::vector<uint32_t> others =
        sameEntry ? std::vector<uint32_t>{} : othersOfCopy(cascade, oldCopy, before.recno);
    CopyCount held(oldCopy), already(newCopy);
    cascade.rewrite("RE", [&](dbf::WorkArea& re) {
        held.see(re);
        if (!sameEntry) already.see(re);
        if (!others.empty() || !datastore::sameMainIngredient(re.getString("REINGPRI"), oldCopy))
            return FieldValues{};
        return FieldValues{{"REINGPRI", newCopy}};
    });
    if (sameEntry) return;  // only the letters' case changed: the same recipes, the same count
    if (!others.empty()) {
        setCount(cascade, others.front(), held.n());
        setCount(cascade, before.recno, already.n());
    } else if (already.n() > 0) {
        // Recipes that held the new copy without an entry (kept from elsewhere) are the entry's now.
        setCount(cascade, before.recno, before.number("IPRECETAS") + already.n());
    }
}

// A deleted entry's copy is blanked in the recipes, unless another entry has it too (older data): the
// recipes then stay with that one and are counted there.
void mainIngredientDeleteCascade(Cascade& cascade, const Row& entry) {
    const std::string copy = copyOf(entry.bytes("IPINGRED"));
    if (copy.empty()) return;
    const std::vector<uint32_t> others = othersOfCopy(cascade, copy, entry.recno);
    CopyCount held(copy);
    cascade.rewrite("RE", [&](dbf::WorkArea& re) {
        held.see(re);
        if (!others.empty() || !datastore::sameMainIngredient(re.getString("REINGPRI"), copy))
            return FieldValues{};
        return FieldValues{{"REINGPRI", std::string()}};
    });
    if (!others.empty()) setCount(cascade, others.front(), held.n());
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
            cIngred = codec::fromAnsi(datastore::mainIngredientCopy(ip.getString("IPINGRED")));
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
