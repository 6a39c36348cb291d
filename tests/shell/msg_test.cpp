/*
 * Tests of the message helpers MSGYESNO, MSGINFO, MSGSTOP, MSGALERT and confirmDataLoss, and of
 * the default font values. By default the tests run in test mode: messages are recorded with their
 * kind, title, answer and keepByDefault flag, and a question takes its answer from
 * msg::queueAnswer. RealDialogs turns test mode off, so the real dialogs open and a NextModal
 * callback inspects and answers the next modal dialog. The checks find dialog parts by object
 * name: text10 is the text, bitmap111 the image, button1 accepts, button2 cancels and line is the
 * separator.
 */
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "shell/images.h"
#include "shell_support.h"

using namespace shelltest;

namespace {

// Shows the real dialogs for the length of a test.
class RealDialogs : public ::testing::Test {
  protected:
    // Clearing first stops messages or queued answers left by earlier tests from reaching this
    // one. TearDown turns test mode back on, so later tests open no dialogs.
    void SetUp() override {
        msg::clear();
        msg::setTestMode(false);
    }
    void TearDown() override { msg::setTestMode(true); }
};

QString shownText(QWidget* dlg) {
    // The label's text can contain zero-width spaces (U+200B). They are stripped so comparisons
    // see only the message.
    return dlg->findChild<QLabel*>("text10")->text().remove(QChar(0x200B));
}

}  // namespace

TEST_F(RealDialogs, YesNoAnswersNoToEscapeAndCancelAndYesToAccept) {
    QString title, name;
    QStringList buttons;
    // Besides answering with Escape, which must count as "no", this first dialog records its
    // title, object name and button captions.
    NextModal escape([&](QWidget* dlg) {
        title = dlg->windowTitle();
        name = dlg->objectName();
        for (auto* b : dlg->findChildren<QPushButton*>()) buttons << b->text();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_FALSE(MSGYESNO("¿Borrar la receta?"));
    EXPECT_TRUE(escape.seen());
    EXPECT_EQ(title, "el Cocoval 6.00.c");
    EXPECT_EQ(name, "UT_YESNO");
    // Sorted so the comparison does not depend on the order findChildren returns.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"&Aceptar", "&Cancelar"}));

    // button2 is Cancelar and answers "no", and button1 is Aceptar and answers "yes". Return
    // answers "yes" because Aceptar is the default button of an ordinary question.
    NextModal cancel([](QWidget* dlg) { dlg->findChild<QPushButton*>("button2")->click(); });
    EXPECT_FALSE(MSGYESNO("¿Borrar la receta?"));
    EXPECT_TRUE(cancel.seen());

    NextModal accept([](QWidget* dlg) { dlg->findChild<QPushButton*>("button1")->click(); });
    EXPECT_TRUE(MSGYESNO("¿Borrar la receta?", "Recetas"));
    EXPECT_TRUE(accept.seen());

    NextModal enter([](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Return); });
    EXPECT_TRUE(MSGYESNO("¿Borrar la receta?"));
    EXPECT_TRUE(enter.seen());
}

// confirmDataLoss makes Cancelar the default and focused button, so Return, Enter and Escape all
// keep the data. Only a click on Aceptar or its Alt+A mnemonic answers "yes".
TEST_F(RealDialogs, QuestionThatLosesDataKeepsItOnReturnAndEscape) {
    struct Case {
        const char* label;
        std::function<void(QWidget*)> answer;
        bool yes;
    };
    const std::vector<Case> cases = {
        {"Return", [](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Return); }, false},
        {"Enter", [](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Enter); }, false},
        {"Escape", [](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); }, false},
        {"Aceptar",
         [](QWidget* dlg) { QTest::mouseClick(dlg->findChild<QPushButton*>("button1"), Qt::LeftButton); },
         true},
        {"Alt+A", [](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_A, Qt::AltModifier); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString name, focused;
        // Each flag starts at the opposite of its expected value, so the checks pass only if the
        // callback really read them from the dialog.
        bool cancelIsDefault = false, acceptIsDefault = true;
        NextModal answer([&](QWidget* dlg) {
            name = dlg->objectName();
            cancelIsDefault = dlg->findChild<QPushButton*>("button2")->isDefault();
            acceptIsDefault = dlg->findChild<QPushButton*>("button1")->isDefault();
            if (QWidget* f = dlg->focusWidget()) focused = f->objectName();
            c.answer(dlg);
        });
        EXPECT_EQ(confirmDataLoss("¿ Desea borrar los datos existentes ?"), c.yes);
        ASSERT_TRUE(answer.seen());
        EXPECT_EQ(name, "UT_YESNO");
        EXPECT_TRUE(cancelIsDefault);
        EXPECT_FALSE(acceptIsDefault);
        EXPECT_EQ(focused, "button2");
    }
    // the ordinary question keeps "&Aceptar" as its default
    bool acceptIsDefault = false;
    NextModal ordinary([&](QWidget* dlg) {
        acceptIsDefault = dlg->findChild<QPushButton*>("button1")->isDefault();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    MSGYESNO("¿ Desea finalizar el programa ?");
    EXPECT_TRUE(acceptIsDefault);
}

// All three kinds use the UT_INFO dialog with one button, a 36×36 image identical to
// images::pixmap's, and a sunken horizontal line placed between the text and the button. MSGSTOP's
// second argument becomes the title, and a CR LF pair is shown as a single line break.
TEST_F(RealDialogs, LookOfTheMessages) {
    struct Case {
        std::function<void()> call;
        const char* bitmap;
        const char* name;
    };
    const std::vector<Case> cases = {
        {[] { MSGINFO("Proceso terminado."); }, "xpinfo", "UT_INFO"},
        {[] { MSGSTOP("Escribiendo al fichero de trucos", "error Tips-111"); }, "xpstop", "UT_INFO"},
        {[] { MSGALERT("Primera línea\r\nSegunda línea"); }, "xpalert", "UT_INFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitmap);
        QImage bitmap;
        QString name;
        QString title;
        QString text;
        int buttons = 0;
        bool etched = false;
        int textTop = -1, lineTop = -1, buttonTop = -1;
        NextModal look([&](QWidget* dlg) {
            name = dlg->objectName();
            title = dlg->windowTitle();
            bitmap = dlg->findChild<QLabel*>("bitmap111")->pixmap().toImage();
            text = shownText(dlg);
            buttons = dlg->findChildren<QPushButton*>().size();
            auto* line = dlg->findChild<QFrame*>("line");
            etched = line && line->frameShape() == QFrame::HLine && line->frameShadow() == QFrame::Sunken;
            textTop = dlg->findChild<QLabel*>("text10")->y();
            lineTop = line ? line->y() : -1;
            buttonTop = dlg->findChild<QPushButton*>("button1")->y();
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        c.call();
        ASSERT_TRUE(look.seen());
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(bitmap.size(), QSize(36, 36));
        EXPECT_EQ(bitmap, images::pixmap(c.bitmap, QSize(36, 36)).toImage());  // our own bitmap
        EXPECT_EQ(buttons, 1);
        EXPECT_TRUE(etched);
        EXPECT_LT(textTop, lineTop);
        EXPECT_LT(lineTop, buttonTop);
        if (std::string(c.bitmap) == "xpstop") {
            EXPECT_EQ(title, "error Tips-111");
        }
        if (std::string(c.bitmap) == "xpalert") {
            EXPECT_EQ(text, "Primera línea\nSegunda línea");
        }
    }
}

// Thirty lines plus a long path without spaces. The label must be at least as tall as
// heightForWidth asks for at its width, and must end above the button.
TEST_F(RealDialogs, ALongMessageIsShownWhole) {
    QString text;
    for (int i = 0; i < 30; ++i) text += QString("Línea %1 de un mensaje largo.\r\n").arg(i);
    text += "/una/ruta/muy/larga/sin/espacios/que/no/cabe/en/una/sola/línea/del/mensaje/fichero.chm";
    int needed = 0, given = 0, dialogBottom = 0, labelBottom = 0;
    NextModal look([&](QWidget* dlg) {
        auto* label = dlg->findChild<QLabel*>("text10");
        needed = label->heightForWidth(label->width());
        given = label->height();
        labelBottom = label->geometry().bottom();
        dialogBottom = dlg->findChild<QPushButton*>("button1")->geometry().top();
        dlg->close();
    });
    MSGINFO(text);
    ASSERT_TRUE(look.seen());
    EXPECT_GE(given, needed);
    EXPECT_LT(labelBottom, dialogBottom);
}

// Without a title, a message gets the program's own title. Each queued answer serves one question,
// and a question with no answer queued gets "no". keepByDefault is false for MSGYESNO and true for
// confirmDataLoss.
TEST(Messages, TitlesAndAnswersInTestMode) {
    msg::clear();
    MSGSTOP("No se encuentra el fichero.", "error Tips-111");
    MSGINFO("Hecho.");
    msg::queueAnswer(true);
    EXPECT_TRUE(MSGYESNO("¿Seguir?"));
    EXPECT_FALSE(MSGYESNO("¿Seguir?"));  // no answer queued: no, as Escape
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].title, "error Tips-111");
    EXPECT_EQ(messages[1].title, "el Cocoval 6.00.c");
    EXPECT_TRUE(messages[2].answer);
    EXPECT_FALSE(messages[3].answer);
    EXPECT_FALSE(messages[2].keepByDefault);

    msg::queueAnswer(true);
    EXPECT_TRUE(confirmDataLoss("¿Borrar?"));
    EXPECT_FALSE(confirmDataLoss("¿Borrar?"));
    const auto questions = msg::takeMessages();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].kind, msg::Kind::YesNo);
    EXPECT_TRUE(questions[0].keepByDefault);
    EXPECT_FALSE(questions[1].answer);
}

TEST(Messages, DefaultFontHeightIsACharacterHeight) {
    // The height comes back negative. Used as a pixel size, its magnitude is the character height,
    // at most the line height that QFontMetrics gives for that font.
    const int height = GETDEFAULTFONTHEIGHT();
    EXPECT_LT(height, 0);
    QFont font(GETDEFAULTFONTNAME());
    font.setPixelSize(-height);
    // the character height, smaller than the line height the font gives
    EXPECT_LE(-height, QFontMetrics(font).height());
    EXPECT_FALSE(GETDEFAULTFONTNAME().isEmpty());
}
