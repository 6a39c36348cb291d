/*
 * Shows and saves a whole recipe in a tabbed dialog that includes its cost sheet. REEDITA needs
 * the RE, ES and TS areas. It reads a draft of the current, new or duplicated recipe, loads the
 * cost sheet for the draft's code from ES, and runs RecipeEditor with a save callback. The dialog
 * builds one page per letter, fills their numbered controls from the draft in showDraft and reads
 * them back in draft(), adding the cost sheet's totals; OK and "&R. Expres" run confirm() and then
 * the callback. Around the dialog the cost grid's layout is read from and written to the settings
 * file, and afterwards putBack settles the recipes table.
 */
#include "recipes/fulleditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "catalogues/authors.h"
#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/diets.h"
#include "catalogues/dishtypes.h"
#include "catalogues/frenchtree.h"
#include "catalogues/mainingredients.h"
#include "catalogues/publications.h"
#include "catalogues/ratings.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/costsheet.h"
#include "recipes/costsheetpage.h"
#include "recipes/editorparts.h"
#include "recipes/expresseditor.h"
#include "recipes/recipepicker.h"
#include "recipes/screen.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/dates.h"
#include "shell/fsdi.h"
#include "shell/gridstate.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "shell/weblinks.h"
#include "ui/autoget.h"
#include "ui/datepicker.h"
#include "ui/image.h"
#include "ui/tagever.h"

namespace recipes {

namespace {

// Pictures for the amount, diners and count fields; kCostState is the settings key under which the
// cost grid's layout is stored.
const QString kAmount = QStringLiteral("@E 999,999.99");
const QString kDiners = QStringLiteral(" 99");
const QString kCount = QStringLiteral("9999");
const QString kCostState = QStringLiteral("EsState");

// The completion list of a dish category (1 to 5) or of the cooking types (6).
const QStringList* dishList(int category) {
    TAGet* holder = OAGET();
    if (!holder) return nullptr;
    QStringList* lists[] = {&holder->aPl1, &holder->aPl2, &holder->aPl3,
                            &holder->aPl4, &holder->aPl5, &holder->aPl6};
    // Category 3 gives aPl3 and 6 gives the cooking-type list aPl6. Any number outside 1..6, or a
    // missing holder, gives no list.
    return category >= 1 && category <= 6 ? lists[category - 1] : nullptr;
}

// The page's object name is the resource name, which is how page() finds it again.
QWidget* newPage(QTabWidget* folder, const char* resource, const QString& title) {
    auto* w = new QWidget(folder);
    w->setObjectName(QString::fromLatin1(resource));
    folder->addTab(w, title);
    return w;
}

// The cost sheet's grid layout in section Browse.
QString readCostState() {
    // Empty when there is no application object to name the settings file.
    TApplication* app = OAPP();
    return app ? IniFile(app->cInifile).read(QStringLiteral("Browse"), kCostState, QString()) : QString();
}

void writeCostState(const QString& state) {
    // Written only when there is an application object.
    if (TApplication* app = OAPP()) IniFile(app->cInifile).write(QStringLiteral("Browse"), kCostState, state);
}

void tell(const std::exception& e) {
    MSGSTOP(QString::fromStdString(e.what()));
}

}  // namespace

// --- the dialog --------------------------------------------------------------------------------------

RecipeEditor::RecipeEditor(int mode, const RecipeDraft& draft, CostSheet& sheet, QWidget* parent)
    : QDialog(parent), mode_(mode), start_(draft), sheet_(sheet) {
    setObjectName(QStringLiteral("RE_EDIT_ES"));
    useProgramFont(this);
    static const QString titles[] = {QString::fromUtf8("Añadir receta"), QStringLiteral("Modificar receta"),
                                     QStringLiteral("Duplicar receta")};
    // The mode picks the title; it is clamped first, so a mode outside 1..3 takes the nearest
    // title.
    setWindowTitle(titles[std::clamp(mode, 1, 3) - 1]);
    // Held apart from the fields because the rating and tree checks and pickers change them;
    // draft() puts them back.
    ratingOrder_ = draft.ratingOrder;
    treeKey_ = draft.treeKey;

    auto* layout = new QVBoxLayout(this);
    cancel_ = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    // Created before buildHeader, which adds the code's check to it.
    checks_ = std::make_unique<SaveChecks>(QList<QWidget*>{cancel_});
    buildHeader();
    auto* head = new QGridLayout;
    addRow(head, 0, QStringLiteral("Receta:"), title_);
    addRow(head, 1, QString::fromUtf8("Código:"), code_);
    layout->addLayout(head);

    folder_ = new QTabWidget(this);
    folder_->setObjectName(QStringLiteral("110"));
    buildRecipePage();
    buildMemoPages();
    buildOriginPage();
    // The cost page asks for the code, title and user only when it needs them, so it always
    // follows what is typed at that moment.
    costs_ = new CostSheetPage(sheet_, folder_);
    costs_->recipeCode = [this] { return code_->text(); };
    costs_->recipeTitle = [this] { return title_->text(); };
    costs_->recipeUser = [this] { return start_.user; };
    folder_->addTab(costs_, QStringLiteral(" Escandallo "));
    buildImagePage();
    layout->addWidget(folder_, 1);

    QPushButton* express = numberedButton(this, 401, QStringLiteral("&R. Expres"));
    QPushButton* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    ok->setDefault(true);
    // The buttons leave the focus where it is: accept() runs the field's own leaving first.
    for (QPushButton* b : {express, ok}) b->setFocusPolicy(Qt::TabFocus);
    connect(ok, &QPushButton::clicked, this, &RecipeEditor::accept);
    connect(express, &QPushButton::clicked, this, [this] {
        if (!confirm() || !saved()) return;
        express_ = true;
        QDialog::accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttonRow({express, ok, cancel_}));

    // The fields are filled before the code's textChanged is connected, so filling the code does
    // not refresh the cost page; the page is refreshed once just after.
    showDraft();
    connect(code_, &QLineEdit::textChanged, costs_, [this] { costs_->refresh(); });
    costs_->refresh();
    resize(760, 620);
    title_->setFocus();
}

void RecipeEditor::buildHeader() {
    title_ = textField(this, 101, 60);
    code_ = textField(this, 102, 10, QStringLiteral("@!"));
    // The code must pass RECLAVE for the dialog's mode, so the key check knows whether it is
    // adding, modifying or duplicating.
    checks_->add(code_, [this](QLineEdit* f) {
        QString code = f->text();
        return RECLAVE(code, f, mode_, kCodeKey);
    });
}

// The value stored in the recipe named by keepFrom (0 for a new one). The lookups keep it when
// their catalogue lacks what was typed.
QString RecipeEditor::stored(const char* field) const {
    return storedNow(keptFrom_, field);
}

QWidget* RecipeEditor::page(char letter) const {
    // Pages carry the names newPage gave them; letter 'A' finds "RE_EDIT_A_ES".
    return folder_->findChild<QWidget*>(QStringLiteral("RE_EDIT_%1_ES").arg(QLatin1Char(letter)));
}

QLineEdit* RecipeEditor::field(char letter, int n) const {
    return control<QLineEdit>(letter, n);
}

int RecipeEditor::category() const {
    // checkedId gives -1 when no button is checked; that, like any id outside 1..5, reads as
    // category 1.
    const int id = category_->checkedId();
    return id >= 1 && id <= 5 ? id : 1;
}

void RecipeEditor::buildRecipePage() {
    QWidget* p = newPage(folder_, "RE_EDIT_A_ES", QStringLiteral(" Receta "));
    auto* layout = new QVBoxLayout(p);
    const QList<QWidget*> free{cancel_};

    auto* categories = new QHBoxLayout;
    category_ = radioGroup(p, categories, 101, categoryCaptions());
    categories->addStretch();
    layout->addLayout(categories);

    auto* form = new QGridLayout;
    // Starts with no list; categoryChanged gives it the list of the category that showDraft
    // checks.
    TAutoGet* dish = autoField(p, 106, 30, static_cast<const QStringList*>(nullptr));
    TAutoGet* cooking = autoField(p, 107, 30, dishList(6));
    TAutoGet* tree = autoField(p, 108, 30, OAGET() ? &OAGET()->aFra : nullptr);
    TAutoGet* main = autoField(p, 109, catalogue::kMainIngredientWidth, OAGET() ? &OAGET()->aIPr : nullptr);
    QPushButton* dishPick =
        sideButton(p, 130, QStringLiteral("..."), QStringLiteral("seleccionar tipo de plato"));
    QPushButton* cookingPick =
        sideButton(p, 131, QStringLiteral("..."), QStringLiteral("seleccionar tipo de cocinado"));
    QPushButton* treePick =
        sideButton(p, 132, QStringLiteral("..."), QString::fromUtf8("seleccionar denominación francesa"));
    QPushButton* mainPick =
        sideButton(p, 133, QStringLiteral("..."), QStringLiteral("seleccionar ingrediente principal"));
    addRow(form, 0, QStringLiteral("Tipo de plato:"), dish, dishPick);
    addRow(form, 1, QStringLiteral("Tipo de cocinado:"), cooking, cookingPick);
    addRow(form, 2, QStringLiteral("C. Francesa:"), tree, treePick);
    addRow(form, 3, QStringLiteral("Ing. principal:"), main, mainPick);
    diets_ = new TTagEver(p);
    diets_->setObjectName(QStringLiteral("146"));
    diets_->setMinimumHeight(56);
    TTagEver::Redefine(diets_, font(), start_.diets);
    QPushButton* dietPick =
        sideButton(p, 134, QStringLiteral("..."), QStringLiteral("seleccionar dieta / tolerancia"));
    addRow(form, 4, QStringLiteral("Dietas / Tolerancias:"), diets_, dietPick);
    layout->addLayout(form);

    auto* looks = new QHBoxLayout;
    auto* seasonBox = new QVBoxLayout;
    const char* seasonNames[] = {"Primavera", "Verano", "Otoño", "Invierno"};
    for (int i = 0; i < 4; ++i) {
        seasons_[i] = new QCheckBox(QString::fromUtf8(seasonNames[i]), p);
        seasons_[i]->setObjectName(QString::number(126 + i));
        seasonBox->addWidget(seasons_[i]);
    }
    seasonBox->addWidget(numberedLabel(p, 122, QString()));
    looks->addLayout(seasonBox);
    auto* difficultyBox = new QVBoxLayout;
    difficulty_ =
        radioGroup(p, difficultyBox, 112,
                   {QStringLiteral("Sencillo"), QStringLiteral("Media"), QStringLiteral("Dificil")});
    difficultyBox->addWidget(numberedLabel(p, 123, QString()));
    looks->addLayout(difficultyBox);
    auto* caloriesBox = new QVBoxLayout;
    calories_ = radioGroup(p, caloriesBox, 115,
                           {QStringLiteral("Bajo"), QStringLiteral("Medio"), QStringLiteral("Alto")});
    caloriesBox->addWidget(numberedLabel(p, 124, QString()));
    looks->addLayout(caloriesBox);
    looks->addStretch();
    layout->addLayout(looks);

    auto* numbers = new QGridLayout;
    QLineEdit* diners = numberField(p, 118, kDiners, 3, 0, picture::Sign::NotNegative);
    QLineEdit* time = textField(p, 119, 10);
    QLineEdit* price = numberField(p, 120, kAmount, 8, 2);
    QLineEdit* perDiner = numberField(p, 121, kAmount, 8, 2);
    QLineEdit* prepared = dateField(p, 141);
    QPushButton* datePick = sideButton(p, 142, QStringLiteral("..."), QStringLiteral("seleccionar fecha"));
    TAutoGet* rating = autoField(p, 143, 20, OAGET() ? &OAGET()->aVal : nullptr);
    QPushButton* ratingPick =
        sideButton(p, 144, QStringLiteral("..."), QString::fromUtf8("seleccionar valoración"));
    addRow(numbers, 0, QStringLiteral("Comensales:"), diners);
    addRow(numbers, 1, QStringLiteral("Tiempo prep.:"), time);
    addRow(numbers, 2, QStringLiteral("Precio estimado:"), price);
    addRow(numbers, 3, QStringLiteral("Precio comensal:"), perDiner);
    addRow(numbers, 4, QString::fromUtf8("Fch. preparación:"), prepared, datePick);
    addRow(numbers, 5, QString::fromUtf8("Valoración:"), rating, ratingPick);
    layout->addLayout(numbers);
    layout->addStretch();

    // Checks and pickers of the lookups; a value the recipe holds stays when its catalogue lacks it. A dish
    // type is the recipe's own only in its own category.
    const auto dishOrder = [this] { return static_cast<unsigned>(category() + 1); };
    // The dish-type order follows the category: category 2 looks up order 3, and the cooking types
    // use order 7. The kept dish type counts only while the stored REPLATO equals the category
    // chosen now, so a stored 3 with category 2 chosen keeps nothing.
    checks_->addLookup(
        dish,
        [dishOrder](QLineEdit* f) {
            QString v = f->text();
            return PLCLAVE(v, f, 4, dishOrder());
        },
        keptValue(
            [this] {
                return stored("REPLATO") == QString::number(category()) ? stored("RETIPO") : QString();
            },
            catalogue::dishTypesScreen(), dishOrder));
    connect(dishPick, &QPushButton::clicked, this,
            [this, dish, dishOrder] { PLSELECCION(dish->text(), dish, dishOrder(), this); });
    checks_->addLookup(
        cooking,
        [](QLineEdit* f) {
            QString v = f->text();
            return PLCLAVE(v, f, 4, 7);
        },
        keptValue([this] { return stored("RETIPOCOC"); }, catalogue::dishTypesScreen(), [] { return 7u; }));
    connect(cookingPick, &QPushButton::clicked, this,
            [this, cooking] { PLSELECCION(cooking->text(), cooking, 7, this); });
    // The tree takes no new node from here: a node it lacks is only said.
    SaveChecks::Kept keptNode = keptValue([this] { return stored("REFRTIPO"); }, catalogue::frenchScreen());
    keptNode.missing =
        QString::fromUtf8("Denominación francesa inexistente.\r\nSe conserva la que tenía la receta.");
    checks_->addLookup(
        tree,
        [](QLineEdit* f) {
            QString v = f->text();
            return FRCLAVE(v, f, 4);
        },
        keptNode);
    connect(treePick, &QPushButton::clicked, this, [this, tree] {
        QString name = tree->text();
        // The picker is handed the tree key kept in treeKey_, which draft() stores with the name.
        FRSELECCION(tree, treeKey_, name, this);
    });
    checks_->addLookup(
        main,
        [](QLineEdit* f) {
            QString v = f->text();
            return IPCLAVE(v, f, 4);
        },
        keptValue([this] { return stored("REINGPRI"); }, catalogue::mainIngredientsScreen()));
    connect(mainPick, &QPushButton::clicked, this, [this, main] {
        QString v = main->text();
        IPSELECCION(v, main, this);
    });
    connect(dietPick, &QPushButton::clicked, this, [this] {
        QStringList list = diets_->texts();
        DISELECCION(list, diets_, this);
    });
    // A rating created from the kept text gets its own position, and the save counts the recipe there.
    SaveChecks::Kept keptRating =
        keptValue([this] { return stored("REVALORAC"); }, catalogue::ratingsScreen());
    keptRating.counted = nullptr;
    checks_->addLookup(
        rating,
        [this](QLineEdit* f) {
            // A refused rating leaves the position as it was (a field left blank has none anyway).
            QString v = f->text();
            const int before = ratingOrder_;
            if (VACLAVE(v, f, 4, &ratingOrder_)) return true;
            ratingOrder_ = before;
            return false;
        },
        keptRating);
    // The picker gets the current position, and it is kept in ratingOrder_ for the save.
    connect(ratingPick, &QPushButton::clicked, this, [this, rating] {
        QString v = rating->text();
        VASELECCION(v, rating, ratingOrder_, this);
    });
    connect(datePick, &QPushButton::clicked, this,
            [prepared] { SELECFECHA(dates::fromText(prepared->text()), prepared); });

    connect(category_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) categoryChanged();
    });
    for (int i = 0; i < 4; ++i)
        connect(seasons_[i], &QCheckBox::toggled, this, [this, i](bool on) { seasonChanged(i, on); });
    connect(difficulty_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // The bitmap follows the button's id: difficulty 2 shows "BR_Dif2", and calories 3 shows
        // "BR_CAL3C".
        if (on) setBitmap(control<QLabel>('A', 123), QStringLiteral("BR_Dif%1").arg(id));
    });
    connect(calories_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) setBitmap(control<QLabel>('A', 124), QStringLiteral("BR_CAL%1C").arg(id));
    });
    // Leaving the diners or the price recomputes the price per diner. The value is always
    // accepted.
    for (QLineEdit* f : {diners, price})
        onLeaveNumber(
            f,
            [this](double) {
                pricePerDiner();
                return true;
            },
            free);
}

void RecipeEditor::buildMemoPages() {
    QWidget* b = newPage(folder_, "RE_EDIT_B_ES", QStringLiteral(" Ingredientes "));
    (new QVBoxLayout(b))->addWidget(memoField(b, 101));
    QWidget* c = newPage(folder_, "RE_EDIT_C_ES", QString::fromUtf8(" Preparación "));
    (new QVBoxLayout(c))->addWidget(memoField(c, 101));
    QWidget* d = newPage(folder_, "RE_EDIT_D_ES", QStringLiteral(" Trucos "));
    auto* layout = new QVBoxLayout(d);
    layout->addWidget(new QLabel(QStringLiteral("Trucos o comentarios"), d));
    layout->addWidget(memoField(d, 101));
    layout->addWidget(new QLabel(QStringLiteral("Vino o complementos"), d));
    layout->addWidget(memoField(d, 102));
}

void RecipeEditor::buildOriginPage() {
    QWidget* p = newPage(folder_, "RE_EDIT_E_ES", QStringLiteral(" Procedencia "));
    auto* layout = new QVBoxLayout(p);
    auto* form = new QGridLayout;
    TAutoGet* author = autoField(p, 101, 50, OAGET() ? &OAGET()->aAut : nullptr);
    QLineEdit* email = textField(p, 102, 50);
    QLineEdit* country = textField(p, 103, 20);
    TAutoGet* publication = autoField(p, 104, 50, OAGET() ? &OAGET()->aPub : nullptr);
    QLineEdit* number = numberField(p, 105, kCount, 4, 0);
    QLineEdit* pageNumber = numberField(p, 106, kCount, 4, 0);
    QLineEdit* url = textField(p, 114, 90);
    QPushButton* authorPick = sideButton(p, 130, QStringLiteral("..."), QStringLiteral("seleccionar autor"));
    QPushButton* mail = sideButton(p, 131, QStringLiteral("->"), QStringLiteral("enviar e-mail"));
    QPushButton* publicationPick =
        sideButton(p, 132, QStringLiteral("..."), QString::fromUtf8("seleccionar publicación"));
    QPushButton* web = sideButton(p, 134, QStringLiteral("->"), QStringLiteral("visitar enlace permanente"));
    addRow(form, 0, QStringLiteral("Autor:"), author, authorPick);
    addRow(form, 1, QStringLiteral("E-mail:"), email, mail);
    addRow(form, 2, QString::fromUtf8("País:"), country);
    addRow(form, 3, QString::fromUtf8("Publicación:"), publication, publicationPick);
    addRow(form, 4, QString::fromUtf8("Número:"), number);
    addRow(form, 5, QString::fromUtf8("Página:"), pageNumber);
    addRow(form, 6, QStringLiteral("Enlace permanente:"), url, web);
    layout->addLayout(form);

    auto* originRow = new QHBoxLayout;
    origin_ = radioGroup(p, originRow, 107, {QStringLiteral("Propia"), QStringLiteral("Incorporada")});
    originRow->addWidget(numberedLabel(p, 111, QString()));
    originRow->addStretch();
    layout->addLayout(originRow);

    auto* more = new QGridLayout;
    QLineEdit* file = textField(p, 109, 12);
    QLineEdit* incorporated = dateField(p, 110);
    QPushButton* datePick = sideButton(p, 133, QStringLiteral("..."), QStringLiteral("seleccionar fecha"));
    addRow(more, 0, QStringLiteral("Fichero:"), file);
    addRow(more, 1, QString::fromUtf8("Fecha incorporación:"), incorporated, datePick);
    addRow(more, 2, QStringLiteral("Referencia:"), textField(p, 112, 20));
    addRow(more, 3, QStringLiteral("Nota profesor"), textField(p, 113, 60));
    layout->addLayout(more);
    layout->addStretch();

    // Leaving the field brings the author's e-mail and country; the save only checks the name, so that
    // what was typed in them since stays.
    checks_->addLookup(
        author, [email, country](QLineEdit* f) { return AUCLAVE(f->text(), f, 4, email, country); },
        keptValue([this] { return stored("REAUTOR"); }, catalogue::authorsScreen()),
        [](QLineEdit* f) { return AUCLAVE(f->text(), f, 4); });
    connect(authorPick, &QPushButton::clicked, this,
            [this, author, email, country] { AUSELECCION(author->text(), author, email, country, this); });
    connect(mail, &QPushButton::clicked, this, [email] { GOMAIL(email->text()); });
    checks_->addLookup(
        publication, [](QLineEdit* f) { return PUCLAVE(f->text(), f, 4); },
        keptValue([this] { return stored("REPUBLICA"); }, catalogue::publicationsScreen()));
    connect(publicationPick, &QPushButton::clicked, this,
            [this, publication] { PUSELECCION(publication->text(), publication, this); });
    connect(web, &QPushButton::clicked, this, [url] { GOWEB(url->text()); });
    connect(datePick, &QPushButton::clicked, this,
            [incorporated] { SELECFECHA(dates::fromText(incorporated->text()), incorporated); });
    // Each change of origin sets the bitmap and enables or disables the file field.
    connect(origin_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) originChanged();
    });
}

void RecipeEditor::buildImagePage() {
    QWidget* p = newPage(folder_, "RE_EDIT_G_ES", QStringLiteral(" Imagen "));
    auto* layout = new QVBoxLayout(p);
    auto* row = new QHBoxLayout;
    QLineEdit* path = textField(p, 101, 120);
    QPushButton* choose = sideButton(p, 104, QStringLiteral("..."), QStringLiteral("seleccionar imagen"));
    row->addWidget(path, 1);
    row->addWidget(choose);
    layout->addLayout(row);
    image_ = new TZoomImage(p);
    image_->setObjectName(QStringLiteral("102"));
    image_->SetColor(128, CLR_WHITE);
    image_->setMinimumSize(300, 300);
    layout->addWidget(image_, 1);
    QPushButton* zoom = numberedButton(p, 103, QStringLiteral("&Zoom"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(zoom);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Choosing a file fills the path and the preview; leaving a typed path reloads the preview
    // from it.
    connect(choose, &QPushButton::clicked, this, [this, path, zoom] { REGETIMAGE(image_, path, zoom); });
    connect(zoom, &QPushButton::clicked, this,
            [this, path] { REZOOMIMAGEN(path->text(), title_->text(), this); });
    onLeave(path, [this] { reloadPreview(); }, {cancel_});
}

void RecipeEditor::showDraft() {
    const RecipeDraft& d = start_;
    title_->setText(d.title);
    code_->setText(d.code);
    // Checking the button calls categoryChanged only when the check actually changes, so it is
    // also called here to give the dish field its list.
    category_->button(d.category)->setChecked(true);
    categoryChanged();
    field('A', 106)->setText(d.dishType);
    field('A', 107)->setText(d.cookingType);
    field('A', 108)->setText(d.treeName);
    field('A', 109)->setText(d.mainIngredient);
    // Padded with '0' or cut to four characters: "1" becomes "1000" and "101010" becomes "1010".
    // seasonChanged relies on these four places.
    season_ = d.season.leftJustified(4, QLatin1Char('0')).left(4);
    for (int i = 0; i < 4; ++i) {
        // Blocked so that seasonChanged does not run once for each box; the bitmap is set once,
        // just below.
        const QSignalBlocker block(seasons_[i]);
        seasons_[i]->setChecked(d.season.size() > i && d.season[i] == QLatin1Char('1'));
    }
    setBitmap(control<QLabel>('A', 122), seasonBitmapOf(d.season));
    difficulty_->button(d.difficulty)->setChecked(true);
    setBitmap(control<QLabel>('A', 123), QStringLiteral("BR_Dif%1").arg(d.difficulty));
    calories_->button(d.calories)->setChecked(true);
    setBitmap(control<QLabel>('A', 124), QStringLiteral("BR_CAL%1C").arg(d.calories));
    // Values stored by another tool show whole, though the picture is too narrow to type them.
    field('A', 118)->setText(picture::formatFull(d.diners, kDiners));
    field('A', 119)->setText(d.time);
    field('A', 120)->setText(picture::formatFull(d.price, kAmount));
    field('A', 121)->setText(picture::formatFull(d.pricePerDiner, kAmount));
    field('A', 141)->setText(dateText(d.prepared));
    field('A', 143)->setText(d.rating);

    setMemo(control<QPlainTextEdit>('B', 101), d.ingredients);
    setMemo(control<QPlainTextEdit>('C', 101), d.preparation);
    setMemo(control<QPlainTextEdit>('D', 101), d.tips);
    setMemo(control<QPlainTextEdit>('D', 102), d.wine);

    field('E', 101)->setText(d.author);
    field('E', 102)->setText(d.email);
    field('E', 103)->setText(d.country);
    field('E', 104)->setText(d.publication);
    field('E', 105)->setText(picture::formatFull(d.number, kCount));
    field('E', 106)->setText(picture::formatFull(d.page, kCount));
    field('E', 114)->setText(d.url);
    origin_->button(d.origin)->setChecked(true);
    originChanged();
    field('E', 109)->setText(d.originFile);
    field('E', 110)->setText(dateText(d.incorporated));
    field('E', 112)->setText(d.reference);
    field('E', 113)->setText(d.annotation);

    field('G', 101)->setText(d.image);
    reloadPreview();
}

void RecipeEditor::categoryChanged() {
    // Only a TAutoGet field takes a completion list; the list is that of the category checked now.
    if (auto* dish = qobject_cast<TAutoGet*>(field('A', 106))) dish->setItems(dishList(category()));
}

void RecipeEditor::seasonChanged(int i, bool on) {
    // Writes one of the four places that showDraft guaranteed, with i from 0 to 3, and redraws the
    // bitmap from all four.
    season_[i] = on ? QLatin1Char('1') : QLatin1Char('0');
    setBitmap(control<QLabel>('A', 122), seasonBitmapOf(season_));
}

void RecipeEditor::originChanged() {
    const bool imported = origin_->checkedId() == 2;
    setBitmap(control<QLabel>('E', 111), imported ? QStringLiteral("BR_PROP2") : QStringLiteral("BR_PROP1"));
    // The origin file applies only to an incorporated recipe, so its field can be typed in only
    // then.
    field('E', 109)->setEnabled(imported);
}

void RecipeEditor::pricePerDiner() {
    const double diners = picture::valueOf(field('A', 118));
    const double price = picture::valueOf(field('A', 120));
    // Example: a price of 30 for 4 diners shows 7.50. The result is rounded to two decimals before
    // it is formatted.
    field('A', 121)->setText(picture::formatFull(roundTo(divide(price, diners), 2), kAmount));
}

void RecipeEditor::reloadPreview() {
    const QString path = field('G', 101)->text().trimmed();
    // Only an existing file is loaded. An empty or missing path clears both the picture and its
    // file name, so no earlier picture stays on show.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        image_->LoadBmp(path);
    } else {
        image_->hBitmap = QImage();
        image_->cBmpFile.clear();
    }
    image_->update();
}

RecipeDraft RecipeEditor::draft() const {
    // Starts from the opened draft, so members the dialog does not show are saved as they were
    // opened.
    RecipeDraft d = start_;
    d.title = title_->text().trimmed();
    d.code = code_->text().trimmed();
    d.category = category();
    d.dishType = field('A', 106)->text().trimmed();
    d.cookingType = field('A', 107)->text().trimmed();
    d.treeKey = treeKey_;
    d.treeName = field('A', 108)->text().trimmed();
    d.mainIngredient = field('A', 109)->text().trimmed();
    d.season = season_;
    d.diners = static_cast<int>(picture::valueOf(field('A', 118)));
    d.time = field('A', 119)->text().trimmed();
    // checkedId gives -1 when no button is checked, and that reads as 1; the calories below work
    // the same way.
    d.difficulty = std::max(1, difficulty_->checkedId());
    d.price = picture::valueOf(field('A', 120));
    d.pricePerDiner = picture::valueOf(field('A', 121));
    d.calories = std::max(1, calories_->checkedId());
    d.prepared = dateOf(field('A', 141));
    d.rating = field('A', 143)->text().trimmed();
    // An empty rating carries no position, whatever the pickers left in ratingOrder_.
    d.ratingOrder = d.rating.isEmpty() ? 0 : ratingOrder_;
    d.diets = diets_->texts();

    d.ingredients = memoText(control<QPlainTextEdit>('B', 101));
    d.preparation = memoText(control<QPlainTextEdit>('C', 101));
    d.tips = memoText(control<QPlainTextEdit>('D', 101));
    d.wine = memoText(control<QPlainTextEdit>('D', 102));

    d.author = field('E', 101)->text().trimmed();
    d.email = field('E', 102)->text().trimmed();
    d.country = field('E', 103)->text().trimmed();
    d.publication = field('E', 104)->text().trimmed();
    d.number = static_cast<int>(picture::valueOf(field('E', 105)));
    d.page = static_cast<int>(picture::valueOf(field('E', 106)));
    d.url = field('E', 114)->text().trimmed();
    d.origin = origin_->checkedId() == 2 ? 2 : 1;
    d.originFile = field('E', 109)->text().trimmed();
    d.incorporated = dateOf(field('E', 110));
    d.reference = field('E', 112)->text().trimmed();
    d.annotation = field('E', 113)->text().trimmed();

    // The totals are taken from the sheet as it stands; confirm() has made them follow the lines
    // before any save.
    const CostTotals& t = sheet_.totals();
    d.costTotal = t.total;
    d.multiplier = t.multiplier;
    d.finalPrice = t.finalPrice;
    d.costDiners = t.diners;

    d.image = field('G', 101)->text().trimmed();
    return d;
}

bool RecipeEditor::confirm() {
    if (!leaveFocused(this) || !catalogue::numbersAreRight(this)) return false;
    // The recipe's totals are the sum of its lines, however the lines were last changed, and must fit.
    try {
        sheet_.followLines();
        costs_->refresh();
        sheet_.checkTotals();
    } catch (const catalogue::CascadeError& e) {
        // The cascade's own text is shown, and the cost page is brought up so the offending total
        // can be seen.
        MSGSTOP(e.text());
        folder_->setCurrentWidget(costs_);
        return false;
    } catch (const dbf::Error& e) {
        tell(e);
        return false;
    }
    for (const auto& [letter, n] : {std::pair{'A', 141}, std::pair{'E', 110}}) {
        QLineEdit* f = field(letter, n);
        // Each date's page is shown before its check, so a wrong date is seen on its own page.
        // When both dates are right, the folder is left on the origin page.
        folder_->setCurrentWidget(page(letter));
        if (dateIsWrong(f)) return false;
    }
    // Measured as the ANSI text the table stores, against kDietsWidth, and shown on the recipe
    // page where the diets are.
    if (codec::toAnsi(dietsText(diets_->texts())).size() > static_cast<size_t>(kDietsWidth)) {
        MSGSTOP(QString::fromUtf8("Las dietas / tolerancias de la receta no caben en sus %1 caracteres.\r\n"
                                  "Quite alguna antes de guardar.")
                    .arg(kDietsWidth));
        folder_->setCurrentWidget(page('A'));
        return false;
    }
    // What the tables cannot hold, the code, and every lookup against its catalogue as it is now.
    return catalogue::storableFields(this) && checks_->run();
}

bool RecipeEditor::saved() {
    // A refused save names its field. The code is brought into view directly; REESCAN, REPFINAL,
    // REMULTIP and RECOMESC bring up the cost page. The dialog stays open in every case.
    std::string field;
    if (!save_ || save_(draft(), &field)) return true;
    if (field == "RECODIGO") {
        catalogue::showControl(code_);
    } else if (field == "REESCAN" || field == "REPFINAL" || field == "REMULTIP" || field == "RECOMESC") {
        folder_->setCurrentWidget(costs_);
    }
    return false;
}

void RecipeEditor::accept() {
    if (!confirm() || !saved()) return;
    QDialog::accept();
}

}  // namespace recipes

// --- the editor's function -----------------------------------------------------------------------------

using namespace recipes;

void REEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent) {
    // Modes: 1 new, 2 modify, 3 duplicate. Nothing happens without the RE, ES and TS areas, or
    // without a current row when not adding.
    if (nMode < 1 || nMode > 3) return;
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    dbf::WorkArea* es = ws.find("ES");
    dbf::WorkArea* ts = ws.find("TS");
    if (!re || !es || !ts) return;
    if (re->eof() && nMode != 1) return;
    const bool notedEof = re->eof();
    const uint32_t noted = re->recNo();
    EditGuard guard;
    // Read before the dialog opens, so the layout it closes with can be compared against it.
    const QString costState = readCostState();

    uint32_t added = 0;
    RecipeDraft draft;
    CostSheet sheet(*ts);
    bool opened = false;
    try {
        // A new recipe gets its row before the draft is read, so the draft is read from the new
        // row.
        if (nMode == 1) added = addRecipeRow(*re);
        // Passed today's date, where the express editor passes an empty date.
        draft = openingDraft(*re, nMode, settingsMultiplier(), dbf::Date::today());
        // Duplicating adds the row only after the draft is read. The draft, and the cost sheet
        // loaded for its code, therefore come from the noted recipe, while the save writes the new
        // row.
        if (nMode == 3) added = addRecipeRow(*re);
        // Loads the lines for the draft's code together with its diners, multiplier and final
        // price.
        sheet.load(*es, draft.code, draft.costDiners, draft.multiplier, draft.finalPrice);
        opened = true;
    } catch (const dbf::Error& e) {
        tell(e);
    }
    const uint32_t target = nMode == 2 ? noted : added;

    // The last member names the recipe the draft came from: the noted one when modifying or
    // duplicating, 0 for a new one.
    const SaveRequest request{EditorKind::Full, nMode, target, draft.code, nMode == 1 ? 0 : noted};
    bool saved = false;
    bool toExpress = false;
    if (opened) {
        RecipeEditor dlg(nMode, draft, sheet, oParent ? oParent : mainWindow());
        // A duplicate also keeps the author, publication and other lookup values stored in the
        // recipe it copies.
        dlg.keepFrom(nMode == 1 ? 0 : noted);
        // The callback records whether the last save went through. A refused save leaves `saved`
        // false and the dialog open.
        dlg.setSave([&](const RecipeDraft& edited, std::string* field) {
            saved = saveDraft(ws, edited, request, field);
            return saved;
        });
        // The saved grid layout is applied before the dialog shows.
        GridState::fromText(costState).apply(dlg.costSheet()->grid());
        DLGCENTER(&dlg);
        dlg.exec();
        // Written when it changed: the settings file is replaced and synced at each write.
        const QString closingState = GridState::capture(dlg.costSheet()->grid()).toText();
        if (closingState != costState) writeCostState(closingState);
        toExpress = saved && dlg.toExpress();
    }
    // Runs in every case and is told whether anything was saved, which row was added and where the
    // table stood.
    putBack(ws, *re, saved, request, added, notedEof, noted);
    if (oCont) REFRESHCONT(oCont, *re);
    catalogue::refreshAfter(oGrid, nullptr);
    // The image bar is refreshed only alongside a container, since the recipe's image may have
    // changed.
    if (oCont) REFRESHREBARIMAGE();
    // Released before the express editor opens, because that editor takes its own guard.
    guard.release();
    // Only a saved recipe closed by "&R. Expres" moves on, and it opens in mode 2 (modify) in the
    // express editor.
    if (toExpress) REEDITAEXPRES(oGrid, 2, oCont, oParent);
}

void REGETIMAGE(TZoomImage* oImage, QLineEdit* oGet, QPushButton* oZoom) {
    // Opens over the field's window, starting in the folder of the path typed so far, or with no
    // folder when there is no field.
    const QString path = QFileDialog::getOpenFileName(
        oGet ? oGet->window() : mainWindow(), QString::fromUtf8("Indica la ubicación de la imagen"),
        oGet ? QFileInfo(oGet->text().trimmed()).path() : QString(),
        QStringLiteral("Archivos de imagen (bmp,jpg,gif,png,dig,pcx,tga,rle) (*.bmp *.jpg *.gif *.png *.dig "
                       "*.pcx *.tga *.rle)"));
    // A cancelled dialog gives an empty path. Either that or a path that is not a file leaves the
    // image, the field and the zoom button as they were.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    if (oImage) {
        oImage->LoadBmp(path);
        oImage->update();
    }
    // The path is set only after the image loaded, so the field and the preview show the same
    // file.
    if (oGet) oGet->setText(path);
    if (oZoom) oZoom->update();
}
