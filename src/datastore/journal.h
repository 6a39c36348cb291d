#pragma once
// The record of work that changes several files of the data folder (a restore, an import of an older
// installation, the re-creation of the tables, the index rebuild, and changes to rows of several tables
// made as one, rowchanges.h), so that a kill at any moment can be finished or undone at the next start.
//
// The record is a small text file in the data folder, written under a temporary name, flushed and
// renamed into place before the first file of the work changes, rewritten (the same way) when the work
// moves to its next phase, and removed after the last. While the work runs its process holds a lock on
// the data folder, so that a second copy of the program does not take the work of the first for an
// interrupted one.
//
// Work that replaces files (restore, import) prepares every new file in a work folder inside the data
// folder (same file system: a rename puts a file in place), then, under the phase Placing, puts them in
// place one by one: the file a new one replaces steps aside into a second work folder first. Putting a
// file in place is done so that it can be repeated: a kill during the placing is finished at the next
// start by putting the files still in the first work folder in place. A kill before the placing began
// leaves the data as it was; the work folder is removed.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datastore {

// The record's file name in the data folder.
inline constexpr std::string_view kWorkRecord = ".trabajo-en-curso";

// The stems of the work folders (a folder is the stem, "-" and a unique ending): the new files of a restore
// or of an import, and the files they replace.
inline constexpr std::string_view kRestoreStem = ".restaurar";
inline constexpr std::string_view kImportStem = ".incorporar";
inline constexpr std::string_view kAsideStem = ".anterior";

// Files and folders of the work itself (the record, the work folders, a pack's copy of its table, the
// write log of the tables): never archived by a backup, nor restored from one.
bool isWorkFile(std::string_view name);
// Whether `name` is a work folder's name made from `stem` (letter case aside).
bool isWorkFolderName(std::string_view name, std::string_view stem);

// Deletion: changes to rows of several tables made as one (rowchanges.h); the record lists them.
enum class Work { Restore, Import, Recreation, Rebuild, Deletion };

enum class Phase {
    Preparing,  // the new files are being made in the work folder; the data has not changed
    Placing,    // the new files are being put in place
    Placed,     // every file is in place; what follows it (a restore's re-creation and rebuild) is pending
};

struct WorkState {
    WorkState() = default;
    explicit WorkState(Work w, Phase p = Phase::Preparing, std::string from = {},
                       std::string freshFolder = {}, std::string asideFolder = {})
        : work(w),
          phase(p),
          source(std::move(from)),
          fresh(std::move(freshFolder)),
          aside(std::move(asideFolder)) {}

    Work work = Work::Rebuild;
    Phase phase = Phase::Preparing;
    std::string source;              // what the work takes its data from (an archive, a folder), for messages
    std::string fresh;               // the work folder with the new files (a name in the data folder)
    std::string aside;               // the work folder of the files they replace
    std::vector<std::string> files;  // the new files, in the order they are put in place
    std::vector<std::string> changes;  // the row changes of a deletion, as rowchanges.h writes them
};

// A failure of the work record or of putting files in place, with the text the user is told.
struct WorkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The record of one piece of work, held while it runs. begin() writes it (throws WorkFailure when it
// cannot be written, when another copy of the program is working on the folder, or when a restore or an
// import that could not finish waits for the next start); update() rewrites it; finish() removes it.
// Destroyed without finish() (an exception), the record stays for the next start, which is what it is for.
class WorkRecord {
  public:
    static WorkRecord begin(const std::filesystem::path& folder, const WorkState& state);
    WorkRecord(WorkRecord&& other) noexcept;
    WorkRecord& operator=(WorkRecord&&) = delete;
    WorkRecord(const WorkRecord&) = delete;
    ~WorkRecord();

    const WorkState& state() const { return state_; }
    void update(const WorkState& state);
    void finish();

  private:
    WorkRecord(std::filesystem::path folder, int lock, WorkState state)
        : folder_(std::move(folder)), lock_(lock), state_(std::move(state)) {}
    std::filesystem::path folder_;
    int lock_ = -1;  // the data folder, locked while the work runs
    WorkState state_;
};

// Work that stopped with the data as it was: its work folders go (an empty path is skipped), then its
// record; a record that cannot be removed is left for the next start, which removes what is left.
void abandonWork(std::initializer_list<std::filesystem::path> workFolders, std::optional<WorkRecord>& record);

// The record found in `folder`: nothing when there is none; WorkFailure when it cannot be read.
std::optional<WorkState> readWorkRecord(const std::filesystem::path& folder);

// Why a record read from `folder` cannot be acted on, as the user is told it (UTF-8, a clause to follow a
// colon); nothing when it can. A record is input like any other file: written by hand, or come with a data
// folder copied from elsewhere, it may name folders that are not the work's. It can be acted on when every
// work folder it names carries the stem of that work, is a plain name inside `folder` and, where it exists,
// is a folder and not a link; when the folders its phase needs are there (a placing: both, with every file
// it names in one of them); and when every file it names is a plain name that is not a folder of the data.
// Only then may its work folders be removed or its files put in place.
std::optional<std::string> recordProblem(const std::filesystem::path& folder, const WorkState& state);

// A lock on the data folder taken without waiting: held() is false when another process works on it.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }
    int release();  // hands the open folder over (its descriptor), still locked

  private:
    int fd_ = -1;
    bool held_ = false;
};

// A new, empty, uniquely named work folder `stem` + "-XXXXXX" inside `folder`, whose name, upper-cased,
// is none of `taken`.
std::filesystem::path makeWorkFolder(const std::filesystem::path& folder, const std::string& stem,
                                     const std::vector<std::string>& taken = {});

// Puts the files of a work folder in place in the data folder, one by one (see the top of this file).
// put() can be repeated after a kill: a file no longer in the work folder is in place already. A name that
// is a folder in the data folder is refused (WorkFailure): only files step aside. A rename
// that fails undoes, last first, the moves this object made and throws WorkFailure; when a move cannot
// be undone either, the failure says which files are where and `undone()` is false. putAll() does the
// same for any other failure on the way (the files would otherwise stay half in place).
class Placement {
  public:
    Placement(std::filesystem::path data, std::filesystem::path fresh, std::filesystem::path aside)
        : data_(std::move(data)), fresh_(std::move(fresh)), aside_(std::move(aside)) {}
    void put(const std::string& name);
    void putAll(const std::vector<std::string>& names);
    bool undone() const { return undone_; }

  private:
    struct Move {
        std::filesystem::path from, to;
    };
    void move(const std::filesystem::path& from, const std::filesystem::path& to);
    [[noreturn]] void undoAndThrow(const std::string& failure);
    std::filesystem::path data_, fresh_, aside_;
    std::vector<Move> done_;
    bool undone_ = true;
};

// Flushes a file or a folder to disk; false when it could not.
bool syncPath(const std::filesystem::path& p);

namespace detail {
// Tests only: asked before every rename of a restore or an import (and of their finishing at a start);
// a non-zero errno fails that rename.
inline std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> renameFault;
// Tests only: asked before the record is written with `state`; a non-zero errno fails that write (a full
// disk at that moment).
inline std::function<int(const WorkState& state)> recordFault;
// Tests only: called at every step of the work that changes several files, with a short name of the
// step ("crear:RECETAS"); a test kills the process there to see what the next start makes of it. The
// index builds run side by side and reach their steps on their own threads: one step at a time.
inline std::function<void(const std::string& step)> workStep;
inline std::mutex workStepOneAtATime;
inline void step(const std::string& name) {
    if (!workStep) return;
    const std::lock_guard lock(workStepOneAtATime);
    workStep(name);
}
}  // namespace detail

}  // namespace datastore
