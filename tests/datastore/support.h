#pragma once
// Helpers of the data store's tests: a data folder in a temporary directory, a feedback that records
// what the user would be told and answers questions from a queue, and table builders that go through
// the engine directly (not through the code under test).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datastore/journal.h"
#include "datastore/maintenance.h"
#include "datastore/store.h"
#include "dbf/workarea.h"

namespace dstest {

namespace fs = std::filesystem;

class TempFolder {
  public:
    explicit TempFolder(const fs::path& base = fs::temp_directory_path()) {
        std::string tmpl = (base / "cocoval-ds-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

struct Said {
    char kind;  // 'I' info, 'S' stop, 'A' alert, 'Q' question, 'C' question with named answers
    std::string text;
    bool operator==(const Said&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Said& s) {
    return os << s.kind << ":" << s.text;
}

class Recorder : public datastore::Feedback {
  public:
    void info(const std::string& text) override { said.push_back({'I', text}); }
    void stop(const std::string& text) override {
        said.push_back({'S', text});
        if (onStop) onStop();
    }
    void alert(const std::string& text) override { said.push_back({'A', text}); }
    bool yesNo(const std::string& text) override {
        said.push_back({'Q', text});
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    // Recorded as 'C' with the buttons after the text, one per line; answered from `choices`, else safe.
    size_t choose(const std::string& text, const std::vector<std::string>& buttons, size_t safe) override {
        std::string shown = text;
        for (const std::string& b : buttons) shown += "\n[" + b + "]";
        said.push_back({'C', shown});
        if (choices.empty()) return safe;
        const size_t c = choices.front();
        choices.pop_front();
        return c;
    }
    void step(const std::string& text) override { steps.push_back(text); }
    void advance() override { ++advanced; }
    void setRange(uint32_t max) override { range = max; }
    void setPosition(uint32_t pos) override { position = pos; }

    // The texts told with that kind, in order.
    std::vector<std::string> texts(char kind) const {
        std::vector<std::string> out;
        for (const Said& s : said)
            if (s.kind == kind) out.push_back(s.text);
        return out;
    }
    size_t count(char kind, const std::string& text) const {
        size_t n = 0;
        for (const Said& s : said) n += s.kind == kind && s.text == text;
        return n;
    }

    std::vector<Said> said;
    std::deque<bool> answers;
    std::deque<size_t> choices;
    std::vector<std::string> steps;
    uint32_t advanced = 0;
    uint32_t range = 0, position = 0;  // the bar's, as last set
    std::function<void()> onStop;
};

using Row = std::vector<std::pair<std::string, dbf::Value>>;

// Creates every table of the schema in `folder`, empty, with its index, as the engine makes them.
inline void makeTables(const fs::path& folder) {
    dbf::Workspace ws;
    for (const auto& t : schema::tables()) {
        const fs::path path = folder / t.fileName(".dbf");
        dbf::createTable(path, t.fields);
        if (t.hasIndex()) ws.open(path, t.alias, false).createIndex(t.tags);
        ws.closeAll();
    }
}

// Appends rows to a table of the folder (opened with its index when it has one). Returns the first new
// record number.
inline uint32_t addRows(const fs::path& folder, const std::string& table, const std::vector<Row>& rows) {
    const auto* t = schema::find(table);
    dbf::Workspace ws;
    auto& a = ws.open(folder / t->fileName(".dbf"), t->alias,
                      t->hasIndex() && fs::exists(folder / t->fileName(".cdx")));
    const uint32_t first = a.recCount() + 1;
    for (const Row& row : rows) {
        a.appendBlank();
        for (const auto& [field, value] : row) a.put(field, value);
    }
    a.commit();
    return first;
}

// Every visible record of a table in record order, as rows of the named fields (text trimmed on the
// right, numbers as numbers).
inline std::vector<std::vector<std::string>> readRows(const fs::path& folder, const std::string& table,
                                                      const std::vector<std::string>& fields) {
    dbf::Workspace ws;
    auto& a = ws.open(folder / schema::find(table)->fileName(".dbf"), "X", false);
    std::vector<std::vector<std::string>> out;
    for (a.goTop(); !a.eof(); a.skip()) {
        std::vector<std::string> row;
        for (const std::string& f : fields) {
            const dbf::Value v = a.get(f);
            if (const auto* s = std::get_if<std::string>(&v)) {
                row.push_back(s->substr(0, s->find_last_not_of(' ') + 1));
            } else if (const auto* d = std::get_if<double>(&v)) {
                std::ostringstream os;
                os << *d;
                row.push_back(os.str());
            } else if (const auto* b = std::get_if<bool>(&v)) {
                row.push_back(*b ? "T" : "F");
            } else {
                row.push_back(std::get<dbf::Date>(v).dtos());
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Bytes the compressor cannot shrink.
inline std::string noise(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// The files of a folder, sorted.
inline std::vector<std::string> listFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A copy of a folder with the files' times, as the tables' indexes expect them.
inline void copyFolder(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        if (!e.is_regular_file()) continue;
        fs::copy_file(e.path(), to / e.path().filename());
        fs::last_write_time(to / e.path().filename(), fs::last_write_time(e.path()));
    }
}

// Whether work left a file of its own in the folder (its record, a work folder, a pack's copy).
inline bool workLeft(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (datastore::isWorkFile(e.path().filename().string())) return true;
    return false;
}

// Killing a process loses nothing the kernel holds, so the folders live in memory where there is one:
// the work's many flushes then cost nothing.
inline fs::path fastTemp() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                               : fs::temp_directory_path();
}

// Holds an exclusive lock on a file (or a folder) from a child process until destroyed.
class OtherProcessLock {
  public:
    explicit OtherProcessLock(const fs::path& file) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(file.c_str(), O_RDONLY);  // a file or a folder
            const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            char c;
            (void)!read(release[0], &c, 1);  // until the parent closes its end
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char ok = 'n';
        (void)!read(ready[0], &ok, 1);
        close(ready[0]);
        locked_ = ok == 'y';
    }
    ~OtherProcessLock() {
        close(release_);
        waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// Makes a file or a folder (with what it holds) read-only while alive. Running as root, whom permissions
// do not stop, it is mounted read-only over itself; otherwise its write permissions are taken away.
// ok() is false, with why(), when neither can be done here.
class ReadOnly {
  public:
    explicit ReadOnly(fs::path path) : path_(std::move(path)) {
        if (geteuid() != 0) {
            std::error_code ec;
            auto take = [&](const fs::path& p) {
                kept_.emplace_back(p, fs::status(p, ec).permissions());
                fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove, ec);
            };
            if (fs::is_directory(path_))
                for (const auto& e : fs::directory_iterator(path_)) take(e.path());
            take(path_);
            ok_ = true;
            return;
        }
        if (::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("mount: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            why_ = std::string("mount -o remount,ro: ") + std::strerror(errno);
            ::umount2(path_.c_str(), MNT_DETACH);
            return;
        }
        mounted_ = ok_ = true;
    }
    ~ReadOnly() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ec;
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
            fs::permissions(it->first, it->second, fs::perm_options::replace, ec);
    }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

  private:
    fs::path path_;
    bool ok_ = false, mounted_ = false;
    std::string why_;
    std::vector<std::pair<fs::path, fs::perms>> kept_;
};

// While alive, files of the process cannot grow beyond `bytes`: a full disk.
class DiskFull {
  public:
    explicit DiskFull(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskFull() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;

  private:
    struct rlimit old_ {};
    void (*previous_)(int) = nullptr;
};

// A tmpfs mounted on a folder for the life of the object, in a mount namespace of this test process
// alone (nothing shows outside it, and it goes with the process); read-only when asked. `why` says
// what stopped it (mounting needs the right to).
class TmpfsMount {
  public:
    explicit TmpfsMount(const fs::path& folder, bool readOnly = false) : folder_(folder) {
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = std::string("mount --make-rprivate /: ") + std::strerror(errno);
            return;
        }
        fs::create_directory(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=32m") != 0) {
            why_ = std::string("mount -t tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

  private:
    fs::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// How work is stopped at a step: killed (SIGKILL), or the step fails as a full disk would (dbf::Error).
enum class Stop { Kill, Fail };

// Runs `work` in a child process, which is stopped at the first step of the work that `killHere` picks
// (the steps the work reports to datastore::detail::workStep and dbf::detail::packStep): killed, or the
// step throws and the work goes on as it would after the failure. Returns the names of the steps the
// child went through when it was not killed.
inline std::vector<std::string> runInChild(const std::function<void()>& work,
                                           const std::function<bool(const std::string&)>& killHere = {},
                                           Stop how = Stop::Kill) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string steps;
        auto step = [&](const std::string& name) {
            steps += name + "\n";
            if (killHere && killHere(name)) {
                if (how == Stop::Kill) kill(getpid(), SIGKILL);
                throw dbf::Error(dbf::ErrorCode::Io, "fallo provocado en el paso " + name);
            }
        };
        datastore::detail::workStep = step;
        dbf::detail::packStep = [&](const char* name) { step(std::string("pack:") + name); };
        try {
            work();
        } catch (...) {
            _exit(3);
        }
        (void)!write(fds[1], steps.data(), steps.size());
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!killHere) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else if (how == Stop::Kill) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed";
    } else {
        EXPECT_TRUE(WIFEXITED(status)) << status;  // the work ended, having failed or not
    }
    std::vector<std::string> names;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(text.substr(start, end - start));
    return names;
}

// A data folder, the workspace and the recorder the code under test works with.
// A recipe whose coded fields the integrity pass leaves as they are, with a preparation text.
inline Row recipeRow(const std::string& code, const std::string& title, const std::string& preparation) {
    return {
        {"RECODIGO", code},  {"RETITULO", title}, {"REPREPAR", preparation}, {"REPLATO", std::string("1")},
        {"REEPOCA", 1111.0}, {"REDIFICU", 1.0},   {"RECALORI", 1.0},         {"REINCORP", 1.0}};
}

// What the start says of what interrupted work left, as the program says it: records dropped are said at
// once (the repair's integrity pass may ask about what belonged to them), the rest by the message that
// ends the repair.
inline void sayRecovered(const std::vector<std::string>& told, bool dropped, Recorder& said) {
    if (!dropped) {
        for (const std::string& t : told) datastore::noteRepairReason(t);
        return;
    }
    std::string text;
    for (const std::string& t : told) text += (text.empty() ? "" : "\r\n") + t;
    said.alert(text);
}

class StoreTest : public ::testing::Test {
  protected:
    StoreTest() { datastore::takeRepairReasons(); }  // nothing left from an earlier test

    datastore::Context context() { return {ws, dir.path(), said, repair}; }
    fs::path file(const std::string& name) const { return dir / name; }

    TempFolder dir;
    dbf::Workspace ws;
    Recorder said;
    std::function<void()> repair;  // empty: the real re-creation and rebuild
};

}  // namespace dstest
