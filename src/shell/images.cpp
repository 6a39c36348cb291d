/*
 * Draws the program's SVG images into pixmaps and icons. init registers the compiled-in resources
 * once, through a function-local static. pixmap calls init before each lookup, so callers need not
 * call it first. icon asks pixmap for each scale it builds.
 */
#include "shell/images.h"

#include <QPainter>
#include <QSvgRenderer>

#include "ui/bitmaps.h"

static void registerCompiledImages() {
    Q_INIT_RESOURCE(cocoval);
}

namespace images {

void init() {
    static const bool done = (registerCompiledImages(), true);
    (void)done;
}

QPixmap pixmap(const QString& name, QSize size) {
    init();
    // Looked up by name wherever the picture is: a progress window shows a menu item's picture too.
    const QString path = ui::findResource(name);
    if (!path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size.isEmpty()) return {};
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter painter(&pix);
    renderer.render(&painter);
    return pix;
}

QIcon icon(const QString& name, QSize size) {
    QIcon result;
    for (int scale : {1, 2}) {
        const QPixmap pix = pixmap(name, size * scale);
        // If either scale fails the icon is null, never half-built.
        if (pix.isNull()) return {};
        QPixmap scaled = pix;
        scaled.setDevicePixelRatio(scale);
        result.addPixmap(scaled);
    }
    return result;
}

}  // namespace images
