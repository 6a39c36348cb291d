/*
 * Builds and runs the menu reports: the list of menus, one menu's recipes, the shopping list held
 * in the scratch table TS, and the firm's edition's three ingredient totals. Each report is first
 * described as a MenuReport: title callbacks, title fonts, columns with data callbacks, groups and
 * a PDF name. buildReport turns that description into a TReport through RptBegin, RptAddColumn,
 * RptAddGroup and RptEnd, then sets the footer, title alignment and margins. Reports over a table
 * set oArea, and their columns read the area's current record. The recipe report walks an
 * in-memory vector instead, through an index shared by its columns, bWhile and bSkip. printMenus
 * is the print action, and its dialog's radio choice selects the report.
 */
#include "menus/print.h"

#include <QTableView>
#include <algorithm>
#include <cmath>
#include <exception>

#include "catalogues/cascade.h"
#include "catalogues/recipelook.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "reports/informe.h"
#include "reports/listprint.h"
#include "reports/pages.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/dates.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"

namespace menus {

namespace {

using catalogue::KeepCurrent;
using catalogue::KeepPlace;
using catalogue::rtrim;

// Reads a character field, drops trailing spaces and converts it from the ANSI code page.
QString trimmed(dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(rtrim(a.getString(field)));
}

// An invalid stored date prints as empty text.
QString dateText(const dbf::Date& d) {
    return d.valid() ? dates::toText(QDate(d.year, d.month, d.day)) : QString();
}

// Wraps a constant text in the callback form that report titles and column titles take.
std::function<QString()> fixed(const QString& text) {
    return [text] { return text; };
}

// A column that prints a field of the scratch table (text trimmed, numbers as numbers).
MenuReportColumn tsColumn(const char* title, int size, const char* field, const QString& picture = {},
                          bool total = false) {
    // The TS area is looked up once, when the column is made. Each call reads TS's current record,
    // so the value follows the record the report stands on. Numeric fields come back as doubles so
    // pictures and totals apply, anything else as trimmed text, and a missing TS gives empty text.
    dbf::WorkArea* ts = catalogue::workspace().find("TS");
    const std::string name = field;
    return {QString::fromUtf8(title), size,
            [ts, name]() -> QVariant {
                if (!ts) return QString();
                const dbf::Value v = ts->get(name);
                if (const double* d = std::get_if<double>(&v)) return *d;
                return codec::fromAnsi(rtrim(ts->getString(name)));
            },
            picture, total};
}

MenuReportColumn column(const QString& title, int size, std::function<QVariant()> data) {
    return {title, size, std::move(data), {}, false};
}

// A column with a title and room but always-empty data, left for writing on the printed page.
MenuReportColumn blankColumn(const char* title, int size) {
    return column(QString::fromUtf8(title), size, [] { return QVariant(QString()); });
}

// The exception's text is shown under a fixed heading saying the report could not be completed.
void tell(const std::exception& e) {
    MSGSTOP(QString::fromUtf8("No se ha podido completar el informe.\r\n") +
            QString::fromStdString(dbf::errorText(e)));
}

}  // namespace

// --- building reports -----------------------------------------------------------------------------

ReportFonts fontsOf(const TInforme& d) {
    // QList::value gives a default for any missing index, so a dialog holding fewer than three
    // fonts still yields three.
    return {reports::reportFont(d.acFont.value(0), d.acSizes.value(0), d.acEstilo.value(0)),
            reports::reportFont(d.acFont.value(1), d.acSizes.value(1), d.acEstilo.value(1)),
            reports::reportFont(d.acFont.value(2), d.acSizes.value(2), d.acEstilo.value(2))};
}

// A TInforme built on the alias carries the saved settings. When kind is positive and differs from
// the saved radio choice, both radio fields are set to kind and Load rereads the settings for that
// choice. For example, savedFonts("MS", 1) with choice 3 saved loads choice 1's fonts, while kind
// 0 keeps whatever choice is saved.
ReportFonts savedFonts(const QString& alias, int kind) {
    TInforme d({}, {}, {}, {}, {}, {}, alias);
    if (kind > 0 && kind != d.nRadio) {
        d.nRadio = d.nPrevRadio = kind;
        d.Load();
    }
    return fontsOf(d);
}

std::unique_ptr<TReport> buildReport(const MenuReport& spec) {
    // Every column title is constant, every column prints in font 1, and the picture is set only
    // when the column has one.
    ReportArgs args;
    args.aTitle = spec.title;
    args.aHead = reports::standardHeader();
    args.aFoot = reports::standardFooter({});
    args.aFont = {spec.fonts.column, spec.fonts.subtitle, spec.fonts.title};
    args.lScreen = spec.preview;
    args.cName =
        OAPP() ? OAPP()->cAppName + OAPP()->cVersion : TApplication::kAppName + TApplication::kVersion;
    args.cTitleFmt = QStringLiteral("CENTERED");
    RptBegin(args);
    for (const MenuReportColumn& c : spec.columns) {
        ColumnArgs col;
        col.aTitle = {fixed(c.title)};
        col.aData = {c.data};
        col.nSize = c.size;
        col.bFont = [] { return 1; };
        if (!c.picture.isEmpty()) col.aPicture = {c.picture};
        col.lTotal = c.total;
        RptAddColumn(col);
    }
    for (const GroupArgs& g : spec.groups) RptAddGroup(g);
    std::unique_ptr<TReport> report = RptEnd();
    // A null result from RptEnd, or a report not marked as created, gives null, and callers then
    // print nothing.
    if (!report) return nullptr;
    // The footer reads the page of the report it belongs to.
    TReport* r = report.get();
    r->oFooter->aLine = reports::standardFooter([r] { return r->nPage; });
    if (!r->lCreated) return nullptr;
    // titleFonts[i] sets the font of title line i. Indexes beyond the report's title lines are
    // ignored.
    for (int i = 0; i < spec.titleFonts.size() && i < r->oTitle->aFont.size(); ++i)
        r->oTitle->aFont[i] = spec.titleFonts[i];
    // leftLines holds 1-based title line numbers; numbers outside the title's range are skipped.
    for (int line : spec.leftLines)
        if (line >= 1 && line <= r->oTitle->aPad.size()) r->oTitle->aPad[line - 1] = reports::kPadLeft;
    r->nTitleUpLine = 1;
    r->nTitleDnLine = 1;
    r->nLeftMargin = r->nRightMargin = r->nTopMargin = r->nDnMargin = 0.1;
    // Cargo carries the PDF file name.
    r->Cargo = spec.pdfName;
    r->oDevice->lPrvModal = true;
    return report;
}

// The weekly line joins the trimmed code and description with " * ". The event line keeps the code
// at its full stored width, followed by a space. A missing menu table gives empty text.
QString menuLine(dbf::Workspace& ws, MenuKind kind) {
    const MenuTables& t = tablesOf(kind);
    dbf::WorkArea* a = ws.find(t.menuAlias);
    if (!a) return {};
    if (kind == MenuKind::Weekly)
        return trimmed(*a, t.code) + QStringLiteral(" * ") + trimmed(*a, t.description);
    return codec::fromAnsi(a->getString(t.code)) + QStringLiteral(" ") + trimmed(*a, t.description);
}

// --- the print action -----------------------------------------------------------------------------

void printMenuRecipes(MenuKind kind, const TInforme& dialog) {
    const MenuTables& t = tablesOf(kind);
    const bool weekly = kind == MenuKind::Weekly;
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* menus = ws.find(t.menuAlias);
    dbf::WorkArea* rows = ws.find(t.rowAlias);
    dbf::WorkArea* re = ws.find("RE");
    if (!menus || !rows || !re) return;

    // All lines are collected into a vector before printing, so the weekly ones can be sorted by
    // slot.
    struct Line {
        QString code, title, category, dishType;
        double diners = 0;
        int day = 1, meal = 1;
    };
    std::vector<Line> lines;
    {
        // The guards hold the positions of the row and recipe areas while they are searched.
        KeepPlace keepRows(*rows), keepRecipes(*re);
        re->setOrder(2u);
        for (uint32_t recno : menuRows(ws, kind, menus->getString(t.code))) {
            rows->goTo(recno);
            Line l;
            std::string key = rtrim(rows->getString(t.rowRecipe));
            // The recipe code is padded to kCodeWidth and upper-cased before the seek in RE's
            // order 2. The comma expression pads only a non-empty code, and an empty code never
            // seeks, so found is false and the code, title and dish type stay empty.
            const bool found = !key.empty() && (key.resize(kCodeWidth, ' '), re->seek(dbf::upper1252(key)));
            if (found) {
                l.code = trimmed(*re, "RECODIGO");
                l.title = trimmed(*re, "RETITULO");
                l.dishType = trimmed(*re, "RETIPO");
            }
            // The category name is still asked for when no recipe was found, with empty text.
            l.category = recipes::categoryName(found ? codec::fromAnsi(re->getString("REPLATO")) : QString());
            l.diners = rows->getNumber(t.rowDiners);
            if (weekly) {
                // Day and meal are stored as numbers and rounded to the nearest int.
                l.day = static_cast<int>(std::lround(rows->getNumber("RSDIA")));
                l.meal = static_cast<int>(std::lround(rows->getNumber("RSCOMIDA")));
            }
            lines.push_back(l);
        }
    }
    // Weekly lines sort by day then meal on the key 10×day+meal, with values below 1 raised to 1.
    // Day 2, meal 3 gives 23 and sorts before day 3, meal 1, which gives 31. stable_sort keeps
    // rows of the same slot in stored order.
    if (weekly)
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
            return 10 * std::max(a.day, 1) + std::max(a.meal, 1) <
                   10 * std::max(b.day, 1) + std::max(b.meal, 1);
        });

    // The shared index at is read by every column through field. bWhile stops at the vector's end,
    // and bSkip advances by n, counting a negative n as 0. lines is captured by reference, so
    // Activate must run before this function returns, which it does.
    auto at = std::make_shared<size_t>(0);
    auto field = [&lines, at](auto get) {
        return [&lines, at, get]() -> QVariant { return get(lines[*at]); };
    };
    MenuReport spec;
    const QString menu =
        codec::fromAnsi(menus->getString(t.code)) + QStringLiteral(" ") + trimmed(*menus, t.description);
    spec.title = {fixed(QStringLiteral(" ")), fixed(menu),
                  fixed(weekly ? QString::fromUtf8("Relación de recetas del menú semanal")
                               : QString::fromUtf8("Relación de recetas del menú"))};
    spec.titleFonts = {1, 2, 3};
    spec.fonts = fontsOf(dialog);
    // Device 1 in the dialog means a screen preview.
    spec.preview = dialog.nDevice == 1;
    spec.pdfName = weekly ? QString::fromUtf8("Recetas del menú semanal.pdf")
                          : QString::fromUtf8("Recetas del menú.pdf");
    if (weekly) {
        spec.columns << column(QString::fromUtf8("Día"), 8,
                               field([](const Line& l) { return dayReport(l.day); }))
                     << column(QStringLiteral("Comida"), 8,
                               field([](const Line& l) { return mealReport(l.meal); }));
    }
    spec.columns << column(QStringLiteral("Codigo"), 8, field([](const Line& l) { return l.code; }))
                 << column(QStringLiteral("Receta"), 30, field([](const Line& l) { return l.title; }))
                 << column(QString::fromUtf8("Categoría"), 18,
                           field([](const Line& l) { return l.category; }))
                 << column(QStringLiteral("Plato"), 18, field([](const Line& l) { return l.dishType; }))
                 << column(QStringLiteral("Comensales"), 13, field([](const Line& l) { return l.diners; }));
    std::unique_ptr<TReport> report = buildReport(spec);
    if (!report) return;
    report->bWhile = [&lines, at] { return *at < lines.size(); };
    report->bSkip = [at](int n) { *at += static_cast<size_t>(std::max(n, 0)); };
    report->Activate();
}

void printShoppingList(MenuKind kind, TInforme* dialog) {
    const bool weekly = kind == MenuKind::Weekly;
    // Without the print action's dialog the fonts are the saved ones; its layout is left as it is.
    const ReportFonts fonts =
        dialog ? fontsOf(*dialog)
               : (weekly ? savedFonts(QStringLiteral("MS"), 1) : savedFonts(QStringLiteral("ME"), 0));
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* ts = ws.find("TS");
    if (!ts) return;
    // KeepCurrent holds the current area selection while TS is selected, put in order 2 and walked
    // from its top through oArea.
    KeepCurrent current(ws);
    try {
        ws.select("TS");
        ts->setOrder(2u);
        ts->goTop();
        MenuReport spec;
        spec.title = {fixed(QStringLiteral(" ")), fixed(menuLine(ws, kind)),
                      fixed(QStringLiteral("Lista de la compra")), fixed(QStringLiteral(" "))};
        spec.titleFonts = {1, 1, 2, 1};
        spec.fonts = fonts;
        spec.preview = true;
        spec.pdfName = QString::fromUtf8("Lista de la compra del menú.pdf");
        spec.columns << tsColumn("Codigo", 8, "ESINGRED") << tsColumn("Ingrediente", 30, "ESINDENOMI")
                     << tsColumn("Unidad", weekly ? 10 : 18, "ESUNIDAD")
                     << tsColumn("Cantidad", 10, "ESCANTIDAD", kListQuantityPicture)
                     << tsColumn("Precio", 14, "ESPRECIO", kListPricePicture,
                                 true);  // room for the list's total
        // Weekly lists add a supplier column, and give the unit column 10 instead of 18 to make
        // room.
        if (weekly) spec.columns << tsColumn("Proveedor", 20, "ESPROVEED");
        std::unique_ptr<TReport> report = buildReport(spec);
        if (!report) return;
        report->oArea = ts;
        report->Activate();
    } catch (const std::exception& e) {
        tell(e);
    }
}

void printMenus(MenuKind kind, QTableView* grid, QWidget* wnd) {
    Q_UNUSED(wnd);  // the report dialog centres on the main window
    const MenuTables& t = tablesOf(kind);
    const bool weekly = kind == MenuKind::Weekly;
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* area = ws.find(t.menuAlias);
    if (!area) return;
    {
        // KeepPlace holds the menu area's place, so the list report's walk from the top leaves the
        // grid on the record it had.
        KeepPlace keep(*area);
        EditGuard guard;
        QVector<reports::ListColumn> columns = {
            {QString::fromLatin1(t.code), QString::fromUtf8("Código"), 8},
            {QString::fromLatin1(t.description), QString::fromUtf8("Descripción"), 60},
            {QString::fromLatin1(t.date), QString::fromUtf8("Fecha Preparación"), 15, true,
             QStringLiteral("NO"), !weekly}};
        if (weekly) columns.append({QString::fromLatin1(t.diners), QStringLiteral("Comensales"), 10});
        std::unique_ptr<TInforme> dialog = reports::newInforme(QString::fromLatin1(t.menuAlias), columns, ws);
        TInforme& inf = *dialog;
        inf.Dialog();
        inf.AddRadio({weekly ? QString::fromUtf8("1.- Relación de menús semanales")
                             : QString::fromUtf8("1.- Relación de menús de eventos"),
                      QString::fromUtf8("2.- Relación de recetas del menú seleccionado"),
                      QString::fromUtf8("3.- Lista de la compra del menú seleccionado")},
                     {300, 301, 302}, false);
        inf.Folders();
        // Only an accepted dialog prints. Choice 2 prints the current menu's recipes, and choice 3
        // fills TS for the current menu and then prints it with the dialog's fonts. Any other
        // choice prints the whole menu table from its top with a closing "Total menús" count line.
        // Errors from any branch are shown and do not skip End.
        if (inf.Activate()) {
            try {
                switch (inf.nRadio) {
                    case 2:
                        printMenuRecipes(kind, inf);
                        break;
                    case 3: {
                        {
                            // The wait cursor lasts only while the list is being built, not while
                            // it is previewed.
                            WaitCursor wait;
                            buildList(ws, kind, area->getString(t.code));
                        }
                        printShoppingList(kind, &inf);
                        break;
                    }
                    default: {
                        ws.select(t.menuAlias);
                        area->goTop();
                        inf.Report();
                        if (inf.oReport) {
                            inf.oReport->oArea = area;
                            ActivateArgs args;
                            args.bEnd = [](TReport& r) {
                                reports::printCountLine(r, QString::fromUtf8("Total menús: "));
                            };
                            inf.oReport->Activate(args);
                        }
                    }
                }
            } catch (const std::exception& e) {
                tell(e);
            }
            inf.End(true);  // a cancelled dialog keeps the layout it found
        }
        // The menu area is selected again before the grid refresh, and a failure to select it is
        // silently ignored.
        try {
            ws.select(t.menuAlias);
        } catch (const dbf::Error&) {
        }
    }
    catalogue::refreshAfter(grid, nullptr);
}

// --- the firm's edition ---------------------------------------------------------------------------

void printEditionReport(int report) {
    // Numbers outside 1 to 3 do nothing. The number then indexes kinds, names and pdfs at
    // report-1.
    if (report < 1 || report > 3) return;
    const MenuTables& t = tablesOf(MenuKind::Weekly);
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* menus = ws.find(t.menuAlias);
    dbf::WorkArea* ts = ws.find("TS");
    dbf::WorkArea* re = ws.find("RE");
    dbf::WorkArea* rows = ws.find(t.rowAlias);
    if (!menus || !ts || !re || !rows) return;
    KeepCurrent current(ws);
    // The current weekly menu's code is read before buildList runs, and dinersOf uses it for every
    // page.
    const std::string code = menus->getString(t.code);
    const ListKind kinds[] = {ListKind::Suppliers, ListKind::ByTime, ListKind::ByTimeFull};
    try {
        {
            WaitCursor wait;
            buildList(ws, MenuKind::Weekly, code, kinds[report - 1]);
        }
        ws.select("TS");

        // The lines of the page's title that follow the page's first line.
        struct PageTitle {
            QString supplier, recipe, time;
        };
        auto page = std::make_shared<PageTitle>();
        // Seeks the weekly rows in order 1 by the menu code and recipe code, each padded to
        // kCodeWidth and upper-cased together. A missing row gives 0 diners, printed ten wide with
        // no decimals.
        auto dinersOf = [rows, code](const std::string& recipe) {
            KeepPlace keep(*rows);
            rows->setOrder(1u);
            std::string key = rtrim(code);
            key.resize(kCodeWidth, ' ');
            std::string r = rtrim(recipe);
            r.resize(kCodeWidth, ' ');
            const double n = rows->seek(dbf::upper1252(key + r)) ? rows->getNumber("RSCOMENSAL") : 0;
            return picture::str(n, 10, 0);
        };
        // At each page start the shared PageTitle is filled from TS's current record: the
        // supplier, the recipe code with its title from RE, and a day, date, time and diners line.
        // Report 2 also appends the diners to the recipe line. The title callbacks read these
        // texts when the title is drawn.
        auto startPage = [ts, re, page, dinersOf, report](TReport&) {
            page->supplier = QStringLiteral("Proveedor: ") + trimmed(*ts, "ESPROVEED");
            const std::string recipe = ts->getString("ESRECETA");
            QString title;
            {
                KeepPlace keep(*re);
                re->setOrder(2u);
                std::string key = rtrim(recipe);
                key.resize(kCodeWidth, ' ');
                if (!rtrim(recipe).empty() && re->seek(dbf::upper1252(key))) title = trimmed(*re, "RETITULO");
            }
            const QString diners = dinersOf(recipe);
            page->recipe = QStringLiteral("Taller/Receta: ") + codec::fromAnsi(rtrim(recipe)) +
                           QStringLiteral(" ") + title;
            const int day = static_cast<int>(std::lround(ts->getNumber("ESDIA")));
            page->time = QString::fromUtf8("Día: ") + dayReport(day) + QStringLiteral(" ") +
                         dateText(ts->getDate("ESFECHA")) + QStringLiteral("     ") +
                         QStringLiteral("Hora: ") + codec::fromAnsi(ts->getString("ESHORA")) +
                         QStringLiteral("     ") + QStringLiteral("Comensales: ") + diners;
            if (report == 2) page->recipe += QStringLiteral("  Comensales: ") + diners;
        };

        const char* names[] = {"Totalizado de ingredientes por proveedor",
                               "Totalizado de ingredientes por proveedor y día/hora",
                               "Totalizado de ingredientes por día/hora"};
        const char* pdfs[] = {"Totalizado de ingredientes por proveedor.pdf",
                              "Totalizado de ingredientes por proveedor y dia-hora.pdf",
                              "Totalizado de ingredientes por dia-hora.pdf"};
        MenuReport spec;
        spec.title = {fixed(QStringLiteral(" ")), fixed(menuLine(ws, MenuKind::Weekly)),
                      fixed(QString::fromUtf8(names[report - 1])), fixed(QStringLiteral(" "))};
        spec.titleFonts = {1, 1, 2, 1};
        // Extra title lines after the four fixed ones: report 1 adds the supplier; report 2 the
        // supplier, recipe and time; report 3 the recipe and time.
        switch (report) {
            case 1:
                spec.title << [page] { return page->supplier; };
                break;
            case 2:
                spec.title << [page] { return page->supplier; } << [page] { return page->recipe; }
                           << [page] { return page->time; };
                break;
            default:
                spec.title << [page] { return page->recipe; } << [page] { return page->time; };
        }
        for (int line = 5; line <= spec.title.size(); ++line) {
            spec.titleFonts << 3;
            spec.leftLines << line;
        }
        spec.fonts = savedFonts(QStringLiteral("MS"), 1);
        spec.preview = true;
        spec.pdfName = QString::fromUtf8(pdfs[report - 1]);

        const QString stock = QStringLiteral("@E 9,999.99");
        // Each change of group key ejects to a new page with a blank group footer, so each page's
        // title matches its records.
        GroupArgs group;
        group.lEject = true;
        group.bFooter = [] { return QStringLiteral(" "); };
        switch (report) {
            case 1:
                spec.columns << tsColumn("Codigo", 8, "ESINGRED") << tsColumn("Ingrediente", 30, "ESINDENOMI")
                             << tsColumn("Cantidad", 10, "ESCANTIDAD", kListQuantityPicture)
                             << tsColumn("Unidad", 18, "ESUNIDAD") << tsColumn("Stock", 8, "ESSTOCK", stock)
                             << tsColumn("Ubicación", 22, "ESUBICACI")
                             << tsColumn("Cod. Proveedor", 50, "ESCODPROV");
                // Report 1 groups by the upper-cased supplier only.
                group.bGroup = [ts]() -> QVariant {
                    return codec::fromAnsi(dbf::upper1252(ts->getString("ESPROVEED")));
                };
                break;
            case 2:
                spec.columns << tsColumn("Codigo", 8, "ESINGRED") << tsColumn("Ingrediente", 30, "ESINDENOMI")
                             << tsColumn("Cantidad", 10, "ESCANTIDAD", kListQuantityPicture)
                             << tsColumn("Unidad", 13, "ESUNIDAD") << blankColumn("Comentarios", 80);
                // Report 2 groups by supplier, date (dtos), time and upper-cased recipe, so each
                // page holds one supplier at one sitting for one recipe.
                group.bGroup = [ts]() -> QVariant {
                    return codec::fromAnsi(dbf::upper1252(ts->getString("ESPROVEED")) +
                                           ts->getDate("ESFECHA").dtos() + ts->getString("ESHORA") +
                                           dbf::upper1252(ts->getString("ESRECETA")));
                };
                break;
            default:
                spec.columns << tsColumn("Receta", 8, "ESRECETA") << tsColumn("Codigo", 8, "ESINGRED")
                             << tsColumn("Ingrediente", 30, "ESINDENOMI")
                             << tsColumn("Cantidad", 10, "ESCANTIDAD", kListQuantityPicture)
                             << tsColumn("Unidad", 13, "ESUNIDAD") << tsColumn("Proveedor", 20, "ESPROVEED")
                             << tsColumn("Ubicación", 15, "ESUBICACI") << tsColumn("Acción", 10, "ESACCION")
                             << tsColumn("Stock", 8, "ESSTOCK", stock);
                // Report 3 groups by date and time only.
                group.bGroup = [ts]() -> QVariant {
                    return codec::fromAnsi(ts->getDate("ESFECHA").dtos() + ts->getString("ESHORA"));
                };
        }
        spec.groups << group;
        std::unique_ptr<TReport> r = buildReport(spec);
        if (!r) return;
        r->oArea = ts;
        r->bStartPage = startPage;
        startPage(*r);  // the title is measured with the first page's lines
        r->Activate();
    } catch (const std::exception& e) {
        tell(e);
    }
}

}  // namespace menus
