// The recipe screen driven as a person would: keys, clicks, tabs, panels; its settings keys; its
// deletion, search and photo.
#include "recipes/screen.h"
#include "catalogues/tables.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "entry/entry.h"
#include "recipes/columns.h"
#include "recipes/rules.h"
#include "shell/application.h"
#include "shell/commands.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/shell_support.h"
#include "support.h"
#include "support/desktop.h"
#include "support/painted.h"
#include "ui/image.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using recipes::RecipeScreen;
using testdata::ansi;

namespace {

// Runs `f` on the next modal dialog once it is up (polling the event loop), for at most `tries` polls
// 5 ms apart; the poll ends either way, so it never reaches into a later test.
void onModal(std::function<void(QDialog*)> f, int tries = 400) {
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [f, poll](int left) {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            f(d);
            return;
        }
        if (left > 0) QTimer::singleShot(5, [poll, left] { (*poll)(left - 1); });
    };
    QTimer::singleShot(0, [poll, tries] { (*poll)(tries); });
}

class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

struct Screen : ::testing::Test {
    testdata::Tables t;
    QTemporaryDir home;
    TApplication* app = nullptr;
    std::vector<recipes::ActionCall> calls;
    int closes = 0;

    void SetUp() override {
        app = new TApplication(home.path() + "/");
        app->oWndMain->resize(1000, 700);
        app->oWndMain->show();
        setOAPP(app);
        // The first display's start-up check (version, files, first opening) runs before the test.
        shelltest::waitForFirstDisplay(app);
        msg::clear();
        catalogue::setTableAccess({[this]() -> dbf::Workspace& { return t.ws; },
                                   [this] {
                                       if (!t.ws.find("RE")) t.openAll();
                                       return true;
                                   },
                                   [this] {
                                       ++closes;
                                       t.closeAll();
                                   }});
        for (const char* name : {"REEDITA", "REEDITAEXPRES", "REIMPRIME", "RECOPIAR", "RESELECC1"})
            commands::add(name, [this] { calls.push_back(*recipes::pendingAction()); });
        // Titles sort: Arroz, Bizcocho, Crema, Dorada, Empanada.
        t.recipe("R05", "Empanada", {{"RETIPOCOC", "Horno"}, {"REEPOCA", 1010.0}});
        t.recipe("R02", "Bizcocho", {{"RESELECC", "X"}, {"RETIPOCOC", "Horno"}, {"REEXPRES", true}});
        t.recipe("R04", "Dorada",
                 {{"RETIPOCOC", "Plancha"}, {"REEMAIL", "autor@ejemplo.es?bcc=otro@ejemplo.es"}});
        t.recipe("R01", "Arroz", {{"RETIPOCOC", "Cazuela"}});
        t.recipe("R03", "Crema", {{"RESELECC", "X"}, {"RETIPOCOC", "Frio"}});
    }
    void TearDown() override {
        if (app->oDlg) app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setOAPP(nullptr);
        delete app;
        msg::clear();
    }

    RecipeScreen* open() {
        RECETAS();
        RecipeScreen* s = RecipeScreen::current();
        EXPECT_NE(s, nullptr);
        return s;
    }
    void closeScreen() {
        app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString ini(const QString& key) { return IniFile(app->cInifile).read("Browse", key, "?"); }
    void setIni(const QString& key, const QString& v) { IniFile(app->cInifile).write("Browse", key, v); }
    std::string title(RecipeScreen* s) { return testdata::trim(s->area().getString("RETITULO")); }
    int row(RecipeScreen* s) { return s->grid()->currentIndex().row(); }
    QString counterText(RecipeScreen* s) { return s->counter()->cTitle; }
    TVItem* item(RecipeScreen* s, int panel, const QString& caption) {
        for (auto& i : s->panel(panel)->aItems)
            if (i->cCaption == caption) return i.get();
        return nullptr;
    }
    void clickItem(RecipeScreen* s, int panel, const QString& caption) {
        TVItem* i = item(s, panel, caption);
        ASSERT_NE(i, nullptr) << caption.toStdString();
        TVMenu* p = s->panel(panel);
        const QPoint at(40, i->nTop() + i->nHeight() / 2);
        QTest::mouseMove(p, at);
        QTest::mouseClick(p, Qt::LeftButton, {}, at);
    }
    void key(RecipeScreen* s, Qt::Key k, const QString& text = {}, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(s->grid(), &press);
    }
};

// Where the splitter must stand for the side panels' captions to show whole.
int wideEnough(RecipeScreen* s) {
    int needed = 0;
    for (int n = 1; n <= 4; ++n) needed = std::max(needed, s->panel(n)->nNeededWidth());
    return 10 + needed + 10;
}

// A photo of one colour (200, 60, 40) in the folder.
QString onePhoto(const QTemporaryDir& dir, int width, int height) {
    const QString photo = dir.filePath("plato.png");
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(200, 60, 40));
    EXPECT_TRUE(img.save(photo));
    return photo;
}

}  // namespace

TEST_F(Screen, OpensWithItsGridPanelsAndTabs) {
    RecipeScreen* s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8("Gestión de recetas de cocina"));
    EXPECT_EQ(app->oGrid, s->grid());
    EXPECT_EQ(app->oTab, s->tabs());
    QTableView* g = s->grid();
    ASSERT_EQ(g->model()->columnCount(), 36);
    const std::pair<int, const char*> heads[] = {
        {0, "Epoca"},       {6, "Express"},           {7, "Código"},     {9, "Categoría"},
        {15, "Comensales"}, {31, "Fch. preparación"}, {35, "Fecha inc."}};
    for (const auto& [c, h] : heads)
        EXPECT_EQ(g->model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(h)) << c;
    // The given widths, or more where the header would not fit.
    EXPECT_EQ(g->columnWidth(0), std::max(35, g->horizontalHeader()->sectionSizeHint(0)));
    EXPECT_EQ(g->columnWidth(8), 255);
    EXPECT_EQ(g->columnWidth(31), 120);
    // Bitmap cells show their picture centred and no text; the category is computed.
    const QModelIndex season = g->model()->index(4, 0);  // Empanada, 1010
    EXPECT_TRUE(season.data().toString().isEmpty());
    EXPECT_FALSE(season.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(season.data(grid::CargoRole).toDouble(), 1010.0);
    EXPECT_EQ(g->model()->index(0, 9).data().toString(), "Entradas");

    EXPECT_EQ(s->tabs()->aPrompts, recipes::tabPrompts());
    EXPECT_EQ(s->tabs()->nOption, 1);
    EXPECT_EQ(s->tabs()->height(), 24);
    const char* titles[] = {"Recetas", "Importar y exportar", "Selección de recetas", "Imagen de la receta"};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s->panel(i)->cTitle, QString::fromUtf8(titles[i - 1]));
    EXPECT_EQ(s->panel(1)->aItems.size(), 14u);  // 12 commands, 2 separators
    EXPECT_EQ(s->panel(2)->aItems.size(), 5u);
    EXPECT_EQ(s->panel(3)->aItems.size(), 6u);
    EXPECT_TRUE(s->panel(4)->aItems.empty());
    // Units of two pixels: split 102 puts the splitter at 204 and the panels 184 wide at 10, unless
    // their captions need more.
    const int column = std::max(204, wideEnough(s));
    EXPECT_EQ(s->splitter()->position(), column);
    EXPECT_EQ(s->grid()->x(), column + 2);
    EXPECT_EQ(s->panel(1)->geometry(), QRect(10, 48, column - 20, 312));
    EXPECT_EQ(s->image()->geometry(), QRect(10, 35, 164, 164));
    // No keys yet: record 1 (the last of five by title).
    EXPECT_EQ(counterText(s), "      5 /       5");
    EXPECT_EQ(title(s), "Empanada");
    EXPECT_TRUE(s->grid()->hasFocus() || !QApplication::focusWidget());
}

// The keys written on close come back at the next opening; out-of-range values are ignored.
TEST_F(Screen, SettingsKeysWrittenOnCloseAndReadBack) {
    RecipeScreen* s = open();
    s->chooseTab(4);  // cooking type + title: Cazuela Arroz, Frio Crema, Horno Bizcocho, Horno Empanada, ...
    s->grid()->setCurrentIndex(s->grid()->model()->index(2, 0));
    EXPECT_EQ(title(s), "Bizcocho");
    s->grid()->setColumnWidth(8, 300);
    s->grid()->horizontalHeader()->hideSection(20);
    s->splitter()->setPosition(240);
    s->panel(2)->Switch();
    const uint32_t recno = s->area().recNo();
    closeScreen();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ini("ReOrder"), "4");
    EXPECT_EQ(ini("ReRecno"), QString::number(recno));
    EXPECT_EQ(ini("ReSplit"), "120");
    EXPECT_EQ(ini("ReBar1"), "1");
    EXPECT_EQ(ini("ReBar2"), "0");
    EXPECT_EQ(ini("ReBar4"), "1");
    EXPECT_FALSE(ini("ReState").isEmpty());

    s = open();
    EXPECT_EQ(s->area().order(), 4u);
    EXPECT_EQ(s->tabs()->nOption, 4);
    EXPECT_EQ(title(s), "Bizcocho");
    EXPECT_EQ(row(s), 2);
    EXPECT_EQ(s->grid()->columnWidth(8), 300);
    EXPECT_TRUE(s->grid()->horizontalHeader()->isSectionHidden(20));
    EXPECT_EQ(s->splitter()->position(), 240);
    EXPECT_EQ(s->panel(1)->width(), 220);
    EXPECT_FALSE(s->panel(2)->lOpened);
    EXPECT_TRUE(s->panel(3)->lOpened);
    closeScreen();

    // Out of range: order above the tabs, split too small, a record past the table or 0: defaults and top.
    struct Case {
        const char* order;
        const char* recno;
        const char* split;
        unsigned wantOrder;
        const char* wantTitle;
        int wantSplit;
    };
    const Case cases[] = {{"99", "3", "5", 1, "Dorada", 204},
                          {"0", "0", "abc", 1, "Arroz", 204},
                          {"-2", "6", "9000", 1, "Arroz", 204},
                          {"2", "5", "110", 2, "Crema", 220},
                          {"11", "1", "102", 11, "Bizcocho", 204}};
    for (const Case& c : cases) {
        setIni("ReOrder", c.order);
        setIni("ReRecno", c.recno);
        setIni("ReSplit", c.split);
        setIni("ReState", "garbage,,:");
        s = open();
        EXPECT_EQ(s->area().order(), c.wantOrder) << c.order;
        EXPECT_EQ(title(s), c.wantTitle) << c.order << " " << c.recno;
        EXPECT_EQ(s->splitter()->position(), std::max(c.wantSplit, wideEnough(s))) << c.split;
        closeScreen();
    }
}

TEST_F(Screen, TabElevenShowsTheSelectedFromTheTopOtherTabsKeepTheRecipe) {
    RecipeScreen* s = open();
    s->grid()->setCurrentIndex(s->grid()->model()->index(3, 0));  // Dorada
    s->chooseTab(2);                                              // by code: R04 stays current
    EXPECT_EQ(title(s), "Dorada");
    EXPECT_EQ(row(s), 3);
    s->chooseTab(11);
    EXPECT_EQ(s->grid()->model()->rowCount(), 2);
    EXPECT_EQ(title(s), "Bizcocho");
    EXPECT_EQ(row(s), 0);
    EXPECT_EQ(counterText(s), "      1 /       2");
    // Dorada is not selected: back on tab 1 from Crema, Crema stays.
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));
    s->chooseTab(1);
    EXPECT_EQ(title(s), "Crema");
    // A press on the strip chooses too.
    EXPECT_EQ(s->tabs()->option(), 1);
}

TEST_F(Screen, KeysOfTheGrid) {
    RecipeScreen* s = open();
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));  // Bizcocho, express
    key(s, Qt::Key_Return);
    key(s, Qt::Key_Insert);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "REEDITA");  // Enter: the full editor even for an express recipe
    EXPECT_EQ(calls[0].mode, 2);
    EXPECT_EQ(calls[0].grid, s->grid());
    EXPECT_EQ(calls[0].counter, s->counter());
    EXPECT_EQ(calls[1].mode, 1);
    // A double click opens the editor of the recipe's kind.
    const QRect cell = s->grid()->visualRect(s->grid()->model()->index(1, 8));
    QTest::mouseClick(s->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(s->grid()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].name, "REEDITAEXPRES");
    EXPECT_EQ(calls[2].mode, 2);

    // Keypad 5 and a letter open the search with the character and the cursor after it.
    for (auto [k, text, mods, want] : {std::tuple{Qt::Key_5, "5", Qt::KeypadModifier, "5"},
                                       std::tuple{Qt::Key_G, "g", Qt::NoModifier, "G"}}) {
        QString seen;
        int pos = -1, edits = -1;
        onModal([&](QDialog* d) {
            auto* f = d->findChild<QLineEdit*>("101");
            seen = f->text();
            pos = f->cursorPosition();
            edits = app->nEdit;
            d->reject();
        });
        key(s, k, text, mods);
        EXPECT_EQ(seen, want);
        EXPECT_EQ(pos, 1);
        EXPECT_EQ(edits, 1);
        EXPECT_EQ(app->nEdit, 0);
    }
    // Keys that type nothing printable (a blank included) open nothing.
    bool opened = false;
    onModal(
        [&](QDialog* d) {
            opened = true;
            d->reject();
        },
        20);
    key(s, Qt::Key_F5);
    key(s, Qt::Key_Backspace, "\b");
    key(s, Qt::Key_Space, " ");
    key(s, Qt::Key_A, "a", Qt::ControlModifier);
    QTest::qWait(150);
    EXPECT_FALSE(opened);
    // Esc closes the window.
    key(s, Qt::Key_Escape);
    EXPECT_EQ(RecipeScreen::current(), nullptr);
    EXPECT_EQ(closes, 1);
}

TEST_F(Screen, SearchFindsOrSaysSoAndStaysPut) {
    RecipeScreen* s = open();
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));
    onModal([](QDialog* d) {
        d->findChild<QLineEdit*>("101")->setText("dor");
        d->accept();
    });
    clickItem(s, 1, "Buscar");
    EXPECT_EQ(title(s), "Dorada");
    EXPECT_EQ(row(s), 3);
    EXPECT_EQ(counterText(s), "      4 /       5");
    onModal([](QDialog* d) {
        d->findChild<QLineEdit*>("101")->setText("ZUMO");
        d->accept();
    });
    clickItem(s, 1, "Buscar");
    EXPECT_EQ(title(s), "Dorada");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, msg::Kind::Alert);
    EXPECT_EQ(m[0].text, "No encuentro esa receta.");
}

TEST_F(Screen, DeletionAsksAndStandsOnTheFollowingRecipe) {
    RecipeScreen* s = open();
    s->grid()->setCurrentIndex(s->grid()->model()->index(2, 0));  // Crema
    msg::queueAnswer(false);
    key(s, Qt::Key_Delete);
    auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, QString::fromUtf8("¿ Está seguro de borrar esta receta ?\r\nCrema"));
    EXPECT_EQ(s->grid()->model()->rowCount(), 5);
    msg::queueAnswer(true);
    clickItem(s, 1, "Borrar");
    EXPECT_EQ(s->grid()->model()->rowCount(), 4);
    EXPECT_EQ(title(s), "Dorada");
    EXPECT_EQ(row(s), 2);
    EXPECT_EQ(counterText(s), "      3 /       4");
    EXPECT_EQ(app->nEdit, 0);
    // The last of the order: the new last one.
    s->grid()->setCurrentIndex(s->grid()->model()->index(3, 0));  // Empanada
    msg::queueAnswer(true);
    key(s, Qt::Key_Delete);
    EXPECT_EQ(title(s), "Dorada");
    EXPECT_EQ(row(s), 2);
    EXPECT_EQ(counterText(s), "      3 /       3");
}

// On an empty table (or an empty tab 11) the deletion asks nothing and changes nothing.
TEST_F(Screen, DeletingOnAnEmptyTableAsksNothing) {
    RecipeScreen* s = open();
    s->area().setOrder(0u);
    for (s->area().goTop(); !s->area().eof(); s->area().skip()) s->area().put("RESELECC", std::string(" "));
    s->area().commit();
    s->chooseTab(11);
    ASSERT_EQ(s->grid()->model()->rowCount(), 0);
    key(s, Qt::Key_Delete);
    clickItem(s, 1, "Borrar");
    EXPECT_TRUE(msg::takeMessages().empty());
    EXPECT_EQ(t.rows("RE"), 5);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Screen, PhotoPanelAndPhotoView) {
    QTemporaryDir pics;
    const QString photo = onePhoto(pics, 300, 200);
    t.recipe("R06", "Aceitunas", {{"REIMAGEN", photo.toStdString()}});
    t.recipe("R07", "Ajo blanco", {{"REIMAGEN", pics.filePath("no-esta.png").toStdString()}});
    setIni("ReRecno", "6");
    RecipeScreen* s = open();
    EXPECT_EQ(title(s), "Aceitunas");
    EXPECT_TRUE(s->image()->isVisible());
    EXPECT_EQ(s->image()->cBmpFile, photo);
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));  // a missing file
    EXPECT_FALSE(s->image()->isVisible());
    s->grid()->setCurrentIndex(s->grid()->model()->index(2, 0));  // no file
    EXPECT_FALSE(s->image()->isVisible());

    clickItem(s, 1, "Ver imagen");
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));
    clickItem(s, 1, "Ver imagen");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, "La receta no tiene asociada ninguna imagen.");
    EXPECT_EQ(m[1].text,
              "No existe el fichero de imagen asociado a la receta.Por favor revise la ruta y el "
              "nombre del fichero.");
    s->grid()->setCurrentIndex(s->grid()->model()->index(0, 0));
    QString shownTitle;
    int edits = -1;
    onModal([&](QDialog* d) {
        shownTitle = d->windowTitle();
        edits = app->nEdit;
        auto* view = d->findChild<TZoomImage*>("102");
        EXPECT_TRUE(view && !view->hBitmap.isNull());
        d->accept();
    });
    clickItem(s, 1, "Ver imagen");
    EXPECT_EQ(shownTitle, "Aceitunas");
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(app->nEdit, 0);
}

// A recipe whose picture file holds no picture is said once, when it is shown, and its panel shows
// nothing of the photo before it; moving the cursor over the recipes says nothing more.
TEST_F(Screen, AnUnreadablePictureIsSaidOncePerRecipeNotAtEveryMove) {
    QTemporaryDir pics;
    const QString photo = onePhoto(pics, 300, 200);
    const QString text = pics.filePath("nota.jpg");
    const QString cut = pics.filePath("cortada.bmp");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Esto no es una foto.");
        QFile bmp(cut);
        ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
        const QByteArray whole = testdata::bmpBytes(64, 64, QColor(200, 60, 40));
        bmp.write(whole.left(whole.size() / 2));  // the pixel data cut in half
    }
    t.recipe("R06", "Aceitunas", {{"REIMAGEN", text.toStdString()}});
    t.recipe("R07", "Ajo blanco", {{"REIMAGEN", photo.toStdString()}});
    t.recipe("R08", "Alcachofas", {{"REIMAGEN", cut.toStdString()}});
    setIni("ReRecno", "6");
    msg::clear();
    RecipeScreen* s = open();
    ASSERT_EQ(title(s), "Aceitunas");
    auto said = [] {
        int n = 0;
        for (const msg::Message& m : msg::takeMessages()) {
            EXPECT_TRUE(m.text.startsWith(QString::fromUtf8("No se puede leer la imagen del fichero")))
                << m.text.toStdString();
            ++n;
        }
        return n;
    };
    EXPECT_EQ(said(), 1);  // when the screen opens on it
    // The panel's picture: nothing of a photo's colour.
    auto photoShown = [&] {
        const QImage shot = s->image()->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y) == QColor(200, 60, 40)) return true;
        return false;
    };
    EXPECT_FALSE(s->image()->isVisible() && photoShown());
    s->grid()->setFocus();
    QTest::keyClick(s->grid(), Qt::Key_Down);  // Ajo blanco: its photo
    ASSERT_EQ(title(s), "Ajo blanco");
    EXPECT_TRUE(photoShown());
    EXPECT_EQ(said(), 0);
    QTest::keyClick(s->grid(), Qt::Key_Down);  // Alcachofas: a picture cut short, said once
    ASSERT_EQ(title(s), "Alcachofas");
    EXPECT_EQ(said(), 1);
    EXPECT_FALSE(s->image()->isVisible() && photoShown());  // nothing of the photo before it
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(s->grid(), Qt::Key_Up);
        QTest::keyClick(s->grid(), Qt::Key_Up);
        QTest::keyClick(s->grid(), Qt::Key_Down);
        QTest::keyClick(s->grid(), Qt::Key_Down);
    }
    QTest::keyClick(s->grid(), Qt::Key_Down);  // past the last: the cursor stays
    EXPECT_EQ(said(), 0);
}

// The photo panel shows the picture shrunk to its square with its proportions (a 4:3 photo fills the
// width and three quarters of the height, from the top-left corner); a 16-bit-a-channel PNG shows too.
TEST_F(Screen, ThePhotoPanelKeepsThePicturesProportions) {
    QTemporaryDir pics;
    const QString photo = onePhoto(pics, 800, 600);
    const QString wide = QString(COCOVAL_FIXTURES) + "/images/rgb48.png";
    t.recipe("R06", "Aceitunas", {{"REIMAGEN", photo.toStdString()}});
    t.recipe("R07", "Ajo blanco", {{"REIMAGEN", wide.toStdString()}});
    setIni("ReRecno", "6");
    RecipeScreen* s = open();
    // The painted extent of a colour in a grab of the panel's picture.
    auto extent = [](QWidget* w, QColor colour) {
        const QImage shot = w->grab().toImage();
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                    std::abs(c.blue() - colour.blue()) < 8)
                    box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    TZoomImage* panel = s->image();
    ASSERT_TRUE(panel->isVisible());
    const QSize side = panel->contentsRect().size();
    ASSERT_EQ(side.width(), side.height());
    const QRect shown = extent(panel, QColor(200, 60, 40));
    EXPECT_EQ(shown.topLeft(), panel->contentsRect().topLeft());
    EXPECT_EQ(shown.width(), side.width());
    EXPECT_NEAR(shown.height(), side.width() * 3 / 4, 1);

    msg::clear();
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));  // Ajo blanco
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(msg::takeMessages().empty());
    EXPECT_EQ(extent(panel, QColor(255, 0, 0)).size(), QSize(20, 30));  // its red half, at its own size
}

// The side panels are laid out from their captions: each one is drawn whole, the longest
// ("Pegar desde el portapapeles", "Borrar recetas seleccionadas") too, with the default split.
TEST_F(Screen, TheSidePanelsShowEveryCaptionWhole) {
    RecipeScreen* s = open();
    QStringList seen;
    for (int n = 1; n <= 4; ++n) {
        TVMenu* panel = s->panel(n);
        const QFontMetrics fm(panel->font());
        for (const auto& item : panel->aItems) {
            if (item->cCaption.isEmpty()) continue;
            seen << item->cCaption;
            const int left = (item->nLString ? item->nLString : panel->nLeftMargen) +
                             (item->nImage > 0 ? panel->nMargen : 0);
            EXPECT_LE(left + fm.horizontalAdvance(item->cCaption), item->nWidth())
                << item->cCaption.toStdString();
        }
    }
    EXPECT_TRUE(seen.contains("Pegar desde el portapapeles"));
    EXPECT_TRUE(seen.contains("Borrar recetas seleccionadas"));
    // The grid moved over with the splitter.
    EXPECT_GE(s->grid()->x(), s->panel(1)->geometry().right());
}

// At the default window, read from what the grid paints: every code stands whole in its cell,
// ten-character codes and codes that differ only in their last character alike.
TEST_F(Screen, CodesShowWholeAtTheDefaultWindow) {
    app->oWndMain->resize(805, 586);
    for (const char* code : {"R000000", "R000009", "AR01234567", "WWWWWWWWWW"})
        t.recipe(code, std::string("Tortilla ") + code);
    RecipeScreen* s = open();
    ASSERT_TRUE(s);
    QTableView* g = s->grid();
    const std::vector<painted::Text> texts = painted::texts(g->viewport());
    QStringList seen;
    for (int row = 0; row < g->model()->rowCount(); ++row) {
        const QString code = g->model()->index(row, 7).data().toString().trimmed();
        const QRect cell = g->visualRect(g->model()->index(row, 7));
        ASSERT_TRUE(g->viewport()->rect().contains(cell)) << code.toStdString();
        const std::vector<painted::Text> inCell = painted::textsIn(texts, cell);
        ASSERT_EQ(inCell.size(), 1u) << code.toStdString();
        EXPECT_EQ(inCell[0].text.trimmed(), code);
        // Whole: the text ends inside its cell, which clips what passes its edge.
        EXPECT_LE(inCell[0].rect.right(), cell.right() + 1) << code.toStdString();
        seen << code;
    }
    EXPECT_EQ(seen.size(), 9);
    EXPECT_TRUE(seen.contains("AR01234567"));
}

// At the default window the strip reaches past the window's edge: its arrows bring every tab into view,
// and a click on each tab sets its order.
TEST_F(Screen, EveryTabIsChosenWithClicksAtTheDefaultWindow) {
    app->oWndMain->resize(805, 586);
    RecipeScreen* s = open();
    ASSERT_TRUE(s);
    TTabs* tabs = s->tabs();
    ASSERT_EQ(tabs->aPrompts.size(), 11);
    const int edge = s->window()->width();  // the strip's part that shows ends here
    ASSERT_GT(tabs->x() + tabs->width(), edge);
    for (int n = 1; n <= 11; ++n) {
        SCOPED_TRACE(n);
        for (int guard = 0; tabs->tabRect(n).isEmpty() && guard < 11; ++guard) {
            const QRect arrow = tabs->scrollButton(true);
            ASSERT_FALSE(arrow.isEmpty());
            ASSERT_LE(tabs->mapTo(s->window(), arrow.topRight()).x(), edge - 1);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, arrow.center());
        }
        const QRect tab = tabs->tabRect(n);
        ASSERT_FALSE(tab.isEmpty());
        EXPECT_LE(tabs->mapTo(s->window(), tab.topRight()).x(), edge - 1);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tab.center());
        EXPECT_EQ(tabs->nOption, n);
        EXPECT_EQ(s->area().order(), static_cast<unsigned>(n));
    }
}

// The author's address goes to the desktop's mail program as a plain mailto: whatever follows "?" in the
// field stays part of the address and adds no header.
TEST_F(Screen, MailToTheAuthorCarriesNoSmuggledParameters) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    RecipeScreen* s = open();
    s->grid()->setCurrentIndex(s->grid()->model()->index(3, 0));  // Dorada
    clickItem(s, 1, "E-mail al autor");
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(catcher.urls.size(), 1);
    const QUrl url = catcher.urls[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_FALSE(url.hasQuery());
    EXPECT_EQ(url.path(), "autor@ejemplo.es?bcc=otro@ejemplo.es");
}

TEST_F(Screen, ContextMenuAndCommandTableActions) {
    RecipeScreen* s = open();
    s->grid()->setCurrentIndex(s->grid()->model()->index(1, 0));  // Bizcocho, express
    std::unique_ptr<QMenu> menu(REBRWMENU(s->grid(), s->counter(), s->window()));
    QStringList captions;
    for (QAction* a : menu->actions()) {
        captions << (a->isSeparator() ? QString("-") : a->text());
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    }
    EXPECT_EQ(captions, (QStringList{"Nueva receta", "Nueva Express", "Modificar", "Duplicar", "Borrar",
                                     "Ver imagen", "-", "Copiar al portapapeles",
                                     "Pegar desde el portapapeles", "Exportar a fichero Word", "-",
                                     "Seleccionar receta", "Deseleccionar una receta"}));
    menu->actions()[2]->trigger();  // Modificar: the express editor
    menu->actions()[7]->trigger();  // Copiar
    clickItem(s, 1, "Duplicar");
    clickItem(s, 1, "Imprimir");
    clickItem(s, 3, "Seleccionar receta");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "REEDITAEXPRES");
    EXPECT_EQ(calls[1].name, "RECOPIAR");
    EXPECT_EQ(calls[2].name, "REEDITA");
    EXPECT_EQ(calls[2].mode, 3);
    EXPECT_EQ(calls[3].name, "REIMPRIME");
    EXPECT_EQ(calls[4].name, "RESELECC1");
    EXPECT_EQ(calls[4].parent, s->window());
    EXPECT_EQ(recipes::pendingAction(), nullptr);
}

// The command reads its keys before the open screen closes: a screen reopened by its own command starts
// with the keys of the close before; its close writes the newer ones. While a
// dialog of the screen is open the command does nothing.
TEST_F(Screen, ReopenedByItsOwnCommandAndRefusedWhileADialogIsOpen) {
    registerCommands();
    RecipeScreen* s = open();
    s->chooseTab(4);
    app->nEdit = 1;
    commands::run("RECETAS");
    EXPECT_EQ(RecipeScreen::current(), s);
    EXPECT_EQ(closes, 0);
    app->nEdit = 0;
    commands::run("RECETAS");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s = RecipeScreen::current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(closes, 1);
    // the open screen wrote its order before the new one read it
    EXPECT_EQ(s->area().order(), 4u);
    EXPECT_EQ(ini("ReOrder"), "4");
}

TEST_F(Screen, SendToSpreadsheetWritesTheRecipeList) {
    QDir().mkpath(app->cXlsPath);
    RecipeScreen* s = open();
    desktoptest::Desktop desktop;
    clickItem(s, 1, "Enviar a Excel");
    const QString path = app->cXlsPath + "Recetas.xlsx";
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(desktop.files(), std::vector<QString>{path});  // and opened
    EXPECT_TRUE(msg::takeMessages().empty());
}

#include "screen_test.moc"
