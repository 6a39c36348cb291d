// The authors' screen as a person uses it: the child window with its keys, panels and tabs, the
// editor with its key check, deletion, merge, search, picker, list of uses and the side-panel actions.
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <optional>

#include "catalogues/authors.h"
#include "catalogues/dialogs.h"
#include "catalogues/tablescreen.h"
#include "entry/entry.h"
#include "shell/commands.h"
#include "shell/gridstate.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "support.h"
#include "support/desktop.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace catalogue;
using cattest::Author;
using cattest::Recipe;
using shelltest::NextModal;

namespace {

class AuthorsScreen : public cattest::CatalogueTest {
  protected:
    void SetUp() override {
        cattest::CatalogueTest::SetUp();
        ini = std::make_unique<IniFile>(app->cInifile);
    }
    // Four authors whose record numbers run Marta 1, ana 2, Bruno 3, Zoe 4. By name that is ana,
    // Bruno, Marta, Zoe, with case ignored, and by country Bruno, Zoe, ana, Marta. The last number
    // is the recipe counter, so ana starts at 3 and Bruno at 2.
    void fill() {
        // record order differs from name order and from country order
        addAuthors({{"Marta", "Perú", "marta@correo.es", "", 4},
                    {"ana", "España", "ana@correo.es", "www.ana.es", 3},
                    {"Bruno", "Argentina", "bruno@correo.es", "", 2},
                    {"Zoe", "Bolivia", "", "", 0}});
    }
    // Tables left open by earlier steps are closed first, so each call starts the screen from the
    // keys in the ini file and not from whatever table state is already there.
    TableScreen* open() {
        closeFilledTables();
        AUTORES();
        TableScreen* s = TableScreen::current();
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Posted deferred deletes are flushed so that the screen is gone before the next check. The
    // written keys and the closed tables are only seen after this.
    void closeScreen() {
        app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Names are stored padded to the field width, so they are trimmed before they are compared.
    std::string currentName() { return trim(au().getString("AUNOMBRE")); }
    int gridRow(TableScreen* s) { return s->grid()->currentIndex().row(); }
    QString counterText(TableScreen* s) { return s->counter()->property("cTitle").toString(); }
    // Drains the message queue, so each check sees only the messages raised since the previous
    // call.
    QStringList messages() {
        QStringList out;
        for (const msg::Message& m : msg::takeMessages()) out << m.text;
        return out;
    }

    // Opened on the file the application itself uses, so a test can write keys before the screen
    // opens and read what it wrote after it closes.
    std::unique_ptr<IniFile> ini;
};

TEST_F(AuthorsScreen, KeysAreWrittenOnCloseAndReadBack) {
    fill();
    ini->write("Browse", "AuOrder", "2");
    ini->write("Browse", "AuRecno", "4");
    ini->write("Browse", "AuSplit", "120");
    // Each entry is column:width:shown, listed in visual order. Column 1 comes first at width 95,
    // column 0 is 210 wide, and column 2 is hidden, as the checks below confirm.
    ini->write("Browse", "AuState", "1:95:1,0:210:1,2:0:0");
    TableScreen* s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(au().order(), 2u);
    EXPECT_EQ(au().recNo(), 4u);
    EXPECT_EQ(s->tabs()->option(), 2);
    EXPECT_EQ(s->splitter()->x(), 240);  // 120 units of two pixels
    // The grid starts two pixels to the right of the splitter.
    EXPECT_EQ(s->grid()->x(), 242);
    EXPECT_EQ(s->counter()->width(), 220);  // split less ten units
    EXPECT_EQ(s->grid()->horizontalHeader()->visualIndex(1), 0);
    EXPECT_EQ(s->grid()->columnWidth(0), 210);
    EXPECT_TRUE(s->grid()->isColumnHidden(2));
    // Record 4 is Zoe, who comes second in country order (Argentina, Bolivia, ...), so she lands
    // on row 1.
    EXPECT_EQ(s->grid()->currentIndex().row(), 1);  // Zoe, second by country

    // The sitio-web tab keeps the row; the grid moves the table; the splitter is dragged.
    s->tabs()->SetOption(3);
    // The tab option doubles as the table order, and changing it keeps the same record.
    EXPECT_EQ(au().order(), 3u);
    EXPECT_EQ(au().recNo(), 4u);
    s->grid()->setCurrentIndex(s->model()->index(3, 0));
    // The row 3 in sitio-web order is read back instead of assumed, because three authors share an
    // empty web address.
    const uint32_t chosen = au().recNo();
    s->splitter()->setPosition(300);
    const QString layout = GridState::capture(s->grid()).toText();
    closeScreen();
    EXPECT_EQ(ini->read("Browse", "AuOrder"), "3");
    EXPECT_EQ(ini->read("Browse", "AuRecno"), QString::number(chosen));
    // The dragged position of 300 pixels is stored in two-pixel units, giving 150.
    EXPECT_EQ(ini->read("Browse", "AuSplit"), "150");
    EXPECT_EQ(ini->read("Browse", "AuState"), layout);
    // The shared table list is empty again after the screen closes.
    EXPECT_EQ(ws().size(), 0u);  // the close closes every table

    s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(au().order(), 3u);
    EXPECT_EQ(au().recNo(), chosen);
    EXPECT_EQ(s->splitter()->x(), 300);
    EXPECT_EQ(GridState::capture(s->grid()).toText(), layout);
}

TEST_F(AuthorsScreen, KeysOutOfRangeAreIgnored) {
    fill();
    struct Case {
        const char* order;
        const char* recno;
        const char* split;
        unsigned wantOrder;
        const char* wantName;  // the top of the order when the record is out of range
        int wantSplit;
    };
    // An out-of-range order falls back to order 1 and an out-of-range record to the top of the
    // chosen order, while a bad split gives the 204-pixel default. Record 5 with four rows puts
    // country order on Bruno. Record 2 is a valid record, so it stays on ana, and the split values
    // 60 and 102 are both kept (120 and 204 pixels).
    const Case cases[] = {
        {"9", "0", "5", 1, "ana", 204},   {"0", "99", "5000", 1, "ana", 204},
        {"-3", "-2", "x", 1, "ana", 204}, {"2", "5", "60", 2, "Bruno", 120},
        {"3", "2", "102", 3, "ana", 204},
    };
    for (const Case& c : cases) {
        ini->write("Browse", "AuOrder", c.order);
        ini->write("Browse", "AuRecno", c.recno);
        ini->write("Browse", "AuSplit", c.split);
        ini->write("Browse", "AuState", "nada:de:esto");
        TableScreen* s = open();
        ASSERT_TRUE(s);
        EXPECT_EQ(au().order(), c.wantOrder) << c.order;
        EXPECT_EQ(currentName(), c.wantName) << c.recno;
        EXPECT_EQ(s->splitter()->x(), c.wantSplit) << c.split;
        // A width of 150 is what the grid shows when no saved layout is applied.
        EXPECT_EQ(s->grid()->columnWidth(0), 150);  // the layout that could not be read is no layout
        closeScreen();
    }
}

TEST_F(AuthorsScreen, ReopenedWhileOpenItStartsWhereTheOpenScreenWasLeft) {
    fill();
    TableScreen* s = open();
    // the country order, on Bruno, with the name column made wider
    s->tabs()->SetOption(2);
    s->grid()->setCurrentIndex(s->model()->index(0, 0));
    const uint32_t bruno = au().recNo();
    s->grid()->setColumnWidth(0, 230);
    // the toolbar's button again: the open screen writes its keys as it closes, then the new one reads them
    s = open();
    ASSERT_TRUE(s);
    EXPECT_EQ(au().order(), 2u);
    EXPECT_EQ(s->tabs()->option(), 2);
    EXPECT_EQ(au().recNo(), bruno);
    EXPECT_EQ(s->grid()->columnWidth(0), 230);
    EXPECT_EQ(ini->read("Browse", "AuOrder"), "2");

    // While a dialog of the screen is open the command does nothing.
    TableScreen* before = TableScreen::current();
    // While the guard is alive one editor counts as open, and opening the screen is then a silent
    // no-op.
    EditGuard dialog;
    AUTORES();
    EXPECT_EQ(TableScreen::current(), before);
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(AuthorsScreen, CounterPanelShowsPositionAndCount) {
    fill();
    ini->write("Browse", "AuRecno", "3");  // Bruno, second by name
    TableScreen* s = open();
    // Both numbers are right-aligned in seven characters, and the position is counted within the
    // current order.
    EXPECT_EQ(counterText(s), "      2 /       4");
    EXPECT_EQ(counterText(s), counterTitle(2, 4));
    s->grid()->setCurrentIndex(s->model()->index(3, 0));
    EXPECT_EQ(counterText(s), "      4 /       4");
    EXPECT_EQ(currentName(), "Zoe");
    s->tabs()->SetOption(2);  // by country Zoe is second
    EXPECT_EQ(counterText(s), "      2 /       4");
    EXPECT_EQ(s->counter()->y(), 4);
    EXPECT_EQ(s->counter()->height(), 36);
    // The action panel starts eight pixels below the counter's bottom edge, which is 4 + 36 = 40.
    EXPECT_EQ(s->actions()->y(), 48);
    EXPECT_EQ(s->actions()->height(), 360);
}

TEST_F(AuthorsScreen, EditorKeyCheckInEachMode) {
    fill();
    TableScreen* s = open();
    standOnAuthor("ana");
    s->grid()->setCurrentIndex(s->model()->index(0, 0));
    QString title;
    // Duplicate: the copy cannot keep the name it was copied from.
    NextModal duplicate([&](QWidget* w) {
        // Control id 1 acts as the accept button and id 2 as cancel throughout these tests.
        auto* dlg = static_cast<AuthorEditor*>(w);
        title = dlg->windowTitle();
        EXPECT_EQ(dlg->nameEdit()->text(), "ana");
        EXPECT_EQ(dlg->field(104)->text(), QString::fromUtf8("España"));
        cattest::click(dlg, 1);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->nameEdit()->text(), "");
        // The copied name matches an existing author, so accepting it clears the field, keeps the
        // dialog open and raises one message. Accepting again with the field empty gives the
        // required-field message instead.
        EXPECT_EQ(messages(), QStringList{"Autor existente."});
        cattest::click(dlg, 1);  // empty now
        EXPECT_EQ(messages(), QStringList{"Es obligatorio rellenar este campo."});
        dlg->nameEdit()->setText("Ana Dos");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(AUEDITA(s->grid(), kDuplicate, s->counter(), s->window()), true);
    EXPECT_EQ(title, "Duplicar autor");
    EXPECT_EQ(currentName(), "Ana Dos");
    EXPECT_EQ(trim(au().getString("AUPAIS")), "España");
    // A duplicate takes every field except the use counter.
    EXPECT_EQ(au().getNumber("AURECETAS"), 0);  // a copy starts unused
    EXPECT_EQ(au().recCount(), 5u);
    // In name order "Ana Dos" comes right after "ana", so it is second of five.
    EXPECT_EQ(counterText(s), "      2 /       5");

    // Modify: the row's own name is accepted, another row's is not.
    standOnAuthor("Bruno");
    NextModal modify([&](QWidget* w) {
        auto* dlg = static_cast<AuthorEditor*>(w);
        title = dlg->windowTitle();
        // The key check ignores case, so "zoe" clashes with Zoe. Typing back the row's own name
        // passes.
        dlg->nameEdit()->setText("zoe");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{"Autor existente."});
        dlg->nameEdit()->setText("Bruno");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(AUEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    EXPECT_EQ(title, "Modificar autor");
    EXPECT_EQ(au().getNumber("AURECETAS"), 2);  // kept

    // New: an existing name in any case is refused.
    NextModal add([&](QWidget* w) {
        auto* dlg = static_cast<AuthorEditor*>(w);
        title = dlg->windowTitle();
        EXPECT_EQ(dlg->nameEdit()->text(), "");
        dlg->nameEdit()->setText("MARTA");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{"Autor existente."});
        dlg->nameEdit()->setText(QString::fromUtf8("Íñigo"));
        dlg->notes()->setPlainText("una\ndos");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(AUEDITA(s->grid(), kNew, s->counter(), s->window()), true);
    EXPECT_EQ(title, QString::fromUtf8("Añadir autor"));
    EXPECT_EQ(currentName(), "Íñigo");
    // Line breaks in the notes are stored as CR LF.
    EXPECT_EQ(trim(au().getString("AUNOTAS")), "una\r\ndos");
    EXPECT_EQ(s->model()->index(gridRow(s), 0).data().toString().trimmed(), QString::fromUtf8("Íñigo"));
    // The editor counter is back to zero once the dialog has closed.
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(AuthorsScreen, LeavingTheNameFieldChecksItAndKeepsTheFocusOnRefusal) {
    fill();
    TableScreen* s = open();
    NextModal add([&](QWidget* w) {
        auto* dlg = static_cast<AuthorEditor*>(w);
        dlg->activateWindow();
        // focus changes reach the fields only in the active window
        // (its own state: a window over an active one counts as active before it is)
        if (!QTest::qWaitFor([dlg] { return dlg->isActiveWindow(); })) {
            ADD_FAILURE() << "the editor never became the active window";
            dlg->reject();
            return;
        }
        dlg->nameEdit()->setFocus();
        dlg->nameEdit()->setText("Zoe");
        // Moving focus away from the name runs the check. On refusal the name is blanked and the
        // focus is pulled back to it.
        dlg->field(102)->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        EXPECT_EQ(messages(), QStringList{"Autor existente."});
        EXPECT_EQ(dlg->nameEdit()->text(), "");
        EXPECT_TRUE(dlg->nameEdit()->hasFocus());
        // A click on OK checks once.
        dlg->nameEdit()->setText("Zoe");
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
        QTest::qWait(20);
        // Only one message appears, so clicking OK does not run the check a second time through
        // the focus change it causes.
        EXPECT_EQ(messages(), QStringList{"Autor existente."});
        EXPECT_TRUE(dlg->isVisible());
        // Cancel does not check.
        dlg->nameEdit()->setText("Zoe");
        QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
    });
    // Cancel returns false without checking the name, so nothing more is queued.
    EXPECT_EQ(AUEDITA(s->grid(), kNew, s->counter(), s->window()), false);
    EXPECT_TRUE(add.seen());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AuthorsScreen, CancellingANewOrDuplicatedEntryLeavesTheTableAsItWas) {
    fill();
    TableScreen* s = open();
    s->tabs()->SetOption(2);
    s->grid()->setCurrentIndex(s->model()->index(2, 0));  // ana, third by country
    ASSERT_EQ(currentName(), "ana");
    const std::vector<std::string> before = authorNames();
    const uint32_t recno = au().recNo();
    for (int mode : {kNew, kDuplicate}) {
        NextModal cancel([&](QWidget* w) {
            // New and Duplicate both append the record before the editor shows. Cancel removes it
            // and puts back the record, the grid row and the edit counter.
            EXPECT_EQ(au().recCount(), 5u);  // the row exists while the editor is open
            cattest::click(w, 2);
        });
        EXPECT_EQ(AUEDITA(s->grid(), mode, s->counter(), s->window()), false) << mode;
        EXPECT_EQ(au().recCount(), 4u) << mode;
        EXPECT_EQ(authorNames(), before) << mode;
        EXPECT_EQ(au().recNo(), recno) << mode;
        EXPECT_EQ(gridRow(s), 2) << mode;
        EXPECT_EQ(app->nEdit, 0) << mode;
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AuthorsScreen, ModifyOrDuplicateOnAnEmptyTableDoesNothing) {
    TableScreen* s = open();
    for (int mode : {kModify, kDuplicate}) {
        NextModal none([](QWidget* w) { w->close(); }, 200);
        // With no record to modify or copy the call returns an empty optional and no dialog opens.
        // The 200 ms watcher would close any dialog that did open.
        EXPECT_EQ(AUEDITA(s->grid(), mode, s->counter(), s->window()), std::nullopt);
        EXPECT_FALSE(none.seen());
    }
    NextModal cancel([](QWidget* w) { cattest::click(w, 2); });
    EXPECT_EQ(AUEDITA(s->grid(), kNew, s->counter(), s->window()), false);
    EXPECT_EQ(au().recCount(), 0u);
    // Cancelling New on an empty table leaves it empty, with the counter at 0 of 0.
    EXPECT_TRUE(au().eof());
    EXPECT_EQ(counterText(s), "      0 /       0");
}

TEST_F(AuthorsScreen, ARenameReachesTheRecipesInAnyCaseAndTheCompletionList) {
    fill();
    // Three of the recipes name ana in some mix of upper and lower case. "anabel" only shares the
    // start of the name.
    for (const char* a : {"ANA", "ana", "Ana", "anabel"}) addRecipe({"Receta", a, "ana@correo.es", "España"});
    TableScreen* s = open();
    standOnAuthor("ana");
    NextModal rename([](QWidget* w) {
        auto* dlg = static_cast<AuthorEditor*>(w);
        dlg->nameEdit()->setText("Ana");
        dlg->field(106)->setText("ana@cocina.es");
        cattest::click(dlg, 1);
    });
    EXPECT_EQ(AUEDITA(s->grid(), kModify, s->counter(), s->window()), true);
    // The rename matches whole names regardless of case, so "anabel" is left alone. The e-mail
    // copy in each matched recipe changes with it.
    EXPECT_EQ(recipeField("REAUTOR"), (std::vector<std::string>{"Ana", "Ana", "Ana", "anabel"}));
    EXPECT_EQ(recipeField("REEMAIL"),
              (std::vector<std::string>{"ana@cocina.es", "ana@cocina.es", "ana@cocina.es", "ana@correo.es"}));
    // The completion list returns the new spelling padded to 50 characters, i.e. 3 + 47.
    EXPECT_EQ(holder.aAut.complete("a"), "Ana" + QString(47, ' '));  // the author as the table holds it now
    EXPECT_FALSE(holder.lAut);
}

TEST_F(AuthorsScreen, EditCounterWhileALookupCreatesAnAuthorFromInsideAnotherEditor) {
    fill();
    EditGuard outer;  // the recipe editor
    ASSERT_EQ(app->nEdit, 1);
    QLineEdit name, mail, country;
    name.setText("Nueva Autora");
    int during = -1;
    // Answers the question "create it now?" with yes, so the lookup opens a New editor prefilled
    // with the typed name.
    msg::queueAnswer(true);
    NextModal create([&](QWidget* w) {
        auto* dlg = static_cast<AuthorEditor*>(w);
        during = app->nEdit;
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Añadir autor"));
        EXPECT_EQ(dlg->nameEdit()->text(), "Nueva Autora");
        dlg->field(104)->setText("Chile");
        dlg->field(106)->setText("nueva@correo.es");
        cattest::click(dlg, 1);
    });
    EXPECT_TRUE(AUCLAVE(name.text(), &name, kLookup, &mail, &country));
    // The nested editor raises the edit counter to 2 while it is open and drops it back to 1
    // afterwards. The new author's country and mail are copied into the caller's fields.
    EXPECT_EQ(during, 2);
    EXPECT_EQ(app->nEdit, 1);
    EXPECT_EQ(name.text(), "Nueva Autora");
    EXPECT_EQ(mail.text(), "nueva@correo.es");
    EXPECT_EQ(country.text(), "Chile");
    const auto asked = msg::takeMessages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              QString::fromUtf8("Autor de recetas inexistente. ¿ Desea darlo de alta ahora? "));

    // The same from the picker's "Nuevo" button inside the editor.
    during = -1;
    QLineEdit other;
    NextModal picker([&](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        EXPECT_EQ(app->nEdit, 1);  // the picker takes none
        NextModal editor([&](QWidget* e) {
            during = app->nEdit;
            static_cast<AuthorEditor*>(e)->nameEdit()->setText("Otro Autor");
            cattest::click(e, 1);
        });
        // Control 410 is the picker's "Nuevo" button. The nested editor's accepted name becomes
        // the picker's result once the picker is accepted.
        cattest::click(dlg, 410);
        EXPECT_EQ(app->nEdit, 1);
        cattest::click(dlg, 1);
    });
    AUSELECCION("", &other, nullptr, nullptr, nullptr);
    EXPECT_EQ(during, 2);
    EXPECT_EQ(other.text(), "Otro Autor");
    EXPECT_EQ(app->nEdit, 1);
}

TEST_F(AuthorsScreen, LookupFillsTheCopiesOrBlanksARefusedName) {
    fill();
    QLineEdit name, mail, country;
    // The lookup ignores case and copies the author's mail and country into the given fields.
    EXPECT_TRUE(AUCLAVE("BRUNO", &name, kLookup, &mail, &country));
    EXPECT_EQ(mail.text(), "bruno@correo.es");
    EXPECT_EQ(country.text(), "Argentina");
    EXPECT_TRUE(AUCLAVE("", &name, kLookup, &mail, &country));  // an empty lookup is accepted

    name.setText("Nadie");
    // Refusing to create the unknown author blanks the name field, returns false and adds no
    // record.
    msg::queueAnswer(false);
    EXPECT_FALSE(AUCLAVE(name.text(), &name, kLookup, &mail, &country));
    EXPECT_EQ(name.text(), "");
    EXPECT_EQ(au().recCount(), 4u);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(AuthorsScreen, MergeCarriesTheRecipesAndTheCounterAndOffersOnlyTheOtherEntries) {
    fill();
    addRecipe({"Uno", "ANA", "ana@correo.es", "España"});
    addRecipe({"Dos", "bruno", "", ""});
    TableScreen* s = open();
    s->tabs()->SetOption(2);
    standOnAuthor("ana");
    // The current order is set to country explicitly before the merge dialog opens.
    au().setOrder(2u);
    NextModal merge([&](QWidget* w) {
        auto* dlg = static_cast<MergeDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), "Agrupar autores");
        EXPECT_EQ(control<QLabel>(dlg, 12)->text(), "ana");
        // the other names in the current order, the first chosen; the entry itself is not offered
        QStringList offered;
        for (int i = 0; i < dlg->list()->count(); ++i) offered << dlg->list()->itemText(i);
        // The list offers the other authors in country order without ana itself, with the first
        // one preselected.
        EXPECT_EQ(offered, (QStringList{"Bruno", "Zoe", "Marta"}));
        EXPECT_EQ(dlg->list()->currentText(), "Bruno");
        cattest::click(dlg, 1);
    });
    AUAGRUPA(s->grid(), s->counter(), s->window());
    EXPECT_EQ(authorNames(), (std::vector<std::string>{"Bruno", "Marta", "Zoe"}));
    // After a merge the table is in name order even though the country tab stays selected.
    EXPECT_EQ(au().order(), 1u);  // name order, whichever tab is shown
    EXPECT_EQ(s->tabs()->option(), 2);
    EXPECT_EQ(currentName(), "Bruno");
    // Bruno's counter gains ana's uses: 2 + 3 = 5.
    EXPECT_EQ(au().getNumber("AURECETAS"), 5);
    EXPECT_EQ(gridRow(s), 0);
    // The recipe that named "ANA" now names Bruno. Both recipes take Bruno's country and mail, and
    // "bruno" keeps its original spelling.
    EXPECT_EQ(recipeField("REAUTOR"), (std::vector<std::string>{"Bruno", "bruno"}));
    EXPECT_EQ(recipeField("REPAIS"), (std::vector<std::string>{"Argentina", "Argentina"}));
    EXPECT_EQ(recipeField("REEMAIL"), (std::vector<std::string>{"bruno@correo.es", "bruno@correo.es"}));
    EXPECT_EQ(app->nEdit, 0);

    // Cancel: nothing changes and the grid is back on the row.
    standOnAuthor("Zoe");
    NextModal cancel([](QWidget* w) { cattest::click(w, 2); });
    AUAGRUPA(s->grid(), s->counter(), s->window());
    EXPECT_EQ(currentName(), "Zoe");
    EXPECT_EQ(au().recCount(), 3u);
}

TEST_F(AuthorsScreen, NoMergeOrDeletionOnAnEmptyTable) {
    TableScreen* s = open();
    // An empty table gets neither the merge dialog nor the delete question.
    NextModal none([](QWidget* w) { w->close(); }, 200);
    AUAGRUPA(s->grid(), s->counter(), s->window());
    AUBORRA(s->grid(), s->counter());
    EXPECT_FALSE(none.seen());
    EXPECT_TRUE(msg::takeMessages().empty());  // no question either
    EXPECT_EQ(app->nEdit, 0);
    EXPECT_EQ(au().recCount(), 0u);
}

TEST_F(AuthorsScreen, DeletionAsksAndLeavesTheGridOnTheRowThatFollowed) {
    fill();
    addRecipe({"Uno", "Zoe", "", "Bolivia"});
    TableScreen* s = open();
    s->tabs()->SetOption(2);  // Bruno, Zoe, ana, Marta by country
    s->grid()->setCurrentIndex(s->model()->index(1, 0));
    ASSERT_EQ(currentName(), "Zoe");
    // A "no" answer keeps the record and records the question, which ends with CR LF and the name.
    msg::queueAnswer(false);
    AUBORRA(s->grid(), s->counter());
    EXPECT_EQ(au().recCount(), 4u);
    EXPECT_EQ(messages(),
              QStringList{QString::fromUtf8("¿ Está seguro de querer borrar este autor ?\r\nZoe")});

    msg::queueAnswer(true);
    AUBORRA(s->grid(), s->counter());
    EXPECT_EQ(au().recCount(), 3u);
    // Deleting Zoe from Bruno, Zoe, ana, Marta leaves ana on row 1, second of three.
    EXPECT_EQ(currentName(), "ana");
    EXPECT_EQ(gridRow(s), 1);
    EXPECT_EQ(counterText(s), "      2 /       3");
    // Deleting an author does not touch recipes that name it, but the name leaves the completion
    // list.
    EXPECT_EQ(recipeField("REAUTOR"), std::vector<std::string>{"Zoe"});  // the recipes keep their author
    EXPECT_EQ(holder.aAut.complete("z"), std::nullopt);
}

TEST_F(AuthorsScreen, TypingALetterSearchesFromThatLetter) {
    fill();
    addAuthor({"Gema", "Chile"});
    addAuthor({"Gabriel", "Chile"});
    TableScreen* s = open();
    QString started;
    int cursor = -1;
    NextModal search([&](QWidget* w) {
        auto* dlg = static_cast<SearchDialog*>(w);
        QTest::qWait(20);
        started = dlg->field()->text();
        cursor = dlg->field()->cursorPosition();
        EXPECT_EQ(control<QLabel>(dlg, 20)->text(), "Introduzca el nombre del autor");
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Búsqueda de autores de recetas"));
        cattest::click(dlg, 1);
    });
    // A letter typed on the grid opens the search with that letter already in its field and the
    // cursor after it. Confirming it lands on the first match in name order, which is Gabriel
    // rather than Gema.
    QTest::keyClick(s->grid(), Qt::Key_G);
    EXPECT_EQ(started, "G");
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(currentName(), "Gabriel");
    EXPECT_EQ(s->model()->index(gridRow(s), 0).data().toString().trimmed(), "Gabriel");

    NextModal missing([&](QWidget* w) {
        static_cast<SearchDialog*>(w)->field()->setText("X");
        cattest::click(w, 1);
    });
    QTest::keyClick(s->grid(), Qt::Key_X);
    // A search with no match reports it and leaves the current row where it was.
    EXPECT_EQ(messages(), QStringList{"No encuentro ese autor."});
    EXPECT_EQ(currentName(), "Gabriel");

    // Keys that type nothing open nothing.
    NextModal none([](QWidget* w) { w->close(); }, 200);
    // Neither F5 nor Space opens the search dialog, as the 200 ms watcher confirms.
    QTest::keyClick(s->grid(), Qt::Key_F5);
    QTest::keyClick(s->grid(), Qt::Key_Space);
    EXPECT_FALSE(none.seen());
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(AuthorsScreen, WebAndMailOpenOnlyTheirOwnKindOfAddress) {
    // Row A holds a mail with a query part and a web address with a script scheme. Row B has no
    // mail and a web address without a scheme.
    addAuthors({{"A", "", "ana@correo.es?bcc=otro@correo.es", "javascript:alert(1)"},
                {"B", "", "", "www.cocina.es/recetas"}});
    cattest::Urls urls;
    TableScreen* s = open();
    ASSERT_EQ(currentName(), "A");
    // The script address is refused with one message and no URL is opened.
    s->runAction("Visitar sitio web");
    EXPECT_TRUE(urls.seen.empty());
    EXPECT_EQ(msg::takeMessages().size(), 1u);
    s->runAction("Enviar e-mail");
    ASSERT_EQ(urls.seen.size(), 1u);
    EXPECT_EQ(urls.seen[0].scheme(), "mailto");
    // The whole mail text, including the "?bcc" part, goes into the mailto path, so no query
    // reaches the mail client.
    EXPECT_FALSE(urls.seen[0].hasQuery());
    EXPECT_EQ(urls.seen[0].path(), "ana@correo.es?bcc=otro@correo.es");

    s->grid()->setCurrentIndex(s->model()->index(1, 0));
    s->runAction("Visitar sitio web");
    ASSERT_EQ(urls.seen.size(), 2u);
    // An address without a scheme is opened as http.
    EXPECT_EQ(urls.seen[1].toString(), "http://www.cocina.es/recetas");
    s->runAction("Enviar e-mail");
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("La dirección de e-mail está vacia.")});
    EXPECT_EQ(urls.seen.size(), 2u);
}

TEST_F(AuthorsScreen, SpreadsheetIsWrittenAsAutores) {
    fill();
    TableScreen* s = open();
    desktoptest::Desktop desktop;
    s->runAction("Enviar a Excel");
    // The workbook is written under the application's spreadsheet folder as Autores.xlsx and then
    // handed to the desktop to open.
    const QString path = app->cXlsPath + "Autores.xlsx";
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(desktop.files(), std::vector<QString>{path});  // and opened
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(AuthorsScreen, PrintHandsTheReportDefinitionToTheCommandTable) {
    fill();
    TableScreen* s = open();
    s->tabs()->SetOption(2);
    s->grid()->setCurrentIndex(s->model()->index(2, 0));
    const uint32_t recno = au().recNo();
    PrintRequest seen;
    int during = -1;
    // The test's handler replaces the print command. It captures the pending request and then
    // moves the table, to show that the screen puts order and record back afterwards.
    commands::add(kPrintCommand, [&] {
        ASSERT_NE(pendingPrint(), nullptr);
        seen = *pendingPrint();
        during = app->nEdit;
        au().setOrder(1u);  // the report moves the table as it likes
        au().goTop();
    });
    s->runAction("Imprimir");
    // An empty handler is set so the test's lambda, which refers to locals, is not called after
    // this test.
    commands::add(kPrintCommand, {});
    // The pending request is cleared once printing returns.
    EXPECT_EQ(pendingPrint(), nullptr);
    EXPECT_EQ(during, 1);
    EXPECT_EQ(seen.alias, "AU");
    // The request carries the screen's current order, which is country.
    EXPECT_EQ(seen.order, 2u);
    ASSERT_NE(seen.report, nullptr);
    ASSERT_EQ(seen.report->columns.size(), 9);
    EXPECT_EQ(seen.report->columns[8].picture, "@E 99,999");
    EXPECT_TRUE(seen.report->columns[8].total);
    EXPECT_EQ(seen.report->columns[4].field, "AUlocalI");
    EXPECT_EQ(seen.report->kinds[1].order, 2u);
    EXPECT_EQ(seen.report->totalText, "Total autores: ");
    EXPECT_EQ(au().order(), 2u);  // tag and record put back
    EXPECT_EQ(au().recNo(), recno);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(AuthorsScreen, ListOfUsesShowsTheRecipesThatNameTheAuthorInAnyCase) {
    fill();
    addRecipe({"Tarta", "ana", "", ""});
    // The recipes are added out of title order and in mixed case. "anabel" must not be listed.
    addRecipe({"Sopa", "ANA", "", ""});
    addRecipe({"Arroz", "ana", "", ""});
    addRecipe({"Pan", "anabel", "", ""});
    TableScreen* s = open();
    standOnAuthor("ana");
    QStringList titles;
    QString title;
    NextModal uses([&](QWidget* w) {
        title = w->windowTitle();
        QTableView* grid = control<QTableView>(w, 110);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            titles << grid->model()->index(r, 0).data().toString().trimmed();
        EXPECT_EQ(grid->model()->headerData(6, Qt::Horizontal).toString(), "Incorp.");
        cattest::click(w, 1);
    });
    AUEJEMPLARES(s->grid(), s->window());
    EXPECT_EQ(title, "Recetas de: ana");
    // as the counter counts them and a rename reaches them: in any case, never "anabel"
    EXPECT_EQ(titles, (QStringList{"Arroz", "Sopa", "Tarta"}));  // author and title order
    EXPECT_EQ(currentName(), "ana");
    EXPECT_EQ(app->nEdit, 0);
}

// The list of uses opens as wide as its grid, inside the screen: every column shows whole, the last one
// too, with nothing to scroll.
TEST_F(AuthorsScreen, TheListOfUsesOpensAsWideAsItsGrid) {
    fill();
    addRecipe({"Tarta", "ana", "", ""});
    TableScreen* s = open();
    standOnAuthor("ana");
    bool seen = false;
    NextModal uses([&](QWidget* w) {
        seen = true;
        auto* grid = control<QTableView>(w, 110);
        QHeaderView* header = grid->horizontalHeader();
        EXPECT_EQ(header->count(), 7);
        EXPECT_GE(header->sectionSize(6), 30);  // "Incorp." keeps its own width
        EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()));
        int right = 0;
        for (int c = 0; c < header->count(); ++c) right += header->sectionSize(c);
        // Which branch runs depends on the screen. When the columns fit, the dialog is wider than
        // 640 pixels and has no scroll bar. Otherwise it fills the available width to within 20
        // pixels and the scroll range equals exactly the overflow.
        if (right <= grid->viewport()->width()) {
            EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
            EXPECT_GT(w->width(), 640);
        } else {
            // A screen narrower than the grid: the dialog fills it and the grid scrolls to its last column.
            EXPECT_GE(w->frameGeometry().width(), w->screen()->availableGeometry().width() - 20);
            ASSERT_TRUE(grid->horizontalScrollBar()->isVisible());
            EXPECT_EQ(grid->horizontalScrollBar()->maximum(), right - grid->viewport()->width());
        }
        cattest::click(w, 1);
    });
    AUEJEMPLARES(s->grid(), s->window());
    EXPECT_TRUE(seen);
}

TEST_F(AuthorsScreen, PickerWritesTheChoiceAndLeavesTheTableAsItFoundIt) {
    fill();
    au().setOrder(2u);
    // The table is left in country order on Zoe to check that the picker restores both.
    au().goTo(4);
    QLineEdit name, mail, country;
    NextModal pick([&](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("Selección de autores"));
        EXPECT_EQ(dlg->grid()->model()->rowCount(), 4);
        // The picker lists in name order (ana, Bruno, ...) and opens on the passed name regardless
        // of case. Down then Return chooses Marta.
        EXPECT_EQ(dlg->grid()->currentIndex().row(), 1);  // Bruno, sought as passed
        QTest::keyClick(dlg->grid(), Qt::Key_Down);
        QTest::keyClick(dlg->grid(), Qt::Key_Return);
    });
    AUSELECCION("BRUNO", &name, &mail, &country, nullptr);
    EXPECT_EQ(name.text(), "Marta");
    EXPECT_EQ(mail.text(), "marta@correo.es");
    EXPECT_EQ(country.text(), QString::fromUtf8("Perú"));
    EXPECT_EQ(au().order(), 2u);
    EXPECT_EQ(au().recNo(), 4u);

    NextModal escape(
        [&](QWidget* w) { QTest::keyClick(static_cast<PickerDialog*>(w)->grid(), Qt::Key_Escape); });
    name.setText("x");
    // Escape leaves the caller's field unchanged.
    AUSELECCION("", &name, &mail, &country, nullptr);
    EXPECT_EQ(name.text(), "x");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(AuthorsScreen, TheCommandOpensTheScreenWithItsPanelsAndTabs) {
    fill();
    registerCommands();
    closeFilledTables();
    commands::run("AUTORES");
    TableScreen* s = TableScreen::current();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8("Gestión de autores de recetas"));
    EXPECT_EQ(s->actions()->cTitle, "Autores");
    QStringList captions;
    // Empty captions are separators in the action panel.
    for (const auto& item : s->actions()->aItems) captions << item->cCaption;
    EXPECT_EQ(captions, (QStringList{"Nuevo", "Modificar", "Duplicar", "Borrar", "Agrupar autores", "Buscar",
                                     "Imprimir", "", "Ver recetas", "Visitar sitio web", "Enviar e-mail", "",
                                     "Enviar a Excel", "Configurar rejilla", "Salir"}));
    EXPECT_EQ(s->tabs()->aPrompts, (QStringList{" Autor ", " Pais ", " Sitio web "}));
    EXPECT_EQ(s->grid()->verticalHeader()->defaultSectionSize(), 21);
    EXPECT_EQ(s->model()->headerData(1, Qt::Horizontal).toString(), "Recetas");
    // Row 0 in name order is ana, and her counter of 3 is right-aligned in five characters.
    EXPECT_EQ(s->model()->index(0, 1).data().toString(), "    3");
    EXPECT_EQ(app->oGrid, s->grid());
    EXPECT_EQ(app->oTab, s->tabs());

    // Esc on the grid closes the window, its keys are written and the tables closed.
    QTest::keyClick(s->grid(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app->oDlg, nullptr);
    EXPECT_EQ(ws().size(), 0u);
    // Closing with Esc writes the keys too, here name order 1.
    EXPECT_EQ(ini->read("Browse", "AuOrder"), "1");
}

}  // namespace

namespace {

// The screen and its dialogs grabbed as a person sees them; saved as PNG files when COCOVAL_SHOTS_DIR
// names a folder.
void save(QWidget* w, const QString& name) {
    // A grab is taken and checked even when no folder is set, so rendering is exercised on every
    // run.
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    // With the variable unset nothing is written to disk.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name + ".png")));
}

TEST_F(AuthorsScreen, Shots) {
    addAuthors({{"Karlos Arguiñano", "España", "karlos@cocina.es", "www.karlosnet.com", 12},
                {"Simone Ortega", "España", "", "", 31},
                {"Gastón Acurio", "Perú", "gaston@cocina.pe", "www.acurio.pe", 7},
                {"Julia Child", "Estados Unidos", "", "", 4}});
    // The main window is given a fixed size so the pictures are comparable.
    app->oWndMain->resize(1000, 700);
    TableScreen* s = open();
    ASSERT_TRUE(s);
    QTest::qWait(20);
    save(app->oWndMain, "authors-screen");
    // What each picture shows is checked beside it.
    EXPECT_EQ(s->grid()->model()->rowCount(), 4);
    const QString current = s->grid()->currentIndex().siblingAtColumn(0).data().toString().trimmed();
    QString editing;
    NextModal editor([&](QWidget* w) {
        save(w, "authors-editor");
        editing = static_cast<EditorForm*>(w)->nameEdit()->text().trimmed();
        cattest::click(w, 2);
    });
    AUEDITA(s->grid(), kModify, s->counter(), s->window());
    EXPECT_EQ(editing, current);  // the editor on the row under the cursor
    QString mergeTitle;
    NextModal merge([&](QWidget* w) {
        save(w, "authors-merge");
        mergeTitle = w->windowTitle();
        cattest::click(w, 2);
    });
    AUAGRUPA(s->grid(), s->counter(), s->window());
    EXPECT_TRUE(merge.seen());
    EXPECT_FALSE(mergeTitle.isEmpty());
    bool searching = false;
    NextModal search([&](QWidget* w) {
        QTest::qWait(20);
        save(w, "authors-search");
        // The search opens with the key typed in its field.
        for (QLineEdit* e : w->findChildren<QLineEdit*>()) searching = searching || e->text().startsWith("S");
        cattest::click(w, 2);
    });
    QTest::keyClick(s->grid(), Qt::Key_S);
    EXPECT_TRUE(searching);
    QLineEdit field;
    int choices = -1;
    NextModal picker([&](QWidget* w) {
        save(w, "authors-picker");
        if (auto* view = w->findChild<QAbstractItemView*>()) choices = view->model()->rowCount();
        cattest::click(w, 2);
    });
    AUSELECCION("", &field);
    // The picker is opened with an empty name and lists all four authors.
    EXPECT_EQ(choices, 4);  // every author to choose from
}

}  // namespace
