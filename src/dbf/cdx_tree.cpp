#include "dbf/cdx_tree.h"

#include <algorithm>
#include <limits>

namespace dbf::cdx {

namespace {

constexpr size_t kMaxDepth = 64;

std::string pageRef(uint32_t offset) {
    return " (página " + std::to_string(offset) + ")";
}

}  // namespace

Node* Tree::node(uint32_t offset, bool leaf) {
    Node* n = store_.get(offset, K_, filler_);
    if (n->leaf != leaf) store_.damaged("tipo de página inesperado" + pageRef(offset));
    n->root = offset == root_;
    return n;
}

Node* Tree::rootNode() {
    Node* n = store_.get(root_, K_, filler_);
    n->root = true;
    if (n->leaf) {
        if (leafDepth_ < 0) leafDepth_ = 0;
        if (leafDepth_ != 0) store_.damaged("hojas a distinta profundidad" + pageRef(root_));
    }
    return n;
}

Node* Tree::child(Node* parent, size_t i, size_t depth) {
    if (depth + 1 > kMaxDepth) store_.damaged("árbol demasiado profundo");
    bool decoded = false;
    Node* c = store_.get(parent->kids[i], K_, filler_, &decoded);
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
    if (!decoded) return c;  // checked when it was read, kept consistent since
    // Just read: it must be what the parent says.
    c->root = false;
    if (c->size() == 0 || (c->leaf && parent->counts[i] != kUnknownCount && c->size() != parent->counts[i]) ||
        compareEntry(c->lastKey(), c->lastRec(), parent->key(i), parent->recs[i], K_) != 0)
        store_.damaged("página que no concuerda con su nodo padre" + pageRef(c->offset));
    return c;
}

uint32_t Tree::countAt(Node* n, size_t i, size_t depth) {
    if (n->counts[i] != kUnknownCount) return n->counts[i];
    if (!n->kidsKnown) child(n, 0, depth);  // one child read tells what the level below is
    uint64_t total = 0;
    if (n->kidsAreLeaves) {
        if (leafDepth_ >= 0 && leafDepth_ != static_cast<int>(depth + 1))
            store_.damaged("hojas a distinta profundidad" + pageRef(n->offset));
        // Every unknown leaf count of this node at once, from the pages' headers.
        for (size_t j = 0; j < n->size(); ++j) {
            if (n->counts[j] != kUnknownCount) continue;
            const uint32_t c = store_.peekLeafCount(n->kids[j], K_);
            if (c == 0) store_.damaged("hoja vacía" + pageRef(n->kids[j]));
            n->counts[j] = c;
        }
        return n->counts[i];
    }
    Node* c = child(n, i, depth);
    for (size_t j = 0; j < c->size(); ++j) total += countAt(c, j, depth + 1);
    if (total >= kUnknownCount) store_.damaged("demasiadas claves");
    n->counts[i] = static_cast<uint32_t>(total);
    return n->counts[i];
}

uint32_t Tree::build(Store& store, uint16_t K, char filler, const std::vector<EntryRef>& e) {
    // Cut the entries into leaves, each as full as its page allows.
    std::vector<size_t> starts;
    {
        size_t count = 0;
        uint32_t text = 0, maxRec = 0, prevTrail = 0;
        for (size_t i = 0; i < e.size(); ++i) {
            const uint32_t t = trailCount(e[i].key, K, filler);
            uint32_t cost = K - t - (count ? dupCount(e[i - 1].key, prevTrail, e[i].key, t, K) : 0);
            uint32_t mr = std::max(maxRec, e[i].rec);
            if (count == 0 || (count + 1) * leafLayout(K, mr).nb + text + cost > kLeafRoom) {
                starts.push_back(i);
                count = 0;
                text = 0;
                cost = K - t;
                mr = e[i].rec;
            }
            ++count;
            text += cost;
            maxRec = mr;
            prevTrail = t;
        }
    }
    if (starts.empty()) {
        Node* r = store.fresh(K, filler, true);
        r->root = true;
        return r->offset;
    }

    // The leaves go to pages nothing on disk refers to (free or new), written as they are made (a bulk
    // build keeps no leaf in memory); the interior levels are small and wait for the flush.
    std::vector<uint32_t> offsets(starts.size());
    for (uint32_t& off : offsets) off = store.allocate();
    constexpr size_t kBatch = 256;
    std::vector<uint8_t> batch(kBatch * kPage);
    const auto writeBatch = [&](size_t last) {  // leaves last - last % kBatch .. last
        const size_t from = last - last % kBatch;
        for (size_t a = from; a <= last;) {
            size_t b = a + 1;
            while (b <= last && offsets[b] == offsets[b - 1] + kPage) ++b;
            store.writeThrough(offsets[a], batch.data() + (a - from) * kPage, static_cast<uint32_t>(b - a));
            a = b;
        }
    };
    struct Up {
        const char* key;
        uint32_t rec, offset, count;
    };
    std::vector<Up> level;
    level.reserve(starts.size());
    Node leaf;
    leaf.K = K;
    leaf.filler = filler;
    for (size_t j = 0; j < starts.size(); ++j) {
        uint8_t* page = batch.data() + (j % kBatch) * kPage;
        const size_t from = starts[j], to = j + 1 < starts.size() ? starts[j + 1] : e.size();
        leaf.keys.clear();
        leaf.recs.clear();
        for (size_t i = from; i < to; ++i) {
            leaf.keys.append(e[i].key, K);
            leaf.recs.push_back(e[i].rec);
        }
        leaf.offset = offsets[j];
        leaf.root = starts.size() == 1;
        leaf.left = j ? offsets[j - 1] : kNone;
        leaf.right = j + 1 < offsets.size() ? offsets[j + 1] : kNone;
        encodeNode(leaf, page);
        if (j % kBatch == kBatch - 1 || j + 1 == starts.size()) writeBatch(j);
        level.push_back({e[to - 1].key, e[to - 1].rec, offsets[j], static_cast<uint32_t>(to - from)});
    }

    // Interior levels from the last entries of the level below, up to a single root.
    const size_t cap = interiorCapacity(K);
    bool kidsAreLeaves = true;
    while (level.size() > 1) {
        const size_t groups = (level.size() + cap - 1) / cap;
        std::vector<Node*> nodes(groups);
        for (Node*& n : nodes) n = store.fresh(K, filler, false);
        std::vector<Up> next;
        for (size_t g = 0; g < groups; ++g) {
            Node* n = nodes[g];
            n->kidsAreLeaves = kidsAreLeaves;
            n->kidsKnown = true;
            n->left = g ? nodes[g - 1]->offset : kNone;
            n->right = g + 1 < groups ? nodes[g + 1]->offset : kNone;
            uint32_t total = 0;
            for (size_t i = g * cap; i < std::min(level.size(), (g + 1) * cap); ++i) {
                n->keys.append(level[i].key, K);
                n->recs.push_back(level[i].rec);
                n->kids.push_back(level[i].offset);
                n->counts.push_back(level[i].count);
                total += level[i].count;
            }
            next.push_back({n->lastKey(), n->lastRec(), n->offset, total});
        }
        level = std::move(next);
        kidsAreLeaves = false;
    }
    if (!kidsAreLeaves) store.get(level[0].offset, K, filler)->root = true;
    return level[0].offset;
}

uint32_t Tree::size() {
    Node* r = rootNode();
    if (r->leaf) return static_cast<uint32_t>(r->size());
    uint64_t total = 0;
    for (size_t i = 0; i < r->size(); ++i) total += countAt(r, i, 0);
    if (total >= kUnknownCount) store_.damaged("demasiadas claves");
    return static_cast<uint32_t>(total);
}

void Tree::at(uint32_t ordinal, std::string& key, uint32_t& rec) {
    Node* n = rootNode();
    for (size_t depth = 0; !n->leaf; ++depth) {
        size_t c = 0;
        for (; c + 1 < n->size(); ++c) {
            const uint32_t count = countAt(n, c, depth);
            if (ordinal < count) break;
            ordinal -= count;
        }
        n = child(n, c, depth);
    }
    if (ordinal >= n->size()) store_.damaged("cuentas de claves incoherentes" + pageRef(n->offset));
    key.assign(n->key(ordinal), K_);
    rec = n->recs[ordinal];
}

uint32_t Tree::lowerBound(const char* key, uint32_t rec, const Node** leaf, size_t* index) {
    Node* n = rootNode();
    uint64_t base = 0;
    for (size_t depth = 0; !n->leaf; ++depth) {
        const size_t c = n->lowerBound(key, rec);
        if (c == n->size()) {
            if (leaf) *leaf = nullptr;
            for (size_t j = 0; j < c; ++j) base += countAt(n, j, depth);
            return static_cast<uint32_t>(base);
        }
        for (size_t j = 0; j < c; ++j) base += countAt(n, j, depth);
        n = child(n, c, depth);
    }
    const size_t i = n->lowerBound(key, rec);
    if (leaf) *leaf = i < n->size() ? n : nullptr;
    if (index) *index = i;
    return static_cast<uint32_t>(base + i);
}

Node* Tree::leafAt(const Pos& p) {
    Node* n = store_.get(p.leaf, K_, filler_);
    if (!n->leaf || p.index >= n->size()) store_.damaged("hoja que ha cambiado" + pageRef(p.leaf));
    return n;
}

bool Tree::first(Pos& p) {
    Node* n = rootNode();
    for (size_t depth = 0; !n->leaf; ++depth) n = child(n, 0, depth);
    if (n->size() == 0) return false;
    p = {n->offset, 0};
    return true;
}

bool Tree::last(Pos& p) {
    Node* n = rootNode();
    for (size_t depth = 0; !n->leaf; ++depth) n = child(n, n->size() - 1, depth);
    if (n->size() == 0) return false;
    p = {n->offset, static_cast<uint32_t>(n->size() - 1)};
    return true;
}

bool Tree::seek(const char* key, uint32_t rec, Pos& p) {
    Node* n = rootNode();
    for (size_t depth = 0; !n->leaf; ++depth) {
        const size_t c = n->lowerBound(key, rec);
        if (c == n->size()) return false;
        n = child(n, c, depth);
    }
    const size_t i = n->lowerBound(key, rec);
    if (i == n->size()) return false;  // only a root leaf: below a parent some entry is >= its own
    p = {n->offset, static_cast<uint32_t>(i)};
    return true;
}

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
    p = {l->offset, static_cast<uint32_t>(l->size() - 1)};
    return true;
}

EntryRef Tree::entry(const Pos& p) {
    const Node* n = leafAt(p);
    return {n->key(p.index), n->recs[p.index]};
}

bool Tree::insert(const char* key, uint32_t rec) {
    std::vector<Step> path;
    Node* n = rootNode();
    while (!n->leaf) {
        size_t c = n->lowerBound(key, rec);
        if (c == n->size()) --c;  // beyond every key: the last child takes it
        path.push_back({n, c});
        n = child(n, c, path.size() - 1);
    }
    const size_t pos = n->lowerBound(key, rec);
    if (pos < n->size() && compareEntry(n->key(pos), n->recs[pos], key, rec, K_) == 0) return false;
    ++version_;
    n->insertMeasured(pos, key, rec);
    store_.markDirty(n);
    const Edge edge = pos + 1 == n->size() ? Edge::Last : (pos == 0 ? Edge::First : Edge::None);
    std::vector<Node*> parts = n->used() > kLeafRoom ? splitLeaf(n, edge) : std::vector<Node*>{n};
    propagate(path, path.empty() ? 0 : path.back().idx, 1, std::move(parts), edge);
    return true;
}

bool Tree::erase(const char* key, uint32_t rec) {
    std::vector<Step> path;
    Node* n = rootNode();
    while (!n->leaf) {
        const size_t c = n->lowerBound(key, rec);
        if (c == n->size()) return false;
        path.push_back({n, c});
        n = child(n, c, path.size() - 1);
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
    if (n->size() == 0) {
        unlink(n);
        store_.release(n->offset);
        parts.clear();
    } else if (underfull(n)) {
        mergeWithNeighbour(parent, path.size() - 1, n, first, span, parts);
    }
    propagate(path, first, span, std::move(parts), Edge::None);
    return true;
}

std::vector<Node*> Tree::splitLeaf(Node* leaf, Edge edge) {
    const size_t n = leaf->size();
    const uint32_t nb = leafLayout(K_, leaf->maxRec()).nb;  // no part needs more
    std::vector<uint32_t> cost(n), alone(n);
    uint32_t prevTrail = 0, total = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t t = trailCount(leaf->key(i), K_, filler_);
        const uint32_t d = i ? dupCount(leaf->key(i - 1), prevTrail, leaf->key(i), t, K_) : 0;
        cost[i] = nb + K_ - d - t;
        alone[i] = nb + K_ - t;  // as the first entry of a leaf
        total += cost[i];
        prevTrail = t;
    }
    // At an edge the new entry goes alone; otherwise two halves as even as possible; when no cut gives
    // two that fit, as many parts as needed.
    std::vector<size_t> cuts;
    if (edge == Edge::Last && total - cost[n - 1] <= kLeafRoom) cuts = {n - 1};
    if (edge == Edge::First && n > 1 && total - cost[0] - cost[1] + alone[1] <= kLeafRoom) cuts = {1};
    if (cuts.empty()) {
        uint32_t left = 0, best = std::numeric_limits<uint32_t>::max();
        for (size_t s = 1; s < n; ++s) {
            left += cost[s - 1];
            const uint32_t worse = std::max(left, total - left - cost[s] + alone[s]);
            if (worse <= kLeafRoom && worse < best) {
                best = worse;
                cuts = {s};
            }
        }
    }
    if (cuts.empty()) {
        uint32_t used = alone[0];
        for (size_t i = 1; i < n; ++i) {
            if (used + cost[i] > kLeafRoom) {
                cuts.push_back(i);
                used = alone[i];
            } else {
                used += cost[i];
            }
        }
    }
    std::vector<Node*> added(cuts.size());
    for (size_t k = cuts.size(); k-- > 0;) {
        Node* part = store_.fresh(K_, filler_, true);
        leaf->moveTail(cuts[k], *part);
        part->measure();
        added[k] = part;
    }
    leaf->measure();
    linkAfter(leaf, added);
    added.insert(added.begin(), leaf);
    return added;
}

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
    if (oldRight != kNone) {
        Node* r = node(oldRight, n->leaf);
        r->left = prev->offset;
        store_.markDirty(r);
    }
}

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

bool Tree::fitsJoined(const Node* a, const Node* b) const {
    if (!a->leaf) return a->size() + b->size() <= interiorCapacity(K_);
    const uint32_t nb = leafLayout(K_, std::max(a->maxRec(), b->maxRec())).nb;
    const uint32_t ta = trailCount(a->lastKey(), K_, filler_), tb = trailCount(b->key(0), K_, filler_);
    const uint32_t shared = dupCount(a->lastKey(), ta, b->key(0), tb, K_);
    return static_cast<uint32_t>(a->size() + b->size()) * nb + a->text + b->text - shared <= kLeafRoom;
}

void Tree::mergeWithNeighbour(Node* parent, size_t depth, Node* n, size_t& first, size_t& span,
                              std::vector<Node*>& parts) {
    // n is child `first` of parent; only the neighbours' entries in parent are up to date.
    if (first + 1 < parent->size()) {
        Node* right = child(parent, first + 1, depth);
        if (fitsJoined(n, right)) {
            absorb(n, right);
            span = 2;
            return;
        }
    }
    if (first > 0) {
        Node* left = child(parent, first - 1, depth);
        if (fitsJoined(left, n)) {
            absorb(left, n);
            parts = {left};
            --first;
            span = 2;
        }
    }
}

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
            mergeWithNeighbour(parent, level - 1, p, first, span, parts);
        }
    }

    // `parts` now stand where the root stood.
    if (parts.size() > 1) {
        for (Node* p : parts) {
            if (p->root) {
                p->root = false;
                store_.markDirty(p);
            }
        }
        while (parts.size() > 1) {
            const size_t groups = (parts.size() + cap - 1) / cap;
            std::vector<Node*> up(groups);
            for (size_t g = 0; g < groups; ++g) {
                Node* u = store_.fresh(K_, filler_, false);
                u->kidsAreLeaves = parts[0]->leaf;
                u->kidsKnown = true;
                for (size_t i = parts.size() * g / groups; i < parts.size() * (g + 1) / groups; ++i) {
                    u->keys.append(parts[i]->lastKey(), K_);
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
        leafDepth_ = -1;
    }
    collapseRoot();
}

void Tree::collapseRoot() {
    for (;;) {
        Node* r = rootNode();
        if (r->leaf || r->size() > 1) return;
        Node* next;
        if (r->size() == 0) {  // no leaf left below: start again from an empty leaf
            next = store_.fresh(K_, filler_, true);
        } else {
            next = child(r, 0, 0);
            next->left = next->right = kNone;
        }
        next->root = true;
        store_.markDirty(next);
        store_.release(r->offset);
        root_ = next->offset;
        leafDepth_ = -1;
    }
}

void Tree::releaseAll() {
    ++version_;
    Node* r = rootNode();
    if (r->leaf) {
        store_.release(root_);
        return;
    }
    std::vector<std::pair<Node*, size_t>> interiors{{r, 0}};
    for (size_t i = 0; i < interiors.size(); ++i) {
        auto [n, depth] = interiors[i];
        if (!n->kidsKnown) child(n, 0, depth);
        if (!n->kidsAreLeaves)
            for (size_t k = 0; k < n->size(); ++k) interiors.push_back({child(n, k, depth), depth + 1});
    }
    std::vector<uint32_t> pages;
    for (auto& [n, depth] : interiors) {
        pages.push_back(n->offset);
        if (n->kidsAreLeaves) pages.insert(pages.end(), n->kids.begin(), n->kids.end());
    }
    for (uint32_t p : pages) store_.release(p);
}

}  // namespace dbf::cdx
