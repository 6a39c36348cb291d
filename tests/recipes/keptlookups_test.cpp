// What the recipe editors keep of a recipe from elsewhere: a lookup value that the catalogues here lack
// stays when the recipe is saved unchanged, leaving its field says so once (and offers to create it where
// the catalogue can), and a value typed anew is checked as it always is.
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "catalogues/dialogs.h"
#include "dbf/workarea.h"
#include "editor_support.h"
#include "recipes/exchange.h"
#include "recipes/expresseditor.h"
#include "recipes/fulleditor.h"
#include "shell/codec.h"
#include "support/dbfread.h"

using namespace editortest;
using recipes::ExpressEditor;
using recipes::RecipeEditor;
using testdata::ansi;

namespace {

const char* const kTreeMissing = "Denominación francesa inexistente.\r\nSe conserva la que tenía la receta.";

class KeptLookups : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The catalogues here know other entries than the recipe's.
        t.add("PL", {{"PLPLATO", std::string("2")}, {"PLTIPO", std::string("Sopas")}});
        t.add("FR", {{"FRN1", 1.0}, {"FRTIPO", std::string("Entremeses")}});
        t.add("IP", {{"IPINGRED", std::string("Arroz")}});
        t.add("VA", {{"VAORDEN", 1.0}, {"VAVALORAC", std::string("Buena")}});
        t.add("AU", {{"AUNOMBRE", std::string("Ana")}});
        t.add("PU", {{"PUNOMBRE", std::string("Sabores")}});
    }

    // A recipe pasted from another installation's clipboard text, naming a dish type, cooking type,
    // classification, rating, author and publication that are not here, with the main ingredient that
    // another program left in it.
    uint32_t imported(bool express = false) {
        const std::string text = ansi(
            "Potaje de vigilia\r\n***\r\n[01]P1\r\n***\r\n[02]Potaje de vigilia\r\n***\r\n[03]2\r\n***\r\n"
            "[04]Potajes\r\n***\r\n[05]Guisado\r\n***\r\n[17]Cocina de Cuaresma\r\n***\r\n"
            "[18]Sor Lucía\r\n***\r\n[27]Excelente\r\n***\r\n[65] 3\r\n***\r\n"
            "[66]Potajes de legumbres\r\n***\r\n[67] 3 2 0 0 0\r\n***\r\n***\r\n");
        exchange::ImportOptions options;
        options.today = dbf::Date::today();
        options.clipboardDefaults = true;
        exchange::importRecipes(t.ws, exchange::readClipboardText(text), options);
        dbf::WorkArea& re = t.area("RE");
        const uint32_t recno = re.recNo();
        re.put("REINGPRI", std::string("Garbanzos"));
        re.put("REEXPRES", express);
        re.commit();
        return recno;
    }

    std::map<std::string, int> catalogueRows() {
        std::map<std::string, int> rows;
        for (const char* alias : {"PL", "FR", "IP", "VA", "AU", "PU"}) rows[alias] = t.rows(alias);
        return rows;
    }

    // The recipe's links as an independent reader finds them in the file.
    std::string links() {
        return oracletest::dbfreadRows(
                   t.dir.filePath("recetas.dbf"),
                   {"RECODIGO", "REPLATO", "RETIPO", "RETIPOCOC", "REFRTIPO", "REFRCARGO", "REINGPRI",
                    "REVALORAC", "REVAORDEN", "REAUTOR", "REPUBLICA", "REEXPRES"})
            .join('\n')
            .toStdString();
    }

    void runFull(std::function<void(RecipeEditor*)> act) {
        bool seen = false;
        onDialog("RE_EDIT_ES", [&](QDialog* d) {
            seen = true;
            act(qobject_cast<RecipeEditor*>(d));
            if (d->isVisible()) d->reject();
        });
        REEDITA(nullptr, 2);
        EXPECT_TRUE(seen);
        EXPECT_EQ(app->nEdit, 0);
    }
    void pressOk(QWidget* dlg) { QTest::mouseClick(child<QPushButton>(dlg, 1), Qt::LeftButton); }

    static std::string kept(const char* flag) {
        return std::string(
                   "P1|2|Potajes|Guisado|Potajes de legumbres| 3 2 0 0 0|Garbanzos|Excelente|3|"
                   "Sor Lucía|Cocina de Cuaresma|") +
               flag;
    }
};

}  // namespace

TEST_F(KeptLookups, AnImportedRecipeSavedUnchangedKeepsWhatTheCataloguesLack) {
    t.area("RE").goTo(imported());
    const auto before = catalogueRows();
    ASSERT_EQ(links(), kept("False"));
    runFull([&](RecipeEditor* e) { pressOk(e); });
    EXPECT_TRUE(said().empty()) << "nothing to ask about what the recipe already held";
    EXPECT_EQ(links(), kept("False"));
    EXPECT_EQ(catalogueRows(), before) << "nothing created";
}

TEST_F(KeptLookups, AnImportedExpressRecipeSavedUnchangedKeepsItsAuthorAndPublication) {
    t.area("RE").goTo(imported(true));
    bool seen = false;
    onDialog("RE_EDIT_EXPRES_ES", [&](QDialog* d) {
        seen = true;
        pressOk(d);
        if (d->isVisible()) d->reject();
    });
    REEDITAEXPRES(nullptr, 2);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(links(), kept("True"));
    EXPECT_EQ(t.rows("AU"), 1);
    EXPECT_EQ(t.rows("PU"), 1);
}

// Leaving each field that holds a value its catalogue lacks says so once: the create-now question, whose
// "no" leaves the value (the tree, which takes no node from here, only says it). A value typed anew is
// refused and blanked on "no", as ever; the recipe's own value typed back is kept again.
TEST_F(KeptLookups, LeavingAKeptValueSaysItOnceAndKeepsIt) {
    t.area("RE").goTo(imported());
    const auto before = catalogueRows();
    struct Case {
        char page;
        int field;
        const char* said;
        bool question;
    } cases[] = {
        {'A', 106, "Tipo de plato o cinexistente. ¿ Desea darlo de alta ahora? ", true},
        {'A', 107, "Tipo de plato o cinexistente. ¿ Desea darlo de alta ahora? ", true},
        {'A', 108, kTreeMissing, false},
        {'A', 109, "Ingrediente principal inexistente. ¿ Desea darlo de alta ahora? ", true},
        {'A', 143, "Tipo de valoración inexistente. ¿ Desea darlo de alta ahora? ", true},
        {'E', 101, "Autor de recetas inexistente. ¿ Desea darlo de alta ahora? ", true},
        {'E', 104, "Publicación inexistente. ¿ Desea darla de alta ahora? ", true},
    };
    runFull([&](RecipeEditor* e) {
        for (const Case& c : cases) {
            QLineEdit* f = e->field(c.page, c.field);
            e->folder()->setCurrentWidget(e->page(c.page));
            const QString value = f->text();
            for (int time = 0; time < 2; ++time) {
                if (c.question && time == 0) msg::queueAnswer(false);
                f->setFocus(Qt::TabFocusReason);
                e->titleField()->setFocus(Qt::TabFocusReason);
                const auto m = msg::takeMessages();
                if (time == 0) {
                    ASSERT_EQ(m.size(), 1u) << c.field;
                    EXPECT_EQ(m[0].text, QString::fromUtf8(c.said)) << c.field;
                    EXPECT_EQ(m[0].kind, c.question ? msg::Kind::YesNo : msg::Kind::Info) << c.field;
                } else {
                    EXPECT_TRUE(m.empty()) << c.field << ": said once";
                }
                EXPECT_EQ(f->text(), value) << c.field;
                EXPECT_TRUE(e->titleField()->hasFocus()) << c.field;
            }
        }
        // A main ingredient typed anew is the catalogue's to accept: "no" blanks it and keeps the focus.
        QLineEdit* main = e->field('A', 109);
        e->folder()->setCurrentWidget(e->page('A'));
        msg::queueAnswer(false);
        type(main, "Lentejas", e->titleField());
        EXPECT_EQ(said(), std::vector<std::string>{
                              "Ingrediente principal inexistente. ¿ Desea darlo de alta ahora? "});
        EXPECT_EQ(main->text(), "");
        EXPECT_TRUE(main->hasFocus());
        type(main, "Garbanzos", e->titleField());  // the recipe's own again
        EXPECT_TRUE(said().empty());
        pressOk(e);
    });
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(links(), kept("False"));
    EXPECT_EQ(catalogueRows(), before);
}

// Answering "yes" creates the entry from the kept value; the recipe then names an entry of the catalogue
// and its counter counts it, whether or not the recipe is then saved.
TEST_F(KeptLookups, AKeptValueCanBeCreatedWhenItsFieldIsLeft) {
    t.area("RE").goTo(imported());
    runFull([&](RecipeEditor* e) {
        e->folder()->setCurrentWidget(e->page('E'));
        QLineEdit* publication = e->field('E', 104);
        msg::queueAnswer(true);
        onDialog("PU_EDIT_ES", [&](QDialog* d) {
            EXPECT_EQ(child<QLineEdit>(d, 101)->text(), "Cocina de Cuaresma");
            click(d, 1);
        });
        publication->setFocus(Qt::TabFocusReason);
        e->field('E', 101)->setFocus(Qt::TabFocusReason);
        reactivate(e);
        msg::takeMessages();
        EXPECT_EQ(publication->text(), "Cocina de Cuaresma");
        pressOk(e);
    });
    EXPECT_EQ(t.rows("PU"), 2);
    EXPECT_EQ(t.number("PU", "PUNOMBRE", "Cocina de Cuaresma", "PURECETAS"), 1)
        << "counted once: when created (the save finds the link unchanged)";
}

// A main ingredient named longer than a recipe's field is the entry its cut copy names: chosen in the
// picker for a new recipe it is taken without a question, as its list of uses and its counter find it.
TEST_F(KeptLookups, ALongMainIngredientChosenInThePickerIsTakenByItsCutCopy) {
    t.add("IP", {{"IPINGRED", ansi("Garbanzos de Fuentesaúco")}});
    onDialog("RE_EDIT_ES", [&](QDialog* d) {
        auto* e = qobject_cast<RecipeEditor*>(d);
        type(e->titleField(), "Cocido", e->codeField());
        type(e->codeField(), "C1", e->titleField());
        e->folder()->setCurrentWidget(e->page('A'));
        whenModal([](QDialog* p) { return qobject_cast<catalogue::PickerDialog*>(p) != nullptr; },
                  [](QDialog* p) {
                      QTableView* grid = static_cast<catalogue::PickerDialog*>(p)->grid();
                      const QModelIndex longName = grid->model()->index(1, 0);  // after "Arroz"
                      ASSERT_EQ(longName.data().toString().trimmed(),
                                QString::fromUtf8("Garbanzos de Fuentesaúco"));
                      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                        grid->visualRect(longName).center());
                      QTest::mouseClick(static_cast<catalogue::PickerDialog*>(p)->button(1), Qt::LeftButton);
                  });
        QTest::mouseClick(child<QPushButton>(e->page('A'), 133), Qt::LeftButton);
        reactivate(e);
        QLineEdit* main = e->field('A', 109);
        EXPECT_EQ(main->text(), "Garbanzos de Fuentes");
        main->setFocus(Qt::TabFocusReason);
        QTest::keyClick(main, Qt::Key_Tab);
        EXPECT_TRUE(said().empty()) << "no question: the catalogue has it";
        EXPECT_EQ(main->text(), "Garbanzos de Fuentes");
        pressOk(e);
        if (e->isVisible()) e->reject();
    });
    REEDITA(nullptr, 1);
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(oracletest::dbfreadRows(t.dir.filePath("recetas.dbf"), {"RECODIGO", "REINGPRI"}),
              QStringList{"C1|Garbanzos de Fuentes"});
    EXPECT_EQ(t.rows("IP"), 2) << "no entry made of the cut copy";
}
