// Our DBF and FPT files against the independent readers (python3-dbfread, python3-dbf, Perl XBase), and
// their files read by our engine. Each side turns every value into one canonical text, compared whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "dbf/dbffile.h"
#include "dbf/workarea.h"
#include "support.h"

using dbf::Date;
using dbf::FieldType;

namespace {

const char* kPython = "/usr/bin/python3";
const char* kPerl = "/usr/bin/perl";

// The module counts as present only when `import` of it exits with status 0.
bool havePython(const char* module) {
    return std::filesystem::exists(kPython) &&
           testsupport::run({kPython, "-c", std::string("import ") + module}).status == 0;
}
bool havePerlXBase() {
    return std::filesystem::exists(kPerl) && testsupport::run({kPerl, "-MXBase", "-e", "1"}).status == 0;
}

// One test row; nullopt = blank.
struct Row {
    bool deleted;
    std::string title;
    std::optional<Date> date;
    std::optional<double> price, num;
    std::optional<bool> active;
    // Always written, so an empty string stands for an empty memo.
    std::string notes;
};

const std::string kAccents =
    "A\xF1"
    "adir \xF1"
    "and\xFA \x80 \xDC";  // Añadir ñandú € Ü
// The values sit at the edges of their fields: 999 and -12 fill N(3,0), and 9999.99 fills N(7,2).
// The second row leaves every field but the title blank, and the fourth row's 300-byte memo spans
// several blocks.
const std::vector<Row> kRows = {
    {false, kAccents, Date{2024, 3, 15}, -99.99, 999, true,
     "Batir.\r\nA\xF1"
     "adir."},
    {false, "Vac\xEDo", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
    {true, "Borrado", Date{1999, 12, 31}, 1.5, 1, false, std::string(56, 'x')},  // exactly one 64-byte block
    {false, "Largo", Date{2000, 1, 1}, 9999.99, -12, false, std::string(300, 'y')},
};

// Two lower-case hex digits per byte, the same as Python's bytes.hex() and Perl's unpack('H*'):
// "A\xF1" gives "41f1".
std::string hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}
// Six decimals after an F, as the Python and Perl scripts print: -99.99 gives "F-99.990000".
std::string num(double v) {
    char b[64];
    snprintf(b, sizeof b, "F%.6f", v);
    return b;
}
// A string of only spaces becomes empty, since npos + 1 wraps to 0.
std::string rtrim(std::string s) {
    return s.erase(s.find_last_not_of(' ') + 1);
}

// Canonical lines, live rows first then deleted ones (dbfread keeps them apart). `xbase`: blanks read as
// xBase reads them (0, false) rather than as "no value".
std::string expected(bool xbase) {
    std::string live, dead;
    for (const Row& r : kRows) {
        std::string line = std::string(r.deleted ? "1" : "0") + "|S" + hex(r.title);
        line += r.date ? "|D" + r.date->dtos() : "|N";
        for (const auto& n : {r.price, r.num}) {
            line += '|';
            line += n ? num(*n) : (xbase ? num(0) : std::string("N"));
        }
        line += r.active ? std::string(*r.active ? "|B1" : "|B0") : (xbase ? "|B0" : "|N");
        line += "|S" + hex(r.notes) + "\n";
        (r.deleted ? dead : live) += line;
    }
    return live + dead;
}

const std::vector<dbf::FieldDef> kFields = {
    {"TITULO", FieldType::Character, 30, 0}, {"FECHA", FieldType::Date, 8, 0},
    {"PRECIO", FieldType::Numeric, 7, 2},    {"NUM", FieldType::Numeric, 3, 0},
    {"ACTIVO", FieldType::Logical, 1, 0},    {"NOTAS", FieldType::Memo, 10, 0}};

// Fields whose Row value is empty are never put, so they keep what appendBlank gave them. The memo
// is always put, even when it is empty.
void writeWithEngine(const std::filesystem::path& path) {
    dbf::createTable(path, kFields);
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(path, "T", false);
    for (const Row& r : kRows) {
        a.appendBlank();
        a.put("TITULO", r.title);
        if (r.date) a.put("FECHA", *r.date);
        if (r.price) a.put("PRECIO", *r.price);
        if (r.num) a.put("NUM", *r.num);
        if (r.active) a.put("ACTIVO", *r.active);
        a.put("NOTAS", r.notes);
        if (r.deleted) a.deleteRecord();
    }
    a.commit();
}

// Walks the records in physical order by goTo. The result is compared with expected(true), so
// blank numbers and logicals must read back as 0 and false.
std::string readWithEngine(const std::filesystem::path& path) {
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(path, "T", false);
    std::string live, dead;
    for (uint32_t r = 1; r <= a.recCount(); ++r) {
        a.goTo(r);
        // The title is trimmed to match the readers' rstrip, but the memo is kept whole.
        std::string line = std::string(a.deleted() ? "1" : "0") + "|S" + hex(rtrim(a.getString("TITULO")));
        const Date d = a.getDate("FECHA");
        line += d.blank() ? std::string("|N") : "|D" + d.dtos();
        line += '|';
        line += num(a.getNumber("PRECIO"));
        line += '|';
        line += num(a.getNumber("NUM"));
        line += std::string("|B") + (a.getLogical("ACTIVO") ? '1' : '0');
        line += "|S" + hex(a.getString("NOTAS")) + "\n";
        (a.deleted() ? dead : live) += line;
    }
    return live + dead;
}

// Shared canonical form for both Python readers. bool is tested before the numbers because
// Python's bool is a kind of int, and a None in the last column (the memo) is read as an empty
// string.
const char* kCanonPy = R"(
def canon(v, memo=False):
    if v is None: return 'S' if memo else 'N'
    if isinstance(v, bool): return 'B%d' % v
    if isinstance(v, str): return 'S' + v.rstrip(' ').encode('cp1252').hex()
    if hasattr(v, 'strftime'): return 'D' + v.strftime('%Y%m%d')
    return 'F%.6f' % float(v)
def line(deleted, values):
    return '|'.join(['1' if deleted else '0'] + [canon(v, i == len(values) - 1) for i, v in enumerate(values)])
)";

// dbfread lists live and deleted records apart, which gives the live-then-deleted order directly.
std::string readWithDbfread(const std::filesystem::path& path) {
    const std::string script = std::string(kCanonPy) + R"(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp1252', load=True)
for r in t.records: print(line(False, list(r.values())))
for r in t.deleted: print(line(True, list(r.values())))
)";
    auto r = testsupport::run({kPython, "-c", script, path.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

// Reads every row before closing, then prints in two passes: live rows first, then deleted ones.
std::string readWithPythonDbf(const std::filesystem::path& path) {
    const std::string script = std::string(kCanonPy) + R"(
import sys, dbf
t = dbf.Table(sys.argv[1], codepage='cp1252')
t.open(dbf.READ_ONLY)
rows = [(dbf.is_deleted(r), [r[n] for n in t.field_names]) for r in t]
t.close()
for d, v in rows:
    if not d: print(line(d, v))
for d, v in rows:
    if d: print(line(d, v))
)";
    auto r = testsupport::run({kPython, "-c", script, path.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

// get_record returns the deletion flag ahead of the values. An undefined memo counts as empty, and
// character fields lose their trailing spaces, as in the other readers.
std::string readWithPerl(const std::filesystem::path& path) {
    const std::string script = R"(
use XBase;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @types = $t->field_types;
my (@live, @dead);
for my $i (0 .. $t->last_record) {
    my ($del, @v) = $t->get_record($i);
    my @out = ($del ? '1' : '0');
    for my $k (0 .. $#v) {
        my ($ty, $x) = ($types[$k], $v[$k]);
        if ($ty eq 'M') { $x = '' unless defined $x; push @out, 'S' . unpack('H*', $x); next; }
        if (!defined $x) { push @out, 'N'; next; }
        if ($ty eq 'C') { $x =~ s/ +$//; push @out, 'S' . unpack('H*', $x); }
        elsif ($ty eq 'D') { push @out, 'D' . $x; }
        elsif ($ty eq 'L') { push @out, 'B' . ($x ? 1 : 0); }
        else { push @out, sprintf('F%.6f', $x); }
    }
    push @{$del ? \@dead : \@live}, join('|', @out) . "\n";
}
print @live, @dead;
)";
    auto r = testsupport::run({kPerl, "-e", script, path.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

}  // namespace

TEST(Oracles, OurTablesReadByDbfread) {
    if (!havePython("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
    testsupport::TempDir dir;
    writeWithEngine(dir / "ours.dbf");
    // The Python readers report blanks as None, hence expected(false).
    EXPECT_EQ(readWithDbfread(dir / "ours.dbf"), expected(false));
}

TEST(Oracles, OurTablesReadByPythonDbf) {
    if (!havePython("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    testsupport::TempDir dir;
    writeWithEngine(dir / "ours.dbf");
    EXPECT_EQ(readWithPythonDbf(dir / "ours.dbf"), expected(false));
}

TEST(Oracles, OurTablesReadByPerlXBase) {
    if (!havePerlXBase()) GTEST_SKIP() << "Perl XBase (libdbd-xbase-perl) is not installed";
    testsupport::TempDir dir;
    writeWithEngine(dir / "ours.dbf");
    EXPECT_EQ(readWithPerl(dir / "ours.dbf"), expected(false));
    auto info = testsupport::run({kPerl, "-MXBase", "-e",
                                  "my $t = XBase->new($ARGV[0]) or die; printf '%d %d %d', $t->version, "
                                  "$t->{header_len}, $t->{record_len};",
                                  (dir / "ours.dbf").string()});
    // The header is 32 + 6 * 32 + 1 = 225 bytes, and a record is 1 + 30 + 8 + 7 + 3 + 1 + 10 = 60
    // bytes.
    EXPECT_EQ(info.out, "245 225 60");
}

TEST(Oracles, TablesWrittenByPythonDbfReadByUs) {
    if (!havePython("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    testsupport::TempDir dir;
    // Memo block sizes of 64 and 128 bytes, so the 56- and 300-byte memos take different numbers
    // of blocks.
    for (int blockSize : {64, 128}) {
        // The rows above, written the python-dbf way: 263-byte backlink in the header, no end-of-file byte,
        // an empty memo stored as a zero-length block, '?' for a blank logical.
        const std::string script = R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'TITULO C(30); FECHA D; PRECIO N(7,2); NUM N(3,0); ACTIVO L; NOTAS M',
              dbf_type='fp', codepage='cp1252', memo_size=int(sys.argv[2]))
t.open(dbf.READ_WRITE)
t.append(('A\u00f1adir \u00f1and\u00fa \u20ac \u00dc', datetime.date(2024, 3, 15), -99.99, 999, True, 'Batir.\r\nA\u00f1adir.'))
t.append(('Vac\u00edo', None, None, None, None, ''))
t.append(('Borrado', datetime.date(1999, 12, 31), 1.5, 1, False, 'x' * 56))
t.append(('Largo', datetime.date(2000, 1, 1), 9999.99, -12, False, 'y' * 300))
dbf.delete(t[2])
t.close()
)";
        const auto path = dir / ("py" + std::to_string(blockSize) + ".dbf");
        auto r = testsupport::run({kPython, "-c", script, path.string(), std::to_string(blockSize)});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string bytes = testsupport::readFile(path);
        EXPECT_NE(bytes.back(), '\x1A');  // the quirks we mean to read are really there
        // The header length, little-endian at bytes 8 and 9, comes to 32 + 6 * 32 + 1 + 263 = 488.
        EXPECT_EQ(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8,
                  32 + 6 * 32 + 1 + 263);
        EXPECT_EQ(readWithEngine(path), expected(true)) << blockSize;
    }
}

TEST(Oracles, TablesWrittenByPerlXBaseReadByUs) {
    if (!havePerlXBase()) GTEST_SKIP() << "Perl XBase (libdbd-xbase-perl) is not installed";
    testsupport::TempDir dir;
    const std::string script = R"(
use XBase;
my $t = XBase->create(name => $ARGV[0], memofile => $ARGV[1], codepage => 3,
    field_names => ['TITULO', 'FECHA', 'PRECIO', 'NUM', 'ACTIVO', 'NOTAS'],
    field_types => ['C', 'D', 'N', 'N', 'L', 'M'], field_lengths => [30, 8, 7, 3, 1, 10],
    field_decimals => [0, 0, 2, 0, 0, 0]) or die XBase->errstr;
$t->set_record(0, "A\xf1adir \xf1and\xfa \x80 \xdc", '20240315', -99.99, 999, 1, "Batir.\r\nA\xf1adir.") or die;
$t->set_record(1, "Vac\xedo", undef, undef, undef, undef, undef) or die;
$t->set_record(2, 'Borrado', '19991231', 1.5, 1, 0, 'x' x 56) or die;
$t->set_record(3, 'Largo', '20000101', 9999.99, -12, 0, 'y' x 300) or die;
$t->delete_record(2);
$t->close;
)";
    const auto path = dir / "perl.dbf";
    auto r = testsupport::run({kPerl, "-e", script, path.string(), (dir / "perl.fpt").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string memo = testsupport::readFile(dir / "perl.fpt");
    // Bytes 6 and 7 of the memo header hold the block size, big-endian.
    EXPECT_EQ(static_cast<unsigned char>(memo[6]) << 8 | static_cast<unsigned char>(memo[7]), 512);
    EXPECT_EQ(readWithEngine(path), expected(true));
}

// Tables marked with an MS-DOS code page read with their accents, and keep their page when we write.
TEST(Oracles, CodePageTablesOfPythonDbfReadAndWrittenByUs) {
    if (!havePython("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
    testsupport::TempDir dir;
    const struct {
        const char* codepage;
        unsigned char mark;
    } pages[] = {{"cp850", 0x02}, {"cp437", 0x01}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.codepage);
        const auto path = dir / (std::string(page.codepage) + ".dbf");
        const std::string write = R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'TITULO C(30); NUM N(3,0); NOTAS M', dbf_type='fp', codepage=sys.argv[2])
t.open(dbf.READ_WRITE)
t.append(('Pi\u00f1\u00f3n y \u00d1and\u00fa', 1, 'Cr\u00e8me br\u00fbl\u00e9e'))
t.append(('A\u00e7\u00facar', 2, ''))
t.close()
)";
        auto r = testsupport::run({kPython, "-c", write, path.string(), page.codepage});
        ASSERT_EQ(r.status, 0) << r.out;
        ASSERT_EQ(static_cast<unsigned char>(testsupport::readFile(path)[29]), page.mark);
        {
            dbf::Workspace ws;
            auto& a = ws.open(path, "T", false);
            a.goTo(1);
            EXPECT_EQ(rtrim(a.getString("TITULO")), "Pi\xF1\xF3n y \xD1"
                                                     "and\xFA");
            EXPECT_EQ(a.getString("NOTAS"), "Cr\xE8me br\xFBl\xE9" "e");
            a.goTo(2);
            EXPECT_EQ(rtrim(a.getString("TITULO")), "A\xE7\xFA" "car");
            // Only NUM changes on this record, so the title bytes that python-dbf wrote stay as
            // they were.
            a.put("NUM", 20.0);  // the title is left as it was
            a.appendBlank();
            // The text is given in the same single-byte form that getString returned. python-dbf
            // must read it back correctly in the table's own page, as the UTF-8 expected below
            // shows.
            a.put("TITULO", std::string("Jam\xF3n ib\xE9rico"));
            a.put("NOTAS", std::string("A\xF1" "ejo"));
            a.commit();
        }
        const std::string read = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print('%s|%d|%s' % (r.titulo.strip(), r.num or 0, r.notas))
)";
        // No code page is passed here, so python-dbf goes by the mark in the header.
        r = testsupport::run({kPython, "-c", read, path.string()});
        ASSERT_EQ(r.status, 0) << r.out;
        // The appended record's blank NUM prints as 0 through `r.num or 0`.
        EXPECT_EQ(r.out,
                  "Pi\xC3\xB1\xC3\xB3n y \xC3\x91" "and\xC3\xBA|1|Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e\n"
                  "A\xC3\xA7\xC3\xBA" "car|20|\n"
                  "Jam\xC3\xB3n ib\xC3\xA9rico|0|A\xC3\xB1" "ejo\n");
        EXPECT_EQ(static_cast<unsigned char>(testsupport::readFile(path)[29]), page.mark);
    }
}

TEST(Oracles, ATableMarkedWithACodePageWeCannotMapIsRefused) {
    testsupport::TempDir dir;
    const auto path = dir / "t.dbf";
    dbf::createTable(path, {{"TITULO", FieldType::Character, 10, 0}});
    std::string bytes = testsupport::readFile(path);
    bytes[29] = '\xC9';  // Windows-1251
    testsupport::writeFile(path, bytes);
    try {
        dbf::Workspace ws;
        ws.open(path, "T", false);
        ADD_FAILURE() << "opened";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::Unsupported);
        // The message must name the unknown mark in hex.
        EXPECT_NE(std::string(e.what()).find("0xC9"), std::string::npos) << e.what();
    }
}
