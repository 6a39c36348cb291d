#pragma once
// Whether a picture file holds the whole of its picture, looked at from its bytes before any reader
// decodes it. A reader given a file cut short, or whose compressed data leads outside the picture, may
// still hand back a picture of the full size: its missing part is then whatever the reader's buffer
// held (black, or memory left from an earlier picture). Such a file is refused whole instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace picturedata {

enum class BmpData {
    NotBmp,  // no BMP header: not for this check
    Whole,   // every pixel of the picture is in the file
    Sparse,  // a valid RLE stream that leaves pixels to the background (a jump, an early end of a
             // line or of the picture): whole for a reader that fills the background first
    Broken,  // the pixel data ends before the picture does, or an RLE escape leads outside it
};

// The BMP header and the pixel data it announces, RLE streams walked to their end.
BmpData checkBmp(const unsigned char* data, size_t size);

// An RLE8 or RLE4 BMP picture decoded by the walk that checks it: its palette indices, top row first,
// the pixels its stream skips on the background (index 0), and its colour table (0xAARRGGBB). Nothing
// when the file is no RLE BMP, is broken, or has more than maxPixels pixels.
struct IndexedPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> colours;
    std::vector<unsigned char> pixels;
};
std::optional<IndexedPicture> decodeRle(const unsigned char* data, size_t size, uint64_t maxPixels);

// A JPEG file reaches its end-of-image mark after its first scan: one cut short does not.
bool jpegComplete(const unsigned char* data, size_t size);

}  // namespace picturedata
