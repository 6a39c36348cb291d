#pragma once
// AL_STOCK, the price-and-stock dialog: every ingredient of the screen's order in one grid (110) over an
// in-memory list, whose price and stock are edited in place; "&Aceptar" (1) writes them back to the
// ingredients they were read from, "&Cancelar" (2) leaves everything as it was.

#include <QDialog>
#include <vector>

#include "ingredients/rules.h"

class ArrayModel;
class QTableView;

namespace ingredients {

class StockDialog : public QDialog {
    Q_OBJECT
  public:
    StockDialog(std::vector<StockRow> rows, QWidget* parent = nullptr);
    QTableView* grid() const { return grid_; }
    // The rows with what was typed into them.
    std::vector<StockRow> rows() const;

  private:
    std::vector<StockRow> rows_;
    ArrayModel* model_;
    QTableView* grid_;
};

}  // namespace ingredients
