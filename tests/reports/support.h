#pragma once
// Helpers for the report tests: a small table of authors in a workspace of its own, the recorded pages
// read back as lines of text, a PDF file's pages counted by an independent reader, and a catcher for the
// files the program hands to the desktop.

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dbf/workarea.h"
#include "reports/pages.h"
#include "shell/codec.h"
#include "shell/shell_support.h"

// Readable test failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace rtest {

// Receives the URLs that QDesktopServices would open.
class Opened : public QObject {
    Q_OBJECT
  public:
    Opened() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~Opened() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> urls;
  public Q_SLOTS:
    void open(const QUrl& url) { urls.push_back(url); }
};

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

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
