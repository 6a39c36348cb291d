// A write batch commits what several tables write with one sync, of the folder's write log; the files
// themselves are written after it and left to the system. Killed at any write or sync, or with the
// machine stopped after it (every file as it was at its last sync), the next start's replay of the log
// leaves the tables as they were before the batch or as it left them, never in between, and their
// indexes whole or rebuilt. Nothing outside a batch writes over what the log holds.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "dbf/bytes.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/workarea.h"
#include "dbf/writelog.h"
#include "cdx_support.h"
#include "durability_fixture.h"
#include "support.h"

using durability::bootOf;
using durability::kTags;
using durability::makeTable;
using durability::textFor;
namespace fs = std::filesystem;

namespace {

const std::string kLog(dbf::kWriteLogName);
const std::vector<std::string> kTables = {"t.dbf", "t.fpt", "t.cdx", "u.dbf", "u.fpt", "u.cdx"};

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// A save's shape: new lines appended to T with their memos, the recipe's row of U rewritten with a memo
// and a new key, then T's old lines flagged, in three commits.
void save(dbf::Workspace& ws) {
    dbf::WorkArea& t = *ws.find("T");
    dbf::WorkArea& u = *ws.find("U");
    for (uint32_t n = 201; n <= 210; ++n) {
        t.appendBlank();
        t.put("NUM", static_cast<double>(n));
        t.put("TEXTO", textFor(n));
        t.put("NOTAS", std::string(n % 50 + 1, 'n'));
    }
    t.commit();
    u.goTo(1);
    u.put("TEXTO", std::string("guardada"));
    u.put("NOTAS", std::string(700, 'p'));
    u.commit();
    for (uint32_t r = 1; r <= 10; ++r) {
        t.goTo(r);
        t.deleteRecord();
    }
    t.commit();
}

void openBoth(dbf::Workspace& ws, const fs::path& dir) {
    ws.open(dir / "t.dbf", "T");
    ws.open(dir / "u.dbf", "U");
}

// How far the save got, read without the indexes. Every row there is whole.
enum class State { Before, After, Between };
State stateOf(const fs::path& dir) {
    dbf::Workspace ws{testsupport::testIndex()};
    dbf::WorkArea& t = ws.open(dir / "t.dbf", "T", false);
    dbf::WorkArea& u = ws.open(dir / "u.dbf", "U", false);
    const bool appended = t.recCount() == 210;
    if (!appended) {
        EXPECT_EQ(t.recCount(), 200u);
    }
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        EXPECT_EQ(t.getNumber("NUM"), r);
        if (r > 200) {
            EXPECT_EQ(t.getString("NOTAS"), std::string(r % 50 + 1, 'n'));
        }
    }
    uint32_t flagged = 0;
    for (uint32_t r = 1; r <= 10; ++r) {
        t.goTo(r);
        flagged += t.deleted() ? 1 : 0;
    }
    u.goTo(1);
    const bool rewritten = startsWith(u.getString("TEXTO"), "guardada");
    EXPECT_EQ(u.getString("NOTAS"), rewritten ? std::string(700, 'p') : std::string());
    if (appended && flagged == 10 && rewritten) return State::After;
    if (!appended && flagged == 0 && !rewritten) return State::Before;
    return State::Between;
}

// The index, kept or rebuilt, finds every live row by both tags, and walks them all.
void expectIndexMatches(dbf::WorkArea& a) {
    uint32_t live = 0;
    for (uint32_t r = 1; r <= a.recCount(); ++r) {
        a.goTo(r);
        if (a.deleted()) continue;
        ++live;
        std::string key = a.getString("TEXTO");
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        a.setOrder("NUM");
        ASSERT_TRUE(a.seek(static_cast<double>(r))) << r;
        a.setOrder("TEXTO");
        ASSERT_TRUE(a.seek(key)) << key;
        a.setOrder(0u);
    }
    a.setOrder("NUM");
    uint32_t walked = 0;
    for (a.goTop(); !a.eof(); a.skip()) ++walked;
    EXPECT_EQ(walked, live);
}

// Both tables opened as a start opens them (a refused index rebuilt): whether one was rebuilt.
bool expectIndexesMatch(const fs::path& dir) {
    bool any = false;
    for (const char* name : {"t.dbf", "u.dbf"}) {
        SCOPED_TRACE(name);
        dbf::Workspace ws{testsupport::testIndex()};
        bool rebuilt = false;
        expectIndexMatches(testsupport::openRebuildingRefusedIndex(ws, dir / name, kTags, &rebuilt));
        any = any || rebuilt;
    }
    return any;
}

class WriteBatchTest : public durability::BootTest {
  protected:
    void SetUp() override {
        BootTest::SetUp();
        makeTable(dir.path(), 200, "t");
        makeTable(dir.path(), 200, "u");
    }
};

// Runs the save in a batch in a child, on a copy of `dir`, killed before its `killAt`-th write or sync
// (counted together; past their number: once the batch has ended). Each file as it was at its last
// sync is kept in `synced` (what a stop of the machine leaves at worst).
using durability::KilledRun;
void runKilled(const fs::path& from, size_t killAt, KilledRun& run) {
    run.copyOf(from, kTables);
    run.returned = durability::runInKilledChild([&](const std::function<void()>& returned) {
        dbf::Workspace ws{testsupport::testIndex()};
        openBoth(ws, run.dir.path());
        durability::killAtStep(killAt, run.synced);
        dbf::WriteBatch batch(ws);
        save(ws);
        batch.end();
        returned();
    });
}

// Every file rolled back to its last sync (the tables' writes kept, when told: the log alone is); the
// log gone if it never was synced.
void loseUnsynced(const KilledRun& run, bool tablesKept) {
    std::vector<std::string> files{kLog};
    if (!tablesKept) files.insert(files.end(), kTables.begin(), kTables.end());
    for (const std::string& f : files) {
        if (fs::exists(run.synced / f))
            fs::copy_file(run.synced / f, run.dir / f, fs::copy_options::overwrite_existing);
        else
            fs::remove(run.dir / f);
    }
}

}  // namespace

// The save's three commits in a batch make no sync until the batch ends, which makes one, of the log;
// meanwhile every read sees what the batch holds. The files then hold everything, and closing the
// tables syncs them and empties the log.
TEST_F(WriteBatchTest, ABatchMakesOneSyncAndItsReadsSeeWhatItHolds) {
    std::vector<std::string> syncs;  // (outlives the workspace, whose closing syncs)
    dbf::Workspace ws{testsupport::testIndex()};
    openBoth(ws, dir.path());
    dbf::detail::beforeSync = [&](const fs::path& file) { syncs.push_back(file.filename().string()); };
    const std::string tableBefore = testsupport::readFile(dir / "t.dbf");
    {
        dbf::WriteBatch batch(ws);
        save(ws);
        EXPECT_EQ(testsupport::readFile(dir / "t.dbf"), tableBefore) << "a held write reached the file";
        dbf::WorkArea& t = *ws.find("T");
        EXPECT_EQ(t.recCount(), 210u);
        t.setOrder("TEXTO");
        ASSERT_TRUE(t.seek(std::string("REGISTRO 207")));
        EXPECT_EQ(t.getString("NOTAS"), std::string(207 % 50 + 1, 'n'));
        t.goTo(3);
        EXPECT_TRUE(t.deleted());
        dbf::WorkArea& u = *ws.find("U");
        u.setOrder("TEXTO");
        ASSERT_TRUE(u.seek(std::string("GUARDADA")));
        EXPECT_EQ(u.getString("NOTAS"), std::string(700, 'p'));
        // (Opening the log begins it with a synced header, once per session.)
        std::erase(syncs, kLog);
        EXPECT_TRUE(syncs.empty()) << syncs.front();
        batch.end();
    }
    EXPECT_EQ(syncs, std::vector<std::string>{kLog});
    const std::string table = testsupport::readFile(dir / "t.dbf");
    EXPECT_EQ(dbf::le32(reinterpret_cast<const uint8_t*>(table.data()) + 4), 210u);
    EXPECT_EQ(table[14], 1) << "the table's mark stands for its index until that is synced";

    // A second save: again one sync.
    syncs.clear();
    {
        dbf::WriteBatch batch(ws);
        dbf::WorkArea& u = *ws.find("U");
        u.goTo(2);
        u.put("TEXTO", std::string("otra"));
        u.commit();
        batch.end();
    }
    EXPECT_EQ(syncs, std::vector<std::string>{kLog});

    syncs.clear();
    ws.closeAll();
    // The tables' files, then the log emptied; then each index, and its table's mark taken away.
    ASSERT_GE(syncs.size(), 4u);
    const auto logAt = std::find(syncs.begin(), syncs.end(), kLog) - syncs.begin();
    for (const char* f : {"t.dbf", "t.fpt", "u.dbf", "u.fpt"})
        EXPECT_LT(std::find(syncs.begin(), syncs.end(), f) - syncs.begin(), logAt) << f;
    EXPECT_TRUE(dbf::replayWriteLog(dir.path()).files.empty());
    boot = bootOf(2);
    EXPECT_TRUE(dbf::replayWriteLog(dir.path()).files.empty()) << "a closed folder's log had entries left";
    EXPECT_EQ(stateOf(dir.path()), State::After);
    EXPECT_FALSE(expectIndexesMatch(dir.path()));

    // The independent readers take the files the batch wrote in place: the strict index checker, and
    // dbfread the rows up to the end-of-file byte, the deleted ones apart, and a memo.
    if (!cdxtest::havePython()) GTEST_SKIP() << "the independent readers are not installed";
    std::vector<dbf::TagSpec> specs;
    {
        dbf::Workspace probe{testsupport::testIndex()};
        dbf::WorkArea& t = probe.open(dir / "t.dbf", "T");
        for (unsigned o = 1; o <= t.orderCount(); ++o) specs.push_back(t.orderSpec(o));
    }
    for (const auto& [cdx, records] : {std::pair{"t.cdx", 210u}, std::pair{"u.cdx", 200u}}) {
        int errors = -1;
        const std::string report = cdxtest::cdxcheck(dir / cdx, records, specs, &errors);
        EXPECT_EQ(errors, 0) << cdx << ": " << report;
    }
    const auto r = testsupport::run({"/usr/bin/python3", "-c",
                                     "import sys, dbfread\n"
                                     "t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
                                     "print(len(t.records), len(t.deleted), t.records[-1]['NUM'], "
                                     "len(t.records[-1]['NOTAS']))\n",
                                     (dir / "t.dbf").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "200 10 210 " + std::to_string(210 % 50 + 1) + "\n");
}

// A write outside a batch to a table the log holds entries for has the log settled first (the files
// synced, the log emptied), so that a later replay cannot write an older row over the newer one.
TEST_F(WriteBatchTest, AWriteOutsideABatchSettlesTheLogFirst) {
    std::vector<std::string> syncs;  // (outlives the workspace, whose closing syncs)
    dbf::Workspace ws{testsupport::testIndex()};
    openBoth(ws, dir.path());
    {
        dbf::WriteBatch batch(ws);
        save(ws);
    }  // (ended by its end of scope)
    dbf::detail::beforeSync = [&](const fs::path& file) { syncs.push_back(file.filename().string()); };
    dbf::WorkArea& u = *ws.find("U");
    u.goTo(1);
    u.put("TEXTO", std::string("después"));
    EXPECT_TRUE(syncs.empty());
    u.commit();
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(std::find(syncs.begin(), syncs.end(), kLog) - syncs.begin(), 4) << "files first, then the log";

    // What a stop of the machine now leaves: the log has nothing to write over the row.
    testsupport::TempDir copy;
    for (const std::string& f : kTables) fs::copy_file(dir / f, copy / f);
    fs::copy_file(dir / kLog, copy / kLog);
    boot = bootOf(2);
    EXPECT_TRUE(dbf::replayWriteLog(copy.path()).files.empty());
    dbf::Workspace other{testsupport::testIndex()};
    dbf::WorkArea& v = other.open(copy / "u.dbf", "U", false);
    v.goTo(1);
    EXPECT_TRUE(startsWith(v.getString("TEXTO"), "después"));
}

// Killed before every write and sync of the batch, and after it ended; started again on the same boot,
// after a restart with every write kept, and after a stop of the machine that lost every unsynced
// write, or only the log's (the system may write the tables' pages first). The start's replay leaves the save all there or not there at all; once the batch has ended it
// is there; the indexes are whole or rebuilt.
TEST_F(WriteBatchTest, KilledAtEveryStepTheSaveIsAllThereOrNotAtAll) {
    size_t steps = 0;
    {
        testsupport::TempDir copy;
        fs::copy(dir.path(), copy.path(), fs::copy_options::recursive);
        dbf::Workspace ws{testsupport::testIndex()};
        openBoth(ws, copy.path());
        dbf::detail::writeRefusal = [&](const fs::path&, uint64_t, size_t) {
            ++steps;
            return 0;
        };
        dbf::detail::beforeSync = [&](const fs::path&) { ++steps; };
        dbf::WriteBatch batch(ws);
        save(ws);
        batch.end();
        dbf::detail::writeRefusal = {};
        dbf::detail::beforeSync = {};
    }
    ASSERT_GT(steps, 20u);

    size_t after = 0, replayed = 0;
    for (size_t killAt = 1; killAt <= steps + 1; ++killAt) {
        SCOPED_TRACE(killAt <= steps ? "killed at step " + std::to_string(killAt) : std::string("killed after"));
        for (const std::string restart : {"same boot", "restart, every write kept", "restart, unsynced lost",
                                          "restart, the log's unsynced lost"}) {
            SCOPED_TRACE(restart);
            KilledRun run;
            boot = bootOf(1);
            runKilled(dir.path(), killAt, run);
            EXPECT_EQ(run.returned, killAt > steps);
            if (restart[0] == 'r') boot = bootOf(2);
            if (restart.ends_with("lost")) loseUnsynced(run, restart.find("log") != std::string::npos);

            const dbf::Replayed r = dbf::replayWriteLog(run.dir.path());
            EXPECT_FALSE(r.problem) << *r.problem;
            if (!r.files.empty()) ++replayed;
            const State s = stateOf(run.dir.path());
            EXPECT_NE(s, State::Between);
            if (run.returned) {
                EXPECT_EQ(s, State::After);
            }
            if (s == State::After) ++after;
            expectIndexesMatch(run.dir.path());
            // A second start has nothing more to do.
            EXPECT_TRUE(dbf::replayWriteLog(run.dir.path()).files.empty());
        }
    }
    // Stops after the log's sync find the save there, some only by the replay.
    EXPECT_GT(after, 3u);
    EXPECT_GT(replayed, 0u);
}

// A log is outside input: an entry whose checksum fails ends it (nothing of it is written), and one that
// names a file outside the folder has nothing written at all and is left as it is, with the reason. A
// link in the log's place is not followed, and a file of that name that is no log is not written over.
TEST_F(WriteBatchTest, AForeignOrTornLogIsNotActedOn) {
    auto header = [](uint64_t run) {
        std::string h(512, '\0');
        std::memcpy(h.data(), "DBFWLOG1", 8);
        for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<char>(run >> (8 * i));
        const auto b = bootOf(9);
        std::memcpy(h.data() + 16, b.data(), 16);
        const uint32_t sum = static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(h.data()), 32));
        dbf::putLe32(reinterpret_cast<uint8_t*>(h.data() + 32), sum);
        return h;
    };
    auto entry = [](uint64_t run, const std::string& name, uint64_t offset, const std::string& bytes,
                    uint8_t seq = 1) {
        std::string e(32, '\0');
        e += static_cast<char>(name.size());
        e += '\0';
        e += name;
        std::string piece(12, '\0');
        for (int i = 0; i < 8; ++i) piece[i] = static_cast<char>(offset >> (8 * i));
        dbf::putLe32(reinterpret_cast<uint8_t*>(piece.data() + 8), static_cast<uint32_t>(bytes.size()));
        e += piece + bytes + std::string(8, '\0');
        std::memcpy(e.data(), "DBFWENT1", 8);
        for (int i = 0; i < 8; ++i) e[8 + i] = static_cast<char>(run >> (8 * i));
        e[16] = static_cast<char>(seq);
        dbf::putLe32(reinterpret_cast<uint8_t*>(e.data() + 24), static_cast<uint32_t>(e.size()));
        dbf::putLe32(reinterpret_cast<uint8_t*>(e.data() + 28), 1);
        const uint32_t sum =
            static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(e.data()), static_cast<uInt>(e.size() - 8)));
        dbf::putLe32(reinterpret_cast<uint8_t*>(e.data() + e.size() - 8), sum);
        return e;
    };
    const std::string before = testsupport::readFile(dir / "u.dbf");
    const fs::path outside = dir.path().parent_path() / ("fuera-" + dir.path().filename().string());
    testsupport::writeFile(outside, "intacto");

    // Whole and ours: written.
    testsupport::writeFile(dir / kLog, header(7) + entry(7, "u.dbf", 600, "XYZ"));
    dbf::Replayed r = dbf::replayWriteLog(dir.path());
    EXPECT_FALSE(r.problem);
    EXPECT_EQ(r.files, std::vector<std::string>{"u.dbf"});
    EXPECT_EQ(testsupport::readFile(dir / "u.dbf").substr(600, 3), "XYZ");
    testsupport::writeFile(dir / "u.dbf", before);

    // Torn: its checksum fails, so the log ends before it.
    std::string torn = entry(7, "u.dbf", 600, "XYZ");
    torn[torn.size() - 10] ^= 1;
    testsupport::writeFile(dir / kLog, header(7) + torn);
    r = dbf::replayWriteLog(dir.path());
    EXPECT_FALSE(r.problem);
    EXPECT_TRUE(r.files.empty());
    // Of another run than its header's: stale.
    testsupport::writeFile(dir / kLog, header(8) + entry(7, "u.dbf", 600, "XYZ"));
    EXPECT_TRUE(dbf::replayWriteLog(dir.path()).files.empty());
    EXPECT_EQ(testsupport::readFile(dir / "u.dbf"), before);

    // A file outside the folder, beside a good piece: nothing is written, the log stays.
    const std::string foreign = header(7) + entry(7, "../" + outside.filename().string(), 0, "pisado");
    // So is a piece far past what a table can hold, after a good one for the same file.
    const std::pair<std::string, const char*> refused[] = {
        {foreign, "no está en la carpeta"},
        {header(7) + entry(7, "no-existe.dbf", 0, "x"), "no está en la carpeta"},
        {header(7) + entry(7, "u.dbf", 600, "XYZ") + entry(7, "u.dbf", uint64_t{1} << 50, "x", 2),
         "escribe fuera"}};
    for (const auto& [log, why] : refused) {
        testsupport::writeFile(dir / kLog, log);
        r = dbf::replayWriteLog(dir.path());
        ASSERT_TRUE(r.problem);
        EXPECT_NE(r.problem->find(why), std::string::npos) << *r.problem;
        EXPECT_TRUE(r.files.empty());
        EXPECT_EQ(testsupport::readFile(outside), "intacto");
        EXPECT_EQ(testsupport::readFile(dir / "u.dbf"), before);
        EXPECT_EQ(testsupport::readFile(dir / kLog), log);
    }
    // A link in the log's place is not followed, nor a file of that name that is no log written over.
    fs::remove(dir / kLog);
    fs::create_symlink(outside, dir / kLog);
    r = dbf::replayWriteLog(dir.path());
    ASSERT_TRUE(r.problem);
    {
        dbf::Workspace ws{testsupport::testIndex()};
        openBoth(ws, dir.path());
        dbf::WriteBatch batch(ws);
        save(ws);
        batch.end();
        ws.closeAll();
    }
    EXPECT_EQ(testsupport::readFile(outside), "intacto");
    fs::remove(dir / kLog);
    testsupport::writeFile(dir / kLog, "notas de otro programa");
    {
        dbf::Workspace ws{testsupport::testIndex()};
        openBoth(ws, dir.path());
        ws.find("U")->goTo(5);
        ws.find("U")->put("TEXTO", std::string("sin registro"));
        dbf::WriteBatch batch(ws);
        ws.find("U")->commit();
        batch.end();
    }
    EXPECT_EQ(testsupport::readFile(dir / kLog), "notas de otro programa");
    testsupport::writeFile(dir / kLog, foreign);

    // Nor does a workspace take a log that names a file outside the folder for its batches: the save commits table by table.
    std::vector<std::string> syncs;  // (outlives the workspace, whose closing syncs)
    dbf::Workspace ws{testsupport::testIndex()};
    openBoth(ws, dir.path());
    dbf::detail::beforeSync = [&](const fs::path& file) { syncs.push_back(file.filename().string()); };
    {
        dbf::WriteBatch batch(ws);
        save(ws);
        batch.end();
    }
    EXPECT_EQ(std::count(syncs.begin(), syncs.end(), kLog), 0);
    for (const char* table : {"t.dbf", "u.dbf"})
        EXPECT_GE(std::count(syncs.begin(), syncs.end(), std::string(table)), 1) << table;
    fs::remove(outside);
}
