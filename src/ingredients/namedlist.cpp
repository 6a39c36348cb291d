/*
 * Builds the definition of a screen for a list of names from a NamedList: the grid, actions,
 * editor, picker, search, uses list and a one-kind report are all filled from its texts and field
 * names. The caller adds what changes carry into the ingredients. Every visible text is composed
 * from the singular, the plural and the header, so each list only supplies its nouns and fields.
 */
#include "ingredients/namedlist.h"

#include "catalogues/nameeditor.h"
#include "ingredients/uses.h"

namespace ingredients {

using namespace catalogue;

ScreenDef namedListScreen(const NamedList& l) {
    // "Ubicación" from "ubicación", "Ubicaciones" from "ubicaciones"
    auto capital = [](const QString& s) { return s.left(1).toUpper() + s.mid(1); };
    ScreenDef d;
    d.prefix = l.prefix;
    d.alias = l.alias;
    d.nameField = l.nameField;
    d.nameWidth = l.nameWidth;
    d.counterField = l.counterField;
    d.keyOrder = 1;

    d.windowTitle = l.windowTitle;
    d.rowHeight = 21;
    // Two columns: the name, and the count of ingredients that carry it.
    d.columns = {column(l.header, QString::fromStdString(l.nameField), 150),
                 column(QStringLiteral("Alimentos"), QString::fromStdString(l.counterField), 90,
                        QStringLiteral("@E99,999"))};
    d.counterBitmap = l.counterBitmap;
    d.panelTitle = l.panelTitle;
    d.panelHeight = 160;
    d.actions = {newItem(),       modifyItem(),
                 duplicateItem(), deleteItem(),
                 searchItem(),    printItem(),
                 separator(),     ingredientsItem(QStringLiteral("Ver ingredientes")),
                 separator(),     sheetItem(QStringLiteral("Excel")),
                 gridItem(),      exitItem()};
    // A single tab holding the capitalised plural with one space on each side, e.g. " Ubicaciones
    // ".
    d.tabs = {{QLatin1Char(' ') + capital(l.plural) + QLatin1Char(' '), 0}};
    d.sheetName = capital(l.plural);

    // Copied into locals so the editor factory captures values. l is only a reference and may be a
    // temporary (places.cpp passes a braced list), so the returned definition must not refer to
    // it.
    const std::string nameField = l.nameField;
    const int width = l.nameWidth;
    const QString header = l.header;
    const QString resource = l.editorResource;
    d.editor = [=](QWidget* parent) -> EditorForm* {
        return new NameEditor(resource, nameField, width, header, {}, parent);
    };
    d.editorTitles = {QString::fromUtf8("Añadir ") + l.singular, QStringLiteral("Modificar ") + l.singular,
                      QStringLiteral("Duplicar ") + l.singular};
    d.editFields = {l.nameField};
    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar esta %1 ?").arg(l.singular);

    d.picker.title = QString::fromUtf8("Selección de ") + l.plural;
    d.picker.header = l.header;
    d.picker.width = 160;
    d.picker.seekValue = false;
    d.search.title = QString::fromUtf8("Búsqueda de ") + l.plural;
    d.search.prompts = {
        {1,
         {QStringLiteral("Introduzca el nombre de la ") + l.singular, l.header + QLatin1Char(':'), width}}};
    d.search.notFound = QStringLiteral("No encuentro esa %1.").arg(l.singular);
    d.existsText = l.header + QStringLiteral(" existente.");
    d.createQuestion = l.header + QString::fromUtf8(" inexistente. ¿ Desea darla de alta ahora? ");

    // The uses list runs over the ingredients' own copy of the name (ingredientField), titled with
    // usesTitle.
    d.uses = ingredientUses(l.usesTitle, 1, l.ingredientField, l.nameField, 0);

    d.report.columns = {
        {QString::fromStdString(l.nameField), l.header, 50},
        {QString::fromStdString(l.counterField), QStringLiteral("Alimentos"), 50, true,
         QStringLiteral("@E 99,999")},
    };
    // A single report kind that prints every entry, on control 300.
    d.report.kinds = {{300, QStringLiteral("1.- Todas las ") + l.plural, 0, false, {}}};
    d.report.totalText = QStringLiteral("Total %1: ").arg(l.plural);
    // Passed through as a member pointer into TAGet; which flag it names is up to the caller.
    d.reload = l.reload;
    return d;
}

}  // namespace ingredients
