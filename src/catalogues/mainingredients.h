#pragma once
// The main ingredients by which recipes are classified (REINGPRI; unrelated to the cost-sheet
// ingredients). A name has 30 characters and a recipe holds its first 20: the recipes name an entry by
// that copy (datastore/mainingredient.h), and the screen refuses a name whose copy another entry has.

#include <QString>
#include <optional>

#include "catalogues/tablescreen.h"
#include "datastore/mainingredient.h"

class QLineEdit;

namespace catalogue {

const ScreenDef& mainIngredientsScreen();

// Characters of a name that a recipe holds.
inline constexpr int kMainIngredientWidth = static_cast<int>(datastore::kMainIngredientCopyWidth);

// What a rename and a deletion carry into the recipes (and into the counters, when another entry has the
// same copy).
void mainIngredientChangeCascade(Cascade& cascade, const Row& before, const Row& after);
void mainIngredientDeleteCascade(Cascade& cascade, const Row& entry);

}  // namespace catalogue

void INGREDPRIN();
std::optional<bool> IPEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cIngred = nullptr);
void IPBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void IPTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The main-ingredient picker: on a choice sets cIngred and writes it into oGet.
void IPSELECCION(QString& cIngred, QLineEdit* oGet, QWidget* oParent = nullptr);
void IPSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void IPBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The main-ingredient key check; cIngred follows the field (the saved name when one was created).
bool IPCLAVE(QString& cIngred, QLineEdit* oGet, int nMode);
void IPIMPRIME(QTableView* oGrid, QWidget* oDlg);
void IPEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
