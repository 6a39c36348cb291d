/*
 * Defines the diets screen and keeps recipes' diet lists in step with it. makeDiets fills one
 * ScreenDef (columns, editor, search, picker, uses, report) that dietsScreen builds once and every
 * screen function passes to the shared catalogue routines. A recipe stores its diets as one text
 * field of names, each followed by "; "; dietEntries splits such a field, dietList joins it again,
 * and hasDiet compares names with sameName. Renaming or deleting a diet rewrites every recipe list
 * that names it through the cascade. DISELECCION opens the picker to add diets to a recipe's list
 * and its tag cloud.
 */
#include "catalogues/diets.h"

#include <QLineEdit>

#include "catalogues/cascade.h"
#include "catalogues/nameeditor.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/msg.h"
#include "ui/autoget.h"
#include "ui/tagever.h"

namespace catalogue {

namespace {

// The one width shared by the screen's name field, its editor and its search prompt.
constexpr int kNameWidth = 20;

// Rewrites every list naming `name`: its entries go, and `added` (when not empty) is appended.
void rewriteLists(Cascade& cascade, const std::string& name, const std::string& added) {
    // Visited for each recipe; an empty FieldValues leaves that recipe unchanged, and a single
    // REDIETAS value replaces its list.
    cascade.rewrite("RE", [=](dbf::WorkArea& re) {
        const std::string stored = re.getString("REDIETAS");
        std::vector<std::string> entries = dietEntries(stored);
        if (!hasDiet(entries, name)) return FieldValues{};
        // Every entry matching the name goes, so a list holding the name twice loses both.
        std::erase_if(entries, [&](const std::string& e) { return sameName(e, name); });
        // When the new name is already listed, the renamed entry is dropped rather than added a
        // second time.
        if (!added.empty() && !hasDiet(entries, added)) entries.push_back(added);  // named once
        const std::string list = dietList(entries);
        // The joined list includes the "; " after each entry; a list that would exceed the field's
        // width throws, and the message says that no change has been made.
        if (list.size() > kDietListWidth)
            throw CascadeError(
                QString::fromUtf8("La lista de dietas de la receta %1 no cabría en sus %2 caracteres."
                                  "\r\nNo se ha hecho ningún cambio.")
                    .arg(codec::fromAnsi(rtrim(re.getString("RETITULO"))))
                    .arg(kDietListWidth),
                0, 0);
        // Lists that differ only in trailing blanks count as unchanged, so no rewrite is
        // requested.
        if (rtrim(list) == rtrim(stored)) return FieldValues{};
        return FieldValues{{"REDIETAS", list}};
    });
}

// Builds the screen's whole definition; dietsScreen calls it once.
ScreenDef makeDiets() {
    ScreenDef d;
    d.prefix = QStringLiteral("Di");
    d.alias = "DI";
    d.nameField = "DIDIETA";
    d.nameWidth = kNameWidth;
    d.counterField = "DIRECETAS";
    d.keyOrder = 1;

    d.windowTitle = QString::fromUtf8("Gestión de dietas y tolerancias");
    d.rowHeight = 21;
    d.columns = {column(QStringLiteral("Dieta / Tolerancia"), QStringLiteral("DIDIETA"), 150),
                 counterColumn(QStringLiteral("Recetas"), "DIRECETAS", 90)};
    d.counterBitmap = QStringLiteral("BB_DIETAS");
    d.panelTitle = QStringLiteral("Dietas y tolerancias");
    d.panelHeight = 160;
    d.actions = {newItem(),   modifyItem(), duplicateItem(), deleteItem(), searchItem(),
                 printItem(), separator(),  usesItem(),      separator(),  sheetItem(QStringLiteral("Excel")),
                 gridItem(),  exitItem()};
    d.tabs = {{QStringLiteral(" Dietas / Tolerancias "), 0}};
    d.sheetName = QStringLiteral("Dietas");

    // The editor is the shared name editor over DIDIETA with the screen's name width.
    d.editor = [](QWidget* parent) -> EditorForm* {
        return new NameEditor(QStringLiteral("DI_EDIT_ES"), "DIDIETA", kNameWidth,
                              QStringLiteral("Dieta / Tolerancia:"), {}, parent);
    };
    d.editorTitles = {QString::fromUtf8("Añadir dieta / intolerancia"),
                      QStringLiteral("Modificar dieta / intolerancia"),
                      QStringLiteral("Duplicar dieta / intolerancia")};
    d.editFields = {"DIDIETA"};
    // Renames and deletions both go through rewriteLists so the recipes' lists follow the diets
    // table.
    d.onModify = dietChangeCascade;

    d.deleteQuestion = QString::fromUtf8("¿ Está seguro de querer borrar esta dieta / tolerancia ?");
    d.onDelete = dietDeleteCascade;

    d.picker.title = QString::fromUtf8("Selección de dietas / tolerancias");
    d.picker.header = QStringLiteral("Dieta / tolerancia");
    d.picker.seekValue = false;
    d.search.title = QString::fromUtf8("Búsqueda de dietas / tolerancias");
    d.search.prompts = {{1,
                         {QStringLiteral("Introduzca el nombre de la dieta / tolerancia"),
                          QStringLiteral("Dieta / Tolerancia:"), kNameWidth}}};
    d.search.notFound = QStringLiteral("No encuentro esa dieta.");
    // ";" separates the diets of a recipe's list: a name holding one would read as two diets.
    d.nameRule = [](const QString& name) {
        return name.contains(QLatin1Char(';'))
                   ? QString::fromUtf8(
                         "El nombre de una dieta no puede llevar \";\": separa las dietas de "
                         "cada receta.")
                   : QString();
    };
    d.existsText = QStringLiteral("Dieta existente.");
    d.createQuestion = QString::fromUtf8("Dieta inexistente. ¿ Desea darlo de alta ahora? ");

    d.uses.title = QStringLiteral("Recetas de: ");
    d.uses.alias = "RE";
    d.uses.order = 1;  // title
    // A recipe is one of a diet's uses when its REDIETAS list names that diet.
    d.uses.filter = [](dbf::WorkArea& re, const Row& e) {
        return hasDiet(dietEntries(re.getString("REDIETAS")), e.bytes("DIDIETA"));
    };

    d.report.columns = {
        {QStringLiteral("DIDIETA"), QStringLiteral("Dieta / Tolerancia"), 50},
        {QStringLiteral("DIRECETAS"), QStringLiteral("Recetas"), 50, true, QStringLiteral("@E 99,999")},
    };
    d.report.kinds = {{300, QStringLiteral("1.- Todas las dietas / tolerancias"), 0, false, {}}};
    d.report.totalText = QStringLiteral("Total dietas / tolerancias: ");
    d.reload = &TAGet::lDie;
    return d;
}

}  // namespace

// A function-local static: built on the first call, then the same definition is returned for every
// later call.
const ScreenDef& dietsScreen() {
    static const ScreenDef def = makeDiets();
    return def;
}

// Only entries that a ';' ends are read; since dietList ends each with "; ", rtrim turns "Vegana;
// Sin gluten; " into "Vegana; Sin gluten;", which gives two entries. Blank pieces between
// semicolons are skipped.
std::vector<std::string> dietEntries(std::string_view list) {
    std::vector<std::string> out;
    const std::string text = rtrim(list);
    size_t start = 0;
    // start moves one past each semicolon, so the search resumes right after it.
    for (size_t semi; (semi = text.find(';', start)) != std::string::npos; start = semi + 1) {
        std::string entry = trimmed(std::string_view(text).substr(start, semi - start));
        if (!entry.empty()) out.push_back(std::move(entry));
    }
    return out;
}

// Each entry is followed by "; ", the trailing one too, which is the form dietEntries reads back.
std::string dietList(const std::vector<std::string>& entries) {
    std::string out;
    for (const std::string& e : entries) out += e + "; ";
    return out;
}

bool hasDiet(const std::vector<std::string>& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return sameName(e, name); });
}

// Both sides are converted to ANSI and trimmed before sameName, so a name typed with surrounding
// blanks still matches.
bool hasDiet(const QStringList& entries, const QString& name) {
    const std::string wanted = codec::toAnsi(name);
    return std::any_of(entries.begin(), entries.end(), [&](const QString& e) {
        return sameName(trimmed(codec::toAnsi(e)), trimmed(wanted));
    });
}

// The old name is passed as stored, and the new name with its trailing blanks removed before it
// goes into the lists.
void dietChangeCascade(Cascade& cascade, const Row& before, const Row& after) {
    rewriteLists(cascade, before.bytes("DIDIETA"), rtrim(after.bytes("DIDIETA")));
}

void dietDeleteCascade(Cascade& cascade, const Row& entry) {
    rewriteLists(cascade, entry.bytes("DIDIETA"), {});
}

}  // namespace catalogue

// --- the screen's functions -----------------------------------------------------------------------

using catalogue::dietsScreen;

// The functions from here on pass the diets definition to the shared catalogue routines, one
// routine each.
void DIETAS() {
    catalogue::TableScreen::open(dietsScreen());
}

std::optional<bool> DIEDITA(QTableView* oGrid, int nMode, QWidget* oCont, QWidget* oParent, QString* cDieta) {
    return catalogue::editEntry(dietsScreen(), oGrid, nMode, oCont, oParent, cDieta);
}

void DIBORRA(QTableView* oGrid, QWidget* oCont) {
    catalogue::deleteEntry(dietsScreen(), oGrid, oCont);
}

void DITECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QWidget* oCont, QWidget* oDlg) {
    catalogue::screenKey(dietsScreen(), nKey, oGrid, oCont, oDlg);
}

void DISETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    catalogue::pickerKey(dietsScreen(), nKey, oGrid, oDlg, oBtnOk);
}

void DIBUSCA(QTableView* oGrid, QChar cFirst, QWidget* oCont, QWidget* oParent) {
    catalogue::searchEntry(dietsScreen(), oGrid, cFirst, oCont, oParent);
}

bool DICLAVE(const QString& cDieta, QLineEdit* oGet, int nMode) {
    return catalogue::checkEntry(dietsScreen(), cDieta, oGet, nMode);
}

// Adds the diets picked in the dialog to the recipe's list and, when given, to its tag cloud.
void DISELECCION(QStringList& aDietas, TTagEver* oTag, QWidget* oParent) {
    // The list and the cloud follow a diet renamed or deleted with the picker's buttons.
    auto replace = [&aDietas, oTag](const QString& name, const QString& by) {
        // Entries not matching the name are kept; a matching one becomes `by` unless `by` is
        // already in the result, and is dropped when `by` is empty.
        auto change = [&](QStringList list) {
            QStringList out;
            for (const QString& d : list) {
                if (!catalogue::hasDiet(QStringList{d}, name))
                    out << d;
                else if (!by.isEmpty() && !catalogue::hasDiet(out, by))
                    out << by;
            }
            return out;
        };
        aDietas = change(aDietas);
        if (oTag) {
            oTag->SetItems(change(oTag->texts()));
            oTag->update();
        }
    };
    catalogue::PickerFollow follow;
    follow.renamed = [replace](const QString& before, const QString& after) { replace(before, after); };
    follow.deleted = [replace](const QString& name) { replace(name, QString()); };
    // Opens the picker with no starting value; the callback gets the work area positioned on the
    // chosen diet.
    catalogue::pickEntry(
        dietsScreen(), QString(), nullptr,
        [&aDietas, oTag](dbf::WorkArea& di) {
            const QString name = codec::fromAnsi(catalogue::rtrim(di.getString("DIDIETA")));
            // The cloud is what the recipe keeps: a tag closed there may be chosen again.
            if (catalogue::hasDiet(oTag ? oTag->texts() : aDietas, name)) {
                MSGALERT(QStringLiteral("La dieta/tolerancia ya aparece en la receta."));
                return;
            }
            // With a cloud, the list may already hold a tag closed in the cloud, so it is added
            // only when missing.
            if (!catalogue::hasDiet(aDietas, name)) aDietas << name;
            if (oTag) {
                oTag->AddItem(name);
                oTag->update();
            }
        },
        oParent, 0, oTag, follow);
}

void DIIMPRIME(QTableView* oGrid, QWidget* oDlg) {
    catalogue::printEntries(dietsScreen(), oGrid, oDlg);
}

void DIEJEMPLARES(QTableView* oGrid, QWidget* oDlg) {
    catalogue::listUses(dietsScreen(), oGrid, oDlg);
}
