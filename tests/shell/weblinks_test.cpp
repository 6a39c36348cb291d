/*
 * Tests how typed addresses become URLs handed to the desktop. webUrl decides which addresses
 * count as web addresses. GOWEB, GOMAIL and the help-file calls are watched through UrlCatcher, or
 * through desktoptest::Desktop, which records each URL and can be told that nothing opens it.
 * Every failure is checked as a message taken from msg after clearing it.
 */
#include <QCoreApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include "shell/helpers.h"
#include "shell/weblinks.h"
#include "shell_support.h"
#include "support/desktop.h"

using namespace shelltest;

// Traced cases: a bare host gets http; blanks around the address are trimmed; scheme and host are
// lowercased; a space is percent-encoded; host:port counts as a web address. Any scheme other than
// http and https, an empty host or a blank text yields an invalid URL, whose text is empty.
TEST(WebLinks, WebAddressesBecomeHttpUrlsAndOtherSchemesAreRefused) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"www.quenor.es", "http://www.quenor.es"},
        {"  https://www.quenor.es/foro/?tema=3  ", "https://www.quenor.es/foro/?tema=3"},
        {"HTTP://Recetas.Example.org/a b", "http://recetas.example.org/a%20b"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.org/", ""},
        {"mailto:a@example.org", ""},
        {"smb://servidor/recetas", ""},
        {"http://", ""},
        {"   ", ""},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(weblinks::webUrl(address).toString(QUrl::FullyEncoded), expected);
    }
}

// The catcher replaces the desktop handlers only while it lives. Of the three calls only the web
// address arrives; the blank and the file URL each give one Stop message instead.
TEST(WebLinks, GowebOpensOnlyWebAddresses) {
    msg::clear();
    UrlCatcher catcher;
    GOWEB("   ");
    GOWEB("file:///etc/passwd");
    GOWEB("www.quenor.es");
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl("http://www.quenor.es"));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_EQ(messages[0].text, "La dirección web está vacia.");
    EXPECT_EQ(messages[1].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[1].text.contains("file:///etc/passwd"));
}

// Everything after the address, including "?cc=" and "&body=", stays in the path, so the typed
// text cannot add mail fields. The subject is the only query item, and its "&", "=" and "#"
// round-trip once decoded.
TEST(WebLinks, GomailKeepsTheAddressWholeAndTheSubjectAsItsOnlyQueryItem) {
    msg::clear();
    UrlCatcher catcher;
    GOMAIL("  ");
    GOMAIL("autor@example.org?cc=otro@example.org&body=hola", "Consulta sobre Veltrano");
    GOMAIL("mailto:autor@example.org", "a&b=c#d");
    GOMAIL("autor@example.org");
    ASSERT_EQ(catcher.urls.size(), 3u);
    const QUrl first = catcher.urls[0];
    EXPECT_EQ(first.scheme(), "mailto");
    EXPECT_EQ(first.path(), "autor@example.org?cc=otro@example.org&body=hola");
    const QUrlQuery query(first);
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Consulta sobre Veltrano");

    const QUrlQuery second(catcher.urls[1]);
    // A leading "mailto:" is not repeated in the path.
    EXPECT_EQ(catcher.urls[1].path(), "autor@example.org");
    ASSERT_EQ(second.queryItems().size(), 1);
    EXPECT_EQ(second.queryItemValue("subject", QUrl::FullyDecoded), "a&b=c#d");
    // Without a subject the URL has no query at all.
    EXPECT_FALSE(catcher.urls[2].hasQuery());

    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "La dirección de e-mail está vacia.");
}

// Only the last extension of the last path element is dropped. Dots in folder names, with either
// separator, are left alone.
TEST(WebLinks, TakeOffExtLooksOnlyAtTheFileName) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/opt/el.cocoval/cocoval", "/opt/el.cocoval/cocoval"},
        {"/opt/el.cocoval/cocoval.exe", "/opt/el.cocoval/cocoval"},
        {"C:\\el.cocoval\\cocoval.exe", "C:\\el.cocoval\\cocoval"},
        {"C:\\el.cocoval\\cocoval", "C:\\el.cocoval\\cocoval"},
        {"recetas.tar.gz", "recetas.tar"},
        {"recetas", "recetas"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(TAKEOFFEXT(path), expected) << path.toStdString();
}

// The help file is the executable's complete base name with ".chm", in the executable's folder. It
// is removed first, so the missing case is tested, and removed again at the end for the other help
// test.
TEST(WebLinks, HelpFileBesideTheProgramOpensOrIsReportedMissing) {
    msg::clear();
    UrlCatcher catcher;
    const QString path = helpFilePath();
    EXPECT_EQ(path, QCoreApplication::applicationDirPath() + "/" +
                        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".chm");
    QFile::remove(path);
    openHelpFile();
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[0].text.contains(path));
    EXPECT_TRUE(catcher.urls.empty());

    QFile help(path);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    openHelpFile();
    QFile::remove(path);
    EXPECT_TRUE(msg::takeMessages().empty());
    ASSERT_EQ(catcher.urls.size(), 1u);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(path));
}

// The ini file does not exist, so every link comes from the defaults.
TEST(WebLinks, MakerAddressesHaveDefaults) {
    QTemporaryDir dir;
    const weblinks::MakerLinks links = weblinks::makerLinks(dir.filePath("cocoval.ini"));
    EXPECT_TRUE(weblinks::webUrl(links.web).isValid());
    EXPECT_TRUE(weblinks::webUrl(links.support).isValid());
    EXPECT_TRUE(weblinks::webUrl(links.cooking).isValid());
    EXPECT_TRUE(links.email.contains('@'));
}

// Each URL still reaches the desktop, so two are recorded, and each failure gives one Stop message
// ending with the normalized address.
TEST(WebLinks, WhenNothingOpensAnAddressOneMessageSaysSoWithTheAddress) {
    msg::clear();
    desktoptest::Desktop desk;
    desk.works = false;
    GOWEB("www.quenor.es/foro");
    GOMAIL("autor@example.org");
    ASSERT_EQ(desk.urls.size(), 2u);
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.kind, msg::Kind::Stop);
        EXPECT_TRUE(
            m.text.startsWith(QString::fromUtf8("No hay ningún programa en el escritorio que abra la "
                                                "dirección:")));
    }
    EXPECT_TRUE(messages[0].text.endsWith("http://www.quenor.es/foro"));
    EXPECT_TRUE(messages[1].text.endsWith("mailto:autor@example.org"));

    // Only web, mail and file addresses ever reach the desktop.
    desk.works = true;
    // These return false even with a working desktop, and the count staying at 2 shows they were
    // never passed on.
    EXPECT_FALSE(desktop::open(QUrl("smb://servidor/recetas")));
    EXPECT_FALSE(desktop::open(QUrl()));
    EXPECT_EQ(desk.urls.size(), 2u);
}

// AppTest supplies the application with its main window and menus.
class DesktopEntries : public AppTest {};

// The status-bar link clicked, and the help menu's web, forum and e-mail entries, with a desktop that
// opens nothing: each says so once.
TEST_F(DesktopEntries, TheLinkAndTheHelpEntriesSayWhenNothingOpensThem) {
    desktoptest::Desktop desk;
    desk.works = false;
    app->oWndMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->oWndMain.data()));
    // Showing the window runs the checks of the first display, and their messages would otherwise
    // be counted here.
    msg::clear();  // what the first display's checks had to say
    auto* link = qobject_cast<QToolButton*>(app->oMsgItem3.data());
    ASSERT_TRUE(link);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(desk.urls.size(), 1u);
    auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.endsWith(QUrl(app->cUrl).toDisplayString()));

    QMenu* help = nullptr;
    for (QAction* a : app->oWndMain->menuBar()->actions())
        if (a->text() == "A&yuda") help = a->menu();
    ASSERT_TRUE(help);
    QList<QAction*> entries;
    for (QAction* a : help->actions())
        if (!a->isSeparator()) entries << a;
    // Entries are counted without separators, so these indices follow the menu's order. The link
    // and the four entries make five URLs; the fourth entry's message carries the maker's address.
    for (int i : {2, 3, 4, 5}) entries[i]->trigger();
    EXPECT_EQ(desk.urls.size(), 5u);
    messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 4u);
    for (const auto& m : messages) EXPECT_EQ(m.kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[3].text.contains(app->cEmail));
}

// The help file exists this time, and the message gives its path with native separators.
TEST(WebLinks, AHelpFileNothingOpensIsSaid) {
    msg::clear();
    desktoptest::Desktop desk;
    desk.works = false;
    const QString path = helpFilePath();
    QFile help(path);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    openHelpFile();
    QFile::remove(path);
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.endsWith(QDir::toNativeSeparators(path)));
}
