/*
 * Builds a report of columns on a page device and shows it in the preview or sends it to the
 * printer. RptBegin, RptAddColumn, RptAddGroup and RptEnd collect a report definition on a stack.
 * Activate then fills in the callbacks, calls Stabilize to measure and place the header, title,
 * columns, footer and the rows between them, and runs Play under a page counter. Play walks the
 * records, opening and closing groups, and prints each record's data lines through StartLine and
 * EndLine, which break pages. End then prints the grand totals. The rest are text helpers: the
 * standard header and footer, line wrapping and a quick width estimate.
 */
#include "reports/report.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <algorithm>

#include "datastore/store.h"
#include "reports/preview.h"
#include "shell/application.h"
#include "shell/dates.h"
#include "shell/gridarray.h"
#include "shell/gridvalue.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/bitmaps.h"
#include "ui/image.h"

namespace reports {

// The page counter shown while a report is built or printed: no cancel, no closing.
class ProgressDialog : public QDialog {
  public:
    // Setting CustomizeWindowHint with only WindowTitleHint leaves a title bar with no close
    // button. The object name tells a printing counter from a building one.
    ProgressDialog(const QString& title, bool printing, QWidget* parent) : QDialog(parent) {
        setObjectName(printing ? QStringLiteral("RPT_PRIN_PROC_ES") : QStringLiteral("RPT_PREV_PROC_ES"));
        setWindowTitle(title);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setModal(true);
        auto* row = new QHBoxLayout(this);
        auto* text = new QLabel(
            printing ? QString::fromUtf8("Imprimiendo página:") : QString::fromUtf8("Construyendo página:"),
            this);
        page_ = new QLabel(this);
        page_->setObjectName(QStringLiteral("page"));
        page_->setMinimumWidth(60);
        row->addWidget(text);
        row->addWidget(page_);
    }
    // Zero or a negative n leaves the last number shown.
    void setPage(int n) {
        if (n > 0) page_->setText(QString::number(n));
    }

  protected:
    // Close requests are ignored, and Escape, which QDialog would turn into a reject, never
    // reaches the base class, so the counter stays up while Play runs.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() != Qt::Key_Escape) QDialog::keyPressEvent(e);
    }

  private:
    QLabel* page_;
};

}  // namespace reports

using reports::PageDevice;

namespace {

// Matches after trimming and upper-casing, so " centered " gives kPadCenter; any other word, such
// as "JUSTIFY", gives the fallback.
int padOf(const QString& fmt, int fallback) {
    const QString f = fmt.trimmed().toUpper();
    if (f == QLatin1String("LEFT")) return reports::kPadLeft;
    if (f == QLatin1String("RIGHT")) return reports::kPadRight;
    if (f == QLatin1String("CENTER") || f == QLatin1String("CENTERED")) return reports::kPadCenter;
    return fallback;
}

// A font in points copied for a device of dpi pixels per inch.
QFont deviceFont(const QFont& given, int dpi) {
    // Points become device pixels: 10 pt at 600 dpi is int(83.3) = 83 px, with a minimum of 1. A
    // font given only in pixels has that pixel size read as points.
    QFont f = given;
    const double points = given.pointSizeF() > 0 ? given.pointSizeF() : given.pixelSize();
    f.setPixelSize(std::max(1, int(points * dpi / 72.0)));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

}  // namespace

// --- TReport -------------------------------------------------------------------------------------------

TReport::TReport(const ReportArgs& args) {
    // lPrinter is always the opposite of lScreen. An empty name becomes "Informe" for both the
    // device's document and cName.
    lScreen = args.lScreen;
    lPrinter = !lScreen;
    cName = args.cName;
    QString docName = cName.isEmpty() ? QStringLiteral("Informe") : cName;
    if (cName.isEmpty()) cName = docName;
    oDevice = std::make_shared<PageDevice>(docName, lScreen);

    // An empty line list gets one block that returns an empty string, so each of the three lines
    // has at least one block.
    auto orDefault = [](QList<TextBlock> lines) {
        if (lines.isEmpty()) lines.append([] { return QString(); });
        return lines;
    };
    oHeader = std::make_unique<TRLine>(orDefault(args.aHead), padOf(args.cHeadFmt, reports::kPadLeft), *this);
    oTitle =
        std::make_unique<TRLine>(orDefault(args.aTitle), padOf(args.cTitleFmt, reports::kPadCenter), *this);
    oFooter = std::make_unique<TRLine>(orDefault(args.aFoot), padOf(args.cFootFmt, reports::kPadLeft), *this);

    // Without a device the report stays uncreated with zero sizes and no fonts; Activate then only
    // calls End.
    if (!oDevice->created()) return;
    lCreated = true;
    nWidth = oDevice->horzRes();
    nHeight = oDevice->vertRes();
    nLogPixX = oDevice->logPixX();
    nLogPixY = oDevice->logPixY();

    // Each font gets one text colour, black, at the same index, which SayAt reads as
    // aClrText[nFont - 1].
    QList<QFont> fonts = args.aFont;
    if (fonts.isEmpty()) fonts.append(QFont(QStringLiteral("Arial"), 10));
    for (const QFont& f : fonts) {
        aFont.append(deviceFont(f, nLogPixY));
        aClrText.append(Qt::black);
    }
    QList<QPen> pens = args.aPen;
    if (pens.isEmpty()) pens.append(QPen(Qt::black, 1, Qt::SolidLine));
    // Pen widths are taken as points and converted: 1 pt at 600 dpi gives int(8.33) = 8 px, at
    // least 1.
    for (const QPen& p : pens) {
        QPen d = p;
        d.setWidth(std::max(1, int(p.widthF() * nLogPixX / 72)));
        aPen.append(d);
    }
    // The rule pen is always built from the first pen given, at least 1 pt wide and kept
    // fractional (8.33 px at 600 dpi). FlatCap stops the rules exactly at the column edges.
    oPenHorz = pens.first();
    oPenHorz.setWidthF(std::max(1.0, pens.first().widthF()) * nLogPixX / 72.0);
    oPenHorz.setCapStyle(Qt::FlatCap);

    // All margins are 0.2 inch: 120 px at 600 dpi. The first line sets all four from the
    // horizontal dpi, and the next line resets top and bottom from the vertical dpi.
    nLeftMargin = nRightMargin = nTopMargin = nDnMargin = int(nLogPixX * 0.2);
    nTopMargin = nDnMargin = int(nLogPixY * 0.2);
}

TReport::~TReport() = default;

// n is 1-based. An out-of-range n falls back to font 1, and with no fonts at all a default QFont
// is returned.
const QFont& TReport::font(int n) const {
    static const QFont fallback;
    if (aFont.isEmpty()) return fallback;
    if (n < 1 || n > aFont.size()) n = 1;
    return aFont[n - 1];
}

qreal TReport::textWidth(const QString& text, int f) const {
    return QFontMetricsF(font(f)).horizontalAdvance(text);
}

qreal TReport::textHeight(int f) const {
    return QFontMetricsF(font(f)).height();
}

qreal TReport::charWidth(int f) const {
    return textWidth(cCharPattern, f);
}

void TReport::AddColumn(std::unique_ptr<TRColumn> column) {
    column->report_ = this;
    aColumns.push_back(std::move(column));
}

void TReport::AddGroup(std::unique_ptr<TRGroup> group) {
    group->report_ = this;
    aGroups.push_back(std::move(group));
}

// Must run after the columns and groups are added. With no columns the report is marked uncreated,
// so Activate ends it without pages. A zero separator defaults to the width of cCharPattern in the
// standard font.
void TReport::Stabilize() {
    if (aColumns.empty()) {
        lCreated = false;
        return;
    }
    if (nSeparator == 0) nSeparator = charWidth(bStdFont());
    nStdLineHeight = textHeight(bStdFont());

    nMaxTitle = 0;
    nMaxData = 0;
    for (const auto& c : aColumns) {
        nMaxTitle = std::max(nMaxTitle, int(c->aTitle.size()));
        nMaxData = std::max(nMaxData, int(c->aData.size()));
    }
    // Every column is padded with blank blocks up to nMaxData, so each record prints the same
    // number of data lines in every column.
    for (auto& c : aColumns)
        while (c->aData.size() < nMaxData) c->aData.append([] { return QVariant(QString()); });

    lGroup = !aGroups.empty();
    // This first pass at row 0 and column 0 only measures the three lines; their widths and
    // heights feed the report width and the rows below.
    oHeader->Stabilize(0, 0);
    oFooter->Stabilize(0, 0);
    oTitle->Stabilize(0, 0);
    for (auto& g : aGroups) g->Stabilize(*this);
    for (auto& c : aColumns) c->Stabilize(*this);

    lTotal = std::any_of(aColumns.begin(), aColumns.end(), [](const auto& c) { return c->lTotal; });

    // Starting at -nSeparator leaves one separator fewer than columns: widths 100 and 200 with a
    // separator of 10 give -10 + 110 + 210 = 310.
    nRptWidth = -nSeparator;
    for (const auto& c : aColumns) nRptWidth += c->nWidth + nSeparator;
    nRptWidth = std::max({nRptWidth, oTitle->nWidth, oHeader->nWidth, oFooter->nWidth});

    // On the first overflow with lAutoLand on a portrait device, lIsNarrow makes Activate switch
    // to landscape and call Stabilize again. Otherwise the user decides, and a no leaves the
    // report unstable.
    if (nRptWidth > nWidth) {
        if (lAutoLand && !lIsNarrow && !oDevice->landscape()) {
            lIsNarrow = true;
            lStable = false;
            return;
        }
        const bool go = MSGYESNO(QString::fromUtf8("El ancho del informe es superior al de la página.\r\n\r\n"
                                                   "Para corregir el problema reduzca los anchos de las "
                                                   "columnas utilizadas."),
                                 QString::fromUtf8("Atención"));
        if (!go) {
            lStable = false;
            return;
        }
    }

    nRptWidth = std::min(nRptWidth, nWidth);
    // Centres the report between the margins: page 4800, margins 120 each, report 3000 give (4800
    // - 240 - 3000) / 2 + 120 = 900. With no spare room the report starts at the left margin.
    nMargin = std::max<qreal>(0, int((nWidth - nLeftMargin - nRightMargin - nRptWidth) / 2)) + nLeftMargin;

    aCols.clear();
    for (size_t i = 0; i < aColumns.size(); ++i) {
        TRColumn& c = *aColumns[i];
        // A column's own nCol wins. Otherwise it follows the previous column's start, wherever
        // that came from, plus its width and the separator.
        if (c.nCol > 0)
            c.nStart = c.nCol;
        else if (i == 0)
            c.nStart = nMargin;
        else
            c.nStart = aColumns[i - 1]->nStart + aColumns[i - 1]->nWidth + nSeparator;
        aCols.append(c.nStart);
    }

    oHeader->Stabilize(nTopMargin, nMargin);
    oTitle->Stabilize(oHeader->nHeight + nTopMargin, nMargin);
    // The footer's row comes from the height measured in the first pass, so it ends at the bottom
    // margin.
    oFooter->Stabilize(nHeight - nDnMargin - oFooter->nHeight, nMargin);
    nTitleRow = oHeader->nHeight + oTitle->nHeight + nTopMargin;

    qreal maxData = 0;
    for (const auto& c : aColumns) maxData = std::max(maxData, c->nDataHeight);
    // When any column totals, the last row is raised by a standard line plus the tallest data
    // line, leaving room for the totals at the page's foot.
    nBottomRow = nHeight - oFooter->nHeight - nDnMargin - (lTotal ? nStdLineHeight + maxData : 0);

    aDataHeight.clear();
    // Every data line gets the height of the tallest column's data, so the cells of one line share
    // a row.
    for (int n = 0; n < nMaxData; ++n) aDataHeight.append(maxData);

    // The rows start under the column titles and their rules (as ColTitle prints them).
    int titleLines = nMaxTitle;
    qreal titleHeight = 0;
    for (const auto& c : aColumns) {
        titleLines = std::max(titleLines, int(c->titleLines().size()));
        titleHeight = std::max(titleHeight, c->nTitleHeight);
    }
    nDataTop = nTitleRow + ruleHeight(nTitleUpLine) + titleLines * titleHeight + ruleHeight(nTitleDnLine);
    // Fonts so large that header, titles and footer fill the page would give pages without a row,
    // as many as there are records.
    if (!holdsOneRecord()) {
        MSGSTOP(QString::fromUtf8("El informe no cabe en la página: el encabezado, los títulos y el pie "
                                  "ocupan toda su altura y no queda sitio para ninguna fila.\r\n\r\n"
                                  "Para corregir el problema reduzca los tamaños de letra del título, "
                                  "del subtítulo o de las columnas."),
                QString::fromUtf8("Atención"));
        lStable = false;
        return;
    }

    lStable = true;
    lFinish = false;
}

// Kind 1 is a band of 10 pen widths, truncated; kind 2 is the same band untruncated; any other
// kind takes no room. With an 8.33 px pen these are 83 and 83.3.
qreal TReport::ruleHeight(int kind) const {
    const qreal w = oPenHorz.widthF();
    if (kind == 1) return int(10 * w);
    if (kind == 2) return 10 * w;
    return 0;
}

// The room one whole record takes, the sum of its data-line heights.
qreal TReport::recordHeight() const {
    qreal h = 0;
    for (qreal line : aDataHeight) h += line;
    return h;
}

namespace {

// Zero for a group without a header block; otherwise its set height, or else the text height of
// its font.
qreal headerHeight(const TReport& r, const TRGroup& g) {
    if (!g.bHeader) return 0;
    return g.nHeaderHeight > 0 ? g.nHeaderHeight : r.textHeight(g.font());
}

}  // namespace

bool TReport::holdsOneRecord() const {
    qreal row = nDataTop;
    // A line prints where StartLine finds room for it; the next one only where EndLine left room.
    auto line = [&](qreal h, bool last) {
        if (h <= 0) return true;
        if (row + h >= nBottomRow) return false;
        row += h;
        return last || row + nStdLineHeight < nBottomRow;
    };
    for (const auto& g : aGroups)
        if (!line(headerHeight(*this, *g), false)) return false;
    for (int n = 0; n < nMaxData; ++n)
        if (!line(aDataHeight[n], n + 1 == nMaxData)) return false;
    return true;
}

void TReport::markBody(const QString& text) {
    // Text of blanks alone does not count, so a page that got only spaces can still be dropped by
    // End.
    if (!text.trimmed().isEmpty()) pageHasBody_ = true;
}

// bWhile always takes precedence over the area. With neither there are no records, and Play prints
// only the page frame.
bool TReport::more() {
    if (bWhile) return bWhile();
    return oArea && !oArea->eof();
}

bool TReport::passes() {
    return bFor ? bFor() : true;
}

// The clock is static and so shared by all reports, while lastPump_ is each report's own. Unforced
// calls process events at most once every 30 ms.
void TReport::pump(bool force) {
    // The page counter repaints and the window system stays answered; often enough, not per record.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    if (!force && clock.elapsed() - lastPump_ < 30) return;
    lastPump_ = clock.elapsed();
    QCoreApplication::processEvents();
}

void TReport::Skip(int n) {
    // The record is counted before moving on, and only when it passes the filter. bChange runs on
    // each skip, guarded so that a skip inside it does not call it again.
    if (passes()) ++nCounter;
    if (bChange && !inChange_) {
        inChange_ = true;
        bChange(*this);
        inChange_ = false;
    }
    // A bSkip callback replaces the area's own skip entirely.
    if (bSkip)
        bSkip(n);
    else if (oArea)
        oArea->skip(n);
}

void TReport::Init() {
    if (bInit) bInit(*this);
}

// The order matters: the device page opens, the number rises and is shown, the callback runs, and
// then header, title and column titles set nRow to the first data row. The guard keeps a callback
// that breaks a page from recursing.
void TReport::StartPage() {
    oDevice->startPage();
    ++nPage;
    pageHasBody_ = false;
    if (progress_) {
        progress_->setPage(nPage);
        pump(true);
    }
    if (bStartPage && !inStartPage_) {
        inStartPage_ = true;
        bStartPage(*this);
        inStartPage_ = false;
    }
    oHeader->Say();
    oTitle->Say();
    ColTitle();
    lFirstRow = true;
}

void TReport::EndPage() {
    endPage(false);
}

void TReport::endPage(bool last) {
    // An ending that starts inside one of its own callbacks still prints totals and footer and
    // closes the page, but runs no callbacks again.
    const bool runCallbacks = !inPageEnd_;
    if (runCallbacks && bEndPage) {
        inPageEnd_ = true;
        bEndPage(*this);
        inPageEnd_ = false;
    }
    PageTotal();
    oFooter->Say();
    if (runCallbacks && bPostPage) {
        inPageEnd_ = true;
        bPostPage(*this);
        inPageEnd_ = false;
    }
    if (last && runCallbacks && bPostEnd) {
        inPageEnd_ = true;
        bPostEnd(*this);
        inPageEnd_ = false;
    }
    oDevice->endPage();
    // Only the end of the report closes the last page: lines its end callback prints past the bottom
    // go on a new page like any other.
    if (!last) StartPage();
}

// A negative height means a standard line. A zero height does nothing, with neither a page break
// nor the callback. A line that would reach nBottomRow, even exactly, starts a new page.
void TReport::StartLine(qreal height) {
    if (height < 0) height = nStdLineHeight;
    if (height == 0) return;
    if (nRow + height >= nBottomRow) EndPage();
    if (bStartLine && !inStartLine_) {
        inStartLine_ = true;
        bStartLine(*this);
        inStartLine_ = false;
    }
}

// The callback runs before the row advances, so it still sees the row of the line being ended.
void TReport::EndLine(qreal height) {
    if (height < 0) height = nStdLineHeight;
    if (bEndLine && !inEndLine_) {
        inEndLine_ = true;
        bEndLine(*this);
        inEndLine_ = false;
    }
    nRow += height;
    lFirstRow = false;
    if (NeedNewPage()) EndPage();
}

// Moves up n standard lines, with no check against the top of the page.
void TReport::BackLine(int n) {
    nRow -= n * nStdLineHeight;
}

// Always restarts at nTitleRow, so it is only right right after the header and title. Each title
// line advances by the tallest title height among the columns.
void TReport::ColTitle() {
    nRow = nTitleRow;
    TotalLine(nTitleUpLine, 1);
    // A title wider than its column goes on as many lines as it needs.
    int lines = nMaxTitle;
    for (const auto& c : aColumns) lines = std::max(lines, int(c->titleLines().size()));
    for (int line = 1; line <= lines; ++line) {
        qreal h = 0;
        for (auto& c : aColumns) {
            c->SayTitle(nRow, c->nStart, line);
            h = std::max(h, c->nTitleHeight);
        }
        nRow += h;
    }
    TotalLine(nTitleDnLine, 2);
    lFirstRow = true;
}

void TReport::TotalLine(int kind, int /*position*/) {
    // Rules run under each column's own span only, leaving the separators blank.
    auto rule = [&](qreal row) {
        for (const auto& c : aColumns) oDevice->line(row, c->nStart, row, c->nStart + c->nWidth, oPenHorz);
    };
    const qreal band = ruleHeight(kind);
    // A single rule sits mid-band; a double one sits at 40% and 60% of the band: with a band of
    // 83, at nRow + 33 and nRow + 49. The row then moves past the band, which is zero for other
    // kinds.
    if (kind == 1) {
        rule(nRow + int(band * 0.5));
    } else if (kind == 2) {
        rule(nRow + int(band * 0.4));
        rule(nRow + int(band * 0.6));
    }
    nRow += band;
}

void TReport::PageTotal() {
    // Prints only when a column totals and either page totals are on or the report is finishing.
    // grandTotalDone_ keeps the final page end from printing the grand totals End has already
    // printed.
    if (!lTotal || !(lPageTotal || lFinish) || grandTotalDone_) return;
    TotalLine(nTotalLine);
    for (auto& c : aColumns)
        if (c->lTotal) c->SayTotal(nRow, c->nStart);
    nRow += nStdLineHeight;
    // Without running totals at every page's foot, the end's totals are said nowhere else.
    if (!lPageTotal) pageHasBody_ = true;
}

// n is 1-based, and an out-of-range n is ignored. lNeedStart is cleared even when no record is
// left. cValue keeps the group's value at its start.
void TReport::StartGroup(int n) {
    if (n < 1 || n > int(aGroups.size())) return;
    TRGroup& g = *aGroups[size_t(n - 1)];
    g.lNeedStart = false;
    if (!more()) return;
    g.cValue = g.value();
    if (bStartGroup && !inStartGroup_) {
        inStartGroup_ = true;
        bStartGroup(g);
        inStartGroup_ = false;
    }
    if (!g.header().isEmpty()) {
        const qreal h = headerHeight(*this, g);
        // The header stays with the headers of the groups inside it and the first record under them.
        qreal below = recordHeight();
        for (size_t i = size_t(n); i < aGroups.size(); ++i) below += headerHeight(*this, *aGroups[i]);
        // Example: row 1200, header 100, inner headers plus a record 150, bottom 1400: 1450
        // reaches 1400, so the header opens a new page. A page without body yet never breaks here.
        if (pageHasBody_ && nRow + h + below >= nBottomRow) EndPage();
        StartLine(h);
        g.Header(nRow);
        EndLine(h);
    }
}

void TReport::EndGroup(int n) {
    if (n < 1 || n > int(aGroups.size())) return;
    TRGroup& g = *aGroups[size_t(n - 1)];
    const bool runCallbacks = !inGroupEnd_;
    if (runCallbacks && bEndGroup) {
        inGroupEnd_ = true;
        bEndGroup(g);
        inGroupEnd_ = false;
    }
    if (lTotal) {
        StartLine(2 * g.nFooterHeight);  // the rule and the footer stay together
        TotalLine(nGroupLine);
    }
    if (!g.footer().isEmpty()) {
        const qreal h = g.nFooterHeight > 0 ? g.nFooterHeight : textHeight(g.font());
        StartLine(h);
        g.Footer(nRow);
        EndLine(h);
    }
    if (runCallbacks && bPostGroup) {
        inGroupEnd_ = true;
        bPostGroup(g);
        inGroupEnd_ = false;
    }
    // A group that ejects ends the page only when rows were printed since the last page start and
    // another passing record follows, so no empty page is made. The group's totals, count and
    // start flag are then reset.
    if (!lFirstRow && g.lEject && more() && passes()) EndPage();
    g.aTotal.fill(0.0);
    g.nCounter = 0;
    g.lNeedStart = true;
}

void TReport::Activate(const ActivateArgs& a) {
    // A callback already set on the report is never replaced; the arguments only fill the empty
    // slots.
    auto take = [](auto& slot, const auto& given) {
        if (!slot && given) slot = given;
    };
    take(bFor, a.bFor);
    take(bWhile, a.bWhile);
    take(bInit, a.bInit);
    take(bEnd, a.bEnd);
    take(bStartPage, a.bStartPage);
    take(bEndPage, a.bEndPage);
    take(bStartGroup, a.bStartGroup);
    take(bEndGroup, a.bEndGroup);
    take(bStartLine, a.bStartLine);
    take(bEndLine, a.bEndLine);
    take(bChange, a.bChange);
    take(bPostEnd, a.bPostEnd);
    take(bPostPage, a.bPostPage);
    take(bPostGroup, a.bPostGroup);
    // Falls back to the workspace's current area unless both bWhile and bSkip are given.
    if (!oArea && (!bWhile || !bSkip)) {
        dbf::Workspace& ws = datastore::workspace();
        if (ws.hasCurrent()) oArea = &ws.current();
    }

    if (!aGroups.empty()) {
        // Skips the leading records that fail the filter, so the groups start on the value of a
        // record that is printed.
        while (more() && !passes()) {
            pump();
            Skip(1);
        }
    }
    if (!lCreated) {
        End();
        return;
    }
    Stabilize();
    // The second Stabilize is the landscape retry that Stabilize asked for by setting lIsNarrow.
    if (lCreated && !lStable && lIsNarrow) {
        oDevice->setLandscape();
        nWidth = oDevice->horzRes();
        nHeight = oDevice->vertRes();
        Stabilize();
    }
    if (!lCreated || !lStable) {
        End();
        return;
    }

    {
        QWidget* parent = OAPP() ? static_cast<QWidget*>(OAPP()->oWndMain.data()) : nullptr;
        // The dialog lives on the stack; progress_ is cleared before it is destroyed, so StartPage
        // never touches a dead dialog.
        reports::ProgressDialog dlg(cName, lPrinter, parent);
        DLGCENTER(&dlg, parent);
        dlg.show();
        progress_ = &dlg;
        pump(true);
        Play();
        progress_ = nullptr;
        dlg.hide();
    }

    // A bPreview callback replaces the standard preview; Cargo goes to RPREVIEW as the PDF file
    // name.
    if (lScreen && lCreated) {
        if (bPreview)
            bPreview(oDevice, Cargo);
        else
            RPREVIEW(oDevice, Cargo);
    }
}

// Starts the first page before Init so the callback can already print. Every group is then reset
// and started, outermost first.
void TReport::Play() {
    played_ = true;
    StartPage();
    Init();
    for (auto& g : aGroups) g->Reset();
    for (int i = 1; i <= int(aGroups.size()); ++i) StartGroup(i);

    while (more()) {
        pump();
        if (!passes()) {
            Skip(1);
            continue;
        }
        if (lGroup)
            for (auto& g : aGroups) ++g->nCounter;
        for (int n = 1; n <= nMaxData; ++n) printDataLine(n);
        Skip(1);
        if (lGroup) {
            while (more() && !passes()) Skip(1);
            const bool going = more();
            for (int i = int(aGroups.size()); i >= 1; --i)
                if (aGroups[size_t(i - 1)]->Check(going)) EndGroup(i);
            for (int i = 1; i <= int(aGroups.size()); ++i)
                if (aGroups[size_t(i - 1)]->lNeedStart) StartGroup(i);
        }
    }
    // After the last record, every group that counted records is closed, innermost first.
    if (lGroup)
        for (int i = int(aGroups.size()); i >= 1; --i)
            if (aGroups[size_t(i - 1)]->nCounter > 0) EndGroup(i);
    End();
}

void TReport::printDataLine(int n) {
    // A data line beyond the stored heights gets a standard line.
    const qreal h = aDataHeight.value(n - 1, nStdLineHeight);
    std::vector<QStringList> cells;
    int lines = 1;
    for (const auto& c : aColumns) {
        cells.push_back(c->dataLines(n));
        lines = std::max(lines, int(cells.back().size()));
    }
    // The printed lines of a wrapped text stay on one page when an empty page can hold them all;
    // else they go on line by line.
    const int step = nDataTop + lines * h < nBottomRow ? lines : 1;
    for (int first = 0; first < lines; first += step) {
        StartLine(step * h);
        for (size_t i = 0; i < aColumns.size(); ++i)
            for (int l = first; l < first + step && l < int(cells[i].size()); ++l)
                aColumns[i]->SayLine(nRow + (l - first) * h, aColumns[i]->nStart, cells[i][size_t(l)]);
        // Totals are added once per data line, on its first block. A bTotalExpr that returns false
        // vetoes the column, and non-numeric values are skipped. Group totals are indexed by
        // column position.
        if (first == 0) {
            for (size_t i = 0; i < aColumns.size(); ++i) {
                TRColumn& c = *aColumns[i];
                if (!c.lTotal || (c.bTotalExpr && !c.bTotalExpr())) continue;
                const QVariant v = c.value(n);
                if (!isNumberValue(v)) continue;
                const double d = v.toDouble();
                c.nTotal += d;
                if (lGroup)
                    for (auto& g : aGroups) g->aTotal[int(i)] += d;
            }
        }
        EndLine(step * h);
    }
}

void TReport::End() {
    // Runs once only. An uncreated, unstable or never played report ends the device and clears its
    // pages, leaving nothing to show.
    if (ended_) return;
    ended_ = true;
    lFinish = true;
    if (!lCreated || !lStable || !played_) {
        oDevice->end();
        oDevice->document().pages.clear();
        return;
    }
    // The grand totals stand right under the last rows (the page keeps room for them), the client's
    // end lines (the count of rows printed) after them.
    if (lTotal) {
        PageTotal();
        grandTotalDone_ = true;
    }
    if (bEnd) bEnd(*this);
    endPage(true);
    // The records may have ended the page before: a last page that got nothing but its header,
    // titles and footer is not kept.
    auto& pages = oDevice->document().pages;
    // The first page is always kept, even if empty.
    if (!pageHasBody_ && nPage > 1 && pages.size() > 1) {
        pages.pop_back();
        --nPage;
    }
    // On screen the device is not ended here, and its pages go to the preview.
    if (!lScreen) oDevice->end();
}

void TReport::Say(int nCol, const QVariant& xText, int nFont, int nPad, qreal row) {
    // An out-of-range column falls back to column 1; with no columns the text starts at nMargin.
    if (nCol < 1 || nCol > int(aColumns.size())) nCol = 1;
    SayAt(aColumns.empty() ? nMargin : aColumns[size_t(nCol - 1)]->nStart, xText, nFont, nPad, row);
}

// A negative row prints at the current row. An out-of-range font falls back to font 1 and its
// colour, black by default.
void TReport::SayAt(qreal x, const QVariant& xText, int nFont, int nPad, qreal row) {
    if (nFont < 1 || nFont > aFont.size()) nFont = 1;
    if (row < 0) row = nRow;
    const QString text = cellText(xText, QString());
    oDevice->say(row, x, text, font(nFont), aClrText.value(nFont - 1, Qt::black), nPad);
    markBody(text);
}

void TReport::SayBitmap(double row, double col, const QString& cBitmap, double width, double height,
                        int nScale) {
    SayImage(row, col, ui::loadBitmap(cBitmap), width, height, nScale);
}

void TReport::SayImage(double row, double col, const TImage* oImage, double width, double height,
                       int nScale) {
    if (oImage) SayImage(row, col, oImage->hBitmap, width, height, nScale);
}

void TReport::SayImage(double row, double col, const QImage& image, double width, double height, int nScale) {
    if (image.isNull()) return;
    // Coordinates are inches, or centimetres when nScale is 2; any other nScale is taken as
    // inches. Example: 2.54 cm becomes 1 inch, 600 px at 600 dpi.
    if (nScale == 2) {
        row /= 2.54;
        col /= 2.54;
        width /= 2.54;
        height /= 2.54;
    }
    oDevice->image(row * nLogPixY, col * nLogPixX, width * nLogPixX, height * nLogPixY, image);
    pageHasBody_ = true;
}

// --- the report commands -------------------------------------------------------------------------------

namespace {

// A report being defined, with its columns and groups held apart until RptEnd hands them over.
struct Building {
    std::unique_ptr<TReport> report;
    std::vector<std::unique_ptr<TRColumn>> columns;
    std::vector<std::unique_ptr<TRGroup>> groups;
};

std::vector<Building>& building() {
    // A stack, so that a report can be defined while another is still open; the Add calls always
    // go to the innermost one.
    static std::vector<Building> stack;
    return stack;
}

}  // namespace

TReport& RptBegin(const ReportArgs& args) {
    building().push_back(Building{std::make_unique<TReport>(args), {}, {}});
    return *building().back().report;
}

TRColumn& RptAddColumn(const ColumnArgs& a) {
    Q_ASSERT(!building().empty());
    auto c = std::make_unique<TRColumn>();
    c->aTitle = a.aTitle;
    c->nCol = a.nCol;
    c->aData = a.aData;
    c->nSize = a.nSize;
    c->aPicture = a.aPicture;
    c->bDataFont = a.bFont;
    c->lTotal = a.lTotal;
    c->bTotalExpr = a.bTotalExpr;
    building().back().columns.push_back(std::move(c));
    return *building().back().columns.back();
}

TRGroup& RptAddGroup(const GroupArgs& a) {
    Q_ASSERT(!building().empty());
    auto g = std::make_unique<TRGroup>();
    g->bGroup = a.bGroup;
    g->bHeader = a.bHeader;
    g->bFooter = a.bFooter;
    g->bFont = a.bFont;
    g->lEject = a.lEject;
    building().back().groups.push_back(std::move(g));
    return *building().back().groups.back();
}

// An empty stack gives nullptr. Columns and groups reach the report in the order they were added,
// which is their printing order.
std::unique_ptr<TReport> RptEnd() {
    if (building().empty()) return nullptr;
    Building b = std::move(building().back());
    building().pop_back();
    for (auto& c : b.columns) b.report->AddColumn(std::move(c));
    for (auto& g : b.groups) b.report->AddGroup(std::move(g));
    return std::move(b.report);
}

namespace reports {

// Three lines: a blank, the application name with its version, and the user, or 15 blanks when
// there is no application object.
QList<TextBlock> standardHeader() {
    return {[] { return QStringLiteral(" "); },
            [] {
                const TApplication* app = OAPP();
                return app ? app->cAppName + app->cVersion : TApplication::kAppName + TApplication::kVersion;
            },
            [] {
                const TApplication* app = OAPP();
                return app ? app->cUser : QString(15, QLatin1Char(' '));
            }};
}

// The number is right-justified in three places: page 7 gives "  7".
QString footerText(int page) {
    // Three places, and more when the number needs them (page 1000 and on).
    return QStringLiteral("Fecha: ") + dates::toText(QDate::currentDate()) +
           QString::fromUtf8("   Página.: ") + QString::number(page).rightJustified(3, QLatin1Char(' '));
}

// Caches the advance of every Latin-1 code. widest_ is the largest of these and of the font's
// maxWidth, and stands for any other character.
TextMeasure::TextMeasure(const QFont& font) : fm_(font) {
    for (int c = 0; c < 256; ++c) {
        advance_[size_t(c)] = fm_.horizontalAdvance(QChar(c));
        widest_ = std::max(widest_, advance_[size_t(c)]);
    }
    widest_ = std::max(widest_, fm_.maxWidth());
}

// An upper estimate: true only within 90% of the width. A sum of 950 against 1000 gives false even
// if the text fits, so a false answer still needs real measuring.
bool TextMeasure::surelyFits(const QString& text, qreal width) const {
    // Kerning and shaping move letters by far less than a tenth of a line's width.
    qreal sum = 0;
    for (const QChar c : text) sum += c.unicode() < 256 ? advance_[c.unicode()] : widest_;
    return sum <= 0.9 * width;
}

QStringList wrapText(const QString& text, const QFont& font, qreal width) {
    return wrapText(text, QFontMetricsF(font), width);
}

QStringList wrapText(const QString& text, const QFontMetricsF& fm, qreal width) {
    auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= width; };
    // An empty text, a width of zero or less, or a text that fits comes back as a single line
    // unchanged.
    if (text.isEmpty() || width <= 0 || fits(text)) return {text};
    qsizetype blanks = 0;
    while (blanks < text.size() && text[blanks] == QLatin1Char(' ')) ++blanks;
    // Example: width 200 with a 120 px indentation leaves 80, less than 100, so blanks are dropped
    // until at least 100 is left; each wrapped line then gets the indentation back. A text of
    // blanks alone too wide for the width gives an empty list.
    if (blanks > 0 && blanks < text.size()) {
        // Blanks are no text: an indentation that would leave less than half the width is shortened.
        QString indent = text.left(blanks);
        while (!indent.isEmpty() && width - fm.horizontalAdvance(indent) < width / 2) indent.chop(1);
        QStringList lines = wrapText(text.mid(blanks), fm, width - fm.horizontalAdvance(indent));
        for (QString& l : lines) l.prepend(indent);
        return lines;
    }
    QStringList lines;
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        if (fits(rest)) {
            lines << rest;
            break;
        }
        // The longest start that fits, broken at its last blank when it has one, else where it ends.
        qsizetype n = 1;
        while (n < rest.size() && fits(rest.left(n + 1))) ++n;
        // The search includes the character after the fitting start. With "ab cd" and "ab c"
        // fitting, n is 4, the last blank in "ab cd" is at 2, and the line is "ab", leaving "cd".
        const qsizetype blank = rest.left(n + 1).lastIndexOf(QLatin1Char(' '));
        if (blank > 0) n = blank;
        lines << rest.left(n).trimmed();
        rest = rest.mid(n).trimmed();
    }
    return lines;
}

QList<TextBlock> standardFooter(std::function<int()> page) {
    // Without a page callback the footer shows page 0.
    return {[] { return QStringLiteral(" "); }, [page] { return footerText(page ? page() : 0); }};
}

// A size that does not parse, or is zero or less, gives 10 points. Bold and italic come from the
// substrings "Negrita" and "Cursiva" anywhere in the style.
QFont reportFont(const QString& face, const QString& size, const QString& style) {
    QFont f(face.trimmed());
    const double points = size.trimmed().toDouble();
    f.setPointSizeF(points > 0 ? points : 10);
    f.setBold(style.contains(QStringLiteral("Negrita")));
    f.setItalic(style.contains(QStringLiteral("Cursiva")));
    return f;
}

}  // namespace reports
