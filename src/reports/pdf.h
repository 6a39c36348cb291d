#pragma once
// PDF output of a previewed report (SAVEASPDF): the recorded pages become one PDF file in the
// program's PDF folder, each page at the sheet size it was recorded on; then the user may open it.

#include <QString>

namespace reports {
struct Document;
}

// cFile: the file name (no folder; trailing blanks dropped). Writes cPdfPath + cFile, tells a failure
// with "Error al crear el archivo." and the reason, else asks whether to open the file and opens it with
// the desktop's PDF viewer. The preview stays open either way; returns true.
bool SAVEASPDF(const QString& cFile, const reports::Document& pages);

namespace reports {

// The file name a PDF is written under: trailing blanks dropped and folder separators replaced, so the
// file always lands in the PDF folder.
QString pdfFileName(const QString& cFile);

// Writes the document as a PDF file at path, replacing an older one only when the new one is complete.
// Empty when written, else the reason.
QString writePdf(const Document& doc, const QString& path);

}  // namespace reports
