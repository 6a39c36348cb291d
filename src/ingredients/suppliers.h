#pragma once
// The suppliers of ingredients. An ingredient names its supplier by text (ALPROVEED), and so does each
// cost-sheet line (ESPROVEED): a rename rewrites both, a deletion leaves the ingredients without
// supplier and the lines as they are. The counter of ingredients per supplier is only recounted by the
// index rebuild.

#include <QString>
#include <optional>

#include "catalogues/cardeditor.h"
#include "catalogues/tablescreen.h"

class QAbstractButton;
class QDialog;
class QLineEdit;
class QTableView;
class QWidget;

namespace ingredients {

const catalogue::ScreenDef& suppliersScreen();

void supplierRenameCascade(catalogue::Cascade& cascade, const catalogue::Row& before,
                           const catalogue::Row& after);
void supplierDeleteCascade(catalogue::Cascade& cascade, const catalogue::Row& entry);

// PR_EDIT_ES: name 101, tax number 102, address 103, town 104, country 105, telephone 106, fax 107,
// e-mail 108 with button 111, web site 109 with button 112, notes 110.
class SupplierEditor : public catalogue::CardEditor {
  public:
    explicit SupplierEditor(QWidget* parent = nullptr);
};

}  // namespace ingredients

void PROVEEDORES();
std::optional<bool> PREDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cNombre = nullptr);
void PRBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void PRTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The supplier picker: on a choice writes the supplier into oGet.
void PRSELECCION(const QString& cNombre, QLineEdit* oGet, QWidget* oParent = nullptr);
void PRSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void PRBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The supplier key check; in mode 4 a supplier created from its question comes back into oGet.
bool PRCLAVE(const QString& cNombre, QLineEdit* oGet, int nMode);
void PRIMPRIME(QTableView* oGrid, QWidget* oDlg);
void PREJEMPLARES(QTableView* oGrid, QWidget* oDlg);
