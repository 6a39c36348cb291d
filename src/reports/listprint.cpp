/*
 * Turns a screen's column and kind descriptions into a TInforme and runs its print action.
 * newInforme splits the columns into the parallel lists that TInforme's constructor takes.
 * kindDialog adds the dialog and the kinds' radio group. printList then calls Folders and Activate
 * and, on confirmation, positions the table, builds and runs the report, and ends the dialog.
 */
#include "reports/listprint.h"

#include <exception>

#include "datastore/store.h"
#include "dbf/error.h"
#include "reports/informe.h"
#include "shell/msg.h"

namespace reports {

std::unique_ptr<TInforme> newInforme(const QString& alias, const QVector<ListColumn>& columns,
                                     dbf::Workspace& ws) {
    QStringList fields, titles, pictures;
    QList<int> widths;
    QList<bool> shows, totals;
    // Index i of every list describes column i, so all six lists stay the same length.
    for (const ListColumn& c : columns) {
        fields.append(c.field);
        titles.append(c.title);
        widths.append(c.width);
        shows.append(c.show);
        pictures.append(c.picture);
        totals.append(c.total);
    }
    auto inf = std::make_unique<TInforme>(fields, titles, widths, shows, pictures, totals, alias);
    inf->oWorkspace = &ws;
    return inf;
}

std::unique_ptr<TInforme> kindDialog(const QString& alias, const QVector<ListColumn>& columns,
                                     const QVector<ListKind>& kinds, dbf::Workspace& ws) {
    std::unique_ptr<TInforme> inf = newInforme(alias, columns, ws);
    inf->Dialog();
    QStringList captions;
    QList<int> controls;
    for (const ListKind& k : kinds) {
        captions.append(k.text);
        controls.append(k.control);
    }
    inf->AddRadio(captions, controls);
    return inf;
}

void printList(const ListPrint& p) {
    dbf::Workspace& ws = p.workspace ? *p.workspace : datastore::workspace();
    std::unique_ptr<TInforme> dialog = kindDialog(p.alias, p.columns, p.kinds, ws);
    TInforme& inf = *dialog;
    inf.Folders();
    // Closing without confirming returns before End, so the layout is not saved.
    if (!inf.Activate()) return;

    try {
        dbf::WorkArea& area = ws.select(p.alias.toStdString());
        // With three kinds and nRadio 2 this is kinds[1]. An out-of-range nRadio gives a default
        // ListKind: order 0, no condition.
        const ListKind kind = p.kinds.value(inf.nRadio - 1);
        const unsigned order = kind.order ? kind.order : p.order;
        // An order above orderCount is not applied, and the area keeps its current order.
        if (order <= area.orderCount()) area.setOrder(order);
        area.goTop();
        inf.Report();
        if (inf.oReport) {
            inf.oReport->oArea = &area;
            ActivateArgs args;
            // The condition is only set when the kind has one; otherwise bFor stays empty and
            // every row is printed.
            if (kind.condition) args.bFor = [cond = kind.condition, a = &area] { return cond(*a); };
            args.bEnd = [text = p.totalText](TReport& r) { printCountLine(r, text); };
            inf.oReport->Activate(args);
        }
    } catch (const std::exception& e) {
        MSGSTOP(QString::fromUtf8("No se ha podido completar el informe.\r\n") +
                QString::fromStdString(dbf::errorText(e)));
    }
    inf.End(true);
}

}  // namespace reports
