#pragma once
// Helpers shared by the CDX tests: temporary folders, key encodings, and the independent readers
// (Perl XBase::Index, the strict checker) run as child processes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/cdx.h"

namespace cdxtest {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs a shell command (arguments built by the tests from their own temporary paths) and returns its
// standard output; status receives the exit code.
std::string run(const std::string& command, int* status = nullptr);
std::string quote(const std::filesystem::path& p);

bool havePerlIndex();
bool havePython();
std::string formatsTools();  // folder of the format probe tools (writer and checker)

std::string charKey(std::string_view text, size_t K);
std::string numKey(double v);  // 8-byte sortable form of a number (or a Julian day number)
double numValue(const std::string& key);

// The line Perl prints for an entry: character keys without their trailing blanks, binary ones as the
// number they encode.
std::string perlLine(const dbf::KeyEntry& e, dbf::KeyKind kind);

// Every entry of each tag, in stored order, as Perl XBase::Index reads it ("key\trecno" lines).
std::map<std::string, std::vector<std::string>> perlListing(const std::filesystem::path& cdx,
                                                            const std::vector<dbf::TagSpec>& tags);

// Runs the strict checker; returns its report and sets errors to the count it found (-1: no summary).
std::string cdxcheck(const std::filesystem::path& cdx, uint32_t reccount,
                     const std::vector<dbf::TagSpec>& tags, int* errors);

// Every entry of a tag through our reader.
std::vector<dbf::KeyEntry> allEntries(dbf::CdxTag& tag);

std::vector<uint8_t> readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes);

}  // namespace cdxtest
