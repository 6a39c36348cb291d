// Each component in a window as a screen shows it, driven a little (hover, choice, typing) and grabbed.
// With COCOVAL_SHOTS_DIR set the pictures are saved there as PNG files for a person to look at.
#include <gtest/gtest.h>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include "ui/authors_table.h"
#include "ui/autoget.h"
#include "ui/bitmaps.h"
#include "ui/image.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

namespace {

// Grabs the widget and checks the picture is not null on every run; only when COCOVAL_SHOTS_DIR is
// set is the directory made and the PNG written, named after the shot.
void save(QWidget* w, const QString& name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name + ".png")));
}

// Title options shared by the panels: 25 pixels high in the system caption colours with a vertical
// gradient. With no bitmap the title gets the up and down button images and opens and closes; with
// one it shows that image and a 15-pixel button.
TVMenu::TitleOptions caption(const QString& bitmap = {}) {
    TVMenu::TitleOptions t;
    t.nHTitle = 25;
    t.nClrTextT = GetSysColor(COLOR_CAPTIONTEXT);
    t.nClrPaneT = GetSysColor(COLOR_INACTIVECAPTION);
    t.nClrPT2 = GetSysColor(COLOR_ACTIVECAPTION);
    t.lVGrad = true;
    if (bitmap.isEmpty()) {
        t.cBmpUp = "TB_UP";
        t.cBmpDown = "TB_DOWN";
        t.lOpenClose = true;
    } else {
        t.cBmpTitle = bitmap;
        t.nHBtn = 15;
    }
    return t;
}

// Options for an action panel in the system button face with 22-pixel items; passing the panel
// above sets oAbove, which the side-panel shot relies on to move a panel up when the one above it
// rolls up.
TVMenu::Options actionPanel(TVMenu* above = nullptr) {
    TVMenu::Options o;
    o.nClrText = CLR_BLACK;
    o.nClrPane = GetSysColor(COLOR_BTNFACE);
    o.nHItem = 22;
    o.cTipoSel = "XBOX";
    o.oAbove = above;
    return o;
}

// A picture of a plate for the image panel and the image control.
QString writePicture(const QTemporaryDir& dir, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(250, 230, 180));
    g.setColorAt(1, QColor(190, 120, 60));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255));
    // The pen width scales with the picture, 6.4 pixels at 640 wide.
    p.setPen(QPen(QColor(120, 120, 120), w / 100.0));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), w * 0.35, h * 0.35);
    p.setBrush(QColor(200, 60, 40));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), w * 0.15, h * 0.15);
    p.end();
    const QString path = dir.filePath("plato.jpg");
    // Saved as JPEG, a lossy format, so the loaded colours can differ slightly from those painted.
    EXPECT_TRUE(img.save(path, "JPG"));
    return path;
}

}  // namespace

// Builds the recipe screen's side column: a counter with a title image, then four action panels
// stacked down it. New takes top, left, width and height, so each panel sits 5 pixels in from the
// left of the 194-wide window (5 + 184 + 5).
TEST(Shots, RecipeScreenSidePanels) {
    QTemporaryDir dir;
    QWidget wnd;
    wnd.resize(194, 1000);
    wnd.setAutoFillBackground(true);

    TVMenu::Options c;
    c.nClrText = CLR_BLACK;
    c.nClrPane = GetSysColor(COLOR_BTNFACE);
    c.nHItem = 22;
    c.cModeSel = "FILLED";
    c.nClrPSel = CLR_WHITE;
    c.nClrTSel = CLR_BLACK;
    TVMenu* counter = TVMenu::New(4, 5, 184, 35, &wnd, c);
    counter->SetTitle("  1.234 /   5.000", caption("BB_RECETAS"));

    // The numerically smaller of the two system highlight colours, used as each panel's box
    // colour.
    const Color box = std::min(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
    int ran = 0;
    // Counts item actions; hovering and rolling a panel up should run none of them.
    auto none = [&ran](TVMenu*) { ++ran; };
    TVMenu* p1 = TVMenu::New(48, 5, 184, 312, &wnd, actionPanel());
    p1->nClrBox = box;
    p1->SetTitle("Recetas", caption());
    // A pair of null pointers marks a separator instead of an item.
    const std::pair<const char*, const char*> items1[] = {{"Nueva", "16_NUEVO"},
                                                          {"Nueva Expres", "16_EXPRES"},
                                                          {"Modificar", "16_MODIF"},
                                                          {"Duplicar", "16_DUPLICA"},
                                                          {"Borrar", "16_BORRAR"},
                                                          {"Buscar", "16_BUSCA"},
                                                          {"Imprimir", "16_IMPRIMIR"},
                                                          {nullptr, nullptr},
                                                          {"E-mail al autor", "16_EMAIL"},
                                                          {"Ver imagen", "16_IMAGEN"},
                                                          {nullptr, nullptr},
                                                          {"Enviar a Excel", "16_EXCEL"},
                                                          {"Configurar rejilla", "16_GRID"},
                                                          {"Salir", "16_SALIR"}};
    for (const auto& [text, bmp] : items1) {
        if (text)
            p1->AddItem(QString::fromUtf8(text), bmp, none);
        else
            p1->AddSeparator();
    }
    // Each panel starts below the previous one's bottom: 48 + 312 + 8 = 368 for this one.
    TVMenu* p2 = TVMenu::New(368, 5, 184, 140, &wnd, actionPanel(p1));
    p2->nClrBox = box;
    p2->SetTitle("Importar y exportar", caption());
    p2->AddItem("Copiar al portapapeles", "16_COPIAR", none);
    p2->AddItem("Pegar desde el portapapeles", "16_PEGAR", none);
    p2->AddItem("Exportar a archivo CVL", "16_EXPORT", none);
    p2->AddItem("Importar desde archivo CVL", "16_IMPORT", none);
    p2->AddItem("Exportar a fichero Word", "16_WORD", none);
    TVMenu* p3 = TVMenu::New(516, 5, 184, 160, &wnd, actionPanel(p2));
    p3->nClrBox = box;
    p3->SetTitle(QString::fromUtf8("Selección de recetas"), caption());
    p3->AddItem("Seleccionar receta", "16_SELECC", none);
    p3->AddItem("Seleccionar duplicadas", "16_SELEC_DUP", none);
    p3->AddItem(QString::fromUtf8("Asistente de selección"), "16_ASISTENTE", none);
    p3->AddItem("Deseleccionar una receta", "16_DESEL1", none);
    p3->AddItem("Deseleccionar todas", "16_DESEL2", none);
    p3->AddItem("Borrar recetas seleccionadas", "16_DESEL3", none);
    TVMenu* p4 = TVMenu::New(680, 5, 184, 204, &wnd, actionPanel(p3));
    p4->nClrBox = box;
    p4->SetTitle("Imagen de la receta", caption());
    TImage::Options io;
    io.lNoBorder = true;
    io.lStretch = true;
    io.cBmpFile = writePicture(dir, 640, 480);
    // The picture goes 35 pixels down, below the 25-pixel title, and 10 in, so 164 pixels fill the
    // 184-wide panel with 10 to spare on each side.
    TZoomImage* photo = TZoomImage::New(35, 10, 164, 164, p4, io);
    photo->SetColor(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));

    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    // Roll up the selection panel with its button; the image panel follows it up.
    const ARect btn = p3->GetaBtn();
    // Clicking 8 pixels inside the title button's top-left corner rolls the panel up.
    QTest::mouseClick(p3, Qt::LeftButton, {}, QPoint(btn.left + 8, btn.top + 8));
    EXPECT_FALSE(p3->lOpened);
    // Rolled up, the selection panel is only its 25-pixel title, so the image panel below it moves
    // from 680 to 516 + 25 + 4 = 545.
    EXPECT_EQ(p4->y(), 516 + 25 + 4);
    // Hover over "Modificar".
    const TVItem* modif = p1->aItems[2].get();
    QTest::mouseMove(p1, QPoint(60, modif->nTop() + 10));
    EXPECT_EQ(p1->nOverOption, 3);
    save(&wnd, "side-panels");
    EXPECT_EQ(ran, 0);
}

// Two panels side by side: on the left a disabled item, a pop-up item and separators in the
// action-panel look; on the right the solid-underline look with a hover gradient, filled
// selection, border, rounded title and line and dotted separators.
TEST(Shots, PanelItemLooks) {
    QWidget wnd;
    wnd.resize(460, 220);
    wnd.setAutoFillBackground(true);
    TVMenu::Options o = actionPanel();
    TVMenu* left = TVMenu::New(5, 5, 220, 210, &wnd, o);
    left->nClrBox = std::min(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
    left->SetTitle("Menús semanales", caption());
    left->AddItem("Nuevo", "16_NUEVO", {});
    TVItem::Options off;
    off.nLString = 10;
    // A condition that always answers false makes the item disabled, which the checks below read
    // from lDisable.
    off.bWhen = [](TVItem*) { return false; };
    TVItem::New(left, "Acciones (desactivado)", "16_STOCK", off);
    left->AddSeparator();
    auto* menu = new QMenu;
    menu->addAction("Lista completa");
    TVItem::Options pop;
    pop.nLString = 10;
    pop.oPopup = menu;
    TVItem::New(left, "Lista de la compra", "16_COMPRA", pop);
    left->AddSeparator(18, "SEPARADOR");
    left->AddItem("Subir valoración", "16_ARRIBA", {});
    left->AddItem("Bajar valoración", "16_ABAJO", {});

    TVMenu::Options s;
    s.nClrText = CLR_BLACK;
    s.nClrPane = RGBCOLOR(239, 243, 255);
    s.nHItem = 22;
    s.cTipoSel = "SOLIDUNDERLINE";
    s.nClrPOver = RGBCOLOR(255, 230, 160);
    s.nClrPOver2 = RGBCOLOR(255, 200, 90);
    s.cModeSel = "FILLED";
    s.nClrPSel = RGBCOLOR(200, 220, 250);
    s.lBorder = true;
    s.nClrBorder = RGBCOLOR(120, 140, 170);
    // Top 5, left 235: beside the left panel, filling the 460-wide window (235 + 220 + 5).
    TVMenu* right = TVMenu::New(5, 235, 220, 210, &wnd, s);
    TVMenu::TitleOptions t;
    t.lRndSquare = true;
    t.nClrPT2 = RGBCOLOR(120, 160, 230);
    right->SetTitle("Clasificación francesa", t);
    right->AddItem("Nueva rama", "16_RAMA", {});
    right->AddItem("Nueva hoja", "16_HOJA", {});
    TVItem::Options line;
    line.nFixHeight = 10;
    line.cSeparator = "LINE";
    line.nColorSep = RGBCOLOR(120, 140, 170);
    // An empty item with a fixed 10-pixel height and the LINE separator draws as a rule in
    // nColorSep.
    TVItem::New(right, "", "", line);
    right->AddItem("Ver recetas", "16_RECETAS", {});
    // The same separator item as the rule, but dotted.
    TVItem::Options dots = line;
    dots.cSeparator = "DOTDOT";
    TVItem::New(right, "", "", dots);
    right->AddItem("Agrupar valoraciones", "16_AGRUPA", {});
    right->AddItem("Visitar sitio web", "16_INTERNET", {});

    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    // Click the first item to select it, then rest the pointer on the fourth entry, Ver recetas;
    // the rule at index 2 counts as an entry.
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(60, right->aItems[0]->nTop() + 10));
    QTest::mouseMove(right, QPoint(60, right->aItems[3]->nTop() + 10));
    save(&wnd, "panel-item-looks");

    // What the pictures show. Left: the disabled item embossed in grey, the pop-up item's arrow 12
    // pixels from the right edge in the text colour.
    const QImage l = left->grab().toImage();
    const TVItem* disabled = left->aItems[1].get();
    EXPECT_TRUE(disabled->lDisable);
    // Counts pixels of exactly (192,192,192) inside the disabled item's rows; more than 20 means
    // the grey emboss was drawn.
    int grey = 0;
    for (int y = disabled->nTop(); y < disabled->nBottom(); ++y)
        for (int x = 0; x < l.width(); ++x) grey += l.pixelColor(x, y) == QColor(192, 192, 192);
    EXPECT_GT(grey, 20);
    const TVItem* popup = left->aItems[3].get();
    ASSERT_EQ(popup->cCaption, "Lista de la compra");
    // At mid-height, 11 pixels in from the item's right edge falls on the dark arrow, while 4
    // pixels in is still the light pane.
    EXPECT_LT(qGray(l.pixel(popup->nLeft() + popup->nWidth() - 11, popup->nTop() + popup->nHeight() / 2)),
              80);
    EXPECT_GT(qGray(l.pixel(popup->nLeft() + popup->nWidth() - 4, popup->nTop() + popup->nHeight() / 2)),
              160);
    // Right: the clicked item selected and filled in the selection colour, the one under the pointer
    // in the hover gradient (its light end on the left), the line separator in its colour.
    const QImage r = right->grab().toImage();
    EXPECT_EQ(right->nOption, 1);
    const TVItem* chosen = right->aItems[0].get();
    // Near the chosen item's right end, where no text or image reaches, the pane shows the
    // selection fill nClrPSel.
    EXPECT_EQ(r.pixelColor(chosen->nLeft() + chosen->nWidth() - 4, chosen->nTop() + 2),
              QColor(200, 220, 250));
    const TVItem* hovered = right->aItems[3].get();
    EXPECT_EQ(right->nOverOption, 4);
    // A pixel in from each end of the hovered item; the tolerance of 6 below allows for the
    // gradient's steps not landing exactly on its end colours.
    const QColor start = r.pixelColor(hovered->nLeft() + 1, hovered->nTop() + 2);
    const QColor end = r.pixelColor(hovered->nLeft() + hovered->nWidth() - 2, hovered->nTop() + 2);
    EXPECT_EQ(start.red(), 255);
    EXPECT_GT(start.green(), end.green());
    EXPECT_NEAR(start.green(), 230, 6);
    EXPECT_NEAR(end.green(), 200, 6);
    const TVItem* rule = right->aItems[2].get();
    // 40 pixels in and at mid-height lies on the rule.
    EXPECT_EQ(r.pixelColor(rule->nLeft() + 40, rule->nTop() + rule->nHeight() / 2), QColor(120, 140, 170));
}

// The tab strip under a white 30-pixel band, opened on tab 3, shot before and after a click on tab
// 7.
TEST(Shots, TabStrip) {
    QWidget wnd;
    wnd.resize(900, 60);
    wnd.setAutoFillBackground(true);
    auto* grid = new QLabel(&wnd);
    grid->setGeometry(0, 0, 900, 30);
    grid->setAutoFillBackground(true);
    grid->setPalette(QPalette(Qt::white));
    TTabs::Options o;
    o.nOption = 3;
    o.lPixel = true;
    o.nWidth = 900;
    o.nHeight = 24;
    int chosen = 0;
    o.bAction = [&chosen](int n) { chosen = n; };
    TTabs* tabs =
        TTabs::New(30, 0,
                   {" Receta ", " Código ", " Tipo de plato ", " Cocinado ", " C.Francesa ", "I.Principal ",
                    " Autor ", " Publicación ", " Valoración ", " Referencia ", " R.Seleccionadas "},
                   &wnd, o);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    save(&wnd, "tab-strip-3");
    // Tabs start at 8 and step by width plus 17, so six steps give tab 7's left edge; the click
    // lands 12 pixels into it, on row 10.
    int x = 8;
    for (int i = 0; i < 6; ++i) x += tabs->aSizes[size_t(i)] + 17;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(x + 12, 10));
    // The action gets the 1-based number of the clicked tab.
    EXPECT_EQ(chosen, 7);
    save(&wnd, "tab-strip-7");
}

// An author field that completes typed letters from the names in an authors table, loaded through
// a TAGet.
TEST(Shots, AutocompletingField) {
    QWidget wnd;
    wnd.resize(360, 60);
    auto* label = new QLabel("Autor:", &wnd);
    label->setGeometry(10, 18, 60, 24);
    auto* field = new TAutoGet(&wnd);
    field->setGeometry(70, 18, 280, 24);
    AuthorsTable authors;
    // The literal is split after the hex escape so the next letter is not read as more hex digits.
    for (const char* name : {"ADRIA FERRAN",
                             "ARGUI\xD1"
                             "ANO KARLOS",
                             "ARZAK JUAN MARI", "BERASATEGUI MARTIN", "PEREZ SIMON"})
        authors.add(name);
    TAGet holder;
    holder.Load(authors.ws);
    field->ReDefine(&holder.aAut);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    wnd.activateWindow();
    field->setFocus();
    // Typing ar is expected to complete to ARZAK JUAN MARI although another name also starts with
    // those letters; adding g then completes to that other name.
    QTest::keyClicks(field, "ar");
    EXPECT_EQ(field->text(), "ARZAK JUAN MARI");
    QTest::keyClicks(field, "g");
    EXPECT_EQ(field->text(), QString::fromUtf8("ARGUIÑANO KARLOS"));
    save(&wnd, "autocompleting-field");
}

// An 800x600 picture in two 200x200 controls, one fitted and one stretched, with white as the pane
// colour the checks look for.
TEST(Shots, ImageControlFitsThePicture) {
    QTemporaryDir dir;
    QWidget wnd;
    wnd.resize(440, 230);
    TImage::Options o;
    o.cBmpFile = writePicture(dir, 800, 600);
    TZoomImage* fitted = TZoomImage::New(10, 10, 200, 200, &wnd, o);
    fitted->SetColor(128, CLR_WHITE);
    o.lStretch = true;
    // Stretched, at top 10 and left 230, beside the fitted one: 230 + 200 + 10 fills the 440-wide
    // window.
    TZoomImage* stretched = TZoomImage::New(10, 230, 200, 200, &wnd, o);
    stretched->SetColor(128, CLR_WHITE);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    save(&wnd, "image-control");

    // The 4:3 picture: fitted, as wide as the control and three quarters as high from its top-left
    // corner, the rest in the pane colour; stretched, over the whole control.
    auto pictureRows = [](TZoomImage* w) {
        // Counts rows of the contents where the pixel 2 in from the left is not white, that is
        // rows the picture covers.
        const QImage img = w->grab().toImage();
        const QRect area = w->contentsRect();
        int rows = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            rows += img.pixelColor(area.left() + 2, y) != Qt::white;
        return rows;
    };
    const QRect area = fitted->contentsRect();
    // Fitted keeps 4:3 at full width: a 200-wide contents area would give 150 picture rows.
    EXPECT_EQ(pictureRows(fitted), area.width() * 3 / 4);
    EXPECT_EQ(pictureRows(stretched), stretched->contentsRect().height());
    const QImage img = fitted->grab().toImage();
    // The fitted picture starts at the top-left corner, and the last row is left to the pane.
    EXPECT_NE(img.pixelColor(area.left(), area.top()), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(area.left() + 2, area.bottom()), QColor(Qt::white));
}

// Paints samples of the drawing helpers along the left of one image, then every component image in
// four forms, and shows the sheet in a label.
TEST(Shots, DrawingHelpersAndImages) {
    QWidget wnd;
    wnd.resize(620, 330);
    auto* sheet = new QLabel(&wnd);
    sheet->setGeometry(0, 0, 620, 330);
    QImage img(620, 330, QImage::Format_RGB32);
    img.fill(toQColor(GetSysColor(COLOR_BTNFACE)));
    QPainter p(&img);
    C5DEGRADA(p, {10, 10, 110, 60}, GetSysColor(COLOR_INACTIVECAPTION), GetSysColor(COLOR_ACTIVECAPTION),
              true);
    DEGRADASO(p, {10, 70, 110, 200}, CLR_BLACK, CLR_WHITE, false);
    DEGRADASO(p, {10, 210, 110, 330}, RGBCOLOR(29, 87, 199), CLR_WHITE, true);
    ARROWUP(p, 120, 10, 140, 30, CLR_BLACK);
    ARROWDOWN(p, 120, 40, 140, 60, CLR_BLACK);
    BOX(p, {120, 70, 140, 120}, RGBCOLOR(200, 0, 0));
    BOXEX(p, {120, 130, 140, 180}, RGBCOLOR(0, 120, 0));
    DRAWEDGE(p, {120, 190, 140, 240}, BDR_RAISEDINNER, BF_RECT);
    DRAWEDGE(p, {120, 250, 140, 300}, EDGE_BUMP, BF_RECT);
    p.setPen(QColor(0, 0, 255));
    ROUNDRECT(p, 120, 310, 140, 360, 8, 8);
    // Every image of the components, at their size, grayed and in the disabled look, then doubled.
    const QStringList names{
        "TB_UP",       "TB_DOWN",     "16_NUEVO",     "16_MODIF",     "16_DUPLICA", "16_BORRAR",
        "16_BUSCA",    "16_IMPRIMIR", "16_EXCEL",     "16_GRID",      "16_SALIR",   "16_EMAIL",
        "16_INTERNET", "16_IMAGEN",   "16_COPIAR",    "16_PEGAR",     "16_EXPORT",  "16_IMPORT",
        "16_WORD",     "16_SELECC",   "16_SELEC_DUP", "16_ASISTENTE", "16_DESEL1",  "16_DESEL2",
        "16_DESEL3",   "16_CHECK",    "16_ARRIBA",    "16_ABAJO",     "16_AGRUPA",  "16_ALIMENTO",
        "16_COMPRA",   "16_RECETAS",  "16_HOJA",      "16_RAMA",      "16_STOCK",   "16_EXPRES"};
    // Eighteen images to a row, 33 apart, rows 80 apart from y = 160; the 21st name (i = 20) goes
    // to column 2 of row 1, at x = 76, y = 240. Each column holds the image, its gray copy 18
    // below, its disabled look 36 below and the SVG source at 32x32, 54 below.
    for (int i = 0; i < names.size(); ++i) {
        const QImage bmp = ui::resourceImage(names[i]);
        // Every image must load at 16x16; the name is printed if one does not.
        ASSERT_EQ(bmp.size(), QSize(16, 16)) << names[i].toStdString();
        const int x = 10 + (i % 18) * 33, y = 160 + (i / 18) * 80;
        p.drawImage(x, y, bmp);
        p.drawImage(x, y + 18, BMPTOGRAY(bmp));
        DRAWSTATE(p, bmp, x, y + 36, 16, 16);
        QSvgRenderer(ui::findResource(names[i])).render(&p, QRectF(x, y + 54, 32, 32));
    }
    p.end();
    sheet->setPixmap(QPixmap::fromImage(img));
    wnd.show();
    save(&wnd, "drawing-helpers-and-images");
}
