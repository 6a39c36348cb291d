#pragma once
// Work areas: open tables with their index tags, under an alias, with xBase record-pointer semantics.
// This is the engine's main interface; the data store, the grid model and the screens use it.
//
// Semantics (what callers rely on):
// - A Workspace holds the open areas, each under a unique alias (letters compared ignoring case), and a
//   current area. Tables are opened exclusively (a second open anywhere fails with Error(Locked)) and read
//   and written in place. Files are found whatever their letter case.
// - Orders are the tags of the table's CDX file, numbered from 1 in creation order; order 0 is record
//   order. Every write keeps every tag current, FOR conditions included.
// - Deleted records are always hidden: moves, seeks, keyNo/keyCount and forEach skip them. goTo() alone
//   lands on exactly the record asked for (deleted() tells).
// - Past the last record the area is at EOF: recNo() is recCount()+1, reads give blank values (blanks,
//   0, blank date, false, "") and assignments change nothing.
// - Assignments (put) go to the current record's buffer; the record and its index keys are written when
//   the area next moves, is asked for its order position, commits or closes. commit() also writes the
//   header count and flushes the index: after it returns, everything is in the files.
// - An index whose updates were interrupted (the program killed between a change and its commit) is
//   detected when the table is next opened with it: Error(Corrupt), answered by rebuilding the index.
// - An index is trusted only for the table as it was when the index last matched it: every commit
//   leaves in the index a stamp of the table file (size, record count, modification and inode change
//   times, content sum). A table written since by a program that keeps no index, or an index without a
//   stamp, gives Error(StaleIndex) on opening, answered like a damaged index. A table whose times alone
//   changed (a copy) is summed once and, when its records are the ones the index knew, its index is
//   stamped again and trusted (trust.h).
// - keyNo()/keyCount() cost a lookup in the tag, not a walk. How many records are deleted is kept in the
//   index's stamp (every build and commit writes it), so an opening reads no flags when there are none;
//   otherwise the deleted records are listed once (only their flag bytes are read) and kept per area.
// - Pack, append-from, SDF append and zap rebuild the index by sorting (no per-record inserts).
//
// - Records are read through blocks of the table held in memory (blockcache.h): a walk or a seek costs
//   no system call per record. A table another program shortens while it is open gives
//   Error(Truncated) for what is gone.
// - A workspace and its files are used by the thread that opened them (their caches are that thread's).
//
// The CDX file itself (pages, page cache) is cdx.h's business; an area reaches it only through that
// interface, opened by an IndexFactory (tests inject their own).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/cdx.h"
#include "dbf/dbffile.h"
#include "dbf/expr.h"
#include "dbf/value.h"

namespace dbf {

// One index tag as the table definitions give it.
struct TagDef {
    std::string name;
    std::string keyExpr;
    std::string forExpr;  // empty: every record
};

// Called with the number of records done so far: every `every` records, and with the final count when
// that was not just given.
using Progress = std::function<void(uint32_t done)>;

// Whether a tag's keys are character or binary: the file does not say, the key expression does.
using TagKindOf = std::function<KeyKind(const TagSpec&)>;

// How CDX files are opened and created.
struct IndexFactory {
    std::function<std::unique_ptr<CdxFile>(const std::filesystem::path&, const TagKindOf&)> open;
    std::function<std::unique_ptr<CdxFile>(const std::filesystem::path&)> create;
    static IndexFactory standard();  // CdxFile::open / CdxFile::create
};

class Workspace;
class WriteBatch;
class WriteLog;

class WorkArea {
  public:
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    ~WorkArea();

    const std::string& alias() const { return alias_; }
    const std::filesystem::path& path() const { return table_.path(); }

    // --- structure
    const std::vector<FieldDef>& structure() const { return table_.fields(); }
    int fieldPos(std::string_view name) const { return table_.fieldIndex(name); }  // 0-based; -1 none

    // --- orders (1-based; 0 = record order)
    unsigned orderCount() const { return static_cast<unsigned>(orders_.size()); }
    unsigned order() const { return order_; }
    void setOrder(unsigned n);            // n > orderCount(): Error(Usage)
    void setOrder(std::string_view tag);  // by tag name, ignoring case
    const TagSpec& orderSpec(unsigned n) const;
    bool hasIndex() const { return cdx_ != nullptr; }

    // --- position
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool found() const { return found_; }
    uint32_t recNo() const { return recno_; }
    uint32_t recCount() const { return table_.count() + (pendingAppend_ ? 1 : 0); }
    bool deleted() const { return !eof_ && record_[0] == DbfFile::kDeleted; }
    void goTop();
    void goBottom();
    void skip(int64_t n = 1);
    void goTo(uint32_t recno);
    // Seeks in the current order: found when a key begins with `key` (a text compares on its own length,
    // its trailing blanks included; numbers and dates compare whole). Not found: EOF, or with `soft` the
    // first greater key. Character keys take text, numeric keys numbers, date keys dates.
    bool seek(const Value& key, bool soft = false);
    // Position of the current record in the current order (1-based, deleted records not counted; 0 at EOF
    // or on a record the order does not hold) and the number of records the order holds.
    uint32_t keyNo();
    uint32_t keyCount();
    // Goes to the record whose keyNo() is n (a grid's row n); outside 1..keyCount(): EOF.
    void goToKey(uint32_t n);

    // --- fields (by name ignoring case, or by 0-based position)
    Value get(std::string_view field) const { return get(pos(field)); }
    Value get(int pos) const;
    // A field of the current record as stored (blanks at the end of the table), without decoding it;
    // valid until the area moves or the record changes. Not for memo fields.
    std::string_view fieldBytes(int pos) const;
    std::string getString(std::string_view field) const;  // character and memo fields
    double getNumber(std::string_view field) const;
    Date getDate(std::string_view field) const;
    bool getLogical(std::string_view field) const;
    // Assigns a value of the field's type (text for character and memo fields; longer text is cut).
    void put(std::string_view field, const Value& v) { put(pos(field), v); }
    void put(int pos, const Value& v);

    // --- changes
    void appendBlank();  // a new blank record, positioned on it
    void commit();
    // A commit leaves its index pages to the system (written, not synced; see CdxFile::flushDeferred):
    // this syncs them and takes the table's mark away, unless a change is under way (a record written
    // or being written and not committed). Closing the table does it too, after the last commit.
    void syncIndex();
    // Drops the current record's unwritten assignments: the record reads as stored again, and a new
    // record not yet written is discarded (the area is then at EOF). What was written stays written.
    void revert();
    void deleteRecord();  // flags the current record; it stays current until the area moves
    // Clears the current record's deleted flag (reached with goTo()): the record is visible again. Its
    // index keys never left the index, so none changes.
    void recall();
    void pack();
    void zap();
    // Runs `action` on every visible record in the current order (those for which `cond` holds when
    // given), positioned on it; ends at EOF. The records are listed first, so an action that changes a
    // key does not make the walk skip or repeat records.
    void forEach(const std::function<void(WorkArea&)>& action,
                 const std::function<bool(WorkArea&)>& cond = {});
    // Calls `action` with the key and record number of every visible record in the current order as the
    // index holds them, reading no record (order 0: record order, empty keys); ends at EOF. For work that
    // needs the order of many records and the contents of few.
    void forEachKey(const std::function<void(std::string_view key, uint32_t recno)>& action);
    // The same from the first entry whose key is at or after `from` (a key's first bytes, as the order
    // stores them), for as long as `action` returns true; ends at EOF.
    void forEachKeyFrom(std::string_view from,
                        const std::function<bool(std::string_view key, uint32_t recno)>& action);
    // Says that these records (ascending) are read next: the system starts reading the parts of the file
    // that hold them now, several at once, rather than one at a time as they are asked for (a hint).
    void willRead(const std::vector<uint32_t>& recnos) const { table_.willRead(recnos); }
    // Appends the records of another table file: fields matched by name, values converted, deleted
    // records skipped. A text wider than its field is cut, as xBase appends do; with Narrowing::Refuse it
    // is refused instead, Error(Overflow) naming the field and the record, and nothing is appended (a
    // number that does not fit its field is always refused so). Returns the number appended.
    enum class Narrowing { Cut, Refuse };
    uint32_t appendFrom(const std::filesystem::path& source, const Progress& progress = {},
                        uint32_t every = 100, Narrowing narrowing = Narrowing::Cut);
    // Fixed-width text (SDF): one line per visible record in the current order, fields at their widths
    // (memo fields left out), CR LF after each line and one 0x1A at the end.
    void copyToSdf(const std::filesystem::path& file);
    // Appends one record per line of an SDF file (CR LF or LF; a 0x1A byte ends the data; short lines
    // are filled with blanks). Returns the number appended.
    uint32_t appendSdf(const std::filesystem::path& file);

    // --- index building
    // Builds one tag into the table's CDX file (created when the table has none), after the others.
    void buildTag(const TagDef& tag, const Progress& progress = {}, uint32_t every = 100);
    // Creates the table's CDX file anew with these tags in this order (one pass over the records), its
    // keys sorted in `sortMemory` bytes (0: dbf::sortMemory()).
    void createIndex(const std::vector<TagDef>& tags, const Progress& progress = {}, uint32_t every = 100,
                     size_t sortMemory = 0);

  private:
    friend class Workspace;
    friend class WriteBatch;
    struct Order {
        CdxTag* tag = nullptr;
        Expression key;
        std::optional<Expression> cond;
        KeyFormat format;
    };
    struct OrderCache {
        uint64_t generation = ~0ull;
        std::vector<uint32_t> deletedOrdinals;  // sorted ordinals of deleted entries
    };

    WorkArea(std::string alias, DbfFile table, std::unique_ptr<CdxFile> cdx, const IndexFactory& factory,
             std::optional<uint32_t> deleted);
    // Whether memo field p of the current record, as stored, reads back as `text`.
    bool holdsMemo(int p, const std::string& text) const;

    int pos(std::string_view field) const;
    Order makeOrder(CdxTag& tag) const;
    void bindOrders();
    std::string keyOf(const Order& o, std::string_view rec) const {
        std::string key;
        o.format.keyInto(o.key, rec, key);
        return key;
    }
    bool inOrder(const Order& o, std::string_view rec) const { return !o.cond || o.cond->isTrue(rec); }

    void goCold();
    void markIndexChanging();
    void stampIndex();
    void load(uint32_t recno);
    bool loadIfVisible(uint32_t recno);
    // Lands on an entry of the current order when its record is visible, remembering the entry.
    bool visit(const KeyEntry& e);
    [[noreturn]] void indexOutOfStep(const std::string& why);
    void setEof();
    bool isDeleted(uint32_t recno);
    const std::vector<uint32_t>& deletedSet();
    const std::vector<uint32_t>& deletedOrdinals(unsigned order);
    // Ordinal of the current record in order o; `member` false when the order does not hold it (the
    // ordinal is then where it would be).
    uint32_t currentOrdinal(const Order& o, bool& member);
    void finishChange();
    // The two halves of finishChange: the records and header written and synced (returns whether the
    // index is written after the sync), then the index settled. A write batch ends its areas' changes
    // with its own sync between the two.
    bool writeChange();
    void settleChange(bool indexAfterSync);
    // Before the area's first write: held by the thread's write batch, if one is open and takes it.
    void joinBatch();
    std::vector<TagDef> tagDefs() const;  // the present tags, to build them again
    // Checks every tag of the index against the keys of the table's records (one pass, as a build reads
    // them): Error(StaleIndex) when one differs; otherwise the index is stamped with the table's sum.
    void verifyIndex(const std::filesystem::path& cdxPath);
    void rebuildIndex(std::vector<TagDef> defs, const Progress& progress, uint32_t every, size_t memory = 0);
    uint32_t bulkAppend(const std::function<bool(std::string& record)>& next, const Progress& progress,
                        uint32_t every);
    void closeFiles();

    std::string alias_;
    DbfFile table_;
    std::unique_ptr<CdxFile> cdx_;
    IndexFactory factory_;
    std::vector<Order> orders_;
    std::vector<OrderCache> orderCache_;
    unsigned order_ = 0;

    uint32_t recno_ = 1;
    bool eof_ = true, bof_ = false, found_ = false;
    std::string record_;    // the current record; blanks at EOF
    std::string original_;  // the record as stored, while it has unwritten changes
    std::string scratch_;   // a record read to see whether it is visible
    // The current record's keys before and after its changes, and which orders they change.
    std::vector<std::string> keysBefore_, keysAfter_;
    std::vector<uint8_t> keyChanges_;
    std::string seekKey_;  // a seek's starting key and the entries it passes, kept between seeks
    KeyEntry seekAt_[2];
    bool hot_ = false;
    bool pendingAppend_ = false;
    std::map<int, std::string> pendingMemo_;

    std::optional<std::vector<uint32_t>> deleted_;  // built on first need
    std::optional<uint32_t> deletedCount_;          // how many, when known without reading them
    // The current record's entry in the current order as the index holds it (its key may differ from
    // what the record computes if the index is out of step); walks go on from here.
    struct Place {  // no member initializers: clang judges the type before it has read them
        unsigned order;
        uint32_t recno;
        std::string key;
    };
    std::optional<Place> place_;
    uint64_t generation_ = 0;          // bumped by every write
    bool dirty_ = false;               // changes since the last commit
    bool indexChanging_ = false;       // index updates since the last commit
    bool siblingIndexExists_ = false;  // a CDX file lies beside the table
    bool keepStaleMark_ = false;       // written without that index: it must be rebuilt
    bool closed_ = false;
    WriteBatch* batch_ = nullptr;  // holding this area's writes until its end (writelog.h)
};

// Where an area stands (its order unless told otherwise, and its record or its end), put back when this
// goes out of scope unless released. Errors while putting it back are dropped: the error that
// interrupted the work is the one to report.
class KeepPlace {
  public:
    enum What { OrderAndRecord, RecordOnly };
    explicit KeepPlace(WorkArea& area, What what = OrderAndRecord);
    ~KeepPlace();
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;
    void restore();  // now, and again at the end of the scope
    void release() { active_ = false; }
    uint32_t recno() const { return recno_; }
    unsigned order() const { return order_; }
    bool eof() const { return eof_; }

  private:
    WorkArea& area_;
    What what_;
    unsigned order_;
    uint32_t recno_;
    bool eof_;
    bool active_ = true;
};

class Workspace {
  public:
    explicit Workspace(IndexFactory factory = IndexFactory::standard());
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Opens a table exclusively under `alias` (must not be in use) and makes it current; with its CDX
    // file of the same name (first tag current) unless `withIndex` is false. A missing index gives
    // Error(NotFound); an index that does not match the table gives Error(Corrupt).
    WorkArea& open(const std::filesystem::path& table, std::string_view alias, bool withIndex = true);
    WorkArea* find(std::string_view alias);
    WorkArea& select(std::string_view alias);  // makes it current; unknown alias: Error(Usage)
    WorkArea& current();                       // no area open: Error(Usage)
    bool hasCurrent() const { return current_ != nullptr; }
    void close(std::string_view alias);
    // Closes every area (committing their changes); the first error, if any, is thrown after all closed.
    void closeAll();
    // syncIndex on every open table: after a while without changes, so that a power cut then does not
    // cost a rebuild of the indexes at the next start.
    void syncIndexes();
    size_t size() const { return areas_.size(); }
    const IndexFactory& indexFactory() const { return factory_; }
    bool holds(const WorkArea* area) const;
    // The write log of `folder` for this workspace's batches, opened when first asked for; nothing when
    // it cannot be used (writelog.h).
    WriteLog* writeLog(const std::filesystem::path& folder);

  private:
    IndexFactory factory_;
    std::vector<std::pair<std::filesystem::path, std::unique_ptr<WriteLog>>> logs_;
    std::vector<std::unique_ptr<WorkArea>> areas_;
    WorkArea* current_ = nullptr;
};

namespace detail {
// Tests only: called at each step of a pack (the copy begun, the copy whole, the copy in the table's
// place, the index rebuilt), so that a test can kill the process there and look at what a start makes
// of the files.
inline std::function<void(const char* step)> packStep;
}  // namespace detail

}  // namespace dbf
