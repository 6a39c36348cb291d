#pragma once
// Compound index files (CDX): one file, several tags, each tag a B-tree of (key bytes, record number)
// in the published compact layout.
//
// This layer knows nothing of tables or expressions: keys arrive as bytes of exactly the tag's key
// length, already computed by the caller (character keys padded with blanks, numeric and date keys in
// their 8-byte sortable form). Navigation is by ordinal: entry i is the i-th (0-based) entry of the tag
// in stored order, which is ascending by (key bytes unsigned, record number). A descending tag is stored
// ascending too; reversing the walk is the caller's business.
//
// Opening reads the file header, the tag directory and the tag headers only; tree pages are read and
// checked when first reached, through a bounded cache. Damage found then is Error(Corrupt) and stamps
// the file so that the next opening refuses it too (and the index gets rebuilt).
//
// Ordinal access, size() and the bounds are answered without walking the whole tag once its counts are
// known (the first ordinal question counts the leaves from their headers), so a grid can ask for them on
// every repaint. Walks (first, next, ...) need no counts.
//
// Changes stay in memory until flush(). Before the first page of a change reaches the file, the file is
// stamped on disk as "being updated" (one synced write); flush() writes the changed pages, syncs, and
// removes the stamp (synced); flushUnderTableMark() does with one sync where the table's header holds
// the stamp's place. A file still stamped when opened (the program stopped between a change and the end of
// its flush) is refused with Error(Corrupt), so it is rebuilt rather than trusted; change the index before
// writing the table's records so that a stop in between is caught that way. If anything fails half-way
// through a change, the object refuses all further use (Error(Corrupt)) and the stamp stays.
//
// Entries inserted into a tag that is not unique wait (sorted in bounded memory, see keysort.h) until
// the tag is next used in any way or the file is flushed: then a few go into the tree one by one, and
// many are merged with the tree's entries into a tree written anew. A run of appends thus costs about
// what a bulk build does.
//
// The file is locked (flock) while open. Not thread-safe: a file is used by the thread that opened it
// (the open files of a thread share one cache budget).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/error.h"

namespace dbf {

// How a key's unused tail is filled and compressed: blanks for character keys, NUL bytes for
// numeric and date keys (8-byte sortable doubles) and other binary keys.
enum class KeyKind { Character, Binary };
inline char keyFiller(KeyKind kind) {
    return kind == KeyKind::Character ? ' ' : '\0';
}

// What a tag header holds.
struct TagSpec {
    std::string name;        // at most 10 characters; stored upper-cased
    std::string keyExpr;     // expression source text, as given
    std::string forExpr;     // FOR condition source text; empty when the tag has none
    uint16_t keyLength = 0;  // K, 1..240
    KeyKind kind = KeyKind::Character;
    bool unique = false;  // one entry per key value: the one with the lowest record number
    bool descending = false;
};

struct KeyEntry {
    std::string key;  // exactly keyLength bytes
    uint32_t recno = 0;
    bool operator==(const KeyEntry&) const = default;
    void swap(KeyEntry& o) noexcept {
        key.swap(o.key);
        std::swap(recno, o.recno);
    }
};

class CdxTag {
  public:
    virtual ~CdxTag() = default;

    virtual const TagSpec& spec() const = 0;

    // Number of entries in the tag.
    virtual uint32_t size() = 0;
    // Tells the number of entries when the caller knows it (a tag without FOR condition holds an entry
    // for every record of the table its index was stamped with), so that size() need not count the
    // leaves. Leaves still reached show any disagreement as damage.
    virtual void knowSize(uint32_t entries) { (void)entries; }

    // Entry at ordinal i, 0 <= i < size().
    virtual KeyEntry at(uint32_t ordinal) = 0;

    // First ordinal whose (key, recno) is >= the given pair; size() when none. key has keyLength bytes.
    virtual uint32_t lowerBound(std::string_view key, uint32_t recno) = 0;

    // First ordinal whose key, compared on its first prefix.size() bytes only, is >= prefix;
    // size() when none. prefix may be shorter than, or as long as, keyLength.
    virtual uint32_t seekPrefix(std::string_view prefix) = 0;

    // Ordinal of exactly this entry, if present.
    virtual std::optional<uint32_t> find(std::string_view key, uint32_t recno) = 0;

    // Adds an entry. For a unique tag an entry whose key is already present is kept only when its
    // record number is lower than the present one's (which it then replaces).
    virtual void insert(std::string_view key, uint32_t recno) = 0;

    // Removes exactly this entry; false when it was not there.
    virtual bool erase(std::string_view key, uint32_t recno) = 0;

    // Walks in stored order without ordinals (a walk reads only the pages it passes). Each gives the
    // entry asked for in `out` and returns false when there is none. key has keyLength bytes.
    // lowerEntry: the first entry at or after (key, recno); next/prev: the entry after/before (key,
    // recno), which need not be in the tag. The defaults go through the ordinal calls above.
    virtual bool first(KeyEntry& out);
    virtual bool last(KeyEntry& out);
    virtual bool lowerEntry(std::string_view key, uint32_t recno, KeyEntry& out);
    virtual bool next(std::string_view key, uint32_t recno, KeyEntry& out);
    virtual bool prev(std::string_view key, uint32_t recno, KeyEntry& out);
};

// What an index remembers of its table as it was when the index last matched it: an index whose table
// is no longer like this was left behind by a change made without it (by another program that keeps
// no index) and must be rebuilt. Held in reserved bytes of the file header, which other readers ignore.
// The file times tell at no cost that nothing changed; when only they differ (a copy, an unpacked archive,
// a disk with coarse times) the content sum tells whether the records are still the same (contents.h).
struct TableStamp {
    uint64_t size = 0;              // bytes of the table file
    int64_t modifiedNs = 0;         // its modification time, nanoseconds since the epoch
    uint32_t records = 0;           // its header's record count
    uint32_t deleted = 0xFFFFFFFF;  // records flagged as deleted; 0xFFFFFFFF when not known
    // Its inode change time, which every write and every change of the other times moves (a program
    // that puts the modification time back after writing cannot put this one back); nothing in a stamp
    // of an earlier make, which did not keep it.
    std::optional<int64_t> changedNs;
    std::optional<uint64_t> contents;  // the table's content sum (DbfFile::contents), when known
    // The same file, by what the file system says of it: nothing to read to trust it.
    bool sameFile(const TableStamp& o) const {
        return size == o.size && records == o.records && modifiedNs == o.modifiedNs && changedNs &&
               o.changedNs && *changedNs == *o.changedNs;
    }
};

// Entries handed over one at a time in stored order (ascending key bytes, then record number), so that
// a bulk build never holds a whole tag.
class EntrySource {
  public:
    virtual ~EntrySource() = default;
    // The next entry; false when there are no more. `key` has keyLength bytes and stays valid until
    // the next call.
    virtual bool next(const char*& key, uint32_t& recno) = 0;
};

// Says whether a tag's keys are character or binary. The file does not record it; the key expression
// does (its result type), so the caller that compiles the expressions answers.
using KeyKindOf = std::function<KeyKind(const TagSpec&)>;

class CdxFile {
  public:
    // Flushes what is pending; when that fails the file keeps its "being updated" stamp.
    virtual ~CdxFile() = default;

    // Opens an existing compound index for reading and writing. Throws dbf::Error (NotFound, Locked,
    // Io, Corrupt) — a damaged file is reported, never trusted blindly: its headers here, each tree
    // page when it is first read.
    // Without kindOf a tag counts as binary only when its key is 8 bytes and its expression a bare
    // field name (a numeric or date field); every other tag as character.
    static std::unique_ptr<CdxFile> open(const std::filesystem::path& path);
    static std::unique_ptr<CdxFile> open(const std::filesystem::path& path, const KeyKindOf& kindOf);

    // Creates a new, empty compound index (no tags), replacing any file of that name.
    static std::unique_ptr<CdxFile> create(const std::filesystem::path& path);

    // Tags in creation order (increasing header offset), not the directory's alphabetical order.
    virtual size_t tagCount() const = 0;
    virtual CdxTag& tag(size_t index) = 0;
    virtual CdxTag* findTag(std::string_view name) = 0;  // name compared ignoring case

    // Builds a new tag from its entries (any order; sorted here) and appends it after the others.
    // Replaces a tag of the same name (references to the replaced tag become invalid; others stay).
    virtual CdxTag& addTag(const TagSpec& spec, std::vector<KeyEntry> entries) = 0;
    // The same from entries already in stored order (exact repeats, and for a unique tag the later
    // records of a key, are left out), written page by page as they come: the tag is never held in
    // memory. Entries out of order: Error(Usage). The default collects them and goes through addTag.
    virtual CdxTag& addSortedTag(const TagSpec& spec, EntrySource& sorted);

    // Writes every changed page to the file. After it returns the file on disk is complete and
    // consistent.
    virtual void flush() = 0;
    // The same for the index of a table whose header says on disk (synced) that its index is being
    // changed, and goes on saying so until this returns (a commit, WorkArea): the file then needs no
    // "being updated" stamp of its own, and one sync.
    virtual void flushUnderTableMark() { flush(); }

    // A commit that leaves its index pages to the system (WorkArea): its table's mark, synced, stays on
    // disk after the commit, and says that the index is to be trusted only by the boot of the machine
    // that wrote it, which this file's header names. Then an opening in the same boot takes the index
    // as it is (a stopped program leaves every write with the system), and one after a restart does not
    // (a power cut may have kept any of the unsynced pages, or none) and rebuilds it.
    // beginDeferredChange: the in-progress mark goes into the header, unsynced, before the table's first
    // record of the change is written (a program stopped before flushDeferred leaves it there).
    // flushDeferred: every changed page, then the header without the mark and naming `boot`, no sync.
    // syncDeferred: the header's boot taken away and the file synced, when anything was left unsynced
    // (true then: the table's mark may go).
    // A file that cannot leave pages unsynced syncs them at once (flushUnderTableMark).
    virtual void beginDeferredChange() {}
    virtual void flushDeferred(const std::array<uint8_t, 16>& /*boot*/) { flushUnderTableMark(); }
    virtual bool syncDeferred() { return false; }
    // Written and not synced since (by flushDeferred, in this run or, read from the header, in another).
    virtual bool deferred() const { return false; }
    // The boot the header names (see flushDeferred), nothing when it names none.
    virtual std::optional<std::array<uint8_t, 16>> deferredBoot() const { return std::nullopt; }

    // The table stamp (see TableStamp): nothing when the file has none (made by another program, or
    // by this one before it kept stamps). setTableStamp writes it at once, without waiting for a flush
    // and without a sync: a stamp lost in a crash only asks for a rebuild.
    virtual std::optional<TableStamp> tableStamp() const = 0;
    virtual void setTableStamp(const TableStamp& stamp) = 0;
};

}  // namespace dbf
