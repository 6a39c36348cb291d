#pragma once
// The common table screen. A screen is a description (ScreenDef): its table, name and counter fields,
// grid columns, side panels, tabs, editor, texts and the cascades of its changes into other tables.
// From it one set of functions does everything the screens share: the entry (openScreen), the editor
// (editEntry), the deletion, the grid's keys, the merge, the picker and its keys, the search, the key
// check, the print action and the list of uses. Each screen's own functions (AUEDITA, AUBORRA, ...)
// are thin calls of these with its description.
//
// Units: positions and sizes in a description (panel heights, the split position of the INI file)
// are in screen units of two pixels, as the stored split positions are; the tab strip and the dialogs
// are in pixels.
//
// The edit counter: the editor, deletion, merge, search, print, list of uses and column dialog raise
// it while they run (EditGuard); the picker and the key check do not, so an editor opened from a key
// check inside another editor stands one above that editor.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogues/rules.h"
#include "shell/fsdi.h"
#include "shell/gridtable.h"

class QAbstractButton;
class QDialog;
class QLineEdit;
class QTableView;
class TAGet;
class TTabs;
class TVMenu;

namespace dbf {
class WorkArea;
class Workspace;
}  // namespace dbf

namespace catalogue {

class Cascade;
class EditorForm;
class TableScreen;

// Pixels of n screen units.
constexpr int px(int units) {
    return 2 * units;
}

// A grid column and its width in pixels.
struct GridColumn {
    TableColumn column;
    int width = 100;
};
GridColumn column(const QString& header, const QString& field, int width, const QString& picture = {});
// A code column: at least as wide as the widest code its field holds.
GridColumn codeColumn(const QString& header, const QString& field, int width);
// The columns' widths as the grid's default layout (grid::setDefaultColumnWidths).
void setGridWidths(QTableView* grid, const QVector<GridColumn>& columns);
// A usage counter shown right-justified in five characters.
GridColumn counterColumn(const QString& header, const std::string& field, int width);

// An item of the action panel: a command, or a separator when the caption is empty.
struct ActionItem {
    QString caption;
    QString bitmap;  // 16x16 resource
    std::function<void(TableScreen&)> action;
    QString separatorStyle = QStringLiteral("INSET");
};
ActionItem separator(const QString& style = QStringLiteral("INSET"));

// A tab and the order it selects (0: the tab has no action).
struct TabDef {
    QString prompt;
    unsigned order = 0;
};

// The search dialog of one order.
struct SearchPrompt {
    QString prompt;  // label 20
    QString label;   // label 21
    int width = 30;  // characters of the text
    bool date = false;
};

struct SearchDef {
    QString title;
    std::map<unsigned, SearchPrompt> prompts;  // by order; an order not listed uses the first
    QString notFound;
    // Searches in this order and goes back to the screen's order, on the row found (0: the screen's
    // current order).
    unsigned order = 0;
};

struct PickerDef {
    QString title;
    QString header;
    int width = 160;
    unsigned order = 1;
    bool seekValue = true;        // open on the value passed, else at the top
    unsigned seekOrder = 0;       // the order of the name the value is sought in (0: the picker's order)
    QVector<GridColumn> columns;  // empty: the name under `header`, `width` wide
};

struct MergeDef {
    QString title;
    QString explanation;
    QString oldLabel;
    QString newLabel;
    // The merge leaves the table in this order (0: as it was).
    unsigned orderAfter = 1;
    bool pack = true;  // the merged row is packed away at once (else it stays hidden until a pack)
};

// The list of the rows of another table that use an entry.
struct UsesDef {
    QString title;  // followed by the entry's name
    std::string alias = "RE";
    unsigned order = 1;
    // Where the rows of an entry begin in that order (a key prefix), and whether a row is still among
    // them; without a prefix the whole table is walked. The recipe catalogues list the recipes that name
    // the entry as its counter counts them and its rename reaches them: the whole name, letter case aside.
    std::function<std::string(const Row& entry)> prefix;
    std::function<bool(dbf::WorkArea&, const Row& entry)> inRange;
    std::function<bool(dbf::WorkArea&, const Row& entry)> filter;  // rows kept; empty: all
    QVector<GridColumn> columns;                                   // empty: the recipe columns
};

// What the print action hands the report dialog: the columns it can print and the report kinds.
struct ReportColumn {
    QString field;
    QString title;
    int width = 10;
    bool show = true;
    QString picture = QStringLiteral("NO");
    bool total = false;
};
struct ReportKind {
    int control = 300;  // radio item on the page INFORME1 + alias
    QString text;
    unsigned order = 0;  // 0: the screen's current order
    bool groupBy = false;
    std::function<bool(dbf::WorkArea&)> condition;  // rows printed; empty: all
};
struct ReportDef {
    QVector<ReportColumn> columns;
    QVector<ReportKind> kinds;
    QString totalText;  // before the number of rows printed
};

// The print request the command table's "IMPRIME" receives while a screen prints.
struct PrintRequest {
    QString alias;
    const ReportDef* report = nullptr;
    QTableView* grid = nullptr;
    QWidget* parent = nullptr;
    unsigned order = 0;  // the screen's current order
};
inline const QString kPrintCommand = QStringLiteral("IMPRIME");
// The request being printed; nullptr outside the print action.
const PrintRequest* pendingPrint();

// Fills the calling form's extra fields from the entry the area stands on (picker and key check).
using Fill = std::function<void(dbf::WorkArea&)>;

// What the calling form does when the picker's own buttons rename or delete an entry (names without
// the blanks around them). Left empty, the calling field follows: it takes the new name of the entry it
// named (and `fill` runs on the renamed entry) and is emptied when that entry is deleted.
struct PickerFollow {
    std::function<void(const QString& before, const QString& after)> renamed;
    std::function<void(const QString& name)> deleted;
};

struct ScreenDef {
    // table
    QString prefix;         // of the INI keys: "Au" gives AuState, AuOrder, AuRecno, AuSplit
    std::string alias;      // "AU"
    std::string nameField;  // "AUNOMBRE"
    int nameWidth = 50;     // characters
    // When the recipes hold a narrower copy of the name (the main ingredients: 20 of 30 characters): the
    // one function that makes it, and the entries whose copy is that of a name, in the name order (the
    // first is the one the recipes count). Lookups, counters, the calling field of a picker, renames,
    // deletions and the list of uses then go by the copy, and a new or renamed name whose copy is another
    // entry's is refused with `copyTakenText` ("%1" the copy, "%2" that entry's name). None: whole names.
    std::function<std::string(std::string_view name)> copy;
    std::function<std::vector<uint32_t>(dbf::WorkArea&, std::string_view name)> entriesOfCopy;
    QString copyTakenText;
    std::string counterField;
    unsigned keyOrder = 1;  // order of the upper-cased name; 0: the current order
    unsigned defaultOrder = 1;
    unsigned minOrder = 1;
    unsigned maxOrder = 0;  // the highest order the screen works in; 0: the table's last

    // screen
    QString windowTitle;
    QVector<GridColumn> columns;
    int rowHeight = 21;  // 0: the common grid look's
    QString counterBitmap;
    QString panelTitle;
    int panelHeight = 180;  // screen units
    QVector<ActionItem> actions;
    QVector<TabDef> tabs;
    bool tabGoesTop = false;  // choosing a tab goes to the top of its order (else the row stays)
    QString sheetName;        // spreadsheet file of "Enviar a Excel"

    // editor
    std::function<EditorForm*(QWidget* parent)> editor;
    QStringList editorTitles;                                      // add, modify, duplicate
    std::function<QString(int mode, dbf::WorkArea&)> editorTitle;  // when titles depend on the row or order
    std::vector<std::string> editFields;  // what the editor reads and writes (the counter is not among them)
    // Modes 1 and 3, before anything is added: why the table can take no more entries (empty: it can).
    std::function<QString(dbf::WorkArea&)> cannotAdd;
    // Modes 1 and 3, right after the blank row is added (the copy's values are written on OK).
    std::function<void(dbf::WorkArea&)> onNewRow;
    // Mode 2: what the change carries into other tables (before: the row as stored, after: as edited).
    std::function<void(Cascade&, const Row& before, const Row& after)> onModify;
    // When given, writes the entry itself in every mode instead of the above: `target` is the record to
    // write (the edited row, or the one appended), `stored` the row as the editor read it. Throws
    // CascadeError or dbf::Error; the appended row of a failed new entry is removed again.
    std::function<void(int mode, uint32_t target, const Row& stored, const Row& edited)> save;

    // deletion
    QString deleteQuestion;
    std::function<QString(const Row& entry)> deleteNote;  // a line added to the question (what goes with it)
    std::function<void(Cascade&, const Row& entry)> onDelete;

    // merge (none: the screen has no merge)
    std::optional<MergeDef> merge;
    std::function<void(Cascade&, const Row& old, const Row& chosen)> onMerge;

    PickerDef picker;
    SearchDef search;
    // Why a name cannot be given to an entry (empty: it can), beyond being taken; checked in modes 1-3.
    std::function<QString(const QString& name)> nameRule;
    QString existsText;                // key check: the name is taken
    QString createQuestion;            // key check, mode 4: the name is unknown
    QString unknownText;               // key check, mode 4, without createQuestion: refused with this
    bool lookupTakesSavedName = true;  // mode 4: the field gets the name the editor saved (else as typed)
    UsesDef uses;
    ReportDef report;
    bool TAGet::*reload = nullptr;  // the autocompletion holder's flag of this catalogue
};

// --- the screen -----------------------------------------------------------------------------------

class TableScreen : public QObject {
    Q_OBJECT
  public:
    // The entry command: reads the screen's keys, applies the one-child-window rule, opens the
    // tables and builds the child window from the description. nullptr when it did not open.
    static TableScreen* open(const ScreenDef& def);
    // The screen shown in the child window, if any.
    static TableScreen* current();

    const ScreenDef& def() const { return def_; }
    TFsdi* window() const { return wnd_; }
    QTableView* grid() const { return grid_; }
    TableModel* model() const { return model_; }
    TVMenu* counter() const { return counter_; }
    TVMenu* actions() const { return actions_; }
    TTabs* tabs() const { return tabs_; }
    TSplitter* splitter() const { return split_; }
    dbf::WorkArea& area() const;

    // The keys as the close writes them: layout, order, record, split (in screen units).
    ScreenKeys keys() const;
    // Runs the action panel's item with this caption (tests, shortcuts).
    bool runAction(const QString& caption);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TableScreen(const ScreenDef& def, TFsdi* wnd);
    void build(const ScreenKeys& keys);
    void chooseTab(int n);
    void rowChanged();
    void close();

    const ScreenDef& def_;
    TFsdi* wnd_;
    QTableView* grid_ = nullptr;
    TableModel* model_ = nullptr;
    TVMenu* counter_ = nullptr;
    TVMenu* actions_ = nullptr;
    TTabs* tabs_ = nullptr;
    TSplitter* split_ = nullptr;
};

// --- the operations of every screen ----------------------------------------------------------------

// Editor: modes 1 new, 2 modify, 3 duplicate. grid and counter may be none; name, when given, is the
// name to start with and receives the saved name. Nothing (nullopt) when there is no row to modify or
// duplicate; else whether the entry was saved.
std::optional<bool> editEntry(const ScreenDef& def, QTableView* grid, int mode, QWidget* counter = nullptr,
                              QWidget* parent = nullptr, QString* name = nullptr);
// Deletion of the current entry after the question, with its cascade.
void deleteEntry(const ScreenDef& def, QTableView* grid, QWidget* counter = nullptr);
// The screen grid's keys that are not for moving.
void screenKey(const ScreenDef& def, const KeyPress& key, QTableView* grid, QWidget* counter, QWidget* wnd);
// Merge of the current entry into another.
void mergeEntry(const ScreenDef& def, QTableView* grid, QWidget* counter, QWidget* wnd);
// Picker under `field` (or under `anchor` when there is no field), opened on `value` as the name order
// keys it: on a choice writes the name into the field and calls fill. order: the picker's order when
// not the description's. A rename or deletion made with the picker's buttons is told to `follow`.
void pickEntry(const ScreenDef& def, const QString& value, QLineEdit* field, const Fill& fill = {},
               QWidget* parent = nullptr, unsigned order = 0, QWidget* anchor = nullptr,
               const PickerFollow& follow = {});
// The picker grid's keys.
void pickerKey(const ScreenDef& def, const KeyPress& key, QTableView* grid, QDialog* dlg,
               QAbstractButton* ok);
// Search in the current order, starting with `first` when a key started it.
void searchEntry(const ScreenDef& def, QTableView* grid, QChar first = {}, QWidget* counter = nullptr,
                 QWidget* parent = nullptr);
// Key check of `value` typed in `field` (modes 1-3: the editor's name; 4: a lookup from another form).
// A refused field is blanked and the caller keeps the focus in it. In mode 4 an accepted name calls
// fill with the area on its entry (found, or just created).
bool checkEntry(const ScreenDef& def, const QString& value, QLineEdit* field, int mode,
                const Fill& fill = {});
// The same for a caller's variable: it is blanked when the check refuses and takes the saved name when
// the check created the entry (as the field does). Without a field the check works on a copy.
bool checkEntryValue(const ScreenDef& def, QString& value, QLineEdit* field, int mode, const Fill& fill = {});
// Whether `value` names an entry, as the key check of a lookup finds it (in `order` when given, else the
// description's), without asking or saying anything. An empty value names none.
bool namesEntry(const ScreenDef& def, const QString& value, unsigned order = 0);
// One use more on the counter of the entry `value` names (found as namesEntry finds it), committed; nothing
// when no entry has that name or the catalogue keeps no counter.
void countUse(const ScreenDef& def, const QString& value, unsigned order = 0);
// Print action: hands the report definition to the command "IMPRIME".
void printEntries(const ScreenDef& def, QTableView* grid, QWidget* wnd);
// List of the rows of another table that use the current entry.
void listUses(const ScreenDef& def, QTableView* grid, QWidget* wnd);

// Side-panel actions every screen may list.
void exportSheet(const ScreenDef& def, QTableView* grid);       // "Enviar a Excel"
void configureGrid(const ScreenDef& def, QTableView* grid);     // "Configurar rejilla"
void openWeb(const ScreenDef& def, const std::string& field);   // "Visitar sitio web"
void openMail(const ScreenDef& def, const std::string& field);  // "Enviar e-mail"

// The common items of an action panel, in the order the screens list them.
ActionItem newItem();
ActionItem modifyItem();
ActionItem duplicateItem();
ActionItem deleteItem();
ActionItem mergeItem(const QString& caption);
ActionItem searchItem();
ActionItem printItem();
ActionItem usesItem(const QString& caption = QStringLiteral("Ver recetas"));
ActionItem webItem(const std::string& field);
ActionItem mailItem(const std::string& field);
ActionItem sheetItem(const QString& caption = QStringLiteral("Enviar a Excel"));
ActionItem gridItem();
ActionItem exitItem();

// The recipe columns of a list of uses: "Receta", "Código", "Autor", "Epoca", "Dificultad", "Calorias",
// "Incorp.".
QVector<GridColumn> recipeUseColumns();

// The side panels of a screen, left of the splitter at `split` (units), split - 10 units wide. The
// counter panel stands at the top, `height` pixels high, with the screen's 36x36 bitmap in its title
// band (its title is the record counter, REFRESHCONT). An action panel stands at `top` units, `height`
// units high, with its title, the open and close button and the hover box; chained under `above` when
// given. Items are added by the caller.
TVMenu* newCounterPanel(QWidget* wnd, int split, int height, const QString& bitmap);
TVMenu* newActionPanel(QWidget* wnd, int split, int top, int height, const QString& title,
                       TVMenu* above = nullptr);

// A grid over a TableModel moves its table with it: choosing a row makes that row the area's current
// record and refreshes the counter panel (when given).
void followGrid(QTableView* grid, QWidget* counter = nullptr);
// After a change of the table: the counter panel, the grid's rows and its place on the area's current
// record, and the focus. Works on any grid over a TableModel; none does nothing.
void refreshAfter(QTableView* grid, QWidget* counter, bool focus = true);
// Sets the screen's reload flag of the autocompletion holder and has it load.
void reloadCompletion(const ScreenDef& def);

}  // namespace catalogue
