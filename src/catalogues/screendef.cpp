// The pieces of a screen's description: grid columns and the common items of an action panel.
#include <QIcon>
#include <QPixmap>
#include <QTableView>

#include "catalogues/recipelook.h"
#include "catalogues/tablescreen.h"
#include "dbf/workarea.h"
#include "shell/fsdi.h"
#include "shell/gridlook.h"
#include "ui/bitmaps.h"
#include "ui/vmenu.h"

namespace catalogue {

GridColumn column(const QString& header, const QString& field, int width, const QString& picture) {
    return {fieldColumn(header, field, picture), width};
}

GridColumn codeColumn(const QString& header, const QString& field, int width) {
    GridColumn c = column(header, field, width);
    // Same as column(), with the column's code flag set.
    c.column.code = true;
    return c;
}

// The widths are collected in column order, so the grid receives them index by index as its
// default widths.
void setGridWidths(QTableView* grid, const QVector<GridColumn>& columns) {
    QVector<int> widths;
    for (const GridColumn& c : columns) widths << c.width;
    grid::setDefaultColumnWidths(grid, widths);
}

GridColumn counterColumn(const QString& header, const std::string& field, int width) {
    // The five-digit picture and right alignment suit a count.
    TableColumn c = fieldColumn(header, QString::fromStdString(field), QStringLiteral("99999"));
    c.alignment = Qt::AlignRight;
    return {c, width};
}

// A panel item with only a separator style, no caption and no action.
ActionItem separator(const QString& style) {
    ActionItem item;
    item.separatorStyle = style;
    return item;
}

ActionItem newItem() {
    // Each item holds a caption, an icon resource name and an action run against the screen that
    // owns the panel. New, Modify and Duplicate all call editEntry and differ only in the mode.
    return {QStringLiteral("Nuevo"), QStringLiteral("16_NUEVO"),
            [](TableScreen& s) { editEntry(s.def(), s.grid(), kNew, s.counter(), s.window()); }};
}
ActionItem modifyItem() {
    return {QStringLiteral("Modificar"), QStringLiteral("16_MODIF"),
            [](TableScreen& s) { editEntry(s.def(), s.grid(), kModify, s.counter(), s.window()); }};
}
ActionItem duplicateItem() {
    return {QStringLiteral("Duplicar"), QStringLiteral("16_DUPLICA"),
            [](TableScreen& s) { editEntry(s.def(), s.grid(), kDuplicate, s.counter(), s.window()); }};
}
ActionItem deleteItem() {
    return {QStringLiteral("Borrar"), QStringLiteral("16_BORRAR"),
            [](TableScreen& s) { deleteEntry(s.def(), s.grid(), s.counter()); }};
}
ActionItem mergeItem(const QString& caption) {
    // The caller supplies the caption, since screens word the merge differently.
    return {caption, QStringLiteral("16_AGRUPA"),
            [](TableScreen& s) { mergeEntry(s.def(), s.grid(), s.counter(), s.window()); }};
}
ActionItem searchItem() {
    // Opened from the panel, the search starts with no first character, unlike a key typed in the
    // grid.
    return {QStringLiteral("Buscar"), QStringLiteral("16_BUSCA"),
            [](TableScreen& s) { searchEntry(s.def(), s.grid(), {}, s.counter(), s.window()); }};
}
ActionItem printItem() {
    return {QStringLiteral("Imprimir"), QStringLiteral("16_IMPRIMIR"),
            [](TableScreen& s) { printEntries(s.def(), s.grid(), s.window()); }};
}
ActionItem usesItem(const QString& caption) {
    return {caption, QStringLiteral("16_RECETAS"),
            [](TableScreen& s) { listUses(s.def(), s.grid(), s.window()); }};
}
ActionItem webItem(const std::string& field) {
    // The field name is captured by value, so the action can still use it after webItem has
    // returned.
    return {QStringLiteral("Visitar sitio web"), QStringLiteral("16_INTERNET"),
            [field](TableScreen& s) { openWeb(s.def(), field); }};
}
ActionItem mailItem(const std::string& field) {
    return {QStringLiteral("Enviar e-mail"), QStringLiteral("16_EMAIL"),
            [field](TableScreen& s) { openMail(s.def(), field); }};
}
ActionItem sheetItem(const QString& caption) {
    return {caption, QStringLiteral("16_EXCEL"), [](TableScreen& s) { exportSheet(s.def(), s.grid()); }};
}
ActionItem gridItem() {
    return {QStringLiteral("Configurar rejilla"), QStringLiteral("16_GRID"),
            [](TableScreen& s) { configureGrid(s.def(), s.grid()); }};
}
ActionItem exitItem() {
    return {QStringLiteral("Salir"), QStringLiteral("16_SALIR"), [](TableScreen& s) { s.window()->End(); }};
}

QVector<GridColumn> recipeUseColumns() {
    // Bitmap columns: the value is the bitmap's name, shown as its image.
    auto bitmap = [](const QString& header, int width, QString (*name)(double), const char* field) {
        GridColumn c = column(header, QString(), width);
        // The field is a string literal, so the captured pointer stays valid as long as the column
        // exists.
        c.column.value = [name, field](dbf::WorkArea& a) -> QVariant { return name(a.getNumber(field)); };
        c.column.image = [](const QVariant& cargo) -> QIcon {
            const QImage img = ui::resourceImage(cargo.toString());
            // A resource that does not load shows an empty icon instead of an image.
            return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
        };
        return c;
    };
    GridColumn season = bitmap(QStringLiteral("Epoca"), 40, recipes::seasonBitmap, "REEPOCA");
    GridColumn difficulty = bitmap(QStringLiteral("Dificultad"), 30, recipes::difficultyBitmap, "REDIFICU");
    GridColumn calories = bitmap(QStringLiteral("Calorias"), 30, recipes::caloriesBitmap, "RECALORI");
    GridColumn origin = bitmap(QStringLiteral("Incorp."), 30, recipes::originBitmap, "REINCORP");
    for (GridColumn* c : {&season, &difficulty, &calories, &origin}) c->column.alignment = Qt::AlignCenter;
    // Columns run title, code, author, then season, difficulty, calories and origin.
    return {column(QStringLiteral("Receta"), QStringLiteral("RETITULO"), 220),
            codeColumn(QString::fromUtf8("Código"), QStringLiteral("RECODIGO"), 50),
            column(QStringLiteral("Autor"), QStringLiteral("REAUTOR"), 110),
            season,
            difficulty,
            calories,
            origin};
}

}  // namespace catalogue
