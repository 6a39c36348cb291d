// Behaviour of tags and files through the public interface: ordinals and searches, unique tags, tag
// order and replacement, persistence, the in-progress mark, page reuse and usage errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cdx_support.h"
#include "dbf/cdx_node.h"
#include "dbf/cdx_store.h"

using namespace cdxtest;
using dbf::CdxFile;
using dbf::ErrorCode;
using dbf::KeyEntry;
using dbf::KeyKind;
using dbf::TagSpec;

namespace {

bool less(const KeyEntry& a, const KeyEntry& b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
}

template <class F>
void expectError(ErrorCode code, F&& f) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), code) << e.what();
    }
}

size_t pagesDiffering(const std::string& a, const std::string& b) {
    size_t n = 0;
    for (size_t p = 0; p < std::max(a.size(), b.size()); p += 512)
        if (p + 512 > a.size() || p + 512 > b.size() ||
            !std::equal(a.begin() + p, a.begin() + p + 512, b.begin() + p))
            ++n;
    return n;
}

}  // namespace

TEST(CdxTag, OrdinalsAndSearchesAgreeWithASortedList) {
    std::mt19937 rng(3);
    const uint16_t K = 12;
    std::vector<KeyEntry> entries;
    for (uint32_t r = 1; r <= 6000; ++r) {
        std::string k = "K";
        k += std::to_string(rng() % 700);
        entries.push_back({charKey(k, K), r});
    }
    TempDir dir;
    auto f = CdxFile::create(dir / "o.cdx");
    dbf::CdxTag& tag = f->addTag({"T", "X", "", K, KeyKind::Character, false, false}, entries);
    std::sort(entries.begin(), entries.end(), less);
    ASSERT_EQ(tag.size(), entries.size());
    auto lower = [&](const std::string& key, uint32_t rec) {
        return static_cast<uint32_t>(
            std::lower_bound(entries.begin(), entries.end(), KeyEntry{key, rec}, less) - entries.begin());
    };
    for (int probe = 0; probe < 400; ++probe) {
        const uint32_t i = rng() % entries.size();
        const KeyEntry& e = entries[i];
        ASSERT_EQ(tag.at(i), e);
        ASSERT_EQ(tag.lowerBound(e.key, e.recno), i);
        ASSERT_EQ(tag.find(e.key, e.recno), i);
        EXPECT_FALSE(tag.find(e.key, e.recno + 100000).has_value());
        ASSERT_EQ(tag.lowerBound(e.key, 0), lower(e.key, 0));
        const std::string absent = charKey(std::string("K") + std::to_string(rng() % 700) + "5", K);
        ASSERT_EQ(tag.lowerBound(absent, 7), lower(absent, 7));
        for (size_t len : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{K}}) {
            const std::string prefix = e.key.substr(0, len);
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const KeyEntry& x) {
                return x.key.compare(0, len, prefix) >= 0;
            });
            ASSERT_EQ(tag.seekPrefix(prefix), it - entries.begin()) << prefix;
        }
    }
    EXPECT_EQ(tag.seekPrefix("L"), tag.size());
    EXPECT_EQ(tag.lowerBound(std::string(K, '\xFF'), 0), tag.size());
    EXPECT_EQ(tag.seekPrefix(""), 0u);
}

TEST(CdxTag, UniqueTagKeepsTheLowestRecord) {
    TempDir dir;
    auto f = CdxFile::create(dir / "u.cdx");
    const std::string a = charKey("A", 4), b = charKey("B", 4);
    dbf::CdxTag& tag = f->addTag({"U", "X", "", 4, KeyKind::Character, true, false},
                                 {{b, 9}, {a, 5}, {a, 3}, {b, 7}, {a, 4}});
    EXPECT_EQ(allEntries(tag), (std::vector<KeyEntry>{{a, 3}, {b, 7}}));
    tag.insert(a, 8);  // higher: ignored
    tag.insert(b, 2);  // lower: takes the key
    tag.insert(charKey("C", 4), 6);
    EXPECT_EQ(allEntries(tag), (std::vector<KeyEntry>{{a, 3}, {b, 2}, {charKey("C", 4), 6}}));
    EXPECT_FALSE(tag.erase(b, 7));
    EXPECT_TRUE(tag.erase(b, 2));
    EXPECT_EQ(tag.size(), 2u);
}

TEST(CdxTag, TagsKeepCreationOrderAndReplacementGoesLast) {
    TempDir dir;
    const auto file = dir / "o.cdx";
    {
        auto f = CdxFile::create(file);
        for (const char* name : {"zeta", "ALFA", "Medio"})
            f->addTag({name, "X", "", 4, KeyKind::Character, false, false}, {{charKey(name, 4), 1}});
        dbf::CdxTag& alfa = f->tag(1);
        f->addTag({"zEtA", "Y", "", 6, KeyKind::Character, false, true}, {{charKey("new", 6), 2}});
        EXPECT_EQ(alfa.spec().name, "ALFA");  // other tags stay valid
        EXPECT_EQ(alfa.size(), 1u);
    }
    auto f = CdxFile::open(file);
    ASSERT_EQ(f->tagCount(), 3u);
    EXPECT_EQ(f->tag(0).spec().name, "ALFA");
    EXPECT_EQ(f->tag(1).spec().name, "MEDIO");
    EXPECT_EQ(f->tag(2).spec().name, "ZETA");
    EXPECT_EQ(f->tag(2).spec().keyExpr, "Y");
    EXPECT_TRUE(f->tag(2).spec().descending);
    EXPECT_EQ(f->findTag("medio"), &f->tag(1));
    EXPECT_EQ(f->findTag("nada"), nullptr);
    EXPECT_EQ(allEntries(f->tag(2)), (std::vector<KeyEntry>{{charKey("new", 6), 2}}));
}

// Numeric keys keep trailing bytes that happen to be blanks, character keys keep trailing NULs.
TEST(CdxTag, FillerFollowsTheKeyKind) {
    TempDir dir;
    const auto file = dir / "k.cdx";
    const std::vector<KeyEntry> bin = {{std::string("\x80\0\0\0\0\0\0\0", 8), 1},
                                       {std::string("\xC0\x12   \0\0\0", 8), 2},
                                       {std::string("\xC0\x12    \0\0", 8), 3},
                                       {std::string("\xC0\x12\0\0\0\0\0 ", 8), 4}};
    const std::vector<KeyEntry> chr = {
        {std::string("AB\0\0", 4), 1}, {std::string("AB  ", 4), 2}, {std::string("AB \0", 4), 3}};
    {
        auto f = CdxFile::create(file);
        f->addTag({"BIN", "N", "", 8, KeyKind::Binary, false, false}, bin);
        f->addTag({"CHR", "UPPER(C)", "", 4, KeyKind::Character, false, false}, chr);
    }
    auto f = CdxFile::open(
        file, [](const TagSpec& s) { return s.name == "BIN" ? KeyKind::Binary : KeyKind::Character; });
    auto sorted = [](std::vector<KeyEntry> v) {
        std::sort(v.begin(), v.end(), less);
        return v;
    };
    EXPECT_EQ(allEntries(f->tag(0)), sorted(bin));
    EXPECT_EQ(allEntries(f->tag(1)), sorted(chr));
}

TEST(CdxTag, ChangesReachTheFileOnFlushOrClose) {
    TempDir dir;
    const auto file = dir / "p.cdx";
    const std::string k = charKey("SOPA", 10);
    {
        auto f = CdxFile::create(file);
        f->addTag({"T", "X", "", 10, KeyKind::Character, false, false}, {});
        f->flush();
        f->tag(0).insert(k, 1);
        // Between flushes nothing of the change is on disk: a copy taken now is the file as last
        // flushed, whole (the table's own mark says that its index is behind it; see WorkArea).
        writeFile(dir / "copy.cdx", readFile(file));
        EXPECT_EQ(CdxFile::open(dir / "copy.cdx")->tag(0).size(), 0u);
        f->flush();
        writeFile(dir / "copy.cdx", readFile(file));
        EXPECT_EQ(CdxFile::open(dir / "copy.cdx")->tag(0).size(), 1u);
        f->tag(0).insert(charKey("CALDO", 10), 2);  // left to the destructor
    }
    auto f = CdxFile::open(file);
    EXPECT_EQ(allEntries(f->tag(0)), (std::vector<KeyEntry>{{charKey("CALDO", 10), 2}, {k, 1}}));
}

TEST(CdxTag, ReadingLeavesTheFileUntouched) {
    TempDir dir;
    const auto file = dir / "r.cdx";
    {
        auto f = CdxFile::create(file);
        std::vector<KeyEntry> e;
        for (uint32_t r = 1; r <= 2000; ++r) e.push_back({charKey(std::to_string(r), 10), r});
        f->addTag({"T", "X", "", 10, KeyKind::Character, false, false}, e);
    }
    const auto before = readFile(file);
    {
        auto f = CdxFile::open(file);
        allEntries(f->tag(0));
        f->tag(0).seekPrefix("12");
        EXPECT_FALSE(f->tag(0).erase(charKey("nada", 10), 1));
        f->tag(0).insert(charKey("7", 10), 7);  // already there
        f->flush();
    }
    EXPECT_EQ(readFile(file), before);
}

TEST(CdxTag, FlushWritesOnlyChangedPages) {
    TempDir dir;
    const auto file = dir / "w.cdx";
    auto f = CdxFile::create(file);
    std::vector<KeyEntry> e;
    for (uint32_t r = 1; r <= 5000; ++r) e.push_back({charKey(std::to_string(r * 2), 10), r});
    dbf::CdxTag& tag = f->addTag({"T", "X", "", 10, KeyKind::Character, false, false}, e);
    f->flush();
    // The first insert into the full pages of a bulk build splits its way up; the next one beside it
    // changes one leaf.
    tag.insert(charKey("5001", 10), 6000);
    f->flush();
    const auto before = readFile(file);
    tag.insert(charKey("5003", 10), 6001);
    f->flush();
    EXPECT_EQ(pagesDiffering(before, readFile(file)), 1u);
}

// A changed leaf pushed out of memory before the flush waits as its encoded page; read back and changed
// again, only its latest state may reach the file.
TEST(CdxTag, LeafChangedAgainAfterLeavingMemoryIsWrittenAsLastChanged) {
    TempDir dir;
    const auto file = dir / "e.cdx";
    const TagSpec spec{"T", "X", "", 10, KeyKind::Character, true, false};
    std::vector<KeyEntry> want;
    {
        auto f = CdxFile::create(file);
        for (uint32_t r = 1; r <= 3000; ++r)
            want.push_back({charKey(std::to_string(100000 + r * 10), 10), r});
        dbf::CdxTag& tag = f->addTag(spec, want);
        f->flush();
        const size_t normal = dbf::cdx::leafCacheBudget();
        dbf::cdx::setLeafCacheBudget(0);  // every use first drops the leaves decoded before
        // Each key lands in the leaf of its neighbour: the first and the last leaf in turn.
        const uint32_t firstLeaf[] = {1, 2, 3}, lastLeaf[] = {2998, 2999};
        uint32_t rec = 5000;
        for (int round = 0; round < 3; ++round) {
            for (uint32_t near : {firstLeaf[round], lastLeaf[round % 2]}) {
                KeyEntry e{charKey(std::to_string(100000 + near * 10 + round + 1), 10), ++rec};
                tag.insert(e.key, e.recno);
                want.push_back(e);
            }
        }
        f->flush();
        dbf::cdx::setLeafCacheBudget(normal);
    }
    std::sort(want.begin(), want.end(), less);
    EXPECT_EQ(allEntries(CdxFile::open(file)->tag(0)), want);
}

TEST(CdxTag, FreedPagesAreReused) {
    TempDir dir;
    const auto file = dir / "f.cdx";
    auto f = CdxFile::create(file);
    std::vector<KeyEntry> e;
    for (uint32_t r = 1; r <= 5000; ++r)
        e.push_back({charKey(std::string("RECETA ") + std::to_string(r), 30), r});
    const TagSpec spec{"T", "X", "", 30, KeyKind::Character, false, false};
    f->addTag(spec, e);
    f->flush();
    const auto first = std::filesystem::file_size(file);
    for (int i = 0; i < 5; ++i) {
        f->addTag(spec, e);
        f->flush();
    }
    EXPECT_LE(std::filesystem::file_size(file), first + 5 * 1024 + 512);  // new headers only
    // Emptied, then refilled in key order: the pages come back from the free list and end up as full
    // as a bulk build's.
    dbf::CdxTag& tag = f->tag(0);
    for (const auto& x : e) tag.erase(x.key, x.recno);
    std::sort(e.begin(), e.end(), less);
    for (const auto& x : e) tag.insert(x.key, x.recno);
    f->flush();
    EXPECT_LE(std::filesystem::file_size(file), first + 6 * 1024 + 512);
    EXPECT_EQ(tag.size(), e.size());
}

TEST(CdxTag, UsageErrorsChangeNothing) {
    TempDir dir;
    auto f = CdxFile::create(dir / "e.cdx");
    dbf::CdxTag& tag = f->addTag({"T", "X", "", 4, KeyKind::Character, false, false}, {{charKey("A", 4), 1}});
    expectError(ErrorCode::Usage, [&] { tag.insert("ABC", 2); });
    expectError(ErrorCode::Usage, [&] { tag.insert(charKey("B", 4), 0); });
    expectError(ErrorCode::Usage, [&] { tag.erase("ABCDE", 1); });
    expectError(ErrorCode::Usage, [&] { tag.lowerBound("", 1); });
    expectError(ErrorCode::Usage, [&] { tag.find("A", 1); });
    expectError(ErrorCode::Usage, [&] { tag.seekPrefix("ABCDE"); });
    expectError(ErrorCode::Usage, [&] { tag.at(1); });
    expectError(ErrorCode::Usage, [&] { f->tag(1); });
    const TagSpec bad[] = {
        {"", "X", "", 4, KeyKind::Character, false, false},
        {"ONCELETRASX", "X", "", 4, KeyKind::Character, false, false},
        {"CON ESPACIO", "X", "", 4, KeyKind::Character, false, false},
        {"K0", "X", "", 0, KeyKind::Character, false, false},
        {"K241", "X", "", 241, KeyKind::Character, false, false},
        {"SINEXPR", "", "", 4, KeyKind::Character, false, false},
        {"LARGA", std::string(300, 'X'), std::string(300, 'Y'), 4, KeyKind::Character, false, false},
    };
    for (const TagSpec& s : bad) expectError(ErrorCode::Usage, [&] { f->addTag(s, {}); });
    expectError(ErrorCode::Usage, [&] {
        f->addTag({"T", "X", "", 4, KeyKind::Character, false, false}, {{"toolong", 1}});
    });
    EXPECT_EQ(f->tagCount(), 1u);
    EXPECT_EQ(allEntries(f->tag(0)), (std::vector<KeyEntry>{{charKey("A", 4), 1}}));
    tag.insert(charKey("B", 4), 2);
    f->flush();
}

// A leaf read from a file that packs entries tighter than our usual layout is written back (when only
// its sibling links change) in the narrowest layout its entries allow.
TEST(CdxTag, TightlyPackedLeafStaysWritable) {
    dbf::cdx::Node n;
    n.K = 1;
    n.leaf = true;
    for (uint32_t i = 0; i < 400; ++i)
        n.insertEntry(i, std::string(1, static_cast<char>('A' + i / 100)).c_str(), i % 100 + 1);
    n.measure();
    EXPECT_GT(n.used(), dbf::cdx::kLeafRoom);
    uint8_t page[512];
    dbf::cdx::encodeNode(n, page);
    EXPECT_EQ(page[23], 1);  // one byte an entry instead of three
    dbf::cdx::Node back;
    dbf::cdx::decodeNode(page, 0, 1, ' ', back);
    EXPECT_EQ(back.keys, n.keys);
    EXPECT_EQ(back.recs, n.recs);
}

// Single inserts and erases keep a leaf's compressed size from its neighbours alone; it must always
// equal a full measurement (it decides when leaves split).
TEST(CdxTag, LeafSizeFollowsEveryChange) {
    std::mt19937 rng(9);
    for (char filler : {' ', '\0'}) {
        dbf::cdx::Node n;
        n.K = 6;
        n.filler = filler;
        std::vector<std::string> keys;
        for (int op = 0; op < 3000; ++op) {
            if (n.size() > 0 && rng() % 3 == 0) {
                n.eraseMeasured(rng() % n.size());
            } else {
                std::string k(6, filler);
                for (size_t i = 0, len = rng() % 7; i < len; ++i) k[i] = "AB \x01"[rng() % 4];
                const size_t at = n.lowerBound(k.data(), op + 1);
                n.insertMeasured(at, k.data(), op + 1);
            }
            const uint32_t incremental = n.text;
            n.measure();
            ASSERT_EQ(incremental, n.text) << "after operation " << op;
        }
    }
}

// A process killed at any moment while changing and flushing leaves a file that is either refused as
// damaged or opens whole, with exactly what one of its completed flushes wrote.
TEST(CdxTag, KilledWhileWritingLeavesAFileRefusedOrWhole) {
    TempDir dir;
    const auto file = dir / "k.cdx";
    const uint32_t batch = 50;
    auto keyOf = [](uint32_t r) { return charKey(std::to_string(r * 7919 % 100003), 10); };
    std::mt19937 rng(17);
    int refused = 0, whole = 0;
    for (int round = 0; round < 12; ++round) {
        {
            auto f = CdxFile::create(file);
            f->addTag({"T", "X", "", 10, KeyKind::Character, false, false}, {});
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                auto f = CdxFile::open(file);
                for (uint32_t r = 1;; ++r) {
                    f->tag(0).insert(keyOf(r), r);
                    if (r % batch == 0) f->flush();
                }
            } catch (...) {
            }
            _exit(1);
        }
        usleep(2000 + rng() % 40000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        try {
            auto f = CdxFile::open(file);
            const auto got = allEntries(f->tag(0));
            ASSERT_EQ(got.size() % batch, 0u);
            std::vector<KeyEntry> want;
            for (uint32_t r = 1; r <= got.size(); ++r) want.push_back({keyOf(r), r});
            std::sort(want.begin(), want.end(), less);
            ASSERT_EQ(got, want);
            ++whole;
        } catch (const dbf::Error& e) {
            ASSERT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
            ++refused;
        }
    }
    EXPECT_EQ(refused + whole, 12);
}

namespace {

// Bytes this process has read from files so far.
uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:") return value;
    return 0;
}

}  // namespace

// A change to a tag just opened reads the pages on the way to its key, not the whole tree: taking an
// entry out, or putting a lower record on a unique tag's key, needs no ordinal, so no count of the
// entries to the left (which the tree knows only once it has read every page there).
TEST(CdxTag, AChangeToATagJustOpenedReadsItsWayDownAlone) {
    TempDir dir;
    const auto file = dir / "w.cdx";
    const uint32_t n = 200000;
    {
        auto f = CdxFile::create(file);
        std::vector<KeyEntry> e;
        for (uint32_t r = 1; r <= n; ++r)
            e.push_back({charKey("K" + std::to_string(uint64_t(r) * 7919u % n), 12), r});
        f->addTag({"T", "X", "", 12, KeyKind::Character, false, false}, e);
        f->addTag({"U", "X", "", 12, KeyKind::Character, true, false}, e);
    }
    ASSERT_GT(std::filesystem::file_size(file), 2u << 20);
    const std::string key = charKey("K" + std::to_string(n - 10), 12);  // far to the right
    uint32_t rec = 0;
    {
        auto f = CdxFile::open(file);
        const KeyEntry e = f->tag(1).at(f->tag(1).seekPrefix(key));
        ASSERT_EQ(e.key, key);
        rec = e.recno;
    }
    ASSERT_GT(rec, 1u);
    auto f = CdxFile::open(file);
    const uint64_t before = bytesRead();
    EXPECT_TRUE(f->tag(0).erase(key, rec));
    f->tag(1).insert(key, rec - 1);  // a lower record takes the unique key
    EXPECT_LT(bytesRead() - before, 64u << 10);
    EXPECT_EQ(f->tag(0).size(), n - 1);
    EXPECT_EQ(f->tag(1).at(f->tag(1).seekPrefix(key)).recno, rec - 1);
}
