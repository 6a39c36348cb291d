#pragma once
// The print action of the table screens: the report dialog over the screen's columns with its report
// kinds, then the report of the chosen kind over the screen's table, ending with the screen's count
// line ("Total autores: " and the number of rows printed).

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class TInforme;
namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace reports {

struct ListColumn {
    QString field;
    QString title;
    int width = 10;
    bool show = true;
    QString picture = QStringLiteral("NO");  // "NO": no picture, no total
    bool total = false;
};

struct ListKind {
    int control = 300;
    QString text;
    unsigned order = 0;                             // 0: the screen's current order
    std::function<bool(dbf::WorkArea&)> condition;  // rows printed; empty: all
};

struct ListPrint {
    QString alias;
    QVector<ListColumn> columns;
    QVector<ListKind> kinds;
    QString totalText;
    unsigned order = 0;                   // the screen's current order
    dbf::Workspace* workspace = nullptr;  // default: the program's
};

// The report dialog (New) over these columns, reading the tables of `ws`.
std::unique_ptr<TInforme> newInforme(const QString& alias, const QVector<ListColumn>& columns,
                                     dbf::Workspace& ws);
// The same with its pages made and the kinds' radio group on the first one (Dialog, AddRadio): where a
// screen adds the choices of its kinds before Folders.
std::unique_ptr<TInforme> kindDialog(const QString& alias, const QVector<ListColumn>& columns,
                                     const QVector<ListKind>& kinds, dbf::Workspace& ws);

// Runs the dialog and, when confirmed, the report. The table is left where the report left it: the
// caller puts back its order and record (and holds the edit counter).
void printList(const ListPrint& print);

}  // namespace reports
