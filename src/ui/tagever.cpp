/*
 * Lays out, paints and hit-tests a wrapping cloud of tags, each with a close glyph. place()
 * computes each tag's unscrolled box for a given width. It is shared by updateScrollBar, which
 * sizes the bar from the height the cloud needs, and by paintEvent, which shifts the boxes by the
 * scroll value and stores them in aCoors and in each item's close rectangle. MouseMove hit-tests
 * only those stored rectangles, so it finds nothing until a paint has run. It leaves nOver and
 * lOverClose behind, and LButtonUp, called on the left-button release, acts on them.
 */
#include "ui/tagever.h"

#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/bitmaps.h"

// The close glyph is one of the recipe images; they must be registered before the first image
// lookup builds its index, hence at load time.
static int registerRecipeImages() {
    Q_INIT_RESOURCE(recipes);
    return 0;
}
static const int recipeImagesRegistered = registerRecipeImages();

namespace {

// Both place and paintEvent look this image up. Its size sets each tag's glyph room and close
// rectangle, and when the image is missing tags get neither.
const QString kGlyph = QStringLiteral("16_TAGEVER");

}  // namespace

TTagEver::TTagEver(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TTagEver"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the paint covers the whole area
    // The bar is created hidden. updateScrollBar alone sets its geometry, range and visibility.
    bar_ = new QScrollBar(Qt::Vertical, this);
    bar_->setObjectName(QStringLiteral("scroll"));
    bar_->hide();
    connect(bar_, &QScrollBar::valueChanged, this, [this] {
        nOver = -1;  // the tags moved under the pointer
        lOverClose = false;
        update();
    });
}

TTagEver* TTagEver::Redefine(QWidget* control, const QFont& oFont, const QStringList& aTexts,
                             const Options& options) {
    // qobject_cast gives null for a null control or for any other widget class. A new control is
    // then made under the control's parent, or with no parent when control is null.
    auto* tags = qobject_cast<TTagEver*>(control);
    if (!tags) {
        QWidget* parent = control ? control->parentWidget() : nullptr;
        tags = new TTagEver(parent);
        if (control) {
            tags->setObjectName(control->objectName());
            tags->setGeometry(control->geometry());
            // replaceWidget hands back the layout item that held control, which the caller owns.
            // When control is not in that layout the result is null, and deleting it does nothing.
            if (parent && parent->layout()) delete parent->layout()->replaceWidget(control, tags);
            QWidget::setTabOrder(control, tags);
            control->hide();
            // deleteLater destroys the old widget only once control returns to the event loop, so
            // a caller's pointer to it stays usable until then.
            control->deleteLater();
        }
    }
    tags->SetItems(aTexts);
    // Without this, the old hit rectangles would match the new tags until the next paint rebuilds
    // them.
    tags->aCoors.clear();
    // SetItems above sized the scroll bar with the previous font. Each paint reruns
    // updateScrollBar, which corrects it.
    tags->setFont(oFont);
    tags->nClrBorder = options.nClrBorder.value_or(RGBCOLOR(204, 214, 197));
    tags->nClrBackTag = options.nClrBackTag.value_or(RGBCOLOR(235, 245, 226));
    tags->nClrPane = options.nClrPane.value_or(CLR_WHITE);
    tags->nClrPaneOver = options.nClrPaneOver.value_or(RGBCOLOR(221, 221, 221));
    tags->lBorder = options.lBorder;
    tags->nOver = -1;
    tags->lOverClose = false;
    // The first tag is drawn as current, whatever was current before.
    tags->nOption = 1;
    tags->setVisible(true);
    return tags;
}

int TTagEver::SetItems(const QStringList& aTexts) {
    aItems.clear();
    // Every tag starts visible with no close rectangle, and the old list is replaced wholesale.
    for (const QString& t : aTexts) aItems.push_back({t, false, {}});
    updateScrollBar();
    return 0;
}

void TTagEver::AddItem(const QString& cText) {
    // The scroll bar is not resized here; the next paint does it.
    aItems.push_back({cText, false, {}});
}

QStringList TTagEver::texts() const {
    QStringList out;
    for (const Item& i : aItems) out << i.text;
    return out;
}

// Example with width 200, nHLine 25, a 16-pixel glyph and texts 60 and 70 wide. The first tag fits
// (10+5+60+5+16+5 = 101) at box {3,10,28,96} with w = 86. The second would start at 106 and end at
// 207 > 200, so it wraps to box {28,10,53,106}, and the height is 28+25 = 53.
std::vector<TTagEver::Placed> TTagEver::place(int width, int* height) const {
    const QImage glyph = ui::resourceImage(kGlyph);
    const int bw = glyph.isNull() ? 0 : glyph.width();
    const int bh = glyph.isNull() ? 0 : glyph.height();
    const QFontMetrics fm(font());
    std::vector<Placed> out(aItems.size());
    // row is the top of the current line and x the left of the next tag. w keeps the previous
    // tag's width, so the 10-pixel gap is added only between visible tags.
    int row = 3, x = 10, w = 0;
    bool first = true;
    for (size_t k = 0; k < aItems.size(); ++k) {
        // A hidden tag keeps its default entry, so out stays indexed like aItems.
        if (aItems[k].hidden) continue;
        if (!first) x += w + 10;
        first = false;
        const int tw = fm.horizontalAdvance(aItems[k].text);
        // A highlighted tag takes the room of a plain one: the tag under the pointer never moves away
        // from it (nor makes the tags after it move).
        if (x + 5 + tw + 5 + bw + 5 > width) {
            row += nHLine;
            x = 10;
        }
        // The glyph gets 5 pixels on either side, and only when the image exists.
        w = tw + (bw ? 5 + bw + 5 : 0);
        out[k].box = ARect{row, x, row + nHLine, x + w};
        if (bw) {
            // The glyph is centred on the line and ends 5 pixels inside the box's right edge, so
            // it lies within the box that MouseMove tests.
            const int gr = row + nHLine / 2 - bh / 2;
            const int gc = x + w - 5 - bw;
            out[k].close = ARect{gr, gc, gr + bh, gc + bw};
        }
    }
    // An empty or all-hidden list needs no height.
    if (height) *height = first ? 0 : row + nHLine;
    return out;
}

void TTagEver::updateScrollBar() {
    if (!bar_) return;
    const int sb = bar_->sizeHint().width();
    int needed = 0;
    // The cloud is measured first at full width. Only when that overflows is it measured again
    // without the bar's width, where it may wrap onto more lines, so the second test can only keep
    // the bar on.
    place(width(), &needed);
    bool on = needed > height();
    if (on) place(width() - sb, &needed);  // narrower with the bar: perhaps more lines
    on = needed > height();
    bar_->setGeometry(width() - sb, 0, sb, height());
    // The range is the overflow in pixels: a cloud needing 78 pixels in a 50-pixel control scrolls
    // from 0 to 28.
    bar_->setRange(0, on ? needed - height() : 0);
    bar_->setSingleStep(nHLine);
    // A page leaves one line of the previous view showing, and is at least one line.
    bar_->setPageStep(std::max(nHLine, height() - nHLine));
    bar_->setVisible(on);
}

void TTagEver::paintEvent(QPaintEvent*) {
    // Rerun on each paint so that AddItem, font changes and hidden flags reach the bar and the
    // layout.
    updateScrollBar();
    QPainter p(this);
    const QImage glyph = ui::resourceImage(kGlyph);
    // Tags lay out left of the bar when it shows; updateScrollBar put its x at width() minus its
    // own width.
    const int width = bar_->isVisible() ? bar_->x() : this->width();
    const int scroll = bar_->isVisible() ? bar_->value() : 0;
    const std::vector<Placed> placed = place(width, nullptr);

    // Rebuilt with one entry per item; hidden tags keep an empty one.
    aCoors.assign(aItems.size(), ARect{});
    // The whole area is filled, the bar's strip included, because the widget is marked opaque and
    // nothing else clears it.
    FILLSOLIDRECT(p, ARect{0, 0, height(), this->width()}, nClrPane);
    p.setFont(font());
    p.setClipRect(0, 0, width, height());
    auto scrolled = [scroll](ARect r) {
        r.top -= scroll;
        r.bottom -= scroll;
        return r;
    };
    for (size_t k = 0; k < aItems.size(); ++k) {
        Item& item = aItems[k];
        item.close = ARect{};
        if (item.hidden) continue;
        const int i = static_cast<int>(k) + 1;
        // Both the current tag and the hovered one use the highlight colours.
        const bool lit = i == nOption || i == nOver;
        const ARect box = scrolled(placed[k].box);
        aCoors[k] = box;
        p.setPen(toQColor(nClrBorder));
        p.setBrush(toQColor(lit ? nClrPaneOver : nClrBackTag));
        // The rounded shape starts 6 pixels left of the text box and stops 3 above its bottom,
        // which leaves a gap between lines.
        ROUNDRECT(p, box.top, box.left - 6, box.bottom - 3, box.right, 6, 6);
        p.setPen(toQColor(lit ? nClrTextOver : nClrText));
        DRAWTEXT(p, item.text, ARect{box.top, box.left, box.bottom - 2, box.right},
                 DT_SINGLELINE | DT_VCENTER);
        if (!glyph.isNull()) {
            // Stored in scrolled coordinates, like aCoors, for MouseMove's test.
            item.close = scrolled(placed[k].close);
            drawTransparent(p, item.close.left, item.close.top, glyph);
        }
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    if (lBorder) BOX(p, ARect{0, 0, height() - 1, this->width() - 1}, nClrBorder);
}

void TTagEver::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateScrollBar();
}

void TTagEver::wheelEvent(QWheelEvent* event) {
    // Without the bar the event goes to the base handler, which ignores it, so a parent can
    // scroll.
    if (!bar_->isVisible()) return QWidget::wheelEvent(event);
    // One notch is 120 units. A delta of 240 upward gives 2 steps and, with nHLine 25, moves the
    // view up 50 pixels; deltas under 120 give no step. setValue clamps the result to the range.
    const int steps = event->angleDelta().y() / 120;
    bar_->setValue(bar_->value() - steps * nHLine);
    event->accept();
}

void TTagEver::MouseMove(int nRow, int nCol) {
    const int old = nOver;
    int found = -1;
    // The first stored box containing the point wins, using the last paint's positions.
    for (size_t k = 0; k < aCoors.size(); ++k) {
        if (PTINRECT(nRow, nCol, aCoors[k])) {
            found = static_cast<int>(k) + 1;
            break;
        }
    }
    if (found > 0) {
        nOver = found;
        // aCoors can be longer than aItems after SetItems shrinks the list, until the next paint.
        lOverClose =
            nOver <= static_cast<int>(aItems.size()) && PTINRECT(nRow, nCol, aItems[size_t(nOver - 1)].close);
        setCursor(lOverClose ? Qt::PointingHandCursor : Qt::ArrowCursor);
    } else {
        nOver = -1;
        lOverClose = false;
        setCursor(Qt::ArrowCursor);
    }
    // Only a change of tag repaints; moving onto or off the glyph of the same tag only swaps the
    // cursor.
    if (nOver != old) update();
}

void TTagEver::LButtonUp() {
    if (nOver <= 0) return;
    // The hover state is that of the last pointer movement; the list may have shrunk since.
    if (nOver > static_cast<int>(aItems.size())) return;
    if (lOverClose) {
        // The tags after it renumber down by one.
        aItems.erase(aItems.begin() + (nOver - 1));
        // What now stands under the pointer is another tag: it is not taken for the one removed.
        nOver = -1;
        lOverClose = false;
        // Emptied hit rectangles find nothing until the next paint places the remaining tags.
        aCoors.clear();
        for (Item& i : aItems) i.close = ARect{};
    } else {
        nOption = nOver;
        // The action runs even when the tag was current already, with the tag's number from 1 and
        // its text.
        if (bAction) bAction(nOption, aItems[size_t(nOption - 1)].text);
    }
    update();
}

void TTagEver::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    // MouseMove takes the row first, so y comes before x.
    MouseMove(pt.y(), pt.x());
}

void TTagEver::mousePressEvent(QMouseEvent* event) {
    doubleClick_ = false;
    event->accept();  // a press does nothing; the release acts
}

void TTagEver::mouseDoubleClickEvent(QMouseEvent* event) {
    doubleClick_ = true;  // its release repeats the first click's: nothing more is done
    event->accept();
}

void TTagEver::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons do nothing.
    if (event->button() != Qt::LeftButton) return;
    // Qt delivers press, release, double click, release. The first release has already acted, so
    // the one after the double click is dropped.
    if (doubleClick_) {
        doubleClick_ = false;
        return;
    }
    LButtonUp();
}
