#pragma once
// The full recipe editor REEDITA: every field of a recipe in RE_EDIT_ES, a header (title 101, code
// 102) over a folder (110) of seven pages " Receta ", " Ingredientes ", " Preparación ", " Trucos ",
// " Procedencia ", " Escandallo " and " Imagen " (RE_EDIT_A_ES ... RE_EDIT_G_ES), and the buttons
// "&R. Expres" (401), "&Aceptar" (1) and "&Cancelar" (2). Its lookup fields are checked by the
// catalogues' key checks when left and have their pickers beside them; the cost sheet is edited in the
// scratch table. The dialog collects; REEDITA opens, saves (editing.h) and closes.
//
// Called as (grid or none, mode 1 new / 2 modify / 3 duplicate, counter panel or none, parent): by the
// recipe screen, the recipe picker, the menu editors (no grid, no panel), the clipboard paste and the
// express editor. A new or duplicated recipe is a blank row of RE while the dialog is open; Cancel
// removes it.

#include <QDialog>
#include <memory>

#include "recipes/editing.h"
#include "recipes/editorparts.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TAutoGet;
class TTagEver;
class TZoomImage;

namespace recipes {

class CostSheet;
class CostSheetPage;

class RecipeEditor : public QDialog {
    Q_OBJECT
  public:
    // mode 1, 2 or 3; draft: what the fields start from; sheet: the loaded work copy.
    RecipeEditor(int mode, const RecipeDraft& draft, CostSheet& sheet, QWidget* parent = nullptr);

    // The recipe as the fields hold it now (cost-sheet totals included).
    RecipeDraft draft() const;
    // Closed by "&R. Expres".
    bool toExpress() const { return express_; }
    // The recipe whose stored lookup values the fields keep when their catalogues lack them: the edited
    // one, or the one duplicated (0: none, a new recipe).
    void keepFrom(uint32_t recno) { keptFrom_ = recno; }
    // What OK and "&R. Expres" run once every field passes its checks: the save. Refused, the dialog
    // stays open with everything typed, on the field that stopped it.
    void setSave(DraftSave save) { save_ = std::move(save); }

    QLineEdit* titleField() const { return title_; }
    QLineEdit* codeField() const { return code_; }
    QTabWidget* folder() const { return folder_; }
    // Page 'A' to 'G'.
    QWidget* page(char letter) const;
    // Control n of a page.
    template <typename T>
    T* control(char letter, int n) const {
        QWidget* p = page(letter);
        return p ? p->findChild<T*>(QString::number(n)) : nullptr;
    }
    QLineEdit* field(char letter, int n) const;
    TTagEver* diets() const { return diets_; }
    CostSheetPage* costSheet() const { return costs_; }
    TZoomImage* image() const { return image_; }
    int category() const;

  public Q_SLOTS:
    void accept() override;

  private:
    void buildHeader();
    void buildRecipePage();
    void buildMemoPages();
    void buildOriginPage();
    void buildImagePage();
    void showDraft();
    void categoryChanged();
    void seasonChanged(int i, bool on);
    void originChanged();
    void pricePerDiner();
    void reloadPreview();
    bool confirm();
    QString stored(const char* field) const;
    // The save, when one was given; false when it refused.
    bool saved();

    int mode_;
    RecipeDraft start_;
    CostSheet& sheet_;
    bool express_ = false;
    int ratingOrder_ = 0;
    uint32_t keptFrom_ = 0;
    QString treeKey_;
    QString season_;  // a digit changes only when its box is used

    QLineEdit* title_ = nullptr;
    QLineEdit* code_ = nullptr;
    QTabWidget* folder_ = nullptr;
    QButtonGroup* category_ = nullptr;
    QButtonGroup* difficulty_ = nullptr;
    QButtonGroup* calories_ = nullptr;
    QButtonGroup* origin_ = nullptr;
    QCheckBox* seasons_[4] = {};
    TTagEver* diets_ = nullptr;
    CostSheetPage* costs_ = nullptr;
    TZoomImage* image_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::unique_ptr<SaveChecks> checks_;  // the code and the lookups
    DraftSave save_;
};

}  // namespace recipes

void REEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The image page's file choice: a chosen file that exists is shown in oImage and written into oGet.
void REGETIMAGE(TZoomImage* oImage, QLineEdit* oGet, QPushButton* oZoom);
