/*
 * Builds the one-field editor: a captioned name field capped at `width` characters, and a second
 * row for the "Recetas:" caption and a right-aligned counter, above the base form's OK and Cancel
 * buttons. setRow shows a row's name and, when a counter field was given, its formatted count.
 * fillRow writes back only the name, so the counter is display-only. The numeric object names
 * given here are the numbers that label() is asked for.
 */
#include "catalogues/nameeditor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/helpers.h"
#include "shell/pictures.h"

namespace catalogue {

NameEditor::NameEditor(const QString& resource, const std::string& nameField, int width,
                       const QString& caption, const std::string& counterField, QWidget* parent)
    : EditorForm(parent), nameField_(nameField), counterField_(counterField) {
    setObjectName(resource);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    auto* label11 = new QLabel(caption, this);
    label11->setObjectName(QStringLiteral("11"));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("12"));
    name_->setMaxLength(width);
    // The field is sized for at least 20 characters: a width of 15 still gets a 20-character box.
    fitChars(name_, std::max(width, 20));
    label11->setBuddy(name_);
    // Without a counter field the caption is blank but still placed, so every form keeps the same
    // grid.
    auto* label13 = new QLabel(counterField.empty() ? QString() : QStringLiteral("Recetas:"), this);
    label13->setObjectName(QStringLiteral("13"));
    auto* label14 = new QLabel(this);
    label14->setObjectName(QStringLiteral("14"));
    label14->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addWidget(label11, 0, 0);
    form->addWidget(name_, 0, 1, 1, 3);
    form->addWidget(label13, 1, 2);
    form->addWidget(label14, 1, 3);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    name_->setFocus();
}

QLabel* NameEditor::label(int n) const {
    return control<QLabel>(const_cast<NameEditor*>(this), n);
}

void NameEditor::setRow(const Row& row) {
    name_->setText(row.text(nameField_));
    // The count is formatted with the "@E 99,999" picture; with no counter field, label 14 stays
    // empty.
    if (!counterField_.empty())
        label(14)->setText(picture::format(row.number(counterField_), QStringLiteral("@E 99,999")));
}

void NameEditor::fillRow(Row& row) const {
    // Only the name goes back into the row; the counter is never written from this form.
    row.setText(nameField_, name_->text());
}

}  // namespace catalogue
