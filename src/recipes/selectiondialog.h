#pragma once
// The recipe screen's selection tools ("Selección de recetas" panel and the grid's context menu):
// selecting and deselecting one recipe, deselecting all, the selection assistant (dialog
// RE_ASIS_SELECC_ES), the duplicate finder and the deletion of the selected recipes. The rules are
// recipes/selection.h; here are the dialogs, the messages and the refresh of the screen.
//
// The long passes run in the progress dialog (UT_INDEXAR_ES with the recipes' image). The tools that
// open a dialog or ask a question hold the edit counter while they run; selecting one recipe does not.

#include <QDialog>
#include <QStringList>

#include "recipes/selection.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TTagEver;

namespace dbf {
class Workspace;
}
namespace datastore {
class Feedback;
}

namespace recipes {

// RE_ASIS_SELECC_ES, "Selección de recetas". Controls are named by their numbers (objectName "101",
// "202", ...). Reads its lists (dish types, cooking types, authors, publications) from the open
// tables when made; an engine error while reading them comes out of the constructor as dbf::Error.
class SelectionAssistant : public QDialog {
    Q_OBJECT
  public:
    explicit SelectionAssistant(dbf::Workspace& ws, QWidget* parent = nullptr);

    // What the controls say now; the diets are the tags the cloud holds.
    SelectionCriteria criteria() const;

    TTagEver* dietCloud() const { return cloud_; }

    void accept() override;

  private:
    QCheckBox* check(int id) const;
    QComboBox* combo(int id) const;
    void enableCombos();

    dbf::Workspace& ws_;
    QLineEdit* text_ = nullptr;
    QButtonGroup* kind_ = nullptr;
    QButtonGroup* origin_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* dishType_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    TTagEver* cloud_ = nullptr;
    QStringList aDietas_;
    QStringList aTipos_;  // dish types of the chosen category
    QString cTipo_;
};

// The dish types of a category (1..5) in name order, trailing blanks dropped; one blank when none.
QStringList dishTypesOf(dbf::Workspace& ws, int category);

}  // namespace recipes

// Selects the current recipe; an already selected one is said so.
void RESELECC1(QTableView* oGrid);
// Deselects the current recipe and moves on to the one that followed it.
void REDESEL1(QTableView* oGrid, QWidget* oCont = nullptr);
// Deselects every recipe without asking.
void REDESELALL(QTableView* oGrid, QWidget* oParent = nullptr, QWidget* oCont = nullptr);
// The selection assistant.
void REASISSELECC(QTableView* oGrid, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The search text rewritten for a new search kind (1..3), shown again in oGet.
void REASISCHGTIPOB(QString& cText, int nTipo, QLineEdit* oGet);
// The dish-type combo refilled with the dish types of the named category, its first one chosen (the
// screens' workspace unless another is given).
void REASISLOADATPLATO(QStringList& aTipos, QString& cTipo, const QString& cCategoria, QComboBox* oCombo,
                       dbf::Workspace* ws = nullptr);
// The assistant's pass in the progress dialog; returns the count for the closing message.
int REASISMETER(datastore::Feedback& oMeter, const recipes::SelectionCriteria& criteria);
// The duplicate finder.
void RESELDUPLIC(QTableView* oGrid, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
int RESELDUPMETER(datastore::Feedback& oMeter);
// Deletes the selected recipes after asking, in the progress dialog with "Cancelar", which stops it
// between two batches: every recipe is then deleted with what it had, or as it was. A stop or a failure
// says how many were deleted.
void REBORRASEL(QTableView* oGrid, QWidget* oParent = nullptr, QWidget* oCont = nullptr);
recipes::BulkDeletion REBORRASEL3(datastore::Feedback& oMeter);
