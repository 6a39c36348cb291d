/*
 * Defines the recipe ratings catalogue: a scale of rows with text VAVALORAC and a two-digit
 * position VAORDEN, kept consistent with each recipe's REVALORAC and REVAORDEN. makeRatings builds
 * the shared ScreenDef; a new rating goes after the highest position and is refused once that
 * position reaches 99. Rename, delete, merge and move each queue rewrites on a Cascade. Delete and
 * merge close the gap left at the removed position in both ratings and recipes, and a move swaps a
 * rating with its neighbour and swaps recipe positions to match. VAARRIBA and VAABAJO build a
 * Cascade and apply it only when the move is possible.
 */
#include "catalogues/ratings.h"

#include <QLineEdit>
#include <cstdio>

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/fsdi.h"
#include "shell/msg.h"
#include "ui/autoget.h"
#include "ui/vmenu.h"

namespace catalogue {

namespace {

// Width of VAVALORAC. It sets the editor limit, the search prompt length and the blank text
// written into recipes whose rating is deleted.
constexpr int kTextWidth = 20;
constexpr int kMaxRatings = 99;  // VAORDEN has two digits

// The stored number is cast to int, so a fractional value is cut toward zero.
int positionOf(const Row& row) {
    return static_cast<int>(row.number("VAORDEN"));
}

// Clamps to 0..99, then pads to two digits: 7 gives "07", 150 gives "99" and -3 gives "00".
std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", std::clamp(n, 0, 99));
    return buf;
}

ScreenDef makeRatings() {
    ScreenDef d;
    d.prefix = QStringLiteral("Va");
    d.alias = "VA";
    d.nameField = "VAVALORAC";
    d.nameWidth = kTextWidth;
    d.counterField = "VARECETAS";
    d.keyOrder = 2;  // the upper-cased text
    d.maxOrder = 1;  // the screen works in position order

    d.windowTitle = QString::fromUtf8("Gestión de valoraciones de recetas");
    d.rowHeight = 21;
    // The position column uses the two-digit picture "99" and is right-aligned.
    GridColumn position =
        column(QStringLiteral("Orden"), QStringLiteral("VAORDEN"), 90, QStringLiteral("99"));
    position.column.alignment = Qt::AlignRight;
    d.columns = {column(QString::fromUtf8("Valoración"), QStringLiteral("VAVALORAC"), 150),
                 counterColumn(QStringLiteral("Recetas"), "VARECETAS", 90), position};
    d.counterBitmap = QStringLiteral("BB_MATER3");
    d.panelTitle = QStringLiteral("Valoraciones");
    d.panelHeight = 170;
    // The two custom items pass the screen's grid and counter to VAARRIBA and VAABAJO.
    d.actions = {newItem(),
                 modifyItem(),
                 duplicateItem(),
                 deleteItem(),
                 mergeItem(QStringLiteral("Agrupar valoraciones")),
                 searchItem(),
                 printItem(),
                 separator(),
                 usesItem(),
                 {QString::fromUtf8("Subir valoración"), QStringLiteral("16_ARRIBA"),
                  [](TableScreen& s) { VAARRIBA(s.grid(), s.counter()); }},
                 {QString::fromUtf8("Bajar valoración"), QStringLiteral("16_ABAJO"),
                  [](TableScreen& s) { VAABAJO(s.grid(), s.counter()); }},
                 separator(),
                 sheetItem(),
                 gridItem(),
                 exitItem()};
    d.tabs = {{QStringLiteral(" Valoraciones "), 0}};
    d.sheetName = QStringLiteral("Valoraciones");

    d.editor = [](QWidget* parent) -> EditorForm* {
        return new NameEditor(QStringLiteral("PL_EDIT_ES"), "VAVALORAC", kTextWidth,
                              QString::fromUtf8("Valoración"), "VARECETAS", parent);
    };
    d.editorTitles = {QString::fromUtf8("Añadir valoración"), QString::fromUtf8("Modificar valoración"),
                      QString::fromUtf8("Duplicar valoración")};
    // Only the text is edited. The position is set by onNewRow and changed by the move and
    // gap-closing cascades.
    d.editFields = {"VAVALORAC"};
    // Positions have two digits: a scale of 99 takes no more.
    d.cannotAdd = [](dbf::WorkArea& va) {
        // The test uses the highest position, not the row count. A top of 98 allows one more,
        // placed at 99; a top of 99 refuses.
        if (lastRatingPosition(va) < kMaxRatings) return QString();
        return QString::fromUtf8(
                   "La escala ya tiene %1 valoraciones, las que caben en su orden de dos "
                   "cifras: no se puede añadir otra.\r\nAgrupe o borre alguna antes.")
            .arg(kMaxRatings);
    };
    // A new or duplicated rating goes at the end of the scale.
    d.onNewRow = [](dbf::WorkArea& va) {
        // An empty table gives top 0, so the first rating gets position 1.
        va.put("VAORDEN", static_cast<double>(lastRatingPosition(va) + 1));
    };
    d.onModify = ratingChangeCascade;

    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar esta valoración ?");
    d.onDelete = ratingDeleteCascade;

    d.merge =
        MergeDef{QStringLiteral("Agrupar valoraciones"),
                 QString::fromUtf8("La agrupación de valoraciones permite asignar a recetas existentes una "
                                   "nueva valoración ya existente."),
                 QString::fromUtf8("Vieja valoración:"), QString::fromUtf8("Nueva valoración:"), 1};
    d.onMerge = ratingMergeCascade;

    d.picker.title = QString::fromUtf8("Selección de valoraciones de recetas");
    d.picker.header = QString::fromUtf8("Valoración");
    d.picker.order = 1;  // the scale in position order, on the rating of the field
    d.picker.seekOrder = 2;
    d.search.title = QString::fromUtf8("Búsqueda de valoraciones");
    d.search.prompts = {
        {1, {QString::fromUtf8(" Introduzca la valoración"), QString::fromUtf8("Valoración:"), kTextWidth}}};
    d.search.notFound = QString::fromUtf8("No encuentro esa valoración.");
    // Search runs in order 2, the same key order as keyOrder.
    d.search.order = 2;
    d.existsText = QString::fromUtf8("Valoración de receta existente.");
    d.createQuestion = QString::fromUtf8("Tipo de valoración inexistente. ¿ Desea darlo de alta ahora? ");

    d.uses.title = QString::fromUtf8("Recetas de valoración: ");
    d.uses.alias = "RE";
    d.uses.order = 9;  // position and title
    // A rating at position 5 gives the prefix "05", matching the leading part of order 9 on
    // recipes.
    d.uses.prefix = [](const Row& e) { return twoDigits(positionOf(e)); };
    d.uses.inRange = [](dbf::WorkArea& re, const Row& e) {
        return static_cast<int>(re.getNumber("REVAORDEN")) == positionOf(e);
    };
    // The uses list filters with the same test as its range, so only recipes at exactly this
    // position are shown.
    d.uses.filter = d.uses.inRange;

    d.report.columns = {
        {QStringLiteral("VAORDEN"), QStringLiteral("Orden"), 50},
        {QStringLiteral("VAVALORAC"), QString::fromUtf8("Valoración"), 50},
        {QStringLiteral("VARECETAS"), QStringLiteral("Recetas"), 12, true, QStringLiteral("@E 99,999"), true},
    };
    d.report.kinds = {{300, QStringLiteral("1.- Todas las valoraciones de recetas"), 1, false, {}}};
    d.report.totalText = QStringLiteral("Total valoraciones: ");
    d.reload = &TAGet::lVal;
    return d;
}

// New position of a recipe or rating placed at p when the rating at r leaves the scale.
int closeGap(int p, int r) {
    // With r = 3, position 5 becomes 4 while 3 and 2 stay unchanged. Any r below 1 changes
    // nothing. The row at r itself is left to the caller.
    return r >= 1 && p > r ? p - 1 : p;
}

// The ratings placed after r move up one place.
void closeRatingsGap(Cascade& cascade, int r) {
    // Only rating rows placed after r change, each taking p - 1. The row at r keeps its position
    // because the caller removes it.
    cascade.rewrite("VA", [=](dbf::WorkArea& va) {
        const int p = static_cast<int>(va.getNumber("VAORDEN"));
        if (closeGap(p, r) == p) return FieldValues{};
        return FieldValues{{"VAORDEN", static_cast<double>(p - 1)}};
    });
}

}  // namespace

const ScreenDef& ratingsScreen() {
    static const ScreenDef def = makeRatings();
    return def;
}

// Switches to order 0 and scans every record from goTop to eof, keeping the largest VAORDEN. An
// empty table returns 0.
int lastRatingPosition(dbf::WorkArea& va) {
    KeepPlace keep(va);
    int top = 0;
    va.setOrder(0u);
    for (va.goTop(); !va.eof(); va.skip()) top = std::max(top, static_cast<int>(va.getNumber("VAORDEN")));
    return top;
}

// A rename changes only recipe text, never positions. Text that differs only in trailing blanks is
// no change.
void ratingChangeCascade(Cascade& cascade, const Row& before, const Row& after) {
    const std::string oldText = before.bytes("VAVALORAC");
    const std::string newText = after.bytes("VAVALORAC");
    if (rtrim(oldText) == rtrim(newText)) return;
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        return sameName(re.getString("REVALORAC"), oldText) ? FieldValues{{"REVALORAC", newText}}
                                                            : FieldValues{};
    });
}

void ratingDeleteCascade(Cascade& cascade, const Row& entry) {
    const int r = positionOf(entry);
    // A rating without a place (a damaged table) takes no recipe with it: position 0 is "no rating".
    if (r < 1) return;
    // With r = 3, a recipe at 3 gets blank text and position 0, a recipe at 5 moves to 4, and one
    // at 2 stays.
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        const int p = static_cast<int>(re.getNumber("REVAORDEN"));
        if (p == r) return FieldValues{{"REVALORAC", std::string(kTextWidth, ' ')}, {"REVAORDEN", 0.0}};
        if (p > r) return FieldValues{{"REVAORDEN", static_cast<double>(p - 1)}};
        return FieldValues{};
    });
    closeRatingsGap(cascade, r);
}

// With r = 2 and s = 5, a recipe at 2 becomes closeGap(5, 2) = 4. A recipe at 5 also becomes 4,
// because the chosen rating moves up, and one at 3 becomes 2. The text follows sameName, whatever
// the position.
void ratingMergeCascade(Cascade& cascade, const Row& old, const Row& chosen) {
    const int r = positionOf(old);
    const int s = positionOf(chosen);
    const std::string oldText = old.bytes("VAVALORAC");
    const std::string text = chosen.bytes("VAVALORAC");
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        // May carry nothing, the text, the position or both. An empty list leaves the recipe
        // unchanged.
        FieldValues out;
        if (sameName(re.getString("REVALORAC"), oldText)) out.emplace_back("REVALORAC", text);
        const int p = static_cast<int>(re.getNumber("REVAORDEN"));
        // With no valid old position, only the text is merged and no position moves.
        if (r >= 1) {
            const int now = closeGap(p == r ? s : p, r);
            if (now != p) out.emplace_back("REVAORDEN", static_cast<double>(now));
        }
        return out;
    });
    // the old row goes (the caller removes it); the others close the gap it leaves
    if (r >= 1) closeRatingsGap(cascade, r);
}

// Position and count are read inside the block, so keep's scope ends before any rewrite is queued.
// It returns false, and queues nothing, when the record is at eof or deleted, when r is below 1,
// or when the target leaves 1..count. For example, r = 1 moving up gives t = 0.
bool ratingMoveCascade(Cascade& cascade, dbf::WorkArea& va, uint32_t recno, bool up) {
    int r = 0;
    int count = 0;
    {
        KeepPlace keep(va);
        va.goTo(recno);
        if (va.eof() || va.deleted()) return false;
        r = static_cast<int>(va.getNumber("VAORDEN"));
        count = static_cast<int>(va.keyCount());
    }
    const int t = up ? r - 1 : r + 1;
    if (r < 1 || t < 1 || t > count) return false;
    // Recipes at r and t exchange positions, so each still points at the same rating after the
    // swap.
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        const int p = static_cast<int>(re.getNumber("REVAORDEN"));
        if (p == r) return FieldValues{{"REVAORDEN", static_cast<double>(t)}};
        if (p == t) return FieldValues{{"REVAORDEN", static_cast<double>(r)}};
        return FieldValues{};
    });
    // The moved row is found by record number, and the neighbour by holding position t.
    cascade.rewrite("VA", [=](dbf::WorkArea& a) {
        if (a.recNo() == recno) return FieldValues{{"VAORDEN", static_cast<double>(t)}};
        if (static_cast<int>(a.getNumber("VAORDEN")) == t)
            return FieldValues{{"VAORDEN", static_cast<double>(r)}};
        return FieldValues{};
    });
    return true;
}

}  // namespace catalogue

// --- the screen's functions -----------------------------------------------------------------------

using catalogue::ratingsScreen;

void VALORACIONES() {
    catalogue::TableScreen::open(ratingsScreen());
}

std::optional<bool> VAEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cValorac) {
    return catalogue::editEntry(ratingsScreen(), oGrid, nMode, oCont, oParent, cValorac);
}

void VABORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(ratingsScreen(), oGrid, oCont);
}

void VATECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(ratingsScreen(), nKey, oGrid, oCont, oDlg);
}

void VAAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::mergeEntry(ratingsScreen(), oGrid, oCont, oDlg);
}

namespace {

// Returns at once when no VA area is open or it sits at eof. The record number is kept so goTo
// reselects the moved rating. The cascade is applied only when the move is valid. Errors from the
// cascade or the table are shown with MSGSTOP, and the grid and counter are refreshed either way.
void moveRating(QTableView* grid, QWidget* counter, bool up) {
    dbf::WorkArea* va = catalogue::workspace().find("VA");
    if (!va || va->eof()) return;
    EditGuard guard;
    const uint32_t recno = va->recNo();
    try {
        catalogue::Cascade cascade(catalogue::workspace());
        if (catalogue::ratingMoveCascade(cascade, *va, recno, up)) cascade.apply();
        va->goTo(recno);
    } catch (const catalogue::CascadeError& e) {
        MSGSTOP(e.text());
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
    }
    catalogue::refreshAfter(grid, counter);
}

}  // namespace

void VAARRIBA(QTableView* oGrid, QWidget* oCont) {
    moveRating(oGrid, oCont, true);
}

void VAABAJO(QTableView* oGrid, QWidget* oCont) {
    moveRating(oGrid, oCont, false);
}

// The fill callback writes back the chosen rating's trimmed text, converted from ANSI, and its
// position into the caller's references.
void VASELECCION(QString& cValorac, QLineEdit* oGet, int& nOrden, QWidget* oParent) {
    catalogue::pickEntry(
        ratingsScreen(), cValorac, oGet,
        [&](dbf::WorkArea& va) {
            cValorac = codec::fromAnsi(catalogue::rtrim(va.getString("VAVALORAC")));
            nOrden = static_cast<int>(va.getNumber("VAORDEN"));
        },
        oParent);
}

void VASETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(ratingsScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void VABUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(ratingsScreen(), oGrid, cFirst, oCont, oParent);
}

// The position callback is set only when nOrden is given. After a lookup with blank text, nOrden
// is set to 0, the position that means "no rating". The result of checkEntryValue is returned as
// is.
bool VACLAVE(QString& cValorac, QLineEdit* oGet, int nMode, int* nOrden) {
    catalogue::Fill fill;
    if (nOrden) fill = [nOrden](dbf::WorkArea& va) { *nOrden = static_cast<int>(va.getNumber("VAORDEN")); };
    const bool ok = catalogue::checkEntryValue(ratingsScreen(), cValorac, oGet, nMode, fill);
    if (nOrden && nMode == catalogue::kLookup && catalogue::rtrim(codec::toAnsi(cValorac)).empty())
        *nOrden = 0;
    return ok;
}

void VAIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(ratingsScreen(), oGrid, oDlg);
}

void VAEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(ratingsScreen(), oGrid, oDlg);
}
