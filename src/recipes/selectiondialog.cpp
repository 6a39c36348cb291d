/*
 * Runs the recipe grid's selection commands and builds the dialog that gathers search criteria.
 * Each command reaches the grid's work area through its TableModel and ends with refreshScreen,
 * which reloads the model, syncs the grid and updates the counter and the photo. selectionTool
 * holds the shared flow of the assistant and the duplicate finder: keep the place, choose,
 * optionally clear the earlier selection, run the pass in the progress dialog with a Meter, report
 * the count, then come back to the place. SelectionAssistant names its controls by number and
 * finds them later by those names, so criteria() and enableCombos() depend on the ids set in the
 * constructor.
 */
#include "recipes/selectiondialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>

#include "catalogues/cascade.h"
#include "catalogues/diets.h"
#include "catalogues/recipelook.h"
#include "catalogues/rules.h"
#include "catalogues/tables.h"
#include "datastore/store.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/screen.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/datafiles.h"
#include "shell/dates.h"
#include "shell/fsdi.h"
#include "shell/gridtable.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/datepicker.h"
#include "ui/tagever.h"

namespace recipes {

namespace {

// selectionTool asks this before each pass; a yes clears the earlier selection first, a no keeps
// it and the pass adds to it.
const QString kDeselectQuestion =
    QStringLiteral("¿ Desea deseleccionar las recetas que tiene actualmente seleccionadas ?");

// Null when there is no application object, and then the dialog gets no parent.
QWidget* mainWindow() {
    TApplication* app = OAPP();
    return app ? app->oWndMain.data() : nullptr;
}

// Null without a grid or when its model is not a TableModel; areaOf passes this on, so callers
// test one pointer.
TableModel* modelOf(QTableView* grid) {
    return grid ? qobject_cast<TableModel*>(grid->model()) : nullptr;
}

dbf::WorkArea* areaOf(QTableView* grid) {
    TableModel* m = modelOf(grid);
    return m ? m->area() : nullptr;
}

// Engine error texts are read as UTF-8 here, while record field bytes go through codec.
QString utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Back on the record a tool started on, in its order; a record that order no longer holds (a recipe
// deselected under the tab of the selected ones) gives the top of the order.
void backTo(catalogue::KeepPlace& place, dbf::WorkArea& re) {
    place.restore();
    place.release();
    try {
        // A key number of 0 means the current order does not hold the record, so the order's top
        // is taken instead. The eof test comes first, so an empty order is left as it is. Engine
        // errors are shown here rather than thrown, so refreshScreen still runs after it.
        if (!re.eof() && (re.deleted() || re.keyNo() == 0)) re.goTop();
    } catch (const dbf::Error& e) {
        MSGSTOP(utf8(e.what()));
    }
}

// The screen after a tool: counter panel, every row of the grid on the table's record, the focus and
// the recipe's photo.
void refreshScreen(QTableView* grid, QWidget* counter) {
    TableModel* m = modelOf(grid);
    // Returns quietly without a model or a work area, so the callers may call it unconditionally.
    if (!m || !m->area()) return;
    dbf::WorkArea& re = *m->area();
    {
        // The view may move its cursor while its rows are read again; the table stays where it is.
        catalogue::KeepPlace keep(re);
        m->refresh();
    }
    // Runs after the refresh, so the view's current row follows the table's record again.
    syncGridToArea(grid);
    grid->viewport()->update();
    grid->setFocus();
    // The counter is optional; RESELECC1 passes none.
    if (counter) REFRESHCONT(counter, re);
    REFRESHREBARIMAGE();
}

// The pass's progress on the dialog's text and bar, a few times a second rather than per recipe.
class Meter {
  public:
    // The clock starts here, so the first throttle window runs from construction.
    explicit Meter(datastore::Feedback& f) : f_(f) { clock_.start(); }
    PassProgress progress() {
        // The lambda captures this, so the Meter must outlive every call of the callback; the
        // callers keep it on the stack for the whole pass.
        return [this](uint32_t done, uint32_t total, const std::string& title) {
            // The range is set once from the first call's total; any later total is ignored.
            if (!ranged_) {
                f_.setRange(total);
                ranged_ = true;
            }
            // Shows the first record (done 0 or 1), the last one, and otherwise one update per 40
            // ms. Example: 5000 recipes at one per millisecond give roughly every 40th call plus
            // calls 1 and 5000.
            if (done <= 1 || done == total || clock_.elapsed() >= 40) {
                // An empty title leaves the previous step text. The title comes as ANSI bytes and
                // is passed on in UTF-8.
                if (!title.empty()) f_.step(codec::fromAnsi(title).toStdString());
                f_.setPosition(done);
                clock_.restart();
            }
        };
    }

  private:
    datastore::Feedback& f_;
    QElapsedTimer clock_;
    bool ranged_ = false;
};

void runPass(const QString& text, const std::function<void(datastore::Feedback&)>& work,
             const QString& stopText = QString()) {
    // Only REBORRASEL passes a stop text; the other passes use the empty default.
    datafiles::runInProgressDialog(text, work, QString(), QStringLiteral("BB_RECETAS"), stopText);
}

QLabel* label(QWidget* owner, int id, const QString& text) {
    auto* l = new QLabel(text, owner);
    // Numeric object names let check() and combo() find controls later through findChild.
    l->setObjectName(QString::number(id));
    return l;
}

QCheckBox* allSwitch(QWidget* owner, int id) {
    auto* c = new QCheckBox(QStringLiteral("Todos"), owner);
    c->setObjectName(QString::number(id));
    c->setChecked(true);
    return c;
}

QComboBox* choice(QWidget* owner, int id, const QStringList& items) {
    auto* c = new QComboBox(owner);
    c->setObjectName(QString::number(id));
    // An empty list gets one blank item, so the combo always has a current text.
    c->addItems(items.isEmpty() ? QStringList{QStringLiteral(" ")} : items);
    c->setCurrentIndex(0);
    c->setMinimumContentsLength(24);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QPushButton* dotsButton(QWidget* owner, int id, const QString& tip) {
    auto* b = new QPushButton(QStringLiteral("..."), owner);
    b->setObjectName(QString::number(id));
    b->setToolTip(tip);
    // Without autoDefault, Enter keeps going to Aceptar instead of the focused "..." button.
    b->setAutoDefault(false);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    return b;
}

QLineEdit* dateField(QWidget* owner, int id) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::number(id));
    // Two digits, two digits, four digits, with the dashes fixed.
    edit->setInputMask(QStringLiteral("99-99-9999"));
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00-00-00000")) + 16);
    return edit;
}

dbf::Date dateOf(const QLineEdit* edit) {
    const QDate d = dates::fromText(edit->text());
    // Text that is not a valid date gives a default-constructed dbf::Date.
    return d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{};
}

QStringList namesOf(dbf::Workspace& ws, const char* alias, const char* tag, const char* field) {
    dbf::WorkArea* a = ws.find(alias);
    // A Usage error here leaves the constructor as dbf::Error before any widget is made.
    if (!a) throw dbf::Error(dbf::ErrorCode::Usage, std::string(alias) + " no está abierta");
    // setOrder changes the table's order; KeepPlace puts back the order and the record once the
    // names are read.
    catalogue::KeepPlace keep(*a);
    a->setOrder(tag);
    return catalogue::namesInOrder(*a, field);
}

QStringList categoryNames() {
    QStringList names;
    // Codes "1" to "5" in order, so position + 1 equals the category code. criteria() and
    // REASISLOADATPLATO depend on that.
    for (int i = 1; i <= 5; ++i) names << categoryName(QString::number(i));
    return names;
}

std::optional<std::string> chosen(const QCheckBox* all, const QComboBox* combo) {
    // nullopt means no filter on this field; otherwise the combo's text goes out as ANSI bytes.
    if (all->isChecked()) return std::nullopt;
    return codec::toAnsi(combo->currentText());
}

}  // namespace

QStringList dishTypesOf(dbf::Workspace& ws, int category) {
    // The clamp keeps the tag among PL1..PL5: category 7 gives "PL5" and 0 gives "PL1".
    const std::string tag = "PL" + std::to_string(std::clamp(category, 1, 5));
    return namesOf(ws, "PL", tag.c_str(), "PLTIPO");
}

// --- the assistant's dialog ------------------------------------------------------------------------

SelectionAssistant::SelectionAssistant(dbf::Workspace& ws, QWidget* parent)
    : QDialog(parent ? parent : mainWindow()), ws_(ws) {
    TApplication* app = OAPP();
    // Without an application object the name ends in "ES".
    setObjectName(QStringLiteral("RE_ASIS_SELECC_") + (app ? app->cLanguage : QStringLiteral("ES")));
    setWindowTitle(QStringLiteral("Selección de recetas"));
    if (app) setFont(app->oFont);

    // Category 1 matches the category combo's first item, which is current when the dialog opens.
    aTipos_ = dishTypesOf(ws, 1);
    const QStringList cooking = namesOf(ws, "PL", "PL6", "PLTIPO");
    const QStringList authors = namesOf(ws, "AU", "nombre", "AUNOMBRE");
    const QStringList publications = namesOf(ws, "PU", "PU1", "PUNOMBRE");

    auto* layout = new QVBoxLayout(this);

    // What to look for and where.
    auto* search = new QGroupBox(this);
    auto* sg = new QGridLayout(search);
    text_ = new QLineEdit(search);
    text_->setObjectName(QStringLiteral("101"));
    picture::bind(text_, QStringLiteral("@!"));
    text_->setMaxLength(80);
    QLabel* textLabel = label(search, 10, QStringLiteral("Texto a buscar:"));
    textLabel->setBuddy(text_);
    sg->addWidget(textLabel, 0, 0);
    sg->addWidget(text_, 0, 1, 1, 4);
    sg->addWidget(label(search, 11, QStringLiteral("Tipo de búsqueda:")), 1, 0);
    kind_ = new QButtonGroup(this);
    const QString kinds[] = {QStringLiteral("Términos como literal"), QStringLiteral("Todos los términos"),
                             QStringLiteral("Al menos uno")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(kinds[i], search);
        r->setObjectName(QString::number(102 + i));
        // Ids 1..3 (i + 1) are the search kinds that criteria() and REASISCHGTIPOB receive.
        kind_->addButton(r, i + 1);
        sg->addWidget(r, 1, 1 + i);
    }
    // Assumes kAnyTerm is one of the ids 1..3 given above.
    kind_->button(kAnyTerm)->setChecked(true);
    sg->addWidget(label(search, 12, QStringLiteral("Buscar en campos:")), 2, 0);
    const QString fields[] = {QStringLiteral("Título"), QStringLiteral("Ingredientes"),
                              QStringLiteral("Preparación"), QStringLiteral("Escandallo")};
    for (int i = 0; i < 4; ++i) {
        auto* c = new QCheckBox(fields[i], search);
        // Ids 105..108, read by criteria(); every box starts unchecked.
        c->setObjectName(QString::number(105 + i));
        sg->addWidget(c, 2, 1 + i);
    }
    layout->addWidget(search);

    // The recipe's classification.
    auto* kindBox = new QGroupBox(this);
    auto* kg = new QGridLayout(kindBox);
    struct Row {
        int caption, all, select, comboId;
        QString text;
        QStringList items;
    };
    // 201/202 are the category, 203/204 the dish type and 205/206 the cooking type.
    const Row rows[] = {{20, 201, 21, 202, QStringLiteral("Categoria de plato"), categoryNames()},
                        {22, 203, 23, 204, QStringLiteral("Tipo de plato"), aTipos_},
                        {24, 205, 25, 206, QStringLiteral("Tipo de cocinado"), cooking}};
    for (int i = 0; i < 3; ++i) {
        const Row& r = rows[i];
        kg->addWidget(label(kindBox, r.caption, r.text), i, 0);
        kg->addWidget(allSwitch(kindBox, r.all), i, 1);
        kg->addWidget(label(kindBox, r.select, QStringLiteral("Seleccionar")), i, 2);
        kg->addWidget(choice(kindBox, r.comboId, r.items), i, 3);
    }
    // The combos went straight into the layout, so they are found again by id.
    category_ = combo(202);
    dishType_ = combo(204);
    // cTipo_ starts as the first dish type and then follows the combo's text.
    cTipo_ = dishType_->currentText();
    kg->addWidget(label(kindBox, 26, QStringLiteral("Dieta / Tolerancia")), 3, 0);
    auto* placeholder = new QWidget(kindBox);
    placeholder->setMinimumHeight(54);
    kg->addWidget(placeholder, 3, 1, 1, 3);
    // The tag cloud is built over a placeholder that keeps its grid cell; both get the same
    // minimum height.
    cloud_ = TTagEver::Redefine(placeholder, font(), {});
    cloud_->setObjectName(QStringLiteral("207"));
    cloud_->setMinimumHeight(54);
    QPushButton* pickDiet = dotsButton(kindBox, 208, QStringLiteral("seleccionar dieta / tolerancia"));
    kg->addWidget(pickDiet, 3, 4, Qt::AlignTop);
    kg->setColumnStretch(3, 1);
    layout->addWidget(kindBox);

    // Who made it and where it came from.
    auto* origin = new QGroupBox(this);
    auto* og = new QGridLayout(origin);
    const Row whoRows[] = {{30, 301, 31, 302, QStringLiteral("Autor de la receta"), authors},
                           {32, 303, 33, 304, QStringLiteral("Publicación"), publications}};
    for (int i = 0; i < 2; ++i) {
        const Row& r = whoRows[i];
        og->addWidget(label(origin, r.caption, r.text), i, 0);
        og->addWidget(allSwitch(origin, r.all), i, 1);
        og->addWidget(label(origin, r.select, QStringLiteral("Seleccionar")), i, 2);
        // The author and publication combos span three columns.
        og->addWidget(choice(origin, r.comboId, r.items), i, 3, 1, 3);
    }
    from_ = dateField(origin, 305);
    to_ = dateField(origin, 307);
    const std::pair<QLineEdit*, int> dateRows[] = {{from_, 34}, {to_, 35}};
    for (int i = 0; i < 2; ++i) {
        QLineEdit* edit = dateRows[i].first;
        QLabel* l =
            label(origin, dateRows[i].second,
                  i == 0 ? QStringLiteral("Fecha Incor. desde") : QStringLiteral("Fecha Incor. hasta"));
        l->setBuddy(edit);
        QPushButton* pick =
            dotsButton(origin, edit->objectName().toInt() + 1, QStringLiteral("seleccionar fecha"));
        connect(pick, &QPushButton::clicked, this,
                [edit] { SELECFECHA(dates::fromText(edit->text()), edit); });
        og->addWidget(l, 2 + i, 0);
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        line->addWidget(pick);
        line->addStretch(1);
        og->addLayout(line, 2 + i, 1, 1, 3);
    }
    og->addWidget(label(origin, 36, QStringLiteral("Procedencia")), 4, 0);
    origin_ = new QButtonGroup(this);
    const QString origins[] = {QStringLiteral("Todas"), QStringLiteral("Propias"),
                               QStringLiteral("Incorporadas")};
    auto* originLine = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(origins[i], origin);
        r->setObjectName(QString::number(310 + i));
        origin_->addButton(r, i + 1);
        originLine->addWidget(r);
    }
    originLine->addStretch(1);
    // "Todas" (id 1) is the starting origin and is also criteria()'s fallback.
    origin_->button(1)->setChecked(true);
    og->addLayout(originLine, 4, 1, 1, 3);
    og->setColumnStretch(3, 1);
    layout->addWidget(origin);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // accept is virtual, so this connection runs the override with its date check.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The search text follows the kind; the category chooses the dish types; each "Todos" switches its
    // choice off. The dish type's switch keeps its state while the category's "Todos" disables it.
    connect(kind_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // idToggled also fires for the button being unchecked; only the newly checked kind
        // rewrites the text.
        if (!on) return;
        QString text = text_->text();
        REASISCHGTIPOB(text, id, text_);
    });
    connect(category_, &QComboBox::currentIndexChanged, this, [this](int) {
        try {
            // An error while refilling is shown here, since it cannot leave a slot.
            REASISLOADATPLATO(aTipos_, cTipo_, category_->currentText(), dishType_, &ws_);
        } catch (const dbf::Error& e) {
            MSGSTOP(utf8(e.what()));
        }
    });
    // REASISLOADATPLATO blocks this combo's signals while it refills it and sets cTipo_ itself.
    connect(dishType_, &QComboBox::currentTextChanged, this, [this](const QString& t) { cTipo_ = t; });
    for (int id : {201, 203, 205, 301, 303})
        connect(check(id), &QCheckBox::toggled, this, [this] { enableCombos(); });
    connect(pickDiet, &QPushButton::clicked, this, [this] { DISELECCION(aDietas_, cloud_, this); });
    // Every switch starts checked, so every combo starts disabled.
    enableCombos();
    text_->setFocus();
}

QCheckBox* SelectionAssistant::check(int id) const {
    // findChild searches recursively by object name and gives null for an unknown id, so only the
    // constructor's ids may be passed.
    return findChild<QCheckBox*>(QString::number(id));
}

QComboBox* SelectionAssistant::combo(int id) const {
    return findChild<QComboBox*>(QString::number(id));
}

void SelectionAssistant::enableCombos() {
    const bool allCategories = check(201)->isChecked();
    combo(202)->setEnabled(!allCategories);
    check(203)->setEnabled(!allCategories);
    combo(204)->setEnabled(!check(203)->isChecked());
    combo(206)->setEnabled(!check(205)->isChecked());
    combo(302)->setEnabled(!check(301)->isChecked());
    combo(304)->setEnabled(!check(303)->isChecked());
}

SelectionCriteria SelectionAssistant::criteria() const {
    SelectionCriteria c;
    c.text = codec::toAnsi(text_->text());
    // With no kind checked, kAnyTerm is used.
    c.kind = kind_->checkedId() > 0 ? kind_->checkedId() : kAnyTerm;
    c.inTitle = check(105)->isChecked();
    c.inIngredients = check(106)->isChecked();
    c.inPreparation = check(107)->isChecked();
    c.inCostSheet = check(108)->isChecked();
    // 0 means every category; otherwise index + 1, so index 2 gives code 3.
    c.category = check(201)->isChecked() ? 0 : category_->currentIndex() + 1;
    c.dishType = chosen(check(203), dishType_);
    c.cookingType = chosen(check(205), combo(206));
    for (const QString& diet : cloud_->texts()) c.diets.push_back(codec::toAnsi(diet));
    c.author = chosen(check(301), combo(302));
    c.publication = chosen(check(303), combo(304));
    c.from = dateOf(from_);
    c.to = dateOf(to_);
    c.origin = origin_->checkedId() > 0 ? origin_->checkedId() : 1;
    return c;
}

void SelectionAssistant::accept() {
    for (QLineEdit* edit : {from_, to_}) {
        // The first wrong date gets the focus and the dialog stays open.
        if (!dates::isWrong(edit->text())) continue;
        MSGSTOP(QStringLiteral("La fecha no es correcta."));
        edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

}  // namespace recipes

// --- the commands --------------------------------------------------------------------------------------

using namespace recipes;

void RESELECC1(QTableView* oGrid) {
    if (dbf::WorkArea* re = areaOf(oGrid)) {
        try {
            // No EditGuard here. The screen is refreshed even without a work area, and
            // refreshScreen then returns at once.
            if (selectCurrent(*re) == FlagChange::Unchanged)
                MSGSTOP(QStringLiteral("La receta ya está seleccionada."));
        } catch (const SelectionError& e) {
            MSGSTOP(utf8(e.what()));
        }
    }
    refreshScreen(oGrid, nullptr);
}

void REDESEL1(QTableView* oGrid, QWidget* oCont) {
    dbf::WorkArea* re = areaOf(oGrid);
    if (!re) return;
    // No KeepPlace here, so the table stays wherever deselectCurrent leaves it.
    EditGuard guard;
    try {
        if (deselectCurrent(*re) == FlagChange::Unchanged)
            MSGSTOP(QStringLiteral("La receta no está seleccionada."));
    } catch (const SelectionError& e) {
        MSGSTOP(utf8(e.what()));
    }
    refreshScreen(oGrid, oCont);
}

void REDESELALL(QTableView* oGrid, QWidget* /*oParent*/, QWidget* oCont) {
    dbf::WorkArea* re = areaOf(oGrid);
    if (!re) return;
    EditGuard guard;
    // Taken before deselectAll so backTo can return to this record, or to the order's top if the
    // record has left the order.
    catalogue::KeepPlace place(*re);
    try {
        deselectAll(*re);
    } catch (const SelectionError& e) {
        MSGSTOP(utf8(e.what()));
    }
    backTo(place, *re);
    refreshScreen(oGrid, oCont);
}

void REASISCHGTIPOB(QString& cText, int nTipo, QLineEdit* oGet) {
    // The kind (1..3) comes from the dialog's button ids.
    cText = reformatSearchText(cText, nTipo);
    if (!oGet) return;
    oGet->setText(cText);
    // The blanks after the text are room to type; the cursor waits after the words.
    QString shown = oGet->text();
    while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
    // Example: if the field reads "POLLO ASADO" plus trailing blanks, the cursor goes to position
    // 11.
    oGet->setCursorPosition(static_cast<int>(shown.size()));
}

void REASISLOADATPLATO(QStringList& aTipos, QString& cTipo, const QString& cCategoria, QComboBox* oCombo,
                       dbf::Workspace* ws) {
    // An unknown name gives indexOf −1, so 0, and the next line then uses category 1.
    const int category = static_cast<int>(categoryNames().indexOf(cCategoria)) + 1;
    aTipos = dishTypesOf(ws ? *ws : catalogue::workspace(), category > 0 ? category : 1);
    // The blank keeps the combo and cTipo non-empty.
    if (aTipos.isEmpty()) aTipos << QStringLiteral(" ");
    cTipo = aTipos.first();
    if (!oCombo) return;
    // Without the blocker, clear and addItems would send currentTextChanged with passing texts;
    // cTipo is set directly instead.
    const QSignalBlocker block(oCombo);
    oCombo->clear();
    oCombo->addItems(aTipos);
    oCombo->setCurrentIndex(0);
}

int REASISMETER(datastore::Feedback& oMeter, const SelectionCriteria& criteria) {
    WaitCursor wait;
    Meter meter(oMeter);
    // Uses the screens' workspace, not the one the dialog was given.
    return selectionPass(catalogue::workspace(), criteria, meter.progress());
}

int RESELDUPMETER(datastore::Feedback& oMeter) {
    WaitCursor wait;
    Meter meter(oMeter);
    dbf::WorkArea* re = catalogue::workspace().find("RE");
    // SelectionError is what selectionTool catches inside the pass, so this becomes the closing
    // message.
    if (!re) throw SelectionError("RE no está abierta");
    return selectDuplicates(*re, meter.progress());
}

BulkDeletion REBORRASEL3(datastore::Feedback& oMeter) {
    WaitCursor wait;
    Meter meter(oMeter);
    // Asked between two batches: the click on "Cancelar" has been taken by the progress on the way.
    return deleteSelected(catalogue::workspace(), meter.progress(), [&oMeter] {
        // Pumping events lets the progress dialog take the Cancelar click before the stop flag is
        // read.
        oMeter.pump();
        return oMeter.stopRequested();
    });
}

namespace {

// The assistant and the duplicate finder: the earlier selection kept or dropped, the pass in the
// progress dialog, its count said; the screen back on its order and record whatever happened.
void selectionTool(QTableView* grid, QWidget* counter, const std::function<bool()>& choose,
                   const std::function<int(datastore::Feedback&)>& pass, bool duplicates) {
    dbf::WorkArea* re = areaOf(grid);
    if (!re) return;
    // The place is kept before the dialog opens, so every path ends on the same order and record.
    catalogue::KeepPlace place(*re);
    EditGuard guard;
    // A refused or failed choice skips straight to backTo and the refresh.
    if (choose()) {
        bool go = true;
        if (confirmDataLoss(kDeselectQuestion)) {
            try {
                deselectAll(*re);
            } catch (const SelectionError& e) {
                MSGSTOP(utf8(e.what()));
                // A failed deselection cancels the pass, so it cannot add to a selection only
                // partly cleared.
                go = false;
            }
        }
        if (go) {
            // An empty optional tells a failure apart from a successful count of 0.
            std::optional<int> count;
            QString failure;
            runPass(QStringLiteral("Revisando recetas..."), [&](datastore::Feedback& f) {
                try {
                    count = pass(f);
                } catch (const SelectionError& e) {
                    failure = utf8(e.what());
                }
            });
            // The photo is refreshed before the message so the screen is current while the message
            // shows.
            REFRESHREBARIMAGE();
            if (count)
                MSGINFO(selectedCountText(*count, duplicates));
            else
                MSGSTOP(failure);
        }
    }
    backTo(place, *re);
    refreshScreen(grid, counter);
}

}  // namespace

void REASISSELECC(QTableView* oGrid, QWidget* oCont, QWidget* oParent) {
    // Captured by reference: the chooser fills it before the pass lambda reads it.
    SelectionCriteria criteria;
    selectionTool(
        oGrid, oCont,
        [&] {
            // The optional lets a constructor that throws dbf::Error be caught with no dialog to
            // clean up. The dialog is destroyed when the lambda returns, after its criteria are
            // copied.
            std::optional<SelectionAssistant> dlg;
            try {
                dlg.emplace(catalogue::workspace(), oParent);
            } catch (const dbf::Error& e) {
                MSGSTOP(utf8(e.what()));
                return false;
            }
            DLGCENTER(&*dlg, mainWindow());
            if (dlg->exec() != QDialog::Accepted) return false;
            criteria = dlg->criteria();
            return true;
        },
        [&](datastore::Feedback& f) { return REASISMETER(f, criteria); }, false);
}

void RESELDUPLIC(QTableView* oGrid, QWidget* oCont, QWidget* /*oParent*/) {
    selectionTool(
        oGrid, oCont, [] { return true; }, [](datastore::Feedback& f) { return RESELDUPMETER(f); }, true);
}

void REBORRASEL(QTableView* oGrid, QWidget* /*oParent*/, QWidget* oCont) {
    if (!areaOf(oGrid)) return;
    if (!confirmDataLoss(QStringLiteral("¿ Está seguro de borrar las recetas seleccionadas ?"))) {
        // The refusal refreshes without the counter.
        refreshScreen(oGrid, nullptr);
        return;
    }
    EditGuard guard;
    BulkDeletion result;
    runPass(
        QStringLiteral("Borrando recetas seleccionadas"),
        [&](datastore::Feedback& f) { result = REBORRASEL3(f); }, QStringLiteral("&Cancelar"));
    // The screen is refreshed before any message, so the remaining recipes show while it is read.
    refreshScreen(oGrid, oCont);
    // An empty error means there is nothing to report; failed picks a stop message, otherwise an
    // information message.
    if (result.error.empty()) return;
    if (result.failed)
        MSGSTOP(utf8(result.error));
    else
        MSGINFO(utf8(result.error));
}
