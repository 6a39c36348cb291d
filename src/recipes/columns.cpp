/*
 * Builds the recipe grid's columns. Seven bitmap columns turn a field's value into a bitmap name
 * and then an icon; 28 columns show fields with optional pictures, and one computed column shows
 * the category name taken from REPLATO. recipeColumnWidths gives one width per column, in the same
 * order, and setRecipeColumnLook applies them to a grid. Icons are cached by their upper-cased
 * name, and the image resources are registered while the program loads.
 */
#include "recipes/columns.h"

#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>

#include "dbf/workarea.h"
#include "recipes/rules.h"
#include "shell/codec.h"
#include "shell/gridlook.h"
#include "ui/bitmaps.h"

// The grid's bitmaps are compiled into the library; they must be registered before the first image
// lookup builds its index, hence at load time.
static int registerRecipeResources() {
    Q_INIT_RESOURCE(recipes);
    return 0;
}
// The stored value is never read; defining it is what makes the registration run during static
// initialisation.
static const int recipeResourcesRegistered = registerRecipeResources();

namespace recipes {

namespace {

// The column's cargo is the field's value. The `name` function turns it into a bitmap name, and
// recipeIcon turns that into a cached icon. The function is moved into the lambda, so each column
// owns its own copy.
TableColumn bitmapColumn(const QString& header, const QString& field,
                         std::function<QString(const QVariant&)> name) {
    TableColumn c;
    c.header = header;
    c.field = field;
    c.alignment = Qt::AlignCenter;
    c.image = [name = std::move(name)](const QVariant& cargo) { return recipeIcon(name(cargo)); };
    return c;
}

// A computed column names no field: `value` is called with the area, standing on the row's record,
// each time the cell is read.
TableColumn computed(const QString& header, std::function<QVariant(dbf::WorkArea&)> value) {
    TableColumn c;
    c.header = header;
    c.value = std::move(value);
    return c;
}

}  // namespace

// Names are looked up upper-cased, so two spellings differing only in case share one entry. A name
// whose image is not found is cached as an empty icon too, so it is not looked up again.
QIcon recipeIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    const QString key = name.toUpper();
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const QImage img = ui::resourceImage(name);
    QIcon icon = img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
    cache.insert(key, icon);
    return icon;
}

QVector<TableColumn> recipeColumns() {
    // The selection and image columns choose their bitmap from the field's text; the others use
    // its number or logical value.
    auto text = [](const QVariant& v) { return v.toString(); };
    QVector<TableColumn> c;
    c << bitmapColumn("Epoca", "REEPOCA", [](const QVariant& v) { return seasonBitmap(v.toDouble()); });
    c << bitmapColumn("Dificultad", "REDIFICU",
                      [](const QVariant& v) { return difficultyBitmap(v.toDouble()); });
    c << bitmapColumn("Calorias", "RECALORI", [](const QVariant& v) { return caloriesBitmap(v.toDouble()); });
    c << bitmapColumn("Selecc.", "RESELECC", [text](const QVariant& v) { return selectionBitmap(text(v)); });
    c << bitmapColumn("Incorp.", "REINCORP", [](const QVariant& v) { return originBitmap(v.toDouble()); });
    c << bitmapColumn("Imagen", "REIMAGEN", [text](const QVariant& v) { return imageBitmap(text(v)); });
    c << bitmapColumn("Express", "REEXPRES", [](const QVariant& v) { return expressBitmap(v.toBool()); });
    // The code column is flagged as the grid's code column.
    TableColumn code = fieldColumn(QStringLiteral("Código"), "RECODIGO");
    code.code = true;
    c << code;
    c << fieldColumn("Receta", "RETITULO");
    // Category is worked out on each read from the record's REPLATO, converted from the table's
    // ANSI text.
    c << computed(QStringLiteral("Categoría"), [](dbf::WorkArea& a) -> QVariant {
        return categoryName(codec::fromAnsi(a.getString("REPLATO")));
    });
    c << fieldColumn("Tipo de plato", "RETIPO");
    c << fieldColumn("Tipo de cocinado", "RETIPOCOC");
    c << fieldColumn("C. Francesa", "REFRTIPO");
    c << fieldColumn("Ing. Principal", "REINGPRI");
    c << fieldColumn("Dietas / Tolerancias", "REDIETAS");
    c << fieldColumn("Comensales", "RECOMENS", " 99");
    c << fieldColumn("Tiempo prep.", "RETIEMPO");
    c << fieldColumn("Precio estimado", "REPRECIO", "@E 999,999.99");
    c << fieldColumn("Precio comensal", "REPPC", "@E 999,999.99");
    c << fieldColumn("Autor", "REAUTOR");
    c << fieldColumn("E-mail", "REEMAIL");
    c << fieldColumn(QStringLiteral("País"), "REPAIS");
    c << fieldColumn("Referencia", "REREFEREN");
    c << fieldColumn(QStringLiteral("Anotación"), "REANOTACI");
    c << fieldColumn(QStringLiteral("Publicación"), "REPUBLICA");
    c << fieldColumn(QStringLiteral("Número"), "RENUMERO", "@E 9,999");
    c << fieldColumn(QStringLiteral("Página"), "REPAGINA", "@E 9,999");
    c << fieldColumn("Precio escandallo", "REESCAN", "@E 999,999.99");
    c << fieldColumn("Multiplicador", "REMULTIP", "@E 99.99");
    c << fieldColumn("Precio final", "REPFINAL", "@E 999,999.99");
    c << fieldColumn("Comensales esc.", "RECOMESC", "@E 99");
    c << fieldColumn(QStringLiteral("Fch. preparación"), "REFCHPREP");
    c << fieldColumn(QStringLiteral("Valoración"), "REVALORAC");
    c << fieldColumn("Orden val.", "REVAORDEN", " 99");
    c << fieldColumn("Fichero inc.", "REFICHERO");
    c << fieldColumn("Fecha inc.", "REFCHINCO");
    return c;
}

// Entry i is the width of recipeColumns()[i]: seven 35s for the bitmaps, then 50 for the code and
// 255 for the title. A column added or moved there needs its width added or moved here at the same
// place.
QVector<int> recipeColumnWidths() {
    return {35, 35,  35,  35,  35,  35,  35,  50, 255, 90, 150, 150, 150, 150, 150, 50, 150, 90,
            90, 150, 150, 150, 150, 150, 150, 90, 90,  90, 90,  90,  90,  120, 120, 90, 90,  90};
}

void setRecipeColumnLook(QTableView* grid) {
    const QVector<int> widths = recipeColumnWidths();
    grid::setDefaultColumnWidths(grid, widths);
    // At 32 by 16 pixels the season strip fits, and the narrower bitmaps are centred.
    grid->setIconSize(QSize(32, 16));  // the season strip is the widest bitmap
}

}  // namespace recipes
