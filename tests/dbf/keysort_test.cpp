// Sorting the entries of a tag build: the same order as a plain sort of (key bytes, record), whether
// the entries fit in the memory given or go through sorted runs in a temporary file that leaves nothing
// behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "dbf/error.h"
#include "dbf/keysort.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// One parameter set: key length, padding byte, number of entries (records 1 to count) and the
// memory budget passed to the sorter.
struct Case {
    const char* name;
    uint16_t K;
    char filler;
    size_t count;
    size_t memory;  // 0: in memory only
};

// Keys that share beginnings and padding, repeat, and differ only past the first eight bytes.
std::string keyFor(std::mt19937& rng, uint16_t K, char filler) {
    static const char* words[] = {"SOPA DE ",  "SOPA DE AJO",       "TARTA", "", "A",
                                  "\xD1OQUIS", "SOPA DE AJO BLANCO"};
    std::string k;
    // Picks one of four key shapes at random.
    switch (rng() % 4) {
        case 0:
            k = words[rng() % 7];
            break;
        case 1:
            k = std::string(words[rng() % 7]) + std::to_string(rng() % 50);
            break;
        case 2:
            // Fills every byte, about a third of them 0xFF, so keys differ beyond the word
            // prefixes, and bytes above 0x7F test byte order.
            for (uint16_t i = 0; i < K; ++i)
                k.push_back(static_cast<char>(rng() % 3 == 0 ? 0xFF : rng() % 256));
            break;
        default:
            // This shape can run past K and then gets cut by the resize below.
            k = std::string(words[rng() % 7]) + std::string(rng() % 12, 'x') + std::to_string(rng() % 1000);
    }
    // Pads short keys with the filler and cuts long ones, so every key is exactly K bytes.
    k.resize(K, filler);
    return k;
}

// How listings show a case (else as raw bytes).
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class KeySorterTest : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(KeySorterTest, HandsOverEveryEntryInKeyThenRecordOrder) {
    const Case& c = GetParam();
    testsupport::TempDir dir;
    // The seed depends on the case, so each run repeats the same keys: K=9 and count=20000 give
    // 9*7919+20000 = 91271.
    std::mt19937 rng(c.K * 7919 + static_cast<unsigned>(c.count));
    std::vector<std::pair<std::string, uint32_t>> want;
    // With no memory budget there is no folder for runs.
    dbf::KeySorter sorter(c.K, c.filler, c.memory, c.memory ? dir.path() : fs::path(), c.count / 2);
    for (uint32_t r = 1; r <= c.count; ++r) {
        std::string k = keyFor(rng, c.K, c.filler);
        sorter.add(k.data(), r);
        want.emplace_back(std::move(k), r);
    }
    sorter.finish();
    // Sorting the pairs orders them by key bytes, then by record: the order that the sorter must
    // produce.
    std::sort(want.begin(), want.end());
    // With a budget, more than one run proves that the entries really went through the file.
    if (c.memory && c.count > 0) {
        EXPECT_GT(sorter.runCount(), 1u);
    }
    std::vector<std::pair<std::string, uint32_t>> got;
    const char* key = nullptr;
    uint32_t rec = 0;
    while (sorter.next(key, rec)) got.emplace_back(std::string(key, c.K), rec);
    EXPECT_EQ(got, want);
    // Once the sorter is exhausted, further calls must keep returning false.
    EXPECT_FALSE(sorter.next(key, rec));
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a run file was left in the folder";
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeySorterTest,
                         ::testing::Values(Case{"OneByteInMemory", 1, ' ', 3000, 0},
                                           Case{"FiveBytesInMemory", 5, ' ', 5000, 0},
                                           Case{"EightBytesBinaryInMemory", 8, '\0', 5000, 0},
                                           Case{"NineBytesInRuns", 9, ' ', 20000, 4096},
                                           Case{"ThirtyBytesInRuns", 30, ' ', 20000, 8192},
                                           Case{"LongestKeyInRuns", 240, ' ', 6000, 64 << 10},
                                           Case{"BinaryInRuns", 8, '\0', 20000, 4096},
                                           Case{"NothingAtAll", 10, ' ', 0, 4096}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(KeySorter, AFolderThatCannotTakeTheRunsIsAnIoError) {
    testsupport::TempDir dir;
    const fs::path missing = dir / "no-existe";
    // The folder does not exist, and 1024 bytes cannot hold 5000 keys of 10 bytes, so a run must
    // be written during add and fail with an error that names the folder.
    dbf::KeySorter sorter(10, ' ', 1024, missing);
    const std::string key(10, 'k');
    try {
        for (uint32_t r = 1; r <= 5000; ++r) sorter.add(key.data(), r);
        FAIL() << "no error";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::Io);
        EXPECT_NE(std::string(e.what()).find("no-existe"), std::string::npos) << e.what();
    }
}
