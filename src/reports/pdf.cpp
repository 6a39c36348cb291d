/*
 * Saves a previewed report as a PDF file. pdfFileName cleans the requested name, and writePdf
 * composes the bytes through pdfBytes and writes them in one piece. SAVEASPDF puts the name in the
 * program's PDF folder, then either shows a stop message on failure or offers to open the finished
 * file.
 */
#include "reports/pdf.h"

#include "reports/pages.h"
#include "shell/application.h"
#include "shell/helpers.h"
#include "shell/msg.h"

namespace reports {

QString pdfFileName(const QString& cFile) {
    QString name = cFile;
    while (name.endsWith(QLatin1Char(' '))) name.chop(1);
    // For example "ene/feb " becomes "ene-feb": the trailing blank goes first, then the slash.
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('-');
    return name;
}

QString writePdf(const Document& doc, const QString& path) {
    if (doc.pages.empty()) return QStringLiteral("El informe no tiene páginas.");
    // Name and version are joined with nothing between them; without an application object the
    // creator is empty.
    const QString creator = OAPP() ? OAPP()->cAppName + OAPP()->cVersion : QString();
    const QByteArray bytes = pdfBytes(doc, creator);
    if (bytes.isEmpty()) return QStringLiteral("No se ha podido componer el documento.");
    // An older file is replaced only when the new one is complete.
    QString why;
    return writeFileWhole(path, bytes, &why) ? QString() : why;
}

}  // namespace reports

bool SAVEASPDF(const QString& cFile, const reports::Document& pages) {
    const QString name = reports::pdfFileName(cFile);
    const QString folder = OAPP() ? OAPP()->cPdfPath : QString();
    const QString path = folder + name;
    QString why;
    if (name.trimmed().isEmpty())
        why = QStringLiteral("El informe no tiene nombre de fichero PDF.");
    else
        why = reports::writePdf(pages, path);
    if (!why.isEmpty()) {
        MSGSTOP(QStringLiteral("Error al crear el archivo.\r\n") + path + QStringLiteral("\r\n") + why);
        return true;
    }
    if (MSGYESNO(QString::fromUtf8(
            "El fichero PDF se ha generado correctamente.\r\n¿ Desea visualizarlo ahora ?")))
        openWrittenFile(path);
    return true;
}
