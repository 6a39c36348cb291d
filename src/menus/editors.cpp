/*
 * Edits a menu and its list of recipe rows. MenuEditor shows the menu's code, description, date
 * and diners above a grid that draws a MenuList; setRow must run before setEditing, which loads
 * the list by the stored code. A RowEditor dialog edits one row, and editRow and deleteRow apply
 * the result to the list and redraw it through showList. Before a row or recipe edit, the editor
 * notes the recipe table's record numbers for the listed codes; followRecipes later renames or
 * drops rows whose recipe changed code or was deleted. The grid's column layout is read from the
 * ini file on opening and written back once on closing.
 */
#include "menus/editors.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/ingredienteditor.h"
#include "menus/recipelink.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/dates.h"
#include "shell/gridarray.h"
#include "shell/gridlook.h"
#include "shell/gridstate.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/datepicker.h"

namespace menus {

namespace {

using catalogue::FieldCheck;
using ingredients::fieldDate;

// The diners picture: three digits, used both to bind the diners fields and to format the stored
// number.
const QString kDinersPicture = QStringLiteral("999");

// Holds the most recently built MenuEditor for current(); the QPointer empties itself when that
// widget is destroyed.
QPointer<MenuEditor>& openEditor() {
    static QPointer<MenuEditor> editor;
    return editor;
}

// Controls are found again by their number given as object name, so each number must be unique in
// its dialog. With autoDefault off, a focused button does not take over Enter.
QPushButton* numberedButton(QWidget* parent, int n, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(n));
    b->setAutoDefault(false);
    return b;
}

// The "..." button beside a field: a click does not leave the field.
QPushButton* smallButton(QWidget* parent, int n, const QString& tip) {
    QPushButton* b = numberedButton(parent, n, QStringLiteral("..."));
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    // As wide as the "..." text plus 16 pixels of margin.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    return b;
}

QLineEdit* numberedEdit(QWidget* parent, int n) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(n));
    return e;
}

QLineEdit* dateEdit(QWidget* parent, int n) {
    QLineEdit* e = numberedEdit(parent, n);
    // The mask lets only digits into the day, month and year places.
    e->setInputMask(QStringLiteral("99-99-9999"));
    return e;
}

QString dateText(const QDate& d) {
    // A null or invalid date shows as an empty field rather than as text.
    return d.isValid() ? dates::toText(d) : QString();
}

int dinersOf(const QLineEdit* edit) {
    // The field's value rounded to the nearest whole number (halves away from zero), for example
    // 12.5 gives 13.
    return static_cast<int>(std::lround(picture::valueOf(edit)));
}

// Refuses a date field that holds no date.
FieldCheck* dateCheck(QLineEdit* edit, QWidget* cancel) {
    return new FieldCheck(edit,
                          [](QLineEdit* e) {
                              // fieldDate reports through ok whether the text reads as a date; on
                              // failure the message is shown and the check returns false.
                              bool ok = true;
                              fieldDate(e, &ok);
                              if (!ok) MSGSTOP(QStringLiteral("La fecha no es correcta."));
                              return ok;
                          },
                          {cancel});
}

// Shown both by the time field's own check and by RowEditor::accept.
const QString kWrongTime = QString::fromUtf8("La hora no es correcta: debe estar entre 00:00 y 23:59.");

FieldCheck* timeCheck(QLineEdit* edit, QWidget* cancel) {
    return new FieldCheck(edit,
                          [](QLineEdit* e) {
                              // The text is judged as shown, colon included.
                              const bool ok = validTime(e->displayText());
                              if (!ok) MSGSTOP(kWrongTime);
                              return ok;
                          },
                          {cancel});
}

// Each column's field is a position in the list's rows: weekly rows hold nine values (day, meal,
// code, recipe, category, dish, diners, date, time), plain menus five, starting at the code.
// listWidths must give one width per column, in the same order.
QVector<ArrayColumn> listColumns(MenuKind kind) {
    auto col = [](const char* header, int field) {
        ArrayColumn c;
        c.header = QString::fromUtf8(header);
        c.field = field;
        return c;
    };
    // The recipe's code, as wide as the widest code of its field.
    auto code = [&col](int field) {
        ArrayColumn c = col("Código", field);
        c.code = true;
        c.dataLength = kCodeWidth;
        return c;
    };
    QVector<ArrayColumn> out;
    if (kind == MenuKind::Weekly) {
        out = {col("Día", 0),   col("Com.", 1),    code(2),         col("Receta", 3), col("Cat.", 4),
               col("Plato", 5), col("Comens.", 6), col("Fecha", 7), col("Hora", 8)};
    } else {
        out = {code(0), col("Receta", 1), col("Cat.", 2), col("Plato", 3), col("Comens.", 4)};
    }
    return out;
}

QVector<int> listWidths(MenuKind kind) {
    if (kind == MenuKind::Weekly) return {20, 20, 50, 150, 50, 80, 80, 80, 80};
    return {50, 150, 50, 80, 80};
}

}  // namespace

// Does nothing without a grid or when its model is not an ArrayModel. The row to select is clamped
// into the list, for example row 7 of a five-row list becomes row 4.
void showList(QTableView* grid, const MenuList& list, int row) {
    if (!grid) return;
    auto* model = qobject_cast<ArrayModel*>(grid->model());
    if (!model) return;
    model->setRows(list.rows());
    row = std::clamp(row, 0, list.rowCount() - 1);
    grid->setCurrentIndex(model->index(row, 0));
}

// --- menu editor ----------------------------------------------------------------------------------

MenuEditor::MenuEditor(MenuKind kind, QWidget* parent) : EditorForm(parent), kind_(kind), list_(kind) {
    setObjectName(QStringLiteral("MS_EDIT"));
    // Registers this form as the one current() returns.
    openEditor() = this;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;

    QLineEdit* code = numberedEdit(this, 101);
    code->setMaxLength(kCodeWidth);
    QLineEdit* description = numberedEdit(this, 102);
    description->setMaxLength(60);
    // Wide enough for about 50 'x' characters.
    description->setMinimumWidth(description->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
    QLineEdit* date = dateEdit(this, 103);
    QLineEdit* diners = numberedEdit(this, 105);
    picture::bind(diners, kDinersPicture, 3, 0, picture::Sign::NotNegative);
    // fields_ maps each edit's number to the edit so field(101) and the rest can find it; 104 is
    // the date button and stays out of the map.
    for (QLineEdit* e : {code, description, date, diners}) fields_[e->objectName().toInt()] = e;
    QPushButton* dateButton = smallButton(this, 104, QStringLiteral("seleccionar fecha"));

    // The label goes in column 0 as the widget's buddy, so its mnemonic focuses the widget; the
    // widget goes in column 1 and an optional button in column 2.
    auto place = [&](int row, const char* caption, QWidget* w, QWidget* beside = nullptr) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(w);
        form->addWidget(label, row, 0);
        form->addWidget(w, row, 1);
        if (beside) form->addWidget(beside, row, 2);
    };
    place(0, "Código:", code);
    place(1, "Descripción:", description);
    place(2, "Fecha preparación:", date, dateButton);
    place(3, "Comensales:", diners);
    layout->addLayout(form);

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("110"));
    UT_BRWROWCONFIG(grid_);
    model_ = new ArrayModel(listColumns(kind), this);
    grid_->setModel(model_);
    const QVector<int> widths = listWidths(kind);
    grid::setDefaultColumnWidths(grid_, widths);
    if (kind == MenuKind::Weekly)
        grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Restores the column layout saved by done() under this kind's key in the "Browse" section;
    // without an application the default widths stay.
    if (TApplication* app = OAPP())
        GridState::fromText(IniFile(app->cInifile).read(QStringLiteral("Browse"), layoutKey())).apply(grid_);
    // For example the weekly widths sum to 610, giving a minimum of 650 pixels; the plain ones sum
    // to 410, giving 450.
    int width = 40;  // the record selector and the frame
    for (int w : widths) width += w;
    grid_->setMinimumSize(width, 180);
    layout->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> captions[] = {
        {111, "&Nuevo"}, {112, "&Modificar"}, {113, "&Borrar"}, {114, "&Recalcular"}, {115, "&E. Receta"}};
    for (const auto& [n, caption] : captions)
        buttons->addWidget(numberedButton(this, n, QString::fromUtf8(caption)));
    // "Recalcular" (114) is created disabled and no click handler is attached to it.
    button(114)->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    // The picker starts from the date now in field 103 and writes its choice back there.
    connect(button(104), &QPushButton::clicked, this,
            [this] { SELECFECHA(fieldDate(field(103)), field(103)); });
    connect(button(111), &QPushButton::clicked, this, &MenuEditor::newEntry);
    connect(button(112), &QPushButton::clicked, this, &MenuEditor::modifyEntry);
    connect(button(113), &QPushButton::clicked, this, &MenuEditor::deleteEntry);
    connect(button(115), &QPushButton::clicked, this, &MenuEditor::openRecipe);
    connect(grid_, &QTableView::doubleClicked, this, &MenuEditor::modifyEntry);
    dateCheck_ = dateCheck(date, cancel_);
    // Starts with the empty list and the first row current.
    showList(grid_, list_, 0);
    code->setFocus();
}

MenuEditor::~MenuEditor() {
    // Clears the shared pointer only if it still refers to this form, so closing an older editor
    // does not forget a newer one.
    if (openEditor() == this) openEditor() = nullptr;
}

MenuEditor* MenuEditor::current() {
    return openEditor();
}

QString MenuEditor::layoutKey() const {
    // Weekly and plain menus keep separate ini keys, so each grid keeps its own column layout.
    return kind_ == MenuKind::Weekly ? QStringLiteral("ReMsState") : QStringLiteral("ReMeState");
}

QLineEdit* MenuEditor::field(int control) const {
    auto it = fields_.find(control);
    // Returns nullptr for a number that is not in the map, such as 104, the date button.
    return it == fields_.end() ? nullptr : it->second;
}

QPushButton* MenuEditor::button(int control) const {
    // Looks the button up among the children by its number; numbers not given to a button give
    // nullptr.
    return findChild<QPushButton*>(QString::number(control));
}

int MenuEditor::currentRow() const {
    const QModelIndex i = grid_->currentIndex();
    // Falls back to row 0 when the grid has no current index.
    return i.isValid() ? i.row() : 0;
}

void MenuEditor::refreshList(int row) {
    showList(grid_, list_, row);
    grid_->setFocus();
}

void MenuEditor::setRow(const Row& row) {
    const MenuTables& t = tablesOf(kind_);
    field(101)->setText(row.text(t.code));
    field(102)->setText(row.text(t.description));
    storedDate_ = {};
    // storedDate_ is set only when the record holds a valid dbf::Date; otherwise it stays null and
    // the field stays blank.
    if (auto it = row.values.find(t.date); it != row.values.end())
        if (const auto* d = std::get_if<dbf::Date>(&it->second); d && d->valid())
            storedDate_ = QDate(d->year, d->month, d->day);
    field(103)->setText(dateText(storedDate_));
    // The diners number is formatted with the picture and stripped of the padding it adds.
    field(105)->setText(picture::formatFull(row.number(t.diners), kDinersPicture).trimmed());
    // The code's raw bytes as stored; setEditing loads the menu's rows by them even if field 101
    // is edited.
    previousCode_ = row.bytes(t.code);
}

void MenuEditor::setEditing(int mode, uint32_t recno) {
    Q_UNUSED(recno);
    mode_ = mode;
    // A duplicate starts without a code, so the copy has to be given its own.
    if (mode == catalogue::kDuplicate) field(101)->clear();
    if (mode != catalogue::kModify) storedDate_ = {};  // the new row stores none yet
    // The list is reset first, so a new menu, or a load that throws, is left with an empty list.
    list_ = MenuList(kind_);
    if (mode != catalogue::kNew) {
        try {
            // For each listed recipe that no longer exists in the recipe table, the callback asks
            // whether to drop it from the menu, and confirmDataLoss's answer is returned.
            list_ = loadMenu(catalogue::workspace(), kind_, previousCode_, [](const QString& recipe) {
                return confirmDataLoss(QStringLiteral("La receta ") + recipe +
                                       QString::fromUtf8(" ya no existe en la tabla de recetas.\r\n"
                                                         "¿ Desea borrarla del menú ?"));
            });
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
        }
    }
    showList(grid_, list_, 0);
}

void MenuEditor::fillRow(Row& row) const {
    const MenuTables& t = tablesOf(kind_);
    row.setText(t.code, field(101)->text());
    row.setText(t.description, field(102)->text());
    const QDate d = fieldDate(field(103));
    // A date that does not read is stored as an empty dbf::Date.
    row.set(t.date, d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{});
    row.set(t.diners, static_cast<double>(dinersOf(field(105))));
}

void MenuEditor::done(int result) {
    // The layout is written only once, however many times done() is called.
    if (!layoutSaved_) {
        layoutSaved_ = true;
        if (TApplication* app = OAPP())
            IniFile(app->cInifile)
                .write(QStringLiteral("Browse"), layoutKey(), GridState::capture(grid_).toText());
    }
    EditorForm::done(result);
}

void MenuEditor::newEntry() {
    // The recipes are noted before the row dialog and followed after it, so any change to their
    // codes made meanwhile reaches the list. A new row starts with the diners typed in the form
    // and storedDate_, the date as loaded rather than the one typed now.
    const auto noted = noteRecipes();
    editRow(grid_, 1, list_, dinersOf(field(105)), storedDate_, this);
    followRecipes(noted);
}

void MenuEditor::modifyEntry() {
    const auto noted = noteRecipes();
    // Mode 2 edits the current row, with the same noting before and following after as a new row.
    editRow(grid_, 2, list_, dinersOf(field(105)), storedDate_, this);
    followRecipes(noted);
}

void MenuEditor::deleteEntry() {
    deleteRow(grid_, list_);
}

// Maps the recipe table's record number to the code as listed, for each listed code found by
// seeking order 2 with the code padded to kCodeWidth and upper-cased. Codes not found are left
// out, a repeated code keeps its first entry, and without an "RE" work area the map is empty.
std::map<uint32_t, QString> MenuEditor::noteRecipes() const {
    std::map<uint32_t, QString> noted;
    dbf::WorkArea* re = catalogue::workspace().find("RE");
    if (!re) return noted;
    try {
        catalogue::KeepPlace keep(*re);
        re->setOrder(2u);
        for (int i = 0; i < list_.count(); ++i) {
            const QString& code = list_.at(i).code;
            std::string key = codec::toAnsi(code);
            key.resize(kCodeWidth, ' ');
            if (re->seek(dbf::upper1252(key))) noted.emplace(re->recNo(), code);
        }
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
    }
    return noted;
}

// Returns at once when nothing was noted. A record counts as gone when goTo lands at end of file
// or on a deleted row; a record whose code still matches (letter case aside) is left alone.
void MenuEditor::followRecipes(const std::map<uint32_t, QString>& noted) {
    dbf::WorkArea* re = catalogue::workspace().find("RE");
    if (!re || noted.empty()) return;
    int row = currentRow();
    bool changed = false;
    try {
        catalogue::KeepPlace keep(*re);
        for (const auto& [recno, code] : noted) {
            re->goTo(recno);
            const bool gone = re->eof() || re->deleted();
            const QString now =
                gone ? QString() : codec::fromAnsi(catalogue::rtrim(re->getString("RECODIGO")));
            if (!gone && catalogue::sameName(codec::toAnsi(now), codec::toAnsi(code))) continue;
            // Walks the list backwards so that removing a row does not shift the rows still to be
            // checked. Every row with the old code is either removed, when its recipe is gone, or
            // given the recipe's current code, title, category and dish type.
            for (int i = list_.count() - 1; i >= 0; --i) {
                if (!catalogue::sameName(codec::toAnsi(list_.at(i).code), codec::toAnsi(code))) continue;
                changed = true;
                if (gone) {
                    row = list_.remove(i);
                    continue;
                }
                MenuEntry entry = list_.at(i);
                entry.code = now;
                entry.title = codec::fromAnsi(catalogue::rtrim(re->getString("RETITULO")));
                // Unlike the other fields, the category goes through paddedCategory instead of
                // being trimmed.
                entry.category = paddedCategory(codec::fromAnsi(re->getString("REPLATO")));
                entry.dishType = codec::fromAnsi(catalogue::rtrim(re->getString("RETIPO")));
                list_.replace(i, entry);
            }
        }
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
    }
    // The list is redrawn only when something changed, with the row clamped to it; for example row
    // 5 of a three-row list becomes 2, and an empty list gives 0.
    if (changed) refreshList(std::clamp(row, 0, std::max(0, list_.count() - 1)));
}

// Does nothing for an empty list, without an "RE" work area, or when the current row's code is not
// found in the recipe table. The REEXPRES flag of the found recipe is passed to the recipe editor.
void MenuEditor::openRecipe() {
    if (list_.empty()) return;
    const QString code = list_.at(currentRow()).code;
    dbf::WorkArea* re = catalogue::workspace().find("RE");
    if (!re) return;
    const auto noted = noteRecipes();
    bool express = false;
    try {
        re->setOrder(2u);
        std::string key = codec::toAnsi(code);
        key.resize(kCodeWidth, ' ');
        if (!re->seek(dbf::upper1252(key))) return;
        express = re->getLogical("REEXPRES");
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
        return;
    }
    // No editor opens when the link has no edit function.
    if (const RecipeLink& link = recipeLink(); link.edit) link.edit(express, this);
    // A new code given to the recipe there carries into the menu's stored rows: the list follows it,
    // or saving the menu would bring the old code back.
    followRecipes(noted);
}

// --- row editor -----------------------------------------------------------------------------------

RowEditor::RowEditor(MenuKind kind, const QString& title, QWidget* parent) : QDialog(parent), kind_(kind) {
    const bool weekly = kind == MenuKind::Weekly;
    // Weekly and plain rows get different dialog names.
    setObjectName(weekly ? QStringLiteral("RS_EDIT_ES") : QStringLiteral("RM_EDIT_ES"));
    setWindowTitle(title);
    if (TApplication* app = OAPP()) setFont(app->oFont);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;

    QLineEdit* code = numberedEdit(this, 101);
    code->setMaxLength(kCodeWidth);
    // The "@!" picture upper-cases the code as it is typed.
    picture::bind(code, QStringLiteral("@!"));
    QPushButton* pick = smallButton(this, 102, QStringLiteral("seleccionar receta"));
    QLineEdit* title103 = numberedEdit(this, 103);
    QLineEdit* category = numberedEdit(this, 104);
    QLineEdit* dish = numberedEdit(this, 105);
    // Title, category and dish can't be typed into or focused; they are filled only from the
    // recipe chosen through the picker or found by the code check.
    for (QLineEdit* e : {title103, category, dish}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    title103->setMinimumWidth(title103->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    QLineEdit* diners = numberedEdit(this, 106);
    picture::bind(diners, kDinersPicture, 3, 0, picture::Sign::NotNegative);
    // Registers the edits by number for field(); the weekly date and time edits are added to the
    // map below.
    for (QLineEdit* e : {code, title103, category, dish, diners}) fields_[e->objectName().toInt()] = e;

    int row = 0;
    auto place = [&](const char* caption, QWidget* w, QWidget* beside = nullptr) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(w);
        form->addWidget(label, row, 0);
        form->addWidget(w, row, 1);
        if (beside) form->addWidget(beside, row, 2);
        ++row;
    };
    place("Código:", code, pick);
    place("Receta:", title103);
    place("Categoría:", category);
    place("Plato:", dish);
    place("Comensales:", diners);
    // Weekly rows also take a day, a meal (combos 107 and 108), a date (109) with its picker
    // button (111) and a time (110).
    if (weekly) {
        day_ = new QComboBox(this);
        day_->setObjectName(QStringLiteral("107"));
        day_->addItems(dayLongNames());
        meal_ = new QComboBox(this);
        meal_->setObjectName(QStringLiteral("108"));
        meal_->addItems(mealLongNames());
        QLineEdit* date = dateEdit(this, 109);
        QLineEdit* time = numberedEdit(this, 110);
        time->setInputMask(QStringLiteral("99:99"));
        fields_[109] = date;
        fields_[110] = time;
        place("Día:", day_);
        place("Comida:", meal_);
        place("Fecha:", date, smallButton(this, 111, QStringLiteral("seleccionar fecha")));
        place("Hora:", time);
    }
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // OK and Cancel are numbered 1 and 2 like the other controls.
    QPushButton* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    cancel_ = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    ok->setDefault(true);
    ok->setFocusPolicy(Qt::TabFocus);  // a click on OK checks the code once, not its leaving too
    buttons->addWidget(ok);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &RowEditor::accept);
    connect(cancel_, &QPushButton::clicked, this, &RowEditor::reject);

    // The code check runs checkCode when the code field is left, and accept() runs it again.
    code_ = new FieldCheck(code, [this](QLineEdit* e) { return checkCode(e); }, {cancel_});
    // Without a pick function in the link the button does nothing; otherwise the picker starts
    // from the code now typed and its choice fills title, category and dish.
    connect(pick, &QPushButton::clicked, this, [this] {
        const RecipeLink& link = recipeLink();
        if (!link.pick) return;
        QString value = field(101)->text();
        link.pick(value, field(101), [this](const RecipeRef& r) {
            field(103)->setText(r.title);
            field(104)->setText(r.category);
            field(105)->setText(r.dishType);
        });
    });
    if (weekly) {
        // Kept in leaving_ so that accept() can run the check of whichever of these fields holds
        // the focus.
        leaving_ << dateCheck(field(109), cancel_) << timeCheck(field(110), cancel_);
        connect(button(111), &QPushButton::clicked, this,
                [this] { SELECFECHA(fieldDate(field(109)), field(109)); });
    }
    code->setFocus();
}

QLineEdit* RowEditor::field(int control) const {
    auto it = fields_.find(control);
    return it == fields_.end() ? nullptr : it->second;
}

QPushButton* RowEditor::button(int control) const {
    return findChild<QPushButton*>(QString::number(control));
}

bool RowEditor::checkCode(QLineEdit* edit) {
    const RecipeLink& link = recipeLink();
    // Without a check function in the link, any code is accepted.
    if (!link.check) return true;
    QString value = edit->text();
    const bool ok = link.check(value, edit, [this](const RecipeRef& r) {
        field(103)->setText(r.title);
        field(104)->setText(r.category);
        field(105)->setText(r.dishType);
    });
    // The check may change value; when it is accepted, a different non-empty value replaces the
    // field's text, while an empty one leaves the text as typed.
    if (ok && !value.isEmpty() && value != edit->text()) edit->setText(value);
    return ok;
}

void RowEditor::setEntry(const MenuEntry& e) {
    field(101)->setText(e.code);
    field(103)->setText(e.title);
    field(104)->setText(e.category);
    field(105)->setText(e.dishType);
    field(106)->setText(QString::number(e.diners));
    if (kind_ == MenuKind::Weekly) {
        // Day and meal are clamped to 1..7 and 1..5 before becoming combo indexes, for example day
        // 9 gives index 6 and day 0 gives index 0.
        day_->setCurrentIndex(std::clamp(e.day, 1, 7) - 1);
        meal_->setCurrentIndex(std::clamp(e.meal, 1, 5) - 1);
        field(109)->setText(dateText(e.date));
        field(110)->setText(e.time);
    }
}

MenuEntry RowEditor::entry() const {
    MenuEntry e;
    // Only the code is trimmed; the other texts are taken as they stand.
    e.code = field(101)->text().trimmed();
    e.title = field(103)->text();
    e.category = field(104)->text();
    e.dishType = field(105)->text();
    e.diners = dinersOf(field(106));
    if (kind_ == MenuKind::Weekly) {
        e.day = day_->currentIndex() + 1;
        e.meal = meal_->currentIndex() + 1;
        e.date = fieldDate(field(109));
        QString digits = field(110)->text();
        // With the mask an empty field's text is just the colon, so once the colon is removed,
        // blank digits mean no time was typed and the time is left empty.
        digits.remove(QLatin1Char(':'));
        e.time = digits.trimmed().isEmpty() ? QString() : field(110)->displayText();
    }
    return e;
}

void RowEditor::accept() {
    // OK does not take the focus when clicked, so the field being edited is never left and its own
    // check would not run; it is run here instead.
    for (FieldCheck* check : leaving_) {
        if (check->edit() && focusWidget() == check->edit() && !check->run()) {
            check->edit()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The code is checked on every accept, whichever field has the focus.
    if (!code_->run()) {
        field(101)->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!catalogue::numbersAreRight(this)) return;
    // A time out of the day is refused whichever field has the focus (a row may come with one).
    if (kind_ == MenuKind::Weekly && !validTime(field(110)->displayText())) {
        MSGSTOP(kWrongTime);
        field(110)->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

// --- row editing ----------------------------------------------------------------------------------

void editRow(QTableView* grid, int mode, MenuList& list, int diners, const QDate& date, QWidget* parent) {
    // Mode 2 edits the current row; any other mode adds a row. A cancelled dialog leaves the list
    // untouched and keeps the current row selected.
    const bool weekly = list.kind() == MenuKind::Weekly;
    const int current = grid && grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    MenuEntry entry;
    if (mode == 2) {
        if (list.empty()) {
            MSGSTOP(QStringLiteral("No hay ninguna receta para modificar."));
            return;
        }
        // The current row is clamped into the list before it is read.
        entry = list.at(std::clamp(current, 0, list.count() - 1));
    } else {
        entry.diners = diners;
        entry.date = date;
        // A new row starts with the diners and date it is given and a time of 14:00.
        entry.time = QStringLiteral("14:00");
    }
    const QString title = mode == 2 ? (weekly ? QString::fromUtf8("Modificar receta en el menú semanal")
                                              : QString::fromUtf8("Modificar receta en el menú"))
                                    : (weekly ? QString::fromUtf8("Nueva receta en el menú semanal")
                                              : QString::fromUtf8("Nueva receta en el menú"));
    // Without an explicit parent, the dialog is parented to the grid's window.
    RowEditor dlg(list.kind(), title, parent ? parent : (grid ? grid->window() : nullptr));
    dlg.setEntry(entry);
    DLGCENTER(&dlg);
    int row = current;
    // replace and add return the row to select after the change.
    if (dlg.exec() == QDialog::Accepted)
        row = mode == 2 ? list.replace(std::clamp(current, 0, list.count() - 1), dlg.entry())
                        : list.add(dlg.entry());
    showList(grid, list, row);
    if (grid) grid->setFocus();
}

void deleteRow(QTableView* grid, MenuList& list) {
    const int current = grid && grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    // An empty list has nothing to remove and selection goes to row 0; otherwise remove returns
    // the row to select.
    const int row = list.empty() ? 0 : list.remove(current);
    showList(grid, list, row);
    if (grid) grid->setFocus();
}

}  // namespace menus

// Plain menus pass no date, so a new row starts without one.
void RMEDITA(QTableView* oLbx, int nMode, menus::MenuList& aList, int nComens) {
    menus::editRow(oLbx, nMode, aList, nComens, {}, oLbx ? oLbx->window() : nullptr);
}

void RMBORRA(QTableView* oLbx, menus::MenuList& aList) {
    menus::deleteRow(oLbx, aList);
}

// Weekly menus pass their date on to the new rows.
void RSEDITA(QTableView* oLbx, int nMode, menus::MenuList& aList, int nComens, const QDate& dFecha) {
    menus::editRow(oLbx, nMode, aList, nComens, dFecha, oLbx ? oLbx->window() : nullptr);
}

void RSBORRA(QTableView* oLbx, menus::MenuList& aList) {
    menus::deleteRow(oLbx, aList);
}
