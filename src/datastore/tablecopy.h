#pragma once
// The re-creation's work on a table kept in the program's own format (FoxPro 2.x with FPT memos,
// Windows-1252 text) whose fields, where they share a name with its structure, are of the same kind and
// size: the usual case, the tables this program wrote, of this or an earlier structure.
//
// - alreadyAsCopied() reads every record side by side on the machine's cores and tells whether the
//   table is what its copy would be: the structure's own header, no deleted record, every field as the
//   copy writes it (or blank), every memo where a copy could have put it and the memo file holding
//   nothing else. Such a table is not copied: the copy would hold the same records, fields and memos.
// - copyRecords() is the copy: stretches of records are converted on the workers (a field already as
//   written is taken byte for byte, any other decoded and encoded once) and written in their order, with
//   their memos, by the calling thread.
//
// Tables in other formats (dBase memo files, other code pages, fields of another kind or size) are
// copied by the engine's append from another table, record after record (recreate.cpp).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbf/dbffile.h"

namespace datastore::detail {

// How each field of a structure is filled from the records of the table it replaces.
class RecordCopy {
  public:
    // Nothing when `from` is not in the program's own format or a field it shares with `to` differs in
    // kind or size; the recipes' one-digit season (`oneDigitSeason`) is the one exception, migrated to
    // its four digits on the way.
    static std::optional<RecordCopy> plan(const dbf::DbfFile& from, const std::vector<dbf::FieldDef>& to,
                                          bool oneDigitSeason);

    // The new records of a stretch of the old table, as the copy writes them, and their memos.
    struct Stretch {
        uint32_t read = 0;  // records of the old table gone through
        // Whole records of the new table, end to end: the first `count` of the room it has.
        std::string records;
        uint32_t count = 0;
        std::string_view written() const {
            return std::string_view(records).substr(0, size_t{count} * length);
        }
        size_t length = 0;  // of a record
        std::string memos;  // their memos' blocks (FptFile::formatMemo), end to end
        struct MemoAt {
            size_t record;   // which record of the stretch
            size_t field;    // which field of the new table
            uint32_t block;  // its first block, counted from the start of `memos`
        };
        std::vector<MemoAt> pointers;
    };
    // Converts records first..first+n-1 of `from` (deleted ones are left out) into `out`, for `to`, a
    // new table of the structure. Safe to run on several threads at once over one pair of tables.
    void convert(const dbf::DbfFile& from, uint32_t first, uint32_t n, const dbf::DbfFile& to,
                 Stretch& out) const;

  private:
    // Whether every field of `to` is filled from the field of `from` at the same place in the record.
    bool sameLayout(const dbf::DbfFile& from, const dbf::DbfFile& to) const;
    void readMemos(const dbf::DbfFile& from, std::string_view records, std::string& span,
                   uint32_t& first) const;

    enum class How {
        Bytes,  // text: the stored bytes are what the copy writes
        Field,  // anything else of the same kind and size: its bytes when they are as written
        Season,
        Memo
    };
    struct Step {
        How how;
        size_t from, to;
    };
    std::vector<Step> steps_;
};

// Whether the table at `path` holds exactly what its copy into a new table of `fields` would (see the
// top of this file). `done` counts the records read so far. False at the first thing that differs,
// and when the table cannot be read (its copy then says why).
bool alreadyAsCopied(const std::filesystem::path& path, const std::vector<dbf::FieldDef>& fields,
                     std::atomic<uint32_t>& done);

// Copies the records of `from` that are not deleted into `to`, a new empty table of the structure, as
// `plan` says, and commits it (header written, records and memos flushed to the disk). `done` counts the
// records of `from` gone through. Returns the records copied. Throws what stopped it (a damaged record
// or memo, a value that does not fit, a full disk); `to` is then the caller's to remove.
uint32_t copyRecords(const std::filesystem::path& from, const std::filesystem::path& to,
                     const RecordCopy& plan, std::atomic<uint32_t>& done);

}  // namespace datastore::detail
