#pragma once
// The application object: program name and version, the settings file and the working folders, the
// main window and the program's font, the current child window with its grid, tree, tab strip and
// splitter, and the edit counter of the one-child-window rule. One instance, reached through OAPP().

#include <QFont>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

class QMainWindow;
class QMenuBar;
class QToolBar;
class QTableView;
class QTreeView;
class QSplitter;
class QToolButton;
class TAGet;

class TApplication {
  public:
    static inline const QString kAppName = QStringLiteral("el Cocoval ");
    static inline const QString kVersion = QStringLiteral("6.00.c");

    // programFolder: where cocoval.ini lives; the folders default to its subfolders (see programFolder()).
    // Builds the main window with its menu, toolbar and status bar; nothing is shown yet.
    explicit TApplication(const QString& programFolder);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Activate();        // place and show the main window, run the event loop until it closes
    QMenuBar* BuildMenu();  // the main menu (mainwindow.cpp)
    void BuildBtnBar();     // the toolbar of the edition lTorvencina says (mainwindow.cpp)
    void End();             // the exit command of the menu and the toolbar
    void InitCheck();       // create the standard folders in the current folder when missing
    // Version check, file check, first opening, autocompletion lists. False when another copy of the
    // program works on the data (said): this one cannot work and ends.
    bool CheckFiles();
    void Config(QWidget* parent);  // the settings dialog

    // What runs once when the main window is first shown: folder check, file check, tip of the day.
    void firstDisplay();

    QPointer<QMainWindow> oWndMain;
    QFont oFont;
    QList<QIcon> oImgList;      // the toolbar's images, in button order
    QPointer<QToolBar> oRebar;  // unused: the main window's tool area holds the toolbar
    QPointer<QToolBar> oToolbar;
    QObject* oExit = nullptr;  // declared, never set
    QIcon oIcon;
    QObject* oMsgItem1 = nullptr;     // declared, never set
    QObject* oMsgItem2 = nullptr;     // declared, never set
    QPointer<QToolButton> oMsgItem3;  // the status-bar link to the maker's web

    QString cAppName = kAppName;
    QString cVersion = kVersion;
    QString cBuild = QStringLiteral("build 29.08.2015");
    QString cCopyright;
    QString cUrl;
    QString cEmail;
    QString cMsgBar;
    QString cInifile;
    QString cExePath;
    QString cDbfPath;
    QString cCvlPath;
    QString cZipPath;
    QString cDocPath;
    QString cPdfPath;
    QString cXlsPath;
    QString cLanguage = QStringLiteral("ES");
    QString cAppVer;  // declared, never set
    QString cUser = QString(15, QLatin1Char(' '));

    QPointer<QWidget> oDlg;  // the child window (a TFsdi)
    QPointer<QTableView> oGrid;
    QPointer<QTreeView> oTree;
    QPointer<QWidget> oTab;  // the tab strip under the grid (a TTabs)
    QPointer<QSplitter> oSplit;
    int nEdit = 0;
    bool lTorvencina = false;
};

// The two process-wide objects.
TApplication* OAPP();
TAGet* OAGET();
void setOAPP(TApplication* app);
void setOAGET(TAGet* holder);

// The folder that holds the settings file, tips.ini and the default folders: the executable's folder
// when it is writable, else the user's data folder. Ends in "/".
QString programFolder();
// The same for an executable in `exeDir` with `userFolder` as the user's data folder. When `exeDir` cannot
// be written but holds a settings file or a data folder (a program folder copied to a read-only place),
// `notice` gets what the start says of it, naming both folders; else it is emptied.
QString programFolderFor(const QString& exeDir, const QString& userFolder, QString* notice);
// What the start says before its checks (the notice of programFolderFor); empty: nothing.
void setStartNotice(const QString& text);

// Lays out the current child window inside the main window; the main window's resize action.
void RESIZEWNDMAIN();

// Runs the program; returns the process exit code.
int MAIN(int argc, char** argv);
