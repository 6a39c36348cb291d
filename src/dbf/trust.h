#pragma once
// Whether an index belongs to its table as the table is now, judged by the stamp the index keeps of it
// (cdx.h, TableStamp):
// - no stamp: the index was written by another program (or an early make of this one);
// - another size or record count: the table was changed without its index;
// - the same size, count and file times: the same file, trusted without reading it;
// - only the times differ (a copy, an unpacked archive, a disk with coarse times, a program that wrote
//   and put the modification time back): the table is summed once (contents.h); the same records are
//   the same table and the index is stamped again with the new times, other records mean a change;
// - a stamp without the sum (an earlier make wrote none) vouches for nothing but what the inode change
//   time proves untouched: otherwise the index is checked against the table's records once (every key of
//   every tag, WorkArea) before it is trusted and stamped with the sum.

#include <filesystem>

#include "dbf/cdx.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"

namespace dbf {

// Throws Error(StaleIndex) naming the index and saying why it cannot be trusted. Trusted: the table knows
// its content sum and the index's stamp is up to date with the file. Verify: the stamp cannot vouch for
// the records; the index must be checked against them before it is used.
enum class Trust { Trusted, Verify };
Trust trustIndex(DbfFile& table, CdxFile& cdx, const std::filesystem::path& cdxPath);
// The Error(StaleIndex) of an index that does not match its table as it is now.
Error staleIndex(const std::filesystem::path& cdxPath, const DbfFile& table);

}  // namespace dbf
