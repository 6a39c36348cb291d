// The "Selección de recetas" panel of the recipe screen driven as a person would: one recipe selected
// and deselected, all deselected, the assistant's dialog with its kinds, combos, diet cloud and dates,
// the duplicate finder and the deletion of the selected recipes, with their messages and the grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <tuple>

#include "catalogues/dialogs.h"
#include "catalogues/tables.h"
#include "dbf/workarea.h"
#include "entry/entry.h"
#include "recipes/deletion.h"
#include "recipes/screen.h"
#include "recipes/selectiondialog.h"
#include "shell/application.h"
#include "shell/commands.h"
#include "shell/gridtable.h"
#include "shell/helpers.h"
#include "shell/msg.h"
#include "shell/shell_support.h"
#include "support.h"
#include "support/panel.h"
#include "ui/calendar.h"
#include "ui/datepicker.h"
#include "ui/tagever.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using recipes::RecipeScreen;
using recipes::SelectionAssistant;
using testdata::ansi;
using testdata::trim;

namespace {

// Runs `act` on the first modal window for which `wanted` holds, polling every 5 ms for at most 3 s.
void whenModal(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> act) {
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [=](int left) {
        QWidget* w = QApplication::activeModalWidget();
        if (w && wanted(w)) {
            act(w);
            return;
        }
        if (left > 0) QTimer::singleShot(5, [poll, left] { (*poll)(left - 1); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(600); });
}

template <typename T>
void whenModal(std::function<void(T*)> act) {
    whenModal([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
              [act](QWidget* w) { act(qobject_cast<T*>(w)); });
}

template <typename T>
T* control(QWidget* dlg, int id) {
    T* c = dlg->findChild<T*>(QString::number(id));
    EXPECT_NE(c, nullptr) << id;
    return c;
}

QStringList said() {
    QStringList out;
    for (const msg::Message& m : msg::takeMessages()) out << m.text;
    return out;
}

QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

struct SelectionScreen : ::testing::Test {
    testdata::Tables t;
    QTemporaryDir home;
    TApplication* app = nullptr;

    void SetUp() override {
        app = new TApplication(home.path() + "/");
        app->oWndMain->resize(1000, 700);
        app->oWndMain->show();
        setOAPP(app);
        shelltest::waitForFirstDisplay(app);
        msg::clear();
        catalogue::setTableAccess({[this]() -> dbf::Workspace& { return t.ws; },
                                   [this] {
                                       if (!t.ws.find("RE")) t.openAll();
                                       return true;
                                   },
                                   [this] { t.closeAll(); }});
        registerCommands();
        // Titles sort: Arroz, Bizcocho, Crema, Dorada, Empanada.
        t.recipe("R05", "Empanada",
                 {{"REPLATO", "2"}, {"RETIPO", "Masas"}, {"REINGRED", ansi("Harina\r\natún")}});
        t.recipe("R02", "Bizcocho", {{"RESELECC", "X"}, {"REPLATO", "4"}, {"REDIETAS", "Vegana; "}});
        t.recipe("R04", "Dorada", {{"REPLATO", "3"}, {"REAUTOR", "Luis"}});
        t.recipe("R01", "Arroz",
                 {{"REPLATO", "2"}, {"RETIPO", "Arroces"}, {"REDIETAS", "Vegana estricta; "}});
        t.recipe("R03", "Crema", {{"RESELECC", "X"}, {"REPLATO", "4"}, {"REDIETAS", "Vegana; Sin gluten; "}});
        for (const auto& [cat, name] : {std::pair{"1", "Ensaladas"}, std::pair{"2", "Masas"},
                                        std::pair{"2", "Arroces"}, std::pair{"6", "Horno"}})
            t.add("PL", {{"PLPLATO", cat}, {"PLTIPO", name}});
        t.add("AU", {{"AUNOMBRE", "Luis"}});
        t.add("AU", {{"AUNOMBRE", "Ana"}});
        for (const char* d : {"Vegana", "Sin gluten", "Vegana estricta"}) t.add("DI", {{"DIDIETA", d}});
    }
    void TearDown() override {
        if (app->oDlg) app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setOAPP(nullptr);
        delete app;
        msg::clear();
    }

    RecipeScreen* open() {
        RECETAS();
        RecipeScreen* s = RecipeScreen::current();
        EXPECT_NE(s, nullptr);
        msg::clear();
        return s;
    }
    void clickItem(RecipeScreen* s, const QString& caption, int panel = 3) {
        paneltest::clickItem(s->panel(panel), caption);
    }
    std::string title(RecipeScreen* s) { return trim(s->area().getString("RETITULO")); }
    void standOnRow(RecipeScreen* s, int row) {
        s->grid()->setCurrentIndex(s->grid()->model()->index(row, 8));
    }
    // Codes of the selected recipes in record order.
    std::string selected() {
        std::string out;
        dbf::WorkArea& re = t.area("RE");
        const unsigned order = re.order();
        const bool eof = re.eof();
        const uint32_t recno = re.recNo();
        re.setOrder(0u);
        re.forEach([&](dbf::WorkArea& a) {
            if (a.getString("RESELECC") == "X") out += trim(a.getString("RECODIGO")) + " ";
        });
        re.setOrder(order);
        if (!eof) re.goTo(recno);
        return trim(out);
    }
};

TEST_F(SelectionScreen, OneRecipeIsSelectedAndDeselectedFromThePanelAndTheMenu) {
    RecipeScreen* s = open();
    standOnRow(s, 0);  // Arroz
    clickItem(s, QString::fromUtf8("Seleccionar receta"));
    EXPECT_EQ(selected(), "R02 R01 R03");
    EXPECT_TRUE(said().isEmpty());
    EXPECT_EQ(title(s), "Arroz");
    clickItem(s, QString::fromUtf8("Seleccionar receta"));
    EXPECT_EQ(said(), QStringList{QString::fromUtf8("La receta ya está seleccionada.")});

    // Under the tab of the selected recipes: deselecting the last one leaves the cursor on the last
    // one still listed, with the grid and the counter following.
    s->chooseTab(11);
    ASSERT_EQ(s->model()->rowCount(), 3);
    standOnRow(s, 2);  // Crema
    clickItem(s, QString::fromUtf8("Deseleccionar una receta"));
    EXPECT_TRUE(said().isEmpty());
    EXPECT_EQ(selected(), "R02 R01");
    EXPECT_EQ(title(s), "Bizcocho");
    EXPECT_EQ(s->model()->rowCount(), 2);
    EXPECT_EQ(s->grid()->currentIndex().row(), 1);
    EXPECT_EQ(s->counter()->cTitle, counterTitle(2, 2));

    // The context menu's pair runs the same tools.
    s->chooseTab(1);
    standOnRow(s, 3);  // Dorada
    std::unique_ptr<QMenu> menu(REBRWMENU(s->grid(), s->counter(), s->window()));
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromUtf8("Deseleccionar una receta")) a->trigger();
    EXPECT_EQ(said(), QStringList{QString::fromUtf8("La receta no está seleccionada.")});
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromUtf8("Seleccionar receta")) a->trigger();
    EXPECT_EQ(selected(), "R02 R04 R01");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(SelectionScreen, DeselectingAllEmptiesTheSelectedTab) {
    RecipeScreen* s = open();
    s->chooseTab(11);
    ASSERT_EQ(s->model()->rowCount(), 2);
    clickItem(s, QString::fromUtf8("Deseleccionar todas"));
    EXPECT_TRUE(said().isEmpty());  // without asking
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(s->model()->rowCount(), 0);
    EXPECT_TRUE(s->area().eof());
    EXPECT_EQ(s->area().order(), 11u);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(SelectionScreen, TheAssistantsControlsFollowEachOther) {
    RecipeScreen* s = open();
    bool ran = false;
    whenModal<SelectionAssistant>([&](SelectionAssistant* d) {
        ran = true;
        EXPECT_EQ(d->objectName(), "RE_ASIS_SELECC_ES");
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Selección de recetas"));
        EXPECT_EQ(app->nEdit, 1);
        // Defaults: "Al menos uno", no field, every "Todos" on, origin "Todas".
        EXPECT_TRUE(control<QRadioButton>(d, 104)->isChecked());
        for (int id : {105, 106, 107, 108}) EXPECT_FALSE(control<QCheckBox>(d, id)->isChecked()) << id;
        for (int id : {201, 203, 205, 301, 303}) EXPECT_TRUE(control<QCheckBox>(d, id)->isChecked()) << id;
        EXPECT_TRUE(control<QRadioButton>(d, 310)->isChecked());
        QComboBox* category = control<QComboBox>(d, 202);
        QComboBox* dish = control<QComboBox>(d, 204);
        EXPECT_EQ(items(category), (QStringList{"Entradas", "1er Plato", "2o Plato", "Postre", "Dulce"}));
        EXPECT_EQ(items(dish), QStringList{"Ensaladas"});
        EXPECT_EQ(items(control<QComboBox>(d, 206)), QStringList{"Horno"});
        EXPECT_EQ(items(control<QComboBox>(d, 302)), (QStringList{"Ana", "Luis"}));
        EXPECT_EQ(items(control<QComboBox>(d, 304)), QStringList{" "});  // no publication: one blank
        EXPECT_EQ(control<QPushButton>(d, 208)->toolTip(), "seleccionar dieta / tolerancia");
        EXPECT_EQ(control<QPushButton>(d, 306)->toolTip(), "seleccionar fecha");
        EXPECT_EQ(control<QPushButton>(d, 308)->toolTip(), "seleccionar fecha");

        // The category's "Todos" holds the category and the dish type's switch.
        EXPECT_FALSE(category->isEnabled());
        EXPECT_FALSE(control<QCheckBox>(d, 203)->isEnabled());
        EXPECT_FALSE(dish->isEnabled());
        control<QCheckBox>(d, 201)->click();
        EXPECT_TRUE(category->isEnabled());
        EXPECT_TRUE(control<QCheckBox>(d, 203)->isEnabled());
        category->setCurrentIndex(1);
        EXPECT_EQ(items(dish), (QStringList{"Arroces", "Masas"}));
        EXPECT_EQ(dish->currentText(), "Arroces");
        category->setCurrentIndex(3);
        EXPECT_EQ(items(dish), QStringList{" "});
        category->setCurrentIndex(1);
        control<QCheckBox>(d, 203)->click();
        EXPECT_TRUE(dish->isEnabled());
        dish->setCurrentIndex(1);
        // "Todos" of the category again: the dish type stays chosen, and filters.
        control<QCheckBox>(d, 201)->click();
        EXPECT_FALSE(control<QCheckBox>(d, 203)->isEnabled());
        EXPECT_FALSE(control<QCheckBox>(d, 203)->isChecked());
        EXPECT_TRUE(dish->isEnabled());
        const recipes::SelectionCriteria c = d->criteria();
        EXPECT_EQ(c.category, 0);
        EXPECT_EQ(c.dishType, std::optional<std::string>("Masas"));

        // The kinds rewrite what was typed (upper-cased as typed).
        QLineEdit* text = control<QLineEdit>(d, 101);
        text->setFocus();
        QTest::keyClicks(text, "pan   rallado");
        EXPECT_EQ(text->text(), "PAN   RALLADO");
        control<QRadioButton>(d, 103)->click();
        EXPECT_EQ(text->text(), "+PAN +RALLADO" + QString(20, ' '));
        control<QRadioButton>(d, 102)->click();
        EXPECT_EQ(text->text(), "<PAN RALLADO>" + QString(20, ' '));
        control<QRadioButton>(d, 104)->click();
        EXPECT_EQ(text->text(), "PAN RALLADO ");
        control<QPushButton>(d, 2)->click();
    });
    clickItem(s, QString::fromUtf8("Asistente de selección"));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(said().isEmpty());  // cancelled: no question, nothing changed
    EXPECT_EQ(selected(), "R02 R03");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(SelectionScreen, TheAssistantSelectsWhatItsChoicesSayAndCounts) {
    RecipeScreen* s = open();
    standOnRow(s, 3);  // Dorada
    whenModal<SelectionAssistant>([&](SelectionAssistant* d) {
        // Two diets chosen with the picker, the first closed again in the cloud.
        for (int row : {1, 2}) {  // by name: Sin gluten, Vegana, Vegana estricta
            whenModal([d](QWidget* w) { return w != d; },
                      [row](QWidget* w) {
                          auto* picker = qobject_cast<catalogue::PickerDialog*>(w);
                          ASSERT_NE(picker, nullptr);
                          picker->grid()->setCurrentIndex(picker->grid()->model()->index(row, 0));
                          picker->button(1)->click();
                      });
            control<QPushButton>(d, 208)->click();
        }
        TTagEver* cloud = d->dietCloud();
        EXPECT_EQ(cloud->texts(), (QStringList{"Vegana", "Vegana estricta"}));
        cloud->aItems.erase(cloud->aItems.begin() + 1);
        // "Vegana" is not "Vegana estricta": Crema and Bizcocho, not Arroz.
        control<QPushButton>(d, 1)->click();
    });
    msg::queueAnswer(true);  // the earlier selection goes
    clickItem(s, QString::fromUtf8("Asistente de selección"));
    EXPECT_EQ(said(),
              (QStringList{QString::fromUtf8("¿ Desea deseleccionar las recetas que tiene actualmente "
                                             "seleccionadas ?"),
                           "Se han seleccionado          2 recetas."}));
    EXPECT_EQ(selected(), "R02 R03");
    EXPECT_EQ(title(s), "Dorada");  // back on its recipe
    EXPECT_EQ(s->grid()->currentIndex().row(), 3);
    EXPECT_EQ(app->nEdit, 0);

    // Either word in the title or the ingredients, keeping the earlier selection: the pass adds to it.
    whenModal<SelectionAssistant>([&](SelectionAssistant* d) {
        QTest::keyClicks(control<QLineEdit>(d, 101), "harina arroz");
        control<QCheckBox>(d, 105)->click();
        control<QCheckBox>(d, 106)->click();
        control<QPushButton>(d, 1)->click();
    });
    msg::queueAnswer(false);
    clickItem(s, QString::fromUtf8("Asistente de selección"));
    EXPECT_EQ(said().value(1), "Se han seleccionado          2 recetas.");  // Empanada and Arroz
    EXPECT_EQ(selected(), "R05 R02 R01 R03");
}

TEST_F(SelectionScreen, TheAssistantsDatesArePickedAndChecked) {
    RecipeScreen* s = open();
    whenModal<SelectionAssistant>([&](SelectionAssistant* d) {
        QLineEdit* from = control<QLineEdit>(d, 305);
        whenModal<DatePicker>([](DatePicker* p) {
            p->calendar()->setFocus();
            QTest::keyClick(p->calendar(), Qt::Key_Return);
        });
        control<QPushButton>(d, 306)->click();
        EXPECT_EQ(from->text(), QDate::currentDate().toString("dd-MM-yyyy"));
        // A date that does not exist keeps the dialog open.
        QLineEdit* to = control<QLineEdit>(d, 307);
        to->setText("31-02-2024");
        control<QPushButton>(d, 1)->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(said(), QStringList{"La fecha no es correcta."});
        to->setText("");
        control<QPushButton>(d, 1)->click();
    });
    clickItem(s, QString::fromUtf8("Asistente de selección"));
    // Nobody was incorporated today; the earlier selection was kept (no answer is no).
    EXPECT_EQ(said().value(1), "Se han seleccionado          0 recetas.");
    EXPECT_EQ(selected(), "R02 R03");
}

TEST_F(SelectionScreen, TheDuplicateFinderSelectsTheLaterCopies) {
    t.recipe("R01", "ARROZ");
    t.recipe("R01", "arroz");
    RecipeScreen* s = open();
    msg::queueAnswer(true);
    clickItem(s, QString::fromUtf8("Seleccionar duplicadas"));
    EXPECT_EQ(said(),
              (QStringList{QString::fromUtf8("¿ Desea deseleccionar las recetas que tiene actualmente "
                                             "seleccionadas ?"),
                           "Se han seleccionado          2 recetas duplicadas."}));
    EXPECT_EQ(selected(), "R01 R01");
    EXPECT_EQ(app->nEdit, 0);
}

// The same recipe copied once and pasted twice: the pastes get free codes (R04-2, R04-3), and the
// finder knows them for copies of R04.
TEST_F(SelectionScreen, TheDuplicateFinderFindsTheCopiesOfADoublePaste) {
    RecipeScreen* s = open();
    standOnRow(s, 3);  // Dorada, R04
    whenModal<QDialog>([](QDialog* d) {
        EXPECT_EQ(d->objectName(), "RE_CLIPB1_ES");
        QTest::mouseClick(d->findChild<QPushButton*>("button1"), Qt::LeftButton);
    });
    clickItem(s, QString::fromUtf8("Copiar al portapapeles"), 2);
    for (int paste = 0; paste < 2; ++paste) {
        whenModal<QDialog>([](QDialog* d) {
            EXPECT_EQ(d->objectName(), "RE_CLIPB2_ES");
            // then the full editor opens on the pasted recipe: left with its own cancel button
            whenModal<QDialog>([](QDialog* editor) {
                EXPECT_EQ(editor->objectName(), "RE_EDIT_ES");
                QTest::mouseClick(editor->findChild<QPushButton*>("2"), Qt::LeftButton);
            });
            QTest::mouseClick(d->findChild<QPushButton*>("button1"), Qt::LeftButton);
        });
        clickItem(s, QString::fromUtf8("Pegar desde el portapapeles"), 2);
    }
    said();
    EXPECT_EQ(s->model()->rowCount(), 7);
    msg::queueAnswer(true);
    clickItem(s, QString::fromUtf8("Seleccionar duplicadas"));
    EXPECT_EQ(said().value(1), "Se han seleccionado          2 recetas duplicadas.");
    EXPECT_EQ(selected(), "R04-2 R04-3");
    EXPECT_EQ(app->nEdit, 0);
}

// A renamed copy stored before the recipe it was made from, and two recipes of their own whose codes end
// in "-n" (no recipe SD exists): the finder selects the copy alone, and the deletion that follows takes
// the copy and its menu row, never the original's nor the two others'.
TEST_F(SelectionScreen, TheDuplicateFinderSelectsTheCopyWhateverTheOrderAndNeverADistinctRecipe) {
    t.recipe("PL01-2", "Paella");
    t.recipe("PL01", "Paella");
    t.recipe("SD-12", "Sopa de la casa");
    t.recipe("SD-13", "Sopa de la casa");
    for (const char* code : {"PL01", "PL01-2", "SD-12", "SD-13"})
        t.add("RM", {{"RMMECODIGO", "M1"}, {"RMRECODIGO", code}});
    RecipeScreen* s = open();
    msg::queueAnswer(true);
    clickItem(s, QString::fromUtf8("Seleccionar duplicadas"));
    EXPECT_EQ(said().value(1), "Se han seleccionado          1 recetas duplicadas.");
    EXPECT_EQ(selected(), "PL01-2");
    msg::queueAnswer(true);
    clickItem(s, QString::fromUtf8("Borrar recetas seleccionadas"));
    said();
    std::string codes, menuRows;
    for (const auto& [alias, field, out] :
         {std::tuple{"RE", "RECODIGO", &codes}, std::tuple{"RM", "RMRECODIGO", &menuRows}}) {
        dbf::WorkArea& a = t.area(alias);
        a.setOrder(0u);
        a.forEach([&](dbf::WorkArea& w) { *out += trim(w.getString(field)) + " "; });
    }
    EXPECT_EQ(trim(codes), "R05 R02 R04 R01 R03 PL01 SD-12 SD-13");
    EXPECT_EQ(trim(menuRows), "PL01 SD-12 SD-13");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(SelectionScreen, TheSelectedRecipesAreDeletedAfterAYes) {
    RecipeScreen* s = open();
    standOnRow(s, 1);  // Bizcocho, selected
    clickItem(s, QString::fromUtf8("Borrar recetas seleccionadas"));
    EXPECT_EQ(said(), QStringList{QString::fromUtf8("¿ Está seguro de borrar las recetas seleccionadas ?")});
    EXPECT_EQ(s->model()->rowCount(), 5);
    msg::queueAnswer(true);
    clickItem(s, QString::fromUtf8("Borrar recetas seleccionadas"));
    said();
    EXPECT_EQ(s->model()->rowCount(), 3);
    EXPECT_EQ(t.area("RE").recCount(), 3u);
    EXPECT_EQ(title(s), "Dorada");  // the first that survived after it in record order
    EXPECT_EQ(s->grid()->currentIndex().row(), 1);
    EXPECT_EQ(s->counter()->cTitle, counterTitle(2, 3));
    EXPECT_EQ(app->nEdit, 0);
}

// "Cancelar" of the progress dialog, clicked while the deletion runs (one recipe a batch here): it stops
// between two batches; the message says how many of how many were deleted, and the others are still
// selected, each with its cost-sheet lines.
TEST_F(SelectionScreen, TheDeletionStopsWhereCancelarIsClickedAndSaysHowFarItGot) {
    for (const char* code : {"R02", "R03"}) t.add("ES", {{"ESRECETA", code}, {"ESINDENOMI", "Harina"}});
    for (const char* code : {"R01", "R04", "R05"}) {
        dbf::WorkArea& re = t.area("RE");
        re.setOrder("RE02");
        ASSERT_TRUE(re.seek(dbf::Value(std::string(code))));
        re.put("RESELECC", std::string("X"));
        re.commit();
    }
    recipes::detail::deletionBatch = 1;
    RecipeScreen* s = open();
    ASSERT_EQ(selected(), "R05 R02 R04 R01 R03");
    bool clicked = false;
    QString stopText;
    whenModal(
        [](QWidget* w) {
            return w->objectName() == "UT_INDEXAR_ES" && w->findChild<QPushButton*>("button2");
        },
        [&](QWidget* w) {
            auto* stop = w->findChild<QPushButton*>("button2");
            stopText = stop->text();
            QTest::mouseClick(stop, Qt::LeftButton);
            clicked = true;
        });
    msg::queueAnswer(true);
    clickItem(s, QString::fromUtf8("Borrar recetas seleccionadas"));
    recipes::detail::deletionBatch = 0;
    EXPECT_TRUE(clicked);
    EXPECT_EQ(stopText, "&Cancelar");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 2u);  // the question, then how far it got
    const int left = static_cast<int>(t.area("RE").recCount());
    const int deleted = 5 - left;
    EXPECT_GE(deleted, 1);
    EXPECT_LT(deleted, 5) << "the stop was not taken";
    EXPECT_EQ(m[1].kind, msg::Kind::Info);
    EXPECT_EQ(m[1].text,
              QString::fromUtf8("Se ha detenido el borrado: se han borrado %1 de las 5 recetas "
                                "seleccionadas, con sus líneas de escandallo, sus contadores de uso y "
                                "sus filas de menús. ")
                      .arg(deleted) +
                  (left == 1 ? QString::fromUtf8("La otra receta sigue seleccionada y como estaba.")
                             : QString::fromUtf8("Las otras %1 recetas siguen seleccionadas y como "
                                                 "estaban.")
                                   .arg(left)));
    // those left are the last ones in record order, still selected, with their lines
    const std::vector<std::string> order = {"R05", "R02", "R04", "R01", "R03"};
    std::string expect;
    for (size_t k = static_cast<size_t>(deleted); k < order.size(); ++k) expect += order[k] + " ";
    EXPECT_EQ(selected(), trim(expect));
    int lines = 0;
    t.area("ES").forEach([&](dbf::WorkArea& es) {
        const std::string c = trim(es.getString("ESRECETA"));
        EXPECT_NE(expect.find(c + " "), std::string::npos) << c << " lost its recipe";
        ++lines;
    });
    EXPECT_EQ(lines, (expect.find("R02 ") != std::string::npos) + (expect.find("R03 ") != std::string::npos));
    EXPECT_EQ(s->model()->rowCount(), left);
    EXPECT_EQ(app->nEdit, 0);
}

}  // namespace
