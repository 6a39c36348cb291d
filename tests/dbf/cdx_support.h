#pragma once
// Helpers of the CDX tests: key encodings, and the independent readers (Perl XBase::Index, the strict
// checker) run as child processes. Temporary folders, files and processes come from support.h.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/cdx.h"
#include "support.h"

namespace cdxtest {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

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

}  // namespace cdxtest
