/*
 * Works out the current menu's shopping list into the scratch table TS and shows it in a dialog
 * whose grid reads TS directly. shoppingList takes the current menu's code and description, fills
 * TS through buildList under a wait cursor, and on a CascadeError or dbf::Error shows the message
 * and stops before any dialog. Unless only computing, it opens ShoppingDialog with the list total,
 * then selects the menu table again and refreshes the caller's grid. The list must therefore be
 * built before the dialog is made, and the dialog's destructor detaches its model from TS.
 */
#include "menus/shopping.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "menus/print.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/fsdi.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "shell/xlsexport.h"

namespace menus {

namespace {

// The list's grid model: the number columns' headers stand on the right, as their data.
class ListModel : public TableModel {
  public:
    using TableModel::TableModel;
    // Only the header alignment of right-aligned columns is changed, so a number column's header
    // lines up with its figures; every other role and orientation goes to TableModel.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 &&
            section < columnCount() && column(section).alignment & Qt::AlignRight)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return TableModel::headerData(section, orientation, role);
    }
};

// A column given a picture is a number column (quantity or price), so it is right-aligned, which
// ListModel's header follows.
TableColumn listColumn(const char* header, const char* field, const QString& picture = {}) {
    TableColumn c = fieldColumn(QString::fromUtf8(header), QString::fromLatin1(field), picture);
    if (!picture.isEmpty()) c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// Widens the grid's column to the widest text of `field` in the list's lines.
void widenForLines(QTableView* grid, int column, dbf::WorkArea& ts, const char* field) {
    catalogue::KeepPlace keep(ts);
    // Walks every line of TS so that no supplier name is cut, however far down the list it is.
    for (ts.goTop(); !ts.eof(); ts.skip())
        grid::widenColumnFor(grid, column, codec::fromAnsi(catalogue::rtrim(ts.getString(field))));
}

}  // namespace

// --- the list dialog ------------------------------------------------------------------------------

ShoppingDialog::ShoppingDialog(MenuKind kind, const QString& title, double total, QWidget* parent)
    : QDialog(parent), kind_(kind) {
    // The buttons are named by their control numbers, and button() finds them by those names.
    setObjectName(QStringLiteral("ME_ESCAN"));
    setWindowTitle(title);
    if (TApplication* app = OAPP()) setFont(app->oFont);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("110"));
    UT_BRWROWCONFIG(grid_);
    TableColumn code = listColumn("Código", "ESINGRED");
    code.code = true;
    QVector<TableColumn> columns = {code, listColumn("Ingrediente", "ESINDENOMI"),
                                    listColumn("Unidad", "ESUNIDAD"),
                                    listColumn("Cantidad", "ESCANTIDAD", kListQuantityPicture),
                                    listColumn("Precio", "ESPRECIO", kListPricePicture)};
    QVector<int> widths = {60, 250, 60, 60, 60};
    // Only weekly lists get the supplier column, at index 5, and a sixth width so the widths stay
    // matched to the columns.
    if (kind == MenuKind::Weekly) {
        columns << listColumn("Proveedor", "ESPROVEED");
        widths << 60;
    }
    // With no TS area open there is no model: model_ stays null, and the supplier widening,
    // followGrid and refreshAfter are all skipped.
    if (dbf::WorkArea* ts = catalogue::workspace().find("TS")) {
        model_ = new ListModel(*ts, columns, this);
        grid_->setModel(model_);
    }
    grid::setDefaultColumnWidths(grid_, widths);
    // The total is only shown: its column gets the room it needs, and the dialog shows every column.
    const QString totalText = picture::formatFull(total, kListPricePicture);
    // Column 4 is the price column; the total is formatted with the lines' own price picture, so a
    // total as wide as 9,999,999.99 still fits above the footer.
    grid::widenColumnFor(grid_, 4, totalText);
    // A supplier's name (up to 50 characters) is read whole: its column is as wide as the longest.
    if (kind == MenuKind::Weekly && model_) widenForLines(grid_, 5, *model_->area(), "ESPROVEED");
    grid_->setMinimumSize(620, 300);
    grid::showColumnsWhole(grid_);
    layout->addWidget(grid_);
    footer_ = new grid::Footer(grid_, this);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->setText(4, totalText, Qt::AlignRight);
    layout->addWidget(footer_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch();
    // Each number becomes the button's object name; the connect calls below look the buttons up by
    // these numbers, so both must change together.
    const std::pair<int, const char*> captions[] = {{200, "&Imprimir"}, {201, "&Excel"}, {2, "&Salir"}};
    for (const auto& [n, caption] : captions) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::number(n));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Printing closes the dialog with accept, while Salir rejects it; shoppingList does the same
    // either way.
    connect(button(200), &QPushButton::clicked, this, [this] {
        printShoppingList(kind_, nullptr);
        accept();
    });
    connect(button(201), &QPushButton::clicked, this,
            [this] { UT_EXPORTXLS(grid_, QStringLiteral("Lista de la compra")); });
    connect(button(2), &QPushButton::clicked, this, &QDialog::reject);
    if (model_) {
        catalogue::followGrid(grid_);
        catalogue::refreshAfter(grid_, nullptr);
    }
}

// The model is a child of the dialog and is deleted with it; detaching it first cuts its tie to
// the scratch area.
ShoppingDialog::~ShoppingDialog() {
    if (model_) model_->detach();
}

QPushButton* ShoppingDialog::button(int control) const {
    return findChild<QPushButton*>(QString::number(control));
}

void shoppingList(MenuKind kind, QTableView* grid, QWidget* wnd, bool computeOnly) {
    const MenuTables& t = tablesOf(kind);
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* menus = ws.find(t.menuAlias);
    // With no menu table open nothing is done and no message is shown.
    if (!menus) return;
    QString description;
    double total = 0;
    try {
        WaitCursor wait;
        description = codec::fromAnsi(menus->getString(t.description));
        // Reading the description and building the list sit inside the try, so a read error gives
        // the same message as a failed list.
        total = buildList(ws, kind, menus->getString(t.code));
    } catch (const catalogue::CascadeError& e) {
        MSGSTOP(QString::fromUtf8("No se ha podido obtener la lista de la compra.\r\n") + e.text());
        return;
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromUtf8("No se ha podido obtener la lista de la compra.\r\n") +
                QString::fromStdString(e.what()));
        return;
    }
    // When only computing, TS keeps the list at the top of its order, and neither the dialog nor
    // the caller's grid is touched.
    if (computeOnly) return;
    {
        EditGuard guard;
        QWidget* owner = wnd;
        // Owner chosen in order: the given window, then the application's open dialog, then its
        // main window; with no application the dialog has no parent.
        if (!owner && OAPP())
            owner = OAPP()->oDlg ? OAPP()->oDlg.data() : static_cast<QWidget*>(OAPP()->oWndMain.data());
        ShoppingDialog dlg(kind, QStringLiteral("Lista de la compra de: ") + description, total, owner);
        DLGCENTER(&dlg);
        dlg.exec();
        // The menu table becomes the selected area again after the dialog. A failure here is
        // swallowed, so the caller's grid is still refreshed.
        try {
            ws.select(t.menuAlias);
        } catch (const dbf::Error&) {
        }
    }
    catalogue::refreshAfter(grid, nullptr);
}

}  // namespace menus
