#pragma once
// The report engine (TReport): a columnar listing of the records of a table, laid out on the pages of
// a PageDevice. Page header, title lines, column titles between rules, one or more lines per record,
// groups with a header and a footer with group totals, running column totals at the foot of every page
// and a page footer. Clients that print free text (sheets, end-of-report lines) use StartLine, Say and
// EndLine.
//
// Building a report: RptBegin (texts, fonts, device), RptAddColumn and RptAddGroup for each column and
// group, RptEnd; then the client's settings (margins, rule kinds, bSkip, Cargo), then Activate with the
// record filter, the continue condition and the callbacks. Activate lays the report out (turning the
// sheet to landscape once when it is too wide for portrait), plays it inside the page-counter dialog
// ("Construyendo página:" / "Imprimiendo página:"), and for a preview opens the preview on the pages.
//
// Units: device pixels of the output device (the printer's resolution) from the top of the printable
// area; fonts are given in points and copied for the device. Font numbers, column numbers and line
// numbers count from 1, as the clients write them.
//
// Nothing is cut: a text wider than its column goes on under itself within it (a row keeps its lines
// on one page), a number that does not fit shows as "#" marks. A layout whose page cannot hold one
// record under its header, titles and footer is refused before a page is built, and a last page that
// got nothing but those fixed parts is not kept.
//
// Records: unless the client gives bWhile and bSkip, the report walks the table current in the
// program's workspace when Activate is called (oArea, when set, instead).

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPen>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "reports/device.h"

class TImage;
namespace dbf {
class WorkArea;
}

namespace reports {
class ProgressDialog;
}

class TReport;

namespace reports {

// Widths of texts in one font. A text whose letters, each measured once, come far short of a width fits
// it without being laid out, which is most of a report's texts and many times faster.
class TextMeasure {
  public:
    explicit TextMeasure(const QFont& font);
    const QFontMetricsF& metrics() const { return fm_; }
    bool surelyFits(const QString& text, qreal width) const;

  private:
    QFontMetricsF fm_;
    std::array<qreal, 256> advance_{};  // Latin-1 letters; others count as the widest
    qreal widest_ = 0;
};

}  // namespace reports

using TextBlock = std::function<QString()>;
using DataBlock = std::function<QVariant()>;
using FontBlock = std::function<int()>;

// A block of text lines: the report's title, header or footer.
class TRLine {
  public:
    TRLine(QList<TextBlock> lines, int pad, TReport& report);

    QList<TextBlock> aLine;  // one callback per line
    QList<int> aFont;        // font number per line (1 at first)
    QList<int> aPad;         // alignment per line (the block's at first)

    qreal nRow = 0;
    qreal nCol = 0;
    qreal nHeight = 0;  // 0 when the first line is empty: the block prints nothing
    qreal nWidth = 0;   // the widest line
    QList<qreal> aHeight;

    // Measures the lines and places the block.
    void Stabilize(qreal row, qreal col);
    // Prints each line at its row.
    void Say();

  private:
    TReport& report_;
};

class TRColumn {
  public:
    QList<TextBlock> aTitle;  // one per title line
    QList<DataBlock> aData;   // one per data line
    QStringList aPicture;     // per data line; the first is also the total's
    int nSize = 0;            // characters; 0: as wide as the first value or the title
    FontBlock bDataFont;      // data and total font number; none: 1
    bool lTotal = false;
    std::function<bool()> bTotalExpr;  // optional condition for adding to the total
    int nPad = 0;                      // 0: right for a column whose first value is a number, else left
    qreal nCol = 0;                    // fixed start (above 0), else after the previous column

    double nTotal = 0;  // running total
    QString cTotalPict;
    int nTitleFont = 1;
    qreal nStart = 0;
    qreal nWidth = 0;
    qreal nDataHeight = 0;
    qreal nTitleHeight = 0;

    int dataFont() const { return bDataFont ? bDataFont() : 1; }
    // Value of data line n (1-based); empty for a missing line.
    QVariant value(int line) const;
    // Text of data line n as printed: formatted with its picture and trimmed (a text keeps its
    // leading blanks).
    QString text(int line) const;
    // The title lines as printed: each title wrapped to the column's width.
    QStringList titleLines() const;
    // The text as the column shows it: a number too wide for it becomes "#" marks across it.
    QString fitted(const QString& text, bool number) const;
    // The printed lines of data line n: a number as it fits, a text wrapped within the column's width
    // (never cut); none for an empty text.
    QStringList dataLines(int line) const;

    void Stabilize(TReport& report);
    void SayTitle(qreal row, qreal col, int line);
    // Data line n, its printed lines one under another from `row`.
    void SayData(qreal row, qreal col, int line);
    // One printed line of the column's data.
    void SayLine(qreal row, qreal col, const QString& text);
    void SayTotal(qreal row, qreal col);
    // A total (the running one or a group's) under the column, in its total picture.
    void SayValue(qreal row, qreal col, double value);

  private:
    friend class TReport;
    TReport* report_ = nullptr;
    std::optional<reports::TextMeasure> dataMeasure_;  // of the data font, made once per layout
};

class TRGroup {
  public:
    DataBlock bGroup;     // the value the group follows, compared as text
    TextBlock bHeader;    // none or empty text: no header
    TextBlock bFooter;    // none: "Total..."
    FontBlock bFont;      // header and footer font number; none: 1
    bool lEject = false;  // new page per group

    QVector<double> aTotal;  // per column
    long nCounter = 0;
    QString cValue;
    bool lNeedStart = false;
    qreal nHeaderHeight = 0;
    qreal nFooterHeight = 0;

    int font() const { return bFont ? bFont() : 1; }
    QString value() const;
    QString header() const { return bHeader ? bHeader() : QString(); }
    QString footer() const { return bFooter ? bFooter() : QStringLiteral("Total..."); }

    void Stabilize(TReport& report);
    void Header(qreal row);
    void Footer(qreal row);
    // The value changed, or there are no more records.
    bool Check(bool more) const { return !more || value() != cValue; }
    void Reset();

  private:
    friend class TReport;
    TReport* report_ = nullptr;
};

// What RptBegin takes (the arguments the clients of this program give; the rest stay empty).
struct ReportArgs {
    QList<TextBlock> aTitle;  // default: one empty line
    QList<TextBlock> aHead;
    QList<TextBlock> aFoot;
    QList<QFont> aFont;    // in points; default: Arial 10
    QList<QPen> aPen;      // default: one solid black pen of width 1
    bool lScreen = false;  // preview; else the printer
    QString cName;         // document name
    QString cTitleFmt = QStringLiteral("CENTER");
    QString cHeadFmt = QStringLiteral("LEFT");
    QString cFootFmt = QStringLiteral("LEFT");
};

struct ColumnArgs {
    QList<TextBlock> aTitle;
    qreal nCol = 0;
    QList<DataBlock> aData;
    int nSize = 0;
    QStringList aPicture;
    FontBlock bFont;
    bool lTotal = false;
    std::function<bool()> bTotalExpr;
};

struct GroupArgs {
    DataBlock bGroup;
    TextBlock bHeader;
    TextBlock bFooter;
    FontBlock bFont;
    bool lEject = false;
};

using ReportBlock = std::function<void(TReport&)>;
using GroupCallback = std::function<void(TRGroup&)>;

// The callbacks of Activate; each is taken only where the report has none yet.
struct ActivateArgs {
    std::function<bool()> bFor;    // record filter; default: every record
    std::function<bool()> bWhile;  // continue condition; default: the table is not at its end
    ReportBlock bInit, bEnd, bStartPage, bEndPage;
    GroupCallback bStartGroup, bEndGroup;
    ReportBlock bStartLine, bEndLine, bChange, bPostEnd, bPostPage;
    GroupCallback bPostGroup;
};

class TReport {
  public:
    explicit TReport(const ReportArgs& args);  // New
    ~TReport();
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    std::shared_ptr<reports::PageDevice> oDevice;
    std::unique_ptr<TRLine> oTitle, oHeader, oFooter;
    std::vector<std::unique_ptr<TRGroup>> aGroups;
    std::vector<std::unique_ptr<TRColumn>> aColumns;
    QList<QFont> aFont;  // device-scaled
    QList<QPen> aPen;    // device-scaled
    QPen oPenHorz;       // the rules' pen
    QList<qreal> aCols;
    QList<qreal> aDataHeight;
    QList<QColor> aClrText;

    std::function<bool()> bFor, bWhile;
    ReportBlock bInit, bEnd, bStartLine, bEndLine, bStartPage, bEndPage, bChange, bPostEnd, bPostPage;
    GroupCallback bStartGroup, bEndGroup, bPostGroup;
    std::function<void(int)> bSkip;  // takes the place of the table's skip
    // After a preview was built; default: the preview on the pages with Cargo as the PDF file name.
    std::function<void(std::shared_ptr<reports::PageDevice>, const QString& cargo)> bPreview;

    QString cName;
    QString cCharPattern = QStringLiteral("B");
    qreal nWidth = 0, nHeight = 0;
    qreal nMargin = 0;
    qreal nRow = 0;
    int nPage = 0;
    int nMaxTitle = 0, nMaxData = 0;
    qreal nSeparator = 0;
    qreal nLeftMargin = 0, nRightMargin = 0, nTopMargin = 0, nDnMargin = 0;
    qreal nTitleRow = 0;
    qreal nDataTop = 0;  // first row under the column titles
    qreal nBottomRow = 0;
    qreal nStdLineHeight = 0;
    qreal nRptWidth = 0;
    int nLogPixX = 0, nLogPixY = 0;
    long nCounter = 0;
    int nTotalLine = 2;
    int nGroupLine = 1;
    int nTitleUpLine = 2;
    int nTitleDnLine = 2;
    bool lTotal = false;
    bool lFinish = false;
    bool lStable = false;
    bool lGroup = false;
    bool lPrinter = false;
    bool lScreen = false;
    bool lFirstRow = true;
    bool lCreated = false;
    bool lAutoLand = true;
    bool lIsNarrow = false;
    bool lPageTotal = true;
    QString Cargo;  // the PDF file name the preview offers
    // The table the default continue condition and skip walk; none: the current one at Activate.
    dbf::WorkArea* oArea = nullptr;

    int bStdFont() const { return 1; }

    void AddColumn(std::unique_ptr<TRColumn> column);
    void AddGroup(std::unique_ptr<TRGroup> group);
    void Stabilize();
    void Skip(int n = 1);
    void Init();
    void End();
    void StartLine(qreal height = -1);  // -1: nStdLineHeight
    void EndLine(qreal height = -1);
    void StartGroup(int n);
    void EndGroup(int n);
    void StartPage();
    void EndPage();
    bool NeedNewPage() const { return nRow + nStdLineHeight >= nBottomRow; }
    void BackLine(int n = 1);
    void ColTitle();
    void TotalLine(int kind, int position = 0);
    void PageTotal();
    void Activate(const ActivateArgs& args = {});
    void Play();
    // Writes any value at the left edge of column nCol (pad 1), ending there (2) or centred on it (3).
    void Say(int nCol, const QVariant& xText, int nFont = 1, int nPad = 1, qreal row = -1);
    // The same at a position of the line of its own, for texts laid out around each other.
    void SayAt(qreal x, const QVariant& xText, int nFont = 1, int nPad = 1, qreal row = -1);
    // A bitmap (a file when the name has a ".", else a resource) or an image at a position and size in
    // inches (nScale 1) or centimetres (2).
    void SayBitmap(double row, double col, const QString& cBitmap, double width = 1, double height = 1,
                   int nScale = 1);
    void SayImage(double row, double col, const TImage* oImage, double width = 1, double height = 1,
                  int nScale = 1);
    void SayImage(double row, double col, const QImage& image, double width = 1, double height = 1,
                  int nScale = 1);

    const QFont& font(int n) const;
    int fontCount() const { return int(aFont.size()); }
    qreal textWidth(const QString& text, int font) const;
    qreal textHeight(int font) const;  // height of cCharPattern in the font
    qreal charWidth(int font) const;   // width of cCharPattern in the font

    // Height of one record printed with one line per data line, the least a page must hold.
    qreal recordHeight() const;
    // Something other than the page's fixed parts was printed on it (a row, a group line, a client's
    // text): a page without it is not kept at the end.
    void markBody(const QString& text);

  private:
    void endPage(bool last);
    void printDataLine(int n);
    // Whether an empty page holds the group headers and one record under the column titles.
    bool holdsOneRecord() const;
    qreal ruleHeight(int kind) const;
    void pump(bool force = false);
    bool more();
    bool passes();

    // re-entry guards
    bool inChange_ = false, inStartPage_ = false, inStartLine_ = false, inEndLine_ = false;
    bool inStartGroup_ = false, inPageEnd_ = false, inGroupEnd_ = false;
    bool ended_ = false;
    bool played_ = false;
    bool grandTotalDone_ = false;  // the end's totals are out: no page end repeats them
    bool pageHasBody_ = false;
    reports::ProgressDialog* progress_ = nullptr;
    qint64 lastPump_ = 0;
};

// The report commands: RptBegin starts a report under construction (they form a stack), RptAddColumn
// and RptAddGroup add to the one on top, RptEnd attaches its columns and then its groups and hands it
// over.
TReport& RptBegin(const ReportArgs& args);
TRColumn& RptAddColumn(const ColumnArgs& args);
TRGroup& RptAddGroup(const GroupArgs& args);
std::unique_ptr<TReport> RptEnd();

namespace reports {

// The texts every report of the program carries: the header (a blank line, program name and version,
// the user line) and the footer (a blank line, "Fecha: " + today + "   Página.: " + the page number in
// three characters, read from `page` when the line prints).
QList<TextBlock> standardHeader();
QList<TextBlock> standardFooter(std::function<int()> page);
QString footerText(int page);

// The text in lines no wider than `width` in the font, broken at blanks (a word wider than the width
// where it has to be): one line when it fits. Leading blanks are an indentation that every line keeps
// (shortened when it would leave less than half the width).
QStringList wrapText(const QString& text, const QFont& font, qreal width);
QStringList wrapText(const QString& text, const QFontMetricsF& metrics, qreal width);

// A report font from the report dialog's choices: face, size in points, style text ("Negrita" bold,
// "Cursiva" italic).
QFont reportFont(const QString& face, const QString& size, const QString& style);

}  // namespace reports
