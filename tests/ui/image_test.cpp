#include "ui/image.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>
#include <zlib.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>
#include <vector>

#include "shell/msg.h"
#include "support/bmp.h"

namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(10, 120, 200));
    img.setPixel(0, 0, qRgb(250, 10, 10));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path, format));
    return path;
}

// The extent of the picture's colour in a grab of the control (the picture is one colour).
QSize paintedSize(QWidget* w) {
    const QImage img = w->grab().toImage();
    int maxX = -1, maxY = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - 10) < 12 && std::abs(c.green() - 120) < 12 &&
                std::abs(c.blue() - 200) < 12) {
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    return QSize(maxX + 1, maxY + 1);
}

}  // namespace

TEST(ZoomImage, FitKeepsProportionsAndNeverEnlarges) {
    struct Case {
        int W, H, CW, CH, w, h;
    };
    for (const Case c : {Case{800, 600, 400, 400, 400, 300}, Case{600, 800, 400, 300, 225, 300},
                         Case{1000, 1000, 400, 300, 300, 300}, Case{900, 1000, 300, 800, 300, 333},
                         Case{400, 300, 400, 300, 400, 300}, Case{100, 50, 400, 300, 100, 50}}) {
        EXPECT_EQ(TZoomImage::fitSize(c.W, c.H, c.CW, c.CH), QSize(c.w, c.h))
            << c.W << "x" << c.H << " in " << c.CW << "x" << c.CH;
    }
}

TEST(ImageFile, ReadsCommonFormatsByContent) {
    QTemporaryDir dir;
    for (const char* fmt : {"BMP", "PNG", "JPG"}) {
        // The extension plays no part: every file is named .dat.
        // Red above, blue below: the rows must stay in their order.
        QImage pic(32, 24, QImage::Format_RGB32);
        pic.fill(qRgb(0, 0, 230));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 32; ++x) pic.setPixel(x, y, qRgb(230, 0, 0));
        const QString path = dir.filePath(QString("pic_%1.dat").arg(fmt));
        ASSERT_TRUE(pic.save(path, fmt));
        QString error;
        const QImage img = FILOADIMG(path, &error);
        ASSERT_FALSE(img.isNull()) << fmt;
        EXPECT_EQ(img.size(), QSize(32, 24));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_GT(img.pixelColor(16, 2).red(), 200) << fmt;
        EXPECT_GT(img.pixelColor(16, 21).blue(), 200) << fmt;
    }
}

// Pictures of 16 bits a channel (48-bit RGB and 64-bit RGBA PNG, as cameras and editors save them):
// read whole, colours and transparency kept, and shown by the image control.
TEST(ImageFile, SixteenBitsAChannelAreRead) {
    for (const char* name : {"rgb48.png", "rgba64.png"}) {
        SCOPED_TRACE(name);
        const QString path = QString(COCOVAL_FIXTURES) + "/images/" + name;
        QString error;
        const QImage img = FILOADIMG(path, &error);
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(img.size(), QSize(40, 30));
        EXPECT_EQ(img.pixelColor(5, 20), QColor(255, 0, 0));
        EXPECT_EQ(img.pixelColor(35, 20), QColor(0, 0, 255));
        const bool alpha = QString(name) == "rgba64.png";
        EXPECT_EQ(img.hasAlphaChannel(), alpha);
        EXPECT_NEAR(img.pixelColor(5, 0).alpha(), alpha ? 128 : 255, 1);

        TZoomImage control;
        control.resize(80, 60);
        msg::clear();
        control.LoadBmp(path);
        EXPECT_TRUE(msg::takeMessages().empty());  // no "No se puede leer la imagen del fichero"
        const QImage shown = control.grab().toImage();
        EXPECT_EQ(shown.pixelColor(5, 20), QColor(255, 0, 0));
        EXPECT_EQ(shown.pixelColor(35, 20), QColor(0, 0, 255));
    }
}

// BMP variants as common tools save them (tests/fixtures/images/make_bmp_variants.py): RLE8 and RLE4,
// bit fields of 16 and 32 bits, the 108- and 124-byte headers of editors, RLE runs that pass the end of
// a row. Each is read whole with its rows and columns in place, and shown by the image control.
TEST(ImageFile, BmpVariantsThatCommonToolsWriteAreRead) {
    for (const char* name :
         {"bmp_rle8.bmp", "bmp_rle4.bmp", "bmp_rgb565.bmp", "bmp_xrgb32_v4.bmp", "bmp_rle8_im.bmp",
          "bmp_rle8_v5_im.bmp", "bmp_rgb565_v5_im.bmp", "bmp_argb_v5_im.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = QString(COCOVAL_FIXTURES) + "/images/" + name;
        QString error;
        const QImage img = FILOADIMG(path, &error);
        ASSERT_FALSE(img.isNull());
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(img.size(), QSize(8, 6));
        // Red, green, blue and white quarters; 16-bit colours come within a step of 5 or 6 bits.
        auto near = [](QColor c, QColor want) {
            return std::abs(c.red() - want.red()) <= 8 && std::abs(c.green() - want.green()) <= 8 &&
                   std::abs(c.blue() - want.blue()) <= 8;
        };
        const bool alpha = QString(name) == "bmp_argb_v5_im.bmp";
        EXPECT_EQ(img.hasAlphaChannel(), alpha);
        EXPECT_TRUE(near(img.pixelColor(1, 1), Qt::red)) << img.pixelColor(1, 1).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(6, 1), Qt::green)) << img.pixelColor(6, 1).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(1, 4), Qt::blue)) << img.pixelColor(1, 4).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(6, 4), Qt::white)) << img.pixelColor(6, 4).name().toStdString();
        EXPECT_NEAR(img.pixelColor(6, 4).alpha(), alpha ? 128 : 255, 1);
        EXPECT_EQ(img.pixelColor(1, 1).alpha(), 255);

        TZoomImage control;
        control.resize(40, 30);
        msg::clear();
        control.LoadBmp(path);
        EXPECT_TRUE(msg::takeMessages().empty());  // no "No se puede leer la imagen del fichero"
        const QImage shown = control.grab().toImage();
        EXPECT_TRUE(near(shown.pixelColor(1, 1), Qt::red));
        EXPECT_TRUE(near(shown.pixelColor(1, 4), Qt::blue));
    }
}

TEST(ImageFile, BadInputGivesAnErrorQuickly) {
    QTemporaryDir dir;
    const QString junk = dir.filePath("junk.png");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n this is not a picture");
    }
    const QString junkBmp = dir.filePath("junk.bmp");
    {
        QFile f(junkBmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BM this is not a picture either");
    }
    const QString empty = dir.filePath("empty.jpg");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QElapsedTimer timer;
    timer.start();
    for (const QString& path :
         {junk, junkBmp, empty, dir.path(), fifo, dir.filePath("missing.png"), QString()}) {
        QString error;
        EXPECT_TRUE(FILOADIMG(path, &error).isNull()) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
    }
    EXPECT_LT(timer.elapsed(), 5000);  // the FIFO must not block
}

namespace {

QByteArray pngChunk(const char* type, const QByteArray& body) {
    auto be32 = [](QByteArray& out, quint32 v) {
        out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    QByteArray out;
    be32(out, quint32(body.size()));
    const QByteArray typed = QByteArray(type) + body;
    out.append(typed);
    be32(out, quint32(::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
    return out;
}

// A valid black gray-scale PNG of w x h pixels, compressed row by row (it stays small on disk).
QByteArray blackPng(quint32 w, quint32 h) {
    QByteArray ihdr;
    for (quint32 v : {w, h})
        ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    z_stream zs{};
    deflateInit(&zs, 1);
    std::vector<unsigned char> row(w + 1, 0);
    unsigned char buf[1 << 16];
    QByteArray idat;
    auto pump = [&](int flush) {
        int rc = Z_OK;
        do {
            zs.next_out = buf;
            zs.avail_out = sizeof buf;
            rc = deflate(&zs, flush);
            idat.append(reinterpret_cast<const char*>(buf), int(sizeof buf - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    };
    for (quint32 y = 0; y < h; ++y) {
        zs.next_in = row.data();
        zs.avail_in = uInt(row.size());
        pump(Z_NO_FLUSH);
    }
    pump(Z_FINISH);
    deflateEnd(&zs);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) +
           pngChunk("IEND", {});
}

// A black RLE8 BMP of w x h pixels with the 124-byte header editors write (read by the fallback
// reader): its pixel data is only the end-of-bitmap mark.
QByteArray blackRleBmp(quint32 w, quint32 h) {
    auto le32 = [](QByteArray& out, quint32 v) {
        out.append(char(v)).append(char(v >> 8)).append(char(v >> 16)).append(char(v >> 24));
    };
    QByteArray header;
    for (quint32 v : {124u, w, h}) le32(header, v);
    header.append(char(1)).append(char(0)).append(char(8)).append(char(0));  // planes, bits
    for (quint32 v : {1u, 2u, 2835u, 2835u, 2u, 0u}) le32(header, v);        // RLE8, sizes, colours
    header.append(QByteArray(124 - header.size(), '\0'));
    const QByteArray palette(8, '\0');
    QByteArray file("BM");
    const quint32 offset = 14 + 124 + 8;
    le32(file, offset + 2);
    le32(file, 0);
    le32(file, offset);
    return file + header + palette + QByteArray("\0\1", 2);
}

}  // namespace

TEST(ImageFile, PictureOfMoreThanAHundredMegapixelsIsRefusedFromItsHeader) {
    QTemporaryDir dir;
    for (auto [w, h, ok, bmp] :
         {std::tuple{640u, 480u, true, false}, std::tuple{10001u, 10000u, false, false},
          std::tuple{640u, 480u, true, true}, std::tuple{10001u, 10000u, false, true}}) {
        const QString path = dir.filePath(QString("foto_%1.%2").arg(w).arg(bmp ? "bmp" : "png"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmp ? blackRleBmp(w, h) : blackPng(w, h));
        f.close();
        QElapsedTimer timer;
        timer.start();
        QString error;
        const QImage img = FILOADIMG(path, &error);
        EXPECT_EQ(img.isNull(), !ok) << w << (bmp ? " bmp" : " png");
        EXPECT_EQ(error.isEmpty(), ok) << w << (bmp ? " bmp" : " png");
        EXPECT_LT(timer.elapsed(), 1000) << w;  // refused without decoding
    }
}

namespace {

using bmptest::bmpFile;

// Four palette colours: green, red, blue and white.
QByteArray fourColours() {
    QByteArray p;
    for (QRgb c : {qRgb(0, 200, 0), qRgb(200, 0, 0), qRgb(0, 0, 200), qRgb(255, 255, 255)})
        p.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
    return p;
}

// RLE8 rows of 16 pixels of colour 1, 8 rows, each ended; then `tail` in place of the final end mark.
QByteArray rleRows(int rows, const QByteArray& tail) {
    QByteArray out;
    for (int r = 0; r < rows; ++r) out.append(char(16)).append(char(1)).append("\0\0", 2);
    out.chop(2);
    return out + tail;
}

QByteArray bgrRows(int w, int h, QRgb colour, int bytesPerPixel) {
    QByteArray out;
    for (int y = 0; y < h; ++y) {
        QByteArray row;
        for (int x = 0; x < w; ++x) {
            row.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
            if (bytesPerPixel == 4) row.append(char(0));
        }
        while (row.size() % 4) row.append('\0');
        out += row;
    }
    return out;
}

QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

struct PictureCase {
    const char* name;
    QByteArray bytes;
    bool readable;
};

// Pictures whose file does not hold the whole picture, each beside a whole one of the same kind: a BMP cut
// short (for each reader), one whose pixels lie past the end of the file, RLE streams that jump outside
// the picture or stop before its end, and a JPEG cut in half; RLE streams that jump within the picture are
// whole, their skipped pixels on the background, whichever reader takes them.
std::vector<PictureCase> pictureCases(const QTemporaryDir& dir) {
    const QByteArray red24 = bgrRows(16, 8, qRgb(200, 0, 0), 3);
    const QByteArray red32 = bgrRows(16, 8, qRgb(200, 0, 0), 4);
    const QByteArray pal = fourColours();
    const QByteArray end("\0\1", 2);
    const QByteArray outside = QByteArray("\0\2", 2) + char(10) + char(200) + QByteArray(1, char(10)) +
                               char(1) + end;  // a jump 200 rows up, a run, the end
    const QByteArray inside = QByteArray("\0\2", 2) + char(4) + char(0) + QByteArray(1, char(4)) + char(2) +
                              end;  // a jump 4 pixels right, then a run
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(qRgb(200, 0, 0));
    const QString jpeg = dir.filePath("whole.jpg");
    EXPECT_TRUE(photo.save(jpeg, "JPG"));
    QFile jf(jpeg);
    EXPECT_TRUE(jf.open(QIODevice::ReadOnly));
    const QByteArray jpegBytes = jf.readAll();
    return {
        {"24 bits", bmpFile(40, 16, 8, 24, 0, {}, red24), true},
        {"24 bits cut short", bmpFile(40, 16, 8, 24, 0, {}, red24).left(14 + 40 + red24.size() / 2), false},
        {"24 bits, pixels past the end", bmpFile(40, 16, 8, 24, 0, {}, red24).left(14 + 40), false},
        {"bit fields, 124-byte header", bmpFile(124, 16, 8, 32, 3, {}, red32), true},
        {"bit fields, 124-byte header, cut short",
         bmpFile(124, 16, 8, 32, 3, {}, red32).left(14 + 124 + red32.size() / 3), false},
        {"RLE8", bmpFile(40, 16, 8, 8, 1, pal, rleRows(8, end)), true},
        {"RLE8, 124-byte header", bmpFile(124, 16, 8, 8, 1, pal, rleRows(8, end)), true},
        {"RLE8 jumping outside", bmpFile(40, 16, 8, 8, 1, pal, rleRows(2, outside)), false},
        {"RLE8, 124-byte header, jumping outside", bmpFile(124, 16, 8, 8, 1, pal, rleRows(2, outside)),
         false},
        {"RLE8, 124-byte header, stream cut short", bmpFile(124, 16, 8, 8, 1, pal, rleRows(3, {})), false},
        {"RLE8 jumping inside", bmpFile(40, 16, 8, 8, 1, pal, rleRows(8, {}).chopped(2) + inside), true},
        {"RLE8, 124-byte header, jumping inside",
         bmpFile(124, 16, 8, 8, 1, pal, rleRows(8, {}).chopped(2) + inside), true},
        {"JPEG", jpegBytes, true},
        {"JPEG cut in half", jpegBytes.left(jpegBytes.size() / 2), false},
    };
}

}  // namespace

TEST(ImageFile, APictureIsReadOnlyWhenTheFileHoldsItWhole) {
    QTemporaryDir dir;
    int i = 0;
    for (const PictureCase& c : pictureCases(dir)) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(dir, QString("pic%1.dat").arg(i++), c.bytes);
        QString error;
        const QImage img = FILOADIMG(path, &error);
        EXPECT_EQ(img.isNull(), !c.readable);
        if (c.readable) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            ASSERT_FALSE(img.isNull());
            EXPECT_NEAR(img.pixelColor(img.width() - 1, img.height() - 1).red(), 200, 8);
            if (QString(c.name).contains("jumping inside")) {
                // The pixels the stream jumps over and leaves at its end are the background, colour 0.
                EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 200, 0));
                EXPECT_EQ(img.pixelColor(5, 0), QColor(0, 0, 200));
                EXPECT_EQ(img.pixelColor(15, 0), QColor(0, 200, 0));
            }
        } else {
            EXPECT_EQ(error, QString::fromUtf8("No se puede leer la imagen del fichero:\r\n") + path);
        }
    }
}

// The side panel after a recipe with a photo: a file that does not hold its picture whole shows nothing of
// the earlier photo nor of any memory, and is said once.
TEST(ImageControl, APictureNotWholeShowsNothingOfTheEarlierOne) {
    QTemporaryDir dir;
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(qRgb(0, 200, 0));
    const QString earlier = dir.filePath("earlier.png");
    ASSERT_TRUE(green.save(earlier, "PNG"));
    QWidget wnd;
    wnd.resize(200, 200);
    TImage::Options o;
    o.lNoBorder = true;
    TZoomImage* img = TZoomImage::New(0, 0, 100, 100, &wnd, o);
    const Color face = CLR_WHITE;
    img->SetColor(face, face);
    wnd.show();
    int i = 0;
    for (const PictureCase& c : pictureCases(dir)) {
        if (c.readable) continue;
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(img->LoadBmp(earlier));
        ASSERT_EQ(img->grab().toImage().pixelColor(5, 5), QColor(0, 200, 0));
        msg::clear();
        const QString path = writeBytes(dir, QString("bad%1.bmp").arg(i++), c.bytes);
        EXPECT_FALSE(img->LoadBmp(path));
        for (int k = 0; k < 3; ++k) img->repaint();
        const QImage shown = img->grab().toImage();
        int other = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) other += shown.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(other, 0);  // only the control's own background
        const auto messages = msg::takeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
        EXPECT_TRUE(messages[0].text.startsWith(QString::fromUtf8("No se puede leer la imagen del fichero")));
    }
}

TEST(ImageControl, ShrinksToFitAtTheTopLeft) {
    QTemporaryDir dir;
    const QString path = writePicture(dir, "big.bmp", 800, 600, "BMP");
    QWidget wnd;
    wnd.resize(500, 500);
    TImage::Options o;
    o.cBmpFile = path;
    o.lNoBorder = true;
    TZoomImage* img = TZoomImage::New(0, 0, 400, 400, &wnd, o);
    img->SetColor(128, CLR_WHITE);
    wnd.show();
    EXPECT_EQ(img->nWidth(), 800);
    EXPECT_EQ(paintedSize(img), QSize(400, 300));
    EXPECT_EQ(fromQColor(img->grab().toImage().pixelColor(200, 350)), CLR_WHITE);

    img->lStretch = true;
    img->resize(200, 200);
    EXPECT_EQ(paintedSize(img), QSize(200, 200));

    const QString small = writePicture(dir, "small.png", 50, 40, "PNG");
    img->lStretch = false;
    EXPECT_TRUE(img->LoadBmp(small));
    EXPECT_EQ(paintedSize(img), QSize(50, 40));
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST(ImageControl, UnreadableFileIsReportedOnceAndShowsNothing) {
    QTemporaryDir dir;
    const QString good = writePicture(dir, "good.bmp", 40, 40, "BMP");
    const QString bad = dir.filePath("bad.jpg");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
    }
    msg::clear();
    QWidget wnd;
    wnd.resize(200, 200);
    TImage::Options o;
    o.cBmpFile = good;
    TZoomImage* img = TZoomImage::New(0, 0, 100, 100, &wnd, o);
    wnd.show();
    ASSERT_FALSE(img->hBitmap.isNull());

    EXPECT_FALSE(img->LoadBmp(bad));
    EXPECT_TRUE(img->hBitmap.isNull());
    for (int i = 0; i < 5; ++i) img->grab();  // repaints do not try again
    img->LoadBmp(bad);                        // nor does the same unchanged file asked for again
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[0].text.contains("bad.jpg"));
    EXPECT_EQ(paintedSize(img), QSize(0, 0));

    EXPECT_FALSE(img->LoadBmp(dir.path()));  // a folder
    EXPECT_FALSE(img->LoadBmp(dir.filePath("gone.png")));
    EXPECT_EQ(msg::takeMessages().size(), 2u);

    EXPECT_TRUE(img->LoadBmp(good));
    EXPECT_FALSE(img->hBitmap.isNull());
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST(ImageControl, WithoutAFileOnlyThePaintCallbackRuns) {
    QWidget wnd;
    TZoomImage* img = TZoomImage::New(0, 0, 50, 50, &wnd);
    int painted = 0;
    img->bPainted = [&](QPainter&) { ++painted; };
    wnd.show();
    img->grab();
    EXPECT_GE(painted, 1);
    EXPECT_EQ(img->nWidth(), 0);
    EXPECT_FALSE(img->LoadImage());  // no source at all: nothing changes, nothing said
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST(ImageControl, DefineMeasuresWithoutAWindow) {
    QTemporaryDir dir;
    const QString path = writePicture(dir, "sheet.png", 64, 48, "PNG");
    auto img = TImage::Define("", path + "   ");  // names from fixed-width fields
    EXPECT_EQ(img->nWidth(), 64);
    EXPECT_EQ(img->nHeight(), 48);
    EXPECT_FALSE(img->isVisible());
    auto res = TImage::Define("16_NUEVO", path);
    EXPECT_EQ(res->nWidth(), 16);
    EXPECT_TRUE(res->cBmpFile.isEmpty());
}
