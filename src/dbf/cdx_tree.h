#pragma once
// One B-tree of a CDX file (a tag, or the tag directory), kept as a counted B+tree.
//
// Nothing is read when a tree is opened: pages are read as a search, a walk or a change reaches them,
// and each is checked then: its own layout and order when decoded; before any of its entries is used,
// that it is what the parent reaching it says (a leaf or not, its last entry the parent's entry, all
// leaves at one depth) and that its first entry comes after every entry to its left (the nearest
// separator on the way down), whichever parent reaches it, so that a page two parents name is damage;
// sibling links that agree and keep the order. A page reached other than from its parent (a
// sibling link, a walk's page read again) is found from the root by its first entry first. Damage found
// this way stamps the file for a rebuild (Store::damaged) and throws Error(Corrupt), before any entry
// out of its place is handed out.
//
// The file stores, in each interior entry, the greatest (key, record) of a child. In memory each
// interior node also holds the number of entries below each child, counted the first time an ordinal
// question needs it (a leaf's count comes from its header, without decoding it) and kept exact by every
// insert, erase, split and merge. With them size() is the sum of the root's counts, entry i is found by
// walking down subtracting counts, and the ordinal of a key is the sum of the counts to the left of the
// path that a search takes. Walks in key order (first, next, ...) need no counts at all: they follow
// the leaves' sibling links.
//
// Maintenance: an insert that overflows a leaf splits it (in two when possible, by bytes of
// compressed text, otherwise in three; at the end of the leaf, only the new entry moves) and adds entries to
// the parent, splitting interior nodes up to a new root. An erase that empties a leaf removes it; a leaf or
// interior node left under a third full is merged into a neighbour under the same parent when the two fit in
// one page; a root with a single child gives way to that child. Sibling links are kept on every level.

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/cdx_node.h"
#include "dbf/cdx_store.h"

namespace dbf::cdx {

struct EntryRef {
    const char* key;  // K bytes
    uint32_t rec;
};

class Tree {
  public:
    Tree(Store& store, uint16_t K, char filler, uint32_t root)
        : store_(store), K_(K), filler_(filler), root_(root) {}

    uint16_t keyLength() const { return K_; }
    uint32_t root() const { return root_; }

    // A place in the tree for walks: a leaf page and an entry of it. Valid until the tree changes
    // (version() tells).
    struct Pos {
        uint32_t leaf = 0;
        uint32_t index = 0;
    };
    uint64_t version() const { return version_; }
    bool first(Pos& p);
    bool last(Pos& p);
    // The first entry at or after (key, rec); false when there is none.
    bool seek(const char* key, uint32_t rec, Pos& p);
    bool next(Pos& p);
    bool prev(Pos& p);
    EntryRef entry(const Pos& p);

    uint32_t size();
    void at(uint32_t ordinal, std::string& key, uint32_t& rec);
    // First ordinal at or after (key, rec); with `leaf`, also where that entry is (null when none).
    uint32_t lowerBound(const char* key, uint32_t rec, const Node** leaf = nullptr, size_t* index = nullptr);
    bool insert(const char* key, uint32_t rec);  // false when already present
    bool erase(const char* key, uint32_t rec);   // false when absent
    // Puts every page of the tree on the free list.
    void releaseAll();
    // The tree now starts at another root (one a TreeWriter wrote).
    void replaceRoot(uint32_t root) {
        root_ = root;
        leafDepth_ = -1;
        ++version_;
    }

  private:
    // The entry just before a subtree in the tree's order (the separator left of it on the way down
    // from the root); none at the tree's left edge. Every entry of the subtree must come after it.
    struct Bound {
        const char* key = nullptr;
        uint32_t rec = 0;
    };
    // The bound of child i of a node whose own bound is `low`.
    static Bound boundOf(const Node* parent, size_t i, Bound low);
    struct Step {
        Node* node;
        size_t idx;
        Bound low;  // the node's bound
    };

    Node* node(uint32_t offset, bool leaf);
    Node* rootNode();
    // Child i of a node at `depth` (the root is at 0) whose bound is `low`; checked against its parent
    // and its bound the first time it is reached from the parent after being read.
    Node* child(Node* parent, size_t i, size_t depth, Bound low);
    Node* reachChild(Node* parent, size_t i, size_t depth, Bound childLow);
    // Entries below child i of an interior node at `depth`, counted when not yet known.
    uint32_t countAt(Node* n, size_t i, size_t depth, Bound low);
    Node* leafAt(const Pos& p);
    // A leaf read other than on the way down from its parent (through a sibling link, or again after
    // leaving memory) is checked as a way down would check it before any of its entries is used.
    Node* place(Node* leaf);

    // Where an overflowing node's new entry went: at either end, the split leaves the old page full
    // (ascending or descending runs of inserts then fill pages instead of leaving them half empty).
    enum class Edge { None, First, Last };
    std::vector<Node*> splitLeaf(Node* leaf, Edge edge);
    std::vector<Node*> splitInterior(Node* n, Edge edge);
    void linkAfter(Node* n, const std::vector<Node*>& added);
    void unlink(Node* n);
    bool underfull(const Node* n) const;
    bool fitsJoined(const Node* a, const Node* b) const;
    void absorb(Node* into, Node* from);
    // An underfull child joins a neighbour under the same parent when both fit in one page; then
    // [first, first + span) of the parent's entries are to be replaced by `parts`.
    void mergeWithNeighbour(Node* parent, size_t depth, Bound low, Node* n, size_t& first, size_t& span,
                            std::vector<Node*>& parts);
    void replaceEntries(Node* parent, size_t first, size_t span, const std::vector<Node*>& parts);
    void propagate(std::vector<Step>& path, size_t first, size_t span, std::vector<Node*> parts, Edge edge);
    void collapseRoot();

    Store& store_;
    uint16_t K_;
    char filler_;
    uint32_t root_;
    int leafDepth_ = -1;      // depth of the leaves, once a walk down has reached one
    uint64_t version_ = 0;    // bumped by every change, so that positions can tell they are stale
    std::vector<Step> path_;  // an insert's way down, kept for the next one
    std::vector<uint32_t> splitText_, splitAlone_;  // a split's sizes of entries, kept likewise
};

// Writes a new tree from sorted, distinct entries given one at a time: each leaf as full as its page
// allows, each interior level built from the last entries of the level below. A page is written as
// soon as it is complete (straight to the file, in batches of neighbouring pages), so the writer holds
// one page per level, whatever the size of the tree. Nothing on disk refers to the new pages until
// the caller puts the root in a tag header; the file is stamped "update in progress" first.
class TreeWriter {
  public:
    TreeWriter(Store& store, uint16_t K, char filler);
    void add(const char* key, uint32_t rec);
    // Writes what is still held and returns the root's offset.
    uint32_t finish();
    uint64_t count() const { return count_; }

  private:
    struct Level {  // the interior node being filled on one level
        std::string keys;
        std::vector<uint32_t> recs, kids;
        uint32_t offset = kNone, left = kNone;
        uint64_t written = 0;
    };
    void writeLeaf(bool last);
    void up(size_t level, const char* key, uint32_t rec, uint32_t child);
    void writeInterior(size_t level, bool last);
    void put(uint32_t offset);
    void writeBatch();

    Store& store_;
    uint16_t K_;
    char filler_;
    uint32_t cap_;
    // The leaf being filled, with each key's shared and trailing bytes and the room they take.
    std::string keys_;
    std::vector<uint32_t> recs_;
    std::vector<uint8_t> dups_, trails_;
    uint32_t text_ = 0, maxRec_ = 0, nb_ = 0, nbLimit_ = 0;
    uint32_t leafOffset_ = kNone, leafLeft_ = kNone;
    uint64_t leaves_ = 0, count_ = 0;
    std::vector<Level> levels_;
    uint32_t root_ = kNone;
    uint8_t page_[kPage];
    std::vector<uint8_t> batch_;
    std::vector<uint32_t> batchOffsets_;
};

}  // namespace dbf::cdx
