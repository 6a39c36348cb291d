// DBT memo files of dBase tables, read so that a table saved by another program (a spreadsheet or office
// suite saves dBase III) keeps its texts when the re-creation brings it back to FPT memos.
//
// Layout: blocks of 512 bytes (dBase IV: the size at offset 20 of the header, block 0); offset 0 holds
// the next free block. A dBase III memo is its text, from its block on, up to a 0x1A byte (written
// twice). A dBase IV memo starts with FF FF 08 00 and the length of what follows from the start of the
// block, header included; some programs write that layout in dBase III files too, so it is recognised
// in both.
#include <algorithm>
#include <cstring>

#include "dbf/bytes.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

constexpr uint32_t kDbtBlock = 512;
constexpr unsigned char kDBase4Mark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr char kEnd = '\x1A';

}  // namespace

FptFile FptFile::openDbt(const fs::path& path, bool dBase4, File::Lock lock) {
    FptFile m;
    m.file_ = File::open(path, false, lock);
    m.dbt_ = dBase4 ? Dbt::DBase4 : Dbt::DBase3;
    m.blockSize_ = kDbtBlock;
    unsigned char header[24] = {};
    const size_t got = m.file_.readSome(0, header, sizeof header);
    if (got < 4)
        throw Error(ErrorCode::Corrupt, "El fichero de memos " + path.filename().string() +
                                            " está dañado: su cabecera está incompleta.");
    if (dBase4 && got >= 22) {
        const uint32_t size = header[20] | header[21] << 8;
        if (size >= 64 && size % 64 == 0) m.blockSize_ = size;
    }
    m.nextFree_ = le32(header);
    return m;
}

std::string FptFile::readDbt(uint32_t block) const {
    const auto bad = [&](const std::string& why) {
        throw Error(ErrorCode::Corrupt,
                    "El fichero de memos " + path().filename().string() + " está dañado: " + why + ".");
    };
    const uint64_t size = file_.size();
    const uint64_t off = static_cast<uint64_t>(block) * blockSize_;
    if (off >= size) bad("un memo apunta fuera del fichero");
    unsigned char head[8] = {};
    const size_t got = file_.readSome(off, head, sizeof head);
    if (got == sizeof head && std::memcmp(head, kDBase4Mark, sizeof kDBase4Mark) == 0) {
        const uint64_t length = le32(head + 4);
        if (length < 8 || off + length > size) bad("un memo sigue más allá del final del fichero");
        std::string text(length - 8, '\0');
        file_.readAt(off + 8, text.data(), text.size());
        return text;
    }
    // Up to the end mark, or the end of the file when a writer left it out.
    std::string text;
    char chunk[4096];
    for (uint64_t at = off; at < size;) {
        const size_t n =
            file_.readSome(at, chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - at)));
        if (n == 0) break;
        const char* end = std::find(chunk, chunk + n, kEnd);
        text.append(chunk, static_cast<size_t>(end - chunk));
        if (end != chunk + n) break;
        at += n;
    }
    return text;
}

void FptFile::refuseDbt() const {
    if (isDbt())
        throw Error(ErrorCode::Unsupported,
                    "El fichero de memos " + path().filename().string() +
                        " es de dBase: el programa no escribe en él (guarda sus textos en ficheros .fpt).");
}

}  // namespace dbf
