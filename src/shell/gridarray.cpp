/*
 * Formats typed cell values as text and builds the widest sample text of a column for the grid
 * code, and implements ArrayModel, a flat table model over rows of QVariantList. Each column
 * either reads one row entry by index or computes its value from the whole row. data() turns that
 * value into display text, alignment or an icon, and headerData() gives the decimals, data length
 * and widest text of a column. setRows resets the model, setRow and swapRows only report the rows
 * they change, and setData converts typed text back to the cell's type before storing it.
 */
#include "shell/gridarray.h"

#include <QDate>
#include <QLocale>

#include "shell/gridlook.h"
#include "shell/gridvalue.h"
#include "shell/pictures.h"

// An invalid value gives empty text. A number without a picture or decimals takes its shortest
// exact form (2.5 gives "2.5"). With decimals it goes through picture::str at the given width, or
// 20 when none is given, and the padding is trimmed.
QString cellText(const QVariant& value, const QString& pic, int decimals, int width) {
    if (!value.isValid()) return QString();
    if (isNumberValue(value)) {
        if (pic.isEmpty()) {
            if (decimals < 0) return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
            return picture::str(value.toDouble(), width > 0 ? width : 20, decimals).trimmed();
        }
        return picture::format(value.toDouble(), pic, width, decimals);
    }
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString();
    }
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("S") : QStringLiteral("N");
    const QString text = value.toString();
    return pic.isEmpty() ? text : picture::format(text, pic);
}

// A numeric template wins over decimals and width. Otherwise the width defaults to 10 digits plus
// the point and decimals: with 2 decimals and no width, w is 13, giving ten 9s, a point and two
// 9s. Width 5 gives 99.99. The point is placed only when a digit stays before it, so width 3 with
// 2 decimals stays 999.
QString widestNumberText(const QString& pic, int decimals, int width) {
    const picture::Picture p = picture::Picture::parse(pic);
    QString text;
    if (!p.tmpl.isEmpty() && p.numericTemplate()) {
        text = p.tmpl.trimmed();
        text.replace(QLatin1Char('#'), QLatin1Char('9'));
    } else {
        const int dec = std::max(decimals, 0);
        const int w = width > 0 ? width : 10 + (dec > 0 ? dec + 1 : 0);
        text = QString(w, QLatin1Char('9'));
        if (dec > 0 && dec + 1 < w) text[w - dec - 1] = QLatin1Char('.');
    }
    // Under the E flag each point and comma trade places, so 999,999.99 becomes 999.999,99.
    if (p.has(QLatin1Char('E'))) {
        for (QChar& c : text) {
            if (c == QLatin1Char('.'))
                c = QLatin1Char(',');
            else if (c == QLatin1Char(','))
                c = QLatin1Char('.');
        }
    }
    return text;
}

QString widestDateText() {
    return QStringLiteral("00-00-0000");
}

QString widestCapitals(int chars) {
    return QString(std::max(chars, 1), QLatin1Char('W'));
}

ArrayModel::ArrayModel(QVector<ArrayColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void ArrayModel::setRows(QVector<QVariantList> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// An out-of-range row is ignored; otherwise the row is replaced whole and all its cells are
// reported changed.
void ArrayModel::setRow(int r, QVariantList values) {
    if (r < 0 || r >= rows_.size()) return;
    rows_[r] = std::move(values);
    Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
}

// The change covers every row from the lower index to the higher, so swapping rows 1 and 4 reports
// rows 1 through 4.
void ArrayModel::swapRows(int a, int b) {
    if (a < 0 || b < 0 || a >= rows_.size() || b >= rows_.size() || a == b) return;
    std::swap(rows_[a], rows_[b]);
    const int lo = std::min(a, b), hi = std::max(a, b);
    Q_EMIT dataChanged(index(lo, 0), index(hi, columnCount() - 1));
}

int ArrayModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ArrayModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

bool ArrayModel::valid(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.row() < rows_.size() &&
           index.column() < columns_.size();
}

// A computed column's function wins over its field. A field beyond the row's length gives an
// invalid value, which cellText shows as empty text.
QVariant ArrayModel::value(int r, int c) const {
    const ArrayColumn& col = columns_[c];
    const QVariantList& row = rows_[r];
    if (col.value) return col.value(row);
    if (col.field >= 0 && col.field < row.size()) return row[col.field];
    return QVariant();
}

QVariant ArrayModel::data(const QModelIndex& index, int role) const {
    if (!valid(index)) return QVariant();
    const ArrayColumn& col = columns_[index.column()];
    const QVariantList& row = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            if (col.image) return QVariant();
            return cellText(value(index.row(), index.column()), col.picture, col.decimals);
        case Qt::EditRole:
        case grid::ValueRole:
            if (col.image) return QVariant();
            return value(index.row(), index.column());
        // The raw entry at the column's field, even when the column computes what it shows; a
        // column with field -1 gives nothing.
        case grid::CargoRole:
            return col.field >= 0 && col.field < row.size() ? row[col.field] : QVariant();
        case Qt::DecorationRole:
            if (col.image) return col.image(row);
            return QVariant();
        // An explicit alignment is kept and only centred vertically. Otherwise each cell is
        // aligned by its own value, so a column that mixes numbers and text aligns cell by cell.
        case Qt::TextAlignmentRole: {
            if (col.alignment) return QVariant::fromValue(col.alignment | Qt::AlignVCenter);
            const QVariant v = value(index.row(), index.column());
            return QVariant::fromValue((isNumberValue(v) ? Qt::AlignRight : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        }
        default:
            return QVariant();
    }
}

QVariant ArrayModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return QVariant();
    const ArrayColumn& col = columns_[section];
    switch (role) {
        case Qt::DisplayRole:
            return col.header;
        case grid::DecimalsRole:
            return col.decimals >= 0 ? col.decimals : picture::Picture::parse(col.picture).decimals();
        case grid::DataLengthRole:
            return col.dataLength > 0 ? col.dataLength : static_cast<int>(col.header.size());
        case grid::WidestTextRole: {
            if (col.image) return QVariant();
            // A code column is measured as dataLength capital Ws, and a numeric picture template
            // gives its own widest text. Only otherwise are the rows consulted.
            if (col.code) return widestCapitals(col.dataLength);
            if (picture::Picture::parse(col.picture).numericTemplate()) return widestNumberText(col.picture);
            // Without a picture the rows tell whether the column holds numbers or dates.
            const QVariant first = rows_.isEmpty() ? QVariant() : value(0, section);
            if (isNumberValue(first)) return widestNumberText(col.picture, col.decimals, col.dataLength);
            if (first.typeId() == QMetaType::QDate) return widestDateText();
            return QVariant();
        }
        default:
            return QVariant();
    }
}

Qt::ItemFlags ArrayModel::flags(const QModelIndex& index) const {
    if (!valid(index)) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (columns_[index.column()].editable) f |= Qt::ItemIsEditable;
    return f;
}

bool ArrayModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !valid(index)) return false;
    const ArrayColumn& col = columns_[index.column()];
    if (!col.editable || col.field < 0) return false;
    QVariantList& row = rows_[index.row()];
    if (col.field >= row.size()) return false;
    QVariant stored = value;
    // Only an EditRole edit reaches this point, on an editable column stored at a field that
    // exists in this row. When the cell holds a number and text arrives, the text is parsed with
    // the column's picture; text that does not parse is refused and the old number stays. Other
    // text goes through the picture when there is one, and any other value is stored as given.
    if (isNumberValue(row[col.field]) && value.typeId() == QMetaType::QString) {
        const auto number = picture::parseNumber(value.toString(), col.picture);
        if (!number) return false;
        stored = *number;
    } else if (value.typeId() == QMetaType::QString && !col.picture.isEmpty()) {
        stored = picture::format(value.toString(), col.picture);
    }
    row[col.field] = stored;
    Q_EMIT dataChanged(index, index);
    return true;
}
