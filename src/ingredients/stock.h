#pragma once
// AL_STOCK, the price-and-stock dialog: every ingredient of the screen's order in one grid (110) over an
// in-memory list, whose price and stock are edited in place; "&Aceptar" (1) writes them back to the
// ingredients they were read from (with the cost-sheet lines of a new price), "&Cancelar" (2) leaves
// everything as it was. A write the tables refuse is said and writes nothing; the dialog stays with
// every row as typed, on the row to mend.

#include <QDialog>
#include <vector>

#include "ingredients/rules.h"

class ArrayModel;
class QTableView;

namespace dbf {
class Workspace;
}

namespace ingredients {

class StockDelegate;

class StockDialog : public QDialog {
    Q_OBJECT
  public:
    StockDialog(std::vector<StockRow> rows, QWidget* parent = nullptr);
    QTableView* grid() const { return grid_; }
    // The rows with what was typed into them.
    std::vector<StockRow> rows() const;

  public Q_SLOTS:
    void accept() override;

  private:
    void showCell(int row, int column);
    // The row whose change the tables refuse (planned alone), else the first changed row; -1: none.
    int refusedRow(dbf::Workspace& ws) const;

    std::vector<StockRow> rows_;
    ArrayModel* model_;
    QTableView* grid_;
    StockDelegate* delegate_;
};

}  // namespace ingredients
