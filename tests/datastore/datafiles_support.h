#pragma once
// The data store as the program reaches it, for the tests that start the program on a data folder: the
// application object in a temporary program folder, the messages it shows, and the modal windows as a
// person sees them.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "datastore/backup.h"
#include "dbf/support.h"
#include "entry/entry.h"
#include "shell/application.h"
#include "shell/completion.h"
#include "shell/datafiles.h"
#include "shell/findings.h"
#include "shell/inifile.h"
#include "shell/mainwindow.h"
#include "shell/shown.h"
#include "shell/msg.h"
#include "support.h"
#include "ui/autoget.h"

namespace dstest {

inline const QString kVersionChange = QStringLiteral(
    "Se ha detectado un cambio de versión. A continuación se actualizarán los ficheros para soportar la "
    "nueva versión.");
inline const QString kSuccess = QStringLiteral("La regeneración de índices se realizó correctamente.");
using shelltest::q;
using shelltest::Shown;
using shelltest::shown;

// The modal windows shown while it lives, as a person sees them: the message dialogs shown for real (not
// in test mode), each read and answered with a click on its first button; the progress dialogs and the
// integrity list recorded by their fixed text, the list answered by `onList`.
class ModalWindows {
  public:
    struct Seen {
        QString name;
        QString text;
    };

    explicit ModalWindows(std::function<void(QWidget*)> onList = {}) : onList_(std::move(onList)) {
        msg::setTestMode(false);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(0);
    }
    ~ModalWindows() {
        timer_.stop();
        msg::setTestMode(true);
    }
    ModalWindows(const ModalWindows&) = delete;
    ModalWindows& operator=(const ModalWindows&) = delete;

    // The message dialogs' texts, in the order shown.
    QStringList messages() const {
        QStringList out;
        for (const Seen& s : seen)
            if (s.name == "UT_INFO" || s.name == "UT_YESNO") out << s.text;
        return out;
    }
    QStringList named(const QString& name) const {
        QStringList out;
        for (const Seen& s : seen)
            if (s.name == name) out << s.text;
        return out;
    }

    std::vector<Seen> seen;

  private:
    void look() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->property("seenByTest").toBool()) return;
        if (!w->isVisible()) return;
        w->setProperty("seenByTest", true);
        const QString name = w->objectName();
        if (name == "UT_INFO" || name == "UT_YESNO") {
            QString text = w->findChild<QLabel*>("text10")->text();
            text.remove(QChar(0x200B));
            seen.push_back({name, text});
            QTest::mouseClick(w->findChild<QPushButton*>("button1"), Qt::LeftButton);
        } else if (name == "UT_INTEGRIDAD") {
            seen.push_back({name, w->findChild<QLabel*>("closing")->text()});
            if (onList_) onList_(w);
        } else {
            auto* fixed = w->findChild<QLabel*>("text99");
            seen.push_back({name, fixed ? fixed->text() : QString()});
        }
    }

    QTimer timer_;
    std::function<void(QWidget*)> onList_;
};

// The application object in a temporary program folder (the current folder), with the completion
// holder and the commands the entry registers.
class DataFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(tmp.path());
        msg::clear();
        setOAGET(&holder);
        app = std::make_unique<TApplication>(tmp.path() + '/');
        setOAPP(app.get());
        registerCommands();
        app->InitCheck();
        datos = fs::path(tmp.path().toStdString()) / "datos";
    }
    void TearDown() override {
        datastore::workspace().closeAll();
        setOAPP(nullptr);
        app.reset();
        setOAGET(nullptr);
        QDir::setCurrent(oldCwd);
        msg::clear();
    }
    IniFile ini() const { return IniFile(app->cInifile); }
    // What an author field completes `prefix` with, the tables open as a screen opens them.
    std::optional<QString> completedAuthor(const QString& prefix) {
        if (!DB_OPENALL()) return std::nullopt;
        std::optional<QString> name = holder.aAut.complete(prefix);
        closeAllTables();
        return name;
    }
    QString createdInDatos() const {
        return QStringLiteral("Se han creado los ficheros de datos en la carpeta ") +
               QString::fromStdString(datos.string()) + "/.";
    }
    std::vector<std::string> dataFiles() const { return listFolder(datos); }

    QTemporaryDir tmp;
    QString oldCwd;
    TAGet holder;
    std::unique_ptr<TApplication> app;
    fs::path datos;
};

inline std::vector<std::string> allFiles() {
    std::vector<std::string> names;
    for (const auto& t : schema::tables()) {
        names.push_back(t.fileName(".dbf"));
        if (t.hasIndex()) names.push_back(t.fileName(".cdx"));
    }
    names.push_back("recetas.fpt");
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace dstest
