#include "recipes/selection.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "catalogues/cascade.h"
#include "catalogues/diets.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"
#include "shell/codec.h"
#include "shell/helpers.h"
#include "shell/pictures.h"

namespace recipes {

namespace {

using catalogue::rtrim;

const char* const kFlag = "RESELECC";

std::string upperTrim(std::string_view text) {
    return dbf::upper1252(rtrim(text));
}

void setFlag(dbf::WorkArea& re, bool on) {
    re.put(kFlag, std::string(on ? "X" : " "));
}

// The flag as it should be written, or nothing when it already is.
bool flagDiffers(const dbf::WorkArea& re, bool on) {
    const std::string stored = re.getString(kFlag);
    return on ? stored != "X" : (!stored.empty() && stored[0] != ' ');
}

std::string engineText(const dbf::Error& e) {
    return e.what();
}

// Runs `write` over the flags of RE and commits once. When the engine fails, what was written stays,
// committed with its index keys, and SelectionError says why.
template <typename Write>
void writeFlags(dbf::WorkArea& re, Write write) {
    try {
        write();
        re.commit();
    } catch (const dbf::Error& e) {
        try {
            re.commit();
        } catch (const dbf::Error&) {
        }
        throw SelectionError(engineText(e));
    }
}

// "  " -> " " once from left to right: three blanks become two.
std::string halveDoubleBlanks(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        out += t[i];
        if (t[i] == ' ' && i + 1 < t.size() && t[i + 1] == ' ') ++i;
    }
    return out;
}

std::string withoutChars(std::string t, std::string_view chars) {
    std::erase_if(t, [&](char c) { return chars.find(c) != std::string_view::npos; });
    return t;
}

bool occurs(const std::string& term, const std::string& text) {
    return !term.empty() && text.find(term) != std::string::npos;
}

// The cost-sheet line names of every recipe code (upper-cased, trailing blanks dropped), in the
// order of the lines' index: one pass over ES instead of a seek per recipe.
using CostNames = std::unordered_map<std::string, std::vector<std::string>>;
CostNames costSheetNames(dbf::Workspace& ws) {
    CostNames names;
    dbf::WorkArea* es = ws.find("ES");
    if (!es) throw dbf::Error(dbf::ErrorCode::Usage, "ES no está abierta");
    catalogue::KeepPlace keep(*es);
    es->setOrder(0u);
    for (es->goTop(); !es->eof(); es->skip())
        names[upperTrim(es->getString("ESRECETA"))].push_back(dbf::upper1252(es->getString("ESINDENOMI")));
    return names;
}

// One recipe against the criteria, read from the area's current record.
class Matcher {
  public:
    Matcher(dbf::Workspace& ws, const SelectionCriteria& c) : c_(c), terms_(searchTerms(c.text, c.kind)) {
        auto prepared = [](const std::optional<std::string>& name) -> std::optional<std::string> {
            if (!name) return std::nullopt;
            return upperTrim(*name);
        };
        dishType_ = prepared(c.dishType);
        cookingType_ = prepared(c.cookingType);
        author_ = prepared(c.author);
        publication_ = prepared(c.publication);
        if (!terms_.empty && c.inCostSheet && !terms_.terms.empty()) costNames_ = costSheetNames(ws);
    }

    bool operator()(dbf::WorkArea& re) const { return filters(re) && text(re); }

  private:
    bool sameAs(const dbf::WorkArea& re, const char* field, const std::optional<std::string>& wanted) const {
        return !wanted || upperTrim(re.getString(field)) == *wanted;
    }

    bool filters(dbf::WorkArea& re) const {
        if (c_.category) {
            const std::string plato = catalogue::rtrim(re.getString("REPLATO"));
            if (dbf::parseNumber(plato) != c_.category) return false;
        }
        if (!sameAs(re, "RETIPO", dishType_) || !sameAs(re, "RETIPOCOC", cookingType_)) return false;
        if (!c_.diets.empty()) {
            const auto entries = catalogue::dietEntries(re.getString("REDIETAS"));
            for (const std::string& diet : c_.diets)
                if (!catalogue::hasDiet(entries, diet)) return false;
        }
        if (!sameAs(re, "REAUTOR", author_) || !sameAs(re, "REPUBLICA", publication_)) return false;
        if (c_.origin == 2 || c_.origin == 3) {
            if (re.getNumber("REINCORP") != c_.origin - 1) return false;
        }
        return withinPeriod(re.getDate("REFCHINCO"), c_.from, c_.to);
    }

    const std::vector<std::string>& lines(const dbf::WorkArea& re) const {
        static const std::vector<std::string> none;
        const auto it = costNames_.find(upperTrim(re.getString("RECODIGO")));
        return it == costNames_.end() ? none : it->second;
    }

    bool text(dbf::WorkArea& re) const {
        if (terms_.empty) return true;
        // Each field with one blank in front, so that a term may begin with a blank at its start.
        const auto field = [&re](const char* name) {
            const std::string upper = dbf::upper1252(re.getString(name));
            std::string out;
            out.reserve(upper.size() + 1);
            out += ' ';
            out += upper;
            return out;
        };
        if (terms_.all) {
            if (terms_.terms.empty()) return true;
            std::string joined;
            if (c_.inTitle) joined += field("RETITULO");
            if (c_.inIngredients) joined += field("REINGRED");
            if (c_.inPreparation) joined += field("REPREPAR");
            if (c_.inCostSheet)
                for (const std::string& name : lines(re)) {
                    joined += ' ';
                    joined += name;
                }
            return std::all_of(terms_.terms.begin(), terms_.terms.end(),
                               [&](const std::string& t) { return occurs(t, joined); });
        }
        const auto anyIn = [this](const std::string& text) {
            return std::any_of(terms_.terms.begin(), terms_.terms.end(),
                               [&](const std::string& t) { return occurs(t, text); });
        };
        // The memo fields are read only when the title did not already decide.
        if (c_.inTitle && anyIn(field("RETITULO"))) return true;
        if (c_.inIngredients && anyIn(field("REINGRED"))) return true;
        if (c_.inPreparation && anyIn(field("REPREPAR"))) return true;
        if (c_.inCostSheet)
            for (const std::string& name : lines(re))
                if (anyIn(name)) return true;
        return false;
    }

    const SelectionCriteria& c_;
    SearchTerms terms_;
    std::optional<std::string> dishType_, cookingType_, author_, publication_;
    CostNames costNames_;
};

// Walks RE in title order, calling `visit` on each recipe with the progress told (the title upper-cased
// or as stored); commits once. Failures come back as SelectionError saying how far the walk got.
template <typename Visit>
void walkByTitle(dbf::WorkArea& re, const PassProgress& progress, bool upperTitle, Visit visit) {
    catalogue::KeepPlace keep(re);
    uint32_t done = 0, total = 0;
    try {
        re.setOrder("RE01");
        total = re.keyCount();
        re.forEach([&](dbf::WorkArea& a) {
            ++done;
            if (progress) {
                const std::string title = rtrim(a.getString("RETITULO"));
                progress(done, total, upperTitle ? dbf::upper1252(title) : title);
            }
            visit(a);
        });
        re.commit();
    } catch (const dbf::Error& e) {
        try {
            re.commit();  // what was written stays, with its index keys
        } catch (const dbf::Error&) {
        }
        throw SelectionError(
            QStringLiteral("No se pudo completar la revisión de las recetas: se detuvo en la %1 de %2.\r\n%3")
                .arg(done)
                .arg(total)
                .arg(QString::fromStdString(engineText(e)))
                .toStdString());
    }
}

}  // namespace

// --- one recipe, all recipes ---------------------------------------------------------------------

bool isSelected(const dbf::WorkArea& re) {
    return !re.eof() && re.getString(kFlag) == "X";
}

FlagChange selectCurrent(dbf::WorkArea& re) {
    if (re.eof()) return FlagChange::NoRecipe;
    if (isSelected(re)) return FlagChange::Unchanged;
    try {
        setFlag(re, true);
        re.commit();
    } catch (const dbf::Error& e) {
        re.revert();
        throw SelectionError(engineText(e));
    }
    return FlagChange::Done;
}

FlagChange deselectCurrent(dbf::WorkArea& re) {
    if (re.eof()) return FlagChange::NoRecipe;
    if (!isSelected(re)) return FlagChange::Unchanged;
    try {
        const uint32_t self = re.recNo();
        re.skip();
        const uint32_t next = re.eof() ? 0 : re.recNo();
        re.goTo(self);
        setFlag(re, false);
        re.commit();
        if (next == 0 || next == self)
            re.goBottom();
        else
            re.goTo(next);
    } catch (const dbf::Error& e) {
        re.revert();
        throw SelectionError(engineText(e));
    }
    return FlagChange::Done;
}

int deselectAll(dbf::WorkArea& re) {
    catalogue::KeepPlace keep(re);
    int cleared = 0;
    writeFlags(re, [&] {
        re.setOrder(0u);
        for (re.goTop(); !re.eof(); re.skip()) {
            if (!flagDiffers(re, false)) continue;
            setFlag(re, false);
            ++cleared;
        }
    });
    return cleared;
}

// --- the assistant -------------------------------------------------------------------------------

QString reformatSearchText(const QString& text, int kind) {
    QString t = text;
    t.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char('+'));
    QString collapsed;
    for (const QChar ch : t)
        if (ch != QLatin1Char(' ') || !collapsed.endsWith(QLatin1Char(' '))) collapsed += ch;
    const QString tail(20, QLatin1Char(' '));
    // A blank in front would make an empty first term, which matches nothing.
    const QString words = collapsed.trimmed();
    if (kind == kLiteral) return QLatin1Char('<') + words + QLatin1Char('>') + tail;
    if (kind == kAllTerms) {
        QString joined = words;
        joined.replace(QLatin1Char(' '), QStringLiteral(" +"));
        return QLatin1Char('+') + joined + tail;
    }
    return collapsed;
}

SearchTerms searchTerms(const std::string& text, int kind) {
    SearchTerms st;
    std::string t = halveDoubleBlanks(dbf::upper1252(rtrim(text)));
    if (t.empty()) return st;
    st.empty = false;
    if (kind != kLiteral && kind != kAllTerms) {
        kind = kAnyTerm;
        if (t[0] == '<') kind = kLiteral;
        if (t[0] == '+') kind = kAllTerms;
    }
    if (kind == kLiteral) {
        st.terms.push_back(rtrim(withoutChars(t, "<>")));
    } else if (kind == kAllTerms) {
        st.all = true;
        // Taken from the end; what stands before the first "+" is not a term.
        const int count = FT_NOOCCUR(QStringLiteral("+"), codec::fromAnsi(t));
        for (int i = 0; i < count; ++i) {
            const size_t plus = t.rfind('+');
            if (plus == std::string::npos) break;
            st.terms.push_back(rtrim(std::string_view(t).substr(plus + 1)));
            t.erase(plus);
        }
    } else {
        t += ' ';
        for (size_t start = 0, blank; (blank = t.find(' ', start)) != std::string::npos; start = blank + 1)
            st.terms.push_back(t.substr(start, blank - start));
    }
    return st;
}

bool withinPeriod(const dbf::Date& date, const dbf::Date& from, const dbf::Date& to) {
    if (from.blank() && to.blank()) return true;
    if (date.blank()) return false;
    return (from.blank() || !(date < from)) && (to.blank() || !(to < date));
}

int selectionPass(dbf::Workspace& ws, const SelectionCriteria& criteria, const PassProgress& progress) {
    dbf::WorkArea* re = ws.find("RE");
    if (!re) throw SelectionError("RE no está abierta");
    std::optional<Matcher> match;
    try {
        match.emplace(ws, criteria);
    } catch (const dbf::Error& e) {
        throw SelectionError(engineText(e));
    }
    int count = 0;
    walkByTitle(*re, progress, true, [&](dbf::WorkArea& a) {
        const bool was = a.getString(kFlag) == "X";
        const bool now = (*match)(a);
        if (now) ++count;
        if (flagDiffers(a, now || was)) setFlag(a, now || was);
    });
    return count;
}

// --- duplicates ----------------------------------------------------------------------------------

namespace {

// The recipes of one title, in title order, and which of them are duplicates. A recipe is a duplicate
// of another of the group when their codes are equal (of those the first stays) or when its code is the
// one import and paste give a copy of the other's code ("PL01-2" of "PL01", exchange::renamedCode):
// whatever their order, the copy goes and the recipe it was made from stays. Two copies are never
// taken for each other's original: a "-n" code is a copy only of a code that is there.
class TitleGroup {
  public:
    explicit TitleGroup(size_t width) : width_(width) {}

    void add(uint32_t recno, std::string code) { members_.push_back({recno, std::move(code)}); }

    // The records to select; the group is emptied.
    void decide(std::vector<uint32_t>& selected) {
        std::set<std::string> codes;
        for (const Member& m : members_) codes.insert(m.code);
        std::set<std::string> seen;
        for (const Member& m : members_) {
            const bool repeated = !seen.insert(m.code).second;
            if (repeated || isCopy(m.code, codes)) selected.push_back(m.recno);
        }
        members_.clear();
    }

  private:
    struct Member {
        uint32_t recno;
        std::string code;  // upper-cased, trailing blanks dropped
    };

    // What a renamed code adds to the code it came from: "-n", n from 1 without a leading zero. The
    // code before it and n; n 0 when the code has no such end.
    static std::pair<std::string, int> renamedEnd(const std::string& code) {
        const size_t dash = code.rfind('-');
        if (dash == std::string::npos || dash + 1 == code.size()) return {code, 0};
        const std::string digits = code.substr(dash + 1);
        if (digits.size() > 9 || digits[0] == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return {code, 0};
        return {code.substr(0, dash), std::stoi(digits)};
    }

    // Whether `code` is the code a copy of another code of the group gets. A code that filled its field
    // was cut to make room for "-n": it comes from any code that begins as it does, but not from another
    // copy cut the same way (each would be the other's original).
    bool isCopy(const std::string& code, const std::set<std::string>& codes) const {
        const auto [stem, n] = renamedEnd(code);
        if (n == 0) return false;
        auto madeFrom = [&](const std::string& original) {
            return original != code && exchange::renamedCode(original, n, width_) == code;
        };
        if (code.size() < width_) {
            // A recipe without a code of its own gets "R-n".
            return (codes.count(stem) && madeFrom(stem)) || (stem == "R" && codes.count("") && madeFrom(""));
        }
        for (auto it = codes.lower_bound(stem); it != codes.end() && it->starts_with(stem); ++it) {
            if (!madeFrom(*it)) continue;
            const auto [otherStem, otherN] = renamedEnd(*it);
            if (otherN != 0 && it->size() == width_ && otherStem == stem) continue;
            return true;
        }
        return false;
    }

    size_t width_;
    std::vector<Member> members_;
};

}  // namespace

int selectDuplicates(dbf::WorkArea& re, const PassProgress& progress) {
    const int codeField = re.fieldPos("RECODIGO");
    TitleGroup group(codeField < 0 ? 0 : re.structure()[static_cast<size_t>(codeField)].width);
    std::vector<uint32_t> selected;
    std::string title;
    bool first = true;
    walkByTitle(re, progress, false, [&](dbf::WorkArea& a) {
        std::string t = upperTrim(a.getString("RETITULO"));
        if (first || t != title) {
            group.decide(selected);
            first = false;
            title = std::move(t);
        }
        group.add(a.recNo(), upperTrim(a.getString("RECODIGO")));
    });
    group.decide(selected);
    // The flags once the whole order has been read: a group is decided when its last recipe is known.
    catalogue::KeepPlace keep(re);
    writeFlags(re, [&] {
        for (const uint32_t r : selected) {
            re.goTo(r);
            if (flagDiffers(re, true)) setFlag(re, true);
        }
    });
    return static_cast<int>(selected.size());
}

QString selectedCountText(int count, bool duplicates) {
    return QStringLiteral("Se han seleccionado ") + picture::str(count, 10, 0) +
           (duplicates ? QStringLiteral(" recetas duplicadas.") : QStringLiteral(" recetas."));
}

}  // namespace recipes
