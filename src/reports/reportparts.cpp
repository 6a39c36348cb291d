// The parts a report is made of: its header, title and footer lines, its columns (titles, values,
// totals) and its groups (headers, footers and subtotals).

#include <QFontMetricsF>
#include <algorithm>

#include "reports/report.h"
#include "shell/gridarray.h"
#include "shell/gridvalue.h"
#include "shell/helpers.h"
#include "shell/pictures.h"

// --- TRLine --------------------------------------------------------------------------------------------

TRLine::TRLine(QList<TextBlock> lines, int pad, TReport& report) : aLine(std::move(lines)), report_(report) {
    // Every line starts in font 1 with the block's alignment. A client may change aFont and aPad
    // per line before Stabilize, which pads any missing entries.
    for (int i = 0; i < aLine.size(); ++i) {
        aFont.append(1);
        aPad.append(pad);
    }
}

// The height is the sum of each line's font height and the width is the widest line's text. For
// example, three lines in fonts 20, 40 and 20 pixels high give nHeight 80.
void TRLine::Stabilize(qreal row, qreal col) {
    nRow = row;
    nCol = col;
    nHeight = 0;
    nWidth = 0;
    aHeight.clear();
    while (aFont.size() < aLine.size()) aFont.append(1);
    while (aPad.size() < aLine.size()) aPad.append(reports::kPadLeft);
    for (int i = 0; i < aLine.size(); ++i) {
        const QString text = aLine[i] ? aLine[i]() : QString();
        const qreal h = report_.textHeight(aFont[i]);
        aHeight.append(h);
        nHeight += h;
        nWidth = std::max(nWidth, report_.textWidth(text, aFont[i]));
    }
    // Only the first line decides: when it is empty or has no callback, the whole block counts as
    // 0 high and Say prints nothing, even if later lines have text.
    if (aLine.isEmpty() || !aLine[0] || aLine[0]().isEmpty()) nHeight = 0;
}

// Left-aligned lines start at nCol. Right-aligned lines end at the report's right edge (nMargin +
// nRptWidth), and centred ones sit on its middle; the pad tells the device which way to anchor.
void TRLine::Say() {
    if (nHeight <= 0 || !report_.oDevice) return;
    qreal row = nRow;
    for (int i = 0; i < aLine.size(); ++i) {
        const QString text = aLine[i] ? aLine[i]() : QString();
        const int font = i < aFont.size() ? aFont[i] : 1;
        const int pad = i < aPad.size() ? aPad[i] : reports::kPadLeft;
        qreal x = nCol;
        if (pad == reports::kPadRight)
            x = report_.nMargin + report_.nRptWidth;
        else if (pad == reports::kPadCenter)
            x = report_.nMargin + report_.nRptWidth / 2;
        report_.oDevice->say(row, x, text, report_.font(font), report_.aClrText.value(font - 1, Qt::black),
                             pad);
        // Advances by the same font height that Stabilize summed, so the block fills exactly
        // nHeight.
        row += report_.textHeight(font);
    }
}

// --- TRColumn ------------------------------------------------------------------------------------------

QVariant TRColumn::value(int line) const {
    // A missing line or callback yields an empty text, which text and dataLines then print as
    // nothing.
    if (line < 1 || line > aData.size() || !aData[line - 1]) return QVariant(QString());
    return aData[line - 1]();
}

QString TRColumn::text(int line) const {
    const QString pic = line >= 1 && line <= aPicture.size() ? aPicture[line - 1] : QString();
    const QVariant v = value(line);
    const QString t = cellText(v, pic);
    // A non-text value (a number, a date) is trimmed on both sides; a text loses only its trailing
    // blanks.
    if (v.typeId() != QMetaType::QString) return t.trimmed();
    // A text keeps its leading blanks: they are its indentation (the classification's levels).
    qsizetype end = t.size();
    while (end > 0 && t[end - 1].isSpace()) --end;
    return t.left(end);
}

QStringList TRColumn::titleLines() const {
    QStringList lines;
    if (!report_) return lines;
    const QFont& f = report_->font(nTitleFont);
    for (const TextBlock& t : aTitle) lines += reports::wrapText(t ? t() : QString(), f, nWidth);
    return lines;
}

// Uses the report's device-scaled fonts, so it runs after they are set. With nSize, the width is
// nSize characters of cCharPattern: 10 characters of a 12-pixel pattern give 120 pixels. Otherwise
// the width is the widest of the first value (data font) and the titles (title font).
void TRColumn::Stabilize(TReport& report) {
    report_ = &report;
    const int font = dataFont();
    // Built here so dataLines can test every row's text quickly without laying it out.
    dataMeasure_.emplace(report.font(font));
    cTotalPict = aPicture.value(0);
    // The alignment follows the record current at layout time; later values of another type keep
    // it.
    if (nPad == 0) nPad = isNumberValue(value(1)) ? reports::kPadRight : reports::kPadLeft;
    if (nSize > 0) {
        nWidth = nSize * report.charWidth(font);
    } else {
        nWidth = report.textWidth(text(1), font);
        for (const TextBlock& t : aTitle)
            if (t) nWidth = std::max(nWidth, report.textWidth(t(), nTitleFont));
    }
    nDataHeight = report.textHeight(font);
    nTitleHeight = report.textHeight(nTitleFont);
}

void TRColumn::SayTitle(qreal row, qreal col, int line) {
    if (!report_) return;
    // All titles are wrapped again on every call. A line number past the wrapped count prints
    // nothing, leaving that title row blank for this column.
    const QStringList lines = titleLines();
    if (line < 1 || line > lines.size()) return;
    report_->oDevice->say(row, col, lines[line - 1], report_->font(nTitleFont),
                          report_->aClrText.value(nTitleFont - 1), nPad, nWidth);
}

QString TRColumn::fitted(const QString& t, bool number) const {
    // A number wider than its column is shown as not fitting, as spreadsheets do: a column cut on
    // the left would show another number.
    const int font = dataFont();
    // For example, a column 100 pixels wide with an 8-pixel "#" gives 12 marks. At least one mark
    // is shown even in a column narrower than a single mark.
    if (!number || !report_ || report_->textWidth(t, font) <= nWidth) return t;
    const qreal mark = report_->textWidth(QStringLiteral("#"), font);
    return QString(std::max(1, mark > 0 ? int(nWidth / mark) : 1), QLatin1Char('#'));
}

QStringList TRColumn::dataLines(int line) const {
    const QVariant v = value(line);
    const QString pic = line >= 1 && line <= aPicture.size() ? aPicture[line - 1] : QString();
    QString t = cellText(v, pic);
    // A non-text value gives at most one printed line, and none when it formats to blanks.
    if (v.typeId() != QMetaType::QString) {
        t = t.trimmed();
        if (t.isEmpty()) return {};
        return {fitted(t, isNumberValue(v))};
    }
    // A text keeps its leading blanks (the classification's levels) and goes on under itself where
    // the column ends.
    while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
    if (t.isEmpty()) return {};
    if (!report_) return {t};
    // Without the measure (Stabilize not yet run), the text is wrapped with the full font. With
    // it, the quick check spares the layout for most texts.
    if (!dataMeasure_) return reports::wrapText(t, report_->font(dataFont()), nWidth);
    if (dataMeasure_->surelyFits(t, nWidth)) return {t};
    return reports::wrapText(t, dataMeasure_->metrics(), nWidth);
}

// Each printed line goes nDataHeight lower, so a value wrapped into 3 lines takes 3 × nDataHeight
// rows below `row`.
void TRColumn::SayData(qreal row, qreal col, int line) {
    for (const QString& t : dataLines(line)) {
        SayLine(row, col, t);
        row += nDataHeight;
    }
}

void TRColumn::SayLine(qreal row, qreal col, const QString& t) {
    if (!report_ || t.isEmpty()) return;
    const int font = dataFont();
    report_->oDevice->say(row, col, t, report_->font(font), report_->aClrText.value(font - 1), nPad, nWidth);
    // Marks the page as having a body, so it is kept at the end.
    report_->markBody(t);
}

void TRColumn::SayTotal(qreal row, qreal col) {
    SayValue(row, col, nTotal);
}

void TRColumn::SayValue(qreal row, qreal col, double value) {
    if (!report_) return;
    const int font = dataFont();
    // A total is only shown: it gets the digits it has, however many the column's picture holds, and
    // is marked as not fitting only when the column itself is too narrow for them.
    const QString t = fitted((cTotalPict.isEmpty() ? cellText(QVariant(value), cTotalPict)
                                                   : picture::formatFull(value, cTotalPict))
                                 .trimmed(),
                             true);
    report_->oDevice->say(row, col, t, report_->font(font), report_->aClrText.value(font - 1), nPad, nWidth);
}

// --- TRGroup -------------------------------------------------------------------------------------------

QString TRGroup::value() const {
    // Without bGroup the value is always empty, so Check changes only when the records run out.
    if (!bGroup) return QString();
    return cellText(bGroup(), QString());
}

void TRGroup::Stabilize(TReport& report) {
    report_ = &report;
    // Sized to the columns present at this point, so the columns must be attached before the
    // groups are stabilized.
    aTotal = QVector<double>(int(report.aColumns.size()), 0.0);
    // The header and footer texts are evaluated now, with the current record. An empty one takes
    // no height.
    nHeaderHeight = header().isEmpty() ? 0 : report.textHeight(font());
    nFooterHeight = footer().isEmpty() ? 0 : report.textHeight(font());
}

void TRGroup::Header(qreal row) {
    if (!report_) return;
    const QString text = header();
    report_->oDevice->say(row, report_->nMargin, text, report_->font(font()),
                          report_->aClrText.value(font() - 1));
    report_->markBody(text);
}

// The footer text starts at the left margin. Each totalled column's group subtotal prints on the
// same row at the column's start; a missing entry shows as 0.
void TRGroup::Footer(qreal row) {
    if (!report_) return;
    const QString text = footer();
    report_->oDevice->say(row, report_->nMargin, text, report_->font(font()),
                          report_->aClrText.value(font() - 1));
    report_->markBody(text);
    for (size_t i = 0; i < report_->aColumns.size(); ++i) {
        TRColumn& c = *report_->aColumns[i];
        if (c.lTotal) c.SayValue(row, c.nStart, aTotal.value(int(i)));
    }
}

void TRGroup::Reset() {
    aTotal.fill(0.0);
    nCounter = 0;
    // Remembering the current record's value lets Check see the next change.
    cValue = value();
}
