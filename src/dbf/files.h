#pragma once
// File helpers of the table engine: letter-case-blind lookup of data files (tables copied from Windows
// may be called RECETAS.DBF) and a small owned file descriptor with checked positional reads and writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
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

class File {
  public:
    enum class Lock { None, Shared, Exclusive };

    File() = default;
    File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)), unsynced_(o.unsynced_) { o.fd_ = -1; }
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
    void writeAt(uint64_t off, const void* buf, size_t n);
    void writeAt(uint64_t off, std::string_view bytes) { writeAt(off, bytes.data(), bytes.size()); }
    void truncate(uint64_t size);
    // Claims disk space up to `size` bytes, so that a full disk shows before anything is written.
    void reserve(uint64_t size);
    // Makes what was written through this handle durable. A handle that has written nothing since its
    // last sync has nothing to wait for and is not synced again (a memo file a save did not touch); the
    // first sync after opening always goes to the system.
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

  private:
    int fd_ = -1;
    std::filesystem::path path_;
    bool unsynced_ = true;  // written (or just opened) since the last sync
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
