// The list screens' report layouts as a first print finds them: across an A4 sheet (turned to
// landscape where the report needs it) with every shown column and its totals, no width question,
// the grand totals under their rule and the count line after them; and the widest values of their
// fields printed whole, each within its column, as a PDF reader finds them.
#include <gtest/gtest.h>

#include <cmath>

#include "catalogues/authors.h"
#include "catalogues/publications.h"
#include "catalogues/tablescreen.h"
#include "ingredients/ingredients.h"
#include "recipes/recipereports.h"
#include "reports/informe.h"
#include "reports/listprint.h"
#include "reports/pdf.h"
#include "reports/report.h"
#include "shell/gridarray.h"
#include "shell/gridvalue.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "support.h"

namespace {

using Columns = QVector<reports::ListColumn>;

QVector<reports::ListColumn> screenColumns(const catalogue::ScreenDef& def) {
    Columns columns;
    for (const catalogue::ReportColumn& c : def.report.columns)
        columns.append({c.field, c.title, c.width, c.show, c.picture, c.total});
    return columns;
}

struct Layout {
    const char* alias;
    const char* table;
    Columns (*columns)();
    const char* totalText;
    // Values a person reads on one line where the layout gives them room.
    std::vector<std::pair<const char*, const char*>> oneLine;
};

void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.alias;
}

// A realistic long value of a field, where it matters; the second row holds every field's full width.
const std::map<std::string, const char*> kLong = {
    {"AUNOMBRE", "María de los Ángeles Fernández-Castellanos Ruiz"},
    {"AUTELEFONO", "+34 600 000 000"},
    {"AULOCALI", "San Bartolomé de Tirajana"},
    {"AUPAIS", "República Dominicana"},
    {"AUEMAIL", "mariangeles.fernandez@restaurante-ejemplo.es"},
    {"RECODIGO", "AR01234567"},
    {"RETITULO", "Arroz con leche cremoso de la abuela, canela, limón y miel"},
    {"RETIPO", "Arroces y cereales de cuchara"},
    {"RETIPOCOC", "Cocción lenta en cazuela"},
    {"ALCODIGO", "ALI001"},
    {"ALALIMENTO", "Aceite de oliva virgen extra de Jaén 1 l"},
    {"ALUNIDAD", "Botella"},
    {"ALPROVEED", "Distribuciones Alimentarias del Mediterráneo SL"},
    {"PUNOMBRE", "Revista de Cocina Tradicional y Moderna de España"},
    {"PUPAIS", "República Dominicana"},
};

const Layout kLayouts[] = {
    {"AL",
     "ALIMENTO",
     [] { return screenColumns(ingredients::ingredientsScreen()); },
     "Total ingredientes: ",
     {{"ALALIMENTO", "Aceite de oliva virgen extra de Jaén 1 l"}}},
    {"AU",
     "AUTORES",
     [] { return screenColumns(catalogue::authorsScreen()); },
     "Total autores: ",
     {{"AUTELEFONO", "+34 600 000 000"}, {"AUPAIS", "República Dominicana"}}},
    {"PU",
     "PUBLICA",
     [] { return screenColumns(catalogue::publicationsScreen()); },
     "Total Publicaciones: ",
     {}},
    {"RE",
     "RECETAS",
     [] { return recipes::recipeReportColumns(); },
     "Recetas: ",
     {{"RECODIGO", "AR01234567"}}},
};

// Blank-separated words of heavy letters, `width` characters in all.
QString fullWidth(int width) {
    const QString words = QString::fromUtf8("Mañana WOLFRAM Máximo ");
    QString s;
    while (s.size() < width) s += words;
    s = s.left(width);
    if (s.endsWith(' ')) s[s.size() - 1] = 'M';
    return s;
}

// The largest number that the field holds and the picture (none: the field's own digits) shows.
double widest(const dbf::FieldDef& f, const QString& pic) {
    const int fieldWhole = int(f.width) - (f.decimals > 0 ? int(f.decimals) + 1 : 0);
    int whole = fieldWhole, decimals = int(f.decimals);
    if (!pic.isEmpty()) {
        const QString digits = pic.mid(pic.indexOf(' ') + 1);
        const qsizetype point = digits.indexOf('.');
        whole = std::min(fieldWhole, int((point < 0 ? digits : digits.left(point)).count('9')));
        decimals = point < 0 ? 0 : int(digits.mid(point).count('9'));
    }
    return std::pow(10.0, whole) - std::pow(10.0, -decimals);
}

class DefaultLayout : public shelltest::AppTest, public ::testing::WithParamInterface<Layout> {
  protected:
    // The report of the layout as a first print builds it, run over the table.
    struct Run {
        std::shared_ptr<reports::PageDevice> device;
        QList<qreal> starts, widths;
        qreal top = 0, bottom = 0, pageWidth = 0;
        std::vector<QString> messages;
    };
    Run run(const Columns& columns, std::function<void(ActivateArgs&)> more = {}) {
        Run out;
        std::unique_ptr<TInforme> inf = reports::newInforme(GetParam().alias, columns, ws);  // first use
        inf->nDevice = 1;
        inf->Report();
        EXPECT_TRUE(inf->oReport);
        if (!inf->oReport) return out;
        TReport& r = *inf->oReport;
        r.bPreview = [&](std::shared_ptr<reports::PageDevice> d, const QString&) {
            out.device = d;
            for (const auto& c : r.aColumns) {
                out.starts << c->nStart;
                out.widths << c->nWidth;
            }
            out.top = r.nDataTop;
            out.bottom = r.nBottomRow;
            out.pageWidth = r.nWidth;
        };
        msg::clear();
        ActivateArgs args;
        if (more) more(args);
        r.Activate(args);
        for (const auto& m : msg::takeMessages()) out.messages.push_back(m.text);
        return out;
    }
    dbf::Workspace ws;
};

TEST_P(DefaultLayout, FitsTheSheetWithItsTotalsAndTheCountLineAfterThem) {
    const Columns columns = GetParam().columns();
    int shown = 0, totalled = 0;
    for (const reports::ListColumn& c : columns) {
        shown += c.show;
        totalled += c.show && c.total;
    }
    ASSERT_GT(totalled, 0);
    rtest::schemaTable(ws, folder(), GetParam().table);  // empty
    const QString totalText = QString::fromUtf8(GetParam().totalText);
    const Run r = run(columns, [totalText](ActivateArgs& a) {
        a.bEnd = [totalText](TReport& rep) { reports::printCountLine(rep, totalText); };
    });
    EXPECT_TRUE(r.messages.empty());  // no "El ancho del informe es superior ..."
    ASSERT_TRUE(r.device);
    ASSERT_EQ(int(r.starts.size()), shown);
    for (int i = 0; i < r.starts.size(); ++i) EXPECT_LE(r.starts[i] + r.widths[i], r.pageWidth);

    // The page from the top: the totals (one "0,00" or "0" per totalled column) on one row under the
    // double rule, then the count line.
    const reports::Page& page = r.device->document().pages.at(0);
    qreal lowestRule = 0, totalsRow = -1, countRow = -1;
    int totals = 0;
    for (const reports::Item& item : page.items) {
        if (const auto* l = std::get_if<reports::LineItem>(&item))
            lowestRule = std::max(lowestRule, l->line.y1());
        if (const auto* t = std::get_if<reports::TextItem>(&item)) {
            if (t->text == "0,00" || t->text == "0") {
                ++totals;
                totalsRow = t->at.y();
            }
            if (t->text.startsWith(totalText)) countRow = t->at.y();
        }
    }
    EXPECT_EQ(totals, totalled);
    EXPECT_GT(totalsRow, lowestRule);
    EXPECT_GT(countRow, totalsRow);
}

// Two rows: long values a person writes, then every field at its full width. Read back from the PDF
// file, each column holds exactly its values, in order, every word inside the column; the values a
// person reads on one line stand on one line.
TEST_P(DefaultLayout, TheWidestValuesOfTheirFieldsPrintWholeWithinTheirColumns) {
    Columns columns = GetParam().columns();
    for (reports::ListColumn& c : columns) c.total = false;  // only the rows in the columns
    const schema::TableDef* def = schema::find(GetParam().table);
    ASSERT_NE(def, nullptr);
    dbf::WorkArea& a = rtest::schemaTable(ws, folder(), GetParam().table);
    std::vector<QStringList> expected(size_t(columns.size()));  // per column, its two values
    for (int row = 0; row < 2; ++row) {
        a.appendBlank();
        for (int i = 0; i < columns.size(); ++i) {
            const reports::ListColumn& c = columns[i];
            const auto f = std::find_if(def->fields.begin(), def->fields.end(), [&](const dbf::FieldDef& d) {
                return c.field.toUpper() == d.name.c_str();
            });
            ASSERT_NE(f, def->fields.end()) << c.field.toStdString();
            const QString pic = c.picture.trimmed();
            if (reports::specialColumn(pic)) {
                // a code in its list: category 2, every season, level 2
                a.put(f->name, f->type == dbf::FieldType::Character ? dbf::Value(std::string("2"))
                               : f->width >= 4                      ? dbf::Value(1111.0)
                                                                    : dbf::Value(2.0));
            } else if (f->type == dbf::FieldType::Character) {
                const auto known = kLong.find(f->name);
                const QString v = row == 0 && known != kLong.end() ? QString::fromUtf8(known->second)
                                                                   : fullWidth(int(f->width));
                ASSERT_LE(v.size(), int(f->width)) << f->name;
                a.put(f->name, codec::toAnsi(v));
            } else if (f->type == dbf::FieldType::Date) {
                a.put(f->name, dbf::Date{2099, 12, 31});
            } else if (f->type == dbf::FieldType::Numeric) {
                a.put(f->name, widest(*f, pic == "NO" ? QString() : pic));
            }
        }
        a.commit();
    }
    a.goTop();
    for (int row = 0; row < 2; ++row, a.skip()) {
        for (int i = 0; i < columns.size(); ++i) {
            const reports::ListColumn& c = columns[i];
            const QString pic = c.picture.trimmed();
            const reports::SpecialColumn* special = reports::specialColumn(pic);
            const QString text = special ? special->text(a, c.field)
                                         : cellText(fieldValue(a.get(c.field.toUpper().toStdString())),
                                                    pic == "NO" ? QString() : pic);
            expected[size_t(i)] << text.trimmed();
        }
    }
    a.goTop();

    const Run r = run(columns);
    EXPECT_TRUE(r.messages.empty());
    ASSERT_TRUE(r.device);
    const reports::Document& doc = r.device->document();
    ASSERT_EQ(doc.pages.size(), 1u);
    const QString pdf = folder() + "layout.pdf";
    ASSERT_EQ(reports::writePdf(doc, pdf), QString());
    const auto words = rtest::pdfWords(pdf);
    ASSERT_EQ(words.size(), 1u);

    // Device pixels of the page to PDF points.
    const reports::PageGeometry& g = doc.pages[0].geometry;
    auto x = [&g](qreal px) { return (g.printable.left() + px) * 72.0 / g.dpiX; };
    auto y = [&g](qreal px) { return (g.printable.top() + px) * 72.0 / g.dpiY; };
    int shownIndex = -1;
    for (int i = 0; i < columns.size(); ++i) {
        if (!columns[i].show) continue;
        ++shownIndex;
        SCOPED_TRACE(columns[i].field.toStdString());
        const qreal from = x(r.starts[shownIndex]), to = x(r.starts[shownIndex] + r.widths[shownIndex]);
        std::vector<rtest::PdfWord> inColumn;
        for (const rtest::PdfWord& w : words[0])
            if (w.box.left() >= from - 0.5 && w.box.left() < to && w.box.center().y() >= y(r.top) &&
                w.box.center().y() < y(r.bottom))
                inColumn.push_back(w);
        std::sort(inColumn.begin(), inColumn.end(), [](const auto& p, const auto& q) {
            return std::abs(p.box.top() - q.box.top()) > 0.5 ? p.box.top() < q.box.top()
                                                             : p.box.left() < q.box.left();
        });
        QString read;
        std::map<long, QStringList> lines;
        for (const rtest::PdfWord& w : inColumn) {
            EXPECT_LE(w.box.right(), to + 0.5) << w.text.toStdString();  // nothing runs past the column
            read += w.text;
            lines[std::lround(w.box.top() * 4)] << w.text;
        }
        QString want = expected[size_t(i)].join(QString());
        want.remove(' ');
        EXPECT_EQ(read, want);
        for (const auto& [field, value] : GetParam().oneLine) {
            if (columns[i].field.toUpper() != field) continue;
            bool found = false;
            for (const auto& [top, l] : lines) found = found || l.join(' ') == QString::fromUtf8(value);
            EXPECT_TRUE(found) << value;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, DefaultLayout, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.alias);
                         });

}  // namespace
