// What keeps the catalogues consistent with the recipes, screen by screen: lists of uses that agree with
// the counters (also after an index rebuild), pickers that open on the calling field's value, names that
// cannot collide or break a recipe's lists, the counters of new entries, the limits of the rating scale
// and of an author's country, and a refused field that is checked again each time it is left.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStandardItem>
#include <QTreeView>
#include <filesystem>

#include "catalogues/authors.h"
#include "catalogues/diets.h"
#include "catalogues/dishtypes.h"
#include "catalogues/frenchtree.h"
#include "catalogues/mainingredients.h"
#include "catalogues/nameeditor.h"
#include "catalogues/publications.h"
#include "catalogues/ratings.h"
#include "datastore/maintenance.h"
#include "datastore/schema.h"
#include "ingredients/actions.h"
#include "ingredients/families.h"
#include "ingredients/places.h"
#include "ingredients/suppliers.h"
#include "screens_support.h"
#include "support/dbfread.h"
#include "ui/tabs.h"
#include "ui/tagever.h"
#include "ui/vmenu.h"

using namespace catalogue;
using cattest::Fields;
using shelltest::NextModal;

namespace {

std::string s(const char* text) {
    return std::string(text);
}

class Consistency : public cattest::ScreensTest {
  protected:
    // The index rebuild with its integrity pass, as the menu runs it: every table closed around it.
    void rebuild() {
        // Any table still open is closed first, so the rebuild below works on the files alone and
        // the screens reopen them afterwards.
        closeAllTables();
        datastore::SilentFeedback quiet;
        datastore::Context c{ws(), std::filesystem::path(app->cDbfPath.toStdString()), quiet, {}};
        // ASSERT_TRUE in a void helper only returns from rebuild(), so the calling test goes on
        // after a failed rebuild and fails on the checks that follow.
        ASSERT_TRUE(datastore::rebuildIndexes(c).complete);
    }
    // Stands the screen's table on the entry of that name (any case; in the order of `tab` when given).
    void standOn(TableScreen* s, const std::string& alias, const char* field, const std::string& name,
                 int tab = 0) {
        // The order is chosen before the search so the grid is positioned in that order; a tab of
        // 0 keeps the order the screen opened with.
        if (tab) s->tabs()->SetOption(tab);
        dbf::WorkArea& a = area(alias);
        uint32_t recno = 0;
        // The scan stops on the first match because the condition tests recno, but the skip() of
        // that pass has already run, so the area ends one record past the match.
        for (a.goTop(); !a.eof() && !recno; a.skip())
            if (sameName(a.getString(field), ansi(name))) recno = a.recNo();
        // A record number of 0 means no row matched; the failure message names the entry that was
        // looked for.
        ASSERT_NE(recno, 0u) << name;
        // Goes back to the matching record, since the loop's last skip() moved past it.
        a.goTo(recno);
        // Brings the grid and the counter onto the record just reached, so the screen's actions
        // work on that entry.
        refreshAfter(s->grid(), s->counter());
    }
    // The titles the list of uses shows when `open` opens it.
    QStringList uses(const std::function<void()>& open) {
        QStringList titles;
        // The handler is set up before open() runs, so it catches the modal list that the action
        // opens.
        NextModal list([&](QWidget* w) {
            // The list's grid is control 110; only its first column, the recipe title, is read.
            QTableView* grid = control<QTableView>(w, 110);
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                titles << grid->model()->index(r, 0).data().toString().trimmed();
            // Clicking control 1 closes the list, which lets open() return.
            cattest::click(w, 1);
        });
        open();
        // EXPECT rather than ASSERT, so an empty list of titles is still returned when no list
        // appeared.
        EXPECT_TRUE(list.seen());
        return titles;
    }
    // Field values of the rows of a table's file as python's dbfread reads them, one line per row.
    QStringList readBack(const std::string& alias, const char* field) {
        std::string file;
        // Finds the table's file name by its alias; an unknown alias leaves the name empty.
        for (const auto& t : schema::tables())
            if (t.alias == alias) file = t.fileName(".dbf");
        // The rows are read by dbfread, a reader separate from the program, so the test checks
        // what the file on disk holds in record order, not the program's own view of it.
        return oracletest::dbfreadRows(app->cDbfPath + QString::fromStdString(file),
                                       {QString::fromLatin1(field)});
    }
};

// --- lists of uses -------------------------------------------------------------------------------------

TEST_F(Consistency, ListsOfUsesAgreeWithTheCountersAfterARebuild) {
    // One entry in each catalogue; the recipes below name each entry in other letter cases.
    addRow("AU", {{"AUNOMBRE", s("Lucía Pérez")}});
    // Dish types carry a number in PLPLATO: Carnes has 3, the same number as its tab in the cases
    // below, and Asado has 6 and is named by recipes in RETIPOCOC.
    addRow("PL", {{"PLPLATO", s("3")}, {"PLTIPO", s("Carnes")}});
    addRow("PL", {{"PLPLATO", s("6")}, {"PLTIPO", s("Asado")}});
    addRow("PU", {{"PUNOMBRE", s("Gastronomía Hoy")}});
    addRow("IP", {{"IPINGRED", s("Arroz")}});
    addRow("DI", {{"DIDIETA", s("Sin gluten")}});
    addRow("VA", {{"VAORDEN", 1.0}, {"VAVALORAC", s("Buena")}});
    // The classification entry is keyed by its level numbers; the recipes refer to it through
    // REFRTIPO.
    addRow("FR", {{"FRN1", 1.0}, {"FRTIPO", s("Consomé")}});
    // The recipes name them in other letter cases; the rebuild upper-cases the dish types.
    addRecipes({{{"RETITULO", s("Ternera guisada")},
                 {"REAUTOR", s("LUCÍA PÉREZ")},
                 {"REPLATO", s("3")},
                 {"RETIPO", s("carnes")},
                 {"RETIPOCOC", s("Asado")},
                 {"REPUBLICA", s("gastronomía hoy")},
                 {"REINGPRI", s("ARROZ")},
                 {"REDIETAS", s("sin gluten; ")},
                 {"REVALORAC", s("buena")},
                 {"REFRTIPO", s("CONSOMÉ")}},
                {{"RETITULO", s("Cordero")},
                 {"REAUTOR", s("lucía pérez")},
                 {"REPLATO", s("3")},
                 {"RETIPO", s("Carnes")},
                 {"RETIPOCOC", s("ASADO")},
                 {"REPUBLICA", s("Gastronomía Hoy")},
                 {"REINGPRI", s("arroz")},
                 {"REDIETAS", s("Vegana; SIN GLUTEN; ")},
                 {"REVALORAC", s("Buena")},
                 {"REVAORDEN", 1.0},
                 {"REFRTIPO", s("consomé")}},
                {{"RETITULO", s("Pollo")},
                 {"REAUTOR", s("Lucía Pérez")},
                 {"REPLATO", s("2")},
                 {"RETIPO", s("Carnes")}},
                {{"RETITULO", s("Otro")}, {"REAUTOR", s("Lucía Pérez Gómez")}}});
    // Rows added with addRow have no counters of their own; the counters compared below are the
    // ones this rebuild writes from the recipes.
    rebuild();

    // One row per catalogue screen: the screen's command, where the entry lives, the counter field
    // and the titles its list should show.
    struct Case {
        void (*command)();
        std::string alias;
        const char* field;
        const char* name;
        int tab;  // of the entry's order, 0: as the screen opens
        const char* counter;
        QStringList titles;  // in the list's order
    } cases[] = {
        {AUTORES, "AU", "AUNOMBRE", "Lucía Pérez", 0, "AURECETAS", {"Cordero", "Pollo", "Ternera guisada"}},
        {PLATOS, "PL", "PLTIPO", "Carnes", 3, "PLRECETAS", {"Cordero", "Ternera guisada"}},
        {PLATOS, "PL", "PLTIPO", "Asado", 6, "PLRECETAS", {"Cordero", "Ternera guisada"}},
        {PUBLICACIONES, "PU", "PUNOMBRE", "Gastronomía Hoy", 0, "PURECETAS", {"Cordero", "Ternera guisada"}},
        {INGREDPRIN, "IP", "IPINGRED", "Arroz", 0, "IPRECETAS", {"Cordero", "Ternera guisada"}},
        {DIETAS, "DI", "DIDIETA", "Sin gluten", 0, "DIRECETAS", {"Cordero", "Ternera guisada"}},
        {VALORACIONES, "VA", "VAVALORAC", "Buena", 0, "VARECETAS", {"Cordero", "Ternera guisada"}},
    };
    // Each case opens its screen, stands on the entry, reads that entry's counter, then checks the
    // titles against the expected titles and against the counter. Worked example: for Carnes
    // (PLPLATO 3), "Pollo" holds Carnes but dish number 2, so it is left out and both the list and
    // the counter give 2. For the author, "Otro" by "Lucía Pérez Gómez" is not a use of "Lucía
    // Pérez", even though that name begins the same. "Cordero" holds "Vegana; SIN GLUTEN; " and
    // still counts for "Sin gluten".
    for (const Case& c : cases) {
        TableScreen* s = openScreen(c.command);
        ASSERT_NE(s, nullptr) << c.name;
        standOn(s, c.alias, c.field, c.name, c.tab);
        // The counter is read after standOn, so it comes from the entry's own record.
        const int counter = static_cast<int>(area(c.alias).getNumber(c.counter));
        const QStringList titles = uses([s] { s->runAction("Ver recetas"); });
        EXPECT_EQ(titles, c.titles) << c.name;
        // The counter must equal the number of titles the list shows.
        EXPECT_EQ(titles.size(), counter) << c.name;
        // Each screen is closed before the next case, so the two Platos cases each start from a
        // freshly opened screen.
        closeScreen();
    }
    // The classification keeps no counter: its list shows what a rename reaches.
    closeFilledTables();
    FRANCESA();
    FrenchScreen* tree = FrenchScreen::current();
    ASSERT_NE(tree, nullptr);
    // The tree has no grid to stand on, so the item is selected directly by its key.
    tree->tree()->setCurrentIndex(FRSEARCHITEM(tree->tree(), nullptr, " 1 0 0 0 0")->index());
    // Both recipes spell the type in other cases ("CONSOMÉ", "consomé") and are still listed.
    EXPECT_EQ(uses([tree] { tree->runAction("Ver recetas"); }), (QStringList{"Cordero", "Ternera guisada"}));
    closeScreen();
}

// A main ingredient's name may be longer than the copy a recipe holds (a name from another tool): the
// rename and the deletion reach the recipes holding the cut copy, in any case, as its list of uses and
// its counter do, and leave a shorter name that begins the same alone; the rebuild then adds nothing.
TEST_F(Consistency, ALongMainIngredientRenamedAndDeletedReachesItsCutCopyInTheRecipes) {
    // In the ANSI code page "ú" takes one byte, so the name is 24 bytes, while the recipes' copies
    // below, "Garbanzos de Fuentes", are 20 bytes.
    ASSERT_EQ(ansi("Garbanzos de Fuentesaúco").size(), 24u);
    addRow("IP", {{"IPINGRED", s("Garbanzos de Fuentesaúco")}});
    // A shorter name that begins the same; it must not be matched by the cut copies, nor should
    // they match it.
    addRow("IP", {{"IPINGRED", s("Garbanzos")}});
    addRecipes({{{"RETITULO", s("Cocido")}, {"REINGPRI", s("Garbanzos de Fuentes")}},
                {{"RETITULO", s("Potaje")}, {"REINGPRI", s("GARBANZOS DE FUENTES")}},
                {{"RETITULO", s("Hummus")}, {"REINGPRI", s("Garbanzos")}}});
    rebuild();
    const QStringList before{QString::fromUtf8("Garbanzos de Fuentesaúco"), "Garbanzos"};
    // Both entries survive the rebuild, so the rebuild does not merge the long name with its cut
    // copy.
    ASSERT_EQ(readBack("IP", "IPINGRED"), before) << "the rebuild found both entries";

    TableScreen* s = openScreen(INGREDPRIN);
    ASSERT_NE(s, nullptr);
    standOn(s, "IP", "IPINGRED", "Garbanzos de Fuentesaúco");
    // The cut copy matches the long name in either case; "Hummus", which holds the shorter
    // "Garbanzos", is not in the list.
    EXPECT_EQ(uses([s] { s->runAction("Ver recetas"); }), (QStringList{"Cocido", "Potaje"}));
    NextModal rename([](QWidget* w) {
        QLineEdit* name = static_cast<EditorForm*>(w)->nameEdit();
        // Ctrl+A selects the old name, so the typed text replaces it.
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, "Garbanzos pedrosillanos");
        QTest::mouseClick(static_cast<EditorForm*>(w)->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(s->runAction("Modificar"));
    EXPECT_TRUE(rename.seen());
    // The 23-byte new name is stored in the recipes as its first 20 bytes, "Garbanzos pedrosilla";
    // "Hummus" keeps "Garbanzos".
    EXPECT_EQ(readBack("RE", "REINGPRI"),
              (QStringList{"Garbanzos pedrosilla", "Garbanzos pedrosilla", "Garbanzos"}));
    // The list still reaches both recipes through the new cut copy.
    EXPECT_EQ(uses([s] { s->runAction("Ver recetas"); }), (QStringList{"Cocido", "Potaje"}));

    // Answers yes ahead of time to the confirmation that the deletion asks.
    msg::queueAnswer(true);
    EXPECT_TRUE(s->runAction("Borrar"));
    // The question is followed by CRLF and the entry's full, uncut name.
    EXPECT_EQ(messages(), QStringList{QString::fromUtf8("¿ Está seguro de querer borrar este ingrediente "
                                                        "principal ?\r\nGarbanzos pedrosillanos")});
    // Deleting empties the cut copies in both recipes and leaves the shorter name alone.
    EXPECT_EQ(readBack("RE", "REINGPRI"), (QStringList{"", "", "Garbanzos"}));
    closeScreen();

    // No recipe holds the deleted name any more, so this rebuild makes no entry from it;
    // "Garbanzos" counts only "Hummus".
    rebuild();
    EXPECT_EQ(readBack("IP", "IPINGRED"), QStringList{"Garbanzos"}) << "no entry made again";
    EXPECT_EQ(readBack("IP", "IPRECETAS"), QStringList{"1"});
}

// --- pickers -------------------------------------------------------------------------------------------

TEST_F(Consistency, PickersOpenOnTheFieldsValueAsTheNameOrderKeysIt) {
    // Three entries per catalogue so that the picker has rows both above and below the one it
    // should open on.
    for (const char* name : {"Ana", "Lucía Pérez", "Zoe"}) addRow("AU", {{"AUNOMBRE", s(name)}});
    for (const char* name : {"Carnes", "Sopas", "Verduras"})
        addRow("PL", {{"PLPLATO", s("1")}, {"PLTIPO", s(name)}});
    for (const char* name : {"Arguiñano", "Gastronomía Hoy", "Sabores"})
        addRow("PU", {{"PUNOMBRE", s(name)}});
    for (const char* name : {"Arroz", "Lentejas", "Pollo"}) addRow("IP", {{"IPINGRED", s(name)}});
    for (const char* name : {"ACME SA", "Bodegas", "Zumos"}) addRow("PR", {{"PRNOMBRE", s(name)}});
    for (const auto& [position, name] :
         std::vector<std::pair<double, const char*>>{{1, "Mala"}, {2, "Buena"}, {3, "Excelente"}})
        addRow("VA", {{"VAORDEN", position}, {"VAVALORAC", s(name)}});
    // The calling field that the pickers write into when a row is chosen.
    QLineEdit field;
    QString value;
    int position = 0;
    struct Case {
        const char* typed;  // what the calling field holds
        std::function<void(const QString&)> pick;
        const char* shown;  // the picker's row when it opens
    } cases[] = {
        {"lucía pérez", [&](const QString& v) { AUSELECCION(v, &field); }, "Lucía Pérez"},
        {"LUCÍA PÉREZ", [&](const QString& v) { AUSELECCION(v, &field); }, "Lucía Pérez"},
        {" zoe", [&](const QString& v) { AUSELECCION(v, &field); }, "Zoe"},
        {"sopas", [&](const QString& v) { PLSELECCION(v, &field, 2); }, "Sopas"},
        {"gastronomía hoy", [&](const QString& v) { PUSELECCION(v, &field); }, "Gastronomía Hoy"},
        {"lentejas",
         [&](const QString& v) {
             // This picker receives its text through the `value` variable instead of the temporary
             // used by the other cases.
             value = v;
             IPSELECCION(value, &field);
         },
         "Lentejas"},
        {"bodegas", [&](const QString& v) { PRSELECCION(v, &field); }, "Bodegas"},
        // the scale in position order, open on the field's rating
        {"BUENA",
         [&](const QString& v) {
             // The rating picker also takes `position`; the scale is listed in position order, not
             // by name.
             value = v;
             VASELECCION(value, &field, position);
         },
         "Buena"},
        {"nadie", [&](const QString& v) { AUSELECCION(v, &field); }, "Ana"},  // not found: the top
    };
    // Each case fills the calling field, runs its picker and reads the row the picker opened on,
    // then leaves with Esc. Worked example: " zoe" opens on "Zoe", so a leading blank and the
    // letter case are ignored; "nadie" matches no author and opens on the top row, "Ana".
    for (const Case& c : cases) {
        QString shown;
        NextModal pick([&](QWidget* w) {
            auto* dlg = static_cast<PickerDialog*>(w);
            // The current row is read as soon as the picker opens, before any key is pressed.
            shown = dlg->grid()->currentIndex().data().toString().trimmed();
            // Esc closes the picker without choosing a row.
            QTest::keyClick(dlg->grid(), Qt::Key_Escape);
        });
        field.setText(QString::fromUtf8(c.typed));
        c.pick(field.text());
        EXPECT_TRUE(pick.seen()) << c.typed;
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(field.text(), QString::fromUtf8(c.typed)) << "an Esc changes nothing";
    }
    // No case may raise a message, and nEdit must stay at 0 after every picker.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(Consistency, ARenameOrDeletionInsideAPickerCarriesIntoTheCallingField) {
    addRow("PU", {{"PUNOMBRE", s("Gastronomía Hoy")}});
    addRow("PU", {{"PUNOMBRE", s("Sabores")}});
    addRow("AU", {{"AUNOMBRE", s("Ana")}, {"AUEMAIL", s("ana@correo.es")}, {"AUPAIS", s("España")}});
    QLineEdit field, mail, country;
    // Renamed with the picker's "&Modificar", then the picker cancelled: the field takes the new name.
    field.setText(QString::fromUtf8("gastronomía hoy"));
    // Inside the picker, a second handler is set up before "&Modificar" (button 411) is clicked,
    // so it catches the editor that the button opens.
    NextModal pick([&](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        NextModal rename([&](QWidget* e) {
            auto* editor = static_cast<EditorForm*>(e);
            // End puts the cursor after the name, so the typed " 2" is appended.
            QTest::keyClick(editor->nameEdit(), Qt::Key_End);
            QTest::keyClicks(editor->nameEdit(), " 2");
            QTest::mouseClick(editor->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(dlg->button(411), Qt::LeftButton);
        // Button 2 cancels the picker; the rename has already been saved.
        QTest::mouseClick(dlg->button(2), Qt::LeftButton);
    });
    PUSELECCION(field.text(), &field);
    // The field held "gastronomía hoy" and now holds the renamed entry in its stored spelling.
    EXPECT_EQ(field.text(), QString::fromUtf8("Gastronomía Hoy 2"));
    EXPECT_EQ(texts("PU", "PUNOMBRE"), (std::vector<std::string>{"Gastronomía Hoy 2", "Sabores"}));
    // Another entry renamed leaves the field alone.
    NextModal other([&](QWidget* w) {
        auto* dlg = static_cast<PickerDialog*>(w);
        // Down moves from the entry the field names to "Sabores", the next one by name.
        QTest::keyClick(dlg->grid(), Qt::Key_Down);
        NextModal rename([&](QWidget* e) {
            QTest::keyClick(static_cast<EditorForm*>(e)->nameEdit(), Qt::Key_End);
            QTest::keyClicks(static_cast<EditorForm*>(e)->nameEdit(), "!");
            QTest::mouseClick(static_cast<EditorForm*>(e)->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(dlg->button(411), Qt::LeftButton);
        QTest::mouseClick(dlg->button(2), Qt::LeftButton);
    });
    PUSELECCION(field.text(), &field);
    // The field names an entry that was not renamed, so it keeps its text.
    EXPECT_EQ(field.text(), QString::fromUtf8("Gastronomía Hoy 2"));
    // Deleted with "&Borrar": the field is emptied.
    NextModal remove([&](QWidget* w) {
        msg::queueAnswer(true);
        QTest::mouseClick(static_cast<PickerDialog*>(w)->button(412), Qt::LeftButton);
        QTest::mouseClick(static_cast<PickerDialog*>(w)->button(2), Qt::LeftButton);
    });
    PUSELECCION(field.text(), &field);
    EXPECT_EQ(field.text(), "");
    // Only "Sabores!" is left, carrying the "!" from the rename just above.
    EXPECT_EQ(texts("PU", "PUNOMBRE"), (std::vector<std::string>{"Sabores!"}));
    // The author's e-mail and country follow the author's row.
    field.setText("Ana");
    NextModal author([&](QWidget* w) {
        NextModal rename([&](QWidget* e) {
            auto* editor = static_cast<AuthorEditor*>(e);
            // Field 106 of the author editor holds the e-mail, as the check on `mail` below shows.
            editor->field(106)->setText("ana@otro.es");
            QTest::keyClick(editor->nameEdit(), Qt::Key_End);
            QTest::keyClicks(editor->nameEdit(), " Gil");
            QTest::mouseClick(editor->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(static_cast<PickerDialog*>(w)->button(411), Qt::LeftButton);
        QTest::mouseClick(static_cast<PickerDialog*>(w)->button(2), Qt::LeftButton);
    });
    // The e-mail and country fields are filled from the author's row after the rename; the country
    // was not edited and stays "España".
    AUSELECCION(field.text(), &field, &mail, &country);
    EXPECT_EQ(field.text(), "Ana Gil");
    EXPECT_EQ(mail.text(), "ana@otro.es");
    EXPECT_EQ(country.text(), QString::fromUtf8("España"));
    // Reads the messages shown, so none are left over.
    messages();
}

TEST_F(Consistency, TheDietCloudFollowsARenameOrDeletionInsideThePicker) {
    addRow("DI", {{"DIDIETA", s("Baja en sal")}});
    addRow("DI", {{"DIDIETA", s("Vegana")}});
    // The cloud starts with both diets, in an order other than the picker's order by name.
    QStringList list{"Vegana", "Baja en sal"};
    TTagEver cloud;
    cloud.SetItems(list);
    NextModal pick([&](QWidget* w) {
        // The picker is ordered by name, so it opens with "Baja en sal" at the top.
        auto* dlg = static_cast<PickerDialog*>(w);  // at the top: "Baja en sal"
        NextModal rename([&](QWidget* e) {
            auto* editor = static_cast<EditorForm*>(e);
            editor->nameEdit()->setText("Hiposódica");
            QTest::mouseClick(editor->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(dlg->button(411), Qt::LeftButton);
        // After the rename, the order by name is "Hiposódica", "Vegana", so Down reaches "Vegana".
        QTest::keyClick(dlg->grid(), Qt::Key_Down);  // Vegana
        msg::queueAnswer(true);
        QTest::mouseClick(dlg->button(412), Qt::LeftButton);
        QTest::mouseClick(dlg->button(2), Qt::LeftButton);
    });
    DISELECCION(list, &cloud);
    // The rename replaced "Baja en sal" in the cloud, and the deletion removed "Vegana".
    EXPECT_EQ(cloud.texts(), QStringList{QString::fromUtf8("Hiposódica")});
    // The caller's list is updated as well as the cloud.
    EXPECT_EQ(list, QStringList{QString::fromUtf8("Hiposódica")});
    messages();
}

// --- names ---------------------------------------------------------------------------------------------

TEST_F(Consistency, NamesThatWouldCollideOrBreakAListAreRefusedOrTrimmed) {
    // Existing names that the cases below collide with.
    addRow("PL", {{"PLPLATO", s("6")}, {"PLTIPO", s("Al horno")}});
    addRow("DI", {{"DIDIETA", s("Vegana")}});
    // Each case types a name, and notes when the editor has them, clicks OK, then checks what was
    // said and what the table holds afterwards.
    struct Case {
        void (*command)();
        int tab;            // the order the editor works in, 0: as the screen opens
        const char* name;   // typed into the name field
        const char* notes;  // typed into the notes, when the editor has them
        QStringList said;   // what OK says
        std::string alias;
        const char* field;
        std::vector<std::string> stored;  // the table's names afterwards
    } cases[] = {
        {DIETAS,
         0,
         "Baja; sal",
         nullptr,
         {QString::fromUtf8(
             "El nombre de una dieta no puede llevar \";\": separa las dietas de cada receta.")},
         "DI",
         "DIDIETA",
         {"Vegana"}},
        {PLATOS,
         6,
         " al horno",
         nullptr,
         {QString::fromUtf8("Categoría de plato o cocinado existente.")},
         "PL",
         "PLTIPO",
         {"Al horno"}},
        {PLATOS, 6, "  A la brasa  ", nullptr, {}, "PL", "PLTIPO", {"Al horno", "A la brasa"}},
        {AUTORES,
         0,
         "Łosoś",
         nullptr,
         {QString::fromUtf8(
             "Estos caracteres no se pueden guardar: Ł ś\r\nCámbielos por otros antes de guardar.")},
         "AU",
         "AUNOMBRE",
         {}},
        {AUTORES,
         0,
         "Ana",
         "⅓ de taza 😀",
         {QString::fromUtf8(
             "Estos caracteres no se pueden guardar: ⅓ 😀\r\nCámbielos por otros antes de guardar.")},
         "AU",
         "AUNOMBRE",
         {}},
    };
    for (const Case& c : cases) {
        TableScreen* s = openScreen(c.command);
        ASSERT_NE(s, nullptr);
        if (c.tab) s->tabs()->SetOption(c.tab);
        QStringList said;
        NextModal add([&](QWidget* w) {
            auto* editor = static_cast<EditorForm*>(w);
            editor->nameEdit()->setText(QString::fromUtf8(c.name));
            // The first QPlainTextEdit in the editor is taken as its notes.
            if (c.notes) editor->findChild<QPlainTextEdit*>()->setPlainText(QString::fromUtf8(c.notes));
            QTest::mouseClick(editor->okButton(), Qt::LeftButton);
            // Messages are collected right after OK, while the editor is still open.
            said = messages();
            // A refused OK leaves the editor open; it is cancelled so that runAction can return.
            if (editor->isVisible()) QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        });
        s->runAction("Nuevo");
        EXPECT_TRUE(add.seen()) << c.name;
        EXPECT_EQ(said, c.said) << c.name;
        EXPECT_EQ(texts(c.alias, c.field), c.stored) << c.name;
        closeScreen();
    }
}

TEST_F(Consistency, ARefusedNameIsCheckedAgainEachTimeTheFieldIsLeft) {
    addRow("PL", {{"PLPLATO", s("1")}, {"PLTIPO", s("CEB")}});
    TableScreen* s = openScreen(PLATOS);
    ASSERT_NE(s, nullptr);
    QStringList first, second;
    NextModal add([&](QWidget* w) {
        auto* editor = static_cast<NameEditor*>(w);
        // The refusal is raised when the name field is left, so the editor must be active and the
        // field must have the focus before keys are sent.
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        editor->nameEdit()->setFocus();
        QTRY_VERIFY(editor->nameEdit()->hasFocus());  // a loaded machine may hand it over late
        QTest::keyClicks(editor->nameEdit(), "CEB");
        // Tab leaves the field, which runs the check on "CEB".
        QTest::keyClick(editor->nameEdit(), Qt::Key_Tab);
        first = messages();
        // typed straight after the refusal: the field has the focus again, and leaving it checks again
        EXPECT_TRUE(editor->nameEdit()->hasFocus());
        // "ceb" is refused as the same name; the expected empty text below shows nothing of the
        // first "CEB" is left.
        QTest::keyClicks(editor->nameEdit(), "ceb");
        QTest::keyClick(editor->nameEdit(), Qt::Key_Tab);
        second = messages();
        EXPECT_EQ(editor->nameEdit()->text(), "");
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    });
    s->runAction("Nuevo");
    const QStringList exists{QString::fromUtf8("Categoría de plato o cocinado existente.")};
    EXPECT_EQ(first, exists);
    EXPECT_EQ(second, exists);
    // Neither attempt adds a row.
    EXPECT_EQ(texts("PL", "PLTIPO"), std::vector<std::string>{"CEB"});
}

// --- counters and limits -------------------------------------------------------------------------------

TEST_F(Consistency, NewAndDuplicatedEntriesCountZeroAsAnotherReaderSeesThem) {
    struct Case {
        // Each case pairs a catalogue's screen definition with a name that is new in its table.
        const ScreenDef& def;
        const char* name;
    } cases[] = {
        {authorsScreen(), "Ana"},
        {dishTypesScreen(), "Sopas"},
        {ratingsScreen(), "Buena"},
        {publicationsScreen(), "Sabores"},
        {mainIngredientsScreen(), "Arroz"},
        {dietsScreen(), "Vegana"},
        {ingredients::suppliersScreen(), "ACME"},
        {ingredients::placesScreen(), "Nevera"},
        {ingredients::actionsScreen(), "LAVAR"},
        {ingredients::familiesScreen(), "Frutas"},
    };
    for (const Case& c : cases) {
        // The dish types are edited with their table set to order 2.
        if (c.def.alias == "PL") area("PL").setOrder(2u);
        // Each catalogue gets one new entry and one duplicate, named with " 2" so that it does not
        // collide with the first.
        for (int mode : {kNew, kDuplicate}) {
            NextModal add([&](QWidget* w) {
                auto* editor = static_cast<EditorForm*>(w);
                editor->nameEdit()->setText(QString::fromUtf8(c.name) + (mode == kDuplicate ? " 2" : ""));
                QTest::mouseClick(editor->okButton(), Qt::LeftButton);
            });
            // editEntry is called with no grid, so only the definition drives the editor.
            EXPECT_EQ(editEntry(c.def, nullptr, mode), true) << c.def.alias << mode;
        }
    }
    EXPECT_TRUE(messages().isEmpty());
    // The tables are closed so that the files are complete before the separate reader reads them.
    closeAllTables();
    for (const Case& c : cases)
        EXPECT_EQ(readBack(c.def.alias, c.def.counterField.c_str()), (QStringList{"0", "0"})) << c.def.alias;
}

TEST_F(Consistency, TheRatingScaleTakesNoHundredthRating) {
    // Positions 1 to 98 are taken, which leaves room for one more in a two-digit order.
    for (int i = 1; i <= 98; ++i)
        addRow("VA", {{"VAORDEN", double(i)}, {"VAVALORAC", QStringLiteral("Nota %1").arg(i).toStdString()}});
    TableScreen* s = openScreen(VALORACIONES);
    ASSERT_NE(s, nullptr);
    // The 99th fits the two digits of its position.
    NextModal add([](QWidget* w) {
        static_cast<EditorForm*>(w)->nameEdit()->setText("Nota 99");
        QTest::mouseClick(static_cast<EditorForm*>(w)->okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(s->runAction("Nuevo"));
    EXPECT_EQ(area("VA").recCount(), 99u);
    // The new rating takes the next position, 99.
    EXPECT_EQ(area("VA").getNumber("VAORDEN"), 99);
    // The 100th, new or duplicated, is refused before any editor opens.
    for (const char* action : {"Nuevo", "Duplicar"}) {
        // The handler closes any window that appears within 200 ms; none should appear.
        NextModal none([](QWidget* w) { w->close(); }, 200);
        // The action still reports true even though it is refused.
        EXPECT_TRUE(s->runAction(action));
        EXPECT_FALSE(none.seen()) << action;
        EXPECT_EQ(messages(),
                  QStringList{QString::fromUtf8(
                      "La escala ya tiene 99 valoraciones, las que caben en su orden de dos cifras: "
                      "no se puede añadir otra.\r\nAgrupe o borre alguna antes.")})
            << action;
        // The refusal adds no row and leaves nEdit at 0.
        EXPECT_EQ(area("VA").recCount(), 99u);
        EXPECT_EQ(app->nEdit, 0);
    }
}

TEST_F(Consistency, AnAuthorsCountryKeepsWithinWhatTheRecipesHold) {
    // An older country of 30 characters, longer than a recipe keeps.
    addRow("AU", {{"AUNOMBRE", s("Ana")}, {"AUPAIS", s("República Centroafricana (RCA)")}});  // 30
    TableScreen* s = openScreen(AUTORES);
    ASSERT_NE(s, nullptr);
    QString older, typed;
    NextModal modify([&](QWidget* w) {
        // Field 104 of the author editor holds the country.
        older = static_cast<AuthorEditor*>(w)->field(104)->text();
        QTest::mouseClick(static_cast<AuthorEditor*>(w)->cancelButton(), Qt::LeftButton);
    });
    s->runAction("Modificar");
    // The editor shows the older country whole and does not cut it when it loads.
    EXPECT_EQ(older, QString::fromUtf8("República Centroafricana (RCA)"));  // an older one is shown whole
    NextModal add([&](QWidget* w) {
        auto* editor = static_cast<AuthorEditor*>(w);
        editor->nameEdit()->setText("Bruno");
        editor->field(104)->setFocus();
        // The length limit applies to typing: only the first 20 characters enter the field.
        QTest::keyClicks(editor->field(104), "Islas Georgias del Sur y Sandwich");
        typed = editor->field(104)->text();
        QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    });
    s->runAction("Nuevo");
    EXPECT_EQ(typed, "Islas Georgias del S");  // the 20 characters a recipe keeps
    // The new author is stored with the 20 characters that the field kept.
    EXPECT_EQ(current("AU", "AUPAIS"), "Islas Georgias del S");
}

}  // namespace
