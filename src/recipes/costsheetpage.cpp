/*
 * Widgets and operations for a recipe's cost sheet, working over the CostSheet work copy in
 * TEMPESC. CostSheetPage shows the lines in a grid with the totals beside it, and its buttons call
 * TSEDITA, TSBORRA and TSRECALC. These run CostLineEditor or DinersDialog and write the copy
 * through CostSheet. Each dialog calls its save or change callback from accept(); when the
 * callback throws, the dialog shows the message and stays open. After each operation the grid is
 * refreshed and the page reads the totals from the sheet again.
 */
#include "recipes/costsheetpage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <utility>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/rules.h"
#include "recipes/editorparts.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/autoget.h"
#include "ui/draw.h"

namespace recipes {

namespace {

// Edit pictures: kQuantity and kLineAmount serve the line editor's fields, kAmount the page's
// totals, final price and KCal column, kMultiplier the multiplier, and kDiners the diner counts.
const QString kQuantity = QStringLiteral("@E 99.999");
const QString kLineAmount = QStringLiteral("@E 99,999.99");
const QString kAmount = QStringLiteral("@E 999,999.99");
// The grid shows every value a line's field holds: ESCANTIDAD 12.3 and ESPRECIO 10.2 (ESKCAL, 8.2, fits
// kAmount).
const QString kLineQuantityColumn = QStringLiteral("@E 99,999,999.999");
const QString kLinePriceColumn = QStringLiteral("@E 9,999,999.99");
const QString kMultiplier = QStringLiteral("@E 99.99");
const QString kDiners = QStringLiteral(" 999 ");

// Shows the text of a caught exception as a stop message; used for dbf::Error, which the callers
// catch and do not rethrow.
void tell(const std::exception& e) {
    MSGSTOP(QString::fromStdString(e.what()));
}

// The grid's columns over TEMPESC fields, with the numeric ones aligned right.
QVector<catalogue::GridColumn> lineColumns() {
    using catalogue::column;
    // Takes the column by value, so the returned copy is the one that carries the alignment.
    auto right = [](catalogue::GridColumn c) {
        c.column.alignment = Qt::AlignRight | Qt::AlignVCenter;
        return c;
    };
    return {catalogue::codeColumn(QString::fromUtf8("Código"), QStringLiteral("ESINGRED"), 46),
            column(QStringLiteral("Ingrediente"), QStringLiteral("ESINDENOMI"), 120),
            column(QStringLiteral("Unidad"), QStringLiteral("ESUNIDAD"), 48),
            right(column(QStringLiteral("Cantid."), QStringLiteral("ESCANTIDAD"), 40, kLineQuantityColumn)),
            right(column(QStringLiteral("Precio"), QStringLiteral("ESPRECIO"), 40, kLinePriceColumn)),
            right(column(QStringLiteral("KCal."), QStringLiteral("ESKCAL"), 40, kAmount)),
            column(QStringLiteral("Proveedor"), QStringLiteral("ESPROVEED"), 60)};
}

}  // namespace

// --- line editor -------------------------------------------------------------------------------------

CostLineEditor::CostLineEditor(const QString& recipeTitle, QWidget* parent) : QDialog(parent) {
    // Controls are named by their numbers, and field() finds the line edits by those names, so
    // each number must be unique within the dialog.
    setObjectName(QStringLiteral("RE_ESCAN1_ES"));
    useProgramFont(this);
    auto* layout = new QVBoxLayout(this);
    QLabel* title = numberedLabel(this, 200, recipeTitle);
    QPalette blue = title->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    title->setPalette(blue);
    layout->addWidget(title);

    auto* form = new QGridLayout;
    // The code edit completes from OAGET's ingredient list when OAGET exists; otherwise it gets no
    // list.
    auto* code = new TAutoGet(this);
    code->setObjectName(QStringLiteral("101"));
    code->ReDefine(OAGET() ? &OAGET()->aIng : nullptr);
    picture::bind(code, QStringLiteral("@!"), 6);
    code->setMaxLength(6);
    pick_ = sideButton(this, 111, QStringLiteral("..."), QStringLiteral("seleccionar ingrediente"));
    addRow(form, 0, QString::fromUtf8("Código:"), code, pick_);
    addRow(form, 1, QStringLiteral("Ingrediente:"), textField(this, 103, 30, QStringLiteral("@!")));
    addRow(form, 2, QStringLiteral("Unidad:"), textField(this, 104, 10, QStringLiteral("@!")));
    // Width and decimals follow the line's fields: quantity 12.3, price 10.2 and kilocalories 8.2,
    // so a typed value the field accepts fits the record.
    addRow(form, 3, QStringLiteral("Cantidad:"),
           numberField(this, 102, kQuantity, 12, 3, picture::Sign::NotNegative));
    fixed_ = new QCheckBox(QStringLiteral("Cantidad fija"), this);
    fixed_->setObjectName(QStringLiteral("108"));
    form->addWidget(fixed_, 4, 1);
    addRow(form, 5, QStringLiteral("Precio:"), numberField(this, 105, kLineAmount, 10, 2));
    addRow(form, 6, QStringLiteral("KCal.:"), numberField(this, 106, kLineAmount, 8, 2));
    addRow(form, 7, QStringLiteral("Proveedor:"), textField(this, 107, 50, QStringLiteral("@!")));
    layout->addLayout(form);

    QPushButton* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    QPushButton* cancel = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    ok->setDefault(true);
    ok->setFocusPolicy(Qt::TabFocus);  // a click leaves the focus where it is: accept() checks it once
    connect(ok, &QPushButton::clicked, this, &CostLineEditor::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttonRow({ok, cancel}));
    // Leaving the quantity reprices the line from the ingredient AL stands on. A false return,
    // when the result would not fit, is handed back to onLeaveNumber.
    onLeaveNumber(field(102), [this](double) { return priceFromIngredient(); }, {cancel});
    code->setFocus();
}

// Finds a child line edit by its control number; null when no such child exists.
QLineEdit* CostLineEditor::field(int control) const {
    return findChild<QLineEdit*>(QString::number(control));
}

// Shows a stored line. Numbers go through formatFull, so a stored value wider than the edit
// picture still shows whole.
void CostLineEditor::setLine(const CostLine& l) {
    field(101)->setText(l.ingredient);
    field(103)->setText(l.name);
    field(104)->setText(l.unit);
    // A value the field holds shows whole even when typing it would not fit the picture.
    field(102)->setText(picture::formatFull(l.quantity, kQuantity));
    fixed_->setChecked(l.fixed);
    field(105)->setText(picture::formatFull(l.price, kLineAmount));
    field(106)->setText(picture::formatFull(l.kcal, kLineAmount));
    field(107)->setText(l.supplier);
}

// Starts from `base`, so the recipe and user codes, which the dialog does not show, are carried
// into the result. Only the code is trimmed; other text is kept as typed.
CostLine CostLineEditor::line(const CostLine& base) const {
    CostLine l = base;
    l.ingredient = field(101)->text().trimmed();
    l.name = field(103)->text();
    l.unit = field(104)->text();
    l.quantity = picture::valueOf(field(102));
    l.fixed = fixed_->isChecked();
    l.price = picture::valueOf(field(105));
    l.kcal = picture::valueOf(field(106));
    l.supplier = field(107)->text();
    return l;
}

// Fills the fields from an ingredient's values, as a picker or a code lookup gives them. The fixed
// flag is left as it was.
void CostLineEditor::fill(const ingredients::LineValues& v) {
    field(101)->setText(v.code);
    field(103)->setText(v.name);
    field(104)->setText(v.unit);
    field(102)->setText(picture::formatFull(v.quantity, kQuantity));
    field(105)->setText(picture::formatFull(v.price, kLineAmount));
    field(106)->setText(picture::formatFull(v.kcal, kLineAmount));
    field(107)->setText(v.supplier);
}

// Replaces any earlier check: the old FieldCheck is deleted before a new one is built on the code
// field, with button 2 (Cancel) passed to it.
void CostLineEditor::setCodeCheck(std::function<bool(QLineEdit*)> check) {
    delete check_;
    check_ = new catalogue::FieldCheck(field(101), std::move(check), {findChild<QPushButton*>("2")});
}

// Maps the field named in a CascadeError to the edit the user can change. The recipe totals
// REESCAN and REPFINAL go to the price, since the line's price feeds them; any other name gives
// null and the focus stays where it is.
QLineEdit* CostLineEditor::fieldFor(const std::string& name) const {
    if (name == "ESCANTIDAD") return field(102);
    if (name == "ESPRECIO" || name == "REESCAN" || name == "REPFINAL") return field(105);
    if (name == "ESKCAL") return field(106);
    return nullptr;
}

// Copies the stored values into every field the user has not edited. setText clears the modified
// flag, so a field filled by code counts as untouched and keeps following.
void CostLineEditor::follow(const CostLine& stored) {
    const std::pair<int, QString> texts[] = {
        {101, stored.ingredient}, {103, stored.name}, {104, stored.unit}, {107, stored.supplier}};
    for (const auto& [control, text] : texts)
        if (!field(control)->isModified()) field(control)->setText(text);
    if (!field(102)->isModified()) field(102)->setText(picture::formatFull(stored.quantity, kQuantity));
    if (!field(105)->isModified()) field(105)->setText(picture::formatFull(stored.price, kLineAmount));
    if (!field(106)->isModified()) field(106)->setText(picture::formatFull(stored.kcal, kLineAmount));
}

// Line price and kilocalories are the quantity times AL's unit values, rounded to 2 decimals. For
// example, quantity 1.500 with ALPRECIO 4.20 and ALKCAL 100 gives 6.30 and 150.00. With AL missing
// or at its end both are 0. Both values are checked against the line's fields before any edit
// changes; on a refusal the edits stay as they were and the result is false.
bool CostLineEditor::priceFromIngredient(bool untouched) {
    double price = 0;
    double kcal = 0;
    if (dbf::WorkArea* al = catalogue::workspace().find("AL"); al && !al->eof()) {
        price = al->getNumber("ALPRECIO");
        kcal = al->getNumber("ALKCAL");
    }
    const double quantity = picture::valueOf(field(102));
    const double linePrice = roundTo(quantity * price, 2);
    const double lineKcal = roundTo(quantity * kcal, 2);
    try {
        const QString what =
            QString::fromUtf8("Línea de %1 del escandallo.").arg(field(103)->text().trimmed());
        ingredients::requireFits("ESCANDA", "ESPRECIO", linePrice, what);
        ingredients::requireFits("ESCANDA", "ESKCAL", lineKcal, what);
    } catch (const catalogue::CascadeError& e) {
        MSGSTOP(e.text());
        return false;
    }
    // With `untouched`, price and kilocalories typed by hand are kept and only unedited fields are
    // repriced.
    if (!untouched || !field(105)->isModified())
        field(105)->setText(picture::formatFull(linePrice, kLineAmount));
    if (!untouched || !field(106)->isModified())
        field(106)->setText(picture::formatFull(lineKcal, kLineAmount));
    return true;
}

// leaveFocused first runs the leave check of the focused field, then every number is checked, then
// the save callback runs. A CascadeError moves the focus to the field it names and keeps the
// dialog open, and so does a dbf::Error. The dialog closes only when saving succeeded or there is
// no save callback.
void CostLineEditor::accept() {
    if (!leaveFocused(this) || !catalogue::numbersAreRight(this)) return;
    if (save_) {
        try {
            save_();
        } catch (const catalogue::CascadeError& e) {
            MSGSTOP(e.text());
            if (QLineEdit* f = fieldFor(e.field())) f->setFocus(Qt::OtherFocusReason);
            return;
        } catch (const dbf::Error& e) {
            tell(e);
            return;
        }
    }
    QDialog::accept();
}

// --- diners ------------------------------------------------------------------------------------------

DinersDialog::DinersDialog(int old, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RE_ESCAN2_ES"));
    useProgramFont(this);
    setWindowTitle(QString::fromUtf8("Cambio de nº de comensales del escandallo"));
    auto* layout = new QVBoxLayout(this);
    QLabel* text = numberedLabel(this, 10,
                                 QString::fromUtf8("Al cambiar el número de comensales podrá recalcular el "
                                                   "escandallo automáticamente para el nuevo número de "
                                                   "comensales."));
    text->setWordWrap(true);
    text->setAutoFillBackground(true);
    QPalette white = text->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    text->setPalette(white);
    text->setMargin(6);
    layout->addWidget(text);
    auto* form = new QGridLayout;
    // The current count is shown read-only; only the new count can be typed.
    QLineEdit* oldCount = numberField(this, 12, kDiners, 3, 0, picture::Sign::NotNegative);
    oldCount->setText(picture::formatFull(old, kDiners));
    oldCount->setReadOnly(true);
    addRow(form, 0, QStringLiteral("Comensales actuales:"), oldCount);
    new_ = numberField(this, 14, kDiners, 3, 0, picture::Sign::NotNegative);
    new_->setText(picture::formatFull(old, kDiners));
    addRow(form, 1, QStringLiteral("Nuevos comensales:"), new_);
    yes_ = new QRadioButton(QStringLiteral("Si"), this);
    yes_->setObjectName(QStringLiteral("16"));
    no_ = new QRadioButton(QStringLiteral("No"), this);
    no_->setObjectName(QStringLiteral("17"));
    (old == 0 ? no_ : yes_)->setChecked(true);
    auto* radios = new QHBoxLayout;
    radios->addWidget(yes_);
    radios->addWidget(no_);
    radios->addStretch();
    form->addWidget(new QLabel(QStringLiteral("Recalcular Escandallo"), this), 2, 0);
    form->addLayout(radios, 2, 1);
    layout->addLayout(form);
    QPushButton* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    QPushButton* cancel = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &DinersDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttonRow({ok, cancel}));
    new_->setFocus();
    new_->selectAll();
}

// The typed count is rounded to the nearest whole number.
int DinersDialog::count() const {
    return static_cast<int>(std::lround(picture::valueOf(new_)));
}

// The change callback applies the count through CostSheet::changeDiners. On a refusal the message
// is shown, the focus goes back to the new count and the dialog stays open.
void DinersDialog::accept() {
    if (!catalogue::numbersAreRight(this)) return;
    if (change_) {
        try {
            change_();
        } catch (const catalogue::CascadeError& e) {
            MSGSTOP(e.text());
            new_->setFocus(Qt::OtherFocusReason);
            return;
        } catch (const dbf::Error& e) {
            tell(e);
            return;
        }
    }
    QDialog::accept();
}

bool DinersDialog::rescale() const {
    return yes_->isChecked();
}

// --- the page ----------------------------------------------------------------------------------------

CostSheetPage::CostSheetPage(CostSheet& sheet, QWidget* parent) : QWidget(parent), sheet_(sheet) {
    // Builds the layout: the diners row, the grid with its buttons, then the totals with the
    // multiplier and final price.
    setObjectName(QStringLiteral("RE_EDIT_F_ES"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Comensales:"), this));
    QLineEdit* diners = numberField(this, 11, kDiners, 3, 0, picture::Sign::NotNegative);
    diners->setMaximumWidth(60);
    top->addWidget(diners);
    QPushButton* change = numberedButton(this, 104, QStringLiteral("&Cambiar"));
    top->addWidget(change);
    top->addStretch();
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("110"));
    UT_BRWROWCONFIG(grid_);
    const QVector<catalogue::GridColumn> columns = lineColumns();
    QVector<TableColumn> tableColumns;
    for (const catalogue::GridColumn& c : columns) tableColumns << c.column;
    // The model reads rows straight from the sheet's work area, so each grid row is a TEMPESC
    // record. The destructor detaches it.
    model_ = new TableModel(sheet_.area(), tableColumns, this);
    grid_->setModel(model_);
    catalogue::setGridWidths(grid_, columns);
    catalogue::followGrid(grid_);
    middle->addWidget(grid_, 1);
    auto* buttons = new QVBoxLayout;
    QPushButton* add = numberedButton(this, 101, QStringLiteral("&Nuevo"));
    QPushButton* modify = numberedButton(this, 102, QStringLiteral("&Modificar"));
    QPushButton* remove = numberedButton(this, 103, QStringLiteral("&Borrar"));
    for (QPushButton* b : {add, modify, remove}) buttons->addWidget(b);
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    auto* totals = new QGridLayout;
    // The four read-only totals are laid out two to a row. Entry i goes in row i / 2, with its
    // label in column (i % 2) * 2 and its edit in the next column; for i = 3 that is row 1,
    // columns 2 and 3.
    const std::pair<int, const char*> shown[] = {{13, "Precio Escandallo*"},
                                                 {15, "Precio/Comensal * "},
                                                 {17, "KCalorias Escand.*"},
                                                 {19, "KCalorias/Comensal * "}};
    QPalette highlight;
    for (int i = 0; i < 4; ++i) {
        QLineEdit* edit = numberField(this, shown[i].first, kAmount, 8, 2);
        edit->setReadOnly(true);
        // The palette is taken from the first edit, with its text set to the system highlight
        // colour. Every later total and the diners field share it.
        if (i == 0) {
            highlight = edit->palette();
            highlight.setColor(QPalette::Text, toQColor(GetSysColor(COLOR_HIGHLIGHT)));
        }
        edit->setPalette(highlight);
        totals->addWidget(new QLabel(QString::fromUtf8(shown[i].second), this), i / 2, (i % 2) * 2);
        totals->addWidget(edit, i / 2, (i % 2) * 2 + 1);
    }
    // The diners field is read-only: the count changes only through the Change button and
    // DinersDialog.
    diners->setReadOnly(true);
    diners->setPalette(highlight);
    QLineEdit* multiplier = numberField(this, 21, kMultiplier, 5, 2);
    QLineEdit* finalPrice = numberField(this, 23, kAmount, 8, 2);
    totals->addWidget(new QLabel(QStringLiteral("Multiplicador:"), this), 2, 0);
    totals->addWidget(multiplier, 2, 1);
    totals->addWidget(new QLabel(QStringLiteral("Precio final:"), this), 2, 2);
    totals->addWidget(finalPrice, 2, 3);
    totals->addWidget(new QLabel(QStringLiteral("* valores obtenidos a partir del escandallo"), this), 3, 0,
                      1, 4);
    layout->addLayout(totals);

    // The multiplier and final price take effect when the edit is left. Each goes through
    // CostSheet, which keeps the other value in step.
    onLeaveNumber(multiplier, [this](double) { return takeMultiplier(); });
    onLeaveNumber(finalPrice, [this](double) { return takeFinalPrice(); });
    connect(add, &QPushButton::clicked, this, &CostSheetPage::newLine);
    connect(modify, &QPushButton::clicked, this, &CostSheetPage::modifyLine);
    connect(remove, &QPushButton::clicked, this, &CostSheetPage::deleteLine);
    connect(change, &QPushButton::clicked, this, &CostSheetPage::changeDiners);
    // Moving to another row refreshes the totals and the state of the buttons.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { refresh(); });
    catalogue::refreshAfter(grid_, nullptr, false);
    refresh();
}

CostSheetPage::~CostSheetPage() {
    model_->detach();
}

QLineEdit* CostSheetPage::field(int control) const {
    return findChild<QLineEdit*>(QString::number(control));
}

QPushButton* CostSheetPage::button(int control) const {
    return findChild<QPushButton*>(QString::number(control));
}

// Writes every total from the sheet into its edit. Modify and Delete are enabled only while the
// area stands on a line. Change is enabled only when recipeCode is set and gives a non-blank code.
void CostSheetPage::refresh() {
    const CostTotals& t = sheet_.totals();
    field(11)->setText(picture::formatFull(t.diners, kDiners));
    // Totals are only shown: they get the room their size needs.
    field(13)->setText(picture::formatFull(t.total, kAmount));
    field(15)->setText(picture::formatFull(t.perDiner, kAmount));
    field(17)->setText(picture::formatFull(t.kcal, kAmount));
    field(19)->setText(picture::formatFull(t.kcalPerDiner, kAmount));
    field(21)->setText(picture::formatFull(t.multiplier, kMultiplier));
    field(23)->setText(picture::formatFull(t.finalPrice, kAmount));
    const bool line = !sheet_.area().eof();
    button(102)->setEnabled(line);
    button(103)->setEnabled(line);
    button(104)->setEnabled(recipeCode && !recipeCode().trimmed().isEmpty());
}

// A value the recipe could not store is refused with a message and the field keeps what was typed, for
// the user to mend; otherwise the fields show what now stands.
bool CostSheetPage::takeMultiplier() {
    // On a refusal the typed value is left in the edit and false goes back to the leave check;
    // otherwise refresh shows the final price or multiplier that followed.
    try {
        sheet_.setMultiplier(picture::valueOf(field(21)));
    } catch (const catalogue::CascadeError& e) {
        MSGSTOP(e.text());
        return false;
    }
    refresh();
    return true;
}

bool CostSheetPage::takeFinalPrice() {
    try {
        sheet_.setFinalPrice(picture::valueOf(field(23)));
    } catch (const catalogue::CascadeError& e) {
        MSGSTOP(e.text());
        return false;
    }
    refresh();
    return true;
}

// A new line needs a recipe code and a non-zero number of diners; otherwise only a message is
// shown. The page refreshes in every case.
void CostSheetPage::newLine() {
    const QString code = recipeCode ? recipeCode().trimmed() : QString();
    if (code.isEmpty()) {
        MSGALERT(QStringLiteral("Debe introducir código a la receta para realizar el escandallo."));
    } else if (sheet_.totals().diners == 0) {
        MSGALERT(
            QStringLiteral("No se puede crear escandallos para 0 comensales. Modifique el número de "
                           "comensales antes de continuar."));
    } else {
        TSEDITA(grid_, true, recipeTitle ? recipeTitle() : QString(), code,
                recipeUser ? recipeUser() : QString(), sheet_, window());
    }
    refresh();
}

void CostSheetPage::modifyLine() {
    if (!sheet_.area().eof())
        TSEDITA(grid_, false, recipeTitle ? recipeTitle() : QString(), recipeCode ? recipeCode() : QString(),
                recipeUser ? recipeUser() : QString(), sheet_, window());
    refresh();
}

void CostSheetPage::deleteLine() {
    TSBORRA(grid_, sheet_);
    refresh();
}

// All the work happens in TSRECALC; the refresh afterwards shows the new count and totals.
void CostSheetPage::changeDiners() {
    TSRECALC(grid_, sheet_, window());
    refresh();
}

}  // namespace recipes

// --- operations on the work copy ---------------------------------------------------------------------

using namespace recipes;

namespace {

// Stands AL on the ingredient whose code is `code` (the whole code, letter case aside; none: AL at its
// end, so that a quantity prices at 0), and gives its unit price and kilocalories.
std::optional<std::pair<double, double>> standOnIngredient(dbf::Workspace& ws, const QString& code) {
    // Seeks the ingredient in order 3, with the code upper-cased and padded to the key length; an
    // empty code is not sought. When nothing is found, goBottom followed by skip leaves AL at its
    // end, so priceFromIngredient reads 0. Without an AL area nothing moves and the result is
    // nullopt.
    dbf::WorkArea* al = ws.find("AL");
    if (!al) return std::nullopt;
    al->setOrder(3);
    const std::string wanted = catalogue::rtrim(codec::toAnsi(code));
    if (!wanted.empty() && al->seek(catalogue::padded(dbf::upper1252(wanted), al->orderSpec(3).keyLength)))
        return std::pair{al->getNumber("ALPRECIO"), al->getNumber("ALKCAL")};
    al->goBottom();
    if (!al->eof()) al->skip();
    return std::nullopt;
}

// Compares the values the editor shows. The fixed flag and the recipe and user codes are not
// compared.
bool sameLine(const CostLine& a, const CostLine& b) {
    return a.ingredient == b.ingredient && a.name == b.name && a.unit == b.unit && a.supplier == b.supplier &&
           a.quantity == b.quantity && a.price == b.price && a.kcal == b.kcal;
}

}  // namespace

// Edits a new or the current line in CostLineEditor. A new line is appended and committed first,
// so the dialog always works on a record that exists. `back` is where the area returns if a new
// line is cancelled; it is 0 when the area was at its end.
void TSEDITA(QTableView* oGrid, bool lNew, const QString& cTitulo, const QString& cCodigo,
             const QString& cUsuario, CostSheet& oSheet, QWidget* oParent) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea& ts = oSheet.area();
    // Modifying needs a current line; at the end of the copy nothing happens.
    if (!lNew && ts.eof()) return;
    const uint32_t back = ts.eof() ? 0 : ts.recNo();
    uint32_t recno = 0;
    CostLine base;
    try {
        if (lNew) {
            recno = oSheet.addLine(cCodigo, cUsuario);
        } else {
            recno = ts.recNo();
            // The ingredient table stands on the line's ingredient: its quantity is priced from it.
            standOnIngredient(ws, codec::fromAnsi(catalogue::rtrim(ts.getString("ESINGRED"))));
        }
        // Goes to `recno` in both cases, so that readCostLine reads the line being edited.
        ts.goTo(recno);
        base = readCostLine(ts);
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }

    CostLineEditor dlg(cTitulo, oParent ? oParent : mainWindow());
    dlg.setWindowTitle(lNew ? QStringLiteral("Nuevo ingrediente para escandallo")
                            : QStringLiteral("Modificar ingrediente de escandallo"));
    dlg.setLine(base);
    // Writes an ingredient's values into the dialog; shared by the code check and the picker.
    const ingredients::LineFill fill = [&dlg](const ingredients::LineValues& v) { dlg.fill(v); };
    // ALCLAVE validates the code against the ingredients and may rewrite or fill it, so the text
    // is read again. TSCLAVE then checks for duplicates: in mode 1 (new line) every line counts,
    // and in mode 2 the edited line `recno` does not count.
    dlg.setCodeCheck([&, lNew, recno](QLineEdit* f) {
        QString code = f->text();
        if (!ALCLAVE(code, f, 4, 2, fill, lNew)) return false;
        code = f->text();
        return TSCLAVE(code, f, fill, lNew ? 1 : 2, oSheet, recno, &dlg);
    });
    QObject::connect(dlg.pickButton(), &QPushButton::clicked, &dlg, [&] {
        try {
            // AL's unit values for the typed code before the picker runs. They are compared
            // afterwards to see whether the picker changed the ingredient's prices.
            const auto unitBefore = standOnIngredient(ws, dlg.field(101)->text());
            if (ALSELECCION(dlg.field(101)->text(), dlg.field(101), fill, &dlg))
                return;  // the choice fills it
            // Nothing chosen, but the picker's buttons may have changed the ingredient, and with it the
            // stored line: what was not typed since follows them, so that OK writes what is stored now.
            bool changed = false;
            // A modified line is read again from the copy, because the picker can change its
            // ingredient or delete it together with its lines.
            if (!lNew) {
                ts.goTo(recno);
                if (ts.eof() || ts.deleted()) {
                    MSGALERT(
                        QString::fromUtf8("Se ha borrado el ingrediente de esta línea, y con él la línea "
                                          "del escandallo."));
                    dlg.reject();
                    return;
                }
                const CostLine now = readCostLine(ts);
                changed = !sameLine(now, base);
                dlg.follow(now);
                base = now;
            }
            // Repricing touches only fields the user has not edited, and happens only when the
            // stored line or the ingredient's unit values changed.
            if (changed || standOnIngredient(ws, dlg.field(101)->text()) != unitBefore)
                dlg.priceFromIngredient(true);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    });
    // `saved` is set only once saveLine returns. saveLine refuses before changing anything, and
    // its throw reaches the dialog's accept(), which keeps the dialog open.
    bool saved = false;
    dlg.setSave([&] {
        oSheet.saveLine(recno, dlg.line(base));
        saved = true;
    });
    DLGCENTER(&dlg);
    dlg.exec();
    try {
        // A new line that was never saved is removed. The totals then follow the lines in both
        // cases, and TS is selected again as the current area.
        if (!saved && lNew) oSheet.dropLine(recno, back);
        // An ingredient changed from the picker has repriced other lines of the work copy too.
        oSheet.followLines();
        ws.select("TS");
    } catch (const dbf::Error& e) {
        tell(e);
    }
    catalogue::refreshAfter(oGrid, nullptr);
}

// Asks for confirmation with the line's name. removeLine recomputes the totals without the line
// and leaves the area on a neighbouring line.
void TSBORRA(QTableView* oGrid, CostSheet& oSheet) {
    dbf::WorkArea& ts = oSheet.area();
    if (!ts.eof()) {
        const CostLine line = readCostLine(ts);
        if (confirmDataLoss(
                QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente del escandallo ?\r\n") +
                line.name)) {
            try {
                oSheet.removeLine(ts.recNo());
            } catch (const dbf::Error& e) {
                tell(e);
            }
        }
    }
    catalogue::refreshAfter(oGrid, nullptr);
}

// Runs DinersDialog with the current count. The change applies only from its accept(), through
// CostSheet::changeDiners.
void TSRECALC(QTableView* oGrid, CostSheet& oSheet, QWidget* oParent) {
    DinersDialog dlg(oSheet.totals().diners, oParent ? oParent : mainWindow());
    dlg.setChange([&] { oSheet.changeDiners(dlg.count(), dlg.rescale()); });
    DLGCENTER(&dlg);
    dlg.exec();
    // Whatever the answer, the work copy stands on its first line.
    try {
        oSheet.area().goTop();
    } catch (const dbf::Error& e) {
        tell(e);
    }
    catalogue::refreshAfter(oGrid, nullptr);
}

// An empty code opens the ingredient picker. When nothing is chosen the field is required and the
// check fails; otherwise the chosen code is read back from the edit. A duplicate ingredient
// empties both the code and the edit, so the user must type another.
bool TSCLAVE(QString& cCodigo, QLineEdit* oGet, const ingredients::LineFill& bFill, int nMode,
             CostSheet& oSheet, uint32_t nRecno, QWidget* oDlg) {
    catalogue::KeepCurrent current(catalogue::workspace());
    if (catalogue::rtrim(codec::toAnsi(cCodigo)).empty()) {
        if (!ALSELECCION(cCodigo, oGet, bFill, oDlg)) {
            MSGSTOP(QStringLiteral("Es obligatorio rellenar este campo."));
            return false;
        }
        if (oGet) cCodigo = oGet->text();
    }
    try {
        if (oSheet.hasIngredient(cCodigo, nMode == 1, nRecno)) {
            MSGSTOP(QStringLiteral("Ingrediente duplicado en el escandallo."));
            cCodigo.clear();
            if (oGet) oGet->setText(QString());
            return false;
        }
    } catch (const dbf::Error& e) {
        tell(e);
        return false;
    }
    return true;
}
