#pragma once
// The shopping list of a menu: worked out into the scratch table (rules.h) and shown in ME_ESCAN, a
// grid over the list with a footer row that carries the list's total, and buttons 200 "&Imprimir"
// (prints the list and closes), 201 "&Excel" (hands the grid to the spreadsheet program) and 2
// "&Salir".

#include <QDialog>

#include "menus/rules.h"
#include "shell/gridlook.h"

class QPushButton;
class QTableView;
class TableModel;

namespace menus {

class ShoppingDialog : public QDialog {
    Q_OBJECT
  public:
    ShoppingDialog(MenuKind kind, const QString& title, double total, QWidget* parent = nullptr);
    ~ShoppingDialog() override;
    QTableView* grid() const { return grid_; }
    grid::Footer* footer() const { return footer_; }
    QPushButton* button(int control) const;

  private:
    MenuKind kind_;
    QTableView* grid_;
    TableModel* model_ = nullptr;
    grid::Footer* footer_;
};

// MECOMPRA, MSCOMPRA: the list of the current menu; unless only computing, shown in its dialog.
void shoppingList(MenuKind kind, QTableView* grid, QWidget* wnd, bool computeOnly);

}  // namespace menus
