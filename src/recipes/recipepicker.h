#pragma once
// Naming a recipe by its code from other forms: the recipe key check RECLAVE (the code field of the
// recipe editors, modes 1 to 3; the recipe-code field of a menu row, mode 4, which also fills the row's
// title, category and dish type and falls back to the picker) and the recipe picker RESELAJENA with its
// grid's keys RESETECLA. Both leave RE on the order and record they found it on, and the current table
// current.

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

#include "catalogues/rules.h"

class QAbstractButton;
class QDialog;
class QLineEdit;
class QTableView;

namespace dbf {
class WorkArea;
}

namespace recipes {

// What a form is told of a recipe it names.
struct RecipeRef {
    QString code;
    QString title;
    QString category;  // the category's name ("Entradas", "1er Plato", ...)
    QString dishType;
};
RecipeRef recipeRef(dbf::WorkArea& re);

// A form's answer to a recipe found or chosen.
using RecipeFill = std::function<void(const RecipeRef&)>;
// Fills the form's fields in positions 2, 3 and 4 (title, category, dish type) of a list that starts
// with the code field; missing entries are skipped.
RecipeFill fillFields(const QList<QLineEdit*>& fields);

// Key kinds.
enum RecipeKeyKind : int { kTitleKey = 1, kCodeKey = 2 };

enum class RecipeKeyVerdict { Accept, Exists, Unknown };
struct RecipeKeyResult {
    RecipeKeyVerdict verdict = RecipeKeyVerdict::Accept;
    uint32_t found = 0;  // the recipe holding the value, 0 when none
};
// The key check's verdict: the value's whole upper-cased form, without the blanks around it, sought in
// the title (kind 1) or code (kind 2) order. Modes 1 and 3 refuse a value found; mode 2 refuses it unless the
// recipe found is `current`; mode 4 refuses one not found. An empty value is sought like any other (in modes
// 1 and 3 the new blank row holds it). The area is left as it was.
RecipeKeyResult checkRecipeKey(dbf::WorkArea& re, int kind, const QString& value, int mode, uint32_t current);

}  // namespace recipes

// The recipe key check. cValor is the value typed in oGet; a recipe chosen in the picker comes back in
// it. Modes 1-3 refuse an empty code ("Es obligatorio rellenar este campo.") and a title or code another
// recipe has ("Receta existente.", "Código de receta existente."); mode 4 accepts a known one (aFill then
// receives it), opens the picker at once for an empty value and after "Receta inexistente." / "Código de
// receta inexistente." for an unknown one. A refused value is blanked in oGet and cValor. Never creates a
// recipe.
bool RECLAVE(QString& cValor, QLineEdit* oGet, int nMode, int nClave, const recipes::RecipeFill& aFill = {});
// The recipe picker "Selección de recetas" under oGet, in title order from the top. On a choice sets
// cCodigo to the recipe's code, writes it into oGet, calls aFill and returns true. nMode and nClave
// are not used.
bool RESELAJENA(QString& cCodigo, QLineEdit* oGet, int nMode = 0, int nClave = 0,
                const recipes::RecipeFill& aFill = {});
// The picker grid's keys: Enter chooses, Esc closes, other characters open the recipe search.
void RESETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
