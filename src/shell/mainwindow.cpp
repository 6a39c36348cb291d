/*
 * Builds the main window's parts and starts the one-time start-up check. TMainWindow shades its
 * empty client area from the button colour and fills the status bar with the resting text, a link
 * button and a date label that a timer refreshes. On its first show it waits for the first paint,
 * or at most kPaintWaitMs, and then calls the application's firstDisplay once.
 * TApplication::BuildMenu and buildToolBar send each entry either to commands::run by name or to a
 * method of the application. BuildBtnBar rebuilds oImgList from the icons of the toolbar it has
 * just built.
 */
#include "shell/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "shell/application.h"
#include "shell/commands.h"
#include "shell/datafiles.h"
#include "shell/dates.h"
#include "shell/images.h"
#include "shell/placement.h"
#include "shell/printsetup.h"
#include "shell/tips.h"
#include "shell/weblinks.h"

namespace {

// The background of the empty client area: the button face, each channel 30 darker.
QColor clientColour(const QPalette& palette) {
    // Each channel is clamped at 0, so a dark face such as (20, 40, 200) gives (0, 10, 170) rather
    // than a negative channel.
    const QColor face = palette.color(QPalette::Button);
    return QColor(std::max(0, face.red() - 30), std::max(0, face.green() - 30),
                  std::max(0, face.blue() - 30));
}

// The status tip is what the status bar shows while the entry is hovered. The menu is the context
// of the connection, so the connection ends with the menu. run is moved into the lambda, so each
// entry owns its own callable.
QAction* addEntry(QMenu* menu, const QString& caption, const QString& status, std::function<void()> run) {
    QAction* action = menu->addAction(caption);
    action->setStatusTip(status);
    QObject::connect(action, &QAction::triggered, menu, [run = std::move(run)] { run(); });
    return action;
}

// The command runs only when the entry is clicked, not while the menu is built. name is captured
// by value, so the QString passed in need not outlive the call.
std::function<void()> command(const QString& name) {
    return [name] { commands::run(name); };
}

// The menu and the toolbar both use this one function, so both run the two commands in the same
// order, one after the other.
void reindex() {
    commands::run(QStringLiteral("UT_ACTUALIZAR"));
    commands::run(QStringLiteral("UT_INDEXAR"));
}

}  // namespace

TMainWindow::TMainWindow(TApplication* app) : app_(app) {
    setObjectName(QStringLiteral("oWndMain"));
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // Without autoFillBackground the Window colour set below would not be painted, and the client
    // would show its parent's background instead of the darker shade.
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, clientColour(pal));
    client->setPalette(pal);
    setCentralWidget(client);
    // The status bar needs app_ for its font and texts, so it is built only after the initialiser
    // list has set app_.
    buildStatusBar();
}

void TMainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusbar"));
    bar->setFont(app_->oFont);

    resting_ = new QLabel(app_->cMsgBar, bar);
    resting_->setObjectName(QStringLiteral("resting"));
    resting_->setAlignment(Qt::AlignCenter);
    // Stretch 1 lets the resting text take whatever width the permanent widgets on the right leave
    // free.
    bar->addWidget(resting_, 1);

    auto* link = new QToolButton(bar);
    link->setObjectName(QStringLiteral("oMsgItem3"));
    link->setAutoRaise(true);
    link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    link->setIcon(images::icon(QStringLiteral("MSG_QUENOR"), QSize(16, 16)));
    link->setIconSize(QSize(16, 16));
    // The button shows only the host part of cUrl. A relative URL or one that cannot be parsed has
    // an empty host, so the button then shows its icon alone.
    link->setText(QUrl(app_->cUrl).host());
    link->setToolTip(QStringLiteral("visitar la web de Quenor"));
    link->setCursor(Qt::PointingHandCursor);
    link->setFixedWidth(152);
    link->setFont(app_->oFont);
    QPalette pal = link->palette();
    pal.setColor(QPalette::ButtonText, QColor(3, 95, 156));
    link->setPalette(pal);
    // The pointer is copied so that the lambda captures the application and not this window. cUrl
    // is read at each click, while the button's text was set from it only once, above.
    TApplication* app = app_;
    connect(link, &QToolButton::clicked, this, [app] { GOWEB(app->cUrl); });
    // As a permanent widget the link stays at the right, and temporary status-tip messages do not
    // hide it.
    bar->addPermanentWidget(link);
    app_->oMsgItem3 = link;

    date_ = new QLabel(bar);
    date_->setObjectName(QStringLiteral("date"));
    date_->setAlignment(Qt::AlignCenter);
    date_->setFont(app_->oFont);
    // The label is sized to a sample text, so it keeps its width as the date changes, as long as
    // dates::toText gives nothing wider.
    date_->setMinimumWidth(date_->fontMetrics().horizontalAdvance(QStringLiteral("00-00-00000")));
    date_->setText(dates::toText(QDate::currentDate()));
    bar->addPermanentWidget(date_);
    // keep the date right past midnight
    auto* clock = new QTimer(this);
    // The date label is the context of the connection, so the updates stop when the label goes.
    // Ticking every 60 s means the new date shows at most a minute after midnight.
    connect(clock, &QTimer::timeout, date_, [this] { date_->setText(dates::toText(QDate::currentDate())); });
    clock->start(60 * 1000);
    keepIndexesSynced(this);
}

void TMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // A resize of a window that is not, or not yet, the application's oWndMain only gets the base
    // handling and does not place a child window.
    if (app_->oWndMain == this) RESIZEWNDMAIN();
}

void TMainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // showEvent comes again each time the window is shown, for instance on restore, so firstShown_
    // keeps the scheduling to the first show. The timer is only the fallback for a window that
    // never paints; the paint path usually arrives first.
    if (firstShown_) return;
    firstShown_ = true;
    // The start-up check waits for the window's first paint (paintEvent), so that the person sees the
    // program at once and its dialogs over it. A window that does not paint (started minimised) does not
    // hold the check back for long.
    QTimer::singleShot(isMinimized() ? 0 : kPaintWaitMs, this, [this] { startFirstDisplay(); });
}

void TMainWindow::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // after this paint has reached the screen
    if (firstShown_ && !firstDisplayStarted_) QTimer::singleShot(0, this, [this] { startFirstDisplay(); });
}

void TMainWindow::startFirstDisplay() {
    // Both the paint path and the fallback timer call this method, so whichever comes first runs
    // firstDisplay and every later call returns at once.
    if (firstDisplayStarted_) return;
    firstDisplayStarted_ = true;
    app_->firstDisplay();
    // This flag is set only once firstDisplay has returned. While its dialogs are still open,
    // firstDisplayDone() stays false even though the check has started.
    firstDisplayDone_ = true;
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    // the child window's own close action stores its layout and closes the tables
    if (app_->oDlg) app_->oDlg->close();
    // The coordinates are saved after the child has closed. The event is always accepted, so
    // nothing here can stop the window from closing.
    SETWINCOORS(this, app_->cInifile);
    event->accept();
}

// The bar is created without a parent, so whoever installs it owns it (setMenuBar takes
// ownership). The lambdas capture this application, which must therefore outlive the bar. "&" in a
// caption marks the key letter.
QMenuBar* TApplication::BuildMenu() {
    auto* bar = new QMenuBar;
    bar->setObjectName(QStringLiteral("mainmenu"));

    QMenu* file = bar->addMenu(QStringLiteral("&Archivo"));
    addEntry(file, "&1 Recetas", "Mantenimiento del fichero de Recetas.", command("RECETAS"));
    addEntry(file, "&2 Clasificación de Platos", "Mantenimiento de la Clasificación de Platos.",
             command("PLATOS"));
    addEntry(file, "&3 Valoración de recetas", "Mantenimiento de la Valoración de recetas. ",
             command("VALORACIONES"));
    file->addSeparator();
    addEntry(file, "&4 Tabla de Ingredientes para escandallo",
             "Mantenimiento de la tabla de ingredientes para escandallo. ", command("ALIMENTOS"));
    addEntry(file, "&5 Tabla de Familias de Ingredientes para escandallo",
             "Mantenimiento de la tabla de grupos de ingredientes para escandallo.", command("GRUPOS"));
    addEntry(file, "&6 Tabla de Proveedores", "Mantenimiento de la tabla de proveedores.",
             command("PROVEEDORES"));
    addEntry(file, "&7 Tabla de Autores de Recetas", "Mantenimiento de la tabla de autores de recetas.",
             command("AUTORES"));
    addEntry(file, "&8 Tabla de Publicaciones",
             "Mantenimiento de la tabla de publicaciones y sitios web sobre cocina.",
             command("PUBLICACIONES"));
    file->addSeparator();
    // oWndMain is read when the entry is clicked, not when the menu is built, so the menu may be
    // built before the main window exists.
    addEntry(file, "&9 Especificar impresora", " Establecer la Configuración de su impresora.",
             [this] { PRINTERSETUP(oWndMain); });
    file->addSeparator();
    addEntry(file, "&A Salir", "Terminar la ejecución del programa.", [this] { End(); });

    QMenu* tools = bar->addMenu(QStringLiteral("&Utilidades"));
    addEntry(tools, "&1 Reindexar los ficheros de recetas", "Regenerar los indices de la aplicación.",
             reindex);
    addEntry(tools, "&2 Configurar la aplicación", "Configurar la aplicación.", [this] { Config(oWndMain); });
    tools->addSeparator();
    addEntry(tools, "&3 Incorporar datos de versiones anteriores", " ", command("UT_ACTANTERIOR1"));
    tools->addSeparator();
    addEntry(tools, "&4 Hacer copia de seguridad", " ", command("ZIPBACKUP"));
    addEntry(tools, "&5 Restaurar copia de seguridad", " ", command("ZIPRESTORE"));

    QMenu* help = bar->addMenu(QStringLiteral("A&yuda"));
    addEntry(help, "&1 Ayuda del programa", "Obtener ayuda de la aplicación.", openHelpFile);
    addEntry(help, "&2 Truco del día", "Mostrar el truco del día.", [] { TIPOFDAY(tipsFile(), false); });
    help->addSeparator();
    addEntry(help, "&3 Visitar web de Quenor", " Visitar la web de Quenor en internet.",
             [this] { GOWEB(cUrl); });
    // makerLinks reads cInifile at each click, so the links follow the settings file as it is at
    // that moment.
    addEntry(help, "&4 Visitar foro de soporte del programa", " Visitar el foro de soporte del programa.",
             [this] { GOWEB(weblinks::makerLinks(cInifile).support); });
    addEntry(help, "&5 Visitar foro general de cocina", " Visitar el foro de cocina.",
             [this] { GOWEB(weblinks::makerLinks(cInifile).cooking); });
    addEntry(help, "&6 Contactar por e-mail con el autor del programa",
             "&7 Enviar un e-mail al autor del programa.",
             [this] { GOMAIL(cEmail, QStringLiteral("Consulta sobre Veltrano")); });
    return bar;
}

// The table lists the buttons in display order. An entry without an image is a separator, and an
// entry marked firmOnly is left out unless torvencina is set; that table entry lies between
// buttons, so leaving it out never puts two separators side by side.
QToolBar* buildToolBar(TApplication& app, QMainWindow* wnd, bool torvencina) {
    struct Button {
        const char* image;  // nullptr: a separator
        const char* tooltip;
        const char* status;
        std::function<void()> run;
        bool firmOnly = false;
    };
    // The exit lambda captures this pointer rather than the reference, so the application must
    // outlive the toolbar.
    TApplication* a = &app;
    const std::vector<Button> buttons = {
        {"BB_RECETAS", "recetas de cocina", "Gestión de recetas de cocina.", command("RECETAS")},
        {"BB_MENUSEM", "menús semanales", "Gestión de menús semanales.", command("MENUSEMANAL")},
        {"BB_MENU", "menús de eventos", "Gestión de menús de eventos.", command("MENUS")},
        {"BB_MATER1", "Tipos de plato y cocinado", "Clasificación de tipos de plato y cocinado",
         command("PLATOS")},
        {"BB_INGRED", "Ingrediente principal", "Clasificación de ingrediente principal",
         command("INGREDPRIN")},
        {"BB_MATER2", "Clasificación francesa", "Clasificación francesa de tipos de plato",
         command("FRANCESA")},
        {"BB_MATER3", "Valoraciones de recetas", "Valoraciones de recetas", command("VALORACIONES")},
        {"BB_DIETAS", "Dietas y tolerancias", "Dietas y tolerancias", command("DIETAS")},
        {nullptr, nullptr, nullptr, nullptr},
        {"BB_ALIMEN", "Ingredientes para escandallo", "Gestión de ingredientes para escandallo",
         command("ALIMENTOS")},
        {"BB_GRUPOS", "Familias de ingredientes", "Gestión de familias de ingredientes para escandallo",
         command("GRUPOS")},
        {"BB_PROVEE", "Proveedores", "Gestión de proveedores de ingredientes", command("PROVEEDORES")},
        {"BB_UBICACI", "Ubicaciones", "Gestión de ubicaciones de ingredientes", command("UBICACIONES")},
        {"BB_ACCION", "Acciones", "Gestión de acciones con ingredientes", command("ACCIONES"), true},
        {nullptr, nullptr, nullptr, nullptr},
        {"BB_AUTOR", "Autores de recetas", "Gestión de autores de recetas", command("AUTORES")},
        {"BB_PUBLI", "Publicaciones", "Gestión de publicaciones y sitios web", command("PUBLICACIONES")},
        {nullptr, nullptr, nullptr, nullptr},
        {"BB_INDEX", "Reindexar", "Regenerar los índices de los ficheros", reindex},
        {"BB_AYUDA", "Ayuda", "Ayuda de la aplicación", openHelpFile},
        {nullptr, nullptr, nullptr, nullptr},
        {"BB_SALIR", "Finalizar el programa", "Salida", [a] { a->End(); }},
    };

    auto* bar = new QToolBar(wnd);
    bar->setObjectName(QStringLiteral("oToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(36, 36));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // With its toggle action hidden, the bar is not offered in the main window's context menu and
    // cannot be switched off there.
    bar->toggleViewAction()->setVisible(false);
    for (const Button& b : buttons) {
        if (!b.image) {
            bar->addSeparator();
            continue;
        }
        if (b.firmOnly && !torvencina) continue;
        const QString image = QString::fromLatin1(b.image);
        // The icons are asked for at 36x36, the same size as setIconSize. Each action is named
        // after its image, so a button can be found by that name.
        QAction* action = bar->addAction(images::icon(image, QSize(36, 36)), QString::fromUtf8(b.tooltip));
        action->setObjectName(image);
        action->setToolTip(QString::fromUtf8(b.tooltip));
        action->setStatusTip(QString::fromUtf8(b.status));
        // b is const, so run is copied into the lambda. The bar is the context of the connection,
        // so the connection ends with the bar.
        QObject::connect(action, &QAction::triggered, bar, [run = b.run] { run(); });
        // widgetForAction gives the tool button made for the action; it can be null, hence the
        // check. The fixed size frames the 36-pixel icon.
        if (QWidget* button = bar->widgetForAction(action)) button->setFixedSize(38, 40);
    }
    wnd->addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

// oWndMain must already exist. oImgList is refilled in toolbar order without separators, so its
// indices follow the buttons actually shown, and a firm-only button that was left out has no
// entry.
void TApplication::BuildBtnBar() {
    oToolbar = buildToolBar(*this, oWndMain, lTorvencina);
    oImgList.clear();
    for (QAction* action : oToolbar->actions()) {
        if (!action->isSeparator()) oImgList.append(action->icon());
    }
}
