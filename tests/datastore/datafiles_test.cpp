// The data store as the program reaches it: the start-up file check, the menu's re-creation and index
// rebuild with their progress dialog, the open functions over the program's workspace.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include "entry/entry.h"
#include "shell/application.h"
#include "shell/datafiles.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "support.h"
#include "ui/autoget.h"

using namespace dstest;

namespace {

const QString kVersionChange = QStringLiteral(
    "Se ha detectado un cambio de versión. A continuación se actualizarán los ficheros para soportar la "
    "nueva versión.");
const QString kSuccess = QStringLiteral("La regeneración de índices se realizó correctamente.");
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

struct Shown {
    msg::Kind kind;
    QString text;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << static_cast<int>(s.kind) << ":" << s.text.toStdString();
}

std::vector<Shown> shown() {
    std::vector<Shown> out;
    for (const msg::Message& m : msg::takeMessages()) out.push_back({m.kind, m.text});
    return out;
}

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

std::vector<std::string> allFiles() {
    std::vector<std::string> names;
    for (const auto& t : schema::tables()) {
        names.push_back(t.fileName(".dbf"));
        if (t.hasIndex()) names.push_back(t.fileName(".cdx"));
    }
    names.push_back("recetas.fpt");
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(DataFilesTest, FirstStartCreatesEverythingStoresTheVersionAndLoadsTheLists) {
    ini().write("Browse", "ReOrder", "3");
    ini().write("Report", "Recetas", "x");
    app->CheckFiles();
    // One message says what was made; there was nothing to update.
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, createdInDatos() + "\r\n" + kSuccess}}));
    EXPECT_EQ(dataFiles(), allFiles());  // twenty tables, nineteen indexes, the memo file
    EXPECT_EQ(ini().read("Config", "Version"), "6.00.c");
    EXPECT_EQ(ini().read("Browse", "ReOrder", "none"), "none");
    EXPECT_EQ(ini().read("Report", "Recetas", "none"), "none");
    EXPECT_FALSE(holder.lAut);  // the lists were loaded
    EXPECT_EQ(datastore::workspace().size(), 0u);
}

TEST_F(DataFilesTest, DataFolderIsFoundWhateverItsLetterCase) {
    fs::remove_all(datos);
    fs::create_directory(datos.parent_path() / "DATOS");
    app->CheckFiles();
    EXPECT_EQ(listFolder(datos.parent_path() / "DATOS"), allFiles());
    EXPECT_FALSE(fs::exists(datos));
    shown();
    app->CheckFiles();
    EXPECT_EQ(shown(), std::vector<Shown>{});
}

TEST_F(DataFilesTest, SecondStartWithEverythingInPlaceDoesNoRecreation) {
    app->CheckFiles();
    shown();
    addRows(datos, "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
    const auto stamp = fs::last_write_time(datos / "recetas.dbf");
    const auto indexStamp = fs::last_write_time(datos / "platos.cdx");
    holder.lAut = true;
    app->CheckFiles();
    EXPECT_EQ(shown(), std::vector<Shown>{});
    EXPECT_EQ(fs::last_write_time(datos / "recetas.dbf"), stamp);
    EXPECT_EQ(fs::last_write_time(datos / "platos.cdx"), indexStamp);
    EXPECT_FALSE(holder.lAut);
    EXPECT_TRUE(holder.aAut.contains(QStringLiteral("Arzak").leftJustified(50)));
    EXPECT_EQ(datastore::workspace().size(), 0u);
}

TEST_F(DataFilesTest, MissingFileOfTheListOrOfAnotherTableIsRepairedOnce) {
    app->CheckFiles();
    shown();
    struct Case {
        const char* file;
        const char* said;
    };
    // in the start-up list, and not in it (the opening repairs it)
    for (const Case& k : {Case{"valorac.cdx", "Faltaba el fichero valorac.cdx."},
                          Case{"menus.cdx", "Faltaba el índice menus.cdx."}}) {
        SCOPED_TRACE(k.file);
        fs::remove(datos / k.file);
        app->CheckFiles();
        EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, QString::fromUtf8(k.said) + "\r\n" + kSuccess}}));
        EXPECT_EQ(dataFiles(), allFiles());
    }
    // a missing table is told as made
    fs::remove(datos / "dietas.dbf");
    fs::remove(datos / "dietas.cdx");
    app->CheckFiles();
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info,
                                            QStringLiteral("No se encontraba el fichero de datos dietas.dbf y se ha "
                                                           "creado vacío.\r\n") +
                                                kSuccess}}));
}

TEST_F(DataFilesTest, FailedOpeningEndsTheCheckWithoutLoadingTheLists) {
    app->CheckFiles();
    shown();
    writeFile(datos / "accion.dbf", std::string(100, 'a'));
    holder.lAut = true;
    app->CheckFiles();
    const auto told = shown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(told[0].text.startsWith("No se ha podido abrir el fichero " + QString::fromStdString((datos / "accion.dbf").string())))
        << told[0].text.toStdString();
    EXPECT_TRUE(holder.lAut);
    EXPECT_EQ(datastore::workspace().size(), 0u);
}

TEST_F(DataFilesTest, MenuEntryRecreatesAndRebuildsInTheProgressDialog) {
    app->CheckFiles();
    shown();
    addRows(datos, "RECETAS",
            {{{"RETITULO", std::string("Pisto")},
              {"REEPOCA", 0.0},
              {"REPLATO", std::string("1")},
              {"REDIFICU", 1.0},
              {"RECALORI", 1.0}}});
    QAction* entry = nullptr;
    for (QAction* a : app->oWndMain->findChildren<QAction*>())
        if (a->text() == QStringLiteral("&1 Reindexar los ficheros de recetas")) entry = a;
    ASSERT_NE(entry, nullptr);

    // What the progress dialogs show while they work.
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QStringLiteral("UT_INDEXAR_ES")) return;
        const QString fixed = w->findChild<QLabel*>(QStringLiteral("text99"))->text();
        if (!seen.contains(fixed)) seen << fixed;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Un momento por favor"));
        EXPECT_NE(w->findChild<QProgressBar*>(QStringLiteral("meter101")), nullptr);
        EXPECT_NE(w->findChild<QLabel*>(QStringLiteral("step10")), nullptr);
    });
    watch.start(0);
    entry->trigger();
    watch.stop();
    EXPECT_EQ(seen, QStringList({QStringLiteral("Actualizando ficheros de datos"),
                                 QStringLiteral("Generando índices. ")}));
    // One message at the end: how it went and the list of what the pass changed.
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, kSuccess + "\r\n\r\n" +
                                                                 "Se ha modificado el campo EPOCA de 1 receta:\n"
                                                                 "    Pisto: de 0 a 1111\n"}}));
    EXPECT_EQ(readRows(datos, "RECETAS", {"REEPOCA"}), (std::vector<std::vector<std::string>>{{"1111"}}));
    EXPECT_TRUE(fs::exists(datos / "integridad.log"));
    EXPECT_EQ(datastore::workspace().size(), 0u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DataFilesTest, UtilitiesKeepTheOneChildWindowRule) {
    app->CheckFiles();
    shown();
    fs::remove(datos / "platos.cdx");
    auto* child = new QWidget(app->oWndMain);
    app->oDlg = child;
    app->nEdit = 1;  // a dialog of the screen is open: refused, silently
    UT_ACTUALIZAR();
    UT_INDEXAR();
    EXPECT_EQ(shown(), std::vector<Shown>{});
    EXPECT_FALSE(fs::exists(datos / "platos.cdx"));
    app->nEdit = 0;  // no dialog: the screen is closed first
    UT_INDEXAR();
    EXPECT_FALSE(app->oDlg);
    EXPECT_TRUE(fs::exists(datos / "platos.cdx"));
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, kSuccess}}));
}

TEST_F(DataFilesTest, OpenFunctionsUseTheProgramsWorkspaceAndFolder) {
    app->CheckFiles();
    shown();
    ASSERT_TRUE(DB_OPENALL());
    EXPECT_EQ(datastore::workspace().size(), 19u);
    closeAllTables();
    ASSERT_TRUE(DB_OPENNOINDEX(QStringLiteral("RECETAS")));
    EXPECT_NE(datastore::workspace().find("RECETAS"), nullptr);
    ASSERT_TRUE(DB_OPEN(QStringLiteral("AUTORES"), QStringLiteral("AU")));
    EXPECT_EQ(datastore::workspace().current().alias(), "AU");
    // the table utilities work on the current table
    writeFile(datos / "autores.txt", std::string("Berasategui") + std::string(39, ' ') + "\r\n\x1A");
    EXPECT_TRUE(DB_APPENDSDF(QString::fromStdString((datos / "autores.txt").string()), QStringLiteral("AU")));
    EXPECT_EQ(datastore::workspace().find("AU")->keyCount(), 1u);
    EXPECT_TRUE(DBZAP());
    EXPECT_EQ(datastore::workspace().find("AU")->keyCount(), 0u);
    EXPECT_FALSE(DB_APPENDSDF(QStringLiteral("/no/existe.txt"), QStringLiteral("AU")));
    EXPECT_EQ(shown().size(), 1u);
    closeAllTables();
    // no index: the tables are re-created and the indexes rebuilt first, and still no such table
    EXPECT_FALSE(DB_OPEN(QStringLiteral("NOEXISTE"), QStringLiteral("NO")));
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, kSuccess},
                                           {msg::Kind::Stop, q(datastore::notFoundText(datos / "noexiste.dbf"))}}));
}

TEST(DbfMeter, CountsEveryRecordMovesTheBarEveryHundredAndSaysWhenPastItsRange) {
    QProgressBar bar;
    bar.setRange(0, 250);
    int counter = 0;
    for (int i = 0; i < 199; ++i) EXPECT_TRUE(UT_DBFMETER(&bar, counter));
    EXPECT_EQ(bar.value(), 100);
    for (int i = 0; i < 51; ++i) EXPECT_TRUE(UT_DBFMETER(&bar, counter));
    EXPECT_EQ(counter, 250);
    EXPECT_FALSE(UT_DBFMETER(&bar, counter));
    UT_RESETMETER(&bar, counter);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(bar.value(), 0);
}
