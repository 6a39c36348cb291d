// Reading a table side by side: every record once, in its stretch and in order within it, however many
// stretches (more than records too), with the table open in a work area meanwhile; records of another
// code page as a work area reads them; what a worker throws comes back once all have stopped.
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "datastore/tablescan.h"
#include "dbf/support.h"
#include "support.h"

using namespace dstest;

namespace {

const std::vector<dbf::FieldDef> kFields = {{"NOMBRE", dbf::FieldType::Character, 12, 0}};

fs::path makeTable(const fs::path& folder, int records) {
    const fs::path path = folder / "tabla.dbf";
    dbf::createTable(path, kFields);
    dbf::Workspace ws;
    auto& a = ws.open(path, "T", false);
    for (int i = 1; i <= records; ++i) {
        a.appendBlank();
        a.put("NOMBRE", "fila " + std::to_string(i));
    }
    a.commit();
    return path;
}

struct Stretches {
    explicit Stretches(unsigned n) { datastore::detail::scanStretches = n; }
    ~Stretches() { datastore::detail::scanStretches = 0; }
};

}  // namespace

TEST(TableScanTest, EveryRecordOnceInItsStretchWhileTheTableIsOpen) {
    TempFolder dir;
    const fs::path path = makeTable(dir.path(), 10);
    dbf::Workspace ws;
    ws.open(path, "T", false);  // held, as the integrity pass holds its tables
    for (const unsigned n : {1u, 3u, 10u, 16u}) {
        SCOPED_TRACE(n);
        const Stretches stretches(n);
        datastore::detail::TableScan scan(path);
        ASSERT_EQ(scan.stretches(), n);
        std::mutex m;
        std::map<uint32_t, std::string> seen;
        std::map<unsigned, uint32_t> lastOf;  // the last record each stretch gave
        uint64_t told = 0;
        scan.run(
            [&](unsigned stretch, uint32_t recno, std::string_view record) {
                const std::lock_guard lock(m);
                EXPECT_LT(stretch, n);
                EXPECT_LT(lastOf[stretch], recno);
                lastOf[stretch] = recno;
                EXPECT_TRUE(seen.emplace(recno, std::string(record.substr(1, 7))).second) << recno;
            },
            [&](uint64_t done) { told = done; });
        EXPECT_EQ(told, 10u);
        ASSERT_EQ(seen.size(), 10u);
        EXPECT_EQ(seen.begin()->first, 1u);
        EXPECT_EQ(seen.rbegin()->first, 10u);
        EXPECT_EQ(seen[7], "fila 7 ");
    }
}

TEST(TableScanTest, AFailureOnOneWorkerComesBackAfterAllHaveStopped) {
    TempFolder dir;
    const fs::path path = makeTable(dir.path(), 40);
    const Stretches stretches(4);
    datastore::detail::TableScan scan(path);
    std::mutex m;
    int visits = 0;
    EXPECT_THROW(scan.run(
                     [&](unsigned, uint32_t recno, std::string_view) {
                         {
                             const std::lock_guard lock(m);
                             ++visits;
                         }
                         if (recno == 15) throw std::runtime_error("fallo provocado");
                     },
                     [](uint64_t) {}),
                 std::runtime_error);
    // The scan is over: nothing visits any more, and the table reads again.
    const int after = visits;
    EXPECT_LE(after, 40);
    std::atomic<int> again = 0;  // the visits come from every worker at once
    scan.run([&](unsigned, uint32_t, std::string_view) { ++again; }, [](uint64_t) {});
    EXPECT_EQ(visits, after);
    EXPECT_EQ(again, 40);
}

TEST(TableScanTest, RecordsOfAnotherCodePageComeAsAWorkAreaReadsThem) {
    TempFolder dir;
    const fs::path path = makeTable(dir.path(), 3);
    {
        // Marked as written in code page 850, with "fila 2" spelt "fíla 2" there (0xA1 is í in 850).
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(29);
        f.put('\x02');
        char header[12];
        f.seekg(8);
        f.read(header, 4);
        const unsigned headerLength = uint8_t(header[0]) | uint8_t(header[1]) << 8;
        const unsigned recordLength = uint8_t(header[2]) | uint8_t(header[3]) << 8;
        f.seekp(headerLength + recordLength + 2);
        f.put('\xA1');
    }
    dbf::Workspace ws;
    auto& a = ws.open(path, "T", false);
    a.goTo(2);
    const std::string asRead = a.getString("NOMBRE");
    ASSERT_EQ(asRead.substr(0, 6), "f\xEDla 2");  // í in Windows-1252
    const Stretches stretches(2);
    datastore::detail::TableScan scan(path);
    std::mutex m;
    std::map<uint32_t, std::string> seen;
    scan.run(
        [&](unsigned, uint32_t recno, std::string_view record) {
            const std::lock_guard lock(m);
            seen[recno] = std::get<std::string>(scan.table().decode(0, record));
        },
        [](uint64_t) {});
    EXPECT_EQ(seen[2], asRead);
    EXPECT_EQ(seen[3], "fila 3      ");
}
