#pragma once
// The recipe screen: the child window over RECETAS (alias RE) with its grid of 36 columns, the counter
// panel and four chained action panels (recipes; import and export; selection; the recipe's photo),
// eleven sort tabs, the context menu, the keys, the search, the deletion and the photo view.
//
// Units, as every table screen has them: the split position of the settings file, the panels' places
// and heights are screen units of two pixels (ReSplit 102 puts the splitter at pixel 204); the photo
// control, the tab strip and the dialogs are in pixels. The tables come from the screens' common table
// access (catalogues/tables.h).
//
// The actions that belong to other parts of the recipes (editors, print, clipboard, exchange file, word
// processor, selection tools) run through the command table under their names; while one runs,
// pendingAction() tells it the grid, mode, counter panel and parent it was called with.

#include <QPointer>
#include <QString>
#include <functional>

#include "catalogues/rules.h"
#include "shell/fsdi.h"

class QMenu;
class QTableView;
class TableModel;
class TTabs;
class TVMenu;
class TZoomImage;

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace recipes {

// A call of an action through the command table.
struct ActionCall {
    QString name;  // "REEDITA", "REEDITAEXPRES", "REIMPRIME", "RECOPIAR", ...
    QTableView* grid = nullptr;
    int mode = 0;  // editors: 1 new, 2 modify, 3 duplicate
    QWidget* counter = nullptr;
    QWidget* parent = nullptr;
};
// The call being run; nullptr outside one.
const ActionCall* pendingAction();
void runAction(const ActionCall& call);

// The keys of section Browse the entry reads: ReState, ReOrder, ReRecno, ReSplit and ReBar1..4 ("1"
// open). Out-of-range values read as their defaults.
struct RecipeKeys {
    ScreenKeys screen;
    bool bars[4] = {true, true, true, true};
};
RecipeKeys readRecipeKeys();

// The screen while its window is open.
class RecipeScreen : public QObject {
    Q_OBJECT
  public:
    // The entry's work after the one-child-window rule: opens the tables and builds the window.
    // nullptr when the tables did not open.
    static RecipeScreen* open(const RecipeKeys& keys);
    static RecipeScreen* current();

    TFsdi* window() const { return wnd_; }
    QTableView* grid() const { return grid_; }
    TableModel* model() const { return model_; }
    TVMenu* counter() const { return counter_; }
    TVMenu* panel(int n) const { return panels_[n - 1]; }  // 1..4
    TTabs* tabs() const { return tabs_; }
    TSplitter* splitter() const { return split_; }
    TZoomImage* image() const;
    void setImage(TZoomImage* image);
    dbf::WorkArea& area() const;

    // Chooses tab n as a click on it does.
    void chooseTab(int n);
    // The keys the close writes: layout, order, record, split (screen units) and the panels' states.
    RecipeKeys keys() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit RecipeScreen(TFsdi* wnd);
    void build(const RecipeKeys& keys);
    void buildPanels(int split);
    void rowChanged();
    void firstShown();
    void writeKeys();
    void close();

    TFsdi* wnd_;
    QTableView* grid_ = nullptr;
    TableModel* model_ = nullptr;
    TVMenu* counter_ = nullptr;
    TVMenu* panels_[4] = {};
    TTabs* tabs_ = nullptr;
    TSplitter* split_ = nullptr;
    QPointer<TZoomImage> image_;
    bool shown_ = false;
    RecipeKeys keys_;
};

}  // namespace recipes

// The entry command (menu "&1 Recetas", first toolbar button).
void RECETAS();
// The grid's keys that are not for moving.
void RETECLA(const catalogue::KeyPress& key, QTableView* grid, QWidget* counter, QWidget* wnd);
// The search; first is the character typed on the grid, if any. Also the recipe picker's.
void REBUSCA(QTableView* grid, QChar first = {}, QWidget* counter = nullptr, QWidget* parent = nullptr);
// Deletion of the current recipe. Also the recipe picker's (no counter panel).
void REBORRA(QTableView* grid, QWidget* counter = nullptr);
// The grid's context menu (the caller shows it).
QMenu* REBRWMENU(QTableView* grid, QWidget* counter, QWidget* wnd);
// The photo control of the fourth panel; split in screen units.
void REBARIMAGE(TVMenu* panel, int split);
// Shows the current recipe's photo in the screen's control, or hides it.
void REFRESHREBARIMAGE();
// The photo view dialog.
void REZOOMIMAGEN(const QString& path, const QString& title, QWidget* parent = nullptr);
