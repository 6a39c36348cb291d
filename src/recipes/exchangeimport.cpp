// Incorporating the recipes read from a file or a pasted text: planned whole (the duplicate questions
// answered, taken codes renamed) before the first row is written, then appended by one change that
// takes back what it wrote when a write fails.
#include <QString>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "recipes/exchangeinternal.h"
#include "shell/codec.h"

namespace exchange {

namespace fs = std::filesystem;
using catalogue::KeepPlace;
using catalogue::rtrim;
using namespace internal;

namespace {

// --- writing rows together -------------------------------------------------------------------------

// The rows an import appends, written together: when a write fails, the rows appended so far are
// deleted again (they are hidden at once and go at the next pack) and the one error says so.
class AppendBatch {
  public:
    explicit AppendBatch(dbf::Workspace& ws) : ws_(ws) {}

    // A row of the fields `own`, then those of `read` (the recipes read, which outlive the batch: they
    // are not copied).
    void add(const char* alias, FieldValues own, const FieldValues* read, std::string title = {}) {
        rows_.push_back({alias, std::move(own), read, std::move(title)});
    }
    size_t size() const { return rows_.size(); }

    // Bytes the rows may take on disk, generously: records, memo blocks and index keys.
    uint64_t estimate() {
        uint64_t bytes = 1u << 20;
        for (const Row& r : rows_) {
            const dbf::WorkArea& a = needArea(ws_, r.alias);
            uint64_t record = 1;
            for (const auto& f : a.structure()) record += f.width;
            bytes += record * 4;
            r.each([&](const std::string&, const dbf::Value& v) {
                if (const auto* s = std::get_if<std::string>(&v)) bytes += 2 * s->size() + 128;
            });
        }
        return bytes;
    }

    // Appends every row and commits the tables; returns the record numbers in the order added.
    std::vector<uint32_t> apply(const Tick& tick) {
        std::vector<std::pair<dbf::WorkArea*, uint32_t>> done;
        std::vector<uint32_t> recnos;
        try {
            for (const Row& r : rows_) {
                dbf::WorkArea& a = needArea(ws_, r.alias);
                a.appendBlank();
                done.emplace_back(&a, a.recNo());
                r.each([&](const std::string& field, const dbf::Value& v) { a.put(field, v); });
                recnos.push_back(a.recNo());
                if (tick && r.alias == std::string("RE")) tick(r.title);
            }
            for (const char* alias : {"RE", "ES", "AL"}) needArea(ws_, alias).commit();
        } catch (const dbf::Error& e) {
            const bool undone = takeBack(done);
            std::string text = "No se han podido incorporar las recetas: " + engineText(e);
            text += undone ? "\r\nNo se ha incorporado ninguna receta."
                           : "\r\nAlgunas filas pueden haber quedado a medias: reindexe los ficheros de la "
                             "aplicación.";
            throw ExchangeError(text);
        }
        return recnos;
    }

  private:
    struct Row {
        const char* alias;
        FieldValues own;
        const FieldValues* read;
        std::string title;  // shown while a recipe is written

        template <typename F>
        void each(F&& f) const {
            for (const auto& [field, v] : own) f(field, v);
            if (read)
                for (const auto& [field, v] : *read) f(field, v);
        }
    };

    bool takeBack(const std::vector<std::pair<dbf::WorkArea*, uint32_t>>& done) {
        bool ok = true;
        // The row being written when the error came was never stored: drop it rather than write it.
        for (const char* alias : {"RE", "ES", "AL"})
            if (dbf::WorkArea* a = ws_.find(alias)) a->revert();
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            try {
                it->first->goTo(it->second);
                if (!it->first->eof()) it->first->deleteRecord();
            } catch (const dbf::Error&) {
                ok = false;
            }
        }
        for (const char* alias : {"RE", "ES", "AL"}) {
            try {
                if (dbf::WorkArea* a = ws_.find(alias)) a->commit();
            } catch (const dbf::Error&) {
                ok = false;
            }
        }
        return ok;
    }

    dbf::Workspace& ws_;
    std::vector<Row> rows_;
};

}  // namespace

// --- import: the merge ---------------------------------------------------------------------------

std::string renamedCode(std::string_view code, int n, size_t width) {
    const std::string base = rtrim(code);
    if (base.empty() ? n < 1 : n < 2) return {};
    std::string suffix = std::to_string(n);
    suffix.insert(suffix.begin(), '-');
    if (suffix.size() >= width) return {};
    return (base.empty() ? std::string("R") : base).substr(0, width - suffix.size()) + suffix;
}

CodeOrigin codeOrigin(std::string_view code, size_t width) {
    CodeOrigin o{rtrim(code), false};
    bool first = true;
    for (;;) {
        const size_t dash = o.root.rfind('-');
        if (dash == std::string::npos || dash + 1 == o.root.size()) break;
        const std::string digits = o.root.substr(dash + 1);
        if (digits.size() > 9 || digits[0] == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            break;
        const int n = std::stoi(digits);
        const std::string stem = o.root.substr(0, dash);
        if (n < 2 && stem != "R") break;
        if (first) o.cut = o.root.size() == width;
        first = false;
        o.root = stem;
    }
    return o;
}

std::string originName(const fs::path& file) {
    std::string name = codec::toAnsi(QString::fromStdString(file.filename().string()));
    if (name.size() > 12) name.resize(12);
    return name;
}

ImportResult importRecipes(dbf::Workspace& ws, const ExchangeContent& content, const ImportOptions& options,
                           const Tick& tick) {
    ImportResult result;
    dbf::WorkArea& re = needArea(ws, "RE");
    dbf::WorkArea& es = needArea(ws, "ES");
    dbf::WorkArea& al = needArea(ws, "AL");
    AppendBatch batch(ws);
    std::vector<size_t> recipeRows;  // position in the batch of each recipe's row
    KeepPlace keepRe(re);
    KeepPlace keepEs(es);
    KeepPlace keepAl(al);
    // Codes are compared as they will be stored: cut to their field. Two codes that differ only past
    // the field's width are one code.
    const size_t codeWidth = fieldWidth(re, "RECODIGO");
    const size_t ingredientWidth = fieldWidth(al, "ALCODIGO");
    // Titles too: a title longer than its field is the title the first import stored.
    const size_t titleWidth = fieldWidth(re, "RETITULO");
    try {
        std::set<std::string> codesTaken;   // upper-cased codes given in this import
        std::set<std::string> titlesTaken;  // upper-cased titles incorporated in this import
        std::set<std::string> newIngredients;

        auto codeExists = [&](const std::string& code) {
            const std::string key = dbf::upper1252(rtrim(code));
            if (codesTaken.count(key)) return true;
            re.setOrder("RE02");
            return re.seek(wholeKey(re, code));
        };
        // A recipe of this title (as stored, whole, upper-cased) that came from the same file.
        auto fromSameFile = [&](const std::string& title) {
            if (titlesTaken.count(dbf::upper1252(title))) return true;
            re.setOrder("RE01");
            for (re.seek(wholeKey(re, title)); !re.eof() && sameKey(re.getString("RETITULO"), title);
                 re.skip())
                if (rtrim(re.getString("REFICHERO")) == options.fileName) return true;
            return false;
        };
        auto ingredientExists = [&](const std::string& code) {
            if (newIngredients.count(dbf::upper1252(code))) return true;
            al.setOrder("AL03");
            return al.seek(wholeKey(al, code));
        };
        // A code taken stays taken while the import plans: the search for a free one goes on from where
        // the last one for the same code stopped (ten thousand recipes without a code, or with one
        // code, do not try every number again each time).
        std::map<std::string, int> triedUpTo;
        auto freeCode = [&](const std::string& code) {
            int& n = triedUpTo[dbf::upper1252(code)];
            for (++n;; ++n) {
                const std::string candidate = renamedCode(code, n, codeWidth);
                if (!candidate.empty() && !codeExists(candidate)) return candidate;
            }
        };

        for (const ImportedRecipe& r : content.recipes) {
            const std::string title = storedAs(r.title, titleWidth);
            if (options.askDuplicate && r.hasTitle && fromSameFile(title) &&
                !options.askDuplicate(dbf::upper1252(title)))
                continue;
            std::string code = storedAs(r.code, codeWidth);
            if (rtrim(code).empty() || codeExists(code)) {
                code = freeCode(code);
                result.renamed.emplace_back(r.code, code);
            }
            codesTaken.insert(dbf::upper1252(code));
            if (r.hasTitle) titlesTaken.insert(dbf::upper1252(title));

            FieldValues fields;
            if (options.clipboardDefaults)
                fields = {
                    {"REPLATO", std::string("1")}, {"REEPOCA", 0.0}, {"REDIFICU", 1.0}, {"RECALORI", 1.0}};
            fields.emplace_back("RECODIGO", code);
            fields.emplace_back("REINCORP", 2.0);
            fields.emplace_back("REFICHERO", options.fileName);
            fields.emplace_back("REFCHINCO", options.today);
            recipeRows.push_back(batch.size());
            batch.add("RE", std::move(fields), &r.fields, r.title);
            ++result.recipes;

            for (const ImportedLine& l : r.lines) {
                batch.add("ES", {{"ESRECETA", code}}, &l.fields);
                ++result.lines;
                const std::string ingredientCode = storedAs(l.ingredientCode, ingredientWidth);
                if (!l.hasIngredient || ingredientExists(ingredientCode)) continue;
                newIngredients.insert(dbf::upper1252(ingredientCode));
                batch.add("AL", {{"ALCODIGO", ingredientCode}}, &l.ingredient);
                ++result.ingredients;
            }
        }
    } catch (const dbf::Error& e) {
        throw ExchangeError("No se han podido comprobar las recetas existentes: " + engineText(e));
    }
    if (batch.size() == 0) return result;

    std::error_code ec;
    const fs::space_info space = fs::space(re.path().parent_path(), ec);
    if (!ec && space.available < batch.estimate())
        throw ExchangeError(
            "No hay espacio suficiente en el disco para incorporar las recetas.\r\n"
            "No se ha incorporado ninguna receta.");

    const std::vector<uint32_t> recnos = batch.apply(tick);
    result.lastRecipe = recnos[recipeRows.back()];
    keepRe.restore();
    keepRe.release();
    re.goTo(result.lastRecipe);
    return result;
}

}  // namespace exchange
