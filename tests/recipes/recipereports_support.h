#pragma once
// What the recipe report tests share: the tables, an application with its main window, the report
// dialog as a print accepts it, and the pages of the report taken where the preview would open.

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

namespace rrtest {

using namespace recipes;
using recipes::RecipeScreen;
using testdata::ansi;
using Strings = std::vector<QString>;

// Runs `f` on the next modal dialog once it is up, for at most `tries` polls 5 ms apart.
inline void onModal(std::function<void(QDialog*)> f, int tries = 400) {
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

inline dbf::Date day(int y, int m, int d) {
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
    qreal top = 0;  // the first row under the column titles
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
                out.top = r.nDataTop;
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

}  // namespace rrtest
