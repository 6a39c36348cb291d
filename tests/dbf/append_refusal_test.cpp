// Rows appended in batches, a commit after each, into a table with an index and a memo file; the system
// refuses one write of a later batch (a file-size limit, a full disk, a disk error on the table or on the
// memo file). The refusal is raised when that row goes to the file (the row is left: the next row is
// added, or the batch committed), never earlier and never swallowed; and the files hold what the last
// commit made of them: the table its committed rows byte for byte, the index those rows and no other (or,
// marked as left half-way, it is rebuilt and then does), as the other readers see them too.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "cdx_support.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/workarea.h"
#include "support.h"

namespace fs = std::filesystem;
using dbf::FieldType;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

const std::vector<dbf::FieldDef> kFields = {{"CODIGO", FieldType::Character, 10, 0},
                                            {"TITULO", FieldType::Character, 40, 0},
                                            {"NUM", FieldType::Numeric, 8, 0},
                                            {"NOTAS", FieldType::Memo, 10, 0},
                                            // Long records: a batch fills more than a disk block.
                                            {"RESUMEN", FieldType::Character, 200, 0}};
const std::vector<dbf::TagDef> kTags = {{"NUM", "STR(NUM,8)", ""}, {"TITULO", "UPPER(TITULO)", ""}};

constexpr uint32_t kFirstRows = 200, kBatch = 40;

std::string titleOf(uint32_t n) {
    // Scattered over the order, so that every batch reaches leaves all over the tag; no title begins
    // another.
    return "Receta " + std::to_string((n * 7919u) % 1000u) + " n" + std::to_string(n) + ".";
}

// Every fifth row has a note: the memo file stays smaller than the table (a file-size limit then
// stops the table first), yet every batch writes to it.
std::string noteOf(uint32_t n) {
    return n % 5 == 0 ? "nota " + std::to_string(n) : std::string();
}

void putRow(dbf::WorkArea& a, uint32_t n) {
    a.put("CODIGO", std::string("C").append(std::to_string(n)));
    a.put("TITULO", titleOf(n));
    a.put("NUM", static_cast<double>(n));
    a.put("NOTAS", noteOf(n));
}

void makeTable(const fs::path& table) {
    dbf::createTable(table, kFields);
    dbf::Workspace ws;
    auto& a = ws.open(table, "T", false);
    a.createIndex(kTags);
    for (uint32_t n = 1; n <= kFirstRows; ++n) {
        a.appendBlank();
        putRow(a, n);
    }
    a.commit();
}

enum class Cause { SizeLimit, FullDisk, TableError, MemoError };

struct Case {
    const char* name;
    Cause cause;
    uint32_t refusedRow;  // 0-based row of the second batch whose write is refused
};

const Case kCases[] = {
    {"SizeLimitFirstRow", Cause::SizeLimit, 0},
    {"SizeLimitMidBatch", Cause::SizeLimit, 5},
    {"SizeLimitLastRowAtCommit", Cause::SizeLimit, kBatch - 1},
    {"DiskErrorFirstRow", Cause::TableError, 0},
    {"DiskErrorMidBatch", Cause::TableError, 7},
    {"DiskErrorLastRowAtCommit", Cause::TableError, kBatch - 1},
    {"MemoDiskErrorMidBatch", Cause::MemoError, 9},  // the batch's second note (rows 4, 9, 14, ...)
    {"FullDisk", Cause::FullDisk, 0},                // which row meets the full disk depends on blocks
};

// Child: one batch committed, then the refusal put in place and the next batch appended. Writes the row
// at which the refusal surfaced to `fd` (kBatch when the commit raised it), then stops dead, as a program
// killed there would: nothing after the refusal may mend the files.
[[noreturn]] void appendUntilRefused(const fs::path& table, const Case& c, int fd) {
    dbf::Workspace ws;
    auto& a = ws.open(table, "T");
    for (uint32_t n = kFirstRows + 1; n <= kFirstRows + kBatch; ++n) {
        a.appendBlank();
        putRow(a, n);
    }
    a.commit();
    const uint32_t firstOfBatch = kFirstRows + kBatch + 1;
    const uint64_t refusedOffset = [&] {
        const dbf::DbfFile t = dbf::DbfFile::open(table, false, dbf::File::Lock::None);
        return t.headerLength() + uint64_t{t.recordLength()} * (firstOfBatch - 1 + c.refusedRow);
    }();
    int memoWrites = 0;
    switch (c.cause) {
        case Cause::SizeLimit: {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{refusedOffset + 1, refusedOffset + 1};  // the end-of-file byte fits
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            break;
        }
        case Cause::TableError:
            dbf::detail::writeRefusal = [&](const fs::path& file, uint64_t offset, size_t) {
                return file.extension() == ".dbf" && offset == refusedOffset ? EIO : 0;
            };
            break;
        case Cause::MemoError:
            dbf::detail::writeRefusal = [&](const fs::path& file, uint64_t offset, size_t) {
                return file.extension() == ".fpt" && offset >= 512 && ++memoWrites == 2 ? EIO : 0;
            };
            break;
        case Cause::FullDisk: {
            // Whatever room is left goes to another file: the batch meets a full disk.
            const int filler = ::open((table.parent_path() / "filler").c_str(), O_CREAT | O_WRONLY, 0644);
            if (filler < 0) _exit(3);
            const std::string block(4096, 'x');
            while (::write(filler, block.data(), block.size()) > 0) {
            }
            ::close(filler);
            break;
        }
    }
    uint32_t raisedAt = kBatch + 1;
    uint32_t row = 0;
    try {
        for (; row < kBatch; ++row) {
            a.appendBlank();
            putRow(a, firstOfBatch + row);
        }
        a.commit();
    } catch (const dbf::Error& e) {
        if (e.code() != dbf::ErrorCode::Io) _exit(4);
        raisedAt = row;
    }
    if (write(fd, &raisedAt, sizeof raisedAt) != sizeof raisedAt) _exit(3);
    _exit(0);
}

class AppendRefusal : public ::testing::TestWithParam<Case> {};

TEST_P(AppendRefusal, FailsAtTheRowItRefusesAndLeavesTheLastCommit) {
    const Case& c = GetParam();
    TempDir dir;
    fs::path folder = dir.path();
    struct Unmount {
        fs::path p;
        ~Unmount() {
            if (!p.empty()) umount2(p.c_str(), MNT_DETACH);
        }
    } unmount;
    if (c.cause == Cause::FullDisk) {
        folder = dir / "small";
        fs::create_directory(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
        unmount.p = folder;
    }
    const fs::path table = folder / "t.dbf";
    makeTable(table);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        appendUntilRefused(table, c, fds[1]);
    }
    close(fds[1]);
    uint32_t raisedAt = ~0u;
    const bool told = read(fds[0], &raisedAt, sizeof raisedAt) == sizeof raisedAt;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    ASSERT_TRUE(told);
    // Row r's record goes to the file when the next row is added (raised at r + 1) or, for the batch's
    // last row, by the commit (kBatch).
    if (c.cause == Cause::FullDisk) {
        EXPECT_LE(raisedAt, kBatch) << "a full disk was never met";
    } else {
        EXPECT_EQ(raisedAt, c.refusedRow + 1) << "refused elsewhere than at the row's own write";
    }

    std::error_code gone;
    fs::remove(folder / "filler", gone);  // room again, for what a start would do

    // What the last commit made: the first batch's rows, as written; nothing of the refused batch.
    const uint32_t committed = kFirstRows + kBatch;
    {
        const dbf::DbfFile t = dbf::DbfFile::open(table, false, dbf::File::Lock::None);
        EXPECT_EQ(t.count(), committed);
    }
    dbf::Workspace ws;
    {
        auto& a = ws.open(table, "T", false);
        for (uint32_t n = 1; n <= committed; ++n) {
            a.goTo(n);
            ASSERT_EQ(a.getNumber("NUM"), n);
            ASSERT_EQ(a.getString("TITULO").substr(0, titleOf(n).size()), titleOf(n));
            ASSERT_EQ(a.getString("NOTAS"), noteOf(n));
        }
        ws.closeAll();
    }
    const auto indexHoldsTheCommittedRows = [&](dbf::WorkArea& a) {
        EXPECT_EQ(a.keyCount(), committed);
        uint32_t walked = 0;
        for (a.goTop(); !a.eof(); a.skip()) ++walked;
        EXPECT_EQ(walked, committed);
        for (uint32_t n = 1; n <= committed + kBatch; ++n) {
            char key[16];
            std::snprintf(key, sizeof key, "%8u", n);
            a.setOrder("NUM");
            EXPECT_EQ(a.seek(std::string(key)), n <= committed) << "row " << n;
            a.setOrder("TITULO");
            EXPECT_EQ(a.seek(dbf::upper1252(titleOf(n))), n <= committed) << "row " << n;
        }
    };
    // Marked as changed half-way when the refusal came, it is rebuilt; either way it holds the same.
    auto& a = testsupport::openRebuildingRefusedIndex(ws, table, kTags);
    indexHoldsTheCommittedRows(a);
    std::vector<dbf::TagSpec> specs;
    for (unsigned o = 1; o <= a.orderCount(); ++o) specs.push_back(a.orderSpec(o));
    ws.closeAll();

    // And the other readers see the same: the strict index checker, and dbfread the rows.
    if (!cdxtest::havePython()) GTEST_SKIP() << "the independent readers are not installed";
    int errors = -1;
    const std::string report = cdxtest::cdxcheck(folder / "t.cdx", committed, specs, &errors);
    EXPECT_EQ(errors, 0) << report;
    const auto r = testsupport::run({"/usr/bin/python3", "-c",
                                     "import sys, dbfread\n"
                                     "t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
                                     "print(len(t.records), t.records[-1]['NUM'], t.records[-1]['TITULO'])\n",
                                     table.string()});
    ASSERT_EQ(r.status, 0) << r.out;
    // It reads up to the end-of-file byte, not the header's count: the rows the batch wrote before
    // the refused one are there too (whole, as the next start keeps them), and nothing of the refused
    // one.
    const uint32_t last = committed + raisedAt - 1;
    EXPECT_EQ(r.out, std::to_string(last) + " " + std::to_string(last) + " " + titleOf(last) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Causes, AppendRefusal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
