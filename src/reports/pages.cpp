/*
 * Draws recorded report pages onto any QPainter target: screen images, printers and PDF. A
 * PageGeometry describes a sheet in device pixels at one resolution. Each Page keeps the geometry
 * it was laid out for, with its items in printable-area coordinates. drawPage scales that sheet
 * into a target rectangle, keeping its proportions, and draws the text, line and image items
 * offset by the printable rect's top left. pageImage, printPages and pdfBytes each prepare a
 * target and call drawPage once per page.
 */
#include "reports/pages.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace reports {

namespace {

// Room given to a text in its box: far more than any line needs.
constexpr qreal kFar = 1.0e6;

void drawText(QPainter& p, const TextItem& t) {
    if (t.text.isEmpty()) return;
    p.setFont(t.font);
    p.setPen(t.color);
    // For a font sized in points, pixelSize() is -1, so the max gives 1 and the box is 3 high. The
    // text still shows because nothing is clipped.
    const qreal h = std::max<qreal>(t.font.pixelSize(), 1) * 3;
    Qt::Alignment align = Qt::AlignTop;
    align |= t.pad == kPadRight ? Qt::AlignRight : t.pad == kPadCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    QRectF box;
    // Never clipped: a text hidden under a clip would still be in a PDF file, where copying gives it
    // over its neighbours. Texts are laid out to fit their boxes.
    const int flags = int(align) | Qt::TextSingleLine | Qt::TextDontClip;
    if (t.width > 0) {
        box = QRectF(t.at.x(), t.at.y(), t.width, h);
    } else {
        // With no width, the kFar-wide box is placed so that the anchor is its right edge, centre
        // or left edge. For example, right padding at x 500 gives a box from 500 - 1e6 to 500, so
        // the text ends at 500.
        if (t.pad == kPadRight)
            box = QRectF(t.at.x() - kFar, t.at.y(), kFar, h);
        else if (t.pad == kPadCenter)
            box = QRectF(t.at.x() - kFar / 2, t.at.y(), kFar, h);
        else
            box = QRectF(t.at.x(), t.at.y(), kFar, h);
    }
    p.drawText(box, flags, t.text);
}

}  // namespace

PageGeometry PageGeometry::a4(int dpi) {
    // A sixth of an inch all round: about what printers leave unprinted.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                             QPageLayout::Point);
    // At 300 dpi the 12-point margins come to 50 pixels.
    return of(layout, dpi);
}

PageGeometry PageGeometry::of(const QPageLayout& layout, int dpi) {
    PageGeometry g;
    g.layout = layout;
    g.dpiX = g.dpiY = dpi;
    // paper is the full sheet and printable the sheet inside the margins, both in pixels at dpi.
    g.paper = layout.fullRectPixels(dpi).size();
    g.printable = layout.paintRectPixels(dpi);
    g.landscape = layout.orientation() == QPageLayout::Landscape;
    return g;
}

PageGeometry PageGeometry::of(const QPrinter& printer) {
    return of(printer.pageLayout(), printer.resolution());
}

PageGeometry PageGeometry::turned(bool toLandscape) const {
    QPageLayout l = layout;
    l.setOrientation(toLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Resolution, paper size and margins are kept, and the pixel sizes are derived again for the
    // new orientation.
    return of(l, dpiX);
}

void drawPage(QPainter& p, const Page& page, const QRectF& sheet) {
    const QSizeF paper = page.geometry.paper;
    if (paper.isEmpty() || sheet.isEmpty()) return;
    // A 2480 x 3508 sheet (A4 at 300 dpi) into a 620-wide target gives scale 0.25 when the target
    // is tall enough. The smaller ratio keeps the proportions.
    const qreal scale = std::min(sheet.width() / paper.width(), sheet.height() / paper.height());
    p.save();
    p.translate(sheet.topLeft());
    p.scale(scale, scale);
    const QRectF whole(QPointF(0, 0), paper);
    p.fillRect(whole, Qt::white);
    // Items reaching past the sheet are cut at its edge and do not spill onto the rest of the
    // target.
    p.setClipRect(whole, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Items are in printable-area coordinates, so this places them inside the margins.
    p.translate(page.geometry.printable.topLeft());
    for (const Item& item : page.items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            drawText(p, *t);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            p.setPen(l->pen);
            p.drawLine(l->line);
        } else if (const auto* i = std::get_if<ImageItem>(&item)) {
            if (!i->image.isNull()) p.drawImage(i->rect, i->image);
        }
    }
    p.restore();
}

QImage pageImage(const Page& page, int width) {
    const QSizeF paper = page.geometry.paper;
    if (paper.isEmpty() || width <= 0) return QImage();
    // For example, 800 wide with a 2480 x 3508 sheet gives 800 * 3508 / 2480 = 1131.6, rounded to
    // 1132.
    const int height = std::max(1, int(width * paper.height() / paper.width() + 0.5));
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    drawPage(p, page, QRectF(0, 0, width, height));
    return img;
}

bool printerReady(const QPrinter& printer) {
    // PDF output needs only a file name. Otherwise there must be an installed printer and the
    // printer must be valid.
    if (printer.outputFormat() == QPrinter::PdfFormat) return !printer.outputFileName().isEmpty();
    return !QPrinterInfo::availablePrinters().isEmpty() && printer.isValid();
}

QString noPrinterText() {
    return QStringLiteral("No hay ninguna impresora instalada en el sistema.");
}

bool printPages(const Document& doc, QPrinter& printer, const QVector<int>& pages) {
    // Orientation and full-page mode are put back at the end, so the caller's printer keeps its
    // settings.
    const QPageLayout::Orientation before = printer.pageLayout().orientation();
    const bool fullPage = printer.fullPage();
    QVector<int> list;
    for (int n : pages)
        if (n >= 0 && n < int(doc.pages.size())) list.append(n);
    // Page numbers out of range are dropped. When none remain, the result is true, nothing is
    // printed and the printer is left untouched.
    if (list.isEmpty()) return true;
    printer.setDocName(doc.name);
    // In full-page mode the painter's origin is the paper's corner, and drawPage applies the
    // printable offset itself.
    printer.setFullPage(true);
    printer.setPageOrientation(doc.pages[size_t(list.first())].geometry.landscape ? QPageLayout::Landscape
                                                                                  : QPageLayout::Portrait);
    QPainter p;
    bool ok = p.begin(&printer);
    if (ok) {
        for (int i = 0; i < list.size(); ++i) {
            const Page& page = doc.pages[size_t(list[i])];
            if (i > 0) {
                // Each page's orientation is set before newPage, so it applies to that page.
                printer.setPageOrientation(page.geometry.landscape ? QPageLayout::Landscape
                                                                   : QPageLayout::Portrait);
                if (!printer.newPage()) {
                    ok = false;
                    break;
                }
            }
            // The target is the printer's whole sheet at its own resolution, and drawPage scales
            // the recorded paper to fit it.
            const QRectF sheet = printer.pageLayout().fullRectPixels(printer.resolution());
            drawPage(p, page, QRectF(QPointF(0, 0), sheet.size()));
        }
        // The result is true only when no newPage failed and the painter ended cleanly.
        ok = p.end() && ok;
    }
    printer.setPageOrientation(before);
    printer.setFullPage(fullPage);
    return ok;
}

bool printPages(const Document& doc, QPrinter& printer) {
    QVector<int> all;
    for (int i = 0; i < int(doc.pages.size()); ++i) all.append(i);
    return printPages(doc, printer, all);
}

QByteArray pdfBytes(const Document& doc, const QString& creator) {
    QByteArray bytes;
    if (doc.pages.empty()) return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(doc.name);
        writer.setCreator(creator);
        auto layoutOf = [](const Page& page) {
            const PageGeometry& g = page.geometry;
            // Each PDF page takes the recorded sheet as it stands (landscape sheets are wider than high).
            const QSizeF points(g.paper.width() * 72.0 / g.dpiX, g.paper.height() * 72.0 / g.dpiY);
            // The size already carries the sheet's real width and height, so Portrait keeps it as
            // given. ExactMatch keeps the size from being rounded to a standard paper.
            return QPageLayout(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch),
                               QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
        };
        const Page& first = doc.pages.front();
        // The writer takes the first page's resolution. Later pages at another resolution are
        // scaled by sx below.
        writer.setResolution(first.geometry.dpiX);
        writer.setPageLayout(layoutOf(first));
        QPainter p(&writer);
        if (!p.isActive()) return QByteArray();  // nothing is said to be written that was not
        for (size_t i = 0; i < doc.pages.size(); ++i) {
            const Page& page = doc.pages[i];
            if (i > 0) {
                writer.setPageLayout(layoutOf(page));
                if (!writer.newPage()) return QByteArray();
            }
            // A page recorded at 150 dpi on a 300 dpi writer gives sx 2.
            const qreal sx = qreal(writer.resolution()) / page.geometry.dpiX;
            drawPage(p, page,
                     QRectF(0, 0, page.geometry.paper.width() * sx, page.geometry.paper.height() * sx));
        }
        if (!p.end()) return QByteArray();
    }
    return bytes;
}

}  // namespace reports
