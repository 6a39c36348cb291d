/*
 * Tests the image strip: Add returns a 1-based index for each image, 0 for an empty, unknown or
 * unreadable one, and loads a repeated name only once. The first image that loads sets the cell
 * size the strip bitmap is laid out in. Icons count as 32 pixels, Draw leaves a bitmap's corner
 * colour transparent and paints the disabled and gray looks differently, and End empties the strip
 * so a later Draw paints nothing.
 */
#include "ui/imglist.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A bitmap file of the given size: background (the corner) light gray, a dark square in the middle.
QString writeBmp(const QTemporaryDir& dir, const QString& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // Pixel (0,0) takes this light gray, the colour Draw is expected to treat as background.
    img.fill(qRgb(240, 240, 240));
    // For 16x16 the dark square covers 4 to 11 in both axes, so the cell's middle (8,8) is dark
    // and its corner is not.
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int x = w / 4; x < 3 * w / 4; ++x) img.setPixel(x, y, qRgb(200, 0, 0));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
}

}  // namespace

TEST(ImageStrip, NamesAreLoadedOnce) {
    TC5ImgList strip;
    EXPECT_EQ(strip.Add("16_NUEVO"), 1);
    EXPECT_EQ(strip.Add("16_BORRAR"), 2);
    EXPECT_EQ(strip.Add("16_NUEVO"), 1);
    EXPECT_EQ(strip.aBmps.size(), 2u);
    EXPECT_EQ(strip.nWSize, 16);
    // Two 16-pixel cells side by side give a strip 32 wide and 16 high.
    EXPECT_EQ(strip.hBmpMem.size(), QSize(32, 16));
    EXPECT_EQ(strip.Add(""), 0);
    EXPECT_EQ(strip.Add("NO_SUCH_IMAGE"), 0);
    EXPECT_EQ(strip.aBmps.size(), 2u);
}

TEST(ImageStrip, FirstImageFixesTheCells) {
    QTemporaryDir dir;
    const QString small = writeBmp(dir, "a.bmp", 16, 16);
    const QString big = writeBmp(dir, "b.bmp", 24, 24);
    TC5ImgList strip;
    EXPECT_EQ(strip.Add(small), 1);
    EXPECT_EQ(strip.Add(big), 2);
    // The 24x24 image keeps its own size, but the cells stay at the first image's 16, so two cells
    // make the strip 32 wide.
    EXPECT_EQ(strip.nWSize, 16);
    EXPECT_EQ(strip.nHSize, 16);
    EXPECT_EQ(strip.nWidth(2), 24);
    EXPECT_EQ(strip.nHeight(2), 24);
    EXPECT_EQ(strip.hBmpMem.width(), 32);
}

TEST(ImageStrip, FailedFirstImageStillSetsTheCells) {
    QTemporaryDir dir;
    TC5ImgList strip;
    EXPECT_EQ(strip.Add(dir.filePath("missing.bmp")), 0);
    // After a failed first load the cells read 32x32, yet the next image that loads sets them to
    // its own 20x12.
    EXPECT_EQ(strip.nWSize, 32);
    EXPECT_EQ(strip.nHSize, 32);
    EXPECT_EQ(strip.Add(writeBmp(dir, "c.bmp", 20, 12)), 1);
    EXPECT_EQ(strip.nWSize, 20);
    EXPECT_EQ(strip.nHSize, 12);
}

TEST(ImageStrip, IconsCountAsThirtyTwo) {
    QTemporaryDir dir;
    QImage ico(16, 16, QImage::Format_ARGB32);
    ico.fill(Qt::transparent);
    ico.setPixel(8, 8, qRgba(0, 0, 255, 255));
    const QString path = dir.filePath("x.ico");
    ASSERT_TRUE(ico.save(path, "ICO"));
    TC5ImgList strip;
    EXPECT_EQ(strip.Add(path), 1);  // ".ico" makes it an icon
    // The 16x16 icon is counted as 32 wide.
    EXPECT_EQ(strip.nWidth(1), 32);
    EXPECT_EQ(strip.nWSize, 32);
    EXPECT_EQ(strip.nHSize, 32);
}

TEST(ImageStrip, BitmapBackgroundIsTransparentAndDisabledLookDiffers) {
    QTemporaryDir dir;
    const QString bmp = writeBmp(dir, "d.bmp", 16, 16);
    TC5ImgList strip;
    ASSERT_EQ(strip.Add(bmp), 1);
    QImage target(40, 20, QImage::Format_RGB32);
    target.fill(qRgb(0, 128, 0));
    QPainter p(&target);
    // Drawn at row 2, column 3 in the normal look, then at column 22 in the disabled look; the
    // 40-wide target fits both 16-pixel cells.
    strip.Draw(p, 1, 2, 3);
    strip.Draw(p, 1, 2, 22, true);
    p.end();
    EXPECT_EQ(target.pixel(3, 2), qRgb(0, 128, 0));  // corner colour shows the background
    EXPECT_EQ(target.pixel(3 + 8, 2 + 8), qRgb(200, 0, 0));
    EXPECT_NE(target.pixel(22 + 8, 2 + 8), qRgb(200, 0, 0));  // embossed in gray

    TC5ImgList gray(true);
    ASSERT_EQ(gray.Add(bmp), 1);
    QImage g(20, 20, QImage::Format_RGB32);
    g.fill(Qt::black);
    QPainter q(&g);
    gray.Draw(q, 1, 0, 0);
    q.end();
    // A gray strip is expected to paint the red middle as (200,200,200).
    EXPECT_EQ(g.pixel(8, 8), qRgb(200, 200, 200));
}

TEST(ImageStrip, EndFreesTheStrip) {
    TC5ImgList strip;
    strip.Add("16_NUEVO");
    strip.End();
    EXPECT_TRUE(strip.hBmpMem.isNull());
    QImage target(16, 16, QImage::Format_RGB32);
    QPainter p(&target);
    // After End the strip is empty, so this call has nothing to paint.
    strip.Draw(p, 1, 0, 0);  // nothing to draw, no crash
}
