#pragma once
// Shared helpers of the engine tests: a temporary folder, the index used by work-area tests, running the
// independent readers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dbf/workarea.h"
#include "fake_index.h"

namespace testsupport {

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "cocoval-dbf-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Work-area tests run over both indexes: the real CDX files and a small in-memory stand-in.
enum class Backend { Cdx, Fake };
inline std::string backendName(const ::testing::TestParamInfo<Backend>& p) {
    return p.param == Backend::Cdx ? "Cdx" : "Fake";
}
// How test listings show the parameter (else as raw bytes).
inline void PrintTo(Backend b, std::ostream* os) {
    *os << (b == Backend::Cdx ? "Cdx" : "Fake");
}
dbf::IndexFactory indexFactory(Backend b);
void useBackend(Backend b);
// The index of the running test: the real one unless a test chose otherwise.
dbf::IndexFactory testIndex();

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Opens `table` under alias "T" with its index. An index refused as needing a rebuild (left half-written,
// or its table changed since its last stamp) must be refused for that reason; it is then built again
// from `tags`, as a start would, and `rebuilt` says so.
dbf::WorkArea& openRebuildingRefusedIndex(dbf::Workspace& ws, const std::filesystem::path& table,
                                          const std::vector<dbf::TagDef>& tags, bool* rebuilt = nullptr);

// Runs a shell-free command line made of fixed arguments; returns its standard output and exit status.
struct Run {
    int status = -1;
    std::string out;
};
Run run(const std::vector<std::string>& argv, const std::string& input = {});

}  // namespace testsupport
