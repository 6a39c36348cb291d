/*
 * Shows a short text in a frameless tool-tip window that takes neither the focus nor mouse input.
 * Show cuts the text with memoLines, measures it with MaxLen and sizes the window from that. It
 * maps the point to the screen, pulls the window back from the right and bottom edges, and shows
 * it. Each paint restarts a single-shot timer whose timeout calls Hide.
 */
#include "ui/popuptip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <algorithm>

TC5Tip::TC5Tip(QWidget* oWnd, Color nClrText, Color nClrPane, const std::optional<QFont>& oFont)
    : QWidget(oWnd, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      nClrText(nClrText),
      nClrPane(nClrPane) {
    setObjectName(QStringLiteral("TC5Tip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    if (oFont) {
        setFont(*oFont);
    } else {
        QFont own(QStringLiteral("MS Sans Serif"));
        own.setStyleHint(QFont::SansSerif);
        own.setPixelSize(12);
        setFont(own);
        lMakeFont = true;
    }
    // This depends on the font set just above, so the font has to be chosen first.
    nHRow = QFontMetrics(font()).height() + 3;
    oTimer.setSingleShot(true);
    connect(&oTimer, &QTimer::timeout, this, &TC5Tip::Hide);
    hide();
}

QStringList TC5Tip::memoLines(const QString& cText, int nWidth) {
    QStringList out;
    QString text = cText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QString rest : text.split(QLatin1Char('\n'))) {
        while (rest.size() > nWidth) {
            // A blank right after the line's last character also ends it.
            const int blank = rest.lastIndexOf(QLatin1Char(' '), nWidth);
            if (blank > 0) {
                out << rest.left(blank);
                rest = rest.mid(blank + 1);
            } else {
                out << rest.left(nWidth);
                rest = rest.mid(nWidth);
            }
        }
        // What is left is always added, so an empty line of the text stays an empty line.
        out << rest;
    }
    return out;
}

TC5Tip::Size TC5Tip::MaxLen(const QString& cText) const {
    const QFontMetrics fm(font());
    const QStringList lines = memoLines(cText);
    int width = 0;
    for (const QString& line : lines) {
        QString trimmed = line;
        while (trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
        width = std::max(width, fm.horizontalAdvance(trimmed) + 8);
    }
    return {width, static_cast<int>(lines.size())};
}

void TC5Tip::Show(int nRow, int nCol, const QString& cText, QWidget* oWnd) {
    // Hiding first also stops the timer of the earlier text.
    if (isVisible()) Hide();
    cPrompt = cText;
    lines_ = memoLines(cText);
    const Size size = MaxLen(cText);
    // 4 pixels are added for the border and margins. The height likewise gets 2 more than the rows
    // need.
    const int width = size.nWidth + 4;
    const int height = size.nLines * nHRow + 2;
    QPoint at(nCol, nRow);
    if (oWnd) at = oWnd->mapToGlobal(at);
    const QScreen* screen = oWnd ? oWnd->screen() : this->screen();
    // Without any screen, a 1024 x 768 area is assumed.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int bottom = area.y() + area.height(), right = area.x() + area.width();
    // Example: with the bottom at 768, a height of 50 and y at 740, y becomes 708.
    if (at.y() + height > bottom) at.setY(bottom - height - 10);
    if (at.x() + width > right) at.setX(right - width - 10);
    setGeometry(at.x(), at.y(), width, height);
    show();
    update();
}

void TC5Tip::Hide() {
    oTimer.stop();
    hide();
}

void TC5Tip::paintEvent(QPaintEvent*) {
    // Every paint gives the tip its full time again.
    oTimer.start(nTimer);
    QPainter p(this);
    p.fillRect(rect(), toQColor(nClrPane));
    BOXEX(p, ARect{0, 0, height(), width()}, CLR_BLACK);
    p.setFont(font());
    p.setPen(toQColor(nClrText));
    // Inside the border, one pixel in, the lines as measured.
    const QRect inside(2, 2, width() - 3, height() - 3);
    p.drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines_.join(QLatin1Char('\n')));
}
