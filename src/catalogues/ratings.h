#pragma once
// The ratings: an ordered scale, position 1 first. A recipe keeps both its rating's text (REVALORAC)
// and its position (REVAORDEN, 0 for none), and the recipe screen sorts by the position, so every
// change of positions here (a move, a deletion, a merge) is carried into the recipes and the two
// tables keep one numbering: positions 1 to n without gaps.

#include <QString>
#include <optional>
#include <string>

#include "catalogues/tablescreen.h"

class QLineEdit;

namespace catalogue {

const ScreenDef& ratingsScreen();

// The highest position of the scale (0 when empty). The area is left as it was.
int lastRatingPosition(dbf::WorkArea& va);

// A rename: the recipes whose REVALORAC is the old text (whole, upper-cased) take the new one.
void ratingChangeCascade(Cascade& cascade, const Row& before, const Row& after);
// A deletion of the rating at position r: its recipes lose text and position; the recipes and ratings
// placed after it move up one place. The rating's own row is removed by the caller.
void ratingDeleteCascade(Cascade& cascade, const Row& entry);
// A merge of `old` (position r) into `chosen` (position s): old's recipes take chosen's text and
// position; every position after r moves up one place. The old row is removed by the caller.
void ratingMergeCascade(Cascade& cascade, const Row& old, const Row& chosen);
// Swaps the rating at record `recno` with its neighbour above (up) or below, in the ratings and in
// the recipes. False when there is no neighbour (nothing planned).
bool ratingMoveCascade(Cascade& cascade, dbf::WorkArea& va, uint32_t recno, bool up);

}  // namespace catalogue

void VALORACIONES();
std::optional<bool> VAEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr,
                            QWidget* oParent = nullptr, QString* cValorac = nullptr);
void VABORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void VATECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
void VAAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg);
// Move the current rating one place up or down the scale.
void VAARRIBA(QTableView* oGrid, QWidget* oCont = nullptr);
void VAABAJO(QTableView* oGrid, QWidget* oCont = nullptr);
// The rating picker: on a choice sets cValorac and nOrden (text and position) and writes the text into
// oGet. It opens at the first position.
void VASELECCION(QString& cValorac, QLineEdit* oGet, int& nOrden, QWidget* oParent = nullptr);
void VASETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk);
void VABUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
// The rating key check. When it accepts a lookup it sets nOrden (when given) to the position of the
// rating found or just created, and to 0 for an empty text; cValorac follows the field.
bool VACLAVE(QString& cValorac, QLineEdit* oGet, int nMode, int* nOrden = nullptr);
void VAIMPRIME(QTableView* oGrid, QWidget* oDlg);
void VAEJEMPLARES(QTableView* oGrid, QWidget* oDlg);
