#include "shell/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>

#include "shell/inifile.h"

namespace {
TApplication* gApp = nullptr;
TAGet* gGet = nullptr;
}  // namespace

TApplication* OAPP() { return gApp; }
TAGet* OAGET() { return gGet; }
void setOAPP(TApplication* app) { gApp = app; }
void setOAGET(TAGet* holder) { gGet = holder; }

QString programFolder() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(exeDir).isWritable()) return QDir(exeDir).absolutePath() + '/';
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return QDir(data).absolutePath() + '/';
}

TApplication::TApplication(const QString& folder) {
    cExePath = folder;
    cInifile = folder + QStringLiteral("cocoval.ini");
    IniFile ini(cInifile);
    cDbfPath = ini.read("Config", "Dbf", folder + "datos/");
    cCvlPath = ini.read("Config", "Cvl", folder + "cvl/");
    cZipPath = ini.read("Config", "Zip", folder + "zip/");
    cDocPath = ini.read("Config", "Doc", folder + "doc/");
    cPdfPath = ini.read("Config", "Pdf", folder + "pdf/");
    cXlsPath = ini.read("Config", "Xls", folder + "xls/");
    oFont = QApplication::font();
    auto* wnd = new QMainWindow;
    wnd->setWindowTitle(cAppName + cVersion);
    oWndMain = wnd;
}

TApplication::~TApplication() { delete oWndMain.data(); }

void TApplication::Activate() {
    oWndMain->show();
    QApplication::exec();
}

void TApplication::End() { oWndMain->close(); }
void TApplication::InitCheck() {}

int MAIN(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cocoval"));
    const QString folder = programFolder();
    QDir::setCurrent(folder);
    TApplication app(folder);
    setOAPP(&app);
    app.Activate();
    setOAPP(nullptr);
    return 0;
}
