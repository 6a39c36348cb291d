#pragma once
// Helpers shared by the data store's own sources (not for the screens).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "datastore/maintenance.h"
#include "datastore/store.h"

namespace datastore::detail {

// Marks a re-creation or index rebuild as running for its lifetime; refused() when one already was.
class MaintenanceGuard {
  public:
    MaintenanceGuard();
    ~MaintenanceGuard();
    MaintenanceGuard(const MaintenanceGuard&) = delete;
    MaintenanceGuard& operator=(const MaintenanceGuard&) = delete;
    bool refused() const { return refused_; }

  private:
    bool refused_ = false;
};

// Runs the re-creation and the index rebuild as the context says (its repair, or both directly, ending
// with their one closing message). False when they could not work on the folder (they said why).
bool runRepair(Context& c);

// Runs one maintenance job (re-creation or index rebuild): refused while another runs, every table
// closed before and after, stopped at once when the folder cannot be worked on (folderProblem). The job
// gets a context whose messages are gathered into the result instead of being shown.
RunResult runMaintenance(Context& c, const std::function<void(Context&, RunResult&)>& job);

// Adds what stopped or spoilt a step to the run's account of it (once).
inline void noteStop(RunResult& r, const std::string& what) {
    for (size_t at = r.stopped.find(what); at != std::string::npos; at = r.stopped.find(what, at + 1)) {
        const size_t end = at + what.size();
        if ((at == 0 || r.stopped.compare(at - 2, 2, "; ") == 0) &&
            (end == r.stopped.size() || r.stopped.compare(end, 2, "; ") == 0))
            return;
    }
    if (!r.stopped.empty()) r.stopped += "; ";
    r.stopped += what;
}

inline bool isBlank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}
inline std::string rtrim(std::string_view s) {
    const size_t end = s.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1));
}
inline std::string trim(std::string_view s) {
    const size_t begin = s.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    return std::string(s.substr(begin, s.find_last_not_of(' ') - begin + 1));
}

// The recipes' old one-digit season code (1 all year, 2 winter, 3 summer) as the four-digit code, one
// digit a season; other values stay. Applied once it equals the passes 1 -> 1111, 2 -> 1, 3 -> 100.
inline double migratedSeason(double code) {
    return code == 1 ? 1111 : code == 2 ? 1 : code == 3 ? 100 : code;
}

// The recipes' season as the integrity pass leaves it: the old one-digit winter (2) and summer (3) become
// their four-digit codes; every other value stays. No season (0) is a season the editors write (every
// box clear, a new express recipe), not a fault.
inline double repairedSeason(double code) {
    return code == 2 ? 1 : code == 3 ? 100 : code;
}

// A path in double quotes, for messages.
inline std::string quoted(const std::filesystem::path& p) {
    std::string out(1, '"');
    out += p.string();
    out += '"';
    return out;
}

// The format of another xBase program the table was saved in ("dBase III", "dBase IV", "Visual
// FoxPro"; dbf::DbfFile::otherFormat), read from its header alone; nothing for the program's own. The
// re-creation converts such a table to the program's format.
std::optional<std::string> otherFormat(const std::filesystem::path& dbfFile);
// What the re-creation says of such a table it has converted (`memoFile`: the file its texts were in,
// empty when none; `memos`: whether the table keeps texts in its .fpt file now), and of one it could not
// take whole (`why`: the cause; `value`: a value that does not fit, which the user can correct).
std::string convertedText(const std::filesystem::path& dbfFile, const std::string& format,
                          const std::string& memoFile, bool memos);
std::string notConvertedText(const std::filesystem::path& dbfFile, const std::string& format,
                             const std::string& memoFile, const std::string& why, bool value);

// True when another process holds a lock on the file or folder (a pack or another copy of the program at
// work); asked without waiting.
bool heldElsewhere(const std::filesystem::path& p);

// A file name for messages.
inline std::string displayName(const std::filesystem::path& p) {
    return p.filename().string();
}

}  // namespace datastore::detail
