#include "recipes/rules.h"

#include <algorithm>
#include <cmath>

#include "catalogues/cascade.h"
#include "catalogues/diets.h"
#include "datastore/mainingredient.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "shell/codec.h"

namespace recipes {

namespace {

std::string trimRight(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A lookup value as a whole key of a tag: upper-cased, padded with blanks to the key's length, so that
// "ARROZ" does not find "ARROZ INTEGRAL".
std::string wholeKey(const dbf::WorkArea& area, const std::string& text) {
    std::string key = dbf::upper1252(text);
    const size_t length = area.orderSpec(area.order()).keyLength;
    if (key.size() < length) key.append(length - key.size(), ' ');
    return key;
}

}  // namespace

// --- orders ----------------------------------------------------------------------------------------

const QStringList& tabPrompts() {
    static const QStringList prompts = {
        QStringLiteral(" Receta "),     QStringLiteral(" Código "),         QStringLiteral(" Tipo de plato "),
        QStringLiteral(" Cocinado "),   QStringLiteral(" C.Francesa "),     QStringLiteral("I.Principal "),
        QStringLiteral(" Autor "),      QStringLiteral(" Publicación "),    QStringLiteral(" Valoración "),
        QStringLiteral(" Referencia "), QStringLiteral(" R.Seleccionadas ")};
    return prompts;
}

unsigned tabOrder(int tab) {
    return static_cast<unsigned>(std::clamp(tab, 1, kTabs));
}

bool tabGoesTop(int tab, bool pastEnd) {
    return tab == kTabs || pastEnd;
}

unsigned searchOrder(unsigned order) {
    if (order == 3) return 12;
    if (order == 9) return 13;
    return order;
}

SearchPrompt searchPrompt(unsigned order) {
    static const SearchPrompt prompts[] = {
        {QStringLiteral(" Introduzca el nombre de la receta"), QStringLiteral("Receta:"), 60},
        {QStringLiteral(" Introduzca el código de la receta"), QStringLiteral("Código:"), 10},
        {QStringLiteral(" Introduzca el tipo de plato"), QStringLiteral("Tipo de plato:"), 30},
        {QStringLiteral(" Introduzca el tipo de cocinado"), QStringLiteral("Tipo de cocinado:"), 30},
        {QStringLiteral(" Introduzca la clasificación francesa"), QStringLiteral("C. Francesa:"), 30},
        {QStringLiteral(" Introduzca el ingrediente principal"), QStringLiteral("Ingrediente principal:"),
         20},
        {QStringLiteral(" Introduzca el autor de la receta"), QStringLiteral("Autor de la receta:"), 50},
        {QStringLiteral(" Introduzca la publicación de la receta"), QStringLiteral("Publicación:"), 50},
        {QStringLiteral(" Introduzca la valoración de la receta"), QStringLiteral("Valoración:"), 20},
        {QStringLiteral(" Introduzca la referencia de la receta"), QStringLiteral("Referencia:"), 20},
        {QStringLiteral(" Introduzca el nombre de la receta"), QStringLiteral("Receta:"), 60},
    };
    return prompts[order >= 1 && order <= 11 ? order - 1 : 0];
}

bool searchRecipe(dbf::WorkArea& re, unsigned order, const QString& text) {
    const bool eof = re.eof();
    const uint32_t recno = re.recNo();
    const std::string key = trimRight(dbf::upper1252(codec::toAnsi(text)));
    bool found = false;
    try {
        re.setOrder(searchOrder(order));
        found = re.seek(dbf::Value(key), true);
        if (!found) {
            if (eof)
                re.goTo(re.recCount() + 1);
            else
                re.goTo(recno);
        }
        re.setOrder(order);
    } catch (...) {
        re.setOrder(order);
        throw;
    }
    return found;
}

// --- deletion --------------------------------------------------------------------------------------

RecipeDeletion::RecipeDeletion(dbf::Workspace& ws, bool pack) : ws_(ws), pack_(pack) {}

void RecipeDeletion::run() {
    re_ = ws_.find("RE");
    if (!re_ || re_->eof()) return;
    const std::string code = re_->getString("RECODIGO");
    const std::string title = trimRight(re_->getString("RETITULO"));
    const char* step = "";
    try {
        step = "las líneas del escandallo";
        removeCostLines(code);
        step = "los contadores de uso";
        lowerCounters();
        step = "las recetas de los menús";
        removeMenuRows(code);
        step = "la receta";
        removeRecipe();
    } catch (const dbf::Error& e) {
        throw DeletionError(
            QStringLiteral("No se pudo completar el borrado de la receta %1.\r\nFallo al borrar %2: %3")
                .arg(codec::fromAnsi(title), QString::fromUtf8(step), QString::fromStdString(e.what()))
                .toStdString());
    }
}

void RecipeDeletion::removeCostLines(const std::string& code) {
    dbf::WorkArea* es = ws_.find("ES");
    if (!es) throw dbf::Error(dbf::ErrorCode::Usage, "ES no está abierta");
    const std::string wanted = trimRight(code);
    if (wanted.empty()) return;  // a recipe without code has no lines: the lines without code are not its
    dbf::KeepPlace keep(*es);
    es->setOrder("receta");
    // The lines of the recipe's code in any letter case, as the cost sheet loads them.
    std::vector<uint32_t> lines;
    if (es->seek(dbf::Value(wholeKey(*es, code))))
        for (; !es->eof() && catalogue::sameName(es->getString("ESRECETA"), wanted); es->skip())
            lines.push_back(es->recNo());
    for (uint32_t r : lines) {
        es->goTo(r);
        es->deleteRecord();
    }
    costLinesRemoved = static_cast<int>(lines.size());
    if (!lines.empty() && pack_) es->pack();
    es->commit();
}

void RecipeDeletion::lowerCounter(const char* alias, const char* tag, const std::string& name,
                                  const char* field) {
    dbf::WorkArea* a = ws_.find(alias);
    if (!a) throw dbf::Error(dbf::ErrorCode::Usage, std::string(alias) + " no está abierta");
    dbf::KeepPlace keep(*a);
    a->setOrder(tag);
    if (!a->seek(dbf::Value(wholeKey(*a, name)))) return;
    const double n = a->getNumber(field);
    a->put(field, std::max(0.0, n - 1));
    a->commit();
    ++countersLowered;
}

void RecipeDeletion::lowerMainIngredient(const std::string& copy) {
    dbf::WorkArea* ip = ws_.find("IP");
    if (!ip) throw dbf::Error(dbf::ErrorCode::Usage, "IP no está abierta");
    const std::vector<uint32_t> entries = datastore::mainIngredientEntries(*ip, copy);
    if (entries.empty()) return;
    dbf::KeepPlace keep(*ip);
    ip->goTo(entries.front());
    ip->put("IPRECETAS", std::max(0.0, ip->getNumber("IPRECETAS") - 1));
    ip->commit();
    ++countersLowered;
}

void RecipeDeletion::lowerRating(double order) {
    dbf::WorkArea* va = ws_.find("VA");
    if (!va) throw dbf::Error(dbf::ErrorCode::Usage, "VA no está abierta");
    dbf::KeepPlace keep(*va);
    va->setOrder("VA01");
    if (!va->seek(dbf::Value(order))) return;
    va->put("VARECETAS", std::max(0.0, va->getNumber("VARECETAS") - 1));
    va->commit();
    ++countersLowered;
}

void RecipeDeletion::lowerCounters() {
    auto name = [this](const char* field) { return trimRight(re_->getString(field)); };
    // An empty name links to no entry.
    const std::string category = re_->getString("REPLATO");
    if (!name("RETIPO").empty()) lowerCounter("PL", "PL0", category + name("RETIPO"), "PLRECETAS");
    if (!name("RETIPOCOC").empty())
        lowerCounter("PL", "PL0", std::string(1, '6').append(name("RETIPOCOC")), "PLRECETAS");
    if (!name("REINGPRI").empty()) lowerMainIngredient(name("REINGPRI"));
    if (const double vaorden = re_->getNumber("REVAORDEN"); vaorden > 0) lowerRating(vaorden);
    if (!name("REAUTOR").empty()) lowerCounter("AU", "nombre", name("REAUTOR"), "AURECETAS");
    if (!name("REPUBLICA").empty()) lowerCounter("PU", "PU1", name("REPUBLICA"), "PURECETAS");
    // The entries the counters count: the piece after the last ";" names no diet.
    for (const std::string& diet : catalogue::dietEntries(re_->getString("REDIETAS")))
        lowerCounter("DI", "DI01", diet, "DIRECETAS");
}

void RecipeDeletion::removeMenuRows(const std::string& code) {
    const std::string wanted = trimRight(code);
    if (wanted.empty()) return;  // rows without a recipe code name no recipe
    for (const auto& [alias, field] : {std::pair{"RS", "RSRECODIGO"}, std::pair{"RM", "RMRECODIGO"}}) {
        dbf::WorkArea* a = ws_.find(alias);
        if (!a) throw dbf::Error(dbf::ErrorCode::Usage, std::string(alias) + " no está abierta");
        dbf::KeepPlace keep(*a);
        // No index by recipe code: one pass over the rows. Deleted rows are hidden at once and go at
        // the table's next pack.
        std::vector<uint32_t> rows;
        a->forEach([&](dbf::WorkArea& w) { rows.push_back(w.recNo()); },
                   // as the menus find their recipes: the code in any letter case
                   [&](dbf::WorkArea& w) { return catalogue::sameName(w.getString(field), wanted); });
        for (uint32_t r : rows) {
            a->goTo(r);
            a->deleteRecord();
        }
        a->commit();
        menuRowsRemoved += static_cast<int>(rows.size());
    }
}

void RecipeDeletion::removeRecipe() {
    // Pack renumbers the records: the recipe that followed is found again by its place in the order,
    // which it takes over from the deleted one.
    if (!pack_) {
        re_->deleteRecord();
        re_->commit();
        return;
    }
    const uint32_t position = re_->keyNo();
    re_->deleteRecord();
    re_->pack();
    re_->commit();
    if (position == 0) {
        re_->goBottom();
        return;
    }
    re_->goToKey(position);
    if (re_->eof()) re_->goBottom();
}

}  // namespace recipes
