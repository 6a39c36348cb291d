/*
 * Shows the price-and-stock list in an editable grid and writes it back all or nothing. The dialog
 * copies the StockRow list into an ArrayModel in the same order, so model row i, rows_[i] and
 * rows()[i] are always the same ingredient. StockDelegate paints the row and cell markers and
 * opens line editors bound to the column's picture for price and stock. On accept, an editor still
 * open is committed first, then writeStock runs under a cancellable progress window; a refused
 * write leaves the dialog open, and refusedRow picks the row to show. ALSTOCK reads the list with
 * the ingredient area's place kept and refreshes the calling grid afterwards.
 */
#include "ingredients/stock.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/ingredients.h"
#include "ingredients/repricing.h"
#include "shell/application.h"
#include "shell/fsdi.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/gridvalue.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "shell/workdialog.h"

namespace ingredients {

namespace {

// The column numbers are also the positions in each model row's value list, so rows() reads price
// and stock at kPrice and kStock.
enum Column { kCode, kFamily, kName, kPrice, kStock };

// The columns' pictures; an edit takes no more than the table's fields hold (price 8.2, stock 6.2).
QString editPicture(int column) {
    // Every column other than kPrice gets the stock picture; only the price and stock columns are
    // editable.
    return column == kPrice ? QStringLiteral("@E 999,999.99") : QStringLiteral("@E 9,999.99");
}
const dbf::FieldDef* editField(int column) {
    // Null when the table has no such numeric field; createEditor then passes -1 for width and
    // decimals.
    return ingredientNumberField(column == kPrice ? "ALPRECIO" : "ALSTOCK");
}

}  // namespace

// The focused row in strong blue, the current cell in light blue, black text; editors take the numbers
// with the column's picture and the field's size. A number an editor cannot take is said when Enter or
// Tab would leave it, and it stays open with what was typed; one the grid takes leaving it otherwise
// (a click elsewhere) is said and the cell keeps its value.
class StockDelegate : public QStyledItemDelegate {
  public:
    // The view is kept so paint can read its current index; the delegate is parented to it.
    explicit StockDelegate(QTableView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QModelIndex current = view_->currentIndex();
        QColor back = Qt::white;
        // The current cell's colour is set after the row's, so it wins: with the current index at
        // (3, kPrice), every cell of row 3 is strong blue except (3, kPrice), which is light blue.
        if (current.isValid() && current.row() == index.row()) back = QColor(56, 145, 247);
        if (current == index) back = QColor(206, 227, 252);
        painter->fillRect(opt.rect, back);
        painter->setPen(Qt::black);
        // Whether the cell's raw value is a number is passed on to the text drawing, apart from
        // the display alignment.
        grid::drawCellText(painter, opt.rect, opt.text, opt.displayAlignment,
                           isNumberValue(index.data(grid::ValueRole)));
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        const dbf::FieldDef* field = editField(index.column());
        picture::bind(edit, editPicture(index.column()), field ? field->width : -1,
                      field ? field->decimals : -1);
        // createEditor is const, hence the mutable members; they remember the last editor opened
        // and its cell so accept() can commit an edit still in progress.
        editor_ = edit;
        editing_ = index;
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The stored number is shown through the column's picture with its padding trimmed.
        static_cast<QLineEdit*>(editor)->setText(
            picture::formatFull(index.data(Qt::EditRole).toDouble(), editPicture(index.column())).trimmed());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* edit = static_cast<QLineEdit*>(editor);
        // A number cut short by a refused key leaves the cell as it was, not with the digits typed before.
        if (picture::refusedTyping(edit)) return;
        const picture::Reading r = picture::read(edit);
        // A reading that fails is reported, and the model keeps the cell's old value.
        if (!r.ok()) {
            MSGSTOP(r.message);
            return;
        }
        model->setData(index, r.value, Qt::EditRole);
    }

    // The editor open on a cell, if any, and its cell.
    QLineEdit* openEditor() const { return editor_; }
    QModelIndex editedCell() const { return editing_; }

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && object == editor_) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Only keys that would commit and leave the editor are checked: Return, Enter, Tab and
            // Backtab.
            const bool leaves =
                key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab;
            // After refused typing the check is skipped and the key goes on; setModelData then
            // leaves the cell as it was.
            if (leaves && !picture::refusedTyping(editor_)) {
                const picture::Reading r = picture::read(editor_);
                if (!r.ok()) {
                    MSGSTOP(r.message);
                    // Swallowing the key keeps the editor open with the text as typed.
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    QTableView* view_;
    // QPointer becomes null once Qt deletes the editor, so openEditor() never hands back a deleted
    // widget.
    mutable QPointer<QLineEdit> editor_;
    // A persistent index follows its cell and turns invalid if the cell goes away.
    mutable QPersistentModelIndex editing_;
};

StockDialog::StockDialog(std::vector<StockRow> rows, QWidget* parent)
    : QDialog(parent), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("AL_STOCK"));
    if (TApplication* app = OAPP()) setFont(app->oFont);
    setWindowTitle(QStringLiteral("Gestión de Precio y Stock de Ingredientes"));
    resize(620, 420);

    // Fills one ArrayColumn; a column is read-only unless `editable` is given.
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
    // The code column is marked as a code and takes the ingredient code width, 6.
    code.dataLength = kCodeWidth;
    model_ = new ArrayModel(
        {code, column(QStringLiteral("Familia"), kFamily, Qt::AlignLeft),
         column(QStringLiteral("Ingrediente"), kName, Qt::AlignLeft),
         column(QStringLiteral("Precio"), kPrice, Qt::AlignRight, QStringLiteral("@E 999,999.99"), true),
         column(QStringLiteral("Stock"), kStock, Qt::AlignRight, QStringLiteral("@E 9,999.99"), true)},
        this);
    QVector<QVariantList> list;
    list.reserve(static_cast<int>(rows_.size()));
    // Each model row holds the five values in Column order.
    for (const StockRow& r : rows_) list << QVariantList{r.code, r.family, r.name, r.price, r.stock};
    model_->setRows(list);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("110"));
    grid_->setModel(model_);
    delegate_ = new StockDelegate(grid_);
    grid_->setItemDelegate(delegate_);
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
    // The cursor starts on the first row's price, the first editable cell; an empty list gets no
    // current index.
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
    // Neither button becomes the dialog's default, so Return or Enter in the grid does not press
    // one.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &StockDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    grid_->setFocus();
}

// Starts from rows_, which keeps recno, code, family and name, and takes only price and stock from
// the model row of the same index; rows_ itself is never changed, so it stays the list as read.
std::vector<StockRow> StockDialog::rows() const {
    std::vector<StockRow> out = rows_;
    for (size_t i = 0; i < out.size(); ++i) {
        const QVariantList& r = model_->row(static_cast<int>(i));
        out[i].price = r.value(kPrice).toDouble();
        out[i].stock = r.value(kStock).toDouble();
    }
    return out;
}

void StockDialog::showCell(int row, int column) {
    grid_->setCurrentIndex(model_->index(row, column));
    grid_->setFocus(Qt::OtherFocusReason);
}

// A LineRefused error names an ingredient record, and that record's row is returned at once.
// Otherwise each changed row is planned alone; the first whose plan throws is returned. With rows
// 2 and 5 changed and row 5 refused alone, the result is 5; if both plan cleanly alone, it is 2.
int StockDialog::refusedRow(dbf::Workspace& ws, const catalogue::CascadeError& e) const {
    if (const auto* line = dynamic_cast<const LineRefused*>(&e))
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].recno == line->ingredient()) return static_cast<int>(i);
    const std::vector<StockRow> edited = rows();
    // Without the ingredient area open the loop does not run, and the result is -1.
    dbf::WorkArea* al = ws.find("AL");
    int first = -1;
    for (size_t i = 0; i < edited.size() && al; ++i) {
        // Both numbers are compared exactly with the values read; a row that differs in neither is
        // skipped.
        if (edited[i].price == rows_[i].price && edited[i].stock == rows_[i].stock) continue;
        if (first < 0) first = static_cast<int>(i);
        // The row's change alone, planned (read only) as a saved change of the ingredient.
        try {
            // KeepPlace puts the area back on its record after goTo, also when planning throws.
            catalogue::KeepPlace keep(*al);
            al->goTo(edited[i].recno);
            catalogue::Row row = catalogue::readRow(*al, ingredientFields());
            row.set("ALPRECIO", edited[i].price);
            row.set("ALSTOCK", edited[i].stock);
            AllOrNothing plan(ws);
            // The plan is only built and then dropped; nothing is written.
            planIngredientSave(plan, ws, catalogue::kModify, edited[i].recno, row);
        } catch (const std::exception&) {
            // Any std::exception counts, including dbf::Error from reading the row.
            return static_cast<int>(i);
        }
    }
    return first;  // only all the changes together fail: the first of them
}

void StockDialog::accept() {
    // A cell still being edited is taken as if it were left.
    if (QLineEdit* edit = delegate_->openEditor();
        edit && delegate_->editedCell().isValid() && !picture::refusedTyping(edit)) {
        const picture::Reading r = picture::read(edit);
        if (!r.ok()) {
            MSGSTOP(r.message);
            // A bad reading keeps the dialog open with focus back on the editor.
            edit->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The value must reach the model before rows() is read for writeStock.
        model_->setData(delegate_->editedCell(), r.value, Qt::EditRole);
    }
    dbf::Workspace& ws = catalogue::workspace();
    try {
        // Because the progress window is a local of the try block, unwinding closes it before the
        // message in the handler is shown.
        WorkProgress shown(WorkDialog::progressLook(QStringLiteral("BB_ALIMEN")),
                           QString::fromUtf8("Actualizando los escandallos ..."),
                           QStringLiteral("&Cancelar"));
        // The window's report result goes back to writeStock, and a false result stops it.
        writeStock(ws, rows(),
                   [&](uint64_t done, uint64_t total) { return shown.report(qint64(done), qint64(total)); });
    } catch (const catalogue::CascadeError& e) {
        // Nothing was written: the dialog stays with every row as typed, on the row to mend.
        MSGSTOP(e.text());
        const int row = refusedRow(ws, e);
        // An error on ALSTOCK puts the cursor in the stock column; any other field puts it in the
        // price column.
        if (row >= 0) showCell(row, e.field() == "ALSTOCK" ? kStock : kPrice);
        return;
    }
    // Only reached when writeStock returned without throwing.
    QDialog::accept();
}

}  // namespace ingredients

void ALSTOCK(QTableView* oGrid, QWidget* oDlg) {
    using namespace catalogue;
    dbf::Workspace& ws = workspace();
    dbf::WorkArea* al = ws.find("AL");
    // Nothing opens when the ingredient area is not open.
    if (!al) return;
    {
        // The guards live in the inner block so they end before refreshAfter runs; KeepPlace
        // returns the area to the record it was on.
        KeepPlace keep(*al);
        EditGuard guard;
        std::vector<ingredients::StockRow> rows;
        try {
            // A read error is reported and no dialog opens.
            rows = ingredients::readStock(*al);
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
            return;
        }
        // The parent is the calling dialog, else the main window, else none.
        QWidget* parent = oDlg ? oDlg : (OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr);
        ingredients::StockDialog dlg(std::move(rows), parent);
        DLGCENTER(&dlg);
        dlg.exec();  // OK writes the rows
    }
    // The grid is refreshed whether the dialog was accepted or cancelled.
    refreshAfter(oGrid, nullptr);
}
