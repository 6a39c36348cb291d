#pragma once
// Diets and intolerances. A recipe may suit several: it keeps their names as one text list in
// REDIETAS, each name followed by ";" and a blank. The diet picker adds a diet to such a list and to
// the tag cloud that shows it in the recipe editor and the selection assistant. Renames and deletions
// rewrite the lists. An entry of a list names a diet when it equals the diet's whole name, upper-cased:
// a shorter name never stands for a longer one.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "catalogues/tablescreen.h"

class QLineEdit;
class TTagEver;

namespace catalogue {

const ScreenDef& dietsScreen();

// Characters of a recipe's list.
inline constexpr size_t kDietListWidth = 200;

// The entries of a list: its text without trailing blanks split at every ";", the piece after the
// last ";" dropped, each piece trimmed; empty pieces name nothing.
std::vector<std::string> dietEntries(std::string_view list);
// The list of the entries: each followed by "; ".
std::string dietList(const std::vector<std::string>& entries);
// Whether an entry of `entries` names the diet `name`.
bool hasDiet(const std::vector<std::string>& entries, std::string_view name);
bool hasDiet(const QStringList& entries, const QString& name);

// A rename (also without a change of name): in every list naming the old diet the entry goes and the
// new name is added at the end. A list that would no longer fit REDIETAS stops the whole rename before
// anything is written (CascadeError).
void dietChangeCascade(Cascade& cascade, const Row& before, const Row& after);
// A deletion: the entry goes from every list that names the diet.
void dietDeleteCascade(Cascade& cascade, const Row& entry);

}  // namespace catalogue

void DIETAS();
std::optional<bool> DIEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cDieta = nullptr);
void DIBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void DITECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
void DISETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void DIBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The diet key check of the diet editor (modes 1 to 3).
bool DICLAVE(const QString& cDieta, QLineEdit* oGet, int nMode);
// The diet picker, placed under the tag cloud: a chosen diet that the cloud (without one: the list)
// does not name yet is added to oTag (repainted) and to aDietas; one it names already is refused with
// a message.
void DISELECCION(QStringList& aDietas, TTagEver* oTag, QWidget* oParent = nullptr);
void DIIMPRIME(QTableView* oGrid, QWidget* oDlg);
void DIEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
