// The memo file (FPT) of a table: its header, its blocks and the memos they hold.
#include <algorithm>
#include <cstring>

#include "dbf/bytes.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"

namespace fs = std::filesystem;

namespace dbf {

// Writes a new memo file that is only its 512-byte header, all zero except two fields. Bytes 0-3
// hold the first free block, big-endian: the header rounded up to whole blocks. For a block size
// of 64 that is (512 + 63) / 64 = 8, so memos start at offset 512. For 100 it is 6, so they start
// at offset 600. Bytes 6 and 7 hold only the low 16 bits of blockSize.
void FptFile::create(const fs::path& path, uint32_t blockSize) {
    File f = File::create(path);
    unsigned char header[512] = {};
    putBe32(header, (512 + blockSize - 1) / blockSize);
    header[6] = static_cast<unsigned char>(blockSize >> 8);
    header[7] = static_cast<unsigned char>(blockSize);
    f.writeAt(0, header, sizeof header);
}

FptFile FptFile::open(const fs::path& path, bool writable, File::Lock lock) {
    FptFile m;
    m.file_ = File::open(path, writable, lock);
    const uint64_t size = m.file_.size();
    const auto bad = [&](const std::string& why) {
        throw Error(ErrorCode::Corrupt,
                    "El fichero de memos " + path.filename().string() + " está dañado: " + why + ".");
    };
    if (size < 512) bad("su cabecera está incompleta");
    unsigned char header[8];
    m.file_.readAt(0, header, sizeof header);
    // The block size is read from bytes 6-7, big-endian. Zero is rejected next, because every
    // block offset and count below divides or multiplies by it.
    m.blockSize_ = static_cast<uint32_t>(header[6]) << 8 | header[7];
    if (m.blockSize_ == 0) bad("el tamaño de bloque es 0");
    // This counts the blocks the file reaches into, rounding up. A 1000-byte file with 64-byte
    // blocks spans 16, so a header naming 17 as the next free block is reported as damaged.
    const uint64_t blocksInFile = (size + m.blockSize_ - 1) / m.blockSize_;
    uint64_t next = be32(header);
    if (next > blocksInFile) bad("el primer bloque libre está fuera del fichero");
    // A next free block that lies inside the header is raised to firstBlock(), so writes never
    // land on the header.
    m.nextFree_ = static_cast<uint32_t>(std::max<uint64_t>(next, m.firstBlock()));
    return m;
}

void FptFile::damaged(const std::string& why) const {
    throw Error(ErrorCode::Corrupt,
                "El fichero de memos " + path().filename().string() + " está dañado: " + why + ".");
}

// Reads the 8-byte head of the memo at `block`: its type, then its length, both big-endian. It
// refuses blocks in the header, heads the file cannot supply, and types above 2. It does not check
// the length against the file.
FptFile::Head FptFile::headAt(uint32_t block) const {
    if (block < firstBlock()) damaged("un memo apunta a la cabecera");
    unsigned char bytes[8];
    if (file_.readSome(static_cast<uint64_t>(block) * blockSize_, bytes, sizeof bytes) != sizeof bytes)
        damaged("un memo apunta fuera del fichero");
    const Head h{be32(bytes), be32(bytes + 4)};
    if (h.type > 2) damaged("un memo tiene un tipo desconocido");
    return h;
}

// Like headAt, but checked against a file size the caller already has, so the memo's whole length
// is verified without asking the file. The first test is left to headAt when the block lies in the
// header, so that case gets the header message.
FptFile::Head FptFile::head(uint32_t block, uint64_t size) const {
    const uint64_t off = static_cast<uint64_t>(block) * blockSize_;
    if (block >= firstBlock() && off + 8 > size) damaged("un memo apunta fuera del fichero");
    const Head h = headAt(block);
    if (off + 8 + h.length > size) damaged("un memo sigue más allá del final del fichero");
    return h;
}

std::string FptFile::read(uint32_t block) const {
    // Block 0 means "no memo", and write() returns it for empty text.
    if (block == 0) return {};
    if (isDbt()) return readDbt(block);
    // A memo that the file does not hold reads short: the usual memo costs two reads and no look at the
    // file's size, which a long one gets before anything is set aside for it (its head may be damaged).
    const Head h = headAt(block);
    if (h.length > kLookFirst && static_cast<uint64_t>(block) * blockSize_ + 8 + h.length > file_.size())
        damaged("un memo sigue más allá del final del fichero");
    std::string text(h.length, '\0');
    // For memos too short to be checked against the file size first, this short read is what
    // catches one that runs past the end.
    if (file_.readSome(static_cast<uint64_t>(block) * blockSize_ + 8, text.data(), h.length) != h.length)
        damaged("un memo sigue más allá del final del fichero");
    return text;
}

// After this call `out` holds what could be read, which is fewer than n bytes near the end of the
// file; it raises no error.
void FptFile::readSpan(uint32_t block, size_t n, std::string& out) const {
    out.resize(n);
    out.resize(file_.readSome(static_cast<uint64_t>(block) * blockSize_, out.data(), n));
}

// Finds a memo inside `span`, a stretch already read from block `first` on, without further I/O.
// With 64-byte blocks, first 8 and block 10, the head is at span offset 128 and the text starts at
// 136. Any doubt gives nullopt so the caller can use read() instead.
std::optional<std::string_view> FptFile::textIn(std::string_view span, uint32_t first, uint32_t block) const {
    if (isDbt() || block < first || block < firstBlock()) return std::nullopt;
    const uint64_t at = static_cast<uint64_t>(block - first) * blockSize_;
    if (at + 8 > span.size()) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(span.data() + at);
    const Head h{be32(p), be32(p + 4)};
    if (h.type > 2 || at + 8 + h.length > span.size()) return std::nullopt;
    return span.substr(at + 8, h.length);
}

uint32_t FptFile::write(std::string_view text) {
    refuseDbt();
    if (text.empty()) return 0;
    // The length field is 32 bits, and the 8-byte head must fit with it.
    if (text.size() > 0xFFFFFFFFull - 8)
        throw Error(ErrorCode::Io, "El fichero de memos " + path().filename().string() + " está lleno.");
    std::string data;
    formatMemo(data, text, blockSize_);
    return writeBlocks(data);
}

// Appends to `out`, keeping what it already held, one memo zero-padded to whole blocks. With
// 64-byte blocks, 100 bytes of text take (8 + 100 + 63) / 64 = 2 blocks, so 128 bytes are
// appended.
void FptFile::formatMemo(std::string& out, std::string_view text, uint32_t blockSize) {
    const size_t at = out.size();
    out.resize(at + (8 + text.size() + blockSize - 1) / blockSize * blockSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data() + at);
    putBe32(p, 1);
    putBe32(p + 4, static_cast<uint32_t>(text.size()));
    std::memcpy(p + 8, text.data(), text.size());
}

uint32_t FptFile::writeBlocks(std::string_view blocks) {
    refuseDbt();
    const uint64_t inFile = (file_.size() + blockSize_ - 1) / blockSize_;
    // Writing goes after both the recorded free block and the file's end, so existing blocks are
    // never overwritten. A 1000-byte file with 64-byte blocks spans 16, so a nextFree_ of 12 still
    // writes at block 16, offset 1024.
    const uint64_t at = std::max<uint64_t>(nextFree_, inFile);
    // Only whole blocks count: a tail shorter than a block is not written.
    const uint64_t n = blocks.size() / blockSize_;
    if (at + n > 0xFFFFFFFFull)
        throw Error(ErrorCode::Io, "El fichero de memos " + path().filename().string() + " está lleno.");
    if (n == 0) return static_cast<uint32_t>(at);
    file_.writeAt(at * blockSize_, blocks);
    nextFree_ = static_cast<uint32_t>(at + n);
    headerDirty_ = true;  // written by sync(): until then the file size tells where free space starts
    return static_cast<uint32_t>(at);
}

// Writes only the 4-byte free-block field of the header, and only when writes changed it, then
// flushes the file.
void FptFile::sync() {
    if (headerDirty_) {
        unsigned char next[4];
        putBe32(next, nextFree_);
        file_.writeAt(0, next, sizeof next);
        headerDirty_ = false;
    }
    file_.sync();
}

// Drops every memo. Truncating to 512 bytes keeps the header's block size. The free block is
// written at once, so nothing is left for sync() to write.
void FptFile::reset() {
    refuseDbt();
    nextFree_ = firstBlock();
    headerDirty_ = false;
    file_.truncate(512);
    unsigned char next[4];
    putBe32(next, nextFree_);
    file_.writeAt(0, next, sizeof next);
}

}  // namespace dbf
