/*
 * Keeps the rules of event and weekly menus over their dBase tables: the day and meal names, the
 * editor's in-memory MenuList, and the load, save and delete of a menu with its recipe rows.
 * loadMenu reads a menu's rows through menuRows (index order 1 of the row table) and looks each
 * recipe up in RE. saveMenu writes the rows and the header through UndoLog, so a failure puts back
 * what was already written. deleteMenu queues its removals in a catalogue Cascade. buildList sums
 * or lists the ingredient lines of a menu's recipes into the scratch table TS, checking that every
 * value fits before TS is emptied.
 */
#include "menus/rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "catalogues/cascade.h"
#include "catalogues/recipelook.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "ingredients/rules.h"
#include "shell/codec.h"

namespace menus {

using catalogue::CascadeError;
using catalogue::FieldValues;
using catalogue::KeepPlace;
using catalogue::rtrim;
using catalogue::sameName;

namespace {

// Throws a Usage error instead of returning null, so callers may take the alias as open; saveMenu
// and deleteMenu catch it as a dbf::Error.
dbf::WorkArea& areaOf(dbf::Workspace& ws, const char* alias) {
    dbf::WorkArea* area = ws.find(alias);
    if (!area) throw dbf::Error(dbf::ErrorCode::Usage, std::string("no table is open under ") + alias);
    return *area;
}

// The whole-value key of an upper-cased index: trailing blanks dropped, padded to the width.
std::string wholeKey(std::string_view value, int width) {
    // With width 6, "ab  " becomes "AB    ": rtrim drops the blanks, resize pads back with spaces
    // (a longer value is cut to the width), then the result is upper-cased.
    std::string key = rtrim(value);
    key.resize(static_cast<size_t>(width), ' ');
    return dbf::upper1252(key);
}

// Field text without trailing blanks, turned from the table's ANSI bytes into a QString.
QString text(dbf::WorkArea& a, const char* field) {
    return codec::fromAnsi(rtrim(a.getString(field)));
}

// An invalid date on either side becomes the other side's empty value: a null QDate or a default
// dbf::Date.
QDate qdate(const dbf::Date& d) {
    return d.valid() ? QDate(d.year, d.month, d.day) : QDate();
}

dbf::Date ddate(const QDate& d) {
    return d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{};
}

// Each kind's aliases and field names: the menu and row tables, the menu's code, description, date
// and diners, then the row's menu code, recipe code and diners fields.
const MenuTables kEvent = {"ME",       "RM",         "MECODIGO",   "MEDESCRIP", "MEFCHPREP",
                           "MECOMENS", "RMMECODIGO", "RMRECODIGO", "RMCOMENSAL"};
const MenuTables kWeekly = {"MS",       "RS",         "MSCODIGO",   "MSDESCRIP", "MSFCHPREP",
                            "MSCOMENS", "RSMSCODIGO", "RSRECODIGO", "RSCOMENSAL"};

// Names are numbered from 1; a number outside 1..size falls back to the first name, so day 0 or
// day 8 shows as day 1.
QString nameAt(const QStringList& names, int n) {
    return names.value(n >= 1 && n <= names.size() ? n - 1 : 0);
}

// An exact match in any list is tried first, then one ignoring surrounding blanks: "Lunes" only
// matches "Lunes    " on the second pass and gives 1. An unknown name also gives 1.
int numberOf(const QString& name, std::initializer_list<const QStringList*> lists) {
    for (const QStringList* list : lists) {
        const int i = list->indexOf(name);
        if (i >= 0) return i + 1;
    }
    for (const QStringList* list : lists)
        for (int i = 0; i < list->size(); ++i)
            if ((*list)[i].trimmed() == name.trimmed()) return i + 1;
    return 1;
}

// Short and long names are padded to common widths: 3 and 9 for days, 3 and 12 for meals; the
// report forms trim them.
const QStringList kDayShort = {" L ", " M ", " X ", " J ", " V ", " S ", " D "};
const QStringList kDayLong = {QStringLiteral("Lunes    "), QStringLiteral("Martes   "),
                              QStringLiteral("Miercoles"), QStringLiteral("Jueves   "),
                              QStringLiteral("Viernes  "), QString::fromUtf8("Sábado   "),
                              QStringLiteral("Domingo  ")};
const QStringList kMealShort = {" D ", " Mm", " A ", " Md", " C "};
const QStringList kMealLong = {QStringLiteral("Desayuno    "), QString::fromUtf8("Media mañana"),
                               QStringLiteral("Almuerzo    "), QStringLiteral("Merienda    "),
                               QStringLiteral("Cena        ")};

// Rounds a stored day or meal number and keeps it in 1..count: 2.6 gives 3, while 0 or 9 (of 7)
// gives 1.
int clampedNumber(double v, int count) {
    const long n = std::lround(v);
    return n >= 1 && n <= count ? static_cast<int>(n) : 1;
}

// The values of one list entry as a row of the kind's row table.
FieldValues rowValues(MenuKind kind, const std::string& code, const MenuEntry& e) {
    // Weekly rows also carry the day, meal, date and time; numbers go in as doubles and text as
    // ANSI bytes.
    const MenuTables& t = tablesOf(kind);
    FieldValues v = {{t.rowMenu, code},
                     {t.rowRecipe, codec::toAnsi(e.code)},
                     {t.rowDiners, static_cast<double>(e.diners)}};
    if (kind == MenuKind::Weekly) {
        v.emplace_back("RSDIA", static_cast<double>(e.day));
        v.emplace_back("RSCOMIDA", static_cast<double>(e.meal));
        v.emplace_back("RSFECHA", ddate(e.date));
        v.emplace_back("RSHORA", codec::toAnsi(e.time));
    }
    return v;
}

// Writes done so far, undone in reverse when a later one fails: a changed row gets its old values
// back, an added row is deleted, a deleted row comes back as a new row with its old values.
class UndoLog {
  public:
    explicit UndoLog(dbf::Workspace& ws) : ws_(ws) {}

    // The old values of only those fields the table has are recorded before the new ones are
    // written.
    void put(const char* alias, uint32_t recno, const FieldValues& values) {
        dbf::WorkArea& a = touch(alias);
        a.goTo(recno);
        Step s{Kind::Put, alias, recno, {}};
        for (const auto& [field, value] : values) {
            (void)value;
            if (a.fieldPos(field) >= 0) s.values.emplace_back(field, a.get(field));
        }
        steps_.push_back(std::move(s));
        for (const auto& [field, value] : values) a.put(field, value);
    }
    void append(const char* alias, const FieldValues& values) {
        dbf::WorkArea& a = touch(alias);
        // The step is recorded right after the blank row is added, so a failing put still leaves a
        // row for rollback to delete.
        a.appendBlank();
        steps_.push_back({Kind::Append, alias, a.recNo(), {}});
        for (const auto& [field, value] : values) a.put(field, value);
    }
    void remove(const char* alias, uint32_t recno) {
        dbf::WorkArea& a = touch(alias);
        a.goTo(recno);
        Step s{Kind::Remove, alias, recno, {}};
        // Every field is kept, because undoing a delete means appending a fresh row with these
        // values, under a new record number.
        for (const dbf::FieldDef& f : a.structure()) s.values.emplace_back(f.name, a.get(f.name));
        steps_.push_back(std::move(s));
        a.deleteRecord();
    }
    void commit() {
        // Commits each table written to, in the set's alias order.
        for (const std::string& alias : touched_) areaOf(ws_, alias.c_str()).commit();
    }
    // Puts everything back; false when that failed too.
    bool rollback() {
        try {
            // A write that failed is still pending: it is dropped, not tried again.
            for (const std::string& alias : touched_) areaOf(ws_, alias.c_str()).revert();
            // Steps are undone newest first, so a row changed twice ends up with the values it had
            // before the first change.
            for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
                dbf::WorkArea& a = areaOf(ws_, it->alias.c_str());
                switch (it->kind) {
                    case Kind::Put:
                        a.goTo(it->recno);
                        // A record number that no longer exists is skipped.
                        if (a.eof()) break;
                        for (const auto& [field, value] : it->values) a.put(field, value);
                        break;
                    case Kind::Append:
                        a.goTo(it->recno);
                        // An added row that is gone or already deleted is left as it is.
                        if (!a.eof() && !a.deleted()) a.deleteRecord();
                        break;
                    case Kind::Remove:
                        a.appendBlank();
                        for (const auto& [field, value] : it->values) a.put(field, value);
                        break;
                }
            }
            // The undone state is committed as well; any dbf error here or above makes rollback
            // return false instead of throwing.
            commit();
            return true;
        } catch (const dbf::Error&) {
            return false;
        }
    }

  private:
    enum class Kind { Put, Append, Remove };
    // One write with what rollback needs: the old field values for Put and Remove, only the record
    // number for Append.
    struct Step {
        Kind kind;
        std::string alias;
        uint32_t recno;
        FieldValues values;
    };
    // Every alias written is remembered, so commit and rollback reach exactly those tables.
    dbf::WorkArea& touch(const char* alias) {
        touched_.insert(alias);
        return areaOf(ws_, alias);
    }
    dbf::Workspace& ws_;
    std::vector<Step> steps_;
    std::set<std::string> touched_;
};

}  // namespace

// Any kind other than Event gets the weekly tables.
const MenuTables& tablesOf(MenuKind kind) {
    return kind == MenuKind::Event ? kEvent : kWeekly;
}

// The header fields saveMenu copies from the edited row, in this order.
std::vector<std::string> menuFields(MenuKind kind) {
    const MenuTables& t = tablesOf(kind);
    return {t.code, t.description, t.date, t.diners};
}

// --- names ----------------------------------------------------------------------------------------

QString dayShort(int day) {
    return nameAt(kDayShort, day);
}
QString dayLong(int day) {
    return nameAt(kDayLong, day);
}
QString dayReport(int day) {
    return dayLong(day).trimmed();
}
QString mealShort(int meal) {
    return nameAt(kMealShort, meal);
}
QString mealLong(int meal) {
    return nameAt(kMealLong, meal);
}
QString mealReport(int meal) {
    return mealLong(meal).trimmed();
}
const QStringList& dayLongNames() {
    return kDayLong;
}
const QStringList& mealLongNames() {
    return kMealLong;
}
int dayNumber(const QString& name) {
    return numberOf(name, {&kDayShort, &kDayLong});
}
int mealNumber(const QString& name) {
    return numberOf(name, {&kMealShort, &kMealLong});
}

// A value made only of colons and blanks counts as no time and is accepted. Anything else must be
// HH:MM from 00:00 to 23:59, so "24:00" and "9:30" fail.
bool validTime(const QString& shown) {
    QString digits = shown;
    digits.remove(QLatin1Char(':'));
    if (digits.trimmed().isEmpty()) return true;
    static const QRegularExpression form(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return form.match(shown).hasMatch();
}

// The recipe's category name, padded with blanks to at least 9 characters; a longer name stays
// whole.
QString paddedCategory(const QString& replato) {
    return recipes::categoryName(replato).leftJustified(9, QLatin1Char(' '));
}

// --- the editor's list ----------------------------------------------------------------------------

int MenuList::place(size_t index) {
    // Event menus keep insertion order, so the index already is the place.
    if (kind_ != MenuKind::Weekly) return static_cast<int>(index);
    // Stable: an entry keeps its place among those of the same day and meal.
    std::vector<size_t> order(entries_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sort key 10*day+meal: day 2, meal 3 gives 23, which comes ahead of day 3, meal 1 at 31.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const MenuEntry& x = entries_[a];
        const MenuEntry& y = entries_[b];
        return 10 * x.day + x.meal < 10 * y.day + y.meal;
    });
    std::vector<MenuEntry> sorted;
    sorted.reserve(entries_.size());
    // at tracks the new position of the entry that was at `index` before sorting.
    int at = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == index) at = static_cast<int>(i);
        sorted.push_back(entries_[order[i]]);
    }
    entries_ = std::move(sorted);
    return at;
}

void MenuList::sort() {
    // Sorts by placing entry 0 and ignoring where it lands.
    if (!entries_.empty()) place(0);
}

int MenuList::add(const MenuEntry& entry) {
    entries_.push_back(entry);
    return place(entries_.size() - 1);
}

int MenuList::replace(int row, const MenuEntry& entry) {
    // An out-of-range row, such as -1, adds the entry instead.
    if (row < 0 || row >= count()) return add(entry);
    entries_[static_cast<size_t>(row)] = entry;
    return place(static_cast<size_t>(row));
}

int MenuList::remove(int row) {
    if (row < 0 || row >= count()) return 0;
    entries_.erase(entries_.begin() + row);
    // The row to stand on after the removal: the same index or the new last one; 0 when the list
    // is now empty or the row was out of range.
    return std::max(0, std::min(row, count() - 1));
}

QVector<QVariantList> MenuList::rows() const {
    QVector<QVariantList> out;
    const bool weekly = kind_ == MenuKind::Weekly;
    if (entries_.empty()) {
        // An empty menu still yields one blank row, 9 cells wide for weekly menus (day, meal, five
        // recipe cells, date, time) and 5 for event menus.
        out.append(QVariantList(weekly ? 9 : 5, QString()));
        return out;
    }
    for (const MenuEntry& e : entries_) {
        QVariantList r;
        if (weekly) r << dayShort(e.day) << mealShort(e.meal);
        r << e.code << e.title << e.category << e.dishType << e.diners;
        // A null date is given as empty text, not as an invalid date.
        if (weekly) r << (e.date.isValid() ? QVariant(e.date) : QVariant(QString())) << e.time;
        out.append(r);
    }
    return out;
}

// --- menus and their rows -------------------------------------------------------------------------

std::vector<uint32_t> menuRows(dbf::Workspace& ws, MenuKind kind, const std::string& code) {
    std::vector<uint32_t> out;
    // A blank menu code has no rows.
    if (rtrim(code).empty()) return out;
    const MenuTables& t = tablesOf(kind);
    dbf::WorkArea& rows = areaOf(ws, t.rowAlias);
    KeepPlace keep(rows);
    rows.setOrder(1u);
    // RS01 goes on with the recipe code: the menu's whole code is a beginning of the key.
    if (!rows.seek(wholeKey(code, kCodeWidth))) return out;
    // Reading stops at the first row of another menu; record numbers are returned, so callers can
    // go back to each row later.
    for (; !rows.eof() && sameName(rows.getString(t.rowMenu), code); rows.skip()) out.push_back(rows.recNo());
    return out;
}

MenuList loadMenu(dbf::Workspace& ws, MenuKind kind, const std::string& code,
                  const std::function<bool(const QString& recipe)>& missing) {
    const MenuTables& t = tablesOf(kind);
    dbf::WorkArea& rows = areaOf(ws, t.rowAlias);
    dbf::WorkArea& re = areaOf(ws, "RE");
    MenuList list(kind);
    const std::vector<uint32_t> recnos = menuRows(ws, kind, code);
    KeepPlace keepRows(rows);
    KeepPlace keepRecipes(re);
    // RE is sought by order 2 with the recipe code padded to kCodeWidth.
    re.setOrder(2u);
    bool removed = false;
    for (uint32_t recno : recnos) {
        rows.goTo(recno);
        const std::string recipe = rows.getString(t.rowRecipe);
        // A blank or unknown recipe code is passed, trimmed, to `missing`: when it returns true
        // the row is deleted and committed at once, otherwise the row is only left out of the
        // list.
        if (rtrim(recipe).empty() || !re.seek(wholeKey(recipe, kCodeWidth))) {
            if (missing && missing(codec::fromAnsi(rtrim(recipe)))) {
                rows.goTo(recno);
                rows.deleteRecord();
                rows.commit();
                removed = true;
            }
            continue;
        }
        MenuEntry e;
        e.code = codec::fromAnsi(rtrim(recipe));
        e.title = text(re, "RETITULO");
        e.category = paddedCategory(codec::fromAnsi(re.getString("REPLATO")));
        e.dishType = text(re, "RETIPO");
        // Diners are rounded to a whole number: 3.5 becomes 4.
        e.diners = static_cast<int>(std::lround(rows.getNumber(t.rowDiners)));
        if (kind == MenuKind::Weekly) {
            e.day = clampedNumber(rows.getNumber("RSDIA"), 7);
            e.meal = clampedNumber(rows.getNumber("RSCOMIDA"), 5);
            e.date = qdate(rows.getDate("RSFECHA"));
            e.time = codec::fromAnsi(rows.getString("RSHORA"));
        }
        list.append(e);
    }
    if (removed) keepRows.release();  // a deleted row cannot be stood on again
    // Weekly lists end up sorted by day and meal; event lists keep the index's row order.
    list.sort();
    return list;
}

void saveMenu(dbf::Workspace& ws, MenuKind kind, int mode, uint32_t target, const std::string& oldCode,
              const Row& header, const MenuList& list) {
    const MenuTables& t = tablesOf(kind);
    std::vector<uint32_t> old;
    FieldValues menu;
    // Everything is read before any write, so a read failure throws with nothing changed and
    // counts of 0 of 0.
    try {
        areaOf(ws, t.menuAlias);
        areaOf(ws, t.rowAlias);
        if (mode == catalogue::kModify) old = menuRows(ws, kind, oldCode);
        // Only the header fields the edited row holds are written to the menu record.
        for (const std::string& f : menuFields(kind))
            if (auto it = header.values.find(f); it != header.values.end()) menu.emplace_back(f, it->second);
    } catch (const dbf::Error& e) {
        throw CascadeError(
            QString::fromUtf8("No se ha podido leer el menú.\r\n%1\r\nNo se ha hecho ningún cambio.")
                .arg(QString::fromStdString(e.what())),
            0, 0);
    }
    const std::string code = header.bytes(t.code);
    const size_t total = list.entries().size() + old.size() + 1;
    UndoLog undo(ws);
    size_t done = 0;
    try {
        // The old rows take the new values in place, the rest are added, and the old rows left over go
        // last: an added row can be taken back, a deleted one only as a new copy.
        const std::vector<MenuEntry>& entries = list.entries();
        // With 4 entries over 2 old rows, old rows 1-2 are rewritten and 2 rows appended. With 2
        // entries over 4 old rows, the last two old rows are removed after the header is written.
        for (size_t i = 0; i < entries.size(); ++i, ++done) {
            if (i < old.size())
                undo.put(t.rowAlias, old[i], rowValues(kind, code, entries[i]));
            else
                undo.append(t.rowAlias, rowValues(kind, code, entries[i]));
        }
        // The header goes to record `target` in both add and modify modes; `done` counts it as one
        // step.
        undo.put(t.menuAlias, target, menu);
        ++done;
        for (size_t i = entries.size(); i < old.size(); ++i, ++done) undo.remove(t.rowAlias, old[i]);
        undo.commit();
    } catch (const dbf::Error& e) {
        const QString why = QString::fromStdString(e.what());
        // When the undo works, the error reports 0 done because nothing changed; when it fails,
        // done and total tell how far the save got.
        if (!undo.rollback())
            throw CascadeError(QString::fromUtf8("No se ha podido guardar el menú ni deshacer los cambios ya "
                                                 "hechos.\r\n%1\r\nRegenere los índices y revise los datos.")
                                   .arg(why),
                               done, total);
        throw CascadeError(
            QString::fromUtf8("No se ha podido guardar el menú.\r\n%1\r\nNo se ha hecho ningún cambio.")
                .arg(why),
            0, total);
    }
    // On success the menu table is left on the saved menu.
    areaOf(ws, t.menuAlias).goTo(target);
}

void deleteMenu(dbf::Workspace& ws, MenuKind kind) {
    const MenuTables& t = tablesOf(kind);
    dbf::WorkArea* menus = ws.find(t.menuAlias);
    // No open menu table, or no current menu: nothing to delete.
    if (!menus || menus->eof()) return;
    uint32_t position = 0;
    catalogue::Cascade cascade(ws);
    try {
        // The position to stand on afterwards is taken before anything is removed.
        position = catalogue::positionAfterDelete(*menus);
        const uint32_t recno = menus->recNo();
        // The rows are queued first, then the menu record, with each table packed after its
        // removals.
        for (uint32_t r : menuRows(ws, kind, menus->getString(t.code))) cascade.remove(t.rowAlias, r);
        cascade.pack(t.rowAlias);
        cascade.remove(t.menuAlias, recno);
        cascade.pack(t.menuAlias);
    } catch (const dbf::Error& e) {
        throw CascadeError(
            QString::fromUtf8("No se ha podido leer el menú.\r\n%1\r\nNo se ha hecho ningún cambio.")
                .arg(QString::fromStdString(e.what())),
            0, 0);
    }
    // apply runs outside the try, so its errors reach the caller without being rewrapped here.
    cascade.apply();
    try {
        // A failure to stand on the new position is ignored, as the delete has already been
        // applied.
        catalogue::standOn(*menus, position);
    } catch (const dbf::Error&) {
    }
}

// --- shopping lists -------------------------------------------------------------------------------

Contribution contribution(double quantity, double price, bool fixed, double rowDiners, double recipeDiners) {
    // A fixed quantity is taken as it is. Otherwise quantity and price are scaled from the
    // recipe's diners to the row's: 2 kg and 10.00 for 4 diners, served to 6, give 3 kg and 15.00.
    // A recipe with 0 diners gives an empty Contribution.
    if (fixed) return {quantity, price};
    if (recipeDiners == 0) return {};
    return {quantity / recipeDiners * rowDiners, price / recipeDiners * rowDiners};
}

double listTotal(dbf::Workspace& ws) {
    dbf::WorkArea& ts = areaOf(ws, "TS");
    KeepPlace keep(ts);
    double total = 0;
    // Sums ESPRECIO over every record in natural order (order 0), whatever kind of list TS holds.
    ts.setOrder(0u);
    for (ts.goTop(); !ts.eof(); ts.skip()) total += ts.getNumber("ESPRECIO");
    return total;
}

namespace {

// A line of a list while it is worked out: its quantity and price exact, rounded once when written.
struct ListLine {
    // Text fields stay as raw table bytes so they go back into TS unchanged.
    std::string code, name, unit, supplier;
    double quantity = 0;
    double price = 0;
    // lists by time
    std::string recipe, user;
    bool fixed = false;
    double day = 0, meal = 0;
    dbf::Date date;
    std::string time;
    // the editions' lists
    double stock = 0;
    std::string place, supplierCode, action;
};

}  // namespace

double buildList(dbf::Workspace& ws, MenuKind kind, const std::string& code, ListKind list) {
    const MenuTables& t = tablesOf(kind);
    dbf::WorkArea& rows = areaOf(ws, t.rowAlias);
    dbf::WorkArea& re = areaOf(ws, "RE");
    dbf::WorkArea& es = areaOf(ws, "ES");
    dbf::WorkArea& ts = areaOf(ws, "TS");
    // Shopping and Suppliers lists merge the lines of one ingredient; the time lists keep one line
    // per recipe ingredient, with its recipe and, for weekly menus, its day, meal, date and time.
    const bool summed = list == ListKind::Shopping || list == ListKind::Suppliers;
    // Every list but Shopping also reads the ingredient table AL.
    const bool ingredient = list != ListKind::Shopping;
    dbf::WorkArea* al = ingredient ? &areaOf(ws, "AL") : nullptr;
    const std::vector<uint32_t> recnos = menuRows(ws, kind, code);

    // What the ingredient named by a line gives the editions' lists.
    auto takeIngredient = [&](ListLine& line) {
        // AL is sought by the line's ingredient name, not its code, under index order 1; an
        // unknown name leaves stock and place empty.
        if (!al || rtrim(line.name).empty()) return;
        KeepPlace keep(*al);
        al->setOrder(1u);
        if (!al->seek(wholeKey(line.name, kLineNameWidth))) return;
        line.stock = al->getNumber("ALSTOCK");
        line.place = al->getString("ALUBICACI");
        if (list == ListKind::Suppliers) line.supplierCode = al->getString("ALCODPROV");
        if (list == ListKind::ByTimeFull) line.action = al->getString("ALACCION");
    };

    // The lines are worked out whole before the scratch table is touched: a value that does not fit
    // leaves it as it was.
    std::vector<ListLine> lines;
    std::map<std::string, size_t> byCode;  // summed lists: upper-cased code -> line
    {
        KeepPlace keepRows(rows), keepRecipes(re), keepLines(es);
        re.setOrder(2u);
        es.setOrder(1u);
        for (uint32_t recno : recnos) {
            rows.goTo(recno);
            const std::string recipe = rows.getString(t.rowRecipe);
            if (rtrim(recipe).empty()) continue;  // a blank code names no recipe and no line
            const double diners = rows.getNumber(t.rowDiners);
            // A recipe missing from RE gets 0 diners, so its non-fixed lines add nothing but are
            // still listed.
            const double recipeDiners = re.seek(wholeKey(recipe, kCodeWidth)) ? re.getNumber("RECOMESC") : 0;
            if (!es.seek(wholeKey(recipe, kCodeWidth))) continue;
            for (; !es.eof() && sameName(es.getString("ESRECETA"), recipe); es.skip()) {
                const Contribution c = contribution(es.getNumber("ESCANTIDAD"), es.getNumber("ESPRECIO"),
                                                    es.getLogical("ESCANFIJA"), diners, recipeDiners);
                const std::string ingredientCode = es.getString("ESINGRED");
                if (summed) {
                    // The first line of an ingredient keeps its name, unit, supplier and AL data;
                    // later ones only add their quantity and price, so 1.5 kg and 0.75 kg give one
                    // line of 2.25 kg.
                    const auto [it, added] =
                        byCode.emplace(wholeKey(ingredientCode, kIngredientWidth), lines.size());
                    if (!added) {
                        lines[it->second].quantity += c.quantity;
                        lines[it->second].price += c.price;
                        continue;
                    }
                }
                ListLine line;
                line.code = ingredientCode;
                line.name = es.getString("ESINDENOMI");
                line.unit = es.getString("ESUNIDAD");
                line.supplier = es.getString("ESPROVEED");
                line.quantity = c.quantity;
                line.price = c.price;
                if (!summed) {
                    line.recipe = recipe;
                    line.user = es.getString("ESUSUARIO");
                    line.fixed = es.getLogical("ESCANFIJA");
                    if (kind == MenuKind::Weekly) {
                        line.day = rows.getNumber("RSDIA");
                        line.meal = rows.getNumber("RSCOMIDA");
                        line.date = rows.getDate("RSFECHA");
                        line.time = rows.getString("RSHORA");
                    }
                }
                takeIngredient(line);
                lines.push_back(std::move(line));
            }
        }
    }
    double total = 0;
    for (ListLine& line : lines) {
        // Rounded once, after summing: quantities to 3 decimals, prices to 2; the total adds up
        // the rounded prices.
        line.quantity = ingredients::roundTo(line.quantity, 3);
        line.price = ingredients::roundTo(line.price, 2);
        // The error names the ingredient by its name, or by its code when the name is empty.
        const QString what = QString::fromUtf8("Ingrediente %1 de la lista de la compra.")
                                 .arg(codec::fromAnsi(rtrim(line.name.empty() ? line.code : line.name)));
        ingredients::requireFits(ts, "ESCANTIDAD", line.quantity, what);
        ingredients::requireFits(ts, "ESPRECIO", line.price, what);
        total += line.price;
    }

    // TS is emptied only now, after every line has passed the checks.
    ts.zap();
    for (const ListLine& line : lines) {
        ts.appendBlank();
        ts.put("ESINGRED", line.code);
        ts.put("ESINDENOMI", line.name);
        ts.put("ESUNIDAD", line.unit);
        ts.put("ESPROVEED", line.supplier);
        ts.put("ESCANTIDAD", line.quantity);
        ts.put("ESPRECIO", line.price);
        // Only the fields of this list kind are written; the others stay as appendBlank left them.
        if (!summed) {
            ts.put("ESRECETA", line.recipe);
            ts.put("ESUSUARIO", line.user);
            ts.put("ESCANFIJA", line.fixed);
            if (kind == MenuKind::Weekly) {
                ts.put("ESDIA", line.day);
                ts.put("ESCOMIDA", line.meal);
                ts.put("ESFECHA", line.date);
                ts.put("ESHORA", line.time);
            }
        }
        if (ingredient) {
            ts.put("ESSTOCK", line.stock);
            ts.put("ESUBICACI", line.place);
            if (list == ListKind::Suppliers) ts.put("ESCODPROV", line.supplierCode);
            if (list == ListKind::ByTimeFull) ts.put("ESACCION", line.action);
        }
    }
    ts.commit();
    // Each list kind leaves TS on its own index order, at the top, ready for its report.
    switch (list) {
        case ListKind::Shopping:
            ts.setOrder(2u);
            break;
        case ListKind::Suppliers:
            ts.setOrder(3u);
            break;
        case ListKind::ByTime:
            ts.setOrder(5u);
            break;
        case ListKind::ByTimeFull:
            ts.setOrder(4u);
            break;
    }
    ts.goTop();
    // The total is rounded again, since a sum of rounded prices can still carry binary fractions
    // such as 0.30000000000000004.
    return ingredients::roundTo(total, 2);
}

}  // namespace menus
