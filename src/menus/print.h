#pragma once
// The menus' printed reports: the print action of both screens (kind 1 the list of menus, kind 2 the
// recipes of the current menu, kind 3 its shopping list), the shopping list's report, and the three
// supplier and time reports of the firm's edition. The reports of kinds 2 and 3 and the edition's are
// built directly with the three fonts chosen in the report dialog (title, subtitle, columns), with the
// program's header and footer lines, single rules above and below the column titles and margins of
// 0.1.

#include <QFont>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "menus/rules.h"
#include "reports/report.h"

class QTableView;
class QWidget;
class TInforme;

namespace menus {

// The report dialog's three fonts: report font 1 is the columns', 2 the subtitle's, 3 the title's.
struct ReportFonts {
    QFont title;
    QFont subtitle;
    QFont column;
};
ReportFonts fontsOf(const TInforme& dialog);
// The fonts saved for a kind of a table's reports (nothing else of the dialog is read or written).
ReportFonts savedFonts(const QString& alias, int kind);

struct MenuReportColumn {
    QString title;
    int size = 10;
    std::function<QVariant()> data;
    QString picture;  // empty: none
    bool total = false;
};

struct MenuReport {
    QList<TextBlock> title;  // title lines
    QList<int> titleFonts;   // font number per title line (1 columns, 2 subtitle, 3 title)
    QList<int> leftLines;    // title lines (1-based) printed from the left margin
    ReportFonts fonts;
    bool preview = true;
    QString pdfName;
    QList<MenuReportColumn> columns;
    QList<GroupArgs> groups;
};
// The report, ready for its records (oArea, or bWhile and bSkip) and Activate; nullptr when it could
// not be built (no printer for a printed report).
std::unique_ptr<TReport> buildReport(const MenuReport& spec);

// The menu line of a report's title: event menus code + " " + description, weekly menus code + " * "
// + description (without trailing blanks), of the menu the table stands on.
QString menuLine(dbf::Workspace& ws, MenuKind kind);

// The print action (MEIMPRIME, MSIMPRIME).
void printMenus(MenuKind kind, QTableView* grid, QWidget* wnd);
// The recipes of the current menu (kind 2) with the fonts and device of `dialog`.
void printMenuRecipes(MenuKind kind, const TInforme& dialog);
// The shopping list now in the scratch table (MECOMPRAINFORME, MSCOMPRAINFORME): with the fonts of
// `dialog`, or of the report dialog's saved layout when none is given. Always a preview.
void printShoppingList(MenuKind kind, TInforme* dialog);

// The firm's edition's reports of the current weekly menu (MSTORVENCINA1..3): 1 the ingredients by
// supplier, 2 by supplier and day and time, 3 by day and time.
void printEditionReport(int report);

}  // namespace menus
