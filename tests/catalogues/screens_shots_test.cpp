// The catalogue screens and their own dialogs grabbed as a person sees them; saved as PNG files when
// COCOVAL_SHOTS_DIR names a folder.
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QDir>
#include <QTabWidget>
#include <QTreeView>
#include <functional>

#include "catalogues/dishtypes.h"
#include "catalogues/frenchtree.h"
#include "catalogues/publications.h"
#include "screens_support.h"

using namespace catalogue;
using shelltest::NextModal;

namespace {

// The picture is always taken and checked to be non-empty; the folder is created and name.png is
// written only when COCOVAL_SHOTS_DIR is set.
void save(QWidget* w, const QString& name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(QDir(dir).filePath(name + ".png")));
}

class ScreensShots : public cattest::ScreensTest {};

TEST_F(ScreensShots, Shots) {
    // Three dish types in category "1" and one in "6", so the first tab should list three rows and
    // leave out Asado.
    for (const auto& [category, name] : std::vector<std::pair<const char*, const char*>>{
             {"1", "Ensaladas"}, {"1", "Sopas frías"}, {"1", "Gazpachos"}, {"6", "Asado"}})
        addRow("PL", {{"PLPLATO", std::string(category)}, {"PLTIPO", std::string(name)}, {"PLRECETAS", 7.0}});
    // One publication, with a text, a number, a logical and a date field filled.
    addRow("PU", {{"PUNOMBRE", std::string("Cocina Fácil")},
                  {"PUPRECIO", 3.5},
                  {"PUSUSCRIP", true},
                  {"PUFCHCAD", dbf::Date{2025, 6, 30}}});
    // These are the five level fields of the tree table, filled from the five numbers of each
    // position.
    const char* levels[] = {"FRN1", "FRN2", "FRN3", "FRN4", "FRN5"};
    // A position gives the node's number at each level, with zeros below it: {1,1,1,0,0} is
    // Consomé under Sopas under Entradas. That makes two roots, two children of Entradas and one
    // grandchild.
    const std::vector<std::pair<TreePosition, const char*>> nodes = {{{1, 0, 0, 0, 0}, "Entradas"},
                                                                     {{1, 1, 0, 0, 0}, "Sopas"},
                                                                     {{1, 1, 1, 0, 0}, "Consomé"},
                                                                     {{1, 2, 0, 0, 0}, "Ensaladas"},
                                                                     {{2, 0, 0, 0, 0}, "Pescados"}};
    for (const auto& [p, name] : nodes) {
        // FRHOJA is true when the third level is non-zero, which among these nodes holds only for
        // Consomé.
        cattest::Fields f{{"FRTIPO", std::string(name)}, {"FRHOJA", p[2] != 0}};
        for (int i = 0; i < 5; ++i) f.emplace_back(levels[i], double(p[i]));
        addRow("FR", f);
    }
    app->oWndMain->resize(1000, 700);

    // What each picture shows is checked beside it: the rows in the grid, the record in the editor,
    // the pages of the folder, the branches of the tree, the choices of the picker.
    auto column = [](QAbstractItemView* view, int c = 0) {
        // Only the top-level rows of the model are read, so for the tree this gives just its
        // roots.
        QStringList out;
        QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data().toString().trimmed();
        return out;
    };

    TableScreen* s = openScreen(PLATOS);
    ASSERT_TRUE(s);
    // Pending events are processed for 20 ms so the grab shows the screen after it has been laid
    // out.
    QTest::qWait(20);
    save(app->oWndMain, "dishtypes-screen");
    const QStringList firstCategory = column(s->grid());
    EXPECT_EQ(firstCategory.size(), 3);  // the category of the first tab: "Asado" is of another
    EXPECT_TRUE(firstCategory.contains(QString::fromUtf8("Sopas frías")));
    EXPECT_FALSE(firstCategory.contains("Asado"));
    QString editing;
    // The handler saves the editor's picture, keeps its trimmed name and passes 2 to
    // cattest::click to leave it.
    NextModal editor([&editing](QWidget* w) {
        save(w, "dishtypes-editor");
        editing = static_cast<EditorForm*>(w)->nameEdit()->text().trimmed();
        cattest::click(w, 2);
    });
    const QString shownName = s->grid()->currentIndex().siblingAtColumn(0).data().toString().trimmed();
    PLEDITA(s->grid(), kModify, s->counter(), s->window());
    EXPECT_TRUE(editor.seen());
    EXPECT_EQ(editing, shownName);  // the editor opened on the row under the cursor
    closeScreen();

    s = openScreen(PUBLICACIONES);
    ASSERT_TRUE(s);
    QTest::qWait(20);
    save(app->oWndMain, "publications-screen");
    EXPECT_EQ(column(s->grid()), QStringList{QString::fromUtf8("Cocina Fácil")});
    int pages = 0, shownPages = 0;
    QString pubName;
    // Each page of the editor's tab folder is made current in turn; the handler counts the visible
    // ones and saves one picture per page, numbered from 1.
    NextModal pubEditor([&](QWidget* w) {
        auto* dlg = static_cast<PublicationEditor*>(w);
        pubName = dlg->nameEdit()->text().trimmed();
        pages = dlg->folder()->count();
        for (int i = 0; i < pages; ++i) {
            dlg->folder()->setCurrentIndex(i);
            shownPages += dlg->folder()->widget(i)->isVisible();
            save(dlg, QStringLiteral("publications-editor-%1").arg(i + 1));
        }
        cattest::click(w, 2);
    });
    PUEDITA(s->grid(), kModify, s->counter(), s->window());
    EXPECT_EQ(pubName, QString::fromUtf8("Cocina Fácil"));
    EXPECT_GT(pages, 1);
    EXPECT_EQ(shownPages, pages);  // each page in turn on show
    closeScreen();

    // The tree screen is not opened through openScreen, so the tables are closed here before
    // FRANCESA.
    closeFilledTables();
    FRANCESA();
    ASSERT_TRUE(FrenchScreen::current());
    QTest::qWait(20);
    save(app->oWndMain, "frenchtree-screen");
    QTreeView* tree = FrenchScreen::current()->tree();
    EXPECT_EQ(column(tree), (QStringList{"Entradas", "Pescados"}));
    // Index (0,0) is Entradas; the first child of its first child, Sopas, should be Consomé.
    const QModelIndex starters = tree->model()->index(0, 0);
    EXPECT_EQ(tree->model()->rowCount(starters), 2);  // Sopas, Ensaladas
    EXPECT_EQ(tree->model()->index(0, 0, tree->model()->index(0, 0, starters)).data().toString().trimmed(),
              QString::fromUtf8("Consomé"));
    QLineEdit field;
    QString key, name;
    QStringList choices;
    // The picker's view is walked depth first, each node before its children, so every node of the
    // tree is listed.
    NextModal picker([&choices](QWidget* w) {
        save(w, "frenchtree-picker");
        if (auto* view = w->findChild<QAbstractItemView*>()) {
            // The walk is held in a std::function so that the lambda can call itself.
            std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
                for (int r = 0; r < view->model()->rowCount(parent); ++r) {
                    const QModelIndex i = view->model()->index(r, 0, parent);
                    choices << i.data().toString().trimmed();
                    walk(i);
                }
            };
            walk(QModelIndex());
        }
        cattest::click(w, 2);
    });
    // A bare line edit and empty key and name are passed; only the choices gathered by the handler
    // are checked.
    FRSELECCION(&field, key, name, nullptr);
    EXPECT_EQ(choices.size(), 5);  // every node to choose from
    EXPECT_TRUE(choices.contains(QString::fromUtf8("Consomé")));
}

}  // namespace
