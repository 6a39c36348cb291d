#pragma once
// The cost sheet's widgets: the " Escandallo " page of the full editor (RE_EDIT_F_ES), the line editor
// (RE_ESCAN1_ES) and the change of diners (RE_ESCAN2_ES), and the operations on the work copy they
// run: TSEDITA, TSBORRA, TSRECALC and the duplicate-ingredient check TSCLAVE. The arithmetic lives in
// CostSheet (costsheet.h); these collect input and show the totals. None of them touches the edit
// counter: they run inside the recipe editor.

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ingredients/ingredients.h"
#include "recipes/costsheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TableModel;

namespace catalogue {
class FieldCheck;
}

namespace recipes {

// RE_ESCAN1_ES: label 200 the recipe's title (blue); 101 ingredient code with its picker button 111,
// 103 name, 104 unit, 102 quantity, 108 fixed quantity, 105 price, 106 kilocalories, 107 supplier;
// buttons 1 and 2. Leaving the quantity prices the line from the ingredient the ingredient table stands
// on. OK checks the code field first when it has the focus, then saves; a refused save keeps the dialog
// open with everything typed.
class CostLineEditor : public QDialog {
    Q_OBJECT
  public:
    CostLineEditor(const QString& recipeTitle, QWidget* parent = nullptr);
    QLineEdit* field(int control) const;  // 101 to 107
    QCheckBox* fixed() const { return fixed_; }
    QPushButton* pickButton() const { return pick_; }

    void setLine(const CostLine& line);
    // The line's values from the fields (recipe and user codes from `base`).
    CostLine line(const CostLine& base) const;
    // Writes what an ingredient gives a line into the fields.
    void fill(const ingredients::LineValues& v);
    void setCodeCheck(std::function<bool(QLineEdit*)> check);
    // What OK runs once the fields pass their checks: the save of the line, which throws
    // catalogue::CascadeError (or dbf::Error) for a line that cannot be saved; its text is shown and the
    // dialog stays, on the field whose value stopped it.
    void setSave(std::function<void()> save) { save_ = std::move(save); }
    // Price and kilocalories := quantity x those of one unit of the ingredient AL stands on (0 when it
    // stands on none). False, with a message and the fields as they were, when a value does not fit a
    // cost-sheet line. With `untouched`, only the ones not typed since the program last set them.
    bool priceFromIngredient(bool untouched = false);
    // The fields not typed since the program last set them take the line as stored now (the picker's
    // buttons changed its ingredient).
    void follow(const CostLine& stored);
    // The field that holds the value of table field `field` (ESCANTIDAD, ESPRECIO, ...); nullptr: none.
    QLineEdit* fieldFor(const std::string& field) const;

  public Q_SLOTS:
    void accept() override;

  private:
    QPushButton* pick_;
    QCheckBox* fixed_;
    catalogue::FieldCheck* check_ = nullptr;
    std::function<void()> save_;
};

// RE_ESCAN2_ES: label 10, the old count 12 (read-only), the new count 14, radios 16 "Si" / 17 "No",
// buttons 1 and 2.
class DinersDialog : public QDialog {
    Q_OBJECT
  public:
    explicit DinersDialog(int old, QWidget* parent = nullptr);
    QLineEdit* newCount() const { return new_; }
    QRadioButton* yes() const { return yes_; }
    QRadioButton* no() const { return no_; }
    int count() const;
    bool rescale() const;
    // What OK runs once the count is a number the field takes: the change, which throws
    // catalogue::CascadeError when it is refused; its text is shown and the dialog stays.
    void setChange(std::function<void()> change) { change_ = std::move(change); }

  public Q_SLOTS:
    void accept() override;

  private:
    QLineEdit* new_;
    QRadioButton* yes_;
    QRadioButton* no_;
    std::function<void()> change_;
};

// The " Escandallo " page: diners 11 with "&Cambiar" 104, the grid 110 over the work copy, "&Nuevo"
// 101, "&Modificar" 102, "&Borrar" 103, the read-only totals 13, 15, 17, 19, the multiplier 21 and the
// final price 23.
class CostSheetPage : public QWidget {
    Q_OBJECT
  public:
    CostSheetPage(CostSheet& sheet, QWidget* parent = nullptr);
    ~CostSheetPage() override;

    // What the page reads of the recipe being edited.
    std::function<QString()> recipeCode;
    std::function<QString()> recipeTitle;
    std::function<QString()> recipeUser;

    CostSheet& sheet() const { return sheet_; }
    QTableView* grid() const { return grid_; }
    QLineEdit* field(int control) const;  // 11, 13, 15, 17, 19, 21, 23
    QPushButton* button(int control) const;

    // "&Nuevo", "&Modificar", "&Borrar", "&Cambiar".
    void newLine();
    void modifyLine();
    void deleteLine();
    void changeDiners();
    // The totals and the buttons as the work copy and the recipe's code now stand.
    void refresh();
    // The multiplier and the final price as typed (what leaving them does); false, with a message, when
    // the recipe could not store what follows from them.
    bool takeMultiplier();
    bool takeFinalPrice();

  private:
    CostSheet& sheet_;
    QTableView* grid_;
    TableModel* model_;
};

}  // namespace recipes

// A new line (lNew) or the current one of the work copy, edited in RE_ESCAN1_ES; the totals follow.
void TSEDITA(QTableView* oGrid, bool lNew, const QString& cTitulo, const QString& cCodigo,
             const QString& cUsuario, recipes::CostSheet& oSheet, QWidget* oParent = nullptr);
// Deletion of the current line after the question.
void TSBORRA(QTableView* oGrid, recipes::CostSheet& oSheet);
// A new number of diners for the cost sheet, the lines rescaled when asked.
void TSRECALC(QTableView* oGrid, recipes::CostSheet& oSheet, QWidget* oParent = nullptr);
// The duplicate-ingredient check of the line editor's code field (nMode 1 new line, 2 modified line
// nRecno). An empty code opens the ingredient picker.
bool TSCLAVE(QString& cCodigo, QLineEdit* oGet, const ingredients::LineFill& bFill, int nMode,
             recipes::CostSheet& oSheet, uint32_t nRecno, QWidget* oDlg);
