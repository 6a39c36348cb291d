#pragma once
// The cooking publications and web sites that recipes come from, with their publisher, price and the
// user's subscription. A recipe names its publication by text (REPUBLICA).

#include <QString>
#include <optional>

#include "catalogues/dialogs.h"
#include "catalogues/tablescreen.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace catalogue {

const ScreenDef& publicationsScreen();

void publicationChangeCascade(Cascade& cascade, const Row& before, const Row& after);
void publicationDeleteCascade(Cascade& cascade, const Row& entry);
void publicationMergeCascade(Cascade& cascade, const Row& old, const Row& chosen);

// PU_EDIT_ES: name 101, periodicity 102, price 103, above a folder 110 of four pages: " &Editor"
// (111 publisher, 112 telephone, 113 fax, 114 address, 115 locality, 116 country), " &Suscripción"
// (check box 120, dates 121 and 122 with their "..." buttons 124 and 125, amount 123), " &Internet"
// (131 e-mail with "->" 133, 132 web site with "->" 134) and " &Notas" (141).
class PublicationEditor : public EditorForm {
    Q_OBJECT
  public:
    explicit PublicationEditor(QWidget* parent = nullptr);
    void setRow(const Row& row) override;
    void fillRow(Row& row) const override;
    QLineEdit* nameEdit() const override { return field(101); }
    QLineEdit* field(int control) const;
    QCheckBox* subscribed() const { return subscribed_; }
    QPlainTextEdit* notes() const { return notes_; }
    QTabWidget* folder() const { return folder_; }

  public Q_SLOTS:
    // A date that is not one keeps the dialog open with a message.
    void accept() override;

  private:
    QTabWidget* folder_;
    QCheckBox* subscribed_;
    QPlainTextEdit* notes_;
};

}  // namespace catalogue

void PUBLICACIONES();
std::optional<bool> PUEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cNombre = nullptr);
void PUBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void PUTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
void PUAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// The publication picker: on a choice writes the name into oGet.
void PUSELECCION(const QString& cNombre, QLineEdit* oGet, QWidget* oParent = nullptr);
void PUSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void PUBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
bool PUCLAVE(const QString& cNombre, QLineEdit* oGet, int nMode);
void PUIMPRIME(QTableView* oGrid, QWidget* oDlg);
void PUEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
