#pragma once
// The table the durability tests write to and kill writers of: t.dbf with a number, a text and a memo,
// indexed on the number and on the upper-case text.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dbf/files.h"

#include "dbf/workarea.h"
#include "support.h"

namespace durability {

inline const std::vector<dbf::FieldDef> kFields = {{"NUM", dbf::FieldType::Numeric, 8, 0},
                                                   {"TEXTO", dbf::FieldType::Character, 40, 0},
                                                   {"NOTAS", dbf::FieldType::Memo, 10, 0}};
inline const std::vector<dbf::TagDef> kTags = {{"NUM", "NUM", ""}, {"TEXTO", "UPPER(TEXTO)", ""}};

inline std::string textFor(uint32_t n) {
    return "registro " + std::to_string(n);
}

// `name`.dbf (t.dbf unless told) in `dir` with its index and records 1..n, closed.
inline void makeTable(const std::filesystem::path& dir, uint32_t n, const std::string& name = "t") {
    dbf::createTable(dir / (name + ".dbf"), kFields);
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(dir / (name + ".dbf"), "T", false);
    a.createIndex(kTags);
    for (uint32_t r = 1; r <= n; ++r) {
        a.appendBlank();
        a.put("NUM", static_cast<double>(r));
        a.put("TEXTO", textFor(r));
    }
    a.commit();
}

// A machine's boot as a test plays it: every byte `b`.
inline std::array<uint8_t, 16> bootOf(uint8_t b) {
    std::array<uint8_t, 16> id{};
    id.fill(b);
    return id;
}

// A test in a folder of its own that stands for the machine's boot (`boot`, changed to play a restart)
// and puts the engine's test hooks back after it.
class BootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dbf::detail::bootOverride = [this] { return boot; };
    }
    void TearDown() override {
        dbf::detail::bootOverride = {};
        dbf::detail::writeRefusal = {};
        dbf::detail::beforeSync = {};
    }
    std::optional<std::array<uint8_t, 16>> boot = bootOf(1);
    testsupport::TempDir dir;
};

// A writer run on a copy of a folder: the copy, a folder in it with each file as it was at its last
// sync (what a stop of the machine leaves at worst), and whether the writer's work returned.
struct KilledRun {
    testsupport::TempDir dir;
    std::filesystem::path synced;
    bool returned = false;

    // The copy of `from`, with `files` taken as synced as they are.
    void copyOf(const std::filesystem::path& from, const std::vector<std::string>& files) {
        std::filesystem::copy(from, dir.path(), std::filesystem::copy_options::recursive);
        synced = dir / "synced";
        std::filesystem::create_directory(synced);
        for (const std::string& f : files) std::filesystem::copy_file(dir / f, synced / f);
    }
};

// Kills this process before its `killAt`-th write or sync of a table, memo, index or log file (counted
// together), keeping in `synced` each file as it was at its last sync (what a stop of the machine leaves
// at worst).
inline void killAtStep(size_t killAt, const std::filesystem::path& synced) {
    auto steps = std::make_shared<size_t>(0);
    dbf::detail::writeRefusal = [steps, killAt](const std::filesystem::path&, uint64_t, size_t) {
        if (++*steps == killAt) raise(SIGKILL);
        return 0;
    };
    dbf::detail::beforeSync = [steps, killAt, synced](const std::filesystem::path& file) {
        if (++*steps == killAt) raise(SIGKILL);
        std::filesystem::copy_file(file, synced / file.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    };
}

// Runs `body` in a child process. The body calls the function it is given once its work has returned,
// which tells the parent and kills the child there (before anything the body still holds is closed);
// the child may also be killed before, by the body's own doing. Whether the work returned; a child
// that ends any other way fails the test.
inline bool runInKilledChild(const std::function<void(const std::function<void()>& returned)>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        try {
            body([&] {
                const char done = 1;
                if (write(fds[1], &done, 1) != 1) _exit(3);
                raise(SIGKILL);
            });
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    close(fds[1]);
    char done = 0;
    const bool returned = read(fds[0], &done, 1) == 1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    return returned;
}

}  // namespace durability
