/*
 * Saves and restores a grid's column layout, and reads and sets a column's own width. Every read
 * or write of a width runs inside a NoStretch, which turns the last column's stretching off for
 * its scope, so a stretched width never enters a saved state. A hidden column is shown for a
 * moment to read or set the width the header keeps for it. apply first places the named columns in
 * order with their widths, then hides the ones marked hidden, and only then lets fitLastColumn
 * decide the stretching.
 */
#include "shell/gridstate.h"

#include <QHeaderView>
#include <QSet>
#include <QStringList>
#include <QTableView>

#include "shell/gridlook.h"

namespace {

// Switches the stretching of the last column off for the lifetime of the object, so that widths read
// and set are the columns' own.
class NoStretch {
  public:
    // Remembers whether stretching was on and restores it only then. A NoStretch nested inside
    // another sees stretching already off and restores nothing, so the outer one alone turns it
    // back on.
    explicit NoStretch(QHeaderView* header) : header_(header), stretch_(header->stretchLastSection()) {
        if (stretch_) header_->setStretchLastSection(false);
    }
    ~NoStretch() {
        if (stretch_) header_->setStretchLastSection(true);
    }
    // Not copyable, so only one object restores the stretching.
    NoStretch(const NoStretch&) = delete;
    NoStretch& operator=(const NoStretch&) = delete;

  private:
    QHeaderView* header_;
    bool stretch_;
};

// Both callers hold a NoStretch, so a shown last column reports its own width rather than its
// stretched one.
int ownWidth(QHeaderView* header, int logical) {
    if (!header->isSectionHidden(logical)) return header->sectionSize(logical);
    // A hidden column keeps its width inside the header; showing it gives it back.
    header->showSection(logical);
    const int width = header->sectionSize(logical);
    header->hideSection(logical);
    return width;
}

}  // namespace

int columnWidth(QHeaderView* header, int logical) {
    NoStretch keep(header);
    return ownWidth(header, logical);
}

void setColumnWidth(QHeaderView* header, int logical, int width) {
    NoStretch keep(header);
    const bool hidden = header->isSectionHidden(logical);
    // The hidden column is shown, resized and hidden again, the same way ownWidth reads the width,
    // so the width is kept for when the column shows.
    if (hidden) header->showSection(logical);
    header->resizeSection(logical, width);
    if (hidden) header->hideSection(logical);
}

QString GridState::toText() const {
    QStringList parts;
    for (const Column& c : columns)
        parts << QStringLiteral("%1:%2:%3").arg(c.logical).arg(c.width).arg(c.hidden ? 0 : 1);
    return parts.join(',');
}

GridState GridState::fromText(const QString& text) {
    GridState state;
    QSet<int> seen;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList f = part.trimmed().split(':');
        if (f.size() != 3) continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        Column c;
        c.logical = f[0].toInt(&ok1);
        c.width = f[1].toInt(&ok2);
        const int shown = f[2].toInt(&ok3);
        // Entries with a number that does not read, a negative value, or a logical index already
        // seen are skipped; of duplicates the first wins. " 3:90:1,x:1:1,3:50:0" gives column 3
        // alone, 90 wide and shown.
        if (!ok1 || !ok2 || !ok3 || c.logical < 0 || c.width < 0 || seen.contains(c.logical)) continue;
        // Any value other than 0 counts as shown. A width of 0 is kept; apply then leaves that
        // column's width as it is.
        c.hidden = shown == 0;
        seen.insert(c.logical);
        state.columns.push_back(c);
    }
    return state;
}

GridState GridState::capture(QHeaderView* header) {
    GridState state;
    if (!header) return state;
    NoStretch keep(header);
    // Walks visual positions, so `columns` comes out in shown order, with hidden columns kept in
    // their places.
    for (int visual = 0; visual < header->count(); ++visual) {
        Column c;
        c.logical = header->logicalIndex(visual);
        c.hidden = header->isSectionHidden(c.logical);
        c.width = ownWidth(header, c.logical);
        state.columns.push_back(c);
    }
    return state;
}

void GridState::apply(QHeaderView* header) const {
    if (!header || columns.isEmpty()) return;
    {
        NoStretch keep(header);
        applyColumns(header);
    }
    grid::fitLastColumn(header);
}

void GridState::applyColumns(QHeaderView* header) const {
    const int count = header->count();
    int visual = 0;
    for (const Column& c : columns) {
        // A logical index beyond the grid is skipped without taking a visual slot, so the next
        // named column takes that place.
        if (c.logical >= count) continue;
        // Each named column is shown first so its width and place can be set. All hiding waits for
        // the second pass, so no column is hidden while the order is being built.
        header->showSection(c.logical);
        if (c.width > 0) header->resizeSection(c.logical, c.width);
        const int from = header->visualIndex(c.logical);
        // The named columns fill visual slots 0, 1, 2, … in turn; columns the state does not name
        // are pushed past them.
        if (from != visual) header->moveSection(from, visual);
        ++visual;
    }
    for (const Column& c : columns)
        if (c.logical < count && c.hidden) header->hideSection(c.logical);
    // A layout with every column hidden (the column dialog once let one be saved) would leave the grid
    // blank: its first column shows.
    if (count > 0 && header->hiddenSectionCount() == count) header->showSection(header->logicalIndex(0));
}

GridState GridState::capture(QTableView* grid) {
    // A null grid gives an empty state.
    return grid ? capture(grid->horizontalHeader()) : GridState();
}

void GridState::apply(QTableView* grid) const {
    if (grid) apply(grid->horizontalHeader());
}
