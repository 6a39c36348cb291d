/*
 * Tests the application configuration dialog: its pages and texts, how accepting stores the
 * folders and the price multiplier (kept as a hundred times its value) both in the settings file
 * and in the running TApplication, how cancelling and the one-child-window rule behave, and how
 * bad input is refused. ConfigFixture gives each test a new TApplication rooted in a temporary
 * folder, registered through setOAPP and with msg's recorded messages cleared. RefusalFixture adds
 * a helper that types into one field with real keys, clicks the accept button and reports whether
 * the dialog stayed open on that field's page with the field focused.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "datastore/support.h"
#include "shell/application.h"
#include "shell/config_dialog.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "shell/msg.h"

namespace {

// root ends in a slash so folder and file names can be appended directly, as in root + "datos/".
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
        // The application is unregistered before it is deleted, so nothing reaches it through OAPP
        // afterwards.
        setOAPP(nullptr);
        delete app;
    }
    // A new IniFile for each call, so every read sees the file as last written.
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
    // The browse buttons of the five folder fields carry odd ids from 111 to 119.
    for (int id : {111, 113, 115, 117, 119}) {
        auto* b = dlg.findChild<QToolButton*>(QString("button%1").arg(id));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip(), "seleccionar directorio");
    }
    // The default multiplier is shown with a decimal comma.
    EXPECT_EQ(dlg.multiplierField()->text(), "2,99");
}

TEST_F(ConfigFixture, AcceptingUnchangedStoresTheDefaultMultiplier) {
    ConfigDialog dlg(app);
    click(dlg, "button1");
    // Stored as a hundred times the value: 2,99 becomes "299", and storedMultiplier reads it back
    // as 2.99.
    EXPECT_EQ(ini().read("Config", "Multip"), "299");
    EXPECT_DOUBLE_EQ(ConfigDialog::storedMultiplier(app->cInifile), 2.99);
    EXPECT_EQ(ini().read("Config", "Dbf"), root + "datos/");
}

TEST_F(ConfigFixture, MultiplierIsStoredAsAHundredTimesIt) {
    {
        ConfigDialog dlg(app);
        dlg.multiplierField()->clear();
        // Typed with real keys after clearing, so the field's input handling applies; "3,50" is
        // stored as "350" and shown again as "3,50".
        QTest::keyClicks(dlg.multiplierField(), "3,50");
        click(dlg, "button1");
    }
    EXPECT_EQ(ini().read("Config", "Multip"), "350");
    ConfigDialog again(app);
    EXPECT_EQ(again.multiplierField()->text(), "3,50");
}

TEST_F(ConfigFixture, FolderWithoutSeparatorGetsOneAndKeepsItsCase) {
    ConfigDialog dlg(app);
    // A folder without a trailing slash gets one and keeps its letter case; one that has one is
    // left as typed.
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
    // A folder at the settings file's path makes writing the file fail.
    QDir().mkpath(root + "bloqueado.ini");  // a folder where the file should be
    app->cInifile = root + "bloqueado.ini";
    ConfigDialog dlg(app);
    dlg.folderField(1)->setText(root + "cvl2");
    click(dlg, "button1");
    // The new folder is still applied for this run, and a single Stop message names the file.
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
    // Leaving a folder field with Tab does not apply the value; only accepting does.
    QTest::keyClick(dlg.folderField(2), Qt::Key_Tab);  // leaving the field changes nothing yet
    click(dlg, "button2");
    EXPECT_EQ(app->cZipPath, before);
    EXPECT_EQ(ini().read("Config", "Zip"), "");
    EXPECT_EQ(ini().read("Config", "Multip"), "");
}

// The dialog opens wide enough for its whole title ("... - Configuración de la aplicación").
TEST_F(ConfigFixture, OpensWideEnoughForItsTitle) {
    int width = 0, wanted = 0;
    QTimer closer;
    // Config runs the dialog's own modal loop, so a repeating timer finds the dialog from inside
    // it and closes it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            width = modal->frameGeometry().width();
            wanted = titleWidth(modal->windowTitle());
            modal->reject();
        }
    });
    closer.start(10);
    app->Config(nullptr);
    closer.stop();
    ASSERT_GT(wanted, 0);
    EXPECT_GE(width, wanted);
}

TEST_F(ConfigFixture, OneChildRuleComesFirst) {
    auto* child = new TFsdi();
    QPointer<QWidget> guard = child;
    bool closed = false;
    // The first close action records that the screen was closed.
    child->setCloseActions({[&] { closed = true; }, {}, {}});
    {
        // While the guard is in scope an edit counts as open, and Config must refuse without a
        // dialog or message.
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
    // Without the guard the screen is closed and deleted, which clears the QPointer, before the
    // dialog shows.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(guard.isNull());
}

// The dialog shown, a folder or the multiplier typed as a person would, then "&Aceptar" clicked.
struct Typed {
    const char* label;
    // Folder index as taken by folderField; -1 stands for the multiplier on the second page.
    int folder;  // -1: the multiplier
    QString text;
};

struct RefusalFixture : ConfigFixture {
    // Types into the field, clicks "&Aceptar" and tells whether the dialog stayed open with that
    // field's page shown and the field focused.
    bool refused(ConfigDialog& dlg, const Typed& t) {
        QLineEdit* field = t.folder < 0 ? dlg.multiplierField() : dlg.folderField(t.folder);
        auto* tabs = dlg.findChild<QTabWidget*>("folder110");
        tabs->setCurrentIndex(t.folder < 0 ? 1 : 0);
        field->setFocus();
        field->selectAll();
        // Backspace on the selection clears the field through the keyboard, so the typed text
        // replaces it and passes through the field's input handling.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, t.text);
        // Switching to the other page first means finding the field's page shown afterwards proves
        // the check switched back to it.
        tabs->setCurrentIndex(t.folder < 0 ? 0 : 1);  // the check shows the page again
        click(dlg, "button1");
        return dlg.isVisible() && dlg.result() != QDialog::Accepted &&
               tabs->currentWidget() == field->parentWidget() && dlg.focusWidget() == field;
    }
};

}  // namespace

TEST_F(RefusalFixture, AMultiplierThatIsNotAPositiveNumberIsRefusedAndNothingIsStored) {
    const QString message = QString::fromUtf8(
        "El multiplicador del precio de recetas debe ser un número mayor que 0 y no mayor que 99,99.");
    // Empty, a sign alone, zero, negatives and a comma alone are each refused with the same Stop
    // message.
    for (const char* typed : {"", "-", "0", "0,00", "-5", "-9,99", ","}) {
        SCOPED_TRACE(typed);
        ConfigDialog dlg(app);
        dlg.show();
        EXPECT_TRUE(refused(dlg, {"multiplicador", -1, QString::fromUtf8(typed)}))
            << dlg.multiplierField()->text().toStdString();
        const auto messages = msg::takeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
        EXPECT_EQ(messages[0].text, message);
        EXPECT_EQ(ini().read("Config", "Multip"), "");
        // A refusal stores nothing at all, not even the folders that were valid.
        EXPECT_EQ(ini().read("Config", "Dbf"), "");
    }
    // the smallest and the largest the picture holds
    for (const auto& [typed, stored] : {std::pair{"0,01", "1"}, std::pair{"99,99", "9999"}}) {
        ConfigDialog dlg(app);
        dlg.show();
        EXPECT_FALSE(refused(dlg, {"multiplicador", -1, typed}));
        EXPECT_EQ(ini().read("Config", "Multip"), stored);
    }
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(RefusalFixture, AFolderThatCannotBeUsedIsRefusedWithItsReasonAndTheOldValueStays) {
    // A plain file where a folder is expected, used both as a folder and as a parent folder.
    dstest::writeFile((root + "fichero").toStdString(), "no soy una carpeta");
    const QString before = app->cPdfPath;
    const std::vector<std::pair<Typed, QString>> cases = {
        {{"a file", 4, root + "fichero"}, "Es un fichero, no una carpeta."},
        {{"under a file", 1, root + "fichero/cvl"},
         "La carpeta no existe y no se ha podido crear: una parte de la ruta no es una carpeta"},
        {{"blank", 0, "   "}, "No se ha indicado ninguna carpeta."},
    };
    for (const auto& [typed, reason] : cases) {
        SCOPED_TRACE(typed.label);
        ConfigDialog dlg(app);
        dlg.show();
        EXPECT_TRUE(refused(dlg, typed));
        const auto messages = msg::takeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, msg::Kind::Stop);
        EXPECT_TRUE(messages[0].text.contains(reason)) << messages[0].text.toStdString();
        // The field's label has objectName "label" followed by 100 + 2 × index (index 4 gives
        // "label108"); the message must start with its text and CRLF.
        const QString label = dlg.folderField(typed.folder)
                                  ->parentWidget()
                                  ->findChild<QLabel*>(QString("label%1").arg(100 + 2 * typed.folder))
                                  ->text();
        EXPECT_TRUE(messages[0].text.startsWith(label + "\r\n")) << messages[0].text.toStdString();
        EXPECT_EQ(ini().read("Config", "Pdf"), "");
        // The application's value stays as it was before the dialog.
        EXPECT_EQ(app->cPdfPath, before);
    }
    // A folder that does not exist yet is made.
    ConfigDialog dlg(app);
    dlg.show();
    // A missing folder, nested two levels deep, is created on accept and applied with a trailing
    // slash.
    EXPECT_FALSE(refused(dlg, {"new", 3, root + "nuevos/documentos"}));
    EXPECT_TRUE(QFileInfo(root + "nuevos/documentos").isDir());
    EXPECT_EQ(app->cDocPath, root + "nuevos/documentos/");
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(RefusalFixture, AFolderOnADiskThatCannotBeWrittenIsRefused) {
    dstest::TmpfsMount readOnly((root + "solo-lectura").toStdString(), true);
    // Skipped where a read-only tmpfs cannot be mounted, with the reason in the skip message.
    if (!readOnly.mounted()) GTEST_SKIP() << "cannot mount a read-only tmpfs here (" << readOnly.why() << ")";
    ConfigDialog dlg(app);
    dlg.show();
    EXPECT_TRUE(refused(dlg, {"read-only", 2, root + "solo-lectura"}));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.endsWith(
        QString::fromUtf8("No se puede escribir en la carpeta: el disco o la carpeta es de sólo lectura")))
        << messages[0].text.toStdString();
    // A refused folder is not written to the settings file.
    EXPECT_EQ(ini().read("Config", "Zip"), "");
}
