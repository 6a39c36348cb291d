#pragma once
// The dialogs every table screen shares, built in code: the search (UT_BUSCA_ES), the picker
// (UT_AJENA1_ES), the merge (UT_AGRUPA) and the list of uses (UT_EJEMPLARES); the base of the editors;
// and the check that validates a name field when it is left. They collect input; the screen functions
// (tablescreen.h) act on it. Controls carry the numbers the screens address as their objectName
// ("110", "410", ...), so tests and callers find them by number.

#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "catalogues/rules.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace catalogue {

// The control numbered n of a dialog (its objectName), or nullptr.
template <typename T>
T* control(QWidget* dlg, int n) {
    return dlg ? dlg->findChild<T*>(QString::number(n)) : nullptr;
}

// Validates a line edit whenever it is left for another control of its window, and on request (an
// editor's OK). The check returns whether the text may stay; when it refuses, the field takes the
// focus back. Leaving for one of the `free` controls (Cancel) does not check. The check runs once at a
// time: its own messages do not start it again.
class FieldCheck : public QObject {
    Q_OBJECT
  public:
    FieldCheck(QLineEdit* edit, std::function<bool(QLineEdit*)> check, QList<QWidget*> free = {});
    bool run();
    QLineEdit* edit() const { return edit_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QLineEdit> edit_;
    std::function<bool(QLineEdit*)> check_;
    QList<QPointer<QWidget>> free_;
    bool running_ = false;
};

// Brings the tab page that holds `control` to the front (pages within pages too) and gives it the focus.
void showControl(QWidget* control);

// What is said of characters the tables cannot hold (Windows-1252), naming them.
QString unstorableText(const QString& characters);
// The characters one after the other with a blank between them ("Ł ś ⅓").
QString spacedCharacters(const QString& characters);
// The characters one after the other with a blank between them ("Ł ś ⅓").
QString spacedCharacters(const QString& characters);
// Before a form's fields are saved: when a text field or a memo of `form` holds characters the tables
// cannot hold, says which, shows the first such field (its page too) and gives it the focus; false then.
bool storableFields(QWidget* form);
// Before a form's fields are saved: when a number field of `form` holds no number it takes, says why,
// shows the field (its page too) and gives it the focus; false then.
bool numbersAreRight(QWidget* form);

// The base of the screens' editors: OK (button "1") checks that every field can be stored and
// validates the name field; Cancel (button "2") closes without validating.
class EditorForm : public QDialog {
    Q_OBJECT
  public:
    explicit EditorForm(QWidget* parent = nullptr);
    virtual void setRow(const Row& row) = 0;   // the dialog's fields from the row
    virtual void fillRow(Row& row) const = 0;  // the row's fields from the dialog
    virtual QLineEdit* nameEdit() const = 0;   // the field the key check validates
    // The mode and the record the editor saves into, told before it shows (for checks of other fields).
    virtual void setEditing(int mode, uint32_t recno) {
        Q_UNUSED(mode);
        Q_UNUSED(recno);
    }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Validates the name field with `check` when it is left and before OK closes.
    void setNameCheck(std::function<bool(QLineEdit*)> check);
    // What OK does once every field passes its checks: the save. A save that is refused says why and
    // returns false: the dialog stays open with everything typed.
    void setSave(std::function<bool()> save) { save_ = std::move(save); }
    // The field that holds the value of table field `field` (empty or unknown: none), for the focus after
    // a save refused because of that value.
    virtual QLineEdit* fieldFor(const std::string& field) const {
        Q_UNUSED(field);
        return nullptr;
    }

  public Q_SLOTS:
    void accept() override;

  protected:
    // The OK and Cancel buttons, "&Aceptar" (1) and "&Cancelar" (2), for the subclass to lay out.
    QPushButton* ok_;
    QPushButton* cancel_;

  private:
    FieldCheck* check_ = nullptr;
    std::function<bool()> save_;
};

// UT_BUSCA_ES: label 20 the prompt, label 21 the field's label, field 101, buttons 1 and 2.
class SearchDialog : public QDialog {
    Q_OBJECT
  public:
    // width: characters of the text; date: the field takes a date "dd-mm-yyyy" instead of text (a first
    // character that is a digit starts it), and OK refuses, saying so, what is neither a date nor blank.
    SearchDialog(const QString& title, const QString& prompt, const QString& label, int width, bool date,
                 QChar first, QWidget* parent = nullptr);
    // What to seek: the text upper-cased without trailing blanks, or a date as yyyymmdd.
    QString searchText() const;
    QLineEdit* field() const { return field_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* field_;
    bool date_;
    bool started_;  // a first character was typed into the grid
};

// UT_AGRUPA: explanation 10, old-entry label 11 and name 12, new-entry label 13, list 14, buttons 1
// and 2. OK is refused while the chosen entry is the old one.
class MergeDialog : public QDialog {
    Q_OBJECT
  public:
    MergeDialog(const QString& title, const QString& explanation, const QString& oldLabel,
                const QString& oldName, const QString& newLabel, const QStringList& names,
                QWidget* parent = nullptr);
    QString chosen() const;
    QComboBox* list() const { return list_; }

  public Q_SLOTS:
    void accept() override;

  private:
    QString old_;
    QComboBox* list_;
};

// UT_AJENA1_ES: grid 110, buttons 410 "&Nuevo", 411 "&Modificar", 412 "&Borrar", 413 "Bu&scar",
// 1 "&Aceptar", 2 "&Cancelar". The caller gives the grid its model and the buttons their actions; a
// double click on the grid and button 1 choose.
class PickerDialog : public QDialog {
    Q_OBJECT
  public:
    PickerDialog(const QString& title, QWidget* parent = nullptr);
    QTableView* grid() const { return grid_; }
    QPushButton* button(int n) const;
    // Where the dialog stands whenever it is shown (the point under the calling field).
    void setPlace(QPoint place) { place_ = place; }
    // The grid's keys that are not for moving go here.
    std::function<void(const KeyPress&)> onKey;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QTableView* grid_;
    QPoint place_;
    bool placed_ = false;
};

// UT_EJEMPLARES: a read-only grid 110 and button 1 "&Aceptar".
class UsesDialog : public QDialog {
    Q_OBJECT
  public:
    UsesDialog(const QString& title, QWidget* parent = nullptr);
    QTableView* grid() const { return grid_; }
    // Once the grid's columns have their widths: the dialog as wide as the grid shows every column whole,
    // up to the screen's width; a grid wider than the screen scrolls.
    void fitToGrid();

  private:
    QTableView* grid_;
};

// Light yellow of a search field started by a typed character.
inline constexpr unsigned kSearchFieldColour = 8388607;

}  // namespace catalogue
