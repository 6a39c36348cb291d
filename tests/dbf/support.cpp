/*
 * Chooses which index the work-area tests use, reopens a table whose index was refused and builds
 * that index again, and runs external programs through pipes. The chosen backend lives in one
 * file-local variable: useBackend sets it and testIndex reads it. run forks. The child reads the
 * whole input from one pipe and writes both output streams into another. The parent writes that
 * input, closes the pipe, reads until end of file and only then waits for the exit status.
 */
#include "support.h"

#include "dbf/error.h"

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {
// Starts as Cdx, so testIndex gives the real index until a test calls useBackend.
Backend current = Backend::Cdx;
}

dbf::IndexFactory indexFactory(Backend b) {
    return b == Backend::Cdx ? dbf::IndexFactory::standard() : fakeidx::factory();
}
void useBackend(Backend b) {
    current = b;
}
dbf::WorkArea& openRebuildingRefusedIndex(dbf::Workspace& ws, const std::filesystem::path& table,
                                          const std::vector<dbf::TagDef>& tags, bool* rebuilt) {
    // Cleared first, so a caller sees false whenever the first open succeeds.
    if (rebuilt) *rebuilt = false;
    try {
        return ws.open(table, "T");
    } catch (const dbf::Error& e) {
        // Any other dbf::Error fails this expectation but still goes on to the rebuild below.
        EXPECT_TRUE(e.code() == dbf::ErrorCode::Corrupt || e.code() == dbf::ErrorCode::StaleIndex)
            << e.what();
    }
    ws.close("T");
    auto& a = ws.open(table, "T", false);
    a.createIndex(tags);
    if (rebuilt) *rebuilt = true;
    return a;
}

dbf::IndexFactory testIndex() {
    return indexFactory(current);
}

Run run(const std::vector<std::string>& argv, const std::string& input) {
    int toChild[2], fromChild[2];
    // If a pipe cannot be made, the caller gets a default Run: status -1 and no output.
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard error shares the output pipe with standard output, so r.out holds both streams
        // interleaved.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(fromChild[1], 2);
        close(toChild[1]);
        close(fromChild[0]);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a full path.
        execv(args[0], args.data());
        // If execv fails, the parent sees exit status 127.
        _exit(127);
    }
    close(toChild[0]);
    // Without closing this write end in the parent, the read loop below would never reach end of
    // file.
    close(fromChild[1]);
    size_t off = 0;
    while (off < input.size()) {
        const ssize_t w = write(toChild[1], input.data() + off, input.size() - off);
        if (w <= 0) break;
        off += static_cast<size_t>(w);
    }
    // Closing the write end gives the child end of file on its input.
    close(toChild[1]);
    Run r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fromChild[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
