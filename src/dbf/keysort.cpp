#include "dbf/keysort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dbf/error.h"

namespace dbf {

namespace {

size_t gSortMemory = size_t{96} << 20;
unsigned gIndexBuildThreads = 1;

constexpr size_t kWriteBuffer = size_t{1} << 20;
constexpr size_t kMaxEncoded = 2 + 240 + 4;  // shared, trail, stored key bytes, record
constexpr size_t kRadixFrom = 4096;
constexpr ptrdiff_t kAhead = 16;  // keys read ahead of use where refs take them out of order

uint32_t trailOf(const char* key, uint32_t K, char filler) {
    uint32_t t = 0;
    while (t < K && key[K - 1 - t] == filler) ++t;
    return t;
}

// A temporary file that has no name: nothing is left behind however the program ends.
int openNameless(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    // File systems without nameless files: a named one, unlinked at once.
    std::string tmpl = (folder / ".ordenacion-XXXXXX").string();
    const int named = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(tmpl.c_str());
    return named;
}

}  // namespace

void setSortMemory(size_t bytes) {
    gSortMemory = bytes;
}
size_t sortMemory() {
    return gSortMemory;
}
void setIndexBuildThreads(unsigned threads) {
    gIndexBuildThreads = std::max(1u, threads);
}
unsigned indexBuildThreads() {
    return gIndexBuildThreads;
}

// Reads one run back, entry by entry, through a buffer.
class KeySorter::RunReader {
  public:
    RunReader(int fd, const Run& run, uint16_t K, char filler, size_t buffer, const KeySorter& owner)
        : fd_(fd),
          pos_(run.offset),
          end_(run.offset + run.bytes),
          K_(K),
          filler_(filler),
          owner_(owner),
          buffer_(std::max(buffer, 4 * kMaxEncoded)),
          key_(K, filler) {}

    const char* key() const { return key_.data(); }
    uint32_t rec() const { return rec_; }

    // The next entry of the run; false at its end.
    bool advance() {
        if (avail_ - at_ < kMaxEncoded && pos_ < end_) refill();
        if (at_ == avail_) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + at_);
        const uint32_t shared = p[0], trail = p[1];
        if (shared + trail > K_ || avail_ - at_ < 2 + (K_ - shared - trail) + 4u)
            throw Error(ErrorCode::Io, "El fichero temporal de ordenación se ha estropeado.");
        const uint32_t stored = K_ - shared - trail;
        std::memcpy(key_.data() + shared, p + 2, stored);
        std::memset(key_.data() + shared + stored, filler_, trail);
        const unsigned char* r = p + 2 + stored;
        rec_ = static_cast<uint32_t>(r[0]) | static_cast<uint32_t>(r[1]) << 8 |
               static_cast<uint32_t>(r[2]) << 16 | static_cast<uint32_t>(r[3]) << 24;
        at_ += 2 + stored + 4;
        return true;
    }

  private:
    void refill() {
        std::memmove(buffer_.data(), buffer_.data() + at_, avail_ - at_);
        avail_ -= at_;
        at_ = 0;
        while (avail_ < buffer_.size() && pos_ < end_) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size() - avail_, end_ - pos_));
            const ssize_t r = ::pread(fd_, buffer_.data() + avail_, want, static_cast<off_t>(pos_));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) owner_.tempError(r < 0 ? errno : EIO);
            avail_ += static_cast<size_t>(r);
            pos_ += static_cast<uint64_t>(r);
        }
    }

    int fd_;
    uint64_t pos_, end_;
    uint16_t K_;
    char filler_;
    const KeySorter& owner_;
    std::vector<char> buffer_;
    size_t at_ = 0, avail_ = 0;
    std::string key_;
    uint32_t rec_ = 0;
};

KeySorter::KeySorter(uint16_t keyLength, char filler, size_t memory, std::filesystem::path folder,
                     size_t expected)
    : K_(keyLength), filler_(filler), folder_(std::move(folder)) {
    // Each entry held costs its key, its ref and a spare ref for the radix passes.
    capacity_ = folder_.empty() ? SIZE_MAX : std::max<size_t>(1024, memory / (K_ + 2 * sizeof(Ref)));
    refs_.reserve(std::min(expected, capacity_));
    // Keys go in chunks of about 64 KB (a power of two of them), so holding more never moves them.
    while ((size_t{1} << (chunkShift_ + 1)) * K_ <= (64u << 10)) ++chunkShift_;
}

KeySorter::~KeySorter() {
    if (fd_ >= 0) ::close(fd_);
}

uint64_t KeySorter::headAt(const char* key, size_t depth) const {
    uint64_t h = 0;
    if (depth + 8 <= K_) {
        std::memcpy(&h, key + depth, 8);
        return __builtin_bswap64(h);  // the first byte most significant
    }
    for (size_t b = 0; b < 8; ++b)
        h = h << 8 | (depth + b < K_ ? static_cast<unsigned char>(key[depth + b]) : 0u);
    return h;
}

void KeySorter::add(const char* key, uint32_t recno) {
    if (held_ == capacity_) spill();
    if (refs_.size() == refs_.capacity()) refs_.reserve(std::min(capacity_, std::max<size_t>(64, held_ * 2)));
    const size_t chunk = held_ >> chunkShift_;
    if (chunk == chunks_.size()) chunks_.emplace_back(new char[(size_t{1} << chunkShift_) * K_]);
    std::memcpy(chunks_[chunk].get() + (held_ & ((size_t{1} << chunkShift_) - 1)) * K_, key, K_);
    refs_.push_back({headAt(key, 0), static_cast<uint32_t>(held_), recno});
    ++held_;
}

void KeySorter::sortRefs(Ref* first, Ref* last, size_t depth) {
    // Many refs by radix (which keeps equal heads in the order they came), few by comparisons.
    if (static_cast<size_t>(last - first) >= kRadixFrom) {
        radixByHead(first, static_cast<size_t>(last - first));
        if (depth + 8 >= K_) return fixTies(first, last);
    } else {
        std::sort(first, last, [](const Ref& a, const Ref& b) {
            return a.head != b.head ? a.head < b.head : a.rec < b.rec;
        });
        if (depth + 8 >= K_) return;
    }
    descend(first, last, depth);
}

void KeySorter::fixTies(Ref* first, Ref* last) {
    // Whole keys compared: equal keys go in record order.
    for (Ref* i = first; i != last;) {
        Ref* j = i + 1;
        while (j != last && j->head == i->head) ++j;
        if (j - i > 1 && !std::is_sorted(i, j, byRecord)) std::sort(i, j, byRecord);
        i = j;
    }
}

void KeySorter::descend(Ref* first, Ref* last, size_t depth) {
    // Each group of equal heads is sorted again on the next eight bytes where its keys differ.
    for (Ref* i = first; i != last;) {
        Ref* j = i + 1;
        while (j != last && j->head == i->head) ++j;
        if (j - i > 1) {
            size_t d = depth + 8;
            // Skip the stretches where every key of the group agrees (padding, shared words).
            for (; d < K_; d += 8) {
                bool same = true;
                const uint64_t h0 = headAt(heldKey(i->index), d);
                for (Ref* r = i; r != j; ++r) {
                    if (j - r > kAhead) __builtin_prefetch(heldKey(r[kAhead].index) + d);
                    r->head = headAt(heldKey(r->index), d);
                    same = same && r->head == h0;
                }
                if (!same) break;
            }
            if (d < K_)
                sortRefs(i, j, d);
            else if (!std::is_sorted(i, j, byRecord))  // equal keys: record order
                std::sort(i, j, byRecord);
        }
        i = j;
    }
}

void KeySorter::radixByHead(Ref* refs, size_t n) {
    // Least significant byte first, each pass stable, so equal heads keep the order they came in;
    // passes where every head has the same byte are skipped.
    if (spare_.size() < n) spare_.resize(n);
    uint32_t counts[8][256] = {};
    for (size_t i = 0; i < n; ++i) {
        const uint64_t h = refs[i].head;
        for (size_t d = 0; d < 8; ++d) ++counts[d][(h >> (8 * d)) & 0xFF];
    }
    Ref* src = refs;
    Ref* dst = spare_.data();
    for (size_t d = 0; d < 8; ++d) {
        uint32_t* c = counts[d];
        if (std::find(c, c + 256, static_cast<uint32_t>(n)) != c + 256) continue;
        uint32_t sum = 0;
        for (size_t v = 0; v < 256; ++v) {
            const uint32_t here = c[v];
            c[v] = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i) dst[c[(src[i].head >> (8 * d)) & 0xFF]++] = src[i];
        std::swap(src, dst);
    }
    if (src != refs) std::memcpy(refs, src, n * sizeof(Ref));
}

void KeySorter::sortHeld() {
    if (held_ > 1) sortRefs(refs_.data(), refs_.data() + held_, 0);
}

void KeySorter::tempError(int err) const {
    throw Error(ErrorCode::Io, "No se puede usar el fichero temporal de ordenación en " + folder_.string() +
                                   ": " + systemErrorText(err) + ".");
}

void KeySorter::writeOut(const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(fileEnd_ + done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) tempError(errno);
        done += static_cast<size_t>(w);
    }
    fileEnd_ += n;
}

void KeySorter::spill() {
    if (fd_ < 0) {
        fd_ = openNameless(folder_);
        if (fd_ < 0) tempError(errno);
    }
    // The buffer is the run's only: kept between runs, one a tag would add up over the many tags of the
    // builds running together.
    writeBuffer_.reserve(kWriteBuffer + kMaxEncoded);
    sortHeld();
    const uint64_t start = fileEnd_;
    std::string prev(K_, filler_);
    uint32_t prevTrail = K_;
    for (size_t i = 0; i < held_; ++i) {
        const char* key = heldKey(refs_[i].index);
        const uint32_t trail = trailOf(key, K_, filler_);
        const uint32_t cap = K_ - std::max(trail, prevTrail);
        uint32_t shared = 0;
        while (shared < cap && prev[shared] == key[shared]) ++shared;
        const uint32_t stored = K_ - shared - trail;
        const size_t at = writeBuffer_.size();
        writeBuffer_.resize(at + 2 + stored + 4);
        char* p = writeBuffer_.data() + at;
        p[0] = static_cast<char>(shared);
        p[1] = static_cast<char>(trail);
        std::memcpy(p + 2, key + shared, stored);
        const uint32_t rec = refs_[i].rec;
        for (int b = 0; b < 4; ++b) p[2 + stored + b] = static_cast<char>(rec >> (8 * b));
        prev.assign(key, K_);
        prevTrail = trail;
        if (writeBuffer_.size() >= kWriteBuffer) {
            writeOut(writeBuffer_.data(), writeBuffer_.size());
            writeBuffer_.clear();
        }
    }
    writeOut(writeBuffer_.data(), writeBuffer_.size());
    std::vector<char>().swap(writeBuffer_);
    runs_.push_back({start, fileEnd_ - start});
    refs_.clear();
    held_ = 0;
}

void KeySorter::finish() {
    if (finished_) return;
    finished_ = true;
    sortHeld();
    std::vector<char>().swap(writeBuffer_);
    if (runs_.empty()) return;
    merging_ = true;
    // The memory the held entries did not use reads the runs back.
    std::vector<Ref>().swap(spare_);
    const size_t room = (capacity_ - held_) * (K_ + 2 * sizeof(Ref));
    const size_t each = std::clamp<size_t>(room / runs_.size(), 16 << 10, 1 << 20);
    for (const Run& r : runs_)
        readers_.push_back(std::make_unique<RunReader>(fd_, r, K_, filler_, each, *this));
}

bool KeySorter::lessThan(size_t a, size_t b) const {
    const auto current = [this](size_t s, const char*& key, uint32_t& rec) {
        if (s == readers_.size()) {
            key = heldKey(refs_[nextHeld_].index);
            rec = refs_[nextHeld_].rec;
        } else {
            key = readers_[s]->key();
            rec = readers_[s]->rec();
        }
    };
    const char *ka, *kb;
    uint32_t ra, rb;
    current(a, ka, ra);
    current(b, kb, rb);
    const int c = std::memcmp(ka, kb, K_);
    return c != 0 ? c < 0 : ra < rb;
}

void KeySorter::siftDown(size_t at) {
    const size_t n = heap_.size();
    for (;;) {
        size_t least = at;
        const size_t l = 2 * at + 1, r = l + 1;
        if (l < n && lessThan(heap_[l], heap_[least])) least = l;
        if (r < n && lessThan(heap_[r], heap_[least])) least = r;
        if (least == at) return;
        std::swap(heap_[at], heap_[least]);
        at = least;
    }
}

bool KeySorter::next(const char*& key, uint32_t& recno) {
    if (!finished_) finish();
    if (!merging_) {
        if (nextHeld_ == held_) return false;
        // The keys lie in the order they came: ask for the coming ones early.
        if (held_ - nextHeld_ > kAhead) __builtin_prefetch(heldKey(refs_[nextHeld_ + kAhead].index));
        const Ref& r = refs_[nextHeld_++];
        key = heldKey(r.index);
        recno = r.rec;
        return true;
    }
    const size_t heldSource = readers_.size();
    if (!primed_) {
        primed_ = true;
        for (size_t s = 0; s < readers_.size(); ++s)
            if (readers_[s]->advance()) heap_.push_back(s);
        if (held_ > 0) heap_.push_back(heldSource);
        for (size_t i = heap_.size() / 2; i-- > 0;) siftDown(i);
    } else if (!heap_.empty()) {
        const size_t top = heap_[0];
        const bool more = top == heldSource ? ++nextHeld_ < held_ : readers_[top]->advance();
        if (!more) {
            heap_[0] = heap_.back();
            heap_.pop_back();
        }
        if (!heap_.empty()) siftDown(0);
    }
    if (heap_.empty()) return false;
    const size_t top = heap_[0];
    if (top == heldSource) {
        key = heldKey(refs_[nextHeld_].index);
        recno = refs_[nextHeld_].rec;
    } else {
        key = readers_[top]->key();
        recno = readers_[top]->rec();
    }
    return true;
}

}  // namespace dbf
