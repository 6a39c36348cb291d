/*
 * Builds the shared dialogs of the table screens in code and the checks that run before a form's
 * fields are saved. Each control is created with a number as its objectName, so callers and tests
 * find it by number. FieldCheck watches a line edit for focus leaving it, runs a check, and pulls
 * the focus back when the check refuses. EditorForm's OK runs its checks in order (numbers,
 * storable characters, the name check, then the save) and closes only when all pass. The search,
 * merge, picker and uses dialogs only collect input or show a grid; the caller acts on what they
 * return.
 */
#include "catalogues/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "catalogues/cascade.h"
#include "dbf/value.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/dates.h"
#include "shell/gridlook.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/draw.h"

namespace catalogue {

namespace {

// Sets the font only when OAPP() yields an application; otherwise the widget keeps the font it
// inherits.
void useProgramFont(QWidget* w) {
    if (TApplication* app = OAPP()) w->setFont(app->oFont);
}

// autoDefault is off so that Enter triggers only the button marked default, not whichever button
// has the focus.
QPushButton* numberedButton(QWidget* parent, int n, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(n));
    b->setAutoDefault(false);
    return b;
}

QLabel* numberedLabel(QWidget* parent, int n, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::number(n));
    return l;
}

// The stretch pushes the buttons to the right edge; with a null cancel the row holds OK alone, as
// in the uses dialog.
QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    if (cancel) row->addWidget(cancel);
    return row;
}

}  // namespace

// --- field check ----------------------------------------------------------------------------------

FieldCheck::FieldCheck(QLineEdit* edit, std::function<bool(QLineEdit*)> check, QList<QWidget*> free)
    : QObject(edit), edit_(edit), check_(std::move(check)) {
    // The edit is the QObject parent, so this check is destroyed with its field; the free widgets
    // are held through QPointer and may die first.
    for (QWidget* w : free) free_ << QPointer<QWidget>(w);
    edit->installEventFilter(this);
}

// Passes the check's verdict through; with no field left or no check function there is nothing to
// refuse, so it answers true.
bool FieldCheck::run() {
    if (!edit_ || !check_) return true;
    // A check that shows a message moves the focus, which would reach eventFilter and start the
    // check again; the nested call simply answers true.
    if (running_) return true;
    running_ = true;
    const bool ok = check_(edit_);
    running_ = false;
    return ok;
}

namespace {
// Above zero while a refused field takes the focus back: the field it takes it from was not left by
// the user, and is not checked for it (two refused fields would otherwise take it from each other).
int refocusing = 0;
}  // namespace

// Returns true only when the check refused and the focus was put back, which swallows the FocusOut
// so the field never handles being left.
bool FieldCheck::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_ || event->type() != QEvent::FocusOut || running_ || refocusing) return false;
    // A window that closes moves its focus away: nothing was left.
    if (!edit_->isVisible()) return false;
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // The window lost the focus (a message, another window): the field was not left.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    // The widget getting the focus is known by now; when it is one of the free controls (Cancel),
    // leaving needs no check.
    QWidget* next = QApplication::focusWidget();
    for (const QPointer<QWidget>& w : free_)
        if (w && next == w) return false;
    // Focus going to another window (a message box, another dialog) is not a departure from the
    // field; a null next falls through and is checked.
    if (next && edit_->window() != next->window()) return false;
    if (!run() && edit_ && edit_->isVisible()) {
        // Back into the field at once, while the focus is still moving: what is typed next goes into it
        // and leaving it again checks again. The field never sees itself left.
        ++refocusing;
        edit_->setFocus(Qt::OtherFocusReason);
        --refocusing;
        return true;
    }
    return false;
}

// --- characters the tables can hold --------------------------------------------------------------

QString spacedCharacters(const QString& characters) {
    QStringList each;
    // Walking UCS-4 code points keeps a character outside the Basic Multilingual Plane whole
    // instead of splitting its surrogate pair; "ab" gives "a b".
    for (const uint code : characters.toUcs4()) {
        const char32_t c = code;
        each << QString::fromUcs4(&c, 1);
    }
    return each.join(QLatin1Char(' '));
}

QString unstorableText(const QString& characters) {
    return QString::fromUtf8(
               "Estos caracteres no se pueden guardar: %1\r\nCámbielos por otros antes de "
               "guardar.")
        .arg(spacedCharacters(characters));
}

// Gathers every offending character across the whole form, each once, so a single message names
// them all; only the first field that holds any is shown.
bool storableFields(QWidget* form) {
    QString bad;
    QWidget* first = nullptr;
    // The first widget with a bad character is the one focused later; widgets are visited in
    // findChildren order, line edits before memos.
    auto look = [&](QWidget* w, const QString& text) {
        const QString chars = codec::unstorable(text);
        if (chars.isEmpty()) return;
        if (!first) first = w;
        for (const uint code : chars.toUcs4()) {
            const char32_t c = code;
            if (const QString one = QString::fromUcs4(&c, 1); !bad.contains(one)) bad += one;
        }
    };
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) look(e, e->text());
    for (QPlainTextEdit* e : form->findChildren<QPlainTextEdit*>()) look(e, e->toPlainText());
    if (!first) return true;
    MSGSTOP(unstorableText(bad));
    showControl(first);
    return false;
}

bool numbersAreRight(QWidget* form) {
    QLineEdit* wrong = picture::firstWrongNumber(form);
    if (!wrong) return true;
    showControl(wrong);
    return false;
}

// For nested tabs the inner page must be brought forward and then the outer page that contains it,
// which the walk up the parents does.
void showControl(QWidget* control) {
    if (!control) return;
    // Each ancestor w is tested against every tab widget above it; indexOf is non-negative only
    // when w is one of that tab widget's pages.
    for (QWidget* w = control; w; w = w->parentWidget())
        for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(up); tabs && tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
    control->setFocus(Qt::OtherFocusReason);
}

// --- editor base ----------------------------------------------------------------------------------

EditorForm::EditorForm(QWidget* parent) : QDialog(parent) {
    // OK and Cancel are built here but not laid out; the subclass places ok_ and cancel_ in its
    // own layout.
    useProgramFont(this);
    ok_ = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    cancel_ = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    ok_->setDefault(true);
    // A click on OK leaves the focus where it is: accept() checks the name once, not the focus change too.
    ok_->setFocusPolicy(Qt::TabFocus);
    connect(ok_, &QPushButton::clicked, this, &EditorForm::accept);
    connect(cancel_, &QPushButton::clicked, this, &EditorForm::reject);
}

void EditorForm::setNameCheck(std::function<bool(QLineEdit*)> check) {
    if (!nameEdit()) return;
    // Replacing a check drops the previous one first, so a field never has two filters each
    // running a check.
    delete check_;
    check_ = new FieldCheck(nameEdit(), std::move(check), {cancel_});
}

// Cheap form-wide checks come first, then the name check, and the save last, so a save starts only
// when every field has passed.
void EditorForm::accept() {
    if (!numbersAreRight(this) || !storableFields(this)) return;
    if (check_ && !check_->run()) {
        if (QLineEdit* name = nameEdit()) name->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A refused save returns false and leaves the dialog open with the typed values intact.
    if (save_ && !save_()) return;
    QDialog::accept();
}

// --- search ---------------------------------------------------------------------------------------

SearchDialog::SearchDialog(const QString& title, const QString& prompt, const QString& label, int width,
                           bool date, QChar first, QWidget* parent)
    : QDialog(parent), date_(date), started_(!first.isNull() && (!date || first.isDigit())) {
    // started_ is true only when a first character came from the grid and, for a date search, that
    // character is a digit.
    useProgramFont(this);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(numberedLabel(this, 20, prompt));
    auto* line = new QHBoxLayout;
    line->addWidget(numberedLabel(this, 21, label));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("101"));
    if (date) {
        field_->setInputMask(QStringLiteral("99-99-9999"));
        // With the input mask "99-99-9999", setting one digit fills the first position of the day.
        if (started_) field_->setText(QString(first));  // the day's first digit
    } else {
        picture::bind(field_, QStringLiteral("@!"), width);
        field_->setMaxLength(std::max(1, width));
        if (started_) field_->setText(QString(first).toUpper());
    }
    // Text fields get a width of between 10 and 50 characters: a width of 5 gives 10, 80 gives 50,
    // and a date always gets 10.
    const int chars = date ? 10 : std::clamp(width, 10, 50);
    // Half of a 'W' per character plus 16: with a 12-pixel 'W' and 20 characters that is
    // 12*20/2+16 = 136 pixels.
    field_->setMinimumWidth(field_->fontMetrics().horizontalAdvance(QLatin1Char('W')) * chars / 2 + 16);
    line->addWidget(field_, 1);
    layout->addLayout(line);
    auto* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    auto* cancel = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // A date search seeks only a date: what is not one is said, and stays to be mended.
        if (date_ && dates::isWrong(field_->text())) {
            MSGSTOP(QStringLiteral("La fecha no es correcta."));
            field_->setFocus(Qt::OtherFocusReason);
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttonRow(ok, cancel));
    field_->installEventFilter(this);
    field_->setFocus();
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only a search started by a typed character is coloured and has its cursor moved, so the user
    // keeps typing after that character.
    if (watched == field_ && event->type() == QEvent::FocusIn && started_) {
        QPalette pal = field_->palette();
        pal.setColor(QPalette::Text, Qt::black);
        pal.setColor(QPalette::Base, toQColor(kSearchFieldColour));
        field_->setPalette(pal);
        // after the field's own handling, which may select the whole text
        QPointer<QLineEdit> f = field_;
        // The zero-delay timer runs after QLineEdit's own focus handling, which can select
        // everything; the QPointer skips the call when the field is gone by then.
        QTimer::singleShot(0, f, [f] {
            if (!f) return;
            f->deselect();
            f->setCursorPosition(1);
        });
    }
    return false;
}

// An invalid date (a blank or a partial entry) gives an empty string rather than a malformed key.
QString SearchDialog::searchText() const {
    if (date_) {
        const QDate d = dates::fromText(field_->text());
        return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
    }
    // Upper-cased, trailing blanks trimmed after conversion to ANSI, then converted back: "ab  "
    // gives "AB".
    return codec::fromAnsi(rtrim(codec::toAnsi(picture::upper(field_->text()))));
}

// --- merge ----------------------------------------------------------------------------------------

MergeDialog::MergeDialog(const QString& title, const QString& explanation, const QString& oldLabel,
                         const QString& oldName, const QString& newLabel, const QStringList& names,
                         QWidget* parent)
    : QDialog(parent), old_(oldName) {
    useProgramFont(this);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    QLabel* text = numberedLabel(this, 10, explanation);
    text->setWordWrap(true);
    text->setAutoFillBackground(true);
    QPalette white = text->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    text->setPalette(white);
    text->setMargin(6);
    layout->addWidget(text);
    layout->addWidget(numberedLabel(this, 11, oldLabel));
    QLabel* old = numberedLabel(this, 12, oldName);
    QPalette blue = old->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    blue.setColor(QPalette::Window, toQColor(GetSysColor(COLOR_BTNFACE)));
    old->setPalette(blue);
    layout->addWidget(old);
    layout->addWidget(numberedLabel(this, 13, newLabel));
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("14"));
    list_->addItems(names);
    // With no names the combo box has no current item, and chosen() returns an empty string.
    list_->setCurrentIndex(names.isEmpty() ? -1 : 0);
    layout->addWidget(list_);
    auto* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    auto* cancel = numberedButton(this, 2, QStringLiteral("&Cancelar"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &MergeDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttonRow(ok, cancel));
    setMinimumWidth(380);
}

QString MergeDialog::chosen() const {
    return list_->currentIndex() < 0 ? QString() : list_->currentText();
}

// An empty choice is ignored silently; merging an entry into itself is refused with a message.
// Either way the dialog stays open.
void MergeDialog::accept() {
    const QString target = chosen();
    if (target.isEmpty()) return;
    // The names are compared as ANSI bytes with sameName, the same comparison the tables use for
    // their entries.
    if (sameName(codec::toAnsi(target), codec::toAnsi(old_))) {
        MSGSTOP(QStringLiteral("No se puede agrupar una entrada consigo misma."));
        return;
    }
    QDialog::accept();
}

// --- picker ---------------------------------------------------------------------------------------

PickerDialog::PickerDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    useProgramFont(this);
    setWindowTitle(title);
    resize(542, 300);
    auto* layout = new QHBoxLayout(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("110"));
    UT_BRWROWCONFIG(grid_);
    grid_->installEventFilter(this);
    layout->addWidget(grid_, 1);
    auto* buttons = new QVBoxLayout;
    const std::pair<int, const char*> names[] = {{410, "&Nuevo"},  {411, "&Modificar"}, {412, "&Borrar"},
                                                 {413, "Bu&scar"}, {1, "&Aceptar"},     {2, "&Cancelar"}};
    // Buttons are stacked vertically in this order, each taking its number as objectName for
    // button() to find.
    for (const auto& [n, text] : names) buttons->addWidget(numberedButton(this, n, QString::fromUtf8(text)));
    buttons->addStretch();
    layout->addLayout(buttons);
    // button() finds these by objectName, so they must exist before the connections, which they do
    // because the loop above has run.
    connect(button(1), &QPushButton::clicked, this, &QDialog::accept);
    connect(button(2), &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableView::doubleClicked, this, &QDialog::accept);
}

QPushButton* PickerDialog::button(int n) const {
    return findChild<QPushButton*>(QString::number(n));
}

// The grid's key presses are routed through the dialog so the caller's onKey can react to them.
bool PickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Moving keys are passed on to the grid so that it handles its own navigation.
        if (isMovingKey(key)) return false;
        // Every other key is consumed even when onKey is unset, so the grid never acts on it by
        // itself.
        if (onKey) onKey(keyPressOf(key));
        return true;
    }
    return false;
}

void PickerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A null place_ means the caller gave none, and the window manager's position stays; the grid
    // gets the focus each time the dialog is shown.
    if (!place_.isNull()) move(place_);
    grid_->setFocus();
}

// --- list of uses ---------------------------------------------------------------------------------

UsesDialog::UsesDialog(const QString& title, QWidget* parent) : QDialog(parent) {
    useProgramFont(this);
    setWindowTitle(title);
    resize(640, 360);
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("110"));
    UT_BRWROWCONFIG(grid_);
    layout->addWidget(grid_, 1);
    auto* ok = numberedButton(this, 1, QStringLiteral("&Aceptar"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttonRow(ok, nullptr));
}

void UsesDialog::fitToGrid() {
    // The room a window's frame takes beside its client area.
    constexpr int kFrame = 16;
    // The layout's side margins are added to the grid's width so the whole grid fits inside the
    // dialog.
    const QMargins margins = layout()->contentsMargins();
    const int needed = grid::neededWidth(grid_) + margins.left() + margins.right();
    int width = needed;
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QWidget::screen();
    // Capped to the available screen width less the frame: needed 900 on a screen 800 wide gives
    // 784.
    if (screen) width = std::min(width, screen->availableGeometry().width() - kFrame);
    // Narrower than its columns: the last one keeps its width and the grid scrolls to it.
    if (width < needed) grid_->horizontalHeader()->setStretchLastSection(false);
    // The grid takes the room left after the margins, so the dialog cannot be made narrower than
    // the grid.
    grid_->setMinimumWidth(width - margins.left() - margins.right());
    // Only widens: a dialog already wider than the grid keeps its width.
    resize(std::max(this->width(), width), height());
}

}  // namespace catalogue
