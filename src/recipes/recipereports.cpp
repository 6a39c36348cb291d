/*
 * Prints recipe reports: listings of the recipe table filtered by a chosen kind, and full or
 * express sheets of a single recipe. REIMPRIME builds the entry lists for each list kind, shows
 * the kind dialog and passes the choice to runRecipeReport. For a sheet kind, runRecipeReport
 * reads the recipe and its cost lines into a RecipeSheet with readSheet, builds an eight-column
 * report with sheetReport, and prints it from bInit through REIMPRECETA or REIMPRECETAEXPRES.
 * Those lay out their lines with Sheet, which measures each text in its font and wraps it around
 * the texts beside it. Every other kind walks RE in RE01 order, with recipePrinted as the row
 * filter.
 */
#include "recipes/recipereports.h"

#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <optional>

#include "catalogues/cascade.h"
#include "catalogues/tables.h"
#include "catalogues/tablescreen.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/exchangedialogs.h"
#include "recipes/selection.h"
#include "recipes/wordexport.h"
#include "reports/informe.h"
#include "reports/kindchoices.h"
#include "reports/report.h"
#include "reports/textlist.h"
#include "shell/application.h"
#include "shell/codec.h"
#include "shell/fsdi.h"
#include "shell/msg.h"
#include "shell/pictures.h"
#include "ui/image.h"

namespace recipes {

namespace {

using catalogue::rtrim;
using catalogue::sameName;

// Reads a field as a string, drops its trailing blanks with rtrim and converts it from ANSI.
QString text(const dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(rtrim(a.getString(field)));
}

// The field's date, written as day, month and year by toDmy.
QString dateText(const dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(a.getDate(field).toDmy());
}

// An invalid QDate, such as an unset end of a period, becomes a default-constructed dbf::Date.
dbf::Date toDate(const QDate& d) {
    return d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{};
}

// Leading blanks in a cell push its text past its column's edge by the blanks' measured width.
QString blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

// The running application's name followed by its version, or the class constants when OAPP()
// returns null.
QString appTitle() {
    const TApplication* app = OAPP();
    return app ? app->cAppName + app->cVersion : TApplication::kAppName + TApplication::kVersion;
}

// The list of kinds 2 to 8: its combo and the recipe field it compares (kind 2 compares two).
struct KindList {
    // The choice kind that this list serves, as compared by recipePrinted.
    int kind;
    // The control id given to KindChoices::addList for this list's combo.
    int combo;
    // The RE field that recipePrinted compares with the chosen entry.
    const char* field;
};
// Order matters: REIMPRIME fills lists[] and combos[] by position here, and reads a combo back
// through its entry's offset in this array.
constexpr KindList kLists[] = {
    {kDishType, 311, "RETIPO"},         {kCookingType, 312, "RETIPOCOC"}, {kMainIngredient, 324, "REINGPRI"},
    {kClassification, 313, "REFRTIPO"}, {kRating, 314, "REVALORAC"},      {kAuthor, 315, "REAUTOR"},
    {kPublication, 316, "REPUBLICA"},
};

// Linear search; returns null for kinds with no entry list, such as the period, the selected
// recipes or the sheets.
const KindList* listOf(int kind) {
    for (const KindList& l : kLists)
        if (l.kind == kind) return &l;
    return nullptr;
}

// True only for a single character from '1' to '5'. "3" passes; "6", "12" and "" do not. Such PL
// rows are dish types, and the other rows are cooking types.
bool isDishCategory(const std::string& plplato) {
    return plplato.size() == 1 && plplato[0] >= '1' && plplato[0] <= '5';
}

// --- the sheet's lines ------------------------------------------------------------------------------

struct Cell {
    // 1-based column number; start() sends anything outside 1 to the column count to the left
    // margin.
    int col;
    QString text;
    // Report font index, as passed to textWidth and SayAt.
    int font = 1;
    // How the text stands against its column's start. Only kLeft texts flow and wrap; the others
    // are placed whole as figures.
    int pad = 1;
};

constexpr int kLabel = 2;   // the subtitle font
constexpr int kValue = 1;   // the columns font
constexpr int kLeft = 1;    // starts at the column's left edge
constexpr int kRight = 2;   // ends there
constexpr int kCentre = 3;  // centred on it

// Lays out a TReport's body line by line. Each call to line() fills lines_ with one Printed entry
// per output line, prints them, then clears lines_, so calls never share state.
class Sheet {
  public:
    explicit Sheet(TReport& r) : r_(r) {}

    // Prints n lines with nothing on them; the blocks use it for spacing.
    void empty(int n = 1) {
        for (int i = 0; i < n; ++i) {
            r_.StartLine();
            r_.EndLine();
        }
    }
    // One line of the sheet, laid out from its texts as they measure in their fonts. A text starts at its
    // column (after its leading blanks), or after the text before it when that one is wider than its room;
    // it goes on under itself, broken at blanks, before the next text of the line or the body's right
    // edge; the texts that no longer find room for their longest word on the line start again under all
    // of it, at their own columns. A figure that would touch a text goes on the first line under it where
    // it finds room. Each printed line is as tall as the tallest font on it: no text stands over another
    // and nothing leaves the sheet.
    void line(std::initializer_list<Cell> cells) {
        // A copy, so the loop can look ahead at later cells by index.
        const std::vector<Cell> all(cells);
        // One blank in the columns font: the least space kept between any two inks.
        const qreal gap = r_.textWidth(QStringLiteral(" "), kValue);
        // The body's right edge.
        const qreal right = r_.nMargin + r_.nRptWidth;
        size_t band = 0;     // first printed line of the texts being laid out now
        qreal after = -1e9;  // where the texts of this band so far end
        for (size_t i = 0; i < all.size(); ++i) {
            const Cell& c = all[i];
            // A blank text takes no room, so an empty value leaves its place free for the texts
            // around it.
            if (c.text.trimmed().isEmpty()) continue;
            // Right or centred texts do not wrap; placeFigure puts each on the first line of the
            // current band where it does not touch anything.
            if (c.pad != kLeft) {
                placeFigure(band, c, gap);
                continue;
            }
            // Counts leading blanks. The text is non-blank here, so the loop stops inside the
            // string.
            qsizetype lead = 0;
            while (c.text[lead] == QLatin1Char(' ')) ++lead;
            // Only the text between its outer blanks wraps; the leading blanks only move its
            // start.
            QString body = c.text.mid(lead);
            while (body.endsWith(QLatin1Char(' '))) body.chop(1);
            // Where the text starts at its own place. For example, col 2 with blanks(6) starts at
            // column 2's left edge plus the width of six blanks in its font.
            const qreal own = start(c.col) + r_.textWidth(c.text.left(lead), c.font);
            // The least room the text can wrap into without breaking a word.
            const qreal widest = longestWord(body, c.font);
            // Its own place, or one gap after the texts already laid out in this band, whichever
            // is further right.
            qreal x = std::max(own, after + gap);
            // Pushed right so far that even its longest word no longer fits before the right edge:
            // a new band starts under every line so far, and the text goes back to its own place.
            if (x > own && right - x < widest) {
                band = lines_.size();
                after = -1e9;
                x = own;
            }
            // The room before the next text of the line that starts further right, at least the longest
            // word's (the texts after it move on). A text that does not fit it stays on one line when the
            // next text, moved on after it, still finds room for its longest word before the one after.
            size_t next = all.size();
            // Keeps the nearest ink that starts right of own. Texts starting at or before own are
            // ignored, since they will be moved on after this one.
            qreal limit = right;
            for (size_t j = i + 1; j < all.size(); ++j)
                if (const auto ink = span(all[j], all[j].text);
                    ink && ink->first > own && ink->first - gap < limit) {
                    limit = ink->first - gap;
                    next = j;
                }
            // Never narrower than the longest word, so no word is broken; when that overruns
            // limit, the later texts move on.
            qreal room = std::max(limit - x, widest);
            const qreal whole = r_.textWidth(body, c.font);
            // The text overflows, and the next text is a flowing one too: test whether both still
            // fit when this one stays on a single line.
            if (whole > room && next < all.size() && all[next].pad == kLeft) {
                // beyond becomes the start of the nearest ink right of the next text's start, less
                // a gap.
                qreal beyond = right;
                const qreal from = span(all[next], all[next].text)->first;
                for (size_t j = i + 1; j < all.size(); ++j)
                    if (const auto ink = span(all[j], all[j].text); ink && ink->first > from)
                        beyond = std::min(beyond, ink->first - gap);
                // Example: x 100, whole 80, gap 5, next text's longest word 30, beyond 220. Since
                // 100+80+5+30 = 215 ≤ 220, the text stays whole on one line.
                if (x + whole + gap + longestWord(all[next].text, all[next].font) <= beyond) room = whole;
            }
            // Room never reaches past the body's right edge.
            room = std::min(room, right - x);
            // Each piece goes on the next printed line, starting from the band's first line.
            const QStringList parts = reports::wrapText(body, r_.font(c.font), room);
            // At its own place a text keeps its leading blanks and its column; moved on, it stands alone.
            const bool atOwn = x == own;
            qreal end = x;
            for (qsizetype l = 0; l < parts.size(); ++l) {
                const qreal to = x + r_.textWidth(parts[l], c.font);
                // At its own place the text is drawn from the column's edge with its leading
                // blanks. Its ink is always recorded from x to the piece's end, for the overlap
                // checks that follow.
                place(band + size_t(l), atOwn ? start(c.col) : x,
                      atOwn ? c.text.left(lead) + parts[l] : parts[l], c.font, kLeft, x, to);
                end = std::max(end, to);
            }
            // The next flowing text in this band starts after the widest piece of this one.
            after = end;
        }
        if (lines_.empty()) empty();  // a line of blanks (an empty line of a memo) still takes its room
        for (const Printed& printed : lines_) {
            qreal height = 0;
            // A line is as tall as its tallest font, so larger label fonts get their room.
            for (const Text& t : printed.texts) height = std::max(height, r_.textHeight(t.font));
            // Falls back to the report's standard line height when the fonts give no height.
            if (height <= 0) height = r_.nStdLineHeight;
            r_.StartLine(height);
            for (const Text& t : printed.texts) r_.SayAt(t.x, t.text, t.font, t.pad);
            r_.EndLine(height);
        }
        // Cleared so the next call lays out from an empty sheet line.
        lines_.clear();
    }
    // A label with its value.
    void field(const QString& label, const QString& value) {
        // The label at column 1 and the value at column 2, six blanks in.
        line({{1, label, kLabel}, {2, blanks(6) + value, kValue}});
    }
    // Two labels with their values.
    void fields(const QString& label1, const QString& value1, const QString& label2, const QString& value2) {
        // Two label and value pairs on one line. The second pair's indents, 10 and 18 blanks, set
        // it off from columns 4 and 5.
        line({{1, label1, kLabel},
              {2, blanks(6) + value1, kValue},
              {4, blanks(10) + label2, kLabel},
              {5, blanks(18) + value2, kValue}});
    }
    void label(const QString& text) { line({{1, text, kLabel}}); }
    void memo(const QString& text) {
        // memoLines splits the text at its line breaks and at its default width. Each piece is its
        // own sheet line, so a page can break between them.
        for (const QString& l : memoLines(text)) line({{2, l, kValue}});
    }

    // Lets imageBlock reach the report's rows and draw the photo.
    TReport& report() { return r_; }

  private:
    // A text as it will be drawn: x is where SayAt places it, which includes any leading blanks.
    struct Text {
        qreal x;
        QString text;
        int font;
        int pad;
    };
    // The texts of one printed line, with the ink span of each, for the overlap tests in
    // placeFigure.
    struct Printed {
        std::vector<Text> texts;
        std::vector<std::pair<qreal, qreal>> ink;
    };

    // Grows lines_ on demand. l is at most one past the end, so no empty lines are left between
    // printed ones.
    void place(size_t l, qreal x, const QString& text, int font, int pad, qreal from, qreal to) {
        if (lines_.size() <= l) lines_.resize(l + 1);
        lines_[l].texts.push_back({x, text, font, pad});
        lines_[l].ink.emplace_back(from, to);
    }
    // A figure ends at its column's left edge: on the first line of the band where it touches nothing.
    void placeFigure(size_t band, const Cell& c, qreal gap) {
        // Never empty: line() skips blank texts before calling here.
        const auto ink = span(c, c.text);
        size_t l = band;
        // Spans closer than one gap count as touching. Example: ink [200,250], other [100,196],
        // gap 5: 200 < 201, so they touch.
        auto touches = [&](const std::pair<qreal, qreal>& other) {
            return ink->first < other.second + gap && other.first < ink->second + gap;
        };
        while (l < lines_.size() && std::any_of(lines_[l].ink.begin(), lines_[l].ink.end(), touches)) ++l;
        // x is the column's edge; SayAt with the cell's pad aligns the text against it.
        place(l, start(c.col), c.text, c.font, c.pad, ink->first, ink->second);
    }
    // Width of the widest blank-separated word in the font; 0 for a blank text.
    qreal longestWord(const QString& text, int font) const {
        qreal widest = 0;
        for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, r_.textWidth(w, font));
        return widest;
    }
    // The left edge of a 1-based column, or the left margin when col is out of range.
    qreal start(int col) const {
        return col >= 1 && col <= int(r_.aColumns.size()) ? r_.aColumns[size_t(col - 1)]->nStart : r_.nMargin;
    }
    // Where the ink of a text written as the cell says begins and ends (blanks are no ink); nothing
    // for a blank text.
    std::optional<std::pair<qreal, qreal>> span(const Cell& c, const QString& text) const {
        // Both loops below need a non-blank text to stop inside the string.
        if (text.trimmed().isEmpty()) return std::nullopt;
        qsizetype lead = 0, trail = 0;
        while (text[lead] == QLatin1Char(' ')) ++lead;
        while (text[text.size() - 1 - trail] == QLatin1Char(' ')) ++trail;
        const qreal whole = r_.textWidth(text, c.font);
        const qreal before = r_.textWidth(text.left(lead), c.font);
        const qreal after = r_.textWidth(text.right(trail), c.font);
        qreal x = start(c.col);
        // A right-padded text ends at its column's edge and a centred one straddles it. Example:
        // whole 60 at edge 300 with kRight gives an ink from 240 to 300, less any blanks at either
        // end.
        if (c.pad == kRight) x -= whole;
        if (c.pad == kCentre) x -= whole / 2;
        // The ink excludes leading and trailing blanks, so indents never count as overlap.
        return std::make_pair(x + before, x + whole - after);
    }

    // Held by reference: a Sheet must not outlive its report.
    TReport& r_;
    std::vector<Printed> lines_;
};

// A memo of only whitespace counts as empty, and its block is left out.
bool blank(const QString& memo) {
    return memo.trimmed().isEmpty();
}

// The two title lines every sheet starts with.
void headLines(Sheet& s, const RecipeSheet& r) {
    s.fields(QString::fromUtf8("Código:"), r.code, QStringLiteral("Receta:"), r.title);
}

void ingredientsBlock(Sheet& s, const RecipeSheet& r) {
    // With no ingredients, the diners line is left out as well.
    if (blank(r.ingredients)) return;
    s.empty(2);
    s.field(QStringLiteral("Comensales"), picture::format(r.diners, QStringLiteral("@E 999")));
    s.empty();
    s.label(QStringLiteral("Ingredientes"));
    s.memo(r.ingredients);
    s.empty();
}

void preparationBlock(Sheet& s, const RecipeSheet& r) {
    if (blank(r.preparation)) return;
    s.empty(2);
    s.label(QString::fromUtf8("Preparación"));
    s.memo(r.preparation);
    s.empty();
}

const QString kMoney = QStringLiteral("@E 999,999.99 ");

void costBlock(Sheet& s, const RecipeSheet& r) {
    // Printed only when readSheet found cost lines for the recipe.
    if (r.lines.empty()) return;
    s.empty(2);
    s.label(QStringLiteral("Escandallo (") + picture::str(r.costDiners, 2, 0) +
            QStringLiteral(" comensales)"));
    // The three figure headings are right-padded, so they end at the same column edges as the
    // figures below them.
    s.line({{1, QString::fromUtf8("Código"), kLabel},
            {2, QStringLiteral("Ingrediente"), kLabel},
            {4, QStringLiteral("Unidad"), kLabel},
            {6, QStringLiteral("Cantidad"), kLabel, kRight},
            {7, QStringLiteral("Precio"), kLabel, kRight},
            {8, QStringLiteral("   Calorias"), kLabel, kRight}});
    // Totals are summed from the cost lines shown, not read from the recipe's stored prices.
    double price = 0, kcal = 0;
    for (const CostLine& l : r.lines) {
        price += l.price;
        kcal += l.kcal;
        // namePieces breaks a long name at its default width.
        const QStringList pieces = namePieces(l.name);
        // The name's first piece shares the line with the figures, so a page break cannot part them.
        s.line({{1, l.code, kValue},
                {2, pieces.value(0), kValue},
                {4, l.unit, kValue},
                {6, picture::format(l.quantity, QStringLiteral("@E 99.999 ")), kValue, kRight},
                {7, picture::format(l.price, kMoney), kValue, kRight},
                {8, picture::format(l.kcal, kMoney), kValue, kRight}});
        // Further pieces stand five blanks in, under the name column.
        for (int i = 1; i < pieces.size(); ++i) s.line({{2, blanks(5) + pieces[i], kValue}});
    }
    // Each total puts its caption ending at column 6 and its sums at 7 and 8, in the label font.
    auto totals = [&](const QString& caption, double p, double k) {
        s.line({{6, caption, kLabel, kRight},
                {7, picture::format(p, kMoney), kLabel, kRight},
                {8, picture::format(k, kMoney), kLabel, kRight}});
    };
    totals(QStringLiteral("Total Escandallo ..."), price, kcal);
    const double diners = r.costDiners;
    // Zero diners gives zero per-diner values rather than a division by zero. Example: price 30
    // with 4 diners gives 7.50 each.
    totals(QStringLiteral("Valor por comensal..."), diners != 0 ? price / diners : 0,
           diners != 0 ? kcal / diners : 0);
    s.empty();
}

void tipsBlock(Sheet& s, const RecipeSheet& r) {
    // Printed when either memo has text; both labels still print, even if one memo is blank.
    if (blank(r.tips) && blank(r.wine)) return;
    s.empty(2);
    s.label(QStringLiteral("Trucos"));
    s.memo(r.tips);
    s.empty();
    s.label(QStringLiteral("Vino"));
    s.memo(r.wine);
    s.empty();
}

void sourceBlock(Sheet& s, const RecipeSheet& r) {
    // Printed when either the publication or the author is set; the e-mail and country then follow
    // on their own lines.
    if (r.publication.isEmpty() && r.author.isEmpty()) return;
    s.empty(2);
    s.line({{1, QString::fromUtf8("Publicación"), kLabel},
            {2, r.publication, kValue},
            {5, QString::fromUtf8("Número"), kLabel},
            {6, picture::str(r.number, 4, 0), kValue},
            {7, QString::fromUtf8("Página"), kLabel},
            {8, picture::str(r.page, 4, 0), kValue}});
    s.line({{1, QStringLiteral("Autor"), kLabel},
            {2, r.author, kValue},
            {5, QStringLiteral("E-mail"), kLabel},
            {6, r.email, kValue}});
    s.line({{1, QStringLiteral("Pais"), kLabel}, {2, r.country, kValue}});
    s.empty();
}

// "Imagen", the photo under it, room for it, and its path.
void imageBlock(Sheet& s, const QString& path) {
    TReport& r = s.report();
    s.label(QStringLiteral("Imagen"));
    const std::unique_ptr<TImage> image = TImage::Define(QString(), path);
    // Pixel size over the report's logical pixels, times 3. lines is the photo's height in
    // standard lines, on the same scale.
    double width = double(image->nWidth()) / r.nLogPixX * 3;
    double height = double(image->nHeight()) / r.nLogPixY * 3;
    double lines = double(image->nHeight()) / r.nStdLineHeight * 3;
    // The photo, the empty line and the path below it stay on this page.
    const double room = (r.nBottomRow - r.nRow) / r.nStdLineHeight - 3;
    // Shrinks the photo by a tenth at a time until its width is at most 6 and its lines fit the
    // room, stopping after 400 steps. Example: width 9 becomes 8.1, 7.29, 6.56 and then 5.90,
    // after four steps.
    for (int i = 0; i < 400 && (width > 6 || (room > 1 && lines > room)); ++i) {
        width *= 0.9;
        height *= 0.9;
        lines *= 0.9;
    }
    // Right under the "Imagen" line, where the next line would start.
    r.SayImage(r.nRow / r.nLogPixY, 1.35, image->hBitmap, width, height);
    // Empty lines over the photo's height plus one, so the text that follows starts below the
    // photo.
    s.empty(int(lines) + 1);
    s.empty();
    s.line({{2, path, kValue}});
}

}  // namespace

// --- kinds and lists ---------------------------------------------------------------------------------

QVector<reports::ListColumn> recipeReportColumns() {
    const QString no = QStringLiteral("NO");
    const QString money = QStringLiteral("@E 999,999.99");
    const QString count = QStringLiteral("@E 9,999");
    // Every column is made visible here with its own picture; the loop below chooses which stay
    // shown.
    auto col = [](const char* field, const char* title, int width, const QString& pic, bool total = false) {
        return reports::ListColumn{
            QString::fromLatin1(field), QString::fromUtf8(title), width, true, pic, total};
    };
    QVector<reports::ListColumn> columns = {
        col("RECODIGO", "Código", 10, no),
        col("RETITULO", "Receta", 40, no),
        col("REPLATO", "Categoría", 10, QStringLiteral("RE01")),
        col("RETIPO", "Tipo de plato", 20, no),
        col("RETIPOCOC", "Tipo de cocinado", 20, no),
        col("REFRTIPO", "C. Francesa", 20, no),
        col("REINGPRI", "Ing. Principal", 10, no),
        col("REEPOCA", "Epoca", 10, QStringLiteral("RE02")),
        col("REDIFICU", "Dificultad", 10, QStringLiteral("RE03")),
        col("RECALORI", "Calorias", 10, QStringLiteral("RE04")),
        col("RECOMENS", "Comensales", 10, QStringLiteral("@E 99")),
        col("RETIEMPO", "Tiempo prep.", 10, no),
        col("REPRECIO", "Precio Estimado", 10, money, true),
        col("REPPC", "Precio Est./ Comensal", 10, money, true),
        col("REPUBLICA", "Publicación", 10, no),
        col("RENUMERO", "Número", 10, count),
        col("REPAGINA", "Página", 10, count),
        col("REAUTOR", "Autor", 20, no),
        col("REPAIS", "Pais", 10, no),
        col("REEMAIL", "E-mail", 10, no),
        col("REREFEREN", "Referencia", 10, no),
        col("REANOTACI", "Anotación", 10, no),
        col("REESCAN", "Precio Escandallo", 10, money, true),
        col("REMULTIP", "Multiplicador", 10, QStringLiteral("@E 99.99")),
        col("REPFINAL", "Precio Final", 10, money, true),
        col("RECOMESC", "Com. escandallo", 10, QStringLiteral("@E 99"), true),
        col("REFCHPREP", "Fch.Preparación", 10, no),
        col("REVALORAC", "Valoración", 10, no),
        col("REFICHERO", "Fichero inc.", 10, no),
        col("REUSUARIO", "Usuario inc.", 10, no),
        col("REFCHINCO", "Fecha inc.", 10, no),
    };
    // All of them are far wider than a sheet: the first shown are those that fit an A4 sheet across
    // with a total; the others wait on the dialog's column page.
    const QStringList shown = {QStringLiteral("RECODIGO"),  QStringLiteral("RETITULO"),
                               QStringLiteral("REPLATO"),   QStringLiteral("RETIPO"),
                               QStringLiteral("RETIPOCOC"), QStringLiteral("REPRECIO")};
    // Only the six named fields start shown; the rest can still be chosen in the dialog.
    for (reports::ListColumn& c : columns) c.show = shown.contains(c.field);
    return columns;
}

QVector<reports::ListKind> recipeReportKinds() {
    const std::pair<int, const char*> kinds[] = {
        {300, "1.- Todas las recetas, con el orden determinado"},
        {301, "2.- Recetas de un tipo de plato"},
        {302, "3.-Recetas de un tipo de cocinado"},
        {325, "4.-Recetas de un plato principal"},
        {303, "5.- Recetas de clasific. francesa"},
        {304, "6.- Recetas de una valoración"},
        {305, "7.- Recetas de un autor"},
        {306, "8.- Recetas de una publicación"},
        {307, "9.- Recetas preparadas en un periodo"},
        {308, "10.- Recetas seleccionadas"},
        {309, "11.- Ficha completa de una receta"},
        {310, "12.- Ficha exprés de una receta"},
    };
    QVector<reports::ListKind> out;
    // Each kind keeps the dialog control id as its key, with zero and empty extras.
    for (const auto& [control, caption] : kinds) out.append({control, QString::fromUtf8(caption), 0, {}});
    return out;
}

// Maps a category '1' to '5' to one of five three-character prefixes, so "2" gives "1P ". Any
// other value, including blank, gives an empty string.
QString dishTypePrefix(const QString& replato) {
    static const QStringList prefixes = {QStringLiteral("En "), QStringLiteral("1P "), QStringLiteral("2P "),
                                         QStringLiteral("Po "), QStringLiteral("Du ")};
    const QString c = replato.trimmed();
    if (c.size() != 1 || c[0] < QLatin1Char('1') || c[0] > QLatin1Char('5')) return {};
    // Example: '3' - '1' = 2, which selects "2P ".
    return prefixes[c[0].unicode() - '1'];
}

QStringList recipeKindEntries(dbf::Workspace& ws, int kind) {
    // Builds a row reader for a table's name field; entryList calls it for each row, and a nullopt
    // skips the row.
    auto name = [](const char* field) {
        return [field](dbf::WorkArea& a) -> std::optional<QString> { return text(a, field); };
    };
    switch (kind) {
        case kDishType:
            // Dish types are the PL rows with a category from 1 to 5, shown as that category's
            // prefix plus PLTIPO.
            return reports::entryList(ws, "PL", [](dbf::WorkArea& a) -> std::optional<QString> {
                const std::string category = a.getString("PLPLATO");
                if (!isDishCategory(category)) return std::nullopt;
                return dishTypePrefix(QString::fromLatin1(category.c_str())) + text(a, "PLTIPO");
            });
        case kCookingType:
            // Cooking types are the remaining PL rows, so the two lists split PL between them
            // without overlap.
            return reports::entryList(ws, "PL", [](dbf::WorkArea& a) -> std::optional<QString> {
                if (isDishCategory(a.getString("PLPLATO"))) return std::nullopt;
                return text(a, "PLTIPO");
            });
        case kMainIngredient:
            return reports::entryList(ws, "IP", name("IPINGRED"));
        case kClassification:
            return reports::entryList(ws, "FR", name("FRTIPO"));
        case kRating:
            return reports::entryList(ws, "VA", name("VAVALORAC"));
        case kAuthor:
            return reports::entryList(ws, "AU", name("AUNOMBRE"));
        case kPublication:
            return reports::entryList(ws, "PU", name("PUNOMBRE"));
        default:
            // Any other kind still gets one entry, an empty string.
            return {QString()};
    }
}

// The row filter for the list kinds; it is evaluated on RE's current row.
bool recipePrinted(const dbf::WorkArea& re, const RecipeChoice& c) {
    switch (c.kind) {
        case kDishType: {
            const QString prefix = dishTypePrefix(codec::fromAnsi(re.getString("REPLATO")));
            // The entry's first three characters must equal the recipe's own prefix, and the rest
            // must match RETIPO. A recipe without a valid category never matches.
            return !prefix.isEmpty() && prefix == c.entry.left(3) &&
                   sameName(re.getString("RETIPO"), codec::toAnsi(c.entry.mid(3)));
        }
        case kCookingType:
        case kMainIngredient:
        case kClassification:
        case kRating:
        case kAuthor:
        case kPublication:
            // listOf is never null here: each of these six kinds is in kLists.
            return sameName(re.getString(listOf(c.kind)->field), codec::toAnsi(c.entry));
        case kPreparedPeriod: {
            return withinPeriod(re.getDate("REFCHPREP"), toDate(c.from), toDate(c.to));
        }
        case kSelectedRecipes:
            // Only rows whose mark is exactly "X" pass.
            return re.getString("RESELECC") == "X";
        default:
            // kAllRecipes, and any kind without a filter, prints every row.
            return true;
    }
}

// --- sheets --------------------------------------------------------------------------------------------

RecipeSheet readSheet(dbf::Workspace& ws) {
    // Reads RE's current row; it requires RE to be open, since the result of find is dereferenced.
    const dbf::WorkArea& re = *ws.find("RE");
    RecipeSheet s;
    s.code = text(re, "RECODIGO");
    s.title = text(re, "RETITULO");
    s.category = wordexport::categoryText(codec::fromAnsi(re.getString("REPLATO")));
    s.dishType = text(re, "RETIPO");
    s.cookingType = text(re, "RETIPOCOC");
    s.classification = text(re, "REFRTIPO");
    s.season = wordexport::seasonText(re.getNumber("REEPOCA"));
    s.time = text(re, "RETIEMPO");
    s.difficulty = wordexport::difficultyText(re.getNumber("REDIFICU"));
    s.calories = wordexport::calorieText(re.getNumber("RECALORI"));
    s.rating = text(re, "REVALORAC");
    s.prepared = dateText(re, "REFCHPREP");
    s.publication = text(re, "REPUBLICA");
    s.author = text(re, "REAUTOR");
    s.email = text(re, "REEMAIL");
    s.country = text(re, "REPAIS");
    s.incorporated = dateText(re, "REFCHINCO");
    s.file = text(re, "REFICHERO");
    s.image = text(re, "REIMAGEN");
    s.url = text(re, "REURL");
    s.price = re.getNumber("REPRECIO");
    s.diners = re.getNumber("RECOMENS");
    s.costDiners = re.getNumber("RECOMESC");
    s.number = re.getNumber("RENUMERO");
    s.page = re.getNumber("REPAGINA");
    s.origin = int(re.getNumber("REINCORP"));
    // Memo fields are converted but not trimmed; memoLines handles their blanks and line breaks.
    s.ingredients = codec::fromAnsi(re.getString("REINGRED"));
    s.preparation = codec::fromAnsi(re.getString("REPREPAR"));
    s.tips = codec::fromAnsi(re.getString("RETRUCOS"));
    s.wine = codec::fromAnsi(re.getString("REVINO"));

    // Cost lines are read only when ES is open and RE stands on a row.
    if (dbf::WorkArea* es = ws.find("ES"); es && !re.eof()) {
        catalogue::KeepPlace keep(*es);
        const std::string code = rtrim(re.getString("RECODIGO"));
        // ES is switched to its recipe order within the KeepPlace scope above.
        es->setOrder(std::string_view("receta"));
        // Seeks the code in uppercase code page 1252, then walks on for as long as ESRECETA still
        // names the same recipe.
        if (es->seek(dbf::upper1252(code))) {
            for (; !es->eof() && sameName(es->getString("ESRECETA"), code); es->skip()) {
                CostLine l;
                l.code = text(*es, "ESINGRED");
                l.unit = text(*es, "ESUNIDAD");
                l.name = text(*es, "ESINDENOMI");
                l.quantity = es->getNumber("ESCANTIDAD");
                l.price = es->getNumber("ESPRECIO");
                l.kcal = es->getNumber("ESKCAL");
                s.lines.push_back(l);
            }
        }
    }
    return s;
}

// Breaks a memo into lines of at most width characters. Example, width 10: "uno dos tres cuatro"
// becomes "uno dos", "tres" and "cuatro".
QStringList memoLines(const QString& memo, int width) {
    // A memo of only blanks still gives one empty line, which Sheet::line prints as an empty line.
    if (memo.isEmpty()) return {};
    QString t = memo;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // After CRLF is folded, a lone CR also counts as a line break.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList textLines = t.split(QLatin1Char('\n'));
    if (textLines.size() > 1 && textLines.last().isEmpty()) textLines.removeLast();  // a final line break
    QStringList out;
    for (QString rest : textLines) {
        while (rest.endsWith(QLatin1Char(' '))) rest.chop(1);
        while (rest.size() > width) {
            // The last blank that leaves at most `width` characters before it.
            const qsizetype cut = rest.lastIndexOf(QLatin1Char(' '), width);
            // No blank after the first character within the width: the line is cut hard at width
            // characters.
            if (cut > 0) {
                QString piece = rest.left(cut);
                while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
                out << piece;
                rest = rest.mid(cut + 1);
                while (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
            } else {
                out << rest.left(width);
                rest = rest.mid(width);
            }
        }
        out << rest;
    }
    return out;
}

// Breaks a name into pieces of at most width characters, after the last blank when more text
// follows. Example, width 10: "Harina de trigo" becomes "Harina de" and "trigo". An empty name
// gives no pieces.
QStringList namePieces(const QString& name, int width) {
    QString n = name;
    while (n.endsWith(QLatin1Char(' '))) n.chop(1);
    QStringList out;
    qsizetype pos = 0;
    while (pos < n.size()) {
        QString piece = n.mid(pos, width);
        if (pos + width < n.size()) {
            const qsizetype b = piece.lastIndexOf(QLatin1Char(' '));
            if (b >= 0) piece = piece.left(b + 1);
        }
        // pos advances past the kept blank, so the next piece starts on a word.
        pos += piece.size();
        while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
        out << piece;
    }
    return out;
}

std::unique_ptr<TReport> sheetReport(const RecipeSheet& sheet, const QFont& title, const QFont& subtitle,
                                     const QFont& columns, bool preview) {
    // The footer lambda is made before the report exists; it reads the report through this shared
    // slot and gives page 0 until the slot is set below.
    auto current = std::make_shared<TReport*>(nullptr);
    ReportArgs a;
    const QString heading = sheet.code + QLatin1Char(' ') + sheet.title;
    // Provisional title lines; once the report is created they are replaced with the wrapped
    // heading.
    a.aTitle = {[] { return QStringLiteral(" "); }, [heading] { return heading; },
                [] { return QStringLiteral(" "); }};
    a.aHead = reports::standardHeader();
    a.aFoot = reports::standardFooter([current] { return *current ? (*current)->nPage : 0; });
    // Font 1 is for columns, 2 for subtitles and 3 for the title, matching kValue and kLabel.
    a.aFont = {columns, subtitle, title};
    a.lScreen = preview;
    a.cName = appTitle();
    a.cTitleFmt = QStringLiteral("CENTERED");
    TReport& r = RptBegin(a);
    // Eight columns of ten characters and the gaps between them; a wide columns font gets narrower
    // columns rather than a landscape sheet.
    int size = 10;
    if (r.lCreated) {
        const qreal b = r.charWidth(1);
        // Example: a body 90 characters wide gives (90 - 7) / 8 = 10.375, so 10; one 60 wide gives
        // 6.625, so 6. The result is kept between 1 and 10.
        if (b > 0) size = std::clamp(int(std::floor((r.nWidth / b - 7) / 8)), 1, 10);
    }
    for (int i = 0; i < 8; ++i) {
        ColumnArgs c;
        c.aTitle = {[] { return QStringLiteral(" "); }};
        c.aData = {[] { return QVariant(QStringLiteral(" ")); }};
        c.nSize = size;
        c.bFont = [] { return 1; };
        RptAddColumn(c);
    }
    // Cargo gets the title followed by ".pdf".
    r.Cargo = sheet.title.trimmed() + QStringLiteral(".pdf");
    std::unique_ptr<TReport> report = RptEnd();
    *current = report.get();
    if (report->lCreated) {
        report->nTitleUpLine = 0;
        report->nTitleDnLine = 0;
        // A heading wider than the sheet goes on further title lines rather than past its edges.
        const QStringList lines = reports::wrapText(heading, report->font(3), report->nWidth);
        TRLine& t = *report->oTitle;
        t.aLine = {[] { return QStringLiteral(" "); }};
        for (const QString& l : lines) t.aLine.append([l] { return l; });
        t.aLine.append([] { return QStringLiteral(" "); });
        // Heading lines use the title font, the blank line above them font 1 and the blank line
        // below font 2, all centred.
        t.aFont = QList<int>(t.aLine.size(), 3);
        t.aFont.first() = 1;
        t.aFont.last() = 2;
        t.aPad = QList<int>(t.aLine.size(), reports::kPadCenter);
        report->nLeftMargin = report->nRightMargin = report->nTopMargin = report->nDnMargin = 0.1;
        report->oDevice->lPrvModal = true;
    }
    return report;
}

// Sheet kinds print one recipe given by record number, where 0 means none and nothing prints.
// Every other kind builds its report from the dialog and walks RE with recipePrinted.
void runRecipeReport(TInforme& inf, dbf::Workspace& ws, const RecipeChoice& choice, uint32_t recipe,
                     const std::function<void(TReport&)>& prepare) {
    dbf::WorkArea& re = ws.select("RE");
    // Both paths walk RE in RE01 order.
    re.setOrder(std::string_view("RE01"));

    if (choice.kind == kFullSheet || choice.kind == kExpressSheet) {
        if (recipe == 0) return;
        re.goTo(recipe);
        const RecipeSheet sheet = readSheet(ws);
        auto font = [&inf](int i) {
            // value() gives default entries when the dialog holds fewer fonts than asked.
            return reports::reportFont(inf.acFont.value(i), inf.acSizes.value(i), inf.acEstilo.value(i));
        };
        // Device 1 previews on screen.
        std::unique_ptr<TReport> report = sheetReport(sheet, font(0), font(1), font(2), inf.nDevice == 1);
        report->oArea = &re;
        if (prepare) prepare(*report);
        ActivateArgs args;
        args.bFor = [&re, recipe] { return re.recNo() == recipe; };
        // Nothing after the recipe can pass: the walk ends with it.
        args.bWhile = [&re, recipe] { return !re.eof() && re.recNo() == recipe; };
        const bool full = choice.kind == kFullSheet;
        const bool image = choice.image;
        // sheet is captured by value, so the lambda does not depend on this scope's locals.
        args.bInit = [sheet, full, image](TReport& r) {
            if (full)
                REIMPRECETA(r, sheet, image);
            else
                REIMPRECETAEXPRES(r, sheet);
        };
        report->Activate(args);
        return;
    }

    re.goTop();
    // inf.Report builds the list report from the dialog's columns over this workspace; a null
    // report means nothing prints.
    inf.oWorkspace = &ws;
    inf.Report();
    if (!inf.oReport) return;
    inf.oReport->oArea = &re;
    if (prepare) prepare(*inf.oReport);
    ActivateArgs args;
    if (choice.kind != kAllRecipes) args.bFor = [&re, choice] { return recipePrinted(re, choice); };
    // Closes the list with a count line.
    args.bEnd = [](TReport& r) { reports::printCountLine(r, QStringLiteral("Recetas: ")); };
    inf.oReport->Activate(args);
}

void printImportListing(const QStringList& titles, const std::function<void(TReport&)>& prepare) {
    reports::printTextList({QStringLiteral("LISTADO DE RECETAS"), QStringLiteral("Recetas incorporadas"),
                            QStringLiteral("Receta"), 75},
                           titles, prepare);
}

}  // namespace recipes

using namespace recipes;

// Prints the full sheet. The photo comes first when asked for and a path is set, then the fields
// and each block, which leaves itself out when it has nothing to show.
void REIMPRECETA(TReport& report, const RecipeSheet& r, bool image) {
    Sheet s(report);
    if (image && !r.image.isEmpty()) {
        imageBlock(s, r.image);
        s.empty();
    } else {
        s.empty(2);
    }
    headLines(s, r);
    s.fields(QStringLiteral("Tipo de Plato:"), r.category + QStringLiteral(" / ") + r.dishType,
             QStringLiteral("Tipo Cocinado:"), r.cookingType);
    s.fields(QStringLiteral("C. Francesa:"), r.classification, QStringLiteral("Epoca:"), r.season);
    s.fields(QStringLiteral("Tiempo:"), r.time, QStringLiteral("Dificultad:"), r.difficulty);
    s.fields(QStringLiteral("Precio Estim.:"), picture::format(r.price, QStringLiteral("@E 999,999.99")),
             QStringLiteral("Calorias:"), r.calories);
    s.fields(QString::fromUtf8("Valoración:"), r.rating, QStringLiteral("Fch. Preparac."), r.prepared);
    ingredientsBlock(s, r);
    preparationBlock(s, r);
    costBlock(s, r);
    tipsBlock(s, r);
    sourceBlock(s, r);
    // Only recipes whose REINCORP is 2 also show the file name.
    if (r.origin == 2)
        s.fields(QStringLiteral("Fecha Incorp."), r.incorporated, QStringLiteral("Fichero"), r.file);
    else
        s.field(QStringLiteral("Fecha Incorp."), r.incorporated);
    s.empty(3);
}

// The express sheet: title, category and time, ingredients, preparation and the permanent link.
void REIMPRECETAEXPRES(TReport& report, const RecipeSheet& r) {
    Sheet s(report);
    s.empty(2);
    headLines(s, r);
    s.line({{1, QStringLiteral("Tipo de Plato:"), kLabel},
            {2, blanks(6) + r.category, kValue},
            {4, QStringLiteral("Tiempo prep.:"), kLabel},
            {5, blanks(6) + r.time, kValue}});
    ingredientsBlock(s, r);
    preparationBlock(s, r);
    s.empty();
    s.field(QStringLiteral("Enlace permanente:"), r.url);
    s.empty();
}

void REIMPRIME(QTableView* grid, QWidget* parent) {
    Q_UNUSED(parent);  // the report dialog centres on the main window
    // Nothing is done when RE is not open.
    dbf::Workspace& ws = catalogue::workspace();
    dbf::WorkArea* re = ws.find("RE");
    if (!re) return;
    {
        catalogue::KeepCurrent keepCurrent(ws);
        EditGuard guard;
        catalogue::KeepPlace keep(*re);
        // The recipe for the sheet kinds is taken before the dialog opens; 0 when RE stands at end
        // of file.
        const uint32_t recipe = re->eof() ? 0 : re->recNo();
        QStringList lists[std::size(kLists)];
        try {
            // The entry lists are read before the dialog is built, so a table error stops here
            // with a message and no dialog.
            for (size_t i = 0; i < std::size(kLists); ++i) lists[i] = recipeKindEntries(ws, kLists[i].kind);
        } catch (const dbf::Error& e) {
            MSGSTOP(QString::fromStdString(e.what()));
            return;
        }
        std::unique_ptr<TInforme> dialog =
            reports::kindDialog(QStringLiteral("RE"), recipeReportColumns(), recipeReportKinds(), ws);
        TInforme& inf = *dialog;

        reports::KindChoices choices(inf);
        QComboBox* combos[std::size(kLists)];
        for (size_t i = 0; i < std::size(kLists); ++i)
            combos[i] = choices.addList(kLists[i].kind, kLists[i].combo, lists[i]);
        const reports::Period period =
            choices.addPeriod(kPreparedPeriod, {318, 320, 322, 323}, {}, QDate::currentDate());
        QCheckBox* image =
            choices.addCheck(kFullSheet, 321, QStringLiteral("Imprimir imagen de la receta"), false);
        inf.Folders();

        if (inf.Activate()) {
            RecipeChoice choice;
            choice.kind = inf.nRadio;
            // The offset of the found entry in kLists picks its combo, since combos was filled in
            // the same order.
            if (const KindList* l = listOf(choice.kind)) choice.entry = combos[l - kLists]->currentText();
            choice.from = period.fromDate();
            choice.to = period.toDate();
            choice.image = image->isChecked();
            try {
                runRecipeReport(inf, ws, choice, recipe);
            } catch (const std::exception& e) {
                MSGSTOP(QString::fromUtf8("No se ha podido completar el informe.\r\n") +
                        QString::fromStdString(dbf::errorText(e)));
            }
            // Ends the dialog only after it was accepted and the report ran or failed.
            inf.End(true);
        }
    }
    // Nothing printed changes a row: the grid reads its rows again and stands on the recipe.
    catalogue::refreshAfter(grid, nullptr);
}

void REIMPORTLISTADO() {
    // Prints only when there is a pending listing of imported titles.
    if (const QStringList* titles = exchange::pendingListing()) printImportListing(*titles);
}
