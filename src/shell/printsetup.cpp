/*
 * Keeps one high-resolution printer for the whole program and opens the system print dialog on it.
 * With no printer installed, it shows a message instead.
 */
#include "shell/printsetup.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "shell/msg.h"

QPrinter& programPrinter() {
    // A function-local static: it is created on the first call, and the settings chosen in the
    // dialog remain for every later caller.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

void PRINTERSETUP(QWidget* parent) {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        MSGSTOP(
            QStringLiteral("No hay ninguna impresora instalada en el sistema.\r\n"
                           "Instale una impresora para poder configurarla."));
        return;
    }
    QPrintDialog dlg(&programPrinter(), parent);
    dlg.setWindowTitle(QStringLiteral("Especificar impresora"));
    // Only the printer choice and its set-up stay in the dialog; printing to a file, page ranges
    // and collation are hidden.
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    dlg.exec();
}
