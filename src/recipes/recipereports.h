#pragma once
// Printing recipes: the recipe screen's report dialog with its twelve kinds, the recipe lists (kinds 1
// to 10, each with its own filter, in title order, ending with the number of recipes printed), the
// sheets of the recipe under the cursor (kind 11 the full sheet, optionally with its photo; kind 12 the
// short express sheet), and the listing of the titles an exchange file brought in.
//
// A sheet is free text laid on a grid of eight equal columns: labels in the subtitle font (report font
// 2), values in the columns font (font 1). A label stands in column 1 with its value in column 2 after
// 6 blanks; a second label of the line in column 4 after 10 blanks with its value in column 5 after 18
// blanks. Memo texts go in column 2, one printed line per text line of at most 90 characters.

#include <QDate>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "reports/listprint.h"

class QTableView;
class QWidget;
class TInforme;
class TReport;
namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace recipes {

enum RecipeReportKind {
    kAllRecipes = 1,
    kDishType,
    kCookingType,
    kMainIngredient,
    kClassification,
    kRating,
    kAuthor,
    kPublication,
    kPreparedPeriod,
    kSelectedRecipes,
    kFullSheet,
    kExpressSheet,
};

// The columns the dialog offers, in their default order; shown at first those that fit an A4 sheet.
QVector<reports::ListColumn> recipeReportColumns();
// The twelve kinds: radio button numbers and captions, in kind order.
QVector<reports::ListKind> recipeReportKinds();

// What the first page chose besides the kind.
struct RecipeChoice {
    int kind = kAllRecipes;
    QString entry;       // kinds 2 to 8: the list's entry
    QDate from, to;      // kind 9; a null date is the blank date
    bool image = false;  // kind 11: the photo on the sheet
};

// The entries the list of kinds 2 to 8 offers (one blank when none): dish types as the category's
// prefix ("En ", "1P ", "2P ", "Po ", "Du ") and the type, cooking types, main ingredients,
// classification nodes in tree order, ratings in rating order, authors, publications. The tables are
// left as they were.
QStringList recipeKindEntries(dbf::Workspace& ws, int kind);
// The prefix of a category "1".."5" in the dish-type list; empty for any other.
QString dishTypePrefix(const QString& replato);

// Whether a list kind prints the recipe `re` stands on. Names compare whole, upper-cased, without
// trailing blanks; the period is the selection assistant's (withinPeriod): both days in, a blank day open.
bool recipePrinted(const dbf::WorkArea& re, const RecipeChoice& choice);

// --- sheets ------------------------------------------------------------------------------------------

struct CostLine {
    QString code, unit, name;
    double quantity = 0, price = 0, kcal = 0;
};

// What a sheet prints of one recipe, texts without their trailing blanks.
struct RecipeSheet {
    QString code, title, category, dishType, cookingType, classification, season, time, difficulty, calories,
        rating, prepared, publication, author, email, country, incorporated, file, image, url;
    double price = 0, diners = 0, costDiners = 0, number = 0, page = 0;
    int origin = 0;  // REINCORP: 2 came in an exchange file
    QString ingredients, preparation, tips, wine;
    std::vector<CostLine> lines;  // in the order of tag `receta`
};

// The recipe RE stands on with its cost-sheet lines (ES). ES is left as it was.
RecipeSheet readSheet(dbf::Workspace& ws);

// The lines of a memo text as the sheet prints them: broken at its own line breaks and, within a
// longer line, at the last blank that keeps a line within `width` characters (a word longer than
// that is cut).
QStringList memoLines(const QString& text, int width = 90);
// A cost line's name in pieces of at most `width` characters; a piece that does not reach the name's
// end ends at its last blank, when it has one.
QStringList namePieces(const QString& name, int width = 18);

// A report of its own for a sheet: titles " ", the code and title, " "; the common header and footer;
// fonts 1 columns, 2 subtitle, 3 title; eight equal columns that print nothing (ten characters wide,
// narrower when the columns font would not let eight fit across the sheet); the PDF name is the
// title + ".pdf". To the preview or the printer.
std::unique_ptr<TReport> sheetReport(const RecipeSheet& sheet, const QFont& title, const QFont& subtitle,
                                     const QFont& columns, bool preview);

// --- running ---------------------------------------------------------------------------------------

// Runs the kind the dialog `inf` was accepted with (its fonts, columns, titles and device) over the
// tables of `ws`: the lists walk RE in title order with the kind's filter; the sheets print the
// recipe at record `recipe` (nothing when 0: there is no recipe under the cursor). `prepare` sees the
// report before it runs. RE is left in title order wherever the report left it.
void runRecipeReport(TInforme& inf, dbf::Workspace& ws, const RecipeChoice& choice, uint32_t recipe,
                     const std::function<void(TReport&)>& prepare = {});

// The listing of the recipes an exchange file brought: one column "Receta" with every title, previewed.
// `prepare` sees the report before it runs.
void printImportListing(const QStringList& titles, const std::function<void(TReport&)>& prepare = {});

}  // namespace recipes

// The recipe screen's print: the report dialog and its run over the screen's tables. The recipe table's
// order and record come back afterwards.
void REIMPRIME(QTableView* grid, QWidget* parent = nullptr);
// The full sheet laid out on the report from its current line; with `image` the recipe's photo first.
void REIMPRECETA(TReport& report, const recipes::RecipeSheet& sheet, bool image);
// The express sheet likewise.
void REIMPRECETAEXPRES(TReport& report, const recipes::RecipeSheet& sheet);
// The import's listing of the titles exchange::pendingListing() holds.
void REIMPORTLISTADO();
