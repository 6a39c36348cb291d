#pragma once
// A data folder with every table, empty, under an application object in a temporary program folder;
// helpers to fill the authors and the recipes and to read them back.

#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <string>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "datastore/schema.h"
#include "dbf/charset.h"
#include "dbf/workarea.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/msg.h"
#include "shell/shell_support.h"
#include "ui/autoget.h"

namespace cattest {

// Receives the URLs that QDesktopServices would open.
class Urls : public QObject {
    Q_OBJECT
  public:
    Urls() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~Urls() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> seen;
  public Q_SLOTS:
    void open(const QUrl& url) { seen.push_back(url); }
};

struct Author {
    std::string name;
    std::string country = {};
    std::string email = {};
    std::string url = {};
    int recipes = 0;
};

struct Recipe {
    std::string title = {};
    std::string author = {};
    std::string email = {};
    std::string country = {};
};

class CatalogueTest : public shelltest::AppTest {
  protected:
    void SetUp() override {
        shelltest::AppTest::SetUp();
        setOAGET(&holder);
        app->cDbfPath = folder() + "datos/";
        app->cXlsPath = folder() + "xls/";
        QDir().mkpath(app->cDbfPath);
        QDir().mkpath(app->cXlsPath);
        dbf::Workspace ws;
        for (const auto& t : schema::tables()) {
            const std::string path =
                (app->cDbfPath + QString::fromStdString(t.fileName(".dbf"))).toStdString();
            dbf::createTable(path, t.fields);
            auto& a = ws.open(path, t.alias, false);
            if (t.hasIndex()) a.createIndex(t.tags);
            ws.closeAll();
        }
        app->oWndMain->show();
        // The first display's start-up check (version, files, first opening) runs before the test.
        shelltest::waitForFirstDisplay(app.get());
        msg::clear();
        shelltest::calls().clear();
        ASSERT_TRUE(catalogue::openAllTables());
    }
    void TearDown() override {
        if (app && app->oDlg) app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        try {
            catalogue::closeAllTables();
        } catch (...) {
        }
        app->nEdit = 0;
        setOAGET(nullptr);
        shelltest::AppTest::TearDown();
    }

    dbf::Workspace& ws() { return catalogue::workspace(); }
    // The tables are open while a screen is: the ones opened to fill them close before a screen opens.
    void closeFilledTables() {
        if (!app->oDlg) catalogue::closeAllTables();
    }
    dbf::WorkArea& au() { return *ws().find("AU"); }
    dbf::WorkArea& re() { return *ws().find("RE"); }

    uint32_t addAuthor(const Author& a) {
        dbf::WorkArea& t = au();
        t.appendBlank();
        t.put("AUNOMBRE", ansi(a.name));
        t.put("AUPAIS", ansi(a.country));
        t.put("AUEMAIL", ansi(a.email));
        t.put("AUURL", ansi(a.url));
        t.put("AURECETAS", double(a.recipes));
        t.commit();
        return t.recNo();
    }
    void addAuthors(const std::vector<Author>& list) {
        for (const Author& a : list) addAuthor(a);
    }
    void addRecipe(const Recipe& r) {
        dbf::WorkArea& t = re();
        t.appendBlank();
        t.put("RETITULO", ansi(r.title));
        t.put("REAUTOR", ansi(r.author));
        t.put("REEMAIL", ansi(r.email));
        t.put("REPAIS", ansi(r.country));
        t.commit();
    }

    // Test texts are UTF-8; the tables hold Windows-1252.
    static std::string ansi(const std::string& utf8) { return codec::toAnsi(QString::fromStdString(utf8)); }
    // A stored text without trailing blanks, as UTF-8.
    static std::string trim(const std::string& s) {
        return codec::fromAnsi(catalogue::rtrim(s)).toStdString();
    }

    // Names of the authors in the current order.
    std::vector<std::string> authorNames() {
        std::vector<std::string> out;
        catalogue::KeepPlace keep(au());
        for (au().goTop(); !au().eof(); au().skip()) out.push_back(trim(au().getString("AUNOMBRE")));
        return out;
    }
    // Field of every recipe in record order, trimmed.
    std::vector<std::string> recipeField(const char* field) {
        std::vector<std::string> out;
        catalogue::KeepPlace keep(re());
        re().setOrder(0u);
        for (re().goTop(); !re().eof(); re().skip()) out.push_back(trim(re().getString(field)));
        return out;
    }
    void standOnAuthor(const std::string& name) {
        au().setOrder(1u);
        ASSERT_TRUE(au().seek(dbf::upper1252(ansi(name) + std::string(50 - ansi(name).size(), ' '))));
    }

    TAGet holder;
};

// The text of the line edit numbered n of a dialog.
inline QLineEdit* edit(QWidget* dlg, int n) {
    return dlg->findChild<QLineEdit*>(QString::number(n));
}
inline void click(QWidget* dlg, int n) {
    auto* b = dlg->findChild<QPushButton*>(QString::number(n));
    ASSERT_NE(b, nullptr) << n;
    b->click();
}

}  // namespace cattest
