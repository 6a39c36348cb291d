#pragma once
// One sync for a piece of work that commits to several tables (a recipe saved with its cost lines).
//
// While a WriteBatch is open on a thread, what the tables of its workspace write is held in memory (File
// holds it, and reads see it as written): nothing of it reaches their files, and their commits do not
// sync. When the batch ends, every record and memo it wrote goes, as one entry, into the write log of
// the tables' folder (kWriteLogName), which is synced: that one sync makes the whole batch durable, all
// or nothing. Only then are the bytes written into the files themselves, left to the system, and the
// indexes after them as a commit writes them (the table's "being updated" mark, which the entry holds,
// stands for them).
//
// A program stopped at any moment leaves the system holding every write it made. A machine stopped (a
// power cut, a crash) may have lost what was left to it: the next start writes the log's entries into
// the files again (replayWriteLog) before anything opens a table, and the indexes of the tables that
// carry the mark are rebuilt as after any interrupted commit. So that an entry is never written over
// something newer, the files are synced and the log emptied (WriteLog::checkpoint) before anything
// writes to them outside a batch, before they are closed, cut or renamed, and every half minute with the
// indexes.
//
// The log file: a header (magic, the number of its current run of entries, the boot of the machine that
// began it, a checksum) and the entries after it, each with its run and sequence numbers and a checksum,
// so that a torn or stale entry ends the log. An entry lists, per file (by its name in the folder), the
// bytes and where they go. After an entry's bytes are in the files, a mark beside it says so (unsynced):
// a start on the same boot with every entry marked has nothing to write again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/files.h"

namespace dbf {

class WorkArea;
class Workspace;

// The write log's file name in the folder of the tables (the program's own work file: never archived
// by a backup, nor restored from one).
inline constexpr std::string_view kWriteLogName = ".escrituras-pendientes";

class WriteLog {
  public:
    // The log of `folder`, ready for entries; nothing when it cannot be used now (another program holds
    // it, or it still has entries a start has to write again): batches then commit table by table.
    static std::unique_ptr<WriteLog> open(const std::filesystem::path& folder);
    ~WriteLog();  // settles what is left (errors dropped: the next start writes the entries again)
    WriteLog(const WriteLog&) = delete;
    WriteLog& operator=(const WriteLog&) = delete;

    // What `files` hold for a batch, made durable with one sync of the log, then written into the files
    // and released; the files are then the log's until the next checkpoint. Where the log cannot be
    // written (a full disk), the files are written and synced one by one instead, and the log is not
    // used again.
    void commit(const std::vector<File*>& files);
    // Syncs every file the log holds entries for, then empties the log (one more sync).
    void checkpoint();
    bool usable() const { return !broken_; }

    // For File: `from` is now `to` (nothing: closed).
    void moved(File* from, File* to) noexcept;

  private:
    explicit WriteLog(File file, const std::filesystem::path& folder);
    void begin();  // a new run: header rewritten and synced, no entry
    void ensureRoom(uint64_t end);

    File file_;
    std::filesystem::path folder_;
    uint64_t run_ = 0;
    uint64_t next_ = 0;  // where the next entry goes
    uint64_t seq_ = 0;   // entries of this run
    uint64_t room_ = 0;  // bytes of the file written once (zeros at least)
    std::vector<File*> files_;  // written in place since the last checkpoint
    std::string entry_;
    bool broken_ = false;
    // An entry whose bytes may be in the files only partly (a write in place failed): kept for the
    // next start, never emptied by a checkpoint.
    bool keep_ = false;
};

// What a start did with a folder's log.
struct Replayed {
    std::vector<std::string> files;  // the files written again, by name; none when nothing was to do
    std::optional<std::string> problem;  // the log could not be used: why (it is left as it is)
};
// Before any table of `folder` is opened: the entries a stop may have kept from the files written into
// them again and synced, and the log emptied. A log held by another program is left alone.
Replayed replayWriteLog(const std::filesystem::path& folder);

class WriteBatch {
  public:
    // Opened on this thread for the tables of `ws` (inside another batch of the thread: part of it).
    explicit WriteBatch(Workspace& ws);
    // Ends the batch if end() was not called (its errors are dropped: the error that stopped the work is
    // the one to report).
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Commits what the tables wrote since the batch opened: the log's one sync, the files written, and
    // the indexes. Records still being edited stay so (their commit comes after the batch).
    void end();

    // The batch open on this thread, if any.
    static WriteBatch* current();
    // For WorkArea, before its first write: whether the batch holds the area's writes from now on (an
    // area of its workspace, in the folder of the batch's other tables, whose log can be used).
    bool take(WorkArea& area);
    // For File.
    void moved(File* from, File* to) noexcept;

  private:
    Workspace& ws_;
    WriteBatch* outer_;
    bool ended_ = false;
    std::filesystem::path folder_;
    WriteLog* log_ = nullptr;
    std::vector<WorkArea*> areas_;
    std::vector<File*> files_;
};

}  // namespace dbf
