#pragma once
// Whether an index belongs to its table as the table is now, judged by the stamp the index keeps of it
// (cdx.h, TableStamp):
// - no stamp: the index was written by another program (or an early make of this one);
// - another size or record count: the table was changed without its index;
// - the same size, count and file times: the same file, trusted without reading it;
// - only the times differ (a copy, an unpacked archive, a disk with coarse times, a program that wrote
//   and put the modification time back): the table is summed once (contents.h); the same records are
//   the same table and the index is stamped again with the new times, other records mean a change.

#include <filesystem>

#include "dbf/cdx.h"
#include "dbf/dbffile.h"

namespace dbf {

// Throws Error(StaleIndex) naming the index and saying why it cannot be trusted. Otherwise the table
// knows its content sum (when the stamp has one) and the index's stamp is up to date with the file.
void trustIndex(DbfFile& table, CdxFile& cdx, const std::filesystem::path& cdxPath);

}  // namespace dbf
