#pragma once
// The pages of one open CDX file: the locked file handle, a cache of decoded pages, the pages changed
// since the last flush, and the free-page list.
//
// Page cache: pages are read when first needed and decoded once. Interior pages and roots stay for the
// life of the file (they carry the in-memory entry counts, filled in as ordinal questions need them;
// they are a small fraction of a tree). Other leaves are dropped, least recently used first, once the
// decoded leaves of all the files the thread has open exceed a memory budget; a changed leaf dropped
// this way is kept as its encoded 512 bytes until the next flush. Eviction happens only in trim(),
// which the tags call on entry to each public operation (the files of one thread never call each
// other), so Node pointers stay valid for the whole of one operation.
//
// Durability: nothing reaches the file between flushes. Before the first page of a change is written
// the file header is stamped with an "update in progress" mark (synced to disk); flush writes every
// changed page, syncs, then rewrites the header without the mark and syncs again. A file whose header
// still has the mark (the program stopped between a change and the end of the next flush, or a flush
// failed) is refused on opening as damaged, so it gets rebuilt rather than trusted. A commit of the
// table's records (WorkArea) has the table's own mark on disk instead, so its flush needs neither the
// mark nor the sync between pages and header (flush(true)).

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dbf/cdx_node.h"
#include "dbf/error.h"

namespace dbf::cdx {

// Where the "update in progress" mark sits in the file header (reserved bytes every reader ignores).
constexpr uint32_t kMarkOffset = 480;
constexpr char kMark[8] = {'U', 'P', 'D', 'A', 'T', 'I', 'N', 'G'};
// Where the boot of an unsynced change sits in the file header (see CdxFile::flushDeferred): reserved
// bytes before the table stamp's.
constexpr uint32_t kBootOffset = 376;
constexpr char kBootMagic[8] = {'D', 'B', 'F', 'U', 'N', 'S', 'Y', 'N'};

// Memory (bytes) of decoded leaves kept, for all the files one thread has open together; tests lower
// it to exercise eviction.
void setLeafCacheBudget(size_t bytes);
size_t leafCacheBudget();
// Bytes of decoded leaves this thread's files hold now.
size_t leafCacheBytes();
// Drops the least recently used leaves of this thread's files until at most `bytes` are held, and the
// nodes kept for reuse (a large job's leaves, once it is over). Called from inside an index operation
// of the thread (from a progress report it makes), it drops nothing and returns false.
bool trimLeafCache(size_t bytes);

// Alive for the length of each index operation: decoded nodes may be held, so nothing trims them from
// outside it meanwhile.
class LeavesInUse {
  public:
    LeavesInUse();
    ~LeavesInUse();
    LeavesInUse(const LeavesInUse&) = delete;
    LeavesInUse& operator=(const LeavesInUse&) = delete;
};

struct LeafBudget;

class Store {
  public:
    // Opens and locks the file. create: make it (or empty it) instead of requiring it.
    Store(const std::filesystem::path& path, bool create);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& name() const { return name_; }
    uint32_t fileSize() const { return diskSize_; }  // size on disk when opened/last flushed
    uint32_t end() const { return end_; }            // size once pending pages are written

    [[noreturn]] void corrupt(const std::string& detail) const;
    // Damage found in a page while the file is in use: the file is stamped "update in progress" for
    // good (so the next opening refuses it and the index is rebuilt), then Error(Corrupt) is thrown.
    [[noreturn]] void damaged(const std::string& detail);
    [[noreturn]] void ioError(const std::string& what, int err) const;

    // Reads bytes as they are now (pending pages first, then disk).
    void read(uint32_t offset, uint8_t* out, uint32_t len);

    // The file header's first page (offset 0), written last by flush.
    uint8_t* head() { return head_; }
    void loadHead();

    // Decoded page, read and checked on first use; `decoded` tells whether it was read just now (and so
    // must still be checked against its parent).
    Node* get(uint32_t offset, uint16_t K, char filler, bool* decoded = nullptr);
    // Bumped whenever a node is given up: pointers to nodes kept since an older value may dangle.
    uint64_t age() const { return age_; }
    // A node reached without get() (through a pointer kept since), as recently used.
    void touch(Node* n) { n->tick = ++tickOf(); }
    // Number of entries of each of `count` leaf pages, from their headers alone (a decoded page answers
    // from memory). Their checks are those a header allows; a whole page is checked when it is read.
    void peekLeafCounts(const uint32_t* offsets, size_t count, uint16_t K, uint32_t* out);
    // A new empty page, marked changed.
    Node* fresh(uint16_t K, char filler, bool leaf);
    // Whole pages of a bulk build, just allocated (free or new), written at once rather than kept until
    // the flush: nothing on disk refers to them but the free list, and the "update in progress" stamp
    // is put on first.
    void writeThrough(uint32_t offset, const uint8_t* pages, uint32_t count);
    // Writes bytes of the file header (offset 0) as they are in head() now, without waiting for a
    // flush (the table stamp; see CdxFile::setTableStamp).
    void writeHead(uint32_t offset, uint32_t length);
    void markDirty(Node* n) {
        recharge(n);
        if (!n->dirty) {
            n->dirty = true;
            dirty_.push_back(n->offset);
            changed_ = true;
        }
    }
    // The left sibling link of the page at `offset`, a node of a tree on the level `leaf` tells, goes
    // from `was` to `left` (a node beside it was split). A page not in memory is changed as bytes, not
    // read into a node for four bytes. A page that is not such a node, or whose link is not `was`, is
    // damage.
    void relinkLeft(uint32_t offset, uint32_t was, uint32_t left, bool leaf, uint16_t K, char filler);
    // A whole page to write at the next flush (headers, pages of a bulk build).
    void putRaw(uint32_t offset, const uint8_t* page);
    // The page is no longer used by any tree: onto the free list.
    void release(uint32_t offset);
    uint32_t allocate();
    uint32_t allocateAtEnd(uint32_t pages);

    // Free list as found on disk (head first); checked by the caller.
    void setFreeList(std::vector<uint32_t> headFirst);
    const std::vector<uint32_t>& freeStack() const { return free_; }

    bool changed() const { return changed_; }
    // A change begins: the next flush writes it. Nothing reaches the file before the first page does.
    void beginChange();
    // Stamps the header on disk with the in-progress mark (synced), before the first page of a change
    // is written.
    void markOnDisk();
    // Leaves the mark on disk for good (the in-memory state can no longer be written).
    void abandon();
    // Writes every changed page, syncs, then the header without the mark, synced. `underTableMark`:
    // the table of this index says on disk (synced) that its index is being changed, and keeps saying
    // so until this returns; then, when no page of the change was written before, this file needs no
    // mark of its own and pages and header go out with one sync.
    void flush(bool underTableMark = false);
    // Writes every changed page and then the header without the mark, all without a sync: the change is
    // whole in the system's hands, and reaches the disk with syncPending() (or the system's own
    // writeback). The mark goes into the header first (markUnsynced), unsynced too: a process stopped
    // half-way leaves it there, which a restart of the machine cannot take for a whole file, since
    // the table's own mark, synced, still asks who wrote the index (see CdxFile::flushDeferred).
    void flushUnsynced();
    // Puts the in-progress mark into the file's header without a sync, before the first page of a
    // change whose flush will be flushUnsynced (the mark is then in the file before any of its pages).
    void markUnsynced();
    // Something was written since the file's last sync.
    bool unsynced() const { return unsynced_; }
    void setUnsynced() { unsynced_ = true; }
    // Syncs what flushUnsynced wrote, when it wrote anything.
    void syncPending();
    // Drops least recently used leaves, of this file or of the thread's other open files, while their
    // decoded leaves together take more than the budget. Call only where no Node pointer is held.
    void trim();
    // Drops the least recently used leaves of every file of the thread down to `bytes`.
    void trimTo(size_t bytes);

  private:
    void evict(uint32_t offset);
    Node* insertNode(std::unique_ptr<Node> node);
    // A changed leaf counts against the cache what it holds now.
    void recharge(Node* n);
    // A node to fill (one given up before, when the thread has one); giving one up.
    std::unique_ptr<Node> newNode();
    void drop(std::unique_ptr<Node>& held);
    std::unique_ptr<Node>& slot(uint32_t offset);
    void writeAll(uint32_t offset, const uint8_t* data, size_t len);
    enum class Sync { Own, UnderTableMark, Deferred };
    void flushAs(Sync how);
    // A page from the pages read ahead of a forward run of reads (reading more when it goes on);
    // false when the page is to be read on its own.
    bool readAhead(uint32_t offset, uint8_t* out);
    // A page a flush writes: a changed node, encoded as it goes out, or bytes.
    struct PendingPage {
        uint32_t offset;
        const uint8_t* bytes;
        const Node* node;
    };
    // Pages in file order, as few writes as their places allow.
    void writePages(const std::vector<PendingPage>& pages);
    // Bytes as they are on disk now (zeros past the end of the file).
    void readDisk(uint32_t offset, uint8_t* out, uint32_t len);
    void sync();

    std::string name_;
    int fd_ = -1;
    uint32_t diskSize_ = 0;
    uint32_t physEnd_ = 0;  // bytes really in the file (pages of a bulk build go straight to it)
    uint32_t end_ = 0;
    uint8_t head_[kPage] = {};
    bool marked_ = false;  // the mark is on disk
    bool markedUnsynced_ = false;  // the mark is in the file, not yet synced
    bool unsynced_ = false;        // written since the last sync
    bool changed_ = false;
    bool abandoned_ = false;
    std::shared_ptr<LeafBudget> leaves_;
    bool registered_ = false;
    uint64_t age_ = 1;
    std::vector<uint8_t> ahead_;  // pages of the file from aheadAt_ on, as on disk when read
    uint32_t aheadAt_ = 0, lastMiss_ = kNone;
    uint64_t& tickOf();
    size_t leafBytes_ = 0;  // this file's share of leaves_
    // Decoded pages by page number, in blocks of 1024 made as pages are reached: a large file that is
    // opened to read a few pages costs a few small blocks, not a table of all its pages.
    static constexpr uint32_t kBlockPages = 1024;
    using NodeBlock = std::array<std::unique_ptr<Node>, kBlockPages>;
    std::vector<std::unique_ptr<NodeBlock>> nodes_;
    Node* cached(uint32_t offset) const;
    std::unordered_map<uint32_t, std::array<uint8_t, kPage>> raw_;  // pending encoded pages
    // Pages of decoded nodes changed since the flush, in the order they changed. A page whose node has
    // gone since (freed, or dropped from memory as encoded bytes) or that is listed twice is passed
    // over: only a node in memory with its dirty mark is written as a node.
    std::vector<uint32_t> dirty_;
    // The node at `offset` when there is one in memory and it is changed.
    Node* dirtyNode(uint32_t offset) const {
        Node* n = cached(offset);
        return n && n->dirty ? n : nullptr;
    }
    std::vector<uint32_t> free_;              // free pages, head last
    std::unordered_set<uint32_t> freeSet_;    // the same, to refuse a tree reaching one
    std::unordered_set<uint32_t> freeLinks_;  // free pages whose link must be written
};

}  // namespace dbf::cdx
