#include "ui/tagever.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include "ui/bitmaps.h"

namespace {

class TagEver : public ::testing::Test {
  protected:
    TTagEver* make(const QStringList& texts, int width = 300, int height = 120,
                   const TTagEver::Options& o = {}) {
        wnd.resize(width + 20, height + 20);
        auto* place = new QLabel(&wnd);
        place->setGeometry(10, 10, width, height);
        TTagEver* t = TTagEver::Redefine(place, font, texts, o);
        t->bAction = [this](int n, const QString& text) { actions.push_back({n, text}); };
        wnd.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&wnd));
        paint(t);
        return t;
    }
    static QImage paint(TTagEver* t) { return t->grab().toImage(); }
    int tw(const QString& s) const { return QFontMetrics(font).horizontalAdvance(s); }
    static QPoint centre(const ARect& r) { return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    static QPoint body(const TTagEver* t, int n) {
        const ARect& r = t->aCoors[size_t(n - 1)];
        return QPoint(r.left + 2, r.top + 8);
    }
    static QPoint glyph(const TTagEver* t, int n) { return centre(t->aItems[size_t(n - 1)].close); }
    static void click(TTagEver* t, QPoint pt) {
        QTest::mouseMove(t, pt);
        t->MouseMove(pt.y(), pt.x());  // offscreen moves are not always delivered without a press
        QTest::mouseClick(t, Qt::LeftButton, {}, pt);
    }

    QWidget wnd;
    QFont font{QStringLiteral("DejaVu Sans"), 9};
    std::vector<std::pair<int, QString>> actions;
};

}  // namespace

TEST_F(TagEver, TheGlyphIsTwelveByTwelve) {
    const QImage g = ui::resourceImage("16_TAGEVER");
    ASSERT_FALSE(g.isNull());
    EXPECT_EQ(g.size(), QSize(12, 12));
}

// Tags are text + 22 wide, 10 apart from text to text (4 pixels between bodies), the first line at row 3,
// lines 25 apart; the wrap test counts the glyph's room once more, highlighted or not.
TEST_F(TagEver, LayoutFlowsAndWraps) {
    const QStringList texts{"Celiaca", "Vegana", "Sin lactosa", "Diabetica"};
    // One pixel short of what the third tag asks for: its text box plus 5.
    const int width = 10 + (tw(texts[0]) + 22) + 10 + (tw(texts[1]) + 22) + 10 + tw(texts[2]) + 22 + 4;
    TTagEver* t = make(texts, width);
    ASSERT_EQ(t->aCoors.size(), 4u);
    EXPECT_EQ(t->aCoors[0], (ARect{3, 10, 28, 10 + tw(texts[0]) + 22}));
    const int x2 = 10 + tw(texts[0]) + 22 + 10;
    EXPECT_EQ(t->aCoors[1], (ARect{3, x2, 28, x2 + tw(texts[1]) + 22}));
    EXPECT_EQ(t->aCoors[2], (ARect{28, 10, 53, 10 + tw(texts[2]) + 22}));
    EXPECT_EQ(t->aCoors[3].top, 28);
    // The close glyph sits 5 pixels in from the right end, centred on the line.
    const ARect& c = t->aItems[0].close;
    EXPECT_EQ(
        c, (ARect{3 + 12 - 6, 10 + tw(texts[0]) + 22 - 5 - 12, 3 + 12 - 6 + 12, 10 + tw(texts[0]) + 22 - 5}));
}

// The pointer over any tag, its body or its glyph, at widths where a tag's end comes near the right edge:
// the highlighted tag is laid out as a plain one, so no tag moves under the pointer (a tag that wrapped
// while lit moved away from the pointer on every other move, and a click removed a tag out of sight).
TEST_F(TagEver, NoTagMovesUnderThePointer) {
    const QStringList texts{"Huevo", "Frutos secos", "Sin lactosa", "Vegana"};
    const int x2 = 10 + tw(texts[0]) + 22 + 10;
    const int edge = x2 + 5 + tw(texts[1]) + 22 + 5;  // the second tag's end, as the wrap test counts it
    for (int width = edge - 4; width <= edge + 30; width += 2) {
        SCOPED_TRACE(width);
        TTagEver* t = make(texts, width, 110);
        const std::vector<ARect> plain = t->aCoors;
        for (int n = 1; n <= texts.size(); ++n) {
            for (const QPoint at : {body(t, n), glyph(t, n)}) {
                QTest::mouseMove(t, at);
                EXPECT_EQ(t->nOver, n) << "the move did not reach the cloud";
                paint(t);
                EXPECT_EQ(t->aCoors, plain) << "tag " << n;
                // moved again to where it is now: the same tag, still there
                QTest::mouseMove(t, at + QPoint(1, 0));
                paint(t);
                EXPECT_EQ(t->nOver, n);
                EXPECT_EQ(t->aCoors, plain);
            }
        }
        QTest::mouseMove(t, QPoint(width - 2, 108));
        EXPECT_EQ(t->nOver, -1);
        delete t;
    }
}

TEST_F(TagEver, ATagWiderThanTheControlStartsOnTheSecondLine) {
    TTagEver* t = make({"Una dieta con un nombre muy largo"}, 60);
    EXPECT_EQ(t->aCoors[0].top, 28);
    EXPECT_EQ(t->aCoors[0].left, 10);
}

TEST_F(TagEver, HoverIsOneBasedAndClickMakesATagCurrent) {
    TTagEver* t = make({"Celiaca", "Vegana", "Sin sal"});
    EXPECT_EQ(t->nOption, 1);
    EXPECT_EQ(t->nOver, -1);
    QTest::mouseMove(t, body(t, 2));
    t->MouseMove(body(t, 2).y(), body(t, 2).x());
    EXPECT_EQ(t->nOver, 2);
    EXPECT_FALSE(t->lOverClose);
    EXPECT_EQ(t->cursor().shape(), Qt::ArrowCursor);
    // A press alone does nothing; the release acts.
    QTest::mousePress(t, Qt::LeftButton, {}, body(t, 2));
    EXPECT_EQ(t->nOption, 1);
    QTest::mouseRelease(t, Qt::LeftButton, {}, body(t, 2));
    EXPECT_EQ(t->nOption, 2);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], (std::pair<int, QString>{2, "Vegana"}));
    // Over the glyph: hand cursor; outside every tag: -1 and arrow.
    t->MouseMove(glyph(t, 3).y(), glyph(t, 3).x());
    EXPECT_EQ(t->nOver, 3);
    EXPECT_TRUE(t->lOverClose);
    EXPECT_EQ(t->cursor().shape(), Qt::PointingHandCursor);
    t->MouseMove(110, 290);
    EXPECT_EQ(t->nOver, -1);
    EXPECT_FALSE(t->lOverClose);
    EXPECT_EQ(t->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(290, 110));
    EXPECT_EQ(t->nOption, 2);
    EXPECT_EQ(t->aItems.size(), 3u);
}

// A click on a close glyph removes that tag only: clicking again without moving removes nothing (the
// tag that moved into its place is not taken for it), and neither does the second half of a double
// click, whether the double click comes through the window system or straight to the control.
TEST_F(TagEver, ACloseGlyphRemovesOnlyItsTag) {
    TTagEver* t = make({"A", "B", "C", "D", "E", "F"});
    click(t, glyph(t, 2));
    EXPECT_EQ(t->texts(), (QStringList{"A", "C", "D", "E", "F"}));
    EXPECT_EQ(t->nOver, -1);
    const QPoint still = glyph(t, 2);  // where C now stands, once painted
    QTest::mouseClick(t, Qt::LeftButton, {}, still);
    EXPECT_EQ(t->texts(), (QStringList{"A", "C", "D", "E", "F"}));
    EXPECT_TRUE(actions.empty());

    paint(t);
    // Straight to the control, the events a double click brings: press, release, double click, release.
    const QPoint c = glyph(t, 2);
    t->MouseMove(c.y(), c.x());
    QTest::mousePress(t, Qt::LeftButton, {}, c);
    QTest::mouseRelease(t, Qt::LeftButton, {}, c);
    QTest::mouseDClick(t, Qt::LeftButton, {}, c);
    QTest::mouseRelease(t, Qt::LeftButton, {}, c);
    EXPECT_EQ(t->texts(), (QStringList{"A", "D", "E", "F"}));
    paint(t);
    click(t, glyph(t, 2));  // a move first: the hover is fresh
    EXPECT_EQ(t->texts(), (QStringList{"A", "E", "F"}));

    // Through the window system, as a person double clicks.
    paint(t);
    const QPoint at = t->mapTo(&wnd, glyph(t, 2));
    QTest::mouseMove(wnd.windowHandle(), at);
    t->MouseMove(glyph(t, 2).y(), glyph(t, 2).x());
    QTest::mouseDClick(wnd.windowHandle(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(t->texts(), (QStringList{"A", "F"}));
    EXPECT_TRUE(actions.empty());
}

// Sixteen diets in a cloud of two lines: a scroll bar appears, the wheel and the bar reach the last
// line, and its tags can be removed there; with room for all, no bar.
TEST_F(TagEver, TagsBeyondTheLinesAreReachedByScrolling) {
    QStringList diets;
    for (int i = 1; i <= 16; ++i) diets << QString("Dieta %1").arg(i);
    TTagEver* t = make(diets, 300, 50);
    QScrollBar* bar = t->scrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    // Every tag lies within the cloud once scrolled to; the last one beyond the bottom at first.
    EXPECT_GE(t->aCoors.back().top, t->height());
    QWheelEvent wheel(QPointF(20, 20), t->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120 * 20),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(t, &wheel);
    EXPECT_EQ(bar->value(), bar->maximum());
    paint(t);
    const ARect last = t->aCoors.back();
    EXPECT_GE(last.top, 0);
    EXPECT_LE(last.bottom, t->height());
    EXPECT_LE(last.right, bar->x());
    // Its tags are drawn where they are hit: the last one's fill under its text box.
    const QImage img = paint(t);
    EXPECT_EQ(img.pixelColor(last.left - 3, last.top + 11), QColor(235, 245, 226));
    click(t, glyph(t, 16));
    EXPECT_EQ(t->aItems.size(), 15u);
    EXPECT_EQ(t->texts().last(), "Dieta 15");

    TTagEver* roomy = make({"A", "B"}, 300, 50);
    EXPECT_FALSE(roomy->scrollBar()->isVisible());
}

TEST_F(TagEver, CurrentTagIsNotMovedByARemoval) {
    TTagEver* t = make({"A", "B", "C"});
    click(t, body(t, 3));
    EXPECT_EQ(t->nOption, 3);
    click(t, glyph(t, 1));
    EXPECT_EQ(t->texts(), (QStringList{"B", "C"}));
    EXPECT_EQ(t->nOption, 3);  // now past the end: no tag is drawn as current
    const QImage img = paint(t);
    EXPECT_EQ(img.pixelColor(t->aCoors[1].left + 2, t->aCoors[1].top + 2), QColor(235, 245, 226));
}

// The owner may shrink the list under a stale hover; a release then does nothing.
TEST_F(TagEver, StaleHoverBeyondTheListDoesNothing) {
    TTagEver* t = make({"A", "B", "C"});
    t->MouseMove(body(t, 3).y(), body(t, 3).x());
    t->SetItems({"X"});
    t->LButtonUp();
    EXPECT_EQ(t->nOption, 1);
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(t->texts(), QStringList{"X"});
}

TEST_F(TagEver, AddItemWaitsForTheOwnersRefresh) {
    TTagEver* t = make({"A"});
    t->AddItem("A");  // no duplicate check either
    EXPECT_EQ(t->aItems.size(), 2u);
    EXPECT_EQ(t->aCoors.size(), 1u);
    paint(t);
    EXPECT_EQ(t->aCoors.size(), 2u);
}

TEST_F(TagEver, HiddenTagsAreNeitherDrawnNorHit) {
    TTagEver* t = make({"A", "B", "C"});
    t->aItems[1].hidden = true;
    paint(t);
    EXPECT_EQ(t->aCoors[1], ARect{});
    EXPECT_EQ(t->aCoors[2].left, 10 + tw("A") + 22 + 10);
    t->MouseMove(1, 1);
    EXPECT_EQ(t->nOver, -1);
}

TEST_F(TagEver, EmptyCloudPaintsBackgroundAndBorderOnly) {
    TTagEver::Options o;
    o.lBorder = true;
    o.nClrPane = RGBCOLOR(250, 250, 240);
    TTagEver* t = make({}, 200, 80, o);
    const QImage img = paint(t);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(204, 214, 197));
    EXPECT_EQ(img.pixelColor(199, 79), QColor(204, 214, 197));
    EXPECT_EQ(img.pixelColor(100, 40), QColor(250, 250, 240));
    click(t, QPoint(20, 10));
    EXPECT_EQ(t->nOver, -1);
    EXPECT_TRUE(actions.empty());
}

TEST_F(TagEver, ColoursOfPlainAndHighlightedTags) {
    TTagEver* t = make({"Celiaca", "Vegana", "Sin sal"});
    t->MouseMove(body(t, 3).y(), body(t, 3).x());
    const QImage img = paint(t);
    auto fill = [&](int n) {
        const ARect& r = t->aCoors[size_t(n - 1)];
        return img.pixelColor(r.left - 3, r.top + 11);
    };
    EXPECT_EQ(fill(1), QColor(221, 221, 221));  // current
    EXPECT_EQ(fill(2), QColor(235, 245, 226));
    EXPECT_EQ(fill(3), QColor(221, 221, 221));  // under the pointer
    EXPECT_EQ(img.pixelColor(t->aCoors[1].left - 6, t->aCoors[1].top + 11), QColor(204, 214, 197));
}

TEST_F(TagEver, RedefineTakesThePlaceholdersSlot) {
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    auto* before = new QLabel("antes");
    auto* place = new QLabel;
    place->setObjectName("oDietas");
    lay->addWidget(before);
    lay->addWidget(place);
    TTagEver* t = TTagEver::Redefine(place, font, {"B", "A"});
    EXPECT_EQ(t->objectName(), "oDietas");
    EXPECT_EQ(t->parentWidget(), &form);
    EXPECT_EQ(lay->indexOf(t), 1);
    EXPECT_EQ(lay->indexOf(place), -1);
    EXPECT_EQ(t->texts(), (QStringList{"B", "A"}));
    // A control promoted on the form is set up in place.
    auto* promoted = new TTagEver(&form);
    EXPECT_EQ(TTagEver::Redefine(promoted, font, {"C"}), promoted);
    EXPECT_EQ(promoted->texts(), QStringList{"C"});
}

TEST_F(TagEver, Screenshot) {
    TTagEver::Options o;
    o.lBorder = true;
    TTagEver* t = make({"Celiaca", "Vegana", "Sin lactosa", "Diabetica", "Sin gluten", "Hipocalorica",
                        "Sin frutos secos", "Vegetariana"},
                       330, 90, o);
    t->MouseMove(body(t, 4).y(), body(t, 4).x());
    const QImage img = paint(t);
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(img.save(QDir(dir).filePath("tag-cloud.png")));
    }
    // What it shows: every tag within the cloud (no scroll bar needed), on lines 25 apart; the current
    // tag and the one under the pointer lit, the others plain; the border round it all.
    EXPECT_FALSE(t->scrollBar()->isVisible());
    for (const ARect& r : t->aCoors) {
        EXPECT_LE(r.bottom, t->height());
        EXPECT_LE(r.right, t->width());
        EXPECT_EQ((r.top - 3) % 25, 0);
    }
    EXPECT_GT(t->aCoors.back().top, t->aCoors.front().top);  // it wrapped
    auto fill = [&](int n) {
        const ARect& r = t->aCoors[size_t(n - 1)];
        return img.pixelColor(r.left - 3, r.top + 11);
    };
    EXPECT_EQ(fill(1), QColor(221, 221, 221));
    EXPECT_EQ(fill(4), QColor(221, 221, 221));
    for (int n : {2, 3, 5, 6, 7, 8}) EXPECT_EQ(fill(n), QColor(235, 245, 226)) << n;
    EXPECT_EQ(img.pixelColor(0, 0), QColor(204, 214, 197));
    int orange = 0;  // the lit tags' text
    const ARect& lit = t->aCoors[3];
    for (int y = lit.top; y < lit.bottom; ++y)
        for (int x = lit.left; x < lit.right; ++x) {
            const QColor c = img.pixelColor(x, y);
            orange += c.red() > 200 && c.green() > 60 && c.green() < 160 && c.blue() < 80;
        }
    EXPECT_GT(orange, 10);
}
