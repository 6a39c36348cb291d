// The full recipe editor driven as a person uses it: what it opens with per mode, the lookups and checks
// of its fields, the cost sheet's page, the image page, OK, Cancel and "&R. Expres".
#include "recipes/fulleditor.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

#include "catalogues/nameeditor.h"
#include "dbf/workarea.h"
#include "editor_support.h"
#include "recipes/costsheetpage.h"
#include "recipes/screen.h"
#include "shell/codec.h"
#include "support/dbfread.h"
#include "ui/image.h"
#include "ui/tabs.h"
#include "ui/tagever.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace editortest;
using recipes::RecipeEditor;
using testdata::ansi;

namespace {

// Adds the PL, AU and DI rows that the lookups and counters use. Each diet's count starts at 1 and
// the author's at 0.
class FullEditor : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        t.add("PL", {{"PLPLATO", std::string("2")}, {"PLTIPO", std::string("Sopas")}, {"PLRECETAS", 1.0}});
        t.add("AU", {{"AUNOMBRE", std::string("Ana")},
                     {"AUEMAIL", std::string("ana@correo.es")},
                     {"AUPAIS", ansi("España")},
                     {"AURECETAS", 0.0}});
        t.add("DI", {{"DIDIETA", ansi("Celíacos")}, {"DIRECETAS", 1.0}});
        t.add("DI", {{"DIDIETA", std::string("Vegana")}, {"DIRECETAS", 1.0}});
    }
    // Runs the editor; `act` works on its dialog while it is open.
    void edit(int mode, std::function<void(RecipeEditor*)> act, QTableView* grid = nullptr,
              QWidget* counter = nullptr) {
        // seen proves that the dialog opened. Rejecting a still-visible dialog lets REEDITA return
        // instead of waiting on it. nEdit must be back at 0 after every run.
        bool seen = false;
        onDialog("RE_EDIT_ES", [&](QDialog* d) {
            seen = true;
            act(qobject_cast<RecipeEditor*>(d));
            if (d->isVisible()) d->reject();  // a test that forgot to close
        });
        REEDITA(grid, mode, counter);
        EXPECT_TRUE(seen);
        EXPECT_EQ(app->nEdit, 0);
    }
    // From the cost sheet's page: a new line, its ingredient picker put on TOMATE (its second row) for
    // `act`, then the picker and the line closed as a person closes them; the page then recounts.
    void withTomatoInThePicker(RecipeEditor* e, const std::function<void(QDialog*)>& act) {
        // Handlers are registered outermost first, each before the click that opens its dialog.
        // Page button 101 opens the line dialog, whose 111 opens the picker, and picker row 1 is
        // TOMATE. After each inner dialog closes, reactivate hands control back to the outer one
        // before its Cancel is clicked.
        recipes::CostSheetPage* page = e->costSheet();
        e->folder()->setCurrentWidget(page);
        onDialog("RE_ESCAN1_ES", [&](QDialog* line) {
            whenModal(
                [](QDialog* d) {
                    return d->windowTitle() == QString::fromUtf8("Selección de Alimentos para escandallo");
                },
                [&](QDialog* picker) {
                    auto* g = child<QTableView>(picker, 110);
                    g->setCurrentIndex(g->model()->index(1, 0));
                    act(picker);
                    reactivate(picker);
                    click(picker, 2);
                });
            click(line, 111);
            reactivate(line);
            click(line, 2);
        });
        // The click that starts the whole chain comes last, once every handler is waiting.
        page->button(101)->click();
    }
    dbf::WorkArea& re() { return t.area("RE"); }
    // Returns recno so it can wrap t.recipe and leave RE on the new record.
    uint32_t stand(uint32_t recno) {
        re().goTo(recno);
        return recno;
    }
};

}  // namespace

// Mode 1 appends the new recipe's row on opening, and Cancel removes it. The multiplier shows 2,99
// with no setting. With Multip at 350 it shows 3,50, since the setting is read in hundredths.
TEST_F(FullEditor, ANewRecipeOpensWithItsDefaultsAndCancelLeavesTheTable) {
    t.recipe("A1", "Arroz");
    const int rows = t.rows("RE");
    edit(1, [&](RecipeEditor* e) {
        EXPECT_EQ(e->windowTitle(), QString::fromUtf8("Añadir receta"));
        EXPECT_EQ(app->nEdit, 1);
        EXPECT_EQ(t.rows("RE"), rows + 1);  // the new recipe's blank row
        EXPECT_EQ(e->folder()->count(), 7);
        EXPECT_EQ(e->folder()->tabText(5), " Escandallo ");
        EXPECT_TRUE(e->control<QRadioButton>('A', 101)->isChecked());
        // 126, 127 and 128 start unchecked and 129 checked, which the bitmap BR_EPOCA0001 mirrors
        // digit for digit.
        for (int n : {126, 127, 128}) EXPECT_FALSE(e->control<QCheckBox>('A', n)->isChecked()) << n;
        EXPECT_TRUE(e->control<QCheckBox>('A', 129)->isChecked());
        EXPECT_EQ(e->control<QLabel>('A', 122)->property("bitmap").toString(), "BR_EPOCA0001");
        EXPECT_TRUE(e->control<QRadioButton>('A', 112)->isChecked());
        EXPECT_TRUE(e->control<QRadioButton>('A', 115)->isChecked());
        EXPECT_EQ(e->control<QLabel>('A', 123)->property("bitmap").toString(), "BR_Dif1");
        EXPECT_EQ(e->field('A', 118)->text().trimmed(), "1");
        EXPECT_TRUE(e->control<QRadioButton>('E', 107)->isChecked());
        EXPECT_FALSE(e->field('E', 109)->isEnabled());
        EXPECT_EQ(e->field('E', 110)->text(), QDate::currentDate().toString("dd-MM-yyyy"));
        EXPECT_EQ(e->costSheet()->field(21)->text().trimmed(), "2,99");
        EXPECT_FALSE(e->costSheet()->button(104)->isEnabled());  // no code yet
        click(e, 2);
    });
    EXPECT_EQ(t.rows("RE"), rows);
    EXPECT_NE(ini("Browse", "EsState"), "?");  // the cost sheet's layout is kept whatever the answer

    setIni("Config", "Multip", "350");
    edit(1, [&](RecipeEditor* e) {
        EXPECT_EQ(e->costSheet()->field(21)->text().trimmed(), "3,50");
        click(e, 2);
    });
}

TEST_F(FullEditor, ANewRecipeIsSavedWithItsLookupsAndCounters) {
    edit(1, [&](RecipeEditor* e) {
        // Each type() names the field that takes the focus next, so leaving a field runs its check
        // or lookup. The code comes back uppercased, and the author lookup fills the two fields
        // after it. Checking 126 turns the first season digit on, giving BR_EPOCA1001, saved as
        // 1001. 10 over 4 diners shows 2,50, saved in REPPC.
        type(e->titleField(), "Sopa de ajo", e->codeField());
        type(e->codeField(), "s1", e->field('A', 106));
        EXPECT_EQ(e->codeField()->text(), "S1");
        e->control<QRadioButton>('A', 102)->click();
        type(e->field('A', 106), "Sopas", e->field('A', 118));
        e->control<QCheckBox>('A', 126)->click();
        EXPECT_EQ(e->control<QLabel>('A', 122)->property("bitmap").toString(), "BR_EPOCA1001");
        e->control<QRadioButton>('A', 114)->click();
        EXPECT_EQ(e->control<QLabel>('A', 123)->property("bitmap").toString(), "BR_Dif3");
        type(e->field('A', 118), "4", e->field('A', 120));
        type(e->field('A', 120), "10", e->field('A', 119));
        EXPECT_EQ(e->field('A', 121)->text().trimmed(), "2,50");
        e->folder()->setCurrentIndex(4);
        type(e->field('E', 101), "ana", e->field('E', 104));
        EXPECT_EQ(e->field('E', 102)->text(), "ana@correo.es");
        EXPECT_EQ(e->field('E', 103)->text(), QString::fromUtf8("España"));
        // Choosing 108 enables 109 and is saved as REINCORP 2.
        e->control<QRadioButton>('E', 108)->click();
        EXPECT_TRUE(e->field('E', 109)->isEnabled());
        EXPECT_EQ(e->control<QLabel>('E', 111)->property("bitmap").toString(), "BR_PROP2");
        e->control<QPlainTextEdit>('C', 101)->setPlainText("Pelar\nFreír");
        click(e, 1);
    });
    EXPECT_TRUE(said().empty());
    // Saving raises PLRECETAS from 1 to 2 and AURECETAS from 0 to 1. The memo's \n are stored as
    // \r\n in ANSI.
    ASSERT_EQ(t.rows("RE"), 1);
    re().goTop();
    EXPECT_EQ(testdata::trim(re().getString("RETITULO")), "Sopa de ajo");
    EXPECT_EQ(testdata::trim(re().getString("RECODIGO")), "S1");
    EXPECT_EQ(testdata::trim(re().getString("REPLATO")), "2");
    EXPECT_EQ(re().getNumber("REEPOCA"), 1001);
    EXPECT_EQ(re().getNumber("REDIFICU"), 3);
    EXPECT_EQ(re().getNumber("RECOMENS"), 4);
    EXPECT_EQ(re().getNumber("REPPC"), 2.5);
    EXPECT_EQ(re().getNumber("REINCORP"), 2);
    EXPECT_EQ(re().getNumber("REMULTIP"), 2.99);
    EXPECT_EQ(re().getDate("REFCHINCO"), dbf::Date::today());
    EXPECT_EQ(codec::fromAnsi(re().getString("REPREPAR")), QString::fromUtf8("Pelar\r\nFreír"));
    EXPECT_EQ(testdata::trim(re().getString("REEMAIL")), "ana@correo.es");
    EXPECT_FALSE(re().getLogical("REEXPRES"));
    EXPECT_EQ(t.number("PL", "PLTIPO", "Sopas", "PLRECETAS"), 2);
    EXPECT_EQ(t.number("AU", "AUNOMBRE", "Ana", "AURECETAS"), 1);
}

// The multiplier a new recipe starts with comes from the settings file, where anyone can write any
// number: one its field (two decimals, up to 99,99) cannot hold is read as the nearest one it holds, so
// the new recipe saves without retyping it; read back by dbfread.
TEST_F(FullEditor, ASettingsMultiplierBeyondTheFieldIsReadAsTheNearestItHolds) {
    // Multip is read in hundredths and held within 0,00 to 99,99. So 99999999999 gives 99,99, -500
    // gives 0 and 1234.5 gives 12,35, while a text that is no number leaves the 2,99 default. Each
    // round saves one more recipe, so row n - 1 of dbfread's output is this round's.
    struct Case {
        const char* stored;
        const char* shown;
        const char* saved;
    } cases[] = {
        {"99999999999", "99,99", "99.99"},
        {"-500", "0,00", "0.0"},
        {"1234.5", "12,35", "12.35"},
        {"abc", "2,99", "2.99"},
    };
    int n = 0;
    for (const Case& c : cases) {
        setIni("Config", "Multip", c.stored);
        const QString code = QStringLiteral("M%1").arg(++n);
        edit(1, [&](RecipeEditor* e) {
            EXPECT_EQ(e->costSheet()->field(21)->text().trimmed(), c.shown) << c.stored;
            type(e->titleField(), "Sopa", e->codeField());
            type(e->codeField(), code, e->titleField());
            click(e, 1);
            if (e->isVisible()) {
                ADD_FAILURE() << c.stored << ": refused " << ::testing::PrintToString(said());
                click(e, 2);
            }
        });
        EXPECT_TRUE(said().empty()) << c.stored;
        const QStringList rows =
            oracletest::dbfreadRows(t.dir.filePath("recetas.dbf"), {"RECODIGO", "REMULTIP"});
        EXPECT_EQ(rows.value(n - 1), code + "|" + c.saved) << c.stored;
    }
}

// "2.50" typed into the diners: the point is refused with a message that stays open until it is read. The
// "5" and "0" typed while it stands, through the window (as the keyboard sends them) or straight at the
// field, never reach the field: once the message is closed it holds "2", as the message said.
TEST_F(FullEditor, KeysTypedWhileARefusalIsOpenNeverReachTheField) {
    // With test mode off, the refusal is a real modal message. After "2", the point key raises it,
    // and that keyClick returns only once the message is closed. Meanwhile 5 goes to the editor's
    // window and 0 straight to the field, yet the field reads 2 both then and afterwards.
    msg::setTestMode(false);
    QString whileOpen, afterwards;
    bool messageSeen = false;
    edit(1, [&](RecipeEditor* e) {
        QLineEdit* diners = e->field('A', 118);
        diners->setFocus(Qt::TabFocusReason);
        diners->selectAll();
        QTest::keyClicks(diners, "2");
        whenModal([](QDialog* d) { return d->objectName() == "UT_INFO"; },
                  [&](QDialog* message) {
                      messageSeen = true;
                      QTest::keyClick(e->windowHandle(), Qt::Key_5, Qt::NoModifier);
                      QTest::keyClick(diners, Qt::Key_0);
                      whileOpen = diners->text();
                      QTest::mouseClick(message->findChild<QPushButton*>("button1"), Qt::LeftButton);
                  },
                  false);
        QTest::keyClick(diners, Qt::Key_Period);  // the message runs until it is closed
        afterwards = diners->text();
        click(e, 2);
    });
    msg::setTestMode(true);
    EXPECT_TRUE(messageSeen);
    EXPECT_EQ(whileOpen.trimmed(), "2");
    EXPECT_EQ(afterwards.trimmed(), "2");
}

TEST_F(FullEditor, TheCodeMustNotBeAnotherRecipesNorEmpty) {
    const uint32_t a1 = t.recipe("A1", "Arroz");
    t.recipe("B1", "Bizcocho");
    stand(a1);
    edit(2, [&](RecipeEditor* e) {
        EXPECT_EQ(e->windowTitle(), "Modificar receta");
        // A code another recipe has is refused on leaving the field, which is emptied. The focus
        // comes back only once queued events run. The recipe's own code is no clash.
        type(e->codeField(), "B1", e->titleField());
        EXPECT_EQ(said(), (std::vector<std::string>{"Código de receta existente."}));
        EXPECT_EQ(e->codeField()->text(), "");
        QApplication::processEvents();
        EXPECT_TRUE(e->codeField()->hasFocus());
        type(e->codeField(), "A1", e->titleField());  // its own code
        EXPECT_TRUE(said().empty());
        click(e, 1);
    });
    EXPECT_EQ(text("RE", a1, "RECODIGO"), "A1");
    // A new recipe confirmed without visiting the code: OK refuses it and shows the code, which then
    // takes one.
    edit(1, [&](RecipeEditor* e) {
        // The title is typed without moving the focus, and OK is pressed from page 4. The empty
        // code is still refused and focused.
        type(e->titleField(), "Crema", nullptr);
        e->folder()->setCurrentIndex(4);
        click(e, 1);
        EXPECT_EQ(said(), (std::vector<std::string>{"Es obligatorio rellenar este campo."}));
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(e->codeField()->hasFocus());
        // a code another recipe has, in other letters, is refused on OK too
        e->codeField()->setText("b1");
        click(e, 1);
        EXPECT_EQ(said(), (std::vector<std::string>{"Código de receta existente."}));
        EXPECT_TRUE(e->isVisible());
        type(e->codeField(), "C1", e->titleField());
        click(e, 1);
    });
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(t.rows("RE"), 3);
    EXPECT_EQ(t.number("RE", "RECODIGO", "C1", "RECOMENS"), 1);
}

TEST_F(FullEditor, ADietRemovedAndRExpresSavesAndOpensTheExpressEditor) {
    // Stored as "Vegana; Celíacos; ", the tags come out sorted. The first tag's close mark is hit
    // at the centre of its rectangle; MouseMove takes the row first, then the column. 401 saves
    // before opening the express editor, so even with that editor cancelled, REDIETAS is rewritten
    // as "Vegana;" and the removed diet's count drops from 1 to 0.
    const uint32_t r = t.recipe("A1", "Arroz", {{"REDIETAS", ansi("Vegana; Celíacos; ")}});
    stand(r);
    bool express = false;
    edit(2, [&](RecipeEditor* e) {
        TTagEver* tags = e->diets();
        EXPECT_EQ(tags->texts(), (QStringList{QString::fromUtf8("Celíacos"), "Vegana"}));
        tags->repaint();
        ASSERT_GT(tags->aItems[0].close.width(), 0);
        const ARect& c = tags->aItems[0].close;
        tags->MouseMove((c.top + c.bottom) / 2, (c.left + c.right) / 2);
        tags->LButtonUp();
        EXPECT_EQ(tags->texts(), QStringList{"Vegana"});
        onDialog("RE_EDIT_EXPRES_ES", [&](QDialog* x) {
            express = true;
            EXPECT_EQ(x->windowTitle(), "Modificar receta expres");
            EXPECT_EQ(app->nEdit, 1);
            click(x, 2);
        });
        click(e, 401);
    });
    EXPECT_TRUE(express);
    EXPECT_EQ(text("RE", r, "REDIETAS"), "Vegana;");
    EXPECT_EQ(t.number("DI", "DIDIETA", ansi("Celíacos"), "DIRECETAS"), 0);
    EXPECT_EQ(t.number("DI", "DIDIETA", "Vegana", "DIRECETAS"), 1);
}

TEST_F(FullEditor, ADuplicateOpensWithoutCodeOrCostSheetAndCancelTakesItBack) {
    // Mode 3 copies the recipe into a new row with no code and an empty cost sheet. Cancel removes
    // that row, leaves the original's cost line and puts RE back on the original.
    const uint32_t r = t.recipe("A1", "Arroz", {{"RECOMENS", 4.0}, {"RETIPO", std::string("Sopas")}});
    t.add("ES", {{"ESRECETA", std::string("A1")}, {"ESINGRED", std::string("ARR")}, {"ESPRECIO", 2.0}});
    stand(r);
    edit(3, [&](RecipeEditor* e) {
        EXPECT_EQ(e->windowTitle(), "Duplicar receta");
        EXPECT_EQ(e->codeField()->text(), "");
        EXPECT_EQ(e->titleField()->text(), "Arroz");
        EXPECT_EQ(e->field('A', 106)->text(), "Sopas");
        EXPECT_EQ(e->field('A', 118)->text().trimmed(), "4");
        EXPECT_EQ(e->costSheet()->grid()->model()->rowCount(), 0);
        EXPECT_EQ(t.rows("RE"), 2);
        click(e, 2);
    });
    EXPECT_EQ(t.rows("RE"), 1);
    EXPECT_EQ(t.rows("ES"), 1);
    EXPECT_EQ(re().recNo(), r);
}

TEST_F(FullEditor, WithoutACurrentRecipeOnlyANewOneOpens) {
    // Skipping past the last record leaves RE at end of file, so modes 2 and 3 have no recipe and
    // open nothing.
    re().goBottom();
    re().skip();
    for (int mode : {2, 3}) {
        REEDITA(nullptr, mode);
        EXPECT_EQ(app->nEdit, 0);
        EXPECT_EQ(t.rows("RE"), 0);
    }
}

TEST_F(FullEditor, AWrongDateKeepsTheDialogOpen) {
    const uint32_t r = t.recipe("A1", "Arroz");
    stand(r);
    edit(2, [&](RecipeEditor* e) {
        // 31 February is refused and keeps the dialog open. 2024 is a leap year, so 29 February
        // saves.
        e->field('A', 141)->setText("31-02-2024");
        click(e, 1);
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(said(), (std::vector<std::string>{"La fecha no es correcta."}));
        e->field('A', 141)->setText("29-02-2024");
        click(e, 1);
        EXPECT_FALSE(e->isVisible());
    });
    re().goTo(r);
    EXPECT_EQ(re().getDate("REFCHPREP"), (dbf::Date{2024, 2, 29}));
}

TEST_F(FullEditor, TheDishTypeFieldCompletesFromTheChosenCategory) {
    // Each category radio points the dish-type completer at its own list, compared by address.
    // Field 107 keeps aPl6 whatever the category.
    holder.aPl1 = QStringList{"Ensaladas"};
    holder.aPl3 = QStringList{"Guisos"};
    holder.aPl6 = QStringList{"Horno"};
    edit(1, [&](RecipeEditor* e) {
        auto* dish = qobject_cast<TAutoGet*>(e->field('A', 106));
        ASSERT_NE(dish, nullptr);
        EXPECT_EQ(dish->aItems, &holder.aPl1);
        e->control<QRadioButton>('A', 103)->click();
        EXPECT_EQ(dish->aItems, &holder.aPl3);
        EXPECT_EQ(qobject_cast<TAutoGet*>(e->field('A', 107))->aItems, &holder.aPl6);
        click(e, 2);
    });
}

TEST_F(FullEditor, TheImagePageChoosesShowsAndForgetsAFile) {
    // A 40 by 30 image is written to the home folder, so the preview can be checked by its size.
    const QString file = home.filePath("foto.png");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(file));
    const uint32_t r = t.recipe("A1", "Arroz");
    stand(r);
    edit(2, [&](RecipeEditor* e) {
        e->folder()->setCurrentIndex(6);
        EXPECT_TRUE(e->image()->hBitmap.isNull());
        // chooseFile answers the next file dialog with file. Button 104 opens that dialog, and
        // reactivate hands control back to the editor after it closes.
        chooseFile(file, [](QFileDialog* fd) {
            EXPECT_EQ(fd->windowTitle(), QString::fromUtf8("Indica la ubicación de la imagen"));
        });
        e->control<QPushButton>('G', 104)->click();
        reactivate(e);
        EXPECT_EQ(e->field('G', 101)->text(), file);
        EXPECT_EQ(e->image()->hBitmap.size(), QSize(40, 30));
        // A path typed by hand is shown when the field is left; one that names no file shows nothing.
        type(e->field('G', 101), home.filePath("no-existe.png"), e->titleField());
        EXPECT_TRUE(e->image()->hBitmap.isNull());
        type(e->field('G', 101), file, e->titleField());
        EXPECT_FALSE(e->image()->hBitmap.isNull());
        click(e, 1);
    });
    EXPECT_EQ(codec::fromAnsi(text("RE", r, "REIMAGEN")), file);
}

TEST_F(FullEditor, TheCostSheetLayoutIsKept) {
    const uint32_t r = t.recipe("A1", "Arroz");
    stand(r);
    edit(2, [&](RecipeEditor* e) {
        // A column width changed and then cancelled is still stored, as the part "1:177:1".
        e->costSheet()->grid()->setColumnWidth(1, 177);
        click(e, 2);
    });
    EXPECT_TRUE(ini("Browse", "EsState").contains("1:177:1")) << ini("Browse", "EsState").toStdString();
    // Closed with the layout it opened with, the editor leaves the settings file alone (each write
    // replaces the file, a new one in its place).
    struct stat before {};
    // Reopened with that layout and closed unchanged, the settings file keeps its inode; a write
    // would have put a new file in its place.
    ASSERT_EQ(::stat(app->cInifile.toLocal8Bit().constData(), &before), 0);
    edit(2, [&](RecipeEditor* e) {
        EXPECT_EQ(e->costSheet()->grid()->columnWidth(1), 177);
        click(e, 2);
    });
    struct stat after {};
    ASSERT_EQ(::stat(app->cInifile.toLocal8Bit().constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(ini("Browse", "EsState").contains("1:177:1"));
}

// From the recipe screen: the side panel's "Nueva" runs the editor on the screen's grid and panel.
TEST_F(FullEditor, TheRecipeScreenRunsItThroughItsCommand) {
    // A1 and C1 exist, so the new B1 lands between them on grid row 1, and the counter reads 2 of
    // 3. The editor's parent is the screen's window.
    t.recipe("A1", "Arroz");
    t.recipe("C1", "Crema");
    RECETAS();
    recipes::RecipeScreen* s = recipes::RecipeScreen::current();
    ASSERT_NE(s, nullptr);
    bool seen = false;
    onDialog("RE_EDIT_ES", [&](QDialog* d) {
        seen = true;
        auto* e = qobject_cast<RecipeEditor*>(d);
        EXPECT_EQ(e->parentWidget(), s->window());
        type(e->titleField(), "Bizcocho", e->codeField());
        type(e->codeField(), "B1", e->titleField());
        click(e, 1);
    });
    recipes::runAction({"REEDITA", s->grid(), 1, s->counter(), s->window()});
    EXPECT_TRUE(seen);
    EXPECT_EQ(testdata::trim(s->area().getString("RETITULO")), "Bizcocho");
    EXPECT_EQ(s->grid()->currentIndex().row(), 1);
    EXPECT_EQ(s->counter()->cTitle, "      2 /       3");
    EXPECT_EQ(app->nEdit, 0);
}

// An ingredient deleted through the picker inside the editor leaves the recipe's cost sheet: the save
// does not write its line back from the work copy, and the total is that of the lines left.
TEST_F(FullEditor, AnIngredientDeletedFromThePickerDoesNotComeBackWithTheSave) {
    // TOMATE at 1 and SAL at 2 make a total of 3. Deleting TOMATE through the picker, with the
    // confirmation queued as yes, leaves 2,00 on the page, 2 in REESCAN and only SAL's line in ES.
    t.add("AL", {{"ALCODIGO", std::string("TOM")}, {"ALALIMENTO", std::string("TOMATE")}, {"ALPRECIO", 1.0}});
    t.add("AL", {{"ALCODIGO", std::string("SAL")}, {"ALALIMENTO", std::string("SAL")}, {"ALPRECIO", 2.0}});
    const uint32_t gazpacho = stand(t.recipe(
        "G1", "Gazpacho", {{"REESCAN", 3.0}, {"REMULTIP", 1.0}, {"REPFINAL", 3.0}, {"RECOMESC", 4.0}}));
    for (const auto& [code, name, price] : {std::tuple{"TOM", "TOMATE", 1.0}, std::tuple{"SAL", "SAL", 2.0}})
        t.add("ES", {{"ESRECETA", std::string("G1")},
                     {"ESINGRED", std::string(code)},
                     {"ESINDENOMI", std::string(name)},
                     {"ESCANTIDAD", 1.0},
                     {"ESPRECIO", price}});
    bool deleted = false;
    edit(2, [&](RecipeEditor* e) {
        withTomatoInThePicker(e, [&](QDialog* picker) {
            msg::queueAnswer(true);
            click(picker, 412);
            deleted = true;
        });
        EXPECT_EQ(e->costSheet()->field(13)->text().trimmed().toStdString(), "2,00");
        click(e, 1);
    });
    EXPECT_TRUE(deleted);
    re().goTo(gazpacho);
    EXPECT_EQ(re().getNumber("REESCAN"), 2.0);
    std::vector<std::string> codes;
    t.area("ES").forEach([&](dbf::WorkArea& es) {
        if (testdata::trim(es.getString("ESRECETA")) == "G1")
            codes.push_back(testdata::trim(es.getString("ESINGRED")));
    });
    EXPECT_EQ(codes, std::vector<std::string>{"SAL"});
}

// A price changed through the ingredient picker inside the editor reprices the work copy's lines; the
// recipe is saved with the total of its lines (30.001,00), not the total it opened with (30.000,00).
TEST_F(FullEditor, ThePriceChangedFromTheIngredientPickerReachesTheSavedTotal) {
    // Lines of 10000 and 20000 make 30000. The picker's ingredient editor sets TOMATE's price to
    // 10001, so the work copy's lines sum to 30001. With multiplier 1, the final price is the
    // same.
    t.add("AL",
          {{"ALCODIGO", std::string("TOM")}, {"ALALIMENTO", std::string("TOMATE")}, {"ALPRECIO", 10000.0}});
    t.add("AL",
          {{"ALCODIGO", std::string("SAL")}, {"ALALIMENTO", std::string("SAL")}, {"ALPRECIO", 20000.0}});
    const uint32_t gazpacho =
        stand(t.recipe("G1", "Gazpacho",
                       {{"REESCAN", 30000.0}, {"REMULTIP", 1.0}, {"REPFINAL", 30000.0}, {"RECOMESC", 4.0}}));
    t.add("ES", {{"ESRECETA", std::string("G1")},
                 {"ESINGRED", std::string("TOM")},
                 {"ESINDENOMI", std::string("TOMATE")},
                 {"ESCANTIDAD", 1.0},
                 {"ESPRECIO", 10000.0}});
    t.add("ES", {{"ESRECETA", std::string("G1")},
                 {"ESINGRED", std::string("SAL")},
                 {"ESINDENOMI", std::string("SAL")},
                 {"ESCANTIDAD", 1.0},
                 {"ESPRECIO", 20000.0}});
    bool repriced = false;
    edit(2, [&](RecipeEditor* e) {
        withTomatoInThePicker(e, [&](QDialog* picker) {
            onDialog("AL_EDIT_ES", [&](QDialog* ingredient) {
                QLineEdit* price = child<QLineEdit>(ingredient, 117);
                price->setFocus(Qt::TabFocusReason);
                price->selectAll();
                QTest::keyClicks(price, "10001");
                click(ingredient, 1);
                repriced = true;
            });
            click(picker, 411);
        });
        recipes::CostSheetPage* page = e->costSheet();
        EXPECT_TRUE(repriced);
        EXPECT_EQ(page->field(13)->text().trimmed(), "30.001,00");
        EXPECT_EQ(page->field(23)->text().trimmed(), "30.001,00");
        click(e, 1);
    });
    EXPECT_TRUE(said().empty());
    re().goTo(gazpacho);
    EXPECT_EQ(re().getNumber("REESCAN"), 30001.00);
    EXPECT_EQ(re().getNumber("REPFINAL"), 30001.00);
    double lines = 0;
    t.area("ES").forEach([&](dbf::WorkArea& es) {
        if (testdata::trim(es.getString("ESRECETA")) == "G1") lines += es.getNumber("ESPRECIO");
    });
    EXPECT_EQ(lines, 30001.00);
}

// A save the disk refuses (the cost-sheet lines cannot be written) is said and writes nothing; the editor
// stays open with everything typed, and OK saves it once there is room again.
TEST_F(FullEditor, ASaveTheDiskRefusesKeepsTheEditorWithEverythingTyped) {
    // The limit is the present size of the ES file, so no file may grow beyond it and writing the
    // cost line fails. The editor stays open with the title and diners as typed, RE still holds
    // the old title, and nEdit is still 1. With the limit gone the second OK saves, and ES holds
    // G1's line once.
    const uint32_t gazpacho = stand(t.recipe("G1", "Gazpacho", {{"RECOMESC", 4.0}, {"REMULTIP", 1.0}}));
    t.add("ES", {{"ESRECETA", std::string("G1")},
                 {"ESINGRED", std::string("TOM")},
                 {"ESINDENOMI", std::string("TOMATE")},
                 {"ESCANTIDAD", 1.0},
                 {"ESPRECIO", 2.0}});
    const qint64 lines = QFileInfo(QString::fromStdString(t.area("ES").path().string())).size();
    edit(2, [&](RecipeEditor* e) {
        type(e->titleField(), "Gazpacho andaluz", e->field('A', 118));
        type(e->field('A', 118), "6", e->field('A', 119));
        {
            shelltest::FileSizeLimit full(static_cast<rlim_t>(lines));
            click(e, 1);
        }
        ASSERT_TRUE(e->isVisible());
        const std::vector<std::string> refused = said();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find("No se ha guardado la receta."), std::string::npos) << refused[0];
        EXPECT_EQ(e->titleField()->text(), "Gazpacho andaluz");
        EXPECT_EQ(e->field('A', 118)->text().trimmed(), "6");
        EXPECT_EQ(text("RE", gazpacho, "RETITULO"), "Gazpacho");
        EXPECT_EQ(app->nEdit, 1);
        click(e, 1);
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(text("RE", gazpacho, "RETITULO"), "Gazpacho andaluz");
    re().goTo(gazpacho);
    EXPECT_EQ(re().getNumber("RECOMENS"), 6);
    int saved = 0;
    t.area("ES").forEach([&](dbf::WorkArea& es) {
        if (testdata::trim(es.getString("ESRECETA")) == "G1") ++saved;
    });
    EXPECT_EQ(saved, 1);
}

// A diet renamed with the picker's buttons while a recipe that names it is open: the tag follows the new
// name and the save counts the recipe once (three recipes, three uses), whether the recipe keeps the diet
// or the tag is closed before saving (then two).
TEST_F(FullEditor, ADietRenamedInThePickerCountsEachRecipeOnce) {
    // Three recipes name Vegana, and its count is set to 3. Renaming it from the picker while A1
    // is open must reach every recipe and leave the count at 3, without counting the open one
    // again. Renaming once more and then closing the tag leaves 2, with A1's diets empty.
    std::vector<uint32_t> recipes;
    for (const char* code : {"A1", "A2", "A3"})
        recipes.push_back(
            t.recipe(code, std::string("Receta ") + code, {{"REDIETAS", std::string("Vegana; ")}}));
    {
        dbf::WorkArea& di = t.area("DI");
        for (di.goTop(); !di.eof(); di.skip())
            if (testdata::trim(di.getString("DIDIETA")) == "Vegana") di.put("DIRECETAS", 3.0);
        di.commit();
    }
    // Handlers for the picker and then its diet editor are set before 134 on page A opens the
    // picker. The row whose name matches from is made current, 411 edits it, and the picker closes
    // by Cancel.
    auto renameInThePicker = [&](RecipeEditor* e, const char* from, const char* to) {
        whenModal(
            [](QDialog* d) {
                return d->windowTitle() == QString::fromUtf8("Selección de dietas / tolerancias");
            },
            [&](QDialog* picker) {
                auto* grid = child<QTableView>(picker, 110);
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                    if (grid->model()->index(r, 0).data().toString().trimmed() == from)
                        grid->setCurrentIndex(grid->model()->index(r, 0));
                onDialog("DI_EDIT_ES", [&](QDialog* editor) {
                    QLineEdit* name = static_cast<catalogue::NameEditor*>(editor)->nameEdit();
                    name->setFocus(Qt::TabFocusReason);
                    name->selectAll();
                    QTest::keyClicks(name, to);
                    click(editor, 1);
                });
                click(picker, 411);
                reactivate(picker);
                click(picker, 2);
            });
        click(e->page('A'), 134);
    };
    stand(recipes[0]);
    edit(2, [&](RecipeEditor* e) {
        renameInThePicker(e, "Vegana", "Vegetal");
        // The open recipe's tag shows the new name at once.
        EXPECT_EQ(e->diets()->texts(), QStringList{"Vegetal"});
        click(e, 1);
    });
    EXPECT_EQ(t.number("DI", "DIDIETA", "Vegetal", "DIRECETAS"), 3);
    for (uint32_t r : recipes) EXPECT_EQ(text("RE", r, "REDIETAS"), "Vegetal;");

    stand(recipes[0]);
    edit(2, [&](RecipeEditor* e) {
        renameInThePicker(e, "Vegetal", "Vegano");
        TTagEver* tags = e->diets();
        ASSERT_EQ(tags->texts(), QStringList{"Vegano"});
        tags->repaint();
        const ARect& c = tags->aItems[0].close;
        const QPoint glyph((c.left + c.right) / 2, (c.top + c.bottom) / 2);
        QTest::mouseMove(tags, glyph);
        tags->MouseMove(glyph.y(), glyph.x());  // offscreen moves are not always delivered without a press
        QTest::mouseClick(tags, Qt::LeftButton, {}, glyph);
        EXPECT_TRUE(tags->texts().isEmpty());
        click(e, 1);
    });
    EXPECT_EQ(t.number("DI", "DIDIETA", "Vegano", "DIRECETAS"), 2);
    EXPECT_EQ(text("RE", recipes[0], "REDIETAS"), "");
    EXPECT_EQ(text("RE", recipes[1], "REDIETAS"), "Vegano;");
}

// A line being changed, its ingredient's price changed from the picker the line editor opened (typed
// "1.50" with the keypad's point), the picker then closed without a choice: the line editor shows and
// writes the line as the picker's save left it (2 kg at 1,50), and the recipe is saved with the totals
// of its lines. Read back with dbfread.
TEST_F(FullEditor, ALineChangedAfterItsIngredientWasRepricedInThePickerWritesTheNewPrice) {
    // SAL is 1 at 2, and TOMATE is 2 kg at 1, a line price of 2. The total is 4, or 8 with
    // multiplier 2. Repriced at 1,50, typed with the keypad's point, the line becomes 2 × 1,50 =
    // 3,00. The total becomes 5,00, shown in field 13, and the final price 10,00, shown in field
    // 23.
    t.add("AL", {{"ALCODIGO", std::string("SAL")}, {"ALALIMENTO", std::string("SAL")}, {"ALPRECIO", 2.0}});
    t.add("AL", {{"ALCODIGO", std::string("TOM")},
                 {"ALALIMENTO", std::string("TOMATE")},
                 {"ALUNIDAD", std::string("KG")},
                 {"ALPRECIO", 1.0}});
    const uint32_t gazpacho = stand(t.recipe(
        "G1", "Gazpacho", {{"REESCAN", 4.0}, {"REMULTIP", 2.0}, {"REPFINAL", 8.0}, {"RECOMESC", 4.0}}));
    for (const auto& [code, name, quantity, price] :
         {std::tuple{"SAL", "SAL", 1.0, 2.0}, std::tuple{"TOM", "TOMATE", 2.0, 2.0}})
        t.add("ES", {{"ESRECETA", std::string("G1")},
                     {"ESINGRED", std::string(code)},
                     {"ESINDENOMI", std::string(name)},
                     {"ESCANTIDAD", quantity},
                     {"ESPRECIO", price}});
    bool repriced = false;
    edit(2, [&](RecipeEditor* e) {
        recipes::CostSheetPage* page = e->costSheet();
        e->folder()->setCurrentWidget(page);
        // Row 1 is TOMATE, and button 102 opens the line dialog on it.
        page->grid()->setCurrentIndex(page->grid()->model()->index(1, 0));  // TOMATE
        onDialog("RE_ESCAN1_ES", [&](QDialog* line) {
            EXPECT_EQ(child<QLineEdit>(line, 105)->text().trimmed(), "2,00");
            whenModal(
                [](QDialog* d) {
                    return d->windowTitle() == QString::fromUtf8("Selección de Alimentos para escandallo");
                },
                [&](QDialog* picker) {
                    auto* g = child<QTableView>(picker, 110);
                    g->setCurrentIndex(g->model()->index(1, 0));  // TOMATE
                    onDialog("AL_EDIT_ES", [&](QDialog* ingredient) {
                        QLineEdit* price = child<QLineEdit>(ingredient, 117);
                        price->setFocus(Qt::TabFocusReason);
                        price->selectAll();
                        QTest::keyClicks(price, "1.50");
                        click(ingredient, 1);
                        // repriced holds only if the ingredient editor took the price and closed.
                        repriced = !ingredient->isVisible();
                    });
                    click(picker, 411);
                    reactivate(picker);
                    click(picker, 2);
                });
            click(line, 111);
            reactivate(line);
            EXPECT_EQ(child<QLineEdit>(line, 102)->text().trimmed(), "2,000");
            EXPECT_EQ(child<QLineEdit>(line, 105)->text().trimmed(), "3,00");
            click(line, 1);
            EXPECT_FALSE(line->isVisible());
        });
        page->button(102)->click();
        EXPECT_EQ(page->field(13)->text().trimmed(), "5,00");
        EXPECT_EQ(page->field(23)->text().trimmed(), "10,00");
        click(e, 1);
    });
    EXPECT_TRUE(repriced);
    EXPECT_TRUE(said().empty());
    re().goTo(gazpacho);
    // Python's dbfread reads both files with cp1252, outside this program's own reader. G1's cost
    // lines are printed first, then the RE totals on the last line.
    const char* script = R"PY(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding="cp1252"):
    if r["ESRECETA"].strip() == "G1":
        print("%s %.3f %.2f" % (r["ESINGRED"].strip(), r["ESCANTIDAD"], r["ESPRECIO"]))
for r in dbfread.DBF(sys.argv[2], encoding="cp1252"):
    if r["RECODIGO"].strip() == "G1":
        print("%.2f %.2f %.2f" % (r["REESCAN"], r["REMULTIP"], r["REPFINAL"]))
)PY";
    QProcess py;
    py.start("/usr/bin/python3", {"-c", script, QString::fromStdString(t.area("ES").path().string()),
                                  QString::fromStdString(t.area("RE").path().string())});
    // The child gets 30 seconds, and its stderr is shown if it fails.
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().constData();
    QStringList got = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(got, (QStringList{"SAL 1.000 2.00", "TOM 2.000 3.00", "5.00 2.00 10.00"}));
}
