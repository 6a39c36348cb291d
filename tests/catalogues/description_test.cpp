// Another screen made only of a description: a single tab without action, no merge, a rename carried
// into the recipes, a lookup that keeps the text as typed, a search in an order of its own.
#include <gtest/gtest.h>
#include <QLineEdit>

#include "catalogues/authors.h"
#include "catalogues/dialogs.h"
#include "catalogues/tablescreen.h"
#include "shell/inifile.h"
#include "support.h"
#include "ui/tabs.h"
#include "ui/vmenu.h"

using namespace catalogue;
using shelltest::NextModal;

namespace {

// The least an editor needs: the name (control 12).
class NameEditor : public EditorForm {
  public:
    // The object name "12" is the control number by which the editor's name field is found.
    explicit NameEditor(QWidget* parent) : EditorForm(parent) {
        name_ = new QLineEdit(this);
        name_->setObjectName("12");
    }
    // The editor loads and saves only IPINGRED.
    void setRow(const Row& row) override { name_->setText(row.text("IPINGRED")); }
    void fillRow(Row& row) const override { row.setText("IPINGRED", name_->text()); }
    QLineEdit* nameEdit() const override { return name_; }

  private:
    QLineEdit* name_;
};

const ScreenDef& mainIngredients() {
    // The static local is built once by the lambda, so every call returns the same definition.
    static const ScreenDef def = [] {
        ScreenDef d;
        d.prefix = "Ip";
        d.alias = "IP";
        d.nameField = "IPINGRED";
        d.nameWidth = 30;
        d.counterField = "IPRECETAS";
        d.windowTitle = "Gestión de ingredientes principales";
        d.columns = {column("Ingrediente principal", "IPINGRED", 150),
                     counterColumn("Recetas", "IPRECETAS", 90)};
        d.panelTitle = "Ingredientes principales";
        d.panelHeight = 160;
        d.actions = {newItem(), modifyItem(), deleteItem(), searchItem(), exitItem()};
        // A single tab with order 0.
        d.tabs = {{" Ingredientes principales ", 0}};
        d.editor = [](QWidget* parent) -> EditorForm* { return new NameEditor(parent); };
        d.editorTitles = {"Añadir ingrediente principal", "Modificar ingrediente principal",
                          "Duplicar ingrediente principal"};
        d.editFields = {"IPINGRED"};
        // Rewrites the recipes only when the name really changed, comparing the names without
        // their trailing blanks.
        d.onModify = [](Cascade& c, const Row& before, const Row& after) {
            const std::string old = before.bytes("IPINGRED"), now = after.bytes("IPINGRED");
            if (rtrim(old) == rtrim(now)) return;
            // Each recipe whose REINGPRI matches the old name, compared by sameName, gets the new
            // name; an empty FieldValues leaves the recipe as it is.
            c.rewrite("RE", [=](dbf::WorkArea& re) {
                return sameName(re.getString("REINGPRI"), old) ? FieldValues{{"REINGPRI", now}}
                                                               : FieldValues{};
            });
        };
        d.deleteQuestion = "¿ Está seguro de querer borrar este ingrediente principal ?";
        // The search runs in order 1 and its field takes 20 characters.
        d.search = {"Búsqueda de ingrediente principal",
                    {{1, {"Introduzca el nombre del ingrediente principal", "Ingrediente Principal:", 20}}},
                    "No encuentro ese ingrediente principal.",
                    1};
        d.existsText = "Ingrediente principal existente.";
        d.createQuestion = "Ingrediente principal inexistente. ¿ Desea darlo de alta ahora? ";
        // With this set to false, a lookup that creates an entry leaves the caller's text as it
        // was typed, as the check on "pavo" below shows.
        d.lookupTakesSavedName = false;
        d.reload = &TAGet::lIPr;
        return d;
    }();
    return def;
}

class Description : public cattest::CatalogueTest {
  protected:
    // Appends and commits a main ingredient by its name in ANSI.
    void add(const char* name) {
        dbf::WorkArea& ip = *ws().find("IP");
        ip.appendBlank();
        ip.put("IPINGRED", ansi(name));
        ip.commit();
    }
};

TEST_F(Description, SingleTabScreenWithoutMerge) {
    add("Pollo");
    add("Arroz");
    addRecipe({"Paella"});
    re().goTo(1);
    // The recipe holds the name in capitals, yet the rename below still reaches it.
    re().put("REINGPRI", std::string("ARROZ"));
    re().commit();
    closeFilledTables();
    TableScreen* s = TableScreen::open(mainIngredients());
    ASSERT_NE(s, nullptr);
    dbf::WorkArea& ip = *ws().find("IP");
    EXPECT_EQ(s->tabs()->aPrompts, QStringList{" Ingredientes principales "});
    // With one tab, the tab bar has no action to run.
    EXPECT_FALSE(s->tabs()->bAction);  // a single tab chooses nothing
    EXPECT_EQ(s->actions()->height(), 320);

    {
        // A screen without a merge action opens no dialog on a merge; any window that appears
        // within 200 ms is closed.
        NextModal none([](QWidget* w) { w->close(); }, 200);
        mergeEntry(mainIngredients(), s->grid(), s->counter(), s->window());
        EXPECT_FALSE(none.seen());
    }

    // Rename "Arroz" (the first by name) and the recipes follow.
    s->grid()->setCurrentIndex(s->model()->index(0, 0));
    NextModal rename([](QWidget* w) {
        static_cast<EditorForm*>(w)->nameEdit()->setText("Arroz bomba");
        cattest::click(w, 1);
    });
    EXPECT_EQ(editEntry(mainIngredients(), s->grid(), kModify, s->counter(), s->window()), true);
    // The recipe's "ARROZ" matched the old name and now holds the new one.
    EXPECT_EQ(recipeField("REINGPRI"), std::vector<std::string>{"Arroz bomba"});
    EXPECT_EQ(trim(ip.getString("IPINGRED")), "Arroz bomba");

    // A lookup that creates the entry leaves the caller's text as typed.
    QLineEdit field;
    field.setText("pavo");
    // Answers yes to the question of whether to create the missing entry.
    msg::queueAnswer(true);
    NextModal create([](QWidget* w) {
        static_cast<EditorForm*>(w)->nameEdit()->setText("Pavo");
        cattest::click(w, 1);
    });
    EXPECT_TRUE(checkEntry(mainIngredients(), field.text(), &field, kLookup));
    EXPECT_EQ(field.text(), "pavo");
    // The lookup added "Pavo" as a third entry.
    EXPECT_EQ(ip.recCount(), 3u);
    msg::clear();

    // Closing writes the keys under the screen's own prefix.
    s->window()->End();
    // Runs the deferred deletion so that the closed window is destroyed before the ini file is
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The key is the screen's prefix "Ip" followed by "Order", and it holds the order in use, 1.
    EXPECT_EQ(IniFile(app->cInifile).read("Browse", "IpOrder"), "1");
}

}  // namespace
