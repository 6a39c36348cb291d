#include "ui/picturedata.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace picturedata {

namespace {

uint32_t le16(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t le32(const unsigned char* p) {
    return le16(p) | le16(p + 2) << 16;
}

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;

// Walks an RLE8 or RLE4 stream over a picture of w x h pixels, bottom row first, handing every pixel it
// gives to put(x, y, index) with y counted from the bottom. Runs that pass the end of a row are cut at
// its edge, as Windows draws them.
template <typename Put>
BmpData walkRle(const unsigned char* d, size_t size, size_t p, int64_t w, int64_t h, bool four, Put put) {
    int64_t x = 0, y = 0;
    bool sparse = false;
    auto finished = [&] { return y >= h || (y == h - 1 && x >= w); };
    // Pixel i of a run: RLE4 alternates the two halves of its byte.
    auto value = [four](unsigned byte, unsigned i) {
        return four ? (i % 2 ? byte & 0x0F : byte >> 4) : byte;
    };
    for (;;) {
        if (size - p < 2) return finished() ? (sparse ? BmpData::Sparse : BmpData::Whole) : BmpData::Broken;
        const unsigned n = d[p], v = d[p + 1];
        p += 2;
        if (n > 0) {  // a run of n pixels of one value (or two alternating ones)
            if (y >= h) return BmpData::Broken;
            for (unsigned i = 0; i < n && x < w; ++i, ++x) put(x, y, value(v, i));
            continue;
        }
        switch (v) {
            case 0:  // end of line
                if (x < w) sparse = true;
                x = 0;
                if (++y > h) return BmpData::Broken;
                break;
            case 1:  // end of the picture: what is left is background
                return finished() && !sparse ? BmpData::Whole : BmpData::Sparse;
            case 2: {  // a jump right and up
                if (size - p < 2) return BmpData::Broken;
                const unsigned dx = d[p], dy = d[p + 1];
                p += 2;
                x += dx;
                y += dy;
                if (x > w || y > h || (y == h && x > 0)) return BmpData::Broken;
                if (dx || dy) sparse = true;
                break;
            }
            default: {  // v pixels given one by one, padded to a whole word
                if (y >= h) return BmpData::Broken;
                const size_t bytes = four ? (v + 1) / 2 : v;
                if (size - p < bytes) return BmpData::Broken;
                for (unsigned i = 0; i < v && x < w; ++i, ++x) put(x, y, value(d[p + (four ? i / 2 : i)], i));
                p = std::min(size, p + bytes + (bytes & 1));
                break;
            }
        }
    }
}

// What the BMP header says of the picture.
struct Header {
    uint32_t offset = 0, size = 0;  // of the pixel data, and of the information header
    int64_t w = 0, h = 0;
    uint32_t bits = 0, compression = 0, imageSize = 0, colours = 0;
};

std::optional<Header> readHeader(const unsigned char* d, size_t size) {
    if (size < 18 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
    Header r;
    r.offset = le32(d + 10);
    r.size = le32(d + 14);
    if (r.size == 12) {  // the oldest header: 16-bit sizes, no compression
        if (size < 26) return r;
        r.w = le16(d + 18);
        r.h = le16(d + 20);
        r.bits = le16(d + 24);
    } else if (r.size >= 40 && size >= 14 + 40) {
        r.w = int32_t(le32(d + 18));
        r.h = int32_t(le32(d + 22));
        r.bits = le16(d + 28);
        r.compression = le32(d + 30);
        r.imageSize = le32(d + 34);
        r.colours = le32(d + 46);
    }
    return r;
}

bool isRle(const Header& h) {
    return (h.compression == kRle8 || h.compression == kRle4) && h.size >= 40 && h.size != 64;
}

}  // namespace

std::optional<IndexedPicture> decodeRle(const unsigned char* d, size_t size, uint64_t maxPixels) {
    const std::optional<Header> h = readHeader(d, size);
    if (!h || !isRle(*h) || checkBmp(d, size) == BmpData::Broken) return std::nullopt;
    if (uint64_t(h->w) * uint64_t(h->h) > maxPixels) return std::nullopt;
    const bool four = h->compression == kRle4;
    const uint32_t most = four ? 16 : 256;
    const uint32_t count = h->colours == 0 || h->colours > most ? most : h->colours;
    const size_t table = size_t(14) + h->size;
    if (table + size_t(count) * 4 > h->offset) return std::nullopt;
    IndexedPicture pic;
    pic.width = int(h->w);
    pic.height = int(h->h);
    pic.colours.assign(most, 0xFF000000u);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* c = d + table + size_t(i) * 4;  // blue, green, red, unused
        pic.colours[i] = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
    }
    // Pixels the stream skips stay on the background, colour 0.
    pic.pixels.assign(size_t(h->w) * size_t(h->h), 0);
    walkRle(d, size, h->offset, h->w, h->h, four, [&](int64_t x, int64_t y, unsigned index) {
        pic.pixels[size_t(h->h - 1 - y) * size_t(h->w) + size_t(x)] = static_cast<unsigned char>(index);
    });
    return pic;
}

BmpData checkBmp(const unsigned char* d, size_t size) {
    const std::optional<Header> hd = readHeader(d, size);
    if (!hd) return BmpData::NotBmp;
    const Header& h = *hd;
    if (h.size != 12 && h.size < 40) return BmpData::Broken;
    // The 64-byte header of another system numbers its own compressions from 3: left to the readers.
    if (h.size == 64 && h.compression >= 3) return BmpData::Whole;
    if (h.w <= 0 || h.h == 0 || h.offset < 14 + h.size || h.offset >= size) return BmpData::Broken;
    switch (h.compression) {
        case kRgb:
        case kBitFields:
        case kAlphaBitFields: {
            const uint32_t bits = h.bits;
            if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 &&
                bits != 64)
                return BmpData::Broken;
            // Rows padded to whole 4-byte words; the last row's padding may be left out.
            const uint64_t stride = (uint64_t(h.w) * bits + 31) / 32 * 4;
            const uint64_t row = (uint64_t(h.w) * bits + 7) / 8;
            const uint64_t need = uint64_t(h.offset) + stride * uint64_t(std::llabs(h.h) - 1) + row;
            return need <= size ? BmpData::Whole : BmpData::Broken;
        }
        case kRle8:
        case kRle4:
            // Compressed pictures are stored bottom row first only.
            if (h.h < 0 || h.bits != (h.compression == kRle8 ? 8u : 4u)) return BmpData::Broken;
            return walkRle(d, size, h.offset, h.w, h.h, h.compression == kRle4,
                           [](int64_t, int64_t, unsigned) {});
        case kJpeg:
        case kPng:
            return uint64_t(h.offset) + h.imageSize <= size ? BmpData::Whole : BmpData::Broken;
        default:
            return BmpData::Whole;  // a compression the readers know or refuse on their own
    }
}

bool jpegComplete(const unsigned char* d, size_t size) {
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    size_t p = 2;
    // The marker segments up to the first scan, each with its length.
    for (;;) {
        if (size - p < 4 || d[p] != 0xFF) return false;
        const unsigned marker = d[p + 1];
        if (marker == 0xFF) {  // fill byte
            ++p;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            p += 2;
            continue;
        }
        if (marker == 0xD9) return false;  // the end before any picture
        const size_t length = size_t(d[p + 2]) << 8 | d[p + 3];
        if (length < 2 || size - p - 2 < length) return false;
        p += 2 + length;
        if (marker == 0xDA) break;
    }
    // In the coded data a 0xFF byte is always followed by 0 or a restart marker: the end-of-image mark
    // stands only where the picture ends.
    for (; p + 1 < size; ++p)
        if (d[p] == 0xFF && d[p + 1] == 0xD9) return true;
    return false;
}

}  // namespace picturedata
