// The integrity pass, run once every index is new: it recounts the usage counters of the catalogues,
// repairs coded recipe fields, adds the catalogue entries that recipes and ingredients name, fills the
// empty suppliers of cost-sheet lines and removes their duplicates and orphans.
//
// Names and codes are looked up in key maps read once per catalogue: the key is the name upper-cased
// and padded to the key's width, exactly what a seek on the whole key finds (equal keys: the lowest
// record number, as in the index). So "SIN" never finds "SIN GLUTEN", and lower-case codes find their
// rows as the upper-case tags do. A recipe's main ingredient is the copy of 20 of the catalogue's 30
// characters (datastore/mainingredient.h): its copy's key is sought as the beginning of a name, which finds
// the name itself or the longer name it was cut from, the first in the name order when several share it
// (those groups are named). Counters are counted in memory and written
// once per table, changed records only; every table is committed once.
#include "datastore/integrity.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "datastore/internal.h"
#include "datastore/journal.h"
#include "datastore/mainingredient.h"
#include "datastore/maintenance.h"
#include "datastore/recovery.h"
#include "datastore/tablescan.h"
#include "dbf/charset.h"
#include "dbf/error.h"

namespace datastore::detail {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPassProgressEvery = 256;
constexpr size_t kQuestionLists = 10;  // cases a question names before "y N más"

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

// The codes of a table as its upper-case code tag holds them: upper-cased at their field's width, in
// (code, record) order, in one block with their record numbers. What a seek on that tag finds (equal
// codes: the lowest record), at a few bytes a record however many there are, read from the index alone.
class CodeIndex {
  public:
    // `a` is in the order of that tag.
    CodeIndex(dbf::WorkArea& a, int field) : width_(a.structure()[static_cast<size_t>(field)].width) {
        if (!orderIsTheCodes(a, field)) throw std::logic_error("CodeIndex: the order is not the code tag");
        a.forEachKey([&](std::string_view key, uint32_t r) {
            codes_ += key;
            recnos_.push_back(r);
        });
    }

    // The record of `upperCode` (cut or padded to the field's width), 0 when there is none.
    uint32_t find(std::string upperCode) const {
        upperCode.resize(width_, ' ');
        // Lines in code order ask for the same recipe several times running.
        if (upperCode == lastCode_) return lastFound_;
        size_t low = 0, high = recnos_.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (code(mid) < upperCode)
                low = mid + 1;
            else
                high = mid;
        }
        lastFound_ = low < recnos_.size() && code(low) == upperCode ? recnos_[low] : 0;
        lastCode_ = std::move(upperCode);
        return lastFound_;
    }

  private:
    // Whether the area's order is the upper-cased field and nothing else.
    bool orderIsTheCodes(const dbf::WorkArea& a, int field) const {
        if (a.order() == 0) return false;
        const dbf::TagSpec& tag = a.orderSpec(a.order());
        const auto bare = [](std::string_view text) {
            std::string out;
            for (const char ch : text)
                if (ch != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return out;
        };
        return tag.forExpr.empty() && !tag.descending && tag.kind == dbf::KeyKind::Character &&
               tag.keyLength == width_ &&
               bare(tag.keyExpr) == "UPPER(" + bare(a.structure()[static_cast<size_t>(field)].name) + ")";
    }

    std::string_view code(size_t i) const { return std::string_view(codes_).substr(i * width_, width_); }

    size_t width_;
    std::string codes_;
    std::vector<uint32_t> recnos_;
    mutable std::string lastCode_ = std::string(1, '\xFF');  // no code: the first find searches
    mutable uint32_t lastFound_ = 0;
};

// A catalogue open with its index during the pass: its names as keys, and what the pass counts.
class Catalogue {
  public:
    // keyFields: the fields the index key joins (upper-cased); counter: the usage counter field, if any.
    // byPrefix: find() is also asked for names by their beginning.
    Catalogue(dbf::WorkArea& a, std::vector<std::string> keyFields, std::string counter,
              bool byPrefix = false)
        : a_(a), fields_(std::move(keyFields)), counter_(std::move(counter)), byPrefix_(byPrefix) {
        for (const std::string& f : fields_)
            width_ += a.structure()[static_cast<size_t>(a.fieldPos(f))].width;
        counts_.assign(a.recCount() + 1, 0);
        eachRecord(a, [&](uint32_t r) { remember(keyOfCurrent(), r); });
    }

    dbf::WorkArea& area() { return a_; }

    // The entry whose key is `value` upper-cased and padded to the key's width (a longer value is cut
    // to it). With `asPrefix`, the value is a whole field narrower than the key (blanks included) and
    // finds the first entry that begins with it: its own entry, or a longer name cut to fit the field.
    uint32_t find(std::string_view value, bool asPrefix = false) const {
        std::string k = dbf::upper1252(value);
        if (asPrefix && k.size() < width_) {
            const auto it = ordered_.lower_bound(k);
            if (it != ordered_.end() && it->first.compare(0, k.size(), k) == 0) return it->second;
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
        remember(keyOfCurrent(), recno);
        count(recno);
    }

    void count(uint32_t recno) {
        if (counts_.size() <= recno) counts_.resize(recno + 1, 0);
        ++counts_[recno];
    }
    // Counts tallied apart, by record number (tallySize() of them at most).
    size_t tallySize() const { return counts_.size(); }
    void count(const std::vector<uint32_t>& tally) {
        for (size_t r = 0; r < tally.size() && r < counts_.size(); ++r) counts_[r] += tally[r];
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
    // The first record of a key stays its entry, as the lowest record number comes first in the index.
    void remember(const std::string& key, uint32_t recno) {
        if (byPrefix_) ordered_.emplace(key, recno);
        keys_.emplace(key, recno);
    }

    dbf::WorkArea& a_;
    std::vector<std::string> fields_;
    std::string counter_;
    bool byPrefix_;
    size_t width_ = 0;
    std::unordered_map<std::string, uint32_t> keys_;
    std::map<std::string, uint32_t> ordered_;  // as the index orders them, for finds by prefix only
    std::vector<uint32_t> counts_;
};

// Whether every one of these fields is there and of one of these types.
bool fieldsAre(const dbf::WorkArea& a, std::initializer_list<int> fields,
               std::initializer_list<dbf::FieldType> types) {
    for (const int pos : fields) {
        if (pos < 0) return false;
        const dbf::FieldType t = a.structure()[static_cast<size_t>(pos)].type;
        if (std::find(types.begin(), types.end(), t) == types.end()) return false;
    }
    return true;
}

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
    // Every field is there and holds text or a number as the pass reads them.
    bool complete(const dbf::WorkArea& a) const {
        return fieldsAre(a,
                         {codigo, titulo, plato, tipo, tipococ, epoca, ingpri, dificu, calori, incorp,
                          valorac, vaorden, autor, pais, publica, dietas},
                         {dbf::FieldType::Character, dbf::FieldType::Numeric, dbf::FieldType::Float});
    }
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

// The catalogues the recipe loop counts, and those the ingredient loop counts.
enum RecipeCatalogue : uint8_t { kPlates, kRatings, kAuthors, kMainIngredients, kPublications, kDiets };
constexpr size_t kRecipeCatalogues = 6;
enum IngredientCatalogue : uint8_t { kSuppliers, kPlaces, kFamilies, kActions };
constexpr size_t kIngredientCatalogues = 4;

// A catalogue entry a record names: the catalogue by its place in the loop's list, and the entry.
struct Named {
    uint8_t catalogue;
    uint32_t recno;
};

// Whether the whole check of a recipe (the recipe loop of the integrity pass) would do nothing but count
// what it names: no field to repair and every name found in its catalogue as it stands; `names` gets the
// entries found. `field(pos)` gives the recipe's fields as the work area reads them (no memo among them).
template <typename Field>
bool plainRecipe(const RecipeFields& f, const Field& field,
                 const Catalogue* const (&catalogues)[kRecipeCatalogues], const std::vector<double>& vaOrden,
                 std::vector<Named>& names) {
    const auto text = [&](int pos) { return std::get<std::string>(field(pos)); };
    const auto number = [&](int pos) { return std::get<double>(field(pos)); };
    const auto found = [&](uint8_t c, uint32_t recno) {
        if (recno) names.push_back({c, recno});
        return recno != 0;
    };
    const std::string plato = text(f.plato);
    if (plato.size() != 1 || plato[0] < '1' || plato[0] > '5') return false;
    const double epoca = number(f.epoca);
    if (repairedSeason(epoca) != epoca) return false;
    if (number(f.dificu) == 0 || number(f.calori) == 0 || number(f.incorp) == 0) return false;
    const std::string tipo = text(f.tipo);
    if (dbf::upper1252(tipo) != tipo) return false;
    if (!isBlank(tipo) && !found(kPlates, catalogues[kPlates]->find(plato + tipo))) return false;
    const std::string tipococ = text(f.tipococ);
    if (!isBlank(tipococ) && !found(kPlates, catalogues[kPlates]->find("6" + tipococ))) return false;
    const std::string ingpri = text(f.ingpri);
    if (!isBlank(ingpri) &&
        !found(kMainIngredients, catalogues[kMainIngredients]->find(mainIngredientCopyKey(ingpri), true)))
        return false;
    const std::string valorac = text(f.valorac);
    if (!isBlank(valorac)) {
        const uint32_t r = catalogues[kRatings]->find(valorac);
        if (!found(kRatings, r) || r >= vaOrden.size() || number(f.vaorden) != vaOrden[r]) return false;
    }
    const std::string autor = text(f.autor);
    if (!isBlank(autor) && !found(kAuthors, catalogues[kAuthors]->find(autor))) return false;
    const std::string publica = text(f.publica);
    if (!isBlank(publica) && !found(kPublications, catalogues[kPublications]->find(publica))) return false;
    for (const std::string& diet : dietPieces(text(f.dietas)))
        if (!found(kDiets, catalogues[kDiets]->find(diet))) return false;
    return true;
}

// Whether the whole check of an ingredient (the ingredient loop of the integrity pass) would do nothing but
// count what it names: every supplier, storage place and family it names found in its catalogue as it
// stands (a missing action is not added); `names` gets the entries found. `fields` are the ingredient's
// fields in the order of the catalogues, all text.
template <typename Field>
bool plainIngredient(const Field& field, const int (&fields)[kIngredientCatalogues],
                     const Catalogue* const (&catalogues)[kIngredientCatalogues], std::vector<Named>& names) {
    for (uint8_t c = 0; c < kIngredientCatalogues; ++c) {
        const std::string name = std::get<std::string>(field(fields[c]));
        if (isBlank(name)) continue;
        if (const uint32_t r = catalogues[c]->find(name))
            names.push_back({c, r});
        else if (c != kActions)
            return false;
    }
    return true;
}

// Gathers the integrity pass's findings by kind: the first cases in memory for the list on screen,
// every case in a scratch file per kind, so that the log can list them grouped whatever their number.
class FindingsCollector {
  public:
    using Heading = std::function<std::string(uint64_t count)>;

    // A new kind; its heading is made at the end from the number of cases.
    size_t kind(Heading heading) {
        Kind k;
        k.heading = std::move(heading);
        kinds_.push_back(std::move(k));
        return kinds_.size() - 1;
    }

    void add(size_t kind, const std::string& text) {
        Kind& k = kinds_[kind];
        ++k.found.count;
        if (k.found.cases.size() < Findings::kListed) k.found.cases.push_back(text);
        if (!k.spill) k.spill.reset(std::tmpfile());
        if (k.spill) {
            std::fputs(text.c_str(), k.spill.get());
            std::fputc('\n', k.spill.get());
        }
    }

    // The findings, with the whole list written to the log file of the folder (an older list is removed
    // when nothing was found). A log that cannot be written is a problem of the run, not of the findings.
    Findings finish(const fs::path& folder, RunResult& r) {
        Findings out;
        for (Kind& k : kinds_) {
            if (k.found.count == 0) continue;
            k.found.heading = k.heading(k.found.count);
            out.kinds.push_back(k.found);
        }
        const fs::path log = folder / kFindingsLog;
        std::error_code ec;
        if (out.empty()) {
            if (const auto old = findTableFile(folder, "integridad", ".log")) fs::remove(*old, ec);
            return out;
        }
        std::ofstream file(log, std::ios::binary | std::ios::trunc);
        file << "Comprobación de integridad del " << nowText() << "\n";
        for (Kind& k : kinds_) {
            if (k.found.count == 0) continue;
            file << "\n" << k.found.heading << "\n";
            if (!k.spill) continue;
            std::rewind(k.spill.get());
            char buf[4096];
            while (std::fgets(buf, sizeof buf, k.spill.get())) file << "  " << buf;
        }
        file.flush();
        if (file)
            out.log = log;
        else
            r.problems.push_back("No se ha podido escribir la lista de la comprobación de integridad en " +
                                 log.string() + ".");
        return out;
    }

  private:
    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct Kind {
        Heading heading;
        Findings::Kind found;
        std::unique_ptr<std::FILE, CloseFile> spill;
    };

    static std::string nowText() {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%d-%m-%Y %H:%M", &tm);
        return buf;
    }

    std::vector<Kind> kinds_;
};

// The one question about duplicate cost-sheet ingredients: one case in the words of a single line, more
// with the first few named.
// Each case is a recipe's title and the ingredient's name.
std::string duplicateQuestion(size_t count, const std::vector<std::pair<std::string, std::string>>& shown) {
    if (count == 1)
        return "La receta " + shown.front().first + " tiene duplicado en el escandallo el ingrediente " +
               shown.front().second + ".\r\n¿Desea eliminar el ingrediente duplicado del escandallo?";
    std::string q = "Hay " + std::to_string(count) + " ingredientes duplicados en los escandallos:\r\n";
    for (const auto& [title, ingredient] : shown) q += "    " + title + ": " + ingredient + "\r\n";
    if (count > shown.size()) q += "    … y " + std::to_string(count - shown.size()) + " más\r\n";
    return q + "¿Desea eliminar los ingredientes duplicados de los escandallos?";
}

// "1 receta" or "3 recetas".
std::string howMany(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string numberText(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

class IntegrityPass {
  public:
    IntegrityPass(Context& c, RunResult& r) : c_(c), fb_(c.feedback), r_(r) {}

    // The whole pass.
    void run() {
        fb_.step("Comprobando integridad");
        fb_.pump();
        try {
            if (recipes()) {
                detail::step("integridad:RECETAS");
                if (costSheets()) {
                    detail::step("integridad:ESCANDA");
                    ingredients();
                }
            }
        } catch (const std::exception& e) {
            closeAll(c_);
            fb_.stop("Error en la comprobación de integridad: " + dbf::errorText(e));
            note("error en la comprobación de integridad");
        }
        // What was found so far is listed also when the pass stopped half way.
        r_.findings = findings_.finish(c_.folder, r_);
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
                note(notOpened(o.name));
                return false;
            }
        }
        dbf::WorkArea& pl = *c_.ws.find("PL");
        dbf::WorkArea& va = *c_.ws.find("VA");
        dbf::WorkArea& re = *c_.ws.find("RE");
        Catalogue plCat(pl, {"PLPLATO", "PLTIPO"}, "PLRECETAS");
        Catalogue vaCat(va, {"VAVALORAC"}, "VARECETAS");
        Catalogue auCat(*c_.ws.find("AU"), {"AUNOMBRE"}, "AURECETAS");
        Catalogue ipCat(*c_.ws.find("IP"), {"IPINGRED"}, "IPRECETAS", true);
        Catalogue puCat(*c_.ws.find("PU"), {"PUNOMBRE"}, "PURECETAS");
        Catalogue diCat(*c_.ws.find("DI"), {"DIDIETA"}, "DIRECETAS");
        std::vector<double> vaOrden(va.recCount() + 1, 0);
        eachRecord(va, [&](uint32_t r) { vaOrden[r] = va.getNumber("VAORDEN"); });
        // A new rating takes its record number as its position, which its field must hold (99 in two digits).
        const int vaOrdenPos = va.fieldPos("VAORDEN");
        const double lastPosition =
            vaOrdenPos < 0 ? 0 : std::pow(10.0, va.structure()[static_cast<size_t>(vaOrdenPos)].width) - 1;

        const size_t plateKind = findings_.kind([](uint64_t n) {
            return "Se ha modificado el campo Tipo de Plato de " + howMany(n, "receta", "recetas") +
                   " (ahora 1, Entradas):";
        });
        const size_t seasonKind = findings_.kind([](uint64_t n) {
            return "Se ha modificado el campo EPOCA de " + howMany(n, "receta", "recetas") + ":";
        });
        const size_t difficultyKind = findings_.kind([](uint64_t n) {
            return "Se ha modificado el campo Dificultad de " + howMany(n, "receta", "recetas") +
                   " (ahora 1):";
        });
        const size_t caloriesKind = findings_.kind([](uint64_t n) {
            return "Se ha modificado el campo Calorias de " + howMany(n, "receta", "recetas") + " (ahora 1):";
        });
        const size_t fullScaleKind = findings_.kind([](uint64_t n) {
            return "No caben en la escala de valoraciones (ya tiene todas las posiciones) las valoraciones "
                   "de " +
                   howMany(n, "receta", "recetas") + ":";
        });

        const RecipeFields f(re);
        re.setOrder(1u);
        const uint32_t recipes = re.keyCount();
        fb_.setRange(recipes);
        fb_.resetMeter();
        // The whole check of one recipe: its repairs and findings, and the entries it names counted or added.
        auto check = [&](dbf::WorkArea& a) {
            auto title = [&] { return ansiToUtf8(rtrim(str(a, f.titulo))); };
            std::string plato = str(a, f.plato);
            if (plato.size() != 1 || plato[0] < '1' || plato[0] > '5') {
                plato = "1";
                a.put(f.plato, plato);
                findings_.add(plateKind, title());
            }
            const double epoca = num(a, f.epoca);
            if (const double season = repairedSeason(epoca); season != epoca) {
                a.put(f.epoca, season);
                findings_.add(seasonKind, title() + ": de " + numberText(epoca) + " a " + numberText(season));
            }
            if (num(a, f.dificu) == 0) {
                a.put(f.dificu, 1.0);
                findings_.add(difficultyKind, title());
            }
            if (num(a, f.calori) == 0) {
                a.put(f.calori, 1.0);
                findings_.add(caloriesKind, title());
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
                if (const uint32_t r = ipCat.find(mainIngredientCopyKey(ingpri), true))
                    ipCat.count(r);
                else
                    addTo(ipCat, [&] { ipCat.area().put("IPINGRED", ingpri); });
            }
            const std::string valorac = str(a, f.valorac);
            if (!isBlank(valorac)) {
                uint32_t r = vaCat.find(valorac);
                if (r) {
                    vaCat.count(r);
                } else if (static_cast<double>(va.recCount() + 1) > lastPosition) {
                    findings_.add(fullScaleKind, title() + ": " + ansiToUtf8(rtrim(valorac)));
                } else {
                    r = addTo(vaCat, [&] {
                        va.put("VAORDEN", static_cast<double>(va.recNo()));
                        va.put("VAVALORAC", valorac);
                    });
                    if (vaOrden.size() <= r) vaOrden.resize(r + 1, 0);
                    vaOrden[r] = va.getNumber("VAORDEN");
                }
                if (r && num(a, f.vaorden) != vaOrden[r]) a.put(f.vaorden, vaOrden[r]);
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
        };
        // Most recipes need nothing but their names counted: those are found and counted side by side on
        // the cores. The others get the whole check in title order, as the loop would have given it.
        Catalogue* const counted[kRecipeCatalogues] = {&plCat, &vaCat, &auCat, &ipCat, &puCat, &diCat};
        const bool readable = f.complete(re);
        const std::vector<uint32_t> toCheck = countPlainRecords(
            re, counted,
            [&](const auto& field, std::vector<Named>& names) {
                return readable && plainRecipe(f, field, counted, vaOrden, names);
            },
            recipes / 2);
        uint32_t done = 0;
        for (const uint32_t recno : toCheck) {
            re.goTo(recno);
            if (re.eof() || re.deleted()) continue;
            check(re);
            // The first half of the bar went on finding them.
            if (++done % kPassProgressEvery == 0)
                fb_.setPosition(recipes / 2 + static_cast<uint32_t>(uint64_t(recipes - recipes / 2) * done /
                                                                    toCheck.size()));
        }
        re.goTo(re.recCount() + 1);
        fb_.setPosition(recipes);
        for (Catalogue* cat : {&plCat, &vaCat, &auCat, &ipCat, &puCat, &diCat}) cat->writeCounts();
        re.commit();
        sharedCopies(ipCat.area());

        // The recipes flagged as deleted go; the cost-sheet lines are checked in code order.
        re.setOrder(0u);
        if (re.keyCount() != re.recCount()) re.pack();
        re.setOrder(2u);
        return true;
    }

    // Main ingredients whose names begin alike for the 20 characters a recipe keeps: the recipes count for
    // the first of them in the name order and cannot tell the others. Each group is named once.
    void sharedCopies(dbf::WorkArea& ip) {
        const size_t kind = findings_.kind([](uint64_t) {
            return std::string(
                "Las recetas no distinguen estos ingredientes principales, iguales en sus 20 primeros "
                "caracteres (cuentan para el primero):");
        });
        std::vector<std::pair<std::string, std::string>> names;  // upper-cased key, name as stored
        eachRecord(ip, [&](uint32_t) {
            const std::string name = ip.getString("IPINGRED");
            if (!isBlank(name)) names.emplace_back(dbf::upper1252(name), rtrim(name));
        });
        std::stable_sort(names.begin(), names.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < names.size();) {
            const std::string copy = mainIngredientCopyKey(names[i].second);
            size_t end = i + 1;
            while (end < names.size() && mainIngredientCopyKey(names[end].second) == copy) ++end;
            if (end - i > 1) {
                std::string group;
                for (size_t k = i; k < end; ++k) group += (k > i ? " / " : "") + ansiToUtf8(names[k].second);
                findings_.add(kind, group);
            }
            i = end;
        }
    }

    // Counts what the records of `a` that need nothing but counting name, reading its table side by side
    // on the cores, and returns the other visible records in the order of `a` for the whole check.
    // plain(field, names) tells of one record, given its fields as the work area reads them, whether
    // counting is all it needs, and the catalogue entries it names. Those names are in their catalogues
    // already, and the whole check adds an entry only for a name nothing found, so they are found the same
    // before and after it: these records may be counted in any order. A record that cannot be read so
    // goes to the whole check. The bar goes up to `share` on the way (0: the bar is left alone).
    template <size_t N, typename Plain>
    std::vector<uint32_t> countPlainRecords(dbf::WorkArea& a, Catalogue* const (&catalogues)[N],
                                            const Plain& plain, uint32_t share) {
        std::vector<uint32_t> inOrder;
        inOrder.reserve(a.keyCount());
        a.forEachKey([&](std::string_view, uint32_t recno) { inOrder.push_back(recno); });
        enum : uint8_t { kUnseen, kListed, kPlain };
        std::vector<uint8_t> state(a.recCount() + 1, kUnseen);
        for (const uint32_t r : inOrder)
            if (r < state.size()) state[r] = kListed;

        TableScan scan(a.path());
        struct Tally {
            std::vector<uint32_t> counts[N];
            std::vector<Named> names;  // of the record at hand
        };
        std::vector<Tally> tallies(scan.stretches());
        for (Tally& t : tallies)
            for (size_t c = 0; c < N; ++c) t.counts[c].assign(catalogues[c]->tallySize(), 0);
        const dbf::DbfFile& table = scan.table();
        const uint64_t records = std::max<uint32_t>(1, table.count());
        scan.run(
            [&](unsigned stretch, uint32_t recno, std::string_view record) {
                if (recno >= state.size() || state[recno] != kListed || record[0] != dbf::DbfFile::kActive)
                    return;
                Tally& t = tallies[stretch];
                t.names.clear();
                try {
                    const auto field = [&](int pos) {
                        return table.decode(static_cast<size_t>(pos), record);
                    };
                    if (!plain(field, t.names)) return;
                } catch (const std::exception&) {
                    return;  // the whole check meets it again, in its place
                }
                for (const Named& n : t.names) ++t.counts[n.catalogue][n.recno];
                state[recno] = kPlain;
            },
            [&](uint64_t done) {
                if (share) fb_.setPosition(static_cast<uint32_t>(share * std::min(done, records) / records));
            });
        for (const Tally& t : tallies)
            for (size_t c = 0; c < N; ++c) catalogues[c]->count(t.counts[c]);
        std::vector<uint32_t> rest;
        for (const uint32_t r : inOrder)
            if (r >= state.size() || state[r] != kPlain) rest.push_back(r);
        return rest;
    }

    // The cost-sheet lines the walk must read, by record number: those without a supplier, and any whose
    // record is not plainly there or deleted (reading it tells what is wrong); every line when a field the
    // walk reads is missing or not text. The first `share` of the bar goes on it.
    std::vector<uint8_t> linesToRead(dbf::WorkArea& es, std::initializer_list<int> fields, int supplierField,
                                     uint32_t share) {
        std::vector<uint8_t> toRead(es.recCount() + 1, 0);
        if (!fieldsAre(es, fields, {dbf::FieldType::Character})) {
            std::fill(toRead.begin(), toRead.end(), 1);
            return toRead;
        }
        TableScan scan(es.path());
        const dbf::DbfFile& table = scan.table();
        const uint64_t records = std::max<uint32_t>(1, table.count());
        scan.run(
            [&](unsigned, uint32_t recno, std::string_view record) {
                if (recno >= toRead.size()) return;
                const char flag = record[0];
                if (flag != dbf::DbfFile::kActive && flag != dbf::DbfFile::kDeleted)
                    toRead[recno] = 1;
                else if (flag == dbf::DbfFile::kActive)
                    toRead[recno] = isBlank(
                        std::get<std::string>(table.decode(static_cast<size_t>(supplierField), record)));
            },
            [&](uint64_t done) {
                fb_.setPosition(static_cast<uint32_t>(share * std::min(done, records) / records));
            });
        return toRead;
    }

    // Cost-sheet lines in (recipe, ingredient) order: suppliers filled, duplicates and orphans removed.
    bool costSheets() {
        for (const auto& [name, alias] : {std::pair{"ESCANDA", "ES"}, std::pair{"ALIMENTO", "AL"}}) {
            if (!openTable(c_, name, alias)) {
                fb_.alert("Error al comprobar la integridad de los escandallos.");
                note("no se han podido comprobar los escandallos: " + notOpened(name));
                return false;
            }
        }
        dbf::WorkArea& re = *c_.ws.find("RE");
        dbf::WorkArea& es = *c_.ws.find("ES");
        dbf::WorkArea& al = *c_.ws.find("AL");
        es.setOrder(3u);
        al.setOrder(3u);

        // Recipe codes and ingredient codes as their upper-case tags hold them.
        const CodeIndex recipeByCode(re, re.fieldPos("RECODIGO"));
        const CodeIndex ingredientByCode(al, al.fieldPos("ALCODIGO"));
        const int alProv = al.fieldPos("ALPROVEED");

        const int esReceta = es.fieldPos("ESRECETA"), esIngred = es.fieldPos("ESINGRED"),
                  esProveed = es.fieldPos("ESPROVEED"), esNombre = es.fieldPos("ESINDENOMI");
        // When this start dropped recipes of a recipe table cut short, a line of one of them looks like a
        // line of no recipe: the lines of no recipe go only when the user says so.
        const bool askOrphans = takeDroppedRecipes();
        auto removeOrphans = std::make_shared<bool>(!askOrphans);
        const size_t orphanKind = findings_.kind([removeOrphans](uint64_t n) {
            return (*removeOrphans ? "Se han eliminado " : "Se han conservado ") +
                   howMany(n, "línea", "líneas") + " de escandallo de recetas que no existen:";
        });
        std::vector<uint32_t> orphans;
        auto removeDuplicates = std::make_shared<bool>(false);
        const size_t duplicateKind = findings_.kind([removeDuplicates](uint64_t n) {
            return (*removeDuplicates ? "Se han eliminado " : "Se han conservado ") +
                   howMany(n, "ingrediente duplicado", "ingredientes duplicados") + " en los escandallos:";
        });

        // One walk fills the suppliers, removes the orphans and finds the duplicates; the question about
        // the duplicates is asked once, for all of them, afterwards. The walk goes by the index's keys,
        // which are what it compares (the line's recipe and ingredient codes upper-cased); it reads only
        // the lines that need more, which the records read side by side on the cores tell, and deals with
        // them afterwards in the walk's order.
        const uint32_t total = es.keyCount();
        fb_.setRange(total);
        fb_.resetMeter();
        const std::vector<uint8_t> toRead =
            linesToRead(es, {esReceta, esIngred, esProveed, esNombre}, esProveed, total / 3);
        enum : uint8_t { kRead = 1, kDuplicate = 2, kOrphan = 4 };
        struct Met {
            uint32_t recno;
            uint8_t what;
        };
        std::vector<Met> met;
        const size_t recetaWidth = esReceta < 0 ? 0 : es.structure()[static_cast<size_t>(esReceta)].width;
        std::string kept;  // key of the last line kept
        uint32_t done = 0, removed = 0;
        es.forEachKey([&](std::string_view key, uint32_t recno) {
            uint8_t what = recno < toRead.size() && toRead[recno] ? kRead : 0;
            if (!isBlank(kept) && key == kept)
                what |= kDuplicate;
            else if (!recipeByCode.find(std::string(key.substr(0, recetaWidth))))
                what |= kOrphan;
            else
                kept = key;
            if (what) met.push_back({recno, what});
            if (++done % kPassProgressEvery == 0)
                fb_.setPosition(total / 3 + static_cast<uint32_t>(uint64_t(total / 3) * done / total));
        });
        std::vector<uint32_t> duplicates;
        std::vector<std::pair<std::string, std::string>> shownDuplicates;  // the first few, for the question
        const uint32_t last = total - 2 * (total / 3);
        done = 0;
        for (const Met& m : met) {
            es.goTo(m.recno);
            dbf::WorkArea& a = es;
            const std::string receta = str(a, esReceta), ingred = str(a, esIngred);
            if (isBlank(str(a, esProveed))) {
                if (const uint32_t r = ingredientByCode.find(dbf::upper1252(ingred))) {
                    al.goTo(r);
                    const std::string supplier = str(al, alProv);
                    if (!isBlank(supplier)) a.put(esProveed, supplier);
                }
            }
            auto ingredient = [&] { return ansiToUtf8(rtrim(str(a, esNombre))); };
            if (m.what & kDuplicate) {
                std::string title;
                if (const uint32_t r = recipeByCode.find(dbf::upper1252(receta))) {
                    re.goTo(r);
                    title = ansiToUtf8(rtrim(re.getString("RETITULO")));
                }
                duplicates.push_back(m.recno);
                if (shownDuplicates.size() < kQuestionLists)
                    shownDuplicates.emplace_back(title, ingredient());
                findings_.add(duplicateKind, title + ": " + ingredient());
            } else if (m.what & kOrphan) {
                findings_.add(orphanKind, "código " + ansiToUtf8(rtrim(receta)) + ": " + ingredient() + " (" +
                                              ansiToUtf8(rtrim(ingred)) + ")");
                orphans.push_back(m.recno);
            }
            if (++done % kPassProgressEvery == 0)
                fb_.setPosition(total - last + static_cast<uint32_t>(uint64_t(last) * done / met.size()));
        }
        es.goTo(es.recCount() + 1);
        fb_.setPosition(total);
        if (!orphans.empty() && askOrphans)
            *removeOrphans = fb_.confirmDataLoss(
                "Se han quitado recetas de la tabla de recetas, que estaba cortada, y hay " +
                howMany(orphans.size(), "línea", "líneas") +
                " de escandallo cuya receta no existe: pueden ser de las recetas quitadas, que están en la "
                "copia guardada de la tabla.\r\n¿Desea eliminarlas?");
        if (*removeOrphans) {
            for (const uint32_t recno : orphans) {
                es.goTo(recno);
                es.deleteRecord();
            }
            removed += static_cast<uint32_t>(orphans.size());
        }
        if (!duplicates.empty() &&
            fb_.confirmDataLoss(duplicateQuestion(duplicates.size(), shownDuplicates))) {
            *removeDuplicates = true;
            for (const uint32_t recno : duplicates) {
                es.goTo(recno);
                es.deleteRecord();
            }
            removed += static_cast<uint32_t>(duplicates.size());
        }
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
                note("no se han podido comprobar los ingredientes: " + notOpened(name));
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
        auto check = [&](dbf::WorkArea& a) {
            // A blank name names nothing: no entry without a name is counted or made.
            const std::string p = str(a, prov), u = str(a, ubic), g = str(a, tipo), ac = str(a, accion);
            if (!isBlank(p)) countOrAdd(prCat, p, [&] { prCat.area().put("PRNOMBRE", p); });
            if (!isBlank(u)) countOrAdd(ubCat, u, [&] { ubCat.area().put("UBUBICACI", u); });
            if (!isBlank(g)) countOrAdd(grCat, g, [&] { grCat.area().put("GRTIPO", g); });
            if (isBlank(ac)) return;
            if (const uint32_t r = acCat.find(ac)) acCat.count(r);
        };
        // As the recipes: those that name only what their catalogues hold are counted side by side, the
        // others checked in name order.
        Catalogue* const counted[kIngredientCatalogues] = {&prCat, &ubCat, &grCat, &acCat};
        const int fields[kIngredientCatalogues] = {prov, ubic, tipo, accion};
        const bool readable = fieldsAre(al, {prov, ubic, tipo, accion}, {dbf::FieldType::Character});
        const std::vector<uint32_t> toCheck = countPlainRecords(
            al, counted,
            [&](const auto& field, std::vector<Named>& names) {
                return readable && plainIngredient(field, fields, counted, names);
            },
            0);
        for (const uint32_t recno : toCheck) {
            al.goTo(recno);
            if (al.eof() || al.deleted()) continue;
            check(al);
        }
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
    // Why a step could not go on (the opening itself has told the whole reason among the problems).
    static std::string notOpened(const char* table) {
        return std::string("no se ha podido abrir ") + schema::find(table)->fileName(".dbf");
    }

    Context& c_;
    Feedback& fb_;
    RunResult& r_;
    FindingsCollector findings_;
};

}  // namespace

void checkIntegrity(Context& c, RunResult& r) {
    IntegrityPass(c, r).run();
}

}  // namespace datastore::detail
