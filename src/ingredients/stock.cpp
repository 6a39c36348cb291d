#include "ingredients/stock.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/ingredients.h"
#include "shell/application.h"
#include "shell/fsdi.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/gridvalue.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"

namespace ingredients {

namespace {

enum Column { kCode, kFamily, kName, kPrice, kStock };

// The columns' pictures; an edit takes no more than the table's fields hold (price 8.2, stock 6.2).
QString editPicture(int column) {
    return column == kPrice ? QStringLiteral("@E 999,999.99") : QStringLiteral("@E 9,999.99");
}
const dbf::FieldDef* editField(int column) {
    return ingredientNumberField(column == kPrice ? "ALPRECIO" : "ALSTOCK");
}

// The focused row in strong blue, the current cell in light blue, black text; editors take the numbers
// with the column's picture.
class StockDelegate : public QStyledItemDelegate {
  public:
    explicit StockDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QModelIndex current = view_->currentIndex();
        QColor back = Qt::white;
        if (current.isValid() && current.row() == index.row()) back = QColor(56, 145, 247);
        if (current == index) back = QColor(206, 227, 252);
        painter->fillRect(opt.rect, back);
        painter->setPen(Qt::black);
        grid::drawCellText(painter, opt.rect, opt.text, opt.displayAlignment,
                           isNumberValue(index.data(grid::ValueRole)));
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        const dbf::FieldDef* field = editField(index.column());
        picture::bind(edit, editPicture(index.column()), field ? field->width : -1,
                      field ? field->decimals : -1);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QLineEdit*>(editor)->setText(
            picture::format(index.data(Qt::EditRole).toDouble(), editPicture(index.column())).trimmed());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* edit = static_cast<QLineEdit*>(editor);
        // A number refused as too wide leaves the cell as it was, not with the digits typed before it.
        if (picture::refusedTyping(edit)) return;
        model->setData(index, edit->text(), Qt::EditRole);
    }

  private:
    QTableView* view_;
};

}  // namespace

StockDialog::StockDialog(std::vector<StockRow> rows, QWidget* parent)
    : QDialog(parent), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("AL_STOCK"));
    if (TApplication* app = OAPP()) setFont(app->oFont);
    setWindowTitle(QStringLiteral("Gestión de Precio y Stock de Ingredientes"));
    resize(620, 420);

    auto column = [](const QString& header, int field, Qt::Alignment align, const QString& pic = {},
                     bool editable = false) {
        ArrayColumn c;
        c.header = header;
        c.field = field;
        c.alignment = align;
        c.picture = pic;
        c.editable = editable;
        return c;
    };
    ArrayColumn code = column(QString::fromUtf8("Código"), kCode, Qt::AlignLeft);
    code.code = true;
    code.dataLength = kCodeWidth;
    model_ = new ArrayModel(
        {code, column(QStringLiteral("Familia"), kFamily, Qt::AlignLeft),
         column(QStringLiteral("Ingrediente"), kName, Qt::AlignLeft),
         column(QStringLiteral("Precio"), kPrice, Qt::AlignRight, QStringLiteral("@E 999,999.99"), true),
         column(QStringLiteral("Stock"), kStock, Qt::AlignRight, QStringLiteral("@E 9,999.99"), true)},
        this);
    QVector<QVariantList> list;
    list.reserve(static_cast<int>(rows_.size()));
    for (const StockRow& r : rows_) list << QVariantList{r.code, r.family, r.name, r.price, r.stock};
    model_->setRows(list);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("110"));
    grid_->setModel(model_);
    grid_->setItemDelegate(new StockDelegate(grid_));
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    grid_->setShowGrid(true);
    grid_->setGridStyle(Qt::SolidLine);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->horizontalHeader()->setFixedHeight(grid::kHeaderHeight);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->setDefaultSectionSize(grid::kRowHeight);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid::setDefaultColumnWidths(grid_, {60, 100, 200, 70, 70});
    if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, kPrice));
    // The row marker follows the current cell.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, grid_->viewport(),
            [this] { grid_->viewport()->update(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), this);
    ok->setObjectName(QStringLiteral("1"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("2"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    grid_->setFocus();
}

std::vector<StockRow> StockDialog::rows() const {
    std::vector<StockRow> out = rows_;
    for (size_t i = 0; i < out.size(); ++i) {
        const QVariantList& r = model_->row(static_cast<int>(i));
        out[i].price = r.value(kPrice).toDouble();
        out[i].stock = r.value(kStock).toDouble();
    }
    return out;
}

}  // namespace ingredients

void ALSTOCK(QTableView* oGrid, QWidget* oDlg) {
    using namespace catalogue;
    dbf::Workspace& ws = workspace();
    dbf::WorkArea* al = ws.find("AL");
    if (!al) return;
    {
        KeepPlace keep(*al);
        EditGuard guard;
        std::vector<ingredients::StockRow> rows;
        try {
            rows = ingredients::readStock(*al);
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
            return;
        }
        QWidget* parent = oDlg ? oDlg : (OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr);
        ingredients::StockDialog dlg(std::move(rows), parent);
        DLGCENTER(&dlg);
        if (dlg.exec() == QDialog::Accepted) {
            try {
                ingredients::writeStock(ws, dlg.rows());
            } catch (const CascadeError& e) {
                MSGSTOP(e.text());
            }
        }
    }
    refreshAfter(oGrid, nullptr);
}
