#pragma once
// Helpers for the shell's tests: an application object in a temporary program folder (which is also
// the current folder), fake commands that record their calls, a catcher for the URLs the program
// hands to the desktop, and a way to act on the next modal dialog from inside its event loop.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include "shell/application.h"
#include "shell/commands.h"
#include "shell/gridarray.h"
#include "shell/mainwindow.h"
#include "shell/msg.h"

namespace shelltest {

// Every command the menu and the toolbar call by name.
inline const QStringList kCommandNames = {"RECETAS",     "PLATOS",      "VALORACIONES",  "ALIMENTOS",
                                          "GRUPOS",      "PROVEEDORES", "AUTORES",       "PUBLICACIONES",
                                          "MENUSEMANAL", "MENUS",       "INGREDPRIN",    "FRANCESA",
                                          "DIETAS",      "UBICACIONES", "ACCIONES",      "UT_ACTANTERIOR1",
                                          "ZIPBACKUP",   "ZIPRESTORE",  "UT_ACTUALIZAR", "UT_INDEXAR"};

inline QStringList& calls() {
    static QStringList list;
    return list;
}

// A column of an array grid showing element `field` of its rows.
inline ArrayColumn arrayColumn(const QString& header, int field, const QString& picture = QString(),
                               Qt::Alignment alignment = {}) {
    ArrayColumn c;
    c.header = header;
    c.field = field;
    c.picture = picture;
    c.alignment = alignment;
    return c;
}

// Replaces every named command by one that records its name.
inline void registerFakeCommands() {
    calls().clear();
    for (const QString& name : kCommandNames) commands::add(name, [name] { calls().append(name); });
}

// Receives the URLs that QDesktopServices would open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> urls;
  public Q_SLOTS:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Calls act with the next modal widget as soon as it runs its event loop; act must close it. Watches
// for timeoutMs at most and never beyond its own scope; seen() tells whether a modal widget came. The
// watch is long, so that a dialog that comes late on a loaded machine is still answered, not left open.
class NextModal {
  public:
    explicit NextModal(std::function<void(QWidget*)> act, int timeoutMs = 15000)
        : seen_(std::make_shared<bool>(false)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this, act = std::move(act), timeoutMs] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                timer_.stop();
                *seen_ = true;
                act(w);
            } else if (clock_.elapsed() > timeoutMs) {
                timer_.stop();
            }
        });
        timer_.start(5);
    }
    NextModal(const NextModal&) = delete;
    NextModal& operator=(const NextModal&) = delete;
    bool seen() const { return *seen_; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    std::shared_ptr<bool> seen_;
};

// While alive, no file of the process may grow beyond a few bytes: a disk that is full for us.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = old_;
        tiny.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit old_ {};
    void (*previous_)(int) = nullptr;
};

// Lets the main window paint and then run the checks of its first display, as it does when the program
// starts; returns when they are over (or after timeoutMs).
inline void waitForFirstDisplay(TApplication* app, int timeoutMs = 10000) {
    auto* wnd = qobject_cast<TMainWindow*>(app->oWndMain.data());
    QElapsedTimer clock;
    clock.start();
    while (wnd && !wnd->firstDisplayDone() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The application object in a temporary program folder that is also the current folder.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        msg::clear();
        writeIni();
        app = std::make_unique<TApplication>(folder());
        setOAPP(app.get());
        registerFakeCommands();
    }
    void TearDown() override {
        setOAPP(nullptr);
        app.reset();
        QDir::setCurrent(oldCwd);
        msg::clear();
        // a test may have put real utilities in the command table; the next test starts with the fakes
        registerFakeCommands();
    }
    // Settings written before the application object reads them.
    virtual void writeIni() {}

    QString folder() const { return dir.path() + '/'; }

    QTemporaryDir dir;
    QString oldCwd;
    std::unique_ptr<TApplication> app;
};

}  // namespace shelltest
