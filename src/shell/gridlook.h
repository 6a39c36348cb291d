#pragma once
// The common look of every grid (UT_BRWROWCONFIG), the painter of the selected row (UT_PAINTCOLARRAY),
// the rounded frame (ROUNDBOX), and the roles through which a grid's model tells the column dialog and
// the spreadsheet export what a cell holds.
//
// A grid is a QTableView over one model per source (a table work area or an in-memory array). Besides
// the display text, a model answers:
//   ValueRole     (cell)   the typed value: double, QDate, bool or QString; invalid for an image column
//   CargoRole     (cell)   what an image column gives the spreadsheet export
//   DecimalsRole  (header) decimals of a numeric column
//   DataLengthRole(header) width of the column's data in characters

#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>

class QPainter;
class QTableView;

namespace grid {

enum Role : int {
    ValueRole = Qt::UserRole + 100,
    CargoRole,
    DecimalsRole,
    DataLengthRole,
};

inline constexpr int kRowHeight = 20;
inline constexpr int kHeaderHeight = 24;

// Paints cells: the selected row with the light blue band and rounded frames, every cell in black,
// and a light grey divider at the right of each column.
class RowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The record selector: a narrow vertical header that marks the current row.
class RecordSelector : public QHeaderView {
  public:
    explicit RecordSelector(QWidget* parent = nullptr);
    void setSelectionModel(QItemSelectionModel* model) override;

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

}  // namespace grid

// The common grid look: single row selection, the last column stretched, black on white, light grey
// column dividers and no row dividers, the record selector, header 24 and rows 20 pixels high,
// read-only.
void UT_BRWROWCONFIG(QTableView* grid);

// Paints one cell of a grid: when `selected`, the row band (a vertical gradient and two rounded frames
// across the viewport's width `gridWidth`) behind it; then the text in black with the alignment.
void UT_PAINTCOLARRAY(QPainter* painter, const QRect& cell, int gridWidth, bool selected, const QString& text,
                      Qt::Alignment alignment);

// The outline of a rounded rectangle with a solid pen; the interior is not filled and the painter's
// pen and brush are left as they were. Returns whether it could draw.
bool ROUNDBOX(QPainter* painter, int left, int top, int right, int bottom, int ellipseWidth,
              int ellipseHeight, const QColor& color, int penWidth = 1);
