#include "ui/popuptip.h"

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>

namespace {

class PopupTip : public ::testing::Test {
  protected:
    PopupTip() {
        font.setPixelSize(13);
        owner.resize(200, 100);
        owner.move(0, 0);
        owner.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    QRect screen() const { return owner.screen()->geometry(); }
    int lineWidth(const QString& s) const { return QFontMetrics(font).horizontalAdvance(s) + 8; }

    QWidget owner;
    QFont font{QStringLiteral("DejaVu Sans")};
};

}  // namespace

TEST_F(PopupTip, SizeFollowsTheLines) {
    TC5Tip tip(&owner, CLR_BLACK, RGBCOLOR(255, 255, 128), font);
    EXPECT_FALSE(tip.lMakeFont);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.nTimer, 2000);
    const int row = QFontMetrics(font).height() + 3;
    EXPECT_EQ(tip.nHRow, row);
    tip.Show(10, 10, "Cena\r\nde Navidad   ", &owner);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.height(), 2 * row + 2);
    // The wider line, trailing blanks not counted.
    EXPECT_EQ(tip.width(), std::max(lineWidth("Cena"), lineWidth("de Navidad")) + 4);
    EXPECT_EQ(tip.pos(), owner.mapToGlobal(QPoint(10, 10)));
    // Its own font when none is given.
    TC5Tip own(&owner);
    EXPECT_TRUE(own.lMakeFont);
    EXPECT_EQ(own.font().pixelSize(), 12);
    EXPECT_EQ(own.nClrPane, RGBCOLOR(255, 255, 128));
}

TEST_F(PopupTip, LongTextsWrapAtSeventyNineCharacters) {
    const QString word = "abcdefghi";  // nine letters; ten words with blanks make 99 characters
    QStringList words(10, word);
    const QString hundred = words.join(' ') + "j";
    ASSERT_EQ(hundred.size(), 100);
    const QStringList lines = TC5Tip::memoLines(hundred);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringList(8, word).join(' '));  // 79 characters, ending before a blank
    EXPECT_EQ(lines[1], word + ' ' + word + "j");
    // No blank to break at: cut at 79.
    const QStringList cut = TC5Tip::memoLines(QString(100, 'x'));
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0].size(), 79);
    EXPECT_EQ(cut[1].size(), 21);
    EXPECT_EQ(TC5Tip::memoLines("uno\ndos\r\n\r\ntres").size(), 4);
    TC5Tip tip(&owner, CLR_BLACK, RGBCOLOR(255, 255, 128), font);
    EXPECT_EQ(tip.MaxLen(hundred).nLines, 2);
}

TEST_F(PopupTip, KeptOffTheRightAndBottomEdges) {
    TC5Tip tip(&owner, CLR_BLACK, RGBCOLOR(255, 255, 128), font);
    const QRect s = screen();
    const QPoint origin = owner.mapToGlobal(QPoint(0, 0));
    // Asked for 5 pixels above the bottom edge and 5 left of the right one.
    tip.Show(s.bottom() - 4 - origin.y(), s.right() - 4 - origin.x(), "Cena de Navidad", &owner);
    EXPECT_EQ(tip.y(), s.y() + s.height() - tip.height() - 10);
    EXPECT_EQ(tip.x(), s.x() + s.width() - tip.width() - 10);
    // Shown again while visible: at the new place with the new text.
    tip.Show(-30, -40, "Comida", &owner);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.cPrompt, "Comida");
    EXPECT_EQ(tip.width(), lineWidth("Comida") + 4);
    // Not moved at the left and top edges.
    EXPECT_EQ(tip.pos(), origin + QPoint(-40, -30));
}

TEST_F(PopupTip, HidesItselfAfterItsTime) {
    TC5Tip tip(&owner, CLR_BLACK, RGBCOLOR(255, 255, 128), font);
    tip.nTimer = 150;
    tip.Show(10, 10, "Cena de Navidad", &owner);
    ASSERT_TRUE(tip.isVisible());
    // The paint starts its time; a later paint starts it again.
    const QImage look = tip.grab().toImage();
    EXPECT_EQ(look.pixelColor(0, 0), QColor(0, 0, 0));                      // thin black border
    EXPECT_EQ(look.pixelColor(tip.width() / 2, 1), QColor(255, 255, 128));  // pane
    QTest::qWait(100);
    tip.repaint();
    QTest::qWait(100);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&tip] { return !tip.isVisible(); }, 2000));
    tip.Show(10, 10, "Otra vez", &owner);
    tip.Hide();
    EXPECT_FALSE(tip.isVisible());
}
