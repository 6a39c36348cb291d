#pragma once
// The settings dialog (menu "&2 Configurar la aplicación"): the working folders and the default price
// multiplier of new recipes. The fields edit copies; only "&Aceptar" puts them in force and writes
// them to section Config of the settings file. Folders keep the letter case typed (paths are
// case-sensitive here) and always end with a separator.

#include <QDialog>

class TApplication;
class QLineEdit;
class QTabWidget;

class ConfigDialog : public QDialog {
    Q_OBJECT
  public:
    ConfigDialog(TApplication* app, QWidget* parent = nullptr);

    // Reads Multip (default 299) as the multiplier: shown here, and given to every new recipe. A value
    // beyond what the recipes' multiplier field and this dialog's picture hold (0 to 99,99) reads as the
    // nearest one they do.
    static double storedMultiplier(const QString& iniFile);

    QLineEdit* folderField(int row) const { return folders_[row]; }  // 0..4: Dbf, Cvl, Zip, Doc, Pdf
    QLineEdit* multiplierField() const { return multiplier_; }

  public Q_SLOTS:
    // Takes the values only when each folder exists (or can be created), is a folder and can be
    // written, and the multiplier is a positive number its picture holds; otherwise says why and
    // leaves the dialog open on the field to mend.
    void accept() override;

  private:
    TApplication* app_;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* folders_[5] = {};
    QLineEdit* multiplier_ = nullptr;
};
