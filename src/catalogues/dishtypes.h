#pragma once
// Dish types and cooking types: one table, six categories ("1" to "5" the dish types of the recipe
// categories, "6" the cooking types), one screen that shows one category per tab. A recipe names its
// dish type in RETIPO (within its own category, REPLATO) and its cooking type in RETIPOCOC. Order n
// of the table (2 to 7) holds the types of category n - 1.

#include <QString>
#include <optional>
#include <string>

#include "catalogues/tablescreen.h"

class QLineEdit;

namespace catalogue {

const ScreenDef& dishTypesScreen();

// The category of order n (2 to 7 give "1" to "6"; below 2 counts as 2, above 7 as 7).
char dishCategory(unsigned order);
// "tipo de entrada", ... "tipo de cocinado " for orders 2 to 7; empty for any other.
QString dishPhrase(unsigned order);
// "Entrada", ... "Cocinado" for orders 2 to 7; empty for any other.
QString dishWord(unsigned order);
// The category a recipe files its dish type under: REPLATO "1" to "5", anything else as "1".
char recipeCategory(std::string_view replato);

// The recipes a change of a type reaches: for a dish type, the recipes of its own category whose
// RETIPO is its name; for a cooking type, the recipes whose RETIPOCOC is its name (names compared
// whole, upper-cased).
void dishChangeCascade(Cascade& cascade, const Row& before, const Row& after);  // rename
void dishDeleteCascade(Cascade& cascade, const Row& entry);                     // blanked
void dishMergeCascade(Cascade& cascade, const Row& old, const Row& chosen);     // renamed to chosen

}  // namespace catalogue

void PLATOS();
std::optional<bool> PLEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cTipo = nullptr);
void PLBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void PLTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
void PLAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The type picker for order nOrder (2 to 6 the dish types of categories 1 to 5, 7 the cooking types):
// on a choice writes the type into oGet. It holds the edit counter while it is open.
void PLSELECCION(const QString& cTipo, QLineEdit* oGet, unsigned nOrder, QWidget* oParent = nullptr);
void PLSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void PLBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The type key check within order nOrder (0: the table's current order, which then stays set). A type
// created from a lookup is filed under that order's category; cTipo and oGet receive its saved name.
bool PLCLAVE(QString& cTipo, QLineEdit* oGet, int nMode, unsigned nOrder = 0);
void PLIMPRIME(QTableView* oGrid, QWidget* oDlg);
void PLEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
