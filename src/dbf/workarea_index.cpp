// A work area's index builds: every record's keys computed in one pass over the table, sorted in
// bounded memory, and written tag by tag into a new CDX file (or one more tag into the present one).

#include "dbf/workarea.h"

#include "dbf/charset.h"
#include "dbf/contents.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/keysort.h"
#include "dbf/record_scan.h"
#include "dbf/trust.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

// A tag definition ready to compute keys, and its entries being sorted.
struct TagBuild {
    TagSpec spec;
    Expression key;
    std::optional<Expression> cond;
    KeyFormat format;
    std::unique_ptr<KeySorter> entries;
};

TagBuild prepareTag(const TagDef& def, const DbfFile& table) {
    if (def.name.empty() || def.name.size() > 10)
        throw Error(ErrorCode::Usage,
                    "El nombre de etiqueta \"" + def.name + "\" debe tener de 1 a 10 caracteres.");
    Expression key(def.keyExpr, table);
    std::optional<Expression> cond;
    if (!def.forExpr.empty()) {
        cond.emplace(def.forExpr, table);
        if (cond->type() != ValueType::Logical)
            throw Error(ErrorCode::Expression,
                        "Expresión \"" + def.forExpr + "\": la condición debe ser lógica.");
    }
    const KeyFormat format = KeyFormat::of(key, table);
    TagSpec spec;
    spec.name = upperAscii(def.name);
    spec.keyExpr = def.keyExpr;
    spec.forExpr = def.forExpr;
    spec.keyLength = format.length;
    spec.kind = format.kind;
    return TagBuild{std::move(spec), std::move(key), std::move(cond), format, nullptr};
}

// Every record's keys into the tags' sorters, in one pass over the table. The tags share the sort
// memory in proportion to their key lengths; what does not fit goes to sorted runs beside the table.
// Returns the deleted records met on the way and the sum of the records (contents.h): the build reads
// every record anyway, and with them the index's stamp can carry their count and the table's content
// sum, so that no later opening reads the whole table to count them or to recognise a copy.
struct Scanned {
    std::vector<uint32_t> deleted;
    uint64_t recordsSum = 0;
};
Scanned computeEntries(const DbfFile& table, std::vector<TagBuild>& tags, const Progress& progress,
                       uint32_t every) {
    if (every == 0) every = 1;
    size_t perRecord = 0;
    for (const auto& t : tags) perRecord += t.spec.keyLength + 16;
    fs::path folder = table.path().parent_path();
    if (folder.empty()) folder = ".";
    for (auto& t : tags) {
        const size_t share = perRecord ? sortMemory() / perRecord * (t.spec.keyLength + 16) : 0;
        t.entries = std::make_unique<KeySorter>(t.spec.keyLength, keyFiller(t.spec.kind), share, folder,
                                                table.count());
    }
    uint32_t done = 0;
    std::string text, key;
    Scanned scanned;
    scanRecords(table, [&](uint32_t recno, std::string_view rec) {
        if (rec[0] == DbfFile::kDeleted) scanned.deleted.push_back(recno);
        scanned.recordsSum += recordSum(recno, rec.data(), rec.size());
        if (table.codePage() != CodePage::Ansi1252) {
            text.assign(rec);
            table.textToAnsi(text);
            rec = text;
        }
        for (auto& t : tags)
            if (!t.cond || t.cond->isTrue(rec)) {
                t.format.keyInto(t.key, rec, key);
                t.entries->add(key.data(), recno);
            }
        ++done;
        if (progress && done % every == 0) progress(done);
    });
    if (progress && (done == 0 || done % every != 0)) progress(done);  // the last count, unless just given
    return scanned;
}

}  // namespace

void WorkArea::rebuildIndex(std::vector<TagDef> defs, const Progress& progress, uint32_t every) {
    std::vector<TagBuild> builds;
    for (const TagDef& d : defs) builds.push_back(prepareTag(d, table_));
    Scanned scanned = computeEntries(table_, builds, progress, every);
    deleted_ = std::move(scanned.deleted);
    deletedCount_ = static_cast<uint32_t>(deleted_->size());
    table_.setRecordsSum(scanned.recordsSum);
    const fs::path cdxPath = siblingFile(path(), ".cdx");
    // Until the new file is complete the table says its index must be rebuilt, whatever fails below.
    siblingIndexExists_ = true;
    keepStaleMark_ = true;
    table_.setUpdating(true);
    orders_.clear();
    place_.reset();
    cdx_.reset();
    cdx_ = factory_.create(cdxPath);
    for (TagBuild& b : builds) {
        cdx_->addSortedTag(b.spec, *b.entries);
        b.entries.reset();  // each tag's keys go once it is built
    }
    cdx_->flush();
    bindOrders();
    if (order_ > orders_.size()) order_ = orders_.empty() ? 0 : 1;
    table_.setIndexFlag(true);
    keepStaleMark_ = false;
    indexChanging_ = true;  // finishChange() clears the mark once everything is written
    ++generation_;
    dirty_ = true;
}

void WorkArea::verifyIndex(const fs::path& cdxPath) {
    goCold();
    std::vector<TagBuild> builds;
    try {
        for (const TagDef& d : tagDefs()) builds.push_back(prepareTag(d, table_));
    } catch (const Error&) {
        throw staleIndex(cdxPath, table_);  // a tag whose keys cannot be worked out was not ours
    }
    Scanned scanned = computeEntries(table_, builds, {}, 1);
    for (size_t i = 0; i < builds.size(); ++i) {
        CdxTag& tag = *orders_[i].tag;
        if (tag.spec().keyLength != builds[i].spec.keyLength) throw staleIndex(cdxPath, table_);
        const bool unique = tag.spec().unique;
        KeyEntry stored, following;
        bool more = tag.first(stored);
        std::string lastKey;
        bool haveLast = false;
        const char* key = nullptr;
        uint32_t recno = 0;
        while (builds[i].entries->next(key, recno)) {
            const std::string_view k(key, builds[i].spec.keyLength);
            if (unique && haveLast && k == lastKey) continue;  // a unique tag keeps the first of a key
            lastKey.assign(k);
            haveLast = true;
            if (!more || stored.key != k || stored.recno != recno) throw staleIndex(cdxPath, table_);
            more = tag.next(stored.key, stored.recno, following);
            stored.swap(following);
        }
        if (more) throw staleIndex(cdxPath, table_);
        builds[i].entries.reset();
    }
    // The index is the table's: stamped with its sum, so that it is trusted from here on.
    table_.setRecordsSum(scanned.recordsSum);
    deleted_ = std::move(scanned.deleted);
    deletedCount_ = static_cast<uint32_t>(deleted_->size());
    TableStamp stamp = table_.stamp();
    stamp.deleted = *deletedCount_;
    cdx_->setTableStamp(stamp);
    ++generation_;
}

void WorkArea::buildTag(const TagDef& def, const Progress& progress, uint32_t every) {
    goCold();
    std::vector<TagBuild> builds;
    builds.push_back(prepareTag(def, table_));
    Scanned scanned = computeEntries(table_, builds, progress, every);
    deleted_ = std::move(scanned.deleted);
    deletedCount_ = static_cast<uint32_t>(deleted_->size());
    table_.setRecordsSum(scanned.recordsSum);
    if (!cdx_) {
        cdx_ = factory_.create(siblingFile(path(), ".cdx"));
        siblingIndexExists_ = true;
        keepStaleMark_ = false;
        table_.setIndexFlag(true);
    }
    keepStaleMark_ = true;
    table_.setUpdating(true);
    orders_.clear();
    place_.reset();
    cdx_->addSortedTag(builds[0].spec, *builds[0].entries);
    builds[0].entries.reset();
    cdx_->flush();
    bindOrders();
    keepStaleMark_ = false;
    indexChanging_ = true;
    for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i].tag->spec().name == builds[0].spec.name) order_ = static_cast<unsigned>(i + 1);
    ++generation_;
    dirty_ = true;
    finishChange();
    goTop();
}

void WorkArea::createIndex(const std::vector<TagDef>& tags, const Progress& progress, uint32_t every) {
    goCold();
    rebuildIndex(tags, progress, every);
    finishChange();
    order_ = orders_.empty() ? 0 : 1;
    goTop();
}
}  // namespace dbf
