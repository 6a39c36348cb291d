#include "ui/tabs.h"

#include <gtest/gtest.h>
#include <QTest>

#include "support/painted.h"

namespace {

// The recipe screen's orders: a strip wider than its window.
const QStringList kLongStrip = {" Receta ",     " Código ",     " Tipo de plato ",  " Cocinado ",
                                " C.Francesa ", "I.Principal ", " Autor ",          " Publicación ",
                                " Valoración ", " Referencia ", " R.Seleccionadas "};

class Tabs : public ::testing::Test {
  protected:
    void SetUp() override { wnd.resize(700, 200); }

    TTabs* make(const QStringList& prompts, int option = 1, bool withAction = true, int left = 10) {
        TTabs::Options o;
        if (withAction) o.bAction = [this](int n) { chosen.push_back(n); };
        o.nOption = option;
        o.lPixel = true;
        o.nWidth = 620;
        o.nHeight = 24;
        TTabs* t = TTabs::New(100, left, prompts, &wnd, o);
        wnd.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&wnd));
        return t;
    }

    // A point inside tab n, as drawn (tabs start at 8 and step by width + 17).
    static QPoint inTab(const TTabs* t, int n) {
        int x = 8;
        for (int i = 1; i < n; ++i) x += t->aSizes[size_t(i - 1)] + 17;
        return QPoint(x + 10, 12);
    }

    // Tab n's prompt is painted whole inside the tab, and inside the window.
    bool paintedWhole(TTabs* t, int n) const {
        const QRect tab = t->tabRect(n);
        if (tab.isEmpty()) return false;
        const QString prompt = QString(t->aPrompts.at(n - 1)).remove('&');
        for (const painted::Text& p : painted::texts(t))
            if (p.text == prompt && QRectF(tab).adjusted(-1, -1, 1, 1).contains(p.rect))
                return p.rect.right() <= wnd.width() - t->x();
        return false;
    }

    QWidget wnd;
    std::vector<int> chosen;
};

}  // namespace

TEST_F(Tabs, PressChoosesATabAndRunsTheAction) {
    TTabs* t = make({" Autor ", " Pais ", " Sitio web "});
    QTest::mousePress(t, Qt::LeftButton, {}, inTab(t, 2));
    EXPECT_EQ(t->nOption, 2);
    EXPECT_EQ(chosen, std::vector<int>{2});
    QTest::mouseRelease(t, Qt::LeftButton, {}, inTab(t, 2));
    QTest::mouseClick(t, Qt::LeftButton, {}, inTab(t, 2));  // already selected
    EXPECT_EQ(chosen, std::vector<int>{2});
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(600, 10));  // right of all tabs: the last
    EXPECT_EQ(t->nOption, 3);
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(20, 23));  // below row 22
    EXPECT_EQ(t->nOption, 3);
    QTest::mouseClick(t, Qt::LeftButton, {}, inTab(t, 1));
    EXPECT_EQ(chosen, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(t->property("nOption").toInt(), 1);
}

namespace {

// Whether the strip paints the chosen tab at `at`: its face or its text, in the caption's colours.
bool chosenPaintedAt(TTabs* t, QPoint at) {
    const QColor c = t->grab().toImage().pixelColor(at);
    return c == toQColor(GetSysColor(COLOR_ACTIVECAPTION)) || c == toQColor(GetSysColor(COLOR_CAPTIONTEXT));
}

}  // namespace

// A press chooses the tab painted under the pointer, along the slanted edges where each tab lies over its
// left neighbour's end: just left of an edge the left tab, just right of it the right one; between two
// tabs' feet, the left one.
TEST_F(Tabs, APressChoosesTheTabPaintedUnderThePointer) {
    wnd.resize(1200, 200);
    TTabs* t = make(kLongStrip, 1, true, 10);
    t->resize(1150, t->height());
    ASSERT_TRUE(t->scrollButton(true).isEmpty());
    int x = 8;
    for (int n = 1; n < kLongStrip.size(); ++n) {
        SCOPED_TRACE(n);
        const int next = x + t->aSizes[size_t(n - 1)] + 17;  // where tab n + 1 starts
        // Tab n + 1's slanted edge runs from (next + 12, 1) down to (next, 13): at row 8 it passes x = next
        // + 5.
        const QPoint before(next + 4, 8), after(next + 6, 8), feet(next - 2, 20);
        QTest::mouseClick(t, Qt::LeftButton, {}, before);
        EXPECT_EQ(t->nOption, n);
        EXPECT_TRUE(chosenPaintedAt(t, before));
        QTest::mouseClick(t, Qt::LeftButton, {}, after);
        EXPECT_EQ(t->nOption, n + 1);
        EXPECT_TRUE(chosenPaintedAt(t, after));
        QTest::mouseClick(t, Qt::LeftButton, {}, feet);
        EXPECT_EQ(t->nOption, n);
        x = next;
    }
}

// The tabs at the window's edge: a press chooses the tab where it is, even one half hidden by the arrow
// buttons, and the strip stands still, so a second press at the same place finds the same tab; only the
// arrows scroll.
TEST_F(Tabs, ATabAtTheEdgeIsChosenWhereItIsAndOnlyTheArrowsScroll) {
    TTabs* t = make(kLongStrip, 1, true, 300);  // 400 pixels of it show
    const QRect buttons = t->scrollButton(false).united(t->scrollButton(true));
    ASSERT_FALSE(buttons.isEmpty());
    // The last tab whose text shows, and the one after it, cut by the buttons.
    int whole = 1;
    while (!t->tabRect(whole + 1).isEmpty()) ++whole;
    const int cut = whole + 1;
    const QRect text = t->tabRect(whole);
    QTest::mouseClick(t, Qt::LeftButton, {}, text.center());
    EXPECT_EQ(t->nOption, whole);
    EXPECT_EQ(t->firstShown(), 1);  // nothing moved
    EXPECT_TRUE(paintedWhole(t, whole));
    EXPECT_TRUE(chosenPaintedAt(t, text.center()));

    // The half-shown tab, pressed on what shows of it.
    int left = 8;
    for (int i = 1; i < cut; ++i) left += t->aSizes[size_t(i - 1)] + 17;
    // Left of its text, under its slanted neighbour's end, before the buttons.
    const QPoint at(std::min(left + 4, buttons.left() - 6), 17);
    ASSERT_GT(at.x(), left);
    QTest::mouseClick(t, Qt::LeftButton, {}, at);
    EXPECT_EQ(t->nOption, cut);
    EXPECT_EQ(t->firstShown(), 1);
    EXPECT_TRUE(chosenPaintedAt(t, at));
    // Pressed again at the same place: the same tab, nothing run again.
    const size_t runs = chosen.size();
    QTest::mouseClick(t, Qt::LeftButton, {}, at);
    EXPECT_EQ(t->nOption, cut);
    EXPECT_EQ(chosen.size(), runs);
    // The arrows scroll, and choose nothing; the chosen tab's text then shows whole.
    QTest::mouseClick(t, Qt::LeftButton, {}, t->scrollButton(true).center());
    EXPECT_EQ(t->firstShown(), 2);
    EXPECT_EQ(t->nOption, cut);
    for (int guard = 0; !paintedWhole(t, cut) && guard < kLongStrip.size(); ++guard)
        QTest::mouseClick(t, Qt::LeftButton, {}, t->scrollButton(true).center());
    EXPECT_TRUE(paintedWhole(t, cut));
    EXPECT_EQ(chosen.size(), runs);
}

TEST_F(Tabs, SingleTabAndNoAction) {
    TTabs* t = make({" Grupos "}, 1, false);
    QTest::mouseClick(t, Qt::LeftButton, {}, inTab(t, 1));
    EXPECT_EQ(t->nOption, 1);
    t->SetOption(1);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(Tabs, HotKeyChoosesItsTab) {
    TTabs* t = make({"&Uno", "T&res", "Cuatro"});
    EXPECT_EQ(t->GetHotPos('r'), 2);
    EXPECT_EQ(t->GetHotPos('R'), 2);
    EXPECT_EQ(t->GetHotPos('c'), 0);
    EXPECT_EQ(t->aSizes[1], QFontMetrics(t->font()).horizontalAdvance("Tres"));
    wnd.activateWindow();
    QTest::keyClick(&wnd, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(t->nOption, 2);
    EXPECT_EQ(chosen, std::vector<int>{2});
}

TEST_F(Tabs, SelectedTabJoinsTheBand) {
    TTabs* t = make({" Autor ", " Pais ", " Sitio web "}, 2);
    const QImage img = t->grab().toImage();
    const Color caption = GetSysColor(COLOR_ACTIVECAPTION);
    const Color face = GetSysColor(COLOR_BTNFACE);
    const Color darker = RGBCOLOR(GetRValue(face) - 30, GetGValue(face) - 30, GetBValue(face) - 30);
    const QPoint sel = inTab(t, 2);
    EXPECT_EQ(fromQColor(img.pixelColor(sel.x() - 6, 20)), caption);  // inside the selected tab
    EXPECT_EQ(fromQColor(img.pixelColor(inTab(t, 3).x() + 20, 20)), darker);
    EXPECT_EQ(fromQColor(img.pixelColor(300, 0)), caption);
    EXPECT_EQ(fromQColor(img.pixelColor(300, 2)), GetSysColor(COLOR_CAPTIONTEXT));
    EXPECT_EQ(fromQColor(img.pixelColor(sel.x() + 3, 2)), caption);  // the gap over the selected tab
    EXPECT_EQ(fromQColor(img.pixelColor(300, 23)), face);
}

// A strip that reaches past its window's right edge: arrow buttons at the edge scroll the tabs, and every
// tab can be chosen with clicks, its prompt painted whole inside the window.
TEST_F(Tabs, TabsPastTheWindowEdgeAreReachedWithTheArrows) {
    const QStringList& prompts = kLongStrip;
    TTabs* t = make(prompts, 1, true, 300);  // 400 pixels of it show
    const int shown = wnd.width() - t->x();
    const QRect next = t->scrollButton(true);
    ASSERT_FALSE(next.isEmpty());
    EXPECT_LE(next.right(), shown - 1);
    EXPECT_TRUE(t->tabRect(11).isEmpty());

    for (int n = 1; n <= prompts.size(); ++n) {
        SCOPED_TRACE(n);
        for (int guard = 0; t->tabRect(n).isEmpty() && guard < prompts.size(); ++guard)
            QTest::mouseClick(t, Qt::LeftButton, {}, t->scrollButton(true).center());
        const QRect tab = t->tabRect(n);
        ASSERT_FALSE(tab.isEmpty());
        QTest::mouseClick(t, Qt::LeftButton, {}, tab.center());
        EXPECT_EQ(t->nOption, n);
        // The prompt is painted whole where it was clicked, inside the window.
        EXPECT_TRUE(paintedWhole(t, n));
    }
    EXPECT_EQ(chosen.back(), 11);
    // Back to the first tab with the other arrow; a tab chosen otherwise comes into view.
    for (int guard = 0; t->firstShown() > 1 && guard < prompts.size(); ++guard)
        QTest::mouseClick(t, Qt::LeftButton, {}, t->scrollButton(false).center());
    EXPECT_EQ(t->firstShown(), 1);
    QTest::mouseClick(t, Qt::LeftButton, {}, t->tabRect(1).center());
    EXPECT_EQ(t->nOption, 1);
    t->SetOption(10);
    EXPECT_FALSE(t->tabRect(10).isEmpty());

    // In a window wide enough for the whole strip there are no arrows and every tab shows.
    t->resize(1050, t->height());
    wnd.resize(1400, 200);
    EXPECT_TRUE(t->scrollButton(true).isEmpty());
    for (int n = 1; n <= prompts.size(); ++n) EXPECT_FALSE(t->tabRect(n).isEmpty()) << n;
}

// A strip opened on a tab past its window's edge (a screen reopened on the order it was left on) shows
// that tab at once, painted whole inside the window; narrowing the window keeps it in view.
TEST_F(Tabs, TheChosenTabShowsWhenTheStripOpensAndWhenItsWindowNarrows) {
    TTabs* t = make(kLongStrip, 9, false, 300);  // 400 pixels of it show
    EXPECT_TRUE(paintedWhole(t, 9));
    wnd.resize(500, 200);  // 200 pixels show
    EXPECT_TRUE(paintedWhole(t, 9));
    // A click on it is a click on the chosen tab: nothing changes.
    QTest::mouseClick(t, Qt::LeftButton, {}, t->tabRect(9).center());
    EXPECT_EQ(t->nOption, 9);
}
