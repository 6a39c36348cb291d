// Recipe reports: the kinds' filters and lists, the recipe lists checked on their recorded pages (no
// dialog), the import's listing; then the print action and the import's listing driven through the
// recipe screen as a person would. The sheets are in recipesheets_test.cpp.
#include "recipereports_support.h"
#include "support/panel.h"

namespace {

using namespace rrtest;

// Calls recipePrinted straight on the RE work area, with no dialog and no pages. Each printed()
// call walks the whole table and returns the passing codes, each followed by a blank.
TEST_F(RecipeReports, EachListKindPrintsItsRecipes) {
    listRecipes();
    auto printed = [&](RecipeChoice c) {
        std::string codes;
        dbf::WorkArea& re = t.area("RE");
        // The expected strings follow listRecipes' title order (R04 Albóndigas first), so this
        // index walks the recipes by title.
        re.setOrder(std::string_view("RE01"));
        for (re.goTop(); !re.eof(); re.skip())
            if (recipePrinted(re, c)) codes += testdata::trim(re.getString("RECODIGO")) + " ";
        return codes;
    };
    // Defaults leave the entry empty and both bounds as null dates, which the period cases below
    // read as open sides.
    auto kind = [](int k, QString entry = {}, QDate from = {}, QDate to = {}) {
        RecipeChoice c;
        c.kind = k;
        c.entry = entry;
        c.from = from;
        c.to = to;
        return c;
    };
    const QDate jan1(2015, 1, 1), jan31(2015, 1, 31);
    // Category prefix and dish type, upper-cased and without trailing blanks; a category outside 1..5
    // never passes, whatever its type.
    EXPECT_EQ(printed(kind(kDishType, "Po Cremas")), "R01 R03 ");
    EXPECT_EQ(printed(kind(kDishType, "Po CREMAS   ")), "R01 R03 ");
    EXPECT_EQ(printed(kind(kDishType, "Du Cremas")), "R02 ");
    EXPECT_EQ(printed(kind(kDishType, "En Cremas")), "");
    EXPECT_EQ(printed(kind(kCookingType, "frio")), "R03 ");
    EXPECT_EQ(printed(kind(kRating, "BUENA")), "R03 ");
    EXPECT_EQ(printed(kind(kAuthor, QString::fromUtf8("ANA PÉREZ"))), "R01 ");
    EXPECT_EQ(printed(kind(kAuthor, "Ana")), "");  // whole names only
    // Both days of the period are in it; a blank bound leaves its side open (a blank date is in no
    // period but the one open on both sides).
    EXPECT_EQ(printed(kind(kPreparedPeriod, {}, jan1, jan31)), "R01 R02 R03 ");
    EXPECT_EQ(printed(kind(kPreparedPeriod, {}, {}, jan31)), "R01 R02 R03 ");
    // From 31 Jan with no end only R02 remains; R04's blank date still stays out.
    EXPECT_EQ(printed(kind(kPreparedPeriod, {}, jan31, {})), "R02 ");
    // Open on both sides, so the dateless R04 joins and the result is every recipe in title order.
    EXPECT_EQ(printed(kind(kPreparedPeriod, {}, {}, {})), "R04 R01 R02 R03 ");
    // Only R03 was stored with RESELECC "X".
    EXPECT_EQ(printed(kind(kSelectedRecipes)), "R03 ");
    EXPECT_EQ(printed(kind(kAllRecipes)), "R04 R01 R02 R03 ");
}

TEST_F(RecipeReports, KindListsComeFromTheirTablesInTheirFirstOrder) {
    // Rows go in out of category order, with categories 6 and 9 among them. The dish list must
    // keep only 1 and 4, sorted by category.
    for (auto [category, type] : std::vector<std::pair<const char*, const char*>>{
             {"6", "Horno"}, {"4", "Cremas"}, {"1", "Ensaladas"}, {"6", "Asado"}, {"9", "Raro"}})
        t.add("PL", {{"PLPLATO", std::string(category)}, {"PLTIPO", std::string(type)}});
    const char* levels[] = {"FRN1", "FRN2", "FRN3", "FRN4", "FRN5"};
    // Level pairs (2,0), (1,1), (1,0) are added in that order. The expected list reads (1,0)
    // Entradas, (1,1) Sopas, (2,0) Pescados, so the levels decide the order, not insertion.
    for (auto [n1, n2, name] : std::vector<std::tuple<int, int, const char*>>{
             {2, 0, "Pescados"}, {1, 1, "Sopas"}, {1, 0, "Entradas"}}) {
        testdata::Fields f{{"FRTIPO", std::string(name)}};
        for (int i = 0; i < 5; ++i)
            f.emplace_back(levels[i], i == 0 ? double(n1) : i == 1 ? double(n2) : 0.0);
        t.add("FR", f);
    }
    // VAORDEN 2 goes in before 1, yet Excelente (1) must come first.
    t.add("VA", {{"VAORDEN", 2.0}, {"VAVALORAC", std::string("Buena")}});
    t.add("VA", {{"VAORDEN", 1.0}, {"VAVALORAC", std::string("Excelente")}});
    dbf::WorkArea& pl = t.area("PL");
    // Puts PL on a known order and record, so the last two checks prove recipeKindEntries puts
    // both back after reading the table.
    pl.setOrder(0u);
    pl.goTo(2);

    EXPECT_EQ(recipeKindEntries(t.ws, kDishType), (QStringList{"En Ensaladas", "Po Cremas"}));
    EXPECT_EQ(recipeKindEntries(t.ws, kCookingType), (QStringList{"Asado", "Horno", "Raro"}));
    EXPECT_EQ(recipeKindEntries(t.ws, kClassification), (QStringList{"Entradas", "Sopas", "Pescados"}));
    EXPECT_EQ(recipeKindEntries(t.ws, kRating), (QStringList{"Excelente", "Buena"}));
    EXPECT_EQ(recipeKindEntries(t.ws, kAuthor), QStringList{QString()});  // none: one blank
    EXPECT_EQ(pl.order(), 0u);                                            // left as it was
    EXPECT_EQ(pl.recNo(), 2u);
}

// --- recipe lists on their pages -------------------------------------------------------------------

TEST_F(RecipeReports, KindOnePrintsEveryRecipeInTitleOrderAndCountsThem) {
    listRecipes();
    // The table is left in code order before the run, but the rows still come out by title, so the
    // report sets its own order.
    t.area("RE").setOrder(2u);  // by code
    const Captured& c = run({});
    ASSERT_TRUE(c.ran);
    EXPECT_EQ(listRows(c),
              (Strings{QString::fromUtf8("R04 | Albóndigas"), "R01 | Arroz con leche", "R02 | Bizcocho",
                       "R03 | Crema catalana", "Recetas: " + picture::format(4.0, "@E 999,999")}));
    // nCounter counts printed recipes, matching the "Recetas:" line above.
    EXPECT_EQ(c.counter, 4);
    EXPECT_EQ(c.cargo.trimmed(), "listado.pdf");
}

// Checks that kind 9 and the selection assistant agree on the same period, case by case, against
// the same expected codes.
TEST_F(RecipeReports, APeriodMeansTheSameInKindNineAsInTheSelectionAssistant) {
    // One recipe per day around the boundaries, prepared and incorporated that day; one with no date.
    const QDate days[] = {{2014, 12, 31}, {2015, 1, 1}, {2015, 1, 15}, {2015, 1, 31}, {2015, 2, 1}, {}};
    // Receta 0 to 5 sort by title as D0 to D5. D5 gets an empty dbf::Date, the blank date of the
    // last case.
    for (int i = 0; i < 6; ++i) {
        const dbf::Date d =
            days[i].isNull() ? dbf::Date{} : day(days[i].year(), days[i].month(), days[i].day());
        const QString n = QString::number(i);
        t.recipe(("D" + n).toStdString(), ("Receta " + n).toStdString(),
                 {{"REFCHPREP", d}, {"REFCHINCO", d}});
    }
    struct Case {
        QDate from, to;
        const char* recipes;  // codes in title order
    } cases[] = {
        {{2015, 1, 1}, {2015, 1, 31}, "D1 D2 D3 "},
        {{}, {2015, 1, 31}, "D0 D1 D2 D3 "},
        {{2015, 1, 31}, {}, "D3 D4 "},
        {{2015, 1, 15}, {2015, 1, 15}, "D2 "},
        {{2015, 2, 1}, {2015, 1, 1}, ""},
        {{}, {}, "D0 D1 D2 D3 D4 D5 "},
    };
    dbf::WorkArea& re = t.area("RE");
    for (const Case& c : cases) {
        RecipeChoice nine;
        nine.kind = kPreparedPeriod;
        nine.from = c.from;
        nine.to = c.to;
        std::string printed;
        re.setOrder(std::string_view("RE01"));
        for (re.goTop(); !re.eof(); re.skip())
            if (recipePrinted(re, nine)) printed += testdata::trim(re.getString("RECODIGO")) + " ";
        EXPECT_EQ(printed, c.recipes)
            << c.from.toString().toStdString() << " - " << c.to.toString().toStdString();

        recipes::SelectionCriteria assistant;
        // A null QDate becomes an empty dbf::Date, which the assistant takes as an open bound.
        assistant.from = c.from.isNull() ? dbf::Date{} : day(c.from.year(), c.from.month(), c.from.day());
        assistant.to = c.to.isNull() ? dbf::Date{} : day(c.to.year(), c.to.month(), c.to.day());
        // Clears RESELECC on every record before each pass. Otherwise marks from the previous case
        // would add to this case's selected codes.
        re.setOrder(0u);
        for (re.goTop(); !re.eof(); re.skip()) {
            re.put("RESELECC", std::string(" "));
            re.commit();
        }
        // Marks the matching records with "X". They are then read back in title order, as kind 9
        // reports them.
        recipes::selectionPass(t.ws, assistant);
        std::string selected;
        re.setOrder(std::string_view("RE01"));
        for (re.goTop(); !re.eof(); re.skip())
            if (re.getString("RESELECC") == "X") selected += testdata::trim(re.getString("RECODIGO")) + " ";
        EXPECT_EQ(selected, c.recipes)
            << c.from.toString().toStdString() << " - " << c.to.toString().toStdString();
    }
}

TEST_F(RecipeReports, PeriodAndSelectionPrintOnlyTheirRecipesAndAnEmptyOneOnlyTheCount) {
    listRecipes();
    RecipeChoice period;
    period.kind = kPreparedPeriod;
    period.from = QDate(2015, 1, 1);
    period.to = QDate(2015, 1, 31);
    // R04 has no preparation date and is left out, so the count line reads 3.
    EXPECT_EQ(listRows(run(period)),
              (Strings{"R01 | Arroz con leche", "R02 | Bizcocho", "R03 | Crema catalana",
                       "Recetas: " + picture::format(3.0, "@E 999,999")}));

    dbf::WorkArea& re = t.area("RE");
    // Clears every mark, R03's "X" included, so the selection kind finds no recipe.
    re.setOrder(0u);
    for (re.goTop(); !re.eof(); re.skip()) {
        re.put("RESELECC", std::string(" "));
        re.commit();
    }
    RecipeChoice selected;
    selected.kind = kSelectedRecipes;
    const Captured& c = run(selected);
    // Even with no recipe the report makes one page, whose body is only the zero count.
    ASSERT_EQ(c.doc.pages.size(), 1u);
    EXPECT_EQ(listRows(c), (Strings{"Recetas: " + picture::format(0.0, "@E 999,999")}));
}

TEST_F(RecipeReports, ManyRecipesBreakIntoPagesWithRunningTotalsOfTheirPrices) {
    double sum = 0;
    for (int i = 1; i <= 150; ++i) {
        // Prices cycle through 0.25 to 6.25, e.g. i=1 gives 1.25 and i=7 gives 0.25. sum keeps the
        // exact total the last page must show.
        const double price = (i % 7) + 0.25;
        sum += price;
        t.recipe(QString("R%1").arg(i, 3, 10, QChar('0')).toStdString(),
                 QString("Receta %1").arg(i, 3, 10, QChar('0')).toStdString(), {{"REPRECIO", price}});
    }
    // REPRECIO is the third shown column, so cols[2] below is the price column.
    const Captured& c = run({}, 0, {"RECODIGO", "RETITULO", "REPRECIO"});
    ASSERT_GE(c.doc.pages.size(), 3u);
    EXPECT_EQ(c.counter, 150);
    int rows = 0;
    for (const auto& page : c.doc.pages) {
        int onPage = 0;
        // Codes are "R001" to "R150". The four-character "R…" test keeps body codes and drops the
        // "Código" title in that column.
        for (const auto* item : rtest::columnItems(page, c.cols[0]))
            if (item->text.startsWith("R") && item->text.size() == 4) {
                ++onPage;
                EXPECT_LE(item->at.y() + c.line, c.bottom);  // no line into the totals' and footer's room
            }
        EXPECT_GT(onPage, 0);
        rows += onPage;
    }
    EXPECT_EQ(rows, 150);
    // The last figure of the totalled column is the grand total.
    const auto totals = rtest::columnItems(c.doc.pages.back(), c.cols[2]);
    ASSERT_FALSE(totals.empty());
    // The grand total is formatted with the same picture as the column and then trimmed, as the
    // text items are.
    EXPECT_EQ(totals.back()->text, picture::format(sum, "@E 999,999.99").trimmed());
    // "Precio Estimado" is wider than its 10 characters: it goes on two title lines.
    const Strings first = rtest::pageLines(c.doc.pages[0]);
    // Title lines are joined with " | ", so the first title line ends with "Precio" and the next
    // line holds "Estimado".
    const auto titles = std::find(first.begin(), first.end(), QString::fromUtf8("Código | Receta | Precio"));
    ASSERT_NE(titles, first.end());
    EXPECT_EQ(*(titles + 1), "Estimado");
    // "Estimado" is the last title line, so the body is read from after it. The count line must
    // then be among those rows.
    const Strings rowsPrinted = listRows(c, "Estimado");
    EXPECT_NE(
        std::find(rowsPrinted.begin(), rowsPrinted.end(), "Recetas: " + picture::format(150.0, "@E 999,999")),
        rowsPrinted.end());
}

// --- the import's listing ---------------------------------------------------------------------------

TEST_F(RecipeReports, ImportListingShowsEveryTitleUnderItsHeading) {
    out = Captured{};
    // Two titles are given; catcher() keeps the pages instead of opening a preview.
    printImportListing({"Gazpacho", QString::fromUtf8("Salmorejo cordobés")}, catcher());
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.doc.name, "LISTADO DE RECETAS");
    ASSERT_EQ(out.doc.pages.size(), 1u);
    const Strings lines = rtest::pageLines(out.doc.pages[0]);
    ASSERT_GE(lines.size(), 3u);
    // The header's second line is the application name followed by its version.
    EXPECT_EQ(lines[1], app->cAppName + app->cVersion);
    EXPECT_EQ(lines[2], reports::footerText(1));  // the date and page stand in the header
    EXPECT_EQ(listRows(out, "Receta"), (Strings{"Gazpacho", QString::fromUtf8("Salmorejo cordobés")}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Recetas incorporadas"), lines.end());
    for (const reports::Item& item : out.doc.pages[0].items) {
        const auto* t = std::get_if<reports::TextItem>(&item);
        if (t && t->text == "Recetas incorporadas") {
            // 22 points scaled to pixels by the vertical resolution with integer division, e.g. at
            // 96 dpi 22*96/72 = 29.
            EXPECT_EQ(t->font.pixelSize(), 22 * out.dpiY / 72);
        }
    }
    // nCounter counts the listed titles.
    EXPECT_EQ(out.counter, 2);

    out = Captured{};
    // An empty title list still yields one page, with no rows under the heading.
    printImportListing({}, catcher());
    ASSERT_TRUE(out.ran);
    ASSERT_EQ(out.doc.pages.size(), 1u);
    EXPECT_TRUE(listRows(out, "Receta").empty());
}

// --- the print action through the screen ------------------------------------------------------------

struct PrintScreen : RecipeReports {
    // A cvl folder is created under the temporary home and the commands are registered, so RECETAS
    // and the panel items exist. PL and recipe rows fill the dialog's lists.
    void SetUp() override {
        RecipeReports::SetUp();
        app->cCvlPath = home.path() + "/cvl/";
        QDir(home.path()).mkpath("cvl");
        registerCommands();
        t.add("PL", {{"PLPLATO", std::string("4")}, {"PLTIPO", std::string("Cremas")}});
        t.add("PL", {{"PLPLATO", std::string("6")}, {"PLTIPO", std::string("Horno")}});
        t.recipe("R03", ansi("Crema catalana"),
                 {{"REPLATO", "4"}, {"RETIPO", "Cremas"}, {"RETIEMPO", "20 min"}});
        t.recipe("R01", ansi("Arroz con leche"), {{"REPLATO", "4"}, {"RETIPO", "Cremas"}});
        t.recipe("R02", ansi("Bizcocho"), {{"REPLATO", "5"}, {"RETIPO", "Bizcochos"}});
    }

    // The body rows of a previewed list.
    static Strings body(const reports::Document& doc,
                        const QString& columnTitles = QString::fromUtf8("Código | Receta")) {
        // listRows reads only the document, so a Captured holding just that is enough.
        Captured c;
        c.doc = doc;
        return listRows(c, columnTitles);
    }

    RecipeScreen* open() {
        // Opens the recipe screen. Messages from opening are cleared, so later takeMessages calls
        // see only those of the action under test.
        RECETAS();
        RecipeScreen* s = RecipeScreen::current();
        EXPECT_NE(s, nullptr);
        msg::clear();
        return s;
    }
    void clickItem(RecipeScreen* s, int panel, const QString& caption) {
        paneltest::clickItem(s->panel(panel), caption);
    }
    template <class W>
    static W* child(QDialog* d, int control) {
        // Dialog controls are found by an object name equal to their number.
        W* w = d->findChild<W*>(QString::number(control));
        EXPECT_NE(w, nullptr) << control;
        return w;
    }
    static void press(QDialog* d, const QString& text) {
        // The text is compared with its "&" mnemonic, as the button shows it.
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == text) return b->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // Only the code and the title shown.
    static void narrow(QDialog* d) {
        // 200 is the column table and 204 its hide button. Rows 0 and 1 (code and title) stay, and
        // every row from the last down to 2 is selected and hidden.
        auto* view = child<QTableView>(d, 200);
        auto* hide = child<QPushButton>(d, 204);
        for (int row = view->model()->rowCount() - 1; row >= 2; --row) {
            view->setCurrentIndex(view->model()->index(row, 1));
            hide->click();
        }
    }
    // Reads a key of the "Report" section from the application's ini file, where the dialog stores
    // its choices.
    QString ini(const QString& key) { return IniFile(app->cInifile).read("Report", key); }
};

TEST_F(PrintScreen, ADishTypeListPrintsItsRecipesAndTheScreenComesBack) {
    RecipeScreen* s = open();
    s->chooseTab(2);  // by code: R01, R02, R03
    // Row 2 in code order is R03. Its record number is kept to show the screen returns to it.
    s->grid()->setCurrentIndex(s->model()->index(2, 8));
    ASSERT_EQ(testdata::trim(s->area().getString("RECODIGO")), "R03");
    const uint32_t recno = s->area().recNo();

    // Filled inside the dialog callback and checked after the click returns.
    bool firstState = true;
    PreviewCatcher preview;
    onModal([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Informes de recetas");
        // nEdit is 1 while the dialog is up and back to 0 once printing ends.
        EXPECT_EQ(app->nEdit, 1);
        auto* dishes = child<QComboBox>(d, 311);
        auto* image = child<QCheckBox>(d, 321);
        auto* until = child<QLineEdit>(d, 320);
        // Kind 1 at first: its neighbours' choices wait for their kinds.
        firstState = child<QRadioButton>(d, 300)->isChecked() && !dishes->isEnabled() &&
                     !image->isEnabled() && !until->isEnabled() &&
                     until->text() == dates::toText(QDate::currentDate()) &&
                     child<QLineEdit>(d, 318)->text().remove('-').trimmed().isEmpty();
        EXPECT_EQ(dishes->count(), 1);
        EXPECT_EQ(dishes->itemText(0), "Po Cremas");
        EXPECT_EQ(child<QComboBox>(d, 312)->itemText(0), "Horno");
        // Choosing the dish-type kind enables its combo and leaves the cooking-type combo
        // disabled.
        child<QRadioButton>(d, 301)->click();
        EXPECT_TRUE(dishes->isEnabled());
        EXPECT_FALSE(child<QComboBox>(d, 312)->isEnabled());
        narrow(d);
        press(d, "&Previsualizar");
    });
    // onModal and the preview catcher are armed before the click. The click runs the modal dialog
    // and the preview, and their timers fire inside that loop.
    clickItem(s, 1, "Imprimir");
    EXPECT_TRUE(firstState);
    ASSERT_TRUE(preview.seen);
    // Only the category-4 "Cremas" recipes print; R02 is category 5 with another type.
    EXPECT_EQ(body(preview.doc), (Strings{"R01 | Arroz con leche", "R03 | Crema catalana",
                                          "Recetas: " + picture::format(2.0, "@E 999,999")}));
    // The screen as it was, and the kind remembered with its layout.
    EXPECT_EQ(s->area().order(), 2u);
    EXPECT_EQ(s->area().recNo(), recno);
    EXPECT_EQ(s->grid()->currentIndex().row(), 2);
    EXPECT_EQ(app->nEdit, 0);
    // The chosen kind is stored, and so is the narrowed layout under that kind's key.
    EXPECT_EQ(ini("RERadio"), "2");
    EXPECT_TRUE(ini("RE02Report").startsWith("RECODIGO:"));
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(PrintScreen, TheSheetKindsPrintTheRecipeUnderTheCursor) {
    RecipeScreen* s = open();
    s->chooseTab(1);  // by title: Arroz, Bizcocho, Crema
    s->grid()->setCurrentIndex(s->model()->index(2, 8));
    ASSERT_EQ(testdata::trim(s->area().getString("RECODIGO")), "R03");

    PreviewCatcher preview;
    onModal([&](QDialog* d) {
        auto* image = child<QCheckBox>(d, 321);
        // The express sheet disables the image choice, and the full sheet enables it again.
        child<QRadioButton>(d, 310)->click();  // the express sheet
        EXPECT_FALSE(image->isEnabled());
        child<QRadioButton>(d, 309)->click();  // the full sheet
        EXPECT_TRUE(image->isEnabled());
        image->setChecked(true);
        press(d, "&Previsualizar");
    });
    clickItem(s, 1, "Imprimir");
    ASSERT_TRUE(preview.seen);
    // A sheet's PDF is named after the recipe's title.
    EXPECT_EQ(preview.pdf, "Crema catalana.pdf");
    const Strings lines = rtest::pageLines(preview.doc.pages.at(0));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "R03 Crema catalana"), lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains("20 min"); }),
              lines.end());
    EXPECT_EQ(ini("RERadio"), "11");
    EXPECT_EQ(s->area().order(), 1u);
    EXPECT_EQ(testdata::trim(s->area().getString("RECODIGO")), "R03");
    EXPECT_EQ(app->nEdit, 0);

    // Cancelled: nothing printed, nothing more remembered.
    bool previewed = false;
    // The dialog reopens on the last kind saved; cancelling must leave the saved choice and nEdit
    // alone.
    onModal([&](QDialog* d) {
        EXPECT_TRUE(child<QRadioButton>(d, 309)->isChecked());  // the last kind comes back
        press(d, "&Cancelar");
    });
    PreviewCatcher none;
    clickItem(s, 1, "Imprimir");
    // Gives the catcher's 10 ms poll a few turns to see any preview the cancel might have opened.
    QTest::qWait(30);
    previewed = none.seen;
    EXPECT_FALSE(previewed);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(PrintScreen, TheImportOffersTheListingOfEveryTitleItBrought) {
    RecipeScreen* s = open();
    const QString file = app->cCvlPath + "sopas.cvl";
    // The fixture is copied into the cvl folder, where the file dialog below picks it.
    ASSERT_TRUE(QFile::copy(QString(COCOVAL_FIXTURES) + "/exchange/import-basic/import.cvl", file));
    msg::queueAnswer(true);  // incorporate
    msg::queueAnswer(true);  // and list them
    // The file dialog is accepted through its slot with the copied file selected.
    onModal([file](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(fd, nullptr);
        fd->selectFile(file);
        QMetaObject::invokeMethod(fd, "accept");
    });
    // The listing comes up while the import's progress dialog is still open and modal: it takes a
    // person's keys and clicks, and its own "Salir" button closes it.
    rtest::PreviewDriver preview;
    clickItem(s, 2, "Importar desde archivo CVL");
    const rtest::PreviewDriver::Seen& seen = preview.seen();
    // Checks that the preview ran and was driven while the "UT_PROGRESS" dialog was still up.
    ASSERT_NO_FATAL_FAILURE(rtest::expectDrivenOver(seen, "UT_PROGRESS"));
    EXPECT_EQ(seen.document.name, "LISTADO DE RECETAS");
    EXPECT_EQ(body(seen.document, "Receta"), (Strings{"Gazpacho", QString::fromUtf8("Salmorejo cordobés")}));
    const auto m = msg::takeMessages();
    // Four messages in all; the third is the question that offers the listing.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[2].text, QString::fromUtf8("¿ Desea realizar un listado de las recetas incorporadas ?"));
    EXPECT_EQ(app->nEdit, 0);
}

}  // namespace
