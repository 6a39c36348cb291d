/*
 * Keeps a strip of small images in cells of one size and draws them by number. Add loads an icon,
 * a resource or a file, lets the first image fix the cell size, and records an entry in aBmps. It
 * then makes the image gray if asked, keys its transparency, and rebuilds hBmpMem one cell wider
 * around the new image. Draw gets its cell through cell(), scales it and draws it plainly or with
 * DRAWSTATE.
 */
#include "ui/imglist.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "ui/bitmaps.h"
#include "ui/image.h"

namespace {

// An image without an alpha channel as the masked drawing puts it into the strip: its background (the
// colour of its top-left pixel) and the magenta key transparent.
QImage keyed(const QImage& image) {
    // A null image, or one with its own alpha, goes into the strip unchanged.
    if (image.isNull() || image.hasAlphaChannel()) return image;
    QImage out = keyedByCorner(image);
    // Only the colour bits are compared, so the magenta key matches whatever the pixel's alpha.
    const QRgb magenta = qRgb(255, 0, 255) & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == magenta) line[x] = 0;
    }
    return out;
}

}  // namespace

TC5ImgList::TC5ImgList(bool gray, Color mask) : nColorMask(mask), lGrayScale(gray) {}

int TC5ImgList::Add(const QString& cImage, std::optional<bool> lIcon) {
    if (cImage.isEmpty()) return 0;
    // A name added before is not loaded again: it gets the number it already has, counting from 1.
    for (size_t i = 0; i < aBmps.size(); ++i)
        if (aBmps[i].cName == cImage) return int(i) + 1;

    const bool icon = lIcon.value_or(cImage.toUpper().contains(QStringLiteral(".ICO")));
    QImage img;
    int w = 0, h = 0;
    if (icon) {
        img = ui::loadIcon(cImage);
        w = h = 32;
    } else {
        img = ui::resourceImage(cImage);
        if (img.isNull()) img = FILOADIMG(cImage);
        w = img.width();
        h = img.height();
    }
    // The first image fixes the cells, even when it did not load.
    if (aBmps.empty()) {
        // If the first image fails to load, the cells still get a size (32 x 32, as an icon always
        // does), but no entry is added.
        nWSize = img.isNull() && !icon ? 32 : w;
        nHSize = img.isNull() && !icon ? 32 : h;
    }
    if (img.isNull()) return 0;

    aBmps.push_back({cImage, w, h});
    const int k = int(aBmps.size());
    if (lGrayScale) img = BMPTOGRAY(img);
    img = keyed(img);

    // Each Add rebuilds the whole strip k cells wide: a third image in 16 x 16 cells gives a 48 x
    // 16 strip.
    QImage strip(nWSize * k, nHSize, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    // Source mode copies the old cells exactly, transparent pixels included.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (!hBmpMem.isNull()) p.drawImage(0, 0, hBmpMem, 0, 0, nWSize * (k - 1), nHSize);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The clip keeps an image larger than the cells from spilling into the next cell.
    p.setClipRect(nWSize * (k - 1), 0, nWSize, nHSize);
    p.drawImage(nWSize * (k - 1), 0, img);
    p.end();
    hBmpMem = strip;
    return k;
}

QImage TC5ImgList::cell(int nImage) const {
    if (nImage < 1 || nImage > int(aBmps.size()) || hBmpMem.isNull()) return {};
    const Entry& e = aBmps[size_t(nImage - 1)];
    return hBmpMem.copy(nWSize * (nImage - 1), 0, std::min(e.nWidth, nWSize), std::min(e.nHeight, nHSize));
}

void TC5ImgList::Draw(QPainter& p, int nImage, int nTop, int nLeft, bool lDisabled, int nWidth,
                      int nHeight) const {
    QImage img = cell(nImage);
    if (img.isNull()) return;
    const Entry& e = aBmps[size_t(nImage - 1)];
    const int w = nWidth > 0 ? nWidth : e.nWidth;
    const int h = nHeight > 0 ? nHeight : e.nHeight;
    // The cell part scaled as the whole image would be.
    const int cw = w * img.width() / std::max(1, e.nWidth);
    const int ch = h * img.height() / std::max(1, e.nHeight);
    if (cw != img.width() || ch != img.height())
        img = img.scaled(cw, ch, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (lDisabled)
        DRAWSTATE(p, img, nLeft, nTop, cw, ch);
    else
        p.drawImage(nLeft, nTop, img);
}

void TC5ImgList::End() {
    hBmpMem = QImage();
}

int TC5ImgList::nWidth(int nImage) const {
    return nImage >= 1 && nImage <= int(aBmps.size()) ? aBmps[size_t(nImage - 1)].nWidth : 0;
}

int TC5ImgList::nHeight(int nImage) const {
    return nImage >= 1 && nImage <= int(aBmps.size()) ? aBmps[size_t(nImage - 1)].nHeight : 0;
}
