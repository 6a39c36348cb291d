#pragma once
// Backup and restore of the data folder (menu "&4 Hacer copia de seguridad", "&5 Restaurar copia de
// seguridad"): the dialogs ZIPBACKUP_ES and ZIPRESTORE_ES with their file lists, and the work in the
// progress dialog UT_PROGRESS. The rules are in datastore/backup.h.
//
// Both refuse with a message while a dialog of the current screen is open, and close the screen
// otherwise. After a restore the remembered order and record of the eight main screens go back to
// the first order and the top, and the tables are re-created and their indexes rebuilt.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <vector>

#include "datastore/backup.h"

class ArrayModel;
class QLineEdit;
class QPushButton;
class QTableView;

// The file lists of both dialogs: "Fichero", "Tamaño" and "Fecha modificación", with the look of the
// column dialog's list.
QTableView* newFileList(ArrayModel* model, QWidget* parent);
// Each column of a file list as wide as its title and its widest row (100 pixels at least), and the
// list as wide as its columns: nothing is cut at the dialog's own size.
void fitFileList(QTableView* list);

class BackupDialog : public QDialog {
    Q_OBJECT
  public:
    BackupDialog(const QString& folder, const datastore::FolderFiles& files, const QString& archive,
                 QWidget* parent = nullptr);

    QLineEdit* folderField() const { return folder_; }
    QLineEdit* archiveField() const { return archive_; }
    QPushButton* browseButton() const { return browse_; }
    QTableView* list() const { return list_; }
    ArrayModel* model() const { return model_; }
    // The archive name without trailing blanks.
    QString archive() const;

  public Q_SLOTS:
    // Asks before an existing archive is replaced; on no the archive field gets the focus.
    void accept() override;

  private:
    QLineEdit* folder_ = nullptr;
    QLineEdit* archive_ = nullptr;
    QPushButton* browse_ = nullptr;
    QTableView* list_ = nullptr;
    ArrayModel* model_ = nullptr;
};

class RestoreDialog : public QDialog {
    Q_OBJECT
  public:
    RestoreDialog(const QString& target, QWidget* parent = nullptr);

    QLineEdit* archiveField() const { return archive_; }
    QLineEdit* targetField() const { return target_; }
    QPushButton* browseButton() const { return browse_; }
    QTableView* list() const { return list_; }
    ArrayModel* model() const { return model_; }
    QString archive() const;
    int count() const { return count_; }  // entries of the archive listed, 0 before one is
    // Shows `file` in the archive field and lists its entries; a file that is not a zip archive is
    // told and the list keeps its rows. Whether it was listed. A path typed in the field is listed when
    // the field is left, or at "&Aceptar".
    bool loadArchive(const QString& file);

  public Q_SLOTS:
    // Lists a typed archive first; one that is not a zip archive is told and the dialog stays open.
    void accept() override;

  private:
    QString
        listed_;  // the archive last listed (or found not to be one), so that leaving the field reads it once
    bool listedOk_ = false;
    QLineEdit* archive_ = nullptr;
    QLineEdit* target_ = nullptr;
    QPushButton* browse_ = nullptr;
    QTableView* list_ = nullptr;
    ArrayModel* model_ = nullptr;
    int count_ = 0;
};

void ZIPBACKUP();
// The "..." of the backup dialog: the save dialog; a chosen name without extension gets ".zip".
void SETFILEZIP(QLineEdit* oGet);
// Writes the archive, reporting on `feedback`.
bool DOMAKEZIP(datastore::Feedback& feedback, const QString& cZipFile,
               const std::vector<std::filesystem::path>& aFiles);

void ZIPRESTORE();
// After a restore, the eight main screens start again in their first order on their first record.
void resetScreenKeys();
// The "..." of the restore dialog: the open dialog, then the list of the chosen archive.
void GETFILETOUNZIP(RestoreDialog* dlg);
// Replaces the data folder cPath by the archive's contents, reporting on `feedback`.
bool DOMAKEUNZIP(datastore::Feedback& feedback, const QString& cZipFile, const QString& cPath);

// The archive name chosen in the save dialog as the backup takes it: trailing blanks removed, ".zip"
// added when it has no extension.
QString backupArchiveName(const QString& chosen);
