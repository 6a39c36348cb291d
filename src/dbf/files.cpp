#include "dbf/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dbf/error.h"
#include "dbf/writeback.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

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

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

[[noreturn]] void ioError(const fs::path& path, const char* what) {
    const int e = errno;
    throw Error(ErrorCode::Io, std::string(what) + " " + path.string() + ": " + systemErrorText(e));
}

}  // namespace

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

std::optional<fs::path> resolveNoCase(const fs::path& path) {
    return findFileNoCase(path.parent_path(), path.filename().string());
}

fs::path siblingFile(const fs::path& table, std::string_view ext, bool* exists) {
    const std::string stem = table.stem().string();
    if (auto found = findFileNoCase(table.parent_path(), stem + std::string(ext))) {
        if (exists) *exists = true;
        return *found;
    }
    if (exists) *exists = false;
    return table.parent_path() / (lower(stem) + lower(std::string(ext)));
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        unsynced_ = o.unsynced_;
        o.fd_ = -1;
    }
    return *this;
}

File::~File() {
    close();
}

void File::close() noexcept {
    if (fd_ >= 0) {
        WritebackAlongside::closing(fd_);
        ::close(fd_);  // also drops the flock
    }
    fd_ = -1;
}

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

File File::open(const fs::path& path, bool writable, Lock lock) {
    const int fd = openRegularFile(path, writable ? O_RDWR : O_RDONLY);
    lockOrThrow(fd, path, lock);
    File f;
    f.fd_ = fd;
    f.path_ = path;
    return f;
}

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
    return static_cast<uint64_t>(st.st_size);
}

File::Times File::times() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioError(path_, "No se puede leer");
    const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {ns(st.st_mtim), ns(st.st_ctim)};
}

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
    return done;
}

size_t File::readBlocks(uint64_t off, char* const* buffers, size_t count, size_t each) const {
    struct iovec iov[64];
    if (count > 64) count = 64;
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

void File::prefetch(uint64_t off, uint64_t n) const {
    ::posix_fadvise(fd_, static_cast<off_t>(off), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
}

void File::readAt(uint64_t off, void* buf, size_t n) const {
    if (readSome(off, buf, n) != n)
        throw Error(ErrorCode::Corrupt, "El fichero " + path_.string() + " está incompleto o dañado.");
}

void File::writeAt(uint64_t off, const void* buf, size_t n) {
    if (detail::writeRefusal) {
        if (const int refused = detail::writeRefusal(path_, off, n)) {
            errno = refused;
            ioError(path_, "Error al escribir");
        }
    }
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

void File::truncate(uint64_t size) {
    unsynced_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ioError(path_, "Error al escribir");
}

void File::reserve(uint64_t size) {
    unsynced_ = true;
    int r = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
    if (r == EOPNOTSUPP || r == EINVAL) r = 0;  // file systems without it: the writes will tell
    if (r != 0) {
        errno = r;
        ioError(path_, "Error al escribir");
    }
}

void File::sync() {
    if (!unsynced_) return;
    if (detail::beforeSync) detail::beforeSync(path_);
    if (::fdatasync(fd_) != 0) ioError(path_, "Error al escribir");
    unsynced_ = false;
}

void File::startWriteback() const {
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void File::startWriteback(uint64_t off, uint64_t n) const {
    if (n > 0) ::sync_file_range(fd_, static_cast<off_t>(off), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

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

void File::renameTo(const fs::path& to) {
    std::error_code ec;
    fs::rename(path_, to, ec);
    if (ec)
        throw Error(ErrorCode::Io, "No se puede renombrar " + path_.string() + ": " + systemErrorText(ec));
    path_ = to;
}

}  // namespace dbf
