/*
 * Sets up and runs the program. MAIN picks the working folder, makes it the current folder,
 * installs the error log and sets the Spanish locale and Qt translations. It then builds one
 * TApplication on its stack, publishes it through setOAPP and runs the event loop in Activate
 * until the main window closes. programFolderFor uses the executable's folder when it is writable,
 * else the user's data folder, and may produce a notice that firstDisplay shows once, before
 * InitCheck and CheckFiles. The TApplication constructor reads the working folders from
 * cocoval.ini, each defaulting to a subfolder of the program folder, and builds the main window
 * that its destructor deletes.
 */
#include "shell/application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTranslator>
#include <utility>

#include "shell/dates.h"
#include "shell/errorhandler.h"
#include "shell/helpers.h"
#include "shell/images.h"
#include "shell/inifile.h"
#include "shell/mainwindow.h"
#include "shell/msg.h"
#include "shell/placement.h"
#include "shell/tips.h"
#include "shell/weblinks.h"

namespace {
// Set through setOAPP: MAIN points it at its stack-held TApplication only around Activate and
// clears it afterwards, so every caller of OAPP must allow null.
TApplication* gApp = nullptr;
TAGet* gGet = nullptr;

const QString kEndQuestion = QStringLiteral(" ¿ Desea finalizar el programa ?");
}  // namespace

TApplication* OAPP() {
    return gApp;
}
TAGet* OAGET() {
    return gGet;
}
void setOAPP(TApplication* app) {
    gApp = app;
}
void setOAGET(TAGet* holder) {
    gGet = holder;
}

QString programFolder() {
    return programFolderFor(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), nullptr);
}

// The writability test is on exeDir itself; when it fails, the user folder is created and used
// instead.
QString programFolderFor(const QString& exeDir, const QString& userFolder, QString* notice) {
    if (notice) notice->clear();
    if (QFileInfo(exeDir).isWritable()) return withFinalSeparator(QDir(exeDir).absolutePath());
    QDir().mkpath(userFolder);
    const QString used = withFinalSeparator(QDir(userFolder).absolutePath());
    // Without a notice pointer the contents of exeDir are not inspected at all.
    if (!notice) return used;
    // What the program folder holds that the user may take for the collection shown.
    const QDir exe(exeDir);
    QStringList held;
    // Names are matched case-insensitively, so a read-only exeDir holding COCOVAL.INI and a Datos
    // folder gives both items, joined with " y ".
    for (const QString& entry : exe.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(QStringLiteral("cocoval.ini"), Qt::CaseInsensitive) == 0)
            held << QStringLiteral("el fichero de configuración ") + entry;
    for (const QString& entry : exe.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.compare(QStringLiteral("datos"), Qt::CaseInsensitive) == 0)
            held << QStringLiteral("la carpeta de datos ") + entry;
    // The read-only folder holds nothing the user could take for the data shown, so no notice is
    // given and it stays cleared.
    if (held.isEmpty()) return used;
    const QString where = withFinalSeparator(exe.absolutePath());
    *notice = QStringLiteral("La carpeta del programa ") + where +
              QStringLiteral(" no se puede modificar, y tiene ") + held.join(QStringLiteral(" y ")) +
              QStringLiteral(
                  ": el programa no puede trabajar allí, y trabaja con la configuración y los datos "
                  "de la carpeta ") +
              used + QStringLiteral(", que no son los de ") + where +
              QStringLiteral(
                  ".\r\nPara trabajar con aquellos, copie la carpeta del programa a un lugar donde "
                  "pueda escribir y arránquelo desde allí, o dé permiso de escritura a la carpeta ") +
              where + QStringLiteral(".");
    return used;
}

namespace {
// A function-local static, so the text exists before any call. setStartNotice fills it before the
// application is built, and firstDisplay empties it.
QString& startNotice() {
    static QString text;
    return text;
}
}  // namespace

void setStartNotice(const QString& text) {
    startNotice() = text;
}

TApplication::TApplication(const QString& folder) {
    images::init();
    const weblinks::MakerLinks maker = weblinks::makerLinks(withFinalSeparator(folder) + "cocoval.ini");
    cCopyright = QStringLiteral("© 2015 Quenor");
    cUrl = maker.web;
    cEmail = maker.email;
    cMsgBar = cCopyright + QStringLiteral(" · el Cocoval, gestor de recetas de cocina");

    // cExePath is set first because every folder default below is built from it: a settings file
    // without the Config/Dbf key gives "<folder>/datos/".
    cExePath = withFinalSeparator(folder);
    cInifile = cExePath + QStringLiteral("cocoval.ini");
    const IniFile ini(cInifile);
    cDbfPath = withFinalSeparator(ini.read("Config", "Dbf", cExePath + "datos/"));
    cCvlPath = withFinalSeparator(ini.read("Config", "Cvl", cExePath + "cvl/"));
    cZipPath = withFinalSeparator(ini.read("Config", "Zip", cExePath + "zip/"));
    cDocPath = withFinalSeparator(ini.read("Config", "Doc", cExePath + "doc/"));
    cPdfPath = withFinalSeparator(ini.read("Config", "Pdf", cExePath + "pdf/"));
    cXlsPath = withFinalSeparator(ini.read("Config", "Xls", cExePath + "xls/"));

    oFont = QFont(GETDEFAULTFONTNAME());
    // The height is taken as its magnitude, so a value of -12 still gives a 12-pixel font.
    oFont.setPixelSize(std::abs(GETDEFAULTFONTHEIGHT()));
    oIcon = images::icon(QStringLiteral("ICON1"), QSize(32, 32));

    // The window has no Qt parent and belongs to this object. oWndMain is a QPointer, so it turns
    // null if the window is deleted elsewhere first.
    auto* wnd = new TMainWindow(this);
    oWndMain = wnd;
    wnd->setWindowTitle(cAppName + cVersion + (lTorvencina ? QStringLiteral(" · Torvencina ") : QString()));
    wnd->setWindowIcon(oIcon);
    wnd->setMenuBar(BuildMenu());
    wnd->resize(805, 586);
    BuildBtnBar();
}

TApplication::~TApplication() {
    // data() is null when the window is already gone, and deleting null does nothing.
    delete oWndMain.data();
}

void TApplication::Activate() {
    // The stored position and size are applied before the window is shown; exec blocks until the
    // event loop quits.
    GETWINCOORS(oWndMain, cInifile);
    oWndMain->show();
    QApplication::exec();
}

void TApplication::End() {
    // While the child window has edits in progress (nEdit > 0), the exit command does nothing and
    // asks nothing.
    if (oDlg && nEdit > 0) return;
    if (!MSGYESNO(kEndQuestion)) return;
    if (oDlg) oDlg->close();
    if (oWndMain) oWndMain->close();
}

void TApplication::InitCheck() {
    const QDir here = QDir::current();
    // Paths are relative to the current folder, which MAIN set to the program folder. An existing
    // "Datos" counts as found; a missing folder is created in lower case.
    for (const char* name : {"DATOS", "ZIP", "CVL", "DOC", "PDF", "XLS"}) {
        const QString wanted = QString::fromLatin1(name);
        // The listing is read again for each name, so it includes folders created earlier in this
        // loop.
        const QStringList present = here.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        const bool found = std::any_of(present.begin(), present.end(), [&](const QString& entry) {
            return entry.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (found) continue;
        // the default folders are spelt in lower case, so the check creates them that way
        if (!here.mkdir(wanted.toLower())) {
            MSGSTOP(QStringLiteral("No se ha podido crear la carpeta ") + here.filePath(wanted.toLower()));
        }
    }
}

void TApplication::firstDisplay() {
    // Said first: what follows (an empty collection, maybe) is not what the user may expect.
    if (!startNotice().isEmpty()) MSGALERT(std::exchange(startNotice(), QString()));
    InitCheck();
    if (!CheckFiles()) {
        // A second copy that cannot work on the data leaves at once, its window with it.
        if (oWndMain) oWndMain->close();
        return;
    }
    TIPOFDAY(tipsFile(), true);
}

namespace {

// Texts of Qt's own dialogs in Spanish, when the translations are installed.
void loadSpanishTranslations(QApplication& qapp) {
    // The translator is parented to the QApplication so that it lives as long as it. When no file
    // is found it is not installed, and Qt's dialogs keep their built-in texts.
    auto* translator = new QTranslator(&qapp);
    if (translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

}  // namespace

int MAIN(int argc, char** argv) {
    CocovalApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cocoval"));
    QString notice;
    const QString folder =
        programFolderFor(QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), &notice);
    setStartNotice(notice);
    // From here on, relative paths such as InitCheck's folders resolve in the program folder.
    QDir::setCurrent(folder);
    errorhandler::install(folder + QStringLiteral("error.log"));
    try {
        // Spanish texts and numbers; the tables' text is Windows-1252 through the codec
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        loadSpanishTranslations(qapp);
        dates::setup();
        images::init();
        // The constructor builds the main window, so the locale, the translations, the dates and
        // the images are set up before it.
        TApplication app(folder);
        setOAPP(&app);
        QApplication::setWindowIcon(app.oIcon);
        app.Activate();
        // Cleared so that OAPP never returns a pointer to the object once it leaves scope.
        setOAPP(nullptr);
    } catch (const std::exception& e) {
        // Any std::exception escaping the try block is handed to the error handler and makes the
        // exit code 1.
        errorhandler::fail(e);
        return 1;
    }
    return 0;
}
