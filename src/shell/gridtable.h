#pragma once
// The model of a grid over a table work area. Row n is key position n + 1 of the area's current order
// (deleted records hidden). Rows are read in blocks around what the view asks for and kept until the
// source changes; rowCount is the order's key count and nothing ever reads the whole table. Reading a
// block leaves the area on the record it was on.
//
// The screens tell the model when the source changed: refresh() after an edit, append, deletion or
// pack; setOrder() to change the order; detach() before the tables close.

#include <QAbstractTableModel>
#include <QIcon>
#include <QVector>
#include <deque>
#include <functional>
#include <unordered_map>

#include "shell/gridvalue.h"

namespace dbf {
class WorkArea;
}

struct TableColumn {
    QString header;
    QString field;  // field name; empty when `value` computes the cell
    // Computed from the area positioned on the row (typed: double, QDate, bool or QString).
    std::function<QVariant(dbf::WorkArea&)> value;
    QString picture;               // display picture
    int decimals = -1;             // -1: the field's
    int dataLength = 0;            // characters, for the spreadsheet export; 0: the field's width
    Qt::Alignment alignment = {};  // default: numbers right, the rest left
    // An image column shows this and no text; `value` (or the field) is then its cargo.
    std::function<QIcon(const QVariant& cargo)> image;
    bool code = false;  // a code, shown whole at the default width: as many characters as its field
};

// A column showing a field.
TableColumn fieldColumn(const QString& header, const QString& field, const QString& picture = QString());

class TableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int kBlockRows = 64;
    static constexpr size_t kMaxBlocks = 64;

    TableModel(dbf::WorkArea& area, QVector<TableColumn> columns, QObject* parent = nullptr);

    dbf::WorkArea* area() const { return area_; }
    const TableColumn& column(int c) const { return columns_.at(c); }

    // The source changed: forget the rows read and count again.
    void refresh();
    // Selects order n of the area and follows it.
    void setOrder(unsigned n);
    // The tables are about to close: no more rows, no more reads.
    void detach();

    // Record number of a row (0 when there is none) and the row of the area's current record (-1 at
    // the end of the table or when its order does not hold it).
    uint32_t recnoAt(int row) const;
    int currentRow() const;

    // Rows read from the table since the model was made (for measurements).
    long rowsRead() const { return rowsRead_; }

    // Walks the rows from `first` in the order, in one pass over the table, handing each row's values
    // (what ValueRole gives, and the cargo of image columns) to `row` until it returns false or the
    // order ends; nothing is kept. The area is left on the record it was on. Errors of the table
    // engine reach the caller.
    void walkRows(int first, const std::function<bool(const QVector<QVariant>& values)>& row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Row {
        uint32_t recno = 0;
        QVector<QVariant> values;
    };
    using Block = std::vector<Row>;

    const Block* block(int index) const;
    // The values of the area's current record, one per column.
    void readValues(QVector<QVariant>& values) const;
    int fieldPos(int column) const;

    dbf::WorkArea* area_;
    QVector<TableColumn> columns_;
    QVector<int> fieldPos_;
    QVector<int> fieldWidth_;
    QVector<int> fieldDecimals_;
    QVector<char> fieldType_;  // the field's type letter; 0 for a computed column
    int count_ = 0;
    mutable std::unordered_map<int, Block> blocks_;
    mutable std::deque<int> lru_;
    mutable long rowsRead_ = 0;
};

// Positions a grid over a TableModel on the area's current record (after a seek, an edit or at open).
class QTableView;
void syncGridToArea(QTableView* grid);
