/*
 * TableModel serves the rows of a work area through a cache of blocks of kBlockRows rows, keyed by
 * block number, dropping the least recently used block once kMaxBlocks are held. Each column's
 * field position, width, decimals and type are looked up once in the constructor and indexed by
 * column from then on. data() fetches a row's block on demand and derives from its cached values
 * the display text, typed value, image and alignment; headerData gives the measures the column
 * sizing in gridlook uses. refresh, setOrder and detach drop the cache and tell the views how the
 * row count changed; walkRows reads in one pass and keeps nothing.
 */
#include "shell/gridtable.h"

#include <QDate>
#include <QTableView>
#include <algorithm>

#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/gridvalue.h"
#include "shell/pictures.h"

// A plain field column: no computed value or image, the field's decimals and width, and the
// default alignment.
TableColumn fieldColumn(const QString& header, const QString& field, const QString& picture) {
    TableColumn c;
    c.header = header;
    c.field = field;
    c.picture = picture;
    return c;
}

TableModel::TableModel(dbf::WorkArea& area, QVector<TableColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), area_(&area), columns_(std::move(columns)) {
    const auto& fields = area.structure();
    for (const TableColumn& c : columns_) {
        // A computed column, one with no field, gets position -1 and zero width, decimals and
        // type.
        const int pos = c.field.isEmpty() ? -1 : area.fieldPos(c.field.toStdString());
        fieldPos_ << pos;
        fieldWidth_ << (pos >= 0 ? fields[pos].width : 0);
        fieldDecimals_ << (pos >= 0 ? fields[pos].decimals : 0);
        fieldType_ << (pos >= 0 ? static_cast<char>(fields[pos].type) : '\0');
    }
    // A table whose key count cannot be read starts with no rows.
    try {
        count_ = static_cast<int>(area.keyCount());
    } catch (const dbf::Error&) {
        count_ = 0;
    }
}

void TableModel::refresh() {
    if (!area_) return;
    int count = 0;
    try {
        // On an error the count stays 0 and every row is removed.
        count = static_cast<int>(area_->keyCount());
    } catch (const dbf::Error&) {
    }
    // The cache is emptied before the views are told, so whatever they ask for next is read fresh.
    blocks_.clear();
    lru_.clear();
    // Rows are added or taken away only at the end: a count going from 100 to 120 inserts rows
    // 100..119.
    if (count > count_) {
        beginInsertRows(QModelIndex(), count_, count - 1);
        count_ = count;
        endInsertRows();
    } else if (count < count_) {
        beginRemoveRows(QModelIndex(), count, count_ - 1);
        count_ = count;
        endRemoveRows();
    }
    // Rows that stayed may also have changed, so all of them are reported changed.
    if (count_ > 0) Q_EMIT dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
}

void TableModel::setOrder(unsigned n) {
    if (!area_) return;
    area_->setOrder(n);
    refresh();
}

void TableModel::detach() {
    // After the reset, with area_ null, block, refresh, setOrder and walkRows read nothing.
    beginResetModel();
    area_ = nullptr;
    count_ = 0;
    blocks_.clear();
    lru_.clear();
    endResetModel();
}

const TableModel::Block* TableModel::block(int b) const {
    // Every block held in blocks_ appears exactly once in lru_; a hit moves it to the back.
    if (auto it = blocks_.find(b); it != blocks_.end()) {
        // most recently used at the back
        lru_.erase(std::find(lru_.begin(), lru_.end(), b));
        lru_.push_back(b);
        return &it->second;
    }
    if (!area_) return nullptr;
    Block rows;
    try {
        dbf::KeepPlace keep(*area_, dbf::KeepPlace::RecordOnly);
        // Block b holds rows b * 64 up to the row count, and keys are one-based: block 2 reads
        // rows 128..191, starting at key 129.
        const int first = b * kBlockRows;
        const int last = std::min(count_, first + kBlockRows);
        area_->goToKey(static_cast<uint32_t>(first + 1));
        // The block can come out shorter than kBlockRows when the order ends early; data and
        // recnoAt check its size.
        for (int r = first; r < last && !area_->eof(); ++r) {
            Row row;
            row.recno = area_->recNo();
            readValues(row.values);
            rows.push_back(std::move(row));
            ++rowsRead_;
            area_->skip(1);
        }
    } catch (const dbf::Error&) {
        // a damaged table shows what could be read; the screens report errors of their own actions
    }
    // A block that failed partway is cached like any other, with the rows that were read. The
    // least recently used block is dropped only once kMaxBlocks are held.
    if (blocks_.size() >= kMaxBlocks && !lru_.empty()) {
        blocks_.erase(lru_.front());
        lru_.pop_front();
    }
    lru_.push_back(b);
    return &(blocks_[b] = std::move(rows));
}

void TableModel::readValues(QVector<QVariant>& values) const {
    values.resize(columns_.size());
    for (int c = 0; c < columns_.size(); ++c) {
        // A column's value function takes precedence over its field; a column with neither gives
        // an invalid value.
        if (columns_[c].value)
            values[c] = columns_[c].value(*area_);
        else if (fieldPos_[c] >= 0)
            values[c] = fieldValue(area_->get(fieldPos_[c]));
        else
            values[c] = QVariant();
    }
}

void TableModel::walkRows(int first, const std::function<bool(const QVector<QVariant>& values)>& row) const {
    if (!area_ || first >= count_) return;
    dbf::KeepPlace keep(*area_, dbf::KeepPlace::RecordOnly);
    QVector<QVariant> values;
    // A negative `first` starts at the first row. The walk ends at the end of the order, not at
    // count_.
    area_->goToKey(static_cast<uint32_t>(std::max(first, 0) + 1));
    for (; !area_->eof(); area_->skip(1)) {
        readValues(values);
        ++rowsRead_;
        if (!row(values)) break;
    }
}

uint32_t TableModel::recnoAt(int row) const {
    // Reading a record number can load that row's block into the cache.
    if (row < 0 || row >= count_) return 0;
    const Block* bl = block(row / kBlockRows);
    const size_t i = static_cast<size_t>(row % kBlockRows);
    return bl && i < bl->size() ? (*bl)[i].recno : 0;
}

int TableModel::currentRow() const {
    if (!area_ || area_->eof()) return -1;
    try {
        const uint32_t n = area_->keyNo();
        // keyNo is one-based; 0 means the current record is not in the order.
        return n == 0 ? -1 : static_cast<int>(n) - 1;
    } catch (const dbf::Error&) {
        return -1;
    }
}

int TableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() >= count_ ||
        index.column() >= columns_.size())
        return QVariant();
    const int c = index.column();
    const TableColumn& col = columns_[c];
    auto value = [&]() -> QVariant {
        const Block* bl = block(index.row() / kBlockRows);
        const size_t i = static_cast<size_t>(index.row() % kBlockRows);
        return bl && i < bl->size() ? (*bl)[i].values[c] : QVariant();
    };
    // The column's own decimals when it sets them (0 or more), otherwise the field's.
    const int decimals = col.decimals >= 0 ? col.decimals : fieldDecimals_[c];
    switch (role) {
        case Qt::DisplayRole:
            if (col.image) return QVariant();
            // The field's width is passed only when the column has a picture, and -1 when it has
            // none.
            return cellText(value(), col.picture, decimals, col.picture.isEmpty() ? -1 : fieldWidth_[c]);
        case grid::ValueRole:
            return col.image ? QVariant() : value();
        // The cargo is the raw value for every column, images included.
        case grid::CargoRole:
            return value();
        case Qt::DecorationRole:
            return col.image ? QVariant(col.image(value())) : QVariant();
        case Qt::TextAlignmentRole: {
            // An explicit alignment wins; otherwise the typed value decides, numbers right and
            // everything else left, always centred vertically.
            if (col.alignment) return QVariant::fromValue(col.alignment | Qt::AlignVCenter);
            const bool number = isNumberValue(value());
            return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        }
        default:
            return QVariant();
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return QVariant();
    const TableColumn& col = columns_[section];
    switch (role) {
        case Qt::DisplayRole:
            return col.header;
        case grid::DecimalsRole:
            return col.decimals >= 0 ? col.decimals : fieldDecimals_[section];
        case grid::DataLengthRole:
            // The data length comes from the column's own setting, then the field's width, then
            // the length of the header text.
            if (col.dataLength > 0) return col.dataLength;
            if (fieldWidth_[section] > 0) return fieldWidth_[section];
            return static_cast<int>(col.header.size());
        case grid::WidestTextRole: {
            if (col.image) return QVariant();
            // A code is measured by its length in capital letters, so codes show whole at the
            // default width.
            if (col.code) return widestCapitals(col.dataLength > 0 ? col.dataLength : fieldWidth_[section]);
            const int decimals = col.decimals >= 0 ? col.decimals : fieldDecimals_[section];
            if (picture::Picture::parse(col.picture).numericTemplate() || fieldType_[section] == 'N' ||
                fieldType_[section] == 'F')
                return widestNumberText(col.picture, decimals, fieldWidth_[section]);
            if (fieldType_[section] == 'D') return widestDateText();
            // Free text gives no widest text, which is what makes fitLastColumn stretch a last
            // column of text.
            return QVariant();
        }
        default:
            return QVariant();
    }
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Cells can be selected but not edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void syncGridToArea(QTableView* grid) {
    auto* model = grid ? qobject_cast<TableModel*>(grid->model()) : nullptr;
    if (!model) return;
    const int row = model->currentRow();
    // When the current record has no row in the order, the grid is left where it was.
    if (row < 0) return;
    const QModelIndex index = model->index(row, 0);
    grid->setCurrentIndex(index);
    grid->scrollTo(index);
}
