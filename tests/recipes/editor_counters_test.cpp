// The counters of the catalogues a recipe names, after the editors' pickers renamed and deleted
// entries while the recipe was open: the save counts what the tables hold when it writes, so each
// entry counts the recipes that name it, and a rating's position is the one its name has now.
#include <QTableView>

#include "catalogues/dialogs.h"
#include "dbf/workarea.h"
#include "editor_support.h"
#include "recipes/expresseditor.h"
#include "recipes/fulleditor.h"
#include "support/dbfread.h"

#include <tuple>

using namespace editortest;
using testdata::Fields;

namespace {

class EditorCounters : public EditorTest {
  protected:
    // Puts the picker's grid on the row that shows `name` in any of its columns.
    static void choose(catalogue::PickerDialog* p, const QString& name) {
        QAbstractItemModel* m = p->grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->index(r, c).data().toString().trimmed() == name) {
                    p->grid()->setCurrentIndex(m->index(r, c));
                    return;
                }
        ADD_FAILURE() << "the picker does not show " << name.toStdString();
    }
    int count(const char* alias, const char* nameField, const char* counter, const char* name) {
        return static_cast<int>(t.number(alias, nameField, name, counter));
    }
};

}  // namespace

// Each catalogue a line of either editor names: three recipes name VIEJO, the first is opened. In
// the picker TERCERO is chosen; in the picker again VIEJO is renamed NUEVO and OTRO (ahead of both)
// deleted, and the picker cancelled; OK. NUEVO, which the recipe names as stored now, loses a use,
// TERCERO gains it, and a rating's stored position is its entry's, moved up by the deletion.
TEST_F(EditorCounters, RenamesAndDeletionsInsideAPickerLeaveEveryCounterRight) {
    struct Case {
        const char* what;
        char page;
        int pick;   // the picker's button on the page
        int field;  // the line it fills
        const char* alias;
        const char* nameField;
        const char* counter;
        const char* recipeField;
        Fields entry;               // besides the name and the counter
        Fields recipe;              // besides the name
        const char* positionField;  // the recipe's copy of the entry's position, if any
        bool express = false;       // the express editor, whose lines are all on the dialog
    } cases[] = {
        {"tipo de plato",
         'A',
         130,
         106,
         "PL",
         "PLTIPO",
         "PLRECETAS",
         "RETIPO",
         {{"PLPLATO", std::string("2")}},
         {{"REPLATO", std::string("2")}},
         nullptr},
        {"tipo de cocinado",
         'A',
         131,
         107,
         "PL",
         "PLTIPO",
         "PLRECETAS",
         "RETIPOCOC",
         {{"PLPLATO", std::string("6")}},
         {},
         nullptr},
        {"ingrediente principal", 'A', 133, 109, "IP", "IPINGRED", "IPRECETAS", "REINGPRI", {}, {}, nullptr},
        {"valoración", 'A', 144, 143, "VA", "VAVALORAC", "VARECETAS", "REVALORAC", {}, {}, "REVAORDEN"},
        {"autor", 'E', 130, 101, "AU", "AUNOMBRE", "AURECETAS", "REAUTOR", {}, {}, nullptr},
        {"publicación", 'E', 132, 104, "PU", "PUNOMBRE", "PURECETAS", "REPUBLICA", {}, {}, nullptr},
        {"autor, receta expres",
         0,
         402,
         112,
         "AU",
         "AUNOMBRE",
         "AURECETAS",
         "REAUTOR",
         {},
         {},
         nullptr,
         true},
        {"publicación, receta expres",
         0,
         403,
         113,
         "PU",
         "PUNOMBRE",
         "PURECETAS",
         "REPUBLICA",
         {},
         {},
         nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyTables({"RE", "PL", "IP", "VA", "AU", "PU"});
        // Ratings are held by position: OTRO stands ahead of VIEJO, so deleting it moves VIEJO up.
        int position = 0;
        auto entry = [&](const char* name, double uses) {
            Fields f = c.entry;
            f.push_back({c.nameField, std::string(name)});
            f.push_back({c.counter, uses});
            if (c.positionField) f.push_back({"VAORDEN", static_cast<double>(++position)});
            t.add(c.alias, f);
        };
        entry("OTRO", 0);
        entry("VIEJO", 3);
        entry("TERCERO", 0);
        std::vector<uint32_t> recipes;
        for (const char* code : {"A1", "A2", "A3"}) {
            Fields f = c.recipe;
            f.push_back({c.recipeField, std::string("VIEJO")});
            if (c.positionField) f.push_back({c.positionField, 2.0});
            recipes.push_back(t.recipe(code, std::string("Receta ") + code, f));
        }
        auto positionOf = [&](const char* name) {
            return static_cast<int>(t.number("VA", "VAVALORAC", name, "VAORDEN"));
        };
        auto storedPosition = [&](uint32_t r) {
            t.area("RE").goTo(r);
            return static_cast<int>(t.area("RE").getNumber(c.positionField));
        };

        t.area("RE").goTo(recipes[0]);
        auto inEditor = [&](QDialog* e) {
            QWidget* page = e;
            if (!c.express) {
                auto* full = qobject_cast<recipes::RecipeEditor*>(e);
                full->folder()->setCurrentWidget(page = full->page(c.page));
            }
            QLineEdit* field = child<QLineEdit>(page, c.field);
            auto usePicker = [&](const std::function<void(catalogue::PickerDialog*)>& act) {
                onPicker(act);
                QTest::mouseClick(child<QPushButton>(page, c.pick), Qt::LeftButton);
                reactivate(e);
            };
            usePicker([&](catalogue::PickerDialog* p) {
                choose(p, "TERCERO");
                QTest::mouseClick(p->button(1), Qt::LeftButton);
            });
            EXPECT_EQ(field->text(), "TERCERO");
            usePicker([&](catalogue::PickerDialog* p) {
                choose(p, "VIEJO");
                renameInPicker(p, "NUEVO");
                choose(p, "OTRO");
                deleteInPicker(p);
                QTest::mouseClick(p->button(2), Qt::LeftButton);
            });
            EXPECT_EQ(field->text(), "TERCERO");
            // What the tables hold already, before the recipe is saved.
            for (uint32_t r : recipes) EXPECT_EQ(text("RE", r, c.recipeField), "NUEVO");
            EXPECT_EQ(count(c.alias, c.nameField, c.counter, "NUEVO"), 3);
            click(e, 1);
            if (e->isVisible()) {
                ADD_FAILURE() << "the editor refused the save: " << ::testing::PrintToString(said());
                e->reject();
            }
        };
        const QString editorName = c.express ? "RE_EDIT_EXPRES_ES" : "RE_EDIT_ES";
        whenModal([&](QDialog* d) { return d->objectName() == editorName; }, inEditor, true, kPatience);
        if (c.express)
            REEDITAEXPRES(nullptr, 2);
        else
            REEDITA(nullptr, 2);

        EXPECT_EQ(text("RE", recipes[0], c.recipeField), "TERCERO");
        for (uint32_t r : {recipes[1], recipes[2]}) EXPECT_EQ(text("RE", r, c.recipeField), "NUEVO");
        EXPECT_EQ(count(c.alias, c.nameField, c.counter, "NUEVO"), 2);
        EXPECT_EQ(count(c.alias, c.nameField, c.counter, "TERCERO"), 1);
        EXPECT_EQ(t.rows(c.alias), 2);
        if (c.positionField) {
            EXPECT_EQ(positionOf("NUEVO"), 1);
            EXPECT_EQ(positionOf("TERCERO"), 2);
            EXPECT_EQ(storedPosition(recipes[0]), 2);
            EXPECT_EQ(storedPosition(recipes[1]), 1);
        }
        // Only the deletion's question was asked.
        for (const std::string& m : said()) EXPECT_EQ(m.rfind("¿ Está seguro de querer borrar", 0), 0u) << m;
    }
}

// A rating the catalogue lacks (an imported recipe's "Sublime", kept at the position it came with) after
// the picker deleted a rating above it: the deletion moved the recipe's stored position up by one, and the
// save keeps that position, so the recipe stays counted where it was and no counter moves. Read back by
// dbfread, every rating's counter is the number of recipes at its position.
TEST_F(EditorCounters, AKeptRatingIsSavedAtThePositionTheRecipeHasStoredWhenItIsWritten) {
    for (const auto& [name, position, uses] :
         {std::tuple{"Mala", 1.0, 0.0}, std::tuple{"Regular", 2.0, 1.0}, std::tuple{"Buena", 3.0, 1.0}})
        t.add("VA", {{"VAVALORAC", std::string(name)}, {"VAORDEN", position}, {"VARECETAS", uses}});
    const uint32_t kept =
        t.recipe("A1", "Receta A1", {{"REVALORAC", std::string("Sublime")}, {"REVAORDEN", 3.0}});
    t.recipe("A2", "Receta A2", {{"REVALORAC", std::string("Regular")}, {"REVAORDEN", 2.0}});
    t.area("RE").goTo(kept);
    whenModal([](QDialog* d) { return d->objectName() == "RE_EDIT_ES"; },
              [&](QDialog* d) {
                  auto* e = qobject_cast<recipes::RecipeEditor*>(d);
                  e->folder()->setCurrentWidget(e->page('A'));
                  onPicker([&](catalogue::PickerDialog* p) {
                      choose(p, "Mala");
                      deleteInPicker(p);
                      QTest::mouseClick(p->button(2), Qt::LeftButton);
                  });
                  QTest::mouseClick(child<QPushButton>(e->page('A'), 144), Qt::LeftButton);
                  reactivate(e);
                  EXPECT_EQ(e->field('A', 143)->text(), "Sublime");
                  click(e, 1);
                  if (e->isVisible()) {
                      ADD_FAILURE() << "the editor refused the save: " << ::testing::PrintToString(said());
                      e->reject();
                  }
              },
              true, kPatience);
    REEDITA(nullptr, 2);
    for (const std::string& m : said()) EXPECT_EQ(m.rfind("¿ Está seguro de querer borrar", 0), 0u) << m;
    EXPECT_EQ(oracletest::dbfreadRows(t.dir.filePath("recetas.dbf"), {"RECODIGO", "REVALORAC", "REVAORDEN"}),
              (QStringList{"A1|Sublime|2", "A2|Regular|1"}));
    const QStringList ratings =
        oracletest::dbfreadRows(t.dir.filePath("valorac.dbf"), {"VAVALORAC", "VAORDEN", "VARECETAS"});
    EXPECT_EQ(ratings, (QStringList{"Regular|1|1", "Buena|2|1"}));
    // Each counter against the recipes at its position.
    const QStringList recipes = oracletest::dbfreadRows(t.dir.filePath("recetas.dbf"), {"REVAORDEN"});
    for (const QString& r : ratings) {
        const QStringList f = r.split('|');
        EXPECT_EQ(f.value(2).toInt(), recipes.count(f.value(1))) << r.toStdString();
    }
    EXPECT_EQ(app->nEdit, 0);
}
