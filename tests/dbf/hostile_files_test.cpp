// What the engine does with files that are not what they should be, values that do not fit, and a disk
// that fills up: a clear dbf::Error at once, and nothing already stored lost.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <limits>

#include "dbf/error.h"
#include "dbf/workarea.h"
#include "support.h"

namespace fs = std::filesystem;
using dbf::ErrorCode;
using dbf::FieldType;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

const std::vector<dbf::FieldDef> kFields = {{"CODIGO", FieldType::Character, 10, 0},
                                            {"RACIONES", FieldType::Numeric, 3, 0},
                                            {"PRECIO", FieldType::Numeric, 8, 2}};

// Runs `f` and fails the test when it has not returned within a few seconds (a blocked open).
template <typename F>
void returnsPromptly(F f) {
    auto done = std::async(std::launch::async, f);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the call blocked";
    done.get();
}

void expectRefused(const fs::path& p) {
    for (bool writable : {true, false}) {
        try {
            dbf::DbfFile::open(p, writable, dbf::File::Lock::None);
            ADD_FAILURE() << p << " opened";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
            EXPECT_NE(std::string(e.what()).find(p.filename().string()), std::string::npos) << e.what();
        }
    }
    dbf::Workspace ws;
    EXPECT_THROW(ws.open(p, "T", false), dbf::Error);
}

// A table of `n` records with every third one deleted.
void fillTable(const fs::path& table, uint32_t n) {
    dbf::createTable(table, kFields);
    dbf::Workspace ws;
    auto& a = ws.open(table, "T", false);
    a.createIndex({{"CODIGO", "UPPER(CODIGO)", ""}});
    for (uint32_t i = 1; i <= n; ++i) {
        a.appendBlank();
        a.put("CODIGO", std::string("C").append(std::to_string(i)));
        a.put("RACIONES", static_cast<double>(i % 999));
        if (i % 3 == 0) a.deleteRecord();
    }
    a.commit();
}

// Packs the table of `n` records and expects a write error, the copy gone and the table's bytes as
// they were.
void expectFailedPackLeavesTableAlone(const fs::path& table, uint32_t n) {
    const std::string before = readFile(table);
    {
        dbf::Workspace ws;
        auto& a = ws.open(table, "T");
        try {
            a.pack();
            ADD_FAILURE() << "the pack did not fail";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Io) << e.what();
        }
    }
    EXPECT_FALSE(fs::exists(fs::path(table.string() + ".pack")));
    EXPECT_EQ(readFile(table), before);
    dbf::Workspace ws;
    auto& a = ws.open(table, "T");
    EXPECT_EQ(a.recCount(), n);
    EXPECT_EQ(a.keyCount(), n - n / 3);
}

}  // namespace

TEST(HostileFiles, AFifoInPlaceOfATableIsRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path fifo = dir / "recetas.dbf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    returnsPromptly([&] { expectRefused(fifo); });
}

TEST(HostileFiles, AFolderInPlaceOfATableOrItsIndexIsRefused) {
    TempDir dir;
    fs::create_directory(dir / "recetas.dbf");
    expectRefused(dir / "recetas.dbf");

    dbf::createTable(dir / "autores.dbf", kFields);
    fs::create_directory(dir / "autores.cdx");
    dbf::Workspace ws;
    try {
        ws.open(dir / "autores.dbf", "AU");
        ADD_FAILURE() << "opened with a folder as its index";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
    }
}

TEST(HostileFiles, ANumberTooLargeForItsFieldIsRefusedAndNothingIsStored) {
    TempDir dir;
    fillTable(dir / "t.dbf", 3);
    dbf::Workspace ws;
    auto& a = ws.open(dir / "t.dbf", "T");
    a.goTo(1);
    const struct {
        const char* field;
        double value;
        const char* shown;  // how the message gives the value
    } cases[] = {{"RACIONES", 1000, "1000"},     {"RACIONES", -100, "-100"},
                 {"RACIONES", 100000, "100000"}, {"PRECIO", 123456.78, "123456.78"},
                 {"PRECIO", 1e300, "1e+300"},    {"PRECIO", std::numeric_limits<double>::infinity(), "inf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        try {
            a.put(c.field, c.value);
            ADD_FAILURE() << "stored";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Overflow) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(std::string(" ") + c.shown + " "), std::string::npos)
                << e.what();
        }
    }
    a.put("RACIONES", 999.0);
    a.put("PRECIO", -9999.99);
    a.commit();
    a.goTo(1);
    EXPECT_EQ(a.getNumber("RACIONES"), 999);
    EXPECT_EQ(a.getNumber("PRECIO"), -9999.99);
    EXPECT_EQ(readFile(dir / "t.dbf").find('*', 200), std::string::npos);
}

// A write failure put in the way by a file-size limit (the same error a full disk gives the copy).
TEST(HostileFiles, APackThatCannotWriteItsCopyLeavesTheTableAsItWas) {
    TempDir dir;
    const fs::path table = dir / "t.dbf";
    fillTable(table, 3000);
    const auto size = fs::file_size(table);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{size / 2, size / 2};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        expectFailedPackLeavesTableAlone(table, 3000);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
}

// A record added to a table that cannot grow fails when it is written, as a full disk makes it fail,
// not later at the commit: the caller can still take back what it did, and nothing was committed.
TEST(HostileFiles, AnAddedRecordTheFileCannotHoldFailsAtItsOwnWrite) {
    TempDir dir;
    const fs::path table = dir / "t.dbf";
    fillTable(table, 300);
    const std::string before = readFile(table);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlim_t recordLength = 1 + 10 + 3 + 8;
        dbf::Workspace ws;
        auto& a = ws.open(table, "T");
        signal(SIGXFSZ, SIG_IGN);
        const rlim_t room = before.size() + recordLength;  // one more record
        const rlimit limit{room, room};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        a.appendBlank();
        a.put("CODIGO", std::string("NUEVA1"));
        a.appendBlank();  // the first one goes to the file, and fits
        a.put("CODIGO", std::string("NUEVA2"));
        try {
            a.goTo(1);  // the second one goes to the file
            ADD_FAILURE() << "a record the file cannot hold was taken";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Io) << e.what();
        }
        _exit(::testing::Test::HasFailure() ? 1 : 0);  // stopped before any commit
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's failures above";
    const dbf::DbfFile t = dbf::DbfFile::open(table, false, dbf::File::Lock::None);
    EXPECT_EQ(t.count(), 300u);
    const size_t records = t.headerLength() + size_t{300} * t.recordLength();
    EXPECT_EQ(readFile(table).substr(32, records - 32), before.substr(32, records - 32));
}

TEST(HostileFiles, APackOnAFullDiskLeavesTheTableAsItWas) {
    TempDir dir;
    const fs::path mnt = dir / "small";
    fs::create_directory(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the file-size-limit test covers the failed write";
    struct Unmount {
        fs::path p;
        ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};
    const fs::path table = mnt / "t.dbf";
    fillTable(table, 5000);  // about 110 KB of records
    struct statvfs fsInfo {};
    ASSERT_EQ(statvfs(mnt.c_str(), &fsInfo), 0);
    const uint64_t room = static_cast<uint64_t>(fsInfo.f_bavail) * fsInfo.f_frsize;
    const uint64_t leave = fs::file_size(table) / 3;  // the copy needs two thirds of the table
    ASSERT_GT(room, leave);
    testsupport::writeFile(mnt / "filler", std::string(room - leave, 'x'));
    expectFailedPackLeavesTableAlone(table, 5000);
}

// Another program cuts the table short while the area has it open: what is gone is reported, what
// is still there reads as before, and nothing faults.
TEST(HostileFiles, ATableShortenedByAnotherProgramWhileOpenGivesAClearError) {
    TempDir dir;
    const fs::path table = dir / "t.dbf";
    fillTable(table, 3000);  // about 70 KB of records: many blocks
    dbf::Workspace ws;
    auto& a = ws.open(table, "T", false);
    a.goTo(10);
    EXPECT_EQ(a.getString("CODIGO"), "C10       ");
    fs::resize_file(table, fs::file_size(table) / 2);
    a.goTo(20);  // early records: in the file still
    EXPECT_EQ(a.getString("CODIGO"), "C20       ");
    for (uint32_t r : {2900u, 1600u}) {
        try {
            a.goTo(r);
            ADD_FAILURE() << "record " << r << " read";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Truncated) << e.what();
            EXPECT_NE(std::string(e.what()).find("t.dbf"), std::string::npos) << e.what();
        }
    }
    // A walk in the order of the index reaches the missing records too, and stops the same way.
    ws.closeAll();
    fillTable(table, 3000);
    auto& b = ws.open(table, "T");
    b.goTop();
    fs::resize_file(table, fs::file_size(table) / 3);
    try {
        for (; !b.eof(); b.skip()) b.getString("CODIGO");
        ADD_FAILURE() << "the walk ended without an error";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Truncated) << e.what();
    }
}
