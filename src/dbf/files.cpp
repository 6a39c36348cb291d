/*
 * Finds data files by name regardless of ASCII letter case, and implements File, an owned
 * descriptor with flock locking and positional reads and writes that loop over short and
 * interrupted calls. While a WriteBatch holds a file, writeAt only records the bytes in held_, an
 * offset-keyed map of disjoint runs, and every read and size() overlays those runs as if they were
 * already written; writeHeld later puts them into the file. Outside a batch, a file tied to a
 * WriteLog has the log checkpointed before any write, truncate or rename. close() writes held
 * bytes and settles the log before the descriptor goes. currentBoot reads the system's boot
 * identity once.
 */
#include "dbf/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dbf/error.h"
#include "dbf/writeback.h"
#include "dbf/writelog.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

// Only A–Z are folded, by adding 32; bytes of 0x80 and up must match exactly, so a name differing
// only in the case of an accented letter does not match.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The same ASCII-only folding, used for the spelling of a file that does not exist yet.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// errno is saved before the message is built, since building strings may change it.
[[noreturn]] void ioError(const fs::path& path, const char* what) {
    const int e = errno;
    throw Error(ErrorCode::Io, std::string(what) + " " + path.string() + ": " + systemErrorText(e));
}

}  // namespace

// The exact spelling is tried first, so it wins even when other case variants exist. An empty
// folder is iterated as ".", and any iteration error ends the search with nothing. The entry's own
// spelling is returned.
std::optional<fs::path> findFileNoCase(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    const fs::path exact = folder / std::string(name);
    if (fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (sameIgnoringCase(entry, name)) return folder / entry;
    }
    return std::nullopt;
}

// For a bare name such as "recetas.dbf" the parent path is empty, which findFileNoCase reads as
// the current folder.
std::optional<fs::path> resolveNoCase(const fs::path& path) {
    return findFileNoCase(path.parent_path(), path.filename().string());
}

// Example: table "/d/RECETAS.DBF" with ext ".cdx" finds "/d/Recetas.CDX" if present; otherwise it
// returns "/d/recetas.cdx" with *exists false.
fs::path siblingFile(const fs::path& table, std::string_view ext, bool* exists) {
    const std::string stem = table.stem().string();
    if (auto found = findFileNoCase(table.parent_path(), stem + std::string(ext))) {
        if (exists) *exists = true;
        return *found;
    }
    if (exists) *exists = false;
    return table.parent_path() / (lower(stem) + lower(std::string(ext)));
}

// close() first writes whatever the old descriptor's batch held and settles its log, then this
// takes over o's state.
File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        close();
        take(o);
    }
    return *this;
}

// o is left closed with no batch or log, so its destructor touches neither. The batch and log are
// told the new address because they keep a pointer to this File.
void File::take(File& o) noexcept {
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    unsynced_ = o.unsynced_;
    held_ = std::move(o.held_);
    heldEnd_ = o.heldEnd_;
    reserved_ = o.reserved_;
    batch_ = o.batch_;
    log_ = o.log_;
    o.fd_ = -1;
    o.held_.clear();
    o.batch_ = nullptr;
    o.log_ = nullptr;
    if (batch_) batch_->moved(&o, this);
    if (log_) log_->moved(&o, this);
}

File::~File() {
    close();
}

void File::close() noexcept {
    // Nothing held or logged is dropped with the handle: what a batch holds is written, and the log's
    // entries for the file are settled (a failure here is the next start's to mend from the log).
    if (batch_) {
        // Errors are swallowed because close() is noexcept.
        try {
            writeHeld();
        } catch (const Error&) {
        }
        batch_->moved(this, nullptr);
        batch_ = nullptr;
    }
    if (log_) {
        try {
            log_->checkpoint();
        } catch (const Error&) {
        }
        if (log_) log_->moved(this, nullptr);
        log_ = nullptr;
    }
    if (fd_ >= 0) {
        WritebackAlongside::closing(fd_);
        ::close(fd_);  // also drops the flock
    }
    fd_ = -1;
}

// LOCK_NB makes a second holder fail at once instead of waiting. On failure the descriptor is
// closed here, since the caller never receives it; EWOULDBLOCK becomes Error(Locked), and other
// errors restore errno for ioError.
static void lockOrThrow(int fd, const fs::path& path, File::Lock lock) {
    if (lock == File::Lock::None) return;
    const int op = (lock == File::Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd, op) != 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK)
            throw Error(ErrorCode::Locked,
                        "El fichero " + path.string() + " está abierto por otro programa.");
        errno = e;
        ioError(path, "No se puede bloquear");
    }
}

// Mode 0644 only matters with O_CREAT. Once fstat confirms a regular file, O_NONBLOCK is cleared
// so later reads and writes block normally.
int openRegularFile(const fs::path& path, int flags) {
    // O_NONBLOCK: a FIFO or a device in place of a data file must not hold the program waiting.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        if (errno == ENOENT) throw Error(ErrorCode::NotFound, "No existe el fichero " + path.string());
        if (errno == EISDIR) throw Error(ErrorCode::Corrupt, "No es un fichero de datos: " + path.string());
        ioError(path, "No se puede abrir");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(ErrorCode::Corrupt, "No es un fichero de datos: " + path.string());
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The lock is taken after opening; if it fails, lockOrThrow has already closed fd.
File File::open(const fs::path& path, bool writable, Lock lock) {
    const int fd = openRegularFile(path, writable ? O_RDWR : O_RDONLY);
    lockOrThrow(fd, path, lock);
    File f;
    f.fd_ = fd;
    f.path_ = path;
    return f;
}

// The file is opened without O_TRUNC and only emptied once the exclusive lock is held, so a file
// locked by another program keeps its contents.
File File::create(const fs::path& path) {
    const int fd = openRegularFile(path, O_RDWR | O_CREAT);
    lockOrThrow(fd, path, Lock::Exclusive);
    File f;
    f.fd_ = fd;
    f.path_ = path;
    f.truncate(0);
    return f;
}

uint64_t File::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioError(path_, "No se puede leer");
    return std::max(static_cast<uint64_t>(st.st_size), heldEnd_);
}

// Both times come from one fstat, so they describe the same moment.
File::Times File::times() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioError(path_, "No se puede leer");
    const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {ns(st.st_mtim), ns(st.st_ctim)};
}

// pread returning 0 means end of file. The count can then grow past it where held bytes extend the
// file.
size_t File::readSome(uint64_t off, void* buf, size_t n) const {
    size_t done = 0;
    while (done < n) {
        const ssize_t r =
            ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ioError(path_, "Error al leer");
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return held_.empty() ? done : overlayHeld(off, static_cast<char*>(buf), n, done);
}

// The search starts from the last run beginning at or before off, since that run may cover off.
// Example: off 90, n 30, got 10 from the file, run at 110 of 10 bytes: bytes 10..20 are zeroed,
// 20..30 copied, 30 returned.
size_t File::overlayHeld(uint64_t off, char* buf, size_t n, size_t got) const {
    const uint64_t end = off + n;
    auto it = held_.upper_bound(off);
    if (it != held_.begin()) --it;
    for (; it != held_.end() && it->first < end; ++it) {
        const uint64_t from = std::max(off, it->first);
        const uint64_t to = std::min(end, it->first + it->second.size());
        if (from >= to) continue;
        if (from - off > got) std::memset(buf + got, 0, from - off - got);  // a hole past the end reads as zeros
        std::memcpy(buf + (from - off), it->second.data() + (from - it->first), to - from);
        got = std::max<size_t>(got, to - off);
    }
    return got;
}

// Capped at 64 to fit iov. With anything held, each buffer goes through readSome so the overlay
// applies, stopping at the first short one.
size_t File::readBlocks(uint64_t off, char* const* buffers, size_t count, size_t each) const {
    if (count > 64) count = 64;
    if (!held_.empty()) {
        size_t done = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t got = readSome(off + i * each, buffers[i], each);
            done += got;
            if (got < each) break;
        }
        return done;
    }
    struct iovec iov[64];
    for (size_t i = 0; i < count; ++i) iov[i] = {buffers[i], each};
    size_t done = 0, first = 0;
    const size_t total = count * each;
    while (done < total) {
        const ssize_t r =
            ::preadv(fd_, iov + first, static_cast<int>(count - first), static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ioError(path_, "Error al leer");
        }
        if (r == 0) break;
        // Example: each 4096, r 6000: first becomes 1, skip 1904, so iov[1] starts 1904 bytes in
        // with 2192 left.
        done += static_cast<size_t>(r);
        // Step over what the call filled (the rest of the file may come on a second call).
        size_t skip = static_cast<size_t>(r);
        while (first < count && skip >= iov[first].iov_len) skip -= iov[first++].iov_len;
        if (first < count) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + skip;
            iov[first].iov_len -= skip;
        }
    }
    return done;
}

// Only advice: the result is ignored.
void File::prefetch(uint64_t off, uint64_t n) const {
    ::posix_fadvise(fd_, static_cast<off_t>(off), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
}

// Unlike readSome, fewer than n bytes is an error.
void File::readAt(uint64_t off, void* buf, size_t n) const {
    if (readSome(off, buf, n) != n)
        throw Error(ErrorCode::Corrupt, "El fichero " + path_.string() + " está incompleto o dañado.");
}

// A batch takes precedence over the log. Held bytes are neither written nor logged here.
void File::writeAt(uint64_t off, const void* buf, size_t n) {
    if (batch_) {
        hold(off, static_cast<const char*>(buf), n);
        return;
    }
    if (log_) settleLog();
    writeNow(off, buf, n);
}

// The hook returns an error number, 0 for none; a nonzero one is reported through errno as a real
// write failure would be.
void File::refuseIfTold(uint64_t off, size_t n) const {
    if (!detail::writeRefusal) return;
    if (const int refused = detail::writeRefusal(path_, off, n)) {
        errno = refused;
        ioError(path_, "Error al escribir");
    }
}

void File::settleLog() {
    log_->checkpoint();
}

void File::holdFor(WriteBatch* batch) {
    batch_ = batch;
}

// The refusal hook is asked here too, so a refused write fails when it is held, not when the batch
// ends.
void File::hold(uint64_t off, const char* bytes, size_t n) {
    refuseIfTold(off, n);
    const uint64_t end = off + n;
    if (end > reserved_) {
        // The space the held bytes will take past the end is claimed now, without changing the file's
        // size: a full disk shows at this write, before anything of the batch is written.
        struct stat st {};
        if (::fstat(fd_, &st) != 0) ioError(path_, "No se puede leer");
        // Space up to the current size already exists, so the claim starts no lower than it.
        reserved_ = std::max(reserved_, static_cast<uint64_t>(st.st_size));
        if (end > reserved_) {
            // A limit on the size of the process's files stops the write here, as it would stop it in
            // the file (the space claimed does not count against it).
            uint64_t limit = UINT64_MAX;
            if (struct rlimit lim {}; ::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
                limit = lim.rlim_cur;
            if (end > limit) {
                errno = EFBIG;
                ioError(path_, "Error al escribir");
            }
            constexpr uint64_t kStep = 1u << 20;
            // Rounded up to whole MiB and capped at the limit. Example: end 1,500,000 gives want
            // 2,097,152. Where fallocate is unsupported, reserved_ still advances, so it is not
            // retried.
            const uint64_t want = std::min((end + kStep - 1) / kStep * kStep, limit);
            if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                            static_cast<off_t>(want - reserved_)) != 0 &&
                errno != EOPNOTSUPP && errno != ENOSYS)
                ioError(path_, "Error al escribir");
            reserved_ = want;
        }
    }
    // Joined with the held writes it overlaps or touches, so that each byte is held once.
    uint64_t start = off, stop = end;
    // A run before off joins when it ends at or after off. Example: runs 0..4 and 10..12 plus a
    // hold of 4..10 become one run 0..12. The new bytes are copied last, so they replace older
    // held ones.
    auto first = held_.upper_bound(off);
    if (first != held_.begin()) {
        auto before = std::prev(first);
        if (before->first + before->second.size() >= off) first = before;
    }
    auto last = first;
    for (; last != held_.end() && last->first <= stop; ++last) {
        start = std::min(start, last->first);
        stop = std::max<uint64_t>(stop, last->first + last->second.size());
    }
    if (first == last) {
        held_.emplace(off, std::string(bytes, n));
    } else {
        std::string joined(stop - start, '\0');
        for (auto it = first; it != last; ++it)
            std::memcpy(joined.data() + (it->first - start), it->second.data(), it->second.size());
        std::memcpy(joined.data() + (off - start), bytes, n);
        held_.erase(first, last);
        held_.emplace(start, std::move(joined));
    }
    // heldEnd_ only grows until writeHeld resets it.
    heldEnd_ = std::max(heldEnd_, end);
    unsynced_ = true;
}

void File::writeHeld() {
    // Taken first: a write that fails leaves nothing held to be written twice.
    std::map<uint64_t, std::string> held;
    held.swap(held_);
    heldEnd_ = 0;
    for (const auto& [off, bytes] : held) writeNow(off, bytes.data(), bytes.size());
}

// unsynced_ is set before writing, so even a write that fails partway leaves the file marked for a
// sync.
void File::writeNow(uint64_t off, const void* buf, size_t n) {
    refuseIfTold(off, n);
    unsynced_ = true;
    size_t done = 0;
    while (done < n) {
        const ssize_t r =
            ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ioError(path_, "Error al escribir");
        }
        done += static_cast<size_t>(r);
    }
    WritebackAlongside::wrote(fd_, n);
}

// reserved_ is reset because the cut may free the claimed space; the next hold claims it again.
void File::truncate(uint64_t size) {
    if (batch_) throw Error(ErrorCode::Usage, "No se puede acortar " + path_.string() + " durante una escritura en curso.");
    if (log_) settleLog();
    unsynced_ = true;
    reserved_ = 0;  // (what was claimed past the end may be gone with it)
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ioError(path_, "Error al escribir");
}

void File::reserve(uint64_t size) {
    if (batch_) return;  // the held writes claim their space (hold())
    if (log_) settleLog();
    unsynced_ = true;
    // posix_fallocate returns its error rather than setting errno, hence errno = r below.
    int r = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
    if (r == EOPNOTSUPP || r == EINVAL) r = 0;  // file systems without it: the writes will tell
    if (r != 0) {
        errno = r;
        ioError(path_, "Error al escribir");
    }
}

void File::sync() {
    if (batch_) return;  // the batch's end makes what it holds durable
    syncWritten();
}

// unsynced_ is cleared only after fdatasync succeeds, so a failed sync is tried again next time.
// The beforeSync hook runs only when a sync really happens.
void File::syncWritten() {
    if (!unsynced_) return;
    if (detail::beforeSync) detail::beforeSync(path_);
    if (::fdatasync(fd_) != 0) ioError(path_, "Error al escribir");
    unsynced_ = false;
}

// Offset 0 with length 0 covers the whole file to its end. The result is ignored, since this is
// only a hint.
void File::startWriteback() const {
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void File::startWriteback(uint64_t off, uint64_t n) const {
    if (n > 0) ::sync_file_range(fd_, static_cast<off_t>(off), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

// The override is consulted on every call, ahead of the cached value. Dashes are skipped and
// reading stops at a newline. Exactly 32 hex digits are required, packed two per byte, high nibble
// first. Anything else gives nothing.
std::optional<std::array<uint8_t, 16>> currentBoot() {
    if (detail::bootOverride) return detail::bootOverride();
    // Read once: it cannot change while the program runs.
    static const std::optional<std::array<uint8_t, 16>> boot = []() -> std::optional<std::array<uint8_t, 16>> {
        char text[64] = {};
        const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) return std::nullopt;
        std::array<uint8_t, 16> id{};
        size_t digits = 0;
        for (ssize_t i = 0; i < n && text[i] != '\n'; ++i) {
            const char c = text[i];
            if (c == '-') continue;
            int v = -1;
            if (c >= '0' && c <= '9') v = c - '0';
            else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
            if (v < 0 || digits >= 32) return std::nullopt;
            id[digits / 2] = static_cast<uint8_t>(id[digits / 2] << 4 | v);
            ++digits;
        }
        if (digits != 32) return std::nullopt;
        return id;
    }();
    return boot;
}

// fs::rename replaces an existing `to`, and path_ changes only after it succeeds.
void File::renameTo(const fs::path& to) {
    if (batch_) throw Error(ErrorCode::Usage, "No se puede renombrar " + path_.string() + " durante una escritura en curso.");
    if (log_) settleLog();
    std::error_code ec;
    fs::rename(path_, to, ec);
    if (ec)
        throw Error(ErrorCode::Io, "No se puede renombrar " + path_.string() + ": " + systemErrorText(ec));
    path_ = to;
}

}  // namespace dbf
