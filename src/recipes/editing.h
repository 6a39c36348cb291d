#pragma once
// The recipe editors' rules, apart from their dialogs: the values an editor starts from, the blank row
// a new or duplicated recipe lives in while its dialog is open, and the save.
//
// The save (saveRecipe) writes everything an OK changes as one piece of work: the usage counters of the
// catalogue entries whose link changed, the menu rows renamed with the code, the recipe's fields and,
// for the full editor, its cost-sheet lines replaced by the work copy. It is planned first (reading
// only) and then written in an order that never leaves a recipe without its cost sheet: the new lines
// are appended; the recipe is written and committed; the counters and menu rows are written all or none
// (one change object). When any of these fails, what was written is taken back and nothing has
// changed. Only then do the old lines go. A failure is one SaveError that says what was kept.
//
// Plain functions over the open tables of a workspace (aliases RE, ES, TS, PL, IP, VA, AU, PU, DI, RM,
// RS).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "dbf/value.h"

namespace dbf {
class Workspace;
class WorkArea;
}  // namespace dbf

namespace recipes {

// What an editor holds of a recipe while its dialog is open. Texts without their trailing blanks.
struct RecipeDraft {
    QString title;
    QString code;
    int category = 1;  // 1..5
    QString dishType;
    QString cookingType;
    QString treeKey;   // REFRCARGO, set only by the classification picker
    QString treeName;  // REFRTIPO
    QString mainIngredient;
    QString season = QStringLiteral("0001");  // spring, summer, autumn, winter as 0/1
    int diners = 1;
    QString ingredients;  // memos, lines separated by CR LF as stored
    QString preparation;
    QString tips;
    QString wine;
    QString time;
    int difficulty = 1;  // 1..3
    double price = 0;
    double pricePerDiner = 0;
    int calories = 1;  // 1..3
    QString publication;
    QString author;
    QString email;
    QString country;
    int number = 0;
    int page = 0;
    int origin = 1;  // 1 own, 2 imported
    QString originFile;
    dbf::Date incorporated;
    QString reference;
    QString annotation;
    double costTotal = 0;  // REESCAN
    double multiplier = 0;
    double finalPrice = 0;
    int costDiners = 0;  // RECOMESC
    QString image;
    dbf::Date prepared;
    QString rating;
    int ratingOrder = 0;
    QString user;
    QString url;
    QStringList diets;  // as edited (sorted at opening)
};

// --- values ------------------------------------------------------------------------------------------

// Division as the program's arithmetic does it: by zero gives 0.
double divide(double a, double b);

// The season string of REEPOCA: the number four wide with leading zeros ("0101" for 101); a value
// that does not fit four digits gives "0000".
QString seasonText(double reepoca);
// The number a season string is stored as ("0101" gives 101).
double seasonValue(const QString& season);
// The bitmap of a season string: BR_EPOCA + the string when it is four 0/1 digits, else BR_EPOCA0000.
QString seasonBitmapOf(const QString& season);

// REDIETAS as a list: no ";" gives none; else the pieces before the last ";", trimmed (empty pieces
// name nothing).
QStringList dietsOf(const QString& redietas);
// The list as REDIETAS keeps it: each name followed by "; ".
QString dietsText(const QStringList& diets);
// Characters REDIETAS holds.
inline constexpr int kDietsWidth = 200;

// The multiplier of the settings (ConfigDialog::storedMultiplier): section Config, key Multip (default
// 299), divided by 100, within what a recipe's multiplier holds.
double settingsMultiplier();

// The recipe the area stands on, as an editor holds it.
RecipeDraft readDraft(dbf::WorkArea& re);

// A text field of the recipe in record `recno` as it is stored now, trailing blanks dropped; empty when
// there is no such recipe (0, deleted). The area stays where it was.
QString storedText(dbf::WorkArea& re, uint32_t recno, const char* field);

// What an editor starts from, read from the row the area stands on (in mode 1 the new blank row):
// mode 1 gives a blank title and code, category 1, winter, 1 diner, the first difficulty, calories and
// origin, `today` as incorporation date (when given) and `multiplier`; modes 2 and 3 the row as stored
// (mode 3 with a blank code). Values outside their ranges open as the first choice. The edited diets
// are sorted.
RecipeDraft openingDraft(dbf::WorkArea& re, int mode, double multiplier, const dbf::Date& today);

// --- the new row -----------------------------------------------------------------------------------

// Appends the blank row of a new or duplicated recipe (category "1", season 0, difficulty 1, calories 1,
// origin 1), commits it and returns its record number; the area stands on it.
uint32_t addRecipeRow(dbf::WorkArea& re);

// Takes back the row an editor appended (Cancel, or a save that wrote nothing): flags it as deleted and
// commits, leaving it for the next pack of the table (a recipe's deletion, a re-creation), and goes back
// to the recipe noted before, or to the end when the table was at its end (to the top when the noted
// recipe is gone).
void removeRecipeRow(dbf::WorkArea& re, uint32_t added, bool notedEof, uint32_t noted);

// --- the save --------------------------------------------------------------------------------------

enum class EditorKind { Full, Express };

// A save that could not be carried out in full; text() is for the user. written() tells whether the
// recipe itself was written (when not, nothing was).
class SaveError : public std::runtime_error {
  public:
    SaveError(const QString& text, bool written, std::string field = {});
    const QString& text() const { return text_; }
    bool written() const { return written_; }
    // The field whose value stopped the save (RECODIGO, or a number too large for its field); empty when
    // none.
    const std::string& field() const { return field_; }

  private:
    QString text_;
    bool written_;
    std::string field_;
};

struct SaveRequest {
    EditorKind kind = EditorKind::Full;
    int mode = 2;        // 1 new, 2 modify, 3 duplicate
    uint32_t recno = 0;  // the recipe's row (mode 2 the edited one, else the appended one)
    QString openedCode;  // the code as the editor opened (mode 2)
    // The recipe whose stored values a lookup keeps when its catalogue lacks them: the edited one, or
    // the one duplicated (0: none).
    uint32_t keptFrom = 0;
};

// What a save did, for the caller and for tests.
struct SaveResult {
    int countersChanged = 0;
    int menuRowsRenamed = 0;
    int costLinesRemoved = 0;
    int costLinesWritten = 0;
};

// Saves the draft in the row `request.recno` of RE, in this order of meaning:
// 1. Usage counters. Each link (full editor: dish type by category, cooking type, main ingredient,
//    rating by its position, author, publication, diets; express editor: dish type, author,
//    publication) whose stored value differs from the edited one adds one use to the entry of the
//    edited value and, in mode 2, takes one from the entry of the stored value. Entries are found by
//    their whole upper-cased name; an empty name or an entry not found changes nothing; a counter
//    never goes below 0. Diets: every edited diet gains one, in mode 2 every diet of the stored list
//    loses one. Every stored value is read as the save finds it, not as the editor opened, and so is
//    the edited rating's position (the catalogue's for its name; for a name it lacks, the position the
//    recipe keeping that name has stored now, else the draft's).
// 2. In mode 2, when the code changed, the event-menu and weekly-menu rows of the old code take the
//    new one (and, express editor, the cost-sheet lines follow the code; the full editor rewrites them).
// 3. The recipe's fields (full editor: all of them, express flag cleared; express editor: its own and
//    the express flag set).
// 4. Full editor: the lines of ES under the saved code (and in mode 2 under the opened code) are
//    replaced by the lines of the work copy TS, in its current order.
// RE is left on the recipe. Throws SaveError.
SaveResult saveRecipe(dbf::Workspace& ws, const RecipeDraft& draft, const SaveRequest& request);

}  // namespace recipes
