#include "ui/image.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "shell/msg.h"
#include "ui/bitmaps.h"
#include "ui/picturedata.h"

namespace {

struct FreeImageLibrary {
    FreeImageLibrary() { FreeImage_Initialise(FALSE); }
    ~FreeImageLibrary() { FreeImage_DeInitialise(); }
};

void ensureFreeImage() {
    static FreeImageLibrary library;
}

QString notFound(const QString& file) {
    return QStringLiteral("No existe el fichero de imagen:\r\n") + file;
}
QString notAFile(const QString& file) {
    return QStringLiteral("No es un fichero de imagen:\r\n") + file;
}
QString unreadable(const QString& file) {
    return QStringLiteral("No se puede leer la imagen del fichero:\r\n") + file;
}

// Beyond these a file is no photograph of a dish but a damaged or hostile one; decoding it could take
// the whole memory.
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;
constexpr qint64 kMaxPixels = 100LL * 1000 * 1000;

// The whole file, or nothing when it is not a regular file that can be read. O_NONBLOCK keeps a FIFO
// from blocking the open; fstat on the descriptor then refuses it without a window between check and use.
bool readRegularFile(const QString& cFile, std::vector<BYTE>& data, QString* cError) {
    const QByteArray path = QFile::encodeName(cFile);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (cError) *cError = errno == ENOENT || errno == ENOTDIR ? notFound(cFile) : unreadable(cFile);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (cError) *cError = notAFile(cFile);
        return false;
    }
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        if (cError) *cError = unreadable(cFile);
        return false;
    }
    try {
        data.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        if (cError) *cError = unreadable(cFile);
        return false;
    }
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    data.resize(got);
    if (data.empty()) {
        if (cError) *cError = unreadable(cFile);
        return false;
    }
    return true;
}

QImage toQImage(FIBITMAP* dib) {
    FIBITMAP* standard = dib;
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(dib);
    // Pictures of 16 bits a channel (48- and 64-bit PNG, TIFF) convert straight to 32 bits; the
    // conversion to a standard type knows only one-channel and complex types and gives nothing for them.
    const bool wideRgb = type == FIT_RGB16 || type == FIT_RGBA16;
    if (type != FIT_BITMAP && !wideRgb) standard = FreeImage_ConvertToStandardType(dib, TRUE);
    if (!standard) return {};
    const bool alpha = type == FIT_RGBA16 || FreeImage_IsTransparent(standard) ||
                       FreeImage_GetColorType(standard) == FIC_RGBALPHA;
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(standard);
    if (standard != dib) FreeImage_Unload(standard);
    if (!rgba) return {};
    const int w = int(FreeImage_GetWidth(rgba)), h = int(FreeImage_GetHeight(rgba));
    QImage img;
    if (w > 0 && h > 0) img = QImage(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!img.isNull()) {
        // Rows are stored bottom-up; pixels are B, G, R, A bytes, the memory order of a 32-bit QImage here.
        for (int y = 0; y < h; ++y) {
            const BYTE* src = FreeImage_GetScanLine(rgba, h - 1 - y);
            auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x, src += 4)
                dst[x] = qRgba(src[FI_RGBA_RED], src[FI_RGBA_GREEN], src[FI_RGBA_BLUE],
                               alpha ? src[FI_RGBA_ALPHA] : 255);
        }
    }
    FreeImage_Unload(rgba);
    return img;
}

// The picture's size from its header alone, where the format allows it.
bool sizeAcceptable(FREE_IMAGE_FORMAT fif, FIMEMORY* mem) {
    if (!FreeImage_FIFSupportsNoPixels(fif)) return true;
    FreeImage_SeekMemory(mem, 0, SEEK_SET);
    FIBITMAP* header = FreeImage_LoadFromMemory(fif, mem, FIF_LOAD_NOPIXELS);
    if (!header) return false;
    const qint64 pixels = qint64(FreeImage_GetWidth(header)) * qint64(FreeImage_GetHeight(header));
    FreeImage_Unload(header);
    return pixels > 0 && pixels <= kMaxPixels;
}

// BMP files as common tools write them that FreeImage refuses: headers of 108 and 124 bytes with bit
// fields or transparency. Qt's reader takes them, within the same limits.
QImage readBmpWithQt(const std::vector<BYTE>& data) {
    if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') return {};
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, "bmp");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels) return {};
    const QImage img = reader.read();
    if (img.isNull()) return {};
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage fromIndexed(const picturedata::IndexedPicture& pic) {
    QImage img(pic.width, pic.height, QImage::Format_Indexed8);
    if (img.isNull()) return {};
    img.setColorTable(QList<QRgb>(pic.colours.begin(), pic.colours.end()));
    for (int y = 0; y < pic.height; ++y)
        std::copy_n(pic.pixels.data() + size_t(y) * size_t(pic.width), pic.width, img.scanLine(y));
    return img.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QImage FILOADIMG(const QString& cFile, QString* cError) {
    if (cError) cError->clear();
    if (cFile.isEmpty()) {
        if (cError) *cError = notFound(cFile);
        return {};
    }
    std::vector<BYTE> data;
    if (!readRegularFile(cFile, data, cError)) return {};
    // A picture is shown only as a whole: a file cut short, or whose compressed data leads outside the
    // picture, would come out of a reader with the rest of its buffer in it.
    const picturedata::BmpData bmp = picturedata::checkBmp(data.data(), data.size());
    QImage img;
    if (bmp != picturedata::BmpData::Broken) {
        ensureFreeImage();
        if (FIMEMORY* mem = FreeImage_OpenMemory(data.data(), DWORD(data.size()))) {
            const FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromMemory(mem, 0);
            const bool whole = fif != FIF_JPEG || picturedata::jpegComplete(data.data(), data.size());
            if (fif != FIF_UNKNOWN && whole && FreeImage_FIFSupportsReading(fif) &&
                sizeAcceptable(fif, mem)) {
                FreeImage_SeekMemory(mem, 0, SEEK_SET);
                if (FIBITMAP* dib = FreeImage_LoadFromMemory(fif, mem, 0)) {
                    img = toQImage(dib);
                    FreeImage_Unload(dib);
                }
            }
            FreeImage_CloseMemory(mem);
        }
        // What FreeImage refuses: RLE pictures decoded by the walk that checked them (Qt's reader would
        // leave the pixels a stream skips as its buffer held them); other BMP files by Qt's reader, when
        // every pixel is in the file.
        if (img.isNull()) {
            if (const auto rle = picturedata::decodeRle(data.data(), data.size(), kMaxPixels))
                img = fromIndexed(*rle);
            else if (bmp == picturedata::BmpData::Whole)
                img = readBmpWithQt(data);
        }
    }
    if (img.isNull() && cError) *cError = unreadable(cFile);
    return img;
}

// --- TImage -------------------------------------------------------------------------------------------

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    SetColor(nClrText, nClrPane);
}

TImage* TImage::New(int nTop, int nLeft, int nWidth, int nHeight, QWidget* oWnd, const Options& o) {
    auto* img = new TImage(oWnd);
    img->place(nTop, nLeft, nWidth, nHeight, o);
    return img;
}

void TImage::place(int nTop, int nLeft, int nWidth, int nHeight, const Options& o) {
    setGeometry(nLeft, nTop, nWidth, nHeight);
    setBorder(!o.lNoBorder);
    lStretch = o.lStretch;
    LoadImage(o.cResName, o.cBmpFile);
    if (parentWidget()) show();
}

void TImage::setBorder(bool on) {
    m_border = on;
    setContentsMargins(on ? QMargins(1, 1, 1, 1) : QMargins());
    update();
}

void TImage::ReDefine(const QString& resName, const QString& bmpFile, bool stretch) {
    lStretch = stretch;
    LoadImage(resName, bmpFile);
}

std::unique_ptr<TImage> TImage::Define(const QString& resName, const QString& file) {
    auto img = std::make_unique<TImage>();
    img->LoadImage(resName, file);
    return img;
}

void TImage::reportFailure(const QString& file, const QString& error) {
    const QFileInfo fi(file);
    const QString key = file + '\x1f' + QString::number(fi.size()) + '\x1f' +
                        QString::number(fi.lastModified().toMSecsSinceEpoch()) + '\x1f' + error;
    if (m_reported.contains(key)) return;
    m_reported.insert(key);
    MSGSTOP(error);
}

bool TImage::LoadImage(std::optional<QString> resName, std::optional<QString> file) {
    const QString res = resName.value_or(cResName);
    const QString f = file.value_or(cBmpFile);
    if (!res.trimmed().isEmpty()) {
        hBitmap = ui::resourceImage(res);
        cResName = res;
        cBmpFile.clear();
        m_failedFile.clear();
        update();
        return !hBitmap.isNull();
    }
    // File names come from fixed-width fields: trailing blanks are not part of the name.
    QString name = f;
    while (name.endsWith(' ')) name.chop(1);
    if (name.isEmpty()) return false;
    QString error;
    hBitmap = FILOADIMG(name, &error);
    cResName.clear();
    cBmpFile = f;
    if (hBitmap.isNull()) {
        m_failedFile = name;
        reportFailure(name, error);
    } else {
        m_failedFile.clear();
    }
    update();
    return !hBitmap.isNull();
}

bool TImage::LoadBmp(const QString& file) {
    const bool ok = LoadImage(std::nullopt, file);
    if (ok) {
        nX = 0;
        nY = 0;
    }
    return ok;
}

void TImage::SetColor(Color text, Color pane) {
    nClrText = text;
    nClrPane = pane;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, toQColor(text));
    pal.setColor(QPalette::Window, toQColor(pane));
    setPalette(pal);
    update();
}

int TImage::nWidth() const {
    return hBitmap.isNull() ? 0 : int(hBitmap.width() * nZoom);
}
int TImage::nHeight() const {
    return hBitmap.isNull() ? 0 : int(hBitmap.height() * nZoom);
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_border) {
        // A plain black line, whatever the control's colours.
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setClipRect(clientRect());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    Paint(p);
}

void TImage::Paint(QPainter& p) {
    // A file that could not be read is not tried again on every paint.
    if (hBitmap.isNull() && !cBmpFile.trimmed().isEmpty() && !failedLoad()) LoadBmp(cBmpFile);
    const QRect area = clientRect();
    if (!hBitmap.isNull() && nZoom > 0) {
        if (lStretch) {
            p.drawImage(area, hBitmap);
        } else {
            p.drawImage(QRect(area.left() + nY, area.top() + nX, nWidth(), nHeight()), hBitmap);
        }
    }
    if (bPainted) bPainted(p);
}

// --- TZoomImage ---------------------------------------------------------------------------------------

TZoomImage* TZoomImage::New(int nTop, int nLeft, int nWidth, int nHeight, QWidget* oWnd, const Options& o) {
    auto* img = new TZoomImage(oWnd);
    img->place(nTop, nLeft, nWidth, nHeight, o);
    return img;
}

QSize TZoomImage::fitSize(int W, int H, int CW, int CH) {
    if (W <= 0 || H <= 0) return {0, 0};
    if (H <= CH && W <= CW) return {W, H};
    double w = W, h = H;
    if (H >= W) {
        w = w * CH / h;
        h = CH;
        if (w > CW) {
            h = h * CW / w;
            w = CW;
        }
    } else {
        h = h * CW / w;
        w = CW;
        if (h > CH) {
            w = w * CH / h;
            h = CH;
        }
    }
    return {int(w), int(h)};
}

void TZoomImage::Paint(QPainter& p) {
    if (hBitmap.isNull() && !cBmpFile.trimmed().isEmpty() && !failedLoad()) LoadBmp(cBmpFile);
    const QRect area = clientRect();
    if (!hBitmap.isNull()) {
        if (lStretch) {
            p.drawImage(area, hBitmap);
        } else if (nZoom > 0) {
            const QSize s = fitSize(hBitmap.width(), hBitmap.height(), area.width(), area.height());
            p.drawImage(QRect(area.left() + nY, area.top() + nX, s.width(), s.height()), hBitmap);
        }
    }
    if (bPainted) bPainted(p);
}
