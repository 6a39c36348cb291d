/*
 * Checks recipe titles and codes typed in other forms and lets the user pick a recipe from a grid
 * over RE. RECLAVE saves the selected area and RE's place, asks checkRecipeKey for a verdict, and
 * turns it into a message, a fill of the calling form through a RecipeFill, or a fallback to
 * RESELAJENA. RESELAJENA builds a picker over RE in title order whose buttons open the full
 * editor, deletion and search on that same grid, and whose keys go through RESETECLA. Both the
 * check and the picker hand a recipe over through recipeRef.
 */
#include "recipes/recipepicker.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/recipelook.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/editorparts.h"
#include "recipes/fulleditor.h"
#include "recipes/screen.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"
#include "shell/helpers.h"
#include "shell/msg.h"

namespace recipes {

namespace {

// Trims the stored value before converting it from ANSI, so the field's fixed-width padding never
// reaches the forms.
QString text(const dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(catalogue::rtrim(a.getString(field)));
}

// The category column has an empty field name and computes its text for each row from REPLATO
// through categoryName.
QVector<catalogue::GridColumn> pickerColumns() {
    catalogue::GridColumn category = catalogue::column(QString::fromUtf8("Categoría"), QString(), 90);
    category.column.value = [](dbf::WorkArea& re) -> QVariant {
        return categoryName(codec::fromAnsi(re.getString("REPLATO")));
    };
    return {catalogue::codeColumn(QString::fromUtf8("Código"), QStringLiteral("RECODIGO"), 66),
            catalogue::column(QStringLiteral("Receta"), QStringLiteral("RETITULO"), 200), category,
            catalogue::column(QStringLiteral("Tipo de plato"), QStringLiteral("RETIPO"), 150)};
}

}  // namespace

RecipeRef recipeRef(dbf::WorkArea& re) {
    RecipeRef r;
    // Past the last record there is no row to read, so an empty RecipeRef is returned.
    if (re.eof()) return r;
    r.code = text(re, "RECODIGO");
    r.title = text(re, "RETITULO");
    r.category = categoryName(codec::fromAnsi(re.getString("REPLATO")));
    r.dishType = text(re, "RETIPO");
    return r;
}

RecipeFill fillFields(const QList<QLineEdit*>& fields) {
    // The lambda copies the list, so the caller's QList may go away. values[i] goes to fields[i +
    // 1] because position 0 is the code field; a two-entry list, for example, only gets the title.
    return [fields](const RecipeRef& r) {
        const QString values[] = {r.title, r.category, r.dishType};
        for (int i = 0; i < 3; ++i)
            if (i + 1 < fields.size() && fields[i + 1]) fields[i + 1]->setText(values[i]);
    };
}

RecipeKeyResult checkRecipeKey(dbf::WorkArea& re, int kind, const QString& value, int mode,
                               uint32_t current) {
    catalogue::KeepPlace keep(re);
    // Order 1 is the title order and order 2 the code order; any kind other than kTitleKey seeks
    // by code.
    re.setOrder(kind == kTitleKey ? 1u : 2u);
    re.goTop();
    // The whole value as it is stored (without the blanks around it), padded: "A1" does not find "A10".
    const std::string key = catalogue::padded(dbf::upper1252(catalogue::trimmed(codec::toAnsi(value))),
                                              re.orderSpec(re.order()).keyLength);
    const bool found = re.seek(key);
    // 0 doubles as "not found", matching RecipeKeyResult's default.
    const uint32_t recno = found ? re.recNo() : 0;
    switch (mode) {
        case 1:
        case 3:
            return {found ? RecipeKeyVerdict::Exists : RecipeKeyVerdict::Accept, recno};
        case 2:
            // The recipe being modified may keep its own value: editing record 7 and finding the
            // value at record 7 accepts, while finding it at record 9 refuses.
            return {found && recno != current ? RecipeKeyVerdict::Exists : RecipeKeyVerdict::Accept, recno};
        default:
            // Every mode other than 1, 2 and 3 is handled like mode 4.
            return {found ? RecipeKeyVerdict::Accept : RecipeKeyVerdict::Unknown, recno};
    }
}

}  // namespace recipes

using namespace recipes;

bool RECLAVE(QString& cValor, QLineEdit* oGet, int nMode, int nClave, const RecipeFill& aFill) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    if (!re) return false;
    // These restore the selected area and RE's place when the check ends, so the calling form's
    // table is left where it was.
    catalogue::KeepCurrent current(ws);
    catalogue::KeepPlace keep(*re);
    auto refuse = [&] {
        cValor.clear();
        if (oGet) oGet->setText(QString());
        return false;
    };
    const bool empty = catalogue::trimmed(codec::toAnsi(cValor)).empty();
    // In mode 4 an empty value goes straight to the picker; if the picker is cancelled, the field
    // is blanked and the value refused.
    if (nMode == 4 && empty) {
        if (RESELAJENA(cValor, oGet, nMode, nClave, aFill)) return true;
        return refuse();
    }
    // A recipe is named by its code in cost-sheet lines and menu rows: it always has one.
    if (nClave == kCodeKey && empty) {
        MSGSTOP(QStringLiteral("Es obligatorio rellenar este campo."));
        return refuse();
    }
    RecipeKeyResult r;
    try {
        // The current record is whatever RE is on when the check starts. At end of file 0 is
        // passed, which no found recipe has, so mode 2 then refuses any match.
        r = checkRecipeKey(*re, nClave, cValor, nMode, re->eof() ? 0 : re->recNo());
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
        // A storage error is reported but, unlike a refusal, leaves the typed value in place.
        return false;
    }
    const bool title = nClave == kTitleKey;
    switch (r.verdict) {
        case RecipeKeyVerdict::Accept:
            // Only mode 4 moves RE to the recipe found, so that the form can be filled from it.
            if (nMode == 4 && r.found && aFill) {
                try {
                    re->goTo(r.found);
                    aFill(recipeRef(*re));
                } catch (const dbf::Error& e) {
                    MSGSTOP(QString::fromStdString(e.what()));
                }
            }
            return true;
        case RecipeKeyVerdict::Exists:
            MSGSTOP(title ? QStringLiteral("Receta existente.")
                          : QString::fromUtf8("Código de receta existente."));
            return refuse();
        case RecipeKeyVerdict::Unknown:
            MSGSTOP(title ? QStringLiteral("Receta inexistente.")
                          : QString::fromUtf8("Código de receta inexistente."));
            // After the message the picker opens; a choice made there replaces cValor and is
            // accepted.
            if (RESELAJENA(cValor, oGet, nMode, nClave, aFill)) return true;
            return refuse();
    }
    // Reached only if the verdict holds a value outside the three enumerators.
    return false;
}

bool RESELAJENA(QString& cCodigo, QLineEdit* oGet, int /*nMode*/, int /*nClave*/, const RecipeFill& aFill) {
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    if (!re) return false;
    catalogue::KeepCurrent current(ws);
    catalogue::KeepPlace keep(*re);
    // The placement is taken from the field before the dialog exists; without oGet an empty point
    // is passed on.
    const QPoint place = oGet ? ADJUSTWND(oGet, 542, 300) : QPoint();

    QWidget* owner = oGet ? oGet->window() : mainWindow();
    catalogue::PickerDialog dlg(QString::fromUtf8("Selección de recetas"), owner);
    dlg.setObjectName(QStringLiteral("UT_AJENA1_ES"));
    const QVector<catalogue::GridColumn> columns = pickerColumns();
    QVector<TableColumn> tableColumns;
    for (const catalogue::GridColumn& c : columns) tableColumns << c.column;
    TableModel model(*re, tableColumns);
    try {
        // RE is selected and set to title order at its top before the model reads it. A failure
        // here returns false without opening the picker.
        ws.select("RE");
        re->setOrder(1);
        re->goTop();
        model.refresh();
    } catch (const dbf::Error& e) {
        MSGSTOP(QString::fromStdString(e.what()));
        return false;
    }
    QTableView* grid = dlg.grid();
    grid->setModel(&model);
    catalogue::setGridWidths(grid, columns);
    grid::showColumnsWhole(grid);
    catalogue::followGrid(grid);
    catalogue::refreshAfter(grid, nullptr);
    // Buttons 410 to 413 run new, modify, delete and search on this grid; the editor and the
    // search get the picker as parent.
    QObject::connect(dlg.button(410), &QPushButton::clicked, &dlg,
                     [grid, &dlg] { REEDITA(grid, 1, nullptr, &dlg); });
    QObject::connect(dlg.button(411), &QPushButton::clicked, &dlg,
                     [grid, &dlg] { REEDITA(grid, 2, nullptr, &dlg); });
    QObject::connect(dlg.button(412), &QPushButton::clicked, &dlg, [grid] { REBORRA(grid, nullptr); });
    QObject::connect(dlg.button(413), &QPushButton::clicked, &dlg,
                     [grid, &dlg] { REBUSCA(grid, {}, nullptr, &dlg); });
    QPushButton* ok = dlg.button(1);
    dlg.onKey = [grid, &dlg, ok](const catalogue::KeyPress& key) { RESETECLA(key, grid, &dlg, ok); };
    dlg.setPlace(place);

    bool chosen = false;
    if (dlg.exec() == QDialog::Accepted) {
        try {
            // The choice is RE's current record when the dialog is accepted; an empty table gives
            // no choice.
            if (!re->eof()) {
                const RecipeRef r = recipeRef(*re);
                cCodigo = r.code;
                if (oGet) oGet->setText(r.code);
                if (aFill) aFill(r);
                chosen = true;
            }
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
        }
    }
    // The model is a local that is destroyed on return, so the grid is detached from it first.
    grid->setModel(nullptr);
    return chosen;
}

void RESETECLA(const catalogue::KeyPress& nKey, QTableView* oGrid, QDialog* oDlg, QAbstractButton* oBtnOk) {
    using catalogue::KeyAction;
    // decidePickerKey classifies the key; for a search, d.first is passed on to REBUSCA.
    const catalogue::KeyDecision d = catalogue::decidePickerKey(nKey);
    switch (d.action) {
        case KeyAction::Accept:
            if (oBtnOk) oBtnOk->click();
            break;
        case KeyAction::Close:
            if (oDlg) oDlg->reject();
            break;
        case KeyAction::Search:
            REBUSCA(oGrid, d.first, nullptr, oDlg);
            break;
        default:
            break;
    }
}
