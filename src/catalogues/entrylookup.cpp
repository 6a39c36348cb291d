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

namespace {

// A lookup of `value` as the recipes link to an entry: its whole name, or (where they hold a copy) the
// first entry of its copy. The area keeps its order and record.
KeyResult lookUp(const ScreenDef& def, dbf::WorkArea& area, unsigned order, const QString& value) {
    // Without entriesOfCopy this is the plain whole-name key check. With it, a blank name is
    // accepted with record 0, a name whose copy matches nothing is Unknown, and otherwise the
    // first matching record is taken.
    if (!def.entriesOfCopy) return checkKey(area, order, value, def.nameWidth, kLookup, 0);
    const std::string name = trimmed(codec::toAnsi(value));
    if (name.empty()) return {KeyVerdict::Accept, 0};
    const std::vector<uint32_t> entries = def.entriesOfCopy(area, name);
    if (entries.empty()) return {KeyVerdict::Unknown, 0};
    return {KeyVerdict::Accept, entries.front()};
}

// Whether two names are one entry for the recipes: whole, or by their copies.
bool sameEntry(const ScreenDef& def, std::string_view a, std::string_view b) {
    return def.copy ? sameName(def.copy(a), def.copy(b)) : sameName(a, b);
}

// A name as the calling field of a recipe holds it: whole, or its copy.
QString heldName(const ScreenDef& def, const QString& name) {
    return def.copy ? codec::fromAnsi(def.copy(codec::toAnsi(name))) : name;
}

// The entry other than `edited` whose copy a new or renamed name would share (0: none). A name the
// edited entry already has is no rename: an older pair of entries with one copy may still be saved.
uint32_t copyTakenBy(const ScreenDef& def, dbf::WorkArea& area, const QString& value, int mode,
                     uint32_t edited) {
    if (!def.entriesOfCopy) return 0;
    const std::string name = trimmed(codec::toAnsi(value));
    if (name.empty()) return 0;
    // When modifying, a name the edited entry already has (compared upper-cased) reports no
    // conflict, even if another entry shares its copy.
    if (mode == kModify && edited) {
        KeepPlace keep(area);
        area.goTo(edited);
        if (!area.eof() && sameName(area.getString(def.nameField), name)) return 0;
    }
    // Returns the first entry sharing the copy other than the one being edited.
    for (const uint32_t r : def.entriesOfCopy(area, name))
        if (r != edited) return r;
    return 0;
}

}  // namespace

// --- picker ---------------------------------------------------------------------------------------

void pickEntry(const ScreenDef& def, const QString& value, QLineEdit* field, const Fill& fill,
               QWidget* parent, unsigned order, QWidget* anchor, const PickerFollow& follow) {
    dbf::Workspace& ws = workspace();
    // The current area and the table's record are both restored when the picker returns, whatever
    // the user did in it.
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
        // The typed value is sought only when the screen asks for it and the value is not blank,
        // possibly in a separate seek order. The grid then switches to the shown order and stands
        // on the found record, or at the top.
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
    auto names = [field, &def](const QString& name) {
        return field && sameEntry(def, trimmed(codec::toAnsi(field->text())), codec::toAnsi(name));
    };
    const unsigned keyOrder = def.keyOrder ? def.keyOrder : area.order();
    // A caller-supplied follow replaces these default reactions of the calling field.
    auto renamed = follow.renamed ? follow.renamed : [&](const QString& before, const QString& after) {
        if (!names(before)) return;
        // A copy that still names another entry stays with it, as the recipes holding it do.
        if (def.entriesOfCopy && lookUp(def, area, keyOrder, field->text()).found) return;
        field->setText(heldName(def, after));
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
            // Follows only a saved modification that changed the name.
            if (saved.value_or(false) && nameHere() != before) renamed(before, nameHere());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    });
    QObject::connect(dlg.button(412), &QPushButton::clicked, &dlg, [&] {
        const QString name = nameHere();
        deleteEntry(def, grid, nullptr);
        try {
            // The calling field is cleared only when no entry answers to the deleted name anymore,
            // so a copy still shared by another entry stays in the field.
            if (!name.isEmpty() && lookUp(def, area, keyOrder, name).verdict == KeyVerdict::Unknown)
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

    // On accept, the name (or its copy) is written into the field and fill is run; when the grid
    // stands past its last row, nothing is written.
    if (dlg.exec() == QDialog::Accepted) {
        try {
            if (!area.eof()) {
                if (field)
                    field->setText(heldName(def, codec::fromAnsi(rtrim(area.getString(def.nameField)))));
                if (fill) fill(area);
            }
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    // The model is a local of this function, so the grid is detached from it before it goes out of
    // scope.
    grid->setModel(nullptr);
}

void pickerKey(const ScreenDef& def, const KeyPress& key, QTableView* grid, QDialog* dlg,
               QAbstractButton* ok) {
    // decidePickerKey turns the key into an action: accept clicks OK, close rejects the dialog,
    // and a search opens the search dialog with the typed first character.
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
    // Takes the prompt of the current order, otherwise the first prompt defined, otherwise a
    // default one.
    if (auto it = def.search.prompts.find(area.order()); it != def.search.prompts.end())
        prompt = it->second;
    else if (!def.search.prompts.empty())
        prompt = def.search.prompts.begin()->second;
    SearchDialog dlg(def.search.title, prompt.prompt, prompt.label, prompt.width, prompt.date, first,
                     parentOr(parent));
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        try {
            // The search may use its own order; the table's order is restored afterwards so the
            // grid keeps its sorting while standing on the record the search reached.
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

namespace detail {

// The checks run in this order: characters the table cannot store, then the name rule (not for
// lookups), then the key check, then the copy conflict. The first failure ends the check.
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
    uint32_t copyTaken = 0;
    QString takenName;
    try {
        const unsigned order = def.keyOrder ? def.keyOrder : area.order();
        // The record excluded from the duplicate check: the one being edited, or else the current
        // record.
        const uint32_t self = edited ? *edited : area.recNo();
        r = mode == kLookup ? lookUp(def, area, order, value)
                            : checkKey(area, order, value, def.nameWidth, mode, self);
        // A copy conflict is looked for only after the key check has accepted a new or modified
        // name.
        if (mode != kLookup && r.verdict == KeyVerdict::Accept) {
            copyTaken = copyTakenBy(def, area, value, mode, self);
            if (copyTaken) {
                KeepPlace back(area);
                area.goTo(copyTaken);
                takenName = codec::fromAnsi(rtrim(area.getString(def.nameField)));
            }
        }
    } catch (const dbf::Error& e) {
        tell(e);
        return false;
    }
    // A refusal clears the calling field; a missing required value does not clear it.
    auto refuse = [field] {
        if (field) field->setText(QString());
        return false;
    };
    if (copyTaken) {
        MSGSTOP(def.copyTakenText.arg(heldName(def, value.trimmed()), takenName));
        return refuse();
    }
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
        // An unknown name either stops the check with unknownText or, after a yes, opens the
        // editor preset with the typed name. `name` then receives the name as it was saved,
        // without the surrounding blanks.
        case KeyVerdict::Unknown: {
            if (def.createQuestion.isEmpty()) {
                MSGSTOP(def.unknownText);
                return refuse();
            }
            if (!MSGYESNO(def.createQuestion)) return refuse();
            QString name = value;
            const std::optional<bool> saved = editEntry(def, nullptr, kNew, nullptr, nullptr, &name);
            if (!saved || !*saved) return refuse();
            // The field takes the saved name (or its copy) only when the screen asks for it.
            if (field && def.lookupTakesSavedName) field->setText(heldName(def, name));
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
    // Without a field, a scratch line edit holding the value stands in for it, so the creation
    // path can still write the saved name.
    QLineEdit* edit = field ? field : &copy;
    if (!field) copy.setText(value);
    const QString typed = value;
    const QString before = edit->text();
    const bool ok = checkEntryFor(def, typed, edit, mode, fill, std::nullopt);
    // A refusal clears `value`. A change of the edit's text means the entry was created: " sopa "
    // saved as "sopa" returns "sopa".
    if (!ok)
        value.clear();
    else if (edit->text() != before)
        value = edit->text();  // the name the new entry was saved under
    return ok;
}

namespace {

// The record of the entry `value` names, 0 when none.
uint32_t entryNamed(const ScreenDef& def, dbf::WorkArea& area, const QString& value, unsigned order) {
    // A blank value names nothing, and no lookup is made for it. The order is the one given, else
    // the screen's key order, else the table's current order.
    if (trimmed(codec::toAnsi(value)).empty()) return 0;
    const unsigned keyOrder = order ? order : def.keyOrder ? def.keyOrder : area.order();
    const KeyResult r = lookUp(def, area, keyOrder, value);
    return r.verdict == KeyVerdict::Accept ? r.found : 0;
}

}  // namespace

bool namesEntry(const ScreenDef& def, const QString& value, unsigned order) {
    // Uses the table without selecting it; a missing table counts as naming nothing.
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
        // Adds one use to the entry the value names and commits at once; an unknown value changes
        // nothing, and the record is restored afterwards.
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
