#pragma once
// Image files shown by the program: the loader FILOADIMG (FreeImage, any format it reads) and the image
// controls TImage and TZoomImage. TZoomImage shrinks a picture that does not fit to the largest size that
// keeps its proportions, top-left aligned, and never enlarges one.

#include <QImage>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/draw.h"

// The picture of a file, or a null image with the reason in cError. Only regular files are opened, and
// they are read without blocking, so a folder, a FIFO or a device gives an error at once.
QImage FILOADIMG(const QString& cFile, QString* cError = nullptr);

struct TImageOptions {
    QString cResName;  // a resource image (wins over the file)
    QString cBmpFile;  // an image file
    bool lNoBorder = false;
    bool lStretch = false;  // stretch over the whole area, proportions not kept
};

class TImage : public QWidget {
    Q_OBJECT

  public:
    using Options = TImageOptions;

    explicit TImage(QWidget* parent = nullptr);

    // A control on oWnd at the given pixel position and size, loading its picture.
    static TImage* New(int nTop, int nLeft, int nWidth, int nHeight, QWidget* oWnd,
                       const Options& options = {});
    // A control that already exists (placed on a form) takes its source and mode and loads.
    void ReDefine(const QString& cResName, const QString& cBmpFile, bool lStretch = false);
    // An image without a window, for measuring and printing.
    static std::unique_ptr<TImage> Define(const QString& cResName, const QString& cFile);

    // Replaces the shown image. A missing argument keeps the control's own resource name or file. A
    // resource name wins over a file. Returns true when a picture came out; false when there was no
    // source, or when the file could not be read: then the control shows nothing and the user is told
    // once (the same unchanged file that failed is not reported again).
    bool LoadImage(std::optional<QString> cResName = std::nullopt,
                   std::optional<QString> cFile = std::nullopt);
    // Loads a file; the picture starts at the control's origin again.
    bool LoadBmp(const QString& cFile);
    void SetColor(Color nClrText, Color nClrPane);
    void setBorder(bool on);  // a 1-pixel black frame around the picture area
    void Refresh() { update(); }

    // Size of the picture times the zoom, 0 without one.
    int nWidth() const;
    int nHeight() const;

    QImage hBitmap;
    QString cBmpFile;
    QString cResName;
    double nZoom = 1;
    int nX = 0;  // row of the picture's top-left corner
    int nY = 0;  // column of the picture's top-left corner
    bool lStretch = false;
    bool lTransparent = false;
    Color nClrText = 0;
    Color nClrPane = CLR_WHITE;
    std::function<void(QPainter&)> bPainted;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the picture in the client area; called inside the paint with the background already done.
    virtual void Paint(QPainter& p);
    // The client area (inside the border).
    QRect clientRect() const { return contentsRect(); }
    bool failedLoad() const { return !m_failedFile.isEmpty(); }
    // What New does after making the control.
    void place(int nTop, int nLeft, int nWidth, int nHeight, const Options& o);

  private:
    void reportFailure(const QString& file, const QString& error);

    bool m_border = false;
    QString m_failedFile;      // the file whose last load failed, so painting does not try it again
    QSet<QString> m_reported;  // path, size, time and reason of each failure already reported
};

class TZoomImage : public TImage {
    Q_OBJECT

  public:
    using TImage::TImage;
    static TZoomImage* New(int nTop, int nLeft, int nWidth, int nHeight, QWidget* oWnd,
                           const Options& options = {});

    // The size a W x H picture is drawn at in a CW x CH area: its own when it fits, else shrunk with its
    // proportions kept (cut to whole pixels).
    static QSize fitSize(int W, int H, int CW, int CH);

  protected:
    void Paint(QPainter& p) override;
};
