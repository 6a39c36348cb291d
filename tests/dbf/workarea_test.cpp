// Work-area semantics: orders, seeks, the end-of-table state, counts without deleted records, writes that
// keep every tag current, pack, zap, forEach, append from a table or an SDF file, exclusive opening.
#include "dbf/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dbf/cdx.h"
#include "dbf/cdx_store.h"
#include "dbf/error.h"
#include "support.h"

using dbf::Date;
using dbf::FieldType;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Widths 6, 20, 2, 8, 8, 1, 1 and 10 plus the deletion flag make a 57-byte record; the byte-offset
// tests rely on this layout.
const std::vector<dbf::FieldDef> kFields = {
    {"CODIGO", FieldType::Character, 6, 0}, {"TITULO", FieldType::Character, 20, 0},
    {"ORDEN", FieldType::Numeric, 2, 0},    {"PRECIO", FieldType::Numeric, 8, 2},
    {"FECHA", FieldType::Date, 8, 0},       {"SELEC", FieldType::Character, 1, 0},
    {"EXPRES", FieldType::Logical, 1, 0},   {"NOTAS", FieldType::Memo, 10, 0},
};

// Created in this order on purpose: the directory of a CDX lists tags alphabetically, orders follow creation.
const std::vector<dbf::TagDef> kTags = {
    {"TITULO", "UPPER(Titulo)", ""},
    {"CODIGO", "UPPER(CODIGO)", ""},
    {"ORDEN", "Orden", ""},
    {"SELEC", "UPPER(titulo)", "Selec == \"X\""},
    {"AFECHA", "DTOS(FECHA)+UPPER(TITULO)", ""},
};

struct Row {
    const char* codigo;
    const char* titulo;
    double orden;
};

// Each test runs once per index backend; SetUp makes an empty recetas table with the five tags of
// kTags under alias RE, and TearDown sets the CDX backend again after every run.
class WorkAreaTest : public ::testing::TestWithParam<testsupport::Backend> {
  protected:
    // Opened with false, without an index, since none exists yet; createIndex makes it and leaves
    // order 1 current.
    void SetUp() override {
        testsupport::useBackend(GetParam());
        ws = std::make_unique<dbf::Workspace>(testsupport::testIndex());
        dbf::createTable(dir / "recetas.dbf", kFields);
        auto& a = ws->open(dir / "recetas.dbf", "re", false);
        a.createIndex(kTags);
    }
    void TearDown() override { testsupport::useBackend(testsupport::Backend::Cdx); }

    // select finds the area whatever the alias's case, as SetUp opened it as "re".
    dbf::WorkArea& area() { return ws->select("RE"); }

    // All rows of one call go in a single commit, and the area is left on the last row appended.
    void add(const std::vector<Row>& rows) {
        auto& a = area();
        for (const auto& r : rows) {
            a.appendBlank();
            a.put("CODIGO", std::string(r.codigo));
            a.put("TITULO", std::string(r.titulo));
            a.put("ORDEN", r.orden);
        }
        a.commit();
    }

    // Titles in the current order from the top, visible records only.
    std::vector<std::string> walk() {
        std::vector<std::string> out;
        auto& a = area();
        for (a.goTop(); !a.eof(); a.skip()) out.push_back(trim(a.getString("TITULO")));
        return out;
    }
    // Goes from the bottom with skip(-1) until bof, trimming each title.
    std::vector<std::string> walkBack() {
        std::vector<std::string> out;
        auto& a = area();
        for (a.goBottom(); !a.bof(); a.skip(-1)) out.push_back(trim(a.getString("TITULO")));
        return out;
    }
    // Cuts trailing blanks only; an all-blank string becomes empty, as find_last_not_of gives npos
    // and npos + 1 wraps to 0.
    static std::string trim(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

    testsupport::TempDir dir;
    std::unique_ptr<dbf::Workspace> ws;
};

using Titles = std::vector<std::string>;

}  // namespace

// Orders number the tags in creation order (1 TITULO, 2 CODIGO, 3 ORDEN, 4 SELEC, 5 AFECHA) with 0
// for record order; unknown numbers or names throw, and a reopen makes order 1 current again with
// the FOR expression kept as written.
TEST_P(WorkAreaTest, OrdersByNumberInCreationOrderAndByName) {
    add({{"c3", "Pisto", 10}, {"c1", "gazpacho", 5}, {"c2", "Ajoblanco", 7}});
    auto& a = area();
    EXPECT_EQ(a.orderCount(), 5u);
    EXPECT_EQ(a.order(), 1u);  // first tag current after creating the index
    // Order 1 is UPPER(Titulo), so case is ignored and gazpacho sorts between Ajoblanco and Pisto.
    EXPECT_EQ(walk(), (Titles{"Ajoblanco", "gazpacho", "Pisto"}));
    a.setOrder(2);
    EXPECT_EQ(walk(), (Titles{"gazpacho", "Ajoblanco", "Pisto"}));
    a.setOrder("orden");
    EXPECT_EQ(a.order(), 3u);
    EXPECT_EQ(walk(), (Titles{"gazpacho", "Ajoblanco", "Pisto"}));
    EXPECT_EQ(walkBack(), (Titles{"Pisto", "Ajoblanco", "gazpacho"}));
    a.setOrder(0);
    EXPECT_EQ(walk(), (Titles{"Pisto", "gazpacho", "Ajoblanco"}));
    EXPECT_EQ(a.orderSpec(5).name, "AFECHA");
    EXPECT_THROW(a.setOrder(6), dbf::Error);
    EXPECT_THROW(a.setOrder("NADA"), dbf::Error);

    ws->closeAll();
    auto& b = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(b.order(), 1u);
    EXPECT_EQ(b.orderSpec(4).name, "SELEC");
    EXPECT_EQ(b.orderSpec(4).forExpr, "Selec == \"X\"");
}

TEST_P(WorkAreaTest, SeekUsesThePrefixRuleAndSoftSeekStopsOnTheNextKey) {
    // A string seek takes the first key that begins with it; a soft seek that misses still returns
    // false but stays on the next key, and goes to the end only past the last key.
    add({{"a", "SOPA", 1}, {"b", "SOPA DE AJO", 2}, {"c", "SOPAS", 3}, {"d", "TARTA", 4}});
    auto& a = area();
    EXPECT_TRUE(a.seek(std::string("SOP")));
    EXPECT_EQ(trim(a.getString("TITULO")), "SOPA");
    EXPECT_TRUE(a.found());
    EXPECT_TRUE(a.seek(std::string("SOPA ")));  // the trailing blank counts
    EXPECT_EQ(trim(a.getString("TITULO")), "SOPA");
    EXPECT_TRUE(a.seek(std::string("SOPA D")));
    EXPECT_EQ(trim(a.getString("TITULO")), "SOPA DE AJO");
    EXPECT_TRUE(a.seek(std::string("SOPAS")));
    EXPECT_EQ(a.recNo(), 3u);

    EXPECT_FALSE(a.seek(std::string("SOPB")));
    EXPECT_TRUE(a.eof());
    EXPECT_FALSE(a.seek(std::string("SOPB"), true));
    EXPECT_FALSE(a.eof());
    EXPECT_EQ(trim(a.getString("TITULO")), "TARTA");
    EXPECT_FALSE(a.seek(std::string("ZZZ"), true));
    EXPECT_TRUE(a.eof());

    // On ORDEN, seek(2.5, true) misses and stops on the key 3, record 3; a string seek on a
    // numeric tag, or any seek in record order, throws.
    a.setOrder("ORDEN");  // numeric key: the whole value
    EXPECT_TRUE(a.seek(3.0));
    EXPECT_EQ(a.recNo(), 3u);
    EXPECT_FALSE(a.seek(2.5, true));
    EXPECT_EQ(a.recNo(), 3u);
    EXPECT_THROW(a.seek(std::string("3")), dbf::Error);
    a.setOrder(0);
    EXPECT_THROW(a.seek(std::string("x")), dbf::Error);
}

TEST_P(WorkAreaTest, AtTheEndReadsAreBlankAndAssignmentsChangeNothing) {
    // At the end each get returns its type's blank and recNo is recCount + 1, here 2.
    add({{"a", "Uno", 1}});
    auto& a = area();
    a.put("NOTAS", std::string("nota"));
    a.put("FECHA", Date{2024, 5, 6});
    a.put("EXPRES", true);
    a.commit();
    EXPECT_FALSE(a.seek(std::string("NADA")));
    EXPECT_TRUE(a.eof());
    EXPECT_EQ(a.recNo(), 2u);
    EXPECT_EQ(a.getString("TITULO"), std::string(20, ' '));
    EXPECT_EQ(a.getNumber("PRECIO"), 0);
    EXPECT_TRUE(a.getDate("FECHA").blank());
    EXPECT_FALSE(a.getLogical("EXPRES"));
    EXPECT_EQ(a.getString("NOTAS"), "");
    // A put at the end is dropped, so the commit changes nothing and the single record keeps its
    // title, memo, date and logical.
    a.put("TITULO", std::string("cambiado"));
    a.commit();
    EXPECT_EQ(a.recCount(), 1u);
    EXPECT_EQ(walk(), (Titles{"Uno"}));
    a.goTop();
    EXPECT_EQ(a.getString("NOTAS"), "nota");
    EXPECT_EQ(a.getDate("FECHA"), (Date{2024, 5, 6}));
    EXPECT_TRUE(a.getLogical("EXPRES"));
}

TEST_P(WorkAreaTest, EmptyTableAndBoundaries) {
    // An empty table is at both ends at once and counts 0 keys, key number 0.
    auto& a = area();
    a.goTop();
    EXPECT_TRUE(a.eof());
    EXPECT_TRUE(a.bof());
    EXPECT_EQ(a.keyCount(), 0u);
    EXPECT_EQ(a.keyNo(), 0u);
    add({{"a", "A", 1}, {"b", "B", 2}});
    a.goTop();
    // skip(-1) from the first record sets bof but stays on it, so its fields still read.
    a.skip(-1);
    EXPECT_TRUE(a.bof());
    EXPECT_EQ(trim(a.getString("TITULO")), "A");
    a.goBottom();
    a.skip();
    EXPECT_TRUE(a.eof());
    a.skip(-1);  // back from the end lands on the last record
    EXPECT_EQ(trim(a.getString("TITULO")), "B");
    a.goTo(1);
    a.skip(5);
    EXPECT_TRUE(a.eof());
    // goTo(0), or a number past recCount, leaves the area at the end.
    a.goTo(0);
    EXPECT_TRUE(a.eof());
    a.goTo(3);
    EXPECT_TRUE(a.eof());
}

TEST_P(WorkAreaTest, KeyNumberAndCountLeaveDeletedRecordsOut) {
    // Records 2 (B) and 4 (D) get deleted; each order then counts 3 keys and numbers the visible
    // ones 1 to 3 with no gap.
    add({{"a", "A", 1}, {"b", "B", 2}, {"c", "C", 3}, {"d", "D", 4}, {"e", "E", 5}});
    auto& a = area();
    a.setOrder(3);
    a.seek(2.0);
    a.deleteRecord();
    EXPECT_TRUE(a.deleted());
    a.goTo(4);
    a.deleteRecord();
    a.commit();
    for (unsigned order : {0u, 1u, 3u}) {
        a.setOrder(order);
        EXPECT_EQ(a.keyCount(), 3u) << order;
        std::vector<uint32_t> nos;
        for (a.goTop(); !a.eof(); a.skip()) nos.push_back(a.keyNo());
        EXPECT_EQ(nos, (std::vector<uint32_t>{1, 2, 3})) << order;
    }
    EXPECT_EQ(walk(), (Titles{"A", "C", "E"}));
    EXPECT_EQ(walkBack(), (Titles{"E", "C", "A"}));
    for (unsigned order : {0u, 1u}) {  // a grid's row n is key position n
        a.setOrder(order);
        std::vector<std::string> rows;
        for (uint32_t n = 1; n <= 3; ++n) {
            // goToKey(n) reaches the n-th visible key; 0 or past the count gives the end.
            a.goToKey(n);
            EXPECT_EQ(a.keyNo(), n);
            rows.push_back(trim(a.getString("TITULO")));
        }
        EXPECT_EQ(rows, (Titles{"A", "C", "E"}));
        a.goToKey(4);
        EXPECT_TRUE(a.eof());
        a.goToKey(0);
        EXPECT_TRUE(a.eof());
    }
    a.setOrder(1);
    EXPECT_FALSE(a.seek(std::string("B")));  // a deleted record is never found
    EXPECT_FALSE(a.seek(std::string("D"), true));
    EXPECT_EQ(trim(a.getString("TITULO")), "E");
    a.goTo(2);  // goTo lands on exactly that record
    EXPECT_TRUE(a.deleted());
    // A deleted record has key number 0.
    EXPECT_EQ(a.keyNo(), 0u);
    int visited = 0;
    a.forEach([&](dbf::WorkArea&) { ++visited; });
    EXPECT_EQ(visited, 3);

    // The counts survive a reopen (the deleted set is rebuilt from the flags).
    ws->closeAll();
    auto& b = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(b.keyCount(), 3u);
    b.goBottom();
    EXPECT_EQ(b.keyNo(), 3u);

    // A rebuilt index counts the deleted records it passes over; the count it keeps stays right through
    // a later deletion and the reopenings after each.
    b.createIndex(kTags);
    ws->closeAll();
    // The first pass counts 3 and deletes the top record, A; the next pass, after a reopen, counts
    // 2 with E still last.
    for (uint32_t live : {3u, 2u}) {
        auto& c = ws->open(dir / "recetas.dbf", "RE");
        c.setOrder(1);
        EXPECT_EQ(c.keyCount(), live);
        c.goBottom();
        EXPECT_EQ(c.keyNo(), live);
        EXPECT_EQ(trim(c.getString("TITULO")), "E");
        if (live == 3) {
            c.goTop();
            c.deleteRecord();
            c.commit();
        }
        ws->closeAll();
    }
}

// A deleted record recalled is visible again in every order, with the keys it kept while deleted; its
// count survives the commit and the reopenings (the index's stamp keeps the number of deleted records),
// whether the deleted records had been listed or not.
TEST_P(WorkAreaTest, ARecalledRecordIsVisibleAgainInEveryOrder) {
    // Records 1 and 2 deleted; one pass calls keyCount before recalling record 2, the other
    // recalls record 1 without that call, so counts rise to 2 then 3 and CODIGO finds the record
    // recalled.
    add({{"a", "A", 1}, {"b", "B", 2}, {"c", "C", 3}});
    auto& a = area();
    for (uint32_t r : {1u, 2u}) {
        a.goTo(r);
        a.deleteRecord();
    }
    a.commit();
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "deleted records listed" : "counted only");
        ws->closeAll();
        auto& b = ws->open(dir / "recetas.dbf", "RE");
        b.setOrder(1);
        if (listed) {
            EXPECT_EQ(b.keyCount(), 1u);  // lists the deleted records
        }
        b.goTo(listed ? 2u : 1u);
        ASSERT_TRUE(b.deleted());
        b.recall();
        EXPECT_FALSE(b.deleted());
        b.recall();  // once is enough
        b.goTo(3);
        b.recall();  // not deleted: nothing
        b.commit();
        for (unsigned order : {0u, 1u, 3u}) {
            b.setOrder(order);
            EXPECT_EQ(b.keyCount(), listed ? 2u : 3u) << order;
        }
        b.setOrder(2);
        EXPECT_TRUE(b.seek(std::string(listed ? "B" : "A")));
    }
    ws->closeAll();
    auto& c = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(c.keyCount(), 3u);
    EXPECT_EQ(walk(), (Titles{"A", "B", "C"}));
}

// revert drops only what is unwritten: assignments to the current record, memo included, and a new
// record not yet written.
TEST_P(WorkAreaTest, RevertDropsUnwrittenAssignmentsAndANewRecordNotYetWritten) {
    add({{"A1", "Arroz", 1}, {"B2", "Bacalao", 2}});
    auto& a = area();
    a.setOrder(1);
    a.goTop();
    a.put("TITULO", std::string("Zanahoria"));
    a.put("NOTAS", std::string("texto"));
    a.revert();
    EXPECT_EQ(trim(a.getString("TITULO")), "Arroz");
    EXPECT_EQ(a.getString("NOTAS"), "");

    a.appendBlank();
    a.put("TITULO", std::string("Cordero"));
    // The appended record is gone: the area is at the end and recCount stays 2.
    a.revert();
    EXPECT_TRUE(a.eof());
    EXPECT_EQ(a.recCount(), 2u);
    a.commit();
    EXPECT_EQ(walk(), (std::vector<std::string>{"Arroz", "Bacalao"}));
    EXPECT_EQ(a.keyCount(), 2u);

    // What was already written stays: revert after a move changes nothing.
    a.goTop();
    a.put("TITULO", std::string("Alubias"));
    a.skip();
    a.revert();
    a.goTop();
    EXPECT_EQ(trim(a.getString("TITULO")), "Alubias");
}

// KeepPlace puts back, at the end of its scope, the order and record it saw when made, only the
// record with RecordOnly, or the end of table if it was made there.
TEST_P(WorkAreaTest, KeepPlacePutsBackOrderAndRecordOrTheEnd) {
    add({{"A1", "Arroz", 2}, {"B2", "Bacalao", 1}});
    auto& a = area();
    a.setOrder(1);
    a.goTop();  // Arroz, record 1
    {
        dbf::KeepPlace keep(a);
        a.setOrder(3);
        a.goBottom();
    }
    EXPECT_EQ(a.order(), 1u);
    // Back in order 1 on record 1, though the block moved to the bottom of order 3.
    EXPECT_EQ(a.recNo(), 1u);
    {
        dbf::KeepPlace keep(a, dbf::KeepPlace::RecordOnly);
        a.setOrder(3);
        a.skip();
    }
    // RecordOnly leaves order 3 in force and returns to record 1.
    EXPECT_EQ(a.order(), 3u);
    EXPECT_EQ(a.recNo(), 1u);
    a.goBottom();
    a.skip();
    {
        dbf::KeepPlace keep(a);
        a.goTop();
    }
    EXPECT_TRUE(a.eof());
}

// SELEC holds only rows whose SELEC is exactly "X", keyed by title; each put adds or drops its row
// in that tag at once.
TEST_P(WorkAreaTest, ForConditionFollowsEveryWriteAtOnce) {
    add({{"a", "Tortilla", 1}, {"b", "Gazpacho", 2}, {"c", "Pisto", 3}});
    auto& a = area();
    a.setOrder("SELEC");
    EXPECT_EQ(a.keyCount(), 0u);
    a.setOrder(0);
    a.goTo(1);
    a.put("SELEC", std::string("X"));
    a.goTo(3);
    a.put("SELEC", std::string("X"));
    a.setOrder("SELEC");
    EXPECT_EQ(a.keyCount(), 2u);
    EXPECT_EQ(walk(), (Titles{"Pisto", "Tortilla"}));
    a.goTop();
    a.put("SELEC", std::string(" "));
    EXPECT_EQ(a.keyCount(), 1u);  // at once, before any commit
    EXPECT_EQ(walk(), (Titles{"Tortilla"}));
    a.goTop();
    a.put("SELEC", std::string("x"));  // == is exact: lower case is not selected
    EXPECT_EQ(a.keyCount(), 0u);
}

// A put to a key field moves the record at once and the next skip goes on from its new place: B
// renamed Z is last, so skip reaches the end; renamed "0", before the letters, it is key 1.
TEST_P(WorkAreaTest, ChangingAKeyMovesTheRecordAndSkipFollowsItsNewPlace) {
    add({{"a", "A", 1}, {"b", "B", 2}, {"c", "C", 3}, {"d", "D", 4}});
    auto& a = area();
    a.seek(std::string("B"));
    a.put("TITULO", std::string("Z"));
    a.skip();
    EXPECT_TRUE(a.eof());  // B became Z, the last key
    EXPECT_EQ(walk(), (Titles{"A", "C", "D", "Z"}));
    a.seek(std::string("Z"));
    EXPECT_EQ(a.keyNo(), 4u);
    a.put("TITULO", std::string("0"));
    EXPECT_EQ(a.keyNo(), 1u);
    // Every date is blank at first, so giving the top record a date sends it to the bottom of
    // AFECHA.
    a.setOrder("AFECHA");
    a.goTop();
    a.put("FECHA", Date{2030, 1, 1});
    a.setOrder("AFECHA");
    a.goBottom();
    EXPECT_EQ(a.getDate("FECHA"), (Date{2030, 1, 1}));
}

// Though each visit renames its record to sort last, each of the three is visited once and the
// walk ends at the end; the second forEach visits only ORDEN 2 and 3.
TEST_P(WorkAreaTest, ForEachVisitsEachVisibleRecordOnceEvenWhenItsKeyChanges) {
    add({{"a", "A", 1}, {"b", "B", 2}, {"c", "C", 3}});
    auto& a = area();
    std::vector<std::string> seen;
    a.forEach([&](dbf::WorkArea& w) {
        seen.push_back(trim(w.getString("TITULO")));
        w.put("TITULO", "Z" + seen.back());  // moves the record to the end of the order
    });
    EXPECT_EQ(seen, (Titles{"A", "B", "C"}));
    EXPECT_TRUE(a.eof());
    int selected = 0;
    a.forEach([&](dbf::WorkArea&) { ++selected; },
              [](dbf::WorkArea& w) { return w.getNumber("ORDEN") >= 2; });
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(walk(), (Titles{"ZA", "ZB", "ZC"}));
}

// forEachKey writes the pending change to record 3 first, leaves out deleted record 4, and gives
// upper-cased TITULO keys with record numbers; in record order keys are empty and numbers ascend.
TEST_P(WorkAreaTest, ForEachKeyGivesTheOrdersKeysOfVisibleRecordsIncludingAnUnwrittenChange) {
    add({{"c", "Cc", 1}, {"a", "aA", 2}, {"b", "Bb", 3}, {"d", "Dd", 4}});
    auto& a = area();
    a.goTo(4);
    a.deleteRecord();
    a.goTo(3);
    a.put("TITULO", std::string("Zz"));  // not yet written: the walk writes it first
    a.setOrder("TITULO");
    std::vector<std::pair<std::string, uint32_t>> seen;
    a.forEachKey(
        [&](std::string_view key, uint32_t recno) { seen.emplace_back(trim(std::string(key)), recno); });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{{"AA", 2}, {"CC", 1}, {"ZZ", 3}}));
    EXPECT_TRUE(a.eof());
    a.setOrder(0u);
    std::vector<uint32_t> recnos;
    a.forEachKey([&](std::string_view key, uint32_t recno) {
        EXPECT_TRUE(key.empty());
        recnos.push_back(recno);
    });
    EXPECT_EQ(recnos, (std::vector<uint32_t>{1, 2, 3}));
}

// Packing out A and C keeps order 3, where D (ORDEN 2) precedes B (4); in record order B is 1 and
// D is 2 with D's memo, and no .pack file remains after closing.
TEST_P(WorkAreaTest, PackRemovesDeletedRecordsAndRebuildsEveryTag) {
    add({{"a", "A", 5}, {"b", "B", 4}, {"c", "C", 3}, {"d", "D", 2}});
    auto& a = area();
    a.put("NOTAS", std::string("nota de D"));  // positioned on the last appended record
    a.goTo(1);
    a.deleteRecord();
    a.goTo(3);
    a.deleteRecord();
    a.setOrder(3);
    a.pack();
    EXPECT_EQ(a.order(), 3u);
    EXPECT_EQ(a.recCount(), 2u);
    EXPECT_EQ(walk(), (Titles{"D", "B"}));
    a.setOrder(0);
    EXPECT_EQ(walk(), (Titles{"B", "D"}));
    a.goTo(2);
    EXPECT_EQ(a.getString("NOTAS"), "nota de D");
    ws->closeAll();
    EXPECT_FALSE(std::filesystem::exists(dir / "recetas.dbf.pack"));
    auto& b = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(b.recCount(), 2u);
    EXPECT_EQ(b.keyCount(), 2u);
    b.setOrder("CODIGO");
    EXPECT_TRUE(b.seek(std::string("D")));
}

// Records added and changed before the commit: every way of reading the table sees them, and the
// commit takes them in.
TEST_P(WorkAreaTest, RecordsAddedBeforeTheCommitAreReadChangedAndPackedLikeTheOthers) {
    // 2000 rows appended, record 1000 deleted and record 1500 retitled, all before any commit.
    auto& a = area();
    const auto size = [&] { return std::filesystem::file_size(dir / "recetas.dbf"); };
    const uintmax_t empty = size();
    for (int i = 1; i <= 2000; ++i) {
        a.appendBlank();
        a.put("CODIGO", std::to_string(i));
        a.put("TITULO", "Receta " + std::to_string(10000 - i));
        a.put("ORDEN", static_cast<double>(i % 100));
    }
    a.goTo(1000);
    a.deleteRecord();
    a.goTo(1500);
    a.put("TITULO", std::string("Cambiada"));
    EXPECT_EQ(a.recCount(), 2000u);
    EXPECT_EQ(a.keyCount(), 1999u);
    EXPECT_EQ(walk().size(), 1999u);
    // "Cambiada" sorts before every "Receta ..." title, so it comes first in TITULO order.
    EXPECT_EQ(walk().front(), "Cambiada");
    a.setOrder("CODIGO");
    EXPECT_TRUE(a.seek(std::string("2000")));
    // Code 2000 is row i = 2000, titled Receta 10000 - 2000.
    EXPECT_EQ(trim(a.getString("TITULO")), "Receta 8000");
    a.copyToSdf(dir / "copia.txt");
    // Each line holds the 56 bytes of the fields less the memo's 10, plus CR LF: 48 bytes, times
    // 1999 visible records, plus the final byte: 95953.
    EXPECT_EQ(readFile(dir / "copia.txt").size(), 1999u * (56 - 10 + 2) + 1);  // no memo, CR LF, 0x1A
    a.commit();
    // 1 deletion flag plus 56 bytes of fields; the commit adds 2000 * 57 = 114000 bytes, the
    // deleted record included.
    const uintmax_t recordLength = 57;
    EXPECT_EQ(size(), empty + 2000 * recordLength);  // the end-of-file byte moved after them
    a.pack();
    ws->closeAll();
    auto& b = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(b.recCount(), 1999u);
    // Record 1000 packed out: record 1500 is now 1499, and record 2000 is 1999.
    b.goTo(1499);
    EXPECT_EQ(trim(b.getString("TITULO")), "Cambiada");
    b.goTo(1999);
    EXPECT_EQ(trim(b.getString("CODIGO")), "2000");
}

// Zap empties table and tags and leaves a 512-byte memo file, even with a memo just put; appending
// then works as on a new table.
TEST_P(WorkAreaTest, ZapEmptiesTableMemosAndTags) {
    add({{"a", "A", 1}, {"b", "B", 2}});
    auto& a = area();
    a.put("NOTAS", std::string(500, 'n'));
    a.zap();
    EXPECT_EQ(a.recCount(), 0u);
    EXPECT_TRUE(a.eof());
    EXPECT_EQ(a.keyCount(), 0u);
    EXPECT_EQ(readFile(dir / "recetas.fpt").size(), 512u);
    add({{"c", "C", 3}});
    EXPECT_EQ(walk(), (Titles{"C"}));
}

// Memo text keeps CR LF and bytes above 0x7F, reads back while pending, is replaced by 3000 bytes
// and can be set empty; a change pending at closeAll is written.
TEST_P(WorkAreaTest, MemosGrowAndKeepTheirText) {
    add({{"a", "A", 1}});
    auto& a = area();
    const std::string crlf =
        "Batir los huevos.\r\nA\xF1"
        "adir patatas.";
    a.put("NOTAS", crlf);
    EXPECT_EQ(a.getString("NOTAS"), crlf);  // read back before it is written
    a.commit();
    a.put("NOTAS", std::string(3000, 'x'));
    a.commit();
    a.put("NOTAS", std::string());
    // goTop writes the empty memo before moving back to this same record.
    a.goTop();
    EXPECT_EQ(a.getString("NOTAS"), "");
    a.put("NOTAS", crlf);
    ws->closeAll();
    auto& b = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(b.getString("NOTAS"), crlf);
}

// Field names match whatever the case and fieldPos counts from 0 (PRECIO, fourth, is 3); text is
// cut to width and numbers rounded to their decimals. A number too wide throws and leaves the
// field as it was; wrong types and unknown fields throw too.
TEST_P(WorkAreaTest, PutChecksTypesAndCutsLongText) {
    add({{"a", "A", 1}});
    auto& a = area();
    a.put("titulo", std::string(40, 'q'));
    EXPECT_EQ(a.getString("TITULO"), std::string(20, 'q'));
    a.put("PRECIO", 12345.678);
    EXPECT_EQ(a.getNumber("PRECIO"), 12345.68);
    const double orden = a.getNumber("ORDEN");
    EXPECT_THROW(a.put("ORDEN", 123.0), dbf::Error);  // too wide: refused, never stored as asterisks
    EXPECT_EQ(a.getNumber("ORDEN"), orden);
    EXPECT_THROW(a.put("PRECIO", std::string("1")), dbf::Error);
    EXPECT_THROW(a.put("NOEXISTE", 1.0), dbf::Error);
    EXPECT_THROW(a.getNumber("TITULO"), dbf::Error);
    EXPECT_EQ(a.fieldPos("precio"), 3);
    EXPECT_EQ(a.structure().size(), kFields.size());
}

// OLD.DBF is opened by its lower-case name. Fields match by name: TITULO is cut from 30 to 20,
// text "3" becomes ORDEN 3, PRECIO and memo are copied, SOBRA is dropped, CODIGO stays blank.
// Deleted source record 2 is skipped, so 2 records come in and progress, at step 1, ends at 2.
TEST_P(WorkAreaTest, AppendFromMatchesFieldsByNameConvertsAndSkipsDeleted) {
    add({{"x", "Existente", 9}});
    dbf::createTable(dir / "OLD.DBF", {{"TITULO", FieldType::Character, 30, 0},
                                       {"ORDEN", FieldType::Character, 3, 0},
                                       {"PRECIO", FieldType::Numeric, 6, 1},
                                       {"NOTAS", FieldType::Memo, 10, 0},
                                       {"SOBRA", FieldType::Character, 5, 0}});
    {
        dbf::Workspace other{testsupport::testIndex()};
        auto& o = other.open(dir / "old.dbf", "OLD", false);  // found whatever the case
        const char* titles[] = {"Uno", "Dos", "Tres"};
        for (int i = 0; i < 3; ++i) {
            o.appendBlank();
            o.put("TITULO", std::string(titles[i]) + " con un titulo largo");
            o.put("ORDEN", std::to_string(i + 1));
            o.put("PRECIO", 1.5 * (i + 1));
            o.put("NOTAS", std::string(titles[i]) + " notas");
            o.put("SOBRA", std::string("zz"));
        }
        o.goTo(2);
        o.deleteRecord();
    }
    auto& a = area();
    std::vector<uint32_t> progress;
    EXPECT_EQ(a.appendFrom(
                  dir / "old.dbf", [&](uint32_t n) { progress.push_back(n); }, 1),
              2u);
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 2u);
    EXPECT_EQ(a.recCount(), 3u);
    a.setOrder("ORDEN");
    EXPECT_TRUE(a.seek(3.0));
    EXPECT_EQ(a.getString("TITULO"), "Tres con un titulo l");
    EXPECT_EQ(a.getNumber("PRECIO"), 4.5);
    EXPECT_EQ(a.getString("NOTAS"), "Tres notas");
    EXPECT_EQ(a.getString("CODIGO"), std::string(6, ' '));
    a.setOrder(1);
    EXPECT_EQ(walk(), (Titles{"Existente", "Tres con un titulo l", "Uno con un titulo la"}));
}

// NOTAS is the source's last field, so the 10 bytes before its closing byte are the last record's
// memo pointer; with it at 99999999 appendFrom throws, and the target keeps one record, taking
// later commits and reopening with matching counts.
TEST_P(WorkAreaTest, AppendFromADamagedTableLeavesTheTargetAsItWas) {
    add({{"x", "Existente", 9}});
    dbf::createTable(dir / "old.dbf",
                     {{"TITULO", FieldType::Character, 20, 0}, {"NOTAS", FieldType::Memo, 10, 0}});
    {
        dbf::Workspace other{testsupport::testIndex()};
        auto& o = other.open(dir / "old.dbf", "OLD", false);
        for (int i = 0; i < 3; ++i) {
            o.appendBlank();
            o.put("TITULO", std::string("viejo"));
            o.put("NOTAS", std::string("nota"));
        }
    }
    std::string bytes = readFile(dir / "old.dbf");
    bytes.replace(bytes.size() - 1 - 10, 10, "  99999999");  // the last record's memo pointer
    writeFile(dir / "old.dbf", bytes);
    auto& a = area();
    EXPECT_THROW(a.appendFrom(dir / "old.dbf"), dbf::Error);
    EXPECT_EQ(a.recCount(), 1u);
    EXPECT_EQ(walk(), (Titles{"Existente"}));
    add({{"y", "Nuevo", 1}});
    ws->closeAll();
    auto& b = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(b.recCount(), 2u);
    EXPECT_EQ(b.keyCount(), 2u);
}

// copyToSdf writes visible records in the current order as fixed-width lines, numbers
// right-aligned, the date as eight digits, the logical as T, no memo, CR LF after each and 0x1A at
// the end; deleted record 1 is left out.
TEST_P(WorkAreaTest, SdfCopyAndAppend) {
    add({{"c1", "Gazpacho", 5}, {"c2", "Pisto", 12}});
    auto& a = area();
    a.put("FECHA", Date{2024, 1, 31});
    a.put("PRECIO", -3.5);
    a.put("EXPRES", true);
    a.goTo(1);
    a.deleteRecord();
    a.setOrder(0);
    a.copyToSdf(dir / "out.txt");
    const std::string line = std::string("c2    Pisto               12   -3.5020240131 T") + "\r\n";
    EXPECT_EQ(readFile(dir / "out.txt"), line + "\x1A");

    // appendSdf takes CR LF or LF endings, appends a blank line as a blank record and stops at
    // 0x1A, so c5 is never read: 4 records.
    writeFile(dir / "in.txt", line + "c3    Tarta\r\n\r\nc4    Flan\n" + "\x1A" + "c5    ignorado\r\n");
    EXPECT_EQ(a.appendSdf(dir / "in.txt"), 4u);
    a.setOrder("CODIGO");
    EXPECT_TRUE(a.seek(std::string("C2")));
    a.skip();
    EXPECT_EQ(a.getString("CODIGO"), "c2    ");  // the appended copy of c2
    EXPECT_EQ(a.getDate("FECHA"), (Date{2024, 1, 31}));
    EXPECT_EQ(a.getNumber("PRECIO"), -3.5);
    EXPECT_TRUE(a.getLogical("EXPRES"));
    EXPECT_TRUE(a.seek(std::string("C4")));
    EXPECT_EQ(trim(a.getString("TITULO")), "Flan");
    EXPECT_FALSE(a.seek(std::string("C5")));
    EXPECT_EQ(a.keyCount(), 5u);  // c2, c2, c3, blank line, c4
}

// A table opens once: again in the same workspace it throws, from another under any case it is
// Locked. A reused alias is Usage. Aliases are kept in capitals and found whatever the case. A
// missing table, or missing CDX when opening with the index, is NotFound, and a failed open adds
// no area.
TEST_P(WorkAreaTest, TablesOpenExclusivelyUnderUniqueAliases) {
    EXPECT_THROW(ws->open(dir / "recetas.dbf", "OTRO"), dbf::Error);  // already open here
    try {
        dbf::Workspace other{testsupport::testIndex()};
        other.open(dir / "RECETAS.DBF", "RE");
        FAIL() << "second open succeeded";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::Locked);
    }
    dbf::createTable(dir / "otra.dbf", {{"A", FieldType::Character, 1, 0}});
    try {
        ws->open(dir / "otra.dbf", "re", false);
        FAIL() << "alias reused";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::Usage);
    }
    auto& o = ws->open(dir / "otra.dbf", "OT", false);
    EXPECT_EQ(&ws->current(), &o);
    EXPECT_EQ(ws->select("re").alias(), "RE");
    EXPECT_EQ(ws->find("ot"), &o);
    EXPECT_THROW(ws->select("XX"), dbf::Error);
    ws->closeAll();
    EXPECT_EQ(ws->size(), 0u);
    EXPECT_THROW(ws->current(), dbf::Error);
    try {
        ws->open(dir / "nada.dbf", "NA");
        FAIL();
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::NotFound);
    }
    std::filesystem::remove(dir / "recetas.cdx");
    try {
        ws->open(dir / "recetas.dbf", "RE");
        FAIL();
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::NotFound);
    }
    EXPECT_EQ(ws->size(), 0u);
}

// All three files renamed to capitals are still found; path() gives the name on disk, and
// findFileNoCase gives the real path, or a false result when no name matches.
TEST_P(WorkAreaTest, FilesAreFoundWhateverTheirLetterCase) {
    add({{"a", "A", 1}});
    area().put("NOTAS", std::string("nota"));
    ws->closeAll();
    for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
        std::string upper = std::string("RECETAS") + ext;
        for (char& c : upper) c = static_cast<char>(toupper(c));
        std::filesystem::rename(dir / (std::string("recetas") + ext), dir / upper);
    }
    auto& a = ws->open(dir / "recetas.dbf", "RE");
    EXPECT_EQ(a.path().filename(), "RECETAS.DBF");
    EXPECT_EQ(a.getString("NOTAS"), "nota");
    EXPECT_EQ(a.keyCount(), 1u);
    EXPECT_EQ(dbf::findFileNoCase(dir.path(), "Recetas.Cdx"), dir / "RECETAS.CDX");
    EXPECT_FALSE(dbf::findFileNoCase(dir.path(), "nada.cdx"));
}

// The new tag becomes order 6 and current; at a step of 2 over 3 records progress comes at 2 and
// at the end, 3. FOR ORDEN = 1 keeps only A; UPPER of a number throws and adds no order.
TEST_P(WorkAreaTest, BuildTagAddsAfterTheOthersWithProgress) {
    add({{"a", "B", 2}, {"b", "A", 1}, {"c", "C", 3}});
    auto& a = area();
    std::vector<uint32_t> calls;
    a.buildTag(
        {"NUEVO", "STRZERO(ORDEN,2)+TITULO", "ORDEN = 1"}, [&](uint32_t n) { calls.push_back(n); }, 2);
    EXPECT_EQ(calls, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(a.orderCount(), 6u);
    EXPECT_EQ(a.order(), 6u);
    EXPECT_EQ(walk(), (Titles{"A"}));
    EXPECT_THROW(a.buildTag({"MALO", "UPPER(ORDEN)", ""}), dbf::Error);
    EXPECT_EQ(a.orderCount(), 6u);
}

// Byte 14 of the table is the mark of an index update under way; set on a closed table, opening
// with the index fails as Corrupt, writes made without the index keep it, and only createIndex
// lets the open succeed.
TEST_P(WorkAreaTest, AnInterruptedIndexUpdateIsDetectedAtOpen) {
    add({{"a", "A", 1}});
    ws->closeAll();
    std::string dbfBytes = readFile(dir / "recetas.dbf");
    dbfBytes[14] = 1;  // what a kill between a change and its commit leaves
    writeFile(dir / "recetas.dbf", dbfBytes);
    try {
        ws->open(dir / "recetas.dbf", "RE");
        FAIL();
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::Corrupt);
    }
    // Opening without the index works; writing keeps the mark until the index is rebuilt.
    auto& a = ws->open(dir / "recetas.dbf", "RE", false);
    a.goTop();
    a.put("TITULO", std::string("B"));
    ws->closeAll();
    EXPECT_THROW(ws->open(dir / "recetas.dbf", "RE"), dbf::Error);
    ws->open(dir / "recetas.dbf", "RE", false).createIndex(kTags);
    ws->closeAll();
    EXPECT_EQ(ws->open(dir / "recetas.dbf", "RE").keyCount(), 1u);
}

// A record appended while the index is not open makes the next open with the index throw.
TEST_P(WorkAreaTest, WritingWithoutTheIndexMarksItStale) {
    add({{"a", "A", 1}});
    ws->closeAll();
    auto& a = ws->open(dir / "recetas.dbf", "RE", false);
    a.appendBlank();
    a.put("TITULO", std::string("B"));
    ws->closeAll();
    EXPECT_THROW(ws->open(dir / "recetas.dbf", "RE"), dbf::Error);
}

// An index naming fields the table lacks is refused; one for the same structure with another
// record count is StaleIndex.
TEST_P(WorkAreaTest, AnIndexThatDoesNotMatchTheTableIsRefused) {
    add({{"a", "A", 1}, {"b", "B", 2}});
    ws->closeAll();
    // A table of another structure given this index: the key expression names a missing field.
    std::filesystem::rename(dir / "recetas.cdx", dir / "keep.cdx");
    dbf::createTable(dir / "otra.dbf", {{"NOMBRE", FieldType::Character, 10, 0}});
    std::filesystem::copy_file(dir / "keep.cdx", dir / "otra.cdx");
    EXPECT_THROW(ws->open(dir / "otra.dbf", "OT"), dbf::Error);
    // The same structure with a different number of records.
    dbf::createTable(dir / "copia.dbf", kFields);
    std::filesystem::copy_file(dir / "keep.cdx", dir / "copia.cdx");
    try {
        ws->open(dir / "copia.dbf", "CO");
        FAIL();
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::StaleIndex);
    }
}

// A record whose key the index does not know (its bytes changed behind the area's back): a walk goes on
// from where the index holds it, forwards and backwards, and never runs off to the end.
TEST_P(WorkAreaTest, ASkipFromARecordWhoseKeyMovedGoesOnFromItsPlaceInTheIndex) {
    add({{"a", "Ajo", 1}, {"b", "Berza", 2}, {"c", "Col", 3}, {"d", "Dulce", 4}});
    auto& a = area();
    a.commit();
    // H, 289, is the header and R, 57, a record; H + R starts record 2, + 1 passes its deletion
    // flag and + 6 its CODIGO, so "Berza" is overwritten on disk while the index still holds
    // BERZA.
    const size_t H = 32 + 32 * kFields.size() + 1, R = 1 + 6 + 20 + 2 + 8 + 8 + 1 + 1 + 10;
    std::string bytes = readFile(dir / "recetas.dbf");
    bytes.replace(H + R + 1 + 6, 5, "Zumo ");  // record 2's title, on disk only
    writeFile(dir / "recetas.dbf", bytes);
    a.goTop();
    a.skip();
    EXPECT_EQ(trim(a.getString("TITULO")), "Zumo");
    // Record 2 reads Zumo yet stays key 2, so the next skip reaches Col, and two steps back reach
    // Ajo.
    EXPECT_EQ(a.keyNo(), 2u);
    a.skip();
    EXPECT_FALSE(a.eof());
    EXPECT_EQ(trim(a.getString("TITULO")), "Col");
    a.skip(-1);
    a.skip(-1);
    EXPECT_EQ(trim(a.getString("TITULO")), "Ajo");
}

// Every TEST_P runs on both the CDX and the fake backend, named by backendName.
INSTANTIATE_TEST_SUITE_P(Index, WorkAreaTest,
                         ::testing::Values(testsupport::Backend::Cdx, testsupport::Backend::Fake),
                         testsupport::backendName);

// A tag without condition is counted from its table when the index's stamp matches, without reading its
// leaves; a tag that nonetheless holds fewer entries (changed by another program that left the stamp)
// shows as damage where its leaves are reached, never as a wrong row.
TEST(IndexCounts, ATagShortOfEntriesUnderAMatchingStampIsDamageWhereReached) {
    // 300 rows are indexed, then the first TITULO entry is erased straight through CdxFile and
    // flushed, leaving the stamp; keyCount still says 300, and goToKey(300), past the tag's
    // entries, throws Corrupt.
    testsupport::TempDir dir;
    {
        dbf::Workspace ws;
        dbf::createTable(dir / "recetas.dbf", kFields);
        auto& a = ws.open(dir / "recetas.dbf", "RE", false);
        for (int i = 1; i <= 300; ++i) {
            a.appendBlank();
            a.put("TITULO", "Receta " + std::to_string(1000 + i));
        }
        a.createIndex(kTags);
    }
    {
        auto cdx = dbf::CdxFile::open(dir / "recetas.cdx");
        dbf::CdxTag& titles = *cdx->findTag("TITULO");
        dbf::KeyEntry first;
        ASSERT_TRUE(titles.first(first));
        ASSERT_TRUE(titles.erase(first.key, first.recno));
        cdx->flush();
    }
    dbf::Workspace ws;
    auto& a = ws.open(dir / "recetas.dbf", "RE");
    a.setOrder("TITULO");
    EXPECT_EQ(a.keyCount(), 300u);
    try {
        a.goToKey(300);
        ADD_FAILURE() << "a row past the tag's entries was shown: " << a.getString("TITULO");
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.code(), dbf::ErrorCode::Corrupt) << e.what();
    }
}

// A large job's decoded leaves given back once it is over: the orders read and change as before, the
// leaves coming in again as they are reached; asked while an index operation is under way (from a
// report it would make), nothing is dropped under it.
TEST(LeafCache, LeavesGivenBackAfterAJobAreReadAgainAndNeverUnderAnOperation) {
    // Titles 10000 + i * 7919 % 20000 all differ, as 7919 and 20000 share no factor. Walking
    // TITULO fills the leaf cache past 64 KiB; under a LeavesInUse guard trimLeafCache(0) refuses
    // and keeps every byte, after it the trim leaves under 4096.
    testsupport::TempDir dir;
    dbf::Workspace ws;
    dbf::createTable(dir / "recetas.dbf", kFields);
    auto& a = ws.open(dir / "recetas.dbf", "RE", false);
    for (int i = 1; i <= 20000; ++i) {
        a.appendBlank();
        a.put("CODIGO", std::to_string(i));
        a.put("TITULO", "Receta " + std::to_string(10000 + i * 7919 % 20000));
    }
    a.createIndex(kTags);
    a.setOrder("TITULO");
    std::vector<std::string> expected;
    for (a.goTop(); !a.eof(); a.skip()) expected.push_back(a.getString("TITULO"));
    const size_t held = dbf::cdx::leafCacheBytes();
    ASSERT_GT(held, 64u << 10);
    {
        const dbf::cdx::LeavesInUse operation;
        EXPECT_FALSE(dbf::cdx::trimLeafCache(0));
        EXPECT_EQ(dbf::cdx::leafCacheBytes(), held);
    }
    ASSERT_TRUE(dbf::cdx::trimLeafCache(0));
    EXPECT_LT(dbf::cdx::leafCacheBytes(), 4096u);  // at most a root that is also a leaf

    // Record 5 gets "Receta 00000", first in TITULO; the expected list, padded to 20, swaps it for
    // the old title, and a walk over reread leaves must match while CODIGO still finds record
    // 19999.
    a.goTo(5);
    expected.erase(std::find(expected.begin(), expected.end(), a.getString("TITULO")));
    a.put("TITULO", std::string("Receta 00000"));  // a change reaches leaves read again
    expected.insert(expected.begin(), "Receta 00000        ");
    std::vector<std::string> walked;
    for (a.goTop(); !a.eof(); a.skip()) walked.push_back(a.getString("TITULO"));
    EXPECT_EQ(walked, expected);
    a.setOrder("CODIGO");
    EXPECT_TRUE(a.seek(std::string("19999")));
    EXPECT_EQ(a.recNo(), 19999u);
}
