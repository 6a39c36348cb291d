/*
 * Finds, counts and changes the entries of one CDX tree, each entry being K key bytes plus a
 * record number, on pages held by a Store; TreeWriter builds a whole new tree from entries added
 * in order. Tree descends from root_ through child(), which checks each page against its parent
 * the first time it is reached and keeps child pointers until the Store's age moves on. Each
 * parent holds per-child entry counts, filled in only as ordinal questions (size, at, lowerBound)
 * need them. Insert and erase record their way down in path_, change the leaf, then propagate()
 * carries split, merged or emptied pages up, grows a new root when several parts are left at the
 * top, and collapses single-entry roots. A Pos is a leaf page and an index, checked again by
 * leafAt on each use.
 */
#include "dbf/cdx_tree.h"

#include <algorithm>
#include <limits>

namespace dbf::cdx {

namespace {

// Depth limit for child(): past it the tree is reported as damaged, so no descent goes below 64
// levels.
constexpr size_t kMaxDepth = 64;

// Suffix giving the page offset, added to the damage messages below.
std::string pageRef(uint32_t offset) {
    return " (página " + std::to_string(offset) + ")";
}

}  // namespace

// A page reached through a sibling link rather than from its parent: only its kind is checked
// here, and its root flag comes from root_.
Node* Tree::node(uint32_t offset, bool leaf) {
    Node* n = store_.get(offset, K_, filler_);
    if (n->leaf != leaf) store_.damaged("tipo de página inesperado" + pageRef(offset));
    n->root = offset == root_;
    return n;
}

// Every descent starts here. The sibling check runs only when the page was decoded just now; a
// root already in memory was checked when it was read.
Node* Tree::rootNode() {
    bool decoded = false;
    Node* n = store_.get(root_, K_, filler_, &decoded);
    // The root is alone on its level: a sibling link there points at nothing a change may follow.
    if (decoded && (n->left != kNone || n->right != kNone))
        store_.damaged("raíz con páginas hermanas" + pageRef(root_));
    n->root = true;
    n->placed = true;  // nothing above it to agree with
    if (n->leaf) {
        // A negative leafDepth_ means it is not known yet. The first leaf reached fixes it, and
        // every later leaf must agree.
        if (leafDepth_ < 0) leafDepth_ = 0;
        if (leafDepth_ != 0) store_.damaged("hojas a distinta profundidad" + pageRef(root_));
    }
    return n;
}

// The lower bound for child i is the separator of child i-1, which is that child's greatest entry.
// Child 0 inherits the bound from above; Bound{} with a null key means there is none.
Tree::Bound Tree::boundOf(const Node* parent, size_t i, Bound low) {
    return i > 0 ? Bound{parent->key(i - 1), parent->recs[i - 1]} : low;
}

// Returns child i of parent, which sits at depth+1. A pointer from kidNodes is reused only while
// the Store's age is unchanged and the node still sits at kids[i]; otherwise the page is looked up
// and checked again.
Node* Tree::child(Node* parent, size_t i, size_t depth, Bound low) {
    if (depth + 1 > kMaxDepth) store_.damaged("árbol demasiado profundo");
    // The child as reached last time, without looking its page up again (it was checked then).
    const uint64_t age = store_.age();
    if (parent->kidNodesAge == age && i < parent->kidNodes.size()) {
        Node* c = parent->kidNodes[i];
        if (c && c->offset == parent->kids[i]) {
            store_.touch(c);
            return c;
        }
    }
    Node* c = reachChild(parent, i, depth, boundOf(parent, i, low));
    // The table is rebuilt, all null, when the age has moved on or parent's entry count changed,
    // since inserts and erases shift indexes; no slot keeps a pointer from before.
    if (parent->kidNodesAge != age || parent->kidNodes.size() != parent->size()) {
        // Room for a full node at once: splits below add entries one at a time.
        parent->kidNodes.reserve(std::max<size_t>(parent->size(), interiorCapacity(K_)));
        parent->kidNodes.assign(parent->size(), nullptr);
        parent->kidNodesAge = age;
    }
    parent->kidNodes[i] = c;
    return c;
}

// Called on the first reach of a child. It fixes, or checks, whether parent's children are leaves,
// and for a leaf checks the tree's leaf depth; the root is at 0, so a leaf under the root is at 1.
Node* Tree::reachChild(Node* parent, size_t i, size_t depth, Bound low) {
    Node* c = store_.get(parent->kids[i], K_, filler_);
    if (!parent->kidsKnown) {
        parent->kidsAreLeaves = c->leaf;
        parent->kidsKnown = true;
    } else if (c->leaf != parent->kidsAreLeaves) {
        store_.damaged("hojas a distinta profundidad" + pageRef(c->offset));
    }
    if (c->leaf) {
        if (leafDepth_ < 0) leafDepth_ = static_cast<int>(depth + 1);
        if (leafDepth_ != static_cast<int>(depth + 1))
            store_.damaged("hojas a distinta profundidad" + pageRef(c->offset));
    }
    // It must be what the parent says: its last entry is the parent's entry for it, and its first comes
    // after every entry to its left, whose greatest is the nearest separator on the way down. A leaf
    // sound in itself but out of order with its neighbours, also those under another parent, is damage
    // before any of its entries is given. So is a page already in its place elsewhere in the tree that
    // this parent names too (a damaged child pointer): being placed once says nothing of this parent,
    // and the parent's entry tells it apart from the page it should have named.
    if (!c->placed) c->root = false;  // read just now (here, or through a sibling link)
    // Example: parent entries (A,5) and (M,9) with no bound from above. Child 1 must end exactly
    // at (M,9) and start after (A,5), and a leaf count already known must equal the leaf's size.
    if (c->size() == 0 || (c->leaf && parent->counts[i] != kUnknownCount && c->size() != parent->counts[i]) ||
        compareEntry(c->lastKey(), c->lastRec(), parent->key(i), parent->recs[i], K_) != 0 ||
        (low.key && compareEntry(c->key(0), c->recs[0], low.key, low.rec, K_) <= 0))
        store_.damaged("página que no concuerda con su nodo padre" + pageRef(c->offset));
    c->placed = true;
    return c;
}

// Returns the number of entries under child i of n, with n at depth. A count already known is
// returned as it is. When the children are leaves, every unknown count of n is read from page
// headers in one call. Otherwise the child's own counts are summed, recursively, and stored.
uint32_t Tree::countAt(Node* n, size_t i, size_t depth, Bound low) {
    if (n->counts[i] != kUnknownCount) return n->counts[i];
    if (!n->kidsKnown) child(n, 0, depth, low);  // one child read tells what the level below is
    uint64_t total = 0;
    if (n->kidsAreLeaves) {
        if (leafDepth_ >= 0 && leafDepth_ != static_cast<int>(depth + 1))
            store_.damaged("hojas a distinta profundidad" + pageRef(n->offset));
        // Every unknown leaf count of this node at once, from the pages' headers.
        std::vector<uint32_t> kids, counts;
        // Unknown counts are gathered in child order; k below walks the results in that same
        // order.
        for (size_t j = 0; j < n->size(); ++j)
            if (n->counts[j] == kUnknownCount) kids.push_back(n->kids[j]);
        counts.resize(kids.size());
        store_.peekLeafCounts(kids.data(), kids.size(), K_, counts.data());
        for (size_t j = 0, k = 0; j < n->size(); ++j) {
            if (n->counts[j] != kUnknownCount) continue;
            if (counts[k] == 0) store_.damaged("hoja vacía" + pageRef(n->kids[j]));
            n->counts[j] = counts[k++];
        }
        return n->counts[i];
    }
    Node* c = child(n, i, depth, low);
    const Bound below = boundOf(n, i, low);
    for (size_t j = 0; j < c->size(); ++j) total += countAt(c, j, depth + 1, below);
    // kUnknownCount marks a count as not known, so a total reaching it cannot be stored. The
    // uint64_t sum cannot overflow first.
    if (total >= kUnknownCount) store_.damaged("demasiadas claves");
    n->counts[i] = static_cast<uint32_t>(total);
    return n->counts[i];
}

// A root leaf answers from its own size; otherwise the counts of the root's children are summed,
// filling them as needed.
uint32_t Tree::size() {
    Node* r = rootNode();
    if (r->leaf) return static_cast<uint32_t>(r->size());
    uint64_t total = 0;
    for (size_t i = 0; i < r->size(); ++i) total += countAt(r, i, 0, Bound{});
    if (total >= kUnknownCount) store_.damaged("demasiadas claves");
    return static_cast<uint32_t>(total);
}

// Takes a 0-based ordinal, which must be below size(). At each level the counts of all children
// but the last are passed over until the ordinal falls inside one. Example: counts 3, 5, 4 and
// ordinal 6: 6 >= 3 leaves 3, and 3 < 5 picks child 1 at ordinal 3. A larger ordinal lands past
// the end of the last leaf, and damaged() is thrown.
void Tree::at(uint32_t ordinal, std::string& key, uint32_t& rec) {
    Node* n = rootNode();
    Bound low;
    for (size_t depth = 0; !n->leaf; ++depth) {
        size_t c = 0;
        for (; c + 1 < n->size(); ++c) {
            const uint32_t count = countAt(n, c, depth, low);
            if (ordinal < count) break;
            ordinal -= count;
        }
        Node* parent = n;
        n = child(parent, c, depth, low);
        low = boundOf(parent, c, low);
    }
    if (ordinal >= n->size()) store_.damaged("cuentas de claves incoherentes" + pageRef(n->offset));
    key.assign(n->key(ordinal), K_);
    rec = n->recs[ordinal];
}

// Returns the ordinal of the first entry not less than (key, rec): the counts of every subtree
// passed on the left plus the index in the leaf. When every entry is below the key, the tree's
// size is returned and leaf is null. index is set only when a leaf is reached.
uint32_t Tree::lowerBound(const char* key, uint32_t rec, const Node** leaf, size_t* index) {
    Node* n = rootNode();
    Bound low;
    uint64_t base = 0;
    for (size_t depth = 0; !n->leaf; ++depth) {
        const size_t c = n->lowerBound(key, rec);
        if (c == n->size()) {
            if (leaf) *leaf = nullptr;
            for (size_t j = 0; j < c; ++j) base += countAt(n, j, depth, low);
            return static_cast<uint32_t>(base);
        }
        for (size_t j = 0; j < c; ++j) base += countAt(n, j, depth, low);
        Node* parent = n;
        n = child(parent, c, depth, low);
        low = boundOf(parent, c, low);
    }
    const size_t i = n->lowerBound(key, rec);
    if (leaf) *leaf = i < n->size() ? n : nullptr;
    if (index) *index = i;
    return static_cast<uint32_t>(base + i);
}

// A kept position is checked again: the page must still be a leaf that holds that index, and
// place() checks it from the root if it was decoded anew.
Node* Tree::leafAt(const Pos& p) {
    Node* n = store_.get(p.leaf, K_, filler_);
    if (!n->leaf || p.index >= n->size()) store_.damaged("hoja que ha cambiado" + pageRef(p.leaf));
    return place(n);
}

// Looks up a leaf not yet placed from the root, using its first entry, so every page on the way is
// checked. Ending at any other page, or stopping at an interior whose separators all lie below
// that entry, is damage.
Node* Tree::place(Node* leaf) {
    if (leaf->placed) return leaf;
    // Found from the root by its first entry: the way down checks it against its parent and against
    // everything to its left, as any search reaching it would.
    Node* n = rootNode();
    Bound low;
    for (size_t depth = 0; !n->leaf; ++depth) {
        const size_t c = n->lowerBound(leaf->key(0), leaf->recs[0]);
        if (c == n->size()) break;
        Node* parent = n;
        n = child(parent, c, depth, low);
        low = boundOf(parent, c, low);
    }
    if (n != leaf) store_.damaged("hoja fuera de su sitio en el árbol" + pageRef(leaf->offset));
    return leaf;
}

// Follows child 0 down; every bound is empty there. Only an empty root leaf gives false.
bool Tree::first(Pos& p) {
    Node* n = rootNode();
    for (size_t depth = 0; !n->leaf; ++depth) n = child(n, 0, depth, Bound{});
    if (n->size() == 0) return false;
    p = {n->offset, 0};
    return true;
}

// Follows the last child at each level, carrying the low bound so that each child is checked
// against its left neighbour's separator.
bool Tree::last(Pos& p) {
    Node* n = rootNode();
    Bound low;
    for (size_t depth = 0; !n->leaf; ++depth) {
        Node* parent = n;
        n = child(parent, parent->size() - 1, depth, low);
        low = boundOf(parent, parent->size() - 1, low);
    }
    if (n->size() == 0) return false;
    p = {n->offset, static_cast<uint32_t>(n->size() - 1)};
    return true;
}

// Positions on the first entry not less than (key, rec); returns false when every entry is below
// it.
bool Tree::seek(const char* key, uint32_t rec, Pos& p) {
    Node* n = rootNode();
    Bound low;
    for (size_t depth = 0; !n->leaf; ++depth) {
        const size_t c = n->lowerBound(key, rec);
        if (c == n->size()) return false;
        Node* parent = n;
        n = child(parent, c, depth, low);
        low = boundOf(parent, c, low);
    }
    const size_t i = n->lowerBound(key, rec);
    if (i == n->size()) return false;  // only a root leaf: below a parent some entry is >= its own
    p = {n->offset, static_cast<uint32_t>(i)};
    return true;
}

// At the end of a leaf this crosses to the right sibling. That sibling must link back to this
// leaf, hold entries and start strictly after this leaf's last entry, and it is placed from the
// root before use.
bool Tree::next(Pos& p) {
    Node* n = leafAt(p);
    if (p.index + 1 < n->size()) {
        ++p.index;
        return true;
    }
    if (n->right == kNone) return false;
    Node* r = store_.get(n->right, K_, filler_);
    if (!r->leaf || r->left != n->offset || r->size() == 0 ||
        compareEntry(n->lastKey(), n->lastRec(), r->key(0), r->recs[0], K_) >= 0)
        store_.damaged("enlace entre páginas hermanas roto" + pageRef(n->offset));
    r->root = r->offset == root_;
    place(r);
    p = {r->offset, 0};
    return true;
}

bool Tree::prev(Pos& p) {
    Node* n = leafAt(p);
    if (p.index > 0) {
        --p.index;
        return true;
    }
    if (n->left == kNone) return false;
    Node* l = store_.get(n->left, K_, filler_);
    if (!l->leaf || l->right != n->offset || l->size() == 0 ||
        compareEntry(l->lastKey(), l->lastRec(), n->key(0), n->recs[0], K_) >= 0)
        store_.damaged("enlace entre páginas hermanas roto" + pageRef(n->offset));
    l->root = l->offset == root_;
    place(l);
    p = {l->offset, static_cast<uint32_t>(l->size() - 1)};
    return true;
}

// The key points into the node's memory, so it stays valid only as long as the node does (see
// Store::age).
EntryRef Tree::entry(const Pos& p) {
    const Node* n = leafAt(p);
    return {n->key(p.index), n->recs[p.index]};
}

// Returns false when the exact pair is already present. path_ is reused between calls and records
// each interior with the child taken and its low bound. A key beyond every separator goes into the
// last child, becomes that leaf's last entry, and so changes the separators above it.
bool Tree::insert(const char* key, uint32_t rec) {
    std::vector<Step>& path = path_;
    path.clear();
    Node* n = rootNode();
    Bound low;
    while (!n->leaf) {
        size_t c = n->lowerBound(key, rec);
        if (c == n->size()) --c;  // beyond every key: the last child takes it
        path.push_back({n, c, low});
        n = child(n, c, path.size() - 1, low);
        low = boundOf(path.back().node, c, low);
    }
    const size_t pos = n->lowerBound(key, rec);
    if (pos < n->size() && compareEntry(n->key(pos), n->recs[pos], key, rec, K_) == 0) return false;
    // version_ moves only on a real change: the duplicate case returns above without touching it.
    ++version_;
    n->insertMeasured(pos, key, rec);
    store_.markDirty(n);
    // Edge tells splitLeaf where the new entry sits, so that an entry added at either end of the
    // leaf can go to a page of its own.
    const Edge edge = pos + 1 == n->size() ? Edge::Last : (pos == 0 ? Edge::First : Edge::None);
    if (n->used() <= kLeafRoom) {
        // The leaf holds it: above it only the counts grow, and the last keys change when it went last.
        for (size_t level = path.size(); level-- > 0;) {
            Node* p = path[level].node;
            const size_t i = path[level].idx;
            const Node* below = level + 1 < path.size() ? path[level + 1].node : n;
            // A count not known yet stays unknown; it is summed from below when asked for.
            if (p->counts[i] != kUnknownCount) ++p->counts[i];
            if (p->recs[i] != below->lastRec() || std::memcmp(p->key(i), below->lastKey(), K_) != 0) {
                std::memcpy(p->key(i), below->lastKey(), K_);
                p->recs[i] = below->lastRec();
                store_.markDirty(p);
            }
        }
        return true;
    }
    // Too full: the leaf becomes several pages, which take the place of its one entry in the
    // parent, or of the root leaf itself when path is empty.
    propagate(path, path.empty() ? 0 : path.back().idx, 1, splitLeaf(n, edge), edge);
    return true;
}

// Removes the exact pair and returns false when it is absent. An interior whose separators all lie
// below the key proves absence without reading any further.
bool Tree::erase(const char* key, uint32_t rec) {
    std::vector<Step>& path = path_;
    path.clear();
    Node* n = rootNode();
    Bound low;
    while (!n->leaf) {
        const size_t c = n->lowerBound(key, rec);
        if (c == n->size()) return false;
        path.push_back({n, c, low});
        n = child(n, c, path.size() - 1, low);
        low = boundOf(path.back().node, c, low);
    }
    const size_t pos = n->lowerBound(key, rec);
    if (pos == n->size() || compareEntry(n->key(pos), n->recs[pos], key, rec, K_) != 0) return false;
    ++version_;
    n->eraseMeasured(pos);
    store_.markDirty(n);
    if (path.empty()) return true;  // the root leaf may run empty

    Node* parent = path.back().node;
    size_t first = path.back().idx, span = 1;
    std::vector<Node*> parts{n};
    // An emptied leaf leaves the tree: its neighbours are linked past it, the page is freed, and
    // propagate gets no parts, so the parent's entry for it is removed.
    if (n->size() == 0) {
        unlink(n);
        store_.release(n->offset);
        parts.clear();
    } else if (underfull(n)) {
        mergeWithNeighbour(parent, path.size() - 1, path.back().low, n, first, span, parts);
    }
    propagate(path, first, span, std::move(parts), Edge::None);
    return true;
}

// Cuts an overfull leaf into parts that each fit kLeafRoom. The first part stays in the leaf's own
// page, and the others go to fresh pages linked after it; all parts are returned in order. An
// entry that becomes the first of a part stores its whole key, costing alone[i] instead of
// text[i].
std::vector<Node*> Tree::splitLeaf(Node* leaf, Edge edge) {
    const size_t n = leaf->size();
    const uint32_t nb = leafLayout(K_, leaf->maxRec()).nb;  // no part needs more
    // Key bytes of each entry after the one before it, and as the first of a leaf.
    std::vector<uint32_t>& text = splitText_;
    std::vector<uint32_t>& alone = splitAlone_;
    text.resize(n);
    alone.resize(n);
    uint32_t prevTrail = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t t = trailCount(leaf->key(i), K_, filler_);
        const uint32_t d = i ? dupCount(leaf->key(i - 1), prevTrail, leaf->key(i), t, K_) : 0;
        text[i] = K_ - d - t;
        alone[i] = K_ - t;
        total += nb + text[i];
        prevTrail = t;
    }
    const auto cost = [&](size_t i) { return nb + text[i]; };
    // At an edge the new entry goes alone; otherwise two halves as even as possible; when no cut gives
    // two that fit, as many parts as needed.
    std::vector<size_t> cuts;
    // For Edge::Last, the leaf keeps everything before the last entry when that fits, and the last
    // entry goes alone to a new page.
    if (edge == Edge::Last && total - cost(n - 1) <= kLeafRoom) cuts = {n - 1};
    // For Edge::First, the second part starts at entry 1, which must now store its whole key, so
    // text[1] is replaced by alone[1].
    if (edge == Edge::First && n > 1 && total - cost(0) - text[1] + alone[1] <= kLeafRoom) cuts = {1};
    if (cuts.empty()) {
        // Balanced cut. The left part costs cost(0..s-1), since entry 0 shares no bytes and
        // text[0] equals alone[0]; the right part is the rest, with entry s stored alone. The cut
        // whose larger side is smallest wins. Example: four costs of 30 and no shared bytes: s = 2
        // gives 60 and 60.
        uint32_t left = 0, best = std::numeric_limits<uint32_t>::max();
        for (size_t s = 1; s < n; ++s) {
            left += cost(s - 1);
            const uint32_t worse = std::max(left, total - left - text[s] + alone[s]);
            if (worse <= kLeafRoom && worse < best) {
                best = worse;
                cuts = {s};
            }
        }
    }
    // Greedy fallback: a new part starts wherever the next entry would overflow, and that entry is
    // counted alone.
    if (cuts.empty()) {
        uint32_t used = nb + alone[0];
        for (size_t i = 1; i < n; ++i) {
            if (used + cost(i) > kLeafRoom) {
                cuts.push_back(i);
                used = nb + alone[i];
            } else {
                used += cost(i);
            }
        }
    }
    // Each part's key bytes: its first entry alone, the others after their neighbour.
    const auto partText = [&](size_t from, size_t to) {
        uint32_t sum = alone[from];
        for (size_t i = from + 1; i < to; ++i) sum += text[i];
        return sum;
    };
    std::vector<Node*> added(cuts.size());
    // Working from the last cut backwards, moveTail always takes the tail beyond the current cut,
    // so earlier cut indexes stay valid.
    for (size_t k = cuts.size(); k-- > 0;) {
        Node* part = store_.fresh(K_, filler_, true);
        part->text = partText(cuts[k], k + 1 < cuts.size() ? cuts[k + 1] : n);
        leaf->moveTail(cuts[k], *part);
        added[k] = part;
    }
    leaf->text = partText(0, cuts[0]);
    linkAfter(leaf, added);
    added.insert(added.begin(), leaf);
    return added;
}

// Splits into ceil(count/cap) parts. With two parts at an edge, the part away from the new entries
// is left full: the first part takes cap entries for Edge::Last and count-cap for Edge::First.
// Otherwise the cuts are even; for example, 10 entries in 2 parts are cut at 5.
std::vector<Node*> Tree::splitInterior(Node* n, Edge edge) {
    const size_t cap = interiorCapacity(K_);
    const size_t count = n->size(), parts = (count + cap - 1) / cap;
    std::vector<size_t> cuts;
    if (parts == 2 && edge == Edge::Last) cuts = {cap};
    if (parts == 2 && edge == Edge::First) cuts = {count - cap};
    for (size_t k = 1; cuts.empty() && k < parts; ++k) cuts.push_back(count * k / parts);
    std::vector<Node*> added(cuts.size());
    for (size_t k = cuts.size(); k-- > 0;) {
        Node* part = store_.fresh(K_, filler_, false);
        part->kidsAreLeaves = n->kidsAreLeaves;
        part->kidsKnown = n->kidsKnown;
        n->moveTail(cuts[k], *part);
        added[k] = part;
    }
    linkAfter(n, added);
    added.insert(added.begin(), n);
    return added;
}

// Threads the added pages between n and its old right neighbour, marking each one changed.
// relinkLeft moves that neighbour's left link from n to the last added page, and refuses the
// change if the link did not point at n.
void Tree::linkAfter(Node* n, const std::vector<Node*>& added) {
    if (added.empty()) return;
    const uint32_t oldRight = n->right;
    Node* prev = n;
    for (Node* a : added) {
        prev->right = a->offset;
        a->left = prev->offset;
        store_.markDirty(prev);
        store_.markDirty(a);
        prev = a;
    }
    prev->right = oldRight;
    if (oldRight != kNone) store_.relinkLeft(oldRight, n->offset, prev->offset, n->leaf, K_, filler_);
}

// Joins n's two neighbours to each other before n's page is freed; each neighbour must be of n's
// kind.
void Tree::unlink(Node* n) {
    if (n->left != kNone) {
        Node* l = node(n->left, n->leaf);
        l->right = n->right;
        store_.markDirty(l);
    }
    if (n->right != kNone) {
        Node* r = node(n->right, n->leaf);
        r->left = n->left;
        store_.markDirty(r);
    }
}

bool Tree::underfull(const Node* n) const {
    if (n->leaf) return n->used() * 3 < kLeafRoom;
    return n->size() * 3 < interiorCapacity(K_);
}

// Tells whether b can follow a in one page. For leaves, every entry costs the record-number width
// needed by the larger maxRec; both key texts are added, less the bytes that b's first key, stored
// alone until now, shares with a's last key.
bool Tree::fitsJoined(const Node* a, const Node* b) const {
    if (!a->leaf) return a->size() + b->size() <= interiorCapacity(K_);
    const uint32_t nb = leafLayout(K_, std::max(a->maxRec(), b->maxRec())).nb;
    const uint32_t ta = trailCount(a->lastKey(), K_, filler_), tb = trailCount(b->key(0), K_, filler_);
    const uint32_t shared = dupCount(a->lastKey(), ta, b->key(0), tb, K_);
    return static_cast<uint32_t>(a->size() + b->size()) * nb + a->textBytes() + b->textBytes() - shared <=
           kLeafRoom;
}

// The right neighbour is tried first and folded into n, which stays the only part. Failing that, n
// is folded into the left neighbour, which becomes the part, and first moves back one. span 2
// replaces both parent entries; when neither join fits, nothing changes.
void Tree::mergeWithNeighbour(Node* parent, size_t depth, Bound low, Node* n, size_t& first, size_t& span,
                              std::vector<Node*>& parts) {
    // n is child `first` of parent; only the neighbours' entries in parent are up to date.
    if (first + 1 < parent->size()) {
        Node* right = child(parent, first + 1, depth, low);
        if (fitsJoined(n, right)) {
            absorb(n, right);
            span = 2;
            return;
        }
    }
    if (first > 0) {
        Node* left = child(parent, first - 1, depth, low);
        if (fitsJoined(left, n)) {
            absorb(left, n);
            parts = {left};
            --first;
            span = 2;
        }
    }
}

// Appends every entry of from to into and gives into from's place in the sibling chain. A leaf's
// measures are recomputed after the move, and from's page is then freed.
void Tree::absorb(Node* into, Node* from) {
    from->moveTail(0, *into);
    into->right = from->right;
    if (from->right != kNone) {
        Node* r = node(from->right, from->leaf);
        r->left = into->offset;
        store_.markDirty(r);
    }
    if (into->leaf) into->measure();
    store_.markDirty(into);
    store_.release(from->offset);
}

// Puts parts in place of p's entries first..first+span-1. When the same single child remains, only
// its count is refreshed, and its separator is rewritten if the child's last entry changed.
// Otherwise the old entries are erased, and one entry per part is inserted with that part's last
// entry, page and total.
void Tree::replaceEntries(Node* p, size_t first, size_t span, const std::vector<Node*>& parts) {
    if (span == 1 && parts.size() == 1 && p->kids[first] == parts[0]->offset) {
        Node* c = parts[0];
        p->counts[first] = c->total();
        if (std::memcmp(p->key(first), c->lastKey(), K_) != 0 || p->recs[first] != c->lastRec()) {
            std::memcpy(p->key(first), c->lastKey(), K_);
            p->recs[first] = c->lastRec();
            store_.markDirty(p);
        }
        return;
    }
    for (size_t i = 0; i < span; ++i) p->eraseEntry(first);
    for (size_t k = 0; k < parts.size(); ++k) {
        const auto at = static_cast<ptrdiff_t>(first + k);
        p->insertEntry(first + k, parts[k]->lastKey(), parts[k]->lastRec());
        p->kids.insert(p->kids.begin() + at, parts[k]->offset);
        p->counts.insert(p->counts.begin() + at, parts[k]->total());
    }
    store_.markDirty(p);
}

// Goes up path from the deepest parent. Each parent takes the parts from below, and is then freed
// if empty, split if over cap, or merged if underfull; whatever it became is the parts for the
// level above. More than one part at the top grows the tree, and collapseRoot then removes roots
// with a single entry.
void Tree::propagate(std::vector<Step>& path, size_t first, size_t span, std::vector<Node*> parts,
                     Edge edge) {
    const size_t cap = interiorCapacity(K_);
    for (size_t level = path.size(); level-- > 0;) {
        Node* p = path[level].node;
        // The edge bias carries up only while the new entries sit at the same edge of each parent.
        replaceEntries(p, first, span, parts);
        if (edge == Edge::Last && first + parts.size() != p->size()) edge = Edge::None;
        if (edge == Edge::First && first != 0) edge = Edge::None;
        if (level == 0) {
            parts = p->size() > cap ? splitInterior(p, edge) : std::vector<Node*>{p};
            break;
        }
        Node* parent = path[level - 1].node;
        first = path[level - 1].idx;
        span = 1;
        parts = {p};
        if (p->size() == 0) {
            unlink(p);
            store_.release(p->offset);
            parts.clear();
        } else if (p->size() > cap) {
            parts = splitInterior(p, edge);
        } else if (underfull(p)) {
            mergeWithNeighbour(parent, level - 1, path[level - 1].low, p, first, span, parts);
        }
    }

    // `parts` now stand where the root stood.
    if (parts.size() > 1) {
        // The old root now has a parent, so its root flag is cleared and the page marked changed.
        for (Node* p : parts) {
            if (p->root) {
                p->root = false;
                store_.markDirty(p);
            }
        }
        while (parts.size() > 1) {
            // Parts are spread evenly over ceil(size/cap) new interiors; for example, 5 parts with
            // a cap of 4 give groups of 2 and 3. Each new level is linked left to right and
            // becomes the parts of the next, until one node remains.
            const size_t groups = (parts.size() + cap - 1) / cap;
            std::vector<Node*> up(groups);
            for (size_t g = 0; g < groups; ++g) {
                Node* u = store_.fresh(K_, filler_, false);
                u->kidsAreLeaves = parts[0]->leaf;
                u->kidsKnown = true;
                for (size_t i = parts.size() * g / groups; i < parts.size() * (g + 1) / groups; ++i) {
                    u->keys.insert(u->keys.end(), parts[i]->lastKey(), parts[i]->lastKey() + K_);
                    u->recs.push_back(parts[i]->lastRec());
                    u->kids.push_back(parts[i]->offset);
                    u->counts.push_back(parts[i]->total());
                }
                if (g) {
                    u->left = up[g - 1]->offset;
                    up[g - 1]->right = u->offset;
                }
                up[g] = u;
            }
            parts = std::move(up);
        }
        parts[0]->root = true;
        root_ = parts[0]->offset;
        // The leaf depth is learned again, from the new root, on the next descent.
        leafDepth_ = -1;
    }
    collapseRoot();
}

// An interior root with one entry hands the root to its only child. The child's sibling links are
// cleared, as rootNode requires of a root. An interior root with no entries is replaced by a fresh
// empty leaf. This repeats until the root is a leaf or holds two entries or more.
void Tree::collapseRoot() {
    for (;;) {
        Node* r = rootNode();
        if (r->leaf || r->size() > 1) return;
        Node* next;
        if (r->size() == 0) {  // no leaf left below: start again from an empty leaf
            next = store_.fresh(K_, filler_, true);
        } else {
            next = child(r, 0, 0, Bound{});
            next->left = next->right = kNone;
        }
        next->root = true;
        store_.markDirty(next);
        store_.release(r->offset);
        root_ = next->offset;
        leafDepth_ = -1;
    }
}

// Frees every page of the tree. Interiors are gathered breadth first through child(), which checks
// them. Leaves are freed by the page numbers in their parents without being read, except a node's
// first child when it has to be read to learn that node's level.
void Tree::releaseAll() {
    ++version_;
    Node* r = rootNode();
    if (r->leaf) {
        store_.release(root_);
        return;
    }
    struct Reached {
        Node* node;
        size_t depth;
        Bound low;
    };
    std::vector<Reached> interiors{{r, 0, Bound{}}};
    for (size_t i = 0; i < interiors.size(); ++i) {
        const Reached at = interiors[i];
        Node* n = at.node;
        if (!n->kidsKnown) child(n, 0, at.depth, at.low);
        if (!n->kidsAreLeaves)
            for (size_t k = 0; k < n->size(); ++k)
                interiors.push_back({child(n, k, at.depth, at.low), at.depth + 1, boundOf(n, k, at.low)});
    }
    std::vector<uint32_t> pages;
    for (const Reached& at : interiors) {
        Node* n = at.node;
        pages.push_back(n->offset);
        if (n->kidsAreLeaves) pages.insert(pages.end(), n->kids.begin(), n->kids.end());
    }
    for (uint32_t p : pages) store_.release(p);
}

// ------------------------------------------------------------------------------------------ writer

namespace {
// Number of bulk-build pages held in memory before they are written together.
constexpr size_t kBatchPages = 256;
}

TreeWriter::TreeWriter(Store& store, uint16_t K, char filler)
    : store_(store), K_(K), filler_(filler), cap_(interiorCapacity(K)) {
    // Room for a full batch, so that put() does not reallocate.
    batch_.reserve(kBatchPages * kPage);
}

// nb_ is the bytes per entry for the largest record number in the leaf, and nbLimit_ is the
// largest record number that width holds; with rb = 16 that is 65535. A greater rec, or the first
// entry of a leaf, recomputes the layout.
void TreeWriter::add(const char* key, uint32_t rec) {
    const uint32_t t = trailCount(key, K_, filler_);
    const size_t n = recs_.size();
    uint32_t d = n ? dupCount(keys_.data() + (n - 1) * K_, trails_.back(), key, t, K_) : 0;
    if (rec > nbLimit_ || n == 0) {
        const LeafLayout l = leafLayout(K_, std::max(rec, n ? maxRec_ : 0));
        nb_ = l.nb;
        nbLimit_ = l.rb >= 32 ? 0xFFFFFFFFu : (1u << l.rb) - 1;
    }
    // The entry does not fit: the full leaf is written, and the entry starts the next leaf with
    // its whole key and a layout for its own record number.
    if (n && (n + 1) * nb_ + text_ + (K_ - d - t) > kLeafRoom) {
        writeLeaf(false);
        d = 0;
        const LeafLayout l = leafLayout(K_, rec);
        nb_ = l.nb;
        nbLimit_ = l.rb >= 32 ? 0xFFFFFFFFu : (1u << l.rb) - 1;
    }
    keys_.append(key, K_);
    recs_.push_back(rec);
    dups_.push_back(static_cast<uint8_t>(d));
    trails_.push_back(static_cast<uint8_t>(t));
    text_ += K_ - d - t;
    maxRec_ = std::max(maxRec_, rec);
    ++count_;
}

// Each leaf's right neighbour is allocated before the leaf is encoded, so the link is known, and
// the next leaf takes that page. Only a tree of a single leaf is flagged root; any other leaf
// sends its last entry up to level 0 as its separator.
void TreeWriter::writeLeaf(bool last) {
    if (leafOffset_ == kNone) leafOffset_ = store_.allocate();
    const uint32_t right = last ? kNone : store_.allocate();
    const bool root = last && leaves_ == 0;
    const uint32_t n = static_cast<uint32_t>(recs_.size());
    encodeLeaf(keys_.data(), recs_.data(), dups_.data(), trails_.data(), n, K_, root, leafLeft_, right,
               page_);
    put(leafOffset_);
    if (root)
        root_ = leafOffset_;
    else
        up(0, keys_.data() + static_cast<size_t>(n - 1) * K_, recs_.back(), leafOffset_);
    ++leaves_;
    leafLeft_ = leafOffset_;
    leafOffset_ = right;
    keys_.clear();
    recs_.clear();
    dups_.clear();
    trails_.clear();
    text_ = maxRec_ = 0;
}

// Adds a separator to the open page of this level, writing that page first when it already holds
// cap_ entries.
void TreeWriter::up(size_t level, const char* key, uint32_t rec, uint32_t child) {
    if (levels_.size() <= level) levels_.emplace_back();
    if (levels_[level].recs.size() == cap_) writeInterior(level, false);
    Level& v = levels_[level];
    v.keys.append(key, K_);
    v.recs.push_back(rec);
    v.kids.push_back(child);
}

// Page layout: a flag word (1 for the root), the entry count, then the left and right links, all
// little-endian. Each entry that follows holds K key bytes, then the record number and the child
// page, both big-endian. A page is the root only when it is the last of a level that wrote nothing
// before it.
void TreeWriter::writeInterior(size_t level, bool last) {
    Level& v = levels_[level];
    if (v.offset == kNone) v.offset = store_.allocate();
    const uint32_t offset = v.offset;
    const uint32_t right = last ? kNone : store_.allocate();
    const bool root = last && v.written == 0;
    const uint32_t n = static_cast<uint32_t>(v.recs.size());
    std::memset(page_, 0, kPage);
    putLe16(page_, root ? 1 : 0);
    putLe16(page_ + 2, n);
    putLe32(page_ + 4, v.left);
    putLe32(page_ + 8, right);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* e = page_ + 12 + static_cast<size_t>(i) * (K_ + 8);
        std::memcpy(e, v.keys.data() + static_cast<size_t>(i) * K_, K_);
        putBe32(e + K_, v.recs[i]);
        putBe32(e + K_ + 4, v.kids[i]);
    }
    put(offset);
    ++v.written;
    v.left = offset;
    v.offset = right;
    // Copied before the keys are cleared, so it can still be passed up.
    const std::string lastKey = v.keys.substr(static_cast<size_t>(n - 1) * K_);
    const uint32_t lastRec = v.recs.back();
    v.keys.clear();
    v.recs.clear();
    v.kids.clear();
    if (root)
        root_ = offset;
    else
        up(level + 1, lastKey.data(), lastRec, offset);  // may add a level: `v` is not used after
}

// Writes the pending leaf and then the last page of each level, bottom first. levels_.size() is
// read on every pass, since finishing a level can add one above it. An empty build gets an empty
// root leaf from Store::fresh instead, written at the next flush.
uint32_t TreeWriter::finish() {
    if (count_ == 0) {
        Node* r = store_.fresh(K_, filler_, true);
        r->root = true;
        return r->offset;
    }
    writeLeaf(true);
    for (size_t level = 0; level < levels_.size(); ++level) writeInterior(level, true);
    writeBatch();
    return root_;
}

// page_ is copied into the batch, so it can be reused for the next page at once.
void TreeWriter::put(uint32_t offset) {
    batch_.insert(batch_.end(), page_, page_ + kPage);
    batchOffsets_.push_back(offset);
    if (batchOffsets_.size() == kBatchPages) writeBatch();
}

// Example: pages queued at p+2*kPage, p, p+kPage and p+5*kPage go out in two writes: three pages
// starting at p, then one.
void TreeWriter::writeBatch() {
    // In file order, neighbouring pages in one write.
    std::vector<uint32_t> order(batchOffsets_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return batchOffsets_[a] < batchOffsets_[b]; });
    std::vector<uint8_t> run;
    for (size_t a = 0; a < order.size();) {
        size_t b = a + 1;
        while (b < order.size() && batchOffsets_[order[b]] == batchOffsets_[order[b - 1]] + kPage) ++b;
        run.resize((b - a) * kPage);
        for (size_t k = a; k < b; ++k)
            std::memcpy(run.data() + (k - a) * kPage, batch_.data() + static_cast<size_t>(order[k]) * kPage,
                        kPage);
        store_.writeThrough(batchOffsets_[order[a]], run.data(), static_cast<uint32_t>(b - a));
        a = b;
    }
    batch_.clear();
    batchOffsets_.clear();
}

}  // namespace dbf::cdx
