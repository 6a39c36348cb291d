#pragma once
// The families of ingredients. An ingredient names its family by text (ALTIPO): a rename rewrites the
// ingredients, a deletion leaves them without family. The counter of ingredients per family is only
// recounted by the index rebuild.

#include <QString>
#include <optional>

#include "catalogues/rules.h"
#include "catalogues/tablescreen.h"

class QAbstractButton;
class QDialog;
class QLineEdit;
class QTableView;
class QWidget;

namespace ingredients {

const catalogue::ScreenDef& familiesScreen();

void familyRenameCascade(catalogue::Cascade& cascade, const catalogue::Row& before,
                         const catalogue::Row& after);
void familyDeleteCascade(catalogue::Cascade& cascade, const catalogue::Row& entry);

}  // namespace ingredients

void GRUPOS();
std::optional<bool> GREDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cNombre = nullptr);
void GRBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void GRTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The family picker: on a choice writes the family into oGet.
void GRSELECCION(const QString& cGrupo, QLineEdit* oGet, QWidget* oParent = nullptr);
void GRSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void GRBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The family key check; in mode 4 a family created from its question comes back into oGet.
bool GRCLAVE(const QString& cGrupo, QLineEdit* oGet, int nMode);
void GRIMPRIME(QTableView* oGrid, QWidget* oDlg);
void GREJEMPLARES(QTableView* oGrid, QWidget* oDlg);
