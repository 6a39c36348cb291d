#pragma once
// Small pieces the recipe editors and the cost sheet's dialogs are built from: numbered controls (the
// number a control is addressed by is its objectName), fields with their pictures, dates, bitmaps, and
// what leaving a field does. A field's action on leaving is a catalogue::FieldCheck; an OK button that
// keeps the focus where it is runs the focused field's actions first (leaveFocused), as leaving it for
// the button would.

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dbf/value.h"
#include "shell/pictures.h"

class QBoxLayout;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TAutoGet;
class CatalogueNames;
class QWidget;

namespace catalogue {
class FieldCheck;
struct ScreenDef;
}  // namespace catalogue
namespace dbf {
class WorkArea;
class Workspace;
}  // namespace dbf

namespace recipes {

void useProgramFont(QWidget* w);
QWidget* mainWindow();

QLabel* numberedLabel(QWidget* parent, int n, const QString& text);
QPushButton* numberedButton(QWidget* parent, int n, const QString& text);
// A narrow button beside a field ("...", "->") with its tooltip; it takes no focus, so using it does not
// count as leaving the field.
QPushButton* sideButton(QWidget* parent, int n, const QString& text, const QString& tip);
// A text field of `width` characters, with a picture when given.
QLineEdit* textField(QWidget* parent, int n, int width, const QString& pic = QString());
// A number field with its picture; width and decimals are those of the value's field; counts and
// quantities take no negative numbers.
QLineEdit* numberField(QWidget* parent, int n, const QString& pic, int width, int decimals,
                       picture::Sign sign = picture::Sign::Any);
// A date field "dd-mm-yyyy".
QLineEdit* dateField(QWidget* parent, int n);

// An autocompleting field of `width` characters over a list of the completion holder (none: plain).
TAutoGet* autoField(QWidget* parent, int n, int width, const QStringList* items);
TAutoGet* autoField(QWidget* parent, int n, int width, const CatalogueNames* names);
// A multi-line field for a memo; the memo's text as the table keeps it (lines end in CR LF) and back.
QPlainTextEdit* memoField(QWidget* parent, int n);
QString memoText(const QPlainTextEdit* memo);
void setMemo(QPlainTextEdit* memo, QString text);
// Radio buttons numbered from `first`, one per caption, in an exclusive group whose ids count from 1.
QButtonGroup* radioGroup(QWidget* parent, QBoxLayout* layout, int first, const QStringList& captions);

// The editors' captions of the categories 1 to 5.
const QStringList& categoryCaptions();

// Label, field and an optional side button on a row of a form.
void addRow(QGridLayout* form, int row, const QString& label, QWidget* field, QWidget* side = nullptr);
// The buttons at the right of a row.
QHBoxLayout* buttonRow(const QList<QPushButton*>& buttons);

// The checks of an editor's fields against the catalogues: each runs whenever its field is left, and
// all run again, in the order added, when the editor saves, since the catalogues may have changed
// meanwhile (a picker's own buttons rename and delete entries).
class SaveChecks {
  public:
    using Check = std::function<bool(QLineEdit*)>;
    explicit SaveChecks(QList<QWidget*> free) : free_(std::move(free)) {}
    // `onSave`: the check the save runs, when it differs from the one run on leaving.
    void add(QLineEdit* field, Check onLeave, Check onSave = {});

    // What a lookup field may keep without its catalogue: the value the recipe holds (`stored`: empty
    // when there is none, or when the link changed otherwise, as a dish type's category), `known`
    // whether the catalogue names a value, and, for a catalogue that cannot take a new entry from here,
    // `missing`, what is said of a value it lacks.
    // `counted` counts the recipe in the entry created from its kept value (the save will not: the
    // value did not change).
    struct Kept {
        std::function<QString()> stored;
        std::function<bool(const QString&)> known;
        QString missing;
        std::function<void(const QString&)> counted;
    };
    // A lookup checked by its catalogue's key check, except that the value the recipe already holds
    // stays when the catalogue lacks it (an imported recipe, an entry deleted since): leaving the field
    // says so once (the create-now question, whose "no" leaves the value, or `missing`), and the save
    // takes it as it is.
    void addLookup(QLineEdit* field, Check check, Kept kept, Check onSave = {});
    // Every check; at the first refusal its field comes to the front with the focus, and false.
    bool run() const;

  private:
    QList<QWidget*> free_;
    std::vector<std::pair<QLineEdit*, Check>> checks_;
};

// A text field of the recipe in record `recno` of the open RE as it is stored now; empty when there is
// none or it cannot be read (the value is then checked as if typed).
QString storedNow(uint32_t recno, const char* field);

// What a lookup field keeps: `stored`, the recipe's value as stored now, known when the catalogue of `def`
// (a screen's description, which lives as long as the program) names it in `order` (none: its name
// order).
SaveChecks::Kept keptValue(std::function<QString()> stored, const catalogue::ScreenDef& def,
                           std::function<unsigned()> order = {});

// Runs `action` whenever the field is left for another control of its window (not for the `free`
// ones, such as Cancel).
catalogue::FieldCheck* onLeave(QLineEdit* field, std::function<void()> action, QList<QWidget*> free = {});
// Runs `action` with the number a field holds whenever it is left (as onLeave); a field that holds no
// number it takes says why and keeps the focus instead, and so does an action that refuses (false).
catalogue::FieldCheck* onLeaveNumber(QLineEdit* field, std::function<bool(double)> action,
                                     QList<QWidget*> free = {});
// Runs the leaving actions and checks of the field that has the focus in `dlg`; false when a check
// refused (the field keeps the focus).
bool leaveFocused(QWidget* dlg);

// Dates as the fields show them, and back (blank or not a date: the blank date).
QString dateText(const dbf::Date& d);
dbf::Date dateOf(const QLineEdit* field);
// A date field holding neither a date nor blanks: says "La fecha no es correcta." and gives it the focus.
bool dateIsWrong(QLineEdit* field);

// Shows a bitmap resource in a label; the label's "bitmap" property keeps its name.
void setBitmap(QLabel* label, const QString& name);

// --- after the dialog ------------------------------------------------------------------------------

struct RecipeDraft;
struct SaveRequest;

// The save an editor's OK runs before its dialog closes. A failure is said; true when the recipe was
// written all the same (the dialog closes), false when nothing was (the dialog stays open with
// everything typed) and then `field` receives the field whose value stopped it (empty: none).
bool saveDraft(dbf::Workspace& ws, const RecipeDraft& draft, const SaveRequest& request,
               std::string* field = nullptr);
// The save an editor is given to run from its OK (saveDraft over the editor's request).
using DraftSave = std::function<bool(const RecipeDraft& draft, std::string* field)>;
// What an editor's function does once its dialog has closed: takes back the row appended for a new or
// duplicated recipe that was not saved (`added`; see removeRecipeRow), or stands RE on the recipe.
void putBack(dbf::Workspace& ws, dbf::WorkArea& re, bool saved, const SaveRequest& request, uint32_t added,
             bool notedEof, uint32_t noted);

}  // namespace recipes
