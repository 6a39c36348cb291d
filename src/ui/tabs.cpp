#include "ui/tabs.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include "shell/msg.h"

namespace {

QString withoutAmpersands(QString s) {
    return s.remove('&');
}

// The face of the tabs: the button face 30 darker in each channel.
Color tabFace() {
    const Color f = GetSysColor(COLOR_BTNFACE);
    return RGBCOLOR(std::max(0, GetRValue(f) - 30), std::max(0, GetGValue(f) - 30),
                    std::max(0, GetBValue(f) - 30));
}

}  // namespace

TTabs::TTabs(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

TTabs* TTabs::New(int nTop, int nLeft, const QStringList& prompts, QWidget* oWnd, const Options& o) {
    auto* t = new TTabs(oWnd);
    const int top = o.lPixel ? nTop : nTop * 15;
    const int left = o.lPixel ? nLeft : nLeft * 6;
    t->setGeometry(left, top, o.nWidth, o.nHeight);
    t->aPrompts = prompts.isEmpty() ? QStringList{"&One", "&Two", "T&hree"} : prompts;
    t->bAction = o.bAction;
    t->nOption = o.nOption;
    t->nClrText = o.nClrText;
    t->nClrPane = o.nClrPane;
    t->lDesign = o.lDesign;
    t->setStatusTip(o.cMsg);
    QFont font(GETDEFAULTFONTNAME());
    font.setPixelSize(std::max(1, -GETDEFAULTFONTHEIGHT()));
    t->setFont(font);
    t->Default();
    t->setupHotKeys();
    if (oWnd) t->show();
    return t;
}

void TTabs::Default() {
    const QFontMetrics fm(font());
    aSizes.clear();
    for (const QString& p : aPrompts) aSizes.push_back(fm.horizontalAdvance(withoutAmpersands(p)));
}

int TTabs::GetHotPos(QChar nKey) const {
    for (int i = 0; i < aPrompts.size(); ++i) {
        const int amp = aPrompts[i].indexOf('&');
        if (amp >= 0 && amp + 1 < aPrompts[i].size() && aPrompts[i][amp + 1].toLower() == nKey.toLower())
            return i + 1;
    }
    return 0;
}

void TTabs::setupHotKeys() {
    for (const QString& p : aPrompts) {
        const int amp = p.indexOf('&');
        if (amp < 0 || amp + 1 >= p.size()) continue;
        const QChar key = p[amp + 1];
        auto* sc = new QShortcut(QKeySequence(QStringLiteral("Alt+") + key.toUpper()), this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, [this, key] {
            if (const int n = GetHotPos(key); n > 0) SetOption(n);
        });
    }
}

void TTabs::SetOption(int n) {
    if (n == nOption) return;
    nOption = n;
    repaint();
    if (bAction) bAction(n);
}

void TTabs::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int row = int(e->position().y()), col = int(e->position().x());
    if (row > 22 || aPrompts.isEmpty()) return;
    if (aSizes.size() < size_t(aPrompts.size())) Default();
    // The hit ranges step by width + 18 from 5; a press right of every tab takes the last one.
    int s = 5;
    int i = 0;
    while (col > s + aSizes[size_t(i)] + 18 && i < int(aPrompts.size()) - 1) {
        s += aSizes[size_t(i)] + 18;
        ++i;
    }
    SetOption(i + 1);
}

void TTabs::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = width();
    p.fillRect(rect(), toQColor(GetSysColor(COLOR_BTNFACE)));
    const QColor caption = toQColor(GetSysColor(COLOR_ACTIVECAPTION));
    const QColor captionText = toQColor(GetSysColor(COLOR_CAPTIONTEXT));
    const QColor face = toQColor(tabFace());
    const QFontMetrics fm(font());
    p.setFont(font());

    p.setPen(caption);
    lineTo(p, 0, 0, w, 0);
    if (aSizes.size() < size_t(aPrompts.size())) Default();

    int x = 8;
    int xs = -1, xn = -1;
    for (int i = 1; i <= int(aPrompts.size()); ++i) {
        const int tw = aSizes[size_t(i - 1)];
        const bool sel = i == nOption;
        p.setBrush(sel ? caption : face);
        p.setPen(sel ? captionText : QColor(Qt::black));
        if (i == 1 || sel) {
            p.drawPolygon(QPolygon({QPoint(x, 1), QPoint(x, 20), QPoint(x + 2, 22), QPoint(x + 8 + tw, 22),
                                    QPoint(x + 29 + tw, 1)}));
        } else {
            p.drawPolygon(QPolygon({QPoint(x, 13), QPoint(x, 20), QPoint(x + 2, 22), QPoint(x + 8 + tw, 22),
                                    QPoint(x + 29 + tw, 1), QPoint(x + 12, 1)}));
        }
        // Text on an opaque background of the tab's own colour.
        const ARect box = sel ? ARect{3, x + 7, 19, x + 8 + tw} : ARect{3, x + 9, 19, x + 9 + tw};
        const int flags = sel ? (DT_LEFT | DT_VCENTER) : (DT_CENTER | DT_VCENTER);
        p.fillRect(QRect(box.left, box.top, tw, std::min(fm.height(), box.height())), sel ? caption : face);
        p.setPen(sel ? captionText : toQColor(nClrText));
        DRAWTEXT(p, aPrompts[i - 1], box, flags);
        if (i != 1 && !sel) {
            p.setPen(i == nOption + 1 ? captionText : QColor(Qt::black));
            lineTo(p, x, 13, x + 12, 1);
        }
        if (sel) {
            xs = x;
            xn = x + tw + 17;
        }
        x += tw + 17;
    }

    p.setPen(caption);
    lineTo(p, 0, 1, w, 1);
    // The caption-text line joins the selected tab to the band above and passes over the others.
    p.setPen(captionText);
    if (xs < 0) {
        lineTo(p, 0, 2, w, 2);
    } else {
        lineTo(p, 0, 2, xs, 2);
        if (xn + 11 < w) lineTo(p, xn + 11, 2, w, 2);
    }
}
