// The print preview: page navigation, zoom and factor, the two-page view, printing all pages, the
// current page or a range, and one preview at a time.
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "reports/preview.h"
#include "shell/msg.h"
#include "shell/printsetup.h"
#include "support.h"

using reports::PageDevice;
using reports::PageView;
using reports::TPreview;
using shelltest::NextModal;

namespace {

// A4 sizes in points, portrait and landscape, as pdfPages reports each printed page.
constexpr std::pair<int, int> kPortrait{595, 842};
constexpr std::pair<int, int> kLandscape{842, 595};

class Preview : public shelltest::AppTest {
  protected:
    // Closes any preview still open and processes the deferred deletes, so current() is null for
    // the next test. It also clears the printer's output file so that the redirect does not carry
    // into other tests.
    void TearDown() override {
        if (TPreview* w = TPreview::current()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        programPrinter().setOutputFileName(QString());
        shelltest::AppTest::TearDown();
    }
    // A device with one page per flag (landscape when true), each page saying its number.
    static std::shared_ptr<PageDevice> device(const std::vector<bool>& landscape) {
        auto d = std::make_shared<PageDevice>("Prueba", true);
        for (size_t i = 0; i < landscape.size(); ++i) {
            // turned(true) gives the landscape geometry and turned(false) leaves it portrait.
            reports::Page page{reports::PageGeometry::a4().turned(landscape[i]), {}};
            page.items.emplace_back(reports::TextItem{QPointF(100, 100), QStringLiteral("Hoja %1").arg(i + 1),
                                                      QFont(), Qt::black, reports::kPadLeft, 0});
            d->document().pages.push_back(page);
        }
        return d;
    }
    TPreview* open(const std::vector<bool>& landscape, const QString& pdf = "listado.pdf") {
        // With lPrvModal left unset, RPREVIEW returns while the window is still open, so current()
        // finds it.
        RPREVIEW(device(landscape), pdf);
        TPreview* w = TPreview::current();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Printing goes to a PDF file; its pages as an independent reader sees them.
    QString printToFile() {
        const QString file = folder() + "impreso.pdf";
        QFile::remove(file);
        // Print then writes to this PDF file, and pdfPages reads the file back page by page.
        programPrinter().setOutputFormat(QPrinter::PdfFormat);
        programPrinter().setOutputFileName(file);
        return file;
    }
};

TEST_F(Preview, OnePageReportPrintsAtOnceAndHasNoSecondPage) {
    TPreview* w = open({false});
    // With a single page the label shows no " / n".
    EXPECT_EQ(w->pageLabel(), QString::fromUtf8("Página número: 1"));
    EXPECT_EQ(w->windowTitle(), "Prueba");
    EXPECT_FALSE(w->Next());
    EXPECT_FALSE(w->Last());
    EXPECT_FALSE(w->Previous());
    EXPECT_FALSE(w->TwoPages());  // refused with a beep
    EXPECT_FALSE(w->twoPages());

    const QString file = printToFile();
    // Closes any dialog that shows up; the check below requires that none appears.
    NextModal dialog([](QWidget* d) { d->close(); }, 300);
    w->Print();
    EXPECT_FALSE(dialog.seen());  // no range dialog for a single page
    EXPECT_EQ(rtest::pdfPages(file), (std::vector<std::pair<int, int>>{kPortrait}));
}

TEST_F(Preview, NavigationMovesThePageAndItsLabel) {
    TPreview* w = open({false, false, false});
    // The label shows the current page and the page count, "1 / 3".
    EXPECT_EQ(w->pageLabel(), QString::fromUtf8("Página número: 1 / 3"));
    // First, Next, Last and Previous return false when the page would not change.
    EXPECT_FALSE(w->First());
    EXPECT_TRUE(w->Next());
    EXPECT_EQ(w->pageLabel(), QString::fromUtf8("Página número: 2 / 3"));
    // PageView::page() counts from 0, so page 2 is index 1.
    EXPECT_EQ(w->firstPage()->page(), 1);
    EXPECT_TRUE(w->Last());
    EXPECT_FALSE(w->Next());
    EXPECT_EQ(w->currentPage(), 3);
    // Keys and the wheel on the page.
    QTest::keyClick(w->firstPage(), Qt::Key_Home);
    EXPECT_EQ(w->currentPage(), 1);
    QTest::keyClick(w->firstPage(), Qt::Key_PageDown);
    EXPECT_EQ(w->currentPage(), 2);
    // A negative wheel delta moves one page forward, here from 2 to 3.
    QWheelEvent towards(QPointF(5, 5), w->firstPage()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->firstPage(), &towards);
    EXPECT_EQ(w->currentPage(), 3);
    // A positive delta with the middle button held goes from page 3 straight to page 1.
    QWheelEvent awayBig(QPointF(5, 5), w->firstPage()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                        Qt::MiddleButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w->firstPage(), &awayBig);
    EXPECT_EQ(w->currentPage(), 1);
}

TEST_F(Preview, FactorZoomsInAtOnceAndZoomingOutReturnsToOne) {
    TPreview* w = open({false, false});
    // Factor 1 chosen on the toolbar's list while not zoomed zooms in too.
    auto* factor = w->findChild<QComboBox*>("factor");
    ASSERT_FALSE(w->zoomed());
    w->resize(1024, 700);    // as maximised: the list stands at its place on the bar
    rtest::clickOn(factor);  // the list opens
    QAbstractItemView* list = factor->view();
    ASSERT_TRUE(list->isVisible());
    // Return picks the item the list opened on, factor 1. Because the view is not zoomed yet, this
    // zooms in.
    rtest::typeKey(list, Qt::Key_Return);  // "1", the item it opened on
    ASSERT_TRUE(w->zoomed());
    // The scroll ranges grow with the factor: 20 and 0 at factor 1, 60 and 60 at factor 3. Not
    // zoomed, both maxima are 0.
    EXPECT_EQ(w->verticalBar()->maximum(), 20);
    EXPECT_EQ(w->horizontalBar()->maximum(), 0);
    rtest::clickOn(rtest::previewButton(w, "Normal"));
    EXPECT_FALSE(w->zoomed());
    EXPECT_EQ(w->verticalBar()->maximum(), 0);
    w->SetFactor(3);
    EXPECT_TRUE(w->zoomed());
    EXPECT_EQ(w->verticalBar()->minimum(), 1);
    EXPECT_EQ(w->verticalBar()->maximum(), 60);
    EXPECT_EQ(w->horizontalBar()->maximum(), 60);
    w->SetFactor(1);
    EXPECT_TRUE(w->zoomed());
    EXPECT_EQ(w->verticalBar()->maximum(), 20);
    EXPECT_EQ(w->horizontalBar()->maximum(), 0);
    w->SetFactor(5);
    // ZoomOut also sets the factor back to 1, both in the value and in the toolbar list.
    w->ZoomOut();
    EXPECT_FALSE(w->zoomed());
    EXPECT_EQ(w->factor(), 1);
    EXPECT_EQ(w->findChild<QComboBox*>("factor")->currentText(), "1");
    EXPECT_EQ(w->verticalBar()->maximum(), 0);
    EXPECT_EQ(w->horizontalBar()->maximum(), 0);
}

TEST_F(Preview, ZoomedKeysScrollAndHomeAndEndGoToTheCorners) {
    TPreview* w = open({false});
    w->SetFactor(2);
    PageView* page = w->firstPage();
    // At factor 2 each Down moves the vertical bar by one step, from its minimum 1 to 3.
    QTest::keyClick(page, Qt::Key_Down);
    QTest::keyClick(page, Qt::Key_Down);
    EXPECT_EQ(w->verticalBar()->value(), 3);
    const int res = w->document().pages[0].geometry.printable.height();
    // Two steps of res/40 each, taken in integer division, are converted over the printable height
    // res, as the expected value computes.
    EXPECT_DOUBLE_EQ(page->origin().y(), double(res / 40 * 2) / res * 10);
    // End goes to the far corner, origin (8, 8), with the vertical bar at 40.
    QTest::keyClick(page, Qt::Key_End);
    EXPECT_EQ(page->origin(), QPointF(8, 8));
    EXPECT_EQ(w->verticalBar()->value(), 40);
    QTest::keyClick(page, Qt::Key_Down);  // already at the end
    EXPECT_EQ(w->verticalBar()->value(), 40);
    // Home returns to origin (0, 0), with both bars at their minimum 1.
    QTest::keyClick(page, Qt::Key_Home);
    EXPECT_EQ(page->origin(), QPointF(0, 0));
    EXPECT_EQ(w->verticalBar()->value(), 1);
    EXPECT_EQ(w->horizontalBar()->value(), 1);
}

TEST_F(Preview, DoubleClickOnTheRightPageZoomsOnIt) {
    TPreview* w = open({false, false, false});
    ASSERT_TRUE(w->TwoPages());
    EXPECT_TRUE(w->secondPage()->isVisible());
    // The right page shows index 1, which is page 2.
    EXPECT_EQ(w->secondPage()->page(), 1);
    QTest::mouseDClick(w->secondPage(), Qt::LeftButton);
    // Double-clicking the right page makes that page current and zooms it as a single page.
    EXPECT_EQ(w->currentPage(), 2);
    EXPECT_EQ(w->pageLabel(), QString::fromUtf8("Página número: 2 / 3"));
    EXPECT_TRUE(w->zoomed());
    EXPECT_FALSE(w->twoPages());
    EXPECT_FALSE(w->secondPage()->isVisible());
    // A double click on the left page zooms out again.
    QTest::mouseDClick(w->firstPage(), Qt::LeftButton);
    EXPECT_FALSE(w->zoomed());
    // At the last page the right control shows nothing.
    w->Last();
    ASSERT_TRUE(w->TwoPages());
    // On page 3 of 3 there is no following page, so the right page holds -1.
    EXPECT_EQ(w->secondPage()->page(), -1);
}

TEST_F(Preview, LandscapePagesShowLargerAndRefuseTheTwoPageView) {
    TPreview* w = open({true, true});
    EXPECT_FALSE(w->TwoPages());
    // In a 1600×1000 area the page spans from y 60 to B = 1000 − 90 = 910, centred on x 800. Its
    // half-width is (910 − 60) × 0.4 = 340 in portrait, giving x from 460 to 1140, and × 0.8 = 680
    // in landscape.
    const reports::PreviewLayout portrait = reports::layoutPages(1600, 1000, false, 1, false, false);
    const reports::PreviewLayout landscape = reports::layoutPages(1600, 1000, false, 1, false, true);
    const int B = 1000 - 90;
    EXPECT_EQ(portrait.first,
              QRect(QPoint(int(800 - (B - 60) * 0.4), 60), QPoint(int(800 + (B - 60) * 0.4), B)));
    EXPECT_EQ(landscape.first,
              QRect(QPoint(int(800 - (B - 60) * 0.8), 60), QPoint(int(800 + (B - 60) * 0.8), B)));
    const reports::PreviewLayout two = reports::layoutPages(1600, 1000, false, 1, true, false);
    // The second page is the first one moved 800 to the right, half of the 1600 width.
    EXPECT_EQ(two.second, two.first.translated(800, 0));
}

TEST_F(Preview, RangeDialogRefusesPagesOutOfOrderOrBeyondTheLast) {
    reports::PrintRangeDialog dlg(5);
    // Option 1 (all pages) starts checked, with a range of 1 to 5. The page fields are disabled
    // until option 3 is chosen.
    EXPECT_TRUE(dlg.option(1)->isChecked());
    EXPECT_EQ(dlg.from(), 1);
    EXPECT_EQ(dlg.to(), 5);
    EXPECT_FALSE(dlg.fromField()->isEnabled());
    dlg.option(3)->setChecked(true);
    EXPECT_TRUE(dlg.fromField()->isEnabled());
    dlg.toField()->setText("3");
    // With Hasta at 3, Desde 5 is refused and Desde 3 is accepted. Hasta 9 is beyond the 5 pages
    // and is refused.
    EXPECT_FALSE(dlg.acceptsFrom(5));
    EXPECT_TRUE(dlg.acceptsFrom(3));
    EXPECT_FALSE(dlg.acceptsTo(9));
    dlg.fromField()->setText("5");
    // Resetting the result first means the check below reflects only this accept.
    dlg.setResult(0);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);  // refused, stays open
    auto said = msg::takeMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text,
              QString::fromUtf8("La página \"Desde\" (5) es mayor que la página \"Hasta\" (3)."));
    dlg.fromField()->setText("1");
    dlg.toField()->setText("9");
    EXPECT_EQ(
        dlg.rangeError(),
        QString::fromUtf8("La página \"Hasta\" (9) es mayor que el número de páginas del informe (5)."));
    dlg.toField()->setText("3");
    dlg.fromField()->setText("2");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // Traced: option 1 gives every page, 0 to 3 counting from 0. Option 2 with current page 3
    // gives {2}. Option 3 with pages 2 to 3 gives {1, 2}. The last argument is the page count.
    EXPECT_EQ(reports::pagesToPrint(1, 2, 1, 1, 4), (QVector<int>{0, 1, 2, 3}));
    EXPECT_EQ(reports::pagesToPrint(2, 3, 1, 1, 4), (QVector<int>{2}));
    EXPECT_EQ(reports::pagesToPrint(3, 1, 2, 3, 4), (QVector<int>{1, 2}));
}

TEST_F(Preview, PrintingARangeOrTheCurrentPageSendsExactlyThosePages) {
    // Pages told apart on paper by their orientation: 1 portrait, 2 and 3 landscape, 4 and 5 portrait.
    TPreview* w = open({false, true, true, false, false});
    const QString file = printToFile();
    NextModal dialog([](QWidget* d) {
        // "105" is the range option, "106" Desde, "107" Hasta and "101" Aceptar. Pages 2 to 4 are
        // chosen.
        d->findChild<QRadioButton*>("105")->click();
        d->findChild<QLineEdit*>("106")->setText("2");
        d->findChild<QLineEdit*>("107")->setText("4");
        d->findChild<QPushButton*>("101")->click();
    });
    w->Print();
    EXPECT_TRUE(dialog.seen());
    // Pages 2 to 4 are landscape, landscape and portrait, so the output shows exactly those pages
    // in order.
    EXPECT_EQ(rtest::pdfPages(file), (std::vector<std::pair<int, int>>{kLandscape, kLandscape, kPortrait}));

    // The current page of the two-page view is the left one.
    w->Next();
    w->Next();
    ASSERT_TRUE(w->TwoPages());
    // After two Next calls page 3 is current and on the left, and the right page holds index 3,
    // which is page 4.
    EXPECT_EQ(w->secondPage()->page(), 3);
    QFile::remove(file);
    // Option 2 prints only the current left page, page 3, which is landscape.
    EXPECT_TRUE(w->PrintRange(2, 1, 1));
    EXPECT_EQ(rtest::pdfPages(file), (std::vector<std::pair<int, int>>{kLandscape}));

    QFile::remove(file);
    // Option 1 prints all five pages, without any message.
    EXPECT_TRUE(w->PrintRange(1, 1, 1));
    EXPECT_EQ(rtest::pdfPages(file).size(), 5u);
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(Preview, WithoutAPrinterPrintingSaysSo) {
    TPreview* w = open({false});
    // Here the printer is not redirected to a file, and the test expects the no-printer message.
    w->PrintRange(1, 1, 1);
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "No hay ninguna impresora instalada en el sistema.");
}

TEST_F(Preview, OnePreviewAtATimeAndAModalOneHidesTheMainWindow) {
    open({false});
    // A second preview is refused with a message, and the first stays open with its single page.
    RPREVIEW(device({false, false}), "otro.pdf");
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8("Ya se está ejecutando una ventana de previsualización"));
    EXPECT_EQ(TPreview::current()->pageCount(), 1);
    TPreview::current()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TPreview::current(), nullptr);

    app->oWndMain->show();
    auto d = device({false, false});
    d->lPrvModal = true;
    bool hidden = false;
    int pages = 0;
    // Fires while the modal RPREVIEW below is waiting. It notes whether the main window is hidden
    // and closes the preview, which lets RPREVIEW return.
    QTimer::singleShot(50, [&] {
        hidden = !app->oWndMain->isVisible();
        if (TPreview* w = TPreview::current()) {
            pages = w->pageCount();
            w->close();
        }
    });
    RPREVIEW(d, "listado.pdf");  // returns when the preview closes
    EXPECT_TRUE(hidden);
    EXPECT_EQ(pages, 2);
    // Once the modal preview closes, the main window is shown again.
    EXPECT_TRUE(app->oWndMain->isVisible());
    EXPECT_EQ(TPreview::current(), nullptr);
}

// A preview opened while a modal dialog is up (the shopping list's "Imprimir", the listing offered
// after an import) takes the keys and clicks a person gives it, whether it waits for its own closing
// or returns at once.
TEST_F(Preview, APreviewOpenedFromAModalDialogTakesRealInput) {
    for (const bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "modal preview" : "preview that returns at once");
        app->oWndMain->show();
        QDialog caller(app->oWndMain);
        caller.setObjectName("caller");
        caller.setModal(true);
        rtest::PreviewDriver driver;
        bool returned = false;
        // With caller as context, the lambda runs inside caller.exec(), so the preview opens while
        // a modal dialog is up.
        QTimer::singleShot(0, &caller, [&] {
            auto d = device({false, false, false});
            d->lPrvModal = waits;
            RPREVIEW(d, "listado.pdf");
            returned = true;
            if (!waits) {  // the preview stays on its own: wait for the driver to close it
                QElapsedTimer clock;
                clock.start();
                while (TPreview::current() && clock.elapsed() < 6000) QTest::qWait(10);
            }
            // Closing the caller ends exec() and the loop moves on to the next mode.
            caller.accept();
        });
        caller.exec();
        const auto& seen = driver.seen();
        EXPECT_TRUE(returned);
        // Processes the preview's deferred deletion before its input is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NO_FATAL_FAILURE(rtest::expectDrivenOver(seen, "caller"));
        EXPECT_EQ(seen.pages, 3);
        EXPECT_EQ(seen.afterKey, 2);
        EXPECT_EQ(seen.afterButton, 3);
        EXPECT_TRUE(app->oWndMain->isVisible());
    }
}

// Desde above Hasta, typed and left with the keyboard: one beep, the focus stays in the field left
// (it does not go to and fro between the two), and Aceptar says what is wrong instead of printing;
// mended, Aceptar prints the range.
TEST_F(Preview, ARefusedRangeBeepsOnceKeepsTheFocusAndAceptarSaysWhy) {
    TPreview* w = open({false, true, true, false, false});
    const QString file = printToFile();
    int beepsAfterLeaving = -1, beepsLater = -1, beepsAfterAceptar = -1;
    QString focusAfterLeaving, focusLater, focusAfterAceptar;
    std::vector<msg::Message> said;
    bool openAfterAceptar = false;
    NextModal dialog([&](QWidget* d) {
        auto* from = d->findChild<QLineEdit*>("106");
        auto* ok = d->findChild<QPushButton*>("101");
        auto* choose = d->findChild<QRadioButton*>("105");
        rtest::clickOn(choose, QPoint(8, choose->height() / 2));  // on its round mark
        rtest::clickOn(from);
        rtest::typeKey(from, Qt::Key_A, Qt::ControlModifier);
        rtest::typeText(from, "5");  // Hasta holds 5: fine so far
        // Tab moves on to Hasta. The following Ctrl+A and the "3" go into Hasta, giving Desde 5
        // above Hasta 3.
        rtest::typeKey(from, Qt::Key_Tab);
        rtest::typeKey(from, Qt::Key_A, Qt::ControlModifier);
        rtest::typeText(from, "3");  // Hasta 3 under Desde 5
        // Beeps are counted from this point, so earlier ones do not count.
        const int before = reports::beeps();
        rtest::typeKey(from, Qt::Key_Tab);  // leaving Hasta is refused
        QTest::qWait(20);
        beepsAfterLeaving = reports::beeps() - before;
        focusAfterLeaving = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
        QTest::qWait(200);  // nothing goes on by itself
        beepsLater = reports::beeps() - before;
        focusLater = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
        // Discards earlier messages, so said holds only what Aceptar produces.
        msg::takeMessages();
        rtest::clickOn(ok);
        QTest::qWait(20);
        beepsAfterAceptar = reports::beeps() - before;
        said = msg::takeMessages();
        openAfterAceptar = d->isVisible();
        focusAfterAceptar = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
        // Mended in the field it stayed in, the range prints.
        auto* to = d->findChild<QLineEdit*>("107");
        // Raises Hasta to 5 so that Desde can leave the field. Desde 2 and Hasta 4 then give pages
        // 2 to 4.
        rtest::typeKey(to, Qt::Key_A, Qt::ControlModifier);
        rtest::typeText(to, "5");
        rtest::clickOn(from);
        rtest::typeKey(from, Qt::Key_A, Qt::ControlModifier);
        rtest::typeText(from, "2");
        rtest::typeKey(from, Qt::Key_Tab);
        rtest::typeKey(to, Qt::Key_A, Qt::ControlModifier);
        rtest::typeText(to, "4");
        rtest::clickOn(ok);
        if (d->isVisible()) d->close();  // the test fails below instead of hanging
    });
    rtest::clickOn(rtest::previewButton(w, "Imprimir"));
    ASSERT_TRUE(dialog.seen());
    // Leaving the field beeps once and keeps the focus in Hasta ("107"). Aceptar adds no second
    // beep.
    EXPECT_EQ(beepsAfterLeaving, 1);
    EXPECT_EQ(focusAfterLeaving, "107");
    EXPECT_EQ(beepsLater, 1);
    EXPECT_EQ(focusLater, "107");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].kind, msg::Kind::Stop);
    EXPECT_EQ(said[0].text,
              QString::fromUtf8("La página \"Desde\" (5) es mayor que la página \"Hasta\" (3)."));
    EXPECT_EQ(beepsAfterAceptar, 1);
    EXPECT_TRUE(openAfterAceptar);
    EXPECT_EQ(focusAfterAceptar, "107");
    // The mended range prints the same three pages as the range chosen in the earlier test.
    EXPECT_EQ(rtest::pdfPages(file), (std::vector<std::pair<int, int>>{kLandscape, kLandscape, kPortrait}));
}

}  // namespace
