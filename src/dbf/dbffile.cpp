/*
 * Opens, creates, reads and writes DBF tables and their memo files. open parses and checks the
 * 32-byte header and the 32-byte field descriptors, accepts a few other xBase versions so that
 * they can be converted, refuses the rest, and opens the memo file beside the table. Record bytes
 * go through cache_, and every write passes writeThrough, so the file and the cache change
 * together. Text fields are converted between the table's code page and Windows-1252 on each read
 * and write. When recordsSum_ holds a value, each write, append and truncation adjusts it, so
 * stamp() reports the content sum without rereading the table. The header's count, updating byte
 * and flags are written apart from the records, by writeHeader, setUpdating and setIndexFlag.
 */
#include "dbf/dbffile.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dbf/blockcache.h"
#include "dbf/bytes.h"
#include "dbf/charset.h"
#include "dbf/contents.h"
#include "dbf/error.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

// Version bytes of the tables this program creates: plain, or with memos in an FPT file (see
// newHeader and createTable).
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0xF5;
// Tables of other xBase programs, read so that the re-creation converts them: dBase with its memos in a
// DBT file (dbt.cpp; 0x84 is dBase IV's number with the memo bit, as some writers mark it), dBase IV
// without memos, and Visual FoxPro (memo pointers of 4 binary bytes, a hidden field of null flags).
constexpr uint8_t kVersionDBase3Memo = 0x83;
constexpr uint8_t kVersionDBase4Memo = 0x8B;
constexpr uint8_t kVersionDBase4MemoBit = 0x84;
constexpr uint8_t kVersionDBase4 = 0x04;
constexpr uint8_t kVersionVfp = 0x30;
constexpr uint8_t kVersionVfpAutoincrement = 0x31;
constexpr uint8_t kVersionVfpVarchar = 0x32;
constexpr uint8_t kVfpSystemField = 0x01;  // field flags: a hidden field of the program's own
constexpr uint8_t kCodePage1252 = 0x03;
constexpr size_t kUpdatingByte = 14;  // dBase's "transaction in progress" byte
constexpr size_t kFlagsByte = 28;
constexpr size_t kCodePageByte = 29;
// Bit 0 of byte 28, set and cleared by setIndexFlag; the other bits of the byte are kept as read.
constexpr uint8_t kFlagHasIndex = 0x01;

// Bytes 1-3 hold the date of the last change: the year counted from 1900 and clamped to one byte
// (2024 is stored as 124), then the month and the day.
void stampDate(unsigned char* header) {
    const Date today = Date::today();
    header[1] = static_cast<unsigned char>(std::clamp(today.year - 1900, 0, 255));
    header[2] = static_cast<unsigned char>(today.month);
    header[3] = static_cast<unsigned char>(today.day);
}

// Names only the file, not its folder; `why` completes the sentence of the message.
[[noreturn]] void corrupt(const fs::path& path, const std::string& why) {
    throw Error(ErrorCode::Corrupt, "La tabla " + path.filename().string() + " está dañada: " + why + ".");
}

// Unsupported rather than Corrupt: the version byte is that of a known format that is simply not
// read here.
[[noreturn]] void unreadFormat(const fs::path& path, const char* format) {
    throw Error(ErrorCode::Unsupported, "La tabla " + path.filename().string() + " es de " + format +
                                            ", un formato que este programa no lee.");
}

std::string numberText(double v) {
    char buf[64];
    // Plain digits while a double holds the whole part exactly ("100000", not "1e+05").
    const auto format = std::fabs(v) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, format);
    return std::string(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------- DBF

namespace {

// A field list as a new table stores it: checked, names upper-cased, floats as numbers; the length of
// its records.
std::vector<FieldDef> storedFields(const std::vector<FieldDef>& input, size_t& recordLength) {
    // The header describes each field in its own 32-byte descriptor, and at most 255 of them are
    // taken.
    if (input.empty()) throw Error(ErrorCode::Usage, "Una tabla necesita al menos un campo.");
    if (input.size() > 255) throw Error(ErrorCode::Usage, "Una tabla admite como mucho 255 campos.");
    std::vector<FieldDef> fields = input;
    // Starts at 1 for the deletion flag that begins every record.
    recordLength = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        validateFieldDef(fields[i]);
        fields[i].name = upperAscii(fields[i].name);
        // A new table never stores type F; open reads F back as Numeric too.
        if (fields[i].type == FieldType::Float) fields[i].type = FieldType::Numeric;
        // Compared after upper-casing, so "name" and "NAME" count as the same field; a quadratic
        // check, over 255 fields at most.
        for (size_t j = 0; j < i; ++j)
            if (fields[j].name == fields[i].name)
                throw Error(ErrorCode::Usage, "El campo " + fields[i].name + " está repetido.");
        recordLength += fields[i].width;
    }
    // The header keeps the record length in 16 bits (bytes 10-11).
    if (recordLength > 65535)
        throw Error(ErrorCode::Usage, "Los registros de la tabla son demasiado largos.");
    return fields;
}

// The header of a new table with these fields (as storedFields gives them), dated today, counting no
// record: 32 bytes, a descriptor of 32 bytes a field, and the byte that ends the list.
std::string newHeader(const std::vector<FieldDef>& fields, size_t recordLength) {
    bool memo = false;
    for (const FieldDef& f : fields) memo = memo || f.type == FieldType::Memo;
    // Three fields, for example, give 32 + 96 + 1 = 129 bytes; 255 fields give 8193, which fits
    // the 16-bit slot at byte 8.
    const size_t headerLength = 32 + 32 * fields.size() + 1;
    std::string bytes(headerLength, '\0');
    auto* h = reinterpret_cast<unsigned char*>(bytes.data());
    h[0] = memo ? kVersionMemo : kVersionPlain;
    stampDate(h);
    putLe16(h + 8, static_cast<uint16_t>(headerLength));
    putLe16(h + 10, static_cast<uint16_t>(recordLength));
    // New tables always declare Windows-1252, the engine's own text, so no conversion ever runs on
    // them.
    h[kCodePageByte] = kCodePage1252;
    // Offsets count from 1, past the deletion flag, and advance by each field's width.
    uint32_t offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = h + 32 + 32 * i;
        // The rest of the 11-byte name slot stays zero from the string's initialisation, which is
        // how open finds the end of the name.
        std::memcpy(d, fields[i].name.data(), fields[i].name.size());
        d[11] = static_cast<unsigned char>(fields[i].type);
        putLe32(d + 12, offset);
        d[16] = fields[i].width;
        d[17] = fields[i].decimals;
        offset += fields[i].width;
    }
    // 0x0D ends the descriptor list; open stops at it.
    h[headerLength - 1] = 0x0D;
    return bytes;
}

}  // namespace

void createTable(const fs::path& requested, const std::vector<FieldDef>& input) {
    size_t recordLength = 0;
    const std::vector<FieldDef> fields = storedFields(input, recordLength);
    // Takes resolveNoCase's path when it gives one, otherwise the path as requested.
    const fs::path path = resolveNoCase(requested).value_or(requested);
    std::string bytes = newHeader(fields, recordLength);
    // 0x1A, the end-of-file mark, follows the header directly while there are no records.
    bytes.push_back(0x1A);
    File f = File::create(path);
    f.writeAt(0, bytes);
    // A single FPT file is created beside the table, however many memo fields it has.
    for (const FieldDef& field : fields)
        if (field.type == FieldType::Memo) {
            FptFile::create(siblingFile(path, ".fpt"));
            break;
        }
}

DbfFile DbfFile::open(const fs::path& path, bool writable, File::Lock lock, Memos memos) {
    DbfFile t;
    t.file_ = File::open(path, writable, lock);
    const uint64_t size = t.file_.size();
    // Fewer than 32 bytes cannot hold the fixed part of the header.
    if (size < 32) corrupt(path, "no tiene cabecera");
    unsigned char h[32];
    t.file_.readAt(0, h, sizeof h);
    t.version_ = h[0];
    const bool vfp = t.version_ == kVersionVfp || t.version_ == kVersionVfpAutoincrement ||
                     t.version_ == kVersionVfpVarchar;
    // Accepted versions go on; unreadFormat and corrupt never return, so the refused cases cannot
    // fall through into one another.
    switch (t.version_) {
        case kVersionPlain:
        case kVersionMemo:
        case kVersionDBase3Memo:
        case kVersionDBase4Memo:
        case kVersionDBase4MemoBit:
        case kVersionDBase4:
        case kVersionVfp:
        case kVersionVfpAutoincrement:
        case kVersionVfpVarchar:
            break;
        case 0x02:
        case 0xFB:
            unreadFormat(path, "FoxBASE");
        case 0x43:
        case 0x63:
        case 0xCB:
            unreadFormat(path, "dBase IV SQL");
        case 0xE5:
            unreadFormat(path, "HiPer-Six");
        default:
            corrupt(path, "no es una tabla DBF");
    }
    // An unknown mark is refused outright rather than read as Windows-1252, since text fields
    // would otherwise be converted wrongly.
    const auto codePage = codePageOfMark(h[kCodePageByte]);
    if (!codePage) {
        char mark[8];
        std::snprintf(mark, sizeof mark, "0x%02X", h[kCodePageByte]);
        throw Error(ErrorCode::Unsupported, "La tabla " + path.filename().string() +
                                                " está marcada con una página de códigos (" + mark +
                                                ") que este programa no sabe leer.");
    }
    t.codePage_ = *codePage;
    // Little-endian: the record count at bytes 4-7, the header length at 8-9 and the record length
    // at 10-11.
    t.count_ = le32(h + 4);
    t.headerLength_ = le16(h + 8);
    t.recordLength_ = le16(h + 10);
    // updatingAtOpen_ keeps whether the byte was already set when the file was opened; updating_
    // follows later changes made by setUpdating and writeHeader.
    t.updatingAtOpen_ = t.updating_ = h[kUpdatingByte] != 0;
    t.flags_ = h[kFlagsByte];
    // At least the 32 fixed bytes, one descriptor and the terminator, 65 bytes, and no longer than
    // the file itself.
    if (t.headerLength_ < 32 + 32 + 1 || t.headerLength_ > size)
        corrupt(path, "la longitud de la cabecera es errónea");

    std::string header(t.headerLength_, '\0');
    t.file_.readAt(0, header.data(), header.size());
    // Descriptors are read from byte 32 until 0x0D; `offset` places each field in the record,
    // starting past the flag byte.
    size_t pos = 32;
    uint32_t offset = 1;
    for (;;) {
        if (pos >= t.headerLength_) corrupt(path, "la lista de campos no termina");
        if (static_cast<unsigned char>(header[pos]) == 0x0D) break;
        if (pos + 32 > t.headerLength_) corrupt(path, "la lista de campos no termina");
        const auto* d = reinterpret_cast<const unsigned char*>(header.data() + pos);
        FieldDef f;
        size_t n = 0;
        while (n < 11 && d[n] != 0) ++n;
        if (n == 0 || n > 10) corrupt(path, "un nombre de campo es erróneo");
        // Upper-cased first, so only A-Z, 0-9 and '_' pass the check that follows.
        f.name = upperAscii(std::string(reinterpret_cast<const char*>(d), n));
        for (char c : f.name)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                corrupt(path, "un nombre de campo es erróneo");
        f.type = static_cast<FieldType>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        const auto badField = [&] { corrupt(path, "el campo " + f.name + " tiene una longitud errónea"); };
        // Hidden fields take up record bytes (offset advances) but never enter fields_ or
        // offsets_; zeroBlank_ makes blankRecord fill them with zeros.
        if (vfp && (d[18] & kVfpSystemField)) {
            // Visual FoxPro's own hidden field (the null flags): its bytes are kept, never read.
            if (f.width == 0) badField();
            t.zeroBlank_.push_back({offset, f.width});
            offset += f.width;
            pos += 32;
            continue;
        }
        switch (f.type) {
            case FieldType::Character:
                if (f.width == 0) badField();
                // A non-zero decimals byte on a text field is refused as Unsupported, rather than
                // reading the field with its width byte alone.
                if (f.decimals != 0)
                    throw Error(ErrorCode::Unsupported,
                                "La tabla " + path.filename().string() +
                                    " tiene un campo de texto de más de 255 caracteres.");
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                // Numeric fields are 1-20 wide and must leave room for a digit and the point
                // before the decimals: width 5 allows up to 3 decimals (3 + 2 = 5), but not 4.
                if (f.width == 0 || f.width > 20 || (f.decimals > 0 && f.decimals + 2 > f.width)) badField();
                // Float is read as Numeric, so the rest of the code sees a single number type.
                f.type = FieldType::Numeric;
                break;
            case FieldType::Date:
                if (f.width != 8) badField();
                f.decimals = 0;
                break;
            case FieldType::Logical:
                if (f.width != 1) badField();
                f.decimals = 0;
                break;
            case FieldType::Memo:
                // Visual FoxPro keeps the block number in 4 binary bytes, the others in 10 digits.
                if (f.width != (vfp ? 4 : 10)) badField();
                f.decimals = 0;
                t.hasMemo_ = true;
                // Visual FoxPro's binary memo pointers are blank as four zero bytes, not blanks.
                if (vfp) t.zeroBlank_.push_back({offset, f.width});  // blank is zeros there
                break;
            default:
                throw Error(
                    ErrorCode::Unsupported,
                    "La tabla " + path.filename().string() + (vfp ? " es de Visual FoxPro y" : "") +
                        " tiene un campo " + f.name + " de tipo " +
                        std::string(1, d[11] >= 0x20 && d[11] < 0x7F ? static_cast<char>(d[11]) : '?') +
                        ", que este programa no lee.");
        }
        // Names were upper-cased, so a duplicate differing only in case is caught here as well.
        for (const auto& g : t.fields_)
            if (g.name == f.name) corrupt(path, "el campo " + f.name + " está repetido");
        t.offsets_.push_back(offset);
        offset += f.width;
        t.fields_.push_back(std::move(f));
        pos += 32;
    }
    if (t.fields_.empty()) corrupt(path, "no tiene campos");
    // After the last field, offset must equal the record length: fields of 10 and 8 bytes give 1 +
    // 10 + 8 = 19.
    if (offset != t.recordLength_) corrupt(path, "la longitud de registro no cuadra con los campos");
    // Computed in 64 bits so that count times length cannot wrap. A short file is reported as
    // Truncated with the missing byte count, the case that salvageTable cuts back.
    const uint64_t needed =
        static_cast<uint64_t>(t.headerLength_) + static_cast<uint64_t>(t.count_) * t.recordLength_;
    if (needed > size)
        throw Error(ErrorCode::Truncated, "La tabla " + path.filename().string() +
                                              " está cortada: le faltan " + std::to_string(needed - size) +
                                              " bytes de sus registros.");
    {
        // What the records mean: the header's version, code page, lengths and fields.
        std::string shape;
        // The raw code-page mark is hashed, not the parsed CodePage. Hidden Visual FoxPro fields
        // are not in fields_, so they reach the sum only through the lengths. A text field NAME 20
        // wide adds ";NAMEC20.0".
        shape += static_cast<char>(t.version_);
        shape += static_cast<char>(h[kCodePageByte]);
        shape += std::to_string(t.headerLength_) + ":" + std::to_string(t.recordLength_);
        for (const FieldDef& f : t.fields_)
            shape += ";" + f.name + static_cast<char>(f.type) + std::to_string(f.width) + "." +
                     std::to_string(f.decimals);
        t.structureSum_ = textSum(shape.data(), shape.size());
    }
    // Memos::Skip opens the table alone: its memo fields stay in fields_, but no memo file is
    // required or opened.
    if (t.hasMemo_ && memos == Memos::Skip) t.hasMemo_ = false;
    if (t.hasMemo_) {
        // dBase tables keep their memos in a .dbt file opened by openDbt; the others keep them in
        // an .fpt file.
        const bool dBase4 = t.version_ == kVersionDBase4Memo || t.version_ == kVersionDBase4MemoBit;
        const bool dBase = t.version_ == kVersionDBase3Memo || dBase4;
        // A memo field under a version byte with no memo meaning (0x03 or 0x04) is damage.
        if (t.version_ != kVersionMemo && !dBase && !vfp)
            corrupt(path, "tiene campos memo pero su cabecera no lo dice");
        bool exists = false;
        const fs::path memoPath = siblingFile(path, dBase ? ".dbt" : ".fpt", &exists);
        if (!exists)
            throw Error(ErrorCode::NotFound, "Falta el fichero de memos " + memoPath.filename().string() +
                                                 ", con los textos de la tabla " + path.filename().string() +
                                                 ".");
        t.memo_ = dBase ? FptFile::openDbt(memoPath, dBase4, lock) : FptFile::open(memoPath, writable, lock);
    }
    return t;
}

// Linear and ASCII case-insensitive; -1 when absent. Hidden Visual FoxPro fields are never found,
// since they are not in fields_.
int DbfFile::fieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (sameNameAscii(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The bytes as stored, still in the file's code page, read through the cache; a failed read is
// reported as the file having shrunk while open.
void DbfFile::readStored(uint32_t recno, char* out) const {
    if (!cache_->read(file_, recordOffset(recno), out, recordLength_))
        throw Error(ErrorCode::Truncated,
                    "La tabla " + path().filename().string() +
                        " se ha acortado mientras estaba abierta: ya no tiene el registro " +
                        std::to_string(recno) + ".");
}

// Checks the range against count_, then the flag byte, and only then converts the text fields.
void DbfFile::read(uint32_t recno, std::string& out) const {
    if (recno < 1 || recno > count_)
        throw Error(ErrorCode::Usage, "Registro inexistente: " + std::to_string(recno));
    out.resize(recordLength_);
    readStored(recno, out.data());
    checkFlag(recno, out);
    textToAnsi(out);
}

// Only the two flag values are accepted; any other first byte means the record is damaged.
void DbfFile::checkFlag(uint32_t recno, std::string_view record) const {
    if (record[0] != kActive && record[0] != kDeleted)
        corrupt(path(), "el registro " + std::to_string(recno) + " no es válido");
}

// Only Character fields are converted; memo text is converted separately, in readMemo.
void DbfFile::textToAnsi(std::string& record) const {
    if (codePage_ == CodePage::Ansi1252) return;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].type == FieldType::Character)
            toAnsi(codePage_, record.data() + offsets_[i], fields_[i].width);
}

std::string DbfFile::stored(std::string_view record, uint32_t recno) const {
    std::string out(record);
    if (codePage_ == CodePage::Ansi1252) return out;
    // A field the caller left as it was keeps its stored bytes, also those with no Windows-1252 form.
    std::string old;
    // Record 0, or a record past the end (an append), has no old bytes, so every text field is
    // converted.
    if (recno >= 1 && recno <= count_) {
        old.resize(recordLength_);
        readStored(recno, old.data());
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].type != FieldType::Character) continue;
        char* field = out.data() + offsets_[i];
        const uint8_t w = fields_[i].width;
        if (!old.empty()) {
            // The old field is converted and compared with the new one. When they are equal, the
            // old bytes are kept, so a character the old page had and Windows-1252 lacks, read as
            // '?', is not stored back as '?'.
            std::string was = old.substr(offsets_[i], w);
            toAnsi(codePage_, was.data(), w);
            if (was.compare(0, w, field, w) == 0) {
                std::memcpy(field, old.data() + offsets_[i], w);
                continue;
            }
        }
        fromAnsi(codePage_, field, w);
    }
    return out;
}

std::string DbfFile::readMemo(uint32_t block) const {
    std::string text = memo_.read(block);
    toAnsi(codePage_, text.data(), text.size());
    return text;
}

// Memo text is converted back to the table's code page just as text fields are; a copy is made
// only when the page differs.
uint32_t DbfFile::writeMemo(std::string_view text) {
    if (codePage_ == CodePage::Ansi1252) return memo_.write(text);
    std::string converted(text);
    fromAnsi(codePage_, converted.data(), converted.size());
    return memo_.write(converted);
}

void DbfFile::write(uint32_t recno, std::string_view record) {
    // recno may be count_ + 1 to append a single record; any number beyond that is refused.
    if (record.size() != recordLength_ || recno < 1 || recno > count_ + 1)
        throw Error(ErrorCode::Usage, "Escritura de registro fuera de la tabla.");
    std::string converted;
    // converted owns the stored form while `record` views it, until the end of this call.
    if (codePage_ != CodePage::Ansi1252) {
        converted = stored(record, recno);
        record = converted;
    }
    // The sum is taken over stored bytes, the same bytes sumContents reads. For an overwrite, the
    // old record's hash is subtracted and the new one added, so the result matches summing the
    // table again.
    if (recordsSum_) {
        if (recno <= count_) {
            previous_.resize(recordLength_);
            readStored(recno, previous_.data());
            *recordsSum_ -= recordSum(recno, previous_.data(), previous_.size());
        }
        *recordsSum_ += recordSum(recno, record.data(), record.size());
    }
    if (recno == count_ + 1) {
        // With the end-of-file byte after it, in one write; written now, so that a file that cannot
        // grow (a full disk) fails this write, before anything is committed.
        scratch_.assign(record);
        scratch_.push_back('\x1A');
        try {
            writeThrough(recordOffset(recno), scratch_.data(), scratch_.size());
        } catch (const Error&) {
            endAfterRefusedAppend(recno);
            throw;
        }
        ++count_;
    } else {
        writeThrough(recordOffset(recno), record.data(), record.size());
    }
}

void DbfFile::endAfterRefusedAppend(uint32_t recno) noexcept {
    // A write the file refused may have put part of the record there (up to a size limit): other
    // programs read up to the end-of-file byte, not the header's count, and would show it as a row.
    // The file ends again where the record would have begun, neither step growing it; a failure here
    // leaves a part the next start does not take as a row (it keeps only whole records).
    try {
        const uint64_t at = recordOffset(recno);
        // Truncating to at + 1 and then writing 0x1A at `at` means neither step makes the file
        // longer than at + 1; the cache is told of the new end.
        file_.truncate(at + 1);
        cache_->truncated(at + 1);
        const char eof = '\x1A';
        writeThrough(at, &eof, 1);
    } catch (const Error&) {
    }
}

void DbfFile::writeThrough(uint64_t off, const void* data, size_t n) {
    // The file first, then the cache: if the file write throws, the cache keeps what it held
    // before.
    file_.writeAt(off, data, n);
    cache_->wrote(off, static_cast<const char*>(data), n);
}

void DbfFile::willRead(const std::vector<uint32_t>& recnos) const {
    // Runs of blocks not held, joined across small gaps: one request each, all in flight at once.
    constexpr uint64_t kBlock = BlockCache::kBlock, kGap = 4 * kBlock;
    uint64_t runStart = 0, runEnd = 0;
    for (uint32_t recno : recnos) {
        if (recno < 1 || recno > count_) continue;
        const uint64_t off = recordOffset(recno);
        // The record's span rounded out to whole blocks, so a record that crosses a block boundary
        // covers both blocks.
        const uint64_t first = off / kBlock * kBlock;
        const uint64_t end = (off + recordLength_ + kBlock - 1) / kBlock * kBlock;
        // Skipped when the cache already holds both its first and its last byte.
        if (cache_->holds(off) && cache_->holds(off + recordLength_ - 1)) continue;
        // A record joins the current run when its blocks start within four blocks after the run's
        // end; it is compared only with the run's end, so the records are taken in the order
        // given.
        if (runEnd > 0 && first <= runEnd + kGap) {
            runEnd = std::max(runEnd, end);
            continue;
        }
        if (runEnd > 0) file_.prefetch(runStart, runEnd - runStart);
        runStart = first;
        runEnd = end;
    }
    if (runEnd > 0) file_.prefetch(runStart, runEnd - runStart);
}

void DbfFile::readRange(uint32_t first, uint32_t n, std::string& out) const {
    // Written so that nothing wraps: n <= count_ is tested first. With count_ 10 and first 8, n =
    // 3 passes (7 <= 7) and n = 4 fails (7 > 6).
    if (first < 1 || n > count_ || first - 1 > count_ - n)
        throw Error(ErrorCode::Usage, "Lectura fuera de la tabla.");
    out.resize(static_cast<size_t>(n) * recordLength_);
    // Reads the file directly, past cache_ and without any code-page conversion: the records as
    // stored.
    file_.readAt(headerLength_ + static_cast<uint64_t>(first - 1) * recordLength_, out.data(), out.size());
}

void DbfFile::appendRecords(std::string_view records, uint32_t n) {
    if (records.size() != static_cast<size_t>(n) * recordLength_)
        throw Error(ErrorCode::Usage, "Registros mal formados.");
    // Nothing is written for no records, not even the end-of-file byte.
    if (n == 0) return;
    // Records in the program's code page are written as they come, without a copy of the chunk.
    std::string converted;
    std::string_view out = records;
    if (codePage_ != CodePage::Ansi1252) {
        converted.assign(records);
        for (uint32_t i = 0; i < n; ++i) {
            // Converted with recno 0, so stored() reads no old record and converts every text
            // field.
            const std::string rec = stored(
                std::string_view(records).substr(static_cast<size_t>(i) * recordLength_, recordLength_), 0);
            converted.replace(static_cast<size_t>(i) * recordLength_, recordLength_, rec);
        }
        out = converted;
    }
    // Each new record is hashed under its future number, count_ + 1 + i.
    if (recordsSum_)
        for (uint32_t i = 0; i < n; ++i)
            *recordsSum_ +=
                recordSum(count_ + 1 + i, out.data() + static_cast<size_t>(i) * recordLength_, recordLength_);
    const uint64_t at = recordOffset(count_ + 1);
    // The records, then the end-of-file byte after them; count_ rises only after both writes
    // succeed. The header's count changes only through writeHeader.
    writeThrough(at, out.data(), out.size());
    writeThrough(at + out.size(), "\x1A", 1);
    count_ += n;
}

// Rewrites only the first 32 bytes: today's date, count_, the updating byte and flags_, with the
// other bytes kept as read from the file.
void DbfFile::writeHeader(bool updating) {
    unsigned char h[32];
    file_.readAt(0, h, sizeof h);
    stampDate(h);
    putLe32(h + 4, count_);
    h[kUpdatingByte] = updating ? 1 : 0;
    h[kFlagsByte] = flags_;
    writeThrough(0, h, sizeof h);
    updating_ = updating;
}

void DbfFile::setUpdating(bool updating) {
    // A single byte, written only when the state actually changes.
    if (updating == updating_) return;
    const unsigned char b = updating ? 1 : 0;
    writeThrough(kUpdatingByte, &b, 1);
    updating_ = updating;
}

void DbfFile::setIndexFlag(bool hasIndex) {
    flags_ = hasIndex ? (flags_ | kFlagHasIndex) : (flags_ & ~kFlagHasIndex);
    writeThrough(kFlagsByte, &flags_, 1);
}

void DbfFile::truncateRecords(uint32_t keep) {
    // A count above the current one does nothing; keep == count_ still rewrites the end of the
    // file.
    if (keep > count_) return;
    // With no records left, the records' sum is exactly 0, so it is set to 0 even when it was
    // unknown; otherwise the removed records are read and their hashes subtracted.
    if (keep == 0) {
        recordsSum_ = 0;
    } else if (recordsSum_) {
        std::string gone;
        readRange(keep + 1, count_ - keep, gone);
        for (uint32_t r = keep + 1; r <= count_; ++r)
            *recordsSum_ -=
                recordSum(r, gone.data() + static_cast<size_t>(r - keep - 1) * recordLength_, recordLength_);
    }
    count_ = keep;
    // The file ends where the first removed record began, followed by a new 0x1A.
    const uint64_t end = recordOffset(keep + 1);
    file_.truncate(end);
    cache_->truncated(end);
    const char eof = '\x1A';
    writeThrough(end, &eof, 1);
}

std::vector<uint32_t> DbfFile::deletedRecords() const {
    std::vector<uint32_t> out;
    if (count_ == 0) return out;
    if (recordLength_ >= 2048) {
        // Long records: one byte per record; reading whole records would pull in the full table.
        for (uint32_t r = 1; r <= count_; ++r) {
            char flag;
            file_.readAt(headerLength_ + static_cast<uint64_t>(r - 1) * recordLength_, &flag, 1);
            if (flag == kDeleted) out.push_back(r);
        }
        return out;
    }
    // Otherwise about 1 MiB is read at a time: records of 100 bytes give 10485 records a chunk.
    const uint32_t perChunk = std::max<uint32_t>(1, (1u << 20) / recordLength_);
    std::string chunk;
    for (uint32_t first = 1; first <= count_; first += perChunk) {
        const uint32_t n = std::min(perChunk, count_ - first + 1);
        chunk.resize(static_cast<size_t>(n) * recordLength_);
        file_.readAt(headerLength_ + static_cast<uint64_t>(first - 1) * recordLength_, chunk.data(),
                     chunk.size());
        for (uint32_t i = 0; i < n; ++i)
            if (chunk[static_cast<size_t>(i) * recordLength_] == kDeleted) out.push_back(first + i);
    }
    return out;
}

void DbfFile::sync() {
    // The memos first: a record on disk must never point at a memo block that is not there yet after a
    // power cut. Memos are never rewritten in place, so new blocks no record names yet are harmless.
    if (hasMemo_) memo_.sync();
    file_.sync();
}

void DbfFile::startWriteback() const {
    file_.startWriteback();
    if (hasMemo_) memo_.startWriteback();
}

// Only whole 4096-byte pages that have not yet been asked for are passed on, and `mark` keeps how
// far each file has gone. With the records ending at 10000 and mark.records at 4096, the pages
// [4096, 8192) are started and the mark moves to 8192.
void DbfFile::startWriteback(Written& mark) const {
    constexpr uint64_t kPage = 4096;
    const uint64_t records = recordOffset(count_ + 1) / kPage * kPage;
    if (records > mark.records) file_.startWriteback(mark.records, records - mark.records);
    mark.records = std::max(mark.records, records);
    if (!hasMemo_) return;
    // The end of the memo data is the next free block times the block size, rounded down to whole
    // pages.
    const uint64_t memos = uint64_t{memo_.nextFree()} * memo_.blockSize() / kPage * kPage;
    if (memos > mark.memos) memo_.startWriteback(mark.memos, memos - mark.memos);
    mark.memos = std::max(mark.memos, memos);
}

TableStamp DbfFile::stamp() const {
    TableStamp st;
    st.size = file_.size();
    const File::Times times = file_.times();
    st.modifiedNs = times.modifiedNs;
    st.changedNs = times.changedNs;
    st.records = count_;
    st.contents = contents();
    return st;
}

// None while recordsSum_ holds no value. The structure sum is added, so a table whose fields were
// redefined gives another total.
std::optional<uint64_t> DbfFile::contents() const {
    if (!recordsSum_) return std::nullopt;
    return *recordsSum_ + structureSum_;
}

uint64_t DbfFile::sumContents() const {
    // A few threads sum a stretch of the records each, a chunk at a time, the system already reading the
    // next chunk while one is summed: the sum does not depend on the order, and several large reads in
    // flight keep the disk busy where one would wait for each (a copied folder read from the disk at its
    // first start).
    constexpr unsigned kMostThreads = 4;
    // About 4 MiB of records a chunk: records of 200 bytes give 20971 records a chunk.
    const uint64_t perChunk = std::max<uint32_t>(1, (4u << 20) / recordLength_);
    const uint64_t chunks = (count_ + perChunk - 1) / perChunk;
    // The least of 4, the hardware's count (at least 1) and the number of chunks. With no records,
    // chunks and threads are 0, lanes becomes 1, and work(0, 1) runs over nothing, leaving just
    // the structure sum.
    const unsigned threads = static_cast<unsigned>(
        std::min<uint64_t>({kMostThreads, std::max(1u, std::thread::hardware_concurrency()), chunks}));
    std::vector<uint64_t> sums(std::max(1u, threads), 0);
    std::atomic<bool> stop{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto chunkOf = [&](uint64_t c, uint32_t& first, uint32_t& n) {
        first = static_cast<uint32_t>(1 + c * perChunk);
        n = static_cast<uint32_t>(std::min<uint64_t>(perChunk, count_ - first + 1));
    };
    const auto work = [&](unsigned lane, unsigned lanes) {
        // Each lane takes a stretch of chunks: 10 chunks over 4 lanes give [0, 2), [2, 5), [5, 7)
        // and [7, 10).
        const uint64_t from = chunks * lane / lanes, to = chunks * (lane + 1) / lanes;
        std::string chunk;
        try {
            for (uint64_t c = from; c < to && !stop; ++c) {
                uint32_t first = 0, n = 0;
                // The next chunk is asked for before this one is read, so the system reads ahead
                // while this chunk is summed.
                if (c + 1 < to) {
                    chunkOf(c + 1, first, n);
                    file_.prefetch(recordOffset(first), static_cast<uint64_t>(n) * recordLength_);
                }
                chunkOf(c, first, n);
                readRange(first, n, chunk);
                uint64_t sum = 0;
                for (uint32_t i = 0; i < n; ++i)
                    sum += recordSum(first + i, chunk.data() + static_cast<size_t>(i) * recordLength_,
                                     recordLength_);
                // Each lane writes only its own slot, so no lock is needed; the slots are added
                // only after every thread has been joined.
                sums[lane] += sum;
            }
        } catch (...) {
            // The first failure is kept for the caller; stop makes the other lanes end before
            // their next chunk.
            stop = true;
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    const unsigned lanes = std::max(1u, threads);
    for (unsigned lane = 1; lane < lanes; ++lane) {
        try {
            helpers.emplace_back(work, lane, lanes);
        } catch (const std::system_error&) {
            // No more threads to be had: the stretches not started are summed here.
            for (unsigned rest = lane; rest < lanes; ++rest) work(rest, lanes);
            break;
        }
    }
    // Lane 0 runs on the calling thread while the helpers run theirs.
    work(0, lanes);
    for (std::thread& t : helpers) t.join();
    if (failure) std::rethrow_exception(failure);
    uint64_t sum = structureSum_;
    for (const uint64_t s : sums) sum += s;
    return sum;
}

std::string DbfFile::headerBytes() const {
    std::string h(headerLength_, '\0');
    file_.readAt(0, h.data(), h.size());
    return h;
}

// Whether the file is exactly what createTable would write for `fields`, plus count_ records and a
// final 0x1A. storedFields throws on a list it refuses, so such a list throws here instead of
// giving false.
bool DbfFile::storedAs(const std::vector<FieldDef>& fields) const {
    size_t recordLength = 0;
    const std::vector<FieldDef> stored = storedFields(fields, recordLength);
    const std::string want = newHeader(stored, recordLength);
    if (want.size() != headerLength_ || recordLength != recordLength_) return false;
    const std::string have = headerBytes();
    for (size_t i = 0; i < want.size(); ++i) {
        // The date and count (bytes 1-7), the updating byte and the flags change with each write
        // and are not compared; every other header byte, reserved ones included, must match.
        const bool everyWriteChanges = (i >= 1 && i <= 7) || i == kUpdatingByte || i == kFlagsByte;
        if (!everyWriteChanges && have[i] != want[i]) return false;
    }
    const uint64_t end = headerLength_ + static_cast<uint64_t>(count_) * recordLength_;
    char last = 0;
    // Exactly one byte, 0x1A, must follow the last record.
    return file_.size() == end + 1 && file_.readSome(end, &last, 1) == 1 && last == '\x1A';
}

namespace {

// Whether `raw` (not blank) is the text formatNumber() writes for the number it reads as. The usual
// form is told by its shape: blanks, an optional minus, the digits of the whole part without leading
// zeros, the point and exactly `decimals` digits, fifteen digits at most (a double keeps them all),
// not a negative zero. Anything else is formatted again and compared.
bool numberAsWritten(std::string_view raw, int width, int decimals) {
    // The caller passes only text that is not all blanks, so p is a real position.
    size_t p = raw.find_first_not_of(' ');
    const bool negative = raw[p] == '-';
    if (negative) ++p;
    const auto digitsFrom = [&](size_t& at) {
        const size_t from = at;
        while (at < raw.size() && raw[at] >= '0' && raw[at] <= '9') ++at;
        return at - from;
    };
    const size_t intAt = p;
    const size_t intDigits = digitsFrom(p);
    // One digit, or several without a leading zero: "0.50" is in the usual form, "05.50" is not.
    bool usual = intDigits == 1 || (intDigits > 1 && raw[intAt] != '0');
    size_t fracDigits = 0;
    if (decimals > 0 && usual) {
        // When decimals is 0, a point is left unread and fails the end-of-text check below.
        usual = p < raw.size() && raw[p] == '.';
        ++p;
        fracDigits = digitsFrom(p);
        usual = usual && fracDigits == static_cast<size_t>(decimals);
    }
    usual = usual && p == raw.size() && intDigits + fracDigits <= 15;
    // A minus needs a non-zero digit after it, so "-0.00" goes to the slower comparison.
    if (usual && negative) usual = raw.find_first_of("123456789", intAt) != std::string_view::npos;
    if (usual) return true;
    // Read as a number, written again by formatNumber, and compared with the stored text.
    return formatNumber(parseNumber(raw), width, decimals) == raw;
}

}  // namespace

// Whether a stored field is in the form the writing functions here produce (blank counts as such),
// so that reading it and writing it back would leave its bytes unchanged.
bool DbfFile::holdsAsWritten(size_t i, std::string_view record) const {
    const FieldDef& f = fields_[i];
    const std::string_view raw = record.substr(offsets_[i], f.width);
    if (raw.find_first_not_of(' ') == std::string_view::npos) return true;
    switch (f.type) {
        case FieldType::Numeric:
        case FieldType::Float:
            return numberAsWritten(raw, f.width, f.decimals);
        case FieldType::Date:
            return !Date::fromDtos(raw).blank();  // eight digits of a real date
        case FieldType::Logical:
            // Only upper-case T or F; any other letter is not in the written form.
            return raw[0] == 'T' || raw[0] == 'F';
        case FieldType::Memo: {
            const size_t p = raw.find_first_not_of(' ');
            // Right-aligned digits with no leading zero, as setMemoBlock writes them; trailing
            // blanks fail the loop below.
            if (raw[p] < '1' || raw[p] > '9') return false;
            uint64_t block = 0;
            for (size_t k = p; k < raw.size(); ++k) {
                if (raw[k] < '0' || raw[k] > '9') return false;
                block = block * 10 + static_cast<uint64_t>(raw[k] - '0');
            }
            // open allows at most ten digits for these fields, so the value fits in 64 bits before
            // this check.
            return block <= 0xFFFFFFFFull;
        }
        default:
            return true;
    }
}

// Takes `file` as the table's file: the old file's cached blocks are dropped, the count comes from
// the caller, and the updating byte and flags are read from the new header. Fields, lengths and
// code page stay as they were.
void DbfFile::adoptFile(File file, uint32_t count) {
    cache_->clear();
    recordsSum_.reset();  // the new file's sum is told by the index build that follows
    file_ = std::move(file);
    count_ = count;
    unsigned char h[32];
    file_.readAt(0, h, sizeof h);
    updating_ = h[kUpdatingByte] != 0;
    flags_ = h[kFlagsByte];
}

std::string DbfFile::blankRecord() const {
    std::string record;
    blankRecord(record);
    return record;
}

void DbfFile::blankRecord(std::string& record) const {
    // Blanks throughout, flag byte included; then zeros over the spans recorded in zeroBlank_.
    record.assign(recordLength_, ' ');
    for (const Span& b : zeroBlank_) std::memset(record.data() + b.offset, 0, b.width);
}

std::optional<std::string> DbfFile::otherFormat() const {
    return otherFormatName(version_);
}

// The name of the xBase program a version byte belongs to; none for this program's own versions or
// for unknown bytes.
std::optional<std::string> otherFormatName(uint8_t version) {
    switch (version) {
        case kVersionDBase3Memo:
            return std::string("dBase III");
        case kVersionDBase4Memo:
        case kVersionDBase4MemoBit:
        case kVersionDBase4:
            return std::string("dBase IV");
        case kVersionVfp:
        case kVersionVfpAutoincrement:
        case kVersionVfpVarchar:
            return std::string("Visual FoxPro");
        default:
            return std::nullopt;
    }
}

Value DbfFile::decode(size_t i, std::string_view record) const {
    const FieldDef& f = fields_[i];
    // Memo fields decode to an empty string here; their text is reached through memoBlock and
    // readMemo.
    if (f.type == FieldType::Memo) return std::string();
    return decodeField(f, record.substr(offsets_[i], f.width));
}

void DbfFile::encode(size_t i, const Value& v, std::string& record) const {
    const FieldDef& f = fields_[i];
    if (record.size() != recordLength_) throw Error(ErrorCode::Usage, "Registro mal formado.");
    std::string text;
    const auto mismatch = [&] {
        throw Error(ErrorCode::Usage, "Tipo de dato erróneo para el campo " + f.name + ".");
    };
    switch (f.type) {
        case FieldType::Numeric:
        case FieldType::Float:
            if (!std::holds_alternative<double>(v)) mismatch();
            text = formatNumber(std::get<double>(v), f.width, f.decimals);
            // A leading '*' from formatNumber is taken to mean the value does not fit in the
            // field's width.
            if (text[0] == '*')
                throw Error(ErrorCode::Overflow, "El valor " + numberText(std::get<double>(v)) +
                                                     " no cabe en el campo " + f.name + " (" +
                                                     std::to_string(f.width) + " posiciones).");
            break;
        case FieldType::Date:
            if (!std::holds_alternative<Date>(v)) mismatch();
            text = std::get<Date>(v).dtos();
            break;
        case FieldType::Logical:
            if (!std::holds_alternative<bool>(v)) mismatch();
            text.assign(1, std::get<bool>(v) ? 'T' : 'F');
            break;
        case FieldType::Memo:
            // Memo text cannot be encoded into the record; a memo field holds only its block
            // number, set by setMemoBlock.
            mismatch();
            return;
        default: {
            if (!std::holds_alternative<std::string>(v)) mismatch();
            // Straight into the record: longer text is cut, shorter padded with blanks.
            const std::string& s = std::get<std::string>(v);
            const size_t n = std::min<size_t>(s.size(), f.width);
            char* field = record.data() + offsets_[i];
            std::memcpy(field, s.data(), n);
            std::memset(field + n, ' ', f.width - n);
            return;
        }
    }
    record.replace(offsets_[i], f.width, text);
}

// Width 4 is Visual FoxPro's binary number; otherwise decimal digits, possibly with blanks or NULs
// around them. A field with nothing but blanks or NULs gives 0.
uint32_t DbfFile::memoBlock(size_t i, std::string_view record) const {
    const std::string_view raw = record.substr(offsets_[i], fields_[i].width);
    if (raw.size() == 4) {
        // Visual FoxPro's binary number; blanks, as a record made blank elsewhere may hold, are none.
        if (raw == "    ") return 0;
        return le32(reinterpret_cast<const unsigned char*>(raw.data()));
    }
    size_t p = 0;
    while (p < raw.size() && (raw[p] == ' ' || raw[p] == '\0')) ++p;
    size_t e = raw.size();
    while (e > p && (raw[e - 1] == ' ' || raw[e - 1] == '\0')) --e;
    if (p == e) return 0;
    uint64_t block = 0;
    for (size_t k = p; k < e; ++k) {
        if (raw[k] < '0' || raw[k] > '9') corrupt(path(), "un puntero de memo no es un número");
        block = block * 10 + static_cast<uint64_t>(raw[k] - '0');
    }
    // Over 32 bits cannot name a block, so it is treated as damage rather than cut short.
    if (block > 0xFFFFFFFFull) corrupt(path(), "un puntero de memo es demasiado grande");
    return static_cast<uint32_t>(block);
}

void DbfFile::setMemoBlock(size_t i, uint32_t block, std::string& record) const {
    if (fields_[i].width == 4) {
        unsigned char b[4];
        putLe32(b, block);
        record.replace(offsets_[i], 4, reinterpret_cast<const char*>(b), 4);
        return;
    }
    // Block 0 is written as blanks, and any other number right-aligned: block 42 in a 10-wide
    // field gives 8 blanks, then "42".
    std::string text = block == 0 ? std::string() : std::to_string(block);
    text.insert(0, fields_[i].width - text.size(), ' ');
    record.replace(offsets_[i], fields_[i].width, text);
}

// When the header counts more records than the file holds, cuts the table back to its whole
// records: the count is rewritten, the partial bytes dropped, 0x1A appended, and the file synced.
// Nothing is done, and none returned, when no record is missing or the header is unusable.
std::optional<Salvage> salvageTable(const fs::path& path) {
    File f = File::open(path, true, File::Lock::Exclusive);
    const uint64_t size = f.size();
    unsigned char h[32];
    if (size < sizeof h) return std::nullopt;
    f.readAt(0, h, sizeof h);
    const uint32_t count = le32(h + 4);
    const uint16_t headerLength = le16(h + 8), recordLength = le16(h + 10);
    if (recordLength == 0 || headerLength > size) return std::nullopt;
    // With header 129, record 50 and size 499, the stretch 499 - 129 = 370 holds 7 whole records;
    // a count of 10 gives 3 records lost and 20 bytes dropped.
    const uint64_t whole = std::min<uint64_t>(count, (size - headerLength) / recordLength);
    if (whole == count) return std::nullopt;
    Salvage s;
    s.kept = static_cast<uint32_t>(whole);
    s.lost = count - s.kept;
    s.droppedBytes = size - headerLength - whole * recordLength;
    const uint64_t end = headerLength + whole * recordLength;
    putLe32(h + 4, s.kept);
    f.writeAt(0, h, sizeof h);
    f.truncate(end);
    const char eof = '\x1A';
    f.writeAt(end, &eof, 1);
    f.sync();
    return s;
}

Value convertValue(const Value& v, const FieldDef& to) {
    const ValueType target = valueTypeOf(to.type);
    // A value already of the field's type is returned as it is.
    if (typeOf(v) == target) return v;
    const auto trimmed = [](std::string s) {
        const size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos) return std::string();
        return s.substr(b, s.find_last_not_of(' ') - b + 1);
    };
    switch (target) {
        case ValueType::Character:
            // Numbers become their shortest text, and dates their eight-digit dtos form.
            if (auto* d = std::get_if<double>(&v)) return numberText(*d);
            if (auto* d = std::get_if<Date>(&v)) return d->dtos();
            return std::string(std::get<bool>(v) ? "T" : "F");
        case ValueType::Numeric:
            // Text is trimmed and parsed; true gives 1, false 0.
            if (auto* s = std::get_if<std::string>(&v)) return parseNumber(trimmed(*s));
            if (auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
            return 0.0;
        case ValueType::Date:
            if (auto* s = std::get_if<std::string>(&v)) {
                const std::string t = trimmed(*s);
                const Date d = Date::fromDtos(t);
                // Text is tried as eight dtos digits first, then as day-month-year.
                return d.blank() ? Date::fromDmy(t) : d;
            }
            return Date{};
        case ValueType::Logical:
            if (auto* s = std::get_if<std::string>(&v)) {
                const std::string t = trimmed(*s);
                // Text is true when its first character after the blanks is T, t, Y or y; numbers
                // are true when not zero.
                return !t.empty() && (t[0] == 'T' || t[0] == 't' || t[0] == 'Y' || t[0] == 'y');
            }
            if (auto* d = std::get_if<double>(&v)) return *d != 0;
            return false;
    }
    return v;
}

}  // namespace dbf
