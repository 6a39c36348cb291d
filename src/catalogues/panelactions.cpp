// The side-panel actions of the common table screen that show or send its entries: print, list of
// uses, spreadsheet, column dialog, web and e-mail.
#include <QTableView>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/screenhelpers.h"
#include "catalogues/tables.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/commands.h"
#include "shell/gridarray.h"
#include "shell/gridcolumns.h"
#include "shell/gridlook.h"
#include "shell/helpers.h"
#include "shell/placement.h"
#include "shell/weblinks.h"
#include "shell/xlsexport.h"

namespace catalogue {

using namespace detail;

namespace {

// Points at the request on printEntries' stack only while the print command runs; null at any
// other time.
const PrintRequest* printing = nullptr;

}  // namespace

// Lets the print command read what to print; outside a printEntries run it returns nullptr.
const PrintRequest* pendingPrint() {
    return printing;
}

// --- print ----------------------------------------------------------------------------------------

void printEntries(const ScreenDef& def, QTableView* grid, QWidget* wnd) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return;
    dbf::WorkArea& area = *ap;
    {
        KeepPlace keep(area);
        EditGuard guard;
        // The area's current order goes into the request so that the report lists entries in the
        // order the grid shows.
        const PrintRequest request{QString::fromStdString(def.alias), &def.report, grid, parentOr(wnd),
                                   area.order()};
        printing = &request;
        if (commands::has(kPrintCommand)) commands::run(kPrintCommand);
        // Cleared right after the run so the pointer does not outlive the request it points at.
        printing = nullptr;
    }
    // Runs after the block, once KeepPlace has put the area back.
    refreshAfter(grid, nullptr);
}

// --- list of uses ---------------------------------------------------------------------------------

void listUses(const ScreenDef& def, QTableView* grid, QWidget* wnd) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap || ap->eof()) return;  // no entry, no uses
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    const UsesDef& uses = def.uses;
    // When the screen defines no columns of its own, the recipe columns are used.
    const QVector<GridColumn> columns = uses.columns.isEmpty() ? recipeUseColumns() : uses.columns;
    Row entry;
    QVector<QVariantList> rows;
    // A column without a field, or whose field the target lacks, keeps width 0.
    QVector<int> fieldWidths(columns.size(), 0);  // of the codes, which show whole
    try {
        entry = readRow(area);
        dbf::WorkArea* target = workspace().find(uses.alias);
        // A missing table is raised as a dbf::Error, so the catch below reports it and no dialog
        // opens.
        if (!target) throw dbf::Error(dbf::ErrorCode::Usage, "no table is open under " + uses.alias);
        KeepPlace keep(*target);
        target->setOrder(uses.order);
        for (int i = 0; i < columns.size(); ++i) {
            const int pos = columns[i].column.field.isEmpty()
                                ? -1
                                : target->fieldPos(columns[i].column.field.toStdString());
            if (pos >= 0) fieldWidths[i] = target->structure()[pos].width;
        }
        auto take = [&] {
            if (uses.filter && !uses.filter(*target, entry)) return;
            QVariantList row;
            for (const GridColumn& c : columns) {
                if (c.column.value)
                    row << c.column.value(*target);
                else
                    row << fieldValue(target->get(c.column.field.toStdString()));
            }
            rows << row;
        };
        // With a prefix, only rows from the seek onward are taken while inRange holds; a failed
        // seek gives no rows. Without inRange the walk runs to the end of the table.
        if (uses.prefix) {
            if (target->seek(uses.prefix(entry)))
                for (; !target->eof() && (!uses.inRange || uses.inRange(*target, entry)); target->skip())
                    take();
        } else {
            for (target->goTop(); !target->eof(); target->skip()) take();
        }
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    QVector<ArrayColumn> arrayColumns;
    for (int i = 0; i < columns.size(); ++i) {
        const TableColumn& c = columns[i].column;
        ArrayColumn a;
        a.header = c.header;
        a.field = i;
        a.picture = c.picture;
        a.alignment = c.alignment;
        a.code = c.code;
        // The column's own length wins when positive; otherwise the field width is used, e.g. 0
        // over a 30-wide field gives 30.
        a.dataLength = c.dataLength > 0 ? c.dataLength : fieldWidths[i];
        if (c.image) {
            auto image = c.image;
            // The value-based image callback is wrapped so that it reads the row's i-th value.
            a.image = [image, i](const QVariantList& row) { return image(row.value(i)); };
        }
        arrayColumns << a;
    }
    // The title is the uses title followed by the entry's name, e.g. "Recetas de: " plus the name.
    UsesDialog dlg(uses.title + entry.text(def.nameField), parentOr(wnd));
    ArrayModel model(arrayColumns);
    model.setRows(rows);
    dlg.grid()->setModel(&model);
    setGridWidths(dlg.grid(), columns);
    dlg.fitToGrid();
    DLGCENTER(&dlg);
    dlg.exec();
    // The model is declared after the dialog and is destroyed first, so the grid is detached from
    // it here.
    dlg.grid()->setModel(nullptr);
    try {
        // The screen's own table is selected again; a failure here is ignored.
        workspace().select(def.alias);
    } catch (const dbf::Error&) {
    }
    refreshAfter(grid, nullptr);
}

// --- other panel actions --------------------------------------------------------------------------

void exportSheet(const ScreenDef& def, QTableView* grid) {
    if (grid) UT_EXPORTXLS(grid, def.sheetName);
}

void configureGrid(const ScreenDef& def, QTableView* grid) {
    if (!grid) return;
    EditGuard guard;
    // The saved layout is keyed by the prefix plus "State", e.g. "Ip" gives "IpState".
    UT_BRWCOLCONFIG(grid, def.prefix + QStringLiteral("State"));
}

namespace {

QString currentText(const ScreenDef& def, const std::string& field) {
    dbf::WorkArea* ap = selectArea(def);
    // Returns an empty text when the table is not open or is at end of file; otherwise the field
    // has its trailing blanks removed and is converted from ANSI.
    if (!ap || ap->eof()) return {};
    return codec::fromAnsi(rtrim(ap->getString(field)));
}

}  // namespace

void openWeb(const ScreenDef& def, const std::string& field) {
    GOWEB(currentText(def, field));
}

void openMail(const ScreenDef& def, const std::string& field) {
    GOMAIL(currentText(def, field));
}

}  // namespace catalogue
