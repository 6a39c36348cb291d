/*
 * Builds, once per recipe count and per process, a full set of DBF tables in a folder, then hands
 * out throwaway copies of it for measurement. `Generated`'s constructor chooses the folder
 * (temporary, or a kept one from `COCOVAL_BENCH_KEEP`) and skips building when a kept folder
 * already carries its "generated" marker. Otherwise it forks a child process that runs `generate`.
 * That run creates every schema table, fills the catalogues first and then the recipes with their
 * cost lines, and builds the indexes last on closed files. `collection` caches one `Generated` per
 * size, and `copy` replaces the "work" folder on each call.
 */
#pragma once
// A generated collection of n recipes with ten cost-sheet lines each and full catalogues (every name the
// recipes and ingredients use is in its catalogue), every table of the program with its indexes, made in
// a folder of its own ("source"). Recipe i has the code R<i*7 mod n> and ten lines under that code.
// COCOVAL_BENCH_KEEP=<folder> keeps each generated collection in <folder>/<n> for the next run: the
// 1,000,000-recipe one takes long to make and 3 GB.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "datastore/schema.h"
#include "dbf/workarea.h"

namespace generated {

namespace fs = std::filesystem;

struct Sizes {
    int authors, publications, typesPerCategory, cookingTypes, mainIngredients, ratings, diets, ingredients,
        suppliers, groups, places, actions, treeNodes;
};

// With k recipes per thousand, at least 1. For 250000 recipes k is 250: 25000 authors, 2500 types
// per category, 37500 ingredients and 2500 suppliers, but only 10 ratings, because 250000/50000 is
// 5 and the floor is 10.
inline Sizes sizesFor(int recipes) {
    const int k = std::max(1, recipes / 1000);
    // Enough ratings that none is named by 100,000 recipes or more (its counter has five digits).
    const int ratings = std::max(10, recipes / 50000);
    // Members are given in the order `Sizes` declares them, so a swap here silently changes which
    // table gets which count.
    return {100 * k, 20 * k, 10 * k, 20, 15 * k, ratings, 30, 150 * k, 10 * k, 40, 30, 8, 200};
}

inline std::string name(const char* prefix, int i) {
    std::string s(prefix);
    s += ' ';
    s += std::to_string(i);
    return s;
}

inline std::string code(char letter, int i) {
    std::string s(1, letter);
    s += std::to_string(i);
    return s;
}

// A preparation text of a few hundred characters, different from recipe to recipe.
inline std::string preparation(int i) {
    static const char* const steps[] = {
        "Picar la cebolla y el ajo muy finos. ",         "Sofreir a fuego lento hasta que esten dorados. ",
        "Anadir el tomate rallado y dejar reducir. ",    "Incorporar el resto de ingredientes y remover. ",
        "Cocer a fuego medio durante veinte minutos. ",  "Rectificar de sal y servir caliente. ",
        "Dejar reposar unos minutos antes de emplatar. "};
    std::string text;
    // Takes 3 to 11 steps, starting at a rotating offset. For i=10 that is 3+1=4 steps, beginning
    // at `steps[3]` and running through `steps[6]`.
    for (int k = 0; k < 3 + i % 9; ++k) text += steps[(i + k) % 7];
    return text;
}

inline std::string diets(int a, int b) {
    // Yields two diet names, each followed by "; ", trailing separator included, for example
    // "Dieta 3; Dieta 10; ".
    std::string s = name("Dieta", a);
    s += "; ";
    s += name("Dieta", b);
    s += "; ";
    return s;
}

class Generated {
  public:
    explicit Generated(int recipes) : recipes_(recipes) {
        // An empty variable counts as unset.
        if (const char* keep = getenv("COCOVAL_BENCH_KEEP"); keep && *keep) {
            root_ = fs::path(keep) / std::to_string(recipes);
            keep_ = true;
        } else {
            std::string tmpl = (fs::temp_directory_path() / "cocoval-bench-XXXXXX").string();
            // `mkdtemp` rewrites the X's inside `tmpl`'s own buffer, so `tmpl` then names the
            // folder it created.
            if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
            root_ = tmpl;
        }
        source_ = root_ / "source";
        const fs::path done = root_ / "generated";
        // The marker is written only after a successful generation. A kept folder interrupted
        // midway therefore has no marker and is wiped and rebuilt below.
        if (keep_ && fs::exists(done)) return;
        fs::remove_all(source_);
        fs::create_directories(source_);
        // In a child process, so that what the generation holds does not count in the memory measured here.
        const pid_t child = fork();
        if (child == 0) {
            generate();
            // `_exit` ends the child without running the parent's exit handlers or static
            // destructors, such as `collection`'s map.
            _exit(0);
        }
        int status = 0;
        // Any failed fork, failed wait, signal or nonzero exit status is reported as a failed
        // generation, so a half-written source is never used.
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            throw std::runtime_error("the collection could not be generated");
        std::ofstream marker(done);
    }
    ~Generated() {
        std::error_code ec;
        // A kept collection loses only its scratch "work" copy, while a temporary one is removed
        // entirely. Errors are swallowed so destruction cannot throw.
        fs::remove_all(keep_ ? root_ / "work" : root_, ec);
    }

    // A fresh copy of the collection to work on.
    fs::path copy() {
        // Every call discards the previous work folder, so a path returned earlier stops being a
        // usable copy.
        const fs::path work = root_ / "work";
        fs::remove_all(work);
        fs::copy(source_, work);
        return work;
    }
    int lines() const { return recipes_ * 10; }
    // The generated folder itself, for work that changes nothing in it.
    const fs::path& source() const { return source_; }
    // The folder holding the collection (kept from one run to the next with COCOVAL_BENCH_KEEP).
    const fs::path& root() const { return root_; }

  private:
    void generate() {
        const Sizes z = sizesFor(recipes_);
        dbf::Workspace ws;
        std::map<std::string, dbf::WorkArea*> a;
        for (const auto& t : schema::tables()) {
            const fs::path path = source_ / t.fileName(".dbf");
            dbf::createTable(path, t.fields);
            // Work areas are owned by `ws`. The map only holds pointers to them, and those
            // pointers are used only before `closeAll`.
            a[t.name] = &ws.open(path, t.alias, false);
        }
        // Appends a blank record and fills the named fields on it, leaving it as the table's
        // current record.
        auto add = [&](const char* table, const std::vector<std::pair<const char*, dbf::Value>>& row) {
            dbf::WorkArea& w = *a[table];
            w.appendBlank();
            for (const auto& [f, v] : row) w.put(f, v);
        };
        for (int i = 0; i < z.authors; ++i) add("AUTORES", {{"AUNOMBRE", name("Autor", i)}});
        for (int i = 0; i < z.publications; ++i) add("PUBLICA", {{"PUNOMBRE", name("Revista", i)}});
        // Categories 1 to 5 each get the same type names. Category 6 holds the cooking types,
        // which matches the `RETIPO`/`RETIPOCOC` values recipes use.
        for (int c = 1; c <= 5; ++c)
            for (int i = 0; i < z.typesPerCategory; ++i)
                add("PLATOS", {{"PLPLATO", std::to_string(c)}, {"PLTIPO", name("TIPO", i)}});
        for (int i = 0; i < z.cookingTypes; ++i)
            add("PLATOS", {{"PLPLATO", std::string("6")}, {"PLTIPO", name("Coccion", i)}});
        for (int i = 0; i < z.mainIngredients; ++i) add("INGREDIP", {{"IPINGRED", name("Principal", i)}});
        for (int i = 0; i < z.ratings; ++i)
            add("VALORAC", {{"VAORDEN", double(i + 1)}, {"VAVALORAC", name("Valoracion", i)}});
        for (int i = 0; i < z.diets; ++i) add("DIETAS", {{"DIDIETA", name("Dieta", i)}});
        for (int i = 0; i < z.suppliers; ++i) add("PROVEED", {{"PRNOMBRE", name("Proveedor", i)}});
        for (int i = 0; i < z.groups; ++i) add("GRUPOS", {{"GRTIPO", name("Grupo", i)}});
        for (int i = 0; i < z.places; ++i) add("UBICACI", {{"UBUBICACI", name("Lugar", i)}});
        for (int i = 0; i < z.actions; ++i) add("ACCION", {{"ACACCION", name("Acc", i)}});
        // Twenty nodes per first level. For i=45, `FRN1` is 3 and `FRN2` is 5.
        for (int i = 0; i < z.treeNodes; ++i)
            add("FRANCESA",
                {{"FRN1", double(i / 20 + 1)}, {"FRN2", double(i % 20)}, {"FRTIPO", name("Nodo", i)}});
        for (int i = 0; i < z.ingredients; ++i)
            add("ALIMENTO", {{"ALCODIGO", code('I', i)},
                             {"ALALIMENTO", name("Ingrediente", i * 7919 % z.ingredients)},
                             {"ALTIPO", name("Grupo", i % z.groups)},
                             {"ALPROVEED", name("Proveedor", i % z.suppliers)},
                             {"ALUBICACI", name("Lugar", i % z.places)},
                             {"ALACCION", name("Acc", i % z.actions)},
                             {"ALPRECIO", 1.5}});
        for (int i = 0; i < recipes_; ++i) {
            // `RETITULO` uses a different multiplier, so code and title do not follow the same
            // order.
            const std::string recipeCode = code('R', i * 7 % recipes_);
            const int cat = i % 5 + 1;
            add("RECETAS", {{"RECODIGO", recipeCode},
                            {"RETITULO", name("Receta de la casa", i * 31 % recipes_)},
                            {"REPLATO", std::to_string(cat)},
                            {"RETIPO", name("TIPO", i % z.typesPerCategory)},
                            {"RETIPOCOC", name("Coccion", i % z.cookingTypes)},
                            {"REEPOCA", 1111.0},
                            {"REINGPRI", name("Principal", i % z.mainIngredients)},
                            {"REDIFICU", 2.0},
                            {"RECALORI", 2.0},
                            {"REINCORP", 1.0},
                            {"REVALORAC", name("Valoracion", i % z.ratings)},
                            {"REVAORDEN", double(i % z.ratings + 1)},
                            {"REAUTOR", name("Autor", i % z.authors)},
                            {"REPUBLICA", name("Revista", i % z.publications)},
                            {"REDIETAS", diets(i % z.diets, (i + 7) % z.diets)},
                            {"REPREPAR", preparation(i)}});
            // Must follow the `add` just above: `put` writes to the current record, which is still
            // the recipe appended there. Only even recipes get this field.
            if (i % 2 == 0)
                a["RECETAS"]->put("REINGRED", "Para " + std::to_string(2 + i % 6) +
                                                  " personas: " + name("Principal", i % z.mainIngredients));
            for (int j = 0; j < 10; ++j) {
                const int ing = (i * 13 + j * 101) % z.ingredients;
                add("ESCANDA", {{"ESRECETA", recipeCode},
                                {"ESINGRED", code('I', ing)},
                                {"ESINDENOMI", name("Ingrediente", ing)},
                                {"ESPROVEED", name("Proveedor", ing % z.suppliers)},
                                {"ESCANTIDAD", 0.25},
                                {"ESPRECIO", 0.4}});
            }
        }
        // All data is flushed and closed before indexing. Each indexed table is then reopened
        // alone, indexed from its written file and closed again.
        ws.closeAll();
        for (const auto& t : schema::tables()) {
            if (!t.hasIndex()) continue;
            ws.open(source_ / t.fileName(".dbf"), t.alias, false).createIndex(t.tags);
            ws.closeAll();
        }
    }

    int recipes_;
    bool keep_ = false;
    fs::path root_, source_;
};

inline Generated& collection(int recipes) {
    // Lives for the whole process: asking again for the same size returns the same object, with no
    // regeneration, and cleanup happens at normal exit.
    static std::map<int, std::unique_ptr<Generated>> made;
    auto& g = made[recipes];
    if (!g) g = std::make_unique<Generated>(recipes);
    return *g;
}

}  // namespace generated
