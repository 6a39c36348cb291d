#pragma once
// The actions with ingredients (the firm's edition only: the screen opens while OAPP()->lTorvencina is
// set). An ingredient names its action by text (ALACCION): a rename changes only the action's row, a
// deletion empties the action of the ingredients that name it exactly. The counter of ingredients per
// action is kept by the ingredient editor.

#include <QString>
#include <optional>

#include "catalogues/rules.h"
#include "catalogues/tablescreen.h"

class QLineEdit;
class QTableView;
class QWidget;

namespace ingredients {

const catalogue::ScreenDef& actionsScreen();

void actionDeleteCascade(catalogue::Cascade& cascade, const catalogue::Row& entry);

}  // namespace ingredients

void ACCIONES();
std::optional<bool> ACEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cNombre = nullptr);
void ACBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void ACTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The action picker, opened at the top of the list: on a choice writes the action into oGet.
void ACSELECCION(const QString& cAccion, QLineEdit* oGet, QWidget* oParent = nullptr);
void ACBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The action key check; in mode 4 an action created from its question comes back into oGet.
bool ACCLAVE(const QString& cAccion, QLineEdit* oGet, int nMode);
void ACIMPRIME(QTableView* oGrid, QWidget* oDlg);
void ACEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
