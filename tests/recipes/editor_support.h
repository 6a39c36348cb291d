#pragma once
// Driving the recipe editors and their inner dialogs offscreen: the application object over the test
// tables, and a way to act on a modal dialog once it is up (the editors run their dialogs with exec).

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <memory>

#include <gtest/gtest.h>

#include "catalogues/dialogs.h"
#include "catalogues/tables.h"
#include "entry/entry.h"
#include "shell/application.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/shell_support.h"
#include "support.h"
#include "support/panel.h"
#include "ui/autoget.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

namespace editortest {

// Runs `f` on the first modal dialog that `match` accepts, once it is up (polling the event loop 5 ms
// apart, at most `tries` times). When none comes up the poll ends, so it never reaches a later test.
inline void whenModal(std::function<bool(QDialog*)> match, std::function<void(QDialog*)> f,
                      bool activate = true, int tries = 600) {
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [match, f, poll, activate](int left) {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            d && d->isVisible() && match(d)) {
            // Focus changes reach the fields only in the active window.
            if (activate) {
                d->activateWindow();
                if (!QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }, 2000))
                    ADD_FAILURE() << "the dialog never became the active window";
                QTest::qWait(20);  // the activation's own focus changes settle first
            }
            f(d);
            return;
        }
        if (left > 0) QTimer::singleShot(5, [poll, left] { (*poll)(left - 1); });
    };
    QTimer::singleShot(0, [poll, tries] { (*poll)(tries); });
}

// Makes a dialog the active window again (after an inner dialog closed), so that focus changes reach
// its fields.
inline void reactivate(QWidget* dlg) {
    dlg->activateWindow();
    if (!QTest::qWaitFor([dlg] { return QApplication::activeWindow() == dlg; }, 2000))
        ADD_FAILURE() << "the dialog never became the active window again";
    QTest::qWait(20);
}

// Chooses `path` in the next file dialog (cancels it when empty). The file dialog is not activated: it
// takes a chosen file into its name field only while that field has no focus.
inline void chooseFile(const QString& path, std::function<void(QFileDialog*)> check = {}) {
    whenModal([](QDialog* d) { return qobject_cast<QFileDialog*>(d) != nullptr; },
              [path, check](QDialog* d) {
                  auto* fd = static_cast<QFileDialog*>(d);
                  if (check) check(fd);
                  if (path.isEmpty()) {
                      fd->reject();
                      return;
                  }
                  fd->selectFile(path);
                  QMetaObject::invokeMethod(fd, "accept");
              },
              false);
}

// The modal dialog named `name` (its objectName).
inline void onDialog(const QString& name, std::function<void(QDialog*)> f) {
    whenModal([name](QDialog* d) { return d->objectName() == name; }, std::move(f));
}

// On a loaded machine the full editor and its pickers take a while to come up: polls this many times.
inline constexpr int kPatience = 4000;

// Acts on the next catalogue picker (UT_AJENA1_ES) once it is up.
inline void onPicker(std::function<void(catalogue::PickerDialog*)> f) {
    whenModal([](QDialog* d) { return qobject_cast<catalogue::PickerDialog*>(d) != nullptr; },
              [f](QDialog* d) { f(static_cast<catalogue::PickerDialog*>(d)); }, true, kPatience);
}

// Acts on the next catalogue entry editor once it is up.
inline void onEntryEditor(std::function<void(catalogue::EditorForm*)> f) {
    whenModal([](QDialog* d) { return qobject_cast<catalogue::EditorForm*>(d) != nullptr; },
              [f](QDialog* d) { f(static_cast<catalogue::EditorForm*>(d)); }, true, kPatience);
}

// The name typed over what a catalogue entry editor's field holds, key by key (a letter beyond ASCII as
// the key a keyboard layout gives it), then OK; whether the editor closed.
inline bool typeName(catalogue::EditorForm* f, const QString& name) {
    QLineEdit* edit = f->nameEdit();
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    for (const QChar c : name) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::mouseClick(f->okButton(), Qt::LeftButton);
    return !f->isVisible();
}

// "Modificar" in a picker on its current row, the new name typed, OK.
inline void renameInPicker(catalogue::PickerDialog* p, const QString& to) {
    onEntryEditor([to](catalogue::EditorForm* f) { EXPECT_TRUE(typeName(f, to)); });
    QTest::mouseClick(p->button(411), Qt::LeftButton);
    reactivate(p);
}

// "Borrar" in a picker on its current row, answered yes.
inline void deleteInPicker(catalogue::PickerDialog* p) {
    msg::queueAnswer(true);
    QTest::mouseClick(p->button(412), Qt::LeftButton);
    reactivate(p);
}

using paneltest::clickItem;

template <typename T>
T* child(QWidget* w, int n) {
    return w ? w->findChild<T*>(QString::number(n)) : nullptr;
}

// Clicks button n of a dialog (its objectName).
inline void click(QWidget* dlg, int n) {
    QPushButton* b = child<QPushButton>(dlg, n);
    EXPECT_NE(b, nullptr) << n;
    if (b) b->click();
}

// Types into a field as a person does: focus, text, then the focus goes on to `next` (leaving the
// field runs its check).
inline void type(QLineEdit* field, const QString& text, QWidget* next) {
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    field->insert(text);
    if (next) next->setFocus(Qt::TabFocusReason);
}

// The application over the test tables, its main window shown, messages in test mode.
class EditorTest : public ::testing::Test {
  private:
    std::unique_ptr<QTimer> watchdog_;
    QPointer<QDialog> watched_;  // the active modal window at the watchdog's last look
    QElapsedTimer watchedSince_;

  protected:
    testdata::Tables t;
    QTemporaryDir home;
    TApplication* app = nullptr;
    TAGet holder;

    void SetUp() override {
        app = new TApplication(home.path() + "/");
        app->oWndMain->resize(1000, 700);
        app->oWndMain->show();
        setOAPP(app);
        setOAGET(&holder);
        // The first display's start-up check runs before the test.
        shelltest::waitForFirstDisplay(app);
        msg::clear();
        catalogue::setTableAccess({[this]() -> dbf::Workspace& { return t.ws; },
                                   [this] {
                                       if (!t.ws.find("RE")) t.openAll();
                                       return true;
                                   },
                                   [this] { t.closeAll(); }});
        registerCommands();
        // A dialog a test forgot to close would wait for ever: one that stays the active modal window for
        // 8 s is closed, and the test fails. (A dialog that a long test keeps busy with others over it is
        // not taken for one left open.)
        watchdog_ = std::make_unique<QTimer>();
        QObject::connect(watchdog_.get(), &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (d != watched_) {
                watched_ = d;
                watchedSince_.start();
            } else if (d && watchedSince_.elapsed() > 8000) {
                ADD_FAILURE() << "a dialog was left open: " << d->objectName().toStdString();
                d->reject();
                watched_ = nullptr;
            }
        });
        watchdog_->start(250);
    }
    void TearDown() override {
        watchdog_.reset();
        if (app->oDlg) app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setOAGET(nullptr);
        setOAPP(nullptr);
        delete app;
        msg::clear();
    }

    QString ini(const QString& section, const QString& key) {
        return IniFile(app->cInifile).read(section, key, QStringLiteral("?"));
    }
    void setIni(const QString& section, const QString& key, const QString& v) {
        IniFile(app->cInifile).write(section, key, v);
    }
    // The texts of the messages shown since the last call.
    std::vector<std::string> said() {
        std::vector<std::string> out;
        for (const msg::Message& m : msg::takeMessages()) out.push_back(m.text.toStdString());
        return out;
    }
    // Every row of these tables gone, the files packed: each case of a table starts from empty tables.
    void emptyTables(std::initializer_list<const char*> aliases) {
        if (!t.ws.find("RE")) t.openAll();
        for (const char* alias : aliases) {
            dbf::WorkArea& a = t.area(alias);
            a.setOrder(0u);
            for (uint32_t r = 1; r <= a.recCount(); ++r) {
                a.goTo(r);
                if (!a.deleted()) a.deleteRecord();
            }
            a.pack();
            a.commit();
        }
    }
    std::string text(const char* alias, uint32_t recno, const char* field) {
        dbf::WorkArea& a = t.area(alias);
        const uint32_t keep = a.recNo();
        a.goTo(recno);
        std::string v = testdata::trim(a.getString(field));
        a.goTo(keep);
        return v;
    }
};

}  // namespace editortest
