// The recipe screen's "Imprimir" and the import's listing driven as a person would: the report dialog's
// kinds and their choices, the preview of what was chosen, and the screen put back afterwards.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "catalogues/tables.h"
#include "entry/entry.h"
#include "recipes/screen.h"
#include "reports/preview.h"
#include "reports/support.h"
#include "shell/application.h"
#include "shell/dates.h"
#include "shell/gridtable.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "support.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using recipes::RecipeScreen;
using testdata::ansi;
using Strings = std::vector<QString>;

namespace {

// Runs `f` on the next modal dialog once it is up, for at most `tries` polls 5 ms apart.
void onModal(std::function<void(QDialog*)> f, int tries = 400) {
    // Shared, and captured by the function it holds, so that each scheduled poll keeps the
    // function alive after onModal has returned.
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [f, poll](int left) {
        // A modal dialog runs its own event loop, and the timers fire inside it; with the defaults
        // the wait lasts at most 400 × 5 ms, about 2 s, after which `f` is never called and no
        // failure is raised.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            f(d);
            return;
        }
        if (left > 0) QTimer::singleShot(5, [poll, left] { (*poll)(left - 1); });
    };
    // Zero delay defers the first poll until an event loop runs, that is, until the caller has
    // gone on to the click that opens the dialog.
    QTimer::singleShot(0, [poll, tries] { (*poll)(tries); });
}

// Takes the pages of the next preview and closes it.
class PreviewCatcher {
  public:
    // Polls every 10 ms from construction, so a catcher must exist before the click that opens the
    // preview; it keeps the first preview's document and PDF name, then closes it so the print
    // call can return.
    PreviewCatcher() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (reports::TPreview* w = reports::TPreview::current()) {
                poll_.stop();
                doc = w->document();
                pdf = w->pdfFile();
                seen = true;
                w->close();
            }
        });
        poll_.start(10);
    }
    reports::Document doc;
    QString pdf;
    bool seen = false;

  private:
    QTimer poll_;
};

// The lines after the column titles, without the footer.
Strings body(const reports::Document& doc, const QString& columnTitles) {
    // Per page, the rows between the line equal to `columnTitles` and a line starting with
    // "Fecha:", trimmed, with blank lines dropped; `in` starts false on every page, so a page
    // without the title line adds nothing.
    Strings rows;
    for (const auto& page : doc.pages) {
        bool in = false;
        for (const QString& l : rtest::pageLines(page)) {
            if (l == columnTitles)
                in = true;
            else if (l.startsWith("Fecha:"))
                in = false;
            else if (in && !l.trimmed().isEmpty())
                rows.push_back(l.trimmed());
        }
    }
    return rows;
}

// Each test gets a new application with its home in a temporary directory, and the tables in `t`.
struct PrintScreen : ::testing::Test {
    testdata::Tables t;
    QTemporaryDir home;
    TApplication* app = nullptr;

    void SetUp() override {
        app = new TApplication(home.path() + "/");
        app->oWndMain->resize(1000, 700);
        app->oWndMain->show();
        setOAPP(app);
        // Delivers the queued calls posted to the main window while it was being built and shown,
        // before any test drives it.
        QCoreApplication::sendPostedEvents(app->oWndMain, QEvent::MetaCall);
        app->cDbfPath = t.dir.path() + "/";
        app->cCvlPath = home.path() + "/cvl/";
        QDir(home.path()).mkpath("cvl");
        msg::clear();
        // Gives the catalogues the workspace, an opener that reopens every table only when RE is
        // closed, and a closer.
        catalogue::setTableAccess({[this]() -> dbf::Workspace& { return t.ws; },
                                   [this] {
                                       if (!t.ws.find("RE")) t.openAll();
                                       return true;
                                   },
                                   [this] { t.closeAll(); }});
        registerCommands();
        // Two dish types; the recipes are set up so that R01 and R03 share dish 4, "Cremas", while
        // R02 has dish 5.
        t.add("PL", {{"PLPLATO", std::string("4")}, {"PLTIPO", std::string("Cremas")}});
        t.add("PL", {{"PLPLATO", std::string("6")}, {"PLTIPO", std::string("Horno")}});
        t.recipe("R03", ansi("Crema catalana"),
                 {{"REPLATO", "4"}, {"RETIPO", "Cremas"}, {"RETIEMPO", "20 min"}});
        t.recipe("R01", ansi("Arroz con leche"), {{"REPLATO", "4"}, {"RETIPO", "Cremas"}});
        t.recipe("R02", ansi("Bizcocho"), {{"REPLATO", "5"}, {"RETIPO", "Bizcochos"}});
    }
    void TearDown() override {
        // Any dialog still open is closed, and deferred deletions are delivered before the
        // application is deleted.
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
        // Messages from opening the screen are cleared, so each test sees only its own.
        msg::clear();
        return s;
    }
    void clickItem(RecipeScreen* s, int panel, const QString& caption) {
        TVMenu* p = s->panel(panel);
        for (auto& i : p->aItems)
            if (i->cCaption == caption) {
                // The click goes 40 pixels in from the left and halfway down the item's height.
                const QPoint at(40, i->nTop() + i->nHeight() / 2);
                QTest::mouseMove(p, at);
                QTest::mouseClick(p, Qt::LeftButton, {}, at);
                return;
            }
        ADD_FAILURE() << "no item " << caption.toStdString();
    }
    template <class W>
    static W* child(QDialog* d, int control) {
        W* w = d->findChild<W*>(QString::number(control));
        EXPECT_NE(w, nullptr) << control;
        return w;
    }
    static void press(QDialog* d, const QString& text) {
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == text) return b->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // Only the code and the title shown.
    static void narrow(QDialog* d) {
        // Walks the rows of the layout grid (200) from the last up to the third, hiding each with
        // button 204, which leaves only the first two shown.
        auto* view = child<QTableView>(d, 200);
        auto* hide = child<QPushButton>(d, 204);
        for (int row = view->model()->rowCount() - 1; row >= 2; --row) {
            view->setCurrentIndex(view->model()->index(row, 1));
            hide->click();
        }
    }
    QString ini(const QString& key) { return IniFile(app->cInifile).read("Report", key); }
};

TEST_F(PrintScreen, ADishTypeListPrintsItsRecipesAndTheScreenComesBack) {
    RecipeScreen* s = open();
    s->chooseTab(2);  // by code: R01, R02, R03
    // Row 2 under the code order is R03, as the assertion below confirms.
    s->grid()->setCurrentIndex(s->model()->index(2, 8));
    ASSERT_EQ(testdata::trim(s->area().getString("RECODIGO")), "R03");
    const uint32_t recno = s->area().recNo();

    // Read inside the handler and checked after the click returns, so a dialog that never came up
    // leaves it true.
    bool firstState = true;
    PreviewCatcher preview;
    onModal([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Informes de recetas");
        EXPECT_EQ(app->nEdit, 1);
        auto* dishes = child<QComboBox>(d, 311);
        auto* image = child<QCheckBox>(d, 321);
        auto* until = child<QLineEdit>(d, 320);
        // Kind 1 at first: its neighbours' choices wait for their kinds.
        firstState = child<QRadioButton>(d, 300)->isChecked() && !dishes->isEnabled() &&
                     !image->isEnabled() && !until->isEnabled() &&
                     until->text() == dates::toText(QDate::currentDate()) &&
                     child<QLineEdit>(d, 318)->text().remove('-').trimmed().isEmpty();
        // One dish type offered, although two are set up.
        EXPECT_EQ(dishes->count(), 1);
        EXPECT_EQ(dishes->itemText(0), "Po Cremas");
        EXPECT_EQ(child<QComboBox>(d, 312)->itemText(0), "Horno");
        // The second kind enables the dish-type list, while list 312 stays disabled.
        child<QRadioButton>(d, 301)->click();
        EXPECT_TRUE(dishes->isEnabled());
        EXPECT_FALSE(child<QComboBox>(d, 312)->isEnabled());
        narrow(d);
        press(d, "&Previsualizar");
    });
    // The handler and the catcher are both set before this click, which opens the report dialog
    // and then the preview.
    clickItem(s, 1, "Imprimir");
    EXPECT_TRUE(firstState);
    ASSERT_TRUE(preview.seen);
    // Dish type 4 has R01 and R03, in code order, followed by their total formatted with the
    // report's number picture.
    EXPECT_EQ(body(preview.doc, QString::fromUtf8("Código | Receta")),
              (Strings{"R01 | Arroz con leche", "R03 | Crema catalana",
                       "Recetas: " + picture::format(2.0, "@E 999,999")}));
    // The screen as it was, and the kind remembered with its layout.
    EXPECT_EQ(s->area().order(), 2u);
    EXPECT_EQ(s->area().recNo(), recno);
    EXPECT_EQ(s->grid()->currentIndex().row(), 2);
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_EQ(ini("RERadio"), "2");
    // The layout left by narrow() is stored under the kind's key.
    EXPECT_TRUE(ini("RE02Report").startsWith("RECODIGO:"));
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(PrintScreen, TheSheetKindsPrintTheRecipeUnderTheCursor) {
    RecipeScreen* s = open();
    s->chooseTab(1);  // by title: Arroz, Bizcocho, Crema
    // Under the title order, row 2 is "Crema catalana", R03.
    s->grid()->setCurrentIndex(s->model()->index(2, 8));
    ASSERT_EQ(testdata::trim(s->area().getString("RECODIGO")), "R03");

    PreviewCatcher preview;
    onModal([&](QDialog* d) {
        auto* image = child<QCheckBox>(d, 321);
        child<QRadioButton>(d, 310)->click();  // the express sheet
        EXPECT_FALSE(image->isEnabled());
        child<QRadioButton>(d, 309)->click();  // the full sheet
        EXPECT_TRUE(image->isEnabled());
        image->setChecked(true);
        press(d, "&Previsualizar");
    });
    clickItem(s, 1, "Imprimir");
    ASSERT_TRUE(preview.seen);
    // The PDF takes its name from the recipe's title.
    EXPECT_EQ(preview.pdf, "Crema catalana.pdf");
    const Strings lines = rtest::pageLines(preview.doc.pages.at(0));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "R03 Crema catalana"), lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("20 min"); }),
              lines.end());
    EXPECT_EQ(ini("RERadio"), "11");
    EXPECT_EQ(s->area().order(), 1u);
    EXPECT_EQ(testdata::trim(s->area().getString("RECODIGO")), "R03");
    EXPECT_EQ(app->nEdit, 0);

    // Cancelled: nothing printed, nothing more remembered.
    bool previewed = false;
    onModal([&](QDialog* d) {
        // The kind chosen in the previous print opens checked.
        EXPECT_TRUE(child<QRadioButton>(d, 309)->isChecked());  // the last kind comes back
        press(d, "&Cancelar");
    });
    PreviewCatcher none;
    clickItem(s, 1, "Imprimir");
    // 30 ms gives the catcher's 10 ms poll about three chances to find a preview.
    QTest::qWait(30);
    previewed = none.seen;
    EXPECT_FALSE(previewed);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(PrintScreen, TheImportOffersTheListingOfEveryTitleItBrought) {
    RecipeScreen* s = open();
    const QString file = app->cCvlPath + "sopas.cvl";
    // The file is copied into the cvl directory, the one the import's file dialog is pointed at
    // through cCvlPath.
    ASSERT_TRUE(QFile::copy(QString(COCOVAL_FIXTURES) + "/exchange/import-basic/import.cvl", file));
    msg::queueAnswer(true);  // incorporate
    msg::queueAnswer(true);  // and list them
    onModal([file](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(fd, nullptr);
        fd->selectFile(file);
        // Accepted through the slot rather than a button, which works whatever the dialog's
        // layout.
        QMetaObject::invokeMethod(fd, "accept");
    });
    PreviewCatcher preview;
    clickItem(s, 2, "Importar desde archivo CVL");
    ASSERT_TRUE(preview.seen);
    EXPECT_EQ(preview.doc.name, "LISTADO DE RECETAS");
    EXPECT_EQ(body(preview.doc, "Receta"), (Strings{"Gazpacho", QString::fromUtf8("Salmorejo cordobés")}));
    const auto m = msg::takeMessages();
    // Four messages; the third asks whether to list the imported recipes, the one answered by the
    // second queued yes.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[2].text, QString::fromUtf8("¿ Desea realizar un listado de las recetas incorporadas ?"));
    EXPECT_EQ(app->nEdit, 0);
}

}  // namespace
