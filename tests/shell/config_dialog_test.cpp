#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "shell/application.h"
#include "shell/config_dialog.h"
#include "shell/fsdi.h"
#include "shell/inifile.h"
#include "shell/msg.h"

namespace {

struct ConfigFixture : ::testing::Test {
    QTemporaryDir dir;
    TApplication* app = nullptr;
    QString root;
    void SetUp() override {
        root = dir.path() + "/";
        app = new TApplication(root);
        setOAPP(app);
        msg::clear();
    }
    void TearDown() override {
        setOAPP(nullptr);
        delete app;
    }
    IniFile ini() const { return IniFile(app->cInifile); }
    void click(QDialog& dlg, const char* name) {
        QTest::mouseClick(dlg.findChild<QPushButton*>(name), Qt::LeftButton);
    }
};

TEST_F(ConfigFixture, PagesFieldsAndTexts) {
    ConfigDialog dlg(app);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("el Cocoval 6.00.c - Configuración de la aplicación"));
    auto* tabs = dlg.findChild<QTabWidget*>("folder110");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), "  &Directorios ");
    EXPECT_EQ(tabs->tabText(1), " &Valores por defecto ");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(dlg.folderField(0)->text(), app->cDbfPath);
    for (int id : {111, 113, 115, 117, 119}) {
        auto* b = dlg.findChild<QToolButton*>(QString("button%1").arg(id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip(), "seleccionar directorio");
    }
    EXPECT_EQ(dlg.multiplierField()->text(), "2,99");
}

TEST_F(ConfigFixture, AcceptingUnchangedStoresTheDefaultMultiplier) {
    ConfigDialog dlg(app);
    click(dlg, "button1");
    EXPECT_EQ(ini().read("Config", "Multip"), "299");
    EXPECT_DOUBLE_EQ(ConfigDialog::storedMultiplier(app->cInifile), 2.99);
    EXPECT_EQ(ini().read("Config", "Dbf"), root + "datos/");
}

TEST_F(ConfigFixture, MultiplierIsStoredAsAHundredTimesIt) {
    {
        ConfigDialog dlg(app);
        dlg.multiplierField()->clear();
        QTest::keyClicks(dlg.multiplierField(), "3,50");
        click(dlg, "button1");
    }
    EXPECT_EQ(ini().read("Config", "Multip"), "350");
    ConfigDialog again(app);
    EXPECT_EQ(again.multiplierField()->text(), "3,50");
}

TEST_F(ConfigFixture, FolderWithoutSeparatorGetsOneAndKeepsItsCase) {
    ConfigDialog dlg(app);
    dlg.folderField(0)->setText(root + "MisDatos");
    dlg.folderField(3)->setText(root + "documentos/");
    click(dlg, "button1");
    EXPECT_EQ(app->cDbfPath, root + "MisDatos/");
    EXPECT_EQ(ini().read("Config", "Dbf"), root + "MisDatos/");
    EXPECT_EQ(app->cDocPath, root + "documentos/");
    // the file names the program appends land inside the folder
    EXPECT_EQ(app->cDbfPath + "recetas.dbf", root + "MisDatos/recetas.dbf");
}

TEST_F(ConfigFixture, SettingsFileThatCannotBeWrittenIsTold) {
    QDir().mkpath(root + "bloqueado.ini");  // a folder where the file should be
    app->cInifile = root + "bloqueado.ini";
    ConfigDialog dlg(app);
    dlg.folderField(1)->setText(root + "cvl2");
    click(dlg, "button1");
    EXPECT_EQ(app->cCvlPath, root + "cvl2/");  // in force for this run
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
    EXPECT_TRUE(messages[0].text.contains("bloqueado.ini"));
}

TEST_F(ConfigFixture, CancelLeavesFoldersAndFileAsTheyWere) {
    const QString before = app->cZipPath;
    ConfigDialog dlg(app);
    dlg.folderField(2)->setText("/tmp/otra");
    dlg.multiplierField()->setText("5,00");
    QTest::keyClick(dlg.folderField(2), Qt::Key_Tab);  // leaving the field changes nothing yet
    click(dlg, "button2");
    EXPECT_EQ(app->cZipPath, before);
    EXPECT_EQ(ini().read("Config", "Zip"), "");
    EXPECT_EQ(ini().read("Config", "Multip"), "");
}

TEST_F(ConfigFixture, OneChildRuleComesFirst) {
    auto* child = new TFsdi();
    QPointer<QWidget> guard = child;
    bool closed = false;
    child->setCloseActions({[&] { closed = true; }, {}, {}});
    {
        EditGuard editing;
        app->Config(nullptr);  // refused silently: no dialog, nothing closed
        EXPECT_FALSE(closed);
        EXPECT_TRUE(msg::takeMessages().empty());
    }
    // The rule lets pending events run before the dialog shows: keep looking for it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
    });
    closer.start(10);
    app->Config(nullptr);
    closer.stop();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(guard.isNull());
}

}  // namespace
