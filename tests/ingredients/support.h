#pragma once
// Every table empty under an application object (the catalogue screens' fixture), with helpers to add
// ingredients, cost-sheet lines and the rows of the four small catalogues, and to read them back.

#include <string>
#include <vector>

#include "catalogues/support.h"
#include "ingredients/rules.h"
#include "reports/support.h"

namespace ingtest {

// Receives the URLs that QDesktopServices would open (files written for the spreadsheet program,
// web and mail addresses).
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

struct Ingredient {
    std::string code;
    std::string name;
    std::string family = {};
    double price = 0;
    double kcal = 0;
    std::string place = {};
    std::string action = {};
    std::string supplier = {};
    std::string unit = {};
    double stock = 0;
};

struct Line {
    std::string recipe;
    std::string code;
    double quantity = 1;
    double price = 0;
    double kcal = 0;
    std::string name = {};
    std::string supplier = {};
};

class IngredientsTest : public cattest::CatalogueTest {
  protected:
    dbf::WorkArea& area(const char* alias) { return *ws().find(alias); }
    dbf::WorkArea& al() { return area("AL"); }

    uint32_t addIngredient(const Ingredient& i) {
        dbf::WorkArea& t = al();
        t.appendBlank();
        t.put("ALCODIGO", ansi(i.code));
        t.put("ALALIMENTO", ansi(i.name));
        t.put("ALTIPO", ansi(i.family));
        t.put("ALPRECIO", i.price);
        t.put("ALKCAL", i.kcal);
        t.put("ALUBICACI", ansi(i.place));
        t.put("ALACCION", ansi(i.action));
        t.put("ALPROVEED", ansi(i.supplier));
        t.put("ALUNIDAD", ansi(i.unit));
        t.put("ALSTOCK", i.stock);
        t.commit();
        return t.recNo();
    }
    uint32_t addLine(const char* alias, const Line& l) {
        dbf::WorkArea& t = area(alias);
        t.appendBlank();
        t.put("ESRECETA", ansi(l.recipe));
        t.put("ESINGRED", ansi(l.code));
        t.put("ESCANTIDAD", l.quantity);
        t.put("ESPRECIO", l.price);
        t.put("ESKCAL", l.kcal);
        t.put("ESINDENOMI", ansi(l.name));
        t.put("ESPROVEED", ansi(l.supplier));
        t.commit();
        return t.recNo();
    }
    // A recipe with a cost sheet: its code, multiplier and the totals stored with it.
    uint32_t addCostedRecipe(const std::string& code, double multiplier, double total = 0,
                             double finalPrice = 0) {
        dbf::WorkArea& t = re();
        t.appendBlank();
        t.put("RECODIGO", ansi(code));
        t.put("RETITULO", ansi("Receta " + code));
        t.put("REMULTIP", multiplier);
        t.put("REESCAN", total);
        t.put("REPFINAL", finalPrice);
        t.commit();
        return t.recNo();
    }
    // A number of a recipe's row.
    double recipeNumber(uint32_t recno, const char* field) {
        catalogue::KeepPlace keep(re());
        re().goTo(recno);
        return re().getNumber(field);
    }
    // The sum of the prices of the stored lines of a recipe (its code compared whole, letter case aside).
    double linesSum(const std::string& code) {
        dbf::WorkArea& es = area("ES");
        catalogue::KeepPlace keep(es);
        es.setOrder(0u);
        double sum = 0;
        for (es.goTop(); !es.eof(); es.skip())
            if (catalogue::sameName(es.getString("ESRECETA"), ansi(code))) sum += es.getNumber("ESPRECIO");
        return ingredients::roundTo(sum, 2);
    }

    // A row of a catalogue with a name and, when it has one, a counter.
    uint32_t addEntry(const char* alias, const char* nameField, const std::string& name,
                      const char* counter = nullptr, double count = 0) {
        dbf::WorkArea& t = area(alias);
        t.appendBlank();
        t.put(nameField, ansi(name));
        if (counter) t.put(counter, count);
        t.commit();
        return t.recNo();
    }
    uint32_t addPlace(const std::string& name, double count = 0) {
        return addEntry("UB", "UBUBICACI", name, "UBALIMENT", count);
    }
    uint32_t addAction(const std::string& name, double count = 0) {
        return addEntry("AC", "ACACCION", name, "ACALIMENT", count);
    }
    uint32_t addFamily(const std::string& name, double count = 0) {
        return addEntry("GR", "GRTIPO", name, "GRALIMENT", count);
    }
    uint32_t addSupplier(const std::string& name) { return addEntry("PR", "PRNOMBRE", name); }

    // A field of every visible row in record order (text trimmed, numbers as text with two decimals).
    std::vector<std::string> column(const char* alias, const char* field) {
        std::vector<std::string> out;
        dbf::WorkArea& t = area(alias);
        catalogue::KeepPlace keep(t);
        t.setOrder(0u);
        for (t.goTop(); !t.eof(); t.skip()) {
            const dbf::Value v = t.get(field);
            if (const auto* d = std::get_if<double>(&v)) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.2f", *d);
                out.emplace_back(buf);
            } else {
                out.push_back(trim(t.getString(field)));
            }
        }
        return out;
    }
    // The counter of the entry named `name` (stored exactly so); -1 when none.
    double counterOf(const char* alias, const char* nameField, const char* counter, const std::string& name) {
        dbf::WorkArea& t = area(alias);
        catalogue::KeepPlace keep(t);
        t.setOrder(0u);
        for (t.goTop(); !t.eof(); t.skip())
            if (trim(t.getString(nameField)) == name) return t.getNumber(counter);
        return -1;
    }
    double placeCount(const std::string& name) { return counterOf("UB", "UBUBICACI", "UBALIMENT", name); }
    double actionCount(const std::string& name) { return counterOf("AC", "ACACCION", "ACALIMENT", name); }

    // The row of an ingredient as the editor would give it back.
    catalogue::Row ingredientRow(uint32_t recno) {
        catalogue::KeepPlace keep(al());
        al().goTo(recno);
        return catalogue::readRow(al(), ingredients::ingredientFields());
    }
    static void setText(catalogue::Row& row, const char* field, const std::string& utf8) {
        row.setText(field, QString::fromStdString(utf8));
    }
};

}  // namespace ingtest
