/*
 * Builds the per-kind choices on the report dialog's first page and the entry lists they offer.
 * Each add method creates its widgets as children of page 1, puts them in column 1 of the kind
 * grid on the row of their kind's radio button, and records each widget with its kind in a shared
 * list. The constructor connects the radio group so that whenever a button turns on, every
 * recorded widget is enabled only if its kind equals TInforme::nRadio; refresh does the same at
 * once after each addition. TInforme::Dialog and AddRadio must have run first, because the code
 * reads oFld, oRadio and kindLayout.
 */
#include "reports/kindchoices.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "dbf/error.h"
#include "dbf/workarea.h"
#include "reports/informe.h"
#include "shell/codec.h"
#include "shell/dates.h"
#include "ui/datepicker.h"

namespace reports {

// Parsing is left to dates::fromText; only a missing field is answered here, with a null date.
QDate periodDate(const QLineEdit* field) {
    return field ? dates::fromText(field->text()) : QDate();
}

QDate Period::fromDate() const {
    return periodDate(from);
}

QDate Period::toDate() const {
    return periodDate(to);
}

KindChoices::KindChoices(TInforme& inf)
    : inf_(inf), widgets_(std::make_shared<std::vector<std::pair<int, QWidget*>>>()) {
    // Without a radio group, widgets are still recorded and refresh still enables them by nRadio,
    // but a later change of kind does not update them.
    if (!inf_.oRadio) return;
    // The list lives as long as the connection; the widgets belong to the dialog's page.
    QObject::connect(inf_.oRadio, &QButtonGroup::idToggled, inf_.oFld->widget(0),
                     [widgets = widgets_, &inf = inf_](int, bool on) {
                         // idToggled also fires for the button being turned off. Only the "on"
                         // signal acts, so the loop runs once per change.
                         if (!on) return;
                         for (auto& [kind, w] : *widgets) w->setEnabled(inf.nRadio == kind);
                     });
}

void KindChoices::refresh() {
    for (auto& [kind, w] : *widgets_) w->setEnabled(inf_.nRadio == kind);
}

QComboBox* KindChoices::addList(int kind, int control, const QStringList& entries) {
    QWidget* page = inf_.oFld->widget(0);
    auto* box = new QComboBox(page);
    box->setObjectName(QString::number(control));
    box->addItems(entries);
    box->setCurrentIndex(0);
    // Kind 1 lands on row 0, beside the first radio button.
    inf_.kindLayout()->addWidget(box, kind - 1, 1);
    widgets_->emplace_back(kind, box);
    refresh();
    return box;
}

Period KindChoices::addPeriod(int kind, const PeriodControls& c, const QDate& from, const QDate& to) {
    QWidget* page = inf_.oFld->widget(0);
    auto field = [page](int control, const QDate& date) {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QString::number(control));
        // Each position of the mask takes a digit. A null date leaves the field holding only the
        // mask's separators.
        edit->setInputMask(QStringLiteral("99-99-9999"));
        if (date.isValid()) edit->setText(dates::toText(date));
        return edit;
    };
    auto button = [page](int control, QLineEdit* edit) {
        auto* b = new QPushButton(QStringLiteral("..."), page);
        b->setObjectName(QString::number(control));
        b->setToolTip(QStringLiteral("seleccionar fecha"));
        // With autoDefault off and no focus, Enter in the dialog still goes to its default button
        // instead of opening the picker.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        // The picker starts from the date currently typed, which is null when blank, and writes
        // the chosen date into this edit.
        QObject::connect(b, &QPushButton::clicked, page, [edit] { SELECFECHA(periodDate(edit), edit); });
        return b;
    };
    Period p;
    p.from = field(c.from, from);
    p.to = field(c.to, to);
    QPushButton* fromButton = button(c.fromButton, p.from);
    QPushButton* toButton = button(c.toButton, p.to);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(c.fromLabel, page));
    row->addWidget(p.from);
    row->addWidget(fromButton);
    row->addWidget(new QLabel(c.toLabel, page));
    row->addWidget(p.to);
    row->addWidget(toButton);
    // Only the fields and buttons are recorded below, so the two labels stay enabled whatever the
    // kind.
    inf_.kindLayout()->addLayout(row, kind - 1, 1);
    for (QWidget* w : {static_cast<QWidget*>(p.from), static_cast<QWidget*>(p.to),
                       static_cast<QWidget*>(fromButton), static_cast<QWidget*>(toButton)})
        widgets_->emplace_back(kind, w);
    refresh();
    return p;
}

QCheckBox* KindChoices::addCheck(int kind, int control, const QString& caption, bool on) {
    QWidget* page = inf_.oFld->widget(0);
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(QString::number(control));
    box->setChecked(on);
    inf_.kindLayout()->addWidget(box, kind - 1, 1);
    widgets_->emplace_back(kind, box);
    refresh();
    return box;
}

QStringList entryList(dbf::Workspace& ws, const char* alias,
                      const std::function<std::optional<QString>(dbf::WorkArea&)>& entry) {
    QStringList names;
    if (dbf::WorkArea* a = ws.find(alias)) {
        // KeepPlace puts back the order and record when it leaves scope, also when entry or skip
        // throws.
        dbf::KeepPlace keep(*a);
        // A table without orders is listed in its natural order.
        if (a->orderCount() > 0) a->setOrder(1u);
        for (a->goTop(); !a->eof(); a->skip())
            if (std::optional<QString> e = entry(*a)) names << *e;
    }
    // The single empty entry gives addList an item for index 0.
    if (names.isEmpty()) names << QString();
    return names;
}

QStringList entryList(dbf::Workspace& ws, const char* alias, const char* field) {
    return entryList(ws, alias, [field](dbf::WorkArea& a) -> std::optional<QString> {
        std::string s = a.getString(field);
        // Trailing blanks are cut: "SALSA   " gives "SALSA". For an all-blank value,
        // find_last_not_of returns npos, npos + 1 wraps to 0, and the whole string is erased.
        s.erase(s.find_last_not_of(' ') + 1);
        // The entry is never nullopt, so every row is listed, blank ones included.
        return codec::fromAnsi(s);
    });
}

}  // namespace reports
