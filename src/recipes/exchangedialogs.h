#pragma once
// The recipe screen's "Importar y exportar" actions with their dialogs: the exchange file's export
// and import, the clipboard copy and paste, and the word-processor document. The rules live in
// exchange.h and wordexport.h; these collect the user's input, show progress and messages, and
// refresh the screen. They work on the tables of the screens' workspace (catalogue::workspace()).

#include <QString>
#include <QStringList>
#include <optional>

#include "recipes/exchange.h"

class QLabel;
class QProgressBar;
class QTableView;
class QWidget;

// The export dialog and its run: the selected recipes into cCvlPath + name + ".cvl".
void REEXPORT(QTableView* grid, QWidget* parent = nullptr);
// Writes the selected recipes through the scratch lines into the file; runs in the progress dialog.
// Nothing when it failed (the user has been told).
std::optional<exchange::ExportResult> REEXPORT2(QProgressBar* meter, const QString& description,
                                                const QString& fileName, QLabel* text);

// File choice, check, confirmation and the run of an import.
void REIMPORT(QTableView* grid, QWidget* counter = nullptr, QWidget* parent = nullptr);
// Reads the loaded lines into the tables, then offers the listing; runs in the progress dialog.
// Whether the recipes were incorporated (a failure has been told and changed nothing).
bool REIMPORT2(QProgressBar* meter, QLabel* text, const QString& path);

// The current recipe onto the clipboard as text, then shown.
void RECOPIAR(QWidget* parent = nullptr);
// A recipe from the clipboard's text, added and opened in the full editor.
void REPEGAR(QTableView* grid, QWidget* counter = nullptr, QWidget* parent = nullptr);

// The current recipe as a document in cDocPath, opened with the desktop's word processor.
void REWORD(QTableView* grid, QWidget* counter = nullptr);

namespace exchange {

// The listing of the titles a file held, which the import offers: it runs through the command table
// under this name while pendingListing() gives the titles (Windows-1252 decoded), the report's texts
// being "Recetas incorporadas", column "Receta" 75 wide, document "LISTADO DE RECETAS". The question
// is only asked when a command of that name is registered.
inline const QString kListingCommand = QStringLiteral("REIMPORTLISTADO");
const QStringList* pendingListing();

}  // namespace exchange
