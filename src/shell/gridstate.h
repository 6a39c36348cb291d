#pragma once
// The saved layout of a grid: its columns in shown order with width and hidden flag. One plain struct
// with one text form, stored by the screens in section Browse (their State keys) when they close and
// given back to the grid when they open. Text form: "logical:width:shown" per column, in shown order,
// separated by ","; shown is 1 or 0. An empty text is "no saved layout".

#include <QString>
#include <QVector>

class QHeaderView;
class QTableView;

struct GridState {
    struct Column {
        int logical = 0;
        int width = 0;
        bool hidden = false;
        bool operator==(const Column&) const = default;
    };
    QVector<Column> columns;  // in shown (visual) order

    bool isEmpty() const { return columns.isEmpty(); }
    bool operator==(const GridState&) const = default;

    QString toText() const;
    // Entries that cannot be read are skipped; a text with none gives an empty state.
    static GridState fromText(const QString& text);

    // Widths are the columns' own widths: a hidden column's remembered width, and the last column's
    // width before the grid stretches it.
    static GridState capture(QHeaderView* header);
    // Columns the state does not name (or names beyond the grid) keep their place after the named ones.
    void apply(QHeaderView* header) const;

    static GridState capture(QTableView* grid);
    void apply(QTableView* grid) const;

  private:
    void applyColumns(QHeaderView* header) const;
};

// Width of a column as the grid keeps it, also when it is hidden or stretched.
int columnWidth(QHeaderView* header, int logical);
void setColumnWidth(QHeaderView* header, int logical, int width);
