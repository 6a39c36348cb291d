/*
 * Builds two title-and-item panels on a 320x640 window and checks them through real mouse, key and
 * wheel events, then by reading pixels from grabbed images. SetUp gives every test the same pair:
 * a 36-high counter panel whose title carries a bitmap written to a temporary folder, and a
 * 156-high actions panel with three items and a separator. The item actions record their name and
 * the panel they were given. The rolling test links more panels through oAbove and checks that
 * they move together.
 */
#include "ui/vmenu.h"

#include <gtest/gtest.h>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "ui/vitem.h"

namespace {

// Records the heights a widget goes through.
class ResizeLog : public QObject {
  public:
    // Every Resize event adds a height here, in the order the events reach the filter, so a test
    // can check each step of an animation.
    std::vector<int> heights;
    bool eventFilter(QObject*, QEvent* e) override {
        // Returning false lets the widget handle the resize as usual; the filter only watches.
        if (e->type() == QEvent::Resize) heights.push_back(static_cast<QResizeEvent*>(e)->size().height());
        return false;
    }
};

Color pixel(QWidget* w, int x, int y) {
    // Grabs the whole widget again on each call, so the pixel shows the state after any click or
    // move made just before.
    return fromQColor(w->grab().toImage().pixelColor(x, y));
}

// A screen's two panels as the table screens build them, in window pixels.
class Panels : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both panels must fit inside this window: the actions panel ends at 48 + 156 = 204, and
        // the later chain tests add panels down to y 282 + 80.
        wnd.resize(320, 640);
        TVMenu::Options c;
        c.nClrText = CLR_BLACK;
        c.nClrPane = GetSysColor(COLOR_BTNFACE);
        c.nHItem = 22;
        c.cModeSel = "FILLED";
        c.nClrPSel = CLR_WHITE;
        c.nClrTSel = CLR_BLACK;
        counter = TVMenu::New(4, 10, 184, 36, &wnd, c);
        // The screen's 36x36 title picture, as a bitmap file with a light background.
        QImage bb(36, 36, QImage::Format_RGB32);
        bb.fill(qRgb(240, 240, 240));
        for (int y = 8; y < 28; ++y)
            for (int x = 8; x < 28; ++x) bb.setPixel(x, y, qRgb(160, 60, 20));
        titleBitmap = dir.filePath("bb_autor.bmp");
        // The title reads the picture from a file path, so the image has to be saved before
        // SetTitle is called.
        ASSERT_TRUE(bb.save(titleBitmap, "BMP"));
        TVMenu::TitleOptions ct = captionTitle();
        ct.nHBtn = 15;
        ct.cBmpTitle = titleBitmap;
        counter->SetTitle("    17 /    250", ct);

        TVMenu::Options a;
        a.nClrText = CLR_BLACK;
        a.nClrPane = GetSysColor(COLOR_BTNFACE);
        a.nHItem = 22;
        a.cTipoSel = "XBOX";
        actions = TVMenu::New(48, 10, 184, 156, &wnd, a);
        // nClrBox is the hover frame colour that HoverDrawsTheBoxAndLeavingClearsIt compares with.
        actions->nClrBox = std::min(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
        TVMenu::TitleOptions at = captionTitle();
        at.cBmpUp = "TB_UP";
        at.cBmpDown = "TB_DOWN";
        at.lOpenClose = true;
        actions->SetTitle("Autores", at);
        // The outer lambda fixes the name, and each inner one records that name together with the
        // panel passed to the action, so a test can check which panel ran it.
        auto log = [this](const QString& what) {
            return [this, what](TVMenu* panel) {
                ran.push_back(what);
                received = panel;
            };
        };
        actions->AddItem("Nuevo", "16_NUEVO", log("Nuevo"));
        actions->AddItem("Modificar", "16_MODIF", log("Modificar"));
        // The separator takes the third slot, so the Salir item is number 4 and sits 10 pixels
        // lower than a plain item would.
        actions->AddSeparator();
        actions->AddItem("Salir", "16_SALIR", log("Salir"));
        wnd.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    }

    // Shared by every titled panel: a 25-pixel band with a vertical gradient from the inactive to
    // the active caption colour.
    static TVMenu::TitleOptions captionTitle() {
        TVMenu::TitleOptions t;
        t.nHTitle = 25;
        t.nClrTextT = GetSysColor(COLOR_CAPTIONTEXT);
        t.nClrPaneT = GetSysColor(COLOR_INACTIVECAPTION);
        t.nClrPT2 = GetSysColor(COLOR_ACTIVECAPTION);
        t.lVGrad = true;
        return t;
    }

    QPoint itemPoint(TVMenu* panel, int n) {
        // n counts from 1, as nOption does, so item n is aItems[n - 1].
        const TVItem* it = panel->aItems[size_t(n - 1)].get();
        // x 40 is inside the 184-wide item and to the left of the title button at columns 164 to
        // 180; y is the middle row of the item.
        return QPoint(40, it->nTop() + it->nHeight() / 2);
    }

    void click(TVMenu* panel, QPoint at) { QTest::mouseClick(panel, Qt::LeftButton, {}, at); }

    QTemporaryDir dir;
    QString titleBitmap;
    QWidget wnd;
    TVMenu* counter = nullptr;
    TVMenu* actions = nullptr;
    std::vector<QString> ran;
    TVMenu* received = nullptr;
};

}  // namespace

TEST_F(Panels, ItemsStackUnderTheTitle) {
    ASSERT_EQ(actions->aItems.size(), 4u);
    // The 25-pixel title is followed by one more row, so the first item starts at 26; then 26 + 22
    // = 48, 48 + 22 = 70, and the 10-high separator ends at 80.
    const int tops[] = {26, 48, 70, 80};
    const int heights[] = {22, 22, 10, 22};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions->aItems[size_t(i)]->nTop(), tops[i]);
        EXPECT_EQ(actions->aItems[size_t(i)]->nHeight(), heights[i]);
        EXPECT_EQ(actions->aItems[size_t(i)]->nWidth(), 184);
    }
    EXPECT_EQ(actions->nMargen, 22);  // 16-pixel images + 6
    EXPECT_EQ(actions->nHBtn, 16);    // the button images' height
    // The rect reads top, left, bottom, right: a 16-square button 5 rows down whose right edge is
    // 4 pixels in from the panel's 184 width.
    EXPECT_EQ(actions->GetaBtn(), (ARect{5, 164, 21, 180}));
    EXPECT_EQ(actions->oImageList.aBmps.size(), 3u);
    // The counter: no button (size 15 from its title) and no items.
    EXPECT_EQ(counter->nHBtn, 15);
    EXPECT_FALSE(counter->lOpenClose);
}

TEST_F(Panels, ReleaseOverAnItemRunsItsActionWithThePanel) {
    QTest::mousePress(actions, Qt::LeftButton, {}, itemPoint(actions, 2));
    EXPECT_TRUE(ran.empty());  // nothing on the press
    QTest::mouseRelease(actions, Qt::LeftButton, {}, itemPoint(actions, 2));
    ASSERT_EQ(ran, std::vector<QString>{"Modificar"});
    EXPECT_EQ(received, actions);
    EXPECT_EQ(actions->nOption, 2);
    // Only a release over the item both selects it and runs it.
    EXPECT_TRUE(actions->aItems[1]->lOption());

    int changes = 0;
    actions->bChange = [&](TVMenu*) { ++changes; };
    // Clicking the selected item runs its action again but does not call bChange, so changes
    // counts only the move from 2 to 1.
    click(actions, itemPoint(actions, 2));  // the selected item again: runs again, no change
    click(actions, itemPoint(actions, 1));
    EXPECT_EQ(ran, (std::vector<QString>{"Modificar", "Modificar", "Nuevo"}));
    EXPECT_EQ(changes, 1);
}

TEST_F(Panels, ClicksThatRunNothing) {
    click(actions, itemPoint(actions, 1));
    ASSERT_EQ(actions->nOption, 1);
    ran.clear();
    // Clicking a separator does not keep the old selection: nOption falls to 0 and nothing runs.
    click(actions, itemPoint(actions, 3));  // separator: clears the selection
    EXPECT_EQ(actions->nOption, 0);
    click(actions, QPoint(40, 10));   // title, away from the button
    // The last item spans rows 80 to 102, so y 140 lands on empty pane.
    click(actions, QPoint(40, 140));  // below the last item
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(actions->lOpened);
    EXPECT_EQ(actions->nOption, 0);

    // The counter has no items, so clicks anywhere in its 36 rows select nothing and do not resize
    // it.
    for (int y : {2, 20, 30, 35}) click(counter, QPoint(50, y));
    EXPECT_EQ(counter->nOption, 0);
    EXPECT_EQ(counter->height(), 36);
}

TEST_F(Panels, PanelWithoutTitleStartsItsItemsAtRowZero) {
    TVMenu* plain = TVMenu::New(300, 10, 184, 80, &wnd);
    plain->AddItem("Uno", "", [&](TVMenu*) { ran.push_back("Uno"); });
    EXPECT_EQ(plain->aItems[0]->nTop(), 0);
    // Even without a title, row 0 is taken as title space, while row 5 already hits the first
    // item.
    click(plain, QPoint(40, 0));  // row 0 counts as the title
    EXPECT_TRUE(ran.empty());
    click(plain, QPoint(40, 5));
    EXPECT_EQ(ran, std::vector<QString>{"Uno"});
}

TEST_F(Panels, DisabledItemIgnoresClicksUntilEnabled) {
    bool enabled = false;
    TVItem::Options o;
    o.nLString = 10;
    o.bAction = [&](TVMenu*) { ran.push_back("Imprimir"); };
    o.bWhen = [&](TVItem*) { return enabled; };
    TVItem* item = TVItem::New(actions, "Imprimir", "16_IMPRIMIR", o);
    const QPoint at(40, item->nTop() + 5);
    // bWhen is only read during painting, so the grab is what sets lDisable before the first
    // click.
    actions->grab();  // painting evaluates the enabling callback
    EXPECT_TRUE(item->lDisable);
    click(actions, at);
    EXPECT_TRUE(ran.empty());
    enabled = true;
    // Once the callback returns true, this click runs the action and lDisable is cleared.
    click(actions, at);
    EXPECT_EQ(ran, std::vector<QString>{"Imprimir"});
    EXPECT_FALSE(item->lDisable);
}

TEST_F(Panels, HoverDrawsTheBoxAndLeavingClearsIt) {
    const QPoint over = itemPoint(actions, 2);
    QTest::mouseMove(actions, over);
    EXPECT_EQ(actions->nOverOption, 2);
    EXPECT_EQ(actions->cursor().shape(), Qt::PointingHandCursor);
    const int top = actions->aItems[1]->nTop();
    // The frame is two pixels thick: the box colour in column 1 and white in column 2. Row top is
    // left in pane colour because the corners are rounded.
    EXPECT_EQ(pixel(actions, 1, top + 10), *actions->nClrBox);      // rounded frame at column 1
    EXPECT_EQ(pixel(actions, 2, top + 10), CLR_WHITE);              // white frame inside it
    EXPECT_EQ(pixel(actions, 1, top), GetSysColor(COLOR_BTNFACE));  // rounded corner
    EXPECT_EQ(pixel(actions, 182, top + 10), *actions->nClrBox);    // the frame ends at width - 2
    EXPECT_EQ(pixel(actions, 181, top + 10), CLR_WHITE);
    // In a 22-high item the box colour is on the last row, top + 21, and white is just above it.
    EXPECT_EQ(pixel(actions, 50, top + 21), *actions->nClrBox);
    EXPECT_EQ(pixel(actions, 50, top + 20), CLR_WHITE);

    // A separator cannot be hovered: the hover is 0, not -1.
    QTest::mouseMove(actions, itemPoint(actions, 3));  // a separator is not hovered
    EXPECT_EQ(actions->nOverOption, 0);
    QTest::mouseMove(actions, itemPoint(actions, 2));
    // Moving out of the panel sets the hover to -1 and repaints the pane where the frame was.
    QTest::mouseMove(&wnd, QPoint(300, 600));  // out of the panel
    EXPECT_EQ(actions->nOverOption, -1);
    EXPECT_EQ(pixel(actions, 1, top + 10), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Panels, ButtonRollsThePanelAndTheChainFollows) {
    TVMenu::Options o;
    o.oAbove = actions;
    TVMenu* below = TVMenu::New(208, 10, 184, 70, &wnd, o);
    below->SetTitle("Importar y exportar", captionTitle());
    TVMenu::Options o2;
    o2.oAbove = below;
    TVMenu* third = TVMenu::New(282, 10, 184, 80, &wnd, o2);

    ResizeLog log;
    actions->installEventFilter(&log);
    const ARect btn = actions->GetaBtn();
    QTest::mousePress(actions, Qt::LeftButton, {}, QPoint(btn.left + 8, btn.top + 8));  // on the press
    EXPECT_FALSE(actions->lOpened);
    // The roll runs on the press, in steps of 33 from 156: 123, 90, 57, and then 24, which is held
    // at the 25-pixel title height.
    EXPECT_EQ(log.heights, (std::vector<int>{123, 90, 57, 25}));
    QTest::mouseRelease(actions, Qt::LeftButton, {}, QPoint(btn.left + 8, btn.top + 8));
    EXPECT_FALSE(actions->lOpened);
    // Each panel chained through oAbove moves up by the 131 rows the panel above lost (156 - 25).
    EXPECT_EQ(below->y(), 208 - 131);
    EXPECT_EQ(third->y(), 282 - 131);
    EXPECT_TRUE(ran.empty());

    actions->Switch();
    EXPECT_TRUE(actions->lOpened);
    EXPECT_EQ(actions->height(), 156);
    EXPECT_EQ(below->y(), 208);
    EXPECT_EQ(third->y(), 282);

    // The below panel's title has no up or down images, so it has no button and Switch leaves it
    // open at full height.
    below->Switch();  // no button: nothing
    EXPECT_TRUE(below->lOpened);
    EXPECT_EQ(below->height(), 70);
}

TEST_F(Panels, WheelAndKeysChangeNothing) {
    actions->setFocus();
    QTest::keyClick(actions, Qt::Key_Down);
    QTest::keyClick(actions, Qt::Key_Return);
    QWheelEvent wheel(QPointF(40, 40), actions->mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(actions, &wheel);
    EXPECT_TRUE(ran.empty());
    // Neither keys nor the wheel select an item or roll the panel; only the mouse does.
    EXPECT_EQ(actions->nOption, 0);
    EXPECT_TRUE(actions->lOpened);
}

TEST_F(Panels, PopupItemOpensItsMenuInsteadOfAnAction) {
    auto* menu = new QMenu;
    menu->addAction("Por proveedor");
    TVItem::Options o;
    o.nLString = 10;
    o.oPopup = menu;
    o.bAction = [&](TVMenu*) { ran.push_back("no"); };
    TVItem* item = TVItem::New(actions, "Lista de la compra", "16_COMPRA", o);
    // The item takes the menu as a child of the panel, so the menu is destroyed with it.
    EXPECT_EQ(menu->parent(), actions);
    // A popup item's text width is 14 less than the panel width, which leaves room for the arrow
    // drawn near the right edge.
    EXPECT_EQ(item->aSize[0], 184 - 14);
    click(actions, QPoint(40, item->nTop() + 5));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(ran.empty());
    menu->close();
    // The arrow: 12 pixels from the right, in the middle.
    const Color c = pixel(actions, 184 - 12, item->nTop() + item->nHeight() / 2);
    EXPECT_EQ(c, CLR_BLACK);
}

TEST_F(Panels, ItemSizesFollowTheirKind) {
    TVItem::Options sep;
    sep.nFixHeight = 18;
    sep.cSeparator = "SEPARADOR";
    TVItem* blank = TVItem::New(actions, "", "", sep);
    EXPECT_EQ(blank->nHeight(), 18);
    // A separator name gives nSeparator 1, and nFixHeight sets the height to 18 in place of
    // nHItem.
    EXPECT_EQ(blank->nSeparator, 1);

    TVItem* broken = actions->AddItem("Sin imagen", "NO_SUCH_BITMAP", {});
    // A bitmap name that cannot be loaded gives nImage 0, and the item keeps the normal 22-pixel
    // height.
    EXPECT_EQ(broken->nImage, 0);
    EXPECT_EQ(broken->nHeight(), 22);

    TVItem::Options multi;
    multi.cTextAlign = "MULTILINE";
    TVItem* wrapped = TVItem::New(actions, QString("palabra ").repeated(20), "", multi);
    // Only MULTILINE wraps long text onto more rows; the same text without it stays one 22-pixel
    // line.
    EXPECT_GT(wrapped->nHeight(), 22);
    TVItem* single = TVItem::New(actions, QString("palabra ").repeated(20), "");
    EXPECT_EQ(single->nHeight(), 22);

    // Items keep stacking.
    EXPECT_EQ(wrapped->nTop(), broken->nBottom());
    EXPECT_EQ(single->nTop(), wrapped->nBottom());
}

TEST_F(Panels, TitleAndSelectionLook) {
    // Counter: gradient band from the inactive to the active caption colour, top to bottom.
    EXPECT_EQ(counter->nHTitle, 36);
    // nHTitle grows to the bitmap's 36 while nHTitleAux keeps the 25 that was asked for, so the
    // band runs from row 11 to row 35 under the picture.
    EXPECT_EQ(counter->nHTitleAux, 25);
    const QImage img = counter->grab().toImage();
    // The picture's light background is not drawn, so the window colour shows through at (1, 1)
    // and above the band at (100, 2).
    EXPECT_EQ(fromQColor(img.pixelColor(1, 1)), fromQColor(wnd.palette().color(QPalette::Window)));  // keyed
    EXPECT_EQ(fromQColor(img.pixelColor(18, 18)), RGBCOLOR(160, 60, 20));
    EXPECT_EQ(fromQColor(img.pixelColor(100, 11)), GetSysColor(COLOR_INACTIVECAPTION));
    const Color bottom = fromQColor(img.pixelColor(100, 35));
    const Color active = GetSysColor(COLOR_ACTIVECAPTION);
    // Only red and blue are checked, within 8: the gradient's last row is close to the active
    // caption colour but need not equal it.
    EXPECT_NEAR(GetRValue(bottom), GetRValue(active), 8);
    EXPECT_NEAR(GetBValue(bottom), GetBValue(active), 8);
    EXPECT_EQ(fromQColor(img.pixelColor(100, 2)), fromQColor(wnd.palette().color(QPalette::Window)));

    // The title text is in the caption-text colour somewhere along the band.
    bool text = false;
    for (int x = 5; x < 100 && !text; ++x)
        for (int y = 12; y < 36 && !text; ++y)
            text = fromQColor(img.pixelColor(x, y)) == GetSysColor(COLOR_CAPTIONTEXT);
    EXPECT_TRUE(text);

    // cTitle is also a Qt property, so setting the property by name updates the member.
    counter->setProperty("cTitle", QStringLiteral("1 / 1"));
    EXPECT_EQ(counter->cTitle, "1 / 1");
}

TEST_F(Panels, FilledModePaintsTheSelectedItem) {
    TVMenu::Options o;
    o.nClrText = CLR_BLACK;
    o.nClrPane = GetSysColor(COLOR_BTNFACE);
    o.nHItem = 22;
    o.cModeSel = "FILLED";
    o.nClrPSel = RGBCOLOR(255, 255, 0);
    TVMenu* panel = TVMenu::New(400, 10, 184, 60, &wnd, o);
    panel->AddItem("Uno", "", {});
    panel->AddItem("Dos", "", {});
    // This panel has no title, so items are 22 rows each from row 0, and y 30 falls in item 2
    // (rows 22 to 44).
    click(panel, QPoint(150, 30));
    EXPECT_EQ(panel->nOption, 2);
    EXPECT_EQ(pixel(panel, 150, 30), RGBCOLOR(255, 255, 0));
    EXPECT_EQ(pixel(panel, 150, 5), GetSysColor(COLOR_BTNFACE));
}

TEST_F(Panels, ActionMayCloseTheScreen) {
    auto* screen = new QWidget(&wnd);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    TVMenu* panel = TVMenu::New(0, 0, 184, 60, screen);
    panel->AddItem("Salir", "16_SALIR", [screen](TVMenu*) { screen->close(); });
    screen->show();
    // The QPointer becomes null once the panel is deleted along with its parent screen.
    QPointer<TVMenu> guard(panel);
    click(panel, QPoint(40, 5));
    // WA_DeleteOnClose deletes through a posted DeferredDelete event, which has to be processed
    // here before the guard can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}
