#pragma once
// The storage places of ingredients. An ingredient names its place by text (ALUBICACI): a rename
// rewrites the ingredients (letter case aside), a deletion empties the place of the ingredients that
// name it exactly. The counter of ingredients per place is kept by the ingredient editor and deletion.

#include <QString>
#include <optional>

#include "catalogues/rules.h"
#include "catalogues/tablescreen.h"

class QLineEdit;
class QTableView;
class QWidget;

namespace ingredients {

const catalogue::ScreenDef& placesScreen();

void placeRenameCascade(catalogue::Cascade& cascade, const catalogue::Row& before,
                        const catalogue::Row& after);
void placeDeleteCascade(catalogue::Cascade& cascade, const catalogue::Row& entry);

}  // namespace ingredients

void UBICACIONES();
std::optional<bool> UBEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cNombre = nullptr);
void UBBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void UBTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The storage-place picker, opened at the top of the list: on a choice writes the place into oGet.
void UBSELECCION(const QString& cUbicacion, QLineEdit* oGet, QWidget* oParent = nullptr);
void UBBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The storage-place key check; in mode 4 a place created from its question comes back into oGet.
bool UBCLAVE(const QString& cUbicacion, QLineEdit* oGet, int nMode);
void UBIMPRIME(QTableView* oGrid, QWidget* oDlg);
void UBEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
