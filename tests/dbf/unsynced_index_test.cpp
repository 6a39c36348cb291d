// A commit syncs its table's records and leaves the index pages to the system: the table's mark stays on
// disk until the table is closed, and the index names the boot of the machine that wrote it. A program
// stopped at any write of a commit, or after it, leaves an index that is taken as it is only when it is
// whole; after a restart of the machine (a power cut may have kept any unsynced page, or none) the index
// is always rebuilt; and nothing a returned commit wrote is lost either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/workarea.h"
#include "durability_fixture.h"
#include "support.h"

using durability::bootOf;
using durability::kTags;
using durability::makeTable;
using durability::textFor;
namespace fs = std::filesystem;

namespace {

// Two commits as a save makes them: rows appended with a memo, then keys of other rows changed (enough
// of them to split index pages).
void twoCommits(dbf::WorkArea& a) {
    for (uint32_t n = 201; n <= 260; ++n) {
        a.appendBlank();
        a.put("NUM", static_cast<double>(n));
        a.put("TEXTO", textFor(n));
        a.put("NOTAS", std::string(n % 50, 'n'));
    }
    a.commit();
    for (uint32_t r = 1; r <= 40; ++r) {
        a.goTo(r);
        a.put("TEXTO", "cambiado " + std::to_string(r));
    }
    a.commit();
}

uint8_t updatingByte(const fs::path& table) {
    return static_cast<uint8_t>(testsupport::readFile(table).at(14));
}

// The rows as the commits left them, read without the index: how many of the appended rows are there,
// and how many keys were changed (rows changed in place are written one by one). Every row present is
// whole.
struct Seen {
    uint32_t appended = 0;
    uint32_t changed = 0;
};
Seen readRows(const fs::path& table) {
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(table, "T", false);
    Seen s;
    EXPECT_TRUE(a.recCount() == 200 || a.recCount() == 260) << a.recCount();
    s.appended = a.recCount() - 200;
    for (uint32_t r = 1; r <= a.recCount(); ++r) {
        a.goTo(r);
        EXPECT_EQ(a.getNumber("NUM"), r);
        if (r > 200) {
            EXPECT_EQ(a.getString("NOTAS"), std::string(r % 50, 'n'));
        }
    }
    for (uint32_t r = 1; r <= 40; ++r) {
        a.goTo(r);
        if (a.getString("TEXTO").starts_with("cambiado")) ++s.changed;
    }
    return s;
}

// The index, trusted or rebuilt, finds every row by both tags and holds one entry per row.
void expectIndexMatches(dbf::WorkArea& a) {
    EXPECT_EQ(a.keyCount(), a.recCount());
    a.setOrder("NUM");
    for (uint32_t r = 1; r <= a.recCount(); ++r) ASSERT_TRUE(a.seek(static_cast<double>(r))) << r;
    a.setOrder("TEXTO");
    for (uint32_t r = 1; r <= a.recCount(); ++r) {
        a.goTo(r);
        std::string key = a.getString("TEXTO");
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_TRUE(a.seek(key)) << key;
    }
    uint32_t walked = 0;
    for (a.goTop(); !a.eof(); a.skip()) ++walked;
    EXPECT_EQ(walked, a.recCount());
}

// Runs twoCommits in a child on a copy of `dir`, killed before its `killAt`-th write or sync (counted
// together; 0: once both commits have returned). Files as they were at their last sync are kept in
// `synced` (what a power cut would leave at worst). Returns the copy.
using durability::KilledRun;
void runKilled(const fs::path& dir, size_t killAt, KilledRun& run) {
    run.copyOf(dir, {"t.dbf", "t.fpt", "t.cdx"});
    run.returned = durability::runInKilledChild([&](const std::function<void()>& returned) {
        dbf::Workspace ws{testsupport::testIndex()};
        auto& a = ws.open(run.dir / "t.dbf", "T");
        durability::killAtStep(killAt, run.synced);
        twoCommits(a);
        returned();
    });
}

class UnsyncedIndex : public durability::BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        makeTable(dir.path(), 200);
    }
};

}  // namespace

// A commit syncs the records and not the index, and keeps the table's mark on disk; closing the table
// syncs the index, then takes the mark away with the table's own sync. Opened again after a restart of
// the machine, the closed table's index is trusted as it is.
TEST_F(UnsyncedIndex, ACommitLeavesTheIndexToTheSystemAndTheCloseSyncsIt) {
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(dir / "t.dbf", "T");
    std::vector<std::string> syncs;
    dbf::detail::beforeSync = [&](const fs::path& file) { syncs.push_back(file.filename().string()); };
    a.appendBlank();
    a.put("NUM", 201.0);
    a.put("TEXTO", std::string("nuevo"));
    a.commit();
    // (The memo file is synced once after its opening, written to or not.)
    EXPECT_EQ(syncs, (std::vector<std::string>{"t.fpt", "t.dbf"}));
    EXPECT_EQ(updatingByte(dir / "t.dbf"), 1);
    syncs.clear();
    ws.closeAll();
    EXPECT_EQ(syncs, (std::vector<std::string>{"t.cdx", "t.dbf"}));
    EXPECT_EQ(updatingByte(dir / "t.dbf"), 0);

    boot = bootOf(2);
    auto& b = ws.open(dir / "t.dbf", "T");
    b.setOrder("TEXTO");
    EXPECT_TRUE(b.seek(std::string("NUEVO")));
    expectIndexMatches(b);
}

// Syncing the indexes of a workspace (as the program does every half minute) syncs a table's index and
// takes its mark away once its change is committed; a table with a record written and not committed
// keeps both until its commit and the next sync.
TEST_F(UnsyncedIndex, SyncingTheIndexesLeavesAChangeUnderWayAlone) {
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(dir / "t.dbf", "T");
    a.goTo(3);
    a.put("TEXTO", std::string("primero"));
    a.commit();
    a.goTo(4);
    a.put("TEXTO", std::string("a medias"));
    std::vector<std::string> syncs;
    dbf::detail::beforeSync = [&](const fs::path& file) { syncs.push_back(file.filename().string()); };
    ws.syncIndexes();
    EXPECT_TRUE(syncs.empty());
    EXPECT_EQ(updatingByte(dir / "t.dbf"), 1);

    a.commit();
    syncs.clear();
    ws.syncIndexes();
    EXPECT_EQ(syncs, (std::vector<std::string>{"t.cdx", "t.dbf"}));
    EXPECT_EQ(updatingByte(dir / "t.dbf"), 0);
    syncs.clear();
    ws.syncIndexes();  // nothing left to sync
    EXPECT_TRUE(syncs.empty());

    // The table stays open and in use; after a restart its index is trusted as synced.
    a.goTo(5);
    a.put("TEXTO", std::string("luego"));
    a.commit();
    ws.syncIndexes();
    dbf::detail::beforeSync = {};
    testsupport::TempDir copy;
    for (const char* f : {"t.dbf", "t.fpt", "t.cdx"}) fs::copy_file(dir / f, copy / f);
    boot = bootOf(2);
    dbf::Workspace other{testsupport::testIndex()};
    auto& b = other.open(copy / "t.dbf", "T");
    b.setOrder("TEXTO");
    EXPECT_TRUE(b.seek(std::string("LUEGO")));
    EXPECT_TRUE(b.seek(std::string("A MEDIAS")));
    expectIndexMatches(b);
}

// Killed before every write and every sync of two commits, and after they returned: in the same boot the
// index is taken as it is only when it is whole (after the commits returned it always is), and after a
// restart it is always rebuilt, whether the system had written every unsynced page or none of them.
// Either way the rows are those of the commits that returned, or of the one under way all or nothing.
TEST_F(UnsyncedIndex, KilledAtEveryWriteOrRestartedTheIndexIsWholeOrRebuilt) {
    // How many writes and syncs the two commits make.
    size_t steps = 0;
    {
        testsupport::TempDir copy;
        fs::copy(dir.path(), copy.path(), fs::copy_options::recursive);
        dbf::Workspace ws{testsupport::testIndex()};
        auto& a = ws.open(copy / "t.dbf", "T");
        dbf::detail::writeRefusal = [&](const fs::path&, uint64_t, size_t) {
            ++steps;
            return 0;
        };
        dbf::detail::beforeSync = [&](const fs::path&) { ++steps; };
        twoCommits(a);
        dbf::detail::writeRefusal = {};
        dbf::detail::beforeSync = {};
    }
    ASSERT_GT(steps, 20u);

    size_t trusted = 0;
    for (size_t killAt = 0; killAt <= steps; ++killAt) {
        SCOPED_TRACE(killAt ? "killed at step " + std::to_string(killAt) : std::string("killed after"));
        for (const std::string restart : {"same boot", "restart, every write kept", "restart, unsynced lost",
                                          "restart, only the index header kept"}) {
            SCOPED_TRACE(restart);
            KilledRun run;
            boot = bootOf(1);  // the boot of the writes
            runKilled(dir.path(), killAt ? killAt : steps + 1, run);
            EXPECT_EQ(run.returned, killAt == 0);
            if (restart[0] == 'r') boot = bootOf(2);
            if (restart.ends_with("lost")) {
                for (const char* f : {"t.dbf", "t.fpt", "t.cdx"})
                    fs::copy_file(run.synced / f, run.dir / f, fs::copy_options::overwrite_existing);
            } else if (restart.ends_with("header kept")) {
                // The worst a power cut can do to the index: its header written, with the table's new
                // stamp, and none of its other pages.
                std::string index = testsupport::readFile(run.synced / "t.cdx");
                const std::string now = testsupport::readFile(run.dir / "t.cdx");
                index.replace(0, 512, now.substr(0, 512));
                testsupport::writeFile(run.dir / "t.cdx", index);
            }

            const Seen seen = readRows(run.dir / "t.dbf");
            if (run.returned) {
                EXPECT_EQ(seen.appended, 60u);
                EXPECT_EQ(seen.changed, 40u);
            }
            if (!seen.appended) {
                EXPECT_EQ(seen.changed, 0u);
            }
            const bool marked = updatingByte(run.dir / "t.dbf") == 1;

            dbf::Workspace ws{testsupport::testIndex()};
            bool rebuilt = false;
            auto& a = testsupport::openRebuildingRefusedIndex(ws, run.dir / "t.dbf", kTags, &rebuilt);
            if (restart[0] == 'r' && marked) {
                EXPECT_TRUE(rebuilt) << "an index left unsynced before a restart was trusted";
            }
            if (restart[0] == 's' && run.returned) {
                EXPECT_FALSE(rebuilt);
            }
            if (!rebuilt) ++trusted;
            expectIndexMatches(a);
            ws.closeAll();
            EXPECT_EQ(updatingByte(run.dir / "t.dbf"), 0);
        }
    }
    // Not every stop costs a rebuild: between the commits, and after them, the index is whole.
    EXPECT_GT(trusted, 2u);
}
