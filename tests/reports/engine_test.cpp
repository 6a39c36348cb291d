// The report engine without dialogs: reports over a small table, checked on their recorded pages.
#include <gtest/gtest.h>
#include <QDate>
#include <QFontMetricsF>
#include <QImage>

#include "reports/informe.h"
#include "reports/listprint.h"
#include "reports/report.h"
#include "shell/dates.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "support.h"

using reports::Document;
using reports::Page;
using rtest::Author;
using rtest::pageLines;

namespace {

class Engine : public shelltest::AppTest {
  protected:
    dbf::WorkArea& table(const std::vector<Author>& rows) { return rtest::authorsTable(ws, folder(), rows); }

    // Columns "Autor" (name), "Pais" (country) and "Recetas" (recipes, totalled), titles "Autores".
    std::unique_ptr<TReport> build(dbf::WorkArea& a, std::vector<int> sizes = {30, 20, 8},
                                   bool byCountry = false) {
        auto current = std::make_shared<TReport*>(nullptr);
        ReportArgs args;
        args.aTitle = {[] { return QStringLiteral(" "); }, [] { return QStringLiteral("Autores"); },
                       [] { return QStringLiteral(" "); }};
        args.aHead = reports::standardHeader();
        args.aFoot = reports::standardFooter([current] { return *current ? (*current)->nPage : 0; });
        args.lScreen = true;
        args.cName = QStringLiteral("Autores");
        RptBegin(args);
        auto text = [&a](const char* f) {
            return [&a, f]() -> QVariant { return codec::fromAnsi(a.getString(f)); };
        };
        const char* titles[3] = {"Autor", "Pais", "Recetas"};
        for (size_t i = 0; i < sizes.size(); ++i) {
            ColumnArgs c;
            c.aTitle = {[t = titles[std::min<size_t>(i, 2)]] { return QString::fromLatin1(t); }};
            c.nSize = sizes[i];
            if (i == 0) c.aData = {text("AUNOMBRE")};
            if (i == 1) c.aData = {text("AUPAIS")};
            if (i == 2) {
                c.aData = {[&a]() -> QVariant { return a.getNumber("AURECETAS"); }};
                c.aPicture = {QStringLiteral("@E 99,999")};
                c.lTotal = true;
            }
            RptAddColumn(c);
        }
        if (byCountry) {
            GroupArgs g;
            g.bGroup = text("AUPAIS");
            g.bHeader = [&a] {
                return QStringLiteral("Pais: ") + codec::fromAnsi(a.getString("AUPAIS")).trimmed();
            };
            g.bFont = [] { return 2; };
            RptAddGroup(g);
        }
        std::unique_ptr<TReport> r = RptEnd();
        *current = r.get();
        r->oArea = &a;
        r->bPreview = [this](std::shared_ptr<reports::PageDevice> d, const QString&) { device = d; };
        return r;
    }
    void run(TReport& r, std::function<bool()> filter = {}) {
        ActivateArgs args;
        args.bFor = std::move(filter);
        args.bEnd = [](TReport& rep) { reports::printCountLine(rep, QStringLiteral("Total autores: ")); };
        r.Activate(args);
    }
    const Document& doc() const { return device->document(); }
    // A preview with the program's header and footer; `current` is the report once RptEnd made it.
    static ReportArgs previewArgs(const std::shared_ptr<TReport*>& current) {
        ReportArgs args;
        args.aHead = reports::standardHeader();
        args.aFoot = reports::standardFooter([current] { return *current ? (*current)->nPage : 0; });
        args.lScreen = true;
        return args;
    }

    static std::vector<Author> many(int n) {
        std::vector<Author> rows;
        for (int i = 1; i <= n; ++i)
            rows.push_back(
                {QStringLiteral("Autor %1").arg(i, 3, 10, QLatin1Char('0')).toStdString(), "X", i % 7 + 1});
        return rows;
    }

    // A data row of many(): "Autor 001 | X | 2".
    static bool isRow(const QString& line) { return line.startsWith("Autor ") && line[6].isDigit(); }

    dbf::Workspace ws;
    std::shared_ptr<reports::PageDevice> device;
};

TEST_F(Engine, EmptyTablePrintsOnlyTheCountLineWithZeroBetweenHeaderAndFooter) {
    dbf::WorkArea& a = table({});
    auto r = build(a);
    run(*r);
    ASSERT_TRUE(device);
    ASSERT_EQ(doc().pages.size(), 1u);
    const std::vector<QString> expected = {
        " ",
        "el Cocoval 6.00.c",
        QString(15, ' '),  // header
        " ",
        "Autores",
        " ",                       // titles
        "Autor | Pais | Recetas",  // column titles
        "0",                       // the grand total under its rule
        "Total autores:       0",  // the end line, after an empty line
        " ",
        "Fecha: " + dates::toText(QDate::currentDate()) + QString::fromUtf8("   Página.:   1")};
    EXPECT_EQ(pageLines(doc().pages[0]), expected);
    EXPECT_EQ(r->nCounter, 0);
    EXPECT_EQ(r->nPage, 1);
}

TEST_F(Engine, PagesBreakAboveTheFooterWithRunningTotalsAndNumberedFooters) {
    const std::vector<Author> rows = many(150);
    dbf::WorkArea& a = table(rows);
    auto r = build(a);
    run(*r);
    ASSERT_TRUE(device);
    const auto& pages = doc().pages;
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(int(pages.size()), r->nPage);
    EXPECT_EQ(r->nCounter, 150);

    const qreal nameX = r->aColumns[0]->nStart;
    const qreal totalX = r->aColumns[2]->nStart;
    std::vector<QString> printed;
    int sum = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        for (const auto* t : rtest::columnItems(pages[p], nameX)) {
            if (!t->text.startsWith("Autor ")) continue;
            printed.push_back(t->text);
            sum += rows[printed.size() - 1].recipes;
            EXPECT_LE(t->at.y() + r->nStdLineHeight, r->nBottomRow);  // no line into the footer's room
        }
        // The last figure of the totalled column is the page total: everything printed so far.
        const auto totals = rtest::columnItems(pages[p], totalX);
        ASSERT_FALSE(totals.empty());
        EXPECT_EQ(totals.back()->text, picture::format(sum, "@E 99,999").trimmed());
        EXPECT_EQ(pageLines(pages[p]).back(), reports::footerText(int(p) + 1));
        const bool last = p + 1 == pages.size();
        const auto lines = pageLines(pages[p]);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Total autores:     150"), last ? 1 : 0);
    }
    ASSERT_EQ(printed.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(printed[i].toStdString(), rows[i].name);
}

TEST_F(Engine, EndLinesThatFindNoRoomGoOnANewPageAfterTheTotals) {
    // How many rows the first page takes.
    int perPage = 0;
    {
        dbf::Workspace probeWs;
        dbf::WorkArea& probe = rtest::authorsTable(probeWs, folder() + "probe-", many(200));
        auto r = build(probe);
        run(*r);
        for (const QString& line : pageLines(doc().pages[0])) perPage += isRow(line);
    }
    ASSERT_GT(perPage, 10);
    // A full first page; and one row less, where the end lines themselves run out of room.
    for (int rows : {perPage, perPage - 1}) {
        SCOPED_TRACE(rows);
        device.reset();
        dbf::Workspace w;
        dbf::WorkArea& a = rtest::authorsTable(w, folder() + QString::number(rows) + "-", many(rows));
        auto r = build(a);
        run(*r);
        ASSERT_EQ(doc().pages.size(), 2u);
        const auto first = pageLines(doc().pages[0]);
        EXPECT_EQ(std::count_if(first.begin(), first.end(), isRow), rows);
        EXPECT_EQ(first.back(), reports::footerText(1));
        const auto second = pageLines(doc().pages[1]);
        EXPECT_EQ(std::count_if(second.begin(), second.end(), isRow), 0);
        EXPECT_EQ(second[6], "Autor | Pais | Recetas");
        int sum = 0;
        for (const Author& row : many(rows)) sum += row.recipes;
        const QString total = picture::format(sum, "@E 99,999").trimmed();
        const QString count = "Total autores: " + picture::format(rows, "@E 999,999");
        if (rows == perPage) {
            // The page ended with the last row: the new one has the grand total, then the count.
            EXPECT_EQ(second[7], total);
            EXPECT_EQ(second[8], count);
        } else {
            // The grand total still stood under the last row; only the count found no room.
            EXPECT_EQ(first[first.size() - 3], total);
            EXPECT_EQ(second[7], count);
        }
        EXPECT_EQ(second.back(), reports::footerText(2));
        EXPECT_EQ(r->nPage, 2);
    }
}

TEST_F(Engine, GroupsPrintHeaderRowsAndFooterWithGroupTotalsInOrder) {
    dbf::WorkArea& a = table({{"a1", "Argentina", 1},
                              {"a2", "Argentina", 2},
                              {"a3", "Argentina", 3},
                              {"b1", "Bolivia", 4},
                              {"b2", "Bolivia", 5},
                              {"c1", "Chile", 6}});
    auto r = build(a, {30, 20, 8}, true);
    run(*r);
    const auto lines = pageLines(doc().pages.at(0));
    const auto from = std::find(lines.begin(), lines.end(), "Autor | Pais | Recetas");
    ASSERT_NE(from, lines.end());
    const std::vector<QString> body(from + 1, lines.end() - 2);  // up to the footer
    const std::vector<QString> expected = {"Pais: Argentina",
                                           "a1 | Argentina | 1",
                                           "a2 | Argentina | 2",
                                           "a3 | Argentina | 3",
                                           "Total... | 6",
                                           "Pais: Bolivia",
                                           "b1 | Bolivia | 4",
                                           "b2 | Bolivia | 5",
                                           "Total... | 9",
                                           "Pais: Chile",
                                           "c1 | Chile | 6",
                                           "Total... | 6",
                                           "21",
                                           "Total autores:       6"};
    EXPECT_EQ(body, expected);
    // A single rule under the columns before each group footer.
    EXPECT_EQ(r->nCounter, 6);
}

TEST_F(Engine, RowsFailingTheFilterAreNeitherPrintedNorCounted) {
    dbf::WorkArea& a = table({{"a1", "A", 1}, {"b1", "B", 2}, {"a2", "A", 3}, {"b2", "B", 4}});
    auto r = build(a, {30, 20, 8}, true);
    run(*r, [&a] { return a.getString("AUPAIS").front() == 'B'; });
    const auto lines = pageLines(doc().pages.at(0));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "b1 | B | 2"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "b2 | B | 4"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("a"); }),
              0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pais: B"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Total autores:       2"), 1);
    EXPECT_EQ(r->nCounter, 2);
}

TEST_F(Engine, TooWideReportsTurnToLandscapeOrAskOnce) {
    struct Case {
        std::vector<int> sizes;
        std::vector<bool> answers;
        size_t questions;
        bool output;
        bool landscape;
    };
    const std::vector<Case> cases = {
        {{30, 20, 8}, {}, 0, true, false},        // fits portrait
        {{50, 45, 8}, {}, 0, true, true},         // fits landscape: turned without a question
        {{60, 60, 60}, {false}, 1, false, true},  // fits neither, No: nothing at all
        {{60, 60, 60}, {true}, 1, true, true},    // fits neither, Yes: printed, cut at the page's edge
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        dbf::Workspace w;
        dbf::WorkArea& a = rtest::authorsTable(w, folder() + QString::number(i) + "-", {{"a", "b", 1}});
        msg::clear();
        for (bool yes : c.answers) msg::queueAnswer(yes);
        device.reset();
        auto r = build(a, c.sizes);
        run(*r);
        const auto messages = msg::takeMessages();
        EXPECT_EQ(messages.size(), c.questions);
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].kind, msg::Kind::YesNo);
            EXPECT_EQ(messages[0].title, QString::fromUtf8("Atención"));
            EXPECT_TRUE(messages[0].text.startsWith(
                QString::fromUtf8("El ancho del informe es superior al de la página.\r\n\r\nPara corregir")));
        }
        EXPECT_EQ(bool(device), c.output);
        EXPECT_EQ(r->oDevice->document().pages.empty(), !c.output);
        if (c.output) {
            EXPECT_EQ(doc().pages[0].geometry.landscape, c.landscape);
            EXPECT_LE(r->nRptWidth, r->nWidth);
        }
    }
}

TEST_F(Engine, FreeTextLinesAndTheTinyMarginsOfTheProgramsReports) {
    dbf::WorkArea& a = table({{"a", "b", 1}});
    auto r = build(a);
    r->nLeftMargin = r->nRightMargin = r->nTopMargin = r->nDnMargin = 0.1;
    qreal before = -1, after = -1;
    ActivateArgs args;
    args.bEnd = [&](TReport& rep) {
        before = rep.nRow;
        rep.StartLine(0);  // nothing
        after = rep.nRow;
        rep.StartLine();
        rep.Say(0, QStringLiteral("cero"));
        rep.Say(99, QStringLiteral("fuera"), 7, 1, rep.nRow + 1);
        rep.Say(3, QStringLiteral("tres"), 1, 2, rep.nRow + 2);
        rep.EndLine();
    };
    r->Activate(args);
    const Page& page = doc().pages.at(0);
    // Column 0, a column beyond the last, and a font beyond the list fall back to the first ones.
    const auto first = rtest::columnItems(page, r->aColumns[0]->nStart);
    auto has = [&](const char* text) {
        return std::any_of(first.begin(), first.end(), [&](auto* t) { return t->text == text; });
    };
    EXPECT_TRUE(has("cero"));
    EXPECT_TRUE(has("fuera"));
    const auto third = rtest::columnItems(page, r->aColumns[2]->nStart);
    ASSERT_FALSE(third.empty());
    EXPECT_TRUE(std::any_of(third.begin(), third.end(),
                            [](auto* t) { return t->text == "tres" && t->pad == reports::kPadRight; }));
    EXPECT_EQ(before, after);
    // The header starts at the top edge and the body is centred across the whole printable width.
    const auto* top = std::get_if<reports::TextItem>(&page.items.front());
    ASSERT_NE(top, nullptr);
    EXPECT_DOUBLE_EQ(top->at.y(), 0.1);
    EXPECT_DOUBLE_EQ(r->nMargin, int((r->nWidth - 0.2 - r->nRptWidth) / 2) + 0.1);
}

// A report its client gave no name is named in Spanish, for its print job and its progress window.
TEST_F(Engine, AReportWithoutANameIsCalledInforme) {
    auto current = std::make_shared<TReport*>(nullptr);
    RptBegin(previewArgs(current));
    ColumnArgs c;
    c.aTitle = {[] { return QStringLiteral("Autor"); }};
    c.nSize = 10;
    RptAddColumn(c);
    std::unique_ptr<TReport> r = RptEnd();
    EXPECT_EQ(r->cName, "Informe");
    EXPECT_EQ(r->oDevice->document().name, "Informe");
}

TEST_F(Engine, PagesRenderToAnImageAndToAPdfFileOfAsManyPages) {
    dbf::WorkArea& a = table(many(120));
    auto r = build(a);
    run(*r);
    ASSERT_GE(doc().pages.size(), 2u);

    // The first page as a picture (kept in the temporary folder to look at).
    const QImage img = reports::pageImage(doc().pages[0], 1240);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(
        img.height(),
        int(1240 * doc().pages[0].geometry.paper.height() / doc().pages[0].geometry.paper.width() + 0.5));
    const QString png = QDir::temp().filePath("cocoval-report-page1.png");
    EXPECT_TRUE(img.save(png));
    int dark = 0, darkTop = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                ++dark;
                darkTop += y < img.height() / 10;
            }
    EXPECT_GT(dark, 5000);    // text and rules came out
    EXPECT_GT(darkTop, 200);  // the header and titles at the top

    const QByteArray pdf = reports::pdfBytes(doc());
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    const QString file = folder() + "report.pdf";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pdf);
    out.close();
    QFile::copy(file, QDir::temp().filePath("cocoval-report.pdf"));
    const auto pages = rtest::pdfPages(file);
    ASSERT_EQ(pages.size(), doc().pages.size());
    EXPECT_EQ(pages[0], std::make_pair(595, 842));  // A4 in points: no printer, an A4 sheet
}

// Page numbers are three places wide and as wide as they need beyond: a report of 1,002 pages (one
// record a page) numbers them 1 to 1002, never "***".
TEST_F(Engine, PageNumbersFromAThousandOnPrintWhole) {
    int record = 1;
    auto current = std::make_shared<TReport*>(nullptr);
    RptBegin(previewArgs(current));
    ColumnArgs c;
    c.aTitle = {[] { return QStringLiteral("Registro"); }};
    c.nSize = 10;
    c.aData = {[&record]() -> QVariant { return double(record); }};
    RptAddColumn(c);
    GroupArgs g;  // a group per record, each on a page of its own
    g.bGroup = [&record]() -> QVariant { return record; };
    g.lEject = true;
    RptAddGroup(g);
    std::unique_ptr<TReport> r = RptEnd();
    *current = r.get();
    r->bWhile = [&record] { return record <= 1002; };
    r->bSkip = [&record](int n) { record += n; };
    r->bPreview = [this](std::shared_ptr<reports::PageDevice> d, const QString&) { device = d; };
    r->Activate();
    ASSERT_TRUE(device);
    const auto& pages = doc().pages;
    ASSERT_EQ(pages.size(), 1002u);
    const QString date = "Fecha: " + dates::toText(QDate::currentDate());
    for (const auto& [page, number] :
         std::vector<std::pair<size_t, QString>>{{1, "  1"}, {999, "999"}, {1000, "1000"}, {1002, "1002"}}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(pageLines(pages[page - 1]).back(), date + QString::fromUtf8("   Página.: ") + number);
        EXPECT_EQ(pageLines(pages[page - 1])[4], QString::number(page));  // its record
    }
    EXPECT_EQ(reports::footerText(12345), date + QString::fromUtf8("   Página.: 12345"));
}

// A column title wider than its column goes on further title lines, each within the column and
// aligned as the column; the PDF holds the words apart, nothing over the next column.
TEST_F(Engine, TitlesWiderThanTheirColumnWrapWithinIt) {
    dbf::WorkArea& a = table({{"Ana", "Perú", 3}});
    auto current = std::make_shared<TReport*>(nullptr);
    RptBegin(previewArgs(current));
    const std::vector<std::pair<QString, int>> columns = {
        {"Autor", 12}, {"Precio Estimado", 10}, {"Gr. Monoinsaturadas", 8}, {"Supercalifragilistico", 4}};
    for (const auto& [title, size] : columns) {
        ColumnArgs c;
        c.aTitle = {[t = title] { return t; }};
        c.nSize = size;
        if (title == "Autor") {
            c.aData = {[&a]() -> QVariant { return codec::fromAnsi(a.getString("AUNOMBRE")); }};
        } else {
            c.aData = {[&a]() -> QVariant { return a.getNumber("AURECETAS"); }};
            c.aPicture = {QStringLiteral("@E 99,999")};
        }
        RptAddColumn(c);
    }
    std::unique_ptr<TReport> r = RptEnd();
    *current = r.get();
    r->oArea = &a;
    r->bPreview = [this](std::shared_ptr<reports::PageDevice> d, const QString&) { device = d; };
    r->Activate();
    ASSERT_TRUE(device);
    const Page& page = doc().pages.at(0);
    const auto names = rtest::columnItems(page, r->aColumns[0]->nStart);
    const auto row = std::find_if(names.begin(), names.end(), [](auto* t) { return t->text == "Ana"; });
    ASSERT_NE(row, names.end());
    const qreal dataRow = (*row)->at.y();
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].first.toStdString());
        const TRColumn& c = *r->aColumns[i];
        QString joined;
        int lines = 0;
        for (const auto* t : rtest::columnItems(page, c.nStart)) {
            if (t->at.y() < r->nTitleRow || t->at.y() >= dataRow) continue;
            ++lines;
            EXPECT_LE(QFontMetricsF(t->font).horizontalAdvance(t->text), c.nWidth);
            EXPECT_EQ(t->pad, c.nPad);
            joined += t->text;
        }
        EXPECT_EQ(joined, QString(columns[i].first).remove(' '));  // every letter, in order
        EXPECT_EQ(lines > 1, QFontMetricsF(r->font(1)).horizontalAdvance(columns[i].first) > c.nWidth);
    }
    const QString file = folder() + "titles.pdf";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reports::pdfBytes(doc()));
    out.close();
    const auto texts = rtest::pdfTexts(file);
    ASSERT_EQ(texts.size(), 1u);
    auto holds = [&](const QString& t) { return std::count(texts[0].begin(), texts[0].end(), t) > 0; };
    EXPECT_TRUE(holds("Precio"));
    EXPECT_TRUE(holds("Estimado"));
    EXPECT_FALSE(holds("Precio Estimado"));
    EXPECT_FALSE(holds("Gr. Monoinsaturadas"));
}

// A number wider than its column is never shown shortened: its data and its total become "#" marks
// across the column; a number that fits prints whole.
TEST_F(Engine, ANumberTooWideForItsColumnShowsAsNotFitting) {
    dbf::WorkArea& a = table({{"a", "b", 12345}, {"c", "d", 7}});
    auto r = build(a, {30, 20, 2});
    run(*r);
    ASSERT_TRUE(device);
    const TRColumn& recipes = *r->aColumns[2];
    std::vector<QString> shown;
    for (const auto* t : rtest::columnItems(doc().pages.at(0), recipes.nStart))
        if (t->at.y() > r->nTitleRow && t->at.y() < r->nBottomRow + 2 * r->nStdLineHeight)
            shown.push_back(t->text);
    const QString marks(int(recipes.nWidth / r->textWidth("#", 1)), '#');
    ASSERT_FALSE(marks.isEmpty());
    // The column title, the two rows, then the grand total.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "7"), shown.end());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), marks), 2);  // 12.345 and the total 12.352
    for (const QString& t : shown) EXPECT_FALSE(t.contains("45") || t.contains("52")) << t.toStdString();
}

// Title, subtitle and column fonts so large that the header, the titles and the footer leave no room
// for one row: the report is refused with the reason before a page is built (no page, no preview, so
// no PDF file). Where one row fits, every page holds rows.
TEST_F(Engine, APageThatCannotHoldOneRowIsRefusedBeforeAnyPageIsBuilt) {
    struct Case {
        const char *title, *subtitle, *columns;
        QList<int> widths;
        bool refused;
    };
    // Header and footer lines are in the column font: at 72 points the footer is wider than any
    // sheet, and the width question comes first; the answer here is to go on.
    const Case cases[] = {
        {"72", "72", "72", {4, 4, 3}, true},
        {"10", "10", "72", {3, 3, 3}, true},     // the column font alone fills header, titles and footer
        {"72", "72", "10", {30, 20, 8}, false},  // large titles, room for rows under them
        {"10", "10", "28", {5, 5, 4}, false},    // a few rows a page
        {"10", "10", "10", {30, 20, 8}, false},
    };
    std::vector<Author> rows;
    for (int i = 1; i <= 40; ++i)
        rows.push_back({QString("Ana %1").arg(i, 3, 10, QChar('0')).toStdString(), "X", 1});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.title) + "/" + c.subtitle + "/" + c.columns);
        dbf::Workspace w;
        dbf::WorkArea& a = rtest::authorsTable(w, folder() + QString::number(i) + "-", rows);
        auto inf = reports::newInforme("AU",
                                       {{"AUNOMBRE", "Autor", c.widths[0]},
                                        {"AUPAIS", "Pais", c.widths[1]},
                                        {"AURECETAS", "Recetas", c.widths[2], true, "@E 99,999", true}},
                                       w);
        inf->acSizes = {c.title, c.subtitle, c.columns};
        inf->cTitulo1 = "Autores";
        inf->nDevice = 1;
        inf->Report();
        ASSERT_TRUE(inf->oReport);
        TReport& r = *inf->oReport;
        r.oArea = &a;
        device.reset();
        r.bPreview = [this](std::shared_ptr<reports::PageDevice> d, const QString&) { device = d; };
        msg::clear();
        msg::queueAnswer(true);  // a width question, if any: go on
        run(r);
        auto messages = msg::takeMessages();
        if (!messages.empty() && messages[0].kind == msg::Kind::YesNo) messages.erase(messages.begin());
        if (c.refused) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
            EXPECT_EQ(
                messages[0].text,
                QString::fromUtf8("El informe no cabe en la página: el encabezado, los títulos y el pie "
                                  "ocupan toda su altura y no queda sitio para ninguna fila.\r\n\r\n"
                                  "Para corregir el problema reduzca los tamaños de letra del título, "
                                  "del subtítulo o de las columnas."));
            EXPECT_FALSE(device);
            EXPECT_TRUE(r.oDevice->document().pages.empty());
            EXPECT_EQ(r.nCounter, 0);
            continue;
        }
        EXPECT_TRUE(messages.empty());
        ASSERT_TRUE(device);
        int printed = 0;
        for (size_t p = 0; p < doc().pages.size(); ++p) {
            int onPage = 0;
            for (const auto* t : rtest::columnItems(doc().pages[p], r.aColumns[0]->nStart))
                onPage += t->text.startsWith("Ana");
            EXPECT_GT(onPage, 0) << "page " << p + 1;
            printed += onPage;
        }
        EXPECT_EQ(printed, 40);
        const auto last = pageLines(doc().pages.back());
        EXPECT_EQ(std::count(last.begin(), last.end(), "Total autores:      40"), 1);
    }
}

// Where the rows fill a page to its end, the report ends there: no page follows with nothing but its
// header, titles and footer (the running totals at the foot of the last page are the grand totals).
TEST_F(Engine, RowsThatFillThePageLeaveNoPageWithoutRowsAfterThem) {
    int perPage = 0;
    {
        dbf::Workspace probeWs;
        dbf::WorkArea& probe = rtest::authorsTable(probeWs, folder() + "probe-", many(200));
        auto r = build(probe);
        r->Activate();
        for (const QString& line : pageLines(doc().pages[0])) perPage += isRow(line);
    }
    ASSERT_GT(perPage, 10);
    for (int rows : {perPage - 1, perPage, perPage + 1, 2 * perPage}) {
        SCOPED_TRACE(rows);
        device.reset();
        dbf::Workspace w;
        dbf::WorkArea& a = rtest::authorsTable(w, folder() + QString::number(rows) + "-", many(rows));
        auto r = build(a);
        r->Activate();  // no end lines
        ASSERT_TRUE(device);
        const size_t pages = size_t((rows + perPage - 1) / perPage);
        ASSERT_EQ(doc().pages.size(), pages);
        EXPECT_EQ(r->nPage, int(pages));
        int sum = 0;
        for (const Author& row : many(rows)) sum += row.recipes;
        for (size_t p = 0; p < pages; ++p) {
            const auto lines = pageLines(doc().pages[p]);
            EXPECT_GT(std::count_if(lines.begin(), lines.end(), isRow), 0);
            EXPECT_EQ(lines.back(), reports::footerText(int(p) + 1));
        }
        const auto totals = rtest::columnItems(doc().pages.back(), r->aColumns[2]->nStart);
        ASSERT_FALSE(totals.empty());
        EXPECT_EQ(totals.back()->text, picture::format(sum, "@E 99,999").trimmed());
    }
}

// A text wider than its column goes on under itself within the column, at its blanks (a longer word
// where the column ends): every letter printed, nothing past the column. The row takes as many lines
// as its tallest text, its figures on the first; a row's lines are never parted by a page break.
TEST_F(Engine, TextColumnsGoOnUnderThemselvesAndRowsKeepTheirLinesOnOnePage) {
    std::vector<Author> rows;
    const char* names[] = {"Ana María de la Fuente Ortega", "Supercalifragilisticoespialido", "Luis"};
    for (int i = 0; i < 90; ++i)
        rows.push_back({names[i % 3], i % 3 == 1 ? "República Dominicana" : "Perú", i});
    dbf::WorkArea& a = table(rows);
    auto r = build(a, {10, 8, 6});
    run(*r);
    ASSERT_TRUE(device);
    ASSERT_GE(doc().pages.size(), 2u);
    const qreal line = r->aDataHeight.value(0);
    QStringList read;  // per row, the lines of its name joined
    for (const Page& page : doc().pages) {
        qreal previousEnd = -1;
        for (const reports::Item& item : page.items) {
            const auto* t = std::get_if<reports::TextItem>(&item);
            if (t && t->width > 0) {
                EXPECT_LE(QFontMetricsF(t->font).horizontalAdvance(t->text), t->width + 0.01)
                    << t->text.toStdString();
            }
        }
        // The rows of the page, by the first line of each row's country.
        std::vector<qreal> rowTops;
        for (const auto* t : rtest::columnItems(page, r->aColumns[1]->nStart))
            if (t->at.y() >= r->nDataTop &&
                (t->text == QString::fromUtf8("Perú") || t->text == QString::fromUtf8("República")))
                rowTops.push_back(t->at.y());
        const auto nameItems = rtest::columnItems(page, r->aColumns[0]->nStart);
        for (size_t k = 0; k < rowTops.size(); ++k) {
            const qreal next = k + 1 < rowTops.size() ? rowTops[k + 1] : r->nBottomRow;
            QStringList parts;
            qreal at = rowTops[k];
            // The row's lines, one under the other from its top (the count line comes later).
            for (const auto* t : nameItems) {
                if (t->at.y() < rowTops[k] - 0.5 || t->at.y() >= next - 0.5 || t->at.y() > at + 0.5) continue;
                EXPECT_NEAR(t->at.y(), at, 0.5);
                at += line;
                parts << t->text;
            }
            EXPECT_GE(rowTops[k], previousEnd - 0.5);  // under the whole row before it
            previousEnd = at;
            read << parts.join(QString()).remove(' ');
        }
    }
    ASSERT_EQ(read.size(), 90);
    for (int i = 0; i < 90; ++i) EXPECT_EQ(read[i], QString::fromUtf8(names[i % 3]).remove(' ')) << i;
}

// A country's header is never the last thing on a page: it goes with the first row under it.
TEST_F(Engine, AGroupHeaderStaysWithTheFirstRowOfItsGroup) {
    for (int offset = 0; offset < 4; ++offset) {
        SCOPED_TRACE(offset);
        std::vector<Author> rows;
        for (int i = 0; i < 160; ++i)
            rows.push_back({QString("Autor %1").arg(i, 3, 10, QChar('0')).toStdString(),
                            QString("P%1").arg((i + offset) / 4, 3, 10, QChar('0')).toStdString(), 1});
        device.reset();
        dbf::Workspace w;
        dbf::WorkArea& a = rtest::authorsTable(w, folder() + QString::number(offset) + "-", rows);
        auto r = build(a, {30, 20, 8}, true);
        run(*r);
        ASSERT_TRUE(device);
        ASSERT_GE(doc().pages.size(), 3u);
        int headers = 0;
        for (const Page& page : doc().pages) {
            const auto lines = pageLines(page);
            for (size_t l = 0; l < lines.size(); ++l) {
                if (!lines[l].startsWith("Pais: ")) continue;
                ++headers;
                ASSERT_LT(l + 1, lines.size());
                EXPECT_TRUE(isRow(lines[l + 1])) << lines[l].toStdString();
            }
        }
        EXPECT_EQ(headers, (159 + offset) / 4 - offset / 4 + 1);
    }
}

// The quick measure of a text never says it fits where the laid-out text does not: over texts of
// every kind of letter (kerned pairs, accents, wide and narrow letters) and widths around them.
TEST(TextMeasure, SaysATextFitsOnlyWhereItsLaidOutWidthDoes) {
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPixelSize(83);  // 10 points at 600 pixels per inch
    const reports::TextMeasure measure(font);
    const QFontMetricsF fm(font);
    const QStringList texts = {"AVATAR WAVY To Ty Yo",
                               "iiiiiiiiiiiiiiiiii",
                               "MMMMMMMMMMWWWWWWW",
                               QString::fromUtf8("Ñandú Óscar Ámbar çà"),
                               "+34 600 000 000",
                               QString::fromUtf8("República Dominicana"),
                               "L'Tavern, \"Fy\" & Co.",
                               "1.234.567,89",
                               QString::fromUtf8("€ ™ — …"),
                               "a"};
    int quick = 0;
    for (const QString& t : texts) {
        const qreal real = fm.horizontalAdvance(t);
        for (qreal width = real * 0.8; width <= real * 1.3; width += real * 0.01) {
            const bool says = measure.surelyFits(t, width);
            quick += says;
            EXPECT_FALSE(says && real > width) << t.toStdString() << " " << width;
        }
    }
    EXPECT_GT(quick, 0);
}

}  // namespace
