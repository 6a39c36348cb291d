// The rules of the table screens over open tables, without dialogs: key checks, where a deletion
// leaves the table, the search's seek, the grid keys, and the cascades of the authors.
#include <gtest/gtest.h>
#include <QKeyEvent>

#include "catalogues/authors.h"
#include "catalogues/cascade.h"
#include "catalogues/rules.h"
#include "support.h"

using namespace catalogue;
using cattest::Author;
using cattest::Recipe;

namespace {

class RulesTest : public cattest::CatalogueTest {
  protected:
    void SetUp() override {
        cattest::CatalogueTest::SetUp();
        // record order differs from name order and from country order
        addAuthors({{"Marta", "Perú"},
                    {"ana", "España"},
                    {"Anabel", "Chile"},
                    {"Bruno", "Argentina"},
                    {"Zoe", "Bolivia"}});
        au().setOrder(1u);
    }
    Row authorRow(const std::string& name) {
        standOnAuthor(name);
        return readRow(au());
    }
};

TEST_F(RulesTest, KeyCheckVerdictInEveryMode) {
    const uint32_t ana = 2, bruno = 4;
    struct Case {
        const char* value;
        int mode;
        uint32_t edited;
        KeyVerdict verdict;
        uint32_t found;
    };
    const Case cases[] = {
        {"", kNew, 0, KeyVerdict::Required, 0},
        {"   ", kDuplicate, 0, KeyVerdict::Required, 0},
        {"", kLookup, 0, KeyVerdict::Accept, 0},
        {"ANA", kNew, 0, KeyVerdict::Exists, ana},        // any case
        {"Ana", kDuplicate, 0, KeyVerdict::Exists, ana},  // the copy cannot keep the name
        {"An", kNew, 0, KeyVerdict::Accept, 0},           // a beginning is not a name
        {"Ana", kModify, ana, KeyVerdict::Accept, ana},   // its own name
        {"Bruno", kModify, ana, KeyVerdict::Exists, bruno},
        {"Nadie", kModify, ana, KeyVerdict::Accept, 0},
        {"anabel", kLookup, 0, KeyVerdict::Accept, 3},
        {"Ana", kLookup, 0, KeyVerdict::Accept, ana},  // not Anabel
        {"Nadie", kLookup, 0, KeyVerdict::Unknown, 0},
    };
    au().setOrder(2u);
    au().goTo(5);
    for (const Case& c : cases) {
        const KeyResult r = checkKey(au(), 1, QString::fromUtf8(c.value), 50, c.mode, c.edited);
        EXPECT_EQ(r.verdict, c.verdict) << c.value << " mode " << c.mode;
        EXPECT_EQ(r.found, c.found) << c.value << " mode " << c.mode;
        EXPECT_EQ(au().order(), 2u);  // left as it was
        EXPECT_EQ(au().recNo(), 5u);
    }
}

TEST_F(RulesTest, DeletionStandsOnTheRowThatFollowedInTheCurrentOrder) {
    // Country order: Argentina(Bruno) Bolivia(Zoe) Chile(Anabel) España(ana) Perú(Marta)
    au().setOrder(2u);
    au().goTo(5);  // Zoe, second in this order; the row after it is Anabel (record 3)
    deleteAndPack(au());
    EXPECT_EQ(trim(au().getString("AUNOMBRE")), "Anabel");
    EXPECT_EQ(au().recCount(), 4u);

    // The last row of the order: the grid goes to the new last row.
    au().goBottom();
    ASSERT_EQ(trim(au().getString("AUNOMBRE")), "Marta");
    deleteAndPack(au());
    EXPECT_EQ(trim(au().getString("AUNOMBRE")), "ana");

    // Records before the deleted one are renumbered by nothing; after it by one: still the follower.
    au().setOrder(1u);
    standOnAuthor("ana");  // record 1 now; Anabel (2) follows
    deleteAndPack(au());
    EXPECT_EQ(trim(au().getString("AUNOMBRE")), "Anabel");
    EXPECT_EQ(authorNames(), (std::vector<std::string>{"Anabel", "Bruno"}));

    deleteAndPack(au());
    deleteAndPack(au());
    EXPECT_TRUE(au().eof());
    EXPECT_EQ(au().recCount(), 0u);
}

TEST_F(RulesTest, SearchFindsTheFirstKeyThatBeginsWithTheTextOrStaysPut) {
    au().goTo(4);
    EXPECT_TRUE(seekBeginning(au(), QStringLiteral("an")));
    EXPECT_EQ(trim(au().getString("AUNOMBRE")), "ana");
    EXPECT_FALSE(seekBeginning(au(), QStringLiteral("X")));
    EXPECT_EQ(trim(au().getString("AUNOMBRE")), "ana");
    au().setOrder(2u);
    EXPECT_TRUE(seekBeginning(au(), QString::fromUtf8("espa")));
    EXPECT_EQ(trim(au().getString("AUNOMBRE")), "ana");
    EXPECT_EQ(namesInOrder(au(), "AUNOMBRE"), (QStringList{"Bruno", "Zoe", "Anabel", "ana", "Marta"}));
    EXPECT_EQ(trim(au().getString("AUNOMBRE")), "ana");  // the list leaves the table where it was
}

TEST(Keys, OnlyKeysThatTypeAPrintableCharacterOpenTheSearch) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        KeyAction action;
        QChar first;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "\r", KeyAction::Modify, {}},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", KeyAction::Modify, {}},
        {Qt::Key_Insert, Qt::NoModifier, "", KeyAction::New, {}},
        {Qt::Key_Delete, Qt::NoModifier, "", KeyAction::Delete, {}},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", KeyAction::Close, {}},
        {Qt::Key_G, Qt::NoModifier, "g", KeyAction::Search, 'G'},
        {Qt::Key_G, Qt::ShiftModifier, "G", KeyAction::Search, 'G'},
        {Qt::Key_5, Qt::KeypadModifier, "5", KeyAction::Search, '5'},
        {Qt::Key_7, Qt::NoModifier, "7", KeyAction::Search, '7'},
        {Qt::Key_Ntilde, Qt::NoModifier, QString::fromUtf8("ñ"), KeyAction::Search, QChar(0xD1)},
        {Qt::Key_Comma, Qt::NoModifier, ",", KeyAction::Search, ','},
        // keys that type nothing, or nothing a name can hold
        {Qt::Key_F5, Qt::NoModifier, "", KeyAction::None, {}},
        {Qt::Key_Shift, Qt::ShiftModifier, "", KeyAction::None, {}},
        {Qt::Key_G, Qt::ControlModifier, "\x07", KeyAction::None, {}},
        {Qt::Key_G, Qt::AltModifier, "g", KeyAction::None, {}},
        {Qt::Key_Space, Qt::NoModifier, " ", KeyAction::None, {}},
        {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ł"), KeyAction::None, {}},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        const KeyDecision d = decideScreenKey(keyPressOf(&event));
        EXPECT_EQ(d.action, c.action) << c.text.toStdString();
        EXPECT_EQ(d.first, c.first) << c.text.toStdString();
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(decidePickerKey(keyPressOf(&enter)).action, KeyAction::Accept);
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    EXPECT_EQ(decidePickerKey(keyPressOf(&insert)).action, KeyAction::None);
}

TEST_F(RulesTest, RenameReachesEveryRecipeOfTheAuthorInAnyCase) {
    for (const char* author : {"ANA", "ana", "Ana  ", "Anabel", "Bruno", "aNa"})
        addRecipe({"Receta", author, "viejo@correo.es", "España"});
    const Row before = authorRow("ana");
    Row after = before;
    after.setText("AUNOMBRE", QStringLiteral("Ana"));
    Cascade c(ws());
    authorChangeCascade(c, before, after);
    EXPECT_EQ(c.writesTo("RE"), 4u);
    re().goTo(2);
    c.apply();
    EXPECT_EQ(re().recNo(), 2u);  // put back where it stood
    EXPECT_EQ(recipeField("REAUTOR"),
              (std::vector<std::string>{"Ana", "Ana", "Ana", "Anabel", "Bruno", "Ana"}));
    EXPECT_EQ(recipeField("REEMAIL")[0], "viejo@correo.es");  // only the name changed
}

TEST_F(RulesTest, AChangedMailOrCountryReachesTheRecipesUnderTheNewName) {
    addRecipe({"Uno", "ANA", "viejo@correo.es", "España"});
    addRecipe({"Dos", "Anabel", "otra@correo.es", "Chile"});
    addRecipe({"Tres", "ana", "viejo@correo.es", "España"});
    Row before = authorRow("ana");
    Row after = before;
    after.setText("AUEMAIL", QStringLiteral("nuevo@correo.es"));
    {
        Cascade c(ws());
        authorChangeCascade(c, before, after);
        c.apply();
    }
    EXPECT_EQ(recipeField("REAUTOR"), (std::vector<std::string>{"ANA", "Anabel", "ana"}));
    EXPECT_EQ(recipeField("REEMAIL"),
              (std::vector<std::string>{"nuevo@correo.es", "otra@correo.es", "nuevo@correo.es"}));
    EXPECT_EQ(recipeField("REPAIS"), (std::vector<std::string>{"España", "Chile", "España"}));

    // A new name and a new country together: the recipes renamed take the country too.
    before = after;
    after.setText("AUNOMBRE", QStringLiteral("Ana María"));
    after.setText("AUPAIS", QString::fromUtf8("Uruguay"));
    Cascade c(ws());
    authorChangeCascade(c, before, after);
    c.apply();
    EXPECT_EQ(recipeField("REAUTOR"), (std::vector<std::string>{"Ana María", "Anabel", "Ana María"}));
    EXPECT_EQ(recipeField("REPAIS"), (std::vector<std::string>{"Uruguay", "Chile", "Uruguay"}));

    // Nothing that recipes copy changed: nothing to write.
    Cascade none(ws());
    authorChangeCascade(none, after, after);
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(RulesTest, MergeGivesTheChosenAuthorsCopiesToOldAndExistingRecipes) {
    au().goTo(4);
    au().put("AUEMAIL", std::string("bruno@correo.es"));
    au().commit();
    addRecipe({"Uno", "ANA", "", "España"});
    addRecipe({"Dos", "bruno", "", ""});
    addRecipe({"Tres", "Anabel", "x@y.es", "Chile"});
    Cascade c(ws());
    authorMergeCascade(c, authorRow("ana"), authorRow("Bruno"));
    c.apply();
    EXPECT_EQ(recipeField("REAUTOR"), (std::vector<std::string>{"Bruno", "bruno", "Anabel"}));
    EXPECT_EQ(recipeField("REEMAIL"),
              (std::vector<std::string>{"bruno@correo.es", "bruno@correo.es", "x@y.es"}));
    EXPECT_EQ(recipeField("REPAIS"), (std::vector<std::string>{"Argentina", "Argentina", "Chile"}));
}

TEST_F(RulesTest, AFailedCascadeSaysSoAndLeavesTheRowsItDidNotReach) {
    for (const char* t : {"Uno", "Dos", "Tres", "Cuatro"}) addRecipe({t, "ana", "", ""});
    Cascade c(ws());
    c.put("RE", 1, {{"REAUTOR", std::string("Ana")}});
    c.put("RE", 2, {{"REAUTOR", std::string("Ana")}});
    c.put("RE", 3, {{"NOEXISTE", std::string("x")}});  // the engine refuses this write
    c.put("RE", 4, {{"REAUTOR", std::string("Ana")}});
    try {
        c.apply();
        FAIL() << "the cascade should have failed";
    } catch (const CascadeError& e) {
        EXPECT_EQ(e.done(), 2u);
        EXPECT_EQ(e.total(), 4u);
        EXPECT_TRUE(e.text().contains(QString::fromUtf8("los demás quedan como estaban")));
    }
    EXPECT_EQ(recipeField("REAUTOR"), (std::vector<std::string>{"Ana", "Ana", "ana", "ana"}));

    // A table that cannot be read fails while planning: nothing written at all.
    Cascade unread(ws());
    EXPECT_THROW(unread.rewrite("XX", [](dbf::WorkArea&) { return FieldValues{}; }), CascadeError);
}

}  // namespace
