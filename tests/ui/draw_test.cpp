/*
 * Checks the drawing helpers pixel by pixel on RGB32 images: gradients first as band lists from
 * gradientBands and then as painted pixels, and after them hit tests, gray conversion, chevrons,
 * boxes, corner keying, dates and colour numbers. The small helpers make a filled canvas and read
 * a pixel back as a Color, so results compare directly with the RGBCOLOR and CLR_ constants.
 */
#include "ui/draw.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>

namespace {

// Black by default, so any row a gradient fails to reach stays black and can be told apart from
// its first colour.
QImage canvas(int w, int h, QColor fill = Qt::black) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

Color at(const QImage& img, int x, int y) {
    return fromQColor(img.pixelColor(x, y));
}

}  // namespace

TEST(Gradient, HundredBandsOverFourHundredRows) {
    // 400 rows over 100 bands puts band tops 400/100 = 4 rows apart; each band takes one extra row
    // so neighbours overlap.
    const auto bands = gradientBands({0, 0, 400, 10}, CLR_BLACK, CLR_WHITE, true, 100);
    ASSERT_EQ(bands.size(), 100u);
    EXPECT_EQ(bands[1].rect, (ARect{4, 0, 9, 10}));  // 4 apart, 5 rows with the overlap
    EXPECT_EQ(bands.back().rect, (ARect{396, 0, 401, 10}));
    EXPECT_EQ(bands.back().color, RGBCOLOR(252, 252, 252));

    // Painted, the last band reaches the row under the area.
    QImage img = canvas(10, 402);
    QPainter p(&img);
    // The canvas is 402 rows tall so the overlap row of the last band, row 400, can be seen along
    // with the untouched row 401 below it.
    C5DEGRADA(p, {0, 0, 400, 10}, CLR_BLACK, CLR_WHITE, true);
    p.end();
    EXPECT_EQ(at(img, 5, 0), CLR_BLACK);
    EXPECT_EQ(at(img, 5, 400), RGBCOLOR(252, 252, 252));
    EXPECT_EQ(at(img, 5, 401), CLR_BLACK);
}

TEST(Gradient, HundredFiftyBandsLeaveTheRemainderToTheLast) {
    // 400/150 is 2 in integer division, so 149 bands take rows 0 to 297 and the last band covers
    // everything from 298 on.
    const auto bands = gradientBands({0, 0, 400, 10}, CLR_BLACK, CLR_WHITE, true, 150);
    ASSERT_EQ(bands.size(), 150u);
    for (int i = 0; i < 149; ++i) ASSERT_EQ(bands[size_t(i)].rect.top, 2 * i);
    EXPECT_EQ(bands.back().rect, (ARect{298, 0, 401, 10}));
    EXPECT_EQ(bands.back().color, RGBCOLOR(253, 253, 253));
}

TEST(Gradient, NarrowAreas) {
    struct Case {
        int width;
        size_t bands;
    };
    // The band count is capped by the columns on hand: 40 columns give 40 bands, while a width of
    // zero or less gives no bands at all.
    for (const Case c : {Case{40, 40}, Case{1, 1}, Case{0, 0}, Case{-3, 0}}) {
        const auto bands = gradientBands({0, 0, 10, c.width}, CLR_WHITE, CLR_BLACK, false, 100);
        ASSERT_EQ(bands.size(), c.bands) << c.width;
        if (c.width == 1) {
            EXPECT_EQ(bands[0].color, CLR_WHITE);
            // A single column still gets its overlap column, so its right edge is 2.
            EXPECT_EQ(bands[0].rect, (ARect{0, 0, 10, 2}));  // two columns
        }
        if (c.width == 40) {
            EXPECT_EQ(bands.back().color, RGBCOLOR(6, 6, 6));
        }
    }
}

TEST(Gradient, DrawsBothDirectionsWithinChannels) {
    QImage img = canvas(100, 10);
    QPainter p(&img);
    // Red falls while green rises and blue stays level, so each channel is checked on its own,
    // within a few steps at the far edge.
    DEGRADASO(p, {0, 0, 10, 100}, RGBCOLOR(255, 0, 100), RGBCOLOR(0, 255, 100), false);
    p.end();
    EXPECT_EQ(at(img, 0, 5), RGBCOLOR(255, 0, 100));
    const Color end = at(img, 99, 5);
    EXPECT_LE(GetRValue(end), 3);
    EXPECT_GE(GetGValue(end), 252);
    EXPECT_EQ(GetBValue(end), 100);
}

TEST(Drawing, PointInRectangleExcludesRightAndBottom) {
    // This rectangle holds only the pixel (5,10), since the right and bottom edges are outside.
    const ARect r{5, 10, 6, 11};
    EXPECT_TRUE(PTINRECT(5, 10, r));
    EXPECT_FALSE(PTINRECT(6, 10, r));
    EXPECT_FALSE(PTINRECT(5, 11, r));
}

TEST(Drawing, GrayKeepsMagentaAndTakesTheLargestChannel) {
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    // The gray value is the largest channel, so 200 comes out of green here.
    img.setPixel(1, 0, qRgb(10, 200, 30));
    img.setPixel(2, 0, qRgb(255, 0, 255));
    const QImage g = BMPTOGRAY(img);
    EXPECT_EQ(g.pixel(0, 0) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
    EXPECT_EQ(g.pixel(1, 0) & 0xFFFFFF, qRgb(200, 200, 200) & 0xFFFFFF);
    EXPECT_EQ(g.pixel(2, 0) & 0xFFFFFF, qRgb(255, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);  // source untouched

    // A null icon still gives a 33 by 33 image whose corner is magenta.
    const QImage icon = ICONTOGRAY(QIcon());
    EXPECT_EQ(icon.size(), QSize(33, 33));
    EXPECT_EQ(icon.pixel(32, 32) & 0xFFFFFF, qRgb(255, 0, 255) & 0xFFFFFF);
}

TEST(Drawing, ChevronsArePixelExact) {
    QImage img = canvas(20, 20, Qt::white);
    QPainter p(&img);
    // Line end points are not painted, so a stroke ends one pixel short of its target unless the
    // next segment starts there.
    ARROWDOWN(p, 0, 0, 20, 20, RGBCOLOR(255, 0, 0));  // centre (10, 10)
    p.end();
    const Color red = RGBCOLOR(255, 0, 0);
    // First stroke of the upper chevron: (7,7) -> (10,10) -> (14,6), end points not painted.
    EXPECT_EQ(at(img, 7, 7), red);
    EXPECT_EQ(at(img, 10, 10), red);  // painted as the start of the second segment
    EXPECT_EQ(at(img, 13, 7), red);
    EXPECT_EQ(at(img, 14, 6), CLR_WHITE);
    // Lower chevron, four rows further down.
    EXPECT_EQ(at(img, 10, 14), red);
    EXPECT_EQ(at(img, 10, 12), CLR_WHITE);

    QImage up = canvas(20, 20, Qt::white);
    QPainter q(&up);
    ARROWUP(q, 0, 0, 20, 20, red);
    q.end();
    EXPECT_EQ(at(up, 10, 6), red);  // tip of the upper chevron
    EXPECT_EQ(at(up, 10, 10), red);
}

TEST(Drawing, BoxesCoverTheirEdges) {
    QImage img = canvas(10, 10, Qt::white);
    QPainter p(&img);
    // The outline covers rows and columns 2 to 7; the right and bottom edges at 8 stay outside,
    // and the inside is left unpainted.
    BOXEX(p, {2, 2, 8, 8}, RGBCOLOR(0, 0, 255));
    p.end();
    EXPECT_EQ(at(img, 2, 2), RGBCOLOR(0, 0, 255));
    EXPECT_EQ(at(img, 7, 7), RGBCOLOR(0, 0, 255));
    EXPECT_EQ(at(img, 8, 8), CLR_WHITE);
    EXPECT_EQ(at(img, 4, 4), CLR_WHITE);
}

TEST(Drawing, CornerColourIsTransparent) {
    QImage img(4, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(240, 240, 240));
    img.setPixel(1, 0, qRgb(20, 20, 20));
    img.setPixel(2, 0, qRgb(240, 240, 240));
    // Only an exact match with the corner colour becomes transparent; a channel off by one stays
    // opaque.
    img.setPixel(3, 0, qRgb(241, 240, 240));
    const QImage k = keyedByCorner(img);
    EXPECT_EQ(qAlpha(k.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(k.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(k.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(k.pixel(3, 0)), 255);
}

TEST(Drawing, MonthLengthAndDates) {
    EXPECT_EQ(NDAYSMONTH(QDate(2016, 2, 10)), 29);
    EXPECT_EQ(NDAYSMONTH(QDate(2015, 2, 1)), 28);
    EXPECT_EQ(NDAYSMONTH(QDate(2015, 12, 31)), 31);
    // A null date gives 0 rather than a month length.
    EXPECT_EQ(NDAYSMONTH(QDate()), 0);
    // The arguments are day, month, year; an impossible day gives an invalid date.
    EXPECT_FALSE(NS2DATE(29, 2, 2015).isValid());
    EXPECT_FALSE(NS2DATE(31, 4, 2020).isValid());
    EXPECT_EQ(NS2DATE(29, 2, 2016), QDate(2016, 2, 29));
}

TEST(Drawing, ColourNumbers) {
    EXPECT_EQ(CLR_MAGENTA, 16711935u);
    EXPECT_EQ(RGBCOLOR(255, 0, 255), CLR_MAGENTA);
    EXPECT_EQ(fromQColor(toQColor(RGBCOLOR(29, 87, 199))), RGBCOLOR(29, 87, 199));
    // The button face system colour follows the application palette's window colour.
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), fromQColor(QApplication::palette().color(QPalette::Window)));
}
