// Files written by the independent probe writer, in both duplicate-count styles (the one that never
// counts into the previous key's filler, and the one that may), read by our layer.

#include <gtest/gtest.h>

#include "cdx_support.h"

using namespace cdxtest;
using dbf::KeyKind;

namespace {

// Python script run with the tools directory as argv[1] and the output directory as argv[2]. It
// builds 3000 rows from a fixed seed and four tags: a character tag, a descending binary tag, a
// unique tag, and a tag whose FOR condition keeps every third row. It writes the tags in both
// styles to capped.cdx and packtrail.cdx, then writes expected.txt with one "TAG hexkey recno"
// line per entry, tag names upper-cased.
const char* const kScript = R"PY(
import sys, random
sys.path.insert(0, sys.argv[1])
from mkcdx import Writer, make_entries, enc_char, enc_double
out = sys.argv[2]
random.seed(5)
words = ['AB', 'AB C', 'ABC', 'ABD', 'PAELLA', 'PAELLA MIXTA', 'PAELLA  DE', '\u00d1OQUIS', '\u00c1RBOL', 'Z', '']
rows = []
for i in range(1, 3001):
    name = random.choice(words) + ('' if random.random() < 0.5 else ' %d' % random.randint(0, 999))
    val = random.choice([0.0, -0.0, 1.5, -1.5, 1e9, 42.0, float(random.randint(-1000, 1000))])
    rows.append((i, {'name': name, 'val': val, 'sel': i % 3 == 0}))
tags = [
  dict(name='nombre', keylen=30, filler=0x20, keyexpr='UPPER(NOMBRE)',
       entries=make_entries(rows, lambda r: enc_char(r['name'].upper(), 30))),
  dict(name='valor', keylen=8, filler=0x00, keyexpr='VALOR', desc=True,
       entries=make_entries(rows, lambda r: enc_double(r['val']))),
  dict(name='unico', keylen=12, filler=0x20, keyexpr='UPPER(NOMBRE)', unique=True,
       entries=make_entries(rows, lambda r: enc_char(r['name'].upper(), 12), unique=True)),
  dict(name='sel', keylen=30, filler=0x20, keyexpr='UPPER(NOMBRE)', forexpr='SELEC == "X"',
       entries=make_entries(rows, lambda r: enc_char(r['name'].upper(), 30), forfn=lambda r: r['sel'])),
]
for style in ('capped', 'packtrail'):
    w = Writer()
    w.add_tags(tags, packtrail=(style == 'packtrail'))
    open('%s/%s.cdx' % (out, style), 'wb').write(w.buf)
with open(out + '/expected.txt', 'w') as f:
    for t in tags:
        for k, r in t['entries']:
            f.write('%s %s %d\n' % (t['name'].upper(), k.hex(), r))
)PY";

// Lower-case hex of each byte, high nibble first, in the same form as Python's bytes.hex(); for
// example "A " gives "4120".
std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Renders every tag, in the file's tag order, in the line form of expected.txt, so the whole file
// compares as one string.
std::string listing(dbf::CdxFile& f) {
    std::string out;
    for (size_t i = 0; i < f.tagCount(); ++i)
        for (const auto& e : allEntries(f.tag(i)))
            out += f.tag(i).spec().name + " " + hex(e.key) + " " + std::to_string(e.recno) + "\n";
    return out;
}

// Key-kind callback for open: only the tag named VALOR is binary. Names arrive upper-case, as the
// spec().name checks below show.
KeyKind kindOf(const dbf::TagSpec& s) {
    return s.name == "VALOR" ? KeyKind::Binary : KeyKind::Character;
}

}  // namespace

TEST(CdxRead, ProbeFilesInBothDuplicateStyles) {
    if (!havePython()) GTEST_SKIP() << "format probe tools missing";
    TempDir dir;
    // The script goes in on stdin ("-"), so the tools path and the temporary directory become
    // sys.argv[1] and sys.argv[2].
    const auto made =
        testsupport::run({"/usr/bin/python3", "-", formatsTools(), dir.path().string()}, kScript);
    ASSERT_EQ(made.status, 0) << made.out;
    const std::string expected = readFile(dir / "expected.txt");
    // The two styles really differ: some duplicate counts reach into the previous key's blanks.
    ASSERT_NE(readFile(dir / "capped.cdx"), readFile(dir / "packtrail.cdx"));

    for (const char* style : {"capped", "packtrail"}) {
        SCOPED_TRACE(style);
        const auto file = dir / (std::string(style) + ".cdx");
        // kindOf gives each tag its kind from its name alone.
        auto f = dbf::CdxFile::open(file, kindOf);
        ASSERT_EQ(f->tagCount(), 4u);
        // Creation order, not the directory's alphabetical one.
        EXPECT_EQ(f->tag(0).spec().name, "NOMBRE");
        EXPECT_EQ(f->tag(1).spec().name, "VALOR");
        EXPECT_EQ(f->tag(2).spec().name, "UNICO");
        EXPECT_EQ(f->tag(3).spec().name, "SEL");
        EXPECT_TRUE(f->tag(1).spec().descending);
        EXPECT_TRUE(f->tag(2).spec().unique);
        EXPECT_EQ(f->tag(3).spec().forExpr, "SELEC == \"X\"");
        EXPECT_EQ(f->tag(0).spec().keyExpr, "UPPER(NOMBRE)");
        // Every entry of every tag, in order, must match what the probe writer put in.
        EXPECT_EQ(listing(*f), expected);

        // Changing a foreign file keeps it whole: our pages and the untouched ones read back together.
        dbf::CdxTag& nombre = f->tag(0);
        // Snapshot in key order. Every seventh entry is erased and then inserted again, so the tag
        // ends with the same set plus one new entry.
        const auto before = allEntries(nombre);
        for (uint32_t i = 0; i < before.size(); i += 7)
            ASSERT_TRUE(nombre.erase(before[i].key, before[i].recno));
        for (uint32_t i = 0; i < before.size(); i += 7) nombre.insert(before[i].key, before[i].recno);
        // The key duplicates an existing one, and record 9999 lies above every row (1 to 3000), so
        // this entry can be found and removed again after reopening.
        nombre.insert(charKey("AB C", 30), 9999);
        // The changed pages must be written into the foreign file before reset closes it.
        f->flush();
        f.reset();
        auto again = dbf::CdxFile::open(file, kindOf);
        auto after = allEntries(again->tag(0));
        ASSERT_EQ(after.size(), before.size() + 1);
        // Removing that single entry must leave exactly the snapshot, in the same order.
        after.erase(std::find(after.begin(), after.end(), dbf::KeyEntry{charKey("AB C", 30), 9999}));
        EXPECT_TRUE(after == before);
    }
}

// Without being told, an 8-byte tag over a bare field name reads as binary and every other as
// character.
TEST(CdxRead, GuessesKeyKindWhenNotTold) {
    TempDir dir;
    const auto file = dir / "g.cdx";
    {
        auto f = dbf::CdxFile::create(file);
        // "Vaorden" is a bare field name over an 8-byte key, so the guess should give binary.
        f->addTag({"VA01", "Vaorden", "", 8, KeyKind::Binary, false, false},
                  {{numKey(3), 1}, {numKey(0), 2}});
        // DtoS(...) is an expression, so this tag should read as character even though its key is
        // also 8 bytes.
        f->addTag({"AL04", "DtoS(AlUltCom)", "", 8, KeyKind::Character, false, false},
                  {{charKey("20240101", 8), 1}, {charKey("", 8), 2}});
    }
    // No kind callback is given, so each kind comes from the guess.
    auto f = dbf::CdxFile::open(file);
    EXPECT_EQ(f->tag(0).spec().kind, KeyKind::Binary);
    // The lowest entry is the one for 0, not 3, as the binary keys sort.
    EXPECT_EQ(f->tag(0).at(0).key, numKey(0));
    EXPECT_EQ(f->tag(1).spec().kind, KeyKind::Character);
    // The all-blank key sorts first, because a space is below every digit.
    EXPECT_EQ(f->tag(1).at(0).key, charKey("", 8));
}
