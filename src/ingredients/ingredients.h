#pragma once
// The ingredients that cost sheets are priced from: the screen, its editor, deletion, search, print,
// the price-and-stock dialog, and the ingredient picker and key check of the cost-sheet line editor.
//
// For the cost-sheet line editor:
//   ALCLAVE(code, codeField, 4, 2, fill, isNewLine)   validates its code field; a hit stands the
//       ingredient table on the ingredient (code order) and, with isNewLine, calls fill with its values;
//       an unknown code offers the picker and refuses, so the field is checked again when left.
//   ALSELECCION(code, codeField, fill, dialog)         the picker under the code field; on a choice it
//       writes the code, calls fill and leaves the ingredient table on the chosen row (name order).
// fill receives code, name, unit, a quantity of 1, price and kilocalories of one unit and the supplier
// (the line editor's fields 1 to 6 and 8) and writes them into the editor's fields.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "catalogues/rules.h"
#include "catalogues/tablescreen.h"
#include "ingredients/rules.h"

class QAbstractButton;
class QDialog;
class QLineEdit;
class QTableView;
class QWidget;

namespace ingredients {

const catalogue::ScreenDef& ingredientsScreen();

// The line editor's answer to an ingredient picked or looked up.
using LineFill = std::function<void(const LineValues&)>;

// The key check with the record being edited given (the editor's checks); ALCLAVE takes the ingredient
// table's current record.
bool checkIngredient(const QString& value, QLineEdit* field, int mode, int keyKind, const LineFill& fill,
                     bool fillOnHit, uint32_t edited);

}  // namespace ingredients

void ALIMENTOS();
// The editor: modes 1 new, 2 modify, 3 duplicate. Nothing when there is no row to modify or duplicate;
// else whether the ingredient was saved.
std::optional<bool> ALEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr);
void ALBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void ALTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
void ALBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The ingredient picker (name order, from the top; cValor is not sought). On a choice writes the code
// into oCodigo (when given), calls bFill and returns true; the ingredient table then stays on the chosen
// row. Cancelled, everything is as it was.
bool ALSELECCION(const QString& cValor, QLineEdit* oCodigo, const ingredients::LineFill& bFill = {},
                 QWidget* oParent = nullptr);
void ALSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
// The key check: nClave 1 a name, any other value a code. Modes 1 to 3 (the editor): mandatory and
// unique, a refused value blanks oGet. Mode 4 (the line editor): an empty value passes; a known one
// passes, standing the table on it (and calling bFill when lFill); an unknown one asks whether to pick
// one now and refuses either way (a value not picked is blanked).
bool ALCLAVE(const QString& cValor, QLineEdit* oGet, int nMode, int nClave,
             const ingredients::LineFill& bFill = {}, bool lFill = false);
// The print action: the report dialog with six kinds, kinds 2 to 5 for one family, supplier, storage
// place or action chosen from a list, kind 6 for a period of purchase.
void ALIMPRIME(QTableView* oGrid, QWidget* oDlg);
// The price-and-stock dialog over every ingredient of the grid's order.
void ALSTOCK(QTableView* oGrid, QWidget* oDlg);
