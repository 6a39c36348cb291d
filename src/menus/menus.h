#pragma once
// The event-menu screen (MENUS: tables ME and RM) and the weekly-menu screen (MENUSEMANAL: MS and RS),
// both in the common table-screen shape: a grid over the menus with tabs by code, description and
// date, the editor with its list of recipes, the deletion with the menu's rows, the search, the print
// action with its three kinds, the shopping list, the spreadsheet and the grid's columns. In the firm's
// edition the weekly screen's "Lista de la compra" opens a pop-up with the full list and the three
// supplier and time reports.
//
// The editor goes through the common editor (catalogue::editEntry) with the menu editor as its form;
// the save writes the menu with the rows of the list the form holds (rules.h: saveMenu).

#include <QChar>
#include <QString>
#include <cstdint>

#include "catalogues/rules.h"
#include "catalogues/tablescreen.h"
#include "menus/rules.h"

class QLineEdit;
class QMenu;
class QTableView;
class QWidget;
class TInforme;

namespace menus {

const catalogue::ScreenDef& menuScreen(MenuKind kind);

// The entry: opens the screen (nullptr when it did not open).
catalogue::TableScreen* openMenus(MenuKind kind);
// Deletion of the current menu with its rows, after the question.
void deleteMenuEntry(MenuKind kind, QTableView* grid, QWidget* counter);
// The grid's keys that are not for moving: Enter modifies, Insert adds, Delete deletes, Esc closes,
// a character starts the search.
void menuKey(MenuKind kind, const catalogue::KeyPress& key, QTableView* grid, QWidget* counter, QWidget* wnd);
// The firm's edition's pop-up under the weekly screen's "Lista de la compra".
QMenu* weeklyShoppingMenu(QTableView* grid, QWidget* wnd);

}  // namespace menus

// Event menus.
void MENUS();
void MEEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
bool MECLAVE(const QString& cCodigo, QLineEdit* oGet, int nMode);
void MEBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void METECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oWnd);
void MEBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
void MEIMPRIME(QTableView* oGrid, QWidget* oWnd);
// The shopping list of the current event menu; unless lSoloCalculo, shown in its dialog.
void MECOMPRA(QTableView* oGrid, QWidget* oWnd, bool lSoloCalculo = false);
// Prints the list now in the scratch table with the fonts of oInforme (none: the saved ones).
void MECOMPRAINFORME(TInforme* oInforme = nullptr);

// Weekly menus.
void MENUSEMANAL();
void MSEDITA(QTableView* oGrid, int nMode, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
bool MSCLAVE(const QString& cCodigo, QLineEdit* oGet, int nMode);
void MSBORRA(QTableView* oGrid, QWidget* oCont = nullptr);
void MSTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oWnd);
void MSBUSCA(QTableView* oGrid, QChar cFirst = {}, QWidget* oCont = nullptr, QWidget* oParent = nullptr);
void MSIMPRIME(QTableView* oGrid, QWidget* oWnd);
void MSCOMPRA(QTableView* oGrid, QWidget* oWnd, bool lSoloCalculo = false);
void MSCOMPRAINFORME(TInforme* oInforme = nullptr);
// The firm's edition: ingredients by supplier; by supplier and day and time; by day and time.
void MSTORVENCINA1(QTableView* oGrid, QWidget* oWnd);
void MSTORVENCINA2(QTableView* oGrid, QWidget* oWnd);
void MSTORVENCINA3(QTableView* oGrid, QWidget* oWnd);
