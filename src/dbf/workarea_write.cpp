// A work area's changes to single records: the current record written with its index keys when the
// area moves, and the commit that makes table and index agree on disk.

#include "dbf/workarea.h"

#include "dbf/writelog.h"

#include <algorithm>

namespace dbf {

void WorkArea::markIndexChanging() {
    if (cdx_) {
        if (!indexChanging_) {
            table_.setUpdating(true);
            if (!keepStaleMark_ && currentBoot()) cdx_->beginDeferredChange();
        }
        indexChanging_ = true;
    } else if (siblingIndexExists_) {
        // Written without its index: the index on disk no longer matches; keep saying so until rebuilt.
        keepStaleMark_ = true;
        table_.setUpdating(true);
    }
}

void WorkArea::goCold() {
    if (!hot_) return;
    joinBatch();
    for (auto& [p, text] : pendingMemo_) table_.setMemoBlock(p, table_.writeMemo(text), record_);
    pendingMemo_.clear();

    // Each order's key of the record as stored and as it is now; the buffers serve every record.
    enum : uint8_t { kErase = 1, kInsert = 2 };
    keysBefore_.resize(orders_.size());
    keysAfter_.resize(orders_.size());
    keyChanges_.assign(orders_.size(), 0);
    bool changed = false;
    for (size_t i = 0; i < orders_.size(); ++i) {
        const Order& o = orders_[i];
        // A record rewritten without touching what an order reads keeps its key there (a price
        // written into many rows costs their indexes nothing).
        if (!pendingAppend_ && o.key.readsSame(original_, record_) &&
            (!o.cond || o.cond->readsSame(original_, record_)))
            continue;
        const bool after = inOrder(o, record_);
        if (after) o.format.keyInto(o.key, record_, keysAfter_[i]);
        const bool before = !pendingAppend_ && inOrder(o, original_);
        if (before) o.format.keyInto(o.key, original_, keysBefore_[i]);
        if (before != after || (before && keysBefore_[i] != keysAfter_[i])) {
            keyChanges_[i] = static_cast<uint8_t>((before ? kErase : 0) | (after ? kInsert : 0));
            changed = true;
        }
    }
    if (changed || !cdx_) markIndexChanging();
    if (changed) place_.reset();
    table_.write(recno_, record_);
    hot_ = pendingAppend_ = false;
    original_.clear();
    ++generation_;
    dirty_ = true;
    try {
        for (size_t i = 0; i < orders_.size(); ++i) {
            if (keyChanges_[i] & kErase) orders_[i].tag->erase(keysBefore_[i], recno_);
            if (keyChanges_[i] & kInsert) orders_[i].tag->insert(keysAfter_[i], recno_);
        }
    } catch (...) {
        keepStaleMark_ = true;  // half-applied: the index must be rebuilt
        throw;
    }
}

void WorkArea::finishChange() {
    settleChange(writeChange());
}

bool WorkArea::writeChange() {
    if (cdx_ && indexChanging_ && !keepStaleMark_) {
        // The records first, the header still saying that the index is being changed: once they are on
        // disk, that mark stands for the index's own. Nothing committed is lost to a stop after this.
        table_.writeHeader(true);
        table_.sync();
        return true;
    }
    if (cdx_) {
        table_.startWriteback();
        cdx_->flush();
    }
    // An index left unsynced by an earlier commit keeps the table's mark on disk.
    table_.writeHeader(keepStaleMark_ || (cdx_ && cdx_->deferred()));
    table_.sync();
    return false;
}

void WorkArea::settleChange(bool indexAfterSync) {
    if (indexAfterSync) {
        if (const auto boot = currentBoot()) {
            // The index's pages are left to the system, which writes them whole unless the machine
            // itself stops: the mark stays on disk until they are synced (syncIndex, at the latest when
            // the table is closed), and the index names this boot, so that an opening after a restart
            // rebuilds it and one after a stopped program takes it as it is (Workspace::open).
            cdx_->flushDeferred(*boot);
            if (!cdx_->deferred()) table_.writeHeader(false);  // the change had reached the index already
        } else {
            // The pages and header with one sync; the mark is then taken away without one (the next
            // commit's, or the system's, writes it): a stop before that costs a rebuild of the index at
            // the next opening, never a wrong index.
            cdx_->flushUnderTableMark();
            table_.writeHeader(false);
        }
    }
    if (cdx_ && !keepStaleMark_) stampIndex();
    dirty_ = indexChanging_ = false;
}

void WorkArea::stampIndex() {
    // The index now matches the table as it is on disk: say so in the index (see TableStamp).
    TableStamp st = table_.stamp();
    st.deleted = deleted_ ? static_cast<uint32_t>(deleted_->size()) : deletedCount_.value_or(0xFFFFFFFF);
    cdx_->setTableStamp(st);
}

void WorkArea::commit() {
    goCold();
    if (batch_) return;  // the batch's end finishes the change, with its one sync
    if (dirty_ || indexChanging_) finishChange();
}

void WorkArea::joinBatch() {
    if (!batch_)
        if (WriteBatch* b = WriteBatch::current()) b->take(*this);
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
    table_.blankRecord(record_);
    original_ = record_;
    recno_ = table_.count() + 1;
    eof_ = bof_ = found_ = false;
    hot_ = pendingAppend_ = true;
}

void WorkArea::deleteRecord() {
    if (eof_) return;
    goCold();
    if (deleted()) return;
    joinBatch();
    record_[0] = DbfFile::kDeleted;
    table_.write(recno_, record_);
    if (deleted_) deleted_->insert(std::lower_bound(deleted_->begin(), deleted_->end(), recno_), recno_);
    if (deletedCount_) ++*deletedCount_;
    ++generation_;
    dirty_ = true;
}

void WorkArea::recall() {
    if (eof_) return;
    goCold();
    if (!deleted()) return;
    joinBatch();
    record_[0] = DbfFile::kActive;
    table_.write(recno_, record_);
    if (deleted_) {
        const auto it = std::lower_bound(deleted_->begin(), deleted_->end(), recno_);
        if (it != deleted_->end() && *it == recno_) deleted_->erase(it);
    }
    if (deletedCount_ && *deletedCount_ > 0) --*deletedCount_;
    ++generation_;
    dirty_ = true;
}

std::vector<TagDef> WorkArea::tagDefs() const {
    std::vector<TagDef> defs;
    for (const Order& o : orders_)
        defs.push_back({o.tag->spec().name, o.tag->spec().keyExpr, o.tag->spec().forExpr});
    return defs;
}

void WorkArea::syncIndex() {
    // A change under way keeps the mark: its commit (or the close) comes back here.
    if (hot_ || dirty_ || indexChanging_ || batch_) return;
    // Entries of the write log for the table go first: what follows writes the table outside the log.
    for (File* f : table_.files())
        if (WriteLog* log = f->loggedBy()) log->checkpoint();
    if (!cdx_ || keepStaleMark_) return;
    // The index first, then the table's mark taken away: a power cut between the two only costs a
    // rebuild.
    if (cdx_->syncDeferred() || table_.updating()) {
        table_.writeHeader(false);
        table_.sync();
        stampIndex();  // the header's write moved the table's times
    }
}

void WorkArea::closeFiles() {
    if (closed_) return;
    closed_ = true;
    if (batch_) batch_->end();  // (a batch whose table is closed under it ends there)
    goCold();
    if (dirty_ || indexChanging_) finishChange();
    syncIndex();
}

}  // namespace dbf
