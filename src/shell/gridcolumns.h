#pragma once
// The column dialog of a screen's grid (UT_BRWCOLCONFIG): show, hide, reorder and size the grid's
// columns. Changes act on the grid at once; "&Cancelar" (or Escape) gives the grid back the layout it
// had when the dialog opened; "&Aceptar" keeps it. The screen writes the layout to its State key when
// it closes.

#include <QDialog>
#include <QVector>

#include "shell/gridstate.h"

class QTableView;
class QSpinBox;
class ArrayModel;

class ColumnDialog : public QDialog {
    Q_OBJECT
  public:
    // cKey: the screen's key in section Browse.
    ColumnDialog(QTableView* grid, const QString& cKey, QWidget* parent = nullptr);

    // The list row selected, from 0.
    int current() const;
    void select(int row);

    void moveUp();      // "&Subir"
    void moveDown();    // "&Bajar"
    void showColumn();  // "&Mostrar"
    void hideColumn();  // "&Ocultar"
    void setWidth(int width);

    QTableView* list() const { return list_; }
    QSpinBox* widthField() const { return width_; }

  public Q_SLOTS:
    void reject() override;

  private:
    void refreshList();
    void refreshWidth();
    void swapEntries(int a, int b);

    QTableView* grid_;
    GridState saved_;
    // Working arrays, one entry per grid column in the grid's order.
    QVector<int> logical_;
    QVector<QString> headers_;
    QVector<bool> visible_;
    QVector<int> widths_;
    ArrayModel* model_ = nullptr;
    QTableView* list_ = nullptr;
    QSpinBox* width_ = nullptr;
};

// Runs the dialog modally, centred over the main window; true when accepted.
bool UT_BRWCOLCONFIG(QTableView* grid, const QString& cKey);
