// A work area's changes to single records: the current record written with its index keys when the
// area moves, and the commit that makes table and index agree on disk.

#include "dbf/workarea.h"

#include <algorithm>

namespace dbf {

void WorkArea::markIndexChanging() {
    if (cdx_) {
        if (!indexChanging_) table_.setUpdating(true);
        indexChanging_ = true;
    } else if (siblingIndexExists_) {
        // Written without its index: the index on disk no longer matches; keep saying so until rebuilt.
        keepStaleMark_ = true;
        table_.setUpdating(true);
    }
}

void WorkArea::goCold() {
    if (!hot_) return;
    for (auto& [p, text] : pendingMemo_) table_.setMemoBlock(p, table_.writeMemo(text), record_);
    pendingMemo_.clear();

    struct Change {
        CdxTag* tag;
        std::optional<std::string> erase, insert;
    };
    std::vector<Change> changes;
    for (const Order& o : orders_) {
        const bool newIn = inOrder(o, record_);
        std::optional<std::string> newKey;
        if (newIn) newKey = keyOf(o, record_);
        std::optional<std::string> oldKey;
        if (!pendingAppend_ && inOrder(o, original_)) oldKey = keyOf(o, original_);
        if (oldKey != newKey) changes.push_back({o.tag, std::move(oldKey), std::move(newKey)});
    }
    if (!changes.empty() || !cdx_) markIndexChanging();
    if (!changes.empty()) place_.reset();
    table_.write(recno_, record_);
    hot_ = pendingAppend_ = false;
    original_.clear();
    ++generation_;
    dirty_ = true;
    try {
        for (const Change& c : changes) {
            if (c.erase) c.tag->erase(*c.erase, recno_);
            if (c.insert) c.tag->insert(*c.insert, recno_);
        }
    } catch (...) {
        keepStaleMark_ = true;  // half-applied: the index must be rebuilt
        throw;
    }
}

void WorkArea::finishChange() {
    if (cdx_) cdx_->flush();
    table_.writeHeader(keepStaleMark_);
    table_.sync();
    if (cdx_ && !keepStaleMark_) {
        // The index now matches the table as it is on disk: say so in the index (see TableStamp).
        TableStamp st = table_.stamp();
        st.deleted = deleted_ ? static_cast<uint32_t>(deleted_->size()) : deletedCount_.value_or(0xFFFFFFFF);
        cdx_->setTableStamp(st);
    }
    dirty_ = indexChanging_ = false;
}

void WorkArea::commit() {
    goCold();
    if (dirty_ || indexChanging_) finishChange();
}

void WorkArea::revert() {
    if (!hot_) return;
    pendingMemo_.clear();
    const bool appended = pendingAppend_;
    hot_ = pendingAppend_ = false;
    if (appended) {
        original_.clear();
        setEof();
        return;
    }
    record_.swap(original_);
    original_.clear();
}

void WorkArea::appendBlank() {
    goCold();
    record_ = table_.blankRecord();
    original_ = record_;
    recno_ = table_.count() + 1;
    eof_ = bof_ = found_ = false;
    hot_ = pendingAppend_ = true;
}

void WorkArea::deleteRecord() {
    if (eof_) return;
    goCold();
    if (deleted()) return;
    record_[0] = DbfFile::kDeleted;
    table_.write(recno_, record_);
    if (deleted_) deleted_->insert(std::lower_bound(deleted_->begin(), deleted_->end(), recno_), recno_);
    if (deletedCount_) ++*deletedCount_;
    ++generation_;
    dirty_ = true;
}

std::vector<TagDef> WorkArea::tagDefs() const {
    std::vector<TagDef> defs;
    for (const Order& o : orders_)
        defs.push_back({o.tag->spec().name, o.tag->spec().keyExpr, o.tag->spec().forExpr});
    return defs;
}

void WorkArea::closeFiles() {
    if (closed_) return;
    closed_ = true;
    goCold();
    if (dirty_ || indexChanging_) finishChange();
}

}  // namespace dbf
