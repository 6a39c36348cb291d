/*
 * Builds the recipe search dialog: a prompt, an upper-case field capped at the order's text width,
 * and accept and cancel buttons. When the grid supplies a first character, the constructor fills
 * the field with it plus padding blanks. An event filter then recolours the field and puts the
 * cursor back after that character each time the field gains focus. searchText returns the field
 * upper-cased with trailing blanks removed.
 */
#include "recipes/search.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/helpers.h"
#include "shell/pictures.h"
#include "ui/draw.h"

namespace recipes {

SearchDialog::SearchDialog(const QString& title, const QString& prompt, const QString& label, int width,
                           QChar first, QWidget* parent)
    : QDialog(parent), started_(!first.isNull()) {
    setObjectName(QStringLiteral("UT_BUSCA_ES"));
    setWindowTitle(title);
    auto* promptLabel = new QLabel(prompt, this);
    promptLabel->setObjectName(QStringLiteral("20"));
    auto* fieldLabel = new QLabel(label, this);
    fieldLabel->setObjectName(QStringLiteral("21"));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("101"));
    picture::bind(field_, QStringLiteral("@!"));
    field_->setMaxLength(width);
    // The field is sized for at most 40 average characters plus 12 pixels, so a width of 60 still
    // sizes for 40.
    field_->setMinimumWidth(fontMetrics().averageCharWidth() * std::min(width, 40) + 12);
    fieldLabel->setBuddy(field_);
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QHBoxLayout;
    fields->addWidget(fieldLabel);
    fields->addWidget(field_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(promptLabel);
    lay->addLayout(fields);
    lay->addLayout(buttons);

    if (started_) {
        // With first 'a' and width 5 the field reads "A" and four blanks, filling it to its
        // maximum length.
        field_->setText(QString(first.toUpper()) + QString(std::max(0, width - 1), QLatin1Char(' ')));
        // Typing then continues right after the character from the grid, overwriting nothing
        // before it.
        field_->setCursorPosition(1);
        field_->installEventFilter(this);
    }
    field_->setFocus();
    DLGCENTER(this);
}

QString SearchDialog::searchText() const {
    QString t = picture::upper(field_->text());
    while (t.endsWith(QLatin1Char(' '))) t.chop(1);
    return t;
}

bool SearchDialog::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed only when started_ is set, and this test repeats that condition.
    if (watched == field_ && event->type() == QEvent::FocusIn && started_) {
        QPalette pal = field_->palette();
        pal.setColor(QPalette::Base, toQColor(8388607));
        pal.setColor(QPalette::Text, Qt::black);
        field_->setPalette(pal);
        // The field moves its cursor to the end as it takes the focus; put it back after that.
        static_cast<QObject*>(field_)->event(event);
        field_->setCursorPosition(1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace recipes
