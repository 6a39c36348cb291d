/*
 * Builds the event-menu and weekly-menu screens from one ScreenDef per kind and exposes them under
 * the screens' function names. makeScreen fills each definition, and menuScreen caches both in
 * function statics, so every entry point shares one definition per kind. openMenus opens the
 * common TableScreen and puts a MenuKeys filter on its grid, so non-moving keys reach menuKey
 * before the common screen sees them. The save callback takes the recipe list from the MenuEditor
 * open at that moment, and an empty list of the kind when none is open. The firm's edition reports
 * run under an EditGuard and refresh the grid afterwards.
 */
#include "menus/menus.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "menus/editors.h"
#include "menus/print.h"
#include "menus/shopping.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/fsdi.h"
#include "shell/msg.h"
#include "ui/draw.h"
#include "ui/tabs.h"
#include "ui/vmenu.h"

namespace menus {

namespace {

using namespace catalogue;

// Decodes a UTF-8 literal; the screen's accented Spanish texts pass through here.
QString utf8(const char* s) {
    return QString::fromUtf8(s);
}

// Only the weekly screen, with an application object whose firm's edition flag is set, shows the
// pop-up at the mouse pointer. WA_DeleteOnClose lets the menu delete itself once it closes. Every
// other case builds the shopping list directly, with false asking for the dialog rather than the
// calculation alone.
void shoppingItem(MenuKind kind, TableScreen& s) {
    if (kind == MenuKind::Weekly && OAPP() && OAPP()->lTorvencina) {
        QMenu* menu = weeklyShoppingMenu(s.grid(), s.window());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->exec(QCursor::pos());
        return;
    }
    shoppingList(kind, s.grid(), s.window(), false);
}

// Table aliases and field names come from tablesOf(kind), so one body serves both kinds. The
// weekly kind adds a diners column, a taller panel and its own texts.
ScreenDef makeScreen(MenuKind kind) {
    const MenuTables& t = tablesOf(kind);
    const bool weekly = kind == MenuKind::Weekly;
    ScreenDef d;
    d.prefix = weekly ? QStringLiteral("Ms") : QStringLiteral("Me");
    d.alias = t.menuAlias;
    d.nameField = t.code;
    d.nameWidth = kCodeWidth;
    d.keyOrder = 1;

    d.windowTitle = weekly ? utf8("Gestión de menús semanales") : utf8("Gestión de menús");
    d.columns = {codeColumn(utf8("Código"), QString::fromLatin1(t.code), 50),
                 column(utf8("Descripción"), QString::fromLatin1(t.description), 150),
                 column(utf8("Fch. preparación"), QString::fromLatin1(t.date), 120)};
    // Only the weekly grid shows diners, with a three-digit picture.
    if (weekly)
        d.columns << column(QStringLiteral("Comensales"), QString::fromLatin1(t.diners), 120,
                            QStringLiteral("999"));
    d.rowHeight = 0;
    d.counterBitmap = weekly ? QStringLiteral("BB_MENUSEM") : QStringLiteral("BB_MENU");
    d.panelTitle = weekly ? utf8("Menús semanales") : utf8("Menús de eventos");
    d.panelHeight = weekly ? 196 : 146;
    // The Borrar, Imprimir and Lista de la compra actions capture kind, so the same lambdas serve
    // both screens. The other actions are the common screen's own.
    d.actions = {newItem(),
                 modifyItem(),
                 duplicateItem(),
                 {QStringLiteral("Borrar"), QStringLiteral("16_BORRAR"),
                  [kind](TableScreen& s) { deleteMenuEntry(kind, s.grid(), s.counter()); }},
                 searchItem(),
                 {QStringLiteral("Imprimir"), QStringLiteral("16_IMPRIMIR"),
                  [kind](TableScreen& s) { printMenus(kind, s.grid(), s.window()); }},
                 separator(),
                 {QStringLiteral("Lista de la compra"), QStringLiteral("16_COMPRA"),
                  [kind](TableScreen& s) { shoppingItem(kind, s); }},
                 separator(),
                 sheetItem(),
                 gridItem(),
                 exitItem()};
    // Each tab pairs its label with index order 1, 2 or 3: code, description and date. Order 1 is
    // also keyOrder, the order the screen starts in.
    d.tabs = {{utf8(" Código "), 1}, {utf8(" Descripción "), 2}, {utf8(" Fch. Preparación "), 3}};
    d.tabGoesTop = true;
    d.sheetName = weekly ? utf8("Menús semanales") : utf8("Menús de eventos");

    d.editor = [kind](QWidget* parent) -> EditorForm* { return new MenuEditor(kind, parent); };
    // The three titles are given in add, modify and duplicate order.
    d.editorTitles = weekly ? QStringList{utf8("Añadir menú semanal"), utf8("Modificar menú semanal"),
                                          utf8("Duplicar menú semanal")}
                            : QStringList{utf8("Añadir menú de evento"), utf8("Modificar menú de evento"),
                                          utf8("Duplicar menú de evento")};
    d.editFields = menuFields(kind);
    // When no editor is open, an empty MenuList of the kind is written. The stored record's code
    // goes to saveMenu together with the edited row and the list.
    d.save = [kind](int mode, uint32_t target, const Row& stored, const Row& edited) {
        const MenuEditor* editor = MenuEditor::current();
        const MenuList list = editor ? editor->list() : MenuList(kind);
        saveMenu(workspace(), kind, mode, target, stored.bytes(tablesOf(kind).code), edited, list);
    };
    d.deleteQuestion = weekly ? utf8("¿ Está seguro de borrar este menú semanal ?")
                              : utf8("¿ Está seguro de borrar este menú de evento ?");
    // The grid's Delete key and the panel's item both come to deleteMenuEntry; this is for anything
    // else that deletes through the common screen.
    d.onDelete = [kind](Cascade& cascade, const Row& entry) {
        // Every row record of the menu is queued for removal in the cascade. The row table is then
        // packed once, after all removals rather than after each one.
        for (uint32_t r : menuRows(workspace(), kind, entry.bytes(tablesOf(kind).code)))
            cascade.remove(tablesOf(kind).rowAlias, r);
        cascade.pack(tablesOf(kind).rowAlias);
    };

    d.search.title = weekly ? utf8("Búsqueda de menús semanales") : utf8("Búsqueda de menús de eventos");
    if (weekly)
        d.search.prompts = {
            {1, {utf8("Introduzca el código del menú semanal"), utf8("Código:"), 10}},
            {2, {utf8("Introduzca la descripción del menú semanal"), utf8("Descripción:"), 60}},
            {3, {utf8("Introduzca la fecha de preparación del menú semanal"), utf8("Fecha:"), 10, true}},
        };
    else
        d.search.prompts = {
            {1, {utf8("Introduzca el código del menú de evento"), utf8("Código:"), 10}},
            {2, {utf8("Introduzca la descripción del menú de evento"), utf8("Descripción:"), 60}},
            {3, {utf8("Introduzca la fecha de preparación del menú"), utf8("Fecha:"), 10, true}},
        };
    d.search.notFound = weekly ? utf8("No encuentro ese menú semanal.") : utf8("No encuentro ese menú.");
    d.existsText = weekly ? utf8("Código de menú semanal existente.") : utf8("Código de menú existente.");
    return d;
}

// The screen's keys come here before the common screen's: the deletion asks about the description.
class MenuKeys : public QObject {
  public:
    // Parenting to the screen ties the filter's lifetime to it.
    MenuKeys(MenuKind kind, TableScreen* screen) : QObject(screen), kind_(kind), screen_(screen) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses on the screen's own grid are examined; everything else goes on
        // untouched.
        if (event->type() != QEvent::KeyPress || watched != screen_->grid()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Moving keys, and keys that decideScreenKey maps to no action, pass through to the grid.
        // Any other key is handled by menuKey and consumed, so the common screen never handles it
        // a second time.
        if (isMovingKey(key)) return false;
        const KeyPress press = keyPressOf(key);
        if (decideScreenKey(press).action == KeyAction::None) return false;
        menuKey(kind_, press, screen_->grid(), screen_->counter(), screen_->window());
        return true;
    }

  private:
    MenuKind kind_;
    TableScreen* screen_;
};

}  // namespace

// Each definition is built on the first call and lives until the program ends, so the returned
// references stay valid. Any kind other than Event gets the weekly definition.
const ScreenDef& menuScreen(MenuKind kind) {
    static const ScreenDef event = makeScreen(MenuKind::Event);
    static const ScreenDef weekly = makeScreen(MenuKind::Weekly);
    return kind == MenuKind::Event ? event : weekly;
}

TableScreen* openMenus(MenuKind kind) {
    TableScreen* screen = TableScreen::open(menuScreen(kind));
    if (!screen) return nullptr;
    screen->grid()->installEventFilter(new MenuKeys(kind, screen));
    if (TTabs* tabs = screen->tabs()) {
        tabs->nClrText = CLR_BLACK;
        const Color face = GetSysColor(COLOR_BTNFACE);
        // The tab pane takes the button face colour minus a fixed amount. When the face value is
        // smaller than that amount it is kept as it is, so the subtraction cannot wrap below zero.
        tabs->nClrPane = face >= 1973790 ? face - 1973790 : face;
        tabs->update();
    }
    return screen;
}

void deleteMenuEntry(MenuKind kind, QTableView* grid, QWidget* counter) {
    const MenuTables& t = tablesOf(kind);
    dbf::WorkArea* area = workspace().find(t.menuAlias);
    // A missing menu table or an area at eof returns before the question is asked.
    if (!area || area->eof()) return;  // nothing to delete: nothing to ask
    EditGuard guard;
    QString description;
    try {
        workspace().select(t.menuAlias);
        // The description is read first so it can be shown under the question. A read error shows
        // its message and deletes nothing.
        description = codec::fromAnsi(rtrim(area->getString(t.description)));
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
        return;
    }
    // The question and the description go on separate lines. A CascadeError from deleteMenu is
    // shown, and the grid is refreshed in every case: deleted, refused or failed.
    if (confirmDataLoss(menuScreen(kind).deleteQuestion + QStringLiteral("\r\n") + description)) {
        try {
            deleteMenu(workspace(), kind);
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
        }
    }
    refreshAfter(grid, counter);
}

void menuKey(MenuKind kind, const KeyPress& key, QTableView* grid, QWidget* counter, QWidget* wnd) {
    const ScreenDef& def = menuScreen(kind);
    const KeyDecision d = decideScreenKey(key);
    // Delete goes to the menu's own deletion, and Search goes to the common search with d.first,
    // the key that started it. Every other decision falls to the common screenKey with this kind's
    // definition.
    switch (d.action) {
        case KeyAction::Delete:
            deleteMenuEntry(kind, grid, counter);
            break;
        case KeyAction::Search:
            searchEntry(def, grid, d.first, counter, wnd);
            break;
        default:
            screenKey(def, key, grid, counter, wnd);
    }
}

QMenu* weeklyShoppingMenu(QTableView* grid, QWidget* wnd) {
    // The pop-up is owned by wnd. The QPointer copies make an action that runs after the grid or
    // window is destroyed pass null instead of a dangling pointer.
    auto* menu = new QMenu(wnd);
    menu->setObjectName(QStringLiteral("compras"));
    QPointer<QTableView> g = grid;
    QPointer<QWidget> w = wnd;
    menu->addAction(QStringLiteral("Lista de la compra completa"), [g, w] { MSCOMPRA(g, w, false); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Totalizado de ingredientes por proveedor"),
                    [g, w] { MSTORVENCINA1(g, w); });
    menu->addAction(QString::fromUtf8("Totalizado de ingredientes por proveedor y día/hora"),
                    [g, w] { MSTORVENCINA2(g, w); });
    menu->addAction(QString::fromUtf8("Totalizado de ingredientes por día/hora"),
                    [g, w] { MSTORVENCINA3(g, w); });
    return menu;
}

}  // namespace menus

// --- the screens' functions -----------------------------------------------------------------------

using menus::MenuKind;
using menus::menuScreen;

namespace {

// Short names for the two kinds used by the entry functions below.
constexpr MenuKind kEvent = MenuKind::Event;
constexpr MenuKind kWeekly = MenuKind::Weekly;

// The guard's scope closes before refreshAfter, so the grid is refreshed only after the report has
// finished. No counter is passed to the refresh.
void editionReport(int n, QTableView* grid) {
    {
        EditGuard guard;
        menus::printEditionReport(n);
    }
    catalogue::refreshAfter(grid, nullptr);
}

}  // namespace

// The screen returned by openMenus is not kept; a screen that fails to open just leaves nothing
// shown.
void MENUS() {
    menus::openMenus(kEvent);
}

// Each ME function forwards to the common catalogue function or to the menus function with the
// event kind. The MS functions below do the same with the weekly kind.
void MEEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent) {
    catalogue::editEntry(menuScreen(kEvent), oGrid, nMode, oCont, oParent);
}

bool MECLAVE(const QString& cCodigo, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(menuScreen(kEvent), cCodigo, oGet, nMode);
}

void MEBORRA(QTableView* oGrid, QWidget* oCont) {
    menus::deleteMenuEntry(kEvent, oGrid, oCont);
}

void METECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oWnd) {
    menus::menuKey(kEvent, nKey, oGrid, oCont, oWnd);
}

void MEBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(menuScreen(kEvent), oGrid, cFirst, oCont, oParent);
}

void MEIMPRIME(QTableView* oGrid, QWidget* oWnd) {
    menus::printMenus(kEvent, oGrid, oWnd);
}

void MECOMPRA(QTableView* oGrid, QWidget* oWnd, bool lSoloCalculo) {
    menus::shoppingList(kEvent, oGrid, oWnd, lSoloCalculo);
}

void MECOMPRAINFORME(TInforme* oInforme) {
    menus::printShoppingList(kEvent, oInforme);
}

void MENUSEMANAL() {
    menus::openMenus(kWeekly);
}

void MSEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent) {
    catalogue::editEntry(menuScreen(kWeekly), oGrid, nMode, oCont, oParent);
}

bool MSCLAVE(const QString& cCodigo, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(menuScreen(kWeekly), cCodigo, oGet, nMode);
}

void MSBORRA(QTableView* oGrid, QWidget* oCont) {
    menus::deleteMenuEntry(kWeekly, oGrid, oCont);
}

void MSTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oWnd) {
    menus::menuKey(kWeekly, nKey, oGrid, oCont, oWnd);
}

void MSBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(menuScreen(kWeekly), oGrid, cFirst, oCont, oParent);
}

void MSIMPRIME(QTableView* oGrid, QWidget* oWnd) {
    menus::printMenus(kWeekly, oGrid, oWnd);
}

void MSCOMPRA(QTableView* oGrid, QWidget* oWnd, bool lSoloCalculo) {
    menus::shoppingList(kWeekly, oGrid, oWnd, lSoloCalculo);
}

void MSCOMPRAINFORME(TInforme* oInforme) {
    menus::printShoppingList(kWeekly, oInforme);
}

// The three MSTORVENCINA functions ignore the window and run edition report 1, 2 or 3 on the
// current weekly menu.
void MSTORVENCINA1(QTableView* oGrid, QWidget* oWnd) {
    Q_UNUSED(oWnd);
    editionReport(1, oGrid);
}

void MSTORVENCINA2(QTableView* oGrid, QWidget* oWnd) {
    Q_UNUSED(oWnd);
    editionReport(2, oGrid);
}

void MSTORVENCINA3(QTableView* oGrid, QWidget* oWnd) {
    Q_UNUSED(oWnd);
    editionReport(3, oGrid);
}
