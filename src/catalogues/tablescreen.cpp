/*
 * Builds and runs the common table screen that a ScreenDef describes, inside a TFsdi child window.
 * TableScreen::open checks the one-child rule, reads the stored keys and opens all tables. build
 * then lays out the grid over a TableModel, the counter and action panels, the tab strip and the
 * splitter, restores order and record, and registers the close actions that write the keys, end
 * the panels and close the tables. The grid and the work area follow each other: followGrid moves
 * the area when the user picks a row, and refreshAfter puts the grid back on the area's record
 * while the file-wide syncing counter keeps those row changes from moving the area. Keys typed in
 * the grid go through eventFilter to screenKey, which sends each decided action to the shared
 * editor, deletion, search or close.
 */
#include "catalogues/tablescreen.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTableView>

#include "catalogues/screenhelpers.h"
#include "catalogues/tables.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/gridlook.h"
#include "shell/gridstate.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/placement.h"
#include "ui/autoget.h"
#include "ui/tabs.h"
#include "ui/vmenu.h"

namespace catalogue {

using namespace detail;

namespace {

// Above zero while a grid is put on its area's record: the row changes that causes are not moves.
int syncing = 0;

}  // namespace

namespace detail {

// nullptr when there is no application object; callers such as parentOr and build's tab width fall
// back on something else.
QWidget* mainWindow() {
    TApplication* app = OAPP();
    return app ? static_cast<QWidget*>(app->oWndMain.data()) : nullptr;
}

QWidget* parentOr(QWidget* parent) {
    return parent ? parent : mainWindow();
}

void tell(const std::exception& e) {
    MSGSTOP(QString::fromStdString(e.what()));
}

// A failed select is shown to the user and becomes nullptr, so callers test the pointer instead of
// catching.
dbf::WorkArea* selectArea(const ScreenDef& def) {
    try {
        return &workspace().select(def.alias);
    } catch (const dbf::Error& e) {
        tell(e);
        return nullptr;
    }
}

TableModel* tableModel(QTableView* grid) {
    return grid ? qobject_cast<TableModel*>(grid->model()) : nullptr;
}

}  // namespace detail

// --- grids ----------------------------------------------------------------------------------------

void followGrid(QTableView* grid, QWidget* counter) {
    // With no selection model there is no signal to connect. The grid is the connection's context,
    // so the connection ends with the grid.
    if (!grid || !grid->selectionModel()) return;
    // The counter panel may be destroyed before the grid; a null panel only skips the refresh.
    QPointer<QWidget> panel = counter;
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [grid, panel](const QModelIndex& now) {
                         // While syncing is raised, the row change comes from placing the grid on
                         // the area's record, not from the user, so the area is left where it is.
                         if (syncing > 0 || !now.isValid()) return;
                         TableModel* model = tableModel(grid);
                         if (!model || !model->area()) return;
                         const uint32_t recno = model->recnoAt(now.row());
                         // recnoAt gives 0 for a row with no record; goTo is not called then.
                         if (recno == 0) return;
                         try {
                             model->area()->goTo(recno);
                             if (panel) REFRESHCONT(panel, *model->area());
                         } catch (const dbf::Error& e) {
                             tell(e);
                         }
                     });
}

void refreshAfter(QTableView* grid, QWidget* counter, bool focus) {
    TableModel* model = tableModel(grid);
    if (!model || !model->area()) return;
    if (counter) REFRESHCONT(counter, *model->area());
    // The counter is refreshed first. The model refresh and the grid placement then run with
    // syncing raised, so their row changes do not reach followGrid's handler.
    ++syncing;
    model->refresh();
    syncGridToArea(grid);
    --syncing;
    if (focus) grid->setFocus();
}

void reloadCompletion(const ScreenDef& def) {
    TAGet* holder = OAGET();
    // Nothing happens without a holder or when the description names no reload flag.
    if (!holder || !def.reload) return;
    // The flag is set through the member pointer, so it is this catalogue's own flag in the
    // holder.
    holder->*def.reload = true;
    try {
        holder->Load(workspace());
    } catch (const dbf::Error& e) {
        tell(e);
    }
}

// --- side panels ----------------------------------------------------------------------------------

namespace {

// The title band shared by both side panels: 25 high, system caption colours, vertical gradient.
TVMenu::TitleOptions titleBand() {
    TVMenu::TitleOptions band;
    band.nHTitle = 25;
    band.nClrTextT = GetSysColor(COLOR_CAPTIONTEXT);
    band.nClrPaneT = GetSysColor(COLOR_INACTIVECAPTION);
    band.nClrPT2 = GetSysColor(COLOR_ACTIVECAPTION);
    band.lVGrad = true;
    return band;
}

TVMenu::Options panelLook() {
    TVMenu::Options look;
    look.nClrText = CLR_BLACK;
    look.nClrPane = GetSysColor(COLOR_BTNFACE);
    look.nHItem = 22;
    return look;
}

}  // namespace

// split is in units but height is already in pixels. For example, split 102 gives a panel 184
// pixels wide at x 4, y 10.
TVMenu* newCounterPanel(QWidget* wnd, int split, int height, const QString& bitmap) {
    TVMenu::Options look = panelLook();
    look.cModeSel = QStringLiteral("FILLED");
    look.nClrPSel = CLR_WHITE;
    look.nClrTSel = CLR_BLACK;
    TVMenu* panel = TVMenu::New(px(2), px(5), px(split - 10), height, wnd, look);
    panel->setObjectName(QStringLiteral("oCont"));
    TVMenu::TitleOptions band = titleBand();
    band.cBmpTitle = bitmap;
    band.nHBtn = 15;
    panel->SetTitle(counterTitle(0, 0), band);
    panel->lFitTitle = true;  // a seven-digit count is read whole
    return panel;
}

// top and height are in units, unlike newCounterPanel's height.
TVMenu* newActionPanel(QWidget* wnd, int split, int top, int height, const QString& title, TVMenu* above) {
    TVMenu::Options look = panelLook();
    look.cTipoSel = QStringLiteral("XBOX");
    look.oAbove = above;
    TVMenu* panel = TVMenu::New(px(top), px(5), px(split - 10), px(height), wnd, look);
    panel->setObjectName(QStringLiteral("oMenu"));
    panel->nClrBox = std::min(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
    TVMenu::TitleOptions band = titleBand();
    band.cBmpUp = QStringLiteral("TB_UP");
    band.cBmpDown = QStringLiteral("TB_DOWN");
    band.lOpenClose = true;
    panel->SetTitle(title, band);
    panel->lFitTitle = true;  // a long title ("Ubicaciones de ingredientes") is read whole
    return panel;
}

// --- the screen -----------------------------------------------------------------------------------

TableScreen::TableScreen(const ScreenDef& def, TFsdi* wnd) : QObject(wnd), def_(def), wnd_(wnd) {
    setObjectName(QStringLiteral("TableScreen"));
}

// The screen is looked up among the direct children of the application's dialog; nullptr without
// an application or a dialog.
TableScreen* TableScreen::current() {
    TApplication* app = OAPP();
    if (!app || !app->oDlg) return nullptr;
    return app->oDlg->findChild<TableScreen*>(QString(), Qt::FindDirectChildrenOnly);
}

// Throws dbf::Error when the alias cannot be selected; keys() catches it.
dbf::WorkArea& TableScreen::area() const {
    return workspace().select(def_.alias);
}

TableScreen* TableScreen::open(const ScreenDef& def) {
    // The open screen writes its keys as it closes: a screen reopened reads what it wrote.
    if (!oneChildRule()) return nullptr;
    const ScreenKeys keys = readScreenKeys(def.prefix);
    // Each failure from here on closes the tables again, so a screen that did not open leaves none
    // open.
    if (!openAllTables()) return nullptr;
    try {
        // Selecting the alias only checks it before any window is made.
        workspace().select(def.alias);
    } catch (const dbf::Error& e) {
        tell(e);
        closeAllTables();
        return nullptr;
    }
    auto* wnd = new TFsdi();
    wnd->setWindowTitle(def.windowTitle);
    // The screen is a QObject child of its window and goes with it.
    auto* screen = new TableScreen(def, wnd);
    try {
        screen->build(keys);
    } catch (const dbf::Error& e) {
        // Nothing of this screen is worth keeping: its keys stay as they were.
        tell(e);
        // The close actions are cleared before End, so a half-built screen neither writes its keys
        // nor runs its close steps. Errors from closing the tables are dropped because the build
        // error has already been told.
        wnd->setCloseActions({});
        wnd->End();
        try {
            closeAllTables();
        } catch (const dbf::Error&) {
        }
        return nullptr;
    }
    wnd->Activate();
    return screen;
}

void TableScreen::build(const ScreenKeys& keys) {
    dbf::WorkArea& a = area();
    // A stored split is kept only within 20..600 units; for example, 700 falls back to 102 units
    // (204 pixels).
    const int split = keys.split >= 20 && keys.split <= 600 ? keys.split : 102;

    // grid
    grid_ = wnd_->NewGrid(px(split));
    QVector<TableColumn> columns;
    for (const GridColumn& c : def_.columns) columns << c.column;
    // The model is parented to the screen and reads the area chosen above.
    model_ = new TableModel(a, columns, this);
    grid_->setModel(model_);
    setGridWidths(grid_, def_.columns);
    if (def_.rowHeight > 0) grid_->verticalHeader()->setDefaultSectionSize(def_.rowHeight);
    grid_->installEventFilter(this);
    connect(grid_, &QTableView::doubleClicked, this,
            [this] { editEntry(def_, grid_, kModify, counter_, wnd_); });
    // The saved grid state is applied after the model and default widths, so it overrides them.
    GridState::fromText(keys.state).apply(grid_);

    // order and record
    unsigned order = keys.order < 1 ? def_.defaultOrder : static_cast<unsigned>(keys.order);
    if (order < def_.minOrder) order = def_.minOrder;
    const unsigned top = def_.maxOrder ? std::min(def_.maxOrder, a.orderCount()) : a.orderCount();
    if (order > top) order = std::min(def_.defaultOrder, top);
    a.setOrder(order);
    // A stored record is restored only when it lies within 1..recCount; otherwise the area goes to
    // the top.
    if (keys.recno >= 1 && keys.recno <= static_cast<long>(a.recCount())) {
        a.goTo(static_cast<uint32_t>(keys.recno));
        // a deleted row, or one the order does not hold (a filtered order: another category)
        if (a.deleted() || a.keyNo() == 0) a.goTop();
    } else {
        a.goTop();
    }
    // Refreshed after the order and record are set, so the rows match them.
    model_->refresh();

    // px(18) is 36 pixels, the height of the counter bitmap.
    counter_ = newCounterPanel(wnd_, split, px(18), def_.counterBitmap);
    REFRESHCONT(counter_, a);
    actions_ = newActionPanel(wnd_, split, 24, def_.panelHeight, def_.panelTitle);
    for (const ActionItem& item : def_.actions) {
        if (item.caption.isEmpty()) {
            actions_->AddSeparator(10, item.separatorStyle);
        } else {
            // The action is copied into the item; an empty action makes the item do nothing.
            auto run = item.action;
            actions_->AddItem(item.caption, item.bitmap, [this, run](TVMenu*) {
                if (run) run(*this);
            });
        }
    }

    // tab strip under the grid
    QStringList prompts;
    // The 1-based tab whose order is the area's order is preselected; the last match wins, and
    // with no match the first tab is shown.
    int option = 1;
    for (int i = 0; i < def_.tabs.size(); ++i) {
        prompts << def_.tabs[i].prompt;
        if (def_.tabs[i].order == a.order()) option = i + 1;
    }
    const ChildLayout strip = childLayout(0, 100, 0, 0);
    TTabs::Options tabLook;
    tabLook.nOption = option;
    tabLook.lPixel = true;
    QWidget* main = mainWindow();
    // The strip is the main window's width minus 80 (the child window's without a main window), at
    // least 100 pixels.
    tabLook.nWidth = std::max(100, (main ? main->width() : wnd_->width()) - 80);
    tabLook.nHeight = strip.height - strip.tabTop;
    bool anyAction = false;
    // Tabs react only when at least one of them selects an order.
    for (const TabDef& t : def_.tabs) anyAction = anyAction || t.order > 0;
    if (anyAction) tabLook.bAction = [this](int n) { chooseTab(n); };
    tabs_ = TTabs::New(wnd_->nGridBottom, px(split) + 2, prompts, wnd_, tabLook);
    tabs_->setObjectName(QStringLiteral("oTab"));
    if (TApplication* app = OAPP()) app->oTab = tabs_;

    split_ = wnd_->NewSplitter(px(split), counter_, actions_);

    followGrid(grid_, counter_);
    syncGridToArea(grid_);

    // The close actions may run after the screen is gone; each one checks self first.
    QPointer<TableScreen> self(this);
    TFsdi::CloseActions close;
    close.writeKeys = [self] {
        if (!self) return;
        // A failed write is reported with the INI file's name.
        if (!writeScreenKeys(self->def_.prefix, self->keys()) && OAPP())
            tellSettingsNotWritten(OAPP()->cInifile);
    };
    close.endPanels = [self] {
        if (self && self->actions_) self->actions_->End();
    };
    close.closeTables = [self] {
        // The model is detached from its area before the tables close.
        if (self && self->model_) self->model_->detach();
        try {
            closeAllTables();
        } catch (const dbf::Error& e) {
            tell(e);
        }
    };
    wnd_->setCloseActions(std::move(close));
}

ScreenKeys TableScreen::keys() const {
    ScreenKeys k;
    if (grid_) k.state = GridState::capture(grid_).toText();
    try {
        dbf::WorkArea& a = area();
        k.order = static_cast<int>(a.order());
        k.recno = a.recNo();
    } catch (const dbf::Error&) {
        k.order = static_cast<int>(def_.defaultOrder);
        k.recno = 1;
    }
    // Stored in units: a splitter at 204 pixels is written as 102.
    k.split = split_ ? split_->position() / 2 : 102;
    return k;
}

bool TableScreen::runAction(const QString& caption) {
    // The first item with that caption and an action runs; false when none matches.
    for (const ActionItem& item : def_.actions) {
        if (item.caption == caption && item.action) {
            item.action(*this);
            return true;
        }
    }
    return false;
}

void TableScreen::chooseTab(int n) {
    // n is 1-based. Out-of-range tabs and tabs with order 0 do nothing, not even a refresh.
    if (n < 1 || n > def_.tabs.size() || def_.tabs[n - 1].order == 0) return;
    try {
        dbf::WorkArea& a = area();
        model_->setOrder(def_.tabs[n - 1].order);
        if (def_.tabGoesTop) a.goTop();
    } catch (const dbf::Error& e) {
        tell(e);
    }
    // The refresh runs even after an error has been shown, so the grid shows the area's actual
    // state.
    refreshAfter(grid_, counter_);
}

bool TableScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Moving keys and keys decided as None go on to the grid; every other key is consumed
        // here.
        if (isMovingKey(key)) return false;
        const KeyPress press = keyPressOf(key);
        if (decideScreenKey(press).action == KeyAction::None) return false;
        screenKey(def_, press, grid_, counter_, wnd_);
        return true;
    }
    return false;
}

// --- keys -----------------------------------------------------------------------------------------

void screenKey(const ScreenDef& def, const KeyPress& key, QTableView* grid, QWidget* counter, QWidget* wnd) {
    // For Search, d.first is the character that started it and opens the search dialog with it.
    const KeyDecision d = decideScreenKey(key);
    switch (d.action) {
        case KeyAction::Modify:
            editEntry(def, grid, kModify, counter, wnd);
            break;
        case KeyAction::New:
            editEntry(def, grid, kNew, counter, wnd);
            break;
        case KeyAction::Delete:
            deleteEntry(def, grid, counter);
            break;
        case KeyAction::Close:
            // A TFsdi is ended through End; any other window is simply closed.
            if (auto* fsdi = qobject_cast<TFsdi*>(wnd))
                fsdi->End();
            else if (wnd)
                wnd->close();
            break;
        case KeyAction::Search:
            searchEntry(def, grid, d.first, counter, wnd);
            break;
        default:
            break;
    }
}

}  // namespace catalogue
