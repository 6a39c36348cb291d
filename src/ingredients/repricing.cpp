#include "ingredients/repricing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "catalogues/cascade.h"
#include "dbf/blockcache.h"
#include "dbf/caches.h"
#include "dbf/cdx_store.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "dbf/writeback.h"
#include "shell/codec.h"

namespace ingredients {

namespace {

using catalogue::CascadeError;
using catalogue::KeepPlace;
using catalogue::rtrim;

constexpr uint64_t kProgressEvery = 64;

const QString kNothingChanged = QString::fromUtf8("No se ha hecho ningún cambio.");

// Where the pass stopped because the user asked.
struct Stopped {};

// The values a write replaces, in a temporary file: the same few fields of every row of a table.
class UndoLog {
  public:
    enum Table : uint8_t { StoredLines, ScratchLines, Recipes };
    struct Entry {
        Table table;
        uint32_t recno;
        double first, second;       // ESPRECIO and ESKCAL, or REESCAN and REPFINAL
        char code[kCodeWidth];      // ESINGRED (lines only)
        char name[kLineNameWidth];  // ESINDENOMI (lines only)
    };

    UndoLog() : file_(std::tmpfile()) {
        if (!file_) throw dbf::Error(dbf::ErrorCode::Io, "no se puede crear un fichero temporal");
    }
    ~UndoLog() { std::fclose(file_); }
    UndoLog(const UndoLog&) = delete;
    UndoLog& operator=(const UndoLog&) = delete;

    void add(const Entry& e) {
        if (std::fwrite(&e, sizeof e, 1, file_) != 1)
            throw dbf::Error(dbf::ErrorCode::Io, "no se puede escribir en un fichero temporal");
        ++count_;
    }
    size_t size() const { return count_; }

    // Every entry, the last written first.
    template <typename Fn>
    void backwards(Fn&& fn) {
        if (std::fflush(file_) != 0)
            throw dbf::Error(dbf::ErrorCode::Io, "no se puede leer un fichero temporal");
        constexpr size_t kRead = 4096;
        std::vector<Entry> batch;
        for (size_t end = count_; end > 0;) {
            const size_t begin = end > kRead ? end - kRead : 0;
            batch.resize(end - begin);
            if (std::fseek(file_, static_cast<long>(begin * sizeof(Entry)), SEEK_SET) != 0 ||
                std::fread(batch.data(), sizeof(Entry), batch.size(), file_) != batch.size())
                throw dbf::Error(dbf::ErrorCode::Io, "no se puede leer un fichero temporal");
            for (size_t i = batch.size(); i-- > 0;) fn(batch[i]);
            end = begin;
        }
    }

  private:
    std::FILE* file_;
    size_t count_ = 0;
};

std::string text(const dbf::WorkArea& a, int pos) {
    return std::get<std::string>(a.get(pos));
}

// A text field as an upper-cased order holds it.
std::string keyOf(const dbf::WorkArea& a, int pos) {
    std::string key = text(a, pos);
    dbf::upper1252(key.data(), key.size());
    return key;
}

// Whether a text field holds `key` as an upper-cased order sees it (keyOf(a, pos) == key, without
// building the key: the pass asks for every line it walks).
bool keyIs(const dbf::WorkArea& a, int pos, std::string_view key) {
    const std::string_view stored = a.fieldBytes(pos);
    if (stored.size() != key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (dbf::upper1252(static_cast<unsigned char>(stored[i])) != static_cast<unsigned char>(key[i]))
            return false;
    return true;
}

// A numeric field the pass writes, looked up once.
struct NumberField {
    const char* name;
    int pos, width, decimals;
    double surely = 0;  // values smaller than this (either sign) fit without a look at their digits
    NumberField(const dbf::WorkArea& a, const char* field) : name(field), pos(a.fieldPos(field)) {
        if (pos < 0) throw dbf::Error(dbf::ErrorCode::Usage, std::string("no field is named ") + field);
        const dbf::FieldDef& f = a.structure()[static_cast<size_t>(pos)];
        width = f.width;
        decimals = f.decimals;
        // Room for the integer digits besides the point, the decimals and a sign, less one digit for a
        // value that rounds up to the next power of ten.
        const int digits = width - (decimals > 0 ? decimals + 1 : 0) - 2;
        if (digits > 0) surely = std::pow(10.0, digits);
    }
    // As the table would store it: a value too large shows as asterisks.
    bool holds(double v) const {
        return std::fabs(v) < surely || dbf::formatNumber(v, width, decimals).front() != '*';
    }
};

// Field positions of a table of cost-sheet lines.
struct LineFields {
    int receta, ingred, nombre, cantidad;
    NumberField precio, kcal;
    explicit LineFields(const dbf::WorkArea& a)
        : receta(a.fieldPos("ESRECETA")),
          ingred(a.fieldPos("ESINGRED")),
          nombre(a.fieldPos("ESINDENOMI")),
          cantidad(a.fieldPos("ESCANTIDAD")),
          precio(a, "ESPRECIO"),
          kcal(a, "ESKCAL") {}
};

double number(const dbf::WorkArea& a, int pos) {
    return std::get<double>(a.get(pos));
}

// The first key after every key equal to `key` (a key of the same length).
std::string successor(std::string key) {
    for (size_t i = key.size(); i-- > 0;) {
        if (static_cast<unsigned char>(key[i]) < 0xFF) {
            ++key[i];
            return key;
        }
        key[i] = '\0';
    }
    return key + '\xFF';
}

// How many entries of the current order have exactly `key`.
uint64_t countKey(dbf::WorkArea& a, const std::string& key) {
    if (!a.seek(key)) return 0;
    const uint32_t first = a.keyNo();
    a.seek(successor(key), true);
    const uint32_t after = a.eof() ? a.keyCount() + 1 : a.keyNo();
    return after > first ? after - first : 0;
}

class Pass {
  public:
    Pass(dbf::Workspace& ws, const std::vector<LinesChange>& changes, const RepricingProgress& progress)
        : es_(area(ws, "ES")), ts_(ws.find("TS")), re_(area(ws, "RE")), esFields_(es_), progress_(progress) {
        for (const LinesChange& c : changes) {
            if (rtrim(c.oldCode).empty()) continue;  // a blank code links no line
            Target t;
            t.change = &c;
            t.key = wholeKey(c.oldCode, kCodeWidth);
            t.code = catalogue::padded(c.code, kCodeWidth);
            t.name = catalogue::padded(c.name.substr(0, std::min(c.name.size(), size_t(kLineNameWidth))),
                                       kLineNameWidth);
            t.moves = wholeKey(c.code, kCodeWidth) != t.key;
            targets_.emplace(t.key, t);
        }
        if (ts_) tsFields_ = std::make_unique<LineFields>(*ts_);
        reCodigo_ = re_.fieldPos("RECODIGO");
        reMultip_ = re_.fieldPos("REMULTIP");
    }

    // Every line and total; throws what stopped it (the tables then hold part of the change: undo()).
    void run() {
        KeepPlace keepLines(es_);
        KeepPlace keepRecipes(re_);
        std::unique_ptr<KeepPlace> keepScratch = ts_ ? std::make_unique<KeepPlace>(*ts_) : nullptr;
        es_.setOrder(kCodeOrder);
        if (ts_) ts_->setOrder(kCodeOrder);
        for (const auto& [key, t] : targets_) {
            total_ += countKey(es_, key);
            if (ts_) total_ += countKey(*ts_, key);
        }
        report();
        storedLines();
        if (ts_)
            for (const auto& [key, t] : targets_) scratchLines(t);
        report();
        es_.commit();
        re_.commit();
        if (ts_) ts_->commit();
    }

    // Puts back every value the pass wrote, last first, and commits.
    void undo() {
        KeepPlace keepLines(es_);
        KeepPlace keepRecipes(re_);
        std::unique_ptr<KeepPlace> keepScratch = ts_ ? std::make_unique<KeepPlace>(*ts_) : nullptr;
        log_.backwards([&](const UndoLog::Entry& e) {
            if (e.table == UndoLog::Recipes) {
                re_.goTo(e.recno);
                re_.put(reEscan_.pos, e.first);
                re_.put(rePfinal_.pos, e.second);
                return;
            }
            dbf::WorkArea& a = e.table == UndoLog::StoredLines ? es_ : *ts_;
            const LineFields& f = e.table == UndoLog::StoredLines ? esFields_ : *tsFields_;
            a.goTo(e.recno);
            a.put(f.ingred, std::string(e.code, sizeof e.code));
            a.put(f.nombre, std::string(e.name, sizeof e.name));
            a.put(f.precio.pos, e.first);
            a.put(f.kcal.pos, e.second);
        });
        es_.commit();
        re_.commit();
        if (ts_) ts_->commit();
    }

    size_t written() const { return log_.size(); }

  private:
    static constexpr unsigned kRecipeOrder = 1;  // UPPER(EsReceta)
    static constexpr unsigned kCodeOrder = 2;    // UPPER(EsIngred), in the stored and the scratch lines

    struct Target {
        const LinesChange* change = nullptr;
        std::string key;     // the old code as the code order holds it
        std::string code;    // the new code, as stored
        std::string name;    // the new name, cut and as stored
        bool moves = false;  // the lines leave the old code's place in the code order
    };

    static dbf::WorkArea& area(dbf::Workspace& ws, const char* alias) {
        dbf::WorkArea* a = ws.find(alias);
        if (!a) throw dbf::Error(dbf::ErrorCode::Usage, std::string("no table is open under ") + alias);
        return *a;
    }

    const Target* targetOf(const dbf::WorkArea& lines, const LineFields& f) {
        // Upper-cased in a buffer of the pass: asked for every line walked.
        lineKey_.assign(lines.fieldBytes(f.ingred));
        dbf::upper1252(lineKey_.data(), lineKey_.size());
        const auto it = targets_.find(lineKey_);
        return it == targets_.end() ? nullptr : &it->second;
    }

    // The lines of the changed ingredients in the stored lines, with every line of their recipes and
    // those recipes' rows, each read in the order of its file: the code order lists the lines (its keys
    // alone, no record read); a stretch of them at a time is read in file order for their recipes; the
    // recipe orders list those recipes' lines and rows, which are then read and written in file order.
    // A stretch's blocks fit the cache many times over, so each block of the files is read once however
    // large the tables are, and the system is asked for each stretch's blocks together (willRead).
    void storedLines() {
        std::vector<std::pair<uint32_t, uint32_t>> found;  // line, index in `byIndex` of its change
        std::vector<const Target*> byIndex;
        es_.setOrder(kCodeOrder);
        for (const auto& [key, t] : targets_) {
            const uint32_t index = static_cast<uint32_t>(byIndex.size());
            byIndex.push_back(&t);
            es_.forEachKeyFrom(key, [&](std::string_view k, uint32_t recno) {
                if (k != key) return false;
                found.emplace_back(recno, index);
                return true;
            });
        }
        std::sort(found.begin(), found.end());
        const size_t stretch = std::max<size_t>(16, dbf::recordCacheBudget() / dbf::BlockCache::kBlock / 8);
        std::unordered_set<std::string> done;  // recipes worked out with an earlier stretch
        std::vector<uint32_t> recnos;
        std::vector<std::string> recipes;
        std::vector<std::pair<uint32_t, uint32_t>> lines, rows;  // record, index in `recipes`
        for (size_t from = 0; from < found.size(); from += stretch) {
            const size_t to = std::min(found.size(), from + stretch);
            // The stretch's lines, for their recipes (and the lines of no recipe, repriced alone).
            recnos.clear();
            for (size_t i = from; i < to; ++i) recnos.push_back(found[i].first);
            es_.willRead(recnos);
            recipes.clear();
            for (size_t i = from; i < to; ++i) {
                const Target& t = *byIndex[found[i].second];
                es_.goTo(found[i].first);
                if (es_.eof() || !keyIs(es_, esFields_.ingred, t.key)) outOfStep();
                std::string recipe = keyOf(es_, esFields_.receta);
                if (rtrim(recipe).empty()) {
                    line(es_, esFields_, t, UndoLog::StoredLines);  // a line of no recipe: no total
                    tick();
                } else if (!done.count(recipe)) {
                    recipes.push_back(std::move(recipe));
                }
            }
            std::sort(recipes.begin(), recipes.end());
            recipes.erase(std::unique(recipes.begin(), recipes.end()), recipes.end());
            // Their lines and rows, from the recipe orders.
            lines.clear();
            rows.clear();
            es_.setOrder(kRecipeOrder);
            re_.setOrder(2u);
            for (uint32_t r = 0; r < recipes.size(); ++r) {
                const auto collect = [&](std::vector<std::pair<uint32_t, uint32_t>>& into) {
                    return [&, r](std::string_view k, uint32_t recno) {
                        if (k != recipes[r]) return false;
                        into.emplace_back(recno, r);
                        return true;
                    };
                };
                es_.forEachKeyFrom(recipes[r], collect(lines));
                re_.forEachKeyFrom(recipes[r], collect(rows));
            }
            es_.setOrder(kCodeOrder);
            recipeTotals(recipes, lines, rows);
            for (std::string& recipe : recipes) done.insert(std::move(recipe));
        }
    }

    // The lines of `recipes` (record, recipe), those of the changed ingredients repriced, all added up;
    // then the totals of their rows. Both in file order.
    void recipeTotals(const std::vector<std::string>& recipes,
                      std::vector<std::pair<uint32_t, uint32_t>>& lines,
                      std::vector<std::pair<uint32_t, uint32_t>>& rows) {
        std::vector<double> sums(recipes.size(), 0.0);
        std::sort(lines.begin(), lines.end());
        std::vector<uint32_t> recnos;
        for (const auto& l : lines) recnos.push_back(l.first);
        es_.willRead(recnos);
        // A recipe's lines are added up in the order of their records, as its cost sheet does.
        for (const auto& [recno, r] : lines) {
            es_.goTo(recno);
            if (es_.eof() || !keyIs(es_, esFields_.receta, recipes[r])) outOfStep();
            if (const Target* t = targetOf(es_, esFields_)) {
                sums[r] += line(es_, esFields_, *t, UndoLog::StoredLines);
                tick();
            } else {
                sums[r] += number(es_, esFields_.precio.pos);
            }
        }
        std::sort(rows.begin(), rows.end());
        recnos.clear();
        for (const auto& row : rows) recnos.push_back(row.first);
        re_.willRead(recnos);
        for (const auto& [recno, r] : rows) {
            re_.goTo(recno);
            if (re_.eof() || !keyIs(re_, reCodigo_, recipes[r]))
                throw dbf::Error(dbf::ErrorCode::Corrupt, "el índice de recetas no sigue a su tabla");
            recipeTotal(roundTo(sums[r], 2));
        }
    }

    [[noreturn]] static void outOfStep() {
        throw dbf::Error(dbf::ErrorCode::Corrupt, "el índice de escandallos no sigue a su tabla");
    }

    // The totals of the recipe the recipes' area stands on, for lines that add up to `total`.
    void recipeTotal(double total) {
        const double finalPrice = roundTo(total * number(re_, reMultip_), 2);
        for (const auto& [field, value] : {std::pair{&reEscan_, total}, std::pair{&rePfinal_, finalPrice}})
            if (!field->holds(value))
                throw overflowError(
                    re_, field->name, value,
                    QStringLiteral("Receta %1.").arg(codec::fromAnsi(rtrim(text(re_, reCodigo_)))));
        const double escan = number(re_, reEscan_.pos), pfinal = number(re_, rePfinal_.pos);
        if (escan == total && pfinal == finalPrice) return;
        UndoLog::Entry e{};
        e.table = UndoLog::Recipes;
        e.recno = re_.recNo();
        e.first = escan;
        e.second = pfinal;
        write(e);
        re_.put(reEscan_.pos, total);
        re_.put(rePfinal_.pos, finalPrice);
    }

    // The scratch lines of one ingredient (a recipe open in its editor keeps its own totals).
    void scratchLines(const Target& t) {
        dbf::WorkArea& ts = *ts_;
        ts.setOrder(kCodeOrder);
        for (ts.seek(t.key); !ts.eof() && keyIs(ts, tsFields_->ingred, t.key);) {
            const uint32_t recno = ts.recNo();
            line(ts, *tsFields_, t, UndoLog::ScratchLines);
            tick();
            if (t.moves) {
                if (!ts.seek(t.key)) return;
                if (ts.recNo() == recno)
                    throw dbf::Error(dbf::ErrorCode::Corrupt, "el índice de escandallos no sigue a su tabla");
            } else {
                ts.skip();
            }
        }
    }

    // Reprices the line the area stands on; its new price.
    double line(dbf::WorkArea& a, const LineFields& f, const Target& t, UndoLog::Table table) {
        const double quantity = number(a, f.cantidad);
        const double price = roundTo(quantity * t.change->price, 2);
        const double kcal = roundTo(quantity * t.change->kcal, 2);
        for (const auto& [field, value] : {std::pair{&f.precio, price}, std::pair{&f.kcal, kcal}})
            if (!field->holds(value))
                throw LineRefused(overflowError(a, field->name, value, describeLine(a)),
                                  t.change->ingredient);
        UndoLog::Entry e{};
        e.table = table;
        e.recno = a.recNo();
        e.first = number(a, f.precio.pos);
        e.second = number(a, f.kcal.pos);
        const std::string code = text(a, f.ingred), name = text(a, f.nombre);
        if (e.first == price && e.second == kcal && code == t.code && name == t.name) return price;
        std::memcpy(e.code, code.data(), std::min(code.size(), sizeof e.code));
        std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name));
        write(e);
        a.put(f.precio.pos, price);
        a.put(f.kcal.pos, kcal);
        // An unchanged key costs its indexes nothing.
        if (code != t.code) a.put(f.ingred, t.code);
        if (name != t.name) a.put(f.nombre, t.name);
        return price;
    }

    void write(const UndoLog::Entry& e) {
        if (detail::repricingFault) detail::repricingFault(log_.size());
        log_.add(e);
    }

    void tick() {
        ++done_;
        if (done_ % kProgressEvery == 0) report();
    }
    void report() {
        if (progress_ && !progress_(done_, total_)) throw Stopped{};
    }

    dbf::WorkArea& es_;
    dbf::WorkArea* ts_;
    dbf::WorkArea& re_;
    LineFields esFields_;
    std::unique_ptr<LineFields> tsFields_;
    int reCodigo_, reMultip_;
    NumberField reEscan_{re_, "REESCAN"}, rePfinal_{re_, "REPFINAL"};
    std::map<std::string, Target> targets_;  // by the old code's key
    std::string lineKey_;                    // targetOf's
    const RepricingProgress& progress_;
    UndoLog log_;
    uint64_t done_ = 0, total_ = 0;
};

// What the caches held before a run of changes in quick succession: the record blocks and index
// leaves read since are given back once the run has ended (no change for detail::keepBlocksForMs).
class KeptBlocks {
  public:
    // One change of the run: it begins or goes on with the run, and keeps it going for a while after.
    class Run {
      public:
        Run() {
            KeptBlocks& k = state();
            if (k.timer_) k.timer_->stop();
            if (!k.before_) k.before_.emplace();
        }
        ~Run() { state().endLater(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
    };

    // False when it cannot be done now (from a progress report inside an index operation).
    bool giveBack() {
        if (timer_) timer_->stop();
        if (!before_) return true;
        if (!before_->giveBack()) return false;
        before_.reset();
        return true;
    }

    static KeptBlocks& state() {
        static thread_local KeptBlocks k;
        return k;
    }

  private:
    void endLater() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || app->thread() != QThread::currentThread()) return;  // kept until giveBackKeptBlocks()
        if (!timer_) {
            timer_ = new QTimer(app);  // goes with the application
            timer_->setSingleShot(true);
            QObject::connect(timer_, &QTimer::timeout, [] {
                if (!state().giveBack()) state().timer_->start(1000);
            });
        }
        timer_->start(detail::keepBlocksForMs);
    }

    std::optional<dbf::CacheMark> before_;
    QPointer<QTimer> timer_;
};

}  // namespace

void giveBackKeptBlocks() {
    KeptBlocks::state().giveBack();
}

void repriceAndApply(dbf::Workspace& ws, const std::vector<LinesChange>& changes, AllOrNothing& rest,
                     const RepricingProgress& progress) {
    // The pass reads each line and recipe about once; the blocks and index leaves it reads stay, within
    // the caches' budgets, for a change that follows soon, and are given back after (KeptBlocks).
    KeptBlocks::Run keeping;
    // The lines and recipes written lie scattered over their tables, a page each.
    const dbf::WritebackAlongside writeback;
    std::unique_ptr<Pass> pass;
    auto putBack = [&](const QString& why) {
        try {
            pass->undo();
        } catch (const dbf::Error& e) {
            throw CascadeError(QString::fromUtf8("No se han podido guardar los cambios ni deshacer los ya "
                                                 "hechos.\r\n%1\r\n%2\r\nRegenere los índices y revise los "
                                                 "datos.")
                                   .arg(why, QString::fromStdString(e.what())),
                               pass->written(), pass->written());
        }
    };
    try {
        pass = std::make_unique<Pass>(ws, changes, progress);
        pass->run();
    } catch (const Stopped&) {
        putBack(QString::fromUtf8("Se ha detenido la actualización de los escandallos."));
        throw CascadeError(
            QString::fromUtf8("Se ha detenido la actualización de los escandallos.\r\n") + kNothingChanged, 0,
            0);
    } catch (const CascadeError& e) {
        if (pass) putBack(e.text());
        throw;
    } catch (const std::exception& e) {
        const QString why = QString::fromStdString(dbf::errorText(e));
        if (pass) putBack(why);
        throw CascadeError(
            QString::fromUtf8("No se han podido guardar los cambios.\r\n%1\r\n").arg(why) + kNothingChanged,
            0, 0);
    }
    try {
        rest.apply();
    } catch (const CascadeError& e) {
        putBack(e.text());
        throw;
    }
}

}  // namespace ingredients
