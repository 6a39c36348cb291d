// A process killed while it writes leaves a table that opens with every record committed before the kill,
// and an index that either matches the table or is reported as needing a rebuild.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "dbf/error.h"
#include "dbf/workarea.h"
#include "support.h"

using dbf::FieldType;

namespace {

const std::vector<dbf::FieldDef> kFields = {{"NUM", FieldType::Numeric, 8, 0},
                                            {"TEXTO", FieldType::Character, 40, 0},
                                            {"NOTAS", FieldType::Memo, 10, 0}};
const std::vector<dbf::TagDef> kTags = {{"NUM", "NUM", ""}, {"TEXTO", "UPPER(TEXTO)", ""}};

std::string textFor(uint32_t n) {
    return "registro " + std::to_string(n);
}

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
    dbf::createTable(table, kFields);
    {
        dbf::Workspace ws{testsupport::testIndex()};
        auto& a = ws.open(table, "T", false);
        a.createIndex(kTags);
        for (uint32_t n = 1; n <= 10; ++n) {
            a.appendBlank();
            a.put("NUM", static_cast<double>(n));
            a.put("TEXTO", textFor(n));
        }
        a.commit();
    }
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
