#pragma once
// Every table empty under an application object (the catalogue screens' fixture), with helpers to add
// recipes, cost-sheet lines, ingredients, menus and menu rows and to read them back, and a stand-in
// for the recipe key check and picker that answers from the recipe table.

#include <QComboBox>
#include <QMenu>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogues/cascade.h"
#include "catalogues/recipelook.h"
#include "catalogues/support.h"
#include "dbf/charset.h"
#include "menus/recipelink.h"
#include "menus/rules.h"
#include "reports/support.h"

namespace menutest {

using menus::MenuKind;

// Receives the URLs that QDesktopServices would open (the files written for the spreadsheet program).
class Urls : public QObject {
    Q_OBJECT
  public:
    Urls() {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~Urls() override {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<QUrl> seen;
  public Q_SLOTS:
    void open(const QUrl& url) { seen.push_back(url); }
};

struct Recipe {
    std::string code;
    std::string title;
    std::string category = "1";
    std::string dishType = {};
    double costDiners = 4;  // RECOMESC
    bool express = false;
};

struct Line {
    std::string recipe;
    std::string ingredient;
    double quantity = 1;
    double price = 0;
    bool fixed = false;
    std::string name = {};
    std::string unit = {};
    std::string supplier = {};
};

struct MenuRow {
    std::string menu;
    std::string recipe;
    double diners = 0;
    int day = 0;  // weekly rows
    int meal = 0;
    dbf::Date date = {};
    std::string time = {};
};

class MenusTest : public cattest::CatalogueTest {
  protected:
    void TearDown() override {
        menus::setRecipeLink({});
        cattest::CatalogueTest::TearDown();
    }

    dbf::WorkArea& area(const char* alias) { return *ws().find(alias); }
    static const char* menuAlias(MenuKind k) { return menus::tablesOf(k).menuAlias; }
    static const char* rowAlias(MenuKind k) { return menus::tablesOf(k).rowAlias; }

    uint32_t addRecipe(const Recipe& r) {
        dbf::WorkArea& t = area("RE");
        t.appendBlank();
        t.put("RECODIGO", ansi(r.code));
        t.put("RETITULO", ansi(r.title));
        t.put("REPLATO", ansi(r.category));
        t.put("RETIPO", ansi(r.dishType));
        t.put("RECOMESC", r.costDiners);
        t.put("REEXPRES", r.express);
        t.commit();
        return t.recNo();
    }
    uint32_t addLine(const Line& l) {
        dbf::WorkArea& t = area("ES");
        t.appendBlank();
        t.put("ESRECETA", ansi(l.recipe));
        t.put("ESINGRED", ansi(l.ingredient));
        t.put("ESCANTIDAD", l.quantity);
        t.put("ESPRECIO", l.price);
        t.put("ESCANFIJA", l.fixed);
        t.put("ESINDENOMI", ansi(l.name));
        t.put("ESUNIDAD", ansi(l.unit));
        t.put("ESPROVEED", ansi(l.supplier));
        t.commit();
        return t.recNo();
    }
    uint32_t addMenu(MenuKind k, const std::string& code, const std::string& description, double diners = 0,
                     dbf::Date date = {}) {
        const menus::MenuTables& t = menus::tablesOf(k);
        dbf::WorkArea& a = area(t.menuAlias);
        a.appendBlank();
        a.put(t.code, ansi(code));
        a.put(t.description, ansi(description));
        a.put(t.diners, diners);
        a.put(t.date, date);
        a.commit();
        return a.recNo();
    }
    // An event menu of one recipe costed for one diner, with one line of `price`, for 999 diners.
    void addMenuFor999(const std::string& menu, const std::string& recipe, const std::string& ingredient,
                       double price) {
        addRecipe({recipe, recipe, "2", "", 1});
        addLine({recipe, ingredient, 1, price, false, ingredient, "G"});
        addMenu(MenuKind::Event, menu, menu, 999);
        addRow(MenuKind::Event, {menu, recipe, 999});
    }
    // Menu LUJO: two lines of 9.980.010,00 (caviar and truffle at 9.990,00 a diner, for 999), a total
    // of 19.960.020,00.
    void addLuxuryMenu() {
        addMenuFor999("LUJO", "CAV", "CAVIAR", 9990.00);
        addRecipe({"TRU", "TRU", "2", "", 1});
        addLine({"TRU", "TRUFA", 1, 9990.00, false, "TRUFA", "G"});
        addRow(MenuKind::Event, {"LUJO", "TRU", 999});
    }

    uint32_t addRow(MenuKind k, const MenuRow& r) {
        const menus::MenuTables& t = menus::tablesOf(k);
        dbf::WorkArea& a = area(t.rowAlias);
        a.appendBlank();
        a.put(t.rowMenu, ansi(r.menu));
        a.put(t.rowRecipe, ansi(r.recipe));
        a.put(t.rowDiners, r.diners);
        if (k == MenuKind::Weekly) {
            a.put("RSDIA", double(r.day));
            a.put("RSCOMIDA", double(r.meal));
            a.put("RSFECHA", r.date);
            a.put("RSHORA", ansi(r.time));
        }
        a.commit();
        return a.recNo();
    }

    // A field of every visible row in record order (text trimmed, numbers with `decimals`).
    std::vector<std::string> column(const char* alias, const char* field, int decimals = 2) {
        std::vector<std::string> out;
        dbf::WorkArea& t = area(alias);
        catalogue::KeepPlace keep(t);
        t.setOrder(0u);
        for (t.goTop(); !t.eof(); t.skip()) out.push_back(value(t, field, decimals));
        return out;
    }
    // Fields of every visible row of a table in its current order, joined by "|".
    std::vector<std::string> rows(const char* alias, std::initializer_list<const char*> fields,
                                  unsigned order = 0, int decimals = 2) {
        std::vector<std::string> out;
        dbf::WorkArea& t = area(alias);
        catalogue::KeepPlace keep(t);
        t.setOrder(order);
        for (t.goTop(); !t.eof(); t.skip()) {
            std::string line;
            for (const char* f : fields) {
                if (!line.empty()) line += '|';
                line += value(t, f, decimals);
            }
            out.push_back(line);
        }
        return out;
    }
    static std::string value(dbf::WorkArea& t, const char* field, int decimals) {
        const dbf::Value v = t.get(field);
        if (const auto* d = std::get_if<double>(&v)) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.*f", decimals, *d);
            return buf;
        }
        if (const auto* date = std::get_if<dbf::Date>(&v)) return date->blank() ? "" : date->toDmy();
        if (const auto* b = std::get_if<bool>(&v)) return *b ? "T" : "F";
        return trim(t.getString(field));
    }
    // Stands the menu table on the menu with this code (order 1).
    void standOnMenu(MenuKind k, const std::string& code) {
        dbf::WorkArea& a = area(menuAlias(k));
        a.setOrder(1u);
        std::string key = ansi(code);
        key.resize(10, ' ');
        ASSERT_TRUE(a.seek(dbf::upper1252(key))) << code;
    }

    // The recipe key check and picker as the menu rows use them, answered from the recipe table: a known
    // code fills the row; an empty one goes to the picker, an unknown one says so first. The picker
    // chooses `picks` in turn (an empty code: cancelled).
    void linkRecipes() {
        menus::RecipeLink link;
        auto fillFrom = [this](const QString& code, const menus::RecipeFill& fill) {
            dbf::WorkArea& re = area("RE");
            catalogue::KeepPlace keep(re);
            re.setOrder(2u);
            std::string key = codec::toAnsi(code);
            key.resize(10, ' ');
            if (!re.seek(dbf::upper1252(key))) return false;
            if (fill)
                fill({codec::fromAnsi(catalogue::rtrim(re.getString("RECODIGO"))),
                      codec::fromAnsi(catalogue::rtrim(re.getString("RETITULO"))),
                      recipes::categoryName(codec::fromAnsi(re.getString("REPLATO"))),
                      codec::fromAnsi(catalogue::rtrim(re.getString("RETIPO")))});
            return true;
        };
        link.pick = [this, fillFrom](QString& value, QLineEdit* field, const menus::RecipeFill& fill) {
            ++pickerOpened;
            if (picks.empty()) return false;
            const QString chosen = QString::fromStdString(picks.front());
            picks.erase(picks.begin());
            if (chosen.isEmpty()) return false;
            value = chosen;
            if (field) field->setText(chosen);
            return fillFrom(chosen, fill);
        };
        link.check = [fillFrom, pick = link.pick](QString& value, QLineEdit* field,
                                                  const menus::RecipeFill& fill) {
            bool ok = false;
            if (value.trimmed().isEmpty()) {
                ok = pick(value, field, fill);
            } else if (fillFrom(value, fill)) {
                ok = true;
            } else {
                MSGSTOP(QString::fromUtf8("Código de receta inexistente."));
                ok = pick(value, field, fill);
            }
            if (!ok) {
                value.clear();
                if (field) field->clear();
            }
            return ok;
        };
        menus::setRecipeLink(link);
    }

    std::vector<std::string> picks;
    int pickerOpened = 0;
};

}  // namespace menutest
