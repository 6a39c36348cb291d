#pragma once
// The express recipe editor REEDITAEXPRES: the short form of a recipe in one page (RE_EDIT_EXPRES_ES):
// title 101, code 102, category 103-107, diners 108, time 109, the ingredients 110 and preparation 111,
// author 112 (picker 402), publication 113 (picker 403), link 114 ("->" 404), origin 115/116 with its
// bitmap 118, incorporation date 117 (picker 405), "&R.Completa" 401, "&Aceptar" 1 and "&Cancelar" 2.
// Saving here makes the recipe an express one; the cost sheet is not touched.

#include <QDialog>
#include <memory>

#include "recipes/editing.h"
#include "recipes/editorparts.h"

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace recipes {

class ExpressEditor : public QDialog {
    Q_OBJECT
  public:
    ExpressEditor(int mode, const RecipeDraft& draft, QWidget* parent = nullptr);
    RecipeDraft draft() const;
    // Closed by "&R.Completa".
    bool toFull() const { return full_; }
    // The recipe whose stored author and publication the fields keep when their catalogues lack them (0:
    // none, a new recipe).
    void keepFrom(uint32_t recno) { keptFrom_ = recno; }
    // What OK and "&R.Completa" run once every field passes its checks: the save. Refused, the dialog
    // stays open with everything typed, on the field that stopped it.
    void setSave(DraftSave save) { save_ = std::move(save); }
    QLineEdit* field(int n) const;
    QPlainTextEdit* memo(int n) const;  // 110, 111
    int category() const;

  public Q_SLOTS:
    void accept() override;

  private:
    bool confirm();
    bool saved();
    void originChanged();

    int mode_;
    RecipeDraft start_;
    bool full_ = false;
    uint32_t keptFrom_ = 0;
    QButtonGroup* category_ = nullptr;
    QButtonGroup* origin_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::unique_ptr<SaveChecks> checks_;  // the code and the lookups
    DraftSave save_;
};

}  // namespace recipes

// Modes 1 new and 2 modify.
void REEDITAEXPRES(QTableView* oGrid, int nMode, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
