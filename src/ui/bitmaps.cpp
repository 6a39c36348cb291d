/*
 * Finds the program's images by name. On first use it walks every file under the resource root,
 * keeps the SVG, PNG, BMP and ICO files and indexes them by upper-cased base name, so a lookup
 * ignores both case and folder. A path found there is read as an image: SVG is rendered onto a
 * transparent canvas at the asked or its own size, and other formats are scaled only when a size
 * is asked. Names containing a point skip the index and are read through FILOADIMG, and icons are
 * brought to 32 x 32 either way.
 */
#include "ui/bitmaps.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "shell/images.h"
#include "ui/image.h"

// The images live in the static library; their registration must be asked for.
static void initUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace ui {
namespace {

// Upper-cased base name -> resource path, built once. SVG wins over other formats of the same name.
const QHash<QString, QString>& resourceIndex() {
    // The lambda runs only at the first call, so both resource registrations must happen inside
    // it, before the directory walk sees the resource tree.
    static const QHash<QString, QString> index = [] {
        initUiResources();
        images::init();  // the main window's images (title pictures of the counter panels)
        QHash<QString, QString> map;
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo fi(path);
            const QString suffix = fi.suffix().toLower();
            if (suffix != "svg" && suffix != "png" && suffix != "bmp" && suffix != "ico") continue;
            // completeBaseName drops only the last suffix, so "a.b.svg" is indexed as "A.B".
            const QString key = fi.completeBaseName().toUpper();
            auto found = map.constFind(key);
            // Example: "up.png" then "UP.svg" gives the SVG path, which replaces the PNG; "up.svg"
            // then "up.png" keeps the SVG. Between two files of the same kind, the first found
            // stays.
            if (found == map.constEnd() || (suffix == "svg" && !found->endsWith(".svg", Qt::CaseInsensitive)))
                map.insert(key, path);
        }
        return map;
    }();
    return index;
}

QImage renderSvg(const QString& path, QSize size) {
    QSvgRenderer svg(path);
    if (!svg.isValid()) return {};
    // The default QSize() asks for the drawing's own size; an empty size yields a null image.
    if (!size.isValid()) size = svg.defaultSize();
    if (size.isEmpty()) return {};
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return img;
}

QImage readResource(const QString& path, QSize size = QSize()) {
    if (path.endsWith(".svg", Qt::CaseInsensitive)) return renderSvg(path, size);
    QImage img(path);
    // Only a loaded image of another size is scaled, and its aspect ratio is not kept.
    if (!img.isNull() && size.isValid() && img.size() != size)
        img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

}  // namespace

QString findResource(const QString& cName) {
    // A blank name returns empty without a lookup; an unknown name also gives an empty path
    // through value().
    if (cName.trimmed().isEmpty()) return {};
    return resourceIndex().value(cName.trimmed().toUpper());
}

QImage resourceImage(const QString& cName) {
    const QString path = findResource(cName);
    return path.isEmpty() ? QImage() : readResource(path);
}

QImage loadBitmap(const QString& cName) {
    if (cName.trimmed().isEmpty()) return {};
    if (cName.contains('.')) return FILOADIMG(cName.trimmed());
    return resourceImage(cName);
}

QImage loadIcon(const QString& cName) {
    if (cName.trimmed().isEmpty()) return {};
    QImage img;
    if (cName.contains('.')) {
        img = FILOADIMG(cName.trimmed());
        // Icon files are stretched to 32 x 32 whatever their proportions.
        if (!img.isNull() && img.size() != QSize(32, 32))
            img = img.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return img;
    }
    const QString path = findResource(cName);
    return path.isEmpty() ? QImage() : readResource(path, QSize(32, 32));
}

}  // namespace ui
