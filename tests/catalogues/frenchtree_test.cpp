// The classification tree: its rows read into levels, new nodes numbered past their highest sibling,
// renames and deletions carried into the recipes, the search, the picker and the key check.
#include <gtest/gtest.h>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>

#include "catalogues/dialogs.h"
#include "catalogues/frenchtree.h"
#include "catalogues/nameeditor.h"
#include "entry/entry.h"
#include "screens_support.h"
#include "shell/commands.h"
#include "shell/fsdi.h"
#include "shell/helpers.h"
#include "shell/inifile.h"
#include "ui/tabs.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace catalogue;
using shelltest::NextModal;

namespace {

// Fixture for the classification tree: node writes one FR row whose five FRN levels give its
// position, fill writes a six-node tree, open shows the screen, and select, selected and outline
// move and read the tree view.
class FrenchTree : public cattest::ScreensTest {
  protected:
    void node(TreePosition p, const char* name, bool leaf) {
        // The name and leaf flag go in as given, and the levels are stored as numbers, zero
        // marking an unused level.
        cattest::Fields f{{"FRTIPO", std::string(name)}, {"FRHOJA", leaf}};
        const char* levels[] = {"FRN1", "FRN2", "FRN3", "FRN4", "FRN5"};
        for (int i = 0; i < 5; ++i) f.emplace_back(levels[i], double(p[i]));
        addRow("FR", f);
    }
    // Record order differs from tree order.
    void fill() {
        // Tree order: Entradas (1) with Sopas (1 1), under it Consomé (1 1 1) and Cremas (1 1 2),
        // then Ensaladas (1 2); Pescados (2) stands alone.
        node({2, 0, 0, 0, 0}, "Pescados", false);
        node({1, 1, 2, 0, 0}, "Cremas", true);
        node({1, 0, 0, 0, 0}, "Entradas", false);
        node({1, 2, 0, 0, 0}, "Ensaladas", true);
        node({1, 1, 0, 0, 0}, "Sopas", false);
        node({1, 1, 1, 0, 0}, "Consomé", true);
    }
    FrenchScreen* open() {
        // The tables fill wrote are closed first; FRANCESA opens the screen, which is then found
        // through current.
        closeFilledTables();
        FRANCESA();
        return FrenchScreen::current();
    }
    static QStandardItemModel* model(QTreeView* tree) {
        return qobject_cast<QStandardItemModel*>(tree->model());
    }
    void select(QTreeView* tree, const char* key) {
        // FRSEARCHITEM finds an item by its key text, in the form " 1 1 2 0 0" for Cremas; a
        // missing key fails the assertion and returns from select.
        QStandardItem* item = FRSEARCHITEM(tree, nullptr, key);
        ASSERT_NE(item, nullptr) << key;
        tree->setCurrentIndex(item->index());
    }
    QString selected(QTreeView* tree) {
        const QModelIndex i = tree->currentIndex();
        // An invalid current index, as with nothing selected, reads as an empty string.
        return i.isValid() ? i.data().toString() : QString();
    }
    // The tree as text: one line per item, indented by level.
    static QStringList outline(QStandardItem* item, int level = 0) {
        QStringList out;
        for (int i = 0; i < item->rowCount(); ++i) {
            // Each child is written before its own children, two spaces deeper per level, so the
            // list reads top to bottom as the tree shows it.
            out << QString(level * 2, ' ') + item->child(i)->text();
            out << outline(item->child(i), level + 1);
        }
        return out;
    }
};

TEST_F(FrenchTree, RowsHangUnderTheLastNodeOneLevelUpInPositionOrder) {
    fill();
    node({3, 4, 0, 0, 0}, "Huérfano", false);  // its parent (3) is missing: under the last top node
    // readTree returns the nodes in position order, each parent given as an index into the same
    // vector and -1 at the top.
    const std::vector<TreeNode> nodes = readTree(area("FR"));
    std::vector<std::string> names, keys;
    std::vector<int> parents;
    for (const TreeNode& n : nodes) {
        names.push_back(trim(n.name));
        keys.push_back(n.key);
        parents.push_back(n.parent);
    }
    // Sorting by position gives 1, 1 1, 1 1 1, 1 1 2, 1 2, 2, 3 4 whatever the record order.
    EXPECT_EQ(names, (std::vector<std::string>{"Entradas", "Sopas", "Consomé", "Cremas", "Ensaladas",
                                               "Pescados", "Huérfano"}));
    EXPECT_EQ(keys[3], " 1 1 2 0 0");
    // Huérfano's parent is 5, Pescados, the last top node before it.
    EXPECT_EQ(parents, (std::vector<int>{-1, 0, 1, 1, 0, -1, 5}));
    // Cremas has three non-zero levels.
    EXPECT_EQ(depthOf(nodes[3].position), 3);

    // A new child is numbered past the highest sibling, also after a middle one went.
    dbf::WorkArea& fr = area("FR");
    // Sopas's children are numbered 1 and 2 at level three, so the next is 3.
    EXPECT_EQ(newChildPosition(fr, {1, 1, 0, 0, 0}), (TreePosition{1, 1, 3, 0, 0}));
    ASSERT_TRUE(goToNode(fr, " 1 1 1 0 0"));
    // Deleting the middle child 1 1 1 leaves 1 1 2 as the highest, so the new number stays 3 and
    // the freed 1 is not reused.
    fr.deleteRecord();
    EXPECT_EQ(newChildPosition(fr, {1, 1, 0, 0, 0}), (TreePosition{1, 1, 3, 0, 0}));
    // Pescados has no children, so its first child is numbered 1.
    EXPECT_EQ(newChildPosition(fr, {2, 0, 0, 0, 0}), (TreePosition{2, 1, 0, 0, 0}));
    EXPECT_EQ(newChildPosition(fr, {1, 1, 2, 4, 7}), std::nullopt);  // the fifth level takes no child
    node({2, 99, 0, 0, 0}, "Último", true);
    // Once a child is numbered 99 no further child is offered.
    EXPECT_EQ(newChildPosition(fr, {2, 0, 0, 0, 0}), std::nullopt);
    // Sopas has children; Ensaladas, a leaf, has none.
    EXPECT_TRUE(hasChildren(fr, {1, 1, 0, 0, 0}));
    EXPECT_FALSE(hasChildren(fr, {1, 2, 0, 0, 0}));
}

TEST_F(FrenchTree, TheScreenShowsTheWholeTreeAndTheTableFollowsTheSelection) {
    fill();
    // A saved splitter size, to check that closing writes it back unchanged.
    IniFile(app->cInifile).write("Browse", "FrSplit", "120");
    FrenchScreen* s = open();
    ASSERT_NE(s, nullptr);
    // While open the screen is the application's tree and leaves oGrid empty.
    EXPECT_EQ(app->oTree, s->tree());
    EXPECT_EQ(app->oGrid, nullptr);
    EXPECT_EQ(s->window()->windowTitle(), QString::fromUtf8("Clasificación francesa"));
    EXPECT_EQ(s->tree()->x(), 242);
    EXPECT_EQ(outline(model(s->tree())->invisibleRootItem()),
              (QStringList{"Entradas", "  Sopas", "    Consomé", "    Cremas", "  Ensaladas", "Pescados"}));
    QStandardItem* sopas = FRSEARCHITEM(s->tree(), nullptr, " 1 1 0 0 0");
    ASSERT_NE(sopas, nullptr);
    // Branches show expanded and with an icon.
    EXPECT_TRUE(s->tree()->isExpanded(sopas->index()));
    EXPECT_FALSE(sopas->icon().isNull());
    // The first node is selected at open, counted 1 of 6.
    EXPECT_EQ(selected(s->tree()), "Entradas");
    EXPECT_EQ(counterText(s->counter()), counterTitle(1, 6));
    select(s->tree(), " 1 1 2 0 0");
    EXPECT_EQ(current("FR", "FRTIPO"), "Cremas");
    // The counter follows tree order: Cremas is record 2 but fourth in the tree.
    EXPECT_EQ(counterText(s->counter()), counterTitle(4, 6));
    QStringList captions;
    for (const auto& item : s->actions()->aItems) captions << item->cCaption;
    EXPECT_EQ(captions, (QStringList{"Nueva rama", "Nueva hoja", "Modificar", "Borrar", "Buscar", "Imprimir",
                                     "", "Ver recetas", "", "Salir"}));
    EXPECT_EQ(s->tabs()->aPrompts, QStringList{QString::fromUtf8(" Clasificación ")});

    s->runAction("Salir");
    // Delivers the deferred deletion so the closed screen is destroyed before the ini and the
    // workspace are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    IniFile ini(app->cInifile);
    EXPECT_EQ(ini.read("Browse", "FrOrder"), "1");
    EXPECT_EQ(ini.read("Browse", "FrSplit"), "120");
    EXPECT_EQ(ini.read("Browse", "FrRecno"), "");  // no record and no grid layout
    EXPECT_EQ(ini.read("Browse", "FrState"), "");
    EXPECT_EQ(app->oTree, nullptr);
    // No work area is left open.
    EXPECT_EQ(ws().size(), 0u);
}

TEST_F(FrenchTree, NewLeavesAndBranchesTakeTheNextNumberAndARenameReachesTheRecipes) {
    fill();
    // Three recipes sit under Sopas's key: two name it in other cases and one uses a longer name.
    addRecipes({{{"REFRTIPO", std::string("SOPAS")}, {"REFRCARGO", std::string(" 1 1 0 0 0")}},
                {{"REFRTIPO", std::string("sopas")}, {"REFRCARGO", std::string(" 1 1 0 0 0")}},
                {{"REFRTIPO", std::string("Sopas frías")}, {"REFRCARGO", std::string(" 1 1 0 0 0")}}});
    FrenchScreen* s = open();
    QTreeView* tree = s->tree();
    select(tree, " 1 1 0 0 0");
    QString title;
    NextModal leaf([&](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        title = dlg->windowTitle();
        EXPECT_EQ(dlg->label(11)->text(), QString::fromUtf8("Denominación:"));
        // The editor counts as one open edit.
        EXPECT_EQ(app->nEdit, 1);
        // CREMAS matches the existing Cremas ignoring case and is refused without closing the
        // editor.
        dlg->nameEdit()->setText("CREMAS");
        cattest::click(dlg, 1);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Denominación francesa existente.")});
        dlg->nameEdit()->setText(QString::fromUtf8("Purés"));
        cattest::click(dlg, 1);
    });
    // Mode 2 adds a leaf, 1 a branch and 3 modifies, as the titles below show.
    FREDITA(tree, 2, s->counter(), s->window());
    EXPECT_EQ(title, "Añadir hoja ");
    dbf::WorkArea& fr = area("FR");
    // Purés is numbered past Cremas, the highest child, and flagged as a leaf.
    ASSERT_TRUE(goToNode(fr, " 1 1 3 0 0"));
    EXPECT_EQ(current("FR", "FRTIPO"), "Purés");
    EXPECT_TRUE(fr.getLogical("FRHOJA"));
    ASSERT_TRUE(goToNode(fr, " 1 1 0 0 0"));
    // The parent keeps its branch flag, and the selection stays on it.
    EXPECT_FALSE(fr.getLogical("FRHOJA"));
    EXPECT_EQ(selected(tree), "Sopas");
    EXPECT_EQ(outline(model(tree)->invisibleRootItem()).mid(1, 4),
              (QStringList{"  Sopas", "    Consomé", "    Cremas", "    Purés"}));

    // A branch under a leaf leaves the leaf's flag; Cancel adds nothing.
    select(tree, " 1 2 0 0 0");
    NextModal branch([&](QWidget* w) {
        title = w->windowTitle();
        static_cast<NameEditor*>(w)->nameEdit()->setText("Templadas");
        cattest::click(w, 1);
    });
    FREDITA(tree, 1, s->counter(), s->window());
    EXPECT_EQ(title, "Añadir rama ");
    ASSERT_TRUE(goToNode(fr, " 1 2 1 0 0"));
    ASSERT_TRUE(goToNode(fr, " 1 2 0 0 0"));
    EXPECT_TRUE(fr.getLogical("FRHOJA"));
    NextModal cancel([](QWidget* w) { cattest::click(w, 2); });
    FREDITA(tree, 1, s->counter(), s->window());
    // Cancel adds nothing: six filled rows plus Purés and Templadas.
    EXPECT_EQ(fr.recCount(), 8u);

    // A rename keeps the key; the recipes follow in any case.
    select(tree, " 1 1 0 0 0");
    NextModal rename([&](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        title = dlg->windowTitle();
        EXPECT_EQ(dlg->nameEdit()->text(), "Sopas");
        dlg->nameEdit()->setText("sopas");  // its own name in another case is accepted
        cattest::click(dlg, 1);
    });
    FREDITA(tree, 3, s->counter(), s->window());
    EXPECT_EQ(title, QString::fromUtf8("Modificar denominación"));
    // Both recipes that name Sopas in any case take "sopas"; Sopas frías is another whole name and
    // stays.
    EXPECT_EQ(texts("RE", "REFRTIPO"), (std::vector<std::string>{"sopas", "sopas", "Sopas frías"}));
    EXPECT_EQ(selected(tree), "sopas");
    // The node keeps its key 1 1 0 0 0 under the new name.
    ASSERT_TRUE(goToNode(fr, " 1 1 0 0 0"));
    EXPECT_EQ(current("FR", "FRTIPO"), "sopas");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(FrenchTree, DeletingABranchIsRefusedAndALeafTakesOnlyTheNameFromItsRecipes) {
    fill();
    addRecipes({{{"REFRTIPO", std::string("ensaladas")}, {"REFRCARGO", std::string(" 1 2 0 0 0")}}});
    FrenchScreen* s = open();
    QTreeView* tree = s->tree();
    select(tree, " 1 1 0 0 0");
    // Sopas has children, so the deletion is refused and no row goes.
    FRBORRA(tree, s->counter());
    EXPECT_EQ(messages(), QStringList{"No se puede borrar una rama.\r\nDebe borrar primero sus hojas."});
    EXPECT_EQ(area("FR").recCount(), 6u);

    select(tree, " 1 2 0 0 0");
    msg::queueAnswer(true);
    // Ensaladas is a leaf; after the yes its recipe loses the name but keeps REFRCARGO.
    FRBORRA(tree, s->counter());
    EXPECT_EQ(
        messages(),
        QStringList{QString::fromUtf8("¿ Está seguro de querer borrar esta denominación ?\r\nEnsaladas")});
    EXPECT_EQ(texts("RE", "REFRTIPO"), std::vector<std::string>{""});
    EXPECT_EQ(texts("RE", "REFRCARGO"), std::vector<std::string>{" 1 2 0 0 0"});
    EXPECT_EQ(area("FR").recCount(), 5u);
    EXPECT_EQ(FRSEARCHITEM(tree, nullptr, " 1 2 0 0 0"), nullptr);
    // The selection and the FR record agree on the node left selected.
    EXPECT_EQ(trim(area("FR").getString("FRTIPO")), selected(tree).toStdString());
    EXPECT_EQ(app->nEdit, 0);

    // The fifth level takes no child.
    node({2, 1, 1, 1, 1}, "Profunda", true);
    FRTREELOAD(tree);
    select(tree, " 2 1 1 1 1");
    // Adding a leaf under it is refused with a message.
    FREDITA(tree, 2, s->counter(), s->window());
    EXPECT_EQ(
        messages(),
        QStringList{QString::fromUtf8("Una denominación del quinto nivel no puede tener otras debajo.")});
}

TEST_F(FrenchTree, SearchSelectsTheFirstNameThatBeginsWithTheText) {
    fill();
    FrenchScreen* s = open();
    // Each search enters the text in the search dialog and accepts it.
    auto search = [&](const char* text) {
        NextModal dlg([text](QWidget* w) {
            auto* d = static_cast<SearchDialog*>(w);
            EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Búsqueda de denominaciones"));
            d->field()->setText(text);
            cattest::click(d, 1);
        });
        s->runAction("Buscar");
    };
    // Case is ignored.
    search("CREMAS");
    EXPECT_EQ(selected(s->tree()), "Cremas");
    search("ENS");  // only the beginning of a name
    EXPECT_EQ(selected(s->tree()), "Ensaladas");
    // The search leaves FR in order 1.
    EXPECT_EQ(area("FR").order(), 1u);
    EXPECT_TRUE(messages().isEmpty());
    // With no match a message is shown, and selection and record stay on Ensaladas.
    search("Z");
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("No encuentro esa denominación.")});
    EXPECT_EQ(selected(s->tree()), "Ensaladas");
    EXPECT_EQ(current("FR", "FRTIPO"), "Ensaladas");
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(FrenchTree, ThePickerGivesTheNameAndTheKeyAndTheCheckCreatesNothing) {
    fill();
    dbf::WorkArea& fr = area("FR");
    // An order and record set beforehand, which the picker must restore.
    fr.setOrder(2u);
    fr.goTo(4);
    QLineEdit field;
    QString key, name;
    NextModal pick([&](QWidget* w) {
        // The picker's tree is the child named "110".
        auto* tree = w->findChild<QTreeView*>("110");
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Selección de Clasificación Francesa"));
        QStandardItem* sopas = FRSEARCHITEM(tree, nullptr, " 1 1 0 0 0");
        // With an empty field and key the picker leaves Entradas collapsed and shows no icons,
        // unlike the screen.
        EXPECT_FALSE(tree->isExpanded(sopas->parent()->index()));
        EXPECT_TRUE(sopas->icon().isNull());
        tree->setCurrentIndex(FRSEARCHITEM(tree, nullptr, " 1 1 1 0 0")->index());
        cattest::click(w, 1);
    });
    // The picker returns the chosen node's name and key and writes the name into the field.
    FRSELECCION(&field, key, name, nullptr);
    EXPECT_EQ(name, QString::fromUtf8("Consomé"));
    EXPECT_EQ(field.text(), QString::fromUtf8("Consomé"));
    EXPECT_EQ(key, " 1 1 1 0 0");
    EXPECT_EQ(fr.order(), 2u);
    EXPECT_EQ(fr.recNo(), 4u);
    EXPECT_EQ(app->nEdit, 0);

    name = "consomé";
    // FRCLAVE finds a whole name ignoring case.
    EXPECT_TRUE(FRCLAVE(name, &field, kLookup));
    name = "Sopa";
    field.setText(name);
    // Sopa is only the start of Sopas, so it is unknown: a message, value and field blanked, and
    // no row created, unlike PLCLAVE.
    EXPECT_FALSE(FRCLAVE(name, &field, kLookup));
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("Denominación francesa inexistente.")});
    EXPECT_EQ(name, "");
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(fr.recCount(), 6u);
}

// The picker opens on the node the field names, its branches expanded down to it and the node in view;
// a name the tree does not hold opens it on the node of the key the caller holds, or nowhere.
TEST_F(FrenchTree, ThePickerOpensOnTheNodeTheFieldHolds) {
    // Each case gives the typed name, the key the caller holds, and the node the picker must open
    // on.
    fill();
    struct Case {
        const char* typed;
        const char* key;
        const char* opens;  // nullptr: no node chosen, every branch collapsed
    };
    // The typed name wins over the key: CONSOMÉ opens Consomé although the key is Pescados'; the
    // unknown Sopa falls back to the key, and with no key nothing is chosen.
    const Case cases[] = {{"Consomé", "", "Consomé"},
                          {"CONSOMÉ", " 2 0 0 0 0", "Consomé"},
                          {"Cremas", " 1 1 1 0 0", "Cremas"},
                          {"Sopa", " 1 1 1 0 0", "Consomé"},
                          {"Sopa", "", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit field;
        field.setText(QString::fromUtf8(c.typed));
        QString key = c.key, name = field.text();
        NextModal pick([&](QWidget* w) {
            auto* tree = w->findChild<QTreeView*>("110");
            ASSERT_NE(tree, nullptr);
            if (!c.opens) {
                // With nothing chosen the current index sits at the top level and no top row is
                // expanded.
                EXPECT_FALSE(tree->currentIndex().parent().isValid());
                for (int row = 0; row < model(tree)->rowCount(); ++row)
                    EXPECT_FALSE(tree->isExpanded(model(tree)->index(row, 0)));
            } else {
                const QModelIndex at = tree->currentIndex();
                EXPECT_EQ(at.data().toString(), QString::fromUtf8(c.opens));
                // Every ancestor of the chosen node is expanded.
                for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
                    EXPECT_TRUE(tree->isExpanded(up)) << up.data().toString().toStdString();
                // The node's rectangle has a size and its centre lies in the viewport, so it is
                // scrolled into view.
                const QRect shown = tree->visualRect(at);
                EXPECT_FALSE(shown.isEmpty());
                EXPECT_TRUE(tree->viewport()->rect().contains(shown.center()));
            }
            // Cancel, so the field must come back as it was.
            cattest::click(w, 2);
        });
        FRSELECCION(&field, key, name, nullptr);
        // seen shows the picker did open in this case.
        EXPECT_TRUE(pick.seen());
        EXPECT_EQ(field.text(), QString::fromUtf8(c.typed));  // cancelled: the field as it was
    }
}

TEST_F(FrenchTree, TheCommandOpensTheTree) {
    fill();
    registerCommands();
    closeFilledTables();
    // Opens the screen through its registered command name.
    commands::run("FRANCESA");
    ASSERT_NE(FrenchScreen::current(), nullptr);
    QStringList recipes;
    // The recipes are added after the screen opened, and the uses list still finds them.
    addRecipes({{{"RETITULO", std::string("Caldo")}, {"REFRTIPO", std::string("Consomé")}},
                {{"RETITULO", std::string("Otro")}, {"REFRTIPO", std::string("CONSOMÉ")}}});
    select(FrenchScreen::current()->tree(), " 1 1 1 0 0");
    QString title;
    NextModal uses([&](QWidget* w) {
        title = w->windowTitle();
        QTableView* grid = control<QTableView>(w, 110);
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            recipes << grid->model()->index(r, 0).data().toString().trimmed();
        cattest::click(w, 1);
    });
    FrenchScreen::current()->runAction("Ver recetas");
    // Both recipes name Consomé, one in upper case, and both are listed.
    EXPECT_EQ(title, QString::fromUtf8("Recetas de: Consomé"));
    EXPECT_EQ(recipes, (QStringList{"Caldo", "Otro"}));
}

}  // namespace

namespace {

TEST_F(FrenchTree, AnEmptyTreeGrowsFromItsFirstBranch) {
    FrenchScreen* s = open();
    ASSERT_NE(s, nullptr);
    {
        // Any dialog that opens is closed at once; seen being false shows none did.
        NextModal none([](QWidget* w) { w->close(); }, 100);
        // Modify, Delete and the uses list do nothing on an empty tree, yet each action still
        // reports true.
        for (const char* action : {"Modificar", "Borrar", "Ver recetas"}) EXPECT_TRUE(s->runAction(action));
        EXPECT_FALSE(none.seen());
        EXPECT_TRUE(messages().isEmpty());
    }
    // A leaf needs a branch: said so, nothing added.
    EXPECT_TRUE(s->runAction("Nueva hoja"));
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8(
                              "La clasificación está vacía: empiece por una rama con \"Nueva rama\".")});
    // Nothing was added, and the counter reads 0 of 0.
    EXPECT_EQ(area("FR").recCount(), 0u);
    EXPECT_EQ(counterText(s->counter()), counterTitle(0, 0));

    QString title;
    NextModal add([&](QWidget* w) {
        auto* dlg = static_cast<NameEditor*>(w);
        title = dlg->windowTitle();
        // Typed key by key and accepted with a mouse click on OK.
        QTest::keyClicks(dlg->nameEdit(), "Entrantes");
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(s->runAction("Nueva rama"));
    EXPECT_TRUE(add.seen());
    EXPECT_EQ(title, QString::fromUtf8("Añadir rama "));
    EXPECT_TRUE(messages().isEmpty());
    dbf::WorkArea& fr = area("FR");
    // The first branch takes position 1 at level one and 0 below, and is not a leaf.
    ASSERT_EQ(fr.recCount(), 1u);
    EXPECT_EQ(current("FR", "FRTIPO"), "Entrantes");
    EXPECT_EQ(numbers("FR", "FRN1"), std::vector<int>{1});
    EXPECT_EQ(numbers("FR", "FRN2"), std::vector<int>{0});
    EXPECT_FALSE(fr.getLogical("FRHOJA"));
    // the tree shows it, selected, and the next leaf goes under it
    QTreeView* tree = s->tree();
    // The tree shows one top row, selected, counted 1 of 1.
    ASSERT_EQ(tree->model()->rowCount(), 1);
    EXPECT_EQ(tree->currentIndex().data().toString(), "Entrantes");
    EXPECT_EQ(counterText(s->counter()), counterTitle(1, 1));
    NextModal leaf([](QWidget* w) {
        static_cast<NameEditor*>(w)->nameEdit()->setText(QString::fromUtf8("Sopas frías"));
        QTest::mouseClick(static_cast<NameEditor*>(w)->okButton(), Qt::LeftButton);
    });
    // The leaf goes under the selected Entrantes as its first child.
    EXPECT_TRUE(s->runAction("Nueva hoja"));
    EXPECT_EQ(texts("FR", "FRTIPO"), (std::vector<std::string>{"Entrantes", "Sopas frías"}));
    EXPECT_EQ(numbers("FR", "FRN2"), (std::vector<int>{0, 1}));
    EXPECT_EQ(app->nEdit, 0);

    // The recipe editor's lookup now finds it.
    QLineEdit field;
    QString name = "entrantes";
    field.setText(name);
    // A lower-case lookup finds the new branch with no message.
    EXPECT_TRUE(FRCLAVE(name, &field, kLookup));
    EXPECT_TRUE(messages().isEmpty());
}

}  // namespace
