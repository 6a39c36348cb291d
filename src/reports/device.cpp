/*
 * Records a report's pages in memory and, for a printer device, prints them once when end() is
 * called. The constructor fixes the sheet geometry and decides whether the device is created.
 * startPage opens a new page with the current geometry, and the drawing calls append items to the
 * last page. end() closes the open page, prints when it should, and restores the first geometry.
 * After end(), page, orientation and drawing calls do nothing.
 */
#include "reports/device.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPrinter>

#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/printsetup.h"

namespace reports {

PageDevice::PageDevice(const QString& docName, bool preview, QPrinter* printer)
    : printer_(printer ? printer : &programPrinter()), preview_(preview) {
    doc_.name = docName;
    const bool ready = printerReady(*printer_);
    if (preview_) {
        geometry_ = ready ? PageGeometry::of(*printer_) : PageGeometry::a4();
        created_ = true;
    } else if (ready) {
        geometry_ = PageGeometry::of(*printer_);
        created_ = true;
    } else {
        MSGSTOP(noPrinterText());
    }
    // The geometry at creation is kept so that end() can undo a setLandscape.
    first_ = geometry_;
}

void PageDevice::setLandscape() {
    if (!created_ || ended_) return;
    geometry_ = geometry_.turned(true);
}

void PageDevice::startPage() {
    if (!created_ || ended_) return;
    if (open_) endPage();
    // Each page takes the geometry in force when it starts, so setLandscape only affects pages
    // started after it.
    doc_.pages.push_back(Page{geometry_, {}});
    open_ = true;
}

void PageDevice::endPage() {
    open_ = false;
}

void PageDevice::say(qreal row, qreal col, const QString& text, const QFont& font, const QColor& color,
                     int pad, qreal width) {
    // An empty text adds no item, so a blank field costs nothing on the page.
    if (!open_ || text.isEmpty()) return;
    doc_.pages.back().items.emplace_back(TextItem{QPointF(col, row), text, font, color, pad, width});
}

void PageDevice::line(qreal row1, qreal col1, qreal row2, qreal col2, const QPen& pen) {
    if (!open_) return;
    doc_.pages.back().items.emplace_back(LineItem{QLineF(col1, row1, col2, row2), pen});
}

void PageDevice::image(qreal row, qreal col, qreal width, qreal height, const QImage& img) {
    if (!open_ || img.isNull()) return;
    doc_.pages.back().items.emplace_back(ImageItem{QRectF(col, row, width, height), img});
}

void PageDevice::end() {
    if (ended_) return;
    ended_ = true;
    open_ = false;
    // A preview, a device that was not created or a document without pages sends nothing to the
    // printer.
    if (created_ && !preview_ && !doc_.pages.empty()) {
        const bool ok = [&] {
            // The wait cursor lives only inside the lambda, so it is gone before the failure
            // message appears.
            WaitCursor wait;
            return printPages(doc_, *printer_);
        }();
        if (!ok) MSGSTOP(QStringLiteral("No se ha podido imprimir el informe."));
    }
    geometry_ = first_;
}

}  // namespace reports
