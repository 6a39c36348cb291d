#pragma once
// BMP files built byte by byte, as the tests of pictures need them: any information header (40 bytes,
// or the 108 and 124 of editors' files), bit count, compression, palette and pixel data, so that files
// cut short or with broken streams can be made exactly.

#include <QByteArray>
#include <QtGlobal>

namespace bmptest {

inline void le32(QByteArray& out, quint32 v) {
    out.append(char(v)).append(char(v >> 8)).append(char(v >> 16)).append(char(v >> 24));
}

// A BMP file of w x h pixels with an information header of `header` bytes, its palette (4 bytes a colour)
// and its pixel data as given.
inline QByteArray bmpFile(quint32 header, int w, int h, int bits, quint32 compression,
                          const QByteArray& palette, const QByteArray& pixels) {
    QByteArray info;
    for (quint32 v : {header, quint32(w), quint32(h)}) le32(info, v);
    info.append(char(1)).append(char(0)).append(char(bits)).append(char(0));
    for (quint32 v : {compression, quint32(pixels.size()), 2835u, 2835u, quint32(palette.size() / 4), 0u})
        le32(info, v);
    if (header >= 108) {
        // Bit fields of 32-bit pixels; the colour space "sRGB".
        for (quint32 v : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0u}) le32(info, v);
        info.append("BGRs", 4);
    }
    info.append(QByteArray(int(header) - info.size(), '\0'));
    QByteArray file("BM");
    const quint32 offset = 14 + header + quint32(palette.size());
    le32(file, offset + quint32(pixels.size()));
    le32(file, 0);
    le32(file, offset);
    return file + info + palette + pixels;
}

}  // namespace bmptest
