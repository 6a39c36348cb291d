#pragma once
// The application object: program name and version, the settings file and the working folders, the
// main window and the program's font, the current child window with its grid, tree, tab strip and
// splitter, and the edit counter of the one-child-window rule. One instance, reached through OAPP().

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>

class QMainWindow;
class QToolBar;
class QTableView;
class QTreeView;
class QSplitter;
class QLabel;
class TAGet;

class TApplication {
public:
    static inline const QString kAppName = QStringLiteral("el Cocoval ");
    static inline const QString kVersion = QStringLiteral("6.00.c");

    // programFolder: where cocoval.ini and the default folders live (see programFolder()).
    explicit TApplication(const QString& programFolder);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Activate();      // place and show the main window, run the event loop until it closes
    void End();           // the exit command of the menu and the toolbar
    void InitCheck();     // create the standard folders when missing
    void CheckFiles();    // version check, file check, first opening, autocompletion lists
    void Config(QWidget* parent);  // the settings dialog

    QPointer<QMainWindow> oWndMain;
    QFont oFont;
    QToolBar* oToolbar = nullptr;
    QIcon oIcon;
    QLabel* oMsgItem3 = nullptr;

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
    QString cUser = QString(15, QLatin1Char(' '));

    QPointer<QWidget> oDlg;     // the child window (a TFsdi)
    QPointer<QTableView> oGrid;
    QPointer<QTreeView> oTree;
    QPointer<QWidget> oTab;     // the tab strip under the grid (a TTabs)
    QPointer<QSplitter> oSplit;
    int nEdit = 0;
    bool lTorvencina = false;
};

// The two process-wide objects.
TApplication* OAPP();
TAGet* OAGET();
void setOAPP(TApplication* app);
void setOAGET(TAGet* holder);

// The folder that holds the settings file and the default folders: the executable's folder when it is
// writable, else the user's data folder.
QString programFolder();

// Runs the program; returns the process exit code.
int MAIN(int argc, char** argv);
