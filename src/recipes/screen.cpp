/*
 * Builds and runs the recipe screen: a grid over table RE, with a counter, four side panels of
 * actions, a tab bar that chooses the order, and the photo of the current recipe.
 * RecipeScreen::open opens the tables, builds the window and registers the screen as the current
 * one. The free functions REFRESHREBARIMAGE and REBARIMAGE reach it through
 * RecipeScreen::current(). Panel items, the context menu and keys hand a command name to
 * runAction, which publishes the call through pendingAction() while commands::run works. Screen
 * keys are read before building and written at close, before the tables close.
 */
#include "recipes/screen.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>  // before catalogues/dialogs.h, which holds a QPointer<QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "catalogues/dialogs.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/columns.h"
#include "recipes/deletion.h"
#include "recipes/rules.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/commands.h"
#include "shell/gridcolumns.h"
#include "shell/gridstate.h"
#include "shell/gridtable.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/weblinks.h"
#include "shell/xlsexport.h"
#include "ui/bitmaps.h"
#include "ui/image.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

namespace recipes {

namespace {

// The split is in the units passed to px(). A stored split outside kMinSplit..kMaxSplit falls back
// to this value.
constexpr int kDefaultSplit = 102;
constexpr int kMinSplit = 40;   // narrower panels could not show their captions
constexpr int kMaxSplit = 600;  // wider than any screen
const QString kPrefix = QStringLiteral("Re");

using catalogue::px;

// Function-local static, so it starts null. It points at the call being run only while
// commands::run works.
const ActionCall*& pending() {
    static const ActionCall* p = nullptr;
    return p;
}

// Set by open before build and cleared by close, but only while it still names the screen being
// closed.
RecipeScreen*& currentScreen() {
    static RecipeScreen* s = nullptr;
    return s;
}

// A null grid, or a model that is not a TableModel, gives null; every caller checks for it.
TableModel* modelOf(QTableView* grid) {
    return grid ? qobject_cast<TableModel*>(grid->model()) : nullptr;
}

dbf::WorkArea* areaOf(QTableView* grid) {
    TableModel* m = modelOf(grid);
    return m ? m->area() : nullptr;
}

// On an all-blank field this gives an empty string (npos + 1 wraps to 0).
std::string trimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

QString fieldText(dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(trimRight(a.getString(field)));
}

// False with no area or past the end, so the editor chosen on an empty grid is REEDITA.
bool isExpress(QTableView* grid) {
    dbf::WorkArea* a = areaOf(grid);
    return a && !a->eof() && a->getLogical("REEXPRES");
}

// The editor of a recipe as a double click, "Modificar" and the context menu choose it.
void editByKind(QTableView* grid, int mode, QWidget* counter, QWidget* wnd) {
    runAction({isExpress(grid) ? QStringLiteral("REEDITAEXPRES") : QStringLiteral("REEDITA"), grid, mode,
               counter, wnd});
}

// Puts the area back on its record after the grid's rows changed under its cursor (a grid that loses
// its current row moves to another one, and the screen follows the grid).
class KeepRecord {
  public:
    // eof_ is true when there is no area or the area is past its end; the destructor then leaves
    // the cursor wherever it ended up.
    explicit KeepRecord(dbf::WorkArea* a) : area_(a), eof_(!a || a->eof()), recno_(a ? a->recNo() : 0) {}
    ~KeepRecord() {
        try {
            // A failed goTo is swallowed because a destructor must not throw; the area then stays
            // where the refresh left it.
            if (area_ && !eof_) area_->goTo(recno_);
        } catch (const dbf::Error&) {
        }
    }
    KeepRecord(const KeepRecord&) = delete;
    KeepRecord& operator=(const KeepRecord&) = delete;

  private:
    dbf::WorkArea* area_;
    bool eof_;
    uint32_t recno_;
};

// The grid stands on the area's record again and repaints every row.
void refreshGrid(QTableView* grid, bool focus) {
    TableModel* m = modelOf(grid);
    if (!m) return;
    {
        // The inner block makes KeepRecord restore the record before syncGridToArea, so the grid
        // follows the original record and not the one the refresh moved to.
        KeepRecord keep(m->area());
        m->refresh();
    }
    syncGridToArea(grid);
    grid->viewport()->update();
    if (focus) grid->setFocus();
}

void refreshCounter(QWidget* counter, QTableView* grid) {
    if (!counter) return;
    if (dbf::WorkArea* a = areaOf(grid)) REFRESHCONT(counter, *a);
}

QString currentImagePath() {
    RecipeScreen* s = RecipeScreen::current();
    if (!s) return {};
    dbf::WorkArea& a = s->area();
    return a.eof() ? QString() : fieldText(a, "REIMAGEN");
}

QIcon icon16(const QString& name) {
    const QImage img = ui::resourceImage(name);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

}  // namespace

// --- the command table ----------------------------------------------------------------------------

const ActionCall* pendingAction() {
    return pending();
}

void runAction(const ActionCall& call) {
    // The outer call is saved and put back, so a command that runs another command sees its own
    // call while it runs, and its own again afterwards. The pointer refers to the caller's object,
    // so the call is only valid during commands::run.
    const ActionCall* outer = pending();
    pending() = &call;
    commands::run(call.name);
    pending() = outer;
}

// --- keys --------------------------------------------------------------------------------------------

RecipeKeys readRecipeKeys() {
    RecipeKeys k;
    k.screen = readScreenKeys(kPrefix);
    // An order above kTabs goes back to 1, and a split outside 40..600 goes back to 102 (a stored
    // 20 becomes 102).
    if (k.screen.order > kTabs) k.screen.order = 1;
    if (k.screen.split < kMinSplit || k.screen.split > kMaxSplit) k.screen.split = kDefaultSplit;
    if (TApplication* app = OAPP()) {
        const IniFile ini(app->cInifile);
        // Each bar is open only when its key reads "1"; a missing key reads as "1", so the panels
        // start open.
        for (int i = 0; i < 4; ++i)
            k.bars[i] = ini.read(QStringLiteral("Browse"), QStringLiteral("ReBar%1").arg(i + 1),
                                 QStringLiteral("1")) == QLatin1String("1");
    }
    return k;
}

// --- the screen --------------------------------------------------------------------------------------

RecipeScreen* RecipeScreen::current() {
    return currentScreen();
}

RecipeScreen::RecipeScreen(TFsdi* wnd) : QObject(wnd), wnd_(wnd) {}

TZoomImage* RecipeScreen::image() const {
    return image_;
}

void RecipeScreen::setImage(TZoomImage* image) {
    image_ = image;
}

dbf::WorkArea& RecipeScreen::area() const {
    return *model_->area();
}

RecipeScreen* RecipeScreen::open(const RecipeKeys& keys) {
    // Returns null when the tables fail to open, or when RE is not among them; in that case the
    // tables are closed again.
    if (!catalogue::openAllTables()) return nullptr;
    dbf::Workspace& ws = catalogue::workspace();
    if (!ws.find("RE")) {
        catalogue::closeAllTables();
        return nullptr;
    }
    ws.select("RE");
    auto* wnd = new TFsdi();
    wnd->setWindowTitle(QStringLiteral("Gestión de recetas de cocina"));
    // The screen is a child of the window and goes with it. It is registered before build, because
    // firstShown calls REBARIMAGE, which needs current().
    auto* screen = new RecipeScreen(wnd);
    currentScreen() = screen;
    screen->build(keys);
    return screen;
}

void RecipeScreen::build(const RecipeKeys& keys) {
    keys_ = keys;
    const int split = keys.screen.split;
    dbf::WorkArea& re = *catalogue::workspace().find("RE");

    grid_ = wnd_->NewGrid(px(split));
    model_ = new TableModel(re, recipeColumns(), grid_);
    grid_->setModel(model_);
    setRecipeColumnLook(grid_);
    GridState::fromText(keys.screen.state).apply(grid_);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->installEventFilter(this);

    // Order and record: a record outside the table, or one the order does not hold, starts at the top.
    try {
        model_->setOrder(static_cast<unsigned>(keys.screen.order));
        const long recno = keys.screen.recno;
        if (recno > 0 && recno <= static_cast<long>(re.recCount())) {
            re.goTo(static_cast<uint32_t>(recno));
            // A record that is deleted, or that the order's index does not hold (keyNo() 0),
            // starts at the top.
            if (re.deleted() || re.keyNo() == 0) re.goTop();
        } else {
            re.goTop();
        }
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
    }
    syncGridToArea(grid_);

    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { rowChanged(); });
    connect(grid_, &QTableView::doubleClicked, this,
            [this](const QModelIndex&) { editByKind(grid_, 2, counter_, wnd_); });
    // A new menu is built on every request and deletes itself when it closes.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = REBRWMENU(grid_, counter_, wnd_);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(grid_->viewport()->mapToGlobal(pos));
    });

    buildPanels(split);

    TTabs::Options t;
    t.bAction = [this](int n) { chooseTab(n); };
    t.nOption = keys.screen.order;
    t.nClrText = CLR_BLACK;
    const Color face = GetSysColor(COLOR_BTNFACE);
    // The pane is the button face less 1973790 when the face is at least that value, and the face
    // itself otherwise.
    t.nClrPane = face >= 1973790 ? face - 1973790 : face;
    t.lPixel = true;
    TApplication* app = OAPP();
    // Taken from the main window's width when there is one, else from this window's; 80 less, but
    // never under 100.
    t.nWidth = std::max(100, (app && app->oWndMain ? app->oWndMain->width() : wnd_->width()) - 80);
    t.nHeight = px(12);
    // The tab bar sits under the grid, at its bottom edge, starting just right of the panels'
    // width.
    tabs_ = TTabs::New(wnd_->nGridBottom, px(split) + 2, tabPrompts(), wnd_, t);
    if (app) app->oTab = tabs_;

    split_ = wnd_->NewSplitter(px(split), {counter_, panels_[0], panels_[1], panels_[2], panels_[3]});
    // The side panels are as wide as their longest caption needs ("Pegar desde el portapapeles").
    int needed = 0;
    for (TVMenu* p : panels_) needed = std::max(needed, p->nNeededWidth());
    // The splitter only widens: to the widest panel caption plus a px(5) margin on each side.
    if (split_->position() < px(5) + needed + px(5)) split_->setPosition(px(5) + needed + px(5));

    // Close order matters: keys are written while the grid, splitter and panels still exist, then
    // the widgets are released and the model detached, and only then do the tables close.
    wnd_->setCloseActions(
        {[this] { writeKeys(); }, [this] { close(); }, [] { catalogue::closeAllTables(); }});
    wnd_->Activate();
    firstShown();
}

void RecipeScreen::buildPanels(int split) {
    counter_ = catalogue::newCounterPanel(wnd_, split, 35, QStringLiteral("BB_RECETAS"));
    REFRESHCONT(counter_, area());

    struct PanelDef {
        QString title;
        int top;
        int height;
    };
    // The image panel's height is the split itself, the same value REBARIMAGE sizes the photo
    // from.
    const PanelDef defs[4] = {{QStringLiteral("Recetas"), 24, 156},
                              {QStringLiteral("Importar y exportar"), 184, 70},
                              {QStringLiteral("Selección de recetas"), 258, 80},
                              {QStringLiteral("Imagen de la receta"), 343, split}};
    for (int i = 0; i < 4; ++i) {
        // Each panel after the first is placed relative to the one before it.
        panels_[i] = catalogue::newActionPanel(wnd_, split, defs[i].top, defs[i].height, defs[i].title,
                                               i ? panels_[i - 1] : nullptr);
        panels_[i]->setObjectName(QStringLiteral("panel%1").arg(i + 1));
    }

    // Name and mode are copied into each item's action, so every item keeps its own command.
    auto command = [this](const QString& name, int mode = 0) {
        return [this, name, mode](TVMenu*) { runAction({name, grid_, mode, counter_, wnd_}); };
    };
    TVMenu* p = panels_[0];
    p->AddItem(QStringLiteral("Nueva"), QStringLiteral("16_NUEVO"), command(QStringLiteral("REEDITA"), 1));
    p->AddItem(QStringLiteral("Nueva Expres"), QStringLiteral("16_EXPRES"),
               command(QStringLiteral("REEDITAEXPRES"), 1));
    p->AddItem(QStringLiteral("Modificar"), QStringLiteral("16_MODIF"),
               [this](TVMenu*) { editByKind(grid_, 2, counter_, wnd_); });
    p->AddItem(QStringLiteral("Duplicar"), QStringLiteral("16_DUPLICA"),
               command(QStringLiteral("REEDITA"), 3));
    p->AddItem(QStringLiteral("Borrar"), QStringLiteral("16_BORRAR"),
               [this](TVMenu*) { REBORRA(grid_, counter_); });
    p->AddItem(QStringLiteral("Buscar"), QStringLiteral("16_BUSCA"),
               [this](TVMenu*) { REBUSCA(grid_, QChar(), counter_, wnd_); });
    p->AddItem(QStringLiteral("Imprimir"), QStringLiteral("16_IMPRIMIR"),
               command(QStringLiteral("REIMPRIME")));
    p->AddSeparator();
    p->AddItem(QStringLiteral("E-mail al autor"), QStringLiteral("16_EMAIL"),
               [this](TVMenu*) { GOMAIL(area().eof() ? QString() : fieldText(area(), "REEMAIL")); });
    p->AddItem(QStringLiteral("Ver imagen"), QStringLiteral("16_IMAGEN"), [this](TVMenu*) {
        if (area().eof()) return;
        REZOOMIMAGEN(fieldText(area(), "REIMAGEN"), fieldText(area(), "RETITULO"), wnd_);
    });
    p->AddSeparator();
    p->AddItem(QStringLiteral("Enviar a Excel"), QStringLiteral("16_EXCEL"),
               [this](TVMenu*) { UT_EXPORTXLS(grid_, QStringLiteral("Recetas")); });
    p->AddItem(QStringLiteral("Configurar rejilla"), QStringLiteral("16_GRID"), [this](TVMenu*) {
        EditGuard guard;
        UT_BRWCOLCONFIG(grid_, QStringLiteral("ReState"));
    });
    p->AddItem(QStringLiteral("Salir"), QStringLiteral("16_SALIR"), [this](TVMenu*) { wnd_->End(); });

    p = panels_[1];
    p->AddItem(QStringLiteral("Copiar al portapapeles"), QStringLiteral("16_COPIAR"),
               command(QStringLiteral("RECOPIAR")));
    p->AddItem(QStringLiteral("Pegar desde el portapapeles"), QStringLiteral("16_PEGAR"),
               command(QStringLiteral("REPEGAR")));
    p->AddItem(QStringLiteral("Exportar a archivo CVL"), QStringLiteral("16_EXPORT"),
               command(QStringLiteral("REEXPORT")));
    p->AddItem(QStringLiteral("Importar desde archivo CVL"), QStringLiteral("16_IMPORT"),
               command(QStringLiteral("REIMPORT")));
    p->AddItem(QStringLiteral("Exportar a fichero Word"), QStringLiteral("16_WORD"),
               command(QStringLiteral("REWORD")));

    p = panels_[2];
    p->AddItem(QStringLiteral("Seleccionar receta"), QStringLiteral("16_SELECC"),
               command(QStringLiteral("RESELECC1")));
    p->AddItem(QStringLiteral("Seleccionar duplicadas"), QStringLiteral("16_SELEC_DUP"),
               command(QStringLiteral("RESELDUPLIC")));
    p->AddItem(QStringLiteral("Asistente de selección"), QStringLiteral("16_ASISTENTE"),
               command(QStringLiteral("REASISSELECC")));
    p->AddItem(QStringLiteral("Deseleccionar una receta"), QStringLiteral("16_DESEL1"),
               command(QStringLiteral("REDESEL1")));
    p->AddItem(QStringLiteral("Deseleccionar todas"), QStringLiteral("16_DESEL2"),
               command(QStringLiteral("REDESELALL")));
    p->AddItem(QStringLiteral("Borrar recetas seleccionadas"), QStringLiteral("16_DESEL3"),
               command(QStringLiteral("REBORRASEL")));
}

void RecipeScreen::firstShown() {
    // Guards against a second call, which would create a second image and switch the panels again.
    if (shown_) return;
    shown_ = true;
    // The image is made before any panel is switched closed, so a closed image panel still holds
    // its picture.
    REBARIMAGE(panels_[3], keys_.screen.split);
    grid_->setFocus();
    // The image panel follows its key too: it is written at close like the others.
    for (int i = 0; i < 4; ++i)
        if (!keys_.bars[i] && panels_[i]->lOpened) panels_[i]->Switch();
}

void RecipeScreen::rowChanged() {
    const int row = grid_->currentIndex().row();
    // A row without a record (recnoAt 0), or a failed goTo, leaves the area where it is; the
    // counter and the image refresh either way.
    if (const uint32_t recno = model_->recnoAt(row); recno != 0) {
        try {
            area().goTo(recno);
        } catch (const dbf::Error&) {
        }
    }
    REFRESHCONT(counter_, area());
    REFRESHREBARIMAGE();
}

void RecipeScreen::chooseTab(int n) {
    dbf::WorkArea& re = area();
    try {
        {
            // The record is kept across the order change. It then counts as past the end when the
            // new order's index does not hold it (keyNo() 0). For example, tab 3 on a record
            // missing from order 3 starts at the top, and tab 11 always does.
            KeepRecord keep(&re);
            model_->setOrder(tabOrder(n));
        }
        const bool pastEnd = re.eof() || re.keyNo() == 0;
        if (tabGoesTop(n, pastEnd)) re.goTop();
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
    }
    // The grid, image and counter refresh even when the order change failed.
    refreshGrid(grid_, false);
    REFRESHREBARIMAGE();
    REFRESHCONT(counter_, re);
}

RecipeKeys RecipeScreen::keys() const {
    RecipeKeys k;
    k.screen.state = GridState::capture(grid_).toText();
    // With no area the keys fall back to order 1 and record 1.
    k.screen.order = static_cast<int>(model_->area() ? model_->area()->order() : 1);
    k.screen.recno = model_->area() ? static_cast<long>(model_->area()->recNo()) : 1;
    // The stored split is half the splitter's position. With no splitter, half of px() of the
    // split that was read is stored.
    k.screen.split = (split_ ? split_->position() : px(keys_.screen.split)) / 2;
    for (int i = 0; i < 4; ++i) k.bars[i] = panels_[i] && panels_[i]->lOpened;
    return k;
}

void RecipeScreen::writeKeys() {
    const RecipeKeys k = keys();
    // Each write comes before && ok, so every bar is written even after an earlier failure, and a
    // single notice is given at the end.
    bool ok = writeScreenKeys(kPrefix, k.screen);
    if (TApplication* app = OAPP()) {
        const IniFile ini(app->cInifile);
        for (int i = 0; i < 4; ++i)
            ok = ini.write(QStringLiteral("Browse"), QStringLiteral("ReBar%1").arg(i + 1),
                           k.bars[i] ? QStringLiteral("1") : QStringLiteral("0")) &&
                 ok;
    }
    if (!ok && OAPP()) tellSettingsNotWritten(OAPP()->cInifile);
}

void RecipeScreen::close() {
    // Panels and counter are ended and their pointers nulled, so a second close ends nothing
    // twice.
    for (TVMenu*& p : panels_) {
        if (p) p->End();
        p = nullptr;
    }
    if (counter_) counter_->End();
    counter_ = nullptr;
    image_ = nullptr;
    if (model_) model_->detach();
    if (currentScreen() == this) currentScreen() = nullptr;
}

bool RecipeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Moving keys are left to the grid. Every other key press goes to RETECLA and is consumed,
        // even when RETECLA does nothing with it.
        if (catalogue::isMovingKey(key)) return false;
        RETECLA(catalogue::keyPressOf(key), grid_, counter_, wnd_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace recipes

// --- the screen's functions ----------------------------------------------------------------------------

using namespace recipes;

void RECETAS() {
    if (!oneChildRule()) return;  // the open screen writes its keys first
    const RecipeKeys keys = readRecipeKeys();
    RecipeScreen::open(keys);
}

void RETECLA(const catalogue::KeyPress& key, QTableView* grid, QWidget* counter, QWidget* wnd) {
    using catalogue::KeyAction;
    const catalogue::KeyDecision d = catalogue::decideScreenKey(key);
    switch (d.action) {
        case KeyAction::Modify:
            // Enter opens the full editor whatever the recipe's kind (it turns an express one full).
            runAction({QStringLiteral("REEDITA"), grid, 2, counter, wnd});
            break;
        case KeyAction::New:
            runAction({QStringLiteral("REEDITA"), grid, 1, counter, wnd});
            break;
        case KeyAction::Delete:
            REBORRA(grid, counter);
            break;
        case KeyAction::Close:
            // The window closes only when wnd is a TFsdi; otherwise the key does nothing.
            if (auto* fsdi = qobject_cast<TFsdi*>(wnd)) fsdi->End();
            break;
        case KeyAction::Search:
            REBUSCA(grid, d.first, counter, wnd);
            break;
        default:
            break;
    }
}

void REBUSCA(QTableView* grid, QChar first, QWidget* counter, QWidget* parent) {
    dbf::WorkArea* re = areaOf(grid);
    if (!re) return;
    EditGuard guard;
    // The order is read once, so the prompt and the search agree on it.
    const unsigned order = re->order();
    const SearchPrompt p = searchPrompt(order);
    catalogue::SearchDialog dlg(QStringLiteral("Búsqueda de recetas"), p.prompt, p.label, p.width, false,
                                first, parent ? parent : (OAPP() ? OAPP()->oWndMain.data() : nullptr));
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        try {
            // When nothing is found, searchRecipe has already put the area back on its record;
            // only the message is left.
            if (!searchRecipe(*re, order, dlg.searchText()))
                MSGALERT(QStringLiteral("No encuentro esa receta."));
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
        }
    }
    // The counter, grid and image refresh whether the dialog was accepted or cancelled.
    refreshCounter(counter, grid);
    refreshGrid(grid, true);
    REFRESHREBARIMAGE();
}

void REBORRA(QTableView* grid, QWidget* counter) {
    dbf::WorkArea* re = areaOf(grid);
    // Nothing to delete: no question, no change.
    if (!re || re->eof()) return;
    EditGuard guard;
    const QString title = fieldText(*re, "RETITULO");
    // Only the confirmed case deletes. A DeletionError is reported; any other exception passes on.
    // The refreshes below run either way.
    if (confirmDataLoss(QStringLiteral("¿ Está seguro de borrar esta receta ?\r\n") + title)) {
        try {
            RecipeDeletion(catalogue::workspace()).run();
        } catch (const DeletionError& e) {
            MSGSTOP(QString::fromStdString(e.what()));
        }
    }
    refreshCounter(counter, grid);
    refreshGrid(grid, true);
    REFRESHREBARIMAGE();
}

QMenu* REBRWMENU(QTableView* grid, QWidget* counter, QWidget* wnd) {
    // The menu is a child of the grid, and each action is connected with the menu as context, so
    // the actions go with the menu.
    auto* menu = new QMenu(grid);
    auto add = [menu](const QString& caption, const QString& bitmap, std::function<void()> action) {
        QAction* a = menu->addAction(icon16(bitmap), caption);
        QObject::connect(a, &QAction::triggered, menu, std::move(action));
    };
    // Everything is captured by copy, so each action can still run after REBRWMENU has returned.
    auto command = [=](const QString& name, int mode = 0) {
        return [=] { runAction({name, grid, mode, counter, wnd}); };
    };
    add(QStringLiteral("Nueva receta"), QStringLiteral("16_NUEVO"), command(QStringLiteral("REEDITA"), 1));
    add(QStringLiteral("Nueva Express"), QStringLiteral("16_EXPRES"),
        command(QStringLiteral("REEDITAEXPRES"), 1));
    add(QStringLiteral("Modificar"), QStringLiteral("16_MODIF"), [=] { editByKind(grid, 2, counter, wnd); });
    add(QStringLiteral("Duplicar"), QStringLiteral("16_DUPLICA"), command(QStringLiteral("REEDITA"), 3));
    add(QStringLiteral("Borrar"), QStringLiteral("16_BORRAR"), [=] { REBORRA(grid, counter); });
    add(QStringLiteral("Ver imagen"), QStringLiteral("16_IMAGEN"), [=] {
        dbf::WorkArea* re = areaOf(grid);
        if (!re || re->eof()) return;
        REZOOMIMAGEN(fieldText(*re, "REIMAGEN"), fieldText(*re, "RETITULO"), wnd);
    });
    menu->addSeparator();
    add(QStringLiteral("Copiar al portapapeles"), QStringLiteral("16_COPIAR"),
        command(QStringLiteral("RECOPIAR")));
    add(QStringLiteral("Pegar desde el portapapeles"), QStringLiteral("16_PEGAR"),
        command(QStringLiteral("REPEGAR")));
    add(QStringLiteral("Exportar a fichero Word"), QStringLiteral("16_WORD"),
        command(QStringLiteral("REWORD")));
    menu->addSeparator();
    add(QStringLiteral("Seleccionar receta"), QStringLiteral("16_SELECC"),
        command(QStringLiteral("RESELECC1")));
    add(QStringLiteral("Deseleccionar una receta"), QStringLiteral("16_DESEL1"),
        command(QStringLiteral("REDESEL1")));
    return menu;
}

void REBARIMAGE(TVMenu* panel, int split) {
    RecipeScreen* s = RecipeScreen::current();
    if (!panel || !s) return;
    TImage::Options o;
    o.lNoBorder = true;
    o.lStretch = false;  // fitted with its proportions, as everywhere else a picture shows
    // The photo is a square side 2 * split - 40 wide, never under 1. A split of 102 gives a
    // 164-pixel square at (35, 10).
    const int side = std::max(1, 2 * split - 40);
    TZoomImage* img = TZoomImage::New(35, 10, side, side, panel, o);
    img->setObjectName(QStringLiteral("oImage"));
    const Color face = GetSysColor(COLOR_BTNFACE);
    img->SetColor(face, face);
    s->setImage(img);
    REFRESHREBARIMAGE();
}

void REFRESHREBARIMAGE() {
    RecipeScreen* s = RecipeScreen::current();
    if (!s || !s->image()) return;
    TZoomImage* img = s->image();
    const QString path = currentImagePath();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        // The file is loaded again only when the path changed or nothing is loaded, so moving
        // between recipes that share a photo does not reread it.
        if (img->cBmpFile != path || img->hBitmap.isNull()) img->LoadBmp(path);
        img->show();
    } else {
        // No path, or a path that is not a file, hides the image instead of showing the previous
        // recipe's.
        img->hide();
    }
    img->update();
}

void REZOOMIMAGEN(const QString& path, const QString& title, QWidget* parent) {
    // The path is trimmed first, so a field of blanks counts as no image.
    const QString file = path.trimmed();
    if (file.isEmpty()) {
        MSGINFO(QStringLiteral("La receta no tiene asociada ninguna imagen."));
        return;
    }
    if (!QFileInfo(file).isFile()) {
        MSGINFO(
            QStringLiteral("No existe el fichero de imagen asociado a la receta.Por favor revise la ruta y "
                           "el nombre del fichero."));
        return;
    }
    EditGuard guard;
    QDialog dlg(parent ? parent : (OAPP() ? OAPP()->oWndMain.data() : nullptr));
    dlg.setObjectName(QStringLiteral("RE_ZOOM_ES"));
    dlg.setWindowTitle(title);
    dlg.resize(620, 520);
    TZoomImage* img = TZoomImage::New(10, 10, 600, 460, &dlg);
    img->setObjectName(QStringLiteral("102"));
    img->SetColor(128, CLR_WHITE);
    img->LoadBmp(file);
    auto* ok = new QPushButton(QStringLiteral("Aceptar"), &dlg);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(520, 480, 90, 28);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    DLGCENTER(&dlg);
    dlg.exec();
}
