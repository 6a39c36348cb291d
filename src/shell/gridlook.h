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
//   WidestTextRole(header) the widest text the column can show: numbers by their picture, dates, and
//                          codes by their field's width; none for free text
//
// Numbers and codes are never shown shortened: the default widths leave room for the widest number a
// column's picture can show and for the widest code its field holds, and a number that does not fit a
// column the user narrowed shows as "#" across the cell, as spreadsheets do. The last column stretches
// to the grid's width only when it holds free text: numbers (a usage count) stay beside the names they
// count.

#include <QColor>
#include <QHeaderView>
#include <QMap>
#include <QStyledItemDelegate>
#include <QWidget>

class QPainter;
class QTableView;

namespace grid {

enum Role : int {
    ValueRole = Qt::UserRole + 100,
    CargoRole,
    DecimalsRole,
    DataLengthRole,
    WidestTextRole,
};

inline constexpr int kRowHeight = 20;
inline constexpr int kHeaderHeight = 24;
// Blank pixels between a cell's text and each side of the cell.
inline constexpr int kCellPadding = 3;

// Whether a text shows a number or a date: digits with separators, a sign, blanks, asterisks.
bool looksNumeric(const QString& text);

// Draws a cell's text `kCellPadding` in from the sides of `cell`. A text that fits is drawn as it is. A
// number (or date) that does not fit shows as "#" across the cell; any other text that does not fit
// is drawn from its first character and cut at the right, whatever its alignment.
void drawCellText(QPainter* painter, const QRect& cell, const QString& text, Qt::Alignment alignment,
                  bool number);

// The default layout of a grid: column i gets widths[i] pixels, or more where its header or the widest
// text it can show (WidestTextRole) would not fit.
void setDefaultColumnWidths(QTableView* grid, const QVector<int>& widths);
// Stretches the last shown column to the grid's width when it holds free text, and leaves a column of
// numbers, dates or codes at its own width. Called after every change of the columns' order or shown set.
void fitLastColumn(QHeaderView* header);
// Widens a column, where needed, so that `text` shows whole in it (a total under it).
void widenColumnFor(QTableView* grid, int column, const QString& text);
// The width a grid needs to show every shown column at its own width: with its record selector, frame
// and vertical scroll bar.
int neededWidth(QTableView* grid);
// Makes a dialog's grid at least that wide, once its columns' widths are set: the dialog opens showing
// every column whole, or as wide as the screen allows with the grid scrolling to the others.
void showColumnsWhole(QTableView* grid);

// A row under a grid with texts under its columns (a list's totals), following their widths, order
// and the scrolling, painted as the grid paints its cells.
class Footer : public QWidget {
    Q_OBJECT
  public:
    explicit Footer(QTableView* grid, QWidget* parent = nullptr);
    void setText(int column, const QString& text, Qt::Alignment alignment = Qt::AlignLeft);
    QString text(int column) const { return texts_.value(column); }
    // Where the column's text stands, in the footer's coordinates (empty when the column is hidden).
    QRect cellRect(int column) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTableView* grid_;
    QMap<int, QString> texts_;
    QMap<int, Qt::Alignment> alignments_;
};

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
// across the viewport's width `gridWidth`) behind it; then the text in black with the alignment
// (grid::drawCellText; `number` when the cell holds a number or a date).
void UT_PAINTCOLARRAY(QPainter* painter, const QRect& cell, int gridWidth, bool selected, const QString& text,
                      Qt::Alignment alignment, bool number = false);

// The outline of a rounded rectangle with a solid pen; the interior is not filled and the painter's
// pen and brush are left as they were. Returns whether it could draw.
bool ROUNDBOX(QPainter* painter, int left, int top, int right, int bottom, int ellipseWidth,
              int ellipseHeight, const QColor& color, int penWidth = 1);
