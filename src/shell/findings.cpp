/*
 * Shows the integrity findings that end a rebuild. In the message dialogs' test mode they are one
 * recorded message. Otherwise they appear in a modal dialog with the closing text, the read-only
 * list, where the log was saved, and a print button that calls the printer set through setPrinter.
 */
#include "shell/findings.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/application.h"
#include "shell/helpers.h"
#include "shell/msg.h"

namespace findings {
namespace {

// A function-local static that stays empty until setPrinter runs; while it is empty the print
// button stays disabled.
Printer& printer() {
    static Printer p;
    return p;
}

}  // namespace

void setPrinter(Printer p) {
    printer() = std::move(p);
}

}  // namespace findings

void showFindings(const QString& closing, const datastore::Findings& found) {
    const QString list = QString::fromStdString(found.text());
    // No dialog is built in test mode, so tests see the closing text and the list as one message.
    if (msg::testMode()) {
        MSGINFO(closing + QStringLiteral("\r\n\r\n") + list);
        return;
    }
    QDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("UT_INTEGRIDAD"));
    dlg.setWindowTitle(msg::defaultTitle());
    if (TApplication* app = OAPP()) dlg.setFont(app->oFont);

    QString top = closing;
    // The closing text uses "\r\n" line ends as the message dialogs do; the plain-text label gets
    // "\n".
    top.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* heading = new QLabel(top, &dlg);
    heading->setObjectName(QStringLiteral("closing"));
    heading->setWordWrap(true);
    heading->setTextFormat(Qt::PlainText);

    auto* intro = new QLabel(QStringLiteral("La comprobación de integridad ha hecho estos cambios:"), &dlg);
    auto* text = new QPlainTextEdit(list, &dlg);
    text->setObjectName(QStringLiteral("list"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setMinimumSize(560, 300);

    auto* saved = new QLabel(&dlg);
    saved->setObjectName(QStringLiteral("saved"));
    saved->setWordWrap(true);
    saved->setTextFormat(Qt::PlainText);
    // The note is hidden when the findings carry no log path.
    if (!found.log.empty())
        saved->setText(QStringLiteral("La lista completa se ha guardado en ") +
                       QString::fromStdString(found.log.string()) + QLatin1Char('.'));
    else
        saved->hide();

    auto* print = new QPushButton(QStringLiteral("&Imprimir"), &dlg);
    print->setObjectName(QStringLiteral("print"));
    print->setEnabled(static_cast<bool>(findings::printer()));
    // The lambda captures top and list by reference, which holds because the dialog runs modally
    // inside this function.
    QObject::connect(print, &QPushButton::clicked, &dlg, [&] {
        // Printed lines are the closing text, one empty line, then the list, with the empty lines
        // a trailing newline would leave at the end removed.
        QStringList lines = top.split(QLatin1Char('\n'));
        lines << QString() << list.split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        findings::printer()(findings::kTitle, lines);
    });
    auto* ok = new QPushButton(QStringLiteral("&Aceptar"), &dlg);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(heading);
    layout->addWidget(intro);
    layout->addWidget(text, 1);
    layout->addWidget(saved);
    layout->addLayout(buttons);
    ok->setFocus();
    dlg.adjustSize();
    DLGCENTER(&dlg);
    dlg.exec();
}
