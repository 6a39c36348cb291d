#pragma once
// The report dialog (TInforme) behind every screen's print action. The screen hands it the columns it
// can print (fields, titles, widths, shown flags, pictures, total flags) and its table alias; the user
// picks the report kind (a radio group the screen puts on the first page), orders, sizes and totals the
// columns, types two title lines, chooses three fonts and names the PDF file. All of it is remembered
// per screen and kind in the INI section Report; Report() then builds the report the screen runs.
//
// Calling order: TInforme(...) → Dialog() → the screen's radio group (AddRadio) and page-1 controls →
// Folders() → Activate(); when it returns true: the screen sets its table's order and record →
// Report() → oReport->Activate(...) → End(true) → the screen restores its table.
//
// INI keys (A the alias, NN the kind in two digits): A + "Radio", A + NN + "Report" (per column
// field:title:width in two characters:S|N shown:picture:S|N total;), A + NN + "RptFont" (per font row
// face:size:style;), A + NN + "Titulo1", A + NN + "Titulo2", A + NN + "PdfFile".
//
// Special pictures print a coded field decoded under a fixed title, without total: "RE01" category,
// "RE02" seasons, "RE03" difficulty, "RE04" calories, "PL01" dish category, "FR01" classification name
// indented by level.

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>

#include "reports/report.h"

class ArrayModel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

class TInforme {
  public:
    // New: reads the kind last used for the alias and loads its layout.
    TInforme(QStringList aCampos, QStringList aTitulos, QList<int> aWidth, QList<bool> aShow,
             QStringList aPicture, QList<bool> aTotal, const QString& cAlias);
    ~TInforme();
    TInforme(const TInforme&) = delete;
    TInforme& operator=(const TInforme&) = delete;

    // The dialog with its four pages; the first is the caller's.
    void Dialog();
    // The report-kind radio group on page 1 bound to nRadio, one button per caption (objectNames are
    // the control numbers, 300 upwards unless given); kept in oRadio. With `change` the choice runs
    // Change (Folders makes it so; pass false for a group without it).
    QButtonGroup* AddRadio(const QStringList& captions, const QList<int>& controls = {}, bool change = true);
    // Page 1's grid: the radio buttons stand in column 0, row = kind - 1; the caller's controls beside.
    QGridLayout* kindLayout() const { return kindLayout_; }
    // Pages 2 to 4 and the three buttons.
    void Folders();
    // Shows the dialog; true for "&Previsualizar" (nDevice 1) or "&Imprimir" (nDevice 2).
    bool Activate();
    // Builds oReport from the current choices, reading the table current in the workspace.
    void Report();
    // Saves the layout of the current kind.
    void End(bool lSave = true);
    // The radio group's change action: saves the kind that was shown and loads the new one.
    void Change();
    void Load();
    void Save();

    // Page-2 buttons (also reachable for the keyboard and tests).
    void MoveUp();
    void MoveDown();
    void ShowColumn();
    void HideColumn();
    int currentColumn() const;  // 0-based row of the column grid
    void setCurrentColumn(int row);

    QStringList aCampos;
    QStringList aTitulos;
    QList<int> aWidth;
    QList<bool> aShow;
    QStringList aPicture;
    QList<bool> aTotal;
    QString cReport;
    QString cRptFont;
    int nRadio = 1;
    int nPrevRadio = 1;
    QString cTitulo1;
    QString cTitulo2;
    QString cTitulo3;
    QString cAlias;
    QString cDlgTitle;
    QVector<QVariantList> aArray;  // {shown, title, width} per column
    QComboBox* aoFont[3] = {};
    QComboBox* aoSizes[3] = {};
    QComboBox* aoEstilo[3] = {};
    QStringList acSizes;
    QStringList acEstilo;
    QStringList acFont;
    QStringList aSizes;
    QStringList aEstilo;
    QStringList aFont;
    int nDevice = 0;  // 0 none, 1 preview, 2 printer

    QDialog* oDlg = nullptr;
    QTabWidget* oFld = nullptr;
    QButtonGroup* oRadio = nullptr;
    QTableView* oLbx = nullptr;
    QSpinBox* oGet = nullptr;
    QLabel* oSay = nullptr;
    QCheckBox* oCheck = nullptr;
    QLineEdit* oGet1 = nullptr;
    QLineEdit* oGet2 = nullptr;
    QLineEdit* oGet3 = nullptr;
    QPushButton* oBtnUp = nullptr;
    QPushButton* oBtnDown = nullptr;
    QPushButton* oBtnShow = nullptr;
    QPushButton* oBtnHide = nullptr;
    QFont oFont1, oFont2, oFont3;
    std::unique_ptr<TReport> oReport;
    QString cPdfFile;

    // The tables the columns read (default: the program's workspace).
    dbf::Workspace* oWorkspace = nullptr;

  private:
    QString key(const QString& name, int kind) const;
    void rebuildRows();
    void refreshColumnPage();
    void refreshControls();
    void updateRow(int row);
    std::unique_ptr<QDialog> dlg_;
    ArrayModel* model_ = nullptr;
    QGridLayout* kindLayout_ = nullptr;
};

// Gives the PDF name field the name with ".pdf" when it does not end so (any letter case); true.
bool PDFFILEVALID(const QString& cFile, QLineEdit* oGet);

namespace reports {

// The name as PDFFILEVALID leaves it: trimmed, ".pdf" added when missing.
QString pdfNameWithExtension(const QString& cFile);

// A decoded column: its fixed title and what it prints for the current record of `area`, reading
// `field` (and, for the classification, its level fields).
struct SpecialColumn {
    QString title;
    std::function<QString(dbf::WorkArea& area, const QString& field)> text;
};
// The special picture's column; nullptr for an ordinary picture.
const SpecialColumn* specialColumn(const QString& picture);

// The dialog's title for a table alias; empty for an alias without one.
QString reportTitle(const QString& alias);

// The end-of-report lines of the list screens: an empty line, then `text` followed by the number of
// printed rows in "@E 999,999", in the first column.
void printCountLine(TReport& report, const QString& text);

}  // namespace reports
