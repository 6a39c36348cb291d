// The table and memo files: what we write, and what damaged files do.
#include "dbf/dbffile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "dbf/blockcache.h"
#include "dbf/error.h"
#include "support.h"

using dbf::FieldType;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Reads four bytes at o as a little-endian unsigned number, so o + 4 must not pass the end of s.
// The top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more cannot
// land in the sign bit of int. Example: bytes 0B 00 00 00 give 11.
uint32_t le32(const std::string& s, size_t o) {
    return static_cast<unsigned char>(s[o]) | static_cast<unsigned char>(s[o + 1]) << 8 |
           static_cast<unsigned char>(s[o + 2]) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[o + 3])) << 24;
}

}  // namespace

TEST(DbfFile, NewTableHeaderAndMemoFile) {
    testsupport::TempDir dir;
    dbf::createTable(dir / "re.dbf", {{"recodigo", FieldType::Character, 10, 0},
                                      {"REPRECIO", FieldType::Numeric, 8, 2},
                                      {"REINGRED", FieldType::Memo, 10, 0},
                                      {"REFCH", FieldType::Date, 8, 0},
                                      {"REEXPRES", FieldType::Logical, 1, 0}});
    const std::string h = readFile(dir / "re.dbf");
    // A new table holds only its header: 32 bytes, five 32-byte field descriptors, one terminator
    // byte and one final byte, 194 in all, with no records.
    ASSERT_EQ(h.size(), 32u + 5 * 32 + 1 + 1);
    // The table with a memo field starts with 0xF5; the plain table further down starts with 0x03.
    EXPECT_EQ(static_cast<unsigned char>(h[0]), 0xF5);
    EXPECT_EQ(le32(h, 4), 0u);
    // Bytes 8 and 9 hold the header length, 32 + 160 + 1 = 193. It counts the terminator but not
    // the final byte of the file.
    EXPECT_EQ(static_cast<unsigned char>(h[8]) | static_cast<unsigned char>(h[9]) << 8, 32 + 5 * 32 + 1);
    // The record length is one leading flag byte plus the field widths: 1 + 10 + 8 + 10 + 8 + 1 =
    // 38.
    EXPECT_EQ(static_cast<unsigned char>(h[10]), 1 + 10 + 8 + 10 + 8 + 1);
    EXPECT_EQ(h[29], 0x03);
    // The name was given in lower case and is stored upper-cased, padded with NULs to 11 bytes.
    EXPECT_EQ(h.substr(32, 11), std::string("RECODIGO\0\0\0", 11));
    EXPECT_EQ(h[32 + 11], 'C');
    // The second descriptor starts at 64. Its offset 12 holds where the field begins in a record:
    // 11, the flag byte plus the 10 bytes of RECODIGO.
    EXPECT_EQ(le32(h, 64 + 12), 11u);  // field displacement
    // Offset 17 of that descriptor holds the decimals of REPRECIO.
    EXPECT_EQ(h[64 + 17], 2);
    EXPECT_EQ(static_cast<unsigned char>(h[32 + 5 * 32]), 0x0D);
    EXPECT_EQ(h.back(), '\x1A');
    // The new memo file is its 512-byte header alone. Bytes 0 to 3 hold the next free block, 8
    // (512 / 64), big-endian. Bytes 6 and 7 hold the block size, 0x40 = 64.
    const std::string m = readFile(dir / "re.fpt");
    ASSERT_EQ(m.size(), 512u);
    EXPECT_EQ(m.substr(0, 8), std::string("\0\0\0\x08\0\0\0\x40", 8));

    // A table with no memo field gets no memo file.
    dbf::createTable(dir / "plain.dbf", {{"A", FieldType::Character, 3, 0}});
    EXPECT_EQ(readFile(dir / "plain.dbf")[0], 0x03);
    EXPECT_FALSE(std::filesystem::exists(dir / "plain.fpt"));
}

TEST(DbfFile, RecordsAndMemosRoundTrip) {
    testsupport::TempDir dir;
    dbf::createTable(dir / "t.dbf",
                     {{"NOMBRE", FieldType::Character, 5, 0}, {"NOTAS", FieldType::Memo, 10, 0}});
    auto t = dbf::DbfFile::open(dir / "t.dbf", true, dbf::File::Lock::Exclusive);
    std::string rec = t.blankRecord();
    // The field is 5 wide, so "abcdefg" is stored as "abcde".
    t.encode(0, std::string("abcdefg"), rec);
    // 56 bytes plus the 8-byte block header fill one 64-byte block exactly. 1000 + 8 = 1008 bytes
    // take 16 blocks.
    const std::string exact(56, 'x'), spanning(1000, 'y');
    // write returns the block where the memo starts, and setMemoBlock stores it in field 1 of rec.
    // rec is reused for record 2 with only that field changed.
    t.setMemoBlock(1, t.memo()->write(exact), rec);
    t.write(1, rec);
    t.setMemoBlock(1, t.memo()->write(spanning), rec);
    t.write(2, rec);
    t.writeHeader(false);
    std::string back;
    t.read(1, back);
    EXPECT_EQ(std::get<std::string>(t.decode(0, back)), "abcde");
    EXPECT_EQ(t.memo()->read(t.memoBlock(1, back)), exact);
    EXPECT_EQ(t.memoBlock(1, back), 8u);
    t.read(2, back);
    EXPECT_EQ(t.memoBlock(1, back), 9u);  // 56 + 8 bytes filled block 8 exactly
    EXPECT_EQ(t.memo()->read(9), spanning);
    // Blocks 0 to 7 are the header, block 8 holds the first memo and blocks 9 to 24 the second: 25
    // blocks of 64 bytes, 1600.
    EXPECT_EQ(readFile(dir / "t.fpt").size(), 64u * (9 + 16));  // padded to whole blocks
}

// Every damage must give dbf::Error on opening or on reading, never a crash or a read past the end.
TEST(DbfFile, DamagedFilesGiveClearErrors) {
    testsupport::TempDir dir;
    // Each case starts from a table of two records that both point at the same memo, so every
    // damaged byte lies in a file that read cleanly before.
    const auto make = [&] {
        dbf::createTable(dir / "t.dbf", {{"NOMBRE", FieldType::Character, 5, 0},
                                         {"CANT", FieldType::Numeric, 5, 1},
                                         {"NOTAS", FieldType::Memo, 10, 0}});
        auto t = dbf::DbfFile::open(dir / "t.dbf", true, dbf::File::Lock::Exclusive);
        std::string rec = t.blankRecord();
        t.encode(0, std::string("uno"), rec);
        t.setMemoBlock(2, t.memo()->write("texto del memo"), rec);
        t.write(1, rec);
        t.write(2, rec);
        t.writeHeader(false);
    };
    // Decodes every field and reads every memo of every record, so damage shows up whether it is
    // caught on opening or only on reading.
    const auto readAll = [&] {
        auto t = dbf::DbfFile::open(dir / "t.dbf", false, dbf::File::Lock::None);
        std::string rec;
        for (uint32_t r = 1; r <= t.count(); ++r) {
            t.read(r, rec);
            for (size_t i = 0; i < t.fields().size(); ++i)
                if (t.fields()[i].type == FieldType::Memo)
                    t.memo()->read(t.memoBlock(i, rec));
                else
                    t.decode(i, rec);
        }
    };
    // Overwrites bytes in place without changing the file length, as long as off + bytes.size()
    // stays within the file.
    const auto patch = [&](const char* file, size_t off, std::string bytes) {
        std::string s = readFile(dir / file);
        s.replace(off, bytes.size(), bytes);
        writeFile(dir / file, s);
    };
    // H is the header length, 32 + 3 * 32 + 1 = 129. R is the record length, 1 + 5 + 5 + 10 = 21.
    // The memo field of record 1 starts at H + 11, and offset 8 * 64 in the memo file is block 8,
    // the first memo.
    const size_t H = 32 + 3 * 32 + 1, R = 1 + 5 + 5 + 10;
    struct Case {
        const char* what;
        std::function<void()> damage;
        dbf::ErrorCode code;
    } cases[] = {
        {"truncated header", [&] { writeFile(dir / "t.dbf", readFile(dir / "t.dbf").substr(0, 20)); },
         dbf::ErrorCode::Corrupt},
        {"not a table", [&] { patch("t.dbf", 0, "\x42"); }, dbf::ErrorCode::Corrupt},
        {"foxbase", [&] { patch("t.dbf", 0, "\xFB"); }, dbf::ErrorCode::Unsupported},
        // Visual FoxPro keeps a memo's block in 4 bytes: a 10-byte memo field is no such table
        {"visual foxpro with our memo field", [&] { patch("t.dbf", 0, "\x30"); }, dbf::ErrorCode::Corrupt},
        {"header length past end", [&] { patch("t.dbf", 8, "\xFF\xFF"); }, dbf::ErrorCode::Corrupt},
        {"header length too short", [&] { patch("t.dbf", 8, std::string("\x28\x00", 2)); },
         dbf::ErrorCode::Corrupt},
        {"record length wrong", [&] { patch("t.dbf", 10, std::string("\x30\x00", 2)); },
         dbf::ErrorCode::Corrupt},
        {"record count past end", [&] { patch("t.dbf", 4, "\xFF\xFF\xFF\x7F"); }, dbf::ErrorCode::Truncated},
        {"records cut off", [&] { writeFile(dir / "t.dbf", readFile(dir / "t.dbf").substr(0, H + R + 3)); },
         dbf::ErrorCode::Truncated},
        {"no field terminator", [&] { patch("t.dbf", H - 1, "A"); }, dbf::ErrorCode::Corrupt},
        {"unknown field type", [&] { patch("t.dbf", 32 + 11, "X"); }, dbf::ErrorCode::Unsupported},
        {"numeric too wide", [&] { patch("t.dbf", 64 + 16, "\x40"); }, dbf::ErrorCode::Corrupt},
        {"field name garbage", [&] { patch("t.dbf", 32, "N\x01"); }, dbf::ErrorCode::Corrupt},
        {"memo field in plain table", [&] { patch("t.dbf", 0, "\x03"); }, dbf::ErrorCode::Corrupt},
        {"delete flag garbage", [&] { patch("t.dbf", H + R, "X"); }, dbf::ErrorCode::Corrupt},
        {"memo pointer past end", [&] { patch("t.dbf", H + 11, "  99999999"); }, dbf::ErrorCode::Corrupt},
        {"memo pointer into header", [&] { patch("t.dbf", H + 11, "         3"); }, dbf::ErrorCode::Corrupt},
        {"memo pointer not a number", [&] { patch("t.dbf", H + 11, "      8x  "); }, dbf::ErrorCode::Corrupt},
        {"memo pointer huge", [&] { patch("t.dbf", H + 11, "9999999999"); }, dbf::ErrorCode::Corrupt},
        {"memo length past end", [&] { patch("t.fpt", 8 * 64 + 4, "\x7F\xFF\xFF\xFF"); },
         dbf::ErrorCode::Corrupt},
        {"memo type unknown", [&] { patch("t.fpt", 8 * 64, std::string("\0\0\0\x09", 4)); },
         dbf::ErrorCode::Corrupt},
        {"memo block size zero", [&] { patch("t.fpt", 6, std::string("\0\0", 2)); }, dbf::ErrorCode::Corrupt},
        {"memo next free past end", [&] { patch("t.fpt", 0, std::string("\0\x10\0\0", 4)); },
         dbf::ErrorCode::Corrupt},
        {"memo file truncated", [&] { writeFile(dir / "t.fpt", readFile(dir / "t.fpt").substr(0, 100)); },
         dbf::ErrorCode::Corrupt},
        {"memo file missing", [&] { std::filesystem::remove(dir / "t.fpt"); }, dbf::ErrorCode::NotFound},
        {"a folder, not a file",
         [&] {
             // Removing the file first lets a folder take its path. remove_all at the top of the
             // loop clears that folder again.
             std::filesystem::remove(dir / "t.dbf");
             std::filesystem::create_directory(dir / "t.dbf");
         },
         dbf::ErrorCode::Corrupt},
    };
    for (const auto& c : cases) {
        // remove_all, not remove, because the previous case may have left a folder at this path.
        std::filesystem::remove_all(dir / "t.dbf");
        make();
        // The undamaged table must read cleanly, so any error that follows comes from the damage
        // alone.
        ASSERT_NO_THROW(readAll()) << c.what;
        c.damage();
        try {
            readAll();
            ADD_FAILURE() << "no error for: " << c.what;
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.what();
            // The message must say more than a word or two.
            EXPECT_GT(std::string(e.what()).size(), 10u);
        }
    }
}

TEST(DbfFile, ATableCutInsideItsLastRecordIsSalvagedWithItsWholeRecords) {
    testsupport::TempDir dir;
    const auto path = dir / "t.dbf";
    dbf::createTable(path, {{"NOMBRE", FieldType::Character, 20, 0}});
    {
        dbf::Workspace ws;
        auto& a = ws.open(path, "T", false);
        for (const char* name : {"uno", "dos", "tres"}) {
            a.appendBlank();
            a.put("NOMBRE", std::string(name));
        }
        a.commit();
    }
    // H = 32 + 32 + 1 = 65 and R = 1 + 20 = 21, for the one 20-wide field.
    const size_t H = 32 + 32 + 1, R = 21;
    // An empty result means the table was whole and was left as it was.
    EXPECT_FALSE(dbf::salvageTable(path));  // whole: nothing to do
    // Keeps two whole records and 7 bytes of the third, so 21 - 7 = 14 bytes of that record are
    // missing, the number the error must name.
    writeFile(path, readFile(path).substr(0, H + 2 * R + 7));
    try {
        dbf::DbfFile::open(path, false, dbf::File::Lock::None);
        ADD_FAILURE() << "a cut table opened";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::Truncated);
        EXPECT_NE(std::string(e.what()).find("14 bytes"), std::string::npos) << e.what();
    }
    const auto s = dbf::salvageTable(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kept, 2u);
    EXPECT_EQ(s->lost, 1u);
    EXPECT_EQ(s->droppedBytes, 7u);
    // Two whole records and one byte after them; the 7 stray bytes are gone.
    EXPECT_EQ(std::filesystem::file_size(path), H + 2 * R + 1);
    dbf::Workspace ws;
    auto& a = ws.open(path, "T", false);
    EXPECT_EQ(a.recCount(), 2u);
    a.goTo(2);
    // The field is 20 wide and blank-padded, so only the first three characters are compared.
    EXPECT_EQ(a.getString("NOMBRE").substr(0, 3), "dos");
}

// A memo file cut short at every length from its header to its last memo: found by its header, and
// salvaged so that the table opens with the memos that lay whole in what is left.
TEST(DbfFile, AMemoFileCutShortIsSalvagedKeepingTheWholeMemos) {
    testsupport::TempDir dir;
    const auto path = dir / "t.dbf";
    const std::vector<std::string> texts = {"uno", std::string(200, 'b'), "tres", std::string(70, 'd')};
    dbf::createTable(path, {{"NOMBRE", FieldType::Character, 8, 0}, {"NOTAS", FieldType::Memo, 10, 0}});
    {
        dbf::Workspace ws;
        auto& a = ws.open(path, "T", false);
        for (const std::string& t : texts) {
            a.appendBlank();
            a.put("NOTAS", t);
        }
        a.commit();
    }
    const std::string table = readFile(path), memo = readFile(dir / "t.fpt");
    // On the whole memo file, memoCutShort reports 0 and salvageMemo has nothing to do.
    EXPECT_EQ(dbf::memoCutShort(path), 0u);
    EXPECT_FALSE(dbf::salvageMemo(path));
    // A step of 37 lands cuts inside the header, inside memo headers and inside memo texts.
    for (size_t length = 0; length < memo.size(); length += 37) {
        SCOPED_TRACE(length);
        writeFile(path, table);
        writeFile(dir / "t.fpt", memo.substr(0, length));
        // A report of 0 is allowed only when the cut falls in the padding of the last 64-byte
        // block.
        if (dbf::memoCutShort(path) == 0) {
            // only the padding of the last memo's block is gone: every memo is whole
            EXPECT_GT(length, memo.size() - 64);
            continue;
        }
        const auto s = dbf::salvageMemo(path);
        ASSERT_TRUE(s);
        EXPECT_EQ(dbf::memoCutShort(path), 0u);
        dbf::Workspace ws;
        auto& a = ws.open(path, "T", false);
        std::vector<uint32_t> blanked;
        for (uint32_t r = 1; r <= texts.size(); ++r) {
            a.goTo(r);
            const std::string got = a.getString("NOTAS");
            // An empty memo after salvage must be exactly one of the records that salvageMemo
            // listed as blanked. Every other memo must read back in full.
            if (got.empty())
                blanked.push_back(r);
            else
                EXPECT_EQ(got, texts[r - 1]) << r;
        }
        EXPECT_EQ(blanked, s->blanked);
        // what is left takes new memos after its end
        a.goTo(1);
        // A new memo written after salvage must go past the end of what is left and read back
        // whole.
        a.put("NOTAS", std::string("nueva"));
        a.commit();
        EXPECT_EQ(a.getString("NOTAS"), "nueva");
    }
}

TEST(DbfFile, ValuesConvertBetweenFieldTypes) {
    const dbf::FieldDef n{"N", FieldType::Numeric, 4, 0}, c{"C", FieldType::Character, 10, 0},
        d{"D", FieldType::Date, 8, 0}, l{"L", FieldType::Logical, 1, 0};
    // Blanks around the digits are skipped: " 12 " gives 12.
    EXPECT_EQ(std::get<double>(dbf::convertValue(std::string(" 12 "), n)), 12);
    EXPECT_EQ(std::get<std::string>(dbf::convertValue(2.5, c)), "2.5");
    EXPECT_EQ(std::get<std::string>(dbf::convertValue(250000.0, c)), "250000");  // digits, not "2.5e+05"
    EXPECT_EQ(std::get<dbf::Date>(dbf::convertValue(std::string("20240102"), d)), (dbf::Date{2024, 1, 2}));
    // Day-month-year text with dashes also converts: "02-01-2024" gives 2 January 2024.
    EXPECT_EQ(std::get<dbf::Date>(dbf::convertValue(std::string("02-01-2024"), d)), (dbf::Date{2024, 1, 2}));
    EXPECT_TRUE(std::get<bool>(dbf::convertValue(std::string("T"), l)));
    EXPECT_EQ(std::get<std::string>(dbf::convertValue(dbf::Date{2024, 1, 2}, c)), "20240102");
}

// Blocks of a large table given back when it closes, then handed out again to a small table and to
// the large one reopened while another stays open: each read sees its own table's records.
TEST(DbfFile, BlocksGivenBackAndTakenAgainHoldTheirOwnTablesRecords) {
    testsupport::TempDir dir;
    const std::vector<dbf::FieldDef> fields = {{"NUM", FieldType::Numeric, 8, 0},
                                               {"TEXTO", FieldType::Character, 200, 0}};
    // Writes records 1 to n, with NUM holding r and TEXTO holding tag followed by r, then writes
    // the header.
    auto fill = [&](const std::filesystem::path& path, uint32_t n, const std::string& tag) {
        dbf::createTable(path, fields);
        dbf::DbfFile t = dbf::DbfFile::open(path, true, dbf::File::Lock::Exclusive);
        for (uint32_t r = 1; r <= n; ++r) {
            std::string rec = t.blankRecord();
            t.encode(0, static_cast<double>(r), rec);
            t.encode(1, tag + std::to_string(r), rec);
            t.write(r, rec);
        }
        t.writeHeader(false);
    };
    // Checks every step-th record. TEXTO comes back padded with blanks to its width of 200.
    auto check = [](dbf::DbfFile& t, uint32_t n, const std::string& tag, uint32_t step) {
        std::string got;
        for (uint32_t r = 1; r <= n; r += step) {
            t.read(r, got);
            std::string want = tag + std::to_string(r);
            want.resize(200, ' ');
            ASSERT_EQ(std::get<std::string>(t.decode(1, got)), want);
        }
    };
    // Each record takes 1 + 8 + 200 = 209 bytes, so 30000 records take about 6.3 MB and 50 take
    // about 10 KB.
    const uint32_t large = 30000, small = 50;  // about 6 MB, three chunks of blocks; one block
    fill(dir / "grande.dbf", large, "g");
    fill(dir / "chica.dbf", small, "c");
    fill(dir / "otra.dbf", small, "o");
    // other stays open through every round, so its blocks live while the large table's blocks are
    // given back and taken again.
    dbf::DbfFile other = dbf::DbfFile::open(dir / "otra.dbf", false, dbf::File::Lock::Exclusive);
    check(other, small, "o", 1);
    for (int round = 0; round < 3; ++round) {
        {
            // big closes at the end of this block, before little opens.
            dbf::DbfFile big = dbf::DbfFile::open(dir / "grande.dbf", false, dbf::File::Lock::Exclusive);
            // Round 1 reads every seventh record. The other rounds read every record in order.
            check(big, large, "g", round == 1 ? 7 : 1);  // forwards, then scattered
        }
        dbf::DbfFile little = dbf::DbfFile::open(dir / "chica.dbf", false, dbf::File::Lock::Exclusive);
        check(little, small, "c", 1);
        check(other, small, "o", 1);
    }
}

namespace {

// Memory resident in the process, from /proc/self/statm (bytes).
size_t residentBytes() {
    // The second field of statm is the resident page count, multiplied by the page size. The
    // result is 0 when the file cannot be opened or read.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%lu %lu", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

// A table read through leaves its blocks in memory; trimmed, they go back to the system, and reads and
// writes afterwards see the file as it is, in the blocks kept as in those read again.
TEST(DbfFile, TrimmedBlocksGoBackToTheSystemAndReadsAndWritesGoOn) {
    testsupport::TempDir dir;
    const std::vector<dbf::FieldDef> fields = {{"NUM", FieldType::Numeric, 8, 0},
                                               {"TEXTO", FieldType::Character, 200, 0},
                                               {"OTRO", FieldType::Character, 200, 0}};
    const auto path = dir / "grande.dbf";
    dbf::createTable(path, fields);
    dbf::DbfFile table = dbf::DbfFile::open(path, true, dbf::File::Lock::Exclusive);
    // Each record takes 1 + 8 + 200 + 200 = 409 bytes, so 60000 of them make about 24.5 MB.
    const uint32_t n = 60000;  // 24 MB
    std::vector<std::string> model;
    std::string batch;
    for (uint32_t r = 1; r <= n; ++r) {
        std::string rec = table.blankRecord();
        table.encode(0, static_cast<double>(r), rec);
        table.encode(1, std::to_string(r) + " r", rec);
        model.push_back(rec);
        batch += rec;
        // Records are appended 5000 at a time. n is a multiple of 5000, so no batch is left over.
        if (r % 5000 == 0) {
            table.appendRecords(batch, 5000);
            batch.clear();
        }
    }
    // The baseline includes whatever blocks earlier tests left held. The checks below compare
    // against it rather than against zero.
    const size_t heldBefore = dbf::recordCacheBytes();
    std::string got;
    for (uint32_t r = 1; r <= n; ++r) table.read(r, got);
    // Reading the whole table must leave at least 20 MB more of blocks held.
    ASSERT_GE(dbf::recordCacheBytes(), heldBefore + (size_t{20} << 20));
    const size_t resident = residentBytes();

    // Trims to 1 MB above the baseline. The resident memory must then fall by more than 16 MB, so
    // the blocks really went back to the system, not just out of the count.
    dbf::trimRecordCache(heldBefore + (size_t{1} << 20));
    EXPECT_LE(dbf::recordCacheBytes(), heldBefore + (size_t{1} << 20));
    EXPECT_LT(residentBytes() + (size_t{16} << 20), resident);

    for (uint32_t i = 0; i < n; i += 7) {
        // Multiplying by 7919 scatters the reads. Some land in blocks still held and some in
        // blocks that must be read again.
        const uint32_t r = (i * 7919) % n + 1;
        table.read(r, got);
        ASSERT_EQ(got, model[r - 1]) << "record " << r;
        if (r % 3 == 0) {
            // Every third record read is changed both in the model and in the file. The full pass
            // that follows must see each change, whichever block held it.
            table.encode(1, std::to_string(r) + " changed", model[r - 1]);
            table.write(r, model[r - 1]);
        }
    }
    for (uint32_t r = 1; r <= n; ++r) {
        table.read(r, got);
        ASSERT_EQ(got, model[r - 1]) << "record " << r;
    }
}

// Tables read and written in turn while their blocks share a budget far smaller than the tables:
// every read sees the latest write, whichever table's blocks were given up in between.
TEST(DbfFile, TablesSharingASmallBlockBudgetReadTheirLatestWrites) {
    testsupport::TempDir dir;
    // The budget is shared beyond this test, so it is saved here and restored at the end.
    const size_t normal = dbf::recordCacheBudget();
    dbf::setRecordCacheBudget(0);  // the least the caches work with
    const std::vector<dbf::FieldDef> fields = {{"NUM", FieldType::Numeric, 8, 0},
                                               {"TEXTO", FieldType::Character, 200, 0}};
    std::vector<dbf::DbfFile> tables;
    std::vector<std::vector<std::string>> model(3);
    for (int t = 0; t < 3; ++t) {
        const auto path = dir / ("t" + std::to_string(t) + ".dbf");
        dbf::createTable(path, fields);
        tables.push_back(dbf::DbfFile::open(path, true, dbf::File::Lock::Exclusive));
    }
    // Writes record r of table t with a text naming table, record and round, and keeps the same
    // bytes in the model. The model grows as new records are written.
    auto put = [&](int t, uint32_t r, int round) {
        std::string rec = tables[t].blankRecord();
        tables[t].encode(0, static_cast<double>(r), rec);
        tables[t].encode(1, "t" + std::to_string(t) + " r" + std::to_string(r) + " v" + std::to_string(round),
                         rec);
        tables[t].write(r, rec);
        if (model[t].size() < r) model[t].resize(r);
        model[t][r - 1] = rec;
    };
    // Each record takes 209 bytes, so a table of 2000 records is about 418 KB. Three tables share
    // far fewer blocks than that.
    const uint32_t n = 2000;  // 400 KB a table, against 128 KB of blocks
    for (uint32_t r = 1; r <= n; ++r)
        for (int t = 0; t < 3; ++t) put(t, r, 0);
    std::string got;
    for (int round = 1; round <= 3; ++round)
        for (uint32_t i = 0; i < n; i += 3)
            for (int t = 0; t < 3; ++t) {
                // Table and round shift the record chosen, so the three tables touch different
                // records at each step and their blocks push one another out.
                const uint32_t r =
                    (i * 13 + static_cast<uint32_t>(t) * 101 + static_cast<uint32_t>(round)) % n + 1;
                tables[t].read(r, got);
                ASSERT_EQ(got, model[t][r - 1]) << "table " << t << ", record " << r;
                // Each round rewrites the records whose parity matches the round's. Later reads
                // see values written at any round since.
                if (r % 2 == static_cast<uint32_t>(round) % 2) put(t, r, round);
            }
    dbf::setRecordCacheBudget(normal);
}
