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
}

void Store::corrupt(const std::string& detail) const {
    throw Error(ErrorCode::Corrupt, "El índice " + name_ + " está dañado: " + detail + ".");
}

void Store::damaged(const std::string& detail) {
    if (!marked_ && fd_ >= 0) {
        // Best effort: an error here must not hide the damage being reported.
        const ssize_t w = ::pwrite(fd_, kMark, sizeof kMark, kMarkOffset);
        if (w == static_cast<ssize_t>(sizeof kMark) && ::fdatasync(fd_) == 0) marked_ = true;
    }
    abandoned_ = true;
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
    auto node = std::make_unique<Node>();
    try {
        decodeNode(page, offset, K, filler, *node);
    } catch (const PageError& e) {
        damaged(std::string(e.what()) + " (página " + std::to_string(offset) + ")");
    }
    if (!node->leaf) node->counts.assign(node->size(), kUnknownCount);
    return insertNode(std::move(node));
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
    auto node = std::make_unique<Node>();
    node->offset = allocate();
    node->K = K;
    node->filler = filler;
    node->leaf = leaf;
    Node* n = insertNode(std::move(node));
    markDirty(n);
    changed_ = true;
    return n;
}

void Store::putRaw(uint32_t offset, const uint8_t* page) {
    raw_[offset].assign(page, page + kPage);
    changed_ = true;
}

void Store::writeThrough(uint32_t offset, const uint8_t* pages, uint32_t count) {
    if (offset % kPage || offset < 2 * kPage || offset + count * kPage > end_)
        throw std::logic_error("CDX write-through outside the file");
    beginChange();
    writeAll(offset, pages, static_cast<size_t>(count) * kPage);
    physEnd_ = std::max(physEnd_, offset + count * kPage);
}

void Store::writeHead(uint32_t offset, uint32_t length) {
    if (abandoned_) return;
    writeAll(offset, head_ + offset, length);
}

void Store::release(uint32_t offset) {
    if (auto& n = slot(offset)) {
        leafBytes_ -= n->charge;
        leaves_->bytes -= n->charge;
        n.reset();
    }
    raw_.erase(offset);
    dirty_.erase(offset);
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
    size_t done = 0;
    while (done < len) {
        const ssize_t w = ::pwrite(fd_, data + done, len - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) ioError("No se puede escribir", errno);
        done += static_cast<size_t>(w);
    }
}

void Store::sync() {
    if (::fdatasync(fd_) != 0) ioError("No se puede escribir", errno);
}

void Store::beginChange() {
    if (abandoned_) corrupt("quedó a medio modificar y hay que regenerarlo");
    if (marked_) return;
    writeAll(kMarkOffset, reinterpret_cast<const uint8_t*>(kMark), sizeof kMark);
    sync();
    marked_ = true;
    changed_ = true;  // the next flush must take the mark away, even if nothing else changes
}

void Store::flush() {
    if (abandoned_) corrupt("quedó a medio modificar y hay que regenerarlo");
    if (!changed_) return;
    beginChange();
    if (end_ > diskSize_) {
        // Claim the space first so that a full disk stops the flush before any page is written.
        int r = ::posix_fallocate(fd_, diskSize_, end_ - diskSize_);
        if (r == EOPNOTSUPP || r == EINVAL) r = ::ftruncate(fd_, end_) == 0 ? 0 : errno;
        if (r != 0) ioError("No se puede ampliar", r);
    }

    // Everything to write, in file order, so that runs of neighbouring pages go out in one call.
    std::vector<std::pair<uint32_t, const uint8_t*>> pages;
    std::vector<uint8_t> encoded((dirty_.size() + freeLinks_.size()) * kPage);
    size_t used = 0;
    for (uint32_t off : dirty_) {
        encodeNode(*slot(off), encoded.data() + used);
        pages.emplace_back(off, encoded.data() + used);
        used += kPage;
    }
    if (!freeLinks_.empty()) {
        std::unordered_map<uint32_t, uint32_t> next;
        for (size_t i = 0; i < free_.size(); ++i) next[free_[i]] = i ? free_[i - 1] : 0;
        for (uint32_t off : freeLinks_) {
            uint8_t* p = encoded.data() + used;
            std::memset(p, 0, kPage);
            putLe32(p, next.at(off));
            pages.emplace_back(off, p);
            used += kPage;
        }
    }
    for (auto& [off, bytes] : raw_) pages.emplace_back(off, bytes.data());
    std::sort(pages.begin(), pages.end());
    std::vector<uint8_t> run;
    for (size_t i = 0; i < pages.size();) {
        size_t j = i + 1;
        while (j < pages.size() && pages[j].first == pages[j - 1].first + kPage && j - i < 2048) ++j;
        if (j - i == 1) {
            writeAll(pages[i].first, pages[i].second, kPage);
        } else {
            run.resize((j - i) * kPage);
            for (size_t k = i; k < j; ++k) std::memcpy(run.data() + (k - i) * kPage, pages[k].second, kPage);
            writeAll(pages[i].first, run.data(), run.size());
        }
        i = j;
    }
    sync();

    putLe32(head_ + 4, free_.empty() ? 0 : free_.back());
    std::memset(head_ + kMarkOffset, 0, sizeof kMark);
    writeAll(0, head_, kPage);
    sync();

    marked_ = false;
    changed_ = false;
    diskSize_ = physEnd_ = end_;
    for (uint32_t off : dirty_) slot(off)->dirty = false;
    dirty_.clear();
    raw_.clear();
    freeLinks_.clear();
}

void Store::trim() {
    LeafBudget& b = *leaves_;
    if (b.bytes <= gLeafBudget) return;
    // The least recently used leaves of all the thread's files go, down to three quarters of the budget.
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
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& x, const Candidate& y) { return x.tick < y.tick; });
    const size_t target = gLeafBudget / 4 * 3;
    for (const Candidate& c : candidates) {
        if (b.bytes <= target) break;
        c.store->evict(c.offset);
    }
}

void Store::evict(uint32_t offset) {
    std::unique_ptr<Node>& held = slot(offset);
    Node& n = *held;
    if (n.dirty) {  // kept as its page until the flush
        std::vector<uint8_t>& page = raw_[offset];
        page.resize(kPage);
        encodeNode(n, page.data());
        dirty_.erase(offset);
    }
    leafBytes_ -= n.charge;
    leaves_->bytes -= n.charge;
    held.reset();
}

}  // namespace dbf::cdx
