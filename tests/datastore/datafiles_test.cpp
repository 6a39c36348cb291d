// The data store as the program reaches it: the start-up file check, the menu's re-creation and index
// rebuild with their progress dialog, the open functions over the program's workspace.
#include "datafiles_support.h"

using namespace dstest;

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

// A second copy started while the first one works on the data says why and ends, touching nothing; it
// starts as usual once the first one lets go.
TEST_F(DataFilesTest, ASecondCopySaysWhyAndEndsWhileTheFirstWorksOnTheData) {
    ASSERT_TRUE(app->CheckFiles());
    shown();
    const auto stamp = fs::last_write_time(datos / "recetas.dbf");
    const QString folder = QString::fromStdString(datos.string());
    {
        OtherProcessLock recipes(datos / "recetas.dbf"), index(datos / "recetas.cdx"),
            authors(datos / "autores.dbf");
        ASSERT_TRUE(recipes.locked() && index.locked() && authors.locked());
        app->oWndMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->oWndMain));
        app->firstDisplay();
        const auto said = shown();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].kind, msg::Kind::Stop);
        EXPECT_EQ(said[0].text, QString::fromUtf8("Estos ficheros de la carpeta de datos ") + folder +
                                    QString::fromUtf8(" están en uso por otra copia del programa o por otro "
                                                      "programa: autores.dbf, recetas.dbf, recetas.cdx.\r\n"
                                                      "El programa no puede trabajar con los datos mientras "
                                                      "tanto y se cerrará. Cierre la otra copia del programa "
                                                      "(o el programa que los tiene abiertos) y vuelva a "
                                                      "abrirlo."));
        EXPECT_FALSE(app->oWndMain->isVisible());  // the program ends: no empty main window stays
    }
    {
        OtherProcessLock restoring(datos);  // a restore of the first copy holds the folder's lock
        ASSERT_TRUE(restoring.locked());
        EXPECT_FALSE(app->CheckFiles());
        const auto said = shown();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(
            said[0].text.startsWith(QString::fromUtf8("Otra copia del programa está trabajando con la "
                                                      "carpeta de datos ") +
                                    folder))
            << said[0].text.toStdString();
    }
    EXPECT_EQ(fs::last_write_time(datos / "recetas.dbf"), stamp);
    EXPECT_TRUE(app->CheckFiles());
    EXPECT_EQ(shown(), std::vector<Shown>{});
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
    EXPECT_EQ(completedAuthor("arz"), QStringLiteral("Arzak").leftJustified(50));
    EXPECT_EQ(datastore::workspace().size(), 0u);
}

// What is missing is named as what it is: an index by its name, a table (and its index with it) as a
// table that was created; each said once.
TEST_F(DataFilesTest, MissingFileOfTheListOrOfAnotherTableIsRepairedOnce) {
    app->CheckFiles();
    shown();
    struct Case {
        std::vector<const char*> files;
        QString said;
    };
    const Case cases[] = {
        // in the start-up list, and not in it (the opening repairs it)
        {{"valorac.cdx"}, QString::fromUtf8("Faltaba el índice valorac.cdx.")},
        {{"menus.cdx"}, QString::fromUtf8("Faltaba el índice menus.cdx.")},
        {{"valorac.cdx", "autores.cdx", "menus.cdx"},
         QString::fromUtf8("Faltaba el índice autores.cdx.\r\nFaltaba el índice valorac.cdx.\r\nFaltaba el "
                           "índice menus.cdx.")},
        {{"dietas.dbf", "dietas.cdx"},
         QStringLiteral("No se encontraba el fichero de datos dietas.dbf y se ha creado vacío.")},
        {{"alimento.dbf", "alimento.cdx", "grupos.dbf", "grupos.cdx"},
         QStringLiteral("No se encontraban estos ficheros de datos y se han creado vacíos: alimento.dbf, "
                        "grupos.dbf.")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.said.toStdString());
        for (const char* f : k.files) fs::remove(datos / f);
        app->CheckFiles();
        EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, k.said + "\r\n" + kSuccess}}));
        EXPECT_EQ(dataFiles(), allFiles());
    }
    // Every file gone (a new data folder): what was made, in one line.
    for (const std::string& f : dataFiles()) fs::remove(datos / f);
    app->CheckFiles();
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, createdInDatos() + "\r\n" + kSuccess}}));
}

// The recipe table edited in another program comes back as a dBase III table with its texts in a new
// recetas.dbt beside our untouched recetas.fpt (written here with python3-dbf's dBase III type, as an office
// suite saves it): the start converts it to our format, says so once, and keeps every record and text of
// the edit; dbfread reads the result.
TEST_F(DataFilesTest, ARecipeTableSavedByAnotherProgramWithItsTextsInADbtFileIsConvertedWithNothingLost) {
    const char* python = "/usr/bin/python3";
    if (testsupport::run({python, "-c", "import dbf, dbfread"}).status != 0)
        GTEST_SKIP() << "python3-dbf is not installed";
    app->CheckFiles();
    shown();
    std::vector<Row> recipes;
    for (const std::string n : {"1", "2", "3"})
        recipes.push_back({{"RECODIGO", std::string("R").append(n)},
                           {"RETITULO", std::string("Receta ").append(n)},
                           {"REPLATO", std::string("2")},
                           {"REEPOCA", 1111.0},
                           {"REDIFICU", 2.0},
                           {"RECALORI", 2.0},
                           {"REINCORP", 1.0},
                           {"REINGRED", std::string("Ingredientes ").append(n)},
                           {"REPREPAR", std::string(600, 'p')}});
    addRows(datos, "RECETAS", recipes);
    const auto fptBefore = readFile(datos / "recetas.fpt");
    const auto edit = testsupport::run({python, "-c", R"(
import os, sys, dbf
folder = sys.argv[1]
old = dbf.Table(os.path.join(folder, 'recetas.dbf'))
old.open(dbf.READ_ONLY)
new = dbf.Table(os.path.join(folder, 'nueva.dbf'), '; '.join(old.structure()), dbf_type='db3',
                codepage='cp1252')
new.open(dbf.READ_WRITE)
for r in old:
    new.append(tuple(r))
old.close()
with new[1] as r:
    r.retitulo = 'Tortilla de la abuela'
    r.reprepar = 'Batir los huevos.\r\nAñadir las patatas.'
new.close()
os.remove(os.path.join(folder, 'recetas.dbf'))
os.rename(os.path.join(folder, 'nueva.dbf'), os.path.join(folder, 'recetas.dbf'))
os.rename(os.path.join(folder, 'nueva.dbt'), os.path.join(folder, 'recetas.dbt'))
)",
                                        datos.string()});
    ASSERT_EQ(edit.status, 0) << edit.out;
    ASSERT_EQ(readFile(datos / "recetas.fpt"), fptBefore);  // ours, untouched beside the new one

    app->CheckFiles();
    EXPECT_EQ(shown(),
              (std::vector<Shown>{
                  {msg::Kind::Info,
                   QString::fromUtf8(
                       "El índice recetas.cdx no corresponde a la tabla recetas.dbf tal como está "
                       "ahora (se ha modificado sin él): hay que regenerarlo.\r\nLa tabla "
                       "recetas.dbf estaba guardada en formato dBase III, con sus textos en recetas.dbt "
                       "(así la guardan otros programas): se ha pasado al formato del programa, con "
                       "todos sus registros y textos (ahora en recetas.fpt).\r\n") +
                       kSuccess}}));
    EXPECT_FALSE(fs::exists(datos / "recetas.dbt"));
    EXPECT_EQ(static_cast<unsigned char>(readFile(datos / "recetas.dbf")[0]), 0xF5);
    const auto back = testsupport::run({python, "-c", R"(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding='cp1252'):
    print(r['RECODIGO'], '|', r['RETITULO'], '|', r['REINGRED'], '|', r['REPREPAR'][:30].replace('\r\n', '/'),
          len(r['REPREPAR']))
)",
                                        (datos / "recetas.dbf").string()});
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(back.out, "R1 | Receta 1 | Ingredientes 1 | " + std::string(30, 'p') +
                            " 600\n"
                            "R2 | Tortilla de la abuela | Ingredientes 2 | Batir los huevos./Añadir las  38\n"
                            "R3 | Receta 3 | Ingredientes 3 | " +
                            std::string(30, 'p') + " 600\n");
    // And the program reads it as its own from now on: nothing to say at the next start.
    app->CheckFiles();
    EXPECT_EQ(shown(), std::vector<Shown>{});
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
    EXPECT_TRUE(told[0].text.startsWith("No se ha podido abrir el fichero " +
                                        QString::fromStdString((datos / "accion.dbf").string())))
        << told[0].text.toStdString();
    EXPECT_TRUE(holder.lAut);
    EXPECT_EQ(datastore::workspace().size(), 0u);
}

TEST_F(DataFilesTest, MenuEntryRecreatesAndRebuildsInTheProgressDialog) {
    app->CheckFiles();
    shown();
    addRows(datos, "RECETAS",
            {{{"RETITULO", std::string("Pisto")},
              {"REAUTOR", std::string("Adria")},  // an author the rebuild adds to the authors
              {"REEPOCA", 3.0},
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
    EXPECT_EQ(shelltest::typedIntoAnAuthorField("ad"), QStringLiteral("ad"));  // none yet
    entry->trigger();
    watch.stop();
    EXPECT_EQ(seen, QStringList({QStringLiteral("Actualizando ficheros de datos"),
                                 QStringLiteral("Generando índices. ")}));
    // One message at the end: how it went and the list of what the pass changed.
    EXPECT_EQ(shown(),
              (std::vector<Shown>{{msg::Kind::Info, kSuccess + "\r\n\r\n" +
                                                        "Se ha modificado el campo EPOCA de 1 receta:\n"
                                                        "    Pisto: de 3 a 100\n"}}));
    EXPECT_EQ(readRows(datos, "RECETAS", {"REEPOCA"}), (std::vector<std::vector<std::string>>{{"100"}}));
    EXPECT_TRUE(fs::exists(datos / "integridad.log"));
    EXPECT_EQ(datastore::workspace().size(), 0u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The author fields offer the author the rebuild added.
    EXPECT_EQ(shelltest::typedIntoAnAuthorField("ad"), QStringLiteral("Adria"));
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
    EXPECT_EQ(shown(),
              (std::vector<Shown>{{msg::Kind::Info, kSuccess},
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

// ---- the start-up as a person sees it: modal windows counted as they are shown

TEST_F(DataFilesTest, FirstStartInAnEmptyFolderShowsOneMessage) {
    fs::remove_all(datos);  // the folder check makes it again
    app->oWndMain->show();
    std::vector<ModalWindows::Seen> seen;
    {
        ModalWindows modals;
        auto* wnd = qobject_cast<TMainWindow*>(app->oWndMain.data());
        QElapsedTimer clock;
        clock.start();
        while (!wnd->firstDisplayDone() && clock.elapsed() < 20000) QTest::qWait(5);
        ASSERT_TRUE(wnd->firstDisplayDone());
        seen = modals.seen;
        EXPECT_EQ(modals.messages(), QStringList{createdInDatos() + "\n" + kSuccess});
    }
    // Besides it, only the progress of the two long steps.
    std::vector<QString> names;
    for (const auto& s : seen) names.push_back(s.name + ":" + s.text);
    EXPECT_EQ(names, (std::vector<QString>{"UT_INDEXAR_ES:Actualizando ficheros de datos",
                                           QString::fromUtf8("UT_INDEXAR_ES:Generando índices. "),
                                           "UT_INFO:" + createdInDatos() + "\n" + kSuccess}));
    EXPECT_EQ(dataFiles(), allFiles());
    EXPECT_EQ(ini().read("Config", "Version"), "6.00.c");
    EXPECT_FALSE(holder.lAut);
}

// A data folder the start's repair cannot work on is said once, by the repair, as a person sees the
// start: the opening that follows does not ask for the repair again.
TEST_F(DataFilesTest, AFolderTheRepairCannotWorkOnIsToldOnceAtStart) {
    app->CheckFiles();
    shown();
    struct Case {
        const char* what;
        std::function<void()> make;
        QString told;
    };
    const fs::path elsewhere = datos.parent_path() / "memoria-usb" / "datos";
    std::optional<ReadOnly> readOnly;
    const Case cases[] = {
        {"the chosen folder is gone (a stick taken out)",
         [&] { app->cDbfPath = QString::fromStdString(elsewhere.string()) + '/'; },
         QString::fromUtf8("No existe la carpeta de datos ") + QString::fromStdString(elsewhere.string())},
        {"a read-only folder with an index missing",
         [&] {
             app->cDbfPath = QString::fromStdString(datos.string()) + '/';
             fs::remove(datos / "autores.cdx");
             readOnly.emplace(datos);
         },
         QString::fromUtf8("La carpeta de datos ") + QString::fromStdString(datos.string()) +
             QString::fromUtf8(" es de sólo lectura")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.make();
        if (readOnly && !readOnly->ok())
            GTEST_SKIP() << "no se puede hacer de sólo lectura: " << readOnly->why();
        holder.lAut = true;
        ModalWindows modals;
        app->CheckFiles();
        const QStringList messages = modals.messages();
        ASSERT_EQ(messages.size(), 1) << messages.join("\n---\n").toStdString();
        EXPECT_TRUE(messages[0].startsWith(k.told)) << messages[0].toStdString();
        EXPECT_TRUE(holder.lAut);  // nothing was loaded
    }
}

TEST_F(DataFilesTest, TheIntegrityListIsOneWindowThatPrintsAndNamesItsLog) {
    app->CheckFiles();
    shown();
    std::vector<Row> recipes;
    for (int i = 0; i < 30; ++i)
        recipes.push_back({{"RECODIGO", std::string("R").append(std::to_string(i))},
                           {"RETITULO", std::string("Receta antigua ").append(std::to_string(i))},
                           {"REPLATO", std::string("2")},
                           {"REEPOCA", 3.0},
                           {"REDIFICU", 0.0},
                           {"RECALORI", 0.0}});
    addRows(datos, "RECETAS", recipes);
    QString printedTitle;
    QStringList printed;
    findings::setPrinter([&](const QString& title, const QStringList& lines) {
        printedTitle = title;
        printed = lines;
    });
    QString list, saved;
    bool printEnabled = false;
    {
        ModalWindows modals([&](QWidget* dlg) {
            list = dlg->findChild<QPlainTextEdit*>("list")->toPlainText();
            saved = dlg->findChild<QLabel*>("saved")->text();
            auto* print = dlg->findChild<QPushButton*>("print");
            printEnabled = print->isEnabled() && print->isVisible();
            QTest::mouseClick(print, Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        for (QAction* a : app->oWndMain->findChildren<QAction*>())
            if (a->text() == QStringLiteral("&1 Reindexar los ficheros de recetas")) a->trigger();
        // 90 changes, no message for any of them: the list is the one window that ends the rebuild.
        EXPECT_TRUE(modals.messages().isEmpty());
        EXPECT_EQ(modals.named("UT_INTEGRIDAD"), QStringList{kSuccess});
    }
    findings::setPrinter({});
    EXPECT_TRUE(
        list.startsWith("Se ha modificado el campo EPOCA de 30 recetas:\n    Receta antigua 0: de 3 a 100\n"))
        << list.toStdString();
    EXPECT_TRUE(list.contains("Se ha modificado el campo Dificultad de 30 recetas (ahora 1):\n"));
    EXPECT_TRUE(list.contains("Se ha modificado el campo Calorias de 30 recetas (ahora 1):\n"));
    EXPECT_EQ(saved, "La lista completa se ha guardado en " +
                         QString::fromStdString((datos / "integridad.log").string()) + ".");
    EXPECT_TRUE(printEnabled);
    EXPECT_EQ(printedTitle, QString::fromUtf8("Comprobación de integridad"));
    ASSERT_GT(printed.size(), 90);
    EXPECT_EQ(printed.first(), kSuccess);
    EXPECT_TRUE(printed.contains("    Receta antigua 29: de 3 a 100"));
    const std::string log = readFile(datos / "integridad.log");
    EXPECT_NE(log.find("  Receta antigua 29: de 3 a 100\n"), std::string::npos);
}

// A data folder that cannot be written: the start says so once, by file; the rebuild once, by folder.
TEST_F(DataFilesTest, ReadOnlyDataFolderIsToldOnceAtStartAndOnceByTheRebuild) {
    app->CheckFiles();
    shown();
    ReadOnly readOnly(datos);
    if (!readOnly.ok()) GTEST_SKIP() << "no se puede hacer de sólo lectura: " << readOnly.why();
    holder.lAut = true;
    app->CheckFiles();
    auto told = shown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(told[0].text.startsWith("No se ha podido abrir el fichero " +
                                        QString::fromStdString((datos / "autores.dbf").string()) + ".\r\n"));
    EXPECT_TRUE(told[0].text.contains(QString::fromUtf8("sólo lectura"))) << told[0].text.toStdString();
    EXPECT_TRUE(holder.lAut);

    for (QAction* a : app->oWndMain->findChildren<QAction*>())
        if (a->text() == QStringLiteral("&1 Reindexar los ficheros de recetas")) a->trigger();
    told = shown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith("La carpeta de datos " + QString::fromStdString(datos.string()) +
                                        QString::fromUtf8(" es de sólo lectura")))
        << told[0].text.toStdString();
}

TEST_F(DataFilesTest, ASecondCopyOfTheProgramIsNamedOnceAtStartAndByTheRebuild) {
    app->CheckFiles();
    shown();
    OtherProcessLock lock(datos / "recetas.dbf");
    ASSERT_TRUE(lock.locked());
    EXPECT_FALSE(app->CheckFiles());  // this copy cannot work on the data: it ends
    auto told = shown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.startsWith(QString::fromUtf8("Estos ficheros de la carpeta de datos ") +
                                        QString::fromStdString(datos.string()) +
                                        QString::fromUtf8(" están en uso por otra copia del programa o por "
                                                          "otro programa: recetas.dbf.\r\n")))
        << told[0].text.toStdString();
    EXPECT_TRUE(told[0].text.contains(QString::fromUtf8("se cerrará")));
    UT_ACTUALIZAR();
    UT_INDEXAR();
    told = shown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(
        told[0].text.contains("en uso por otra copia del programa o por otro programa: recetas.dbf.\r\n"))
        << told[0].text.toStdString();
    EXPECT_FALSE(fs::exists(datos / "re.dbf"));
}

// A settings file that cannot be written: said once in the run (at the start, not again at a second
// check nor when a screen closes or the program ends), and the tables are not re-created for it.
TEST_F(DataFilesTest, UnwritableSettingsFileIsToldOnceAndDoesNotMakeEveryStartRecreateTheTables) {
    app->CheckFiles();
    shown();
    ini().write("Config", "Version", "5.10");  // an earlier version that can no longer be replaced
    ReadOnly readOnly(fs::path(app->cInifile.toStdString()));
    if (!readOnly.ok()) GTEST_SKIP() << "no se puede hacer de sólo lectura: " << readOnly.why();
    const auto stamp = fs::last_write_time(datos / "recetas.dbf");
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        holder.lAut = true;
        app->CheckFiles();
        const auto told = shown();
        if (start == 0) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].kind, msg::Kind::Stop);
            EXPECT_TRUE(told[0].text.startsWith(
                QString::fromUtf8("No se puede escribir el fichero de configuración ") + app->cInifile))
                << told[0].text.toStdString();
        } else {
            EXPECT_EQ(told, std::vector<Shown>{});
        }
        EXPECT_EQ(fs::last_write_time(datos / "recetas.dbf"), stamp);
        EXPECT_FALSE(holder.lAut);  // the start goes on
        EXPECT_EQ(ini().read("Config", "Version"), "5.10");
    }
    // A screen opened from the menu, then the program ended from the toolbar: the only message is the
    // question of the exit.
    auto* wnd = app->oWndMain.data();
    wnd->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd));
    QAction* authors = nullptr;
    for (QAction* a : wnd->findChildren<QAction*>())
        if (a->text() == QStringLiteral("&7 Tabla de Autores de Recetas")) authors = a;
    ASSERT_TRUE(authors);
    authors->trigger();
    ASSERT_TRUE(app->oDlg);
    QToolButton* exit = nullptr;
    for (QToolButton* b : wnd->findChildren<QToolButton*>())
        if (b->toolTip() == QStringLiteral("Finalizar el programa")) exit = b;
    ASSERT_TRUE(exit);
    msg::queueAnswer(true);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(wnd->isVisible());
    EXPECT_EQ(shown(),
              (std::vector<Shown>{{msg::Kind::YesNo, QStringLiteral(" ¿ Desea finalizar el programa ?")}}));
}

TEST_F(DataFilesTest, UnwritableSettingsStillUpdateTablesOfAnOlderStructure) {
    app->CheckFiles();
    shown();
    // an authors table of an older structure
    fs::remove(datos / "autores.dbf");
    dbf::createTable(datos / "autores.dbf", {{"AUNOMBRE", dbf::FieldType::Character, 50, 0}});
    ini().write("Config", "Version", "5.10");
    ReadOnly readOnly(fs::path(app->cInifile.toStdString()));
    if (!readOnly.ok()) GTEST_SKIP() << "no se puede hacer de sólo lectura: " << readOnly.why();
    app->CheckFiles();
    const auto told = shown();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].kind, msg::Kind::Stop);
    EXPECT_EQ(told[1], (Shown{msg::Kind::Alert, kVersionChange}));
    EXPECT_EQ(told[2], (Shown{msg::Kind::Info, kSuccess}));
    EXPECT_TRUE(datastore::tablesCurrent(datos));
}

// The start-up's opening shows its progress when it takes long.
TEST_F(DataFilesTest, TheOpeningShowsItsProgressWhenItTakesLong) {
    app->CheckFiles();
    shown();
    datafiles::setProgressDelay(0);
    QStringList texts;
    int maximum = 0, last = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != "UT_INDEXAR_ES") return;
        texts << w->findChild<QLabel*>("text99")->text();
        auto* bar = w->findChild<QProgressBar*>("meter101");
        maximum = bar->maximum();
        last = bar->value();
    });
    watch.start(0);
    app->CheckFiles();
    watch.stop();
    datafiles::setProgressDelay(700);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), "Abriendo los ficheros de datos");
    EXPECT_EQ(maximum, 19);
    EXPECT_GT(last, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // gone when the opening is over
    EXPECT_TRUE(shown().empty());
}

// An index the engine refuses while its table reads well (damaged, or not matching the table as another
// tool left it) is rebuilt with every other index, and said once, by name, with the closing message.
TEST_F(DataFilesTest, AnIndexThatCannotBeUsedIsRebuiltAndToldOnceByName) {
    app->CheckFiles();
    shown();
    addRows(datos, "AUTORES", {{{"AUNOMBRE", std::string("Arzak")}}});
    std::string cdx = readFile(datos / "autores.cdx");
    std::fill(cdx.begin() + 512, cdx.end(), '\x5A');
    writeFile(datos / "autores.cdx", cdx);
    holder.lAut = true;
    app->CheckFiles();
    const auto told = shown();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, msg::Kind::Info);
    EXPECT_TRUE(told[0].text.startsWith(QString::fromUtf8("El índice autores.cdx está dañado: ")))
        << told[0].text.toStdString();
    EXPECT_TRUE(told[0].text.endsWith("\r\n" + kSuccess));
    EXPECT_FALSE(holder.lAut);
    EXPECT_EQ(completedAuthor("arz"), QStringLiteral("Arzak").leftJustified(50));
    // and the next start finds it sound
    app->CheckFiles();
    EXPECT_TRUE(shown().empty());
}

// A table cut short by an interrupted write is said once, by name, before the repair its opening asks for
// (whose integrity pass may ask about what belonged to the records dropped), and the repair ends with its
// own message.
TEST_F(DataFilesTest, ATableCutShortIsToldOnceByName) {
    app->CheckFiles();
    shown();
    addRows(datos, "ESCANDA", {{{"ESRECETA", std::string("R1")}}, {{"ESRECETA", std::string("R2")}}});
    fs::resize_file(datos / "escanda.dbf", fs::file_size(datos / "escanda.dbf") - 11);
    app->CheckFiles();
    const auto told = shown();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].kind, msg::Kind::Alert);
    EXPECT_TRUE(told[0].text.startsWith(QString::fromUtf8("La tabla escanda.dbf estaba cortada")))
        << told[0].text.toStdString();
    // (the integrity pass lists the cost-sheet lines of no recipe with it)
    EXPECT_TRUE(told[1].text.startsWith(QString::fromUtf8("Se han regenerado los índices.")))
        << told[1].text.toStdString();
}

// ---- the start after work that was killed half way

// A rebuild killed half way: the next start says so and does it again, and names no missing index.
TEST_F(DataFilesTest, AfterAKilledRebuildTheStartSaysTheRebuildWasInterrupted) {
    app->CheckFiles();
    shown();
    runInChild(
        [&] {
            Recorder said;
            dbf::Workspace ws;
            datastore::Context c{ws, datos, said, {}};
            datastore::rebuildIndexes(c);
        },
        [](const std::string& step) { return step == "sin indices:PLATOS"; });
    ASSERT_FALSE(fs::exists(datos / "platos.cdx"));  // erased, not yet built again
    app->CheckFiles();
    EXPECT_EQ(shown(),
              (std::vector<Shown>{
                  {msg::Kind::Info, QString::fromUtf8("La regeneración de índices no terminó (el programa "
                                                      "se interrumpió): se ha vuelto a hacer.\r\n") +
                                        kSuccess}}));
    EXPECT_EQ(dataFiles(), allFiles());
}

// A recipe whose fields the integrity pass leaves as they are.
Row wholeRecipe(const std::string& code, const std::string& title) {
    return {{"RECODIGO", code},  {"RETITULO", title}, {"REPLATO", std::string("1")},
            {"REEPOCA", 1111.0}, {"REDIFICU", 1.0},   {"RECALORI", 1.0},
            {"REINCORP", 1.0}};
}

// A restore killed while it put its files in place, as a person sees the next start: one window that says
// what was interrupted and that it was finished; the data is the archive's and the screens start afresh.
TEST_F(DataFilesTest, ARestoreKilledWhilePuttingFilesInPlaceIsFinishedAndSaidInOneWindow) {
    app->CheckFiles();
    shown();
    addRows(datos, "RECETAS", {wholeRecipe("R1", "Pisto")});
    const fs::path archive = tmp.path().toStdString() + "/copia.zip";
    {
        datastore::SilentFeedback silent;
        datastore::Context c{datastore::workspace(), datos, silent, {}};
        ASSERT_TRUE(datastore::makeBackup(c, archive, datastore::listDataFiles(datos).paths));
    }
    addRows(datos, "RECETAS", {wholeRecipe("R2", "Gazpacho")});
    size_t moves = 0;
    runInChild(
        [&] {
            Recorder said;
            dbf::Workspace ws;
            datastore::Context c{ws, datos, said, {}};
            datastore::restoreBackup(c, archive);
        },
        [&](const std::string& step) { return step.starts_with("mover:") && ++moves == 5; });
    ini().write("Browse", "ReOrder", "3");
    app->oWndMain->show();
    QStringList messages;
    QString findings;
    {
        ModalWindows modals([&](QWidget* dlg) {
            findings = dlg->findChild<QPlainTextEdit*>("list")->toPlainText();
            QTest::mouseClick(dlg->findChild<QPushButton*>("ok"), Qt::LeftButton);
        });
        app->CheckFiles();
        messages = modals.messages();
    }
    EXPECT_EQ(findings.toStdString(), "");  // the integrity pass found nothing to change
    ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_TRUE(
        messages[0].startsWith(QString::fromUtf8("La restauración de la copia de seguridad \"") +
                               QString::fromStdString(archive.string()) +
                               QString::fromUtf8("\" se interrumpió mientras ponía los ficheros nuevos en "
                                                 "su sitio: se ha terminado de ponerlos, y los datos son "
                                                 "los de la copia.")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(kSuccess));
    EXPECT_EQ(readRows(datos, "RECETAS", {"RETITULO"}), (std::vector<std::vector<std::string>>{{"Pisto"}}));
    EXPECT_EQ(ini().read("Browse", "ReOrder"), "1");
    EXPECT_EQ(dataFiles(), allFiles());
    EXPECT_FALSE(holder.lAut);  // the start went on to the lists
}
