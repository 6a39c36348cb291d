#pragma once
// The editor of a table that holds only a name (families, storage places, actions): label 11, name
// field 12, buttons 1 and 2.

#include <QString>
#include <string>

#include "catalogues/dialogs.h"

class QLabel;

namespace ingredients {

class NameEditor : public catalogue::EditorForm {
    Q_OBJECT
  public:
    NameEditor(const QString& label, std::string field, int width, QWidget* parent = nullptr);
    void setRow(const catalogue::Row& row) override;
    void fillRow(catalogue::Row& row) const override;
    QLineEdit* nameEdit() const override { return name_; }

  private:
    std::string field_;
    QLineEdit* name_;
};

}  // namespace ingredients
