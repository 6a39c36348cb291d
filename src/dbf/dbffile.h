#pragma once
// The DBF table file (FoxPro 2.x: version 0x03, or 0xF5 with an FPT memo file) and the FPT memo file,
// read and written record by record. Work areas (workarea.h) build on these; the data store uses them
// directly only to create tables.
//
// Opening validates the whole header before anything is trusted (lengths, field list, record count
// against the file size), so a damaged or foreign file gives dbf::Error(Corrupt/Unsupported), never a read
// or write outside the file. Field contents are read leniently: a number that is not a number reads 0, an
// impossible date reads blank.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/blockcache.h"
#include "dbf/cdx.h"
#include "dbf/charset.h"
#include "dbf/files.h"
#include "dbf/value.h"

namespace dbf {

// Creates a table file (and, when a field is a memo, its FPT file beside it with 64-byte blocks),
// replacing files of those names. Names are stored upper-cased.
void createTable(const std::filesystem::path& path, const std::vector<FieldDef>& fields);

class FptFile {
  public:
    static constexpr uint32_t kNewBlockSize = 64;

    static void create(const std::filesystem::path& path, uint32_t blockSize = kNewBlockSize);
    static FptFile open(const std::filesystem::path& path, bool writable, File::Lock lock);
    // The DBT memo file of a dBase table (dbt.cpp), as other programs write it beside a table of version
    // 0x83 (dBase III) or 0x8B (dBase IV): read only; writing to it is Error(Unsupported), since the
    // program keeps its memos in FPT files (the re-creation moves them there).
    static FptFile openDbt(const std::filesystem::path& path, bool dBase4, File::Lock lock);
    bool isDbt() const noexcept { return dbt_ != Dbt::None; }

    uint32_t blockSize() const noexcept { return blockSize_; }
    // The block where the next memo goes (the header's, or the first after the header).
    uint32_t nextFree() const noexcept { return nextFree_; }
    uint64_t size() const { return file_.size(); }
    // Blocks a memo of `length` bytes of text takes, its eight-byte head included.
    uint64_t blocksFor(uint64_t length) const { return (8 + length + blockSize_ - 1) / blockSize_; }
    // The text of the memo starting at `block`; 0 means no memo (""). A pointer or length outside the
    // file throws Error(Corrupt).
    std::string read(uint32_t block) const;
    // The head of the memo starting at `block` (not 0): its type (1 text) and the length of its text,
    // checked as read() checks them against `size`, the file's size as the caller knows it (the file
    // not being written meanwhile). FPT files only.
    struct Head {
        uint32_t type = 0;
        uint32_t length = 0;
    };
    Head head(uint32_t block, uint64_t size) const;
    // Up to n bytes of the file as they are, from the start of `block` on (fewer at its end), for a
    // reader that takes many memos lying close together at once (textIn).
    void readSpan(uint32_t block, size_t n, std::string& out) const;
    // The text of the memo starting at `block`, out of `span`, the bytes readSpan() read from block
    // `first` on: nothing when it does not lie whole in the span or fails a check read() makes (read()
    // then reads it or says what is wrong). FPT files only.
    std::optional<std::string_view> textIn(std::string_view span, uint32_t first, uint32_t block) const;
    // Stores a memo at the next free block and returns its block; "" stores nothing and returns 0.
    // A memo is never rewritten in place, so a committed record's text survives an interrupted write.
    uint32_t write(std::string_view text);
    // Memos made ahead (formatMemo, with this file's block size) written together at the next free
    // block, which is returned: the first memo is there, each next one after the blocks of the one before.
    uint32_t writeBlocks(std::string_view blocks);
    // Appends the blocks of a memo holding `text` (not empty) to `out`: its head, its text, and zeros up
    // to the end of its last block.
    static void formatMemo(std::string& out, std::string_view text, uint32_t blockSize);
    // Empties the memo file (zap).
    void reset();
    // Writes the next-free block into the header and flushes the file to disk.
    void sync();
    void startWriteback() const { file_.startWriteback(); }
    File& file() { return file_; }
    void startWriteback(uint64_t off, uint64_t n) const { file_.startWriteback(off, n); }
    const std::filesystem::path& path() const { return file_.path(); }

  private:
    enum class Dbt { None, DBase3, DBase4 };
    std::string readDbt(uint32_t block) const;
    void refuseDbt() const;
    [[noreturn]] void damaged(const std::string& why) const;
    static constexpr uint32_t kLookFirst = 1u << 16;  // memo length past which read() checks the size first
    // The head at `block`, its pointer and type checked; a file that ends before it is damage.
    Head headAt(uint32_t block) const;

    File file_;
    uint32_t blockSize_ = kNewBlockSize;
    uint32_t nextFree_ = 0;
    bool headerDirty_ = false;
    Dbt dbt_ = Dbt::None;
    uint32_t firstBlock() const { return (512 + blockSize_ - 1) / blockSize_; }
};

class DbfFile {
  public:
    static constexpr char kActive = ' ';
    static constexpr char kDeleted = '*';

    // Opens and validates a table. With a memo field, the FPT file beside it is opened too (found
    // ignoring case; missing gives Error(NotFound)), unless Memos::Skip asks for the records alone (no
    // memo is read then: hasMemo() is false).
    enum class Memos { Open, Skip };
    static DbfFile open(const std::filesystem::path& path, bool writable, File::Lock lock,
                        Memos memos = Memos::Open);

    const std::filesystem::path& path() const { return file_.path(); }
    const std::vector<FieldDef>& fields() const { return fields_; }
    uint32_t fieldOffset(size_t i) const { return offsets_[i]; }
    int fieldIndex(std::string_view name) const;  // ignoring case; -1 when absent
    uint16_t recordLength() const { return recordLength_; }
    uint16_t headerLength() const { return headerLength_; }
    uint32_t count() const { return count_; }
    bool hasMemo() const { return hasMemo_; }
    FptFile* memo() { return hasMemo_ ? &memo_ : nullptr; }
    const FptFile* memo() const { return hasMemo_ ? &memo_ : nullptr; }

    // The code page of the table's text (its header's mark; the mark itself is never changed). Records
    // and memos are read as Windows-1252 text and written back in the table's page; readRange() alone
    // gives the bytes as stored (textToAnsi() converts them).
    CodePage codePage() const { return codePage_; }
    void textToAnsi(std::string& record) const;

    // Record `recno` (1..count) as recordLength() bytes, delete flag first, read through a block
    // cache (blockcache.h). A record that is no longer in the file (another program shortened it):
    // Error(Truncated).
    void read(uint32_t recno, std::string& out) const;
    // Writes record `recno` (1..count+1; count+1 appends and moves the end-of-file byte). The header's
    // count is not touched: writeHeader() does that, after the records are on disk. The record reaches
    // the file here, so that a write the file refuses (a full disk) fails before anything is committed.
    void write(uint32_t recno, std::string_view record);
    // Throws Error(Corrupt) when record `recno`, as stored, begins with neither flag (read() checks it).
    void checkFlag(uint32_t recno, std::string_view record) const;
    // Records about to be read (ascending): the system is asked to start reading the blocks that hold
    // them and are not in the cache, neighbours together (see WorkArea::willRead).
    void willRead(const std::vector<uint32_t>& recnos) const;
    // Reads records first..first+n-1 (all within the table) into `out`, n * recordLength() bytes.
    void readRange(uint32_t first, uint32_t n, std::string& out) const;
    // Appends n whole records at once after the last one (bulk operations); the header is not touched.
    void appendRecords(std::string_view records, uint32_t n);
    // Writes the record count, date and flags into the header. `updating` marks the table as having
    // changes whose index updates are not yet on disk (see WorkArea).
    void writeHeader(bool updating);
    void setUpdating(bool updating);
    bool updatingMark() const { return updatingAtOpen_; }
    // The header says so now (as last written, or as found).
    bool updating() const { return updating_; }
    void setIndexFlag(bool hasIndex);
    // Keeps only the first `keep` records (zap, or undoing an interrupted bulk append); memos are the
    // caller's business.
    void truncateRecords(uint32_t keep);
    // Record numbers flagged as deleted, ascending; reads only the flag bytes.
    std::vector<uint32_t> deletedRecords() const;
    void sync();
    // Starts writing the records (and memos) out to the disk without waiting, so that the disk works
    // while the index is brought up to date; sync() then waits for less.
    void startWriteback() const;
    // For a table filled from its start by appendRecords() and its memos by writeBlocks() (a copy): starts
    // writing out the whole pages of records and memos written since `mark`, and moves `mark` on.
    struct Written {
        uint64_t records = 0, memos = 0;  // bytes of each file whose writeback has been started
    };
    void startWriteback(Written& mark) const;
    // The file as it is now, for the stamp its index keeps (deleted records not counted here; the content
    // sum when it is known).
    TableStamp stamp() const;
    // The table's content sum (contents.h): its structure and every record as stored. Known once told
    // (setRecordsSum, by an index build or the stamp of an index that matches the table), then kept by
    // every write; nothing while unknown (after a pack rewrote the file, until its index is built).
    std::optional<uint64_t> contents() const;
    void setContents(uint64_t contents) { recordsSum_ = contents - structureSum_; }
    // The sum of the records alone, as an index build adds it up while it reads them.
    void setRecordsSum(uint64_t sum) { recordsSum_ = sum; }
    // The content sum worked out by reading every record (as the file holds them now).
    uint64_t sumContents() const;
    // For rewriting a table beside the old one (pack): the header as stored, and taking over the new
    // file (same structure, `count` records) once it has replaced the old one.
    std::string headerBytes() const;
    void adoptFile(File file, uint32_t count);

    // Whether the table is what createTable() writes for `fields` and the writes since have kept it: its
    // header the same but for what every write changes (the date, the count, the updating and index
    // marks), and the file ending with the end-of-file byte right after its last record.
    bool storedAs(const std::vector<FieldDef>& fields) const;
    // Whether field i of a record buffer (as stored) holds what encode() writes for the value it reads
    // as, or blanks; for a memo field, a pointer as setMemoBlock() writes it, or blanks.
    bool holdsAsWritten(size_t i, std::string_view record) const;

    // A record of blanks, not deleted (made in `record`, reusing its memory); binary bytes of another
    // program's format (Visual FoxPro's memo numbers and null flags) are zeros.
    std::string blankRecord() const;
    void blankRecord(std::string& record) const;
    // The format of another xBase program the table is in ("dBase III", "dBase IV", "Visual FoxPro"):
    // read here, and converted to the program's own by the re-creation. Nothing for the program's own.
    std::optional<std::string> otherFormat() const;
    // Field i of a record buffer as a value (memo: the 10-byte pointer is not decoded here).
    Value decode(size_t i, std::string_view record) const;
    // Writes a value into field i of a record buffer (not memo). Type mismatch: Error(Usage); a number
    // that does not fit the field (or is not finite): Error(Overflow), the buffer unchanged.
    void encode(size_t i, const Value& v, std::string& record) const;
    // Memo pointer of field i in a record buffer; blank is 0. Not a number: Error(Corrupt).
    uint32_t memoBlock(size_t i, std::string_view record) const;
    void setMemoBlock(size_t i, uint32_t block, std::string& record) const;
    // Memo text in the engine's code page (see FptFile::read and FptFile::write).
    std::string readMemo(uint32_t block) const;
    uint32_t writeMemo(std::string_view text);

    // The table's file and its memo file, if any (for a write batch, writelog.h).
    std::vector<File*> files() {
        std::vector<File*> out{&file_};
        if (hasMemo_) out.push_back(&memo_.file());
        return out;
    }

    DbfFile() = default;
    DbfFile(DbfFile&&) noexcept = default;
    DbfFile& operator=(DbfFile&&) noexcept = default;

  private:
    // A record as the file stores it: text in the table's code page.
    std::string stored(std::string_view record, uint32_t recno) const;
    uint64_t recordOffset(uint32_t recno) const {
        return headerLength_ + static_cast<uint64_t>(recno - 1) * recordLength_;
    }
    void readStored(uint32_t recno, char* out) const;
    void writeThrough(uint64_t off, const void* data, size_t n);
    void endAfterRefusedAppend(uint32_t recno) noexcept;

    File file_;
    std::unique_ptr<BlockCache> cache_ = std::make_unique<BlockCache>();
    std::string scratch_;  // a record being written
    FptFile memo_;
    std::vector<FieldDef> fields_;
    std::vector<uint32_t> offsets_;
    struct Span {
        uint32_t offset, width;
    };
    std::vector<Span> zeroBlank_;  // bytes a blank record holds as zeros (Visual FoxPro)
    uint16_t headerLength_ = 0;
    uint16_t recordLength_ = 0;
    uint32_t count_ = 0;
    uint8_t version_ = 0x03;
    CodePage codePage_ = CodePage::Ansi1252;
    uint8_t flags_ = 0;
    bool hasMemo_ = false;
    bool updatingAtOpen_ = false;
    bool updating_ = false;
    uint64_t structureSum_ = 0;
    std::optional<uint64_t> recordsSum_;
    std::string previous_;  // a record about to be overwritten, for the sum
};

// A table cut short inside its records (a full disk, a copy that stopped) opens with Error(Truncated).
// salvageTable() keeps its whole records: the header's count becomes what the file holds and the bytes
// of an incomplete last record are dropped. Nothing when the table is not cut short (or its header cannot
// tell); Error when the file cannot be written.
struct Salvage {
    uint32_t kept = 0;          // records left
    uint32_t lost = 0;          // records the header counted beyond them (the incomplete one included)
    uint64_t droppedBytes = 0;  // bytes of the incomplete record, removed from the file
};
std::optional<Salvage> salvageTable(const std::filesystem::path& path);

// The format of another xBase program that a table whose header begins with `version` is in, as
// DbfFile::otherFormat says it; nothing for the program's own (and for what is no table read here).
std::optional<std::string> otherFormatName(uint8_t version);

// A memo file cut short (an interrupted copy): its header counts blocks past its end, or it has no whole
// header. memoCutShort() tells it from the headers alone (bytes missing; 0 when the FPT file of the table
// is whole, missing, or the table has none). salvageMemo() blanks the memo pointers of every record that
// points into what is missing (or to a memo running past the end) and makes the header count what the
// file holds; the records whose memos were blanked, ascending. Nothing when the memo file was not cut;
// Error when the files cannot be written. A copy of the memo file as it was is the caller's to keep.
uint64_t memoCutShort(const std::filesystem::path& table);
struct MemoSalvage {
    uint64_t missing = 0;           // bytes the header counted beyond the end
    std::vector<uint32_t> blanked;  // records with a memo blanked
};
std::optional<MemoSalvage> salvageMemo(const std::filesystem::path& table);

// Converts a value to what a field of type `t` holds (used when copying between tables whose fields
// differ): numbers from text and back, dates from "YYYYMMDD" text, logicals from T/Y.
Value convertValue(const Value& v, const FieldDef& to);

}  // namespace dbf
