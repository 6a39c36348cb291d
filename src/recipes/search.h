#pragma once
// The search dialog of the recipe screen and picker (UT_BUSCA_ES): label 20 the prompt, label 21 the
// field's label, field 101 (upper case, the width of the order's text), buttons 1 "&Aceptar" and
// 2 "&Cancelar". A character typed on the grid starts the field, followed by blanks to its width, with
// the cursor after it; the field then turns black on light yellow when it takes the focus.

#include <QDialog>

class QLineEdit;

namespace recipes {

class SearchDialog : public QDialog {
    Q_OBJECT
  public:
    SearchDialog(const QString& title, const QString& prompt, const QString& label, int width, QChar first,
                 QWidget* parent = nullptr);
    // The text to seek: upper-cased, without trailing blanks.
    QString searchText() const;
    QLineEdit* field() const { return field_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* field_;
    bool started_;
};

}  // namespace recipes
