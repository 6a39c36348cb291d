/*
 * Builds a one-field editor form: a labelled line edit that copies a single named text field
 * between a catalogue row and the form.
 */
#include "ingredients/nameeditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ingredients {

NameEditor::NameEditor(const QString& label, std::string field, int width, QWidget* parent)
    : EditorForm(parent), field_(std::move(field)) {
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    auto* caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("11"));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("12"));
    name_->setMaxLength(width);
    // At least max(width, 20) widths of an 'x' plus 12 pixels, so a width of 10 still gets room
    // for 20 characters and a width of 40 gets room for 40.
    name_->setMinimumWidth(name_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * std::max(width, 20) +
                           12);
    // The buddy lets the label's mnemonic move focus to the field.
    caption->setBuddy(name_);
    line->addWidget(caption);
    line->addWidget(name_, 1);
    layout->addLayout(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    name_->setFocus();
}

void NameEditor::setRow(const catalogue::Row& row) {
    name_->setText(row.text(field_));
}

void NameEditor::fillRow(catalogue::Row& row) const {
    row.setText(field_, name_->text());
}

}  // namespace ingredients
