#pragma once
// The program's own images (resources/img, drawn as SVG), looked up by their resource name:
// "BB_RECETAS", "xpinfo", "ICON1", "MSG_QUENOR", "TIP", ...

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace images {

// The images are compiled into a static library; this makes them reachable. Safe to call again.
void init();

// The image drawn at the given size; a null pixmap when there is no image of that name.
QPixmap pixmap(const QString& name, QSize size);
QIcon icon(const QString& name, QSize size);

}  // namespace images
