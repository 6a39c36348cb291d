// PDF output of the previewed pages: the file in the PDF folder, the question that opens it, and the
// failures that must not pass for success.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "support/desktop.h"
#include "reports/pdf.h"
#include "shell/msg.h"
#include "support.h"

namespace {

class Pdf : public shelltest::AppTest {
  protected:
    // Each test writes into a pdf/ folder of its own test folder. The document has three A4 pages,
    // each with the text "Hoja n" and a rule, and is named "Prueba".
    void SetUp() override {
        shelltest::AppTest::SetUp();
        app->cPdfPath = folder() + "pdf/";
        QDir().mkpath(app->cPdfPath);
        for (int i = 0; i < 3; ++i) {
            reports::Page page{reports::PageGeometry::a4(), {}};
            QFont font;
            font.setPixelSize(80);
            page.items.emplace_back(reports::TextItem{QPointF(100, 100), QStringLiteral("Hoja %1").arg(i + 1),
                                                      font, Qt::black, reports::kPadLeft, 0});
            page.items.emplace_back(reports::LineItem{QLineF(100, 300, 4000, 300), QPen(Qt::black, 8)});
            doc.pages.push_back(page);
        }
        doc.name = "Prueba";
    }
    reports::Document doc;
};

TEST_F(Pdf, WritesTheFileInThePdfFolderAndOffersToOpenIt) {
    // opened records the URLs the code asks the desktop to open, instead of opening them.
    desktoptest::Desktop opened;
    // Queues a yes for the next question, which is the offer to open the file.
    msg::queueAnswer(true);
    // The name arrives padded to 50 characters and is trimmed. The file is written in cPdfPath.
    EXPECT_TRUE(SAVEASPDF(QString("listado.pdf").leftJustified(50), doc));
    const QString file = app->cPdfPath + "listado.pdf";
    const QByteArray bytes = rtest::fileBytes(file);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(bytes.size(), 1000);
    EXPECT_EQ(rtest::pdfPages(file).size(), 3u);
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::YesNo);
    EXPECT_EQ(
        messages[0].text,
        QString::fromUtf8("El fichero PDF se ha generado correctamente.\r\n¿ Desea visualizarlo ahora ?"));
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(file));

    // Answering no opens nothing.
    EXPECT_TRUE(SAVEASPDF("otro.pdf", doc));
    EXPECT_TRUE(QFile::exists(app->cPdfPath + "otro.pdf"));
    EXPECT_EQ(opened.urls.size(), 1u);
}

TEST_F(Pdf, AFailedWriteSaysSoAndLeavesTheOlderFileAsItWas) {
    const QString file = app->cPdfPath + "listado.pdf";
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("viejo");
    }
    {
        shelltest::FileSizeLimit full(64);  // the disk fills up while the file is written
        // SAVEASPDF returns true even when writing fails. The failure shows only as one Stop
        // message.
        EXPECT_TRUE(SAVEASPDF("listado.pdf", doc));
    }
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);  // no success question although a file of that name exists
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[0].text.startsWith("Error al crear el archivo.\r\n" + file));
    // The old contents survive and no temporary file is left beside it.
    EXPECT_EQ(rtest::fileBytes(file), "viejo");
    EXPECT_EQ(QDir(app->cPdfPath).entryList(QDir::Files), QStringList{"listado.pdf"});  // no leftovers

    // A report without a file name, and a folder that does not exist.
    EXPECT_TRUE(SAVEASPDF("   ", doc));
    // The missing folder is not created; writing fails there.
    app->cPdfPath = folder() + "no/existe/";
    EXPECT_TRUE(SAVEASPDF("listado.pdf", doc));
    messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.kind, msg::Kind::Stop);
        EXPECT_TRUE(m.text.startsWith("Error al crear el archivo."));
    }
}

TEST_F(Pdf, NamesWithFoldersStayInThePdfFolder) {
    // Both "/" and "\" in a name are replaced by "-", so "../fuera.pdf" becomes "..-fuera.pdf"
    // inside the PDF folder and nothing is written outside it.
    EXPECT_TRUE(SAVEASPDF("../fuera.pdf", doc));
    EXPECT_TRUE(SAVEASPDF("sub\\dentro.pdf", doc));
    EXPECT_FALSE(QFile::exists(folder() + "fuera.pdf"));
    EXPECT_TRUE(QFile::exists(app->cPdfPath + "..-fuera.pdf"));
    EXPECT_TRUE(QFile::exists(app->cPdfPath + "sub-dentro.pdf"));
    // pdfFileName trims trailing blanks before replacing the slash.
    EXPECT_EQ(reports::pdfFileName("Salsa 1/2.pdf   "), "Salsa 1-2.pdf");
}

}  // namespace
