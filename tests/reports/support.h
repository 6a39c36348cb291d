#pragma once
// Helpers for the report tests: a small table of authors in a workspace of its own, the recorded pages
// read back as lines of text, a PDF file's pages counted by an independent reader, and a catcher for the
// files the program hands to the desktop.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "reports/pages.h"
#include "reports/preview.h"
#include "shell/codec.h"
#include "shell/shell_support.h"

// Readable test failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace rtest {

// The text items of a page, row by row from the top; the items of a row from left to right, joined by
// " | ".
inline std::vector<QString> pageLines(const reports::Page& page) {
    std::map<long, std::vector<const reports::TextItem*>> rows;
    for (const reports::Item& item : page.items)
        if (const auto* t = std::get_if<reports::TextItem>(&item)) rows[std::lround(t->at.y())].push_back(t);
    std::vector<QString> out;
    for (auto& [y, items] : rows) {
        std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->at.x() < b->at.x(); });
        QStringList parts;
        for (auto* t : items) parts << t->text;
        out.push_back(parts.join(QStringLiteral(" | ")));
    }
    return out;
}

// The text items of a page that start at column x.
inline std::vector<const reports::TextItem*> columnItems(const reports::Page& page, qreal x) {
    std::vector<const reports::TextItem*> out;
    for (const reports::Item& item : page.items)
        if (const auto* t = std::get_if<reports::TextItem>(&item); t && std::abs(t->at.x() - x) < 0.5)
            out.push_back(t);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->at.y() < b->at.y(); });
    return out;
}

inline int countLines(const reports::Page& page) {
    int n = 0;
    for (const reports::Item& item : page.items) n += std::holds_alternative<reports::LineItem>(item);
    return n;
}

// A PDF file's page sizes in points, in page order, as an independent reader of the file finds them
// (its /Type /Page objects and their /MediaBox). Empty when the file is not a PDF.
inline std::vector<std::pair<int, int>> pdfPages(const QString& path) {
    const char* script = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read()
if not data.startswith(b'%PDF'):
    sys.exit(0)
for obj in re.findall(rb'\d+ 0 obj(.*?)endobj', data, re.S):
    if re.search(rb'/Type\s*/Page(?![a-zA-Z])', obj):
        box = re.search(rb'/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)', obj)
        w, h = (round(float(box.group(3))), round(float(box.group(4)))) if box else (0, 0)
        print(w, h)
)PY";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    py.waitForFinished(30000);
    std::vector<std::pair<int, int>> pages;
    for (const QByteArray& line : py.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2) pages.emplace_back(parts[0].toInt(), parts[1].toInt());
    }
    return pages;
}

// Input as a person gives it: through the window system into the widget's window, so a window that a
// modal one blocks gets none of it (events sent straight to a widget would slip past the block).
inline void typeKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w->window()->windowHandle(), key, mods);
    QCoreApplication::processEvents();
}
// Types the text into whatever has the focus in the widget's window.
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) QTest::keyClick(w->window()->windowHandle(), c.toLatin1());
    QCoreApplication::processEvents();
}
inline void clickOn(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1)) at = w->rect().center();
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
    QCoreApplication::processEvents();
}
inline void doubleClickOn(QWidget* w, QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1)) at = w->rect().center();
    QWidget* top = w->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
    QCoreApplication::processEvents();
}

// The preview's toolbar button with this tooltip.
inline QToolButton* previewButton(reports::TPreview* w, const QString& tip) {
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->defaultAction() && b->defaultAction()->toolTip() == tip) return b;
    return nullptr;
}

// Drives the next preview that opens as a person would, with real input while whatever opened it is
// still there: Page Down, the "Siguiente" button, a double click on the page (zoom), the factor "3" by
// keyboard... and finally its "Salir" button. What each step did is kept. A preview that takes no input
// is closed from code after `timeoutMs`, so such a test fails instead of hanging.
class PreviewDriver {
  public:
    struct Seen {
        bool opened = false;
        QString callerModal;  // objectName of a modal window open under the preview, if any
        int pages = 0;
        int afterKey = 0;     // page shown after Page Down
        int afterButton = 0;  // after the "Siguiente" button
        bool zoomedByDoubleClick = false;
        bool unzoomedByButton = false;
        bool closedByButton = false;
        reports::Document document;
        QString pdfFile;
    };

    explicit PreviewDriver(int timeoutMs = 5000) : seen_(std::make_shared<Seen>()) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, timeoutMs] {
            reports::TPreview* w = reports::TPreview::current();
            if (w && w->isVisible()) {
                timer_.stop();
                drive(w);
            } else if (clock_.elapsed() > timeoutMs) {
                timer_.stop();
            }
        });
        timer_.start(10);
    }
    PreviewDriver(const PreviewDriver&) = delete;
    PreviewDriver& operator=(const PreviewDriver&) = delete;
    const Seen& seen() const { return *seen_; }

  private:
    void drive(reports::TPreview* w) {
        Seen& s = *seen_;
        s.opened = true;
        s.pages = w->pageCount();
        s.document = w->document();
        s.pdfFile = w->pdfFile();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != w && top->isVisible() && top->isModal()) s.callerModal = top->objectName();
        QPointer<reports::TPreview> alive(w);
        typeKey(w->firstPage(), Qt::Key_PageDown);
        s.afterKey = w->currentPage();
        if (QToolButton* next = previewButton(w, QStringLiteral("Siguiente"))) clickOn(next);
        s.afterButton = w->currentPage();
        doubleClickOn(w->firstPage());
        s.zoomedByDoubleClick = w->zoomed();
        if (QToolButton* zoom = previewButton(w, QStringLiteral("Normal"))) clickOn(zoom);
        s.unzoomedByButton = s.zoomedByDoubleClick && !w->zoomed();
        if (QToolButton* exit = previewButton(w, QStringLiteral("Salir"))) clickOn(exit);
        s.closedByButton = !alive || !alive->isVisible();
        // Taking no input must not hang the test: the preview goes, and the test sees why.
        if (alive && alive->isVisible()) alive->close();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    std::shared_ptr<Seen> seen_;
};

// The texts a PDF file's pages hold as an independent reader finds them: per page, one string per text
// block (each text the program drew), decoded through the fonts' ToUnicode maps.
inline std::vector<std::vector<QString>> pdfTexts(const QString& path) {
    const char* script = R"PY(
import re, sys, zlib
data = open(sys.argv[1], 'rb').read()
objs = {int(m.group(1)): m.group(2) for m in re.finditer(rb'(\d+) 0 obj(.*?)endobj', data, re.S)}
def stream(o):
    body = o[o.index(b'stream') + 6:o.rindex(b'endstream')].strip(b'\r\n')
    return zlib.decompress(body) if b'FlateDecode' in o[:o.index(b'stream')] else body
def cmap(o):
    text, m = stream(o).decode('latin1'), {}
    for a, b, rest in re.findall(r'<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*(\[[^\]]*\]|<[0-9A-Fa-f]+>)', text):
        lo, hi = int(a, 16), int(b, 16)
        if rest.startswith('['):
            for i, u in enumerate(re.findall(r'<([0-9A-Fa-f]+)>', rest)):
                m[lo + i] = chr(int(u, 16))
        else:
            for i in range(hi - lo + 1):
                m[lo + i] = chr(int(rest[1:-1], 16) + i)
    return m
pages = re.search(rb'/Kids\s*\[([^\]]*)\]', objs[int(re.search(rb'/Pages (\d+) 0 R', data).group(1))]).group(1)
for ref in re.findall(rb'(\d+) 0 R', pages):
    page = objs[int(ref)]
    res = objs[int(re.search(rb'/Resources (\d+) 0 R', page).group(1))]
    fonts = {}
    for name, num in re.findall(rb'/(F\d+) (\d+) 0 R', res):
        tu = re.search(rb'/ToUnicode (\d+) 0 R', objs[int(num)])
        fonts[name.decode()] = cmap(objs[int(tu.group(1))]) if tu else {}
    content = stream(objs[int(re.search(rb'/Contents (\d+) 0 R', page).group(1))]).decode('latin1')
    out = []
    for block in re.findall(r'BT(.*?)ET', content, re.S):
        font = re.search(r'/(F\d+)', block)
        m = fonts.get(font.group(1), {}) if font else {}
        codes = ''.join(re.findall(r'<([0-9A-Fa-f]+)>\s*Tj', block))
        out.append(''.join(m.get(int(codes[i:i + 4], 16), '?') for i in range(0, len(codes), 4)).replace('\t', ' '))
    print('\x1e'.join(out))
)PY";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    py.waitForFinished(30000);
    std::vector<std::vector<QString>> pages;
    QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (const QString& line : lines) {
        std::vector<QString> texts;
        for (const QString& t : line.split(QChar(0x1e))) texts.push_back(t);
        pages.push_back(texts);
    }
    return pages;
}

// The preview came up over the caller's modal window `caller` and took a person's input: zoomed by a
// double click, back by its button, closed by "Salir".
inline void expectDrivenOver(const PreviewDriver::Seen& seen, const QString& caller) {
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.callerModal, caller);
    EXPECT_TRUE(seen.zoomedByDoubleClick);
    EXPECT_TRUE(seen.unzoomedByButton);
    EXPECT_TRUE(seen.closedByButton);
    EXPECT_EQ(reports::TPreview::current(), nullptr);
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A word of a PDF file's page as poppler's pdftotext finds it: its box in points from the page's
// top-left corner.
struct PdfWord {
    QRectF box;
    QString text;
};

// The words of every page of a PDF file, read by pdftotext (poppler-utils). Text hidden under a clip
// is read too, where it stands.
inline std::vector<std::vector<PdfWord>> pdfWords(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<std::vector<PdfWord>> pages;
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.emplace_back();
            continue;
        }
        if (pages.empty()) continue;
        QString text = m.captured(5);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        pages.back().push_back({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                                text});
    }
    return pages;
}

// A table of the program's own structure, created empty in `folder` and open under its alias.
inline dbf::WorkArea& schemaTable(dbf::Workspace& ws, const QString& folder, const char* name) {
    const schema::TableDef* def = schema::find(name);
    const std::string path = (folder + QString::fromStdString(def->fileName(".dbf"))).toStdString();
    dbf::createTable(path, def->fields);
    return ws.open(path, def->alias, false);
}

// A table of authors (name, country, recipes) in a workspace of its own, in record order.
struct Author {
    std::string name;
    std::string country;
    int recipes = 0;
};

inline dbf::WorkArea& authorsTable(dbf::Workspace& ws, const QString& folder,
                                   const std::vector<Author>& rows) {
    const std::string path = (folder + QStringLiteral("autores.dbf")).toStdString();
    dbf::createTable(path, {{"AUNOMBRE", dbf::FieldType::Character, 30, 0},
                            {"AUPAIS", dbf::FieldType::Character, 20, 0},
                            {"AUFECHA", dbf::FieldType::Date, 8, 0},
                            {"AURECETAS", dbf::FieldType::Numeric, 5, 0}});
    dbf::WorkArea& a = ws.open(path, "AU", false);
    for (const Author& r : rows) {
        a.appendBlank();
        a.put("AUNOMBRE", codec::toAnsi(QString::fromStdString(r.name)));
        a.put("AUPAIS", codec::toAnsi(QString::fromStdString(r.country)));
        a.put("AURECETAS", double(r.recipes));
    }
    a.commit();
    a.goTop();
    return a;
}

}  // namespace rtest
