// A process killed while it writes leaves a table that opens with every record committed before the kill,
// and an index that either matches the table or is reported as needing a rebuild.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/workarea.h"
#include "durability_fixture.h"
#include "support.h"

using durability::kTags;
using durability::makeTable;
using durability::textFor;

namespace {

enum class Mode { CommitEach, BulkSdf };

// Child: appends until killed, writing the number of committed records to `fd` after each commit.
[[noreturn]] void writer(const std::filesystem::path& table, const std::filesystem::path& sdf, Mode mode,
                         int fd) {
    try {
        dbf::Workspace ws{testsupport::testIndex()};
        auto& a = ws.open(table, "T");
        if (mode == Mode::CommitEach) {
            for (uint32_t n = a.recCount() + 1;; ++n) {
                a.appendBlank();
                a.put("NUM", static_cast<double>(n));
                a.put("TEXTO", textFor(n));
                a.put("NOTAS", std::string(n % 200, 'm'));
                a.commit();
                if (write(fd, &n, sizeof n) != sizeof n) _exit(3);
            }
        } else {
            const uint32_t n = a.recCount();
            if (write(fd, &n, sizeof n) != sizeof n) _exit(3);
            for (;;) a.appendSdf(sdf);
        }
    } catch (...) {
        _exit(2);
    }
    _exit(0);
}

void killDuringWrites(Mode mode, uint32_t waitFor) {
    testsupport::TempDir dir;
    const auto table = dir / "t.dbf";
    makeTable(dir.path(), 10);
    std::string sdf;
    for (int i = 0; i < 20000; ++i) sdf += "       0bulk line                               \r\n";
    testsupport::writeFile(dir / "bulk.txt", sdf);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        writer(table, dir / "bulk.txt", mode, fds[1]);
    }
    close(fds[1]);
    uint32_t committed = 0, n = 0;
    while (committed < waitFor && read(fds[0], &n, sizeof n) == sizeof n) committed = n;
    if (mode == Mode::BulkSdf) usleep(20000);  // let the bulk append get going
    kill(pid, SIGKILL);
    while (read(fds[0], &n, sizeof n) == sizeof n) committed = n;  // commits reported before the kill
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    ASSERT_GE(committed, 10u);

    dbf::Workspace ws{testsupport::testIndex()};
    {
        auto& a = ws.open(table, "T", false);
        ASSERT_GE(a.recCount(), committed);
        for (uint32_t r = 1; r <= committed; ++r) {
            a.goTo(r);
            ASSERT_EQ(a.getNumber("NUM"), r);
            ASSERT_EQ(a.getString("TEXTO").substr(0, textFor(r).size()), textFor(r));
            if (mode == Mode::CommitEach && r > 10) {
                ASSERT_EQ(a.getString("NOTAS"), std::string(r % 200, 'm'));
            }
        }
        ws.closeAll();
    }
    // Trusted, or refused as needing a rebuild and built again: either way it matches the table, as a
    // walk of the tree and the count of its leaves say.
    auto& a = testsupport::openRebuildingRefusedIndex(ws, table, kTags);
    uint32_t walked = 0;
    for (a.goTop(); !a.eof(); a.skip()) ++walked;
    EXPECT_EQ(walked, a.recCount());
    EXPECT_EQ(a.keyCount(), a.recCount());
    a.goBottom();
    EXPECT_EQ(a.keyNo(), a.recCount());
    a.setOrder("NUM");
    EXPECT_TRUE(a.seek(static_cast<double>(committed)));
}

}  // namespace

class Durability : public ::testing::TestWithParam<testsupport::Backend> {
  protected:
    void SetUp() override { testsupport::useBackend(GetParam()); }
    void TearDown() override { testsupport::useBackend(testsupport::Backend::Cdx); }
};

TEST_P(Durability, KilledBetweenCommitsKeepsEveryCommittedRecord) {
    killDuringWrites(Mode::CommitEach, 60);
}

TEST_P(Durability, KilledDuringABulkAppendKeepsWhatWasCommittedBefore) {
    killDuringWrites(Mode::BulkSdf, 10);
}

INSTANTIATE_TEST_SUITE_P(Index, Durability,
                         ::testing::Values(testsupport::Backend::Cdx, testsupport::Backend::Fake),
                         testsupport::backendName);

namespace {

// What a one-row commit writes: a new record with its memo, and a key of another record changed.
void changeOneRow(dbf::WorkArea& a) {
    a.appendBlank();
    a.put("NUM", 102.0);
    a.put("TEXTO", std::string("nuevo"));
    a.put("NOTAS", std::string(300, 'n'));
    a.goTo(5);
    a.put("TEXTO", std::string("cambiado"));
    a.commit();
}

// The files a one-row commit syncs, in order (on a copy of `folder`).
std::vector<std::string> syncsOfOneRowCommit(const std::filesystem::path& folder) {
    testsupport::TempDir copy;
    std::filesystem::copy(folder, copy.path(), std::filesystem::copy_options::recursive);
    std::vector<std::string> syncs;
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(copy / "t.dbf", "T");
    dbf::detail::beforeSync = [&](const std::filesystem::path& file) {
        syncs.push_back(file.filename().string());
    };
    changeOneRow(a);
    dbf::detail::beforeSync = {};
    return syncs;
}

}  // namespace

// A commit of one row syncs the table's memo and records; its index pages are left to the system (the
// table's mark, synced with the records, stands for them until the table is closed; see
// unsynced_index_test.cpp). The process killed before each sync, and once the commit has returned,
// leaves every record committed before, the interrupted commit's rows all there or all as they were,
// and an index that matches the table or is refused as needing a rebuild (refused only while the commit
// had not returned).
TEST(CommitSyncs, AOneRowCommitKilledAtEverySyncKeepsWhatWasCommittedAndHalfOfNothing) {
    testsupport::TempDir dir;
    makeTable(dir.path(), 100);
    const std::vector<std::string> syncs = syncsOfOneRowCommit(dir.path());
    // The memo file before the records that point into it: a power cut between two syncs loses only
    // what no synced file points at yet.
    ASSERT_EQ(syncs, (std::vector<std::string>{"t.fpt", "t.dbf"}));

    for (size_t killAt = 1; killAt <= syncs.size() + 1; ++killAt) {
        SCOPED_TRACE(killAt <= syncs.size() ? "killed before the sync of " + syncs[killAt - 1]
                                            : std::string("killed once the commit returned"));
        testsupport::TempDir run;
        std::filesystem::copy(dir.path(), run.path(), std::filesystem::copy_options::recursive);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                dbf::Workspace ws{testsupport::testIndex()};
                auto& a = ws.open(run / "t.dbf", "T");
                // Committed before: record 101.
                a.appendBlank();
                a.put("NUM", 101.0);
                a.put("TEXTO", textFor(101));
                a.commit();
                size_t seen = 0;
                dbf::detail::beforeSync = [&](const std::filesystem::path&) {
                    if (++seen == killAt) raise(SIGKILL);
                };
                changeOneRow(a);
                raise(SIGKILL);
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        dbf::Workspace ws{testsupport::testIndex()};
        bool changed = false;
        {
            auto& a = ws.open(run / "t.dbf", "T", false);
            ASSERT_GE(a.recCount(), 101u);
            a.goTo(101);
            EXPECT_EQ(a.getNumber("NUM"), 101);
            a.goTo(5);
            changed = a.recCount() == 102;
            EXPECT_EQ(a.getString("TEXTO").substr(0, 8), changed ? "cambiado" : textFor(5).substr(0, 8));
            if (changed) {
                a.goTo(102);
                EXPECT_EQ(a.getNumber("NUM"), 102);
                EXPECT_EQ(a.getString("NOTAS"), std::string(300, 'n'));
            }
            ws.closeAll();
        }
        bool rebuilt = false;
        auto& a = testsupport::openRebuildingRefusedIndex(ws, run / "t.dbf", kTags, &rebuilt);
        if (killAt > syncs.size()) {
            EXPECT_FALSE(rebuilt);
        }
        uint32_t walked = 0;
        for (a.goTop(); !a.eof(); a.skip()) ++walked;
        EXPECT_EQ(walked, a.recCount());
        a.setOrder("NUM");
        EXPECT_EQ(a.seek(102.0), changed);
        EXPECT_TRUE(a.seek(101.0));
        a.setOrder("TEXTO");
        EXPECT_EQ(a.seek(std::string("CAMBIADO")), changed);
        EXPECT_EQ(a.seek(std::string("REGISTRO 5 ")), !changed);
    }
}

// A memo given the text it holds keeps its block, and a commit that wrote nothing to the memo file does
// not sync it: a recipe saved with its texts unchanged waits for the records and the index alone. Each
// case on a table committed to once already since it was opened (the first sync of a file after its
// opening always goes to the system).
TEST(CommitSyncs, TheMemoFileIsSyncedOnlyWhenAMemoIsWritten) {
    struct Case {
        const char* what;
        std::function<void(dbf::WorkArea&)> change;
        std::vector<std::string> syncs;
        bool memoFileGrows;
    };
    const Case cases[] = {
        {"a key changed, no memo given",
         [](dbf::WorkArea& a) { a.put("TEXTO", std::string("cambiado")); },
         {"t.dbf"},
         false},
        {"a key changed, the memo given the text it holds",
         [](dbf::WorkArea& a) {
             a.put("TEXTO", std::string("cambiado"));
             a.put("NOTAS", std::string(50, 'v'));
         },
         {"t.dbf"},
         false},
        {"the memo given another text and then the one it holds",
         [](dbf::WorkArea& a) {
             a.put("NOTAS", std::string(60, 'x'));
             a.put("NOTAS", std::string(50, 'v'));
             a.put("NUM", 555.0);
         },
         {"t.dbf"},
         false},
        {"the memo given another text",
         [](dbf::WorkArea& a) { a.put("NOTAS", std::string(50, 'w')); },
         {"t.fpt", "t.dbf"},
         true},
        {"an empty memo given an empty text, nothing else",
         [](dbf::WorkArea& a) {
             a.goTo(6);
             a.put("NOTAS", std::string());
         },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        makeTable(dir.path(), 10);
        dbf::Workspace ws{testsupport::testIndex()};
        auto& a = ws.open(dir / "t.dbf", "T");
        a.goTo(5);
        a.put("NOTAS", std::string(50, 'v'));
        a.commit();
        const auto memoSize = std::filesystem::file_size(dir / "t.fpt");
        std::vector<std::string> syncs;
        dbf::detail::beforeSync = [&](const std::filesystem::path& file) {
            syncs.push_back(file.filename().string());
        };
        a.goTo(5);
        c.change(a);
        a.commit();
        dbf::detail::beforeSync = {};
        EXPECT_EQ(syncs, c.syncs);
        EXPECT_EQ(std::filesystem::file_size(dir / "t.fpt") > memoSize, c.memoFileGrows);
        ws.closeAll();
        // Read back as committed.
        auto& b = ws.open(dir / "t.dbf", "T");
        b.goTo(5);
        EXPECT_EQ(b.getString("NOTAS"), std::string(50, c.memoFileGrows ? 'w' : 'v'));
    }
}
