/*
 * Tests the array-backed grid model and the column tools around it. It covers cells showing
 * numbers by picture and dates, the common grid look, the selected-row painter, the text form of a
 * grid's column layout and its restore, and the column dialog that moves, hides, shows and resizes
 * columns. The dialog edits the view's header directly, holds the starting layout in the settings
 * file for its cancel button, and reports refusals through msg, which the tests read back. Buttons
 * are found by object name: button400 accepts, button401 cancels, button402 shows, button403
 * hides, button404 moves up and button405 moves down.
 */
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QDate>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "shell/application.h"
#include "shell/gridarray.h"
#include "shell/gridcolumns.h"
#include "shell/gridlook.h"
#include "shell/gridstate.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell_support.h"

namespace {

// Five columns headed A to E, each reading the row element of the same index; the second row has
// an invalid date in the last column.
ArrayModel* fiveColumns(QObject* parent) {
    QVector<ArrayColumn> cols;
    for (int i = 0; i < 5; ++i) {
        ArrayColumn c;
        c.header = QString(QChar('A' + i));
        c.field = i;
        cols << c;
    }
    auto* model = new ArrayModel(cols, parent);
    model->setRows({{"a", "b", "c", 1.5, QDate(2024, 1, 2)}, {"d", "e", "f", 2.0, QDate()}});
    return model;
}

struct GridFixture : ::testing::Test {
    QTemporaryDir dir;
    TApplication* app = nullptr;
    QTableView view;
    void SetUp() override {
        app = new TApplication(dir.path() + "/");
        setOAPP(app);
        msg::clear();
        view.setModel(fiveColumns(&view));
        UT_BRWROWCONFIG(&view);
        view.resize(600, 300);
        const int widths[] = {50, 60, 70, 80, 90};
        // Widths of 50 to 90 let each column be told apart by its width in the layout text.
        for (int i = 0; i < 5; ++i) setColumnWidth(view.horizontalHeader(), i, widths[i]);
    }
    void TearDown() override {
        setOAPP(nullptr);
        delete app;
    }
    // Lists headers in visual order with a trailing "-" on each hidden column, so only A hidden
    // reads A-, B, C, D, E.
    QStringList shownOrder() {
        QStringList out;
        QHeaderView* h = view.horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int l = h->logicalIndex(v);
            out << view.model()->headerData(l, Qt::Horizontal).toString() +
                       (h->isSectionHidden(l) ? "-" : "");
        }
        return out;
    }
    void click(ColumnDialog& dlg, const char* name) {
        QTest::mouseClick(dlg.findChild<QPushButton*>(name), Qt::LeftButton);
    }
};

TEST(ArrayGrid, PassesTheModelTester) {
    QObject owner;
    ArrayModel* model = fiveColumns(&owner);
    // The tester watches the model's signals and stops the run at the first inconsistency,
    // including through setRows and swapRows below.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->index(0, 3).data().toString(), "1.5");  // no picture: the number as it is
    model->setRows({{"x", "y", "z", 3.0, QDate()}});
    // Swapping a row with itself must leave the model unchanged.
    model->swapRows(0, 0);
    EXPECT_EQ(model->rowCount(), 1);
}

TEST(ArrayGrid, PicturesDatesAndEditing) {
    ArrayColumn price;
    price.header = "Precio";
    price.field = 0;
    price.picture = "@E 999,999.99";
    price.editable = true;
    ArrayColumn date;
    date.header = "Fecha";
    date.field = 1;
    ArrayModel model({price, date});
    model.setRows({{1234.5, QDate(2024, 2, 29)}});
    // The picture formats 1234.5 with a dot for thousands and a comma for decimals, padded to the
    // picture's ten characters, and the number is right-aligned.
    EXPECT_EQ(model.index(0, 0).data().toString(), "  1.234,50");
    EXPECT_EQ(model.index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_EQ(model.index(0, 1).data().toString(), "29-02-2024");
    // The header reports two decimals, taken from the picture.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, grid::DecimalsRole).toInt(), 2);
    // Typed text is read with a comma as the decimal mark. Text that is not a number is refused,
    // and so is any edit of a column not marked editable.
    EXPECT_TRUE(model.setData(model.index(0, 0), "3,75"));
    EXPECT_EQ(model.row(0)[0].toDouble(), 3.75);
    EXPECT_FALSE(model.setData(model.index(0, 0), "abc"));
    EXPECT_FALSE(model.setData(model.index(0, 1), "01-01-2024"));  // not editable
}

TEST_F(GridFixture, CommonLook) {
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), 20);
    EXPECT_EQ(view.horizontalHeader()->height(), 24);
    EXPECT_TRUE(view.horizontalHeader()->stretchLastSection());
    EXPECT_FALSE(view.showGrid());
    EXPECT_TRUE(view.verticalHeader()->isVisibleTo(&view));
}

TEST(GridLook, SelectedRowPainterAndRoundBox) {
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Paints one selected cell and one unselected cell side by side on a white strip.
    UT_PAINTCOLARRAY(&p, QRect(0, 0, 100, 20), 200, true, "x", Qt::AlignLeft | Qt::AlignVCenter);
    UT_PAINTCOLARRAY(&p, QRect(100, 0, 100, 20), 200, false, "", Qt::AlignLeft);
    p.end();
    const QColor band = image.pixelColor(60, 10);
    EXPECT_GE(band.blue(), 250);
    // Inside, the selected band is light with a strong blue, and its left edge carries the frame
    // colour.
    EXPECT_LT(band.red(), 221);
    EXPECT_GT(band.red(), 192);
    EXPECT_EQ(image.pixelColor(0, 10), QColor(125, 162, 206));  // outer frame
    EXPECT_EQ(image.pixelColor(150, 10), QColor(Qt::white));    // unselected cell untouched

    QImage box(20, 20, QImage::Format_RGB32);
    box.fill(Qt::white);
    QPainter q(&box);
    q.setPen(Qt::red);
    EXPECT_TRUE(ROUNDBOX(&q, 2, 2, 18, 18, 2, 2, QColor(0, 0, 255), 1));
    EXPECT_EQ(q.pen().color(), QColor(Qt::red));  // the painter's pen is given back
    q.end();
    // Only the outline is drawn in the given colour and the inside stays white; a null painter is
    // refused with false.
    EXPECT_EQ(box.pixelColor(10, 2), QColor(0, 0, 255));
    EXPECT_EQ(box.pixelColor(10, 10), QColor(Qt::white));  // not filled
    EXPECT_FALSE(ROUNDBOX(nullptr, 0, 0, 1, 1, 2, 2, Qt::black));
}

TEST_F(GridFixture, StateTextRoundTripsAndRestores) {
    QHeaderView* h = view.horizontalHeader();
    h->moveSection(4, 0);
    h->hideSection(2);
    setColumnWidth(h, 2, 33);
    const GridState before = GridState::capture(&view);
    // Moving logical column 4 to the front gives it visual position 0, and each entry holds a
    // logical index, a width and a shown flag.
    EXPECT_EQ(before.columns[0], (GridState::Column{4, 90, false}));
    EXPECT_EQ(GridState::fromText(before.toText()), before);
    // Entries are written as logical:width:shown in visual order, and the hidden C keeps the width
    // of 33 set while it was hidden.
    EXPECT_EQ(before.toText(), "4:90:1,0:50:1,1:60:1,2:33:0,3:80:1");

    // Another grid of the same columns takes the layout.
    QTableView other;
    other.setModel(fiveColumns(&other));
    UT_BRWROWCONFIG(&other);
    other.resize(600, 300);
    GridState::fromText(before.toText()).apply(&other);
    EXPECT_EQ(GridState::capture(&other), before);

    // Unreadable entries and columns the grid does not have are skipped.
    EXPECT_TRUE(GridState::fromText("junk,1:2").isEmpty());
    GridState::fromText("9:40:1,1:44:1").apply(&other);
    // Column 9 is ignored, while column 1 still moves to the front and takes width 44.
    EXPECT_EQ(other.horizontalHeader()->visualIndex(1), 0);
    EXPECT_EQ(columnWidth(other.horizontalHeader(), 1), 44);
}

TEST_F(GridFixture, MovingTheThirdOfFiveUp) {
    ColumnDialog dlg(&view, "AuState");
    // Trace: C at row 2 moves up to give A C B D E, and the selection follows it to row 1. Row 2
    // is now B, width 60, which then moves down to give A C D B E.
    dlg.select(2);
    click(dlg, "button404");
    EXPECT_EQ(shownOrder(), (QStringList{"A", "C", "B", "D", "E"}));
    EXPECT_EQ(dlg.current(), 1);
    // Column 1 of the dialog's list holds the header names.
    EXPECT_EQ(dlg.list()->model()->index(1, 1).data().toString(), "C");
    EXPECT_EQ(dlg.widthField()->value(), 70);  // its width moved with it
    dlg.select(2);
    EXPECT_EQ(dlg.widthField()->value(), 60);
    click(dlg, "button405");
    EXPECT_EQ(shownOrder(), (QStringList{"A", "C", "D", "B", "E"}));
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(GridFixture, FirstUpAndLastDownAreRefused) {
    ColumnDialog dlg(&view, "AuState");
    dlg.select(0);
    click(dlg, "button404");
    dlg.select(4);
    click(dlg, "button405");
    EXPECT_EQ(shownOrder(), (QStringList{"A", "B", "C", "D", "E"}));
    const auto messages = msg::takeMessages();
    // Each refused move shows one stop message, so there are two here.
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.kind, msg::Kind::Stop);
        EXPECT_EQ(m.text, "No se puede desplazar la columna.");
    }
}

TEST_F(GridFixture, HidingFourOfFiveIsAllowed) {
    ColumnDialog dlg(&view, "AuState");
    for (int row = 0; row < 4; ++row) {
        dlg.select(row);
        click(dlg, "button403");
    }
    // Four of five columns may be hidden as long as one stays shown, and nothing is reported.
    EXPECT_EQ(shownOrder(), (QStringList{"A-", "B-", "C-", "D-", "E"}));
    EXPECT_TRUE(msg::takeMessages().empty());
    // A double click shows a hidden column again.
    const QModelIndex second = dlg.list()->model()->index(1, 1);
    // The signal is emitted directly, without a mouse, to reach the dialog's handler.
    dlg.list()->doubleClicked(second);
    EXPECT_EQ(shownOrder(), (QStringList{"A-", "B", "C-", "D-", "E"}));
}

TEST_F(GridFixture, TheLastShownColumnCannotBeHidden) {
    QHeaderView* h = view.horizontalHeader();
    h->hideSection(2);
    std::vector<QString> seen;
    // NextModal runs this callback once the dialog opened by UT_BRWCOLCONFIG below is showing, and
    // the callback drives it with real mouse clicks on its list.
    shelltest::NextModal dialog([&](QWidget* w) {
        auto* dlg = static_cast<ColumnDialog*>(w);
        QTableView* list = dlg->list();
        auto row = [&](int r) { return list->visualRect(list->model()->index(r, 1)).center(); };
        auto hide = [&] { QTest::mouseClick(dlg->findChild<QPushButton*>("button403"), Qt::LeftButton); };
        // A person's double click: press and release, then the second press.
        auto doubleClick = [&](int r) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(r));
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row(r));
        };
        // C is already hidden, so hiding A, B and D leaves E as the only shown column.
        for (int r : {0, 1, 3}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(r));
            hide();
        }
        EXPECT_EQ(shownOrder(), (QStringList{"A-", "B-", "C-", "D-", "E"}));
        // The last one shown stays, by the button and by a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(4));
        hide();
        // A double click toggles a column. On the shown E it tries to hide it and is refused like
        // the button, giving two messages in all.
        doubleClick(4);
        EXPECT_EQ(shownOrder(), (QStringList{"A-", "B-", "C-", "D-", "E"}));
        for (const auto& m : msg::takeMessages()) seen.push_back(m.text);
        // Another column shown, the last one can go.
        doubleClick(2);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row(4));
        hide();
        EXPECT_EQ(shownOrder(), (QStringList{"A-", "B-", "C", "D-", "E-"}));
        QTest::mouseClick(dlg->findChild<QPushButton*>("button400"), Qt::LeftButton);
    });
    // Returns true because the dialog was accepted with button400.
    EXPECT_TRUE(UT_BRWCOLCONFIG(&view, "AuState"));
    ASSERT_TRUE(dialog.seen());
    EXPECT_EQ(seen, (std::vector<QString>(2, "No se puede ocultar la columna.")));
    EXPECT_TRUE(msg::takeMessages().empty());
    // The accepted layout stays on the view after the dialog has gone.
    EXPECT_EQ(shownOrder(), (QStringList{"A-", "B-", "C", "D-", "E-"}));
}

TEST_F(GridFixture, ALayoutWithEveryColumnHiddenShowsTheFirst) {
    // Every entry is hidden, so apply shows the first in visual order, D, and leaves the others
    // hidden.
    GridState::fromText("3:40:0,1:50:0,0:60:0,2:70:0,4:80:0").apply(&view);
    EXPECT_EQ(shownOrder(), (QStringList{"D", "B-", "A-", "C-", "E-"}));
}

TEST_F(GridFixture, TheOnlyColumnCannotBeHidden) {
    ArrayColumn c;
    c.header = "Nombre";
    c.field = 0;
    ArrayModel one({c});
    QTableView single;
    single.setModel(&one);
    ColumnDialog dlg(&single, "UbState");
    click(dlg, "button403");
    EXPECT_FALSE(single.horizontalHeader()->isSectionHidden(0));
    const auto messages = msg::takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    // With a single column the refusal comes as an alert rather than the stop message used when
    // hiding the last of several.
    EXPECT_EQ(messages[0].kind, msg::Kind::Alert);
    EXPECT_EQ(messages[0].text, "No se puede ocultar la columna.");
}

TEST_F(GridFixture, CancelRestoresExactlyAndAcceptKeeps) {
    view.horizontalHeader()->hideSection(3);
    const GridState before = GridState::capture(&view);
    {
        ColumnDialog dlg(&view, "AuState");
        // the layout held for "&Cancelar" went through the settings file
        EXPECT_EQ(IniFile(app->cInifile).read("Browse", "AuState"), before.toText());
        dlg.select(3);
        click(dlg, "button402");  // show D
        dlg.select(0);
        click(dlg, "button403");  // hide A
        dlg.select(4);
        click(dlg, "button404");  // E up
        dlg.select(1);
        dlg.setWidth(123);
        EXPECT_EQ(columnWidth(view.horizontalHeader(), 1), 123);
        EXPECT_NE(GridState::capture(&view), before);
        // Cancel undoes show, hide, move and width changes alike, back to the exact captured
        // layout.
        click(dlg, "button401");
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(GridState::capture(&view), before);

    ColumnDialog dlg(&view, "AuState");
    dlg.select(2);
    click(dlg, "button404");
    const GridState changed = GridState::capture(&view);
    click(dlg, "button400");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Accept leaves the moved layout in place.
    EXPECT_EQ(GridState::capture(&view), changed);
}

TEST_F(GridFixture, WidthFieldAppliesWhenLeft) {
    ColumnDialog dlg(&view, "AuState");
    dlg.select(1);
    QSpinBox* width = dlg.widthField();
    EXPECT_EQ(width->minimum(), 1);
    EXPECT_EQ(width->maximum(), 999);
    width->setValue(140);
    // Emitting editingFinished, as leaving the field does, applies the value to the column.
    Q_EMIT width->editingFinished();
    EXPECT_EQ(columnWidth(view.horizontalHeader(), 1), 140);
}

}  // namespace
