// Index rebuild and integrity pass.
//
// First every index file is built anew from its table (all tags of a table in one sorting pass), then
// the integrity pass recounts and repairs. Names and codes are looked up in key maps read once per
// catalogue: the key is the name upper-cased and padded to the key's width, exactly what a seek on the
// whole key finds (equal keys: the lowest record number, as in the index). So "SIN" never finds
// "SIN GLUTEN", and lower-case codes find their rows as the upper-case tags do. A recipe's main
// ingredient (20 characters) is narrower than the catalogue's names (30): its whole field, blanks
// included, is sought as the beginning of a name, which finds the name itself or the longer name it
// was cut from. Counters are counted in memory and written once per table, changed records only;
// every table is committed once.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "datastore/internal.h"
#include "datastore/maintenance.h"
#include "dbf/caches.h"
#include "dbf/charset.h"
#include "dbf/error.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::isBlank;
using detail::rtrim;

namespace {

struct IndexStep {
    const char* table;
    const char* text;
};

const IndexStep kIndexSteps[] = {
    {"AUTORES", "Fichero de autores"},
    {"ALIMENTO", "Fichero de ingredientes"},
    {"GRUPOS", "Fichero de grupos de ingredientes"},
    {"INGREDIP", "Fichero de ingrediente principal"},
    {"PLATOS", "Fichero de platos"},
    {"FRANCESA", "Clasificación francesa"},
    {"PROVEED", "Fichero de proveedores"},
    {"PUBLICA", "Fichero de publicaciones"},
    {"RECETAS", "Fichero de recetas"},
    {"ESCANDA", "Fichero de escandallos"},
    {"TEMPESC", "Fichero de escandallos"},
    {"VALORAC", "Fichero de valoraciones"},
    {"MENUS", "Fichero de menús"},
    {"RECEMENU", "Fichero de recetas de menús"},
    {"MENUSEM", "Fichero de menús semanales"},
    {"REMESEM", "Fichero de recetas de menús semanales"},
    {"DIETAS", "Fichero de dietas y tolerancias"},
    {"UBICACI", "Fichero de ubicaciones de alimentos"},
    {"ACCION", "Fichero de acciones con alimentos"},
};

constexpr uint32_t kBuildProgressEvery = 1000;
constexpr uint32_t kPassProgressEvery = 256;

std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// The visible records of an area in record order, without moving through the index.
template <typename Fn>
void eachRecord(dbf::WorkArea& a, Fn&& fn) {
    const uint32_t n = a.recCount();
    for (uint32_t r = 1; r <= n; ++r) {
        a.goTo(r);
        if (!a.deleted()) fn(r);
    }
}

// A catalogue open with its index during the pass: its names as keys, and what the pass counts.
class Catalogue {
  public:
    // keyFields: the fields the index key joins (upper-cased); counter: the usage counter field, if any.
    Catalogue(dbf::WorkArea& a, std::vector<std::string> keyFields, std::string counter)
        : a_(a), fields_(std::move(keyFields)), counter_(std::move(counter)) {
        for (const std::string& f : fields_)
            width_ += a.structure()[static_cast<size_t>(a.fieldPos(f))].width;
        counts_.assign(a.recCount() + 1, 0);
        eachRecord(a, [&](uint32_t r) { keys_.emplace(keyOfCurrent(), r); });
    }

    dbf::WorkArea& area() { return a_; }

    // The entry whose key is `value` upper-cased and padded to the key's width (a longer value is cut
    // to it). With `asPrefix`, the value is a whole field narrower than the key (blanks included) and
    // finds the first entry that begins with it: its own entry, or a longer name cut to fit the field.
    uint32_t find(std::string_view value, bool asPrefix = false) const {
        std::string k = dbf::upper1252(value);
        if (asPrefix && k.size() < width_) {
            const auto it = keys_.lower_bound(k);
            if (it != keys_.end() && it->first.compare(0, k.size(), k) == 0) return it->second;
            return 0;
        }
        const auto it = keys_.find(padded(std::move(k), width_));
        return it == keys_.end() ? 0 : it->second;
    }

    // Appends an entry; the caller fills its fields with put() before the next append, then calls
    // added(). Returns its record number.
    uint32_t append() {
        a_.appendBlank();
        return a_.recNo();
    }
    void added(uint32_t recno) {
        keys_.emplace(keyOfCurrent(), recno);
        count(recno);
    }

    void count(uint32_t recno) {
        if (counts_.size() <= recno) counts_.resize(recno + 1, 0);
        ++counts_[recno];
    }

    // Every visible record gets its count (0 when nothing named it); only changed records are written.
    void writeCounts() {
        const int pos = a_.fieldPos(counter_);
        eachRecord(a_, [&](uint32_t r) {
            const double want = r < counts_.size() ? counts_[r] : 0;
            if (std::get<double>(a_.get(pos)) != want) a_.put(pos, want);
        });
        a_.commit();
    }

  private:
    std::string keyOfCurrent() const {
        std::string k;
        for (const std::string& f : fields_) k += a_.getString(f);
        return dbf::upper1252(k);
    }

    dbf::WorkArea& a_;
    std::vector<std::string> fields_;
    std::string counter_;
    size_t width_ = 0;
    std::map<std::string, uint32_t> keys_;  // ordered as the index: bytes, then lowest record number
    std::vector<uint32_t> counts_;
};

// Field names looked up once.
struct RecipeFields {
    int codigo, titulo, plato, tipo, tipococ, epoca, ingpri, dificu, calori, incorp, valorac, vaorden, autor,
        pais, publica, dietas;
    explicit RecipeFields(const dbf::WorkArea& a)
        : codigo(a.fieldPos("RECODIGO")),
          titulo(a.fieldPos("RETITULO")),
          plato(a.fieldPos("REPLATO")),
          tipo(a.fieldPos("RETIPO")),
          tipococ(a.fieldPos("RETIPOCOC")),
          epoca(a.fieldPos("REEPOCA")),
          ingpri(a.fieldPos("REINGPRI")),
          dificu(a.fieldPos("REDIFICU")),
          calori(a.fieldPos("RECALORI")),
          incorp(a.fieldPos("REINCORP")),
          valorac(a.fieldPos("REVALORAC")),
          vaorden(a.fieldPos("REVAORDEN")),
          autor(a.fieldPos("REAUTOR")),
          pais(a.fieldPos("REPAIS")),
          publica(a.fieldPos("REPUBLICA")),
          dietas(a.fieldPos("REDIETAS")) {}
};

std::string str(const dbf::WorkArea& a, int pos) {
    return std::get<std::string>(a.get(pos));
}
double num(const dbf::WorkArea& a, int pos) {
    return std::get<double>(a.get(pos));
}

// The diets a recipe names: what stands before each ";", trimmed, sorted (a value without ";" names
// none). An empty piece names no diet.
std::vector<std::string> dietPieces(std::string_view value) {
    std::vector<std::string> pieces;
    if (isBlank(value) || value.find(';') == std::string_view::npos) return pieces;
    size_t start = 0;
    for (size_t semi; (semi = value.find(';', start)) != std::string_view::npos; start = semi + 1) {
        std::string piece = detail::trim(value.substr(start, semi - start));
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

class Rebuild {
  public:
    Rebuild(Context& c, RunResult& r) : c_(c), fb_(c.feedback), r_(r) {}

    // Every index file anew; false when the run must end.
    bool indexes() {
        for (const IndexStep& s : kIndexSteps) {
            const schema::TableDef& t = *schema::find(s.table);
            const bool recipes = t.name == "RECETAS";
            const bool tree = t.name == "FRANCESA";
            if (recipes) fb_.step("Depuración de recetas");
            salvageCutTable(t);
            if (!openNoIndex(c_, t.name, t.name)) {
                note("no se ha podido abrir " + t.fileName(".dbf"));
                if (tree) return false;
                continue;
            }
            fb_.step(s.text);
            fb_.pump();
            try {
                if (const auto cdx = findTableFile(c_.folder, t.name, ".cdx")) fs::remove(*cdx);
                dbf::WorkArea& a = c_.ws.current();
                if (t.name == "PLATOS") {
                    a.forEach([](dbf::WorkArea& w) {
                        const std::string p = w.getString("PLPLATO");
                        if (p.size() != 1 || p[0] < '1' || p[0] > '6') w.deleteRecord();
                    });
                }
                if (!recipes && !tree && a.keyCount() != a.recCount()) a.pack();
                fb_.setRange(a.recCount());
                fb_.resetMeter();
                a.createIndex(
                    t.tags, [&](uint32_t done) { fb_.setPosition(done); }, kBuildProgressEvery);
                c_.ws.closeAll();
            } catch (const std::exception& e) {
                closeAll(c_);
                fb_.stop("No se han podido generar los índices de " + t.fileName(".dbf") + ": " + e.what());
                note("no se han podido generar los índices de " + t.fileName(".dbf"));
            }
        }
        return true;
    }

    // A table cut short inside its records keeps its whole ones; the user is told what was dropped.
    void salvageCutTable(const schema::TableDef& t) {
        const auto path = findTableFile(c_.folder, t.name, ".dbf");
        if (!path) return;
        try {
            if (const auto s = dbf::salvageTable(*path))
                fb_.alert("La tabla " + t.fileName(".dbf") + " estaba cortada: se han descartado " +
                          std::to_string(s->droppedBytes) + " bytes de un registro incompleto y quedan " +
                          std::to_string(s->kept) + " registros enteros.");
        } catch (const dbf::Error&) {
            // the opening that follows reports the table
        }
    }

    // The integrity pass.
    void integrity() {
        fb_.step("Comprobando integridad");
        fb_.pump();
        try {
            if (!recipes()) return;
            if (!costSheets()) return;
            ingredients();
        } catch (const std::exception& e) {
            closeAll(c_);
            fb_.stop(std::string("Error en la comprobación de integridad: ") + e.what());
            note("error en la comprobación de integridad");
        }
    }

  private:
    // The recipe loop with the catalogues it counts, then the recipe table packed.
    bool recipes() {
        struct Open {
            const char* name;
            const char* alias;
        };
        for (const Open& o :
             {Open{"PLATOS", "PL"}, Open{"VALORAC", "VA"}, Open{"AUTORES", "AU"}, Open{"INGREDIP", "IP"},
              Open{"PUBLICA", "PU"}, Open{"DIETAS", "DI"}, Open{"RECETAS", "RE"}}) {
            if (!openTable(c_, o.name, o.alias)) {
                note(std::string("no se ha podido abrir ") + schema::find(o.name)->fileName(".dbf"));
                return false;
            }
        }
        dbf::WorkArea& pl = *c_.ws.find("PL");
        dbf::WorkArea& va = *c_.ws.find("VA");
        dbf::WorkArea& re = *c_.ws.find("RE");
        Catalogue plCat(pl, {"PLPLATO", "PLTIPO"}, "PLRECETAS");
        Catalogue vaCat(va, {"VAVALORAC"}, "VARECETAS");
        Catalogue auCat(*c_.ws.find("AU"), {"AUNOMBRE"}, "AURECETAS");
        Catalogue ipCat(*c_.ws.find("IP"), {"IPINGRED"}, "IPRECETAS");
        Catalogue puCat(*c_.ws.find("PU"), {"PUNOMBRE"}, "PURECETAS");
        Catalogue diCat(*c_.ws.find("DI"), {"DIDIETA"}, "DIRECETAS");
        std::vector<double> vaOrden(va.recCount() + 1, 0);
        eachRecord(va, [&](uint32_t r) { vaOrden[r] = va.getNumber("VAORDEN"); });

        const RecipeFields f(re);
        re.setOrder(1u);
        fb_.setRange(re.keyCount());
        fb_.resetMeter();
        uint32_t done = 0;
        re.forEach([&](dbf::WorkArea& a) {
            const std::string title = ansiToUtf8(rtrim(str(a, f.titulo)));
            auto modified = [&](const char* what) {
                fb_.info(std::string("Se ha modificado el campo ") + what + " de la receta " + title);
            };
            std::string plato = str(a, f.plato);
            if (plato.size() != 1 || plato[0] < '1' || plato[0] > '5') {
                plato = "1";
                a.put(f.plato, plato);
                modified("Tipo de Plato");
            }
            const double epoca = num(a, f.epoca);
            if (epoca == 0 || epoca == 2 || epoca == 3) {
                a.put(f.epoca, epoca == 3 ? 100.0 : 1.0);
                modified("EPOCA");
            }
            if (num(a, f.dificu) == 0) {
                a.put(f.dificu, 1.0);
                modified("Dificultad");
            }
            if (num(a, f.calori) == 0) {
                a.put(f.calori, 1.0);
                modified("Calorias");
            }
            if (num(a, f.incorp) == 0) a.put(f.incorp, 1.0);

            const std::string tipo = str(a, f.tipo);
            const std::string tipoUpper = dbf::upper1252(tipo);
            if (tipoUpper != tipo) a.put(f.tipo, tipoUpper);
            if (!isBlank(tipoUpper))
                countOrAdd(plCat, plato + tipoUpper, [&] {
                    pl.put("PLTIPO", tipoUpper);
                    pl.put("PLPLATO", plato);
                });
            const std::string tipococ = str(a, f.tipococ);
            if (!isBlank(tipococ))
                countOrAdd(plCat, "6" + tipococ, [&] {
                    pl.put("PLTIPO", tipococ);
                    pl.put("PLPLATO", std::string("6"));
                });
            const std::string ingpri = str(a, f.ingpri);
            if (!isBlank(ingpri)) {
                if (const uint32_t r = ipCat.find(ingpri, true))
                    ipCat.count(r);
                else
                    addTo(ipCat, [&] { ipCat.area().put("IPINGRED", ingpri); });
            }
            const std::string valorac = str(a, f.valorac);
            if (!isBlank(valorac)) {
                uint32_t r = vaCat.find(valorac);
                if (r) {
                    vaCat.count(r);
                } else {
                    r = addTo(vaCat, [&] {
                        va.put("VAORDEN", static_cast<double>(va.recNo()));
                        va.put("VAVALORAC", valorac);
                    });
                    if (vaOrden.size() <= r) vaOrden.resize(r + 1, 0);
                    vaOrden[r] = va.getNumber("VAORDEN");
                }
                if (num(a, f.vaorden) != vaOrden[r]) a.put(f.vaorden, vaOrden[r]);
            }
            const std::string autor = str(a, f.autor);
            if (!isBlank(autor))
                countOrAdd(auCat, autor, [&] {
                    auCat.area().put("AUNOMBRE", autor);
                    auCat.area().put("AUPAIS", str(a, f.pais));
                });
            const std::string publica = str(a, f.publica);
            if (!isBlank(publica)) countOrAdd(puCat, publica, [&] { puCat.area().put("PUNOMBRE", publica); });
            for (const std::string& diet : dietPieces(str(a, f.dietas)))
                countOrAdd(diCat, diet, [&] { diCat.area().put("DIDIETA", diet); });

            if (++done % kPassProgressEvery == 0) fb_.setPosition(done);
        });
        fb_.setPosition(done);
        for (Catalogue* cat : {&plCat, &vaCat, &auCat, &ipCat, &puCat, &diCat}) cat->writeCounts();
        re.commit();

        // The recipes flagged as deleted go; the cost-sheet lines are checked in code order.
        re.setOrder(0u);
        if (re.keyCount() != re.recCount()) re.pack();
        re.setOrder(2u);
        return true;
    }

    // Cost-sheet lines in (recipe, ingredient) order: suppliers filled, duplicates and orphans removed.
    bool costSheets() {
        if (!openTable(c_, "ESCANDA", "ES") || !openTable(c_, "ALIMENTO", "AL")) {
            fb_.alert("Error al comprobar la integridad de los escandallos.");
            note("no se han podido comprobar los escandallos");
            return false;
        }
        dbf::WorkArea& re = *c_.ws.find("RE");
        dbf::WorkArea& es = *c_.ws.find("ES");
        dbf::WorkArea& al = *c_.ws.find("AL");
        es.setOrder(3u);
        al.setOrder(3u);

        // Recipe codes and ingredient codes as their upper-case tags hold them.
        std::unordered_map<std::string, uint32_t> recipeByCode;
        const int reCode = re.fieldPos("RECODIGO");
        eachRecord(re, [&](uint32_t r) { recipeByCode.emplace(dbf::upper1252(str(re, reCode)), r); });
        std::unordered_map<std::string, std::string> supplierByCode;
        const int alCode = al.fieldPos("ALCODIGO"), alProv = al.fieldPos("ALPROVEED");
        eachRecord(
            al, [&](uint32_t) { supplierByCode.emplace(dbf::upper1252(str(al, alCode)), str(al, alProv)); });

        const int esReceta = es.fieldPos("ESRECETA"), esIngred = es.fieldPos("ESINGRED"),
                  esProveed = es.fieldPos("ESPROVEED"), esNombre = es.fieldPos("ESINDENOMI");
        fb_.setRange(es.keyCount());
        fb_.resetMeter();
        std::string kept;  // key of the last line kept
        uint32_t done = 0, removed = 0;
        es.forEach([&](dbf::WorkArea& a) {
            const std::string receta = str(a, esReceta), ingred = str(a, esIngred);
            if (isBlank(str(a, esProveed))) {
                const auto it = supplierByCode.find(dbf::upper1252(ingred));
                if (it != supplierByCode.end() && !isBlank(it->second)) a.put(esProveed, it->second);
            }
            const std::string recetaKey = dbf::upper1252(receta);
            const std::string key = recetaKey + dbf::upper1252(ingred);
            if (!isBlank(kept) && key == kept) {
                const auto it = recipeByCode.find(recetaKey);
                std::string title;
                if (it != recipeByCode.end()) {
                    re.goTo(it->second);
                    title = ansiToUtf8(rtrim(re.getString("RETITULO")));
                }
                if (fb_.confirmDataLoss("La receta " + title +
                                        " tiene duplicado en el escandallo el ingrediente " +
                                        ansiToUtf8(rtrim(str(a, esNombre))) +
                                        ".\r\n¿Desea eliminar el ingrediente duplicado del escandallo?")) {
                    a.deleteRecord();
                    ++removed;
                }
            } else if (!recipeByCode.count(recetaKey)) {
                a.deleteRecord();
                ++removed;
            } else {
                kept = key;
            }
            if (++done % kPassProgressEvery == 0) fb_.setPosition(done);
        });
        fb_.setPosition(done);
        if (removed > 0)
            es.pack();
        else
            es.commit();
        c_.ws.closeAll();
        fb_.pump();
        return true;
    }

    // The counters of what ingredients name.
    void ingredients() {
        for (const auto& [name, alias] :
             {std::pair{"ALIMENTO", "AL"}, std::pair{"PROVEED", "PR"}, std::pair{"UBICACI", "UB"},
              std::pair{"GRUPOS", "GR"}, std::pair{"ACCION", "AC"}}) {
            if (!openTable(c_, name, alias)) {
                fb_.alert("Error al comprobar la integridad de los ingredientes de escandallos.");
                closeAll(c_);
                note("no se han podido comprobar los ingredientes");
                return;
            }
        }
        dbf::WorkArea& al = *c_.ws.find("AL");
        Catalogue prCat(*c_.ws.find("PR"), {"PRNOMBRE"}, "PRALIMENT");
        Catalogue ubCat(*c_.ws.find("UB"), {"UBUBICACI"}, "UBALIMENT");
        Catalogue grCat(*c_.ws.find("GR"), {"GRTIPO"}, "GRALIMENT");
        Catalogue acCat(*c_.ws.find("AC"), {"ACACCION"}, "ACALIMENT");
        const int prov = al.fieldPos("ALPROVEED"), ubic = al.fieldPos("ALUBICACI"),
                  tipo = al.fieldPos("ALTIPO"), accion = al.fieldPos("ALACCION");
        al.setOrder(1u);
        al.forEach([&](dbf::WorkArea& a) {
            // Blank names count too: in an entry with a blank name.
            const std::string p = str(a, prov), u = str(a, ubic), g = str(a, tipo), ac = str(a, accion);
            countOrAdd(prCat, p, [&] { prCat.area().put("PRNOMBRE", p); });
            countOrAdd(ubCat, u, [&] { ubCat.area().put("UBUBICACI", u); });
            countOrAdd(grCat, g, [&] { grCat.area().put("GRTIPO", g); });
            if (const uint32_t r = acCat.find(ac)) acCat.count(r);
        });
        for (Catalogue* cat : {&prCat, &ubCat, &grCat, &acCat}) cat->writeCounts();
        c_.ws.closeAll();
        r_.complete = r_.stopped.empty();
    }

    template <typename Fill>
    uint32_t addTo(Catalogue& cat, Fill&& fill) {
        const uint32_t r = cat.append();
        fill();
        cat.added(r);
        return r;
    }

    template <typename Fill>
    void countOrAdd(Catalogue& cat, const std::string& value, Fill&& fill) {
        if (const uint32_t r = cat.find(value))
            cat.count(r);
        else
            addTo(cat, std::forward<Fill>(fill));
    }

    void note(const std::string& what) { detail::noteStop(r_, what); }

    Context& c_;
    Feedback& fb_;
    RunResult& r_;
};

}  // namespace

RunResult rebuildIndexes(Context& c) {
    // Each table is read through once: a small working set of cached blocks and index pages does, and
    // what the run used goes back to the system after it.
    const dbf::CacheLimits small(16 << 20, 16 << 20);
    RunResult result = detail::runMaintenance(c, [&](RunResult& r) {
        Rebuild run(c, r);
        if (run.indexes()) run.integrity();
    });
    dbf::releaseFreeMemory();
    return result;
}

std::string rebuildEndText(const RunResult& r) {
    if (r.complete) return "La regeneración de índices se realizó correctamente.";
    return "La regeneración de índices no se ha completado: " + r.stopped + ".";
}

}  // namespace datastore
