#pragma once
// Page 1 of the report dialog beyond its radio group: the choices that belong to one report kind each
// (a list of entries, a period between two dates, an option), placed beside that kind's radio button
// and enabled only while it is the chosen kind. Screens whose kinds print "the rows of one supplier",
// "the recipes prepared in a period" and the like build them here.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class TInforme;
namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace reports {

// The controls of a period: the two date fields and their "..." buttons (objectNames are these
// numbers), and the two labels before the fields.
struct PeriodControls {
    int from = 0;
    int to = 0;
    int fromButton = 0;
    int toButton = 0;
    QString fromLabel = QStringLiteral("desde");
    QString toLabel = QStringLiteral("hasta");
};

struct Period {
    QLineEdit* from = nullptr;
    QLineEdit* to = nullptr;
    // The dates typed; null when a field is blank or holds no date.
    QDate fromDate() const;
    QDate toDate() const;
};

class KindChoices {
  public:
    // On the dialog's first page, after its radio group (TInforme::AddRadio).
    explicit KindChoices(TInforme& inf);

    // A list of entries, the first one chosen.
    QComboBox* addList(int kind, int control, const QStringList& entries);
    // Two "dd-mm-yyyy" fields with a "..." button each (tooltip "seleccionar fecha") that opens the
    // date picker; a null date leaves its field blank.
    Period addPeriod(int kind, const PeriodControls& controls, const QDate& from, const QDate& to);
    QCheckBox* addCheck(int kind, int control, const QString& caption, bool on = false);

    // Enables the choices of the chosen kind and disables the others; runs again whenever the kind
    // changes.
    void refresh();

  private:
    TInforme& inf_;
    std::shared_ptr<std::vector<std::pair<int, QWidget*>>> widgets_;
};

// The date of a period field: null when blank or not a date.
QDate periodDate(const QLineEdit* field);

// The entries a kind's list offers: for each row of the table `alias` in its first order, from its
// first row, what `entry` makes of it (nullopt leaves the row out). One empty entry when none is
// listed or the table is not open. The table is left on its order and record.
QStringList entryList(dbf::Workspace& ws, const char* alias,
                      const std::function<std::optional<QString>(dbf::WorkArea&)>& entry);
// The same listing `field` without its trailing blanks.
QStringList entryList(dbf::Workspace& ws, const char* alias, const char* field);

}  // namespace reports
