/*
 * Shows and saves the short form of a recipe. REEDITAEXPRES notes where the recipes table stands
 * and reads a draft of the current row, or of a row it adds for a new recipe. It then runs
 * ExpressEditor on that draft with a save callback. The dialog fills its numbered controls from
 * the draft, reads them back through draft(), and on OK or "&R.Completa" runs confirm() and then
 * the callback. Afterwards putBack settles the table, the screens are refreshed, and a saved
 * recipe closed by "&R.Completa" opens straight away in the full editor.
 */
#include "recipes/expresseditor.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "catalogues/authors.h"
#include "catalogues/dialogs.h"
#include "catalogues/publications.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/editorparts.h"
#include "recipes/fulleditor.h"
#include "recipes/recipepicker.h"
#include "shell/application.h"
#include "shell/dates.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "shell/weblinks.h"
#include "ui/autoget.h"
#include "ui/datepicker.h"

namespace recipes {

namespace {

// The picture that the diners field is built on and that the stored number is shown through.
const QString kDiners = QStringLiteral(" 99");

}  // namespace

// Every control is named by its number, which is how field() and memo() find it again. The checks
// and buttons are wired before the fields are filled, so filling the origin already updates its
// bitmap.
ExpressEditor::ExpressEditor(int mode, const RecipeDraft& draft, QWidget* parent)
    : QDialog(parent), mode_(mode), start_(draft) {
    setObjectName(QStringLiteral("RE_EDIT_EXPRES_ES"));
    useProgramFont(this);
    setWindowTitle(mode == 1 ? QString::fromUtf8("Añadir receta expres")
                             : QStringLiteral("Modificar receta expres"));
    // Created before the checks, which take it as their only free control.
    cancel_ = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    const QList<QWidget*> free{cancel_};

    auto* layout = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    QLineEdit* title = textField(this, 101, 60);
    QLineEdit* code = textField(this, 102, 10, QStringLiteral("@!"));
    addRow(head, 0, QStringLiteral("Receta:"), title);
    addRow(head, 1, QString::fromUtf8("Código:"), code);
    layout->addLayout(head);
    auto* categories = new QHBoxLayout;
    category_ = radioGroup(this, categories, 103, categoryCaptions());
    categories->addStretch();
    layout->addLayout(categories);

    auto* form = new QGridLayout;
    addRow(form, 0, QStringLiteral("Comensales:"),
           numberField(this, 108, kDiners, 3, 0, picture::Sign::NotNegative));
    addRow(form, 1, QStringLiteral("Tiempo prep.:"), textField(this, 109, 10));
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Ingredientes"), this));
    layout->addWidget(memoField(this, 110), 1);
    layout->addWidget(new QLabel(QString::fromUtf8("Preparación"), this));
    layout->addWidget(memoField(this, 111), 1);

    auto* origin = new QGridLayout;
    TAutoGet* author = autoField(this, 112, 50, OAGET() ? &OAGET()->aAut : nullptr);
    TAutoGet* publication = autoField(this, 113, 50, OAGET() ? &OAGET()->aPub : nullptr);
    QLineEdit* url = textField(this, 114, 90);
    QPushButton* authorPick =
        sideButton(this, 402, QStringLiteral("..."), QStringLiteral("seleccionar autor"));
    QPushButton* publicationPick =
        sideButton(this, 403, QStringLiteral("..."), QString::fromUtf8("seleccionar publicación"));
    QPushButton* web =
        sideButton(this, 404, QStringLiteral("->"), QStringLiteral("visitar enlace permanente"));
    addRow(origin, 0, QStringLiteral("Autor:"), author, authorPick);
    addRow(origin, 1, QString::fromUtf8("Publicación:"), publication, publicationPick);
    addRow(origin, 2, QStringLiteral("Enlace permanente:"), url, web);
    layout->addLayout(origin);

    auto* originRow = new QHBoxLayout;
    origin_ = radioGroup(this, originRow, 115, {QStringLiteral("Propia"), QStringLiteral("Incorporada")});
    originRow->addWidget(numberedLabel(this, 118, QString()));
    QLineEdit* incorporated = dateField(this, 117);
    QPushButton* datePick = sideButton(this, 405, QStringLiteral("..."), QStringLiteral("seleccionar fecha"));
    originRow->addWidget(new QLabel(QString::fromUtf8("Fecha incorporación:"), this));
    originRow->addWidget(incorporated);
    originRow->addWidget(datePick);
    originRow->addStretch();
    layout->addLayout(originRow);

    QPushButton* full = numberedButton(this, 401, QStringLiteral("&R.Completa"));
    QPushButton* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    ok->setDefault(true);
    for (QPushButton* b : {full, ok}) b->setFocusPolicy(Qt::TabFocus);
    layout->addLayout(buttonRow({full, ok, cancel_}));

    // The code must pass RECLAVE for this mode. The author and publication are looked up in their
    // catalogues, and a value a catalogue lacks stays when it is the one stored in recipe
    // keptFrom_ (0 for a new recipe, as keepFrom sets it).
    checks_ = std::make_unique<SaveChecks>(free);
    checks_->add(code, [this](QLineEdit* f) {
        QString v = f->text();
        return RECLAVE(v, f, mode_, kCodeKey);
    });
    checks_->addLookup(
        author, [](QLineEdit* f) { return AUCLAVE(f->text(), f, 4); },
        keptValue([this] { return storedNow(keptFrom_, "REAUTOR"); }, catalogue::authorsScreen()));
    checks_->addLookup(
        publication, [](QLineEdit* f) { return PUCLAVE(f->text(), f, 4); },
        keptValue([this] { return storedNow(keptFrom_, "REPUBLICA"); }, catalogue::publicationsScreen()));
    connect(authorPick, &QPushButton::clicked, this,
            [this, author] { AUSELECCION(author->text(), author, nullptr, nullptr, this); });
    connect(publicationPick, &QPushButton::clicked, this,
            [this, publication] { PUSELECCION(publication->text(), publication, this); });
    connect(web, &QPushButton::clicked, this, [url] { GOWEB(url->text()); });
    connect(datePick, &QPushButton::clicked, this,
            [incorporated] { SELECFECHA(dates::fromText(incorporated->text()), incorporated); });
    connect(origin_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) originChanged();
    });
    connect(ok, &QPushButton::clicked, this, &ExpressEditor::accept);
    // Runs the same path as OK. full_ is set only after the save went through, so the caller opens
    // the full editor only for a saved recipe.
    connect(full, &QPushButton::clicked, this, [this] {
        if (!confirm() || !saved()) return;
        full_ = true;
        QDialog::accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    title->setText(draft.title);
    code->setText(draft.code);
    // Clamped so that a stored category outside 1..5 still checks a button: 0 shows as 1 and 7
    // shows as 5.
    category_->button(std::clamp(draft.category, 1, 5))->setChecked(true);
    field(108)->setText(picture::formatFull(draft.diners, kDiners));
    field(109)->setText(draft.time);
    setMemo(memo(110), draft.ingredients);
    setMemo(memo(111), draft.preparation);
    author->setText(draft.author);
    publication->setText(draft.publication);
    url->setText(draft.url);
    // Any stored origin other than 2 shows as own.
    origin_->button(draft.origin == 2 ? 2 : 1)->setChecked(true);
    // Also called directly, because checking a button that is already checked toggles nothing and
    // so would leave the bitmap unset.
    originChanged();
    incorporated->setText(dateText(draft.incorporated));
    resize(620, 560);
    title->setFocus();
}

QLineEdit* ExpressEditor::field(int n) const {
    return findChild<QLineEdit*>(QString::number(n));
}

QPlainTextEdit* ExpressEditor::memo(int n) const {
    return findChild<QPlainTextEdit*>(QString::number(n));
}

// checkedId gives -1 when no button is checked; that, like any id outside 1..5, reads as category
// 1.
int ExpressEditor::category() const {
    const int id = category_->checkedId();
    return id >= 1 && id <= 5 ? id : 1;
}

void ExpressEditor::originChanged() {
    setBitmap(findChild<QLabel*>(QStringLiteral("118")),
              origin_->checkedId() == 2 ? QStringLiteral("BR_PROP2") : QStringLiteral("BR_PROP1"));
}

// Starts from the opened draft, so everything this short form does not show, such as the cost
// sheet, the tips and the tree, is saved as it was.
RecipeDraft ExpressEditor::draft() const {
    RecipeDraft d = start_;
    d.title = field(101)->text().trimmed();
    d.code = field(102)->text().trimmed();
    d.category = category();
    d.diners = static_cast<int>(picture::valueOf(field(108)));
    d.time = field(109)->text().trimmed();
    d.ingredients = memoText(memo(110));
    d.preparation = memoText(memo(111));
    d.author = field(112)->text().trimmed();
    d.publication = field(113)->text().trimmed();
    d.url = field(114)->text().trimmed();
    d.origin = origin_->checkedId() == 2 ? 2 : 1;
    d.incorporated = dateOf(field(117));
    return d;
}

// The focused field's own leaving runs first, so its value is final before the numbers, the
// storable widths, the code and lookups, and lastly the incorporation date are checked. The first
// failure stops the whole check.
bool ExpressEditor::confirm() {
    if (!leaveFocused(this) || !catalogue::numbersAreRight(this)) return false;
    // What the tables cannot hold, the code, and the lookups against their catalogues as they are now.
    if (!catalogue::storableFields(this) || !checks_->run()) return false;
    return !dateIsWrong(field(117));
}

// With no save callback the draft counts as saved. A refused save names the field that stopped it;
// only the code is brought into view, and the dialog stays open with everything typed.
bool ExpressEditor::saved() {
    std::string stopped;
    if (!save_ || save_(draft(), &stopped)) return true;
    if (stopped == "RECODIGO") catalogue::showControl(field(102));
    return false;
}

void ExpressEditor::accept() {
    if (!confirm() || !saved()) return;
    QDialog::accept();
}

}  // namespace recipes

using namespace recipes;

// Modes other than 1 and 2, or a missing recipes area, do nothing. Modifying also needs a current
// row.
void REEDITAEXPRES(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent) {
    if (nMode != 1 && nMode != 2) return;
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    if (!re) return;
    if (re->eof() && nMode != 1) return;
    // Where the table stood before editing, handed to putBack afterwards.
    const bool notedEof = re->eof();
    const uint32_t noted = re->recNo();
    EditGuard guard;

    uint32_t added = 0;
    RecipeDraft draft;
    bool opened = false;
    try {
        // A new recipe gets its row before the draft is read, so the draft is read from the new
        // row.
        if (nMode == 1) added = addRecipeRow(*re);
        // The incorporation date is the stored one, also for a new recipe.
        draft = openingDraft(*re, nMode, settingsMultiplier(), dbf::Date{});
        opened = true;
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
    }
    // The row the save writes: the noted one when modifying, the added one when new (0 if adding
    // threw).
    const uint32_t target = nMode == 2 ? noted : added;

    const SaveRequest request{EditorKind::Express, nMode, target, draft.code};
    bool saved = false;
    bool toFull = false;
    if (opened) {
        ExpressEditor dlg(nMode, draft, oParent ? oParent : mainWindow());
        dlg.keepFrom(nMode == 2 ? noted : 0);
        // The callback records whether the last save went through. A refused save leaves `saved`
        // false and the dialog open for another try.
        dlg.setSave([&](const RecipeDraft& edited, std::string* field) {
            saved = saveDraft(ws, edited, request, field);
            return saved;
        });
        DLGCENTER(&dlg);
        dlg.exec();
        toFull = saved && dlg.toFull();
    }
    // Runs in every case and is told whether anything was saved, which row was added and where the
    // table stood.
    putBack(ws, *re, saved, request, added, notedEof, noted);
    if (oCont) REFRESHCONT(oCont, *re);
    catalogue::refreshAfter(oGrid, nullptr);
    // Released before the full editor opens, because that editor takes its own guard.
    guard.release();
    // Only a recipe that was saved moves on, and it opens in mode 2 (modify) in the full editor.
    if (toFull) REEDITA(oGrid, 2, oCont, oParent);
}
