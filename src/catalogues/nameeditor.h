#pragma once
// The editor of the catalogues whose entry is little more than a name: a caption (label 11), the name
// (field 12) and, where the screen shows it, "Recetas:" (label 13) with the usage counter (label 14).
// The dish types, ratings and classification nodes share this form; the main ingredients and the diets
// use it without the counter.

#include <QString>
#include <string>

#include "catalogues/dialogs.h"

class QLabel;

namespace catalogue {

class NameEditor : public EditorForm {
    Q_OBJECT
  public:
    // resource: the form's name (objectName); width: characters of the name; counterField: empty when
    // the form shows no counter.
    NameEditor(const QString& resource, const std::string& nameField, int width, const QString& caption,
               const std::string& counterField, QWidget* parent = nullptr);
    void setRow(const Row& row) override;
    void fillRow(Row& row) const override;
    QLineEdit* nameEdit() const override { return name_; }
    QLabel* label(int n) const;  // 11, 13, 14

  private:
    std::string nameField_;
    std::string counterField_;
    QLineEdit* name_;
};

}  // namespace catalogue
