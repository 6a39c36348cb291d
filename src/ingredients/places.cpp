/*
 * Defines the storage-places screen once, from the shared name-list builder plus two cascades that
 * keep the ingredients' place field in step. The UB* entry points each forward to the generic
 * catalogue routine with this definition, so all behaviour lives in the definition and the
 * cascades.
 */
#include "ingredients/places.h"

#include "catalogues/cascade.h"
#include "ingredients/namedlist.h"
#include "ingredients/rules.h"
#include "ui/autoget.h"

namespace ingredients {

namespace {

using namespace catalogue;

ScreenDef makePlaces() {
    // The braced list fills NamedList in its member order (prefix, alias, name field, width,
    // counter, ingredient field, reload, then the texts). Reordering the struct's members would
    // silently misplace these values.
    ScreenDef d = namedListScreen(
        {QStringLiteral("Ub"), "UB", "UBUBICACI", 40, "UBALIMENT", "ALUBICACI", &TAGet::lUb,
         QString::fromUtf8("ubicación"), QStringLiteral("ubicaciones"), QString::fromUtf8("Ubicación"),
         QString::fromUtf8("Gestión de ubicaciones de alimentos"),
         QStringLiteral("Ubicaciones de ingredientes"), QStringLiteral("BB_UBICACI"),
         QStringLiteral("UB_EDIT_ES"), QStringLiteral("Alimentos en: ")});
    d.onModify = placeRenameCascade;
    d.onDelete = placeDeleteCascade;
    return d;
}

}  // namespace

const ScreenDef& placesScreen() {
    // Built on the first call and shared afterwards; every UB* function hands out this same
    // definition.
    static const ScreenDef def = makePlaces();
    return def;
}

void placeRenameCascade(Cascade& cascade, const Row& before, const Row& after) {
    // Works on the stored bytes of the old and new names, rewriting the ALUBICACI field of the AL
    // table.
    renameCopies(cascade, "AL", "ALUBICACI", before.bytes("UBUBICACI"), after.bytes("UBUBICACI"));
}

void placeDeleteCascade(Cascade& cascade, const Row& entry) {
    blankCopies(cascade, "ALUBICACI", entry.bytes("UBUBICACI"), true);
}

}  // namespace ingredients

using ingredients::placesScreen;

void UBICACIONES() {
    catalogue::TableScreen::open(placesScreen());
}

std::optional<bool> UBEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    return catalogue::editEntry(placesScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void UBBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(placesScreen(), oGrid, oCont);
}

void UBTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(placesScreen(), nKey, oGrid, oCont, oDlg);
}

void UBSELECCION(const QString& cUbicacion, QLineEdit* oGet, QWidget* oParent) {
    // No fill callback: a choice only writes the place into oGet.
    catalogue::pickEntry(placesScreen(), cUbicacion, oGet, {}, oParent);
}

void UBBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(placesScreen(), oGrid, cFirst, oCont, oParent);
}

bool UBCLAVE(const QString& cUbicacion, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(placesScreen(), cUbicacion, oGet, nMode);
}

void UBIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(placesScreen(), oGrid, oDlg);
}

void UBEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(placesScreen(), oGrid, oDlg);
}
