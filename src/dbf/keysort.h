#pragma once
// The entries of a tag build put in order in bounded memory.
//
// Entries (key, record) are held as they come, keys end to end; when the memory given is full they are
// sorted and written as a run to a temporary file in the folder given (nameless: it disappears with
// the process, whatever happens), keys front-coded as in the index leaves. finish() sorts what is
// still held; next() then hands the entries over in stored order (key bytes unsigned, then record
// number), merging the runs as it goes, so a build of any size needs no more memory than it was given
// plus a read buffer per run.
//
// Sorting compares keys eight bytes at a time as numbers: the first eight bytes of every key, then the
// next eight within each group of keys that agree so far, and so on; the bytes of a key are read again
// only where keys share a beginning.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbf/cdx.h"

namespace dbf {

// Memory for the keys that one build (all the tags built together) holds before it writes sorted
// runs; tests lower it so that small tables take the path of large ones.
void setSortMemory(size_t bytes);
size_t sortMemory();
// Threads one build of a large table may use to work out its tags' keys side by side (1: the thread
// that builds does it all). The memory above is shared by them.
void setIndexBuildThreads(unsigned threads);
unsigned indexBuildThreads();

class KeySorter final : public EntrySource {
  public:
    // filler: the byte that pads the keys (blank or NUL), left out of the runs. memory: bytes for the
    // held entries. folder: where runs go; empty when the entries must fit in memory (then nothing is
    // ever written). expected: how many entries are likely to come, to size the buffers once.
    KeySorter(uint16_t keyLength, char filler, size_t memory, std::filesystem::path folder,
              size_t expected = 0);
    ~KeySorter() override;
    KeySorter(const KeySorter&) = delete;
    KeySorter& operator=(const KeySorter&) = delete;

    uint16_t keyLength() const { return K_; }
    // One entry, keyLength() bytes of key. Errors writing a run: Error(Io).
    void add(const char* key, uint32_t recno);
    // No more entries; next() may be called from now on.
    void finish();
    bool next(const char*& key, uint32_t& recno) override;

    size_t runCount() const { return runs_.size(); }

  private:
    struct Ref {
        uint64_t head;  // eight key bytes, big-endian, from the depth being sorted
        uint32_t index;
        uint32_t rec;
    };
    struct Run {
        uint64_t offset, bytes;
    };
    class RunReader;

    const char* heldKey(uint32_t i) const {
        return chunks_[i >> chunkShift_].get() + (i & ((size_t{1} << chunkShift_) - 1)) * K_;
    }
    uint64_t headAt(const char* key, size_t depth) const;
    void sortHeld();
    void sortRefs(Ref* first, Ref* last, size_t depth);
    void descend(Ref* first, Ref* last, size_t depth);
    void radixByHead(Ref* refs, size_t n);
    void fixTies(Ref* first, Ref* last);
    static bool byRecord(const Ref& a, const Ref& b) { return a.rec < b.rec; }
    void spill();
    void writeOut(const char* data, size_t n);
    [[noreturn]] void tempError(int err) const;
    bool lessThan(size_t a, size_t b) const;  // merge sources
    void siftDown(size_t at);

    uint16_t K_;
    char filler_;
    std::filesystem::path folder_;
    size_t capacity_;                              // entries held at most
    std::vector<std::unique_ptr<char[]>> chunks_;  // the held keys, 2^chunkShift_ to a chunk
    unsigned chunkShift_ = 0;
    std::vector<Ref> refs_;
    std::vector<Ref> spare_;  // the radix passes' other half
    size_t held_ = 0;
    bool finished_ = false;

    int fd_ = -1;
    uint64_t fileEnd_ = 0;
    std::vector<Run> runs_;
    std::vector<char> writeBuffer_;

    // Handing over: the held entries (sorted refs) and, when there are runs, a merge of all sources.
    size_t nextHeld_ = 0;
    std::vector<std::unique_ptr<RunReader>> readers_;
    std::vector<size_t> heap_;  // sources by their current entry; source readers_.size() is the held part
    bool merging_ = false;
    bool primed_ = false;
};

}  // namespace dbf
