#pragma once
// Recorded report pages. A report is laid out once into pages of text, line and image items in device
// pixels; one renderer draws a page onto any painter, so the preview, the printer, the PDF file and the
// test images all show the same thing.
//
// Coordinates: an item's position is in pixels of the recording device (its resolution), measured from
// the top-left corner of the printable area, as the report engine lays rows out. A page also keeps the
// sheet size and where the printable area lies on it, so the renderer can place the items on the whole
// sheet at any scale.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPageLayout>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QVector>
#include <variant>
#include <vector>

class QPainter;
class QPrinter;

namespace reports {

// Text alignment of Say and the report's blocks: 1 starts at the point, 2 ends there, 3 is centred on it.
enum Pad { kPadLeft = 1, kPadRight = 2, kPadCenter = 3 };

struct TextItem {
    QPointF at;  // top of the text; x as `pad` says
    QString text;
    QFont font;  // pixel-sized for the device
    QColor color = Qt::black;
    int pad = kPadLeft;
    qreal width = 0;  // > 0: the text is aligned within [x, x + width] (it is laid out to fit)
};

struct LineItem {
    QLineF line;
    QPen pen;
};

struct ImageItem {
    QRectF rect;
    QImage image;
};

using Item = std::variant<TextItem, LineItem, ImageItem>;

// The sheet of a device: resolution, whole sheet and printable area in device pixels.
struct PageGeometry {
    int dpiX = 600;
    int dpiY = 600;
    QSizeF paper;
    QRectF printable;
    bool landscape = false;

    // An A4 sheet with a narrow unprintable border, for previews and PDF files when no printer is
    // installed.
    static PageGeometry a4(int dpi = 600);
    static PageGeometry of(const QPageLayout& layout, int dpi);
    static PageGeometry of(const QPrinter& printer);
    // The same sheet turned to landscape (or back to portrait).
    PageGeometry turned(bool toLandscape) const;

    QPageLayout layout;  // what the sheet was made from
};

struct Page {
    PageGeometry geometry;
    std::vector<Item> items;
};

struct Document {
    QString name;  // the print job's name and the preview's title
    std::vector<Page> pages;
};

// Draws page onto the painter so that the whole sheet fills `sheet` (painter coordinates), keeping its
// proportions; white background, everything outside the sheet cut off.
void drawPage(QPainter& painter, const Page& page, const QRectF& sheet);
// The page as an image `width` pixels wide (height in the sheet's proportions).
QImage pageImage(const Page& page, int width);

// Whether printing can go anywhere: an installed printer, or a printer sent to a file.
bool printerReady(const QPrinter& printer);
// The message of printing without a printer.
QString noPrinterText();

// Prints the given pages (0-based, in that order), each on a sheet of its own, as one job named after
// the document. The printer's orientation is put back afterwards. False when the job could not start.
bool printPages(const Document& doc, QPrinter& printer, const QVector<int>& pages);
bool printPages(const Document& doc, QPrinter& printer);  // every page

// The PDF form of the document: one PDF page per page, each at its recorded sheet size.
QByteArray pdfBytes(const Document& doc, const QString& creator = QString());

}  // namespace reports
