#pragma once
// The editor of the catalogues whose entry is a card of plain text fields with notes: a name and
// further fields numbered from 101 in their order, an "->" button (111) that writes to the e-mail field's
// address and one (112) that visits the web site field's address, and the notes below, numbered after the
// last field. The authors' and the suppliers' editors are such cards; each is its field list.

#include <QString>
#include <string>
#include <vector>

#include "catalogues/dialogs.h"

class QPlainTextEdit;

namespace catalogue {

struct CardField {
    const char* field;
    const char* label;  // UTF-8
    int width;          // characters the field takes
};

struct CardSpec {
    QString resource;               // the form's name (objectName)
    std::vector<CardField> fields;  // controls 101, 102, ...; the first is the name
    int mailField = -1;             // index of the e-mail field (button 111), -1 none
    int webField = -1;              // index of the web site field (button 112), -1 none
    const char* notesField = nullptr;
    const char* notesLabel = "";
    int notesWidth = 255;
};

class CardEditor : public EditorForm {
    Q_OBJECT
  public:
    CardEditor(CardSpec spec, QWidget* parent = nullptr);
    // A stored value longer than its field takes (from an older version or another tool) is shown and
    // kept whole; what is typed keeps within the width.
    void setRow(const Row& row) override;
    void fillRow(Row& row) const override;
    QLineEdit* nameEdit() const override { return fields_.front(); }
    QLineEdit* field(int control) const;  // 101 onwards
    QPlainTextEdit* notes() const { return notes_; }

  private:
    CardSpec spec_;
    std::vector<QLineEdit*> fields_;
    QPlainTextEdit* notes_ = nullptr;
};

}  // namespace catalogue
