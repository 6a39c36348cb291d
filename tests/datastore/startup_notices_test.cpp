// What a start says before it shows the collection: a program folder that cannot be written but holds the
// settings or the data, the partial archive a killed backup left, and a recipe table cut short, whose
// message comes before the question about its cost-sheet lines.
#include "datafiles_support.h"

using namespace dstest;

// The program folder copied to a place that cannot be written, with its settings and data beside it: the
// program works from the user's folder, and the start says so first, naming both folders.
TEST_F(DataFilesTest, AReadOnlyProgramFolderWithSettingsOrDataIsSaidAtStart) {
    TempFolder copy;
    const fs::path program = copy / "cocoval";
    fs::create_directories(program / "Datos");
    writeFile(program / "cocoval.ini", "[Config]\nVersion=6.00.c\n");
    const QString user = QString::fromStdString((copy / "usuario").string());
    {
        ReadOnly locked(program);
        if (!locked.ok()) GTEST_SKIP() << locked.why();
        QString notice;
        const QString used = programFolderFor(QString::fromStdString(program.string()), user, &notice);
        EXPECT_EQ(used, user + "/");
        const QString where = QString::fromStdString(program.string()) + "/";
        EXPECT_EQ(notice,
                  "La carpeta del programa " + where +
                      " no se puede modificar, y tiene el fichero de configuración cocoval.ini y la carpeta "
                      "de datos Datos: el programa no puede trabajar allí, y trabaja con la configuración y "
                      "los datos de la carpeta " +
                      used + ", que no son los de " + where +
                      ".\r\nPara trabajar con aquellos, copie la carpeta del programa a un lugar donde "
                      "pueda escribir y arránquelo desde allí, o dé permiso de escritura a la carpeta " +
                      where + ".");
        // said first at the start, before the files are made in the user's folder
        setStartNotice(notice);
        app->firstDisplay();
        const auto said = shown();
        ASSERT_GE(said.size(), 2u);
        EXPECT_EQ(said[0], (Shown{msg::Kind::Alert, notice}));
        EXPECT_EQ(said[1], (Shown{msg::Kind::Info, createdInDatos() + "\r\n" + kSuccess}));
        // a read-only folder with neither is nothing to say
        QString none = "sin tocar";
        programFolderFor(QString::fromStdString((program / "Datos").string()), user, &none);
        EXPECT_TRUE(none.isEmpty()) << none.toStdString();
    }
    // A writable program folder is used as it is, with nothing to say.
    QString notice = "sin tocar";
    EXPECT_EQ(programFolderFor(QString::fromStdString(program.string()), user, &notice),
              QString::fromStdString(program.string()) + "/");
    EXPECT_TRUE(notice.isEmpty());
}

// A backup killed half way leaves its hidden partial archive in the backups' folder: the next start
// removes it, says so once, and leaves the user's files there alone.
TEST_F(DataFilesTest, TheNextStartRemovesThePartialArchiveOfAKilledBackup) {
    app->CheckFiles();
    shown();
    const fs::path zips = fs::path(tmp.path().toStdString()) / "zip";
    writeFile(datos / "grande.bin", noise(256 * 1024));
    const auto files = datastore::listDataFiles(datos).paths;
    runInChild(
        [&] {
            datastore::SilentFeedback silent;
            dbf::Workspace w;
            datastore::Context c{w, datos, silent, {}};
            datastore::makeBackup(c, zips / "20240101.ZIP", files);
        },
        [](const std::string& step) { return step == "comprimir:grande.bin"; });
    fs::remove(datos / "grande.bin");
    std::vector<std::string> partial;
    for (const std::string& name : listFolder(zips))
        if (datastore::isPartialArchive(name)) partial.push_back(name);
    ASSERT_EQ(partial.size(), 1u);
    writeFile(zips / "20231231.ZIP", "la copia de ayer");
    app->CheckFiles();
    EXPECT_EQ(shown(), (std::vector<Shown>{{msg::Kind::Info, "Se ha borrado de la carpeta \"" +
                                                                 QString::fromStdString(zips.string()) +
                                                                 "\" la copia de seguridad a medias " +
                                                                 QString::fromStdString(partial[0]) +
                                                                 ", que dejó una copia de seguridad que no "
                                                                 "terminó."}}));
    EXPECT_EQ(listFolder(zips), std::vector<std::string>{"20231231.ZIP"});
    app->CheckFiles();
    EXPECT_EQ(shown(), std::vector<Shown>{});
}
