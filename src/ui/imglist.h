#pragma once
// An image strip: small images packed side by side in cells of one size (the size of the first image
// stored), each drawn by its number, normally or in the disabled look. A side menu keeps one for all its
// items, so an image used by several items is loaded once.
//
// Transparency: images with an alpha channel keep it; an image without one (a bitmap file) has its
// background, the colour of its top-left pixel, and the magenta key made transparent as it enters.

#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "ui/draw.h"

class QPainter;

class TC5ImgList {
  public:
    struct Entry {
        QString cName;
        int nWidth = 0;
        int nHeight = 0;
    };

    explicit TC5ImgList(bool lGrayScale = false, Color nColorMask = CLR_MAGENTA);

    // Adds the image named cImage and returns its number (from 1), the number it already has when the
    // name was added before, or 0 when nothing could be loaded. Without lIcon the name is an icon when it
    // contains ".ICO" in any case. An icon is a file when the name has a point, else a resource, and counts
    // as 32 x 32; a bitmap is a resource, else a file.
    int Add(const QString& cImage, std::optional<bool> lIcon = std::nullopt);

    // Draws image nImage with its top-left corner at (nLeft, nTop), at nWidth x nHeight (0: its own size).
    // A larger image than the cells shows only the part its cell holds.
    void Draw(QPainter& p, int nImage, int nTop, int nLeft, bool lDisabled = false, int nWidth = 0,
              int nHeight = 0) const;

    // Frees the strip.
    void End();

    int nWidth(int nImage) const;
    int nHeight(int nImage) const;

    std::vector<Entry> aBmps;
    Color nColorMask;
    QImage hBmpMem;  // the strip; transparent where the cells have no image
    int nWSize = 0;
    int nHSize = 0;
    bool lGrayScale;

  private:
    QImage cell(int nImage) const;
};
