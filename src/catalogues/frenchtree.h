#pragma once
// The classification tree ("Clasificación francesa"): dish denominations in up to five levels. A node's
// place is its five numbers FRN1..FRN5 (its ancestors' numbers, its own number among its siblings, then
// zeros); written two characters each, right-justified, they make its position key, which orders
// parents before children and siblings by number. A recipe names its node by text (REFRTIPO) and keeps
// the node's position key (REFRCARGO). The screen shows the tree in a tree view instead of a grid.

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogues/tablescreen.h"

class QLineEdit;
class QStandardItem;
class QTreeView;
class TSplitter;
class TTabs;
class TVMenu;

namespace catalogue {

// What the tree shares with the other screens: key check, list of uses, print, search texts.
const ScreenDef& frenchScreen();

// --- rules -----------------------------------------------------------------------------------------

inline constexpr int kTreeLevels = 5;
inline constexpr int kTreeNameWidth = 30;
using TreePosition = std::array<int, kTreeLevels>;

// " 1 3 0 0 0": each number two characters wide, right-justified.
std::string positionKey(const TreePosition& position);
// The number of leading non-zero numbers.
int depthOf(const TreePosition& position);
// The numbers of the row the area stands on.
TreePosition positionOf(dbf::WorkArea& fr);

struct TreeNode {
    TreePosition position{};
    std::string key;
    std::string name;  // without trailing blanks
    bool leaf = false;
    uint32_t recno = 0;
    int parent = -1;  // index of the parent node in the list; -1 for a top-level node
};
// Every row in tree order (order 1). A row hangs under the last row read one level above it; one that
// finds none stands at the top. The area is left as it was.
std::vector<TreeNode> readTree(dbf::WorkArea& fr);

// Moves the area to the row of this position key (order 1 is set). False when there is none.
bool goToNode(dbf::WorkArea& fr, const std::string& key);
// Whether any row lies under this position.
bool hasChildren(dbf::WorkArea& fr, const TreePosition& position);
// The place of a new child of `parent` (all zeros: a new top-level node): one number past its highest
// child. None under a node of the fifth level or one whose children have reached 99.
std::optional<TreePosition> newChildPosition(dbf::WorkArea& fr, const TreePosition& parent);
// Appends the child (committed) and returns its position key; a new leaf clears its parent's leaf flag.
std::string addTreeNode(dbf::WorkArea& fr, const TreePosition& parent, const TreePosition& child,
                        const std::string& name, bool leaf);
// A rename of the node at `recno`: the recipes naming it (whole, upper-cased) and the row itself.
void treeRenameCascade(Cascade& cascade, uint32_t recno, const std::string& oldName,
                       const std::string& newName);
// A deletion of the node at `recno`: its recipes lose the name (they keep the position key), the row
// goes and the table is packed.
void treeDeleteCascade(Cascade& cascade, uint32_t recno, const std::string& name);

// --- the screen --------------------------------------------------------------------------------------

class FrenchScreen : public QObject {
    Q_OBJECT
  public:
    // The entry command; nullptr when it did not open.
    static FrenchScreen* open();
    static FrenchScreen* current();

    TFsdi* window() const { return wnd_; }
    QTreeView* tree() const { return tree_; }
    TVMenu* counter() const { return counter_; }
    TVMenu* actions() const { return actions_; }
    TTabs* tabs() const { return tabs_; }
    TSplitter* splitter() const { return split_; }
    bool runAction(const QString& caption);

  private:
    explicit FrenchScreen(TFsdi* wnd);
    void build(int split);

    TFsdi* wnd_;
    QTreeView* tree_ = nullptr;
    TVMenu* counter_ = nullptr;
    TVMenu* actions_ = nullptr;
    TTabs* tabs_ = nullptr;
    TSplitter* split_ = nullptr;
    struct Action {
        QString caption;  // empty: a separator
        QString bitmap;
        std::function<void()> run;
    };
    QVector<Action> items_;
};

// The position key an item holds.
QString treeItemKey(const QStandardItem* item);

}  // namespace catalogue

void FRANCESA();
// Fills the tree from the table: one item per row, its text the name and its key the row's position
// key; with images, the branch or leaf bitmap. Nothing is expanded.
void FRTREELOAD(QTreeView* oTree, bool lImages = true);
// On the selected node: mode 1 adds a branch under it, 2 a leaf, 3 renames it.
void FREDITA(QTreeView* oTree, int nMode, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
void FRBORRA(QTreeView* oTree, QWidget* oCont = nullptr);
void FRBUSCA(QTreeView* oTree, QWidget* oParent = nullptr);
// The item holding this position key under `oItem` (the whole tree when none), depth first.
QStandardItem* FRSEARCHITEM(QTreeView* oTree, QStandardItem* oItem, const QString& cKey);
void FREJEMPLARES(QTreeView* oTree, QWidget* oParent = nullptr);
void FRIMPRIME(QWidget* oParent, QTreeView* oTree);
// The tree picker under oGet: on a choice sets cTipo (also shown in oGet) and cCargo, the node's
// position key.
void FRSELECCION(QLineEdit* oGet, QString& cCargo, QString& cTipo, QWidget* oParent = nullptr);
// The node-name key check (modes 1-3 for the tree's editor, 4 for a lookup: an unknown name is refused
// and no node is created). cTipo follows the field.
bool FRCLAVE(QString& cTipo, QLineEdit* oGet, int nMode);
