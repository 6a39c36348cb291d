/*
 * Builds and paints the entries of a TVMenu panel. New copies the options into a TVItem, registers
 * its image in the panel's image list and measures its height with nCalcSize. It then stacks the
 * item under the previous one (or under the title) and appends it to the panel's aItems. Paint
 * draws one item in its own coordinates, in layers: background, selection and hover, image,
 * caption, separator line, popup arrow. Many colours and alignments are optional on the item and
 * fall back to the panel's values, and the panel's nOption, nTipoSel and nModeSel decide how the
 * current and hovered items look.
 */
#include "ui/vitem.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <cmath>

namespace {

// Case and surrounding spaces are ignored. Paint draws a line only for 2, 3 and 4. Any nonzero
// value, 1 included, also keeps the item out of the selection and hover fill and makes
// nCaptionWidth return 0.
int separatorStyle(const QString& s) {
    const QString u = s.trimmed().toUpper();
    if (u == "SEPARADOR") return 1;
    if (u == "LINE") return 2;
    if (u == "INSET") return 3;
    if (u == "DOTDOT") return 4;
    return 0;
}

// Paint and nCaptionWidth only tell zero (image at the left) from nonzero (image at the right).
int imageAlign(const QString& s) {
    const QString u = s.trimmed().toUpper();
    if (u == "IMAGECENTER") return 1;
    if (u == "IMAGERIGHT") return 2;
    return 0;
}

// Without mirror this is one gradient from a to b. Mirrored, each half is clipped to itself and
// runs a to b, then b to a, so both edges show a and the middle shows b; a vertical rect from 0 to
// 20 splits at 10.
void gradient(QPainter& p, const ARect& r, Color a, Color b, bool vertical, bool mirror) {
    if (!mirror) {
        DEGRADASO(p, r, a, b, vertical);
        return;
    }
    p.save();
    if (vertical) {
        const int mid = r.top + (r.bottom - r.top) / 2;
        p.setClipRect(QRect(r.left, r.top, r.width(), mid - r.top), Qt::IntersectClip);
        DEGRADASO(p, {r.top, r.left, mid, r.right}, a, b, true);
        // The first half's clip must be dropped before the second is set, or the intersection
        // would leave nothing to paint.
        p.restore();
        p.save();
        p.setClipRect(QRect(r.left, mid, r.width(), r.bottom - mid), Qt::IntersectClip);
        DEGRADASO(p, {mid, r.left, r.bottom, r.right}, b, a, true);
    } else {
        const int mid = r.left + (r.right - r.left) / 2;
        p.setClipRect(QRect(r.left, r.top, mid - r.left, r.height()), Qt::IntersectClip);
        DEGRADASO(p, {r.top, r.left, r.bottom, mid}, a, b, false);
        p.restore();
        p.save();
        p.setClipRect(QRect(mid, r.top, r.right - mid, r.height()), Qt::IntersectClip);
        DEGRADASO(p, {r.top, mid, r.bottom, r.right}, b, a, false);
    }
    p.restore();
}

// Half-pixel formulas are worked out exactly and cut towards zero where they become a coordinate.
int half(int a, int b) {
    // Example: half(25, 16) is 12.5 - 8 = 4.5, cut to 4; half(10, 17) is -3.5, cut to -3.
    return int(a / 2.0 - b / 2.0);
}

}  // namespace

TVItem* TVItem::New(TVMenu* panel, const QString& caption, const QString& image, const Options& o) {
    auto* it = new TVItem(panel);
    it->cCaption = caption;
    it->lGroup = o.lGroup;
    it->nClrText = o.nClrText;
    it->nClrPane = o.nClrPane;
    // An empty name leaves nTextAlign unset, so textAlign() falls back to the panel's value.
    if (!o.cTextAlign.isEmpty()) it->nTextAlign = TVMenu::alignFlags(o.cTextAlign);
    it->nImgAlign = imageAlign(o.cImgAlign);
    it->nLString = o.nLString;
    it->nSeparator = separatorStyle(o.cSeparator);
    it->nWString = o.nWString;
    it->lUnder = o.lUnder;
    it->nLeftImg = o.nLeftImg;
    it->nClrPane2 = o.nClrPane2;
    it->lVGrad = o.lVGrad;
    it->bAction = o.bAction;
    it->oPopup = o.oPopup;
    // Passing the popup's own window flags to setParent keeps it a separate window; setParent with
    // only a parent would reset its flags.
    if (it->oPopup) it->oPopup->setParent(panel, it->oPopup->windowFlags());
    it->nClrPSel = o.nClrPSel;
    it->nClrTSel = o.nClrTSel;
    it->lMirGrad = o.lMirGrad;
    it->nSteps = o.nSteps;
    it->cToolTip = o.cToolTip;
    it->nColorSep = o.nColorSep;
    it->lIcon = o.lIcon;
    it->nTString = o.nTString;
    it->bWhen = o.bWhen;
    it->nClrPSel2 = o.nClrPSel2;
    it->lDisable = false;
    // The image must come first: nCalcSize uses its height and the margin that SetImage sets.
    it->SetImage(image, o.lIcon);
    it->nCalcSize();
    // A fixed height replaces the measured one, and nCalcSize then keeps returning it.
    if (o.nFixHeight) {
        it->lFixHeight = true;
        it->aSize[1] = *o.nFixHeight;
    }
    // aPos[0] is the item's top. With a 20-pixel title the first item starts at 21, and if it is
    // 24 high the next starts at 45.
    if (panel->aItems.empty()) {
        it->aPos[0] = panel->lTitle() ? panel->nHTitle + 1 : 0;
    } else {
        const TVItem* prev = panel->aItems.back().get();
        it->aPos[0] = prev->aPos[0] + prev->nHeight();
    }
    it->aPos[1] = 0;
    panel->aItems.emplace_back(it);
    panel->update();
    return it;
}

int TVItem::nLeft() const {
    // With a panel border the item is inset 1 pixel at the left and is 2 pixels narrower overall.
    return aPos[1] + (oParent->lBorder ? 1 : 0);
}
int TVItem::nWidth() const {
    return oParent->width() - (oParent->lBorder ? 2 : 0);
}
int TVItem::textAlign() const {
    return nTextAlign.value_or(oParent->nTextAlign);
}

bool TVItem::lOption() const {
    // nOption counts from 1; when it is out of range, no item is current.
    const int n = oParent->nOption;
    return n > 0 && n <= int(oParent->aItems.size()) && oParent->aItems[size_t(n - 1)].get() == this;
}

void TVItem::SetImage(const QString& xImage, bool icon) {
    // An empty image leaves nImage as it was.
    if (xImage.isEmpty()) return;
    // A name containing ".ico", in any case, is added as an icon even when icon is false.
    nImage = oParent->oImageList.Add(xImage, icon || xImage.toLower().contains(QStringLiteral(".ico")));
    // nImage above 0 means the list accepted the image. The panel-wide margin then becomes this
    // image's width plus 6, for every item.
    if (nImage > 0) oParent->nMargen = oParent->oImageList.nWidth(nImage) + 6;
}

bool TVItem::EvalWhen(bool lNoRefresh) {
    // Without a condition the item is always enabled.
    if (!bWhen) {
        lDisable = false;
        return lDisable;
    }
    const bool was = lDisable;
    // The condition receives the item, and false disables it. The panel repaints only on a change,
    // and not when called from Paint.
    lDisable = !bWhen(this);
    if (!lNoRefresh && was != lDisable) oParent->update();
    return lDisable;
}

int TVItem::nCalcSize() {
    if (lFixHeight) return aSize[1];
    // 14 pixels are kept for a popup arrow.
    const int avail = oParent->width() - (oPopup ? 14 : 0);
    const int capLeft = (nLString ? nLString : oParent->nLeftMargen) + (nImage > 0 ? oParent->nMargen : 0);
    QFont f = oParent->font();
    if (lSetBold) f = CREAFBOLD(f);
    const int align = lGroup ? (DT_SINGLELINE | DT_VCENTER) : textAlign();
    nHString = textHeight(f, cCaption, avail - capLeft, align);
    aSize[0] = avail;
    // Example: a 30-pixel caption, an nHItem of 22 and a 16-pixel image give a height of 30. Group
    // captions are measured as one centred line.
    aSize[1] = std::max({nHString, oParent->nHItem, nImage > 0 ? oParent->oImageList.nHeight(nImage) : 0});
    return aSize[1];
}

int TVItem::nCaptionWidth() const {
    // Separators and word-wrapped captions report no width.
    if (cCaption.isEmpty() || nSeparator != 0 || textAlign() == (DT_WORDBREAK | DT_VCENTER)) return 0;
    const TVMenu* m = oParent;
    QFont f = m->font();
    if (lSetBold || lGroup) f = CREAFBOLD(f);
    const int left = (nLString ? nLString : m->nLeftMargen) + (nImgAlign == 0 && nImage > 0 ? m->nMargen : 0);
    const int right = (nImgAlign != 0 ? m->nMargen : 0) + (oPopup ? 14 : 0) + 4;
    // Example: nLeftMargen 5, a left image with nMargen 22, a 60-pixel caption and no popup give 5
    // + 22 + 60 + 4 = 91.
    return left + QFontMetrics(f).horizontalAdvance(cCaption) + right;
}

void TVItem::Paint(QPainter& p, bool lOver) {
    TVMenu* m = oParent;
    // With true, no extra update is requested; the paint in progress already shows the new state.
    if (bWhen) EvalWhen(true);

    const QFont base = p.font();
    const bool underHover = m->nTipoSel == TVMenu::SEL_UNDERLINE || m->nTipoSel == TVMenu::SEL_SOLIDUNDERLINE;
    // An underline set on the item wins for non-group items, then bold, then the hover underline
    // of the underline styles, then bold for groups. The base font is restored at the end.
    if (lUnder && !lGroup)
        p.setFont(m->GetUnderline(base));
    else if (lSetBold)
        p.setFont(m->GetBold(base, lUnder));
    else if (lOver && !lGroup && underHover)
        p.setFont(m->GetUnderline(base));
    else if (lGroup)
        p.setFont(m->GetBold(base, lUnder));

    const ARect rect{0, 0, nHeight(), nWidth()};
    const Color pane = nClrPane.value_or(m->nClrPane);
    // The background is the item's gradient, else the slice of the panel's image at the item's
    // top, else the solid pane colour.
    if (nClrPane2)
        gradient(p, rect, pane, *nClrPane2, lVGrad, lMirGrad);
    else if (!m->hFondo.isNull())
        p.drawImage(0, 0, m->hFondo, 0, nTop(), nWidth(), nHeight());
    else
        FILLSOLIDRECT(p, rect, pane);

    if (!lGroup && nSeparator == 0) {
        // A current item in filled mode gets its selection background first, and hover is painted
        // over it.
        if (m->nModeSel == TVMenu::MODE_FILLED && lOption()) PaintFondo(p, rect, false);
        if (lOver) PaintSel(p, rect, true);
    }

    const bool solid = m->nTipoSel == TVMenu::SEL_SOLID || m->nTipoSel == TVMenu::SEL_SOLIDUNDERLINE;
    Color text;
    // Solid styles use the hover text colour while hovered and the selected text colour otherwise.
    // Other styles use the panel's text colour, not the item's.
    if (lOption() || lOver)
        text = solid ? (lOver ? m->nClrTOver : nClrTSel.value_or(m->nClrTSel)) : m->nClrText;
    else
        text = nClrText.value_or(m->nClrText);

    // x is the caption's left edge; a left image pushes it right by the panel margin.
    int x = nLString ? nLString : m->nLeftMargen;
    int r = nWidth();
    const bool multiline = textAlign() == (DT_WORDBREAK | DT_VCENTER);
    if (nImgAlign == 0) {
        if (nImage > 0) {
            // The image is centred vertically but never above row 1; word-wrapped items put it at
            // the top.
            const int row = multiline ? 0 : std::max(1, half(nHeight(), m->oImageList.nHeight(nImage)));
            // nLeftImg, when set, overrides the image's column.
            m->oImageList.Draw(p, nImage, row, nLeftImg.value_or(x), lDisable);
            x += m->nMargen;
        }
    } else {
        // A right image takes the margin off the caption's right end.
        r -= m->nMargen;
        if (nImage > 0) {
            const int row = multiline ? 0 : std::max(1, half(nHeight(), m->oImageList.nHSize));
            m->oImageList.Draw(p, nImage, row, nLeftImg.value_or(r), lDisable);
        }
    }

    if (!cCaption.isEmpty()) {
        const int t = nTString.value_or(0);
        // The caption box moves down by nTString and leaves 14 pixels for the popup arrow.
        const ARect cap{t, x, nHeight() + t, oPopup ? r - 14 : r};
        // Disabled text is embossed: a white copy one pixel up and to the left, then grey over it.
        if (lDisable) {
            p.setPen(Qt::white);
            DRAWTEXT(p, cCaption, {cap.top - 1, cap.left - 1, cap.bottom - 1, cap.right - 1}, textAlign());
            p.setPen(QColor(192, 192, 192));
            DRAWTEXT(p, cCaption, cap, textAlign());
        } else {
            p.setPen(toQColor(text));
            DRAWTEXT(p, cCaption, cap, textAlign());
        }
    }

    // Separator lines run through the item's middle, up to the caption's right end.
    const int mid = nHeight() / 2;
    switch (nSeparator) {
        case 2: {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(toQColor(nColorSep));
            lineTo(p, x - 3, mid, r, mid);
            p.restore();
            break;
        }
        case 3:
            DRAWEDGE(p, {mid, x, nHeight() - mid, r - 5}, BDR_RAISEDINNER, BF_BOTTOM);
            break;
        case 4: {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen pen(toQColor(nColorSep));
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.drawLine(x, mid, r - 1, mid);
            p.restore();
            break;
        }
        default:
            break;
    }

    p.setFont(base);
    // The arrow takes the item's text colour, else black.
    if (oPopup) ArrowPopup(p, rect, nClrText);
}

void TVItem::PaintSel(QPainter& p, const ARect& r, bool lOver) {
    TVMenu* m = oParent;
    // Hover uses the panel's over colours and the selected state its selection colours; a second
    // colour makes a gradient.
    const Color c1 = lOver ? m->nClrPOver : m->nClrPSel;
    const std::optional<Color> c2 = lOver ? m->nClrPOver2 : m->nClrPSel2;
    switch (m->nTipoSel) {
        case TVMenu::SEL_SOLID:
        case TVMenu::SEL_SOLIDUNDERLINE:
            if (c2)
                gradient(p, r, c1, *c2, lVGrad, lMirGrad);
            else
                FILLSOLIDRECT(p, r, c1);
            break;
        // A rounded outline in nClrBox, or in the panel text colour when unset, then BOXEX in
        // white on a rectangle 1 pixel in at top and bottom and 2 at the sides.
        case TVMenu::SEL_XBOX: {
            p.save();
            QPen pen(toQColor(m->nClrBox.value_or(m->nClrText)));
            pen.setWidth(1);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            ROUNDRECT(p, r.top, 1, r.bottom, r.right - r.top - 1, 2, 2);
            p.restore();
            BOXEX(p, {r.top + 1, r.left + 2, r.bottom - 1, r.right - 2}, CLR_WHITE);
            break;
        }
        case TVMenu::SEL_INSET:
            DRAWEDGE(p, {r.top, r.left + 1, r.bottom, r.right - 1}, BDR_RAISEDINNER, BF_RECT);
            break;
        case TVMenu::SEL_BUMP:
            DRAWEDGE(p, {r.top, r.left + 1, r.bottom, r.right - 1}, EDGE_BUMP, BF_RECT);
            break;
        default:
            break;
    }
}

void TVItem::PaintFondo(QPainter& p, const ARect& r, bool lOver) {
    TVMenu* m = oParent;
    // Only filled mode paints a current-item background.
    if (m->nModeSel != TVMenu::MODE_FILLED) return;
    const Color c1 = lOver ? m->nClrPOver : m->nClrPSel;
    const std::optional<Color> c2 = lOver ? m->nClrPOver2 : m->nClrPSel2;
    // The gradient direction here follows the panel's lVGradSel and lMGradSel, not the item's own
    // flags that PaintSel uses.
    if (c2)
        gradient(p, r, c1, *c2, m->lVGradSel, m->lMGradSel);
    else
        FILLSOLIDRECT(p, r, c1);
}

void TVItem::ArrowPopup(QPainter& p, const ARect& r, std::optional<Color> nColor) {
    const QColor c = toQColor(nColor.value_or(CLR_BLACK));
    // A right-pointing triangle 3 wide and 6 tall, starting 12 pixels from the right edge; a rect
    // from 0 to 24 puts it from y 9 to 15.
    const int y = r.top + (r.bottom - r.top) / 2 - 3;
    const int x = r.right - 12;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(c);
    p.setBrush(c);
    p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + 3, y + 3), QPoint(x, y + 6)}));
    p.restore();
}
