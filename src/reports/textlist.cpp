/*
 * Prints a list of text lines as a one-column report shown in the preview. Instead of a table, a
 * shared counter walks the list: the data callback reads the entry at it, bSkip advances it and
 * bWhile stops past the last entry. The header's page line reads the page number through a pointer
 * that is filled only after RptEnd returns the report. The caller's prepare callback gets the
 * report after these settings and before Activate.
 */
#include "reports/textlist.h"

#include <memory>

#include "reports/report.h"
#include "shell/application.h"

namespace reports {

void printTextList(const TextListing& listing, const QStringList& lines,
                   const std::function<void(TReport&)>& prepare) {
    // Null until RptEnd returns; until then the page line shows page 0.
    auto current = std::make_shared<TReport*>(nullptr);
    auto row = std::make_shared<int>(0);
    ReportArgs a;
    auto blank = [] { return QStringLiteral(" "); };
    a.aTitle = {blank, blank, [heading = listing.heading] { return heading; }, blank, blank};
    a.aHead = {blank,
               [] {
                   const TApplication* app = OAPP();
                   return app ? app->cAppName + app->cVersion
                              : TApplication::kAppName + TApplication::kVersion;
               },
               [current] { return footerText(*current ? (*current)->nPage : 0); }};
    QFont bold(QStringLiteral("Arial"), 9);
    bold.setBold(true);
    a.aFont = {QFont(QStringLiteral("Arial"), 9), QFont(QStringLiteral("Arial"), 22), bold};
    a.lScreen = true;
    a.cName = listing.name;
    a.cTitleFmt = QStringLiteral("CENTERED");
    RptBegin(a);
    ColumnArgs c;
    c.aTitle = {[column = listing.column] { return column; }};
    // The counter counts from 0; an index past the end reads as an empty text.
    c.aData = {[lines, row]() -> QVariant { return lines.value(*row); }};
    c.nSize = listing.width;
    c.bFont = [] { return 1; };
    RptAddColumn(c);
    std::unique_ptr<TReport> report = RptEnd();
    *current = report.get();
    if (report->lCreated) {
        report->nTitleUpLine = 1;
        report->nTitleDnLine = 1;
        if (report->oTitle->aFont.size() >= 3) report->oTitle->aFont[2] = 2;
        report->nLeftMargin = report->nRightMargin = report->nTopMargin = report->nDnMargin = 0.1;
        report->oDevice->lPrvModal = true;
    }
    report->bSkip = [row](int n) { *row += n; };
    if (prepare) prepare(*report);
    ActivateArgs args;
    // With 3 lines, entries 0, 1 and 2 print, and the report stops when the counter reaches 3.
    args.bWhile = [row, n = int(lines.size())] { return *row < n; };
    report->Activate(args);
}

}  // namespace reports
