#pragma once
// File helpers of the table engine: letter-case-blind lookup of data files (tables copied from Windows
// may be called RECETAS.DBF) and a small owned file descriptor with checked positional reads and writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace dbf {

// The entry of `folder` whose name equals `name` ignoring ASCII letter case; the exact spelling wins
// when both exist. Empty when there is none (or the folder cannot be read).
std::optional<std::filesystem::path> findFileNoCase(const std::filesystem::path& folder,
                                                    std::string_view name);

// `path` itself when it exists, else a case-blind match in its folder, else empty.
std::optional<std::filesystem::path> resolveNoCase(const std::filesystem::path& path);

// The file beside `table` with the same stem and extension `ext` (".cdx", ".fpt"), found ignoring case;
// when none exists, the lower-case spelling a new file gets.
std::filesystem::path siblingFile(const std::filesystem::path& table, std::string_view ext,
                                  bool* exists = nullptr);

// Opens `path` with open(2) flags, refusing at once (never waiting) anything but a regular file:
// Error(NotFound), Error(Corrupt) for a folder, FIFO or device, Error(Io) otherwise.
int openRegularFile(const std::filesystem::path& path, int flags);

class WriteBatch;
class WriteLog;

class File {
  public:
    enum class Lock { None, Shared, Exclusive };

    File() = default;
    File(File&& o) noexcept { take(o); }
    File& operator=(File&& o) noexcept;
    ~File();

    // Opens an existing file; with a lock, a second holder makes it fail with Error(Locked).
    static File open(const std::filesystem::path& path, bool writable, Lock lock);
    // Creates (or empties) a file, locked exclusively. A file held by someone else is not touched.
    static File create(const std::filesystem::path& path);

    bool isOpen() const noexcept { return fd_ >= 0; }
    const std::filesystem::path& path() const noexcept { return path_; }
    uint64_t size() const;
    // Modification and inode change times, nanoseconds since the epoch, from one look at the file.
    struct Times {
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
    };
    Times times() const;
    // Reads, and the size, see what a write batch holds (writelog.h) as if it were written.
    // Reads exactly n bytes at off; a short file throws Error(Corrupt).
    void readAt(uint64_t off, void* buf, size_t n) const;
    // Reads `count` buffers of `each` bytes from off on, in one call; returns the bytes read (fewer at
    // the end of the file).
    size_t readBlocks(uint64_t off, char* const* buffers, size_t count, size_t each) const;
    // Reads up to n bytes; returns how many were there.
    size_t readSome(uint64_t off, void* buf, size_t n) const;
    // Asks the system to start reading n bytes at off now, in large requests, for a read that follows
    // soon (only a hint: nothing happens where it cannot be taken).
    void prefetch(uint64_t off, uint64_t n) const;
    // Writes, or holds the bytes for the batch this file is in. Outside a batch, a file whose earlier
    // writes only the write log holds durable has the log settled first (WriteLog::checkpoint).
    void writeAt(uint64_t off, const void* buf, size_t n);
    void writeAt(uint64_t off, std::string_view bytes) { writeAt(off, bytes.data(), bytes.size()); }
    // In a batch: Error(Usage) (nothing a batch holds can be cut or moved).
    void truncate(uint64_t size);
    // Claims disk space up to `size` bytes, so that a full disk shows before anything is written.
    void reserve(uint64_t size);
    // Makes what was written through this handle durable. A handle that has written nothing since its
    // last sync has nothing to wait for and is not synced again (a memo file a save did not touch); the
    // first sync after opening always goes to the system. In a batch, the batch's end does it.
    void sync();
    // Asks the system to start writing what was written to the file out to the disk now, without
    // waiting (only a hint: a sync that follows waits for less; its errors are the sync's to report).
    void startWriteback() const;
    // The same for the n bytes at `off` alone, for a writer going through a file from start to end: it
    // starts what it has finished with and leaves alone the page it is still writing, which the disk
    // would otherwise hold while the next write waits.
    void startWriteback(uint64_t off, uint64_t n) const;
    // Renames the file on disk (replacing `to`); the descriptor and its lock stay.
    void renameTo(const std::filesystem::path& to);
    void close() noexcept;

    // --- for the write log (writelog.h)
    // Holds this file's writes for `batch` from now on (nothing: written as they come again).
    void holdFor(WriteBatch* batch);
    WriteBatch* heldBy() const noexcept { return batch_; }
    // The writes held, by offset, none overlapping or touching another.
    const std::map<uint64_t, std::string>& held() const noexcept { return held_; }
    // Writes what is held into the file itself and holds nothing more (the batch stays).
    void writeHeld();
    // The log holds durable what was written here since the last sync; settled at the next write outside
    // a batch, or before the file is closed, cut or moved.
    void loggedBy(WriteLog* log) noexcept { log_ = log; }
    WriteLog* loggedBy() const noexcept { return log_; }
    // Makes durable what was written into the file itself, whether a batch holds more or not.
    void syncWritten();
    // The write itself, past batch and log (the log's own file, and what it writes in place).
    void writeNow(uint64_t off, const void* buf, size_t n);

  private:
    void take(File& o) noexcept;
    void hold(uint64_t off, const char* bytes, size_t n);
    // Copies what is held over `n` bytes read at `off`, of which `got` came from the file; returns how
    // many of the n bytes are there with it.
    size_t overlayHeld(uint64_t off, char* buf, size_t n, size_t got) const;
    void settleLog();
    // A write the tests' refusal hook refuses fails here, as the system would fail it.
    void refuseIfTold(uint64_t off, size_t n) const;

    int fd_ = -1;
    std::filesystem::path path_;
    bool unsynced_ = true;  // written (or just opened) since the last sync
    WriteBatch* batch_ = nullptr;
    std::map<uint64_t, std::string> held_;
    uint64_t heldEnd_ = 0;   // the end of the last write held
    uint64_t reserved_ = 0;  // space claimed past the end for what is held (see hold())
    WriteLog* log_ = nullptr;
};

// This boot of the machine, as the system names it (16 bytes), or nothing where it does not say. A file
// written but not yet synced is whole as long as the machine has not been restarted since: a kill of
// the program leaves the system holding every write, a power cut or a crash of the machine may not.
std::optional<std::array<uint8_t, 16>> currentBoot();

namespace detail {
// Tests only: stands for the system's boot identity (a power cut is a boot other than the one of the
// writes). Nothing set: the system's own.
inline std::function<std::optional<std::array<uint8_t, 16>>()> bootOverride;
// Tests only: asked before each write to a table, memo or index file; an error number it returns fails
// that write as the system would (a disk that answers EIO, which no file-size limit or full disk gives).
inline std::function<int(const std::filesystem::path& file, uint64_t offset, size_t n)> writeRefusal;
// Tests only: told before every sync of a table, memo or index file, with the file's name, so that a test
// can stop the process there.
inline std::function<void(const std::filesystem::path& file)> beforeSync;
}  // namespace detail

}  // namespace dbf
