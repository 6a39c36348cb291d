#pragma once
// The import of an older installation (menu "&3 Incorporar datos de versiones anteriores"): the dialog
// UT_UPDATEOLD that asks for the folder of the old tables, then the import in the progress dialog.
// The rules are datastore::importOlder (datastore/import.h).

#include <QDialog>
#include <QString>

#include "datastore/import.h"

class QLineEdit;
class QPushButton;
class QTextEdit;

class ImportDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ImportDialog(QWidget* parent = nullptr);

    QLineEdit* folderField() const { return folder_; }
    QPushButton* browseButton() const { return browse_; }
    // The folder typed or chosen: trailing blanks removed, with a final separator (empty stays empty).
    QString folder() const;

  private:
    QTextEdit* text_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
};

// The one-child-window rule (a refusal is silent), the dialog, and when it is accepted with a folder
// that holds older tables, UT_ACTANTERIOR2 in the progress dialog.
void UT_ACTANTERIOR1();

// Appends the ten tables of cDir into the current ones (asking whether the current records go),
// reporting on `feedback`.
datastore::ImportResult UT_ACTANTERIOR2(datastore::Feedback& feedback, const QString& cDir);
