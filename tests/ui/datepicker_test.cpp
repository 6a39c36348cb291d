#include "ui/datepicker.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "shell/dates.h"
#include "shell/helpers.h"
#include "support/painted.h"
#include "ui/calendar.h"

namespace {

// An editor with a masked date field, as the editors have them.
class Picker : public ::testing::Test {
  protected:
    Picker() {
        editor.resize(300, 80);
        field = new QLineEdit(&editor);
        field->setInputMask("99-99-9999");
        field->setGeometry(20, 20, 100, 24);
    }
    void showEditorAt(QPoint at) {
        editor.move(at);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    // Opens the picker on the field's date; `drive` runs once the picker is up.
    void open(std::function<void(DatePicker*)> drive) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<DatePicker*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dlg);
            ran = true;
            drive(dlg);
            if (dlg->isVisible()) dlg->reject();
        });
        SELECFECHA(dates::fromText(field->text()), field);
        EXPECT_TRUE(ran);
    }

    QWidget editor;
    QLineEdit* field;
};

}  // namespace

// The day is kept, or becomes the last day of a shorter month; the year turns over.
TEST_F(Picker, PreviousAndNextMonth) {
    struct Case {
        QDate start;
        QString buttons;
        QStringList dates;
        QString label;
    };
    const Case cases[] = {
        {QDate(2024, 1, 31), ">>", {"29-02-2024", "29-03-2024"}, "Marzo / 2024"},
        {QDate(2023, 3, 15), "<", {"15-02-2023"}, "Febrero / 2023"},
        {QDate(2023, 3, 31), "<", {"28-02-2023"}, "Febrero / 2023"},
        {QDate(2023, 12, 10), ">", {"10-01-2024"}, "Enero / 2024"},
        {QDate(2024, 1, 5), "<", {"05-12-2023"}, "Diciembre / 2023"},
        {QDate(2024, 5, 31), "<<>", {"30-04-2024", "30-03-2024", "30-04-2024"}, "Abril / 2024"},
    };
    for (const Case& k : cases) {
        DatePicker dlg(k.start);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        for (int i = 0; i < k.buttons.size(); ++i) {
            QTest::mouseClick(k.buttons[i] == '<' ? dlg.previousButton() : dlg.nextButton(), Qt::LeftButton);
            EXPECT_EQ(dates::toText(dlg.calendar()->dDate), k.dates[i]) << k.start.toString().toStdString();
            EXPECT_EQ(QApplication::focusWidget(), dlg.calendar());
        }
        EXPECT_EQ(dlg.label()->text(), k.label);
        EXPECT_EQ(dlg.calendar()->nOption, dlg.calendar()->dDate.day());
    }
}

TEST_F(Picker, LooksAsTheEditorsShowIt) {
    DatePicker dlg(QDate(2026, 3, 15));
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Selección de fecha"));
    EXPECT_EQ(dlg.label()->text(), "Marzo / 2026");
    EXPECT_TRUE(dlg.label()->font().bold());
    EXPECT_EQ(dlg.previousButton()->text(), "<");
    EXPECT_EQ(dlg.previousButton()->toolTip(), " mes anterior ");
    EXPECT_EQ(dlg.nextButton()->text(), ">");
    EXPECT_EQ(dlg.nextButton()->toolTip(), " mes siguiente ");
    const TCalendar* cal = dlg.calendar();
    EXPECT_EQ(cal->objectName(), "11");
    EXPECT_TRUE(cal->lHeader);
    EXPECT_TRUE(cal->lEurop);
    EXPECT_TRUE(cal->lBold);
    EXPECT_FALSE(cal->lBorder);
    EXPECT_FALSE(cal->lGrid);
    EXPECT_EQ(cal->nIni, 14);
    EXPECT_EQ(cal->nClrPOption, RGBCOLOR(0, 126, 255));
    EXPECT_EQ(cal->nClrTOption, CLR_WHITE);
    EXPECT_EQ(cal->nClrTHeader, RGBCOLOR(0, 126, 255));
    EXPECT_EQ(cal->nClrPHeader, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(cal->nClrP, pickerDayPane(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(cal->aClrDays[0].nClrText, RGBCOLOR(255, 0, 0));  // a Sunday
    EXPECT_EQ(cal->aClrDays[1].nClrText, CLR_BLACK);
    EXPECT_EQ(cal->cursor().shape(), Qt::PointingHandCursor);
    // The calendar fills the window below the buttons with whole cells.
    EXPECT_EQ(cal->size(), QSize(7 * cal->nWItem + 1, 7 * cal->nHItem + 1));
    EXPECT_LE(cal->geometry().right(), dlg.width());
    EXPECT_LE(cal->geometry().bottom(), dlg.height());
    EXPECT_LE(dlg.height(), DatePicker::kHeight);
    // As wide as its title needs, beyond the size the picker is kept on the screen by.
    EXPECT_GE(dlg.width(), titleWidth(dlg.windowTitle()));
}

// Every month's label is painted whole between the arrows, September's too.
TEST_F(Picker, EveryMonthShowsWholeBetweenTheArrows) {
    field->setText("15-01-2027");
    showEditorAt(QPoint(50, 50));
    QStringList seen;
    open([&](DatePicker* dlg) {
        for (int month = 1; month <= 12; ++month) {
            const QString label = dlg->label()->text();
            SCOPED_TRACE(label.toStdString());
            bool whole = false;
            for (const painted::Text& t : painted::texts(dlg))
                if (t.text == label)
                    whole = t.rect.left() >= dlg->previousButton()->geometry().right() &&
                            t.rect.right() <= dlg->nextButton()->geometry().left();
            EXPECT_TRUE(whole);
            seen << label;
            QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
        }
    });
    EXPECT_TRUE(seen.contains("Septiembre / 2027")) << seen.join('|').toStdString();
    EXPECT_EQ(seen.size(), 12);
}

TEST_F(Picker, DayPaneIsTwentyDarker) {
    EXPECT_EQ(pickerDayPane(RGBCOLOR(240, 240, 240)), RGBCOLOR(220, 220, 220));
    EXPECT_EQ(pickerDayPane(RGBCOLOR(212, 208, 200)), RGBCOLOR(192, 188, 180));
    // A dark face does not borrow from the next channel.
    EXPECT_EQ(pickerDayPane(RGBCOLOR(10, 200, 0)), RGBCOLOR(0, 180, 0));
}

TEST_F(Picker, ChosenDayGoesIntoTheField) {
    showEditorAt(QPoint(50, 50));
    field->setText("10-12-2023");
    open([](DatePicker* dlg) {
        QTest::keyClick(dlg->calendar(), Qt::Key_Right);
        QTest::keyClick(dlg->calendar(), Qt::Key_Return);
    });
    EXPECT_EQ(field->text(), "11-12-2023");
    // A double click on a day: the day of its first click.
    open([](DatePicker* dlg) {
        TCalendar* cal = dlg->calendar();
        const QPoint day = cal->GetCoors(cal->GetDayCell(24)) + QPoint(5, 5);
        QTest::mouseClick(cal, Qt::LeftButton, {}, day);
        QTest::mouseDClick(cal, Qt::LeftButton, {}, day);
    });
    EXPECT_EQ(field->text(), "24-12-2023");
    // Next month, then Enter.
    open([](DatePicker* dlg) {
        QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
        QTest::keyClick(dlg->calendar(), Qt::Key_Enter);
    });
    EXPECT_EQ(field->text(), "24-01-2024");
}

TEST_F(Picker, EscapeLeavesTheFieldAlone) {
    showEditorAt(QPoint(50, 50));
    field->setText("31-01-2024");
    open([](DatePicker* dlg) {
        QTest::mouseClick(dlg->nextButton(), Qt::LeftButton);
        QTest::keyClick(dlg->calendar(), Qt::Key_Down);
        QTest::keyClick(dlg->calendar(), Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_EQ(field->text(), "31-01-2024");
    open([](DatePicker* dlg) { dlg->close(); });
    EXPECT_EQ(field->text(), "31-01-2024");
}

TEST_F(Picker, EmptyFieldOpensOnToday) {
    showEditorAt(QPoint(50, 50));
    ASSERT_FALSE(dates::fromText(field->text()).isValid());
    QDate shown;
    const QDate before = QDate::currentDate();
    open([&shown](DatePicker* dlg) { shown = dlg->calendar()->dDate; });
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(shown == before || shown == after);
    EXPECT_EQ(field->text(), "--");  // still empty
}

// Under the field when there is room; moved left and up near the screen's bottom-right corner so the whole
// window stays visible.
TEST_F(Picker, StaysOnTheScreen) {
    showEditorAt(QPoint(50, 50));
    QRect frame;
    open([&frame](DatePicker* dlg) { frame = dlg->frameGeometry(); });
    EXPECT_EQ(frame.topLeft(), field->mapToGlobal(QPoint(0, field->height())));

    const QRect screen = field->screen()->geometry();
    editor.move(screen.right() - 150, screen.bottom() - 60);
    QTest::qWait(20);
    open([&frame](DatePicker* dlg) { frame = dlg->frameGeometry(); });
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // The window is wider than the size it is kept on the screen by: its own width counts.
    EXPECT_EQ(frame.x(), screen.x() + screen.width() - std::max(DatePicker::kWidth, frame.width()));
    EXPECT_EQ(frame.y(), screen.y() + screen.height() - std::max(DatePicker::kHeight, frame.height()));
}

// No day of the picker has a tooltip: a right click on a day, the header or an empty cell offers no menu
// (there is nothing to switch, and the calendar's switch speaks English).
TEST_F(Picker, ARightClickOffersNoMenu) {
    field->setText("15-03-2026");
    showEditorAt(QPoint(100, 100));
    QStringList offered;
    open([&](DatePicker* dlg) {
        TCalendar* c = dlg->calendar();
        const ARect day = c->cellRect(c->GetDayCell(10));
        for (const QPoint at : {QPoint((day.left + day.right) / 2, (day.top + day.bottom) / 2), QPoint(5, 5),
                                QPoint(c->width() - 5, c->height() - 5)}) {
            QTimer::singleShot(100, [&offered] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    auto* menu = qobject_cast<QMenu*>(popup);
                    offered << (menu && !menu->actions().isEmpty() ? menu->actions().first()->text()
                                                                   : QStringLiteral("?"));
                    popup->close();
                }
            });
            QTest::mouseClick(c, Qt::RightButton, {}, at);
            QTest::qWait(150);
        }
        EXPECT_TRUE(dlg->isVisible());  // the click chose nothing either
    });
    EXPECT_EQ(offered, QStringList());
    EXPECT_EQ(field->text(), "15-03-2026");
}
