/*
 * Builds the ingredient editing form and moves one record between a catalogue Row and its widgets.
 * Fields are kept in a map keyed by control number, and the static tables kTexts and kNumbers
 * drive both the layout and the Row transfer. setRow fills the widgets, and fillRow writes them
 * back, with the date stored as a dbf::Date. Leave-checks tie family, supplier, place and action
 * to their catalogues, and a separate code check is built by setEditing. accept runs the check of
 * the focused field, then the code check, and closes only when both pass. The code check exists
 * only after setEditing has been called.
 */
#include "ingredients/ingredienteditor.h"

#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dbf/value.h"
#include "ingredients/actions.h"
#include "ingredients/families.h"
#include "ingredients/ingredients.h"
#include "ingredients/places.h"
#include "ingredients/suppliers.h"
#include "shell/application.h"
#include "shell/dates.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/autoget.h"
#include "ui/datepicker.h"

namespace ingredients {

namespace {

using catalogue::FieldCheck;
using catalogue::Row;

// The pictures show more than the table keeps (a price up to 99.999,99, a stock up to 999,99): each
// field is bound with its table field's size too, and takes no more than that.
const QString kPricePicture = QStringLiteral("@E 9,999,999.99");
const QString kStockPicture = QStringLiteral("@E 9,999.99");
const QString kNutrientPicture = QStringLiteral("@E 99,999.99");

// control is both the map key and the widget's object name, and width caps the typed length.
struct TextField {
    int control;
    const char* field;
    const char* label;
    int width;
};
// The order of this table is the order in which setRow and fillRow walk the text fields. The
// form's row order is set by the textRow calls instead.
constexpr TextField kTexts[] = {
    {101, "ALTIPO", "Familia", 20},      {102, "ALALIMENTO", "Ingrediente", 40},
    {115, "ALCODIGO", "Código", 6},      {116, "ALUNIDAD", "Unidad", 10},
    {119, "ALPROVEED", "Proveedor", 50}, {120, "ALCODPROV", "Cód. proveedor", 40},
    {122, "ALUBICACI", "Ubicación", 40}, {123, "ALACCION", "Acción", 8},
};

struct NumberField {
    int control;
    const char* field;
    const char* label;
    const QString* picture;
};
// Controls 103 to 113 go into the nutrient box, while price 117 and stock 121 sit in the main
// form.
const NumberField kNumbers[] = {
    {103, "ALKCAL", "KCalorias", &kNutrientPicture},     {104, "ALPROT", "Proteinas", &kNutrientPicture},
    {105, "ALHC", "Hidratos", &kNutrientPicture},        {106, "ALGT", "Grasas totales", &kNutrientPicture},
    {107, "ALGS", "Gr. Saturadas", &kNutrientPicture},   {108, "ALGMI", "Gr. Monoinsat.", &kNutrientPicture},
    {109, "ALGPI", "Gr. Poliinsat.", &kNutrientPicture}, {110, "ALCOL", "Colesterol", &kNutrientPicture},
    {111, "ALFIB", "Fibras", &kNutrientPicture},         {112, "ALNA", "Sodio", &kNutrientPicture},
    {113, "ALCA", "Calcio", &kNutrientPicture},          {117, "ALPRECIO", "Precio", &kPricePicture},
    {121, "ALSTOCK", "Stock", &kStockPicture},
};

// Returns a pointer into the list member of the live OAGET() holder, or null when there is no
// holder; ReDefine then gets that null.
const QStringList* listOf(QStringList TAGet::*list) {
    TAGet* holder = OAGET();
    return holder ? &(holder->*list) : nullptr;
}

}  // namespace

QDate fieldDate(const QLineEdit* edit, bool* ok) {
    // ok only reports whether the text parses. The date is returned either way, so callers that
    // ignore ok get whatever fromText makes of bad text.
    if (ok) *ok = !dates::isWrong(edit->text());
    return dates::fromText(edit->text());
}

IngredientEditor::IngredientEditor(QWidget* parent) : EditorForm(parent) {
    setObjectName(QStringLiteral("AL_EDIT_ES"));
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* form = new QGridLayout;
    auto* nutrients = new QGridLayout;

    // Family, supplier, place and action become TAutoGet fields over the holder lists aGru, aPro,
    // aUb and aAc. The other text fields are plain QLineEdit.
    auto addText = [this](const TextField& f) {
        QLineEdit* edit = nullptr;
        switch (f.control) {
            case 101:
            case 119:
            case 122:
            case 123: {
                auto* get = new TAutoGet(this);
                QStringList TAGet::*list = f.control == 101   ? &TAGet::aGru
                                           : f.control == 119 ? &TAGet::aPro
                                           : f.control == 122 ? &TAGet::aUb
                                                              : &TAGet::aAc;
                get->ReDefine(listOf(list));
                edit = get;
                break;
            }
            default:
                edit = new QLineEdit(this);
        }
        edit->setObjectName(QString::number(f.control));
        edit->setMaxLength(f.width);
        fields_[f.control] = edit;
        return edit;
    };
    auto addButton = [this](int control, const QString& tip) {
        auto* b = new QPushButton(QStringLiteral("..."), this);
        b->setObjectName(QString::number(control));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);  // a click does not leave the field it belongs to
        // The button is as wide as its "..." text plus 16 pixels.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
        return b;
    };
    auto addNumber = [this](const NumberField& f) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(f.control));
        const dbf::FieldDef* def = ingredientNumberField(f.field);
        // When ingredientNumberField knows no such field, -1 is passed for width and decimals
        // instead of the table's size.
        picture::bind(edit, *f.picture, def ? def->width : -1, def ? def->decimals : -1);
        fields_[f.control] = edit;
        return edit;
    };

    int row = 0;
    // row is captured by reference, so each call takes the next grid row and places caption, field
    // and optional button from left to right.
    auto place = [&](QWidget* w, const char* label, QPushButton* b = nullptr) {
        auto* caption = new QLabel(QString::fromUtf8(label), this);
        caption->setBuddy(w);
        form->addWidget(caption, row, 0);
        form->addWidget(w, row, 1);
        if (b) form->addWidget(b, row, 2);
        ++row;
    };
    // Maps a text control to its picker button's control and tooltip; for example, 119 opens
    // button 132.
    const std::map<int, std::pair<int, QString>> buttons = {
        {101, {130, QStringLiteral("seleccionar familia")}},
        {119, {132, QStringLiteral("seleccionar proveedor")}},
        {122, {133, QString::fromUtf8("seleccionar ubicación")}},
        {123, {134, QStringLiteral("seleccionar accion")}},
    };
    // Each control appears once in kTexts, so one call places one row; a control that is not in
    // the table places nothing.
    auto textRow = [&](int control) {
        for (const TextField& f : kTexts) {
            if (f.control != control) continue;
            QLineEdit* edit = addText(f);
            auto b = buttons.find(control);
            place(edit, f.label, b == buttons.end() ? nullptr : addButton(b->second.first, b->second.second));
        }
    };
    auto numberRow = [&](int control) {
        for (const NumberField& f : kNumbers)
            if (f.control == control) place(addNumber(f), f.label);
    };
    // The order of these calls is the order of the form's rows. The date 118 is placed by hand
    // between price and supplier because it is in neither table.
    textRow(101);
    textRow(102);
    textRow(115);
    textRow(116);
    numberRow(117);
    auto* date = new QLineEdit(this);
    date->setObjectName(QStringLiteral("118"));
    date->setInputMask(QStringLiteral("99-99-9999"));
    fields_[118] = date;
    place(date, "Últ. compra", addButton(131, QStringLiteral("seleccionar fecha")));
    textRow(119);
    textRow(120);
    numberRow(121);
    textRow(122);
    textRow(123);
    // The name field is made at least 40 'x' wide, matching its 40-character limit.
    field(102)->setMinimumWidth(field(102)->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);

    int n = 0;
    for (const NumberField& f : kNumbers) {
        // Only the nutrients pass. Eleven fields, 103 to 113, fill rows 0 to 10, and the note
        // below takes row 11 across both columns.
        if (f.control > 113) continue;
        auto* caption = new QLabel(QString::fromUtf8(f.label), this);
        QLineEdit* edit = addNumber(f);
        caption->setBuddy(edit);
        nutrients->addWidget(caption, n, 0);
        nutrients->addWidget(edit, n, 1);
        ++n;
    }
    nutrients->addWidget(new QLabel(QStringLiteral("* valores referidos a 1 unidad de alimento."), this), n,
                         0, 1, 2);
    auto* box = new QGroupBox(this);
    box->setLayout(nutrients);
    columns->addLayout(form, 3);
    columns->addWidget(box, 2);
    layout->addLayout(columns);
    auto* okCancel = new QHBoxLayout;
    okCancel->addStretch();
    okCancel->addWidget(ok_);
    okCancel->addWidget(cancel_);
    layout->addLayout(okCancel);

    // Lookups into the other catalogues, checked when left; a name created from their question comes back
    // into the field as saved.
    auto lookup = [this](int control, bool (*check)(const QString&, QLineEdit*, int)) {
        leaving_ << new FieldCheck(field(control),
                                   [check](QLineEdit* e) { return check(e->text(), e, catalogue::kLookup); },
                                   {cancel_});
    };
    lookup(101, GRCLAVE);
    lookup(119, PRCLAVE);
    lookup(122, UBCLAVE);
    lookup(123, ACCLAVE);
    leaving_ << new FieldCheck(date,
                               [](QLineEdit* e) {
                                   // ok starts true and is set by fieldDate; a false value shows
                                   // the message and keeps the focus in the field.
                                   bool ok = true;
                                   fieldDate(e, &ok);
                                   if (!ok) MSGSTOP(QStringLiteral("La fecha no es correcta."));
                                   return ok;
                               },
                               {cancel_});
    connect(button(130), &QPushButton::clicked, this,
            [this] { GRSELECCION(field(101)->text(), field(101), this); });
    // The date picker opens on the date already in field 118 and writes its choice back there.
    connect(button(131), &QPushButton::clicked, this,
            [this] { SELECFECHA(fieldDate(field(118)), field(118)); });
    connect(button(132), &QPushButton::clicked, this,
            [this] { PRSELECCION(field(119)->text(), field(119), this); });
    connect(button(133), &QPushButton::clicked, this,
            [this] { UBSELECCION(field(122)->text(), field(122), this); });
    connect(button(134), &QPushButton::clicked, this,
            [this] { ACSELECCION(field(123)->text(), field(123), this); });

    // Actions belong to the firm's edition.
    const bool actions = OAPP() && OAPP()->lTorvencina;
    // Only the widgets are disabled; setRow and fillRow still carry ALACCION, because control 123
    // is in kTexts.
    field(123)->setEnabled(actions);
    button(134)->setEnabled(actions);
    field(101)->setFocus();
}

QLineEdit* IngredientEditor::field(int control) const {
    auto it = fields_.find(control);
    // Gives null for any control that was never built, so callers must know the valid numbers.
    return it == fields_.end() ? nullptr : it->second;
}

QLineEdit* IngredientEditor::fieldFor(const std::string& name) const {
    // Values of the save worked out from the price (ESPRECIO, REESCAN, REPFINAL) point at price
    // 117, and ESKCAL at kilocalories 103. Any other name is matched on the number fields' table
    // names, so ALSTOCK gives 121 and a text field's name gives null.
    if (name == "ESPRECIO" || name == "REESCAN" || name == "REPFINAL") return field(117);
    if (name == "ESKCAL") return field(103);
    for (const NumberField& f : kNumbers)
        if (name == f.field) return field(f.control);
    return nullptr;
}

QPushButton* IngredientEditor::button(int control) const {
    // findChild looks by type as well as by name, so button(101) is null even though the family
    // field's object name is also "101".
    return findChild<QPushButton*>(QString::number(control));
}

void IngredientEditor::setEditing(int mode, uint32_t recno) {
    // Each call replaces the previous check, and deleting a null first pointer does nothing.
    delete code_;
    code_ = new FieldCheck(
        field(115),
        [mode, recno](QLineEdit* e) { return checkIngredient(e->text(), e, mode, 3, {}, false, recno); },
        {cancel_});
}

void IngredientEditor::setRow(const Row& row) {
    for (const TextField& f : kTexts) field(f.control)->setText(row.text(f.field));
    for (const NumberField& f : kNumbers)
        field(f.control)->setText(picture::formatFull(row.number(f.field), *f.picture).trimmed());
    QDate bought;
    // A blank date field is left unless ALULTCOM holds a dbf::Date that is valid.
    if (auto it = row.values.find("ALULTCOM"); it != row.values.end())
        if (const auto* d = std::get_if<dbf::Date>(&it->second); d && d->valid())
            bought = QDate(d->year, d->month, d->day);
    field(118)->setText(bought.isValid() ? dates::toText(bought) : QString());
}

void IngredientEditor::fillRow(Row& row) const {
    for (const TextField& f : kTexts) row.setText(f.field, field(f.control)->text());
    for (const NumberField& f : kNumbers) row.set(f.field, picture::valueOf(field(f.control)));
    // A blank or unparsable date gives an invalid QDate, which is stored as an empty dbf::Date.
    const QDate bought = fieldDate(field(118));
    row.set("ALULTCOM",
            bought.isValid() ? dbf::Date{bought.year(), bought.month(), bought.day()} : dbf::Date{});
}

void IngredientEditor::accept() {
    // The field being left when OK was pressed is checked as if it had been left.
    for (FieldCheck* check : leaving_) {
        if (check->edit() && focusWidget() == check->edit() && !check->run()) {
            check->edit()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // code_ is null until setEditing runs, and then this step is skipped.
    if (code_ && !code_->run()) {
        field(115)->setFocus(Qt::OtherFocusReason);
        return;
    }
    EditorForm::accept();
}

}  // namespace ingredients
