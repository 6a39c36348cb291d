// What the program writes into a recipe is what the integrity pass keeps: a recipe written by any of
// its writers, passed through an index rebuild, yields no finding and keeps its coded fields as written.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "datastore/maintenance.h"
#include "editor_support.h"
#include "recipes/exchange.h"
#include "recipes/exchangedialogs.h"
#include "recipes/expresseditor.h"
#include "recipes/fulleditor.h"
#include "support/dbfread.h"
#include "support/typing.h"

using namespace editortest;
using recipes::ExpressEditor;
using recipes::RecipeEditor;

namespace {

class WrittenRecipes : public EditorTest {
  protected:
    // The index rebuild with its integrity pass, as the menu runs it: every table closed around it.
    datastore::Findings rebuild() {
        t.closeAll();
        datastore::SilentFeedback quiet;
        datastore::Context c{t.ws, std::filesystem::path(t.dir.path().toStdString()), quiet, {}};
        const datastore::RunResult r = datastore::rebuildIndexes(c);
        EXPECT_TRUE(r.complete) << r.stopped;
        t.openAll();
        return r.findings;
    }

    // Types as a person does, then Tab leaves the field (which runs its check).
    static void typeIn(QLineEdit* field, const char* text) {
        typingtest::typeAsAPerson(field, QString::fromUtf8(text));
        QTest::keyClick(field, Qt::Key_Tab);
    }
    static void pressOk(QWidget* dlg) { QTest::mouseClick(child<QPushButton>(dlg, 1), Qt::LeftButton); }

    // The recipe with that code stands current.
    void standOn(const char* code) {
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(2u);
        ASSERT_TRUE(re.seek(catalogue::padded(code, 10))) << code;
    }

    // The next full editor gets `act`, then OK.
    void inFullEditor(std::function<void(RecipeEditor*)> act) {
        onDialog("RE_EDIT_ES", [act](QDialog* d) {
            auto* e = qobject_cast<RecipeEditor*>(d);
            act(e);
            pressOk(e);
            if (e->isVisible()) {
                ADD_FAILURE() << "the editor refused to save";
                e->reject();
            }
        });
    }
};

}  // namespace

TEST_F(WrittenRecipes, EveryWritersRecipeGoesThroughARebuildWithoutAFinding) {
    struct Case {
        const char* code;  // of the recipe the writer leaves
        std::function<void()> write;
    } cases[] = {
        {"EXP",  // a new express recipe: its season, difficulty and calories are never shown
         [&] {
             onDialog("RE_EDIT_EXPRES_ES", [](QDialog* d) {
                 auto* e = qobject_cast<ExpressEditor*>(d);
                 typeIn(e->field(101), "Tortilla");
                 typeIn(e->field(102), "EXP");
                 pressOk(e);
             });
             REEDITAEXPRES(nullptr, 1);
         }},
        {"FULL",  // a new recipe in the full editor
         [&] {
             inFullEditor([](RecipeEditor* e) {
                 typeIn(e->titleField(), "Lentejas");
                 typeIn(e->codeField(), "FULL");
             });
             REEDITA(nullptr, 1);
         }},
        {"NONE",  // every season box cleared
         [&] {
             inFullEditor([](RecipeEditor* e) {
                 typeIn(e->titleField(), "Sin temporada");
                 typeIn(e->codeField(), "NONE");
                 auto* winter = e->page('A')->findChild<QCheckBox*>("129");
                 ASSERT_TRUE(winter && winter->isChecked());
                 QTest::mouseClick(winter, Qt::LeftButton, {}, QPoint(4, winter->height() / 2));
                 ASSERT_FALSE(winter->isChecked());
             });
             REEDITA(nullptr, 1);
         }},
        {"DUP",  // the express recipe duplicated
         [&] {
             standOn("EXP");
             inFullEditor([](RecipeEditor* e) { typeIn(e->codeField(), "DUP"); });
             REEDITA(nullptr, 3);
         }},
        {"EXP-2",  // the express recipe copied and pasted (the full editor opens on it)
         [&] {
             standOn("EXP");
             onDialog("RE_CLIPB1_ES", [](QDialog* d) {
                 QTest::mouseClick(d->findChild<QPushButton*>("button1"), Qt::LeftButton);
             });
             RECOPIAR();
             onDialog("RE_CLIPB2_ES", [this](QDialog* d) {
                 inFullEditor([](RecipeEditor*) {});
                 QTest::mouseClick(d->findChild<QPushButton*>("button1"), Qt::LeftButton);
             });
             REPEGAR(nullptr);
             msg::takeMessages();  // the code taken instead
         }},
        {"FULL-2",  // the new full recipe exported to a file and imported back
         [&] {
             dbf::WorkArea& re = t.area("RE");
             standOn("FULL");
             re.put("RESELECC", std::string("X"));
             re.commit();
             const std::filesystem::path file = std::filesystem::path(t.dir.path().toStdString()) / "r.cvl";
             dbf::WorkArea& md = t.ws.open(t.dir.filePath("intermed.dbf").toStdString(), "MD", false);
             exchange::exportRecipes(t.ws, md, "Vuelta", file);
             ASSERT_EQ(exchange::loadExchangeFile(file, md), "");
             exchange::ImportOptions options;
             options.fileName = "r.cvl";
             options.today = dbf::Date::today();
             exchange::importRecipes(t.ws, exchange::readExchangeRows(md), options);
             t.ws.close("MD");
         }},
    };
    for (const Case& c : cases) {
        c.write();
        EXPECT_EQ(app->nEdit, 0) << c.code;
        EXPECT_TRUE(msg::takeMessages().empty()) << c.code;
    }
    // The coded fields as an independent reader finds them in the file.
    auto coded = [this] {
        return oracletest::dbfreadRows(t.dir.filePath("recetas.dbf"),
                                       {"RECODIGO", "REPLATO", "REEPOCA", "REDIFICU", "RECALORI", "REINCORP"})
            .join('\n')
            .toStdString();
    };
    // What the writers leave: no season for the express recipe and its copies, winter for a new one.
    const std::string written = coded();
    EXPECT_EQ(written,
              "EXP|1|0|1|1|1\n"
              "FULL|1|1|1|1|1\n"
              "NONE|1|0|1|1|1\n"
              "DUP|1|0|1|1|1\n"
              "EXP-2|1|0|1|1|2\n"
              "FULL-2|1|1|1|1|2");

    const datastore::Findings findings = rebuild();
    EXPECT_TRUE(findings.empty()) << findings.text();
    EXPECT_EQ(coded(), written);
}
