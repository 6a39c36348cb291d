/*
 * Helpers for the CDX tests. They probe once per process for Perl XBase::Index and the Python
 * format tools, and build character and binary keys in the byte form a tag stores. They also
 * render entries as the Perl reader prints them, and run the Perl reader and the checker as child
 * processes, parsing their output. perlLine depends on numValue to turn a binary key back into the
 * number Perl prints.
 */
#include "cdx_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace cdxtest {

bool havePerlIndex() {
    // The function-local static runs the probe only once; later calls return the cached result.
    static const bool ok = testsupport::run({"/usr/bin/perl", "-MXBase::Index", "-e", "1"}).status == 0;
    return ok;
}

std::string formatsTools() {
    // The environment variable, when set, overrides the path compiled in as COCOVAL_FORMAT_TOOLS.
    if (const char* env = std::getenv("COCOVAL_FORMAT_TOOLS")) return env;
    return COCOVAL_FORMAT_TOOLS;
}

bool havePython() {
    // Needs cdxcheck.py in the tools directory and a python3 that can run; the result is cached
    // like havePerlIndex.
    static const bool ok = std::filesystem::exists(std::filesystem::path(formatsTools()) / "cdxcheck.py") &&
                           testsupport::run({"/usr/bin/python3", "-c", "import struct"}).status == 0;
    return ok;
}

// Truncates to K bytes, then pads with spaces to exactly K; for example "AB" with K 4 gives "AB
// ".
std::string charKey(std::string_view text, size_t K) {
    std::string k(text.substr(0, std::min(text.size(), K)));
    k.resize(K, ' ');
    return k;
}

// Maps a double to 8 big-endian bytes whose byte order is numeric order. Non-negatives get the
// sign bit set; negatives have all bits inverted, so a more negative value gives smaller bytes.
// For example, 1.5 (0x3FF8000000000000) becomes 0xBFF8000000000000, and -1.5 (0xBFF8000000000000)
// becomes 0x4007FFFFFFFFFFFF.
std::string numKey(double v) {
    if (v == 0) v = 0;  // -0.0 sorts as +0.0
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = v >= 0 ? bits ^ (uint64_t{1} << 63) : ~bits;
    std::string k(8, '\0');
    for (int i = 0; i < 8; ++i) k[i] = static_cast<char>(bits >> (56 - 8 * i));
    return k;
}

double numValue(const std::string& key) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<uint8_t>(key[i]);
    // A set top bit marks a key made from a non-negative value, so only that bit is flipped back;
    // otherwise every bit is inverted again.
    bits = (bits >> 63) ? bits ^ (uint64_t{1} << 63) : ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string perlLine(const dbf::KeyEntry& e, dbf::KeyKind kind) {
    std::string key;
    if (kind == dbf::KeyKind::Character) {
        // Strips trailing blanks. For an all-blank key, find_last_not_of gives npos, and npos + 1
        // wraps to 0, which leaves an empty key.
        key = e.key.substr(0, e.key.find_last_not_of(' ') + 1);
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", numValue(e.key));
        key = buf;
    }
    return key + "\t" + std::to_string(e.recno);
}

namespace {

std::string upper(const std::string& name) {
    std::string out;
    for (char c : name) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::map<std::string, std::vector<std::string>> perlListing(const std::filesystem::path& cdx,
                                                            const std::vector<dbf::TagSpec>& tags) {
    // Runs one perl process for all tags, each passed as "NAME:C" or "NAME:N". Each output line is
    // "tag\tkey\trecno".
    std::vector<std::string> argv = {
        "/usr/bin/perl", "-MXBase::Index", "-e",
        "binmode STDOUT; my $f = shift; for (@ARGV) { my ($t, $y) = split /:/; "
        "my $i = XBase::Index->new($f, tag => $t, type => $y) or die XBase::Index->errstr; "
        "$i->prepare_select; while (my ($k, $r) = $i->fetch) { print \"$t\\t$k\\t$r\\n\" } }",
        cdx.string()};
    for (const auto& t : tags)
        argv.push_back(upper(t.name) + (t.kind == dbf::KeyKind::Character ? ":C" : ":N"));
    const testsupport::Run r = testsupport::run(argv);
    std::istringstream in(r.out);
    std::map<std::string, std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        // A line with no tab, such as a die message, is filed under "<error>". A non-zero exit
        // status also adds an entry there.
        if (tab == std::string::npos) {
            out["<error>"].push_back(line);
            continue;
        }
        // Grouped by tag name; the rest of the line has the "key\trecno" form of perlLine.
        out[line.substr(0, tab)].push_back(line.substr(tab + 1));
    }
    if (r.status != 0) out["<error>"].push_back("perl exited with " + std::to_string(r.status));
    return out;
}

std::string cdxcheck(const std::filesystem::path& cdx, uint32_t reccount,
                     const std::vector<dbf::TagSpec>& tags, int* errors) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     (std::filesystem::path(formatsTools()) / "cdxcheck.py").string(),
                                     cdx.string(), "--reccount", std::to_string(reccount)};
    for (const auto& t : tags)
        if (t.kind == dbf::KeyKind::Binary) argv.push_back("--bin:" + upper(t.name));
    const std::string out = testsupport::run(argv).out;
    *errors = -1;
    const auto pos = out.rfind(" error(s)");
    if (pos != std::string::npos) {
        const auto start = out.rfind('\n', pos);
        *errors = std::atoi(out.c_str() + (start == std::string::npos ? 0 : start + 1));
    }
    return out;
}

std::vector<dbf::KeyEntry> allEntries(dbf::CdxTag& tag) {
    std::vector<dbf::KeyEntry> out;
    const uint32_t n = tag.size();
    out.reserve(n);
    // Reads position by position through at, so the result is in tag order.
    for (uint32_t i = 0; i < n; ++i) out.push_back(tag.at(i));
    return out;
}

}  // namespace cdxtest
