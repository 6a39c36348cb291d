#pragma once
// Drawing helpers of the interface components, over QPainter.
//
// Colours travel as colour numbers, red + green * 256 + blue * 65536, because the screens pass them so
// (nClrBox, nClrPane, ...). The Windows system colours the components use are mapped to palette roles
// in GetSysColor and nowhere else. Rectangles are ARect {top, left, bottom, right} with right and bottom
// exclusive, as the components compute them.

#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class QPainter;
class QIcon;

using Color = std::uint32_t;

constexpr Color RGBCOLOR(int r, int g, int b) {
    return Color(r & 0xFF) | (Color(g & 0xFF) << 8) | (Color(b & 0xFF) << 16);
}
constexpr int GetRValue(Color c) {
    return int(c & 0xFF);
}
constexpr int GetGValue(Color c) {
    return int((c >> 8) & 0xFF);
}
constexpr int GetBValue(Color c) {
    return int((c >> 16) & 0xFF);
}

// The transparent key of image strips and gray images.
constexpr Color CLR_MAGENTA = 16711935;
constexpr Color CLR_WHITE = 16777215;
constexpr Color CLR_BLACK = 0;

QColor toQColor(Color c);
Color fromQColor(const QColor& c);

// The system colours the components ask for, by their Windows index.
enum SysColor {
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
Color GetSysColor(int nIndex);

// Rectangle as the components pass it: {top, left, bottom, right}, right and bottom exclusive.
struct ARect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    static ARect from(const QRect& r) {
        return {r.top(), r.left(), r.top() + r.height(), r.left() + r.width()};
    }
    bool operator==(const ARect&) const = default;
};

// True when left <= nCol < right and top <= nRow < bottom.
bool PTINRECT(int nRow, int nCol, const ARect& aRect);

// Outline through (left, top), (right, top), (right, bottom), (left, bottom) with a 1-pixel pen.
void BOX(QPainter& p, const ARect& aRect, Color nColor, Qt::PenStyle nPenStyle = Qt::SolidLine);
// Rectangle outline covering left..right-1, top..bottom-1, interior untouched.
void BOXEX(QPainter& p, const ARect& aRect, Color nColor);
void FILLSOLIDRECT(QPainter& p, const ARect& aRect, Color nColor);
// Rounded outline (with the painter's pen and brush) covering left..right-1, top..bottom-1.
void ROUNDRECT(QPainter& p, int nTop, int nLeft, int nBottom, int nRight, int nEllipseWidth,
               int nEllipseHeight);

// Edge kinds and sides of DRAWEDGE.
enum {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
};
// Three-dimensional edge in the system's light and shadow colours.
void DRAWEDGE(QPainter& p, const ARect& aRect, int nEdge, int nFlags);

// Banded gradients: at most 100 (C5DEGRADA) or 150 (DEGRADASO) bands; each band reaches one pixel past its
// end, so the last one covers one row (or column) beyond the rectangle. lVertical: top to bottom.
void C5DEGRADA(QPainter& p, const ARect& aRect, Color nColorFrom, Color nColorTo, bool lVertical);
void DEGRADASO(QPainter& p, const ARect& aRect, Color nColorFrom, Color nColorTo, bool lVertical);
// The bands as (rectangle, colour) without painting; the two gradients above draw exactly these.
struct Band {
    ARect rect;
    Color color;
};
std::vector<Band> gradientBands(const ARect& aRect, Color nColorFrom, Color nColorTo, bool lVertical,
                                int nMaxBands);

// Two stacked 2-pixel chevrons centred in the box, in nClrPen.
void ARROWDOWN(QPainter& p, int nTop, int nLeft, int nBottom, int nRight, Color nClrPen);
void ARROWUP(QPainter& p, int nTop, int nLeft, int nBottom, int nRight, Color nClrPen);
// A line from (x1, y1) towards (x2, y2) without its end point, as a pen moving between points draws it.
void lineTo(QPainter& p, int x1, int y1, int x2, int y2);

// Gray copy: every pixel but magenta (and fully transparent ones) becomes the largest of its channels.
QImage BMPTOGRAY(const QImage& image);
// The icon on a magenta 33 x 33 image, in gray.
QImage ICONTOGRAY(const QIcon& icon);

// The disabled (embossed) look of an image: its dark pixels in the light colour one pixel down and right,
// then in the shadow colour in place.
void DRAWSTATE(QPainter& p, const QImage& image, int nLeft, int nTop, int nWidth, int nHeight);

// An image drawn with the colour of its top-left pixel left transparent (images without an alpha channel;
// an image with one is drawn as it is).
void drawTransparent(QPainter& p, int nLeft, int nTop, const QImage& image);
// The same keying as a new image with an alpha channel.
QImage keyedByCorner(const QImage& image);

// Derived fonts.
QFont CREAFBOLD(const QFont& font);
QFont CREAFUNDER(const QFont& font);
QFont CREAFCAPT();

// DrawText flags and their Qt equivalent.
enum {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
};
int qtTextFlags(int nDTFlags);
// Text in a rectangle; without DT_SINGLELINE the text starts at the top (vertical centring needs a single
// line). Mnemonic "&" is drawn as an underline.
void DRAWTEXT(QPainter& p, const QString& cText, const ARect& aRect, int nDTFlags);
// Height the text takes in a rectangle of the given width (wrapped with DT_WORDBREAK); 0 for an empty text.
int textHeight(const QFont& font, const QString& cText, int nWidth, int nDTFlags);

// Days in the month of dDate, 0 for an empty date.
int NDAYSMONTH(const QDate& dDate);
// The date of day, month and year; an impossible day gives an empty date.
QDate NS2DATE(int nDay, int nMonth, int nYear);
