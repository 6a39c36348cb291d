/*
 * Defines the catalogue screen for actions and the entry points the rest of the program calls for
 * it. The screen definition is built once from namedListScreen, with a delete hook added. Every
 * exported function then forwards its arguments, together with that one definition, to the
 * matching generic catalogue routine. Deleting an entry also blanks the copies of its value held
 * in the ingredient rows.
 */
#include "ingredients/actions.h"

#include "catalogues/cascade.h"
#include "ingredients/namedlist.h"
#include "ingredients/rules.h"
#include "shell/application.h"
#include "ui/autoget.h"

namespace ingredients {

namespace {

using namespace catalogue;

// namedListScreen receives a single aggregate with the table, field names, TAGet list, labels and
// command names. The result is copied into d so that the delete hook can be set on it.
ScreenDef makeActions() {
    ScreenDef d = namedListScreen({QStringLiteral("Ac"), "AC", "ACACCION", 8, "ACALIMENT", "ALACCION",
                                   &TAGet::lAc, QString::fromUtf8("acción"), QStringLiteral("acciones"),
                                   QString::fromUtf8("Acción"), QString::fromUtf8("Gestión de acciones"),
                                   QStringLiteral("Acciones con ingredientes"), QStringLiteral("BB_ACCION"),
                                   QStringLiteral("AC_EDIT_ES"), QStringLiteral("Alimentos de: ")});
    // A new label stays in this row: the ingredients keep the old one.
    d.onDelete = actionDeleteCascade;
    return d;
}

}  // namespace

const ScreenDef& actionsScreen() {
    // A function-local static is built on the first call, with thread-safe initialisation, and
    // every later call returns the same object.
    static const ScreenDef def = makeActions();
    return def;
}

void actionDeleteCascade(Cascade& cascade, const Row& entry) {
    // The entry's ACACCION value, taken as raw bytes, is the one blanked wherever ALACCION holds
    // it.
    blankCopies(cascade, "ALACCION", entry.bytes("ACACCION"), true);
}

}  // namespace ingredients

using ingredients::actionsScreen;

void ACCIONES() {
    // The firm's edition only: the standard edition has no way in.
    if (TApplication* app = OAPP(); !app || !app->lTorvencina) return;
    catalogue::TableScreen::open(actionsScreen());
}

std::optional<bool> ACEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    // Whatever editEntry returns is passed through unchanged, including an empty optional.
    return catalogue::editEntry(actionsScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void ACBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(actionsScreen(), oGrid, oCont);
}

void ACTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(actionsScreen(), nKey, oGrid, oCont, oDlg);
}

void ACSELECCION(const QString& cAccion, QLineEdit* oGet, QWidget* oParent) {
    catalogue::pickEntry(actionsScreen(), cAccion, oGet, {}, oParent);
}

void ACBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(actionsScreen(), oGrid, cFirst, oCont, oParent);
}

bool ACCLAVE(const QString& cAccion, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(actionsScreen(), cAccion, oGet, nMode);
}

void ACIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(actionsScreen(), oGrid, oDlg);
}

void ACEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(actionsScreen(), oGrid, oDlg);
}
