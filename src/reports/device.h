#pragma once
// The output device of a report: it records pages (pages.h) on the sheet of the program's printer, in
// that printer's pixels. A preview device keeps the pages for the preview; a printer device sends them
// to the printer when the report ends. Without a printer that can print, a preview uses an A4 sheet and
// a printer device is not created (it says so once).

#include <QString>
#include <memory>

#include "reports/pages.h"

class QPrinter;

namespace reports {

class PageDevice {
  public:
    // preview: pages kept for the preview; else printed on `printer` (default: the program's printer).
    PageDevice(const QString& docName, bool preview, QPrinter* printer = nullptr);

    bool created() const { return created_; }
    bool preview() const { return preview_; }
    const QString& docName() const { return doc_.name; }
    QPrinter* printer() const { return printer_; }

    // The printable area in pixels and the pixels per inch.
    int horzRes() const { return int(geometry_.printable.width()); }
    int vertRes() const { return int(geometry_.printable.height()); }
    int logPixX() const { return geometry_.dpiX; }
    int logPixY() const { return geometry_.dpiY; }
    bool landscape() const { return geometry_.landscape; }
    const PageGeometry& geometry() const { return geometry_; }
    // Turns the sheet to landscape for the pages still to come; ending the device forgets it.
    void setLandscape();

    void startPage();
    void endPage();
    bool inPage() const { return open_; }

    // Output on the open page (nothing when no page is open). Positions in device pixels from the
    // printable area's top-left corner.
    void say(qreal row, qreal col, const QString& text, const QFont& font, const QColor& color = Qt::black,
             int pad = kPadLeft, qreal width = 0);
    void line(qreal row1, qreal col1, qreal row2, qreal col2, const QPen& pen);
    void image(qreal row, qreal col, qreal width, qreal height, const QImage& img);

    // A preview device keeps its pages for the preview; a printer device prints them now and reports
    // a job that could not be printed. Either way the sheet is back in its first orientation.
    void end();

    const Document& document() const { return doc_; }
    Document& document() { return doc_; }

    // The preview hides the main window and returns only when it closes.
    bool lPrvModal = false;

  private:
    QPrinter* printer_;
    bool preview_;
    bool created_ = false;
    bool ended_ = false;
    bool open_ = false;
    PageGeometry first_;
    PageGeometry geometry_;
    Document doc_;
};

}  // namespace reports
