/*
 * Prints the ingredient table through the report dialog, with a row filter per kind. Kinds 2 to 5
 * compare one ingredient field with a name picked from a combo filled from its catalogue; kind 6
 * limits the last purchase date to a period. ALIMPRIME reads the combo entries first and then
 * builds the dialog. On acceptance it sets the kind's order and runs the report with printsRow as
 * the filter.
 */
#include "ingredients/print.h"

#include <QComboBox>
#include <QTableView>
#include <exception>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/ingredients.h"
#include "reports/informe.h"
#include "reports/kindchoices.h"
#include "reports/listprint.h"
#include "reports/report.h"
#include "shell/codec.h"
#include "shell/fsdi.h"
#include "shell/msg.h"

namespace ingredients {

namespace {

using catalogue::rtrim;

// The list of kinds 2 to 5: its combo, the catalogue it lists and the ingredient field it compares.
struct KindList {
    int kind;
    int combo;
    const char* alias;
    const char* nameField;
    const char* field;
};
// Must stay in kind order 2 to 5: ALIMPRIME fills combos[i] from kLists[i] and later reads
// combos[kind - 2].
constexpr KindList kLists[] = {
    {2, 310, "GR", "GRTIPO", "ALTIPO"},
    {3, 311, "PR", "PRNOMBRE", "ALPROVEED"},
    {4, 318, "UB", "UBUBICACI", "ALUBICACI"},
    {5, 319, "AC", "ACACCION", "ALACCION"},
};
constexpr int kPeriod = 6;

// A linear search that returns nullptr for kind 1, kind 6 and any unknown kind.
const KindList* listOf(int kind) {
    for (const KindList& l : kLists)
        if (l.kind == kind) return &l;
    return nullptr;
}

dbf::Date toDate(const QDate& d) {
    return d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{};
}

}  // namespace

bool printsRow(dbf::WorkArea& al, int kind, const QString& entry, const QDate& from, const QDate& to) {
    // Trailing spaces are dropped on both sides, and the entry is first converted to the stored
    // encoding. For example, a stored "Cámara    " matches the combo text "Cámara".
    if (const KindList* l = listOf(kind)) return rtrim(al.getString(l->field)) == rtrim(codec::toAnsi(entry));
    if (kind == kPeriod) {
        const dbf::Date bought = al.getDate("ALULTCOM");
        // Both bounds are inclusive, and an invalid bound is skipped; with neither set, every
        // ingredient passes.
        return (!from.isValid() || toDate(from) <= bought) && (!to.isValid() || bought <= toDate(to));
    }
    return true;
}

QStringList kindEntries(dbf::Workspace& ws, int kind) {
    const KindList* l = listOf(kind);
    return l ? reports::entryList(ws, l->alias, l->nameField) : QStringList{QString()};
}

}  // namespace ingredients

void ALIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    Q_UNUSED(oDlg);  // the report dialog centres on the main window
    using namespace ingredients;
    const catalogue::ReportDef& def = ingredientsScreen().report;
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* al = ws.find("AL");
    // Without an open ingredient table the action does nothing.
    if (!al) return;
    {
        // Restores the table's order and place when the block ends, on the early return too, and
        // before the grid is refreshed below.
        catalogue::KeepPlace keep(*al);
        QStringList lists[4];
        try {
            // The lists are read before the dialog exists, so a read failure stops the action here
            // with a message.
            for (int i = 0; i < 4; ++i) lists[i] = kindEntries(ws, kLists[i].kind);
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
            return;
        }
        EditGuard guard;
        QVector<reports::ListColumn> columns;
        for (const catalogue::ReportColumn& c : def.columns)
            columns.append({c.field, c.title, c.width, c.show, c.picture, c.total});
        QVector<reports::ListKind> kinds;
        for (const catalogue::ReportKind& k : def.kinds) kinds.append({k.control, k.text, k.order, {}});
        std::unique_ptr<TInforme> dialog = reports::kindDialog(QStringLiteral("AL"), columns, kinds, ws);
        TInforme& inf = *dialog;

        // What kinds 2 to 6 print, beside their radio buttons.
        reports::KindChoices choices(inf);
        QComboBox* combos[4];
        for (int i = 0; i < 4; ++i) combos[i] = choices.addList(kLists[i].kind, kLists[i].combo, lists[i]);
        const reports::Period period = choices.addPeriod(
            kPeriod, {313, 315, 316, 317, QStringLiteral("desde"), QStringLiteral("hasta ")}, {},
            QDate::currentDate());
        inf.Folders();

        if (inf.Activate()) {
            const int kind = inf.nRadio;
            // Only kinds 2 to 5 have a combo; other kinds get an empty entry, which printsRow
            // never compares.
            const QString entry = kind >= 2 && kind <= 5 ? combos[kind - 2]->currentText() : QString();
            const QDate since = period.fromDate(), until = period.toDate();
            try {
                dbf::WorkArea& area = ws.select("AL");
                // value() yields a default kind when the index is out of range, and an order of 0
                // keeps the order the table had when the action began.
                const unsigned order = def.kinds.value(kind - 1).order;
                area.setOrder(order ? order : keep.order());
                area.goTop();
                inf.Report();
                if (inf.oReport) {
                    inf.oReport->oArea = &area;
                    ActivateArgs args;
                    // Kind 1 gets no filter and prints every row.
                    if (kind > 1)
                        args.bFor = [&area, kind, entry, since, until] {
                            return printsRow(area, kind, entry, since, until);
                        };
                    args.bEnd = [text = def.totalText](TReport& r) { reports::printCountLine(r, text); };
                    inf.oReport->Activate(args);
                }
            } catch (const std::exception& e) {
                MSGSTOP(QString::fromUtf8("No se ha podido completar el informe.\r\n") +
                        QString::fromStdString(dbf::errorText(e)));
            }
            inf.End(true);  // a cancelled dialog keeps the layout it found
        }
    }
    catalogue::refreshAfter(oGrid, nullptr);
}
