/*
 * Describes the authors' catalogue once as a ScreenDef. Every AU* entry point below passes that
 * one description to the shared catalogue routines, so the screen, editor, picker, search, print
 * and list of uses all read the same fields, orders and texts. The two cascades plan rewrites of
 * the recipes table (alias RE), so that each recipe's REAUTOR name and its REEMAIL and REPAIS
 * copies follow the author row through a change or a merge. The editor is a CardEditor whose field
 * list matches editFields, with the arrow buttons beside the e-mail and web site fields.
 */
#include "catalogues/authors.h"

#include <QLineEdit>

#include "catalogues/cascade.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "ui/autoget.h"

namespace catalogue {

namespace {

// Nothing in this function reads the definition back, so the assignments can go in any order; the
// result is built once and kept by authorsScreen.
ScreenDef makeAuthors() {
    ScreenDef d;
    d.prefix = QStringLiteral("Au");
    d.alias = "AU";
    d.nameField = "AUNOMBRE";
    d.nameWidth = 50;
    // AURECETAS is named three times, as the counter field, as the grid's counter column and as
    // the report's last column, so a rename of the field must reach all three.
    d.counterField = "AURECETAS";
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de autores de recetas");
    d.rowHeight = 21;
    d.columns = {column(QStringLiteral("Nombre"), QStringLiteral("AUNOMBRE"), 150),
                 counterColumn(QStringLiteral("Recetas"), "AURECETAS", 90),
                 column(QString::fromUtf8("Dirección"), QStringLiteral("AUDIRECC"), 120),
                 column(QStringLiteral("localidad"), QStringLiteral("AULOCALI"), 120),
                 column(QStringLiteral("Telefono"), QStringLiteral("AUTELEFONO"), 120),
                 column(QStringLiteral("Pais"), QStringLiteral("AUPAIS"), 120),
                 column(QStringLiteral("E-mail"), QStringLiteral("AUEMAIL"), 150),
                 column(QStringLiteral("Sitio web"), QStringLiteral("AUURL"), 150)};
    d.counterBitmap = QStringLiteral("BB_AUTOR");
    d.panelTitle = QStringLiteral("Autores");
    d.panelHeight = 180;
    d.actions = {newItem(),
                 modifyItem(),
                 duplicateItem(),
                 deleteItem(),
                 mergeItem(QStringLiteral("Agrupar autores")),
                 searchItem(),
                 printItem(),
                 separator(),
                 usesItem(),
                 webItem("AUURL"),
                 mailItem("AUEMAIL"),
                 separator(),
                 sheetItem(),
                 gridItem(),
                 exitItem()};
    // The tab numbers 1, 2 and 3 are the same keys that search.prompts uses below, so each tab
    // pairs with the prompt of the same number.
    d.tabs = {
        {QStringLiteral(" Autor "), 1}, {QStringLiteral(" Pais "), 2}, {QStringLiteral(" Sitio web "), 3}};
    d.sheetName = QStringLiteral("Autores");

    // Each edit gets a fresh AuthorEditor, parented to the caller's widget so that Qt deletes it
    // along with that widget.
    d.editor = [](QWidget* parent) -> EditorForm* { return new AuthorEditor(parent); };
    d.editorTitles = {QString::fromUtf8("Añadir autor"), QStringLiteral("Modificar autor"),
                      QStringLiteral("Duplicar autor")};
    // These are the eight fields the AuthorEditor shows: its seven line edits in their order, then
    // the notes.
    d.editFields = {"AUNOMBRE",   "AUDIRECC", "AULOCALI", "AUPAIS",
                    "AUTELEFONO", "AUEMAIL",  "AUURL",    "AUNOTAS"};
    d.onModify = authorChangeCascade;

    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar este autor ?");

    d.merge = MergeDef{QStringLiteral("Agrupar autores"),
                       QString::fromUtf8("La agrupación de autores permite asignar a recetas existentes un "
                                         "nuevo autor ya existente."),
                       QStringLiteral("Autor viejo:"), QStringLiteral("Nuevo autor:"), 1};
    d.onMerge = authorMergeCascade;

    d.picker.title = QString::fromUtf8("Selección de autores");
    d.picker.header = QStringLiteral("Autor");
    d.search.title = QString::fromUtf8("Búsqueda de autores de recetas");
    d.search.prompts = {
        {1, {QStringLiteral("Introduzca el nombre del autor"), QStringLiteral("Nombre:"), 50}},
        {2, {QStringLiteral("Introduzca el pais del autor"), QStringLiteral("Pais:"), 30}},
        {3, {QStringLiteral("Introduzca el sitio web del autor"), QStringLiteral("Sitio web:"), 50}},
    };
    d.search.notFound = QStringLiteral("No encuentro ese autor.");
    d.existsText = QStringLiteral("Autor existente.");
    d.createQuestion = QString::fromUtf8("Autor de recetas inexistente. ¿ Desea darlo de alta ahora? ");

    d.uses.title = QStringLiteral("Recetas de: ");
    d.uses.alias = "RE";
    d.uses.order = 7;  // author and title
    // The prefix is the author's name cut or filled to 50 bytes and then upper-cased. For example,
    // "Ana" becomes "ANA" followed by 47 blanks, so the name's stored case does not change the
    // prefix.
    d.uses.prefix = [](const Row& e) { return dbf::upper1252(padded(e.bytes("AUNOMBRE"), 50)); };
    // Membership goes through sameName, so trailing blanks or a different case in a recipe's
    // REAUTOR do not split one author's recipes.
    d.uses.inRange = [](dbf::WorkArea& re, const Row& e) {
        return sameName(re.getString("REAUTOR"), e.bytes("AUNOMBRE"));
    };

    // The columns shown at first fit an A4 sheet across with their total; a phone number such as
    // "+34 600 000 000" and a country such as "República Dominicana" on one line, longer texts on
    // further lines of their column.
    d.report.columns = {
        {QStringLiteral("AUNOMBRE"), QStringLiteral("Autor"), 30},
        {QStringLiteral("AUNOTAS"), QStringLiteral("Notas"), 50, false},
        {QStringLiteral("AUDIRECC"), QString::fromUtf8("Dirección"), 40, false},
        {QStringLiteral("AUTELEFONO"), QString::fromUtf8("Teléfono"), 14},
        {QStringLiteral("AUlocalI"), QStringLiteral("localidad"), 18},
        {QStringLiteral("AUPAIS"), QStringLiteral("Pais"), 17},
        {QStringLiteral("AUEMAIL"), QStringLiteral("e-mail"), 20},
        {QStringLiteral("AUURL"), QStringLiteral("Sitio web "), 20, false},
        {QStringLiteral("AURECETAS"), QStringLiteral("Recetas"), 8, true, QStringLiteral("@E 99,999"), true},
    };
    d.report.kinds = {
        {300, QStringLiteral("1.- Todos los autores, con el orden determinado"), 0, false, {}},
        {301, QString::fromUtf8("2.- Autores agrupados por país"), 2, true, {}},
    };
    d.report.totalText = QStringLiteral("Total autores: ");
    d.reload = &TAGet::lAut;
    return d;
}

}  // namespace

// The definition is built on the first call and kept for the life of the program. C++ runs that
// first initialization only once, even with concurrent callers, and every AU* function below uses
// this same object.
const ScreenDef& authorsScreen() {
    static const ScreenDef def = makeAuthors();
    return def;
}

// --- cascades -------------------------------------------------------------------------------------

void authorChangeCascade(Cascade& cascade, const Row& before, const Row& after) {
    const std::string oldName = before.bytes("AUNOMBRE");
    const std::string newName = after.bytes("AUNOMBRE");
    // Comparisons drop trailing blanks but keep case. So "Ana" edited to "Ana  " plans nothing,
    // while "Ana" edited to "ANA" counts as a rename and rewrites REAUTOR on every recipe that
    // sameName matches.
    const bool renamed = rtrim(oldName) != rtrim(newName);
    const bool newMail = rtrim(before.bytes("AUEMAIL")) != rtrim(after.bytes("AUEMAIL"));
    const bool newCountry = rtrim(before.bytes("AUPAIS")) != rtrim(after.bytes("AUPAIS"));
    if (!renamed && !newMail && !newCountry) return;
    // The copies come from the new row as stored, trailing blanks included.
    const std::string mail = after.bytes("AUEMAIL");
    const std::string country = after.bytes("AUPAIS");
    // The name first; then the copies of the recipes that now carry the new name.
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        FieldValues out;
        std::string author = re.getString("REAUTOR");
        // A recipe that carried the old name is given the new one. Because the local author is
        // updated as well, the check below also gives that recipe the new copies within the same
        // step.
        if (renamed && sameName(author, oldName)) {
            author = newName;
            out.emplace_back("REAUTOR", newName);
        }
        // Recipes that already carried the new name before the rename take the copies too. After a
        // rename into an existing name, every recipe of that name holds this author's e-mail and
        // country.
        if (sameName(author, newName)) {
            if (newMail) out.emplace_back("REEMAIL", mail);
            if (newCountry) out.emplace_back("REPAIS", country);
        }
        return out;
    });
}

// Unlike the change cascade, this one plans without checking what changed: every recipe of the
// chosen author gets its e-mail and country, even recipes that already hold them.
void authorMergeCascade(Cascade& cascade, const Row& old, const Row& chosen) {
    const std::string oldName = old.bytes("AUNOMBRE");
    const std::string name = chosen.bytes("AUNOMBRE");
    const std::string mail = chosen.bytes("AUEMAIL");
    const std::string country = chosen.bytes("AUPAIS");
    // Every recipe of the chosen author, those just given it and those that had it, takes its copies.
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        FieldValues out;
        std::string author = re.getString("REAUTOR");
        // When the old and chosen names match under sameName, this branch rewrites REAUTOR to the
        // chosen spelling, and the copies follow in the next branch.
        if (sameName(author, oldName)) {
            author = name;
            out.emplace_back("REAUTOR", name);
        }
        if (sameName(author, name)) {
            out.emplace_back("REPAIS", country);
            out.emplace_back("REEMAIL", mail);
        }
        return out;
    });
}

// --- editor ---------------------------------------------------------------------------------------

AuthorEditor::AuthorEditor(QWidget* parent)
    : CardEditor({QStringLiteral("AU_EDIT_ES"),
                  {{"AUNOMBRE", "Nombre:", 50},
                   {"AUDIRECC", "Dirección:", 50},
                   {"AULOCALI", "Localidad:", 50},
                   // the recipes keep 20 characters of it (REPAIS)
                   {"AUPAIS", "País:", 20},
                   {"AUTELEFONO", "Teléfono:", 30},
                   {"AUEMAIL", "E-mail:", 50},
                   {"AUURL", "Sitio web:", 80}},
                  5,
                  6,
                  "AUNOTAS",
                  "Notas:"},
                 parent) {}

}  // namespace catalogue

// --- the screen's functions -----------------------------------------------------------------------

using catalogue::authorsScreen;

void AUTORES() {
    catalogue::TableScreen::open(authorsScreen());
}

std::optional<bool> AUEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent,
                            QString* cNombre) {
    return catalogue::editEntry(authorsScreen(), oGrid, nMode, oCont, oParent, cNombre);
}

void AUBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(authorsScreen(), oGrid, oCont);
}

void AUTECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(authorsScreen(), nKey, oGrid, oCont, oDlg);
}

void AUAGRUPA(QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::mergeEntry(authorsScreen(), oGrid, oCont, oDlg);
}

namespace {

// When neither line edit is given this returns an empty Fill, so the caller gets nothing to run.
// Otherwise the lambda copies the author's e-mail and country, with trailing blanks dropped and
// converted from ANSI, into whichever edits are non-null.
catalogue::Fill authorCopies(QLineEdit* oEmail, QLineEdit* oPais) {
    if (!oEmail && !oPais) return {};
    // The lambda keeps the raw pointers, so it has to run while the edits it was given still
    // exist.
    return [oEmail, oPais](dbf::WorkArea& au) {
        if (oEmail) oEmail->setText(codec::fromAnsi(catalogue::rtrim(au.getString("AUEMAIL"))));
        if (oPais) oPais->setText(codec::fromAnsi(catalogue::rtrim(au.getString("AUPAIS"))));
    };
}

}  // namespace

void AUSELECCION(const QString& cNombre, QLineEdit* oNombre, QLineEdit* oEmail, QLineEdit* oPais,
                 QWidget* oParent) {
    catalogue::pickEntry(authorsScreen(), cNombre, oNombre, authorCopies(oEmail, oPais), oParent);
}

void AUSETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(authorsScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void AUBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(authorsScreen(), oGrid, cFirst, oCont, oParent);
}

// This shares authorCopies with AUSELECCION, so an accepted lookup and a picked author fill the
// e-mail and country edits in the same way.
bool AUCLAVE(const QString& cNombre, QLineEdit* oNombre, int nMode, QLineEdit* oEmail, QLineEdit* oPais) {
    return catalogue::checkEntry(authorsScreen(), cNombre, oNombre, nMode, authorCopies(oEmail, oPais));
}

void AUIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(authorsScreen(), oGrid, oDlg);
}

void AUEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(authorsScreen(), oGrid, oDlg);
}
