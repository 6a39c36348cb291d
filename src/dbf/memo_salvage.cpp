// A memo file cut short (see dbffile.h): found by its header, and salvaged by blanking the memos that
// lie in what is missing, so that the table opens with every other text it had.
//
// The FPT header holds the next free block (big-endian, offset 0) and the block size (big-endian, offset
// 6). A whole file reaches at least to the block before the next free one; one that ends earlier lost
// its end. Each memo starts with its type and length (big-endian) in the 8 bytes of its first block.

#include <algorithm>
#include <cstring>

#include "dbf/bytes.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/record_scan.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

constexpr uint64_t kHeader = 512;

// The FPT file of a table that keeps its memos in one (the program's own, or Visual FoxPro's).
std::optional<fs::path> fptOf(const fs::path& table) {
    unsigned char version = 0;
    try {
        const File t = File::open(table, false, File::Lock::None);
        if (t.readSome(0, &version, 1) != 1) return std::nullopt;
    } catch (const Error&) {
        return std::nullopt;
    }
    if (version != 0xF5 && version != 0x30 && version != 0x31 && version != 0x32) return std::nullopt;
    bool exists = false;
    const fs::path memo = siblingFile(table, ".fpt", &exists);
    if (!exists) return std::nullopt;
    return memo;
}

struct MemoHeader {
    uint64_t size = 0;       // of the file
    uint32_t blockSize = 0;  // 0 when the header does not hold it
    uint64_t missing = 0;    // bytes the header counts beyond the end
};

MemoHeader readHeader(const File& f) {
    MemoHeader h;
    h.size = f.size();
    unsigned char b[8] = {};
    const size_t got = f.readSome(0, b, sizeof b);
    if (got == sizeof b) h.blockSize = static_cast<uint32_t>(b[6]) << 8 | b[7];
    if (h.size < kHeader) {
        h.missing = kHeader - h.size;
        return h;
    }
    if (h.blockSize == 0) return h;  // damaged rather than cut: its opening says so
    const uint64_t end = static_cast<uint64_t>(be32(b)) * h.blockSize;
    // The last memo need not fill its last block: cut means a whole block or more is missing.
    const uint64_t blocksInFile = (h.size + h.blockSize - 1) / h.blockSize;
    if (be32(b) > blocksInFile) h.missing = end - h.size;
    return h;
}

}  // namespace

uint64_t memoCutShort(const fs::path& table) {
    const auto memo = fptOf(table);
    if (!memo) return 0;
    try {
        return readHeader(File::open(*memo, false, File::Lock::None)).missing;
    } catch (const Error&) {
        return 0;
    }
}

std::optional<MemoSalvage> salvageMemo(const fs::path& tablePath) {
    const auto memoPath = fptOf(tablePath);
    if (!memoPath) return std::nullopt;
    DbfFile table = DbfFile::open(tablePath, true, File::Lock::Exclusive, DbfFile::Memos::Skip);
    File memo = File::open(*memoPath, true, File::Lock::Exclusive);
    const MemoHeader h = readHeader(memo);
    if (h.missing == 0) return std::nullopt;
    const uint32_t blockSize = h.blockSize ? h.blockSize : FptFile::kNewBlockSize;

    // Whether the memo at `block` lies whole in the file.
    const auto whole = [&](uint32_t block) {
        const uint64_t off = static_cast<uint64_t>(block) * blockSize;
        if (off < kHeader || off + 8 > h.size) return false;
        unsigned char head[8];
        memo.readAt(off, head, sizeof head);
        return off + 8 + be32(head + 4) <= h.size;
    };
    std::vector<size_t> memoFields;
    for (size_t i = 0; i < table.fields().size(); ++i)
        if (table.fields()[i].type == FieldType::Memo) memoFields.push_back(i);
    MemoSalvage s;
    s.missing = h.missing;
    std::vector<std::pair<uint64_t, std::string>> writes;  // record offsets and their new bytes
    scanRecords(table, [&](uint32_t recno, std::string_view rec) {
        std::string changed;
        for (size_t i : memoFields) {
            uint32_t block = 0;
            try {
                block = table.memoBlock(i, rec);
            } catch (const Error&) {
                continue;  // not a number: no memo of this file
            }
            if (block == 0 || whole(block)) continue;
            if (changed.empty()) changed.assign(rec);
            table.setMemoBlock(i, 0, changed);
        }
        if (changed.empty()) return;
        s.blanked.push_back(recno);
        writes.emplace_back(table.headerLength() + static_cast<uint64_t>(recno - 1) * table.recordLength(),
                            std::move(changed));
    });
    // The records first: a stop before the header is mended leaves a file that is still cut, salvaged
    // again at the next start.
    {
        File records = File::open(tablePath, true, File::Lock::None);
        for (const auto& [off, bytes] : writes) records.writeAt(off, bytes);
        records.sync();
    }
    unsigned char header[kHeader] = {};
    memo.readSome(0, header, sizeof header);
    const uint64_t size = std::max(h.size, kHeader);
    const uint64_t firstFree =
        std::max<uint64_t>((size + blockSize - 1) / blockSize, (kHeader + blockSize - 1) / blockSize);
    putBe32(header, static_cast<uint32_t>(firstFree));
    header[6] = static_cast<unsigned char>(blockSize >> 8);
    header[7] = static_cast<unsigned char>(blockSize);
    memo.writeAt(0, header, h.size < kHeader ? kHeader : 8);
    memo.sync();
    return s;
}

}  // namespace dbf
