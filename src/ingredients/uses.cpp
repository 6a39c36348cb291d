/*
 * Builds the uses-list definitions over the ingredient table (alias "AL") for the catalogue
 * screens. ingredientUses picks one of two ways to select the rows: a key prefix sought in the
 * given order plus a whole-name check, shown with the priced columns, or a plain filter tried on
 * each row, shown with the placed columns. ingredientsItem only adds the ingredient bitmap to the
 * shared uses item.
 */
#include "ingredients/uses.h"

#include "catalogues/cascade.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"

namespace ingredients {

using catalogue::codeColumn;
using catalogue::column;

catalogue::ActionItem ingredientsItem(const QString& caption) {
    catalogue::ActionItem item = catalogue::usesItem(caption);
    item.bitmap = QStringLiteral("16_ALIMENTO");
    return item;
}

QVector<catalogue::GridColumn> pricedUseColumns() {
    catalogue::GridColumn price =
        column(QStringLiteral("Precio"), QStringLiteral("ALPRECIO"), 70, QStringLiteral("@E 999,999.99"));
    price.column.alignment = Qt::AlignRight;
    return {column(QStringLiteral("Ingrediente"), QStringLiteral("ALALIMENTO"), 200),
            codeColumn(QString::fromUtf8("Código"), QStringLiteral("ALCODIGO"), 70),
            column(QStringLiteral("Unidad"), QStringLiteral("ALUNIDAD"), 70), price,
            column(QStringLiteral("Ult. compra"), QStringLiteral("ALULTCOM"), 70)};
}

QVector<catalogue::GridColumn> placedUseColumns() {
    return {column(QStringLiteral("Ingrediente"), QStringLiteral("ALALIMENTO"), 220),
            column(QStringLiteral("Familia"), QStringLiteral("ALTIPO"), 150),
            column(QStringLiteral("Unidad"), QStringLiteral("ALUNIDAD"), 110)};
}

catalogue::UsesDef ingredientUses(const QString& title, unsigned order, const std::string& field,
                                  const std::string& nameField, int prefixWidth) {
    catalogue::UsesDef u;
    u.title = title;
    u.alias = "AL";
    u.order = order;
    if (prefixWidth > 0) {
        // The key the list seeks from is the entry's name, trimmed, then padded with spaces or cut
        // to prefixWidth and upper-cased; for example "Sal" with width 5 becomes "SAL  ".
        u.prefix = [nameField, prefixWidth](const catalogue::Row& e) {
            std::string key = catalogue::rtrim(e.bytes(nameField));
            key.resize(static_cast<size_t>(prefixWidth), ' ');
            return dbf::upper1252(key);
        };
        // The prefix alone can match more than the entry, so each row reached from it must still
        // name the entry whole, letter case aside.
        u.inRange = [field, nameField](dbf::WorkArea& al, const catalogue::Row& e) {
            return catalogue::sameName(al.getString(field), e.bytes(nameField));
        };
        u.columns = pricedUseColumns();
    } else {
        // No key is used here, so every ingredient is tried; both sides are trimmed and then
        // compared byte for byte.
        u.filter = [field, nameField](dbf::WorkArea& al, const catalogue::Row& e) {
            return catalogue::rtrim(al.getString(field)) == catalogue::rtrim(e.bytes(nameField));
        };
        u.columns = placedUseColumns();
    }
    return u;
}

}  // namespace ingredients
