// The changes of the common table screen: the editor, the deletion and the merge, with their cascades.
#include <QLineEdit>
#include <QTableView>
#include <memory>

#include "catalogues/cascade.h"
#include "catalogues/dialogs.h"
#include "catalogues/screenhelpers.h"
#include "catalogues/tables.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/placement.h"

namespace catalogue {

using namespace detail;

namespace {

// Takes only the fields the row holds, in the order of `fields`; a field missing from the row is
// left out, not written as blank.
FieldValues valuesOf(const Row& row, const std::vector<std::string>& fields) {
    FieldValues out;
    for (const std::string& f : fields)
        if (auto it = row.values.find(f); it != row.values.end()) out.emplace_back(f, it->second);
    return out;
}

// Removes the row an editor appended (Cancel, or a save that failed) and goes back to `noted`.
void removeAdded(dbf::WorkArea& area, uint32_t added, bool notedEof, uint32_t noted) {
    // The appended row may already be gone (deleted or past the end); only a live one is deleted.
    area.goTo(added);
    if (!area.eof() && !area.deleted()) area.deleteRecord();
    uint32_t position = 0;
    // The key position of the noted row is taken before the pack, because packing renumbers
    // records and `noted` may then point elsewhere.
    if (!notedEof) {
        area.goTo(noted);
        position = area.keyNo();
    }
    area.pack();
    // A noted end of file is restored by going to the last row and skipping past it. Otherwise the
    // key position is used, or the old record number when the position is 0.
    if (notedEof) {
        area.goBottom();
        if (!area.eof()) area.skip();
    } else if (position > 0) {
        area.goToKey(position);
    } else {
        area.goTo(noted);
    }
}

}  // namespace

// --- editor ---------------------------------------------------------------------------------------

std::optional<bool> editEntry(const ScreenDef& def, QTableView* grid, int mode, QWidget* counter,
                              QWidget* parent, QString* name) {
    // Selects the screen's table, so it is the current area for the whole edit.
    dbf::WorkArea* ap = selectArea(def);
    if (!ap) return std::nullopt;
    dbf::WorkArea& area = *ap;
    // On an empty table only a new entry can be made.
    if (area.eof() && mode != kNew) return std::nullopt;
    if (!def.editor) return std::nullopt;
    // cannotAdd is checked for new and duplicate entries; a table error counts as a refusal with
    // the error's text.
    if (mode != kModify && def.cannotAdd) {
        QString why;
        try {
            why = def.cannotAdd(area);
        } catch (const dbf::Error& e) {
            why = QString::fromStdString(e.what());
        }
        if (!why.isEmpty()) {
            MSGSTOP(why);
            return false;
        }
    }

    EditGuard guard;
    const bool notedEof = area.eof();
    const uint32_t noted = area.recNo();
    uint32_t added = 0;
    Row stored;
    Row start;
    // The row of a new or duplicated entry: nothing uses it yet, and its counter says so (0, not blank).
    auto addRow = [&def, &area] {
        area.appendBlank();
        if (!def.counterField.empty()) area.put(def.counterField, 0.0);
        if (def.onNewRow) def.onNewRow(area);
        area.commit();
        return area.recNo();
    };
    try {
        // A new row is appended first, so the editor starts from the blank row with counter 0 and
        // onNewRow's values.
        if (mode == kNew) added = addRow();
        stored = readRow(area, def.editFields);
        start = stored;
        // A name handed in (from a lookup that offered to create the entry) is preset in the
        // editor.
        if (name) start.setText(def.nameField, *name);
        // What the editor shows of the counter: a new or duplicated entry starts unused.
        if (!def.counterField.empty())
            start.set(def.counterField, mode == kModify ? area.getNumber(def.counterField) : 0.0);
        // A duplicate reads the current row before appending, so the copy starts from the
        // original's values while `added` is the new record.
        if (mode == kDuplicate) added = addRow();
    } catch (const dbf::Error& e) {
        tell(e);
        refreshAfter(grid, counter);
        return false;
    }
    const uint32_t target = mode == kModify ? noted : added;

    std::unique_ptr<EditorForm> dlg(def.editor(parentOr(parent)));
    // editorTitles is indexed by mode - 1; QList::value gives an empty title when the index is out
    // of range.
    dlg->setWindowTitle(def.editorTitle ? def.editorTitle(mode, area) : def.editorTitles.value(mode - 1));
    dlg->setRow(start);
    dlg->setEditing(mode, target);
    // The name check is told the edited record, so an entry being modified is not refused for
    // keeping its own name.
    dlg->setNameCheck([&def, mode, target](QLineEdit* field) {
        return checkEntryFor(def, field->text(), field, mode, {}, target);
    });
    // The save runs inside OK: a refused one leaves the dialog open with everything typed.
    bool saved = false;
    dlg->setSave([&]() {
        Row edited = start;
        dlg->fillRow(edited);
        // A name is stored without the blanks around it, as it is compared.
        edited.set(def.nameField, trimmed(edited.bytes(def.nameField)));
        try {
            if (def.save) {
                def.save(mode, target, stored, edited);
            } else {
                Cascade cascade(workspace());
                // The rename cascade is queued before the row's own update, and one apply then
                // writes both; a CascadeError means nothing was written.
                if (mode == kModify && def.onModify) def.onModify(cascade, stored, edited);
                cascade.put(def.alias, target, valuesOf(edited, def.editFields));
                cascade.apply();
            }
            // The table is left on the saved entry, which is what checkEntryFor relies on when it
            // fills from a newly created entry.
            area.goTo(target);
            saved = true;
            if (name) *name = edited.text(def.nameField);
            reloadCompletion(def);
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
            showControl(dlg->fieldFor(e.field()));
        } catch (const dbf::Error& e) {
            tell(e);
        }
        return saved;
    });
    DLGCENTER(dlg.get());
    dlg->exec();
    // A new or duplicated row that was never saved (cancel, or every save refused) is removed
    // again, returning to the noted place.
    if (!saved && mode != kModify) {
        try {
            removeAdded(area, added, notedEof, noted);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    dlg.reset();
    try {
        // The saves and cascades may change which area is current, so the screen's table is
        // selected again; a failure here is ignored.
        workspace().select(def.alias);
    } catch (const dbf::Error&) {
    }
    refreshAfter(grid, counter);
    return saved;
}

// --- deletion -------------------------------------------------------------------------------------

void deleteEntry(const ScreenDef& def, QTableView* grid, QWidget* counter) {
    dbf::WorkArea* ap = selectArea(def);
    if (!ap || ap->eof()) return;  // nothing to delete: nothing to ask
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    Row entry;
    try {
        entry = readRow(area);
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    QString question = def.deleteQuestion + QStringLiteral("\r\n") + entry.text(def.nameField);
    if (const QString note = def.deleteNote ? def.deleteNote(entry) : QString(); !note.isEmpty())
        question += QStringLiteral("\r\n") + note;
    if (confirmDataLoss(question)) {
        try {
            // Computed before the row is removed, so the screen can stand on a neighbouring entry
            // afterwards.
            const uint32_t position = positionAfterDelete(area);
            Cascade cascade(workspace());
            // The deletion cascade, the removal and the pack are queued together; if any part
            // fails with a CascadeError, nothing is written.
            if (def.onDelete) def.onDelete(cascade, entry);
            cascade.remove(def.alias, area.recNo());
            cascade.pack(def.alias);
            cascade.apply();
            standOn(area, position);
            reloadCompletion(def);
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    refreshAfter(grid, counter);
}

// --- merge ----------------------------------------------------------------------------------------

void mergeEntry(const ScreenDef& def, QTableView* grid, QWidget* counter, QWidget* wnd) {
    if (!def.merge) return;
    dbf::WorkArea* ap = selectArea(def);
    if (!ap || ap->eof()) return;  // an empty table has nothing to merge
    dbf::WorkArea& area = *ap;
    EditGuard guard;
    Row old;
    QStringList names;
    const uint32_t oldRecno = area.recNo();
    try {
        old = readRow(area);
        names = namesInOrder(area, def.nameField, oldRecno);
    } catch (const dbf::Error& e) {
        tell(e);
        return;
    }
    // With no other name to pick, there is nothing to merge into.
    if (names.isEmpty()) {
        MSGALERT(
            QString::fromUtf8("No hay otra entrada con la que agrupar %1.").arg(old.text(def.nameField)));
        return;
    }
    MergeDialog dlg(def.merge->title, def.merge->explanation, def.merge->oldLabel, old.text(def.nameField),
                    def.merge->newLabel, names, parentOr(wnd));
    DLGCENTER(&dlg);
    if (dlg.exec() == QDialog::Accepted) {
        try {
            const unsigned order = def.keyOrder ? def.keyOrder : area.order();
            const KeyResult found = checkKey(area, order, dlg.chosen(), def.nameWidth, kLookup, 0);
            // A chosen name that is unknown or is the old entry itself changes nothing, and the
            // table goes back to the old row.
            if (found.found == 0 || found.found == oldRecno) {
                area.goTo(oldRecno);
            } else {
                area.goTo(found.found);
                const Row chosen = readRow(area);
                Cascade cascade(workspace());
                if (def.onMerge) def.onMerge(cascade, old, chosen);
                // The chosen entry takes over the old entry's uses: counters 5 and 3 give 8.
                if (!def.counterField.empty())
                    cascade.put(
                        def.alias, found.found,
                        {{def.counterField, chosen.number(def.counterField) + old.number(def.counterField)}});
                cascade.remove(def.alias, oldRecno);
                if (def.merge->pack) cascade.pack(def.alias);
                cascade.apply();
                if (def.merge->orderAfter) area.setOrder(def.merge->orderAfter);
                // The chosen entry is looked up again after applying, because the removal, the
                // pack or the new order can move its record; the table falls back to its first
                // row.
                const KeyResult again = checkKey(area, order, dlg.chosen(), def.nameWidth, kLookup, 0);
                if (again.found)
                    area.goTo(again.found);
                else
                    area.goTop();
                reloadCompletion(def);
            }
        } catch (const CascadeError& e) {
            MSGSTOP(e.text());
        } catch (const dbf::Error& e) {
            tell(e);
        }
    } else {
        try {
            area.goTo(oldRecno);
        } catch (const dbf::Error& e) {
            tell(e);
        }
    }
    refreshAfter(grid, counter);
}

}  // namespace catalogue
