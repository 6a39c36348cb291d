#include "ingredients/print.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <exception>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/ingredienteditor.h"
#include "ingredients/ingredients.h"
#include "reports/informe.h"
#include "reports/report.h"
#include "shell/codec.h"
#include "shell/dates.h"
#include "shell/fsdi.h"
#include "shell/msg.h"
#include "ui/datepicker.h"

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
constexpr KindList kLists[] = {
    {2, 310, "GR", "GRTIPO", "ALTIPO"},
    {3, 311, "PR", "PRNOMBRE", "ALPROVEED"},
    {4, 318, "UB", "UBUBICACI", "ALUBICACI"},
    {5, 319, "AC", "ACACCION", "ALACCION"},
};
constexpr int kPeriod = 6;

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
    if (const KindList* l = listOf(kind)) return rtrim(al.getString(l->field)) == rtrim(codec::toAnsi(entry));
    if (kind == kPeriod) {
        const dbf::Date bought = al.getDate("ALULTCOM");
        return (!from.isValid() || toDate(from) <= bought) && (!to.isValid() || bought <= toDate(to));
    }
    return true;
}

QStringList kindEntries(dbf::Workspace& ws, int kind) {
    QStringList names;
    const KindList* l = listOf(kind);
    if (dbf::WorkArea* a = l ? ws.find(l->alias) : nullptr) {
        catalogue::KeepPlace keep(*a);
        a->setOrder(1u);
        for (a->goTop(); !a->eof(); a->skip()) names << codec::fromAnsi(rtrim(a->getString(l->nameField)));
    }
    if (names.isEmpty()) names << QString();
    return names;
}

}  // namespace ingredients

void ALIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    Q_UNUSED(oDlg);  // the report dialog centres on the main window
    using namespace ingredients;
    const catalogue::ReportDef& def = ingredientsScreen().report;
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* al = ws.find("AL");
    if (!al) return;
    {
        catalogue::KeepPlace keep(*al);
        QStringList lists[4];
        try {
            for (int i = 0; i < 4; ++i) lists[i] = kindEntries(ws, kLists[i].kind);
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
            return;
        }
        EditGuard guard;
        QStringList fields, titles, pictures;
        QList<int> widths;
        QList<bool> shows, totals;
        for (const catalogue::ReportColumn& c : def.columns) {
            fields << c.field;
            titles << c.title;
            widths << c.width;
            shows << c.show;
            pictures << c.picture;
            totals << c.total;
        }
        TInforme inf(fields, titles, widths, shows, pictures, totals, QStringLiteral("AL"));
        inf.oWorkspace = &ws;
        inf.Dialog();
        QStringList captions;
        QList<int> controls;
        for (const catalogue::ReportKind& k : def.kinds) {
            captions << k.text;
            controls << k.control;
        }
        inf.AddRadio(captions, controls);

        // What kinds 2 to 6 print, beside their radio buttons.
        QGridLayout* grid = inf.kindLayout();
        QWidget* page = inf.oFld->widget(0);
        QComboBox* combos[4];
        for (int i = 0; i < 4; ++i) {
            combos[i] = new QComboBox(page);
            combos[i]->setObjectName(QString::number(kLists[i].combo));
            combos[i]->addItems(lists[i]);
            combos[i]->setCurrentIndex(0);
            grid->addWidget(combos[i], kLists[i].kind - 1, 1);
        }
        auto dateField = [page](int control, const QDate& date) {
            auto* edit = new QLineEdit(page);
            edit->setObjectName(QString::number(control));
            edit->setInputMask(QStringLiteral("99-99-9999"));
            if (date.isValid()) edit->setText(dates::toText(date));
            return edit;
        };
        auto dateButton = [page](int control, QLineEdit* edit) {
            auto* b = new QPushButton(QStringLiteral("..."), page);
            b->setObjectName(QString::number(control));
            b->setToolTip(QStringLiteral("seleccionar fecha"));
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
            QObject::connect(b, &QPushButton::clicked, page, [edit] { SELECFECHA(fieldDate(edit), edit); });
            return b;
        };
        QLineEdit* from = dateField(313, {});
        QLineEdit* to = dateField(315, QDate::currentDate());
        auto* period = new QHBoxLayout;
        period->addWidget(new QLabel(QStringLiteral("desde"), page));
        period->addWidget(from);
        QPushButton* fromButton = dateButton(316, from);
        period->addWidget(fromButton);
        period->addWidget(new QLabel(QStringLiteral("hasta "), page));
        period->addWidget(to);
        QPushButton* toButton = dateButton(317, to);
        period->addWidget(toButton);
        grid->addLayout(period, kPeriod - 1, 1);
        const std::vector<QWidget*> pickers(combos, combos + 4);
        const std::vector<QWidget*> periods = {from, to, fromButton, toButton};
        auto enable = [&inf, pickers, periods] {
            for (int i = 0; i < 4; ++i) pickers[i]->setEnabled(inf.nRadio == kLists[i].kind);
            for (QWidget* w : periods) w->setEnabled(inf.nRadio == kPeriod);
        };
        QObject::connect(inf.oRadio, &QButtonGroup::idToggled, page, [enable](int, bool on) {
            if (on) enable();
        });
        enable();
        inf.Folders();

        if (inf.Activate()) {
            const int kind = inf.nRadio;
            const QString entry = kind >= 2 && kind <= 5 ? combos[kind - 2]->currentText() : QString();
            const QDate since = fieldDate(from), until = fieldDate(to);
            try {
                dbf::WorkArea& area = ws.select("AL");
                const unsigned order = def.kinds.value(kind - 1).order;
                area.setOrder(order ? order : keep.order());
                area.goTop();
                inf.Report();
                if (inf.oReport) {
                    inf.oReport->oArea = &area;
                    ActivateArgs args;
                    if (kind > 1)
                        args.bFor = [&area, kind, entry, since, until] {
                            return printsRow(area, kind, entry, since, until);
                        };
                    args.bEnd = [text = def.totalText](TReport& r) { reports::printCountLine(r, text); };
                    inf.oReport->Activate(args);
                }
            } catch (const std::exception& e) {
                MSGSTOP(QString::fromUtf8("No se ha podido completar el informe.\r\n") +
                        QString::fromUtf8(e.what()));
            }
        }
        inf.End(true);
    }
    catalogue::refreshAfter(oGrid, nullptr);
}
