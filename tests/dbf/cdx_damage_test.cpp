// Damaged or foreign files: each must give dbf::Error (never a crash, a hang or a read out of bounds;
// the sanitizer build runs these too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "cdx_support.h"
#include "dbf/cdx_node.h"
#include "dbf/cdx_store.h"

using namespace cdxtest;
using namespace dbf::cdx;
using dbf::be32, dbf::le16, dbf::le32, dbf::putBe32, dbf::putLe16, dbf::putLe32;
using dbf::ErrorCode;
using dbf::KeyKind;

namespace {

uint8_t* u8(std::string& s) {
    return reinterpret_cast<uint8_t*>(s.data());
}

// A valid file with a three-level tag (BIG) and a one-leaf numeric tag (NUM), and where its parts are.
struct Fixture {
    std::string bytes;
    uint32_t bigHeader = 0, bigRoot = 0, leaf0 = 0, leaf1 = 0, numHeader = 0, numRoot = 0;
};

Fixture makeFixture() {
    TempDir dir;
    {
        auto f = dbf::CdxFile::create(dir / "f.cdx");
        std::vector<dbf::KeyEntry> big, num;
        for (uint32_t r = 1; r <= 3000; ++r)
            big.push_back({charKey("RECETA " + std::to_string(r * 7919 % 3001), 30), r});
        for (uint32_t r = 1; r <= 50; ++r) num.push_back({numKey(r % 9 - 4.5), r});
        f->addTag({"BIG", "UPPER(NOMBRE)", "", 30, KeyKind::Character, false, false}, big);
        f->addTag({"NUM", "VALOR", "", 8, KeyKind::Binary, false, false}, num);
    }
    Fixture fx;
    fx.bytes = readFile(dir / "f.cdx");
    const uint8_t* b = u8(fx.bytes);
    Node dir0;
    decodeNode(b + le32(b), le32(b), 10, ' ', dir0);
    fx.bigHeader = dir0.recs[0];  // directory order: BIG, NUM
    fx.numHeader = dir0.recs[1];
    fx.bigRoot = le32(b + fx.bigHeader);
    fx.numRoot = le32(b + fx.numHeader);
    Node n;
    for (uint32_t at = fx.bigRoot;;) {
        decodeNode(b + at, at, 30, ' ', n);
        if (n.leaf) break;
        at = n.kids[0];
    }
    fx.leaf0 = n.offset;  // the first two leaves
    fx.leaf1 = n.right;
    return fx;
}

void put16(std::string& b, uint32_t at, uint32_t v) {
    putLe16(u8(b) + at, v);
}
void put32(std::string& b, uint32_t at, uint32_t v) {
    putLe32(u8(b) + at, v);
}

// Rewrites a leaf after changing its decoded form (keeps its encoding otherwise valid).
void editLeaf(std::string& b, uint32_t at, uint16_t K, char filler, const std::function<void(Node&)>& edit) {
    Node n;
    decodeNode(u8(b) + at, at, K, filler, n);
    edit(n);
    n.text = Node::kUnmeasured;  // the edit may change the room its keys take
    encodeNode(n, u8(b) + at);
}

// Sets bits of leaf entry i (value OR-ed into the entry's integer).
void orEntry(std::string& b, uint32_t leaf, uint32_t i, uint64_t bits) {
    uint8_t* p = u8(b) + leaf;
    const uint32_t nb = p[23];
    for (uint32_t k = 0; k < nb; ++k) p[24 + i * nb + k] |= static_cast<uint8_t>(bits >> (8 * k));
}

// Reads every entry by ordinal, then walks the tag forwards and backwards through its leaves.
void readEveryWay(dbf::CdxTag& tag) {
    allEntries(tag);
    dbf::KeyEntry e, f;
    for (bool more = tag.first(e); more; e.swap(f)) more = tag.next(e.key, e.recno, f);
    for (bool more = tag.last(e); more; e.swap(f)) more = tag.prev(e.key, e.recno, f);
}

struct Damage {
    const char* what;
    std::function<void(std::string&, const Fixture&)> apply;
};

}  // namespace

TEST(CdxDamage, DamagedFilesAreReportedAsCorrupt) {
    const Fixture fx = makeFixture();
    const uint32_t size = static_cast<uint32_t>(fx.bytes.size());
    const Damage damages[] = {
        {"empty file", [](auto& b, auto&) { b.clear(); }},
        {"truncated to one page", [](auto& b, auto&) { b.resize(512); }},
        {"cut in mid-page", [](auto& b, auto&) { b.resize(b.size() - 100); }},
        {"last page missing", [](auto& b, auto&) { b.resize(b.size() - 512); }},
        {"all bytes 0xFF", [](auto& b, auto&) { std::fill(b.begin(), b.end(), '\xFF'); }},
        {"all bytes zero", [](auto& b, auto&) { std::fill(b.begin(), b.end(), '\0'); }},
        {"left half-written", [](auto& b, auto&) { std::memcpy(u8(b) + kMarkOffset, kMark, sizeof kMark); }},
        {"directory key length", [](auto& b, auto&) { put16(b, 12, 8); }},
        {"not a compact index", [](auto& b, auto&) { b[14] = 0x40; }},
        {"directory root past the end", [size](auto& b, auto&) { put32(b, 0, size + 512); }},
        {"directory root unaligned", [](auto& b, auto&) { put32(b, 0, 1025); }},
        {"directory root zero", [](auto& b, auto&) { put32(b, 0, 0); }},
        {"tag header past the end",
         [size](auto& b, auto&) { editLeaf(b, le32(u8(b)), 10, ' ', [size](Node& n) { n.recs[1] = size; }); }},
        {"tag header inside another tag",
         [](auto& b, auto& f) { editLeaf(b, le32(u8(b)), 10, ' ', [&f](Node& n) { n.recs[1] = f.leaf0; }); }},
        {"tag root past the end", [size](auto& b, auto& f) { put32(b, f.bigHeader, size); }},
        {"tag root in the file header", [](auto& b, auto& f) { put32(b, f.bigHeader, 512); }},
        {"tag root unaligned", [](auto& b, auto& f) { put32(b, f.numHeader, f.numRoot + 8); }},
        {"key length 0", [](auto& b, auto& f) { put16(b, f.bigHeader + 12, 0); }},
        {"key length 241", [](auto& b, auto& f) { put16(b, f.bigHeader + 12, 241); }},
        {"key length not the pages'", [](auto& b, auto& f) { put16(b, f.bigHeader + 12, 20); }},
        {"key expression beyond its pool", [](auto& b, auto& f) { put16(b, f.bigHeader + 510, 600); }},
        {"FOR expression beyond its pool", [](auto& b, auto& f) { put16(b, f.bigHeader + 506, 510); }},
        {"empty key expression", [](auto& b, auto& f) { b[f.bigHeader + 512] = 0; }},
        {"impossible key count in a leaf", [](auto& b, auto& f) { put16(b, f.leaf0 + 2, 300); }},
        {"key count past the key text", [](auto& b, auto& f) { put16(b, f.numRoot + 2, 60); }},
        {"record mask not its bit count", [](auto& b, auto& f) { put32(b, f.leaf0 + 14, 0x1234); }},
        {"dup mask not its bit count", [](auto& b, auto& f) { b[f.leaf0 + 18] = 0x0F; }},
        {"bit counts not the entry size", [](auto& b, auto& f) { ++b[f.leaf0 + 20]; }},
        {"entry size zero", [](auto& b, auto& f) { b[f.leaf0 + 23] = 0; }},
        {"free space word wrong", [](auto& b, auto& f) { put16(b, f.leaf0 + 12, le16(u8(b) + f.leaf0 + 12) + 1); }},
        {"dup + trail beyond the key",
         [](auto& b, auto& f) { orEntry(b, f.leaf1, 3, uint64_t{0x1F} << (u8(b)[f.leaf1 + 20] + u8(b)[f.leaf1 + 21])); }},
        {"first entry shares bytes", [](auto& b, auto& f) { orEntry(b, f.leaf0, 0, uint64_t{1} << u8(b)[f.leaf0 + 20]); }},
        {"keys out of order in a leaf",
         [](auto& b, auto& f) { editLeaf(b, f.numRoot, 8, '\0', [](Node& n) { std::swap(n.recs[0], n.recs[1]); }); }},
        {"keys out of order across leaves",  // every key of the second leaf starts with A instead of R
         [](auto& b, auto& f) {
             editLeaf(b, f.leaf1, 30, ' ', [](Node& n) {
                 for (size_t i = 0; i < n.size(); ++i) n.key(i)[0] = 'A';
             });
         }},
        {"interior node without keys", [](auto& b, auto& f) { put16(b, f.bigRoot + 2, 0); }},
        {"interior node over capacity", [](auto& b, auto& f) { put16(b, f.bigRoot + 2, 100); }},
        {"child pointer to its parent", [](auto& b, auto& f) { putBe32(u8(b) + f.bigRoot + 12 + 34, f.bigRoot); }},
        {"child pointer to a sibling", [](auto& b, auto& f) { putBe32(u8(b) + f.bigRoot + 12 + 34, f.leaf1); }},
        {"child pointer to a tag header", [](auto& b, auto& f) { putBe32(u8(b) + f.bigRoot + 12 + 34, f.numHeader); }},
        {"child pointer past the end", [size](auto& b, auto& f) { putBe32(u8(b) + f.bigRoot + 12 + 34, size); }},
        {"child pointer unaligned", [](auto& b, auto& f) { putBe32(u8(b) + f.bigRoot + 12 + 34, f.leaf0 + 4); }},
        {"interior key not its child's last", [](auto& b, auto& f) { b[f.bigRoot + 12 + 29] ^= 1; }},
        {"interior record not its child's last", [](auto& b, auto& f) { b[f.bigRoot + 12 + 33] ^= 1; }},
        {"leaf marked interior", [](auto& b, auto& f) { put16(b, f.leaf0, 0); }},
        {"sibling cycle", [](auto& b, auto& f) { put32(b, f.leaf0 + 8, f.leaf0); }},
        {"right link skips a leaf", [](auto& b, auto& f) { put32(b, f.leaf0 + 8, f.leaf1 + 512); }},
        {"left link wrong", [](auto& b, auto& f) { put32(b, f.leaf1 + 4, 0xFFFFFFFF); }},
        {"last leaf has a right link", [](auto& b, auto& f) { put32(b, f.numRoot + 8, f.leaf0); }},
        {"free list into a live page", [](auto& b, auto& f) { put32(b, 4, f.leaf0); }},
        {"free list loop",
         [](auto& b, auto&) {
             const uint32_t p = static_cast<uint32_t>(b.size());
             b.resize(b.size() + 1024, 0);
             put32(b, p, p + 512);
             put32(b, p + 512, p);
             put32(b, 4, p);
         }},
        {"free list unaligned", [](auto& b, auto&) { put32(b, 4, 1030); }},
    };
    TempDir dir;
    const auto file = dir / "d.cdx";
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::string bytes = fx.bytes;
        d.apply(bytes, fx);
        writeFile(file, bytes);
        try {
            auto f = dbf::CdxFile::open(file);
            for (size_t i = 0; i < f->tagCount(); ++i) readEveryWay(f->tag(i));
            ADD_FAILURE() << "opened without complaint";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
            EXPECT_NE(std::string(e.what()).find("d.cdx"), std::string::npos) << e.what();
        }
    }
}

// A leaf sound in itself, and in order with its own parent, whose first entry sorts before the leaves
// under the parent to its left: every way of reading the tag reports the damage before it gives out
// any entry that is not in the tag as written (the first leaf under the root's second child of BIG
// gets a first key that belongs at the very beginning).
TEST(CdxDamage, LeafOutOfOrderUnderAnotherParentIsDamageBeforeAnyWrongEntry) {
    Fixture fx = makeFixture();
    TempDir dir;
    writeFile(dir / "sound.cdx", fx.bytes);
    std::set<std::pair<std::string, uint32_t>> written;
    for (const dbf::KeyEntry& e : allEntries(dbf::CdxFile::open(dir / "sound.cdx")->tag(0)))
        written.insert({e.key, e.recno});
    Node root;
    decodeNode(u8(fx.bytes) + fx.bigRoot, fx.bigRoot, 30, ' ', root);
    ASSERT_FALSE(root.leaf);
    Node second;
    decodeNode(u8(fx.bytes) + root.kids[1], root.kids[1], 30, ' ', second);
    ASSERT_FALSE(second.leaf) << "BIG must have three levels";
    const std::string wrong = charKey("A", 30);
    editLeaf(fx.bytes, second.kids[0], 30, ' ', [&](Node& n) { std::memcpy(n.key(0), wrong.data(), 30); });

    struct Way {
        const char* name;
        std::function<void(dbf::CdxTag&, const std::function<void(const dbf::KeyEntry&)>&)> read;
    };
    const Way ways[] = {
        {"by ordinal",
         [](dbf::CdxTag& tag, auto give) {
             for (uint32_t i = 0, n = tag.size(); i < n; ++i) give(tag.at(i));
         }},
        {"forwards",
         [](dbf::CdxTag& tag, auto give) {
             dbf::KeyEntry e, f;
             for (bool more = tag.first(e); more; more = tag.next(e.key, e.recno, f), e.swap(f)) give(e);
         }},
        {"backwards",
         [](dbf::CdxTag& tag, auto give) {
             dbf::KeyEntry e, f;
             for (bool more = tag.last(e); more; more = tag.prev(e.key, e.recno, f), e.swap(f)) give(e);
         }},
        {"by search of every key written",
         [&written](dbf::CdxTag& tag, auto give) {
             dbf::KeyEntry e;
             for (const auto& [key, rec] : written)
                 if (tag.lowerEntry(key, rec, e)) give(e);
         }},
    };
    const auto file = dir / "wrong.cdx";
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        writeFile(file, fx.bytes);
        size_t given = 0;
        try {
            auto f = dbf::CdxFile::open(file);
            way.read(f->tag(0), [&](const dbf::KeyEntry& e) {
                ++given;
                ASSERT_TRUE(written.count({e.key, e.recno})) << "entry not in the tag: record " << e.recno;
            });
            ADD_FAILURE() << "read through without complaint";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
        }
        EXPECT_LT(given, written.size());
    }
}

namespace {

// A tag of two levels, a root over several leaves: distinct keys, then one key for 400 records (a run
// over more than one leaf, so that a leaf begins with the key its left neighbour ends with), then
// distinct keys again.
struct TwoLevels {
    static constexpr uint16_t K = 10;
    std::string bytes;
    uint32_t root = 0;
    std::vector<uint32_t> leaves;        // the root's children, in order
    std::vector<dbf::KeyEntry> written;  // in stored order
};

TwoLevels makeTwoLevels() {
    TwoLevels t;
    const auto numbered = [&t](char first, int n) {
        std::string key(1, first);
        key += std::to_string(n);
        return charKey(key, t.K);
    };
    uint32_t r = 0;
    for (int i = 0; i < 150; ++i) t.written.push_back({numbered('A', 1000 + i), ++r});
    for (int i = 0; i < 400; ++i) t.written.push_back({charKey("MISMO", t.K), ++r});
    for (int i = 0; i < 150; ++i) t.written.push_back({numbered('Z', 1000 + i), ++r});
    TempDir dir;
    dbf::CdxFile::create(dir / "t.cdx")
        ->addTag({"T", "UPPER(NOMBRE)", "", t.K, KeyKind::Character, false, false}, t.written);
    t.bytes = readFile(dir / "t.cdx");
    const uint8_t* b = u8(t.bytes);
    Node directory, root;
    decodeNode(b + le32(b), le32(b), 10, ' ', directory);
    t.root = le32(b + directory.recs[0]);
    decodeNode(b + t.root, t.root, t.K, ' ', root);
    t.leaves = root.kids;
    return t;
}

// The leaf that begins with the key its left neighbour ends with (inside the run).
size_t leafInsideTheRun(TwoLevels& t) {
    for (size_t j = 2; j + 1 < t.leaves.size(); ++j) {
        Node left, leaf;
        decodeNode(u8(t.bytes) + t.leaves[j - 1], t.leaves[j - 1], t.K, ' ', left);
        decodeNode(u8(t.bytes) + t.leaves[j], t.leaves[j], t.K, ' ', leaf);
        if (std::memcmp(left.lastKey(), leaf.key(0), t.K) == 0) return j;
    }
    return 0;
}

// Every question a reader asks of a tag, each answer checked as it comes against what the sound file
// answers: a wrong one throws WrongAnswer.
struct WrongAnswer {
    std::string what;
};

struct Reading {
    const char* name;
    std::function<void(dbf::CdxTag&, const std::vector<dbf::KeyEntry>&)> read;
};

bool before(const dbf::KeyEntry& a, const dbf::KeyEntry& b) {
    return a.key != b.key ? a.key < b.key : a.recno < b.recno;
}

// The first written entry at or after (key, rec); null when none.
const dbf::KeyEntry* soundLower(const std::vector<dbf::KeyEntry>& w, const std::string& key, uint32_t rec) {
    const auto it = std::lower_bound(w.begin(), w.end(), dbf::KeyEntry{key, rec}, before);
    return it == w.end() ? nullptr : &*it;
}

void expectEntry(const dbf::KeyEntry* sound, bool found, const dbf::KeyEntry& given, const char* asked) {
    if (found != (sound != nullptr))
        throw WrongAnswer{std::string(asked) +
                          (found ? ": an entry where there is none" : ": nothing found")};
    if (sound && !(given == *sound))
        throw WrongAnswer{std::string(asked) + ": record " + std::to_string(given.recno) + " instead of " +
                          std::to_string(sound->recno)};
}

// Entries handed out one after another must be entries written, each beyond the one before it.
struct InOrder {
    const std::vector<dbf::KeyEntry>& written;
    bool forwards;
    std::optional<dbf::KeyEntry> last;
    void operator()(const dbf::KeyEntry& e) {
        if (!std::binary_search(written.begin(), written.end(), e, before))
            throw WrongAnswer{"record " + std::to_string(e.recno) + " with a key it was not written with"};
        if (last && !(forwards ? before(*last, e) : before(e, *last)))
            throw WrongAnswer{"record " + std::to_string(e.recno) + " out of order"};
        last = e;
    }
};

const Reading kReadings[] = {
    {"by ordinal, forwards",
     [](dbf::CdxTag& tag, const auto& w) {
         InOrder give{w, true, {}};
         for (uint32_t i = 0, n = tag.size(); i < n; ++i) give(tag.at(i));
     }},
    {"by ordinal, backwards",
     [](dbf::CdxTag& tag, const auto& w) {
         InOrder give{w, false, {}};
         for (uint32_t i = tag.size(); i-- > 0;) give(tag.at(i));
     }},
    {"walk forwards",
     [](dbf::CdxTag& tag, const auto& w) {
         InOrder give{w, true, {}};
         dbf::KeyEntry e, f;
         for (bool more = tag.first(e); more; more = tag.next(e.key, e.recno, f), e.swap(f)) give(e);
     }},
    {"walk backwards",
     [](dbf::CdxTag& tag, const auto& w) {
         InOrder give{w, false, {}};
         dbf::KeyEntry e, f;
         for (bool more = tag.last(e); more; more = tag.prev(e.key, e.recno, f), e.swap(f)) give(e);
     }},
    {"seek of every entry and of every key",
     [](dbf::CdxTag& tag, const auto& w) {
         dbf::KeyEntry e;
         for (const dbf::KeyEntry& x : w) {
             expectEntry(soundLower(w, x.key, x.recno), tag.lowerEntry(x.key, x.recno, e), e, "entry");
             expectEntry(soundLower(w, x.key, 0), tag.lowerEntry(x.key, 0, e), e, "key");
         }
     }},
    {"lower bound of every entry",
     [](dbf::CdxTag& tag, const auto& w) {
         for (const dbf::KeyEntry& x : w) {
             const uint32_t o = tag.lowerBound(x.key, x.recno);
             if (o >= tag.size()) throw WrongAnswer{"lower bound past the end"};
             expectEntry(&x, true, tag.at(o), "lower bound");
         }
     }},
    {"prefix seek of every key, then skips while the key is the same",
     [](dbf::CdxTag& tag, const auto& w) {
         for (size_t i = 0; i < w.size(); ++i) {
             if (i && w[i].key == w[i - 1].key) continue;
             uint32_t o = tag.seekPrefix(w[i].key);
             for (size_t k = i; k < w.size() && w[k].key == w[i].key; ++k, ++o) {
                 if (o >= tag.size()) throw WrongAnswer{"prefix seek past the end"};
                 expectEntry(&w[k], true, tag.at(o), "prefix");
             }
         }
     }},
    {"skips forwards and backwards from entries all over the tag",
     [](dbf::CdxTag& tag, const auto& w) {
         dbf::KeyEntry e;
         for (size_t k = 0; k < w.size(); ++k) {
             const size_t i = k * 37 % w.size();  // never where the walk stopped
             expectEntry(i + 1 < w.size() ? &w[i + 1] : nullptr, tag.next(w[i].key, w[i].recno, e), e,
                         "next");
             expectEntry(i > 0 ? &w[i - 1] : nullptr, tag.prev(w[i].key, w[i].recno, e), e, "prev");
         }
     }},
};

}  // namespace

// A leaf's first entry out of order with the leaf to its left, and separately an interior page's child
// pointer naming a leaf of another place in the tree (one the reading may have placed already, coming
// from either side): every walk, seek, skip and lower-bound search raises the damage, and every entry
// it gives before is one the sound file gives for the same question.
TEST(CdxDamage, OrderBrokenWhereLeavesMeetIsDamageForEveryWayOfReading) {
    TwoLevels t = makeTwoLevels();
    const size_t j = leafInsideTheRun(t);
    ASSERT_GT(j, 0u) << "no leaf begins inside the run";
    {
        Node leaf;
        decodeNode(u8(t.bytes) + t.leaves[0], t.leaves[0], t.K, ' ', leaf);
        ASSERT_TRUE(leaf.leaf) << "the tag must have two levels";
    }
    const uint32_t childPointer = t.root + 12 + static_cast<uint32_t>(j) * (t.K + 8) + t.K + 4;
    const Damage damages[] = {
        {"first entry of a leaf: record number below the last of the same key to its left",
         [&](std::string& b, const Fixture&) {
             uint8_t* p = u8(b) + t.leaves[j];
             const uint32_t nb = p[23];
             const uint64_t recMask = le32(p + 14);
             uint64_t v = 0;
             for (uint32_t k = 0; k < nb; ++k) v |= static_cast<uint64_t>(p[24 + k]) << (8 * k);
             v = (v & ~recMask) | 1;  // record 1, whose key comes first in the tag
             for (uint32_t k = 0; k < nb; ++k) p[24 + k] = static_cast<uint8_t>(v >> (8 * k));
         }},
        {"first entry of a leaf: key below the leaf to its left",
         [&](std::string& b, const Fixture&) {
             const std::string low = charKey("A0500", t.K);
             editLeaf(b, t.leaves[j], t.K, ' ', [&](Node& n) { std::memcpy(n.key(0), low.data(), t.K); });
         }},
        {"child pointer naming the leaf two to the left",
         [&](std::string& b, const Fixture&) { putBe32(u8(b) + childPointer, t.leaves[j - 2]); }},
        {"child pointer naming the leaf to the right",
         [&](std::string& b, const Fixture&) { putBe32(u8(b) + childPointer, t.leaves[j + 1]); }},
    };
    TempDir dir;
    const auto file = dir / "t.cdx";
    for (const Reading& r : kReadings) {  // the readings themselves, on the sound file
        SCOPED_TRACE(r.name);
        writeFile(file, t.bytes);
        try {
            auto f = dbf::CdxFile::open(file);
            r.read(f->tag(0), t.written);
        } catch (const WrongAnswer& w) {
            ADD_FAILURE() << w.what;
        }
    }
    for (const Damage& d : damages) {
        std::string bytes = t.bytes;
        d.apply(bytes, Fixture{});
        for (const Reading& r : kReadings) {
            SCOPED_TRACE(std::string(d.what) + ", " + r.name);
            writeFile(file, bytes);
            try {
                auto f = dbf::CdxFile::open(file);
                r.read(f->tag(0), t.written);
                ADD_FAILURE() << "read through without complaint";
            } catch (const dbf::Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
            } catch (const WrongAnswer& w) {
                ADD_FAILURE() << "before any damage was raised, " << w.what;
            }
        }
    }
}

// Unknown attribute bits, a free-list word of -1 and a wrong root bit are tolerated.
TEST(CdxDamage, ToleratesHarmlessVariations) {
    Fixture fx = makeFixture();
    put16(fx.bytes, fx.leaf0, le16(u8(fx.bytes) + fx.leaf0) | 0x0C);
    put32(fx.bytes, 4, 0xFFFFFFFF);
    put16(fx.bytes, fx.leaf1, 3);
    TempDir dir;
    writeFile(dir / "v.cdx", fx.bytes);
    auto f = dbf::CdxFile::open(dir / "v.cdx");
    EXPECT_EQ(f->tag(0).size(), 3000u);
    f->tag(0).insert(charKey("ZZ", 30), 3001);
    f->flush();
}

// Opening reads no tree page: damage deep in a tag is found when a walk reaches it, and the file is
// then stamped so that the next opening refuses it (and the index gets rebuilt).
TEST(CdxDamage, DamageIsFoundWhenReachedAndTheFileIsRefusedFromThenOn) {
    Fixture fx = makeFixture();
    put16(fx.bytes, fx.leaf1, 0);  // the second leaf of BIG claims to be an interior page
    TempDir dir;
    const auto file = dir / "late.cdx";
    writeFile(file, fx.bytes);
    {
        auto f = dbf::CdxFile::open(file);
        dbf::CdxTag& big = *f->findTag("BIG");
        dbf::KeyEntry e, next;
        ASSERT_TRUE(big.first(e));  // the first leaf is sound
        EXPECT_EQ(allEntries(*f->findTag("NUM")).size(), 50u);
        try {
            while (big.next(e.key, e.recno, next)) e.swap(next);
            ADD_FAILURE() << "the damaged leaf was walked through";
        } catch (const dbf::Error& err) {
            EXPECT_EQ(err.code(), ErrorCode::Corrupt) << err.what();
        }
        EXPECT_THROW(f->flush(), dbf::Error);  // nothing more is written to it
    }
    try {
        dbf::CdxFile::open(file);
        ADD_FAILURE() << "a file found damaged opened again";
    } catch (const dbf::Error& err) {
        EXPECT_EQ(err.code(), ErrorCode::Corrupt) << err.what();
    }
}

// A run of inserts taken into the tree at the flush: a damaged page it reaches is damage, the file is
// refused from then on and no page of it is written.
TEST(CdxDamage, ARunOfInsertsFindsDamageBeforeWritingAnything) {
    const Damage damages[] = {
        {"a leaf that claims to be an interior page",
         [](std::string& b, const Fixture& fx) { put16(b, fx.leaf1, 0); }},
        {"a leaf out of order under another parent",
         [](std::string& b, const Fixture& fx) {
             Node root;
             decodeNode(u8(b) + fx.bigRoot, fx.bigRoot, 30, ' ', root);
             Node second;
             decodeNode(u8(b) + root.kids[1], root.kids[1], 30, ' ', second);
             const std::string wrong = charKey("A", 30);
             editLeaf(b, second.kids[0], 30, ' ', [&](Node& n) { std::memcpy(n.key(0), wrong.data(), 30); });
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Fixture fx = makeFixture();
        d.apply(fx.bytes, fx);
        TempDir dir;
        const auto file = dir / "d.cdx";
        writeFile(file, fx.bytes);
        try {
            auto f = dbf::CdxFile::open(file);
            dbf::CdxTag& big = *f->findTag("BIG");
            // Keys between those of the tag, all over it: the run reaches every leaf.
            for (uint32_t r = 1; r <= 200; ++r)
                big.insert(charKey("RECETA " + std::to_string(r * 15 % 3001) + "5", 30), 3000 + r);
            f->flush();
            ADD_FAILURE() << "the inserts went through";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
        }
        std::string after = readFile(file);
        ASSERT_EQ(after.size(), fx.bytes.size()) << "pages were added";
        std::memcpy(after.data() + kMarkOffset, fx.bytes.data() + kMarkOffset, sizeof kMark);
        EXPECT_TRUE(after == fx.bytes) << "pages were written";
        EXPECT_THROW(dbf::CdxFile::open(file), dbf::Error);
    }
}

// A page changed on disk behind our back is checked again when it is read back.
TEST(CdxDamage, PagesReadAgainAreCheckedAgain) {
    const Fixture fx = makeFixture();
    TempDir dir;
    const auto file = dir / "c.cdx";
    writeFile(file, fx.bytes);
    const size_t normal = leafCacheBudget();
    setLeafCacheBudget(0);  // no leaf stays decoded
    auto f = dbf::CdxFile::open(file);
    std::string changed = fx.bytes;
    put16(changed, fx.leaf0 + 2, le16(u8(changed) + fx.leaf0 + 2) - 1);
    writeFile(file, changed);
    try {
        allEntries(f->tag(0));
        ADD_FAILURE() << "changed page not noticed";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
    }
    setLeafCacheBudget(normal);
}

TEST(CdxDamage, OpeningErrors) {
    TempDir dir;
    try {
        dbf::CdxFile::open(dir / "missing.cdx");
        ADD_FAILURE();
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotFound);
    }
    try {
        dbf::CdxFile::open(dir.path());  // a folder in place of an index
        ADD_FAILURE();
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Corrupt) << e.what();
    }
    auto first = dbf::CdxFile::create(dir / "x.cdx");
    for (auto attempt : {+[](const std::filesystem::path& p) { dbf::CdxFile::open(p); },
                         +[](const std::filesystem::path& p) { dbf::CdxFile::create(p); }}) {
        try {
            attempt(dir / "x.cdx");
            ADD_FAILURE() << "second use of a locked file";
        } catch (const dbf::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Locked) << e.what();
        }
    }
    first.reset();
    EXPECT_NO_THROW(dbf::CdxFile::open(dir / "x.cdx"));
}
