// What the recipe editors check on OK, driven as a person uses them: a recipe always has a code of its
// own, in both editors and every mode; every lookup is checked against its catalogue as it is when the
// recipe is saved, after renames and deletions made in the pickers; and what the tables cannot hold
// is named before anything is saved.
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>

#include "catalogues/dialogs.h"
#include "dbf/workarea.h"
#include "editor_support.h"
#include "recipes/expresseditor.h"
#include "recipes/fulleditor.h"
#include "shell/codec.h"

using namespace editortest;
using testdata::ansi;

namespace {

class EditorChecks : public EditorTest {
  protected:
    dbf::WorkArea& re() { return t.area("RE"); }
    // Acts on the next picker (UT_AJENA1_ES) once it is up.
    void onPicker(std::function<void(catalogue::PickerDialog*)> f) {
        whenModal([](QDialog* d) { return qobject_cast<catalogue::PickerDialog*>(d) != nullptr; },
                  [f](QDialog* d) { f(static_cast<catalogue::PickerDialog*>(d)); });
    }
    // Acts on the next catalogue editor once it is up.
    void onEntryEditor(std::function<void(catalogue::EditorForm*)> f) {
        whenModal([](QDialog* d) { return qobject_cast<catalogue::EditorForm*>(d) != nullptr; },
                  [f](QDialog* d) { f(static_cast<catalogue::EditorForm*>(d)); });
    }
};

}  // namespace

TEST_F(EditorChecks, ARecipeIsNeverSavedWithoutACodeOrWithAnotherRecipesCode) {
    t.recipe("A1", "Arroz");
    const uint32_t old = t.recipe("", "Sopa de antes");  // an older version saved it without code
    struct Case {
        const char* editor;  // dialog name
        int mode;
        uint32_t on;        // the recipe the editor opens on (modes 2 and 3)
        const char* typed;  // the code typed before OK; nullptr: the field is never visited
        std::vector<std::string> said;
    } cases[] = {
        {"RE_EDIT_ES", 1, 0, nullptr, {"Es obligatorio rellenar este campo."}},
        {"RE_EDIT_ES", 1, 0, "a1", {"Código de receta existente."}},
        {"RE_EDIT_ES", 3, 1, nullptr, {"Es obligatorio rellenar este campo."}},
        {"RE_EDIT_ES", 2, old, nullptr, {"Es obligatorio rellenar este campo."}},
        {"RE_EDIT_EXPRES_ES", 1, 0, nullptr, {"Es obligatorio rellenar este campo."}},
        {"RE_EDIT_EXPRES_ES", 1, 0, " A1 ", {"Código de receta existente."}},
        {"RE_EDIT_EXPRES_ES", 2, old, nullptr, {"Es obligatorio rellenar este campo."}},
    };
    for (const Case& c : cases) {
        const int rows = t.rows("RE");
        std::vector<std::string> first, after;
        onDialog(c.editor, [&](QDialog* d) {
            auto* code = child<QLineEdit>(d, 102);
            auto* title = child<QLineEdit>(d, 101);
            if (c.mode != 2) type(title, "Nueva", nullptr);
            if (c.typed) code->setText(QString::fromUtf8(c.typed));
            click(d, 1);
            first = said();
            EXPECT_TRUE(d->isVisible()) << c.editor << c.mode;
            EXPECT_TRUE(code->hasFocus()) << c.editor << c.mode;
            // A code of its own saves it.
            type(code, "N1", title);
            click(d, 1);
            after = said();
        });
        if (c.on) re().goTo(c.on);
        if (QString(c.editor) == "RE_EDIT_ES")
            REEDITA(nullptr, c.mode);
        else
            REEDITAEXPRES(nullptr, c.mode);
        EXPECT_EQ(first, c.said) << c.editor << c.mode;
        EXPECT_TRUE(after.empty()) << c.editor << c.mode;
        EXPECT_EQ(t.rows("RE"), rows + (c.mode == 2 ? 0 : 1)) << c.editor << c.mode;
        EXPECT_EQ(t.number("RE", "RECODIGO", "N1", "RECOMENS") >= 0, true) << c.editor << c.mode;
        // the next case starts again without N1
        re().setOrder(2u);
        if (re().seek(std::string("N1        "))) {
            if (c.mode == 2) {
                re().put("RECODIGO", std::string());
                re().commit();
            } else {
                re().deleteRecord();
                re().pack();
            }
        }
        re().setOrder(1u);
        EXPECT_EQ(app->nEdit, 0);
    }
}

TEST_F(EditorChecks, ARenameAndADeletionInsideThePickersThenTheRecipesSave) {
    t.add("PU", {{"PUNOMBRE", ansi("Gastronomía Hoy")}, {"PURECETAS", 1.0}});
    t.add("AU", {{"AUNOMBRE", std::string("Ana")}, {"AURECETAS", 1.0}});
    t.add("AU", {{"AUNOMBRE", std::string("Bruno")}, {"AURECETAS", 0.0}});
    const uint32_t r =
        t.recipe("A1", "Arroz", {{"REPUBLICA", ansi("Gastronomía Hoy")}, {"REAUTOR", std::string("Ana")}});
    re().goTo(r);
    onDialog("RE_EDIT_ES", [&](QDialog* d) {
        auto* e = qobject_cast<recipes::RecipeEditor*>(d);
        e->folder()->setCurrentWidget(e->page('E'));
        // The publication renamed in its picker, which is then cancelled.
        onPicker([&](catalogue::PickerDialog* p) {
            onEntryEditor([](catalogue::EditorForm* f) {
                QTest::keyClick(f->nameEdit(), Qt::Key_End);
                QTest::keyClicks(f->nameEdit(), " 2");
                QTest::mouseClick(f->okButton(), Qt::LeftButton);
            });
            QTest::mouseClick(p->button(411), Qt::LeftButton);
            QTest::mouseClick(p->button(2), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(e->page('E'), 132), Qt::LeftButton);
        EXPECT_EQ(e->field('E', 104)->text(), QString::fromUtf8("Gastronomía Hoy 2"));
        reactivate(e);
        // The author deleted in its picker: the field is emptied.
        onPicker([&](catalogue::PickerDialog* p) {
            msg::queueAnswer(true);
            QTest::mouseClick(p->button(412), Qt::LeftButton);
            QTest::mouseClick(p->button(2), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(e->page('E'), 130), Qt::LeftButton);
        EXPECT_EQ(e->field('E', 101)->text(), "");
        reactivate(e);
        said();
        // A name no catalogue has, typed where the deleted one stood, is caught by OK, which offers to
        // create it. (The recipe's own "Ana" would stay: deleting an author leaves its recipes' name.)
        e->field('E', 101)->setText("Anabel");
        e->field('A', 106)->setFocus();  // left for a field of another page without its check
        msg::queueAnswer(false);
        click(e, 1);
        EXPECT_EQ(said(),
                  (std::vector<std::string>{"Autor de recetas inexistente. ¿ Desea darlo de alta ahora? "}));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(e->folder()->currentWidget(), e->page('E'));
        EXPECT_EQ(e->field('E', 101)->text(), "");
        click(e, 1);
    });
    REEDITA(nullptr, 2);
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(text("RE", r, "REPUBLICA"), ansi("Gastronomía Hoy 2"));
    EXPECT_EQ(text("RE", r, "REAUTOR"), "");
    // The renamed entry kept its row and its count: nothing names the old name any more.
    EXPECT_EQ(t.number("PU", "PUNOMBRE", ansi("Gastronomía Hoy 2"), "PURECETAS"), 1);
    EXPECT_EQ(t.number("PU", "PUNOMBRE", ansi("Gastronomía Hoy"), "PURECETAS"), -1);
    EXPECT_EQ(t.rows("AU"), 1);
}

TEST_F(EditorChecks, CharactersTheTablesCannotHoldAreNamedBeforeSaving) {
    const uint32_t r = t.recipe("A1", "Arroz");
    re().goTo(r);
    onDialog("RE_EDIT_ES", [&](QDialog* d) {
        auto* e = qobject_cast<recipes::RecipeEditor*>(d);
        e->control<QPlainTextEdit>('B', 101)->setPlainText(QString::fromUtf8("⅓ de taza de arroz 🍚"));
        e->titleField()->setText(QString::fromUtf8("Arroz con Łosoś"));
        click(e, 1);
        EXPECT_EQ(
            said(),
            (std::vector<std::string>{
                "Estos caracteres no se pueden guardar: Ł ś ⅓ 🍚\r\nCámbielos por otros antes de guardar."}));
        EXPECT_TRUE(e->isVisible());
        EXPECT_TRUE(e->titleField()->hasFocus());  // the first field that holds one
        e->titleField()->setText("Arroz con salmón");
        click(e, 1);
        EXPECT_EQ(said().size(), 1u);
        EXPECT_EQ(e->folder()->currentWidget(), e->page('B'));  // the memo's page comes to the front
        e->control<QPlainTextEdit>('B', 101)->setPlainText(QString::fromUtf8("1/3 de taza de arroz"));
        click(e, 1);
    });
    REEDITA(nullptr, 2);
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(codec::fromAnsi(text("RE", r, "RETITULO")), QString::fromUtf8("Arroz con salmón"));
    EXPECT_EQ(text("RE", r, "REINGRED"), "1/3 de taza de arroz");
}

TEST_F(EditorChecks, TwoRefusedFieldsDoNotTakeTheFocusFromEachOther) {
    // The code left empty, the dish type holding a name no catalogue has (put there without leaving it):
    // leaving the code for the dish type is refused once, and the code keeps the focus; the dish type
    // was not left by the user and is not checked for it.
    onDialog("RE_EDIT_ES", [&](QDialog* d) {
        auto* e = qobject_cast<recipes::RecipeEditor*>(d);
        QLineEdit* dish = e->field('A', 106);
        dish->setText("Inventado");
        e->codeField()->setFocus(Qt::TabFocusReason);
        dish->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(said(), (std::vector<std::string>{"Es obligatorio rellenar este campo."}));
        EXPECT_TRUE(e->codeField()->hasFocus());
        EXPECT_EQ(dish->text(), "Inventado");
        click(e, 2);
    });
    REEDITA(nullptr, 1);
    EXPECT_TRUE(said().empty());
}
