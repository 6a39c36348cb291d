// "Enviar a Excel" of the recipe list as the recipe screen shows it: its 36 columns (seven bitmap
// columns exported as their values, texts, numbers with their decimals, dates) over a recipe table of
// the data store's structure, filled as collections are (titles of several words, authors out of
// 100,000, most optional fields empty), at 100,000 rows and at the format's whole 1,048,576 rows (the
// table holds 1,100,000 recipes: the rest is cut with a message). Time, file size and peak memory.
//
// Beside it the peer: libxlsxwriter in the same constant-memory mode writing the same cells, with the
// same formats and widths, from memory (every cell read from the grid once, untimed, into one buffer).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datastore/schema.h"
#include "dbf/workarea.h"
#include "recipes/columns.h"
#include "shell/gridlook.h"
#include "shell/gridtable.h"
#include "shell/gridvalue.h"
#include "shell/msg.h"
#include "shell/xlsexport.h"

namespace {

// With the header in the first row, the format holds 1,048,575 recipes, so the 1,048,576-row
// export leaves 51,425 of these out.
constexpr int kRecipes = 1100000;

// A small deterministic generator, so that every run writes the same sheet.
struct Dice {
    // The state must not be zero: zero shifted and xored stays zero, and every draw would be 0.
    uint64_t x = 88172645463325252ull;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Keeps bits 11 to 42 of the 64-bit state, dropping the lowest bits and the top ones.
        return static_cast<uint32_t>(x >> 11);
    }
    // n must be positive; the result lies in 0..n-1, e.g. below(5) gives 0 to 4.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    // True for 40 of the 100 values when percent is 40; each call uses one draw whatever its
    // result.
    bool chance(int percent) { return below(100) < percent; }
};

// 48 words; several carry accented letters written in UTF-8, which is why titles go through
// ansi().
const char* const kWords[] = {
    "pollo",    "al",        "horno",     "con",     "patatas",  "merluza", "en",         "salsa",
    "verde",    "tarta",     "de",        "queso",   "arroz",    "negro",   "crema",      "calabaza",
    "lentejas", "estofadas", "bacalao",   "pil-pil", "ensalada", "tomate",  "y",          "ventresca",
    "flan",     "casero",    "croquetas", "jamón",   "gazpacho", "andaluz", "pisto",      "manchego",
    "cordero",  "asado",     "sopa",      "ajo",     "bizcocho", "limón",   "alcachofas", "rellenas",
    "setas",    "salteadas", "pulpo",     "a",       "la",       "gallega", "fideuà",     "marinera"};
const char* const kCooking[] = {"Horno", "Plancha",  "Fritura",    "Guiso", "Vapor",
                                "Crudo", "Parrilla", "Microondas", "Olla",  "Sartén"};
const char* const kCountries[] = {"España", "Francia", "Italia", "México", "Perú", "Argentina"};

std::string title(Dice& d) {
    std::string t;
    // 2 + below(5) gives two to six words.
    const int words = 2 + d.below(5);
    for (int i = 0; i < words; ++i) {
        if (i) t += ' ';
        t += kWords[d.below(static_cast<int>(std::size(kWords)))];
    }
    // Only the first byte is raised; every word here begins with an ASCII letter, so no UTF-8
    // sequence is split.
    t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    return t;
}

// UTF-8 literals to the tables' Windows-1252.
std::string ansi(const QString& s) {
    // The accented letters used in this file have the same byte in Latin-1 and Windows-1252, so
    // toLatin1 yields the table's bytes; letters outside Latin-1 would become '?'.
    return QString(s).toLatin1().toStdString();
}

// Text and number are joined by one space; callers that want none erase it, e.g. numbered("R",
// 17).erase(1, 1) gives "R17".
std::string numbered(const char* prefix, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", prefix, n);
    return text;
}

struct Recipes {
    QTemporaryDir dir;
    dbf::Workspace ws;
    dbf::WorkArea* area = nullptr;

    Recipes() {
        const schema::TableDef* t = schema::find("RECETAS");
        const std::filesystem::path path = dir.filePath("recetas.dbf").toStdString();
        dbf::createTable(path, t->fields);
        dbf::WorkArea& a = ws.open(path, "RE", false);
        // Every field below draws from this one generator in a fixed order, so adding, removing or
        // reordering a draw changes every later value and the sheet every run writes.
        Dice d;
        for (int i = 1; i <= kRecipes; ++i) {
            a.appendBlank();
            a.put("RECODIGO", numbered("R", i).erase(1, 1));
            a.put("RETITULO", ansi(QString::fromUtf8(title(d))));
            a.put("REPLATO", std::to_string(1 + d.below(5)));
            a.put("RETIPO", numbered("TIPO", d.below(50)));
            a.put("RETIPOCOC", ansi(QString::fromUtf8(kCooking[d.below(10)])));
            a.put("REFRTIPO", numbered("Clase", d.below(200)));
            a.put("REINGPRI", numbered("Principal", d.below(1500)));
            // Optional fields draw their chance first and their value only when it comes true, so
            // about 40% of recipes get diets and the rest stay empty.
            if (d.chance(40))
                a.put("REDIETAS",
                      numbered("Dieta", d.below(30)) + "; " + numbered("Dieta", d.below(30)) + "; ");
            a.put("RECOMENS", double(1 + d.below(12)));
            a.put("RETIEMPO", std::to_string(5 * (1 + d.below(36))) + " min");
            a.put("REPRECIO", d.below(10000) / 100.0);
            a.put("REPPC", d.below(2000) / 100.0);
            a.put("REAUTOR", numbered("Autor", d.below(100000)));
            if (d.chance(20)) a.put("REEMAIL", numbered("autor", d.below(100000)).erase(5, 1) + "@correo.es");
            // España comes from the 70% branch and also as index 0 of below(6), so it lands on
            // about 75% of recipes.
            a.put("REPAIS", ansi(QString::fromUtf8(kCountries[d.chance(70) ? 0 : d.below(6)])));
            if (d.chance(30)) a.put("REREFEREN", numbered("Ref.", d.below(5000)));
            if (d.chance(10)) a.put("REANOTACI", "Probar con menos sal");
            if (d.chance(50)) a.put("REPUBLICA", numbered("Revista", d.below(2000)));
            a.put("RENUMERO", double(d.below(500)));
            a.put("REPAGINA", double(d.below(300)));
            a.put("REESCAN", d.below(5000) / 100.0);
            a.put("REMULTIP", 1 + d.below(300) / 100.0);
            a.put("REPFINAL", d.below(15000) / 100.0);
            a.put("RECOMESC", double(1 + d.below(12)));
            a.put("REFCHPREP", dbf::Date{2000 + d.below(25), 1 + d.below(12), 1 + d.below(28)});
            a.put("REVALORAC", numbered("Valoracion", d.below(10)));
            a.put("REVAORDEN", double(1 + d.below(10)));
            if (d.chance(20)) {
                a.put("REFICHERO", numbered("imp", d.below(100)).erase(3, 1) + ".cvl");
                a.put("REFCHINCO", dbf::Date{2010 + d.below(15), 1 + d.below(12), 1 + d.below(28)});
            }
            a.put("REEPOCA", 1111.0);
            a.put("REDIFICU", double(1 + d.below(3)));
            a.put("RECALORI", double(1 + d.below(3)));
            a.put("RESELECC", std::string(d.chance(5) ? "X" : " "));
            a.put("REINCORP", double(1 + d.below(2)));
            // "fotos/receta" has 12 characters, so index 12 is the space: recipe 5 gives
            // "fotos/receta5.jpg".
            if (d.chance(30)) a.put("REIMAGEN", numbered("fotos/receta", i).erase(12, 1) + ".jpg");
            a.put("REEXPRES", d.chance(10));
        }
        a.commit();
        a.createIndex({t->tags[0]});  // the title order the screen opens on
        // Closed after the commit and the index build, then opened again with default arguments;
        // area points into ws and stays valid as long as the static Recipes lives.
        ws.closeAll();
        area = &ws.open(path, "RE");
    }
};

Recipes& data() {
    // Built on the first call only; every benchmark reaches data() before its loop, so the
    // 1,100,000-row build is never timed.
    static Recipes d;
    return d;
}

// The recipe screen's grid over the table.
struct Grid {
    QTableView view;
    std::unique_ptr<TableModel> model;
    Grid() {
        // The model is built at the area's current record, so the cursor is put on the first title
        // before it.
        data().area->goTop();
        model = std::make_unique<TableModel>(*data().area, recipes::recipeColumns());
        view.setModel(model.get());
        UT_BRWROWCONFIG(&view);
        recipes::setRecipeColumnLook(&view);
    }
};

// Linux reports ru_maxrss in kilobytes, so this is megabytes; it is the process's high-water mark,
// so it also counts the table build and every benchmark run earlier.
double peakMegabytes() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void report(benchmark::State& state, int rows, const QString& path) {
    state.counters["rows"] = rows;
    // The header row is counted too: 100,000 rows give 100,000 × kColumns cells.
    state.counters["cells"] = static_cast<double>(rows) * recipes::kColumns;
    state.counters["file_MB"] = QFileInfo(path).size() / 1048576.0;
    state.counters["peak_MB"] = peakMegabytes();
    // kIsRate divides by the elapsed time, giving rows written per second.
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows) * state.iterations(), benchmark::Counter::kIsRate);
}

// Sheets of range(0) rows, the header's included.
void BM_ExportRecipeList(benchmark::State& state) {
    // Builds the table before the Grid and before the timed loop.
    data();
    const int rows = static_cast<int>(state.range(0));
    const QString path = data().dir.filePath("Recetas.xlsx");
    Grid g;
    for (auto _ : state) {
        QString error;
        if (!writeGridSheet(&g.view, path, &error, rows)) state.SkipWithError(error.toStdString().c_str());
    }
    msg::takeMessages();  // the cut beyond the sheet's rows
    report(state, rows, path);
}
BENCHMARK(BM_ExportRecipeList)->Arg(100000)->Arg(1048576)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- the peer ---------------------------------------------------------------------------------------

// Every cell of a sheet, in one buffer: a kind byte, then the value.
class Cells {
  public:
    // Stored as one char ahead of each cell's value.
    enum Kind : char { Blank, Text, Integer, Decimal, Logical };

    // Laid out as kind, a four-byte length in native byte order, the bytes and a NUL, so the
    // reader can hand its pointer straight to the library: "ab" takes 1 + 4 + 2 + 1 = 8 bytes.
    void text(const QByteArray& utf8) {
        buffer_.push_back(Text);
        const uint32_t n = static_cast<uint32_t>(utf8.size());
        buffer_.append(reinterpret_cast<const char*>(&n), sizeof n);
        buffer_.append(utf8.constData(), utf8.size());
        buffer_.push_back('\0');
    }
    // The kind byte carries the column's choice of format; the value follows as the eight raw
    // bytes of the double.
    void number(double v, bool decimals) {
        buffer_.push_back(decimals ? Decimal : Integer);
        buffer_.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void logical(bool v) {
        buffer_.push_back(Logical);
        buffer_.push_back(v ? 1 : 0);
    }
    // Only the kind byte: the reader writes nothing for it, so the cell stays empty.
    void blank() { buffer_.push_back(Blank); }
    const std::string& buffer() const { return buffer_; }

  private:
    std::string buffer_;
};

struct PeerSheet {
    QStringList headers;
    std::vector<double> widths;
    int columns = 0;
    int rows = 0;
    Cells cells;
};

// The cells the export writes, read once from the grid as the export reads them.
PeerSheet& peerSheet(int rows) {
    // One sheet per row count; the unique_ptr keeps its address fixed while the map grows, and
    // callers fetch the sheet before their loop, so reading it is never timed.
    static std::map<int, std::unique_ptr<PeerSheet>> made;
    auto& s = made[rows];
    if (s) return *s;
    s = std::make_unique<PeerSheet>();
    Grid g;
    QAbstractItemModel* m = g.view.model();
    s->columns = m->columnCount();
    // One row goes to the header: 1,048,576 gives 1,048,575 data rows, unless the grid has fewer.
    s->rows = std::min(rows - 1, m->rowCount());
    for (int c = 0; c < s->columns; ++c) {
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        s->headers << title;
        const int length = m->headerData(c, Qt::Horizontal, grid::DataLengthRole).toInt();
        const int widest = m->headerData(c, Qt::Horizontal, grid::WidestTextRole).toString().size();
        // A column is as wide as the longest of its data length, its title and its widest text,
        // counted in characters.
        s->widths.push_back(std::max({length, static_cast<int>(title.size()), widest}));
    }
    for (int r = 0; r < s->rows; ++r) {
        for (int c = 0; c < s->columns; ++c) {
            const QModelIndex index = m->index(r, c);
            const QVariant v = m->data(index, grid::CargoRole);
            // Any decimals at all pick the "#,##0.00" format; none pick "#0".
            const int decimals = m->headerData(c, Qt::Horizontal, grid::DecimalsRole).toInt();
            // The tests run in this order: an invalid value becomes a blank, numbers go before
            // dates and logicals, and everything left is text; an invalid date is written as empty
            // text, not as a blank.
            if (!v.isValid())
                s->cells.blank();
            else if (isNumberValue(v))
                s->cells.number(v.toDouble(), decimals > 0);
            else if (v.typeId() == QMetaType::QDate)
                s->cells.text(v.toDate().isValid() ? v.toDate().toString("dd-MM-yyyy").toUtf8()
                                                   : QByteArray());
            else if (v.typeId() == QMetaType::Bool)
                s->cells.logical(v.toBool());
            else {
                // Trailing spaces are chopped, so a field of spaces only ends as empty text.
                QString text = v.toString();
                while (text.endsWith(QLatin1Char(' '))) text.chop(1);
                s->cells.text(text.toUtf8());
            }
        }
    }
    return *s;
}

void BM_Peer_LibxlsxwriterFromMemory(benchmark::State& state) {
    const PeerSheet& sheet = peerSheet(static_cast<int>(state.range(0)));
    const QString path = data().dir.filePath("Peer.xlsx");
    const QByteArray file = QFile::encodeName(path);
    for (auto _ : state) {
        lxw_workbook_options options = {};
        // In constant-memory mode the library writes each row out as the next one begins, so cells
        // must come in ascending row order, as the loops below give them.
        options.constant_memory = LXW_TRUE;
        // Zip64 lets the package grow past the plain zip format's 4 GB limits.
        options.use_zip64 = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(file.constData(), &options);
        lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
        lxw_format* integer = workbook_add_format(book);
        format_set_num_format(integer, "#0");
        lxw_format* decimal = workbook_add_format(book);
        format_set_num_format(decimal, "#,##0.00");
        for (int c = 0; c < sheet.columns; ++c) {
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 std::min(sheet.widths[static_cast<size_t>(c)], 255.0), nullptr);
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sheet.headers[c].toUtf8().constData(),
                                   nullptr);
        }
        // The reader walks the buffer in the same row-major order peerSheet filled it, and each
        // case must consume exactly the bytes its writer put in, or every later cell is misread.
        const char* p = sheet.cells.buffer().data();
        for (int r = 1; r <= sheet.rows; ++r) {
            for (int c = 0; c < sheet.columns; ++c) {
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                // The post-increment leaves p on the value, so p[-1] below is this kind byte
                // again.
                switch (*p++) {
                    case Cells::Blank:
                        break;
                    case Cells::Text: {
                        uint32_t n;
                        std::memcpy(&n, p, sizeof n);
                        p += sizeof n;
                        worksheet_write_string(ws, row, col, p, nullptr);
                        // Skips the text and its NUL.
                        p += n + 1;
                        break;
                    }
                    case Cells::Integer:
                    case Cells::Decimal: {
                        double v;
                        std::memcpy(&v, p, sizeof v);
                        worksheet_write_number(ws, row, col, v, p[-1] == Cells::Decimal ? decimal : integer);
                        p += sizeof v;
                        break;
                    }
                    case Cells::Logical:
                        worksheet_write_boolean(ws, row, col, *p++, nullptr);
                        break;
                }
            }
        }
        // Closing writes the package, so it falls inside the timing.
        if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("workbook_close");
    }
    // Adds the header row to the data rows.
    report(state, sheet.rows + 1, path);
}
BENCHMARK(BM_Peer_LibxlsxwriterFromMemory)
    ->Arg(100000)
    ->Arg(1048576)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication exists, so the widgets run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    msg::setTestMode(true);  // the cut's message is kept, not shown
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
