// The write log of a folder's tables and the write batch that fills it (see writelog.h for the design).

#include "dbf/writelog.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <map>

#include "dbf/bytes.h"
#include "dbf/error.h"
#include "dbf/workarea.h"

namespace fs = std::filesystem;

namespace dbf {

namespace {

// Header: magic, run (8), boot (16), checksum of the 32 bytes before it (4). Entries from kFirstEntry.
constexpr char kLogMagic[8] = {'D', 'B', 'F', 'W', 'L', 'O', 'G', '1'};
// Entry: magic, run (8), sequence from 1 (8), length of the whole entry (4), number of pieces (4); the
// pieces (name length (2), name, offset (8), length (4), bytes); the checksum of all that (4) and the
// mark that its bytes are in the files (4: the checksum turned by kApplied; anything else: not known).
constexpr char kEntryMagic[8] = {'D', 'B', 'F', 'W', 'E', 'N', 'T', '1'};
constexpr uint64_t kFirstEntry = 512;
constexpr size_t kEntryHead = 32;
constexpr size_t kEntryTail = 8;
constexpr uint32_t kApplied = 0x5AA5C33Cu;
constexpr uint32_t kLargestEntry = 1u << 30;
// A log grown past this is emptied after the entry that took it there.
constexpr uint64_t kCheckpointAt = 16u << 20;
// The log's file grows by this much, written once with zeros, so that an entry's sync writes only the
// entry (a file's size or a first write into claimed space would cost the sync a second write).
constexpr uint64_t kGrowth = 1u << 20;

thread_local WriteBatch* currentBatch = nullptr;

uint32_t checksum(const char* p, size_t n) {
    return static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

uint64_t get64(const char* p) {
    return static_cast<uint64_t>(le32(reinterpret_cast<const uint8_t*>(p))) |
           static_cast<uint64_t>(le32(reinterpret_cast<const uint8_t*>(p + 4))) << 32;
}
uint32_t get32(const char* p) {
    return le32(reinterpret_cast<const uint8_t*>(p));
}
void put64(char* p, uint64_t v) {
    putLe32(reinterpret_cast<uint8_t*>(p), static_cast<uint32_t>(v));
    putLe32(reinterpret_cast<uint8_t*>(p + 4), static_cast<uint32_t>(v >> 32));
}
void put32(char* p, uint32_t v) {
    putLe32(reinterpret_cast<uint8_t*>(p), v);
}

std::array<uint8_t, 16> bootNow() {
    return currentBoot().value_or(std::array<uint8_t, 16>{});
}

struct Piece {
    std::string_view name;
    uint64_t offset = 0;
    std::string_view bytes;
};

// The pieces of an entry whose checksum held; false when they do not fill it exactly.
bool pieces(std::string_view entry, std::vector<Piece>& out) {
    out.clear();
    const uint32_t count = get32(entry.data() + 28);
    size_t at = kEntryHead;
    const size_t end = entry.size() - kEntryTail;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - at < 2) return false;
        const size_t nameLength = static_cast<uint8_t>(entry[at]) | static_cast<size_t>(static_cast<uint8_t>(entry[at + 1])) << 8;
        at += 2;
        if (end - at < nameLength + 12) return false;
        Piece p;
        p.name = entry.substr(at, nameLength);
        at += nameLength;
        p.offset = get64(entry.data() + at);
        const uint32_t length = get32(entry.data() + at + 8);
        at += 12;
        if (end - at < length) return false;
        p.bytes = entry.substr(at, length);
        at += length;
        out.push_back(p);
    }
    return at == end;
}

// What a log file holds: its header, and its entries of the header's run in sequence, up to the first
// that is torn, stale or not whole.
struct Scan {
    bool header = false;
    uint64_t run = 0;
    std::array<uint8_t, 16> boot{};
    struct Entry {
        std::string bytes;
        bool applied = false;
    };
    std::vector<Entry> entries;
    uint64_t end = kFirstEntry;  // after the last entry
};

Scan scan(const File& f) {
    Scan s;
    const uint64_t size = f.size();
    if (size < kFirstEntry) return s;
    char head[36];
    f.readAt(0, head, sizeof head);
    if (std::memcmp(head, kLogMagic, sizeof kLogMagic) != 0 || get32(head + 32) != checksum(head, 32)) return s;
    s.header = true;
    s.run = get64(head + 8);
    std::memcpy(s.boot.data(), head + 16, 16);
    std::vector<Piece> found;
    for (uint64_t seq = 1;; ++seq) {
        char eh[kEntryHead];
        if (size - s.end < kEntryHead + kEntryTail) break;
        f.readAt(s.end, eh, sizeof eh);
        const uint32_t length = get32(eh + 24);
        if (std::memcmp(eh, kEntryMagic, sizeof kEntryMagic) != 0 || get64(eh + 8) != s.run ||
            get64(eh + 16) != seq || length < kEntryHead + kEntryTail || length > kLargestEntry ||
            length > size - s.end)
            break;
        Scan::Entry e;
        e.bytes.resize(length);
        f.readAt(s.end, e.bytes.data(), length);
        const uint32_t sum = checksum(e.bytes.data(), length - kEntryTail);
        if (get32(e.bytes.data() + length - 8) != sum || !pieces(e.bytes, found)) break;
        e.applied = get32(e.bytes.data() + length - 4) == (sum ^ kApplied);
        s.entries.push_back(std::move(e));
        s.end += length;
    }
    return s;
}

// Whether what the entries hold may be missing from the files: a start on another boot (or one the
// system does not name), or an entry whose bytes were not all written into them.
bool needsReplay(const Scan& s) {
    if (s.entries.empty()) return false;
    const auto boot = currentBoot();
    if (!boot || *boot != s.boot) return true;
    return std::any_of(s.entries.begin(), s.entries.end(), [](const Scan::Entry& e) { return !e.applied; });
}

void writeHeader(File& f, uint64_t run) {
    char head[36] = {};
    std::memcpy(head, kLogMagic, sizeof kLogMagic);
    put64(head + 8, run);
    const auto boot = bootNow();
    std::memcpy(head + 16, boot.data(), boot.size());
    put32(head + 32, checksum(head, 32));
    f.writeNow(0, head, sizeof head);
    f.sync();
}

// A file moved to another handle (nothing: closed) in a list of files.
void replaceFile(std::vector<File*>& files, File* from, File* to) noexcept {
    const auto it = std::find(files.begin(), files.end(), from);
    if (it == files.end()) return;
    if (to)
        *it = to;
    else
        files.erase(it);
}

bool isLink(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

bool plainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\0'; });
}

}  // namespace

// ------------------------------------------------------------------------------------------ the log

WriteLog::WriteLog(File file, const fs::path& folder) : file_(std::move(file)), folder_(folder) {}

std::unique_ptr<WriteLog> WriteLog::open(const fs::path& folder) {
    File f;
    try {
        const auto found = findFileNoCase(folder, kWriteLogName);
        if (found && isLink(*found)) return nullptr;  // only a file of our own is written to
        if (found)
            f = File::open(*found, true, File::Lock::Exclusive);
        else
            f = File::create(folder / std::string(kWriteLogName));
        const Scan s = scan(f);
        if (needsReplay(s)) return nullptr;  // the next start's (replayWriteLog)
        if (!s.header && f.size() > 0) return nullptr;  // a file of that name that is no log: left alone
        std::unique_ptr<WriteLog> log(new WriteLog(std::move(f), folder));
        log->run_ = s.header ? s.run + 1 : 1;
        log->begin();
        // (Room is made from the first entry's place on: the header is not written over.)
        log->room_ = std::max(log->file_.size(), kFirstEntry);
        return log;
    } catch (const Error&) {
        return nullptr;  // unreadable, in use, or no room: commits go table by table
    }
}

WriteLog::~WriteLog() {
    try {
        checkpoint();
    } catch (const Error&) {
    }
    for (File* f : files_) f->loggedBy(nullptr);
}

void WriteLog::begin() {
    writeHeader(file_, run_);
    next_ = kFirstEntry;
    seq_ = 0;
}

void WriteLog::ensureRoom(uint64_t end) {
    if (end <= room_) return;
    const uint64_t want = (end + kGrowth - 1) / kGrowth * kGrowth;
    const std::string zeros(want - room_, '\0');
    file_.writeNow(room_, zeros.data(), zeros.size());
    room_ = want;
}

void WriteLog::moved(File* from, File* to) noexcept {
    replaceFile(files_, from, to);
}

void WriteLog::commit(const std::vector<File*>& files) {
    entry_.assign(kEntryHead, '\0');
    uint32_t count = 0;
    for (File* f : files) {
        const std::string name = f->path().filename().string();
        for (const auto& [off, bytes] : f->held()) {
            char piece[12];
            const char nameLength[2] = {static_cast<char>(name.size() & 0xFF), static_cast<char>(name.size() >> 8)};
            entry_.append(nameLength, 2);
            entry_.append(name);
            put64(piece, off);
            put32(piece + 8, static_cast<uint32_t>(bytes.size()));
            entry_.append(piece, sizeof piece);
            entry_.append(bytes);
            ++count;
        }
    }
    if (count == 0) return;
    entry_.resize(entry_.size() + kEntryTail, '\0');
    const size_t length = entry_.size();
    std::memcpy(entry_.data(), kEntryMagic, sizeof kEntryMagic);
    put64(entry_.data() + 8, run_);
    put64(entry_.data() + 16, seq_ + 1);
    put32(entry_.data() + 24, static_cast<uint32_t>(length));
    put32(entry_.data() + 28, count);
    const uint32_t sum = checksum(entry_.data(), length - kEntryTail);
    put32(entry_.data() + length - 8, sum);

    bool logged = false;
    if (!broken_ && length <= kLargestEntry) {
        try {
            ensureRoom(next_ + length);
            file_.writeNow(next_, entry_.data(), length);
            file_.sync();
            logged = true;
        } catch (const Error&) {
            broken_ = true;  // (its entries so far stay the next start's, should the machine stop)
        }
    }
    if (!logged) {
        // As commits without the log: the memos synced before the records that name them.
        for (File* f : files) f->writeHeld();
        for (bool memos : {true, false})
            for (File* f : files)
                if ((f->path().extension() == ".fpt" || f->path().extension() == ".FPT") == memos) f->syncWritten();
        return;
    }
    ++seq_;
    next_ += length;
    std::exception_ptr failed;
    for (File* f : files) {
        if (std::find(files_.begin(), files_.end(), f) == files_.end()) files_.push_back(f);
        f->loggedBy(this);
        try {
            f->writeHeld();
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    }
    if (failed) {
        keep_ = true;  // the entry is whole in the log only: the next start writes it again
        std::rethrow_exception(failed);
    }
    char mark[4];
    put32(mark, sum ^ kApplied);
    file_.writeNow(next_ - 4, mark, sizeof mark);
    if (next_ > kCheckpointAt) checkpoint();
}

void WriteLog::checkpoint() {
    // A sync that fails leaves everything as it was: the files stay the log's, and the next write to
    // one of them tries again (and says the error).
    for (File* f : files_) f->syncWritten();
    for (File* f : files_) f->loggedBy(nullptr);
    files_.clear();
    if (seq_ == 0 || keep_ || broken_) return;
    ++run_;
    try {
        begin();
    } catch (...) {
        broken_ = true;  // no entry goes after entries its header may still stand for
        throw;
    }
}

// --------------------------------------------------------------------------------------- the replay

Replayed replayWriteLog(const fs::path& folder) {
    Replayed r;
    const auto path = findFileNoCase(folder, kWriteLogName);
    if (!path) return r;
    File log;
    Scan s;
    try {
        if (isLink(*path)) throw Error(ErrorCode::Corrupt, "el registro de escrituras " + path->string() + " es un enlace");
        log = File::open(*path, true, File::Lock::Exclusive);
        s = scan(log);
    } catch (const Error& e) {
        if (e.code() != ErrorCode::Locked) r.problem = e.what();
        return r;
    }
    if (!needsReplay(s)) return r;

    // Everything checked before anything is written: every piece names a file of the folder, at a
    // place a table can have.
    std::map<std::string, File> files;
    std::vector<Piece> all, found;
    try {
        for (const Scan::Entry& e : s.entries) {
            pieces(e.bytes, found);
            all.insert(all.end(), found.begin(), found.end());
        }
        for (const Piece& p : all) {
            const std::string name(p.name);
            if (p.offset > (uint64_t{1} << 42))
                throw Error(ErrorCode::Corrupt, "el registro de escrituras " + path->string() +
                                                    " escribe fuera de lo que puede ocupar " + name);
            if (files.count(name)) continue;
            const auto file = plainFileName(name) && name != kWriteLogName ? findFileNoCase(folder, name)
                                                                            : std::nullopt;
            if (!file)
                throw Error(ErrorCode::Corrupt, "el registro de escrituras " + path->string() +
                                                    " nombra un fichero que no está en la carpeta: " + name);
            files.emplace(name, File::open(*file, true, File::Lock::Exclusive));
        }
        for (const Piece& p : all) files.at(std::string(p.name)).writeNow(p.offset, p.bytes.data(), p.bytes.size());
        for (auto& [name, f] : files) {
            f.sync();
            r.files.push_back(name);
        }
        writeHeader(log, s.run + 1);
    } catch (const Error& e) {
        r.problem = e.what();
    }
    return r;
}

// ------------------------------------------------------------------------------------------ a batch

WriteBatch::WriteBatch(Workspace& ws) : ws_(ws), outer_(currentBatch) {
    if (!outer_) currentBatch = this;
}

WriteBatch::~WriteBatch() {
    if (outer_) return;
    try {
        end();
    } catch (...) {
    }
}

WriteBatch* WriteBatch::current() {
    return currentBatch;
}

bool WriteBatch::take(WorkArea& area) {
    if (outer_ || ended_ || area.batch_ || !ws_.holds(&area)) return false;
    const fs::path folder = area.path().parent_path().lexically_normal();
    if (areas_.empty() && folder_.empty()) {
        folder_ = folder;
        log_ = ws_.writeLog(folder);
    }
    if (!log_ || folder != folder_) return false;
    // What the area changed before the batch is committed on its own first: the log holds only what
    // the batch writes.
    if (area.dirty_ || area.indexChanging_) area.finishChange();
    for (File* f : area.table_.files()) {
        f->holdFor(this);
        files_.push_back(f);
    }
    areas_.push_back(&area);
    area.batch_ = this;
    return true;
}

void WriteBatch::moved(File* from, File* to) noexcept {
    replaceFile(files_, from, to);
}

void WriteBatch::end() {
    if (outer_ || ended_) return;
    ended_ = true;
    currentBatch = nullptr;
    std::vector<WorkArea*> areas;
    areas.swap(areas_);
    std::vector<File*> files;
    files.swap(files_);
    if (areas.empty()) return;

    std::exception_ptr first;
    auto keep = [&first] {
        if (!first) first = std::current_exception();
    };
    // Each area's records and header, as its commit writes them before its sync.
    std::vector<int> indexAfterSync(areas.size(), -1);
    for (size_t i = 0; i < areas.size(); ++i) {
        WorkArea& a = *areas[i];
        if (!a.dirty_ && !a.indexChanging_) continue;
        try {
            indexAfterSync[i] = a.writeChange() ? 1 : 0;
        } catch (...) {
            keep();
        }
    }
    // The one sync, and the bytes into the files.
    try {
        log_->commit(files);
    } catch (...) {
        keep();
    }
    for (File* f : files) f->holdFor(nullptr);
    for (WorkArea* a : areas) a->batch_ = nullptr;
    // The indexes, as each commit settles them after its sync.
    for (size_t i = 0; i < areas.size(); ++i) {
        if (indexAfterSync[i] < 0) continue;
        try {
            areas[i]->settleChange(indexAfterSync[i] == 1);
        } catch (...) {
            keep();
        }
    }
    if (first) std::rethrow_exception(first);
}

}  // namespace dbf
