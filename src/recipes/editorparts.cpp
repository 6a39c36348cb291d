/*
 * Builds the controls the recipe editors are made of, each addressed by its number, which is
 * written into its objectName. It also ties each field's checks to its leaving and to the save.
 * SaveChecks keeps one save-time check per field and also attaches a catalogue::FieldCheck that
 * runs when the field is left. leaveFocused runs the FieldChecks of whichever widget holds the
 * focus. saveDraft and putBack run once an editor's dialog is done: the first reports a failed
 * save, and the second either undoes an unsaved appended row or stands RE on the recipe.
 */
#include "recipes/editorparts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <optional>

#include "catalogues/dialogs.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/editing.h"
#include "shell/application.h"
#include "shell/dates.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/autoget.h"
#include "ui/bitmaps.h"

namespace recipes {

void useProgramFont(QWidget* w) {
    // Without an application object the widget keeps the font it already has.
    if (TApplication* app = OAPP()) w->setFont(app->oFont);
}

QWidget* mainWindow() {
    TApplication* app = OAPP();
    return app ? static_cast<QWidget*>(app->oWndMain.data()) : nullptr;
}

QLabel* numberedLabel(QWidget* parent, int n, const QString& text) {
    auto* l = new QLabel(text, parent);
    // The number becomes the name as decimal text: n = 12 gives "12".
    l->setObjectName(QString::number(n));
    return l;
}

QPushButton* numberedButton(QWidget* parent, int n, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(n));
    // A focused button therefore never becomes the dialog's default, so Enter does not press it.
    b->setAutoDefault(false);
    return b;
}

QPushButton* sideButton(QWidget* parent, int n, const QString& text, const QString& tip) {
    QPushButton* b = numberedButton(parent, n, text);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    // The width is the caption's pixel advance plus 16 pixels of margin: a caption 12 pixels wide
    // gives a button 28 pixels wide.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(text) + 16);
    return b;
}

QLineEdit* textField(QWidget* parent, int n, int width, const QString& pic) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(n));
    // With no picture the field takes any text up to `width` characters.
    if (!pic.isEmpty()) picture::bind(edit, pic, width);
    edit->setMaxLength(width);
    return edit;
}

QLineEdit* numberField(QWidget* parent, int n, const QString& pic, int width, int decimals,
                       picture::Sign sign) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(n));
    picture::bind(edit, pic, width, decimals, sign);
    return edit;
}

QLineEdit* dateField(QWidget* parent, int n) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(n));
    // The '9' positions allow a digit without requiring one, so a blank date shows as blanks
    // around the dashes.
    edit->setInputMask(QStringLiteral("99-99-9999"));
    return edit;
}

namespace {

// Both autoField overloads share this body and differ only in the list type handed to ReDefine.
template <typename List>
TAutoGet* newAutoField(QWidget* parent, int n, int width, const List* list) {
    auto* edit = new TAutoGet(parent);
    edit->setObjectName(QString::number(n));
    edit->setMaxLength(width);
    edit->ReDefine(list);
    return edit;
}

}  // namespace

TAutoGet* autoField(QWidget* parent, int n, int width, const QStringList* items) {
    return newAutoField(parent, n, width, items);
}

TAutoGet* autoField(QWidget* parent, int n, int width, const CatalogueNames* names) {
    return newAutoField(parent, n, width, names);
}

QPlainTextEdit* memoField(QWidget* parent, int n) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::number(n));
    // Tab moves the focus on rather than inserting a tab character into the memo.
    memo->setTabChangesFocus(true);
    return memo;
}

QString memoText(const QPlainTextEdit* memo) {
    QString text = memo->toPlainText();
    // "a\nb" becomes "a\r\nb".
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

void setMemo(QPlainTextEdit* memo, QString text) {
    // "a\r\nb" becomes "a\nb"; a CR on its own is left as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(text);
}

QButtonGroup* radioGroup(QWidget* parent, QBoxLayout* layout, int first, const QStringList& captions) {
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i], parent);
        r->setObjectName(QString::number(first + i));
        // With first = 20 and three captions, the names are "20", "21" and "22" and the ids are 1
        // to 3, so caption index i has id i + 1.
        group->addButton(r, i + 1);
        layout->addWidget(r);
    }
    return group;
}

const QStringList& categoryCaptions() {
    static const QStringList names = {QStringLiteral("Entrada"), QStringLiteral("Primer plato"),
                                      QStringLiteral("Segundo plato"), QStringLiteral("Postre"),
                                      QStringLiteral("Dulce")};
    // Index 0 holds category 1, so a category number minus one indexes this list.
    return names;
}

void addRow(QGridLayout* form, int row, const QString& label, QWidget* field, QWidget* side) {
    auto* l = new QLabel(label, field->parentWidget());
    // The buddy lets the label's mnemonic move the focus to the field.
    l->setBuddy(field);
    form->addWidget(l, row, 0);
    form->addWidget(field, row, 1);
    if (side) form->addWidget(side, row, 2);
}

QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons) {
    auto* row = new QHBoxLayout;
    // The leading stretch pushes the buttons to the right edge.
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

catalogue::FieldCheck* onLeave(QLineEdit* field, std::function<void()> action, QList<QWidget*> free) {
    return new catalogue::FieldCheck(
        field,
        [action = std::move(action)](QLineEdit*) {
            action();
            // The action cannot refuse, so leaving the field is never blocked.
            return true;
        },
        std::move(free));
}

catalogue::FieldCheck* onLeaveNumber(QLineEdit* field, std::function<bool(double)> action,
                                     QList<QWidget*> free) {
    return new catalogue::FieldCheck(
        field,
        [action = std::move(action)](QLineEdit* f) {
            const std::optional<double> value = picture::checkedValue(f);
            // With no valid number the action is not run and leaving is refused.
            return value && action(*value);
        },
        std::move(free));
}

void SaveChecks::add(QLineEdit* field, Check onLeave, Check onSave) {
    // The save-time check is copied here before onLeave is moved into the FieldCheck on the next
    // line; the two lines cannot swap.
    checks_.emplace_back(field, onSave ? std::move(onSave) : onLeave);
    new catalogue::FieldCheck(field, std::move(onLeave), free_);
}

void SaveChecks::addLookup(QLineEdit* field, Check check, Kept kept, Check onSave) {
    auto keptHere = [kept](const QLineEdit* f) {
        const QString text = f->text().trimmed();
        const QString stored = kept.stored();
        // True only for a non-empty stored value equal to the trimmed text that the catalogue does
        // not name.
        return !stored.isEmpty() && text == stored && !kept.known(text);
    };
    // Shared between copies of the lambda, so one kept value is reported only once and not on
    // every leave.
    auto said = std::make_shared<QString>();  // the kept value already said
    add(
        field,
        [keptHere, check, kept, said](QLineEdit* f) {
            if (!keptHere(f)) return check(f);
            const QString text = f->text();
            if (*said == text.trimmed()) return true;
            *said = text.trimmed();
            if (!kept.missing.isEmpty()) {
                MSGINFO(kept.missing);
            } else if (!check(f)) {
                f->setText(text);  // not created: the recipe's value stays as it was
            } else if (kept.counted && f->text().trimmed() == text.trimmed() && kept.known(text.trimmed())) {
                kept.counted(text.trimmed());
            }
            // Every kept-value branch accepts, so the field keeps its stored value.
            return true;
        },
        [keptHere, save = onSave ? onSave : check](QLineEdit* f) { return keptHere(f) || save(f); });
}

QString storedNow(uint32_t recno, const char* field) {
    dbf::WorkArea* re = catalogue::workspace().find("RE");
    try {
        // With no RE area open, or when reading fails with dbf::Error, the result is empty.
        return re ? storedText(*re, recno, field) : QString();
    } catch (const dbf::Error&) {
        return {};
    }
}

SaveChecks::Kept keptValue(std::function<QString()> stored, const catalogue::ScreenDef& def,
                           std::function<unsigned()> order) {
    // With no order function given, order 0 is passed.
    auto orderOf = [order = std::move(order)] { return order ? order() : 0u; };
    return {std::move(stored),
            [def = &def, orderOf](const QString& v) { return catalogue::namesEntry(*def, v, orderOf()); },
            QString(), [def = &def, orderOf](const QString& v) { catalogue::countUse(*def, v, orderOf()); }};
}

bool SaveChecks::run() const {
    for (const auto& [field, check] : checks_) {
        // Checks run in the order they were added and stop at the first refusal.
        if (!check(field)) {
            catalogue::showControl(field);
            return false;
        }
    }
    return true;
}

bool leaveFocused(QWidget* dlg) {
    QWidget* focus = dlg->focusWidget();
    if (!focus) return true;
    // Only FieldChecks that are direct children of the focused widget run, and they stop at the
    // first refusal.
    for (auto* check : focus->findChildren<catalogue::FieldCheck*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!check->run()) {
            focus->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

QString dateText(const dbf::Date& d) {
    // A blank date shows as empty text.
    return d.blank() ? QString() : QString::fromStdString(d.toDmy());
}

dbf::Date dateOf(const QLineEdit* field) {
    const QDate d = dates::fromText(field->text());
    // Text that does not parse to a valid QDate gives the blank date.
    return d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{};
}

bool dateIsWrong(QLineEdit* field) {
    if (!dates::isWrong(field->text())) return false;
    MSGSTOP(QStringLiteral("La fecha no es correcta."));
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

void setBitmap(QLabel* label, const QString& name) {
    // The property keeps the name even when no image is found; in that case the label's pixmap is
    // cleared.
    label->setProperty("bitmap", name);
    const QImage img = ui::resourceImage(name);
    label->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
}

// --- after the dialog ------------------------------------------------------------------------------

bool saveDraft(dbf::Workspace& ws, const RecipeDraft& draft, const SaveRequest& request, std::string* field) {
    try {
        saveRecipe(ws, draft, request);
        return true;
    } catch (const SaveError& e) {
        MSGSTOP(e.text());
        // `field` is written only when the caller passed a pointer.
        if (field) *field = e.field();
        // The error's own flag decides the result: true when the recipe was stored despite the
        // failure.
        return e.written();
    }
}

void putBack(dbf::Workspace& ws, dbf::WorkArea& re, bool saved, const SaveRequest& request, uint32_t added,
             bool notedEof, uint32_t noted) {
    try {
        // An `added` of 0 means no row was appended, so RE only moves to request.recno.
        if (!saved && added)
            removeRecipeRow(re, added, notedEof, noted);
        else
            re.goTo(request.recno);
        // RE is selected on both paths, unless an error is thrown before this line.
        ws.select("RE");
    } catch (const dbf::Error& e) {
        // Errors are shown to the user, not passed to the caller.
        MSGSTOP(QString::fromStdString(e.what()));
    }
}

}  // namespace recipes
