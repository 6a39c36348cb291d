// The list screens' report layouts as a first print finds them: across an A4 sheet (turned to
// landscape where the report needs it) with every shown column and its totals, no width question,
// the grand totals under their rule and the count line after them.
#include <gtest/gtest.h>

#include "catalogues/authors.h"
#include "catalogues/publications.h"
#include "catalogues/tablescreen.h"
#include "ingredients/ingredients.h"
#include "reports/informe.h"
#include "reports/listprint.h"
#include "reports/report.h"
#include "shell/msg.h"
#include "support.h"

namespace {

struct Screen {
    const char* alias;
    const catalogue::ScreenDef& (*def)();
};

void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.alias;
}

class DefaultLayout : public shelltest::AppTest, public ::testing::WithParamInterface<Screen> {
  protected:
    dbf::Workspace ws;
};

TEST_P(DefaultLayout, FitsTheSheetWithItsTotalsAndTheCountLineAfterThem) {
    const catalogue::ReportDef& def = GetParam().def().report;
    QVector<reports::ListColumn> columns;
    int shown = 0, totalled = 0;
    for (const catalogue::ReportColumn& c : def.columns) {
        columns.append({c.field, c.title, c.width, c.show, c.picture, c.total});
        shown += c.show;
        totalled += c.show && c.total;
    }
    ASSERT_GT(totalled, 0);
    std::unique_ptr<TInforme> inf = reports::newInforme(GetParam().alias, columns, ws);  // first use
    inf->nDevice = 1;
    inf->Report();
    ASSERT_TRUE(inf->oReport);
    TReport& r = *inf->oReport;
    std::shared_ptr<reports::PageDevice> device;
    r.bPreview = [&](std::shared_ptr<reports::PageDevice> d, const QString&) { device = d; };
    r.bWhile = [] { return false; };  // no rows: the layout is what is looked at
    r.bSkip = [](int) {};
    msg::clear();
    ActivateArgs args;
    args.bEnd = [&def](TReport& rep) { reports::printCountLine(rep, def.totalText); };
    r.Activate(args);
    EXPECT_TRUE(msg::takeMessages().empty());  // no "El ancho del informe es superior ..."
    ASSERT_TRUE(device);
    ASSERT_EQ(int(r.aColumns.size()), shown);
    for (const auto& c : r.aColumns) EXPECT_LE(c->nStart + c->nWidth, r.nWidth);

    // The page from the top: the totals (one "0,00" or "0" per totalled column) on one row under the
    // double rule, then the count line.
    const reports::Page& page = device->document().pages.at(0);
    qreal lowestRule = 0, totalsRow = -1, countRow = -1;
    int totals = 0;
    for (const reports::Item& item : page.items) {
        if (const auto* l = std::get_if<reports::LineItem>(&item))
            lowestRule = std::max(lowestRule, l->line.y1());
        if (const auto* t = std::get_if<reports::TextItem>(&item)) {
            if (t->text == "0,00" || t->text == "0") {
                ++totals;
                totalsRow = t->at.y();
            }
            if (t->text.startsWith(def.totalText)) countRow = t->at.y();
        }
    }
    EXPECT_EQ(totals, totalled);
    EXPECT_GT(totalsRow, lowestRule);
    EXPECT_GT(countRow, totalsRow);
}

INSTANTIATE_TEST_SUITE_P(Screens, DefaultLayout,
                         ::testing::Values(Screen{"AL", ingredients::ingredientsScreen},
                                           Screen{"AU", catalogue::authorsScreen},
                                           Screen{"PU", catalogue::publicationsScreen}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.alias);
                         });

}  // namespace
