#pragma once
// The model of a grid over an in-memory array (the column dialog's list, file lists, the price and
// stock list, menu rows): one QVariantList per row, columns described once.

#include <QAbstractTableModel>
#include <QIcon>
#include <QVariantList>
#include <QVector>
#include <functional>

struct ArrayColumn {
    QString header;
    int field = -1;  // index into the row; -1 when `value` computes the cell
    std::function<QVariant(const QVariantList& row)> value;
    QString picture;     // display picture of numbers and text ("@E 999,999.99", "@!")
    int decimals = -1;   // of a numeric column; -1: the picture's
    int dataLength = 0;  // characters of the data, for the spreadsheet export; 0: the header's length
    Qt::Alignment alignment = {};                         // default: numbers right, the rest left
    std::function<QIcon(const QVariantList& row)> image;  // an image column shows this and no text
    bool editable = false;                                // in-place editing where the grid allows it
    bool code = false;  // a code, shown whole at the default width: `dataLength` characters
};

class ArrayModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ArrayModel(QVector<ArrayColumn> columns, QObject* parent = nullptr);

    void setRows(QVector<QVariantList> rows);
    const QVector<QVariantList>& rows() const { return rows_; }
    const QVariantList& row(int r) const { return rows_.at(r); }
    void setRow(int r, QVariantList values);
    void swapRows(int a, int b);
    const ArrayColumn& column(int c) const { return columns_.at(c); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  private:
    bool valid(const QModelIndex& index) const;
    QVariant value(int r, int c) const;
    QVector<ArrayColumn> columns_;
    QVector<QVariantList> rows_;
};

// Display text of a typed cell value with a picture: numbers by the picture (or their natural form),
// dates "dd-mm-yyyy", logicals "S"/"N", text as it is (upper-cased under "@!").
QString cellText(const QVariant& value, const QString& picture, int decimals = -1, int width = -1);

// The widest text a number shows with a picture: its template with a 9 in every digit slot; a picture
// without template, and no picture, show `width` characters (unknown: 10 digits and the decimals).
QString widestNumberText(const QString& picture, int decimals = -1, int width = -1);
// The text of the widest date.
QString widestDateText();
// The widest text of `chars` characters typed in capitals and digits (codes, names): W is the widest.
QString widestCapitals(int chars);
