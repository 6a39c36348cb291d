/*
 * Paints and sizes the grids. RowDelegate draws each cell: the selected row's gradient band and
 * two frames are drawn across the whole row by every cell, clipped to that cell. The text goes
 * through drawCellText, which tries the text as it is, then trimmed, then "#" for numbers or a
 * left-aligned cut for other text. Column widths start from the caller's defaults, raised to the
 * header's hint and the model's WidestTextRole text; fitLastColumn then decides whether the last
 * shown column stretches. UT_BRWROWCONFIG installs the delegate, the header settings and the
 * RecordSelector, whose marker follows the selection model it is handed.
 */
#include "shell/gridlook.h"

#include <QAbstractItemView>
#include <QDate>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include "shell/gridstate.h"
#include "shell/gridvalue.h"

namespace {

// Colours of the selected row's gradient (top, then bottom), of its inner and outer frames, and of
// the dividers at the right of each column.
const QColor kBandTop(220, 235, 252);
const QColor kBandBottom(193, 219, 252);
const QColor kInnerFrame(235, 244, 253);
const QColor kOuterFrame(125, 162, 206);
const QColor kDivider(212, 212, 212);

}  // namespace

// Right and bottom are exclusive. A QRect made from two points includes both corners, hence the -
// 1: left 0 and right 10 give a box exactly 10 pixels wide. The ellipse sizes are diameters and
// are halved into drawRoundedRect's radii.
bool ROUNDBOX(QPainter* painter, int left, int top, int right, int bottom, int ellipseWidth,
              int ellipseHeight, const QColor& color, int penWidth) {
    if (!painter || !painter->isActive()) return false;
    painter->save();
    // A pen width below 1, zero included, is drawn as 1.
    painter->setPen(QPen(color, penWidth < 1 ? 1 : penWidth, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    // Without antialiasing the one-pixel lines stay on whole pixels instead of spreading over two.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawRoundedRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), ellipseWidth / 2.0,
                             ellipseHeight / 2.0);
    painter->restore();
    return true;
}

void UT_PAINTCOLARRAY(QPainter* painter, const QRect& cell, int gridWidth, bool selected, const QString& text,
                      Qt::Alignment alignment, bool number) {
    painter->save();
    // The frames below are given in row coordinates, from 0 to gridWidth, so each cell's clip
    // keeps only its slice of them; the slices from every cell of the row join into one band.
    painter->setClipRect(cell);
    if (selected) {
        QLinearGradient gradient(cell.topLeft(), cell.bottomLeft());
        gradient.setColorAt(0, kBandTop);
        gradient.setColorAt(1, kBandBottom);
        painter->fillRect(cell, gradient);
        // The frames span the whole row; each cell draws its part of them.
        const int top = cell.top();
        // cell.bottom() is inclusive, so + 1 makes the bottom exclusive, as ROUNDBOX expects. For
        // a cell with top 40 and height 20, bottom() is 59 and bottom is 60: the outer frame
        // covers rows 40..59 and the inner one rows 41..58.
        const int bottom = cell.bottom() + 1;
        ROUNDBOX(painter, 1, top + 1, gridWidth - 1, bottom - 1, 2, 2, kInnerFrame, 1);
        ROUNDBOX(painter, 0, top, gridWidth, bottom, 2, 2, kOuterFrame, 1);
    }
    painter->setPen(Qt::black);
    // The text is drawn after the band so that it shows on top of it, black whether or not the row
    // is selected.
    grid::drawCellText(painter, cell, text, alignment, number);
    painter->restore();
}

namespace grid {

bool looksNumeric(const QString& text) {
    // An optional sign and blanks, then a digit or an asterisk, then digits, dots, commas,
    // asterisks, slashes, blanks or hyphens. "-12.50" and "***" match; "" and "-" do not. Static,
    // so it is compiled once.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?[0-9*][0-9.,*/ -]*\\s*$"));
    return number.match(text).hasMatch();
}

void drawCellText(QPainter* painter, const QRect& cell, const QString& text, Qt::Alignment alignment,
                  bool number) {
    // The room for text leaves kCellPadding blank on each side: a cell 80 wide leaves 74.
    const QRect room = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
    const QFontMetrics metrics = painter->fontMetrics();
    const int flags = static_cast<int>(alignment) | Qt::TextSingleLine;
    auto fits = [&](const QString& t) { return metrics.horizontalAdvance(t) <= room.width(); };
    if (text.isEmpty() || fits(text)) {
        painter->drawText(room, flags, text);
        return;
    }
    // The blanks a picture pads with are not part of what must show.
    const QString shown = text.trimmed();
    if (fits(shown)) {
        painter->drawText(room, flags, shown);
        return;
    }
    if (number) {
        // The '#' advance is kept at least 1 so the division below cannot be by zero.
        const int hash = std::max(1, metrics.horizontalAdvance(QLatin1Char('#')));
        // As many '#' as fit the room, at least one: a room of 74 pixels with a 7-pixel '#' gives
        // 10.
        const int count = std::max<qsizetype>(1, room.width() / hash);
        painter->drawText(room, flags, QString(count, QLatin1Char('#')));
        return;
    }
    // Non-numbers keep their vertical alignment but are forced left, so the first characters show
    // and the overflow falls at the right.
    const Qt::Alignment vertical = alignment & Qt::AlignVertical_Mask;
    painter->drawText(room, static_cast<int>(Qt::AlignLeft | vertical) | Qt::TextSingleLine, shown);
}

void setDefaultColumnWidths(QTableView* grid, const QVector<int>& widths) {
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model) return;
    QHeaderView* header = grid->horizontalHeader();
    // The widths set are the columns' own; the stretching is decided after them.
    header->setStretchLastSection(false);
    const QFontMetrics metrics(grid->font());
    // Columns past the end of `widths` or of the model keep their width.
    for (int c = 0; c < widths.size() && c < model->columnCount(); ++c) {
        int width = std::max(widths[c], header->sectionSizeHint(c));
        const QString widest = model->headerData(c, Qt::Horizontal, WidestTextRole).toString();
        if (!widest.isEmpty())
            width = std::max(width, metrics.horizontalAdvance(widest) + 2 * kCellPadding + 1);
        // QTableView's own setColumnWidth, not the one from gridstate.h.
        grid->setColumnWidth(c, width);
    }
    fitLastColumn(header);
}

// The stretching follows the last column by shown order, not by logical number, so it must be
// decided again after any move, hide or show.
void fitLastColumn(QHeaderView* header) {
    QAbstractItemModel* model = header ? header->model() : nullptr;
    if (!model) return;
    int last = -1;
    // Walks the visual positions from the right and stops at the first column that is not hidden;
    // `last` holds its logical index, or stays -1 when every column is hidden.
    for (int visual = header->count() - 1; visual >= 0 && last < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual))) last = header->logicalIndex(visual);
    // A column the model gives a widest text for (a number, date or code) is measured and keeps
    // its width; free text, or no shown column at all, turns the stretching on.
    const bool measured =
        last >= 0 && !model->headerData(last, Qt::Horizontal, WidestTextRole).toString().isEmpty();
    header->setStretchLastSection(!measured);
}

void widenColumnFor(QTableView* grid, int column, const QString& text) {
    // A null grid, a missing model or a column out of range leaves everything as it is.
    if (!grid || !grid->model() || column < 0 || column >= grid->model()->columnCount()) return;
    const int wanted = QFontMetrics(grid->font()).horizontalAdvance(text) + 2 * kCellPadding + 1;
    QHeaderView* header = grid->horizontalHeader();
    // The width is only ever raised, never lowered. It is read and set through gridstate's
    // columnWidth and setColumnWidth, so a hidden or stretched column is compared and sized by its
    // own width.
    if (columnWidth(header, column) < wanted) setColumnWidth(header, column, wanted);
}

void showColumnsWhole(QTableView* grid) {
    if (!grid) return;
    int needed = neededWidth(grid);
    // Never wider than the screen leaves room for: on a narrow screen the grid scrolls instead.
    if (const QScreen* screen = grid->screen())
        needed = std::min(needed, screen->availableGeometry().width() - 40);
    // The minimum is only ever raised, so a larger minimum set earlier stays.
    grid->setMinimumWidth(std::max(grid->minimumWidth(), needed));
}

int neededWidth(QTableView* grid) {
    if (!grid) return 0;
    QHeaderView* header = grid->horizontalHeader();
    int width = 0;
    // Sums by logical index, since order does not change the total. columnWidth counts the last
    // column at its unstretched width, so stretching does not inflate the result.
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) width += columnWidth(header, c);
    if (const QHeaderView* rows = grid->verticalHeader(); rows && !rows->isHidden())
        width += std::clamp(rows->sizeHint().width(), rows->minimumWidth(), rows->maximumWidth());
    if (grid->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += grid->verticalScrollBar()->sizeHint().width();
    // The frame is counted on both sides.
    return width + 2 * grid->frameWidth();
}

Footer::Footer(QTableView* grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    // Four pixels taller than a grid row.
    setFixedHeight(kRowHeight + 4);
    QHeaderView* header = grid->horizontalHeader();
    // cellRect derives every position from the header and the scroll offset, so any resize, move
    // or horizontal scroll needs a repaint.
    connect(header, &QHeaderView::sectionResized, this, [this] { update(); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { update(); });
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

void Footer::setText(int column, const QString& text, Qt::Alignment alignment) {
    // Keyed by logical column; setting a column again replaces its text and alignment.
    texts_[column] = text;
    alignments_[column] = alignment;
    update();
}

QRect Footer::cellRect(int column) const {
    QHeaderView* header = grid_->horizontalHeader();
    // Out of range or hidden gives an empty rect, which paintEvent skips.
    if (column < 0 || column >= header->count() || header->isSectionHidden(column)) return {};
    // The viewport's left edge in the footer's own coordinates, worked out through global
    // positions, so the footer need not share a parent with the grid. With the viewport at global
    // x 110 and the footer at 100, a section at viewport position 50 is drawn at x 60.
    const int origin = grid_->viewport()->mapToGlobal(QPoint(0, 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    return QRect(origin + header->sectionViewportPosition(column), 0, header->sectionSize(column), height());
}

void Footer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(Qt::black);
    for (auto it = texts_.constBegin(); it != texts_.constEnd(); ++it) {
        const QRect cell = cellRect(it.key());
        if (cell.isEmpty()) continue;
        p.save();
        p.setClipRect(cell);
        // A footer has no typed value, so whether a text is a number is judged from its text
        // alone. The stored alignment (left when none was given) is centred vertically.
        drawCellText(&p, cell, it.value(), alignments_.value(it.key()) | Qt::AlignVCenter,
                     looksNumeric(it.value()));
        p.restore();
    }
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // initStyleOption fills in the text, icon, decoration size and alignment from the model.
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    const auto* view = qobject_cast<const QAbstractItemView*>(opt.widget);
    // The band's frames span the viewport's width, so the band covers the visible row; without a
    // view, it ends at this cell's right edge.
    const int width = view ? view->viewport()->width() : opt.rect.right() + 1;
    // Only unselected cells are filled with the model's background (white when the model gives
    // none); a selected cell is covered by the band.
    if (!selected) {
        const QVariant background = index.data(Qt::BackgroundRole);
        painter->fillRect(opt.rect, background.isValid() ? background.value<QBrush>() : QBrush(Qt::white));
    }
    const QString text = opt.text;
    if (!opt.icon.isNull()) {
        // Image cells: the picture centred, no text.
        if (selected) UT_PAINTCOLARRAY(painter, opt.rect, width, true, QString(), opt.displayAlignment);
        const QSize size = opt.decorationSize;
        QRect target(QPoint(0, 0), size);
        target.moveCenter(opt.rect.center());
        opt.icon.paint(painter, target);
    } else {
        const QVariant value = index.data(ValueRole);
        // A typed value decides: a number or a date counts as numeric. When the model gives no
        // typed value, the display text is matched instead.
        const bool number =
            value.isValid() ? isNumberValue(value) || value.typeId() == QMetaType::QDate : looksNumeric(text);
        UT_PAINTCOLARRAY(painter, opt.rect, width, selected, text, opt.displayAlignment | Qt::AlignVCenter,
                         number);
    }
    // The divider is drawn last, so it shows over the band and over any text that reaches the
    // right edge.
    painter->save();
    painter->setPen(kDivider);
    painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    painter->restore();
}

RecordSelector::RecordSelector(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionResizeMode(QHeaderView::Fixed);
    // A minimum section size of 1 keeps the header from enforcing a larger minimum, so rows stay
    // at the kRowHeight default.
    setMinimumSectionSize(1);
    setDefaultSectionSize(kRowHeight);
    setFixedWidth(12);
    setHighlightSections(false);
}

void RecordSelector::setSelectionModel(QItemSelectionModel* model) {
    QHeaderView::setSelectionModel(model);
    // The marker follows the current row.
    if (model) connect(model, &QItemSelectionModel::currentChanged, this, [this] { viewport()->update(); });
}

void RecordSelector::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().mid().color());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // The marker reads the current row from the parent view, which UT_BRWROWCONFIG makes the grid.
    // With any other parent, no marker is drawn.
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (view && view->currentIndex().isValid() && view->currentIndex().row() == logicalIndex) {
        const QPoint c = rect.center();
        // A triangle pointing right, 4 pixels wide and 8 high, centred in the section.
        const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                               QPoint(c.x() - 2, c.y() + 4)};
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::black);
        painter->drawPolygon(tri, 3);
    }
    painter->restore();
}

}  // namespace grid

void UT_BRWROWCONFIG(QTableView* grid) {
    if (!grid) return;
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    grid->setAlternatingRowColors(false);
    // The delegate is parented to the grid, which owns it.
    grid->setItemDelegate(new grid::RowDelegate(grid));

    QPalette pal = grid->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    grid->setPalette(pal);

    QHeaderView* header = grid->horizontalHeader();
    // Stretching is on until setDefaultColumnWidths or fitLastColumn decide for the columns
    // actually shown.
    header->setStretchLastSection(true);
    header->setFixedHeight(grid::kHeaderHeight);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* selector = new grid::RecordSelector(grid);
    grid->setVerticalHeader(selector);
    selector->setVisible(true);
    // Hands the selector the grid's current selection model, when there is one, so its marker
    // follows the current row.
    if (grid->selectionModel()) selector->setSelectionModel(grid->selectionModel());
}
