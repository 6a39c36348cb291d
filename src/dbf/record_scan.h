#pragma once
// Reading a whole table in large chunks, for the work that passes over every record (index builds,
// pack, bulk appends): one read per chunk instead of one per record.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbf/dbffile.h"

namespace dbf {

// Bytes read or written at a time by whole-table work.
constexpr size_t kChunkBytes = 1u << 20;

// Calls fn(recno, record) for every stored record, deleted ones included, reading in large chunks.
template <typename Fn>
void scanRecords(const DbfFile& table, Fn&& fn) {
    const uint32_t count = table.count();
    const uint32_t len = table.recordLength();
    const uint32_t perChunk = std::max<uint32_t>(1, static_cast<uint32_t>(kChunkBytes / len));
    std::string chunk;
    for (uint32_t first = 1; first <= count; first += perChunk) {
        const uint32_t n = std::min(perChunk, count - first + 1);
        table.readRange(first, n, chunk);
        for (uint32_t i = 0; i < n; ++i)
            fn(first + i, std::string_view(chunk).substr(static_cast<size_t>(i) * len, len));
        if (count - first + 1 <= perChunk) break;
    }
}

}  // namespace dbf
