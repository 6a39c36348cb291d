// Writeback started alongside a job: the job's rows are written as without it, and files closed while
// it is alive (their descriptors then reused by others) neither hang nor lose anything.
#include <gtest/gtest.h>

#include "dbf/workarea.h"
#include "dbf/writeback.h"
#include "support.h"

using dbf::FieldType;

namespace {

const std::vector<dbf::FieldDef> kFields = {{"NUM", FieldType::Numeric, 8, 0},
                                            {"PRECIO", FieldType::Numeric, 10, 2},
                                            {"TEXTO", FieldType::Character, 200, 0}};
const std::vector<dbf::TagDef> kTags = {{"NUM", "NUM", ""}, {"TEXTO", "UPPER(TEXTO)", ""}};

void fill(dbf::WorkArea& a, uint32_t rows) {
    for (uint32_t n = 1; n <= rows; ++n) {
        a.appendBlank();
        a.put("NUM", double(n));
        a.put("TEXTO", "fila " + std::to_string(n));
    }
    a.commit();
}

TEST(WritebackAlongside, ScatteredRewritesAndFilesClosedMeanwhileKeepEveryRow) {
    testsupport::TempDir dir;
    constexpr uint32_t kRows = 20000;
    {
        dbf::Workspace ws;
        for (const char* name : {"grande.dbf", "otra.dbf"}) {
            dbf::createTable(dir / name, kFields);
            dbf::WorkArea& a = ws.open(dir / name, name[0] == 'g' ? "GR" : "OT", false);
            fill(a, name[0] == 'g' ? kRows : 100);
            a.createIndex(kTags);
        }
    }
    dbf::Workspace ws;
    dbf::WorkArea& big = ws.open(dir / "grande.dbf", "GR");
    {
        const dbf::WritebackAlongside writeback;
        const dbf::WritebackAlongside inner;  // one inside another: the inner one takes the writes
        for (uint32_t n = 1; n <= kRows; n += 7) {
            big.goTo(n);
            big.put("PRECIO", n / 100.0);
            if (n % 1400 == 1) {  // another table opened, written and closed while pages are started
                dbf::WorkArea& other = ws.open(dir / "otra.dbf", "OT");
                other.goTo(1 + n / 1400);
                other.put("PRECIO", 1.5);
                other.commit();
                ws.close("OT");
            }
        }
        big.commit();
    }
    ws.closeAll();
    dbf::WorkArea& again = ws.open(dir / "grande.dbf", "GR");
    for (uint32_t n = 1; n <= kRows; ++n) {
        again.goTo(n);
        ASSERT_EQ(again.getNumber("PRECIO"), (n - 1) % 7 == 0 ? n / 100.0 : 0.0) << n;
    }
    again.setOrder("TEXTO");
    EXPECT_TRUE(again.seek(std::string("FILA 777 ")));
    dbf::WorkArea& other = ws.open(dir / "otra.dbf", "OT");
    uint32_t changed = 0;
    for (uint32_t n = 1; n <= 100; ++n) {
        other.goTo(n);
        changed += other.getNumber("PRECIO") == 1.5;
    }
    EXPECT_EQ(changed, (kRows + 1399) / 1400);
}

}  // namespace
