// Whole tables with their indexes, written through work areas (bulk builds, inserts, erases, pack), read
// back by Perl XBase::Index tag by tag and checked by the strict CDX checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "dbf/charset.h"
#include "dbf/keysort.h"
#include "dbf/workarea.h"
#include "support.h"

using dbf::Date;
using dbf::FieldType;

namespace {

// Full paths are needed because testsupport::run uses execv, which does not search PATH.
const char* kPerl = "/usr/bin/perl";
const char* kPython = "/usr/bin/python3";

// An empty path tells the test to skip when the checker script is not in the tools folder.
std::filesystem::path checker() {
    const auto p = std::filesystem::path(COCOVAL_FORMAT_TOOLS) / "cdxcheck.py";
    return std::filesystem::exists(p) ? p : std::filesystem::path();
}

// The values a record should hold, kept in table order. Entry i is record i+1 until the pack.
struct Rec {
    std::string title;
    double num;
    Date date;
    bool selected;
    bool deleted;
};

std::string title(int i) {
    static const char* words[] = {"sopa",
                                  "Tarta",
                                  "\xE1rbol",
                                  "ARROZ",
                                  "pisto",
                                  "\xD1"
                                  "oquis",
                                  "flan",
                                  "AB",
                                  "AB C",
                                  "ABC"};
    // Each title is a word chosen by i % 10 plus a number. For example, i = 3 gives "ARROZ 757",
    // because 3 * 7919 = 23757 and 23757 % 1000 = 757.
    std::string t = words[i % 10];
    t += ' ';
    t += std::to_string((i * 7919) % 1000);
    // Every 13th title loses its number. For example, i = 13 gives the bare "ARROZ", so equal keys
    // occur.
    if (i % 13 == 0) t = words[i % 10];  // repeated keys
    return t;
}

// Builds sort in memory, or, with little sort memory, through sorted runs merged from a temporary file,
// the tags' keys worked out on one thread or side by side on several.
enum class Sorting { InMemory, InRuns, InRunsSideBySide };
const char* nameOf(Sorting s) {
    return s == Sorting::InMemory ? "InMemory" : s == Sorting::InRuns ? "InRuns" : "InRunsSideBySide";
}
void PrintTo(Sorting s, std::ostream* os) {
    *os << nameOf(s);
}

class TableIndexOracles : public ::testing::TestWithParam<Sorting> {
  protected:
    void SetUp() override {
        // With 64 << 10 = 65536 bytes of sort memory, the 22000-record build has to sort through
        // runs.
        if (GetParam() != Sorting::InMemory) dbf::setSortMemory(64 << 10);
        if (GetParam() == Sorting::InRunsSideBySide) dbf::setIndexBuildThreads(3);
    }
    void TearDown() override {
        dbf::setSortMemory(normal_);
        dbf::setIndexBuildThreads(threads_);
    }

  private:
    // These are captured at fixture construction, before SetUp changes them, so TearDown puts back
    // the process-wide settings.
    size_t normal_ = dbf::sortMemory();
    unsigned threads_ = dbf::indexBuildThreads();
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Builds, TableIndexOracles,
                         ::testing::Values(Sorting::InMemory, Sorting::InRuns, Sorting::InRunsSideBySide),
                         [](const auto& p) { return nameOf(p.param); });

TEST_P(TableIndexOracles, PerlReadsEveryTagAndTheCheckerFindsNoFault) {
    // The "-e 1" probe only loads the module. A non-zero status, including 127 when perl cannot be
    // run, skips the test.
    if (testsupport::run({kPerl, "-MXBase::Index", "-e", "1"}).status != 0)
        GTEST_SKIP() << "Perl XBase missing";
    const auto check = checker();
    if (check.empty() || testsupport::run({kPython, "-c", "1"}).status != 0)
        GTEST_SKIP() << "cdxcheck.py missing";
    testsupport::TempDir dir;
    const auto path = dir / "recetas.dbf";
    dbf::createTable(path, {{"TITULO", FieldType::Character, 30, 0},
                            {"NUM", FieldType::Numeric, 8, 2},
                            {"FECHA", FieldType::Date, 8, 0},
                            {"SELEC", FieldType::Character, 1, 0}});
    // SELEC lists only records whose SELEC is "X". MIXTO joins the date text and the number text
    // into one character key.
    const std::vector<dbf::TagDef> tags = {{"TITULO", "UPPER(TITULO)", ""},
                                           {"NUM", "NUM", ""},
                                           {"FECHA", "FECHA", ""},
                                           {"SELEC", "UPPER(TITULO)", "SELEC == \"X\""},
                                           {"MIXTO", "DTOS(FECHA)+STR(NUM,8,2)", ""}};
    std::vector<Rec> recs;
    const int kBulk = 22000, kSingle = 300;  // after the pack still a table whose tags are built side by side
    // Every 7th number is negative, every 11th date is empty, every 5th record is selected, and
    // records with i % 17 == 3 are deleted later. For example, i = 14 gives -14 * 1.25 = -17.5,
    // and i = 3 gives 111 / 4.0 = 27.75.
    for (int i = 0; i < kBulk + kSingle; ++i)
        recs.push_back({title(i), (i % 7 == 0) ? -(i % 50) * 1.25 : (i * 37 % 2000) / 4.0,
                        i % 11 == 0 ? Date{} : Date::fromJulian(2451545 + (i * 31) % 9000), i % 5 == 0,
                        i % 17 == 3});
    {
        // The first part arrives as an SDF bulk append (sorted build), the rest record by record (inserts).
        std::string sdf;
        for (int i = 0; i < kBulk; ++i) {
            std::string t = recs[i].title;
            // The field widths are 30 + 8 + 8 + 1, so each SDF line lays the values out in field
            // order.
            t.resize(30, ' ');
            sdf += t + dbf::formatNumber(recs[i].num, 8, 2) + recs[i].date.dtos() +
                   (recs[i].selected ? "X" : " ") + "\r\n";
        }
        testsupport::writeFile(dir / "in.txt", sdf);
        // The real CDX backend is used, because the external readers open recetas.cdx from disk.
        dbf::Workspace ws{testsupport::indexFactory(testsupport::Backend::Cdx)};
        auto& a = ws.open(path, "RE", false);
        a.createIndex(tags);
        a.appendSdf(dir / "in.txt");
        for (int i = kBulk; i < kBulk + kSingle; ++i) {
            a.appendBlank();
            a.put("TITULO", recs[i].title);
            a.put("NUM", recs[i].num);
            a.put("FECHA", recs[i].date);
            a.put("SELEC", std::string(recs[i].selected ? "X" : " "));
        }
        // Key changes: erase and insert in every tag.
        a.setOrder(0);
        // goTo(i + 1) is valid here because no record has been removed yet. Flipping the selection
        // moves the record into or out of SELEC.
        for (int i = 0; i < kBulk + kSingle; i += 97) {
            a.goTo(i + 1);
            recs[i].title = "cambiado " + std::to_string(i);
            recs[i].selected = !recs[i].selected;
            a.put("TITULO", recs[i].title);
            a.put("SELEC", std::string(recs[i].selected ? "X" : " "));
        }
        for (int i = 0; i < kBulk + kSingle; ++i)
            if (recs[i].deleted) {
                a.goTo(i + 1);
                a.deleteRecord();
            }
        // The pack removes the flagged records. The erase below mirrors it, so the position in
        // recs again equals the record number minus one.
        a.pack();
    }
    ASSERT_GT(recs.size(), 22000u);
    recs.erase(std::remove_if(recs.begin(), recs.end(), [](const Rec& r) { return r.deleted; }), recs.end());
    const uint32_t n = static_cast<uint32_t>(recs.size());

    // NUM and FECHA are the two tags read as type N further down.
    auto r = testsupport::run({kPython, check.string(), (dir / "recetas.cdx").string(), "--reccount",
                               std::to_string(n), "--bin:NUM", "--bin:FECHA"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("0 error(s)"), std::string::npos) << r.out;

    // What each tag must list, computed here from the values, not by the engine.
    std::map<std::string, std::vector<std::string>> want;
    // Six decimals, like the Perl script's printf, so numeric keys compare as text.
    auto fmt = [](double v) {
        char b[64];
        snprintf(b, sizeof b, "%.6f", v);
        return std::string(b);
    };
    std::vector<std::pair<std::string, uint32_t>> byTitle, selected, mixed;
    std::vector<std::pair<std::pair<double, uint32_t>, std::string>> byNum, byDate;
    for (uint32_t i = 0; i < n; ++i) {
        // Mirrors UPPER(TITULO): uppercased, then padded to the field's 30 characters.
        std::string key = dbf::upper1252(recs[i].title);
        key.resize(30, ' ');
        byTitle.push_back({key, i + 1});
        if (recs[i].selected) selected.push_back({key, i + 1});
        mixed.push_back({recs[i].date.dtos() + dbf::formatNumber(recs[i].num, 8, 2), i + 1});
        byNum.push_back({{recs[i].num, i + 1}, fmt(recs[i].num)});
        byDate.push_back({{static_cast<double>(recs[i].date.julian()), i + 1}, fmt(recs[i].date.julian())});
    }
    auto listChar = [](std::vector<std::pair<std::string, uint32_t>> v) {
        // Pairs sort by key and then by record number, so equal keys are expected in record order.
        std::sort(v.begin(), v.end());
        std::vector<std::string> out;
        for (auto& [k, rec] : v)
            out.push_back(k.substr(0, k.find_last_not_of(' ') + 1) + " " + std::to_string(rec));
        return out;
    };
    auto listNum = [](std::vector<std::pair<std::pair<double, uint32_t>, std::string>> v) {
        std::sort(v.begin(), v.end());
        std::vector<std::string> out;
        for (auto& [k, text] : v) out.push_back(text + " " + std::to_string(k.second));
        return out;
    };
    want["TITULO"] = listChar(byTitle);
    want["SELEC"] = listChar(selected);
    want["MIXTO"] = listChar(mixed);
    want["NUM"] = listNum(byNum);
    want["FECHA"] = listNum(byDate);

    // Prints each key with its record number in index order, with N keys in the same %.6f form as
    // fmt.
    const std::string script = R"(
use XBase::Index;
my ($file, $tag, $type) = @ARGV;
my $idx = XBase::Index->new($file, tag => $tag, type => $type) or die XBase::Index->errstr;
$idx->prepare_select;
while (my ($key, $rec) = $idx->fetch) {
    if ($type eq 'N') { printf "%.6f %d\n", $key, $rec } else { print "$key $rec\n" }
}
)";
    for (const auto& [tag, lines] : want) {
        const std::string type = (tag == "NUM" || tag == "FECHA") ? "N" : "C";
        auto out = testsupport::run({kPerl, "-e", script, (dir / "recetas.cdx").string(), tag, type});
        // A failing Perl run stops the test rather than comparing against its error text.
        ASSERT_EQ(out.status, 0) << out.out;
        std::string expect;
        for (const auto& l : lines) expect += l + "\n";
        // The tag's whole listing must match, line for line.
        EXPECT_EQ(out.out, expect) << tag;
    }
}
