// The authors' print action as a person uses it: "Imprimir" on the screen, the report dialog, the
// preview of the chosen kind, its PDF file, and the table put back where it was.
#include <gtest/gtest.h>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "catalogues/authors.h"
#include "catalogues/support.h"
#include "catalogues/tablescreen.h"
#include "entry/entry.h"
#include "reports/preview.h"
#include "reports/report.h"
#include "shell/inifile.h"
#include "shell/printsetup.h"
#include "support.h"
#include "ui/tabs.h"

using catalogue::TableScreen;
using reports::TPreview;
using rtest::pageLines;
using shelltest::NextModal;

namespace {

class AuthorsPrint : public cattest::CatalogueTest {
  protected:
    void SetUp() override {
        cattest::CatalogueTest::SetUp();
        registerCommands();
        app->cPdfPath = folder() + "pdf/";
        QDir().mkpath(app->cPdfPath);
        addAuthors({{"Marta", "Perú", "marta@correo.es", "", 4},
                    {"ana", "España", "ana@correo.es", "www.ana.es", 3},
                    {"Bruno", "Argentina", "bruno@correo.es", "", 2},
                    {"Zoe", "Bolivia", "", "", 0},
                    {"Luis", "España", "", "", 5}});
        closeFilledTables();
        AUTORES();
        screen = TableScreen::current();
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        if (TPreview* w = TPreview::current()) w->close();
        cattest::CatalogueTest::TearDown();
    }
    // "Imprimir" with the dialog answered by `dialog`; the preview's pages are kept and, when asked,
    // saved as a PDF file before the preview closes.
    void print(std::function<void(QWidget*)> dialog, bool pdf = false) {
        pages = {};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TPreview* w = TPreview::current()) {
                poll.stop();
                pages = w->document();
                if (pdf) w->Pdf();
                w->close();
            }
        });
        poll.start(10);
        NextModal act(std::move(dialog));
        screen->runAction("Imprimir");
        EXPECT_TRUE(act.seen());
    }
    static void press(QWidget* dlg, const char* caption) {
        for (auto* b : dlg->findChildren<QPushButton*>())
            if (b->text() == caption) return b->click();
        FAIL() << caption;
    }
    // Every column but the name, the country and the recipes hidden, so the report fits a page.
    static void narrow(QWidget* dlg) {
        auto* view = dlg->findChild<QTableView*>("200");
        auto* hide = dlg->findChild<QPushButton*>("204");
        for (int row : {1, 2, 3, 4, 6, 7}) {
            view->setCurrentIndex(view->model()->index(row, 1));
            hide->click();
        }
    }
    std::vector<QString> body() const {
        std::vector<QString> out;
        for (const auto& page : pages.pages)
            for (const QString& line : pageLines(page)) out.push_back(line.trimmed());
        return out;
    }

    TableScreen* screen = nullptr;
    reports::Document pages;
};

TEST_F(AuthorsPrint, KindOnePrintsEveryAuthorInTheScreensOrderWithTheCountLine) {
    screen->tabs()->SetOption(1);  // name order
    screen->grid()->setCurrentIndex(screen->model()->index(3, 0));
    const uint32_t recno = au().recNo();
    print([](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Informes de autores de recetas");
        narrow(dlg);
        press(dlg, "&Previsualizar");
    });
    ASSERT_EQ(pages.pages.size(), 1u);
    const auto lines = body();
    const auto from = std::find(lines.begin(), lines.end(), "Autor | Pais | Recetas");
    ASSERT_NE(from, lines.end());
    const std::vector<QString> expected = {"ana | " + QString::fromUtf8("España") + " | 3",
                                           "Bruno | Argentina | 2",
                                           "Luis | " + QString::fromUtf8("España") + " | 5",
                                           "Marta | " + QString::fromUtf8("Perú") + " | 4",
                                           "Zoe | Bolivia | 0",
                                           "14",
                                           "Total autores:       5"};
    EXPECT_EQ(std::vector<QString>(from + 1, from + 8), expected);
    EXPECT_EQ(lines[1], "el Cocoval 6.00.c");
    EXPECT_EQ(lines.back(), reports::footerText(1));
    // The table is back on its order and record; the dialog's counter came down.
    EXPECT_EQ(au().order(), 1u);
    EXPECT_EQ(au().recNo(), recno);
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_TRUE(IniFile(app->cInifile)
                    .read("Report", "AU01Report")
                    .startsWith(QString::fromUtf8("AUNOMBRE:Autor:30:S:NO:N;AUNOTAS:Notas:50:N:NO:N;")));
}

TEST_F(AuthorsPrint, KindTwoGroupsByCountryAndIsRememberedAsTheLastKind) {
    print([](QWidget* dlg) {
        dlg->findChild<QRadioButton*>("301")->click();
        narrow(dlg);
        press(dlg, "&Previsualizar");
    });
    const auto lines = body();
    const auto from = std::find(lines.begin(), lines.end(), "Autor | Pais | Recetas");
    ASSERT_NE(from, lines.end());
    const std::vector<QString> expected = {"Pais: Argentina",
                                           "Bruno | Argentina | 2",
                                           "Total... | 2",
                                           "Pais: Bolivia",
                                           "Zoe | Bolivia | 0",
                                           "Total... | 0",
                                           QString::fromUtf8("Pais: España"),
                                           QString::fromUtf8("ana | España | 3"),
                                           QString::fromUtf8("Luis | España | 5"),
                                           "Total... | 8",
                                           QString::fromUtf8("Pais: Perú"),
                                           QString::fromUtf8("Marta | Perú | 4"),
                                           "Total... | 4",
                                           "14",
                                           "Total autores:       5"};
    ASSERT_GE(lines.end() - from, 16);
    EXPECT_EQ(std::vector<QString>(from + 1, from + 16), expected);
    EXPECT_EQ(IniFile(app->cInifile).read("Report", "AURadio"), "2");

    // The next print opens on kind 2.
    int kind = 0;
    print([&kind](QWidget* dlg) {
        kind = dlg->findChild<QRadioButton*>("301")->isChecked() ? 2 : 1;
        press(dlg, "&Cancelar");
    });
    EXPECT_EQ(kind, 2);
    EXPECT_TRUE(pages.pages.empty());
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(AuthorsPrint, TheWidthQuestionAndThePdfOfThePreview) {
    // All nine columns shown do not fit even a landscape page: asked once, printed cut at the edge.
    msg::queueAnswer(true);   // print it anyway
    msg::queueAnswer(false);  // do not open the PDF now
    print(
        [](QWidget* dlg) {
            auto* view = dlg->findChild<QTableView*>("200");
            auto* show = dlg->findChild<QPushButton*>("203");
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                view->setCurrentIndex(view->model()->index(row, 1));
                if (show->isEnabled()) show->click();
            }
            press(dlg, "&Previsualizar");
        },
        true);
    ASSERT_FALSE(pages.pages.empty());
    EXPECT_TRUE(pages.pages[0].geometry.landscape);
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.startsWith(QString::fromUtf8("El ancho del informe es superior")));
    EXPECT_TRUE(
        messages[1].text.startsWith(QString::fromUtf8("El fichero PDF se ha generado correctamente.")));
    const QString file = app->cPdfPath + "listado.pdf";
    EXPECT_TRUE(rtest::fileBytes(file).startsWith("%PDF"));
    EXPECT_EQ(rtest::pdfPages(file).size(), pages.pages.size());
}

TEST_F(AuthorsPrint, PrintingGoesToThePrinterOrSaysThereIsNone) {
    print([](QWidget* dlg) {
        narrow(dlg);
        press(dlg, "&Imprimir");
    });
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No hay ninguna impresora instalada en el sistema.");
    EXPECT_TRUE(pages.pages.empty());  // no preview
    EXPECT_TRUE(IniFile(app->cInifile).read("Report", "AU01Report").startsWith("AUNOMBRE:Autor:30:S:"));

    // A printer that prints to a file: every page, no preview.
    const QString file = folder() + "impreso.pdf";
    programPrinter().setOutputFormat(QPrinter::PdfFormat);
    programPrinter().setOutputFileName(file);
    print([](QWidget* dlg) { press(dlg, "&Imprimir"); });
    programPrinter().setOutputFileName(QString());
    EXPECT_TRUE(pages.pages.empty());
    EXPECT_TRUE(msg::takeMessages().empty());  // the layout saved before fits a page
    EXPECT_EQ(rtest::pdfPages(file).size(), 1u);
    EXPECT_EQ(app->nEdit, 0);
}

// Title, subtitle and column fonts of 72 points chosen on the dialog's third page with the mouse and
// the keyboard: the report is refused with the reason (after the width question, answered to go on),
// no preview opens, so no PDF file can be said to be generated; the fonts are remembered.
TEST_F(AuthorsPrint, FontsThatLeaveNoRoomForARowAreRefusedWithTheReason) {
    msg::queueAnswer(true);  // the footer at 72 points is wider than the sheet: go on
    QStringList chosen;
    print([&chosen](QWidget* dlg) {
        narrow(dlg);
        const auto leave = qScopeGuard([dlg] { press(dlg, "&Previsualizar"); });
        auto* folder = dlg->findChild<QTabWidget*>();
        ASSERT_NE(folder, nullptr);
        rtest::clickOn(folder->tabBar(), folder->tabBar()->tabRect(2).center());
        ASSERT_EQ(folder->currentIndex(), 2);
        // Into the title field, then with Tab to each row's size list and "7" for 72.
        auto* title = folder->widget(2)->findChild<QLineEdit*>("200");
        ASSERT_NE(title, nullptr);
        rtest::clickOn(title);
        for (int row = 0; row < 3; ++row) {
            for (int i = 0; i < 3; ++i) rtest::typeKey(title, Qt::Key_Tab);
            rtest::typeText(title, "7");
            auto* size = dlg->findChild<QComboBox*>(QString::number(214 + 4 * row));
            ASSERT_NE(size, nullptr);
            EXPECT_TRUE(size->hasFocus());
            chosen << size->currentText();
        }
    });
    EXPECT_EQ(chosen, (QStringList{"72", "72", "72"}));
    EXPECT_TRUE(pages.pages.empty());  // no preview
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text.startsWith(QString::fromUtf8("El ancho del informe es superior")));
    EXPECT_EQ(messages[1].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[1].text.startsWith(QString::fromUtf8(
        "El informe no cabe en la página: el encabezado, los títulos y el pie ocupan toda su "
        "altura y no queda sitio para ninguna fila.")));
    EXPECT_FALSE(QFile::exists(app->cPdfPath + "listado.pdf"));
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_TRUE(IniFile(app->cInifile).read("Report", "AU01RptFont").contains(":72:"));
}

}  // namespace
