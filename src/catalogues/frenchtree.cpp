/*
 * Keeps a classification of up to five levels in the "FR" table and shows it as a tree, both on
 * its own screen and in a picker dialog. Each row's FRN1..FRN5 numbers give its position, and
 * positionKey turns that position into the string that every tree item stores and that goToNode
 * seeks under order 1. Selecting an item seeks the table to its row, and the edit, delete, search
 * and listing functions act on the selected item. Changes are written to the table, or through a
 * Cascade that also rewrites matching "RE" rows. The model is then patched in place, not reloaded.
 */
#include "catalogues/frenchtree.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/placement.h"
#include "ui/autoget.h"
#include "ui/bitmaps.h"
#include "ui/tabs.h"
#include "ui/vmenu.h"

namespace catalogue {

namespace {

// Item data role that holds each node's positionKey; selection, search and edits all read the key
// back from here.
constexpr int kKeyRole = Qt::UserRole + 1;
// Dynamic property recording whether the tree was loaded with icons, so nodes added later by
// FREDITA get icons only if the rest of the tree has them.
const char* const kImagesProperty = "frImages";

// Field names in level order: index i of a TreePosition is read from and written to
// kLevelFields[i].
const char* const kLevelFields[kTreeLevels] = {"FRN1", "FRN2", "FRN3", "FRN4", "FRN5"};

ScreenDef makeFrench() {
    ScreenDef d;
    d.prefix = QStringLiteral("Fr");
    d.alias = "FR";
    d.nameField = "FRTIPO";
    d.nameWidth = kTreeNameWidth;
    d.keyOrder = 2;  // the upper-cased name
    d.windowTitle = QString::fromUtf8("Clasificación francesa");
    d.search.title = QString::fromUtf8("Búsqueda de denominaciones");
    d.search.prompts = {{1,
                         {QString::fromUtf8("Introduzca la denominación"), QString::fromUtf8("Denominación:"),
                          kTreeNameWidth}}};
    d.search.notFound = QString::fromUtf8("No encuentro esa denominación.");
    d.search.order = 2;
    d.existsText = QString::fromUtf8("Denominación francesa existente.");
    d.unknownText = QString::fromUtf8("Denominación francesa inexistente.");

    d.uses.title = QStringLiteral("Recetas de: ");
    d.uses.alias = "RE";
    d.uses.order = 5;  // classification name and title
    // Seek prefix for the "RE" listing under order 5: the node's name padded to the name width and
    // upper-cased, so the listing starts at the first recipe filed under that name.
    d.uses.prefix = [](const Row& e) { return dbf::upper1252(padded(e.bytes("FRTIPO"), kTreeNameWidth)); };
    // The listing goes on only while the recipe's REFRTIPO matches the node's name under sameName.
    d.uses.inRange = [](dbf::WorkArea& re, const Row& e) {
        return sameName(re.getString("REFRTIPO"), e.bytes("FRTIPO"));
    };

    d.report.columns = {
        {QStringLiteral("FRTIPO"), QString::fromUtf8("Denominación"), 80, true, QStringLiteral("FR01")}};
    d.report.kinds = {
        {300, QString::fromUtf8("1.- Todas las denominaciones de clasificación francesa"), 1, false, {}}};
    d.report.totalText = QStringLiteral("Total denominaciones: ");
    d.reload = &TAGet::lFra;
    return d;
}

// True when the first depth numbers agree. With depth 0 the loop never runs, so every row matches
// the root.
bool samePrefix(const TreePosition& a, const TreePosition& b, int depth) {
    for (int i = 0; i < depth; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The level a row is hung at when the tree is loaded: by the first of FRN2..FRN5 that is zero.
int loadLevel(const TreePosition& p) {
    // FRN1 is never tested: (3,0,0,0,0) gives level 1, (3,2,0,0,0) gives level 2, and (3,2,1,4,7)
    // gives kTreeLevels. A row with FRN1 zero also lands at level 1.
    for (int i = 1; i < kTreeLevels; ++i)
        if (p[i] == 0) return i;
    return kTreeLevels;
}

dbf::WorkArea* treeArea() {
    // Returns null after showing a stop message when the table is not open; every caller returns
    // on null.
    dbf::WorkArea* fr = workspace().find("FR");
    if (!fr) MSGSTOP(QString::fromUtf8("El fichero de la clasificación francesa no está abierto."));
    return fr;
}

void tell(const std::exception& e) {
    MSGSTOP(QString::fromStdString(e.what()));
}

}  // namespace

const ScreenDef& frenchScreen() {
    // Built on the first call and shared by every later caller.
    static const ScreenDef def = makeFrench();
    return def;
}

// --- rules -----------------------------------------------------------------------------------------

std::string positionKey(const TreePosition& position) {
    // Writes each of the five numbers as two characters, clamped to 0..99 and right-aligned with a
    // space. For example, (3,12,0,0,0) becomes " 312 0 0 0". FRSEARCHITEM and goToNode compare
    // this exact string.
    std::string key;
    for (int n : position) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%2d", std::clamp(n, 0, 99));
        key += buf;
    }
    return key;
}

int depthOf(const TreePosition& position) {
    int depth = 0;
    while (depth < kTreeLevels && position[depth] != 0) ++depth;
    return depth;
}

TreePosition positionOf(dbf::WorkArea& fr) {
    TreePosition p{};
    // Reads the current record only; the record pointer is not moved.
    for (int i = 0; i < kTreeLevels; ++i) p[i] = static_cast<int>(fr.getNumber(kLevelFields[i]));
    return p;
}

std::vector<TreeNode> readTree(dbf::WorkArea& fr) {
    KeepPlace keep(fr);
    std::vector<TreeNode> nodes;
    // last[l] is the index in nodes of the latest row seen at level l; slot 0 is unused, so levels
    // 1..kTreeLevels index directly.
    int last[kTreeLevels + 1];
    std::fill(std::begin(last), std::end(last), -1);
    // Rows are walked in order 1, and each row is hung under the latest row one level up, so a
    // parent must come before its children in that order.
    fr.setOrder(1u);
    for (fr.goTop(); !fr.eof(); fr.skip()) {
        TreeNode n;
        n.position = positionOf(fr);
        n.key = positionKey(n.position);
        n.name = rtrim(fr.getString("FRTIPO"));
        n.leaf = fr.getLogical("FRHOJA");
        n.recno = fr.recNo();
        const int level = loadLevel(n.position);
        // Level-1 rows get parent -1, the top level. A deeper row whose parent has not been seen
        // also gets -1 and lands at the top.
        n.parent = level > 1 ? last[level - 1] : -1;
        last[level] = static_cast<int>(nodes.size());
        // Clears the deeper slots so that a later deeper row cannot attach to a stale parent from
        // the branch before this one.
        for (int deeper = level + 1; deeper <= kTreeLevels; ++deeper) last[deeper] = -1;
        nodes.push_back(std::move(n));
    }
    return nodes;
}

bool goToNode(dbf::WorkArea& fr, const std::string& key) {
    // Leaves the table in order 1. On success the record pointer stands on the node.
    fr.setOrder(1u);
    return fr.seek(key);
}

bool hasChildren(dbf::WorkArea& fr, const TreePosition& position) {
    const int depth = depthOf(position);
    // The root (depth 0) is never checked, and a fifth-level node cannot have children.
    if (depth == 0 || depth >= kTreeLevels) return false;
    KeepPlace keep(fr);
    fr.setOrder(0u);
    // Scans the whole table in order 0. A child is any row that shares the first depth numbers and
    // has a nonzero number in the next slot.
    for (fr.goTop(); !fr.eof(); fr.skip()) {
        const TreePosition p = positionOf(fr);
        if (samePrefix(p, position, depth) && p[depth] != 0) return true;
    }
    return false;
}

// Takes the highest number already used in slot depth under the parent's prefix and adds one. For
// example, if parent (3,0,0,0,0) has rows (3,1,..) and (3,4,..), the result is (3,5,0,0,0). Gaps
// left by deletions are not reused.
std::optional<TreePosition> newChildPosition(dbf::WorkArea& fr, const TreePosition& parent) {
    const int depth = depthOf(parent);
    // A fifth-level parent cannot have children, so nullopt is returned.
    if (depth >= kTreeLevels) return std::nullopt;
    int highest = 0;
    {
        KeepPlace keep(fr);
        fr.setOrder(0u);
        for (fr.goTop(); !fr.eof(); fr.skip()) {
            const TreePosition p = positionOf(fr);
            if (samePrefix(p, parent, depth)) highest = std::max(highest, p[depth]);
        }
    }
    // Slot values are two digits wide in positionKey, so the hundredth child is refused.
    if (highest >= 99) return std::nullopt;
    TreePosition child = parent;
    child[depth] = highest + 1;
    return child;
}

std::string addTreeNode(dbf::WorkArea& fr, const TreePosition& parent, const TreePosition& child,
                        const std::string& name, bool leaf) {
    // When a leaf is added, the parent row is sought first and its FRHOJA flag cleared, before the
    // new record is appended.
    if (leaf && goToNode(fr, positionKey(parent))) fr.put("FRHOJA", false);
    fr.appendBlank();
    for (int i = 0; i < kTreeLevels; ++i) fr.put(kLevelFields[i], static_cast<double>(child[i]));
    fr.put("FRTIPO", padded(name, kTreeNameWidth));
    fr.put("FRHOJA", leaf);
    fr.put("FRRECETAS", 0.0);
    fr.commit();
    // Returns the new node's key for the tree item FREDITA creates.
    return positionKey(child);
}

void treeRenameCascade(Cascade& cascade, uint32_t recno, const std::string& oldName,
                       const std::string& newName) {
    // Recipes are rewritten only when the trimmed names differ. The FR rename is queued either
    // way, and nothing is written until the caller applies the cascade.
    if (rtrim(oldName) != rtrim(newName)) {
        cascade.rewrite("RE", [=](dbf::WorkArea& re) {
            return sameName(re.getString("REFRTIPO"), oldName) ? FieldValues{{"REFRTIPO", newName}}
                                                               : FieldValues{};
        });
    }
    cascade.put("FR", recno, {{"FRTIPO", newName}});
}

void treeDeleteCascade(Cascade& cascade, uint32_t recno, const std::string& name) {
    // Recipes filed under the deleted name get REFRTIPO blanked to spaces of the name width. The
    // FR record is then removed and the table packed.
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        return sameName(re.getString("REFRTIPO"), name)
                   ? FieldValues{{"REFRTIPO", std::string(kTreeNameWidth, ' ')}}
                   : FieldValues{};
    });
    cascade.remove("FR", recno);
    cascade.pack("FR");
}

QString treeItemKey(const QStandardItem* item) {
    // A null item gives an empty key, which FRSEARCHITEM and goToNode never match to a node.
    return item ? item->data(kKeyRole).toString() : QString();
}

// --- the tree's items --------------------------------------------------------------------------------

namespace {

QStandardItemModel* treeModel(QTreeView* tree) {
    // Null when the tree has no model or its model is not a QStandardItemModel.
    return tree ? qobject_cast<QStandardItemModel*>(tree->model()) : nullptr;
}

QStandardItem* selectedItem(QTreeView* tree) {
    QStandardItemModel* model = treeModel(tree);
    if (!model || !tree->currentIndex().isValid()) return nullptr;
    return model->itemFromIndex(tree->currentIndex());
}

QIcon treeIcon(bool leaf) {
    const QImage img = ui::resourceImage(leaf ? QStringLiteral("16_HOJA") : QStringLiteral("16_RAMA"));
    // A missing resource gives an empty icon rather than a broken one.
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

QStandardItem* treeItem(const QString& name, const QString& key, bool leaf, bool images) {
    auto* item = new QStandardItem(name);
    item->setData(key, kKeyRole);
    // Items are never edited in place; renames go through FREDITA.
    item->setEditable(false);
    if (images) item->setIcon(treeIcon(leaf));
    return item;
}

// The tree's model, made once: choosing an item moves the table to its row (and refreshes the counter
// panel, when one is given).
QStandardItemModel* prepareTree(QTreeView* tree, QWidget* counter) {
    // An existing model is returned at once, so later calls do not connect the selection handler a
    // second time.
    if (QStandardItemModel* model = treeModel(tree)) return model;
    auto* model = new QStandardItemModel(tree);
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Guarded pointer, so the refresh is skipped once the panel has been destroyed.
    QPointer<QWidget> panel = counter;
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, tree,
                     [model, panel](const QModelIndex& now) {
                         // FR is looked up on each change, because the table may have been closed
                         // since the tree was built.
                         dbf::WorkArea* fr = workspace().find("FR");
                         if (!fr || !now.isValid()) return;
                         try {
                             // Keeps the table's record pointer on whichever node is current; the
                             // edit, delete and listing functions rely on this.
                             goToNode(*fr, treeItemKey(model->itemFromIndex(now)).toStdString());
                             if (panel) REFRESHCONT(panel, *fr);
                         } catch (const dbf::Error& e) {
                             tell(e);
                         }
                     });
    return model;
}

void selectItem(QTreeView* tree, QStandardItem* item) {
    QStandardItemModel* model = treeModel(tree);
    if (!model || !item) return;
    const QModelIndex index = model->indexFromItem(item);
    tree->setCurrentIndex(index);
    tree->scrollTo(index);
}

void focusTree(QTreeView* tree) {
    if (tree) tree->setFocus();
}

}  // namespace

// --- the screen --------------------------------------------------------------------------------------

FrenchScreen::FrenchScreen(TFsdi* wnd) : QObject(wnd), wnd_(wnd) {
    setObjectName(QStringLiteral("FrenchScreen"));
}

FrenchScreen* FrenchScreen::current() {
    // The screen is found as a direct child of the application's oDlg, or null when there is none.
    TApplication* app = OAPP();
    if (!app || !app->oDlg) return nullptr;
    return app->oDlg->findChild<FrenchScreen*>(QString(), Qt::FindDirectChildrenOnly);
}

FrenchScreen* FrenchScreen::open() {
    if (!oneChildRule()) return nullptr;  // the open screen writes its keys first
    const ScreenKeys keys = readScreenKeys(QStringLiteral("Fr"));
    if (!openAllTables()) return nullptr;
    try {
        dbf::WorkArea& fr = workspace().select("FR");
        // A saved order of 0 or below becomes 1, and anything above 2 becomes 2.
        fr.setOrder(std::clamp<unsigned>(static_cast<unsigned>(std::max(keys.order, 1)), 1u, 2u));
        fr.goTop();
    } catch (const dbf::Error& e) {
        tell(e);
        closeAllTables();
        return nullptr;
    }
    auto* wnd = new TFsdi();
    wnd->setWindowTitle(frenchScreen().windowTitle);
    auto* screen = new FrenchScreen(wnd);
    try {
        // A saved split outside 20..600 falls back to 102.
        screen->build(keys.split >= 20 && keys.split <= 600 ? keys.split : 102);
    } catch (const dbf::Error& e) {
        tell(e);
        // Close actions are cleared before End so no screen handlers run on a half-built window;
        // the tables are closed here instead, and errors during that close are ignored.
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

void FrenchScreen::build(int split) {
    tree_ = new QTreeView(wnd_);
    tree_->setObjectName(QStringLiteral("oTree"));
    // The tree fills the grid to the right of the split.
    tree_->setGeometry(QRect(QPoint(px(split) + 2, 0), QPoint(wnd_->nGridRight - 1, wnd_->nGridBottom - 1)));
    QPalette pal = tree_->palette();
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    tree_->setPalette(pal);
    if (TApplication* app = OAPP()) app->oTree = tree_;

    counter_ = newCounterPanel(wnd_, split, px(18), QStringLiteral("BB_MATER2"));
    actions_ = newActionPanel(wnd_, split, 24, 125, QString::fromUtf8("Clasificación francesa"));
    // Copies of the members are taken so the action lambdas capture plain pointers, not this.
    QTreeView* tree = tree_;
    TVMenu* counter = counter_;
    TFsdi* wnd = wnd_;
    // Entries with an empty caption become separators in the action panel.
    items_ = {
        {QStringLiteral("Nueva rama"), QStringLiteral("16_RAMA"), [=] { FREDITA(tree, 1, counter, wnd); }},
        {QStringLiteral("Nueva hoja"), QStringLiteral("16_HOJA"), [=] { FREDITA(tree, 2, counter, wnd); }},
        {QStringLiteral("Modificar"), QStringLiteral("16_MODIF"), [=] { FREDITA(tree, 3, counter, wnd); }},
        {QStringLiteral("Borrar"), QStringLiteral("16_BORRAR"), [=] { FRBORRA(tree, counter); }},
        {QStringLiteral("Buscar"), QStringLiteral("16_BUSCA"), [=] { FRBUSCA(tree, wnd); }},
        {QStringLiteral("Imprimir"), QStringLiteral("16_IMPRIMIR"), [=] { FRIMPRIME(wnd, tree); }},
        {},
        {QStringLiteral("Ver recetas"), QStringLiteral("16_RECETAS"), [=] { FREJEMPLARES(tree, wnd); }},
        {},
        {QStringLiteral("Salir"), QStringLiteral("16_SALIR"), [=] { wnd->End(); }}};
    for (const Action& item : items_) {
        if (item.caption.isEmpty()) {
            actions_->AddSeparator(10, QStringLiteral("INSET"));
        } else {
            const QString caption = item.caption;
            // Each menu item calls runAction by caption, so if two captions were the same, the
            // first entry's action would run.
            actions_->AddItem(item.caption, item.bitmap, [this, caption](TVMenu*) { runAction(caption); });
        }
    }

    const ChildLayout strip = childLayout(0, 100, 0, 0);
    TTabs::Options tabLook;
    tabLook.nOption = 1;
    tabLook.lPixel = true;
    QWidget* main = OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr;
    // The tab strip is 80 pixels narrower than the main window (or this window), and never
    // narrower than 100.
    tabLook.nWidth = std::max(100, (main ? main->width() : wnd_->width()) - 80);
    tabLook.nHeight = strip.height - strip.tabTop;
    tabs_ =
        TTabs::New(wnd_->nGridBottom, px(split) + 2, {QString::fromUtf8(" Clasificación ")}, wnd_, tabLook);
    tabs_->setObjectName(QStringLiteral("oTab"));
    if (TApplication* app = OAPP()) app->oTab = tabs_;

    split_ = wnd_->NewSplitter(px(split), counter_, actions_);

    // Prepared with the counter panel before FRTREELOAD. The load's own prepareTree call then
    // returns this model, so selections refresh the counter.
    prepareTree(tree_, counter_);
    FRTREELOAD(tree_, true);
    tree_->expandAll();
    // Making the first top-level item current fires the selection handler, which seeks the table
    // to it.
    if (QStandardItemModel* model = treeModel(tree_); model && model->rowCount() > 0)
        selectItem(tree_, model->item(0));
    if (dbf::WorkArea* fr = workspace().find("FR")) REFRESHCONT(counter_, *fr);

    // Each close handler checks the guarded pointer, so it does nothing if the screen is already
    // gone.
    QPointer<FrenchScreen> self(this);
    TFsdi::CloseActions close;
    close.writeKeys = [self] {
        if (!self) return;
        IniFile ini(OAPP() ? OAPP()->cInifile : QString());
        dbf::WorkArea* fr = workspace().find("FR");
        // The split is saved halved, and open reads it back as the split value for build. If
        // either write fails the user is told.
        const bool ok = ini.write(QStringLiteral("Browse"), QStringLiteral("FrOrder"),
                                  static_cast<int>(fr ? fr->order() : 1)) &&
                        ini.write(QStringLiteral("Browse"), QStringLiteral("FrSplit"),
                                  self->split_ ? self->split_->position() / 2 : 102);
        if (!ok) tellSettingsNotWritten(ini.path());
    };
    close.endPanels = [self] {
        if (self && self->actions_) self->actions_->End();
    };
    close.closeTables = [self] {
        // The model is detached before the tables close.
        if (self && self->tree_) self->tree_->setModel(nullptr);
        try {
            closeAllTables();
        } catch (const dbf::Error& e) {
            tell(e);
        }
    };
    wnd_->setCloseActions(std::move(close));
}

bool FrenchScreen::runAction(const QString& caption) {
    for (const Action& item : items_) {
        // Returns false when no caption matches or the matching entry has no action.
        if (item.caption == caption && item.run) {
            item.run();
            return true;
        }
    }
    return false;
}

}  // namespace catalogue

// --- the screen's functions -----------------------------------------------------------------------

using catalogue::frenchScreen;

void FRANCESA() {
    catalogue::FrenchScreen::open();
}

void FRTREELOAD(QTreeView* oTree, bool lImages) {
    using namespace catalogue;
    dbf::WorkArea* fr = treeArea();
    // treeArea has already shown a message when the table is missing.
    if (!oTree || !fr) return;
    QStandardItemModel* model = prepareTree(oTree, nullptr);
    std::vector<TreeNode> nodes;
    try {
        // The table is read before the model is cleared, so a read error leaves the old tree on
        // screen.
        nodes = readTree(*fr);
        fr->setOrder(1u);
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    model->clear();
    // items runs parallel to nodes. A parent index always points to an earlier node, so its item
    // already exists when the child is appended.
    std::vector<QStandardItem*> items;
    items.reserve(nodes.size());
    for (const TreeNode& n : nodes) {
        QStandardItem* item =
            treeItem(codec::fromAnsi(n.name), QString::fromStdString(n.key), n.leaf, lImages);
        QStandardItem* parent =
            n.parent >= 0 ? items[static_cast<size_t>(n.parent)] : model->invisibleRootItem();
        parent->appendRow(item);
        items.push_back(item);
    }
    oTree->setProperty(kImagesProperty, lImages);
}

// nMode 1 adds a branch under the selected node, 2 adds a leaf under it, and 3 renames it.
void FREDITA(QTreeView* oTree, int nMode, QWidget* oCont, QWidget* oParent) {
    using namespace catalogue;
    QStandardItem* item = selectedItem(oTree);
    QStandardItemModel* model = treeModel(oTree);
    dbf::WorkArea* fr = treeArea();
    if (!fr || !model || nMode < 1 || nMode > 3) return;
    // An empty tree (a fresh installation) grows from its first branch, a top-level node.
    const bool first = !item && model->rowCount() == 0;
    if (!item && (!first || nMode == 3)) return;  // no node, nothing to act on
    // A leaf cannot be the first node.
    if (first && nMode == 2) {
        MSGALERT(QString::fromUtf8("La clasificación está vacía: empiece por una rama con \"Nueva rama\"."));
        return;
    }
    EditGuard guard;
    TreePosition position{};
    std::string name;
    uint32_t recno = 0;
    std::optional<TreePosition> child;
    try {
        if (first) {
            // With the all-zero root position on an empty table the scan finds nothing, so the
            // first branch is (1,0,0,0,0).
            child = newChildPosition(*fr, position);
        } else {
            if (!goToNode(*fr, treeItemKey(item).toStdString())) return;
            position = positionOf(*fr);
            name = fr->getString("FRTIPO");
            recno = fr->recNo();
            if (nMode != 3) {
                child = newChildPosition(*fr, position);
                // Returns to the node's own record after the scan.
                fr->goTo(recno);
            }
        }
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    // A missing child position means either the parent is on the fifth level or it already has 99
    // children.
    if (nMode != 3 && !child) {
        MSGSTOP(depthOf(position) >= kTreeLevels
                    ? QString::fromUtf8("Una denominación del quinto nivel no puede tener otras debajo.")
                    : QString::fromUtf8("Esta denominación ya tiene 99 denominaciones debajo."));
        return;
    }

    // Indexed by nMode - 1; the range check above keeps it within the three titles.
    static const char* const titles[] = {"Añadir rama ", "Añadir hoja ", "Modificar denominación"};
    NameEditor dlg(QStringLiteral("PL_EDIT_ES"), "FRTIPO", kTreeNameWidth, QString::fromUtf8("Denominación:"),
                   {},
                   oParent ? oParent : (OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr));
    dlg.setWindowTitle(QString::fromUtf8(titles[nMode - 1]));
    Row start;
    // A rename starts from the node's current name; a new node starts blank.
    start.set("FRTIPO", nMode == 3 ? name : std::string(kTreeNameWidth, ' '));
    dlg.setRow(start);
    // A new node's name must be new; a renamed node may keep its own.
    dlg.setNameCheck([fr, recno, nMode](QLineEdit* field) {
        try {
            // The node's record is made current before the name check, so a rename is checked with
            // its own row in place. A failed move is ignored.
            if (recno) fr->goTo(recno);
        } catch (const dbf::Error&) {
        }
        QString value = field->text();
        return FRCLAVE(value, field, nMode == 3 ? kModify : kNew);
    });
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        Row edited = start;
        dlg.fillRow(edited);
        const std::string newName = trimmed(edited.bytes("FRTIPO"));
        try {
            if (nMode == 3) {
                Cascade cascade(workspace());
                treeRenameCascade(cascade, recno, name, newName);
                cascade.apply();
                // Only the text changes; the key stays because the position does not.
                item->setText(codec::fromAnsi(newName));
            } else {
                const bool leaf = nMode == 2;
                const std::string key = addTreeNode(*fr, position, *child, newName, leaf);
                const bool images = oTree->property(kImagesProperty).toBool();
                QStandardItem* added =
                    treeItem(codec::fromAnsi(newName), QString::fromStdString(key), leaf, images);
                (first ? model->invisibleRootItem() : item)->appendRow(added);
                if (first) item = added;  // the tree stands on its first node
                // When a leaf is added, the parent's item takes the branch icon and is expanded.
                // Here item is the parent, because a leaf is never the first node.
                if (leaf) {
                    if (images) item->setIcon(treeIcon(false));
                    oTree->expand(item->index());
                }
            }
            if (first) selectItem(oTree, item);
            // Adding moved the record pointer to the new row, so the table is sought back to the
            // current item.
            goToNode(*fr, treeItemKey(item).toStdString());
            reloadCompletion(frenchScreen());
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    try {
        // Runs after the dialog whether or not it was accepted, so the counter always shows the
        // current row.
        workspace().select("FR");
        if (oCont) REFRESHCONT(oCont, *fr);
    } catch (const dbf::Error&) {
    }
    focusTree(oTree);
}

void FRBORRA(QTreeView* oTree, QWidget* oCont) {
    using namespace catalogue;
    QStandardItem* item = selectedItem(oTree);
    dbf::WorkArea* fr = treeArea();
    if (!item || !fr) return;
    EditGuard guard;
    std::string name;
    uint32_t recno = 0;
    bool children = false;
    try {
        if (!goToNode(*fr, treeItemKey(item).toStdString())) return;
        name = fr->getString("FRTIPO");
        recno = fr->recNo();
        // A node counts as having children if it has child items or child rows; either one blocks
        // the delete.
        children = item->hasChildren() || hasChildren(*fr, positionOf(*fr));
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    if (children) {
        MSGSTOP(QStringLiteral("No se puede borrar una rama.\r\nDebe borrar primero sus hojas."));
        return;
    }
    if (!confirmDataLoss(QString::fromUtf8("¿ Está seguro de querer borrar esta denominación ?\r\n") +
                         codec::fromAnsi(rtrim(name))))
        return;
    try {
        Cascade cascade(workspace());
        treeDeleteCascade(cascade, recno, name);
        cascade.apply();
        // A top-level item's parent is the model's invisible root.
        QStandardItem* parent = item->parent() ? item->parent() : treeModel(oTree)->invisibleRootItem();
        parent->removeRow(item->row());  // the tree then stands on a neighbour, and the table with it
        reloadCompletion(frenchScreen());
    } catch (const CascadeError& e) {
        MSGSTOP(e.text());
    } catch (const dbf::Error& e) {
        tell(e);
    }
    // Removing the row changes the current item, so the table is sought to whatever item is now
    // current.
    if (QStandardItem* now = selectedItem(oTree)) {
        try {
            goToNode(*fr, treeItemKey(now).toStdString());
        } catch (const dbf::Error&) {
        }
    }
    if (oCont) REFRESHCONT(oCont, *fr);
}

// Depth-first search from oItem, or from the root when oItem is null. It returns the first item
// whose key equals cKey, or null.
QStandardItem* FRSEARCHITEM(QTreeView* oTree, QStandardItem* oItem, const QString& cKey) {
    using namespace catalogue;
    if (!oItem) {
        QStandardItemModel* model = treeModel(oTree);
        if (!model) return nullptr;
        oItem = model->invisibleRootItem();
    }
    for (int i = 0; i < oItem->rowCount(); ++i) {
        QStandardItem* child = oItem->child(i);
        if (treeItemKey(child) == cKey) return child;
        if (QStandardItem* found = FRSEARCHITEM(oTree, child, cKey)) return found;
    }
    return nullptr;
}

void FRBUSCA(QTreeView* oTree, QWidget* oParent) {
    using namespace catalogue;
    dbf::WorkArea* fr = treeArea();
    if (!fr) return;
    EditGuard guard;
    // at(1) throws when the definition has no prompt under key 1.
    const SearchPrompt& p = frenchScreen().search.prompts.at(1);
    SearchDialog dlg(frenchScreen().search.title, p.prompt, p.label, p.width, false, {},
                     oParent ? oParent : (OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr));
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        try {
            // Order 2 is the name order. The key is taken before switching back to order 1, the
            // order the tree's keys are sought in.
            fr->setOrder(2u);
            const bool found = seekBeginning(*fr, dlg.searchText());
            const std::string key = found ? positionKey(positionOf(*fr)) : std::string();
            fr->setOrder(1u);
            if (!found) {
                MSGALERT(frenchScreen().search.notFound);
            } else if (QStandardItem* item = FRSEARCHITEM(oTree, nullptr, QString::fromStdString(key))) {
                // the first name in name order that begins with the text, as every search finds
                selectItem(oTree, item);
            }
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    focusTree(oTree);
}

void FREJEMPLARES(QTreeView* oTree, QWidget* oParent) {
    using namespace catalogue;
    QStandardItem* item = selectedItem(oTree);
    dbf::WorkArea* fr = treeArea();
    if (!item || !fr) return;
    try {
        // The listing starts from the current FR row, so the table must first stand on the
        // selected node.
        if (!goToNode(*fr, treeItemKey(item).toStdString())) return;
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    // listUses pages the recipes through the definition's uses.prefix and inRange.
    listUses(frenchScreen(), nullptr, oParent);
    focusTree(oTree);
}

void FRIMPRIME(QWidget* oParent, QTreeView* oTree) {
    catalogue::printEntries(frenchScreen(), nullptr, oParent);
    catalogue::focusTree(oTree);
}

namespace {

// UT_AJENA2_ES: tree 110, buttons 410 "&Nueva rama", 411 "&Nueva hoja", 412 "&Modificar", 413 "&Borrar",
// 414 "Bus&car", 1 "&Aceptar", 2 "&Cancelar". It stands at `place` whenever shown.
class TreePicker : public QDialog {
  public:
    TreePicker(const QPoint& place, QWidget* parent) : QDialog(parent), place_(place) {
        setObjectName(QStringLiteral("UT_AJENA2_ES"));
        if (TApplication* app = OAPP()) setFont(app->oFont);
        setWindowTitle(QString::fromUtf8("Selección de Clasificación Francesa"));
        resize(542, 300);
        auto* layout = new QHBoxLayout(this);
        tree = new QTreeView(this);
        tree->setObjectName(QStringLiteral("110"));
        QPalette pal = tree->palette();
        pal.setColor(QPalette::Text, Qt::black);
        pal.setColor(QPalette::Base, Qt::white);
        tree->setPalette(pal);
        layout->addWidget(tree, 1);
        auto* buttons = new QVBoxLayout;
        const std::pair<int, const char*> names[] = {
            {410, "&Nueva rama"}, {411, "&Nueva hoja"}, {412, "&Modificar"}, {413, "&Borrar"},
            {414, "Bus&car"},     {1, "&Aceptar"},      {2, "&Cancelar"}};
        for (const auto& [n, text] : names) {
            auto* b = new QPushButton(QString::fromUtf8(text), this);
            // Each button's object name is its number, and button(n) finds it by that name.
            b->setObjectName(QString::number(n));
            // No button takes Enter by default.
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        layout->addLayout(buttons);
        connect(button(1), &QPushButton::clicked, this, &QDialog::accept);
        connect(button(2), &QPushButton::clicked, this, &QDialog::reject);
    }
    // Null when no button has that number.
    QPushButton* button(int n) const { return findChild<QPushButton*>(QString::number(n)); }
    QTreeView* tree;

  protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // A null place means the dialog keeps the position it was given.
        if (!place_.isNull()) move(place_);
        tree->setFocus();
    }

  private:
    QPoint place_;
};

// Selects the node named `name` (the node of `key` when no node has that name), with its branches
// expanded down to it, so that the picker opens on the value the calling field holds.
void openOnNode(QTreeView* tree, dbf::WorkArea& fr, const QString& name, const QString& key) {
    using namespace catalogue;
    std::string nodeKey = key.toStdString();
    // An empty name skips the name lookup and goes straight to key.
    const std::string wanted = trimmed(codec::toAnsi(name));
    if (!wanted.empty()) {
        fr.setOrder(2u);
        // The name is sought in order 2 upper-cased. The seek may land on a near match, so the
        // found name must also match under sameName before its key is used.
        if (fr.seek(dbf::upper1252(wanted)) && sameName(trimmed(fr.getString("FRTIPO")), wanted))
            nodeKey = positionKey(positionOf(fr));
        fr.setOrder(1u);
    }
    QStandardItem* item = FRSEARCHITEM(tree, nullptr, QString::fromStdString(nodeKey));
    if (!item) return;
    // Every ancestor is expanded so the selected node is visible.
    for (QStandardItem* up = item->parent(); up; up = up->parent()) tree->expand(up->index());
    selectItem(tree, item);
}

}  // namespace

// On Accept, cTipo receives the chosen node's name and cCargo its key, and oGet, when given, shows
// the name. The table's place and the current area are kept while the picker runs.
void FRSELECCION(QLineEdit* oGet, QString& cCargo, QString& cTipo, QWidget* oParent) {
    using namespace catalogue;
    dbf::Workspace& ws = workspace();
    KeepCurrent current(ws);
    dbf::WorkArea* fr = treeArea();
    if (!fr) return;
    KeepPlace keep(*fr);
    TreePicker dlg(oGet ? ADJUSTWND(oGet, 542, 300) : QPoint(),
                   oParent ? oParent : (oGet ? oGet->window() : nullptr));
    QTreeView* tree = dlg.tree;
    prepareTree(tree, nullptr);
    // The picker's tree is loaded without icons, so nodes added from the picker get none either.
    FRTREELOAD(tree, false);
    try {
        // Opens on the field's text when a field is given, otherwise on cTipo, falling back to the
        // cCargo key.
        openOnNode(tree, *fr, oGet ? oGet->text() : cTipo, cCargo);
    } catch (const dbf::Error& e) {
        tell(e);
    }
    QObject::connect(dlg.button(410), &QPushButton::clicked, &dlg,
                     [tree, &dlg] { FREDITA(tree, 1, nullptr, &dlg); });
    QObject::connect(dlg.button(411), &QPushButton::clicked, &dlg,
                     [tree, &dlg] { FREDITA(tree, 2, nullptr, &dlg); });
    // The calling field follows a node renamed or deleted here: the table changes at once.
    auto names = [oGet](const QString& name) {
        // True only when the calling field currently shows the given name, compared under
        // sameName.
        return oGet && sameName(trimmed(codec::toAnsi(oGet->text())), codec::toAnsi(name));
    };
    QObject::connect(dlg.button(412), &QPushButton::clicked, &dlg, [tree, &dlg, names, oGet, &cTipo] {
        QStandardItem* item = selectedItem(tree);
        // The name before the edit decides whether the field followed the renamed node; if it did,
        // the field takes the new name.
        const QString before = item ? item->text() : QString();
        FREDITA(tree, 3, nullptr, &dlg);
        item = selectedItem(tree);
        if (item && item->text() != before && names(before)) {
            cTipo = item->text();
            oGet->setText(cTipo);
        }
    });
    QObject::connect(dlg.button(413), &QPushButton::clicked, &dlg, [tree, names, oGet, &cTipo, &cCargo] {
        QStandardItem* item = selectedItem(tree);
        if (!item) return;
        const QString name = item->text();
        const QString key = treeItemKey(item);
        FRBORRA(tree, nullptr);  // the item goes with its node
        // The field is cleared only if the item really left the tree (FRBORRA can refuse) and the
        // field showed that name.
        if (!FRSEARCHITEM(tree, nullptr, key) && names(name)) {
            oGet->clear();
            cTipo.clear();
            cCargo.clear();
        }
    });
    QObject::connect(dlg.button(414), &QPushButton::clicked, &dlg, [tree, &dlg] { FRBUSCA(tree, &dlg); });
    if (dlg.exec() == QDialog::Accepted) {
        if (QStandardItem* item = selectedItem(tree)) {
            cTipo = item->text();
            cCargo = treeItemKey(item);
            if (oGet) oGet->setText(cTipo);
        }
    }
    tree->setModel(nullptr);
}

bool FRCLAVE(QString& cTipo, QLineEdit* oGet, int nMode) {
    // nMode is kNew or kModify, passed on to the shared check with this screen's definition.
    return catalogue::checkEntryValue(frenchScreen(), cTipo, oGet, nMode);
}
