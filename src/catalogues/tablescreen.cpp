#include "catalogues/tablescreen.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/recipelook.h"
#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/commands.h"
#include "shell/gridarray.h"
#include "shell/gridcolumns.h"
#include "shell/gridlook.h"
#include "shell/gridstate.h"
#include "shell/gridvalue.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/placement.h"
#include "shell/weblinks.h"
#include "shell/xlsexport.h"
#include "ui/autoget.h"
#include "ui/bitmaps.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

namespace catalogue {

namespace {

// Above zero while a grid is put on its area's record: the row changes that causes are not moves.
int syncing = 0;

const PrintRequest* printing = nullptr;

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

FieldValues valuesOf(const Row& row, const std::vector<std::string>& fields) {
    FieldValues out;
    for (const std::string& f : fields)
        if (auto it = row.values.find(f); it != row.values.end()) out.emplace_back(f, it->second);
    return out;
}

// Removes the row an editor appended (Cancel, or a save that failed) and goes back to `noted`.
void removeAdded(dbf::WorkArea& area, uint32_t added, bool notedEof, uint32_t noted) {
    area.goTo(added);
    if (!area.eof() && !area.deleted()) area.deleteRecord();
    uint32_t position = 0;
    if (!notedEof) {
        area.goTo(noted);
        position = area.keyNo();
    }
    area.pack();
    if (notedEof) {
        area.goBottom();
        if (!area.eof()) area.skip();
    } else if (position > 0) {
        area.goToKey(position);
    } else {
        area.goTo(noted);
    }
}

bool checkEntryFor(const ScreenDef& def, const QString& value, QLineEdit* field, int mode, const Fill& fill,
                   std::optional<uint32_t> edited);

}  // namespace

const PrintRequest* pendingPrint() {
    return printing;
}

// --- descriptions ---------------------------------------------------------------------------------

GridColumn column(const QString& header, const QString& field, int width, const QString& picture) {
    return {fieldColumn(header, field, picture), width};
}

void setGridWidths(QTableView* grid, const QVector<GridColumn>& columns) {
    QVector<int> widths;
    for (const GridColumn& c : columns) widths << c.width;
    grid::setDefaultColumnWidths(grid, widths);
}

GridColumn counterColumn(const QString& header, const std::string& field, int width) {
    TableColumn c = fieldColumn(header, QString::fromStdString(field), QStringLiteral("99999"));
    c.alignment = Qt::AlignRight;
    return {c, width};
}

ActionItem separator(const QString& style) {
    ActionItem item;
    item.separatorStyle = style;
    return item;
}

ActionItem newItem() {
    return {QStringLiteral("Nuevo"), QStringLiteral("16_NUEVO"),
            [](TableScreen& s) { editEntry(s.def(), s.grid(), kNew, s.counter(), s.window()); }};
}
ActionItem modifyItem() {
    return {QStringLiteral("Modificar"), QStringLiteral("16_MODIF"),
            [](TableScreen& s) { editEntry(s.def(), s.grid(), kModify, s.counter(), s.window()); }};
}
ActionItem duplicateItem() {
    return {QStringLiteral("Duplicar"), QStringLiteral("16_DUPLICA"),
            [](TableScreen& s) { editEntry(s.def(), s.grid(), kDuplicate, s.counter(), s.window()); }};
}
ActionItem deleteItem() {
    return {QStringLiteral("Borrar"), QStringLiteral("16_BORRAR"),
            [](TableScreen& s) { deleteEntry(s.def(), s.grid(), s.counter()); }};
}
ActionItem mergeItem(const QString& caption) {
    return {caption, QStringLiteral("16_AGRUPA"),
            [](TableScreen& s) { mergeEntry(s.def(), s.grid(), s.counter(), s.window()); }};
}
ActionItem searchItem() {
    return {QStringLiteral("Buscar"), QStringLiteral("16_BUSCA"),
            [](TableScreen& s) { searchEntry(s.def(), s.grid(), {}, s.counter(), s.window()); }};
}
ActionItem printItem() {
    return {QStringLiteral("Imprimir"), QStringLiteral("16_IMPRIMIR"),
            [](TableScreen& s) { printEntries(s.def(), s.grid(), s.window()); }};
}
ActionItem usesItem(const QString& caption) {
    return {caption, QStringLiteral("16_RECETAS"),
            [](TableScreen& s) { listUses(s.def(), s.grid(), s.window()); }};
}
ActionItem webItem(const std::string& field) {
    return {QStringLiteral("Visitar sitio web"), QStringLiteral("16_INTERNET"),
            [field](TableScreen& s) { openWeb(s.def(), field); }};
}
ActionItem mailItem(const std::string& field) {
    return {QStringLiteral("Enviar e-mail"), QStringLiteral("16_EMAIL"),
            [field](TableScreen& s) { openMail(s.def(), field); }};
}
ActionItem sheetItem(const QString& caption) {
    return {caption, QStringLiteral("16_EXCEL"), [](TableScreen& s) { exportSheet(s.def(), s.grid()); }};
}
ActionItem gridItem() {
    return {QStringLiteral("Configurar rejilla"), QStringLiteral("16_GRID"),
            [](TableScreen& s) { configureGrid(s.def(), s.grid()); }};
}
ActionItem exitItem() {
    return {QStringLiteral("Salir"), QStringLiteral("16_SALIR"), [](TableScreen& s) { s.window()->End(); }};
}

QVector<GridColumn> recipeUseColumns() {
    // Bitmap columns: the value is the bitmap's name, shown as its image.
    auto bitmap = [](const QString& header, int width, QString (*name)(double), const char* field) {
        GridColumn c = column(header, QString(), width);
        c.column.value = [name, field](dbf::WorkArea& a) -> QVariant { return name(a.getNumber(field)); };
        c.column.image = [](const QVariant& cargo) -> QIcon {
            const QImage img = ui::resourceImage(cargo.toString());
            return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
        };
        return c;
    };
    GridColumn season = bitmap(QStringLiteral("Epoca"), 40, recipes::seasonBitmap, "REEPOCA");
    GridColumn difficulty = bitmap(QStringLiteral("Dificultad"), 30, recipes::difficultyBitmap, "REDIFICU");
    GridColumn calories = bitmap(QStringLiteral("Calorias"), 30, recipes::caloriesBitmap, "RECALORI");
    GridColumn origin = bitmap(QStringLiteral("Incorp."), 30, recipes::originBitmap, "REINCORP");
    for (GridColumn* c : {&season, &difficulty, &calories, &origin}) c->column.alignment = Qt::AlignCenter;
    return {column(QStringLiteral("Receta"), QStringLiteral("RETITULO"), 220),
            column(QString::fromUtf8("Código"), QStringLiteral("RECODIGO"), 50),
            column(QStringLiteral("Autor"), QStringLiteral("REAUTOR"), 110),
            season,
            difficulty,
            calories,
            origin};
}

// --- grids ----------------------------------------------------------------------------------------

void followGrid(QTableView* grid, QWidget* counter) {
    if (!grid || !grid->selectionModel()) return;
    QPointer<QWidget> panel = counter;
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [grid, panel](const QModelIndex& now) {
                         if (syncing > 0 || !now.isValid()) return;
                         TableModel* model = tableModel(grid);
                         if (!model || !model->area()) return;
                         const uint32_t recno = model->recnoAt(now.row());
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
    ++syncing;
    model->refresh();
    syncGridToArea(grid);
    --syncing;
    if (focus) grid->setFocus();
}

void reloadCompletion(const ScreenDef& def) {
    TAGet* holder = OAGET();
    if (!holder || !def.reload) return;
    holder->*def.reload = true;
    try {
        holder->Load(workspace());
    } catch (const dbf::Error& e) {
        tell(e);
    }
}

// --- side panels ----------------------------------------------------------------------------------

namespace {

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
    return panel;
}

// --- the screen -----------------------------------------------------------------------------------

TableScreen::TableScreen(const ScreenDef& def, TFsdi* wnd) : QObject(wnd), def_(def), wnd_(wnd) {
    setObjectName(QStringLiteral("TableScreen"));
}

TableScreen* TableScreen::current() {
    TApplication* app = OAPP();
    if (!app || !app->oDlg) return nullptr;
    return app->oDlg->findChild<TableScreen*>(QString(), Qt::FindDirectChildrenOnly);
}

dbf::WorkArea& TableScreen::area() const {
    return workspace().select(def_.alias);
}

TableScreen* TableScreen::open(const ScreenDef& def) {
    // The open screen writes its keys as it closes: a screen reopened reads what it wrote.
    if (!oneChildRule()) return nullptr;
    const ScreenKeys keys = readScreenKeys(def.prefix);
    if (!openAllTables()) return nullptr;
    try {
        workspace().select(def.alias);
    } catch (const dbf::Error& e) {
        tell(e);
        closeAllTables();
        return nullptr;
    }
    auto* wnd = new TFsdi();
    wnd->setWindowTitle(def.windowTitle);
    auto* screen = new TableScreen(def, wnd);
    try {
        screen->build(keys);
    } catch (const dbf::Error& e) {
        // Nothing of this screen is worth keeping: its keys stay as they were.
        tell(e);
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
    const int split = keys.split >= 20 && keys.split <= 600 ? keys.split : 102;

    // grid
    grid_ = wnd_->NewGrid(px(split));
    QVector<TableColumn> columns;
    for (const GridColumn& c : def_.columns) columns << c.column;
    model_ = new TableModel(a, columns, this);
    grid_->setModel(model_);
    setGridWidths(grid_, def_.columns);
    if (def_.rowHeight > 0) grid_->verticalHeader()->setDefaultSectionSize(def_.rowHeight);
    grid_->installEventFilter(this);
    connect(grid_, &QTableView::doubleClicked, this,
            [this] { editEntry(def_, grid_, kModify, counter_, wnd_); });
    GridState::fromText(keys.state).apply(grid_);

    // order and record
    unsigned order = keys.order < 1 ? def_.defaultOrder : static_cast<unsigned>(keys.order);
    if (order < def_.minOrder) order = def_.minOrder;
    const unsigned top = def_.maxOrder ? std::min(def_.maxOrder, a.orderCount()) : a.orderCount();
    if (order > top) order = std::min(def_.defaultOrder, top);
    a.setOrder(order);
    if (keys.recno >= 1 && keys.recno <= static_cast<long>(a.recCount())) {
        a.goTo(static_cast<uint32_t>(keys.recno));
        // a deleted row, or one the order does not hold (a filtered order: another category)
        if (a.deleted() || a.keyNo() == 0) a.goTop();
    } else {
        a.goTop();
    }
    model_->refresh();

    counter_ = newCounterPanel(wnd_, split, px(18), def_.counterBitmap);
    REFRESHCONT(counter_, a);
    actions_ = newActionPanel(wnd_, split, 24, def_.panelHeight, def_.panelTitle);
    for (const ActionItem& item : def_.actions) {
        if (item.caption.isEmpty()) {
            actions_->AddSeparator(10, item.separatorStyle);
        } else {
            auto run = item.action;
            actions_->AddItem(item.caption, item.bitmap, [this, run](TVMenu*) {
                if (run) run(*this);
            });
        }
    }

    // tab strip under the grid
    QStringList prompts;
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
    tabLook.nWidth = std::max(100, (main ? main->width() : wnd_->width()) - 80);
    tabLook.nHeight = strip.height - strip.tabTop;
    bool anyAction = false;
    for (const TabDef& t : def_.tabs) anyAction = anyAction || t.order > 0;
    if (anyAction) tabLook.bAction = [this](int n) { chooseTab(n); };
    tabs_ = TTabs::New(wnd_->nGridBottom, px(split) + 2, prompts, wnd_, tabLook);
    tabs_->setObjectName(QStringLiteral("oTab"));
    if (TApplication* app = OAPP()) app->oTab = tabs_;

    split_ = wnd_->NewSplitter(px(split), counter_, actions_);

    followGrid(grid_, counter_);
    syncGridToArea(grid_);

    QPointer<TableScreen> self(this);
    TFsdi::CloseActions close;
    close.writeKeys = [self] {
        if (!self) return;
        if (!writeScreenKeys(self->def_.prefix, self->keys()))
            MSGALERT(QString::fromUtf8("No se ha podido guardar la configuración en el fichero ") +
                     (OAPP() ? OAPP()->cInifile : QString()));
    };
    close.endPanels = [self] {
        if (self && self->actions_) self->actions_->End();
    };
    close.closeTables = [self] {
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
    k.split = split_ ? split_->position() / 2 : 102;
    return k;
}

bool TableScreen::runAction(const QString& caption) {
    for (const ActionItem& item : def_.actions) {
        if (item.caption == caption && item.action) {
            item.action(*this);
            return true;
        }
    }
    return false;
}

void TableScreen::chooseTab(int n) {
    if (n < 1 || n > def_.tabs.size() || def_.tabs[n - 1].order == 0) return;
    try {
        dbf::WorkArea& a = area();
        model_->setOrder(def_.tabs[n - 1].order);
        if (def_.tabGoesTop) a.goTop();
    } catch (const dbf::Error& e) {
        tell(e);
    }
    refreshAfter(grid_, counter_);
}

bool TableScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isMovingKey(key)) return false;
        const KeyPress press = keyPressOf(key);
        if (decideScreenKey(press).action == KeyAction::None) return false;
        screenKey(def_, press, grid_, counter_, wnd_);
        return true;
    }
    return false;
}

// --- editor ---------------------------------------------------------------------------------------

std::optional<bool> editEntry(const ScreenDef& def, QTableView* grid, int mode, QWidget* counter,
                              QWidget* parent, QString* name) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return std::nullopt;
    dbf::WorkArea& area = *ap;
    if (area.eof() && mode != kNew) return std::nullopt;
    if (!def.editor) return std::nullopt;
    if (mode != kModify && def.cannotAdd) {
        QString why;
        try {
            why = def.cannotAdd(area);
        } catch (const dbf::Error& e) {
            why = QString::fromStdString(e.what());
        }
        if (!why.isEmpty()) {
            MSGSTOP(why);
            return false;
        }
    }

    EditGuard guard;
    const bool notedEof = area.eof();
    const uint32_t noted = area.recNo();
    uint32_t added = 0;
    Row stored;
    Row start;
    // The row of a new or duplicated entry: nothing uses it yet, and its counter says so (0, not blank).
    auto addRow = [&def, &area] {
        area.appendBlank();
        if (!def.counterField.empty()) area.put(def.counterField, 0.0);
        if (def.onNewRow) def.onNewRow(area);
        area.commit();
        return area.recNo();
    };
    try {
        if (mode == kNew) added = addRow();
        stored = readRow(area, def.editFields);
        start = stored;
        if (name) start.setText(def.nameField, *name);
        // What the editor shows of the counter: a new or duplicated entry starts unused.
        if (!def.counterField.empty())
            start.set(def.counterField, mode == kModify ? area.getNumber(def.counterField) : 0.0);
        if (mode == kDuplicate) added = addRow();
    } catch (const dbf::Error& e) {
        tell(e);
        refreshAfter(grid, counter);
        return false;
    }
    const uint32_t target = mode == kModify ? noted : added;

    std::unique_ptr<EditorForm> dlg(def.editor(parentOr(parent)));
    dlg->setWindowTitle(def.editorTitle ? def.editorTitle(mode, area) : def.editorTitles.value(mode - 1));
    dlg->setRow(start);
    dlg->setEditing(mode, target);
    dlg->setNameCheck([&def, mode, target](QLineEdit* field) {
        return checkEntryFor(def, field->text(), field, mode, {}, target);
    });
    // The save runs inside OK: a refused one leaves the dialog open with everything typed.
    bool saved = false;
    dlg->setSave([&]() {
        Row edited = start;
        dlg->fillRow(edited);
        // A name is stored without the blanks around it, as it is compared.
        edited.set(def.nameField, trimmed(edited.bytes(def.nameField)));
        try {
            if (def.save) {
                def.save(mode, target, stored, edited);
            } else {
                Cascade cascade(workspace());
                if (mode == kModify && def.onModify) def.onModify(cascade, stored, edited);
                cascade.put(def.alias, target, valuesOf(edited, def.editFields));
                cascade.apply();
            }
            area.goTo(target);
            saved = true;
            if (name) *name = edited.text(def.nameField);
            reloadCompletion(def);
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
            showControl(dlg->fieldFor(e.field()));
        } catch (const dbf::Error& e) {
            tell(e);
        }
        return saved;
    });
    DLGCENTER(dlg.get());
    dlg->exec();
    if (!saved && mode != kModify) {
        try {
            removeAdded(area, added, notedEof, noted);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    dlg.reset();
    try {
        workspace().select(def.alias);
    } catch (const dbf::Error&) {
    }
    refreshAfter(grid, counter);
    return saved;
}

// --- deletion -------------------------------------------------------------------------------------

void deleteEntry(const ScreenDef& def, QTableView* grid, QWidget* counter) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap || ap->eof()) return;  // nothing to delete: nothing to ask
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    Row entry;
    try {
        entry = readRow(area);
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    QString question = def.deleteQuestion + QStringLiteral("\r\n") + entry.text(def.nameField);
    if (const QString note = def.deleteNote ? def.deleteNote(entry) : QString(); !note.isEmpty())
        question += QStringLiteral("\r\n") + note;
    if (confirmDataLoss(question)) {
        try {
            const uint32_t position = positionAfterDelete(area);
            Cascade cascade(workspace());
            if (def.onDelete) def.onDelete(cascade, entry);
            cascade.remove(def.alias, area.recNo());
            cascade.pack(def.alias);
            cascade.apply();
            standOn(area, position);
            reloadCompletion(def);
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    refreshAfter(grid, counter);
}

// --- keys -----------------------------------------------------------------------------------------

void screenKey(const ScreenDef& def, const KeyPress& key, QTableView* grid, QWidget* counter, QWidget* wnd) {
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

void pickerKey(const ScreenDef& def, const KeyPress& key, QTableView* grid, QDialog* dlg,
               QAbstractButton* ok) {
    const KeyDecision d = decidePickerKey(key);
    switch (d.action) {
        case KeyAction::Accept:
            if (ok) ok->click();
            break;
        case KeyAction::Close:
            if (dlg) dlg->reject();
            break;
        case KeyAction::Search:
            searchEntry(def, grid, d.first, nullptr, dlg);
            break;
        default:
            break;
    }
}

// --- merge ----------------------------------------------------------------------------------------

void mergeEntry(const ScreenDef& def, QTableView* grid, QWidget* counter, QWidget* wnd) {
    if (!def.merge) return;
    dbf::WorkArea* ap = selectArea(def);
    if (!ap || ap->eof()) return;  // an empty table has nothing to merge
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    Row old;
    QStringList names;
    const uint32_t oldRecno = area.recNo();
    try {
        old = readRow(area);
        names = namesInOrder(area, def.nameField, oldRecno);
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    if (names.isEmpty()) {
        MSGALERT(
            QString::fromUtf8("No hay otra entrada con la que agrupar %1.").arg(old.text(def.nameField)));
        return;
    }
    MergeDialog dlg(def.merge->title, def.merge->explanation, def.merge->oldLabel, old.text(def.nameField),
                    def.merge->newLabel, names, parentOr(wnd));
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        try {
            const unsigned order = def.keyOrder ? def.keyOrder : area.order();
            const KeyResult found = checkKey(area, order, dlg.chosen(), def.nameWidth, kLookup, 0);
            if (found.found == 0 || found.found == oldRecno) {
                area.goTo(oldRecno);
            } else {
                area.goTo(found.found);
                const Row chosen = readRow(area);
                Cascade cascade(workspace());
                if (def.onMerge) def.onMerge(cascade, old, chosen);
                if (!def.counterField.empty())
                    cascade.put(
                        def.alias, found.found,
                        {{def.counterField, chosen.number(def.counterField) + old.number(def.counterField)}});
                cascade.remove(def.alias, oldRecno);
                if (def.merge->pack) cascade.pack(def.alias);
                cascade.apply();
                if (def.merge->orderAfter) area.setOrder(def.merge->orderAfter);
                const KeyResult again = checkKey(area, order, dlg.chosen(), def.nameWidth, kLookup, 0);
                if (again.found)
                    area.goTo(again.found);
                else
                    area.goTop();
                reloadCompletion(def);
            }
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    } else {
        try {
            area.goTo(oldRecno);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    refreshAfter(grid, counter);
}

// --- picker ---------------------------------------------------------------------------------------

void pickEntry(const ScreenDef& def, const QString& value, QLineEdit* field, const Fill& fill,
               QWidget* parent, unsigned order, QWidget* anchor, const PickerFollow& follow) {
    dbf::Workspace& ws = workspace();
    KeepCurrent current(ws);
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return;
    dbf::WorkArea& area = *ap;
    KeepPlace keep(area);
    QWidget* under = field ? field : anchor;
    const QPoint place = under ? ADJUSTWND(under, 542, 300) : QPoint();

    PickerDialog dlg(def.picker.title, parentOr(parent ? parent : (under ? under->window() : nullptr)));
    QVector<GridColumn> columns = def.picker.columns;
    if (columns.isEmpty())
        columns << GridColumn{fieldColumn(def.picker.header, QString::fromStdString(def.nameField)),
                              def.picker.width};
    QVector<TableColumn> tableColumns;
    for (const GridColumn& c : columns) tableColumns << c.column;
    TableModel model(area, tableColumns);
    try {
        // The value as the name tags key it: upper-cased, so "Lucía Pérez" finds "LUCÍA PÉREZ".
        const std::string key = dbf::upper1252(trimmed(codec::toAnsi(value)));
        const unsigned shown = order ? order : def.picker.order;
        uint32_t found = 0;
        if (def.picker.seekValue && !key.empty()) {
            area.setOrder(def.picker.seekOrder ? def.picker.seekOrder : shown);
            if (area.seek(key)) found = area.recNo();
        }
        area.setOrder(shown);
        if (found)
            area.goTo(found);
        else
            area.goTop();
        model.refresh();
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    QTableView* grid = dlg.grid();
    grid->setModel(&model);
    setGridWidths(grid, columns);
    followGrid(grid);
    refreshAfter(grid, nullptr);

    // The calling form follows what the buttons do to the entry it names: the edits change the table
    // at once, whether the picker is then used or cancelled.
    auto nameHere = [&area, &def] {
        return area.eof() ? QString() : codec::fromAnsi(trimmed(area.getString(def.nameField)));
    };
    auto names = [field](const QString& name) {
        return field && sameName(trimmed(codec::toAnsi(field->text())), codec::toAnsi(name));
    };
    auto renamed = follow.renamed ? follow.renamed : [&](const QString& before, const QString& after) {
        if (!names(before)) return;
        field->setText(after);
        if (fill) fill(area);  // the area stands on the renamed entry
    };
    auto deleted = follow.deleted ? follow.deleted : [&](const QString& name) {
        if (names(name)) field->clear();
    };
    QObject::connect(dlg.button(410), &QPushButton::clicked, &dlg,
                     [&def, grid, &dlg] { editEntry(def, grid, kNew, nullptr, &dlg); });
    QObject::connect(dlg.button(411), &QPushButton::clicked, &dlg, [&] {
        const QString before = nameHere();
        const std::optional<bool> saved = editEntry(def, grid, kModify, nullptr, &dlg);
        try {
            if (saved.value_or(false) && nameHere() != before) renamed(before, nameHere());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    });
    QObject::connect(dlg.button(412), &QPushButton::clicked, &dlg, [&] {
        const QString name = nameHere();
        deleteEntry(def, grid, nullptr);
        try {
            const unsigned keyOrder = def.keyOrder ? def.keyOrder : area.order();
            if (!name.isEmpty() &&
                checkKey(area, keyOrder, name, def.nameWidth, kLookup, 0).verdict == KeyVerdict::Unknown)
                deleted(name);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    });
    QObject::connect(dlg.button(413), &QPushButton::clicked, &dlg,
                     [&def, grid, &dlg] { searchEntry(def, grid, {}, nullptr, &dlg); });
    QPushButton* ok = dlg.button(1);
    dlg.onKey = [&def, grid, &dlg, ok](const KeyPress& key) { pickerKey(def, key, grid, &dlg, ok); };
    dlg.setPlace(place);

    if (dlg.exec() == QDialog::Accepted) {
        try {
            if (!area.eof()) {
                if (field) field->setText(codec::fromAnsi(rtrim(area.getString(def.nameField))));
                if (fill) fill(area);
            }
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    grid->setModel(nullptr);
}

// --- search ---------------------------------------------------------------------------------------

void searchEntry(const ScreenDef& def, QTableView* grid, QChar first, QWidget* counter, QWidget* parent) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return;
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    SearchPrompt prompt;
    if (auto it = def.search.prompts.find(area.order()); it != def.search.prompts.end())
        prompt = it->second;
    else if (!def.search.prompts.empty())
        prompt = def.search.prompts.begin()->second;
    SearchDialog dlg(def.search.title, prompt.prompt, prompt.label, prompt.width, prompt.date, first,
                     parentOr(parent));
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        try {
            const unsigned back = area.order();
            if (def.search.order) area.setOrder(def.search.order);
            const bool found = seekBeginning(area, dlg.searchText());
            area.setOrder(back);
            if (!found) MSGALERT(def.search.notFound);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    refreshAfter(grid, counter);
}

// --- key check ------------------------------------------------------------------------------------

namespace {

bool checkEntryFor(const ScreenDef& def, const QString& value, QLineEdit* field, int mode, const Fill& fill,
                   std::optional<uint32_t> edited) {
    // A name the table cannot keep as typed is said so and left for the user to mend.
    if (const QString bad = codec::unstorable(value); !bad.isEmpty()) {
        MSGSTOP(unstorableText(bad));
        return false;
    }
    if (mode != kLookup && def.nameRule) {
        if (const QString why = def.nameRule(value); !why.isEmpty()) {
            MSGSTOP(why);
            return false;
        }
    }
    dbf::Workspace& ws = workspace();
    KeepCurrent current(ws);
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return false;
    dbf::WorkArea& area = *ap;
    KeepPlace keep(area);
    KeyResult r;
    try {
        const unsigned order = def.keyOrder ? def.keyOrder : area.order();
        r = checkKey(area, order, value, def.nameWidth, mode, edited ? *edited : area.recNo());
    } catch (const dbf::Error& e) {
        tell(e);
        return false;
    }
    auto refuse = [field] {
        if (field) field->setText(QString());
        return false;
    };
    switch (r.verdict) {
        case KeyVerdict::Accept:
            if (mode == kLookup && r.found && fill) {
                try {
                    area.goTo(r.found);
                    fill(area);
                } catch (const dbf::Error& e) {
                    tell(e);
                }
            }
            return true;
        case KeyVerdict::Required:
            MSGSTOP(QStringLiteral("Es obligatorio rellenar este campo."));
            return false;
        case KeyVerdict::Exists:
            MSGSTOP(def.existsText);
            return refuse();
        case KeyVerdict::Unknown: {
            if (def.createQuestion.isEmpty()) {
                MSGSTOP(def.unknownText);
                return refuse();
            }
            if (!MSGYESNO(def.createQuestion)) return refuse();
            QString name = value;
            const std::optional<bool> saved = editEntry(def, nullptr, kNew, nullptr, nullptr, &name);
            if (!saved || !*saved) return refuse();
            if (field && def.lookupTakesSavedName) field->setText(name);
            if (fill) {
                try {
                    fill(area);  // the editor left the table on the new entry
                } catch (const dbf::Error& e) {
                    tell(e);
                }
            }
            return true;
        }
    }
    return false;
}

}  // namespace

bool checkEntry(const ScreenDef& def, const QString& value, QLineEdit* field, int mode, const Fill& fill) {
    return checkEntryFor(def, value, field, mode, fill, std::nullopt);
}

bool checkEntryValue(const ScreenDef& def, QString& value, QLineEdit* field, int mode, const Fill& fill) {
    QLineEdit copy;
    QLineEdit* edit = field ? field : &copy;
    if (!field) copy.setText(value);
    const QString typed = value;
    const QString before = edit->text();
    const bool ok = checkEntryFor(def, typed, edit, mode, fill, std::nullopt);
    if (!ok)
        value.clear();
    else if (edit->text() != before)
        value = edit->text();  // the name the new entry was saved under
    return ok;
}

// --- print ----------------------------------------------------------------------------------------

void printEntries(const ScreenDef& def, QTableView* grid, QWidget* wnd) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return;
    dbf::WorkArea& area = *ap;
    {
        KeepPlace keep(area);
        EditGuard guard;
        const PrintRequest request{QString::fromStdString(def.alias), &def.report, grid, parentOr(wnd),
                                   area.order()};
        printing = &request;
        if (commands::has(kPrintCommand)) commands::run(kPrintCommand);
        printing = nullptr;
    }
    refreshAfter(grid, nullptr);
}

// --- list of uses ---------------------------------------------------------------------------------

void listUses(const ScreenDef& def, QTableView* grid, QWidget* wnd) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap || ap->eof()) return;  // no entry, no uses
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    const UsesDef& uses = def.uses;
    const QVector<GridColumn> columns = uses.columns.isEmpty() ? recipeUseColumns() : uses.columns;
    Row entry;
    QVector<QVariantList> rows;
    try {
        entry = readRow(area);
        dbf::WorkArea* target = workspace().find(uses.alias);
        if (!target) throw dbf::Error(dbf::ErrorCode::Usage, "no table is open under " + uses.alias);
        KeepPlace keep(*target);
        target->setOrder(uses.order);
        auto take = [&] {
            if (uses.filter && !uses.filter(*target, entry)) return;
            QVariantList row;
            for (const GridColumn& c : columns) {
                if (c.column.value)
                    row << c.column.value(*target);
                else
                    row << fieldValue(target->get(c.column.field.toStdString()));
            }
            rows << row;
        };
        if (uses.prefix) {
            if (target->seek(uses.prefix(entry)))
                for (; !target->eof() && (!uses.inRange || uses.inRange(*target, entry)); target->skip())
                    take();
        } else {
            for (target->goTop(); !target->eof(); target->skip()) take();
        }
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    QVector<ArrayColumn> arrayColumns;
    for (int i = 0; i < columns.size(); ++i) {
        const TableColumn& c = columns[i].column;
        ArrayColumn a;
        a.header = c.header;
        a.field = i;
        a.picture = c.picture;
        a.alignment = c.alignment;
        if (c.image) {
            auto image = c.image;
            a.image = [image, i](const QVariantList& row) { return image(row.value(i)); };
        }
        arrayColumns << a;
    }
    UsesDialog dlg(uses.title + entry.text(def.nameField), parentOr(wnd));
    ArrayModel model(arrayColumns);
    model.setRows(rows);
    dlg.grid()->setModel(&model);
    setGridWidths(dlg.grid(), columns);
    DLGCENTER(&dlg);
    dlg.exec();
    dlg.grid()->setModel(nullptr);
    try {
        workspace().select(def.alias);
    } catch (const dbf::Error&) {
    }
    refreshAfter(grid, nullptr);
}

// --- other panel actions --------------------------------------------------------------------------

void exportSheet(const ScreenDef& def, QTableView* grid) {
    if (grid) UT_EXPORTXLS(grid, def.sheetName);
}

void configureGrid(const ScreenDef& def, QTableView* grid) {
    if (!grid) return;
    EditGuard guard;
    UT_BRWCOLCONFIG(grid, def.prefix + QStringLiteral("State"));
}

namespace {

QString currentText(const ScreenDef& def, const std::string& field) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap || ap->eof()) return {};
    return codec::fromAnsi(rtrim(ap->getString(field)));
}

}  // namespace

void openWeb(const ScreenDef& def, const std::string& field) {
    GOWEB(currentText(def, field));
}

void openMail(const ScreenDef& def, const std::string& field) {
    GOMAIL(currentText(def, field));
}

}  // namespace catalogue
