#include "dbf/cdx_node.h"

#include <algorithm>
#include <cassert>

namespace dbf::cdx {

namespace {

// A leaf of a few dozen long keys; beyond that the prefetch costs more than the probes it spares.
constexpr size_t kPrefetchedKeyBytes = 2048;

uint8_t bitLength(uint32_t v) {
    uint8_t n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace

LeafLayout leafLayout(uint32_t K, uint32_t maxRecno) {
    LeafLayout l;
    const uint8_t bits = bitLength(K);
    l.db = l.tb = bits;
    int nb = bits > 12 ? 5 : (bits > 8 ? 4 : 3);
    int rb = 8 * nb - 2 * bits;
    while (rb < 32 && maxRecno > (1u << rb) - 1) {
        ++nb;
        rb += 8;
    }
    if (rb > 32) {  // the record mask is 32 bits wide: give the spare bits to the counts
        const int spare = rb - 32;
        rb = 32;
        l.db = static_cast<uint8_t>(l.db + spare / 2);
        l.tb = static_cast<uint8_t>(l.tb + spare - spare / 2);
    }
    l.nb = static_cast<uint8_t>(nb);
    l.rb = static_cast<uint8_t>(rb);
    return l;
}

uint32_t Node::total() const {
    if (leaf) return static_cast<uint32_t>(size());
    if (counts.size() != size()) return kUnknownCount;
    uint64_t t = 0;
    for (uint32_t c : counts) {
        if (c == kUnknownCount) return kUnknownCount;
        t += c;
    }
    return t >= kUnknownCount ? kUnknownCount : static_cast<uint32_t>(t);
}

size_t Node::lowerBound(const char* k, uint32_t r) const {
    size_t lo = 0, hi = size();
    // The search's probes depend on one another: asked for together, the node's keys come from
    // memory in the time of one probe rather than one after another.
    const size_t bytes = std::min(keys.size(), kPrefetchedKeyBytes);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(keys.data() + at);
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compareEntry(key(mid), recs[mid], k, r, K) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void Node::measure() const {
    uint32_t sum = 0, prevTrail = 0;
    for (size_t i = 0; i < size(); ++i) {
        const uint32_t t = trailCount(key(i), K, filler);
        const uint32_t d = i ? dupCount(key(i - 1), prevTrail, key(i), t, K) : 0;
        sum += K - d - t;
        prevTrail = t;
    }
    text = sum;
}

uint32_t Node::costAt(size_t i) const {
    const uint32_t t = trailCount(key(i), K, filler);
    if (i == 0) return K - t;
    return K - t - dupCount(key(i - 1), trailCount(key(i - 1), K, filler), key(i), t, K);
}

void Node::insertMeasured(size_t at, const char* k, uint32_t r) {
    textBytes();
    const uint32_t before = at < size() ? costAt(at) : 0;
    insertEntry(at, k, r);
    text = text - before + costAt(at) + (at + 1 < size() ? costAt(at + 1) : 0);
}

void Node::eraseMeasured(size_t at) {
    textBytes();
    const uint32_t before = costAt(at) + (at + 1 < size() ? costAt(at + 1) : 0);
    eraseEntry(at);
    text = text - before + (at < size() ? costAt(at) : 0);
}

uint32_t Node::maxRec() const {
    uint32_t m = 0;
    for (uint32_t r : recs) m = std::max(m, r);
    return m;
}

uint32_t Node::used() const {
    return static_cast<uint32_t>(size()) * leafLayout(K, maxRec()).nb + textBytes();
}

void Node::insertEntry(size_t at, const char* k, uint32_t r) {
    // A page's node grows by half, not by doubling (the cache counts what nodes hold, and most take a
    // few inserts before they split).
    if (recs.size() == recs.capacity()) {
        const size_t more = std::max<size_t>(4, recs.size() / 2);
        keys.reserve(keys.size() + more * K);
        recs.reserve(recs.size() + more);
    }
    keys.insert(keys.begin() + static_cast<ptrdiff_t>(at * K), k, k + K);
    recs.insert(recs.begin() + static_cast<ptrdiff_t>(at), r);
}

void Node::eraseEntry(size_t at) {
    keys.erase(keys.begin() + static_cast<ptrdiff_t>(at * K),
               keys.begin() + static_cast<ptrdiff_t>((at + 1) * K));
    recs.erase(recs.begin() + static_cast<ptrdiff_t>(at));
    if (!leaf) {
        kids.erase(kids.begin() + static_cast<ptrdiff_t>(at));
        counts.erase(counts.begin() + static_cast<ptrdiff_t>(at));
    }
}

void Node::reset() {
    std::vector<char> k = std::move(keys);
    std::vector<uint32_t> r = std::move(recs), c = std::move(kids), n = std::move(counts);
    *this = Node{};
    k.clear();
    r.clear();
    c.clear();
    n.clear();
    keys = std::move(k);
    recs = std::move(r);
    kids = std::move(c);
    counts = std::move(n);
}

void Node::moveTail(size_t from, Node& to) {
    to.keys.insert(to.keys.end(), keys.begin() + static_cast<ptrdiff_t>(from * K), keys.end());
    keys.resize(from * K);
    auto move = [from](std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
        b.insert(b.end(), a.begin() + static_cast<ptrdiff_t>(from), a.end());
        a.resize(from);
    };
    move(recs, to.recs);
    if (!leaf) {
        move(kids, to.kids);
        move(counts, to.counts);
    }
}

void decodeNode(const uint8_t* p, uint32_t offset, uint16_t K, char filler, Node& out) {
    out.reset();
    out.offset = offset;
    out.K = K;
    out.filler = filler;
    const uint16_t attr = le16(p);
    const uint32_t n = le16(p + 2);
    out.leaf = (attr & 0x02) != 0;
    out.root = (attr & 0x01) != 0;
    out.left = le32(p + 4);
    out.right = le32(p + 8);
    if (!out.leaf) {
        const uint32_t cap = interiorCapacity(K);
        if (n == 0 || n > cap)
            throw PageError("nodo interior con " + std::to_string(n) + " claves (1 a " + std::to_string(cap) +
                            ")");
        out.keys.resize(static_cast<size_t>(n) * K);
        out.recs.resize(n);
        out.kids.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = p + 12 + static_cast<size_t>(i) * (K + 8);
            std::memcpy(out.key(i), e, K);
            out.recs[i] = be32(e + K);
            out.kids[i] = be32(e + K + 4);
            if (i && compareEntry(out.key(i - 1), out.recs[i - 1], out.key(i), out.recs[i], K) >= 0)
                throw PageError("claves desordenadas en un nodo interior");
        }
        return;
    }

    const uint32_t freeBytes = le16(p + 12);
    const uint32_t recMask = le32(p + 14);
    const uint32_t dupMask = p[18], trailMask = p[19];
    const uint32_t rb = p[20], db = p[21], tb = p[22], nb = p[23];
    if (nb < 1 || nb > 8 || rb + db + tb != 8 * nb || rb > 32 || db > 8 || tb > 8)
        throw PageError("anchos de bits de la hoja incoherentes");
    if (recMask != (rb == 32 ? 0xFFFFFFFFu : (1u << rb) - 1) || dupMask != (1u << db) - 1 ||
        trailMask != (1u << tb) - 1)
        throw PageError("máscaras de la hoja incoherentes con sus anchos");
    const uint32_t entriesEnd = 24 + n * nb;
    if (entriesEnd > kPage) throw PageError("demasiadas claves para una hoja");
    out.keys.assign(static_cast<size_t>(n) * K, filler);  // every key's trailing filler at once
    out.recs.resize(n);
    uint32_t pos = kPage;
    // While every entry is compressed exactly as we compress (all trailing filler dropped, every
    // shared byte counted within both caps), the leaf's size is what it stores; otherwise it is
    // measured when a change needs it.
    bool asOurs = true;
    uint32_t text = 0, prevTrail = 0;
    const uint64_t entryMask = nb == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * nb)) - 1;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = p + 24 + i * nb;
        uint64_t v = 0;
        if (e + 8 <= p + kPage) {
            std::memcpy(&v, e, 8);  // little-endian: the entry's bytes are the low ones
            v &= entryMask;
        } else {
            for (uint32_t b = 0; b < nb; ++b) v |= static_cast<uint64_t>(e[b]) << (8 * b);
        }
        const uint32_t rec = static_cast<uint32_t>(v & recMask);
        const uint32_t d = static_cast<uint32_t>((v >> rb) & dupMask);
        const uint32_t t = static_cast<uint32_t>((v >> (rb + db)) & trailMask);
        if (d + t > K) throw PageError("cuentas de compresión mayores que la clave");
        if (i == 0 && d) throw PageError("la primera clave de una hoja comparte bytes");
        const uint32_t stored = K - d - t;
        if (pos < entriesEnd + stored) throw PageError("el texto de las claves pisa las entradas");
        pos -= stored;
        char* k = out.key(i);
        if (d) std::memcpy(k, k - K, d);  // the previous key, fillers included
        std::memcpy(k + d, p + pos, stored);
        out.recs[i] = rec;
        // The first d bytes are the previous key's: the order shows in the rest, or in the records.
        if (i) {
            const int c = std::memcmp(k - K + d, k + d, K - d);
            if (c > 0 || (c == 0 && out.recs[i - 1] >= rec))
                throw PageError("claves desordenadas en una hoja");
        }
        if (asOurs) {
            const uint32_t cap = K - std::max(t, prevTrail);
            asOurs = (t == K || k[K - 1 - t] != filler) &&
                     (i == 0 || (d <= cap && (d == cap || k[d] != k[static_cast<ptrdiff_t>(d) - K])));
            text += stored;
        }
        prevTrail = t;
    }
    if (freeBytes != pos - entriesEnd) throw PageError("espacio libre de la hoja incorrecto");
    out.text = asOurs ? text : Node::kUnmeasured;
}

void encodeNode(const Node& node, uint8_t* p) {
    const uint32_t n = static_cast<uint32_t>(node.size());
    const uint32_t K = node.K;
    if (!node.leaf) {
        std::memset(p, 0, kPage);
        putLe16(p, node.root ? 1 : 0);
        putLe16(p + 2, n);
        putLe32(p + 4, node.left);
        putLe32(p + 8, node.right);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* e = p + 12 + static_cast<size_t>(i) * (K + 8);
            std::memcpy(e, node.key(i), K);
            putBe32(e + K, node.recs[i]);
            putBe32(e + K + 4, node.kids[i]);
        }
        return;
    }
    uint8_t dups[kPage], trails[kPage];  // a leaf that fits its page has fewer entries than bytes
    if (n > kPage) throw std::logic_error("CDX leaf over-full");
    uint32_t text = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t t = trailCount(node.key(i), K, node.filler);
        dups[i] = static_cast<uint8_t>(i ? dupCount(node.key(i - 1), trails[i - 1], node.key(i), t, K) : 0);
        trails[i] = static_cast<uint8_t>(t);
        text += K - dups[i] - t;
    }
    // What decided the splits must be what is written.
    assert(node.text == Node::kUnmeasured || node.text == text);
    (void)text;
    encodeLeaf(node.keys.data(), node.recs.data(), dups, trails, n, K, node.root, node.left, node.right, p);
}

void encodeLeaf(const char* keys, const uint32_t* recs, const uint8_t* dups, const uint8_t* trails,
                uint32_t n, uint32_t K, bool root, uint32_t left, uint32_t right, uint8_t* p) {
    std::memset(p, 0, kPage);
    putLe16(p, 2 | (root ? 1 : 0));
    putLe16(p + 2, n);
    putLe32(p + 4, left);
    putLe32(p + 8, right);
    uint32_t text = 0, maxDup = 0, maxTrail = 0, maxRecno = 0;
    for (uint32_t i = 0; i < n; ++i) {
        text += K - dups[i] - trails[i];
        maxDup = std::max<uint32_t>(maxDup, dups[i]);
        maxTrail = std::max<uint32_t>(maxTrail, trails[i]);
        maxRecno = std::max(maxRecno, recs[i]);
    }
    LeafLayout l = leafLayout(K, maxRecno);
    if (n * l.nb + text > kLeafRoom) {
        // Only a leaf read from a file packed tighter than we pack reaches here (unchanged but for its
        // links): give it the narrowest fields its entries allow.
        l.db = bitLength(maxDup);
        l.tb = bitLength(maxTrail);
        const int bits = std::max<int>(bitLength(maxRecno), 1) + l.db + l.tb;
        l.nb = static_cast<uint8_t>((bits + 7) / 8);
        const int spare = std::max(0, 8 * l.nb - l.db - l.tb - 32);  // record field at most 32 bits
        l.rb = static_cast<uint8_t>(8 * l.nb - l.db - l.tb - spare);
        const int toDup = std::min(spare, 8 - l.db);
        l.db = static_cast<uint8_t>(l.db + toDup);
        l.tb = static_cast<uint8_t>(l.tb + spare - toDup);
        if (n * l.nb + text > kLeafRoom)
            throw std::logic_error("CDX leaf over-full");  // never write past the page
    }
    putLe32(p + 14, l.rb == 32 ? 0xFFFFFFFFu : (1u << l.rb) - 1);
    p[18] = static_cast<uint8_t>((1u << l.db) - 1);
    p[19] = static_cast<uint8_t>((1u << l.tb) - 1);
    p[20] = l.rb;
    p[21] = l.db;
    p[22] = l.tb;
    p[23] = l.nb;
    // The entries first, eight bytes a store (each overwrites the spill of the one before; the last
    // one's spill is cleared below or covered by key text), then the key text downwards from the end.
    const uint32_t entriesEnd = 24 + n * l.nb;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t v = static_cast<uint64_t>(recs[i]) | static_cast<uint64_t>(dups[i]) << l.rb |
                           static_cast<uint64_t>(trails[i]) << (l.rb + l.db);
        uint8_t* e = p + 24 + i * l.nb;
        if (e + 8 <= p + kPage) {
            std::memcpy(e, &v, 8);  // little-endian: the entry's bytes first
        } else {
            for (uint32_t b = 0; b < l.nb; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    uint32_t pos = kPage;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t d = dups[i], stored = K - d - trails[i];
        pos -= stored;
        std::memcpy(p + pos, keys + static_cast<size_t>(i) * K + d, stored);
    }
    std::memset(p + entriesEnd, 0, pos - entriesEnd);
    putLe16(p + 12, pos - entriesEnd);
}

}  // namespace dbf::cdx
