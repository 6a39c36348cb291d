#pragma once
// The authors of recipes: the screen, its editor, picker, key check, merge, list of uses and print.
// A recipe names its author by text (REAUTOR) and keeps copies of the author's e-mail (REEMAIL) and
// country (REPAIS); a rename or a change of either copy, and a merge, rewrite those copies. A deletion
// leaves the recipes as they are.

#include <QString>
#include <optional>

#include "catalogues/cardeditor.h"
#include "catalogues/tablescreen.h"

class QLineEdit;

namespace catalogue {

// The description of the authors' screen.
const ScreenDef& authorsScreen();

// The rewrites of the recipes when an author changes (mode 2 of the editor) and when one is merged into
// another.
void authorChangeCascade(Cascade& cascade, const Row& before, const Row& after);
void authorMergeCascade(Cascade& cascade, const Row& old, const Row& chosen);

// AU_EDIT_ES: name 101, address 102, locality 103, country 104, telephone 105, e-mail 106 with button
// 111, web site 107 with button 112, notes 108.
class AuthorEditor : public CardEditor {
  public:
    explicit AuthorEditor(QWidget* parent = nullptr);
};

}  // namespace catalogue

// The screen's functions.
void AUTORES();
std::optional<bool> AUEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cNombre = nullptr);
void AUBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void AUTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
void AUAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The author picker: on a choice writes the name into oNombre and, when given, the author's e-mail and
// country into oEmail and oPais.
void AUSELECCION(const QString& cNombre, QLineEdit* oNombre, QLineEdit* oEmail = nullptr,
                 QLineEdit* oPais = nullptr, QWidget* oParent = nullptr);
void AUSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void AUBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The author key check: modes 1-3 for the editor's name, 4 for a lookup. An accepted lookup writes the
// author's e-mail and country into oEmail and oPais when they are given.
bool AUCLAVE(const QString& cNombre, QLineEdit* oNombre, int nMode, QLineEdit* oEmail = nullptr,
             QLineEdit* oPais = nullptr);
void AUIMPRIME(QTableView* oGrid, QWidget* oDlg);
void AUEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
