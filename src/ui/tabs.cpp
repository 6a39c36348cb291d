#include "ui/tabs.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QShortcut>
#include <algorithm>
#include <array>

#include "shell/msg.h"

namespace {

QString withoutAmpersands(QString s) {
    return s.remove('&');
}

// Width of each of the two arrow buttons that scroll the tabs.
constexpr int kButtonWidth = 16;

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
    if (oWnd) {
        // What shows of the strip changes with the window that holds it.
        oWnd->installEventFilter(t);
        t->show();
    }
    return t;
}

bool TTabs::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        bringIntoView(nOption);
        update();
    }
    return QWidget::eventFilter(watched, event);
}

bool TTabs::event(QEvent* e) {
    // A screen opens on the tab it was left on, and its window or splitter may narrow the strip: the
    // chosen tab stays in view.
    if (e->type() == QEvent::Show || e->type() == QEvent::Resize || e->type() == QEvent::Move)
        bringIntoView(nOption);
    return QWidget::event(e);
}

int TTabs::shownWidth() const {
    int w = width();
    if (const QWidget* p = parentWidget()) w = std::min(w, p->width() - x());
    return std::max(0, w);
}

bool TTabs::overflows() const {
    if (aPrompts.isEmpty() || aSizes.size() < size_t(aPrompts.size())) return false;
    int x = 8;
    for (int i = 0; i + 1 < int(aPrompts.size()); ++i) x += aSizes[size_t(i)] + 17;
    return x + 29 + aSizes.back() > shownWidth();
}

int TTabs::tabsRight() const {
    return overflows() ? shownWidth() - 2 * kButtonWidth - 3 : shownWidth();
}

int TTabs::tabLeft(int n) const {
    int x = 8;
    for (int i = first() + 1; i < n; ++i) x += aSizes[size_t(i - 1)] + 17;
    return x;
}

bool TTabs::canScroll(bool next) const {
    if (!overflows()) return false;
    if (!next) return first() > 0;
    const int last = int(aPrompts.size());
    return tabLeft(last) + 29 + aSizes[size_t(last - 1)] > tabsRight();
}

QRect TTabs::scrollButton(bool next) const {
    if (!overflows()) return {};
    const int right = shownWidth() - 1;
    return QRect(next ? right - kButtonWidth + 1 : right - 2 * kButtonWidth, 3, kButtonWidth, 19);
}

QRect TTabs::tabRect(int n) const {
    if (n < 1 || n > int(aPrompts.size()) || n <= first() || aSizes.size() < size_t(aPrompts.size()))
        return {};
    const int x = tabLeft(n);
    const int tw = aSizes[size_t(n - 1)];
    const QRect text(n == nOption ? x + 7 : x + 9, 3, tw + 1, 16);
    return text.right() < tabsRight() ? text : QRect();
}

void TTabs::scrollTo(int first) {
    first_ = std::clamp(first, 0, std::max(0, int(aPrompts.size()) - 1));
    update();
}

void TTabs::bringIntoView(int n) {
    if (!overflows() || n < 1 || n > int(aPrompts.size())) return;
    if (n - 1 < first_) first_ = n - 1;
    // A tab whose text shows whole is in view, though its slanted end may be under the buttons.
    while (first_ < n - 1 && tabLeft(n) + 9 + aSizes[size_t(n - 1)] > tabsRight()) ++first_;
}

QRect TTabs::textBox(int n) const {
    const int tw = aSizes[size_t(n - 1)];
    const int height = std::min(QFontMetrics(font()).height(), 16);
    return QRect(tabLeft(n) + (n == nOption ? 7 : 9), 3, tw, height);
}

QPolygon TTabs::tabShape(int n) const {
    const int x = tabLeft(n);
    const int tw = aSizes[size_t(n - 1)];
    if (n == first() + 1 || n == nOption)
        return QPolygon(
            {QPoint(x, 1), QPoint(x, 20), QPoint(x + 2, 22), QPoint(x + 8 + tw, 22), QPoint(x + 29 + tw, 1)});
    return QPolygon({QPoint(x, 13), QPoint(x, 20), QPoint(x + 2, 22), QPoint(x + 8 + tw, 22),
                     QPoint(x + 29 + tw, 1), QPoint(x + 12, 1)});
}

int TTabs::tabAt(QPoint at) const {
    if (at.y() > 22 || aPrompts.isEmpty() || aSizes.size() < size_t(aPrompts.size())) return 0;
    if (overflows() && at.x() >= tabsRight()) return 0;
    // The tab painted last where the press is: each tab, and the opaque box of its text, lies over its
    // left neighbour's slanted end.
    int hit = 0;
    for (int n = first() + 1; n <= int(aPrompts.size()); ++n)
        if (tabShape(n).containsPoint(at, Qt::OddEvenFill) || textBox(n).contains(at)) hit = n;
    if (hit) return hit;
    // Between two tabs' feet, or right of every tab: the last tab that starts left of the press.
    hit = first() + 1;
    for (int n = first() + 1; n <= int(aPrompts.size()); ++n)
        if (tabLeft(n) <= at.x()) hit = n;
    return hit;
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
    choose(n, true);
}

void TTabs::choose(int n, bool intoView) {
    if (n == nOption) return;
    nOption = n;
    if (intoView) bringIntoView(n);
    repaint();
    if (bAction) bAction(n);
}

void TTabs::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    if (at.y() > 22 || aPrompts.isEmpty()) return;
    if (aSizes.size() < size_t(aPrompts.size())) Default();
    if (overflows()) {
        for (bool next : {false, true}) {
            if (!scrollButton(next).contains(at)) continue;
            if (canScroll(next)) scrollTo(first() + (next ? 1 : -1));
            return;
        }
    }
    // The tab under the pointer, as it is painted; the strip stays where it is, so that the next press at
    // the same place finds the same tab.
    if (const int n = tabAt(at)) choose(n, false);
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

    const bool scrolling = overflows();
    const int firstShown = first() + 1;
    p.save();
    if (scrolling) p.setClipRect(0, 0, tabsRight(), height());
    int x = 8;
    int xs = -1, xn = -1;
    for (int i = firstShown; i <= int(aPrompts.size()); ++i) {
        const int tw = aSizes[size_t(i - 1)];
        const bool sel = i == nOption;
        p.setBrush(sel ? caption : face);
        p.setPen(sel ? captionText : QColor(Qt::black));
        p.drawPolygon(tabShape(i));
        // Text on an opaque background of the tab's own colour.
        const ARect box = sel ? ARect{3, x + 7, 19, x + 8 + tw} : ARect{3, x + 9, 19, x + 9 + tw};
        const int flags = sel ? (DT_LEFT | DT_VCENTER) : (DT_CENTER | DT_VCENTER);
        p.fillRect(textBox(i), sel ? caption : face);
        p.setPen(sel ? captionText : toQColor(nClrText));
        DRAWTEXT(p, aPrompts[i - 1], box, flags);
        if (i != firstShown && !sel) {
            p.setPen(i == nOption + 1 ? captionText : QColor(Qt::black));
            lineTo(p, x, 13, x + 12, 1);
        }
        if (sel) {
            xs = x;
            xn = x + tw + 17;
        }
        x += tw + 17;
    }
    p.restore();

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
    if (!scrolling) return;
    // The arrow buttons, in the tabs' face; an arrow that cannot scroll further is grey.
    for (bool next : {false, true}) {
        const QRect b = scrollButton(next);
        p.setPen(QColor(Qt::black));
        p.setBrush(face);
        p.drawRect(b.adjusted(0, 0, -1, -1));
        p.setPen(Qt::NoPen);
        p.setBrush(canScroll(next) ? QColor(Qt::black) : toQColor(GetSysColor(COLOR_BTNSHADOW)));
        const QPoint c = b.center();
        const std::array<QPoint, 3> arrow =
            next ? std::array{QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                              QPoint(c.x() - 2, c.y() + 4)}
                 : std::array{QPoint(c.x() + 2, c.y() - 4), QPoint(c.x() - 2, c.y()),
                              QPoint(c.x() + 2, c.y() + 4)};
        p.drawPolygon(arrow.data(), 3);
    }
}
