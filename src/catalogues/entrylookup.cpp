// Finding entries: the picker and its keys, the search and the key check of the common table screen.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/screenhelpers.h"
#include "catalogues/tables.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"
#include "shell/gridlook.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/placement.h"

namespace catalogue {

using namespace detail;

// --- picker ---------------------------------------------------------------------------------------

void pickEntry(const ScreenDef& def, const QString& value, QLineEdit* field, const Fill& fill,
               QWidget* parent, unsigned order, QWidget* anchor, const PickerFollow& follow) {
    dbf::Workspace& ws = workspace();
    KeepCurrent current(ws);
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return;
    dbf::WorkArea& area = *ap;
    KeepPlace keep(area);
    QWidget* under = field ? field : anchor;
    const QPoint place = under ? ADJUSTWND(under, 542, 300) : QPoint();

    PickerDialog dlg(def.picker.title, parentOr(parent ? parent : (under ? under->window() : nullptr)));
    QVector<GridColumn> columns = def.picker.columns;
    if (columns.isEmpty())
        columns << GridColumn{fieldColumn(def.picker.header, QString::fromStdString(def.nameField)),
                              def.picker.width};
    QVector<TableColumn> tableColumns;
    for (const GridColumn& c : columns) tableColumns << c.column;
    TableModel model(area, tableColumns);
    try {
        // The value as the name tags key it: upper-cased, so "Lucía Pérez" finds "LUCÍA PÉREZ".
        const std::string key = dbf::upper1252(trimmed(codec::toAnsi(value)));
        const unsigned shown = order ? order : def.picker.order;
        uint32_t found = 0;
        if (def.picker.seekValue && !key.empty()) {
            area.setOrder(def.picker.seekOrder ? def.picker.seekOrder : shown);
            if (area.seek(key)) found = area.recNo();
        }
        area.setOrder(shown);
        if (found)
            area.goTo(found);
        else
            area.goTop();
        model.refresh();
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    QTableView* grid = dlg.grid();
    grid->setModel(&model);
    setGridWidths(grid, columns);
    grid::showColumnsWhole(grid);
    followGrid(grid);
    refreshAfter(grid, nullptr);

    // The calling form follows what the buttons do to the entry it names: the edits change the table
    // at once, whether the picker is then used or cancelled.
    auto nameHere = [&area, &def] {
        return area.eof() ? QString() : codec::fromAnsi(trimmed(area.getString(def.nameField)));
    };
    auto names = [field](const QString& name) {
        return field && sameName(trimmed(codec::toAnsi(field->text())), codec::toAnsi(name));
    };
    auto renamed = follow.renamed ? follow.renamed : [&](const QString& before, const QString& after) {
        if (!names(before)) return;
        field->setText(after);
        if (fill) fill(area);  // the area stands on the renamed entry
    };
    auto deleted = follow.deleted ? follow.deleted : [&](const QString& name) {
        if (names(name)) field->clear();
    };
    QObject::connect(dlg.button(410), &QPushButton::clicked, &dlg,
                     [&def, grid, &dlg] { editEntry(def, grid, kNew, nullptr, &dlg); });
    QObject::connect(dlg.button(411), &QPushButton::clicked, &dlg, [&] {
        const QString before = nameHere();
        const std::optional<bool> saved = editEntry(def, grid, kModify, nullptr, &dlg);
        try {
            if (saved.value_or(false) && nameHere() != before) renamed(before, nameHere());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    });
    QObject::connect(dlg.button(412), &QPushButton::clicked, &dlg, [&] {
        const QString name = nameHere();
        deleteEntry(def, grid, nullptr);
        try {
            const unsigned keyOrder = def.keyOrder ? def.keyOrder : area.order();
            if (!name.isEmpty() &&
                checkKey(area, keyOrder, name, def.nameWidth, kLookup, 0).verdict == KeyVerdict::Unknown)
                deleted(name);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    });
    QObject::connect(dlg.button(413), &QPushButton::clicked, &dlg,
                     [&def, grid, &dlg] { searchEntry(def, grid, {}, nullptr, &dlg); });
    QPushButton* ok = dlg.button(1);
    dlg.onKey = [&def, grid, &dlg, ok](const KeyPress& key) { pickerKey(def, key, grid, &dlg, ok); };
    dlg.setPlace(place);

    if (dlg.exec() == QDialog::Accepted) {
        try {
            if (!area.eof()) {
                if (field) field->setText(codec::fromAnsi(rtrim(area.getString(def.nameField))));
                if (fill) fill(area);
            }
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    grid->setModel(nullptr);
}

void pickerKey(const ScreenDef& def, const KeyPress& key, QTableView* grid, QDialog* dlg,
               QAbstractButton* ok) {
    const KeyDecision d = decidePickerKey(key);
    switch (d.action) {
        case KeyAction::Accept:
            if (ok) ok->click();
            break;
        case KeyAction::Close:
            if (dlg) dlg->reject();
            break;
        case KeyAction::Search:
            searchEntry(def, grid, d.first, nullptr, dlg);
            break;
        default:
            break;
    }
}

// --- search ---------------------------------------------------------------------------------------

void searchEntry(const ScreenDef& def, QTableView* grid, QChar first, QWidget* counter, QWidget* parent) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return;
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    SearchPrompt prompt;
    if (auto it = def.search.prompts.find(area.order()); it != def.search.prompts.end())
        prompt = it->second;
    else if (!def.search.prompts.empty())
        prompt = def.search.prompts.begin()->second;
    SearchDialog dlg(def.search.title, prompt.prompt, prompt.label, prompt.width, prompt.date, first,
                     parentOr(parent));
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        try {
            const unsigned back = area.order();
            if (def.search.order) area.setOrder(def.search.order);
            const bool found = seekBeginning(area, dlg.searchText());
            area.setOrder(back);
            if (!found) MSGALERT(def.search.notFound);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    refreshAfter(grid, counter);
}

// --- key check ------------------------------------------------------------------------------------

namespace {

// How much of a name a check compares: a lookup compares what a recipe's copy holds.
int comparedWidth(const ScreenDef& def, int mode) {
    return mode == kLookup && def.copyWidth > 0 ? def.copyWidth : def.nameWidth;
}

}  // namespace

namespace detail {

bool checkEntryFor(const ScreenDef& def, const QString& value, QLineEdit* field, int mode, const Fill& fill,
                   std::optional<uint32_t> edited) {
    // A name the table cannot keep as typed is said so and left for the user to mend.
    if (const QString bad = codec::unstorable(value); !bad.isEmpty()) {
        MSGSTOP(unstorableText(bad));
        return false;
    }
    if (mode != kLookup && def.nameRule) {
        if (const QString why = def.nameRule(value); !why.isEmpty()) {
            MSGSTOP(why);
            return false;
        }
    }
    dbf::Workspace& ws = workspace();
    KeepCurrent current(ws);
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return false;
    dbf::WorkArea& area = *ap;
    KeepPlace keep(area);
    KeyResult r;
    try {
        const unsigned order = def.keyOrder ? def.keyOrder : area.order();
        r = checkKey(area, order, value, comparedWidth(def, mode), mode, edited ? *edited : area.recNo());
    } catch (const dbf::Error& e) {
        tell(e);
        return false;
    }
    auto refuse = [field] {
        if (field) field->setText(QString());
        return false;
    };
    switch (r.verdict) {
        case KeyVerdict::Accept:
            if (mode == kLookup && r.found && fill) {
                try {
                    area.goTo(r.found);
                    fill(area);
                } catch (const dbf::Error& e) {
                    tell(e);
                }
            }
            return true;
        case KeyVerdict::Required:
            MSGSTOP(QStringLiteral("Es obligatorio rellenar este campo."));
            return false;
        case KeyVerdict::Exists:
            MSGSTOP(def.existsText);
            return refuse();
        case KeyVerdict::Unknown: {
            if (def.createQuestion.isEmpty()) {
                MSGSTOP(def.unknownText);
                return refuse();
            }
            if (!MSGYESNO(def.createQuestion)) return refuse();
            QString name = value;
            const std::optional<bool> saved = editEntry(def, nullptr, kNew, nullptr, nullptr, &name);
            if (!saved || !*saved) return refuse();
            if (field && def.lookupTakesSavedName) field->setText(name);
            if (fill) {
                try {
                    fill(area);  // the editor left the table on the new entry
                } catch (const dbf::Error& e) {
                    tell(e);
                }
            }
            return true;
        }
    }
    return false;
}

}  // namespace detail

bool checkEntry(const ScreenDef& def, const QString& value, QLineEdit* field, int mode, const Fill& fill) {
    return checkEntryFor(def, value, field, mode, fill, std::nullopt);
}

bool checkEntryValue(const ScreenDef& def, QString& value, QLineEdit* field, int mode, const Fill& fill) {
    QLineEdit copy;
    QLineEdit* edit = field ? field : &copy;
    if (!field) copy.setText(value);
    const QString typed = value;
    const QString before = edit->text();
    const bool ok = checkEntryFor(def, typed, edit, mode, fill, std::nullopt);
    if (!ok)
        value.clear();
    else if (edit->text() != before)
        value = edit->text();  // the name the new entry was saved under
    return ok;
}

namespace {

// The record of the entry `value` names, 0 when none.
uint32_t entryNamed(const ScreenDef& def, dbf::WorkArea& area, const QString& value, unsigned order) {
    if (trimmed(codec::toAnsi(value)).empty()) return 0;
    const unsigned keyOrder = order ? order : def.keyOrder ? def.keyOrder : area.order();
    const KeyResult r = checkKey(area, keyOrder, value, comparedWidth(def, kLookup), kLookup, 0);
    return r.verdict == KeyVerdict::Accept ? r.found : 0;
}

}  // namespace

bool namesEntry(const ScreenDef& def, const QString& value, unsigned order) {
    dbf::WorkArea* area = workspace().find(def.alias);
    if (!area) return false;
    try {
        return entryNamed(def, *area, value, order) != 0;
    } catch (const dbf::Error&) {
        return false;  // the key check itself will say what is wrong with the table
    }
}

void countUse(const ScreenDef& def, const QString& value, unsigned order) {
    dbf::WorkArea* area = workspace().find(def.alias);
    if (!area || def.counterField.empty()) return;
    try {
        const uint32_t recno = entryNamed(def, *area, value, order);
        if (!recno) return;
        KeepPlace keep(*area);
        area->goTo(recno);
        area->put(def.counterField, area->getNumber(def.counterField) + 1);
        area->commit();
    } catch (const dbf::Error& e) {
        tell(e);
    }
}

}  // namespace catalogue
