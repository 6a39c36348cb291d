/*
 * Defines the publications catalogue: one ScreenDef, built once by makePublications, is shared by
 * every PU entry point below, and each entry point hands it to a generic catalogue routine. The
 * definition holds the grid columns, menu actions, search prompts, report layout and three cascade
 * callbacks. Each callback rewrites REPUBLICA in the recipe rows (alias RE) that match the
 * publication's old name, so a rename, delete or merge never leaves recipes naming a publication
 * that is gone. PublicationEditor builds its dialog from the TextField tables and finds each
 * control again by its numeric object name through field(). setRow and fillRow move values between
 * those controls and a Row, and accept keeps the dialog open while a date is wrong.
 */
#include "catalogues/publications.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "catalogues/cascade.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/dates.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "shell/weblinks.h"
#include "ui/autoget.h"
#include "ui/bitmaps.h"
#include "ui/datepicker.h"

namespace catalogue {

namespace {

// Width of PUNOMBRE. The editor's length limit, the ScreenDef's nameWidth, the padding of the uses
// prefix and the blank written into recipes when a publication is deleted all follow this value,
// so they stay equal.
constexpr int kNameWidth = 50;
// Limit applied in fillRow after line breaks become CRLF, so each line break counts as two of
// these characters.
constexpr int kNotesWidth = 255;
// setRow formats the price and the subscription amount with this picture, and fillRow parses them
// back with it. Both directions must therefore change together.
const QString kAmount = QStringLiteral("@E 99,999.99");

// The text fields of the editor: control, field, label, characters.
struct TextField {
    // Becomes the QLineEdit's object name through QString::number, and field() looks it up again
    // by that text. Each number must be unique among the dialog's line edits.
    int control;
    const char* field;
    const char* label;
    // Passed to setMaxLength, so the edit accepts no more characters than the table field holds.
    int width;
};
// These rows sit above the folder. 101 is the name field: nameEdit returns it, and it gets the
// initial focus and a 50-character minimum width.
constexpr TextField kHead[] = {{101, "PUNOMBRE", "Nombre:", kNameWidth},
                               {102, "PUPERIOD", "Periodicidad:", 10}};
// Fills the " &Editor" page, one grid row per entry in this order. setRow and fillRow walk the
// same array, so an entry added here is loaded and saved with no other change.
constexpr TextField kEditor[] = {{111, "PUEDITOR", "Editor:", 50},    {112, "PUTELEFONO", "Teléfono:", 30},
                                 {113, "PUFAX", "Fax:", 30},          {114, "PUDIRECC", "Dirección:", 50},
                                 {115, "PULOCALI", "Localidad:", 50}, {116, "PUPAIS", "País:", 20}};
// The web site: the table keeps 50 characters, so the field takes no more.
constexpr TextField kInternet[] = {{131, "PUEMAIL", "E-mail:", 50}, {132, "PUURL", "Sitio web:", 50}};

// Parents the label and the edit to owner and places them in columns 0 and 1 of row. The label
// becomes the edit's buddy, so its mnemonic moves focus there. The edit is returned so callers can
// keep it for a connection.
QLineEdit* addLine(QWidget* owner, QGridLayout* form, int row, const TextField& f) {
    auto* label = new QLabel(QString::fromUtf8(f.label), owner);
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::number(f.control));
    edit->setMaxLength(f.width);
    label->setBuddy(edit);
    form->addWidget(label, row, 0);
    form->addWidget(edit, row, 1);
    return edit;
}

// The button never takes focus and is never the auto-default, so Tab skips it and Enter in the
// dialog does not press it. Its width is the text's advance plus 16 pixels: text 20 pixels wide
// gives a 36-pixel button.
QPushButton* sideButton(QWidget* owner, int n, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(QString::number(n));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(text) + 16);
    return b;
}

// The edit gets its object name from n and is bound to kAmount with picture::bind, so the price
// (103) and the subscription amount (123) share one input format.
QLineEdit* amountField(QWidget* owner, int n) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::number(n));
    picture::bind(edit, kAmount, 8, 2);
    return edit;
}

// The mask takes only digits in the day, month and year slots, with the dashes fixed.
QLineEdit* dateField(QWidget* owner, int n) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::number(n));
    edit->setInputMask(QStringLiteral("99-99-9999"));
    return edit;
}

// Gives an empty string unless the value holds a dbf::Date that is not blank. A missing field, a
// value of another type or a blank date all show as an empty edit.
QString dateText(const dbf::Value& v) {
    const dbf::Date* d = std::get_if<dbf::Date>(&v);
    return d && !d->blank() ? QString::fromStdString(d->toDmy()) : QString();
}

// Runs once, through the static in publicationsScreen, so every screen operation reads the same
// definition.
ScreenDef makePublications() {
    ScreenDef d;
    d.prefix = QStringLiteral("Pu");
    d.alias = "PU";
    d.nameField = "PUNOMBRE";
    d.nameWidth = kNameWidth;
    d.counterField = "PURECETAS";
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de publicaciones de cocina");
    d.rowHeight = 21;
    // The price column uses a wider picture than the editor's kAmount and is right-aligned so the
    // decimals line up.
    GridColumn price =
        column(QStringLiteral("Precio"), QStringLiteral("PUPRECIO"), 44, QStringLiteral("@E 999,999.99"));
    price.column.alignment = Qt::AlignRight;
    // This column has no field name, so it is filled by the value and image callbacks below rather
    // than read straight from a field.
    GridColumn subscribed = column(QStringLiteral("Suscrito"), QString(), 23);
    // The cell holds the flag (what the spreadsheet gets) and shows it as its bitmap.
    subscribed.column.value = [](dbf::WorkArea& pu) -> QVariant { return pu.getLogical("PUSUSCRIP"); };
    // A true flag picks the BR_SUSC1 bitmap and false picks BR_SUSC2. If the resource image is
    // null, the cell gets an empty icon instead of a broken one.
    subscribed.column.image = [](const QVariant& cargo) -> QIcon {
        const QImage img =
            ui::resourceImage(cargo.toBool() ? QStringLiteral("BR_SUSC1") : QStringLiteral("BR_SUSC2"));
        return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
    };
    subscribed.column.alignment = Qt::AlignCenter;
    // Display order of the grid. The Recetas column comes from counterColumn on PURECETAS rather
    // than a plain field column.
    d.columns = {column(QStringLiteral("Nombre"), QStringLiteral("PUNOMBRE"), 150),
                 counterColumn(QStringLiteral("Recetas"), "PURECETAS", 90),
                 column(QStringLiteral("Periodicidad"), QStringLiteral("PUPERIOD"), 60),
                 price,
                 column(QStringLiteral("Editor"), QStringLiteral("PUEDITOR"), 150),
                 column(QString::fromUtf8("Dirección"), QStringLiteral("PUDIRECC"), 120),
                 column(QStringLiteral("Localidad"), QStringLiteral("PULOCALI"), 120),
                 column(QStringLiteral("Pais"), QStringLiteral("PUPAIS"), 120),
                 column(QStringLiteral("Telefono"), QStringLiteral("PUTELEFONO"), 120),
                 column(QStringLiteral("Fax"), QStringLiteral("PUFAX"), 120),
                 column(QStringLiteral("E-mail"), QStringLiteral("PUEMAIL"), 150),
                 column(QStringLiteral("Sitio web"), QStringLiteral("PUURL"), 150),
                 column(QStringLiteral("Fch. Pago"), QStringLiteral("PUFCHPAGO"), 120),
                 column(QString::fromUtf8("Fch. Expiración"), QStringLiteral("PUFCHCAD"), 120),
                 subscribed};
    d.counterBitmap = QStringLiteral("BB_PUBLI");
    d.panelTitle = QStringLiteral("Publicaciones");
    d.panelHeight = 180;
    // webItem and mailItem are given the fields that hold the URL and the e-mail, so those actions
    // act on the selected row's values.
    d.actions = {newItem(),
                 modifyItem(),
                 duplicateItem(),
                 deleteItem(),
                 mergeItem(QStringLiteral("Agrupar publicaciones")),
                 searchItem(),
                 printItem(),
                 separator(),
                 usesItem(),
                 webItem("PUURL"),
                 mailItem("PUEMAIL"),
                 separator(),
                 sheetItem(),
                 gridItem(),
                 exitItem()};
    // Each tab is paired with a number from 1 to 4. The search prompts below are keyed by the same
    // four numbers, and report kind 301, grouped by country, also carries 2, the number of the "
    // Pais " tab.
    d.tabs = {{QString::fromUtf8(" Publicación "), 1},
              {QStringLiteral(" Pais "), 2},
              {QStringLiteral(" Periodicidad "), 3},
              {QString::fromUtf8(" Fecha expiración suscripción "), 4}};
    d.sheetName = QStringLiteral("Publicaciones");

    // A new editor is created each time, owned by the given parent.
    d.editor = [](QWidget* parent) -> EditorForm* { return new PublicationEditor(parent); };
    d.editorTitles = {QString::fromUtf8("Añadir publicación"), QString::fromUtf8("Modificar publicación"),
                      QString::fromUtf8("Duplicar publicación")};
    // These are the same sixteen fields that setRow reads and fillRow writes. PURECETAS, the
    // recipe counter, is not among them, so the editor never changes it.
    d.editFields = {"PUNOMBRE",  "PUPERIOD",   "PUPRECIO",  "PUEDITOR", "PUDIRECC", "PULOCALI",
                    "PUPAIS",    "PUTELEFONO", "PUFAX",     "PUEMAIL",  "PUURL",    "PUNOTAS",
                    "PUSUSCRIP", "PUPRESUS",   "PUFCHPAGO", "PUFCHCAD"};
    // A rename reaches recipes through this callback, which does nothing when only trailing blanks
    // differ.
    d.onModify = publicationChangeCascade;

    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar esta publicación ?");
    // Deleting a publication blanks the name in its recipes rather than removing the recipes.
    d.onDelete = publicationDeleteCascade;

    d.merge =
        MergeDef{QStringLiteral("Agrupar publicacione"),
                 QString::fromUtf8("La agrupación de publicaciones permite asignar a recetas existentes una "
                                   "nueva publicación ya existente."),
                 QString::fromUtf8("Publicación vieja:"), QString::fromUtf8("Nueva publicación:"), 1};
    // A merge points the old publication's recipes at the chosen one.
    d.onMerge = publicationMergeCascade;

    d.picker.title = QString::fromUtf8("Selección de publicaciones");
    d.picker.header = QString::fromUtf8("Publicación");
    d.search.title = QString::fromUtf8("Búsqueda de publicaciones");
    d.search.prompts = {
        {1,
         {QString::fromUtf8("Introduzca el nombre de la publicación"), QString::fromUtf8("Publicación:"),
          50}},
        {2, {QString::fromUtf8("Introduzca el país del editor"), QStringLiteral("Pais:"), 20}},
        {3, {QStringLiteral("Introduzca la periodicidad"), QStringLiteral("Periodicidad:"), 10}},
        {4,
         {QString::fromUtf8("Introduzca la fecha de expiración de la suscripción"), QStringLiteral("Fecha:"),
          10, true}},
    };
    d.search.notFound = QString::fromUtf8("No encuentro esa publicación.");
    d.existsText = QString::fromUtf8("Publicación existente.");
    d.createQuestion = QString::fromUtf8("Publicación inexistente. ¿ Desea darla de alta ahora? ");

    // Recipes are listed in order 8. The prefix is the name padded to kNameWidth and upper-cased
    // with upper1252, and inRange accepts a recipe while its REPUBLICA matches by sameName.
    d.uses.title = QStringLiteral("Recetas de: ");
    d.uses.alias = "RE";
    d.uses.order = 8;  // publication and title
    d.uses.prefix = [](const Row& e) { return dbf::upper1252(padded(e.bytes("PUNOMBRE"), kNameWidth)); };
    d.uses.inRange = [](dbf::WorkArea& re, const Row& e) {
        return sameName(re.getString("REPUBLICA"), e.bytes("PUNOMBRE"));
    };

    const QString money = QStringLiteral("@E 999,999.99");
    // The columns shown at first fit an A4 sheet across with their totals.
    d.report.columns = {
        {QStringLiteral("PUNOMBRE"), QString::fromUtf8("Publicación"), 30},
        {QStringLiteral("PUPERIOD"), QStringLiteral("Periodicidad"), 10},
        {QStringLiteral("PUPRECIO"), QStringLiteral("Precio"), 10, true, money, true},
        {QStringLiteral("PUEDITOR"), QStringLiteral("Editor"), 20},
        {QStringLiteral("PUDIRECC"), QString::fromUtf8("Dirección"), 40, false},
        {QStringLiteral("PULOCALI"), QStringLiteral("Localidad"), 20, false},
        {QStringLiteral("PUPAIS"), QStringLiteral("Pais"), 12},
        {QStringLiteral("PUTELEFONO"), QString::fromUtf8("Teléfono"), 12, false},
        {QStringLiteral("PUFAX"), QStringLiteral("Fax"), 12, false},
        {QStringLiteral("PUEMAIL"), QStringLiteral("e-mail"), 25, false},
        {QStringLiteral("PUURL"), QStringLiteral("Sitio web"), 25, false},
        {QStringLiteral("PUNOTAS"), QStringLiteral("Notas"), 255, false},
        {QStringLiteral("PUSUSCRIP"), QString::fromUtf8("Suscripción"), 8, false},
        {QStringLiteral("PUPRESUS"), QStringLiteral("Precio Susc."), 10, true, money, true},
        {QStringLiteral("PUFCHPAGO"), QStringLiteral("Fch.Pago"), 10, false},
        {QStringLiteral("PUFCHCAD"), QStringLiteral("Fch.Expirac."), 10, false},
        {QStringLiteral("PURECETAS"), QStringLiteral("Recetas"), 8, true, QStringLiteral("@E 99,999"), true},
    };
    // Kind 302 alone has a filter, which keeps only rows whose PUSUSCRIP is true. The other two
    // kinds print every publication.
    d.report.kinds = {
        {300, QStringLiteral("1.- Todas las publicaciones, con el orden determinado"), 0, false, {}},
        {301, QString::fromUtf8("2.- Todas las publicaciones agrupados por el país del editor"), 2, true, {}},
        {302, QStringLiteral("3.- Publicaciones con suscripción"), 0, false,
         [](dbf::WorkArea& pu) { return pu.getLogical("PUSUSCRIP"); }},
    };
    d.report.totalText = QStringLiteral("Total Publicaciones: ");
    d.reload = &TAGet::lPub;
    return d;
}

// The lambda copies name and value, so it stays valid after this call returns and the cascade runs
// it later. A recipe whose REPUBLICA does not match gets an empty FieldValues and is left
// untouched.
void rewritePublication(Cascade& cascade, const std::string& name, const std::string& value) {
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        return sameName(re.getString("REPUBLICA"), name) ? FieldValues{{"REPUBLICA", value}} : FieldValues{};
    });
}

}  // namespace

// C++ initialises the local static once, on first use, so every caller shares the same definition.
const ScreenDef& publicationsScreen() {
    static const ScreenDef def = makePublications();
    return def;
}

// Names are compared after rtrim, so "Cocina  " and "Cocina" count as the same and no recipe is
// rewritten. A change in letter case does rewrite, because the comparison is exact.
void publicationChangeCascade(Cascade& cascade, const Row& before, const Row& after) {
    const std::string oldName = before.bytes("PUNOMBRE");
    const std::string newName = after.bytes("PUNOMBRE");
    if (rtrim(oldName) != rtrim(newName)) rewritePublication(cascade, oldName, newName);
}

// Writes kNameWidth (50) spaces, the width of the name field.
void publicationDeleteCascade(Cascade& cascade, const Row& entry) {
    rewritePublication(cascade, entry.bytes("PUNOMBRE"), std::string(kNameWidth, ' '));
}

// Recipes that name the old publication take the chosen publication's name.
void publicationMergeCascade(Cascade& cascade, const Row& old, const Row& chosen) {
    rewritePublication(cascade, old.bytes("PUNOMBRE"), chosen.bytes("PUNOMBRE"));
}

// --- editor ---------------------------------------------------------------------------------------

PublicationEditor::PublicationEditor(QWidget* parent) : EditorForm(parent) {
    // The children below are looked up later by object name: the edits by field(), the folder as
    // "110", the check box as "120" and the notes as "141".
    setObjectName(QStringLiteral("PU_EDIT_ES"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    int row = 0;
    for (const TextField& f : kHead) addLine(this, head, row++, f);
    // The minimum width is fifty 'x' advances, which matches kNameWidth characters.
    field(101)->setMinimumWidth(field(101)->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 50);
    auto* priceLabel = new QLabel(QStringLiteral("Precio:"), this);
    QLineEdit* price = amountField(this, 103);
    priceLabel->setBuddy(price);
    head->addWidget(priceLabel, row, 0);
    // AlignLeft keeps the price edit at its natural width instead of stretching it across the
    // column.
    head->addWidget(price, row, 1, Qt::AlignLeft);
    layout->addLayout(head);

    // Kept as a member so accept can switch to the page that holds a wrong date.
    folder_ = new QTabWidget(this);
    folder_->setObjectName(QStringLiteral("110"));
    // Each page is named after its resource and added in call order. The & in a title gives the
    // tab its Alt mnemonic.
    auto page = [this](const char* resource, const char* title) {
        auto* w = new QWidget(folder_);
        w->setObjectName(QString::fromLatin1(resource));
        folder_->addTab(w, QString::fromUtf8(title));
        return w;
    };

    QWidget* editor = page("PU_EDIT_A_ES", " &Editor");
    auto* editorForm = new QGridLayout(editor);
    row = 0;
    for (const TextField& f : kEditor) addLine(editor, editorForm, row++, f);
    // The stretch on the row after the last field keeps the fields at the top of the page.
    editorForm->setRowStretch(row, 1);

    QWidget* subscription = page("PU_EDIT_D_ES", " &Suscripción");
    auto* subForm = new QGridLayout(subscription);
    subscribed_ = new QCheckBox(QStringLiteral("Suscrito"), subscription);
    subscribed_->setObjectName(QStringLiteral("120"));
    subForm->addWidget(subscribed_, 0, 1);
    // Payment date 121 and expiry date 122. Their buttons get 124 + i, that is 124 and 125.
    const std::pair<int, const char*> dates[] = {{121, "Fecha de pago:"}, {122, "Fecha de expiración:"}};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(QString::fromUtf8(dates[i].second), subscription);
        QLineEdit* edit = dateField(subscription, dates[i].first);
        label->setBuddy(edit);
        QPushButton* pick =
            sideButton(subscription, 124 + i, QStringLiteral("..."), QStringLiteral("seleccionar fecha"));
        // The edit pointer is captured, and the dialog is the context, so the connection ends with
        // the dialog. On click, SELECFECHA receives the edit's current text parsed by
        // dates::fromText, together with the edit.
        connect(pick, &QPushButton::clicked, this,
                [edit] { SELECFECHA(dates::fromText(edit->text()), edit); });
        subForm->addWidget(label, 1 + i, 0);
        subForm->addWidget(edit, 1 + i, 1);
        subForm->addWidget(pick, 1 + i, 2);
    }
    auto* amountLabel = new QLabel(QStringLiteral("Importe:"), subscription);
    QLineEdit* amount = amountField(subscription, 123);
    amountLabel->setBuddy(amount);
    subForm->addWidget(amountLabel, 3, 0);
    subForm->addWidget(amount, 3, 1);
    // Row 4, after the amount row 3, takes the spare height.
    subForm->setRowStretch(4, 1);

    QWidget* internet = page("PU_EDIT_B_ES", " &Internet");
    auto* netForm = new QGridLayout(internet);
    QLineEdit* mail = addLine(internet, netForm, 0, kInternet[0]);
    QLineEdit* web = addLine(internet, netForm, 1, kInternet[1]);
    QPushButton* mailButton =
        sideButton(internet, 133, QStringLiteral("->"), QStringLiteral("enviar e-mail"));
    QPushButton* webButton =
        sideButton(internet, 134, QStringLiteral("->"), QStringLiteral("visitar sitio web"));
    netForm->addWidget(mailButton, 0, 2);
    netForm->addWidget(webButton, 1, 2);
    netForm->setRowStretch(2, 1);
    // These buttons use the text currently in the edit, not the stored row, so an address typed
    // but not yet saved can still be used.
    connect(mailButton, &QPushButton::clicked, this, [mail] { GOMAIL(mail->text()); });
    connect(webButton, &QPushButton::clicked, this, [web] { GOWEB(web->text()); });

    QWidget* notesPage = page("PU_EDIT_C_ES", " &Notas");
    auto* notesLayout = new QVBoxLayout(notesPage);
    notes_ = new QPlainTextEdit(notesPage);
    notes_->setObjectName(QStringLiteral("141"));
    // Tab moves to the next control instead of inserting a tab character into the notes.
    notes_->setTabChangesFocus(true);
    notesLayout->addWidget(notes_);

    layout->addWidget(folder_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // ok_ and cancel_ come from EditorForm. They are only placed here, right-aligned after the
    // stretch.
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    field(101)->setFocus();
}

// findChild searches every descendant, so edits on the folder pages are found too. It returns
// nullptr when no QLineEdit has that name, which is the case for 110 and 120 because they are not
// line edits.
QLineEdit* PublicationEditor::field(int control) const {
    return findChild<QLineEdit*>(QString::number(control));
}

// Text fields go through row.text, and amounts are formatted with kAmount. A date or flag missing
// from row.values becomes an empty dbf::Value, which shows as an empty date or an unchecked box.
void PublicationEditor::setRow(const Row& row) {
    for (const auto* group : {&kHead, &kInternet})
        for (const TextField& f : *group) field(f.control)->setText(row.text(f.field));
    for (const TextField& f : kEditor) field(f.control)->setText(row.text(f.field));
    field(103)->setText(picture::formatFull(row.number("PUPRECIO"), kAmount));
    field(123)->setText(picture::formatFull(row.number("PUPRESUS"), kAmount));
    auto value = [&row](const char* f) { return row.values.count(f) ? row.values.at(f) : dbf::Value(); };
    field(121)->setText(dateText(value("PUFCHPAGO")));
    field(122)->setText(dateText(value("PUFCHCAD")));
    const dbf::Value subscribed = value("PUSUSCRIP");
    // The box is checked only when the value holds a bool that is true. Any other type leaves it
    // unchecked.
    subscribed_->setChecked(std::holds_alternative<bool>(subscribed) && std::get<bool>(subscribed));
    QString notes = row.text("PUNOTAS");
    // The table stores CRLF line breaks, while QPlainTextEdit uses LF. fillRow converts them back.
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    notes_->setPlainText(notes);
}

// Mirrors setRow. An amount that will not parse is stored as 0, and a date that is not valid is
// stored as a blank dbf::Date.
void PublicationEditor::fillRow(Row& row) const {
    for (const auto* group : {&kHead, &kInternet})
        for (const TextField& f : *group) row.setText(f.field, field(f.control)->text());
    for (const TextField& f : kEditor) row.setText(f.field, field(f.control)->text());
    row.set("PUPRECIO", picture::parseNumber(field(103)->text(), kAmount).value_or(0));
    row.set("PUPRESUS", picture::parseNumber(field(123)->text(), kAmount).value_or(0));
    for (const auto& [control, name] : {std::pair{121, "PUFCHPAGO"}, std::pair{122, "PUFCHCAD"}}) {
        const QDate d = dates::fromText(field(control)->text());
        row.set(name, d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{});
    }
    row.set("PUSUSCRIP", subscribed_->isChecked());
    QString notes = notes_->toPlainText();
    // The conversion to CRLF happens before the cut, so 200 characters with 60 line breaks become
    // 260 and are cut to 255.
    notes.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    row.setText("PUNOTAS", notes.left(kNotesWidth));
}

// Checks 121 and then 122. At the first date that dates::isWrong rejects, it shows the message,
// brings forward the Suscripción page (the edit's parent), focuses the edit and returns without
// closing the dialog.
void PublicationEditor::accept() {
    for (int control : {121, 122}) {
        QLineEdit* edit = field(control);
        if (!dates::isWrong(edit->text())) continue;
        MSGSTOP(QStringLiteral("La fecha no es correcta."));
        folder_->setCurrentWidget(edit->parentWidget());
        edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The base accept runs only once both dates pass.
    EditorForm::accept();
}

}  // namespace catalogue

// --- the screen's functions -----------------------------------------------------------------------

using catalogue::publicationsScreen;

// Every function below passes the shared definition to the matching catalogue routine.
void PUBLICACIONES() {
    catalogue::TableScreen::open(publicationsScreen());
}

// nMode and the optional cNombre out-pointer go straight to editEntry, and its optional result is
// returned unchanged.
std::optional<bool> PUEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    return catalogue::editEntry(publicationsScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void PUBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(publicationsScreen(), oGrid, oCont);
}

void PUTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(publicationsScreen(), nKey, oGrid, oCont, oDlg);
}

void PUAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::mergeEntry(publicationsScreen(), oGrid, oCont, oDlg);
}

// Passes an empty fill callback, so only the name is written back. VASELECCION, by contrast, also
// returns a position.
void PUSELECCION(const QString& cNombre, QLineEdit* oGet, QWidget* oParent) {
    catalogue::pickEntry(publicationsScreen(), cNombre, oGet, {}, oParent);
}

void PUSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(publicationsScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void PUBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(publicationsScreen(), oGrid, cFirst, oCont, oParent);
}

bool PUCLAVE(const QString& cNombre, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(publicationsScreen(), cNombre, oGet, nMode);
}

void PUIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(publicationsScreen(), oGrid, oDlg);
}

void PUEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(publicationsScreen(), oGrid, oDlg);
}
