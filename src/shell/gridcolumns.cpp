/*
 * Implements the column dialog. It copies the grid's header, in visual order, into four parallel
 * arrays (logical index, header text, shown flag, width) and lists them as checkmark and header
 * rows in a small ArrayModel. Every button acts on the grid's header at once and then updates the
 * arrays and the list the same way, so list row p stands for the grid column at visual position p.
 * The layout taken when the dialog opens is put back on cancel; accepting leaves the grid as it
 * is.
 */
#include "shell/gridcolumns.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/application.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in a plain static function
// that the anonymous namespace below calls.
static void initServicesResources() {
    Q_INIT_RESOURCE(services);
}

namespace {

// Built once, on first use; the resource is registered before the icon file is loaded from it.
QIcon checkIcon() {
    static const QIcon icon = [] {
        initServicesResources();
        return QIcon(QStringLiteral(":/services/check16.svg"));
    }();
    return icon;
}

// No button becomes the dialog's default, so pressing Enter does not press a button by itself.
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

ColumnDialog::ColumnDialog(QTableView* grid, const QString& cKey, QWidget* parent)
    : QDialog(parent), grid_(grid) {
    setObjectName(QStringLiteral("UT_BRWCONFIG_ES"));
    setWindowTitle(QString::fromUtf8("Configuración de columnas"));
    TApplication* app = OAPP();
    if (app) setFont(app->oFont);

    QHeaderView* header = grid_->horizontalHeader();
    // Walks the header in visual order and keeps each column's logical index. Moving a section
    // takes visual positions, while showing, hiding and sizing take logical indexes.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        logical_ << logical;
        headers_ << grid_->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        visible_ << !header->isSectionHidden(logical);
        widths_ << columnWidth(header, logical);
    }

    // The layout to go back to: written to the settings file and read back from it.
    saved_ = GridState::capture(grid_);
    // The current layout is written to the screen's key and read back. The read-back layout
    // replaces the captured one only when it is not empty; with no key, the captured layout is
    // kept.
    if (app && !cKey.isEmpty()) {
        IniFile ini(app->cInifile);
        ini.write(QStringLiteral("Browse"), cKey, saved_.toText());
        const GridState stored = GridState::fromText(ini.read(QStringLiteral("Browse"), cKey));
        if (!stored.isEmpty()) saved_ = stored;
    }

    auto* text =
        new QLabel(QString::fromUtf8("Marque las columnas que le gustaria hace visible en esta ventana. "
                                     "Utilice los botones subir y bajar para reordenar las columnas"),
                   this);
    text->setWordWrap(true);

    ArrayColumn ver;
    ver.header = QStringLiteral("Ver");
    ver.field = 0;
    // Ver is an image column, so it shows the check icon for a shown grid column and no text.
    ver.image = [](const QVariantList& row) { return row.value(0).toBool() ? checkIcon() : QIcon(); };
    ArrayColumn columna;
    columna.header = QStringLiteral("Columna");
    columna.field = 1;
    model_ = new ArrayModel({ver, columna}, this);

    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("list100"));
    list_->setModel(model_);
    UT_BRWROWCONFIG(list_);
    list_->verticalHeader()->setVisible(false);
    list_->verticalHeader()->setDefaultSectionSize(grid::kRowHeight);
    list_->horizontalHeader()->setFixedHeight(grid::kRowHeight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setIconSize(QSize(16, 16));
    list_->horizontalHeader()->resizeSection(0, 24);
    list_->horizontalHeader()->resizeSection(1, 40);

    auto* widthLabel = new QLabel(QStringLiteral("Anchura de la columna"), this);
    width_ = new QSpinBox(this);
    width_->setObjectName(QStringLiteral("width101"));
    width_->setRange(1, 999);  // picture "999", above 0

    auto* up = button(QStringLiteral("&Subir"), "button404", this);
    auto* down = button(QStringLiteral("&Bajar"), "button405", this);
    auto* show = button(QStringLiteral("&Mostrar"), "button402", this);
    auto* hide = button(QStringLiteral("&Ocultar"), "button403", this);
    auto* ok = button(QStringLiteral("&Aceptar"), "button400", this);
    auto* cancel = button(QStringLiteral("&Cancelar"), "button401", this);

    auto* side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addSpacing(8);
    side->addWidget(show);
    side->addWidget(hide);
    side->addStretch();
    side->addWidget(widthLabel);
    side->addWidget(width_);
    side->addSpacing(8);
    side->addWidget(ok);
    side->addWidget(cancel);
    auto* layout = new QGridLayout(this);
    layout->addWidget(text, 0, 0, 1, 2);
    layout->addWidget(list_, 1, 0);
    layout->addLayout(side, 1, 1);
    resize(360, 330);

    connect(up, &QPushButton::clicked, this, &ColumnDialog::moveUp);
    connect(down, &QPushButton::clicked, this, &ColumnDialog::moveDown);
    connect(show, &QPushButton::clicked, this, &ColumnDialog::showColumn);
    connect(hide, &QPushButton::clicked, this, &ColumnDialog::hideColumn);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ColumnDialog::reject);
    connect(width_, &QSpinBox::editingFinished, this, [this] { setWidth(width_->value()); });
    // A double click selects the row and toggles its column between shown and hidden.
    connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        select(index.row());
        if (visible_.value(index.row()))
            hideColumn();
        else
            showColumn();
    });

    // The list is filled and row 0 selected before the row-change connection is made. From then on
    // the connection keeps the width field in step as the selection moves.
    refreshList();
    select(0);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { refreshWidth(); });
}

int ColumnDialog::current() const {
    const QModelIndex index = list_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void ColumnDialog::select(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    list_->setCurrentIndex(model_->index(row, 1));
    list_->selectRow(row);
    refreshWidth();
}

// Resetting the model loses the current row, so the row is taken beforehand and selected again,
// which also refreshes the width field.
void ColumnDialog::refreshList() {
    QVector<QVariantList> rows;
    for (int i = 0; i < headers_.size(); ++i) rows.push_back({visible_[i], headers_[i]});
    const int keep = current();
    model_->setRows(rows);
    if (keep >= 0) select(keep);
}

void ColumnDialog::refreshWidth() {
    const int p = current();
    if (p >= 0) width_->setValue(widths_[p]);
}

// Swaps the entries in all four arrays and in the list together, so list rows and grid positions
// stay matched.
void ColumnDialog::swapEntries(int a, int b) {
    std::swap(logical_[a], logical_[b]);
    std::swap(headers_[a], headers_[b]);
    std::swap(visible_[a], visible_[b]);
    std::swap(widths_[a], widths_[b]);
    model_->swapRows(a, b);
}

void ColumnDialog::moveUp() {
    const int p = current();
    if (p <= 0) {
        MSGSTOP(QStringLiteral("No se puede desplazar la columna."));
        return;
    }
    // The list row is the column's visual position, so it goes straight to moveSection. With p =
    // 2, the grid column at position 2 moves to 1, entries 2 and 1 swap, and row 1 stays selected.
    // Row 0 cannot go up.
    grid_->horizontalHeader()->moveSection(p, p - 1);
    grid::fitLastColumn(grid_->horizontalHeader());
    swapEntries(p, p - 1);
    select(p - 1);
}

void ColumnDialog::moveDown() {
    const int p = current();
    // The last row, or no selection, cannot go down.
    if (p < 0 || p >= logical_.size() - 1) {
        MSGSTOP(QStringLiteral("No se puede desplazar la columna."));
        return;
    }
    grid_->horizontalHeader()->moveSection(p, p + 1);
    grid::fitLastColumn(grid_->horizontalHeader());
    swapEntries(p, p + 1);
    select(p + 1);
}

void ColumnDialog::showColumn() {
    const int p = current();
    if (p < 0) return;
    // Showing and hiding take the logical index kept for this row.
    grid_->horizontalHeader()->showSection(logical_[p]);
    grid::fitLastColumn(grid_->horizontalHeader());
    visible_[p] = true;
    refreshList();
}

void ColumnDialog::hideColumn() {
    const int p = current();
    if (p < 0) return;
    // A grid keeps at least one column shown: with none it would be blank, saved so and exported empty.
    if (visible_[p] && std::count(visible_.begin(), visible_.end(), true) <= 1) {
        MSGALERT(QStringLiteral("No se puede ocultar la columna."));
        return;
    }
    grid_->horizontalHeader()->hideSection(logical_[p]);
    grid::fitLastColumn(grid_->horizontalHeader());
    visible_[p] = false;
    refreshList();
}

void ColumnDialog::setWidth(int width) {
    const int p = current();
    // Nothing happens without a selected row or for a width below 1. The spin box is set as well,
    // for calls that do not come from it.
    if (p < 0 || width < 1) return;
    widths_[p] = width;
    width_->setValue(width);
    setColumnWidth(grid_->horizontalHeader(), logical_[p], width);
    grid_->viewport()->update();
}

// Puts back the layout saved when the dialog opened and then closes, so Escape and Cancelar both
// undo every change.
void ColumnDialog::reject() {
    saved_.apply(grid_);
    QDialog::reject();
}

bool UT_BRWCOLCONFIG(QTableView* grid, const QString& cKey) {
    // Without a grid or a model no dialog opens and the result is false. The grid gets the focus
    // back whichever way the dialog ends.
    if (!grid || !grid->model()) return false;
    TApplication* app = OAPP();
    ColumnDialog dlg(grid, cKey, app ? app->oWndMain.data() : nullptr);
    dlg.adjustSize();
    DLGCENTER(&dlg);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (grid) grid->setFocus();
    return accepted;
}
