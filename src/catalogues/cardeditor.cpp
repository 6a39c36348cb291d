/*
 * Builds a card form from a CardSpec: one labelled line edit per field, named 101 upward in list
 * order, optional arrow buttons beside the e-mail and web fields, and a notes box after the last
 * field. setRow loads a Row into the edits and fillRow writes them back. Both walk fields_ and
 * spec_.fields by the same index, so the two vectors must stay aligned.
 */
#include "catalogues/cardeditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/weblinks.h"

namespace catalogue {

CardEditor::CardEditor(CardSpec spec, QWidget* parent) : EditorForm(parent), spec_(std::move(spec)) {
    setObjectName(spec_.resource);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    int row = 0;
    for (const CardField& f : spec_.fields) {
        auto* label = new QLabel(QString::fromUtf8(f.label), this);
        auto* edit = new QLineEdit(this);
        // The object name 101 + row is what field() maps back; with the authors' seven fields the
        // edits are 101 to 107.
        edit->setObjectName(QString::number(101 + row));
        edit->setMaxLength(f.width);
        label->setBuddy(edit);
        form->addWidget(label, row, 0);
        form->addWidget(edit, row, 1);
        fields_.push_back(edit);
        ++row;
    }
    // The name field gets room for its full width in 'x' characters, for example 50 for the
    // authors' name. This line and nameEdit's front() need the spec to hold at least one field.
    fields_.front()->setMinimumWidth(fields_.front()->fontMetrics().horizontalAdvance(QLatin1Char('x')) *
                                     spec_.fields.front().width);
    // A button beside a field that acts on the address typed in it, saved or not.
    auto arrow = [this, form](int n, const QString& tip, int index, void (*open)(const QString&)) {
        // An index of -1, or any index past the fields, adds no button.
        if (index < 0 || index >= static_cast<int>(fields_.size())) return;
        auto* b = new QPushButton(QStringLiteral("->"), this);
        b->setObjectName(QString::number(n));
        b->setToolTip(tip);
        // With no auto-default and no focus, Enter and Tab stay on the line edits and never land
        // on the button.
        b->setAutoDefault(false);
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("->")) + 16);
        b->setFocusPolicy(Qt::NoFocus);
        form->addWidget(b, index, 2);
        QLineEdit* edit = fields_[index];
        connect(b, &QPushButton::clicked, this, [edit, open] { open(edit->text()); });
    };
    layout->addLayout(form);
    arrow(111, QStringLiteral("enviar e-mail"), spec_.mailField, [](const QString& a) { GOMAIL(a); });
    arrow(112, QStringLiteral("visitar sitio web"), spec_.webField, [](const QString& a) { GOWEB(a); });

    if (spec_.notesField) {
        auto* notesLabel = new QLabel(QString::fromUtf8(spec_.notesLabel), this);
        notes_ = new QPlainTextEdit(this);
        // The notes take the number after the last field, because row equals the field count here;
        // for the authors that number is 108.
        notes_->setObjectName(QString::number(101 + row));
        notes_->setTabChangesFocus(true);
        notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 4 + 12);
        notesLabel->setBuddy(notes_);
        form->addWidget(notesLabel, row, 0, Qt::AlignTop);
        form->addWidget(notes_, row, 1, 1, 2);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    fields_.front()->setFocus();
}

// Maps a control number back to its edit: 103 gives index 2. The notes' number and anything
// outside the fields give nullptr.
QLineEdit* CardEditor::field(int control) const {
    const int i = control - 101;
    return i >= 0 && i < static_cast<int>(fields_.size()) ? fields_[i] : nullptr;
}

void CardEditor::setRow(const Row& row) {
    for (size_t i = 0; i < fields_.size(); ++i) {
        const QString text = row.text(spec_.fields[i].field);
        // The allowance is counted in QString characters. For example, a 25-character country
        // under width 20 allows 25.
        fields_[i]->setMaxLength(std::max<int>(spec_.fields[i].width, text.size()));
        fields_[i]->setText(text);
    }
    if (notes_) {
        QString notes = row.text(spec_.notesField);
        // Stored notes use CRLF line ends; the edit gets LF, and fillRow puts the CRLF back.
        notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        notes_->setPlainText(notes);
    }
}

void CardEditor::fillRow(Row& row) const {
    for (size_t i = 0; i < fields_.size(); ++i) row.setText(spec_.fields[i].field, fields_[i]->text());
    if (notes_) {
        QString notes = notes_->toPlainText();
        notes.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        // The cut comes after CRLF is restored, so each line break counts as two characters. For
        // example, 200 characters with 60 breaks become 260 and are cut to 255 under the default
        // width.
        row.setText(spec_.notesField, notes.left(spec_.notesWidth));
    }
}

}  // namespace catalogue
