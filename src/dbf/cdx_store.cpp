#include "dbf/cdx_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dbf/files.h"

namespace dbf::cdx {

namespace {

size_t gLeafBudget = size_t{64} << 20;

constexpr uint32_t kMaxFile = 0xFFFFFE00u;  // offsets are 32-bit; the last page must start below 4 GiB

}  // namespace

// The decoded leaves of every file one thread has open, against one budget.
struct LeafBudget {
    size_t bytes = 0;
    uint64_t tick = 0;  // uses, across the files, for least-recently-used eviction
    std::vector<Store*> stores;
    // Nodes given up (dropped from the cache, or their page freed), kept for the next pages read so
    // that reading a page costs no allocation (nor the system's faults on memory the allocator gave
    // back): as many as one trim drops, a quarter of the budget, none once the thread's files close.
    std::vector<std::unique_ptr<Node>> spare;
    size_t spareBytes = 0;
    // Pages of a flush put together before they are written, kept for the next flush.
    std::unique_ptr<uint8_t[]> run;
};

namespace {

std::shared_ptr<LeafBudget> threadBudget() {
    thread_local const std::shared_ptr<LeafBudget> budget = std::make_shared<LeafBudget>();
    return budget;
}

}  // namespace

void setLeafCacheBudget(size_t bytes) {
    gLeafBudget = bytes;
}
size_t leafCacheBudget() {
    return gLeafBudget;
}

size_t leafCacheBytes() {
    return threadBudget()->bytes;
}

namespace {
thread_local int tOperations = 0;  // index operations under way on this thread
}  // namespace

LeavesInUse::LeavesInUse() {
    ++tOperations;
}
LeavesInUse::~LeavesInUse() {
    --tOperations;
}

bool trimLeafCache(size_t bytes) {
    if (tOperations > 0) return false;
    LeafBudget& b = *threadBudget();
    if (!b.stores.empty()) b.stores.front()->trimTo(bytes);
    b.spare.clear();
    b.spareBytes = 0;
    return true;
}

Store::Store(const std::filesystem::path& path, bool create)
    : name_(path.filename().string()), leaves_(threadBudget()) {
    try {
        fd_ = openRegularFile(path, O_RDWR | (create ? O_CREAT : 0));
    } catch (const Error& e) {
        if (e.code() == ErrorCode::NotFound)
            throw Error(ErrorCode::NotFound, "No existe el índice " + name_ + ".");
        if (e.code() == ErrorCode::Corrupt) corrupt("no es un fichero normal");
        throw;
    }
    try {
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err == EWOULDBLOCK)
                throw Error(ErrorCode::Locked, "El índice " + name_ + " está en uso por otro proceso.");
            ioError("No se puede bloquear", err);
        }
        if (create && ::ftruncate(fd_, 0) != 0) ioError("No se puede vaciar", errno);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) ioError("No se puede leer", errno);
        if (!S_ISREG(st.st_mode)) corrupt("no es un fichero normal");
        if (st.st_size > static_cast<off_t>(kMaxFile)) corrupt("tamaño excesivo");
        diskSize_ = physEnd_ = end_ = static_cast<uint32_t>(st.st_size);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

Store::~Store() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    leaves_->bytes -= leafBytes_;
    auto& all = leaves_->stores;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    if (all.empty()) {
        leaves_->spare.clear();
        leaves_->spareBytes = 0;
        leaves_->run.reset();
    }
}

std::unique_ptr<Node> Store::newNode() {
    auto& spare = leaves_->spare;
    if (spare.empty()) return std::make_unique<Node>();
    std::unique_ptr<Node> n = std::move(spare.back());
    spare.pop_back();
    leaves_->spareBytes -= std::min(leaves_->spareBytes, n->memoryBytes());
    n->reset();
    return n;
}

void Store::recharge(Node* n) {
    if (!n->leaf || !n->charge) return;
    const size_t now = n->memoryBytes();
    leafBytes_ += now - n->charge;
    leaves_->bytes += now - n->charge;
    n->charge = now;
}

uint64_t& Store::tickOf() {
    return leaves_->tick;
}

void Store::drop(std::unique_ptr<Node>& held) {
    ++age_;
    leafBytes_ -= held->charge;
    leaves_->bytes -= held->charge;
    const size_t bytes = held->memoryBytes();
    if (leaves_->spareBytes + bytes <= gLeafBudget / 4) {
        leaves_->spareBytes += bytes;
        leaves_->spare.push_back(std::move(held));
    } else {
        held.reset();
    }
}

void Store::corrupt(const std::string& detail) const {
    throw Error(ErrorCode::Corrupt, "El índice " + name_ + " está dañado: " + detail + ".");
}

void Store::damaged(const std::string& detail) {
    abandon();  // best effort: an error here must not hide the damage being reported
    corrupt(detail);
}

void Store::ioError(const std::string& what, int err) const {
    throw Error(ErrorCode::Io, what + " el índice " + name_ + ": " + systemErrorText(err) + ".");
}

void Store::read(uint32_t offset, uint8_t* out, uint32_t len) {
    if (offset > end_ || len > end_ - offset) corrupt("referencia fuera del fichero");
    while (len) {
        const uint32_t page = offset - offset % kPage;
        const uint32_t in = offset - page;
        uint32_t n = std::min(len, kPage - in);
        if (auto it = raw_.find(page); it != raw_.end()) {
            std::memcpy(out, it->second.data() + in, n);
        } else if (n == kPage && readAhead(offset, out)) {
            // from the pages read ahead
        } else if (offset < physEnd_) {
            // The following pages that are on disk too come in the same call.
            while (n < len && offset + n < physEnd_ && !raw_.count(offset + n)) n += std::min(len - n, kPage);
            const uint32_t avail = std::min(n, physEnd_ - offset);
            size_t done = 0;
            while (done < avail) {
                const ssize_t r = ::pread(fd_, out + done, avail - done, static_cast<off_t>(offset + done));
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) ioError("No se puede leer", errno);
                if (r == 0) corrupt("el fichero se ha acortado");
                done += static_cast<size_t>(r);
            }
            std::memset(out + avail, 0, n - avail);
        } else {
            std::memset(out, 0, n);
        }
        out += n;
        offset += n;
        len -= n;
    }
}

bool Store::readAhead(uint32_t offset, uint8_t* out) {
    // Pages asked for one after another forwards (a walk, a run of sorted inserts, a split's right
    // neighbour) come several at a time: the next ones are then copied instead of read each.
    constexpr uint32_t kAhead = 16 * kPage, kNear = 32 * kPage;
    const bool forward = lastMiss_ != kNone && offset > lastMiss_ && offset - lastMiss_ <= kNear;
    lastMiss_ = offset;
    if (offset >= aheadAt_ && offset - aheadAt_ + kPage <= ahead_.size()) {
        std::memcpy(out, ahead_.data() + (offset - aheadAt_), kPage);
        return true;
    }
    if (!forward || offset + kPage > physEnd_) return false;
    ahead_.resize(std::min(kAhead, physEnd_ - offset));
    readDisk(offset, ahead_.data(), static_cast<uint32_t>(ahead_.size()));
    aheadAt_ = offset;
    std::memcpy(out, ahead_.data(), kPage);
    return true;
}

void Store::loadHead() {
    read(0, head_, kPage);
}

std::unique_ptr<Node>& Store::slot(uint32_t offset) {
    const size_t page = offset / kPage;
    const size_t block = page / kBlockPages;
    if (block >= nodes_.size()) nodes_.resize(block + 1);
    if (!nodes_[block]) nodes_[block] = std::make_unique<NodeBlock>();
    return (*nodes_[block])[page % kBlockPages];
}

Node* Store::cached(uint32_t offset) const {
    if (offset % kPage) return nullptr;
    const size_t page = offset / kPage, block = page / kBlockPages;
    if (block >= nodes_.size() || !nodes_[block]) return nullptr;
    return (*nodes_[block])[page % kBlockPages].get();
}

Node* Store::insertNode(std::unique_ptr<Node> node) {
    node->tick = ++leaves_->tick;
    if (node->leaf) {
        node->charge = node->memoryBytes();
        leafBytes_ += node->charge;
        leaves_->bytes += node->charge;
        if (!registered_) {
            leaves_->stores.push_back(this);
            registered_ = true;
        }
    }
    Node* raw = node.get();
    slot(raw->offset) = std::move(node);
    return raw;
}

Node* Store::get(uint32_t offset, uint16_t K, char filler, bool* decoded) {
    if (decoded) *decoded = false;
    {
        if (Node* n = cached(offset)) {
            if (n->K != K || n->filler != filler)
                damaged("página usada por dos árboles (" + std::to_string(offset) + ")");
            n->tick = ++leaves_->tick;
            return n;
        }
    }
    if (decoded) *decoded = true;
    if (offset % kPage || offset < 2 * kPage || end_ < kPage || offset > end_ - kPage)
        damaged("puntero de página no válido (" + std::to_string(offset) + ")");
    if (freeSet_.count(offset)) damaged("página libre usada por un árbol (" + std::to_string(offset) + ")");
    uint8_t page[kPage];
    read(offset, page, kPage);
    std::unique_ptr<Node> node = newNode();
    try {
        decodeNode(page, offset, K, filler, *node);
    } catch (const PageError& e) {
        damaged(std::string(e.what()) + " (página " + std::to_string(offset) + ")");
    }
    if (!node->leaf) node->counts.assign(node->size(), kUnknownCount);
    return insertNode(std::move(node));
}

void Store::relinkLeft(uint32_t offset, uint32_t was, uint32_t left, bool leaf, uint16_t K, char filler) {
    const auto where = [offset] { return " (página " + std::to_string(offset) + ")"; };
    if (Node* n = cached(offset)) {
        if (n->K != K || n->filler != filler || n->leaf != leaf || n->left != was)
            damaged("enlace entre páginas hermanas roto" + where());
        n->left = left;
        n->tick = ++leaves_->tick;
        markDirty(n);
        return;
    }
    if (offset % kPage || offset < 2 * kPage || end_ < kPage || offset > end_ - kPage)
        damaged("puntero de página no válido" + where());
    if (freeSet_.count(offset)) damaged("página libre usada por un árbol" + where());
    uint8_t page[kPage];
    read(offset, page, kPage);
    if (((le16(page) & 0x02) != 0) != leaf || le32(page + 4) != was)
        damaged("enlace entre páginas hermanas roto" + where());
    putLe32(page + 4, left);
    putRaw(offset, page);
}

void Store::peekLeafCounts(const uint32_t* offsets, size_t count, uint16_t K, uint32_t* out) {
    // Leaves written one after another lie side by side: their headers come in one read when the pages
    // not yet decoded span few enough of them.
    constexpr uint32_t kSpan = 64 * kPage;
    uint32_t low = UINT32_MAX, high = 0;
    for (size_t j = 0; j < count; ++j) {
        const uint32_t offset = offsets[j];
        if (offset % kPage || offset < 2 * kPage || end_ < kPage || offset > end_ - kPage)
            damaged("puntero de página no válido (" + std::to_string(offset) + ")");
        if (cached(offset)) continue;
        low = std::min(low, offset);
        high = std::max(high, offset + kPage);
    }
    std::vector<uint8_t> span;
    if (low < high && high - low <= kSpan) {
        span.resize(high - low);
        read(low, span.data(), high - low);
    }
    for (size_t j = 0; j < count; ++j) {
        const uint32_t offset = offsets[j];
        if (const Node* n = cached(offset)) {
            if (!n->leaf || n->K != K) damaged("página que no es una hoja (" + std::to_string(offset) + ")");
            out[j] = static_cast<uint32_t>(n->size());
            continue;
        }
        if (freeSet_.count(offset))
            damaged("página libre usada por un árbol (" + std::to_string(offset) + ")");
        uint8_t own[24];
        const uint8_t* head = own;
        if (span.empty())
            read(offset, own, sizeof own);
        else
            head = span.data() + (offset - low);
        const uint32_t n = le16(head + 2), nb = head[23];
        if (!(le16(head) & 0x02) || nb < 1 || nb > 8 || 24 + n * nb > kPage)
            damaged("hoja que no es lo que dice su nodo padre (página " + std::to_string(offset) + ")");
        out[j] = n;
    }
}

Node* Store::fresh(uint16_t K, char filler, bool leaf) {
    std::unique_ptr<Node> node = newNode();
    node->offset = allocate();
    node->placed = true;
    node->K = K;
    node->filler = filler;
    node->leaf = leaf;
    Node* n = insertNode(std::move(node));
    markDirty(n);
    changed_ = true;
    return n;
}

void Store::putRaw(uint32_t offset, const uint8_t* page) {
    std::memcpy(raw_[offset].data(), page, kPage);
    changed_ = true;
}

void Store::writeThrough(uint32_t offset, const uint8_t* pages, uint32_t count) {
    if (offset % kPage || offset < 2 * kPage || offset + count * kPage > end_)
        throw std::logic_error("CDX write-through outside the file");
    beginChange();
    markOnDisk();
    writeAll(offset, pages, static_cast<size_t>(count) * kPage);
    physEnd_ = std::max(physEnd_, offset + count * kPage);
}

void Store::writeHead(uint32_t offset, uint32_t length) {
    if (abandoned_) return;
    writeAll(offset, head_ + offset, length);
}

void Store::release(uint32_t offset) {
    if (auto& n = slot(offset)) drop(n);
    raw_.erase(offset);
    free_.push_back(offset);
    freeSet_.insert(offset);
    freeLinks_.insert(offset);
    changed_ = true;
}

uint32_t Store::allocate() {
    if (free_.empty()) return allocateAtEnd(1);
    const uint32_t off = free_.back();
    free_.pop_back();
    freeSet_.erase(off);
    freeLinks_.erase(off);
    return off;
}

uint32_t Store::allocateAtEnd(uint32_t pages) {
    if (end_ > kMaxFile - pages * kPage)
        throw Error(ErrorCode::Io, "El índice " + name_ + " ha alcanzado el tamaño máximo.");
    const uint32_t off = end_;
    end_ += pages * kPage;
    changed_ = true;
    return off;
}

void Store::setFreeList(std::vector<uint32_t> headFirst) {
    std::reverse(headFirst.begin(), headFirst.end());
    free_ = std::move(headFirst);
    freeSet_ = std::unordered_set<uint32_t>(free_.begin(), free_.end());
}

void Store::writeAll(uint32_t offset, const uint8_t* data, size_t len) {
    if (detail::writeRefusal)
        if (const int refused = detail::writeRefusal(name_, offset, len)) ioError("No se puede escribir", refused);
    ahead_.clear();  // what was read ahead may be what this changes
    size_t done = 0;
    while (done < len) {
        const ssize_t w = ::pwrite(fd_, data + done, len - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) ioError("No se puede escribir", errno);
        done += static_cast<size_t>(w);
    }
}

void Store::sync() {
    if (detail::beforeSync) detail::beforeSync(name_);
    if (::fdatasync(fd_) != 0) ioError("No se puede escribir", errno);
    unsynced_ = false;
}

void Store::syncPending() {
    if (unsynced_) sync();
}

void Store::markUnsynced() {
    if (marked_ || markedUnsynced_) return;
    writeAll(kMarkOffset, reinterpret_cast<const uint8_t*>(kMark), sizeof kMark);
    markedUnsynced_ = unsynced_ = true;
}

void Store::beginChange() {
    if (abandoned_) corrupt("quedó a medio modificar y hay que regenerarlo");
    changed_ = true;  // the next flush writes the header, and with it takes any mark away
}

void Store::markOnDisk() {
    if (marked_) return;
    writeAll(kMarkOffset, reinterpret_cast<const uint8_t*>(kMark), sizeof kMark);
    sync();
    marked_ = true;
}

void Store::abandon() {
    abandoned_ = true;
    // Nothing of the change may have reached the file yet: say so on disk all the same (best effort;
    // the table's own mark asks for the rebuild too).
    if (!marked_ && fd_ >= 0) {
        const ssize_t w = ::pwrite(fd_, kMark, sizeof kMark, kMarkOffset);
        if (w == static_cast<ssize_t>(sizeof kMark) && ::fdatasync(fd_) == 0) marked_ = true;
    }
}

void Store::flush(bool underTableMark) {
    flushAs(underTableMark ? Sync::UnderTableMark : Sync::Own);
}

void Store::flushUnsynced() {
    flushAs(Sync::Deferred);
}

void Store::flushAs(Sync how) {
    if (abandoned_) corrupt("quedó a medio modificar y hay que regenerarlo");
    // A mark put in for a change that changed nothing still goes with the header.
    if (!changed_ && !(how == Sync::Deferred && markedUnsynced_)) return;
    // Under the table's mark, and with no page of this change on disk yet, the pages and the header go
    // out together with one sync: until it returns, the table's mark stands for this file's.
    const bool oneSync = how == Sync::UnderTableMark && !marked_;
    const bool synced = how != Sync::Deferred;
    if (!synced)
        markUnsynced();
    else if (!oneSync)
        markOnDisk();
    if (end_ > diskSize_) {
        // Claim the space first so that a full disk stops the flush before any page is written.
        int r = ::posix_fallocate(fd_, diskSize_, end_ - diskSize_);
        if (r == EOPNOTSUPP || r == EINVAL) r = ::ftruncate(fd_, end_) == 0 ? 0 : errno;
        if (r != 0) ioError("No se puede ampliar", r);
    }

    // Everything to write, in file order, so that runs of neighbouring pages go out in one call. Nodes
    // are encoded as their run is put together, so a large flush needs no copy of all its pages.
    std::vector<PendingPage> pages;
    std::sort(dirty_.begin(), dirty_.end());
    dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
    pages.reserve(dirty_.size() + freeLinks_.size() + raw_.size());
    for (uint32_t off : dirty_)
        if (const Node* n = dirtyNode(off)) pages.push_back({off, nullptr, n});
    std::vector<uint8_t> links(freeLinks_.size() * kPage);
    if (!freeLinks_.empty()) {
        std::unordered_map<uint32_t, uint32_t> next;
        for (size_t i = 0; i < free_.size(); ++i) next[free_[i]] = i ? free_[i - 1] : 0;
        uint8_t* p = links.data();
        for (uint32_t off : freeLinks_) {
            putLe32(p, next.at(off));  // the rest of the page stays zero
            pages.push_back({off, p, nullptr});
            p += kPage;
        }
    }
    // A leaf evicted while changed waits as its encoded page; read back and changed again, the node
    // is the newer: each page goes out once, as it is now.
    for (auto& [off, bytes] : raw_)
        if (!dirtyNode(off)) pages.push_back({off, bytes.data(), nullptr});
    std::sort(pages.begin(), pages.end(),
              [](const PendingPage& a, const PendingPage& b) { return a.offset < b.offset; });
    writePages(pages);
    if (synced && !oneSync) sync();

    putLe32(head_ + 4, free_.empty() ? 0 : free_.back());
    std::memset(head_ + kMarkOffset, 0, sizeof kMark);
    writeAll(0, head_, kPage);
    if (synced)
        sync();
    else
        unsynced_ = true;

    marked_ = markedUnsynced_ = false;
    changed_ = false;
    diskSize_ = physEnd_ = end_;
    for (uint32_t off : dirty_)
        if (Node* n = dirtyNode(off)) n->dirty = false;
    dirty_.clear();
    raw_.clear();
    freeLinks_.clear();
}

void Store::writePages(const std::vector<PendingPage>& pages) {
    // Changed pages lie scattered when changes were: pages close together go out in one write, with
    // the few unchanged pages between them as they are on disk (one read), rather than a write each.
    // The disk writes blocks of several pages anyway.
    constexpr uint32_t kGap = 8 * kPage, kMaxRun = 1u << 20, kStartEvery = 4u << 20;
    uint32_t unstarted = 0;
    const auto fill = [](const PendingPage& page, uint8_t* out) {
        if (page.node)
            encodeNode(*page.node, out);
        else
            std::memcpy(out, page.bytes, kPage);
    };
    std::unique_ptr<uint8_t[]>& run = leaves_->run;  // no need to clear it: every byte is read or copied in
    for (size_t i = 0; i < pages.size();) {
        const uint32_t start = pages[i].offset;
        size_t j = i + 1;
        bool gaps = false;
        while (j < pages.size() && pages[j].offset - pages[j - 1].offset <= kGap &&
               pages[j].offset + kPage - start <= kMaxRun) {
            gaps = gaps || pages[j].offset != pages[j - 1].offset + kPage;
            ++j;
        }
        const uint32_t length = pages[j - 1].offset + kPage - start;
        if (!run) run.reset(new uint8_t[kMaxRun]);
        if (gaps) readDisk(start, run.get(), length);
        for (size_t k = i; k < j; ++k) {
            // The nodes of a large flush were changed long ago and have left the processor's cache:
            // the next ones' keys are asked for while this one is encoded.
            if (k + 2 < pages.size() && pages[k + 2].node) {
                const Node& next = *pages[k + 2].node;
                const size_t bytes = std::min<size_t>(next.keys.size(), 2048);
                for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(next.keys.data() + at);
            }
            fill(pages[k], run.get() + (pages[k].offset - start));
        }
        writeAll(start, run.get(), length);
        // Every few megabytes the disk is set to work on what is written so far while the rest is
        // encoded: the sync after waits for less.
        unstarted += length;
        if (unstarted >= kStartEvery) {
            ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
            unstarted = 0;
        }
        i = j;
    }
}

void Store::readDisk(uint32_t offset, uint8_t* out, uint32_t len) {
    size_t done = 0;
    while (done < len) {
        const ssize_t r = ::pread(fd_, out + done, len - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) ioError("No se puede leer", errno);
        if (r == 0) break;  // past the end of the file: pages not yet written hold nothing
        done += static_cast<size_t>(r);
    }
    std::memset(out + done, 0, len - done);
}

void Store::trim() {
    // Past the budget, the least recently used leaves go, down to three quarters of it.
    if (leaves_->bytes > gLeafBudget) trimTo(gLeafBudget / 4 * 3);
}

void Store::trimTo(size_t target) {
    LeafBudget& b = *leaves_;
    if (b.bytes <= target) return;
    struct Candidate {
        uint64_t tick;
        Store* store;
        uint32_t offset;
    };
    std::vector<Candidate> candidates;
    for (Store* s : b.stores)
        for (auto& block : s->nodes_)
            if (block)
                for (auto& node : *block)
                    if (node && node->leaf && !node->root)
                        candidates.push_back({node->tick, s, node->offset});
    if (candidates.empty()) return;
    // The oldest go first: those are found and put in order without sorting every leaf (twice as
    // many as the average leaf size says, as sizes vary).
    const size_t average = std::max<size_t>(1, b.bytes / candidates.size());
    const size_t oldest = std::min(candidates.size(), (b.bytes - target) / average * 2 + 16);
    const auto byAge = [](const Candidate& x, const Candidate& y) { return x.tick < y.tick; };
    std::nth_element(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(oldest - 1),
                     candidates.end(), byAge);
    std::sort(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(oldest), byAge);
    for (const Candidate& c : candidates) {
        if (b.bytes <= target) break;
        c.store->evict(c.offset);
    }
}

void Store::evict(uint32_t offset) {
    std::unique_ptr<Node>& held = slot(offset);
    Node& n = *held;
    if (n.dirty) {  // kept as its page until the flush
        encodeNode(n, raw_[offset].data());
    }
    drop(held);
}

}  // namespace dbf::cdx
