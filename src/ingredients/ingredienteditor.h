#pragma once
// AL_EDIT_ES, the ingredient editor: family 101 (button 130), name 102, nutrients 103 to 113, code 115,
// unit 116, price 117, date of last purchase 118 (button 131), supplier 119 (button 132), supplier's
// code 120, stock 121, storage place 122 (button 133), action 123 (button 134, with the field enabled
// only in the firm's edition), buttons 1 and 2.
//
// The name is checked by the screen's key check; the code by ALCLAVE against the record being edited;
// family, supplier, storage place and action by their catalogues' key checks in lookup mode when they
// are left (or when OK is pressed while one of them has the focus), and their buttons open the
// catalogues' pickers. Name and code are checked again by OK: both are mandatory and unique.

#include <QList>
#include <cstdint>
#include <map>

#include "catalogues/dialogs.h"

class QPushButton;

namespace ingredients {

class IngredientEditor : public catalogue::EditorForm {
    Q_OBJECT
  public:
    explicit IngredientEditor(QWidget* parent = nullptr);
    void setRow(const catalogue::Row& row) override;
    void fillRow(catalogue::Row& row) const override;
    QLineEdit* nameEdit() const override { return field(102); }
    void setEditing(int mode, uint32_t recno) override;
    QLineEdit* field(int control) const;  // 101 to 123
    // The field a value of the save stands for: the ingredient's own, or the price and the kilocalories
    // for what a cost-sheet line and its recipe work out from them.
    QLineEdit* fieldFor(const std::string& field) const override;
    QPushButton* button(int control) const;  // 130 to 134

  public Q_SLOTS:
    void accept() override;

  private:
    std::map<int, QLineEdit*> fields_;
    catalogue::FieldCheck* code_ = nullptr;
    QList<catalogue::FieldCheck*> leaving_;  // checked when left, and by OK when they have the focus
};

// The date of a date field ("dd-mm-yyyy"), null when blank; `ok` false when it is not a date.
QDate fieldDate(const QLineEdit* edit, bool* ok = nullptr);

}  // namespace ingredients
