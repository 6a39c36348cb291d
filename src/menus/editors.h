#pragma once
// The menu editor MS_EDIT (both kinds of menu) and the menu-row editors RM_EDIT_ES and RS_EDIT_ES.
//
// MS_EDIT: code 101 (checked by the screen's code check), description 102, preparation date 103 with
// button 104 (date picker), diners 105; the list of the menu's recipes in grid 110 with buttons 111
// "&Nuevo", 112 "&Modificar", 113 "&Borrar", 114 "&Recalcular" (never enabled), 115 "&E. Receta";
// buttons 1 and 2. The list lives in the editor while it is open (loaded when the editor learns its
// mode, with the question about rows that name a recipe no longer there) and the screen's save
// writes it back with the menu. The grid's layout is kept in Browse ReMeState / ReMsState.
//
// RM_EDIT_ES / RS_EDIT_ES: recipe code 101 (checked by the recipe key check in lookup mode when it is
// left and on OK), button 102 (recipe picker), title 103, category 104 and dish type 105 read-only,
// diners 106; the weekly one adds day 107 and meal 108 (lists of the long names), date 109 with button
// 111 and time 110.

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <map>
#include <string>

#include "catalogues/dialogs.h"
#include "menus/rules.h"

class ArrayModel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace menus {

class MenuEditor : public catalogue::EditorForm {
    Q_OBJECT
  public:
    MenuEditor(MenuKind kind, QWidget* parent = nullptr);
    ~MenuEditor() override;

    void setRow(const Row& row) override;
    void fillRow(Row& row) const override;
    QLineEdit* nameEdit() const override { return field(101); }
    // Loads the list: the rows of the menu the editor was opened on (none for a new menu).
    void setEditing(int mode, uint32_t recno) override;

    // The editor open now, if any (the screen's save takes its list and previous code).
    static MenuEditor* current();

    MenuKind kind() const { return kind_; }
    int mode() const { return mode_; }
    MenuList& list() { return list_; }
    const MenuList& list() const { return list_; }
    const std::string& previousCode() const { return previousCode_; }

    QLineEdit* field(int control) const;     // 101 to 105
    QPushButton* button(int control) const;  // 104, 111 to 115, 1, 2
    QTableView* grid() const { return grid_; }
    int currentRow() const;
    // Shows the list again, standing on `row`, and gives the grid the focus.
    void refreshList(int row);

    // The buttons' actions.
    void newEntry();
    void modifyEntry();
    void deleteEntry();
    void openRecipe();

  public Q_SLOTS:
    void done(int result) override;

  private:
    QString layoutKey() const;
    // The record of each recipe the list names, by the code it had then: a recipe editor opened from
    // here (directly or from a row's picker) may give it a new code or delete it.
    std::map<uint32_t, QString> noteRecipes() const;
    // The list follows what happened to the noted recipes, as their stored menu rows did: a new code
    // (with its title, category and dish type) replaces the old one, a deleted recipe leaves the list.
    void followRecipes(const std::map<uint32_t, QString>& noted);
    MenuKind kind_;
    int mode_ = 1;
    std::string previousCode_;
    QDate storedDate_;  // the menu's date as stored (a weekly row's default)
    MenuList list_;
    std::map<int, QLineEdit*> fields_;
    QTableView* grid_ = nullptr;
    ArrayModel* model_ = nullptr;
    catalogue::FieldCheck* dateCheck_ = nullptr;
    bool layoutSaved_ = false;
};

// The row editor of both kinds.
class RowEditor : public QDialog {
    Q_OBJECT
  public:
    RowEditor(MenuKind kind, const QString& title, QWidget* parent = nullptr);

    void setEntry(const MenuEntry& entry);
    MenuEntry entry() const;

    QLineEdit* field(int control) const;  // 101, 103 to 106, 109, 110
    QComboBox* dayList() const { return day_; }
    QComboBox* mealList() const { return meal_; }
    QPushButton* button(int control) const;  // 102, 111, 1, 2

  public Q_SLOTS:
    void accept() override;

  private:
    bool checkCode(QLineEdit* edit);
    MenuKind kind_;
    std::map<int, QLineEdit*> fields_;
    QComboBox* day_ = nullptr;
    QComboBox* meal_ = nullptr;
    QPushButton* cancel_ = nullptr;
    catalogue::FieldCheck* code_ = nullptr;
    QList<catalogue::FieldCheck*> leaving_;
};

// Shows the list in its grid (an ArrayModel), standing on `row`.
void showList(QTableView* grid, const MenuList& list, int row);

// Row editing on the list of an open menu editor: mode 1 adds an entry (diners and, weekly, date
// proposed), mode 2 changes the grid's current one. Refreshes the grid on the entry.
void editRow(QTableView* grid, int mode, MenuList& list, int diners, const QDate& date = {},
             QWidget* parent = nullptr);
// Removes the grid's current entry (the placeholder stays as it is).
void deleteRow(QTableView* grid, MenuList& list);

}  // namespace menus

// The functions under the names the menus use.
void RMEDITA(QTableView* oLbx, int nMode, menus::MenuList& aList, int nComens);
void RMBORRA(QTableView* oLbx, menus::MenuList& aList);
void RSEDITA(QTableView* oLbx, int nMode, menus::MenuList& aList, int nComens, const QDate& dFecha);
void RSBORRA(QTableView* oLbx, menus::MenuList& aList);
