/*
 * Builds and drives the side panel. New copies the options into fields and fills each default from
 * fields set before it, SetTitle loads the title images and heights, and ResizeItems stacks the
 * items under the title. paintEvent paints the title band, then each item clipped and moved to its
 * own rectangle, then the space below the last item. Mouse events turn a point into an item number
 * through GetOption, keep the hovered number in nOverOption and the selected one in nOption, and
 * on release run bChange and then the item's pop-up or action. Switch resizes between nHSmall and
 * nHBig, and AdjustAttach moves the panels chained below.
 */
#include "ui/vmenu.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <cmath>

#include "ui/bitmaps.h"
#include "ui/vitem.h"

// Case and surrounding spaces are ignored, so " right " gives DT_RIGHT; anything unknown, empty
// included, gives a left single line. PaintTitle recognises the MULTILINE result by its exact flag
// pair.
int TVMenu::alignFlags(const QString& cAlign) {
    const QString a = cAlign.trimmed().toUpper();
    if (a == "CENTER") return DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (a == "RIGHT") return DT_SINGLELINE | DT_VCENTER | DT_RIGHT;
    if (a == "MULTILINE") return DT_WORDBREAK | DT_VCENTER;
    return DT_SINGLELINE | DT_VCENTER;
}

// Returns the 1-based place in names, which follows the SEL_ enum order ("SOLID" is third, so
// SEL_SOLID = 3); the loop bound must stay equal to the number of names.
int TVMenu::tipoSel(const QString& cTipo) {
    static const char* const names[] = {"UNDERLINE",      "INSET", "SOLID",  "XBOX",
                                        "SOLIDUNDERLINE", "BUMP",  "ETCHED", "RAISED"};
    const QString t = cTipo.trimmed().toUpper();
    for (int i = 0; i < 8; ++i)
        if (t == QLatin1String(names[i])) return i + 1;
    return SEL_NONE;
}

// Only "NONE" yields MODE_NONE; unknown or empty text falls back to MODE_DEFAULT.
int TVMenu::modeSel(const QString& cMode) {
    const QString m = cMode.trimmed().toUpper();
    if (m == "NONE") return MODE_NONE;
    if (m == "LFILLED") return MODE_LFILLED;
    if (m == "RFILLED") return MODE_RFILLED;
    if (m == "FILLED") return MODE_FILLED;
    if (m == "LFOLDER") return MODE_LFOLDER;
    if (m == "RFOLDER") return MODE_RFOLDER;
    return MODE_DEFAULT;
}

// The opaque flag relies on paintEvent covering every pixel, which its first fillRect does. Mouse
// tracking delivers moves with no button held, which the hover needs; writing cTitle through the
// property repaints through titleChanged.
TVMenu::TVMenu(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &TVMenu::titleChanged, this, qOverload<>(&QWidget::update));
}

TVMenu::~TVMenu() = default;

// The order of assignments matters: the selection, hover and title colours take their defaults
// from nClrPane and nClrText, which are set first.
TVMenu* TVMenu::New(int nTop, int nLeft, int nWidth, int nHeight, QWidget* oWnd, const Options& o) {
    auto* m = new TVMenu(oWnd);
    m->setGeometry(nLeft, nTop, nWidth, nHeight);
    // After this bAction is always callable.
    m->bAction = o.bAction ? o.bAction : Action([](TVMenu*) {});
    m->nClrText = o.nClrText.value_or(CLR_WHITE);
    m->nClrPane = o.nClrPane.value_or(RGBCOLOR(239, 243, 255));
    if (o.oFont) m->setFont(*o.oFont);
    m->m_hasFont = o.oFont.has_value();
    m->lBorder = o.lBorder;
    m->nClrBorder = o.nClrBorder.value_or(CLR_WHITE);
    m->nHItem = o.nHItem;
    m->nTextAlign = m->nTAlign = alignFlags(o.cTextAlign);
    m->nTipoSel = tipoSel(o.cTipoSel);
    m->nLeftMargen = o.nLeftMargen;
    m->nClrPSel = o.nClrPSel.value_or(m->nClrPane);
    // The default 1 becomes 0.01.
    m->nSpeed = o.nSpeed / 100;
    m->nModeSel = modeSel(o.cModeSel);
    m->bChange = o.bChange;
    m->nClrTSel = o.nClrTSel.value_or(m->nClrText);
    m->nClrTOver = o.nClrTOver.value_or(m->nClrText);
    m->nClrPOver = o.nClrPOver.value_or(m->nClrPane);
    m->nClrPOver2 = o.nClrPOver2;
    m->nClrPSel2 = o.nClrPSel2;
    m->lVGradSel = o.lVGradSel;
    m->lMGradSel = o.lMGradSel;
    m->nClrPane2 = o.nClrPane2;
    m->cWaterMark = o.cWaterMark;
    m->nClrPaneT = m->nClrPane;
    m->nClrPT2 = m->nClrPane;
    m->nClrTextT = m->nClrText;
    // The open height is the given one; the closed height is just the border row until SetTitle
    // adds the title band.
    m->nHBig = nHeight;
    m->nWBig = m->nWSmall = nWidth;
    m->nHSmall = m->lBorder ? 1 : 0;
    // The gap to the upper panel is measured here, so the geometry must already be set.
    if (o.oAbove) o.oAbove->SetAttach(m);
    if (oWnd) m->show();
    return m;
}

void TVMenu::SetTitleAlign(const QString& cAlign) {
    nTAlign = alignFlags(cAlign);
}

// The band keeps the asked height in nHTitleAux while nHTitle grows to the image: image 32 high,
// nHeight 22 gives nHTitle 32 and a text band over rows 10 to 32.
void TVMenu::SetHTitle(int nHeight) {
    nHTitle = std::max(nHImage, nHeight);
    nHTitleAux = nHeight;
}

void TVMenu::SetTitle(const QString& text, const TitleOptions& t) {
    cTitle = text;
    while (cTitle.endsWith(' ')) cTitle.chop(1);
    // An empty text without bitmap removes the title: both heights drop to 0 and the items move up
    // to row 0.
    if (cTitle.isEmpty() && t.cBmpTitle.isEmpty()) {
        nHTitle = nHTitleAux = 0;
        ResizeItems();
        update();
        return;
    }
    SetTitleAlign(t.cAlign);
    nHImage = nWImage = 0;
    hImageTitle = QImage();
    hIconTitle = QImage();
    // A bitmap wins over an icon; a loaded icon counts as 32 by 32.
    if (!t.cBmpTitle.isEmpty()) {
        hImageTitle = ui::loadBitmap(t.cBmpTitle);
        if (!hImageTitle.isNull()) {
            nHImage = hImageTitle.height();
            nWImage = hImageTitle.width();
        }
    } else if (!t.cIconTitle.isEmpty()) {
        hIconTitle = ui::loadIcon(t.cIconTitle);
        if (!hIconTitle.isNull()) nHImage = nWImage = 32;
    }
    lOpenClose = t.lOpenClose;
    // Must follow the image loading, since SetHTitle reads nHImage.
    SetHTitle(t.nHTitle);
    hBmpDown = ui::loadBitmap(t.cBmpDown);
    hBmpUp = ui::loadBitmap(t.cBmpUp);
    // The button side comes from the up image, else the down image, else the nHBtn option.
    nHBtn = !hBmpUp.isNull() ? hBmpUp.height() : !hBmpDown.isNull() ? hBmpDown.height() : t.nHBtn;
    nHSmall = nHTitle + (lBorder ? 1 : 0);
    nWSmall = nWBig;
    // Without a title font the panel font is used only when New received one; otherwise titleFont
    // falls back to CREAFCAPT.
    oFontTitle = t.oFontTitle ? t.oFontTitle : (m_hasFont ? std::optional<QFont>(font()) : std::nullopt);
    nClrTextT = t.nClrTextT;
    nClrPaneT = t.nClrPaneT;
    nClrPT2 = t.nClrPT2;
    lVGrad = t.lVGrad;
    lMirGrad = t.lMirGrad;
    nSteps = t.nSteps;
    lxRndSquare = t.lRndSquare;
    nRadSqr = t.nRadSqr;
    nLeftTText = t.nLeftTText;
    nLeftTImg = t.nLeftTImg;
    // The title height has changed, so every item row is recomputed.
    ResizeItems();
    update();
}

TVItem* TVMenu::AddItem(const QString& cCaption, const QString& cBmp, Action action) {
    TVItem::Options o;
    o.nLString = 10;
    o.bAction = std::move(action);
    return TVItem::New(this, cCaption, cBmp, o);
}

TVItem* TVMenu::AddSeparator(int nHeight, const QString& cStyle) {
    TVItem::Options o;
    o.nFixHeight = nHeight;
    o.cSeparator = cStyle;
    return TVItem::New(this, QString(), QString(), o);
}

// Items start one row below the title, each at the previous bottom: title 22 and heights 20 and 10
// give rows 23 and 43, ending at 53. nCalcSize runs first so heights are current.
void TVMenu::ResizeItems() {
    int row = lTitle() ? nHTitle + 1 : 0;
    for (auto& item : aItems) {
        item->nCalcSize();
        item->aPos[0] = row;
        item->aPos[1] = 0;
        row += item->nHeight();
    }
}

int TVMenu::nNeededWidth() const {
    int widest = 0;
    for (const auto& item : aItems) widest = std::max(widest, item->nCaptionWidth());
    // Two more columns for the left and right border lines; 0 with no items and no border.
    return widest + (lBorder ? 2 : 0);
}

int TVMenu::nGetLastBottom() const {
    return aItems.empty() ? 0 : aItems.back()->nBottom();
}

ARect TVMenu::GetaBtn() {
    // Centres the button on the text band: nHTitle 32, nHTitleAux 22, nHBtn 17 give 10 + 11 - 8.5
    // + 1 = 13.5, truncated to 13. The result is also cached in aBtn, which PaintTitle reads.
    const int top = int((nHTitle - nHTitleAux) + nHTitleAux / 2.0 - nHBtn / 2.0 + 1);
    const int left = width() - nHBtn - 4;
    aBtn = {top, left, top + nHBtn, left + nHBtn};
    return aBtn;
}

int TVMenu::GetOption(int nRow, int nCol) {
    // Rows down to nHTitleAux and rows below the last item give -1, which callers treat as
    // "ignore".
    if (nRow <= nHTitleAux) return -1;
    if (nRow > nGetLastBottom()) return -1;
    for (size_t i = 0; i < aItems.size(); ++i) {
        TVItem* item = aItems[i].get();
        if (PTINRECT(nRow, nCol, item->xGetRect())) {
            // A group or separator under the point is passed over, so it yields 0 unless a later
            // item also contains the point.
            if (item->lGroup || item->nSeparator > 0) continue;
            return int(i) + 1;
        }
        nOverOption = -1;
    }
    return 0;
}

bool TVMenu::overButton(int nRow, int nCol) {
    // GetaBtn is recomputed here, so the hit test follows the current width.
    return lOpenClose && lTitle() && PTINRECT(nRow, nCol, GetaBtn());
}

void TVMenu::updateItem(int n) {
    // Numbers outside 1..count, such as -1 or 0, are ignored, so callers need no check.
    if (n < 1 || n > int(aItems.size())) return;
    update(aItems[size_t(n - 1)]->xGetRect().toQRect());
}

void TVMenu::RefreshSel(int nOld) {
    if (nOption <= 0) return;
    if (nOld > 0) updateItem(nOld);
    updateItem(nOption);
}

void TVMenu::EvalAction(int nOld) {
    if (nOption <= 0 || nOption > int(aItems.size())) return;
    RefreshSel(nOld);
    TVItem* item = aItems[size_t(nOption - 1)].get();
    // A pop-up wins over the item's action, which wins over the panel's; the pop-up opens at the
    // item's top right, in screen coordinates.
    if (item->oPopup) {
        item->oPopup->popup(mapToGlobal(QPoint(item->nWidth(), item->nTop())));
    } else if (item->bAction) {
        item->bAction(this);
    } else if (bAction) {
        bAction(this);
    }
}

void TVMenu::Switch() {
    if (!lOpenClose) return;
    // Four steps, each painted at once so the roll shows; the last is set exactly to avoid
    // rounding. nHSmall 23 and nHBig 200 give step 44.25 and heights 67, 111, 155, 200 when
    // opening.
    const double step = (nHBig - nHSmall) / 4.0;
    lOpened = !lOpened;
    for (int i = 1; i <= 4; ++i) {
        double h = lOpened ? nHSmall + step * i : nHBig - step * i;
        if (i == 4) h = lOpened ? nHBig : nHSmall;
        resize(width(), int(h));
        if (isVisible()) repaint();
    }
    if (oAttach) oAttach->AdjustAttach();
}

// The gap is stored in this upper panel, and AdjustAttach in the lower one reads it through oRef.
void TVMenu::SetAttach(TVMenu* oLower) {
    oAttach = oLower;
    oLower->oRef = this;
    nDifH = oLower->y() - y() - height();
}

void TVMenu::AdjustAttach() {
    if (!oRef) return;
    // Keeps the column and the stored gap, then passes the move down the chain.
    move(x(), oRef->y() + oRef->height() + oRef->nDifH);
    if (oAttach) oAttach->AdjustAttach();
}

QFont TVMenu::GetBold(std::optional<QFont> f, bool lUnder) const {
    QFont out = CREAFBOLD(f.value_or(font()));
    // The underline is set either way, so the caller's flag replaces whatever the font had.
    out.setUnderline(lUnder);
    return out;
}

QFont TVMenu::GetUnderline(std::optional<QFont> f, bool lUnder) const {
    QFont out(f.value_or(font()));
    out.setUnderline(lUnder);
    return out;
}

QFont TVMenu::titleFont() const {
    return oFontTitle ? *oFontTitle : CREAFCAPT();
}

// --- painting -----------------------------------------------------------------------------------------

void TVMenu::MakeFondo() {
    // The background leaves out the bottom border row; the gradient covers only the rows below the
    // title.
    const int h = height() - (lBorder ? 1 : 0);
    if (width() <= 0 || h <= 0) return;
    hFondo = QImage(width(), h, QImage::Format_RGB32);
    hFondo.fill(toQColor(nClrPane));
    QPainter p(&hFondo);
    C5DEGRADA(p, {nHTitle, 0, h, width()}, nClrPane, nClrPane2.value_or(nClrPane), lVGrad);
    if (!cWaterMark.isEmpty()) {
        // The watermark is loaded once and kept in hWater, then drawn one pixel in from the bottom
        // right corner.
        if (hWater.isNull()) hWater = ui::loadBitmap(cWaterMark);
        if (!hWater.isNull())
            drawTransparent(p, width() - hWater.width() - 1, h - hWater.height() - 1, hWater);
    }
}

void TVMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Rows no part covers (the line between title and items) show the pane colour.
    p.fillRect(rect(), toQColor(nClrPane));
    // The background image is rebuilt only when a second pane colour exists and the width changed;
    // a height change alone keeps the old image.
    if (nClrPane2 && (hFondo.isNull() || hFondo.width() != width())) MakeFondo();
    if (lTitle()) PaintTitle(p);
    for (int n = 1; n <= int(aItems.size()); ++n) PaintItem(p, n);

    const int below = std::max(nHTitle, nGetLastBottom());
    if (below < height()) {
        if (!hFondo.isNull()) {
            // The background is copied row for row, so the part shown matches its place in the
            // gradient; with no items it starts at nHItem.
            const int r = aItems.empty() ? nHItem : nGetLastBottom();
            p.drawImage(0, r, hFondo, 0, r, -1, -1);
        } else {
            FILLSOLIDRECT(p, {below, 0, height(), width()}, nClrPane);
        }
    }
    // The border frames the item area only; PaintTitle draws the title's own border.
    if (lBorder) BOXEX(p, {nHTitle, 0, height(), width()}, nClrBorder);
}

void TVMenu::PaintItem(QPainter& p, int n) {
    if (n < 1 || n > int(aItems.size())) return;
    TVItem* item = aItems[size_t(n - 1)].get();
    const QRect r(item->nLeft(), item->nTop(), item->nWidth(), item->nHeight());
    if (r.isEmpty()) return;
    // Save and restore keep one item's clip, origin, font and pen from reaching the next; each
    // item starts with the panel's font and text colour.
    p.save();
    p.setClipRect(r);
    p.translate(r.topLeft());
    p.setFont(font());
    p.setPen(toQColor(nClrText));
    item->Paint(p, nOverOption == n);
    p.restore();
}

void TVMenu::PaintTitle(QPainter& p) {
    const int h = nHTitle, w = width();
    p.save();
    p.setClipRect(0, 0, w, h);
    const ARect band{h - nHTitleAux, 0, h, w};
    const int t = band.top;
    GetaBtn();
    const Color ownerPane = fromQColor(parentWidget() ? parentWidget()->palette().color(QPalette::Window)
                                                      : palette().color(QPalette::Window));
    // Rows above the text band exist only when the image is taller; they take the parent window's
    // colour so the image stands outside the band.
    if (nHImage > 0) FILLSOLIDRECT(p, {0, 0, h - nHTitleAux, w}, ownerPane);
    if (nClrPT2) {
        // Each half of the band runs separately when mirrored; bands past a half are clipped by the next.
        if (lMirGrad) {
            p.save();
            // The mirrored gradient meets at the middle: band rows 10 to 32 split at row 21 when
            // vertical.
            const int mid = lVGrad ? t + (h - t) / 2 : w / 2;
            p.setClipRect(lVGrad ? QRect(0, t, w, mid - t) : QRect(0, t, mid, h - t), Qt::IntersectClip);
            C5DEGRADA(p, lVGrad ? ARect{t, 0, mid, w} : ARect{t, 0, h, mid}, nClrPaneT, *nClrPT2, lVGrad);
            p.restore();
            p.save();
            p.setClipRect(lVGrad ? QRect(0, mid, w, h - mid) : QRect(mid, t, w - mid, h - t),
                          Qt::IntersectClip);
            C5DEGRADA(p, lVGrad ? ARect{mid, 0, h, w} : ARect{t, mid, h, w}, *nClrPT2, nClrPaneT, lVGrad);
            p.restore();
        } else {
            C5DEGRADA(p, band, nClrPaneT, *nClrPT2, lVGrad);
        }
    } else {
        FILLSOLIDRECT(p, band, nClrPaneT);
    }
    const int r = nRadSqr;
    // Triangles in the parent's colour cut the band's two top corners by nRadSqr pixels;
    // antialiasing stays off so their edges stay sharp.
    if (lxRndSquare) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(toQColor(ownerPane));
        p.setBrush(toQColor(ownerPane));
        p.drawPolygon(QPolygon({QPoint(0, t + r), QPoint(0, t), QPoint(r, t)}));
        p.drawPolygon(QPolygon({QPoint(w - r - 1, t), QPoint(w - 1, t), QPoint(w - 1, t + r)}));
        p.restore();
    }
    if (lBorder) {
        if (lxRndSquare) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(toQColor(nClrBorder));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(QPolygon({QPoint(0, h), QPoint(0, t + r), QPoint(r, t), QPoint(w - r - 1, t),
                                    QPoint(w - 1, t + r), QPoint(w - 1, h)}));
            p.restore();
        } else {
            BOXEX(p, {t, 0, h + 1, w}, nClrBorder);
        }
    }
    // The image is drawn from the panel's top, not from the band's.
    const int imgLeft = nLeftTImg.value_or(0);
    if (!hImageTitle.isNull())
        drawTransparent(p, imgLeft, 0, hImageTitle);
    else if (!hIconTitle.isNull())
        p.drawImage(imgLeft, 0, hIconTitle);

    p.setPen(toQColor(nClrTextT));
    // By default the text starts five pixels after the title image.
    const int left = nLeftTText.value_or(nWImage + 5);
    const int right = lOpenClose ? aBtn.left - 4 : w;
    QFont font = titleFont();
    if (lFitTitle && nTAlign != (DT_WORDBREAK | DT_VCENTER)) {
        // a margin of two pixels keeps the last figure off the edge
        const int room = right - left - 2;
        // Shrinks one pixel or half a point at a time until the title fits or the font reaches 8
        // pixels or 6 points.
        auto shrinkable = [&] { return font.pixelSize() > 0 ? font.pixelSize() > 8 : font.pointSizeF() > 6; };
        while (QFontMetrics(font).horizontalAdvance(cTitle) > room && shrinkable()) {
            if (font.pixelSize() > 0)
                font.setPixelSize(font.pixelSize() - 1);
            else
                font.setPointSizeF(font.pointSizeF() - 0.5);
        }
    }
    p.setFont(font);
    if (nTAlign == (DT_WORDBREAK | DT_VCENTER)) {
        // The wrapped text is measured and centred vertically in the band.
        const int th = textHeight(p.font(), cTitle, right - (nWImage + 5), DT_WORDBREAK);
        const int top = t + (nHTitleAux - th) / 2;
        DRAWTEXT(p, cTitle, {top, left, top + th, right}, DT_WORDBREAK);
    } else {
        DRAWTEXT(p, cTitle, {t, left, h, right}, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }

    if (lOpenClose) {
        // The colours are compared as numbers; the smaller one draws the arrow.
        const Color arrow = std::min(nClrPT2.value_or(nClrBorder), nClrBorder);
        const QImage& img = lOpened ? hBmpUp : hBmpDown;
        if (!img.isNull())
            p.drawImage(aBtn.left, aBtn.top, img);
        else if (lOpened)
            ARROWUP(p, aBtn.top, aBtn.left, aBtn.bottom, aBtn.right, arrow);
        else
            ARROWDOWN(p, aBtn.top, aBtn.left, aBtn.bottom, aBtn.right, arrow);
    }
    p.restore();
}

// --- mouse and keyboard -------------------------------------------------------------------------------

void TVMenu::setHoverCursor() {
    // No item or a group header: default cursor and no tooltip.
    if (nOverOption <= 0 || aItems[size_t(nOverOption - 1)]->lGroup) {
        unsetCursor();
    } else {
        showToolTip();
        setCursor(Qt::PointingHandCursor);
    }
}

void TVMenu::showToolTip() {
    if (nOverOption <= 0) return;
    TVItem* item = aItems[size_t(nOverOption - 1)].get();
    if (item->cToolTip.isEmpty()) return;
    // The tooltip opens three pixels right of the panel, level with the item's top.
    QToolTip::showText(mapToGlobal(QPoint(width() + 3, item->nTop())), item->cToolTip, this);
}

void TVMenu::mouseMoveEvent(QMouseEvent* e) {
    const int row = int(e->position().y()), col = int(e->position().x());
    // Over the button, hover state is left untouched.
    if (overButton(row, col)) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    const int old = nOverOption;
    nMRow = row;
    nMCol = col;
    nOverOption = GetOption(row, col);
    // With a button held the panel keeps the mouse; a pointer outside it hovers nothing.
    if (!rect().contains(col, row)) {
        nOverOption = -1;
        if (old > 0) updateItem(old);
        unsetCursor();
        return;
    }
    // Only a change of item repaints both lines and hides the previous tooltip.
    if (old != nOverOption) {
        if (old > 0) updateItem(old);
        if (nOverOption > 0) updateItem(nOverOption);
        QToolTip::hideText();
    }
    setHoverCursor();
}

void TVMenu::leaveEvent(QEvent*) {
    const int old = nOverOption;
    nOverOption = -1;
    if (old > 0) updateItem(old);
}

void TVMenu::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int row = int(e->position().y()), col = int(e->position().x());
    if (overButton(row, col)) {
        Switch();
        return;
    }
    // The press only takes focus; the selection changes on release.
    GetOption(row, col);
    setFocus(Qt::MouseFocusReason);
}

void TVMenu::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int row = int(e->position().y()), col = int(e->position().x());
    const int old = nOption;
    const int n = GetOption(row, col);
    if (overButton(row, col)) return;
    // The title and the rows below the items leave the selection as it was.
    if (n < 0) return;
    if (n > 0) {
        TVItem* item = aItems[size_t(n - 1)].get();
        // EvalWhen may set lDisable; a disabled item keeps the previous selection.
        item->EvalWhen(false);
        if (item->lDisable) return;
    }
    nOption = n;
    // A click on no item clears the selection and runs nothing.
    if (n == 0) return;
    RefreshSel(old);
    // An action may close the screen and with it this panel.
    QPointer<TVMenu> self(this);
    // bChange runs only for a different item; clicking the selected item again reruns its action
    // alone.
    if (nOption > 0 && nOption != old && bChange) bChange(this);
    if (!self) return;
    EvalAction(old);
}

void TVMenu::wheelEvent(QWheelEvent* e) {
    // Accepted so the wheel does not reach the parent.
    e->accept();
}

void TVMenu::keyPressEvent(QKeyEvent* e) {
    // Keys do nothing here and go no further (Tab still moves the focus before this).
    e->accept();
}

void TVMenu::focusInEvent(QFocusEvent* e) {
    // Repainted on gaining and losing focus.
    QWidget::focusInEvent(e);
    update();
}

void TVMenu::focusOutEvent(QFocusEvent* e) {
    update();
    QWidget::focusOutEvent(e);
}

void TVMenu::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The splitter changes the width; the open and closed heights stay as they are.
    nWBig = nWSmall = width();
    // Also runs for Switch's resizes, restacking the items each time.
    ResizeItems();
}
