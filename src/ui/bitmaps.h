#pragma once
// Images the program names ("16_NUEVO", "TB_UP", "BB_AUTOR", ...) are looked up among the program's
// resources by file name without extension, ignoring letter case, wherever their folder is. Names with a
// point are files, read through FILOADIMG.

#include <QImage>
#include <QString>

namespace ui {

// Resource path of the image named cName, empty when the program has none.
QString findResource(const QString& cName);

// The resource image named cName at its own size; null when there is none.
QImage resourceImage(const QString& cName);

// A bitmap: a name containing "." is a file, any other name a resource. Null when nothing loads;
// nothing is reported (a missing picture of a control simply is not drawn).
QImage loadBitmap(const QString& cName);

// An icon drawn at 32 x 32: a name containing "." is an icon file (its first icon), any other name a
// resource. Null when nothing loads.
QImage loadIcon(const QString& cName);

}  // namespace ui
