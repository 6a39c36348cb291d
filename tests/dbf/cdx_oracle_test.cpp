// Files written by our CDX layer, read back by the independent readers: Perl XBase::Index must list
// every entry of every tag in order, and the strict checker must find no error.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "cdx_support.h"
#include "dbf/cdx_node.h"
#include "dbf/cdx_store.h"
#include "dbf/keysort.h"

using namespace cdxtest;
using dbf::KeyEntry;
using dbf::KeyKind;
using dbf::TagSpec;

namespace {

struct TagData {
    TagSpec spec;
    std::vector<KeyEntry> entries;  // as given to addTag
};

// What the tag must hold: sorted, and for a unique tag the lowest record of each key.
std::vector<KeyEntry> expected(const TagData& t) {
    std::vector<KeyEntry> e = t.entries;
    std::sort(e.begin(), e.end(), [](const KeyEntry& a, const KeyEntry& b) {
        return a.key != b.key ? a.key < b.key : a.recno < b.recno;
    });
    if (t.spec.unique)
        e.erase(std::unique(e.begin(), e.end(),
                            [](const KeyEntry& a, const KeyEntry& b) { return a.key == b.key; }),
                e.end());
    return e;
}

std::vector<std::string> perlLines(const std::vector<KeyEntry>& entries, KeyKind kind) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(perlLine(e, kind));
    return out;
}

// Our reader after reopening, Perl and the checker must all agree with `want` (tag name -> entries).
void checkWithOracles(const std::filesystem::path& file, const std::vector<TagSpec>& specs,
                      const std::map<std::string, std::vector<KeyEntry>>& want, uint32_t reccount) {
    {
        auto f = dbf::CdxFile::open(file, [&](const TagSpec& s) {
            for (const auto& t : specs)
                if (t.name == s.name) return t.kind;
            return KeyKind::Character;
        });
        ASSERT_EQ(f->tagCount(), specs.size());
        for (size_t i = 0; i < specs.size(); ++i) {
            SCOPED_TRACE(specs[i].name);
            dbf::CdxTag& tag = f->tag(i);
            EXPECT_EQ(tag.spec().name, specs[i].name);
            EXPECT_EQ(tag.spec().keyExpr, specs[i].keyExpr);
            EXPECT_EQ(tag.spec().forExpr, specs[i].forExpr);
            EXPECT_EQ(tag.spec().keyLength, specs[i].keyLength);
            EXPECT_EQ(tag.spec().unique, specs[i].unique);
            EXPECT_EQ(tag.spec().descending, specs[i].descending);
            EXPECT_TRUE(allEntries(tag) == want.at(specs[i].name));
        }
    }
    if (!havePerlIndex() || !havePython()) GTEST_SKIP() << "Perl XBase::Index or the format checker missing";
    auto listing = perlListing(file, specs);
    EXPECT_EQ(listing.count("<error>"), 0u) << listing["<error>"].front();
    for (const auto& t : specs) {
        SCOPED_TRACE(t.name);
        const auto lines = perlLines(want.at(t.name), t.kind);
        const auto& got = listing[t.name];
        ASSERT_EQ(got.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(got[i], lines[i]) << "entry " << i;
    }
    int errors = 0;
    const std::string report = cdxcheck(file, reccount, specs, &errors);
    EXPECT_EQ(errors, 0) << report;
    EXPECT_EQ(report.find("WARN"), std::string::npos) << report;
}

void writeAndCheck(const std::vector<TagData>& tags, uint32_t reccount) {
    TempDir dir;
    const auto file = dir / "t.cdx";
    std::vector<TagSpec> specs;
    std::map<std::string, std::vector<KeyEntry>> want;
    {
        auto f = dbf::CdxFile::create(file);
        for (const auto& t : tags) {
            f->addTag(t.spec, t.entries);
            specs.push_back(t.spec);
            want[t.spec.name] = expected(t);
        }
        f->flush();
    }
    checkWithOracles(file, specs, want, reccount);
}

const char* const kTitles[] = {"AB",
                               "AB C",
                               "ABC",
                               "ABD",
                               "PAELLA",
                               "PAELLA MIXTA",
                               "PAELLA  DE",
                               "\xD1OQUIS",
                               "\xC1RBOL",
                               "Z",
                               "",
                               "AB\x01",
                               "TORTILLA DE PATATAS CON CEBOLLA Y PIMIENTO"};

}  // namespace

TEST(CdxOracle, SmallTagsOfEveryKind) {
    std::vector<TagData> tags(6);
    tags[0].spec = {"TITULO", "UPPER(TITULO)", "", 30, KeyKind::Character, false, false};
    tags[1].spec = {"FECHA", "FECHA", "", 8, KeyKind::Binary, false, false};
    tags[2].spec = {"RACIONES", "RACIONES", "", 8, KeyKind::Binary, false, true};
    tags[3].spec = {"VIVOS", "STR(RACIONES,5,1)", "!DELETED()", 5, KeyKind::Character, false, false};
    tags[4].spec = {"CODIGO", "UPPER(CODIGO)", "", 4, KeyKind::Character, true, false};
    tags[5].spec = {"DIA", "DTOS(FECHA)", "", 8, KeyKind::Character, false, false};
    const double numbers[] = {-2, 0, 4.5, -0.0, 100, -1e-9, 1e9, 42, -1000.25, 0.5, 7, -7, 3};
    const double days[] = {0, 2451545, 2460385, 0, 2415021, 2451544, 2451545};
    uint32_t rec = 0;
    for (const char* title : kTitles) {
        ++rec;
        tags[0].entries.push_back({charKey(title, 30), rec});
        tags[1].entries.push_back({numKey(days[rec % 7]), rec});
        tags[2].entries.push_back({numKey(numbers[rec - 1]), rec});
        if (rec % 3) tags[3].entries.push_back({charKey(std::to_string(rec * 7 % 11), 5), rec});
        tags[4].entries.push_back({charKey(std::string(1, static_cast<char>('A' + rec % 4)), 4), rec});
        tags[5].entries.push_back(
            {rec % 4 ? charKey("2024031" + std::to_string(rec % 10), 8) : charKey("", 8), rec});
    }
    writeAndCheck(tags, rec);
}

TEST(CdxOracle, EmptyTagsAndFile) {
    std::vector<TagData> tags(2);
    tags[0].spec = {"NOMBRE", "UPPER(NOMBRE)", "", 50, KeyKind::Character, false, false};
    tags[1].spec = {"VA01", "VAORDEN", "", 8, KeyKind::Binary, false, false};
    writeAndCheck(tags, 0);
}

// Twenty thousand records: three-level trees, record numbers past 16 383 (four-byte leaf entries for a
// 30-byte key), and the later tag headers well past 64 KiB (wider directory entries).
TEST(CdxOracle, LargeMultiLevelTags) {
    std::mt19937 rng(7);
    const uint32_t n = 20000;
    std::vector<TagData> tags(3);
    tags[0].spec = {"NOMBRE", "UPPER(NOMBRE)", "", 30, KeyKind::Character, false, false};
    tags[1].spec = {"VALOR", "VALOR", "", 8, KeyKind::Binary, false, false};
    tags[2].spec = {"RE11", "UPPER(RETITULO)", "RESELECC == \"X\"", 60, KeyKind::Character, false, false};
    for (uint32_t r = 1; r <= n; ++r) {
        std::string name = kTitles[rng() % 10];
        if (rng() % 2) name.append(" ").append(std::to_string(rng() % 1000));
        tags[0].entries.push_back({charKey(name, 30), r});
        const double vals[] = {
            0.0, -0.0, 1.5, -1.5, 1e9, 42.0, static_cast<double>(static_cast<int>(rng() % 2001) - 1000)};
        tags[1].entries.push_back({numKey(vals[rng() % 7]), r});
        if (rng() % 4 == 0) tags[2].entries.push_back({charKey(name + " " + std::to_string(r), 60), r});
    }
    writeAndCheck(tags, n);

    // The last header lies beyond 64 KiB: the directory had to hold offsets wider than 16 bits.
    TempDir dir;
    {
        auto f = dbf::CdxFile::create(dir / "x.cdx");
        for (const auto& t : tags) f->addTag(t.spec, t.entries);
    }
    const auto bytes = readFile(dir / "x.cdx");
    dbf::cdx::Node root;
    dbf::cdx::decodeNode(reinterpret_cast<const uint8_t*>(bytes.data()) + 1024, 1024, 10, ' ', root);
    ASSERT_EQ(root.size(), 3u);
    EXPECT_GT(*std::max_element(root.recs.begin(), root.recs.end()), 65536u);
}

// The tags of the recipe table at once: thirteen tags, keys of up to 200 bytes, a FOR tag.
TEST(CdxOracle, ThirteenTagsWithWideKeys) {
    std::mt19937 rng(11);
    const uint32_t n = 1500;
    std::vector<TagData> tags;
    const uint16_t widths[] = {60, 10, 91, 90, 90, 90, 110, 110, 62, 30, 60, 90, 80};
    for (int i = 0; i < 13; ++i) {
        TagData t;
        char name[8];
        std::snprintf(name, sizeof name, "RE%02d", i + 1);
        t.spec = {name,      "UPPER(RETITULO)",  i == 10 ? "RESELECC == \"X\"" : "",
                  widths[i], KeyKind::Character, false,
                  false};
        tags.push_back(t);
    }
    tags[12].spec.keyLength = 220;
    for (uint32_t r = 1; r <= n; ++r) {
        const std::string title = std::string(kTitles[rng() % 13]) + " " + std::to_string(rng() % 500);
        for (int i = 0; i < 13; ++i) {
            if (i == 10 && rng() % 3) continue;
            const std::string prefix = i % 2 ? std::string(kTitles[(r + i) % 13]) + std::string(20, ' ') : "";
            tags[i].entries.push_back({charKey(prefix + title, tags[i].spec.keyLength), r});
        }
    }
    writeAndCheck(tags, n);
}

namespace {

struct RandomCase {
    const char* name;
    uint16_t K;
    KeyKind kind;
    bool unique;
    uint32_t initial;     // records bulk-built into the tag
    uint32_t operations;  // then random appends, key changes and deletions
    bool drain;           // finally delete every record and add a few again
    size_t cacheBudget;   // bytes of decoded leaves kept (small: pages leave and come back)
};

std::string randomKey(std::mt19937& rng, const RandomCase& c) {
    if (c.kind == KeyKind::Binary)
        return numKey(static_cast<double>(static_cast<int>(rng() % 4001) - 2000) / 4);
    if (c.K == 1) return std::string(1, "ABCDE "[rng() % 6]);
    std::string s = kTitles[rng() % 13];
    if (rng() % 3) s.append(" ").append(std::to_string(rng() % 3000));
    if (c.K > 100 && rng() % 2) s = std::string(kTitles[rng() % 13]) + std::string(rng() % 90, ' ') + s;
    return charKey(s, c.K);
}

}  // namespace

// Random appends, key changes and deletions against a std::set model; the file must then read back the
// same through our reader, Perl and the checker.
TEST(CdxOracle, RandomChangesMatchModel) {
    const size_t normal = dbf::cdx::leafCacheBudget();
    const RandomCase cases[] = {
        {"names", 30, KeyKind::Character, false, 3000, 20000, false, normal},
        {"numbers", 8, KeyKind::Binary, false, 2000, 10000, false, normal},
        {"wide keys", 220, KeyKind::Character, false, 300, 4000, false, normal},
        {"one byte", 1, KeyKind::Character, false, 0, 6000, false, normal},
        {"unique", 30, KeyKind::Character, true, 1000, 6000, false, normal},
        {"small cache", 30, KeyKind::Character, false, 2000, 8000, false, 16 << 10},
        {"drained", 30, KeyKind::Character, false, 5000, 0, true, normal},
    };
    for (const RandomCase& c : cases) {
        SCOPED_TRACE(c.name);
        dbf::cdx::setLeafCacheBudget(c.cacheBudget);
        std::mt19937 rng(1234);
        TempDir dir;
        const auto file = dir / "r.cdx";
        const TagSpec spec{
            "CLAVE", c.kind == KeyKind::Binary ? "VALOR" : "UPPER(NOMBRE)", "", c.K, c.kind, c.unique, false};
        std::vector<std::string> keyOf(1);  // record -> key ("" = deleted)
        std::vector<uint32_t> live;
        std::vector<KeyEntry> initial;
        for (uint32_t r = 1; r <= c.initial; ++r) {
            keyOf.push_back(randomKey(rng, c));
            live.push_back(r);
            initial.push_back({keyOf[r], r});
        }
        auto f = dbf::CdxFile::create(file);
        dbf::CdxTag* tag = &f->addTag(spec, initial);

        // A unique tag holds the lowest live record of each key; keep that rule in the model and in the
        // calls, as a table would.
        auto model = [&] {
            std::set<std::pair<std::string, uint32_t>> m;
            std::set<std::string> seen;
            for (uint32_t r = 1; r < keyOf.size(); ++r)
                if (!keyOf[r].empty() && (!c.unique || seen.insert(keyOf[r]).second)) m.insert({keyOf[r], r});
            return m;
        };
        auto remove = [&](uint32_t r) {
            const std::string old = keyOf[r];
            keyOf[r].clear();
            const bool present = !c.unique || tag->find(old, r).has_value();
            EXPECT_EQ(tag->erase(old, r), present);
            if (c.unique)  // the next record with that key takes its place
                for (uint32_t o = 1; o < keyOf.size(); ++o)
                    if (keyOf[o] == old) tag->insert(old, o);
        };
        auto check = [&] {
            const auto m = model();
            ASSERT_EQ(tag->size(), m.size());
            std::vector<std::pair<std::string, uint32_t>> v(m.begin(), m.end());
            for (int probe = 0; probe < 20 && !v.empty(); ++probe) {
                const uint32_t i = rng() % v.size();
                const KeyEntry e = tag->at(i);
                ASSERT_EQ(e.key, v[i].first);
                ASSERT_EQ(e.recno, v[i].second);
                ASSERT_EQ(tag->lowerBound(v[i].first, v[i].second), i);
                ASSERT_EQ(tag->lowerBound(v[i].first, 0),
                          std::lower_bound(v.begin(), v.end(), std::make_pair(v[i].first, 0u)) - v.begin());
            }
        };

        for (uint32_t op = 0; op < c.operations; ++op) {
            const uint32_t what = rng() % 100;
            if (what < 30 || live.empty()) {
                const uint32_t r = static_cast<uint32_t>(keyOf.size());
                keyOf.push_back(randomKey(rng, c));
                live.push_back(r);
                tag->insert(keyOf[r], r);
            } else if (what < 75) {
                const uint32_t r = live[rng() % live.size()];
                const std::string next = randomKey(rng, c);
                remove(r);
                keyOf[r] = next;
                tag->insert(next, r);
            } else {
                const size_t at = rng() % live.size();
                remove(live[at]);
                live[at] = live.back();
                live.pop_back();
            }
            if (op % 2000 == 1999) {
                check();
                f->flush();
            }
        }
        if (c.drain) {
            std::shuffle(live.begin(), live.end(), rng);
            for (uint32_t r : live) remove(r);
            live.clear();
            ASSERT_EQ(tag->size(), 0u);
            f->flush();
            for (int i = 0; i < 500; ++i) {
                const uint32_t r = static_cast<uint32_t>(keyOf.size());
                keyOf.push_back(randomKey(rng, c));
                tag->insert(keyOf[r], r);
            }
        }
        check();
        const auto m = model();
        const std::vector<KeyEntry> got = allEntries(*tag);
        ASSERT_EQ(got.size(), m.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), m.begin(), [](const KeyEntry& e, const auto& p) {
            return e.key == p.first && e.recno == p.second;
        }));
        f->flush();
        f.reset();
        dbf::cdx::setLeafCacheBudget(normal);
        std::vector<KeyEntry> want;
        for (const auto& [k, r] : m) want.push_back({k, r});
        checkWithOracles(file, {spec}, {{spec.name, want}}, static_cast<uint32_t>(keyOf.size()));
    }
}

namespace {

struct BurstCase {
    const char* name;
    uint32_t initial;  // records bulk-built into the tag
    uint32_t burst;    // records appended one after another, with no other use of the tag between
    uint32_t bursts;
    size_t sortMemory;  // bytes for the appended keys before they go to sorted runs
};

void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class CdxBursts : public ::testing::TestWithParam<BurstCase> {};

}  // namespace

// Runs of appends (as a table filled row by row) are taken into the tree when the tag is next used:
// one by one when they are few beside the tree, by a merge into a new tree when they are many. After
// each run the tag answers as the model does, keeps the last of repeated entries once, and lets go of
// one just added; the file then reads back the same through Perl and the checker.
TEST_P(CdxBursts, AppendedRunsMatchModel) {
    const BurstCase& c = GetParam();
    const size_t normalSort = dbf::sortMemory();
    dbf::setSortMemory(c.sortMemory);
    std::mt19937 rng(99);
    TempDir dir;
    const auto file = dir / "b.cdx";
    const TagSpec spec{"TITULO", "UPPER(TITULO)", "", 30, KeyKind::Character, false, false};
    RandomCase shape{"", 30, KeyKind::Character, false, 0, 0, false, 0};
    std::set<std::pair<std::string, uint32_t>> model;
    std::vector<KeyEntry> initial;
    uint32_t next = 1;
    for (; next <= c.initial; ++next) {
        initial.push_back({randomKey(rng, shape), next});
        model.insert({initial.back().key, next});
    }
    auto f = dbf::CdxFile::create(file);
    dbf::CdxTag* tag = &f->addTag(spec, initial);
    for (uint32_t b = 0; b < c.bursts; ++b) {
        std::vector<std::pair<std::string, uint32_t>> added;
        for (uint32_t i = 0; i < c.burst; ++i, ++next) {
            added.push_back({randomKey(rng, shape), next});
            tag->insert(added.back().first, next);
            if (i % 97 == 0) tag->insert(added.back().first, next);  // the same entry twice
        }
        model.insert(added.begin(), added.end());
        ASSERT_EQ(tag->size(), model.size());
        const auto& gone = added[rng() % added.size()];
        EXPECT_TRUE(tag->erase(gone.first, gone.second));
        model.erase(gone);
        std::vector<std::pair<std::string, uint32_t>> v(model.begin(), model.end());
        for (int probe = 0; probe < 50; ++probe) {
            const uint32_t i = rng() % v.size();
            const KeyEntry e = tag->at(i);
            ASSERT_EQ(e.key, v[i].first);
            ASSERT_EQ(e.recno, v[i].second);
        }
        if (b % 2) f->flush();
    }
    const std::vector<KeyEntry> got = allEntries(*tag);
    ASSERT_EQ(got.size(), model.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin(), [](const KeyEntry& e, const auto& p) {
        return e.key == p.first && e.recno == p.second;
    }));
    f->flush();
    f.reset();
    dbf::setSortMemory(normalSort);
    std::vector<KeyEntry> want;
    for (const auto& [k, r] : model) want.push_back({k, r});
    checkWithOracles(file, {spec}, {{spec.name, want}}, next - 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, CdxBursts,
                         ::testing::Values(BurstCase{"FewIntoMany", 20000, 300, 4, 96 << 20},
                                           BurstCase{"ManyIntoFew", 1000, 5000, 3, 96 << 20},
                                           BurstCase{"IntoNothing", 0, 3000, 2, 96 << 20},
                                           BurstCase{"ThroughSortedRuns", 2000, 20000, 2, 64 << 10},
                                           // One flush of several megabytes of pages, written in
                                           // runs of neighbouring pages.
                                           BurstCase{"ManyPagesAtOneFlush", 30000, 1800, 2, 96 << 20}),
                         [](const auto& p) { return std::string(p.param.name); });
