#pragma once
// One CDX page as the engine holds it in memory, and its translation to and from the 512 bytes on
// disk.
//
// Page layout (all pointers are byte offsets into the file, 0xFFFFFFFF meaning "none"):
//   0  u16 attributes: 0x01 root, 0x02 leaf (other bits ignored)
//   2  u16 number of entries
//   4  u32 left sibling, 8 u32 right sibling (every level is a doubly linked list in key order)
// Interior page: from 12, n entries of K key bytes + BE u32 record + BE u32 child; entry i holds the
//   greatest (key, record) of child i's subtree.
// Leaf page: 12 u16 free bytes, 14 u32 record mask, 18 u8 dup mask, 19 u8 trail mask, 20 RB, 21 DB,
//   22 TB, 23 NB; from 24, n little-endian NB-byte entries (record in the low RB bits, then DB bits of
//   bytes shared with the previous key, then TB bits of trailing filler); the remaining key bytes are
//   packed downwards from the end of the page, entry 0's last byte at 511.
//
// Keys are held decoded (full K bytes each) so that searches compare plain bytes; a leaf remembers how
// many bytes of key text its entries need once compressed, which decides when it must split.

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/bytes.h"

namespace dbf::cdx {

static_assert(std::endian::native == std::endian::little, "keys are compared eight bytes at a time as words");

constexpr uint32_t kPage = 512;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kLeafRoom = kPage - 24;  // bytes for entries and key text in a leaf
constexpr uint32_t kMaxKey = 240;
constexpr uint32_t kUnknownCount = 0xFFFFFFFF;

// A page that cannot be what it claims to be; the store turns it into dbf::Error with the file name.
struct PageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Entries an interior page holds for key length K.
inline uint32_t interiorCapacity(uint32_t K) {
    return (kPage - 12) / (K + 8);
}

// Bit widths of one leaf's entries.
struct LeafLayout {
    uint8_t nb = 0, rb = 0, db = 0, tb = 0;
};
// Dup and trail counts get as many bits as K needs; the record part grows a byte at a time until it
// holds maxRecno.
LeafLayout leafLayout(uint32_t K, uint32_t maxRecno);

// Compares K key bytes as unsigned bytes, eight at a time: searches compare many keys that differ
// early, where a call to memcmp costs more than the comparison.
inline int compareKeys(const char* a, const char* b, uint32_t K) {
    uint32_t i = 0;
    for (; i + 8 <= K; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    for (; i < K; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return 0;
}

// Compares (a, ra) with (b, rb): keys as unsigned bytes, then record numbers.
inline int compareEntry(const char* a, uint32_t ra, const char* b, uint32_t rb, uint32_t K) {
    if (int c = compareKeys(a, b, K)) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// Trailing filler bytes of a key (eight at a time while they last).
inline uint32_t trailCount(const char* key, uint32_t K, char filler) {
    const uint64_t fill = 0x0101010101010101ull * static_cast<unsigned char>(filler);
    uint32_t t = 0;
    while (t + 8 <= K) {
        uint64_t w;
        std::memcpy(&w, key + K - t - 8, 8);
        if (w != fill) break;
        t += 8;
    }
    while (t < K && key[K - 1 - t] == filler) ++t;
    return t;
}

// Bytes shared with the previous key of the leaf, capped so that neither this key's nor the previous
// key's filler is ever counted as shared (readers that rebuild fillers differently still agree).
inline uint32_t dupCount(const char* prev, uint32_t prevTrail, const char* key, uint32_t trail, uint32_t K) {
    const uint32_t cap = K - (trail > prevTrail ? trail : prevTrail);
    uint32_t d = 0;
    while (d + 8 <= cap) {
        uint64_t a, b;
        std::memcpy(&a, prev + d, 8);
        std::memcpy(&b, key + d, 8);
        if (a != b) return d + static_cast<uint32_t>(std::countr_zero(a ^ b) / 8);
        d += 8;
    }
    while (d < cap && prev[d] == key[d]) ++d;
    return d;
}

struct Node {
    // What a search reads of each node it passes comes first, in two cache lines: a seek through a
    // large index waits on memory at every level, once per line.
    uint32_t offset = 0;
    uint16_t K = 0;
    bool leaf = true;
    bool root = false;
    bool dirty = false;
    bool placed = false;         // checked against its parent since it was read (made here: true)
    bool kidsAreLeaves = false;  // interior only: the level below is the leaf level...
    bool kidsKnown = false;      // ...as far as known (a page read from the file learns it from a child)
    char filler = ' ';           // byte that pads keys: blank for character keys, NUL for binary ones
    uint64_t tick = 0;           // last use, for eviction
    std::vector<char> keys;      // size() * K bytes
    std::vector<uint32_t> recs;
    // Interior: the children in memory as last reached from here, valid while the store has given
    // up no node since (kidNodesAge) and only for the child whose page the entry still names.
    std::vector<Node*> kidNodes;
    uint64_t kidNodesAge = 0;
    std::vector<uint32_t> kids;    // interior: child page offsets
    std::vector<uint32_t> counts;  // interior: entries below each child, kUnknownCount until counted
                                   // (kept in memory only: the file does not hold them)
    uint32_t left = kNone, right = kNone;
    // Leaf: compressed key bytes of the entries as we would write them; kUnmeasured until a change
    // needs it (a leaf read only for searches and walks is never measured).
    static constexpr uint32_t kUnmeasured = 0xFFFFFFFF;
    mutable uint32_t text = 0;
    size_t charge = 0;  // memory counted against the cache budget

    size_t size() const { return recs.size(); }
    const char* key(size_t i) const { return keys.data() + i * K; }
    char* key(size_t i) { return keys.data() + i * K; }
    const char* lastKey() const { return key(size() - 1); }
    uint32_t lastRec() const { return recs.back(); }
    uint32_t total() const;  // entries in this subtree; kUnknownCount when a child's is not known

    // First entry index whose (key, rec) >= the given pair; size() when none.
    size_t lowerBound(const char* k, uint32_t r) const;

    // Leaf bookkeeping: recompute `text`; the compressed key bytes (measured when not known); the bytes
    // the entries would use with their layout.
    void measure() const;
    uint32_t textBytes() const {
        if (text == kUnmeasured) measure();
        return text;
    }
    uint32_t used() const;
    uint32_t maxRec() const;

    void insertEntry(size_t at, const char* k, uint32_t r);
    void eraseEntry(size_t at);
    // Leaf: the same, keeping `text` up to date from the neighbours alone.
    void insertMeasured(size_t at, const char* k, uint32_t r);
    void eraseMeasured(size_t at);
    uint32_t costAt(size_t i) const;  // compressed key bytes of entry i after entry i-1
    // Moves entries [from, size()) to the end of `to` (same kind of node).
    void moveTail(size_t from, Node& to);
    // Empties the node for another page, keeping the memory its arrays hold.
    void reset();
    size_t memoryBytes() const {
        return sizeof(Node) + keys.capacity() + 4 * (recs.capacity() + kids.capacity() + counts.capacity());
    }
};

// Decodes and checks a page. Throws PageError when the page is inconsistent.
void decodeNode(const uint8_t* page, uint32_t offset, uint16_t K, char filler, Node& out);

// Encodes a node. A leaf must fit (used() <= kLeafRoom).
void encodeNode(const Node& node, uint8_t* page);

// Encodes a leaf from its n entries (keys end to end), given the bytes each key shares with the one
// before it and its trailing filler bytes, as dupCount() and trailCount() give them.
void encodeLeaf(const char* keys, const uint32_t* recs, const uint8_t* dups, const uint8_t* trails,
                uint32_t n, uint32_t K, bool root, uint32_t left, uint32_t right, uint8_t* page);

}  // namespace dbf::cdx
