// Recipe reports: the kinds' filters and lists, the recipe lists and sheets checked on their recorded
// pages (no dialog), one sheet rendered to an image, the import's listing; then the print action and
// the import's listing driven through the recipe screen as a person would.
#include "recipes/recipereports.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "catalogues/tables.h"
#include "entry/entry.h"
#include "recipes/screen.h"
#include "recipes/selection.h"
#include "reports/informe.h"
#include "reports/preview.h"
#include "reports/report.h"
#include "reports/support.h"
#include "shell/application.h"
#include "shell/commands.h"
#include "shell/dates.h"
#include "shell/gridtable.h"
#include "shell/inifile.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "shell/shell_support.h"
#include "support.h"
#include "ui/vitem.h"
#include "ui/vmenu.h"

using namespace recipes;
using recipes::RecipeScreen;
using testdata::ansi;
using Strings = std::vector<QString>;

namespace {

// Runs `f` on the next modal dialog once it is up, for at most `tries` polls 5 ms apart.
void onModal(std::function<void(QDialog*)> f, int tries = 400) {
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [f, poll](int left) {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            f(d);
            return;
        }
        if (left > 0) QTimer::singleShot(5, [poll, left] { (*poll)(left - 1); });
    };
    QTimer::singleShot(0, [poll, tries] { (*poll)(tries); });
}

// Takes the pages of the next preview and closes it.
class PreviewCatcher {
  public:
    PreviewCatcher() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (reports::TPreview* w = reports::TPreview::current()) {
                poll_.stop();
                doc = w->document();
                pdf = w->pdfFile();
                seen = true;
                w->close();
            }
        });
        poll_.start(10);
    }
    reports::Document doc;
    QString pdf;
    bool seen = false;

  private:
    QTimer poll_;
};

dbf::Date day(int y, int m, int d) {
    return dbf::Date{y, m, d};
}

// What a previewed report left behind, read while it still existed.
struct Captured {
    bool ran = false;
    reports::Document doc;
    QString cargo;
    QList<qreal> cols;
    QList<qreal> widths;
    qreal line = 0;
    qreal bottom = 0;
    qreal titleRow = 0;
    qreal pageWidth = 0;
    int dpiX = 0, dpiY = 0;
    bool landscape = false;
    long counter = 0;
};

struct RecipeReports : ::testing::Test {
    testdata::Tables t;
    QTemporaryDir home;
    TApplication* app = nullptr;
    Captured out;
    std::function<void(TInforme&)> tune;  // choices of the dialog's pages 2 to 4

    void SetUp() override {
        app = new TApplication(home.path() + "/");
        app->oWndMain->resize(1000, 700);
        app->oWndMain->show();
        setOAPP(app);
        shelltest::waitForFirstDisplay(app);
        app->cDbfPath = t.dir.path() + "/";
        msg::clear();
        catalogue::setTableAccess({[this]() -> dbf::Workspace& { return t.ws; },
                                   [this] {
                                       if (!t.ws.find("RE")) t.openAll();
                                       return true;
                                   },
                                   [this] { t.closeAll(); }});
    }
    void TearDown() override {
        if (app->oDlg) app->oDlg->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setOAPP(nullptr);
        delete app;
        msg::clear();
    }

    // Takes the pages instead of opening the preview.
    std::function<void(TReport&)> catcher() {
        return [this](TReport& r) {
            r.bPreview = [this, &r](std::shared_ptr<reports::PageDevice> d, const QString& cargo) {
                out.ran = true;
                out.doc = d->document();
                out.cargo = cargo;
                out.cols = r.aCols;
                out.widths.clear();
                for (const auto& c : r.aColumns) out.widths << c->nWidth;
                out.line = r.nStdLineHeight;
                out.bottom = r.nBottomRow;
                out.titleRow = r.nTitleRow;
                out.pageWidth = r.nWidth;
                out.dpiX = r.nLogPixX;
                out.dpiY = r.nLogPixY;
                out.landscape = d->landscape();
                out.counter = r.nCounter;
            };
        };
    }

    // The dialog as accepted for the preview of `kind`, showing only `shown` (all when empty).
    std::unique_ptr<TInforme> informe(int kind, const QStringList& shown) {
        QVector<reports::ListColumn> columns = recipeReportColumns();
        for (reports::ListColumn& c : columns) c.show = shown.isEmpty() || shown.contains(c.field);
        auto inf = reports::newInforme("RE", columns, t.ws);
        inf->nRadio = kind;
        inf->nDevice = 1;
        return inf;
    }

    const Captured& run(RecipeChoice c, uint32_t recipe = 0,
                        const QStringList& shown = {"RECODIGO", "RETITULO"}) {
        out = Captured{};
        auto inf = informe(c.kind, shown);
        if (tune) tune(*inf);
        runRecipeReport(*inf, t.ws, c, recipe, catcher());
        return out;
    }
    const Captured& sheet(uint32_t recipe, int kind = kFullSheet, bool image = false) {
        RecipeChoice c;
        c.kind = kind;
        c.image = image;
        return run(c, recipe);
    }

    // The body rows of a list report: the lines after the column titles, up to the footer.
    static Strings listRows(const Captured& c,
                            const QString& columnTitles = QString::fromUtf8("Código | Receta")) {
        Strings rows;
        for (const auto& page : c.doc.pages) {
            bool in = false;
            for (const QString& l : rtest::pageLines(page)) {
                if (l == columnTitles)
                    in = true;
                else if (l.startsWith("Fecha:"))
                    in = false;
                else if (in && !l.trimmed().isEmpty())
                    rows.push_back(l);
            }
        }
        return rows;
    }

    // The lines of a sheet's page from its first line on, empty lines included (the last ones, which
    // hold nothing, cannot be seen); the texts of a line trimmed and joined by " | ".
    static Strings sheetRows(const Captured& c, size_t page = 0) {
        std::map<long, std::vector<const reports::TextItem*>> byLine;
        const qreal first = c.titleRow + c.line;  // under the (blank) column titles
        for (const reports::Item& item : c.doc.pages.at(page).items) {
            const auto* t = std::get_if<reports::TextItem>(&item);
            if (!t || t->at.y() < first - 0.5 || t->at.y() >= c.bottom) continue;
            byLine[std::lround((t->at.y() - first) / c.line)].push_back(t);
        }
        Strings rows;
        for (auto& [n, items] : byLine) {
            while (long(rows.size()) < n) rows.push_back({});
            std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->at.x() < b->at.x(); });
            QStringList parts;
            for (auto* t : items)
                if (!t->text.trimmed().isEmpty()) parts << t->text.trimmed();
            rows.push_back(parts.join(" | "));
        }
        return rows;
    }

    static std::vector<const reports::ImageItem*> images(const Captured& c) {
        std::vector<const reports::ImageItem*> out;
        for (const auto& page : c.doc.pages)
            for (const reports::Item& item : page.items)
                if (const auto* i = std::get_if<reports::ImageItem>(&item)) out.push_back(i);
        return out;
    }

    QString picturePath(int w, int h) {
        const QString path = home.filePath(QString("foto-%1x%2.png").arg(w).arg(h));
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(200, 120, 40));
        EXPECT_TRUE(img.save(path));
        return path;
    }

    uint32_t costLine(const std::string& recipe, const std::string& code, const char* name, double qty,
                      const std::string& unit, double price, double kcal) {
        return t.add("ES", {{"ESRECETA", recipe},
                            {"ESINGRED", code},
                            {"ESINDENOMI", ansi(name)},
                            {"ESCANTIDAD", qty},
                            {"ESUNIDAD", unit},
                            {"ESPRECIO", price},
                            {"ESKCAL", kcal}});
    }

    // Recipes of the list tests; titles sort Albóndigas, Arroz con leche, Bizcocho, Crema catalana.
    void listRecipes() {
        t.recipe("R03", ansi("Crema catalana"),
                 {{"REPLATO", "4"},
                  {"RETIPO", "Cremas"},
                  {"RETIPOCOC", "Frio"},
                  {"REVALORAC", "Buena"},
                  {"REFCHPREP", day(2015, 1, 1)},
                  {"RESELECC", "X"},
                  {"REPRECIO", 3.5}});
        t.recipe("R01", ansi("Arroz con leche"),
                 {{"REPLATO", "4"},
                  {"RETIPO", "cremas  "},
                  {"RETIPOCOC", "Cazuela"},
                  {"REAUTOR", ansi("Ana Pérez")},
                  {"REFCHPREP", day(2015, 1, 15)},
                  {"REPRECIO", 2.25}});
        t.recipe(
            "R02", ansi("Bizcocho"),
            {{"REPLATO", "5"}, {"RETIPO", "Cremas"}, {"REFCHPREP", day(2015, 1, 31)}, {"REPRECIO", 4.0}});
        t.recipe("R04", ansi("Albóndigas"), {{"REPLATO", "7"}, {"RETIPO", "Cremas"}, {"REPRECIO", 6.0}});
    }
};

// --- rules -------------------------------------------------------------------------------------------

TEST(RecipeSheetText, MemosBreakAtTheirLineBreaksAndAtWordsWithinNinetyCharacters) {
    const QString word89 = QString(89, 'a');
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"Una taza", {"Una taza"}},
        {"uno\r\ndos\ntres\rcuatro\r\n", {"uno", "dos", "tres", "cuatro"}},
        {"uno\r\n\r\ndos", {"uno", "", "dos"}},
        {" blanco delante   ", {" blanco delante"}},
        // 89 + blank + "bb": the blank is the 90th character, so the first line keeps the 89.
        {word89 + " bb", {word89, "bb"}},
        // 91 letters without blanks are cut at 90.
        {QString(91, 'c'), {QString(90, 'c'), "c"}},
        // Words: the break goes at the last blank that leaves at most 90 characters.
        {QString(60, 'd') + " " + QString(40, 'e') + " f", {QString(60, 'd'), QString(40, 'e') + " f"}},
    };
    for (const Case& c : cases) EXPECT_EQ(memoLines(c.text), c.lines) << c.text.toStdString();
}

TEST(RecipeSheetText, CostLineNamesWrapInPiecesOfEighteenAtTheirLastBlank) {
    struct Case {
        QString name;
        QStringList pieces;
    } cases[] = {
        // 28 characters, the 16th a blank and the next blank after the 18th.
        {"Aceite de oliva virgen extra", {"Aceite de oliva", "virgen extra"}},
        // 19 characters without a blank.
        {"Pimentonahumadodulc", {"Pimentonahumadodul", "c"}},
        {"Sal", {"Sal"}},
        {"Exactamente dieciocho", {"Exactamente", "dieciocho"}},
        {QString(18, 'x') + "   ", {QString(18, 'x')}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(namePieces(c.name), c.pieces) << c.name.toStdString();
}

TEST_F(RecipeReports, EachListKindPrintsItsRecipes) {
    listRecipes();
    auto printed = [&](RecipeChoice c) {
        std::string codes;
        dbf::WorkArea& re = t.area("RE");
        re.setOrder(std::string_view("RE01"));
        for (re.goTop(); !re.eof(); re.skip())
            if (recipePrinted(re, c)) codes += testdata::trim(re.getString("RECODIGO")) + " ";
        return codes;
    };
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
    EXPECT_EQ(printed(kind(kPreparedPeriod, {}, jan31, {})), "R02 ");
    EXPECT_EQ(printed(kind(kPreparedPeriod, {}, {}, {})), "R04 R01 R02 R03 ");
    EXPECT_EQ(printed(kind(kSelectedRecipes)), "R03 ");
    EXPECT_EQ(printed(kind(kAllRecipes)), "R04 R01 R02 R03 ");
}

TEST_F(RecipeReports, KindListsComeFromTheirTablesInTheirFirstOrder) {
    for (auto [category, type] : std::vector<std::pair<const char*, const char*>>{
             {"6", "Horno"}, {"4", "Cremas"}, {"1", "Ensaladas"}, {"6", "Asado"}, {"9", "Raro"}})
        t.add("PL", {{"PLPLATO", std::string(category)}, {"PLTIPO", std::string(type)}});
    const char* levels[] = {"FRN1", "FRN2", "FRN3", "FRN4", "FRN5"};
    for (auto [n1, n2, name] : std::vector<std::tuple<int, int, const char*>>{
             {2, 0, "Pescados"}, {1, 1, "Sopas"}, {1, 0, "Entradas"}}) {
        testdata::Fields f{{"FRTIPO", std::string(name)}};
        for (int i = 0; i < 5; ++i)
            f.emplace_back(levels[i], i == 0 ? double(n1) : i == 1 ? double(n2) : 0.0);
        t.add("FR", f);
    }
    t.add("VA", {{"VAORDEN", 2.0}, {"VAVALORAC", std::string("Buena")}});
    t.add("VA", {{"VAORDEN", 1.0}, {"VAVALORAC", std::string("Excelente")}});
    dbf::WorkArea& pl = t.area("PL");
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
    t.area("RE").setOrder(2u);  // by code
    const Captured& c = run({});
    ASSERT_TRUE(c.ran);
    EXPECT_EQ(listRows(c),
              (Strings{QString::fromUtf8("R04 | Albóndigas"), "R01 | Arroz con leche", "R02 | Bizcocho",
                       "R03 | Crema catalana", "Recetas: " + picture::format(4.0, "@E 999,999")}));
    EXPECT_EQ(c.counter, 4);
    EXPECT_EQ(c.cargo.trimmed(), "listado.pdf");
}

TEST_F(RecipeReports, APeriodMeansTheSameInKindNineAsInTheSelectionAssistant) {
    // One recipe per day around the boundaries, prepared and incorporated that day; one with no date.
    const QDate days[] = {{2014, 12, 31}, {2015, 1, 1}, {2015, 1, 15}, {2015, 1, 31}, {2015, 2, 1}, {}};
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
        assistant.from = c.from.isNull() ? dbf::Date{} : day(c.from.year(), c.from.month(), c.from.day());
        assistant.to = c.to.isNull() ? dbf::Date{} : day(c.to.year(), c.to.month(), c.to.day());
        re.setOrder(0u);
        for (re.goTop(); !re.eof(); re.skip()) {
            re.put("RESELECC", std::string(" "));
            re.commit();
        }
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
    EXPECT_EQ(listRows(run(period)),
              (Strings{"R01 | Arroz con leche", "R02 | Bizcocho", "R03 | Crema catalana",
                       "Recetas: " + picture::format(3.0, "@E 999,999")}));

    dbf::WorkArea& re = t.area("RE");
    re.setOrder(0u);
    for (re.goTop(); !re.eof(); re.skip()) {
        re.put("RESELECC", std::string(" "));
        re.commit();
    }
    RecipeChoice selected;
    selected.kind = kSelectedRecipes;
    const Captured& c = run(selected);
    ASSERT_EQ(c.doc.pages.size(), 1u);
    EXPECT_EQ(listRows(c), (Strings{"Recetas: " + picture::format(0.0, "@E 999,999")}));
}

TEST_F(RecipeReports, ManyRecipesBreakIntoPagesWithRunningTotalsOfTheirPrices) {
    double sum = 0;
    for (int i = 1; i <= 150; ++i) {
        const double price = (i % 7) + 0.25;
        sum += price;
        t.recipe(QString("R%1").arg(i, 3, 10, QChar('0')).toStdString(),
                 QString("Receta %1").arg(i, 3, 10, QChar('0')).toStdString(), {{"REPRECIO", price}});
    }
    const Captured& c = run({}, 0, {"RECODIGO", "RETITULO", "REPRECIO"});
    ASSERT_GE(c.doc.pages.size(), 3u);
    EXPECT_EQ(c.counter, 150);
    int rows = 0;
    for (const auto& page : c.doc.pages) {
        int onPage = 0;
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
    EXPECT_EQ(totals.back()->text, picture::format(sum, "@E 999,999.99").trimmed());
    // "Precio Estimado" is wider than its 10 characters: it goes on two title lines.
    const Strings first = rtest::pageLines(c.doc.pages[0]);
    const auto titles = std::find(first.begin(), first.end(), QString::fromUtf8("Código | Receta | Precio"));
    ASSERT_NE(titles, first.end());
    EXPECT_EQ(*(titles + 1), "Estimado");
    const Strings rowsPrinted = listRows(c, "Estimado");
    EXPECT_NE(
        std::find(rowsPrinted.begin(), rowsPrinted.end(), "Recetas: " + picture::format(150.0, "@E 999,999")),
        rowsPrinted.end());
}

// --- sheets ---------------------------------------------------------------------------------------------

struct RecipeSheets : RecipeReports {
    uint32_t fullRecipe() {
        const uint32_t recno = t.recipe(
            "R01", ansi("Arroz con leche"),
            {{"REPLATO", "4"},
             {"RETIPO", "Cremas"},
             {"RETIPOCOC", "Cazuela"},
             {"REFRTIPO", ansi("Postres lácteos")},
             {"REEPOCA", 1010.0},
             {"RETIEMPO", "45 min"},
             {"REDIFICU", 2.0},
             {"REPRECIO", 1234.5},
             {"RECALORI", 3.0},
             {"REVALORAC", "Buena"},
             {"REFCHPREP", day(2015, 1, 15)},
             {"RECOMENS", 4.0},
             {"REINGRED", ansi("1 l de leche\r\n200 g de arroz\r\n")},
             {"REPREPAR", ansi("Se cuece el arroz en la leche a fuego lento con la piel del limón y la "
                               "canela, removiendo a menudo para que no se pegue.\r\nSe sirve frío.")},
             {"REVINO", "Moscatel"},
             {"REPUBLICA", ansi("Cocina fácil")},
             {"RENUMERO", 12.0},
             {"REPAGINA", 34.0},
             {"REAUTOR", "Ana"},
             {"REEMAIL", "ana@ejemplo.es"},
             {"REPAIS", ansi("España")},
             {"REINCORP", 2.0},
             {"REFICHERO", "sopas.cvl"},
             {"REFCHINCO", day(2024, 3, 1)},
             {"RECOMESC", 0.0}});
        costLine("R01", "L01", "Aceite de oliva virgen extra", 1, "l", 0.9, 640);
        costLine("R010", "X99", "De otra receta", 1, "kg", 50, 50);
        costLine("r01", "A01", "Arroz", 0.2, "kg", 0.3, 700);
        return recno;
    }
};

TEST_F(RecipeSheets, FullSheetPrintsEveryBlockInItsPlace) {
    const uint32_t recno = fullRecipe();
    tune = [](TInforme& inf) {
        inf.acSizes[0] = "14";        // title
        inf.acEstilo[1] = "Negrita";  // subtitle: the labels
    };
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    ASSERT_EQ(c.doc.pages.size(), 1u);
    EXPECT_EQ(c.cargo, "Arroz con leche.pdf");
    const Strings lines = rtest::pageLines(c.doc.pages[0]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "R01 Arroz con leche"), lines.end());
    const Strings expected = {
        "",
        "",
        QString::fromUtf8("Código: | R01 | Receta: | Arroz con leche"),
        "Tipo de Plato: | Postres / Cremas | Tipo Cocinado: | Cazuela",
        QString::fromUtf8("C. Francesa: | Postres lácteos | Epoca: | Pri/   /Oto/"),
        "Tiempo: | 45 min | Dificultad: | Medio",
        "Precio Estim.: | 1.234,50 | Calorias: | Alto",
        QString::fromUtf8("Valoración: | Buena | Fch. Preparac. | 15-01-2015"),
        "",
        "",
        "Comensales | 4",
        "",
        "Ingredientes",
        "1 l de leche",
        "200 g de arroz",
        "",
        "",
        "",
        QString::fromUtf8("Preparación"),
        QString::fromUtf8(
            "Se cuece el arroz en la leche a fuego lento con la piel del limón y la canela, removiendo"),
        "a menudo para que no se pegue.",
        QString::fromUtf8("Se sirve frío."),
        "",
        "",
        "",
        "Escandallo ( 0 comensales)",
        QString::fromUtf8("Código | Ingrediente | Unidad | Cantidad | Precio | Calorias"),
        "L01 | Aceite de oliva | l | 1,000 | 0,90 | 640,00",
        "virgen extra",
        "A01 | Arroz | kg | 0,200 | 0,30 | 700,00",
        "Total Escandallo ... | 1,20 | 1.340,00",
        "Valor por comensal... | 0,00 | 0,00",  // no diners on the cost sheet: 0
        "",
        "",
        "",
        "Trucos",
        "",
        "Vino",
        "Moscatel",
        "",
        "",
        "",
        QString::fromUtf8("Publicación | Cocina fácil | Número | 12 | Página | 34"),
        "Autor | Ana | E-mail | ana@ejemplo.es",
        QString::fromUtf8("Pais | España"),
        "",
        "Fecha Incorp. | 01-03-2024 | Fichero | sopas.cvl",
    };
    EXPECT_EQ(sheetRows(c), expected);

    // Where the texts stand and in which font: labels in the subtitle font, values in the columns
    // font after their blanks, figures ending at their column's left edge, the title in the title font.
    auto item = [&](const QString& text) -> const reports::TextItem* {
        for (const reports::Item& i : c.doc.pages[0].items)
            if (const auto* t = std::get_if<reports::TextItem>(&i); t && t->text == text) return t;
        ADD_FAILURE() << "no text " << text.toStdString();
        static const reports::TextItem none;
        return &none;
    };
    EXPECT_DOUBLE_EQ(item(QString::fromUtf8("Código:"))->at.x(), c.cols[0]);
    EXPECT_TRUE(item(QString::fromUtf8("Código:"))->font.bold());
    EXPECT_FALSE(item("      R01")->font.bold());
    EXPECT_EQ(item("R01 Arroz con leche")->font.pixelSize(), 14 * c.dpiY / 72);
    EXPECT_DOUBLE_EQ(item("      R01")->at.x(), c.cols[1]);
    EXPECT_DOUBLE_EQ(item("          Receta:")->at.x(), c.cols[3]);
    EXPECT_DOUBLE_EQ(item(QString(18, ' ') + "Arroz con leche")->at.x(), c.cols[4]);
    EXPECT_DOUBLE_EQ(item(" 1,000 ")->at.x(), c.cols[5]);
    EXPECT_EQ(item(" 1,000 ")->pad, reports::kPadRight);
    EXPECT_DOUBLE_EQ(item("     virgen extra")->at.x(), c.cols[1]);
}

TEST_F(RecipeSheets, AnEmptyRecipeHoldsItsSixFieldLinesAndTheIncorporationLineOnly) {
    const uint32_t recno =
        t.recipe("R09", ansi("Vacía"), {{"REPLATO", "8"}, {"REDIFICU", 5.0}, {"REEPOCA", 1020.0}});
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    // A code outside its list prints blank.
    EXPECT_EQ(sheetRows(c),
              (Strings{"", "", QString::fromUtf8("Código: | R09 | Receta: | Vacía"),
                       "Tipo de Plato: | / | Tipo Cocinado:", "C. Francesa: | Epoca:",
                       "Tiempo: | Dificultad:", "Precio Estim.: | 0,00 | Calorias:",
                       QString::fromUtf8("Valoración: | Fch. Preparac. | -  -"), "Fecha Incorp. | -  -"}));
}

TEST_F(RecipeSheets, ExpressSheetHasTheTypeTimeMemosAndLink) {
    const uint32_t recno = fullRecipe();
    t.area("RE").goTo(recno);
    t.area("RE").put("REURL", std::string("https://ejemplo.es/arroz"));
    t.area("RE").commit();
    const Captured& c = sheet(recno, kExpressSheet);
    ASSERT_TRUE(c.ran);
    const Strings rows = sheetRows(c);
    const Strings head(rows.begin(), rows.begin() + 4);
    EXPECT_EQ(head, (Strings{"", "", QString::fromUtf8("Código: | R01 | Receta: | Arroz con leche"),
                             "Tipo de Plato: | Postres | Tiempo prep.: | 45 min"}));
    // The label is wider than its column and the blanks before its value: it goes on under itself
    // rather than over the link.
    EXPECT_EQ(rows.back(), "permanente:");
    EXPECT_EQ(rows[rows.size() - 2], "Enlace | https://ejemplo.es/arroz");
    EXPECT_EQ(rows[rows.size() - 3], "");
    EXPECT_EQ(rows[rows.size() - 4], "");
    EXPECT_EQ(rows[rows.size() - 5], QString::fromUtf8("Se sirve frío."));
    for (const QString& r : rows) {
        EXPECT_FALSE(r.startsWith("Escandallo")) << r.toStdString();
        EXPECT_FALSE(r.startsWith("Vino")) << r.toStdString();
    }
}

TEST_F(RecipeSheets, ThePhotoIsDrawnUnderItsLabelShrunkToSixInchesWithItsPathBelow) {
    const QString wide = picturePath(3000, 300);
    const uint32_t recno = t.recipe("R07", "Con foto", {{"REIMAGEN", wide.toStdString()}});
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    ASSERT_EQ(c.dpiX, 600);
    const auto imgs = images(c);
    ASSERT_EQ(imgs.size(), 1u);
    // 3000 pixels at 600 per inch, times 3: 15 inches, then 0.9 nine times.
    const double inches = 15 * std::pow(0.9, 9);
    EXPECT_NEAR(imgs[0]->rect.width() / c.dpiX, inches, 1e-6);
    EXPECT_NEAR(imgs[0]->rect.height() / c.dpiY, 1.5 * std::pow(0.9, 9), 1e-6);
    EXPECT_NEAR(imgs[0]->rect.left() / c.dpiX, 1.35, 1e-9);
    const Strings rows = sheetRows(c);
    ASSERT_EQ(rows[0], "Imagen");
    EXPECT_NEAR(imgs[0]->rect.top(), c.titleRow + 2 * c.line, 1e-6);  // right under "Imagen"
    // The photo's lines, one more, an empty one, then the path; after it one empty line.
    const int lines = int(300 / c.line * 3 * std::pow(0.9, 9)) + 1;
    ASSERT_GT(rows.size(), size_t(lines + 4));
    EXPECT_EQ(rows[lines + 2], wide);
    EXPECT_EQ(rows[lines + 3], "");
    EXPECT_EQ(rows[lines + 4], QString::fromUtf8("Código: | R07 | Receta: | Con foto"));
    EXPECT_LE(imgs[0]->rect.bottom(), c.titleRow + c.line * (lines + 2));
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(RecipeSheets, NoPhotoWithoutTheChoiceOrAFileAndAMissingFileIsSaid) {
    const QString path = picturePath(100, 80);
    const uint32_t with = t.recipe("R07", "Con foto", {{"REIMAGEN", path.toStdString()}});
    const uint32_t without = t.recipe("R08", "Sin foto");
    const uint32_t missing = t.recipe("R09", "Foto perdida", {{"REIMAGEN", std::string("/no/existe.jpg")}});

    EXPECT_TRUE(images(sheet(with, kFullSheet, false)).empty());
    EXPECT_EQ(sheetRows(out)[2], QString::fromUtf8("Código: | R07 | Receta: | Con foto"));

    EXPECT_TRUE(images(sheet(without, kFullSheet, true)).empty());
    EXPECT_EQ(sheetRows(out)[2], QString::fromUtf8("Código: | R08 | Receta: | Sin foto"));

    EXPECT_TRUE(images(sheet(missing, kFullSheet, true)).empty());
    const Strings rows = sheetRows(out);
    EXPECT_EQ(rows[0], "Imagen");
    EXPECT_EQ(rows[3], "/no/existe.jpg");
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].kind, msg::Kind::Stop);

    EXPECT_EQ(images(sheet(with, kFullSheet, true)).size(), 1u);
    EXPECT_TRUE(msg::takeMessages().empty());
}

TEST_F(RecipeSheets, ATallPhotoShrinksToStayOnItsPageWithItsPath) {
    const QString tall = picturePath(600, 6000);  // 3 by 30 inches at 600 pixels per inch
    const uint32_t recno = t.recipe("R07", "Alta", {{"REIMAGEN", tall.toStdString()}});
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    const auto imgs = images(c);
    ASSERT_EQ(imgs.size(), 1u);
    EXPECT_LE(imgs[0]->rect.bottom(), c.bottom);
    EXPECT_NEAR(imgs[0]->rect.width() / imgs[0]->rect.height(), 0.1, 1e-9);  // proportions kept
    const Strings rows = sheetRows(c, 0);
    EXPECT_NE(std::find(rows.begin(), rows.end(), tall), rows.end());  // the path on the photo's page
}

TEST_F(RecipeSheets, ACostLineKeepsItsNameAcrossPageBreaks) {
    const uint32_t recno = t.recipe("R01", "Muchos ingredientes", {{"RECOMESC", 4.0}});
    for (int i = 1; i <= 120; ++i)
        costLine("R01", QString("C%1").arg(i, 3, 10, QChar('0')).toStdString(),
                 QString("Nombre %1").arg(i).toUtf8().constData(), 0.1, "kg", 1, 10);
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    ASSERT_GE(c.doc.pages.size(), 3u);
    int found = 0;
    for (const auto& page : c.doc.pages) {
        const auto codes = rtest::columnItems(page, c.cols[0]);
        const auto names = rtest::columnItems(page, c.cols[1]);
        for (const auto* code : codes) {
            if (!code->text.startsWith("C") || code->text.size() != 4) continue;
            ++found;
            const QString name = QString("Nombre %1").arg(code->text.mid(1).toInt());
            const bool besideIt = std::any_of(names.begin(), names.end(), [&](auto* n) {
                return n->text == name && std::abs(n->at.y() - code->at.y()) < 0.5;
            });
            EXPECT_TRUE(besideIt) << code->text.toStdString();
        }
    }
    EXPECT_EQ(found, 120);
    const Strings last = sheetRows(c, c.doc.pages.size() - 1);
    EXPECT_NE(std::find(last.begin(), last.end(), "Valor por comensal... | 30,00 | 300,00"), last.end());
}

TEST_F(RecipeSheets, TheEightColumnsFitAPortraitSheetAndASheetWithItsPhotoRendersToAnImage) {
    const uint32_t recno = fullRecipe();
    dbf::WorkArea& re = t.area("RE");
    re.goTo(recno);
    re.put("REIMAGEN", picturePath(400, 300).toStdString());
    re.commit();
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    EXPECT_EQ(images(c).size(), 1u);
    EXPECT_FALSE(c.landscape);
    ASSERT_EQ(c.cols.size(), 8);
    EXPECT_LE(c.cols[7] + c.widths[7], c.pageWidth);
    for (int i = 1; i < 8; ++i) EXPECT_NEAR(c.widths[i], c.widths[0], 1e-9);

    const QImage img = reports::pageImage(c.doc.pages[0], 1240);
    ASSERT_FALSE(img.isNull());
    // Ink on the sheet: some pixels are dark.
    int dark = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    const QString dir = qEnvironmentVariable("COCOVAL_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(img.save(QDir(dir).filePath("recipe-sheet.png")));
    }
}

// A long title stays within the sheet: the "Receta:" value goes on under itself before the right
// margin, and a heading wider than the sheet (a large title font) takes further title lines.
TEST_F(RecipeSheets, ALongTitleWrapsWithinTheSheet) {
    const QString title = QString::fromUtf8("Arroz con leche cremoso de la abuela, canela, limón y miel");
    ASSERT_LE(title.size(), 60);
    const uint32_t recno = t.recipe("R07", codec::toAnsi(title), {{"REPLATO", "4"}});
    tune = [](TInforme& inf) { inf.acSizes[0] = "36"; };
    const Captured& c = sheet(recno);
    ASSERT_TRUE(c.ran);
    EXPECT_FALSE(c.landscape);
    ASSERT_EQ(c.cols.size(), 8);
    const qreal right = c.cols[7] + c.widths[7];
    const reports::Page& page = c.doc.pages.at(0);
    auto extent = [](const reports::TextItem* t) {
        const qreal w = QFontMetricsF(t->font).horizontalAdvance(t->text);
        return t->pad == reports::kPadCenter ? std::make_pair(t->at.x() - w / 2, t->at.x() + w / 2)
                                             : std::make_pair(t->at.x(), t->at.x() + w);
    };
    qreal from = -1, to = -1;
    for (const auto* t : rtest::columnItems(page, c.cols[0])) {
        if (t->text == "Receta:" || t->text.trimmed() == "Receta:") from = t->at.y();
        if (t->text.startsWith("Tipo de Plato:")) to = t->at.y();
    }
    for (const auto* t : rtest::columnItems(page, c.cols[3]))
        if (t->text.trimmed() == "Receta:") from = t->at.y();
    ASSERT_GE(from, 0);
    ASSERT_GT(to, from);
    QStringList value;
    for (const auto* t : rtest::columnItems(page, c.cols[4])) {
        if (t->at.y() < from || t->at.y() >= to) continue;
        EXPECT_LE(extent(t).second, right) << t->text.toStdString();
        value << t->text.trimmed();
    }
    EXPECT_GT(value.size(), 1);
    EXPECT_EQ(value.join(' '), title);
    // The heading, centred, within the sheet.
    QStringList heading;
    for (const reports::Item& item : page.items) {
        const auto* t = std::get_if<reports::TextItem>(&item);
        if (!t || t->pad != reports::kPadCenter || t->text.trimmed().isEmpty()) continue;
        EXPECT_GE(extent(t).first, 0);
        EXPECT_LE(extent(t).second, c.pageWidth);
        heading << t->text;
    }
    EXPECT_GT(heading.size(), 1);
    EXPECT_EQ(heading.join(' '), "R07 " + title);
}

// A photo of 16 bits a channel prints on the sheet like any other.
TEST_F(RecipeSheets, APhotoOfSixteenBitsAChannelPrints) {
    const uint32_t recno = fullRecipe();
    dbf::WorkArea& re = t.area("RE");
    re.goTo(recno);
    re.put("REIMAGEN", (QString(COCOVAL_FIXTURES) + "/images/rgba64.png").toStdString());
    re.commit();
    msg::clear();
    const Captured& c = sheet(recno, kFullSheet, true);
    ASSERT_TRUE(c.ran);
    EXPECT_TRUE(msg::takeMessages().empty());
    const auto shown = images(c);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->image.size(), QSize(40, 30));
    EXPECT_EQ(shown[0]->image.pixelColor(5, 20), QColor(255, 0, 0));
}

TEST_F(RecipeSheets, NoRecipeUnderTheCursorPrintsNoSheet) {
    const Captured& c = sheet(0);
    EXPECT_FALSE(c.ran);
    EXPECT_TRUE(msg::takeMessages().empty());
}

// --- the import's listing ---------------------------------------------------------------------------

TEST_F(RecipeReports, ImportListingShowsEveryTitleUnderItsHeading) {
    out = Captured{};
    printImportListing({"Gazpacho", QString::fromUtf8("Salmorejo cordobés")}, catcher());
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.doc.name, "LISTADO DE RECETAS");
    ASSERT_EQ(out.doc.pages.size(), 1u);
    const Strings lines = rtest::pageLines(out.doc.pages[0]);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], app->cAppName + app->cVersion);
    EXPECT_EQ(lines[2], reports::footerText(1));  // the date and page stand in the header
    EXPECT_EQ(listRows(out, "Receta"), (Strings{"Gazpacho", QString::fromUtf8("Salmorejo cordobés")}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Recetas incorporadas"), lines.end());
    for (const reports::Item& item : out.doc.pages[0].items) {
        const auto* t = std::get_if<reports::TextItem>(&item);
        if (t && t->text == "Recetas incorporadas") {
            EXPECT_EQ(t->font.pixelSize(), 22 * out.dpiY / 72);
        }
    }
    EXPECT_EQ(out.counter, 2);

    out = Captured{};
    printImportListing({}, catcher());
    ASSERT_TRUE(out.ran);
    ASSERT_EQ(out.doc.pages.size(), 1u);
    EXPECT_TRUE(listRows(out, "Receta").empty());
}

// --- the print action through the screen ------------------------------------------------------------

struct PrintScreen : RecipeReports {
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
        Captured c;
        c.doc = doc;
        return listRows(c, columnTitles);
    }

    RecipeScreen* open() {
        RECETAS();
        RecipeScreen* s = RecipeScreen::current();
        EXPECT_NE(s, nullptr);
        msg::clear();
        return s;
    }
    void clickItem(RecipeScreen* s, int panel, const QString& caption) {
        TVMenu* p = s->panel(panel);
        for (auto& i : p->aItems)
            if (i->cCaption == caption) {
                const QPoint at(40, i->nTop() + i->nHeight() / 2);
                QTest::mouseMove(p, at);
                QTest::mouseClick(p, Qt::LeftButton, {}, at);
                return;
            }
        ADD_FAILURE() << "no item " << caption.toStdString();
    }
    template <class W>
    static W* child(QDialog* d, int control) {
        W* w = d->findChild<W*>(QString::number(control));
        EXPECT_NE(w, nullptr) << control;
        return w;
    }
    static void press(QDialog* d, const QString& text) {
        for (auto* b : d->findChildren<QPushButton*>())
            if (b->text() == text) return b->click();
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // Only the code and the title shown.
    static void narrow(QDialog* d) {
        auto* view = child<QTableView>(d, 200);
        auto* hide = child<QPushButton>(d, 204);
        for (int row = view->model()->rowCount() - 1; row >= 2; --row) {
            view->setCurrentIndex(view->model()->index(row, 1));
            hide->click();
        }
    }
    QString ini(const QString& key) { return IniFile(app->cInifile).read("Report", key); }
};

TEST_F(PrintScreen, ADishTypeListPrintsItsRecipesAndTheScreenComesBack) {
    RecipeScreen* s = open();
    s->chooseTab(2);  // by code: R01, R02, R03
    s->grid()->setCurrentIndex(s->model()->index(2, 8));
    ASSERT_EQ(testdata::trim(s->area().getString("RECODIGO")), "R03");
    const uint32_t recno = s->area().recNo();

    bool firstState = true;
    PreviewCatcher preview;
    onModal([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Informes de recetas");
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
        child<QRadioButton>(d, 301)->click();
        EXPECT_TRUE(dishes->isEnabled());
        EXPECT_FALSE(child<QComboBox>(d, 312)->isEnabled());
        narrow(d);
        press(d, "&Previsualizar");
    });
    clickItem(s, 1, "Imprimir");
    EXPECT_TRUE(firstState);
    ASSERT_TRUE(preview.seen);
    EXPECT_EQ(body(preview.doc), (Strings{"R01 | Arroz con leche", "R03 | Crema catalana",
                                          "Recetas: " + picture::format(2.0, "@E 999,999")}));
    // The screen as it was, and the kind remembered with its layout.
    EXPECT_EQ(s->area().order(), 2u);
    EXPECT_EQ(s->area().recNo(), recno);
    EXPECT_EQ(s->grid()->currentIndex().row(), 2);
    EXPECT_EQ(app->nEdit, 0);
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
        child<QRadioButton>(d, 310)->click();  // the express sheet
        EXPECT_FALSE(image->isEnabled());
        child<QRadioButton>(d, 309)->click();  // the full sheet
        EXPECT_TRUE(image->isEnabled());
        image->setChecked(true);
        press(d, "&Previsualizar");
    });
    clickItem(s, 1, "Imprimir");
    ASSERT_TRUE(preview.seen);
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
    onModal([&](QDialog* d) {
        EXPECT_TRUE(child<QRadioButton>(d, 309)->isChecked());  // the last kind comes back
        press(d, "&Cancelar");
    });
    PreviewCatcher none;
    clickItem(s, 1, "Imprimir");
    QTest::qWait(30);
    previewed = none.seen;
    EXPECT_FALSE(previewed);
    EXPECT_EQ(app->nEdit, 0);
}

TEST_F(PrintScreen, TheImportOffersTheListingOfEveryTitleItBrought) {
    RecipeScreen* s = open();
    const QString file = app->cCvlPath + "sopas.cvl";
    ASSERT_TRUE(QFile::copy(QString(COCOVAL_FIXTURES) + "/exchange/import-basic/import.cvl", file));
    msg::queueAnswer(true);  // incorporate
    msg::queueAnswer(true);  // and list them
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
    ASSERT_NO_FATAL_FAILURE(rtest::expectDrivenOver(seen, "UT_PROGRESS"));
    EXPECT_EQ(seen.document.name, "LISTADO DE RECETAS");
    EXPECT_EQ(body(seen.document, "Receta"), (Strings{"Gazpacho", QString::fromUtf8("Salmorejo cordobés")}));
    const auto m = msg::takeMessages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[2].text, QString::fromUtf8("¿ Desea realizar un listado de las recetas incorporadas ?"));
    EXPECT_EQ(app->nEdit, 0);
}

}  // namespace
