/*
 * Turns the screens' colour numbers into Qt colours, maps the Windows system colour indexes onto
 * the application palette, and draws the components' outlines, edges, gradients, arrows and text
 * with a QPainter. Most outline drawing goes through lineTo, which leaves out each line's end
 * point, so polyline, BOX and DRAWEDGE meet at corners without painting a pixel twice. Drawing
 * functions that change the pen or render hints wrap the change in save and restore, so the
 * caller's painter state is left as it was. The gradients are computed by gradientBands and then
 * only filled here, and the image helpers build new images rather than changing the ones passed
 * in.
 */
#include "ui/draw.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <algorithm>

// Red is the low byte, then green, then blue: RGBCOLOR(10, 20, 30) is 10 + 20 * 256 + 30 * 65536
// and comes back as QColor(10, 20, 30). No alpha is carried either way.
QColor toQColor(Color c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

Color fromQColor(const QColor& c) {
    return RGBCOLOR(c.red(), c.green(), c.blue());
}

namespace {

// Straight mix per channel, cut towards zero: red 200 and 100 with t = 0.55 give 200 * 0.45 + 100
// * 0.55 = 145.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor(int(a.red() * (1 - t) + b.red() * t), int(a.green() * (1 - t) + b.green() * t),
                  int(a.blue() * (1 - t) + b.blue() * t));
}

}  // namespace

// The palette is read on every call, so a changed application palette shows at the next paint. An
// index not listed falls back to the window colour, the same as COLOR_BTNFACE.
Color GetSysColor(int nIndex) {
    const QPalette pal = QApplication::palette();
    switch (nIndex) {
        case COLOR_ACTIVECAPTION:
            return fromQColor(pal.color(QPalette::Active, QPalette::Highlight));
        // The inactive caption is the active one faded towards the face colour, as the desktop themes
        // draw it; the counter titles run from one to the other.
        case COLOR_INACTIVECAPTION:
            return fromQColor(
                blend(pal.color(QPalette::Active, QPalette::Highlight), pal.color(QPalette::Window), 0.55));
        case COLOR_WINDOW:
            return fromQColor(pal.color(QPalette::Base));
        case COLOR_WINDOWTEXT:
            return fromQColor(pal.color(QPalette::WindowText));
        case COLOR_CAPTIONTEXT:
            return fromQColor(pal.color(QPalette::Active, QPalette::HighlightedText));
        case COLOR_HIGHLIGHT:
            return fromQColor(pal.color(QPalette::Active, QPalette::Highlight));
        case COLOR_HIGHLIGHTTEXT:
            return fromQColor(pal.color(QPalette::Active, QPalette::HighlightedText));
        case COLOR_BTNFACE:
            return fromQColor(pal.color(QPalette::Window));
        case COLOR_BTNSHADOW:
            return fromQColor(pal.color(QPalette::Dark));
        case COLOR_BTNTEXT:
            return fromQColor(pal.color(QPalette::ButtonText));
        // Text on the inactive caption, which is a light shade of the highlight.
        case COLOR_INACTIVECAPTIONTEXT:
            return fromQColor(pal.color(QPalette::Inactive, QPalette::WindowText));
        case COLOR_BTNHIGHLIGHT:
            return fromQColor(pal.color(QPalette::Light));
        case COLOR_3DDKSHADOW:
            return fromQColor(pal.color(QPalette::Shadow));
        case COLOR_3DLIGHT:
            return fromQColor(pal.color(QPalette::Midlight));
        default:
            return fromQColor(pal.color(QPalette::Window));
    }
}

// Rows go against top and bottom, columns against left and right; for {0, 0, 10, 10} the point (9,
// 9) is inside and (10, 9) is not.
bool PTINRECT(int nRow, int nCol, const ARect& r) {
    return r.left <= nCol && nCol < r.right && r.top <= nRow && nRow < r.bottom;
}

// Start equal to end draws nothing. Example (0, 0) to (3, 1): dx 3, dy -1, err 2; it draws (0, 0),
// (1, 0) and (2, 1), then reaches (3, 1) and stops without drawing it.
void lineTo(QPainter& p, int x1, int y1, int x2, int y2) {
    // Bresenham, stopping before the end point.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (!(x == x2 && y == y2)) {
        p.drawPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

namespace {

// A cosmetic pen stays one pixel wide whatever transform the painter has.
void setPen(QPainter& p, Color c, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(toQColor(c));
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setStyle(style);
    p.setPen(pen);
}

// Each segment omits its end point, so a shared corner is drawn once, by the segment that starts
// there, and the last point of the list is not drawn at all.
void polyline(QPainter& p, std::initializer_list<QPoint> pts) {
    const QPoint* prev = nullptr;
    for (const QPoint& pt : pts) {
        if (prev) lineTo(p, prev->x(), prev->y(), pt.x(), pt.y());
        prev = &pt;
    }
}

}  // namespace

// Solid outlines go through polyline and close on (left, top), which the first segment already
// drew, so the right column and bottom row are drawn inclusively. Other pen styles use QPainter's
// own drawLine.
void BOX(QPainter& p, const ARect& r, Color nColor, Qt::PenStyle nPenStyle) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    setPen(p, nColor, nPenStyle);
    if (nPenStyle == Qt::SolidLine) {
        polyline(
            p, {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}});
    } else {
        p.drawLine(r.left, r.top, r.right, r.top);
        p.drawLine(r.right, r.top, r.right, r.bottom);
        p.drawLine(r.right, r.bottom, r.left, r.bottom);
        p.drawLine(r.left, r.bottom, r.left, r.top);
    }
    p.restore();
}

// A one-pixel pen on drawRect covers x to x + width, hence the -1: {0, 0, 10, 10} becomes QRect(0,
// 0, 9, 9), pixels 0 to 9.
void BOXEX(QPainter& p, const ARect& r, Color nColor) {
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    setPen(p, nColor);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
    p.restore();
}

// Takes no pen and keeps no state; right and bottom stay exclusive through toQRect.
void FILLSOLIDRECT(QPainter& p, const ARect& r, Color nColor) {
    p.fillRect(r.toQRect(), toQColor(nColor));
}

// Uses whatever pen and brush the caller set; nothing is drawn below 2 pixels in either direction.
void ROUNDRECT(QPainter& p, int nTop, int nLeft, int nBottom, int nRight, int nEllipseWidth,
               int nEllipseHeight) {
    if (nRight - nLeft < 2 || nBottom - nTop < 2) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect box(nLeft, nTop, nRight - nLeft - 1, nBottom - nTop - 1);
    if (nEllipseWidth <= 2 && nEllipseHeight <= 2) {
        // The smallest rounding only drops the four corner pixels.
        const int l = nLeft, t = nTop, r = nRight - 1, b = nBottom - 1;
        if (p.brush().style() != Qt::NoBrush)
            p.fillRect(QRect(l + 1, t + 1, r - l - 1, b - t - 1), p.brush());
        p.drawLine(l + 1, t, r - 1, t);
        p.drawLine(l + 1, b, r - 1, b);
        p.drawLine(l, t + 1, l, b - 1);
        p.drawLine(r, t + 1, r, b - 1);
    } else {
        // Qt takes radii, half the ellipse's width and height.
        p.drawRoundedRect(box, nEllipseWidth / 2.0, nEllipseHeight / 2.0);
    }
    p.restore();
}

// Each pass draws a one-pixel ring on the sides in nFlags, then moves those sides of r inwards so
// the inner pass lands inside the outer one. Raised wins over sunken when a caller sets both;
// EDGE_BUMP is a light/dark-shadow outer ring with the reverse inner ring.
void DRAWEDGE(QPainter& p, const ARect& rect, int nEdge, int nFlags) {
    ARect r = rect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    auto pass = [&](Color topLeft, Color bottomRight) {
        // Bottom and right first so that the light corner pixels win, as the platform draws them.
        if (nFlags & BF_BOTTOM) {
            setPen(p, bottomRight);
            lineTo(p, r.left, r.bottom - 1, r.right, r.bottom - 1);
        }
        if (nFlags & BF_RIGHT) {
            setPen(p, bottomRight);
            lineTo(p, r.right - 1, r.top, r.right - 1, r.bottom);
        }
        if (nFlags & BF_TOP) {
            setPen(p, topLeft);
            lineTo(p, r.left, r.top, r.right - 1, r.top);
        }
        if (nFlags & BF_LEFT) {
            setPen(p, topLeft);
            lineTo(p, r.left, r.top, r.left, r.bottom - 1);
        }
        // Only the sides that were drawn move in, so an open side keeps its full extent for the
        // next pass.
        if (nFlags & BF_LEFT) ++r.left;
        if (nFlags & BF_TOP) ++r.top;
        if (nFlags & BF_RIGHT) --r.right;
        if (nFlags & BF_BOTTOM) --r.bottom;
    };
    if (nEdge & BDR_RAISEDOUTER)
        pass(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (nEdge & BDR_SUNKENOUTER)
        pass(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (nEdge & BDR_RAISEDINNER)
        pass(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    else if (nEdge & BDR_SUNKENINNER)
        pass(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    p.restore();
}

// One band per pixel at most: n is the smaller of the extent and nMaxBands. Example, red 0 to 255
// over 250 rows with 100 bands: step 65280 / 100 = 652, bands start every 2 rows, and the last
// band, red 99 * 652 / 256 = 252, runs from row 198 to 250.
std::vector<Band> gradientBands(const ARect& r, Color nColorFrom, Color nColorTo, bool lVertical,
                                int nMaxBands) {
    std::vector<Band> bands;
    const int extent = lVertical ? r.bottom - r.top : r.right - r.left;
    const int n = std::min(extent, nMaxBands);
    if (n <= 0) return bands;
    const int d = n >= 2 ? n : 1;
    // Channels in 8.8 fixed point; the steps are cut towards zero, so the last band stops one step short.
    const int from[3] = {GetRValue(nColorFrom) * 256, GetGValue(nColorFrom) * 256,
                         GetBValue(nColorFrom) * 256};
    const int step[3] = {((GetRValue(nColorTo) - GetRValue(nColorFrom)) * 256) / d,
                         ((GetGValue(nColorTo) - GetGValue(nColorFrom)) * 256) / d,
                         ((GetBValue(nColorTo) - GetBValue(nColorFrom)) * 256) / d};
    // The remainder of the division goes to the last band, whose end is taken from the rectangle
    // instead.
    const int posStep = extent / d;
    bands.reserve(size_t(n));
    int begin = lVertical ? r.top : r.left;
    for (int i = 0; i < n; ++i) {
        const int end = i == n - 1 ? (lVertical ? r.bottom : r.right) : begin + posStep;
        const Color c = RGBCOLOR((from[0] + i * step[0]) / 256, (from[1] + i * step[1]) / 256,
                                 (from[2] + i * step[2]) / 256);
        // end + 1 makes each band overlap the next by one line, which the next band then paints
        // over.
        const ARect band =
            lVertical ? ARect{begin, r.left, end + 1, r.right} : ARect{r.top, begin, r.bottom, end + 1};
        bands.push_back({band, c});
        begin = end;
    }
    return bands;
}

// The two gradients differ only in the band cap, 100 here and 150 in DEGRADASO.
void C5DEGRADA(QPainter& p, const ARect& aRect, Color nColorFrom, Color nColorTo, bool lVertical) {
    for (const Band& b : gradientBands(aRect, nColorFrom, nColorTo, lVertical, 100))
        FILLSOLIDRECT(p, b.rect, b.color);
}

void DEGRADASO(QPainter& p, const ARect& aRect, Color nColorFrom, Color nColorTo, bool lVertical) {
    for (const Band& b : gradientBands(aRect, nColorFrom, nColorTo, lVertical, 150))
        FILLSOLIDRECT(p, b.rect, b.color);
}

// Centre from the box's midpoint; each chevron is drawn twice, one pixel apart, for a 2-pixel
// stroke, the upper one ending at cy and the lower one at cy + 4.
void ARROWDOWN(QPainter& p, int nTop, int nLeft, int nBottom, int nRight, Color nClrPen) {
    const int cx = nLeft + (nRight - nLeft) / 2, cy = nTop + (nBottom - nTop) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    setPen(p, nClrPen);
    polyline(p, {{cx - 3, cy - 3}, {cx, cy}, {cx + 4, cy - 4}});
    polyline(p, {{cx - 2, cy - 3}, {cx, cy - 1}, {cx + 3, cy - 4}});
    polyline(p, {{cx - 3, cy + 1}, {cx, cy + 4}, {cx + 4, cy}});
    polyline(p, {{cx - 2, cy + 1}, {cx, cy + 3}, {cx + 3, cy}});
    p.restore();
}

void ARROWUP(QPainter& p, int nTop, int nLeft, int nBottom, int nRight, Color nClrPen) {
    const int cx = nLeft + (nRight - nLeft) / 2, cy = nTop + (nBottom - nTop) / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    setPen(p, nClrPen);
    polyline(p, {{cx - 3, cy - 1}, {cx, cy - 4}, {cx + 4, cy}});
    polyline(p, {{cx - 2, cy - 1}, {cx, cy - 3}, {cx + 3, cy}});
    polyline(p, {{cx - 3, cy + 3}, {cx, cy}, {cx + 4, cy + 4}});
    polyline(p, {{cx - 2, cy + 3}, {cx, cy + 1}, {cx + 3, cy + 4}});
    p.restore();
}

// The 32-bit formats let each scan line be read as QRgb. Magenta is matched on colour alone and
// left as it is, so it can still serve as a transparent key afterwards; others take their largest
// channel, so (200, 50, 10) becomes 200.
QImage BMPTOGRAY(const QImage& image) {
    if (image.isNull()) return {};
    const bool alpha = image.hasAlphaChannel();
    QImage out = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QRgb magenta = qRgb(255, 0, 255);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            if ((px & 0xFFFFFF) == (magenta & 0xFFFFFF) || qAlpha(px) == 0) continue;
            const int g = std::max({qRed(px), qGreen(px), qBlue(px)});
            line[x] = qRgba(g, g, g, qAlpha(px));
        }
    }
    return out;
}

QImage ICONTOGRAY(const QIcon& icon) {
    // The canvas is filled with magenta first, so whatever the icon leaves unpainted stays magenta
    // and BMPTOGRAY passes it over.
    QImage canvas(33, 33, QImage::Format_RGB32);
    canvas.fill(toQColor(CLR_MAGENTA));
    {
        QPainter p(&canvas);
        icon.paint(&p, QRect(0, 0, 32, 32));
    }
    return BMPTOGRAY(canvas);
}

// The key is the top-left pixel's colour without alpha; every pixel of that colour becomes fully
// transparent (0).
QImage keyedByCorner(const QImage& image) {
    if (image.isNull() || image.hasAlphaChannel()) return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = out.pixel(0, 0) & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return out;
}

void drawTransparent(QPainter& p, int nLeft, int nTop, const QImage& image) {
    if (image.isNull()) return;
    p.drawImage(nLeft, nTop, keyedByCorner(image));
}

// The image is scaled only when both sizes are positive and differ from its own.
void DRAWSTATE(QPainter& p, const QImage& image, int nLeft, int nTop, int nWidth, int nHeight) {
    if (image.isNull()) return;
    QImage src = image.convertToFormat(QImage::Format_ARGB32);
    if (nWidth > 0 && nHeight > 0 && (nWidth != src.width() || nHeight != src.height()))
        src = src.scaled(nWidth, nHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The shape is every visible pixel that is not light; the light ones vanish into the face colour.
    auto shape = [&](Color c) {
        QImage out(src.size(), QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        const QRgb ink = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        for (int y = 0; y < src.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < src.width(); ++x) {
                const QRgb px = in[x];
                // Mostly transparent pixels (alpha below 128) and light ones (gray 192 or more)
                // leave no mark; every other pixel becomes opaque ink.
                if (qAlpha(px) < 128) continue;
                if (qGray(px) >= 192) continue;
                o[x] = ink;
            }
        }
        return out;
    };
    // The highlight copy goes first, one pixel down and right, so the shadow copy drawn over it
    // leaves the highlight showing only along the lower and right edges of the shape.
    p.drawImage(nLeft + 1, nTop + 1, shape(GetSysColor(COLOR_BTNHIGHLIGHT)));
    p.drawImage(nLeft, nTop, shape(GetSysColor(COLOR_BTNSHADOW)));
}

QFont CREAFBOLD(const QFont& font) {
    QFont f(font);
    f.setWeight(QFont::Bold);
    return f;
}

QFont CREAFUNDER(const QFont& font) {
    QFont f(font);
    f.setUnderline(true);
    return f;
}

QFont CREAFCAPT() {
    return QFontDatabase::systemFont(QFontDatabase::TitleFont);
}

// Mnemonics are always on. DT_LEFT is 0, so left is the default and centre beats right; DT_VCENTER
// counts only with DT_SINGLELINE, and DT_WORDBREAK is ignored with it. DT_CENTER | DT_VCENTER |
// DT_SINGLELINE gives AlignHCenter | AlignVCenter | TextSingleLine.
int qtTextFlags(int f) {
    int q = Qt::TextShowMnemonic;
    if (f & DT_CENTER)
        q |= Qt::AlignHCenter;
    else if (f & DT_RIGHT)
        q |= Qt::AlignRight;
    else
        q |= Qt::AlignLeft;
    if ((f & DT_SINGLELINE) && (f & DT_VCENTER))
        q |= Qt::AlignVCenter;
    else
        q |= Qt::AlignTop;
    if (f & DT_SINGLELINE)
        q |= Qt::TextSingleLine;
    else if (f & DT_WORDBREAK)
        q |= Qt::TextWordWrap;
    return q;
}

void DRAWTEXT(QPainter& p, const QString& cText, const ARect& aRect, int nDTFlags) {
    if (cText.isEmpty() || aRect.right <= aRect.left) return;
    p.save();
    // The clip keeps text that overflows inside the rectangle; restore removes the clip again.
    p.setClipRect(aRect.toQRect(), Qt::IntersectClip);
    p.drawText(aRect.toQRect(), qtTextFlags(nDTFlags), cText);
    p.restore();
}

int textHeight(const QFont& font, const QString& cText, int nWidth, int nDTFlags) {
    if (cText.isEmpty()) return 0;
    const QFontMetrics fm(font);
    // The rectangle's height of 10 does not limit the result, since boundingRect returns what the
    // text needs; the width is kept at 1 or more.
    return fm.boundingRect(QRect(0, 0, std::max(1, nWidth), 10), qtTextFlags(nDTFlags), cText).height();
}

int NDAYSMONTH(const QDate& dDate) {
    return dDate.isValid() ? dDate.daysInMonth() : 0;
}

// QDate rejects impossible days, for example day 31 of month 4, and that gives an empty date.
QDate NS2DATE(int nDay, int nMonth, int nYear) {
    const QDate d(nYear, nMonth, nDay);
    return d.isValid() ? d : QDate();
}
