#include "reports/listprint.h"

#include <QButtonGroup>
#include <exception>

#include "datastore/store.h"
#include "reports/informe.h"
#include "shell/msg.h"

namespace reports {

void printList(const ListPrint& p) {
    QStringList fields, titles, pictures;
    QList<int> widths;
    QList<bool> shows, totals;
    for (const ListColumn& c : p.columns) {
        fields.append(c.field);
        titles.append(c.title);
        widths.append(c.width);
        shows.append(c.show);
        pictures.append(c.picture);
        totals.append(c.total);
    }
    dbf::Workspace& ws = p.workspace ? *p.workspace : datastore::workspace();
    TInforme inf(fields, titles, widths, shows, pictures, totals, p.alias);
    inf.oWorkspace = &ws;
    inf.Dialog();
    QStringList captions;
    QList<int> controls;
    for (const ListKind& k : p.kinds) {
        captions.append(k.text);
        controls.append(k.control);
    }
    inf.AddRadio(captions, controls);
    inf.Folders();
    if (!inf.Activate()) return;

    try {
        dbf::WorkArea& area = ws.select(p.alias.toStdString());
        const ListKind kind = p.kinds.value(inf.nRadio - 1);
        const unsigned order = kind.order ? kind.order : p.order;
        if (order <= area.orderCount()) area.setOrder(order);
        area.goTop();
        inf.Report();
        if (inf.oReport) {
            inf.oReport->oArea = &area;
            ActivateArgs args;
            if (kind.condition) args.bFor = [cond = kind.condition, a = &area] { return cond(*a); };
            args.bEnd = [text = p.totalText](TReport& r) { printCountLine(r, text); };
            inf.oReport->Activate(args);
        }
    } catch (const std::exception& e) {
        MSGSTOP(QString::fromUtf8("No se ha podido completar el informe.\r\n") + QString::fromUtf8(e.what()));
    }
    inf.End(true);
}

}  // namespace reports
