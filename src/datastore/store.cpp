#include "datastore/store.h"

#include <algorithm>
#include <cctype>

#include "datastore/internal.h"
#include "datastore/maintenance.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"
#include "dbf/files.h"

namespace datastore {

namespace fs = std::filesystem;

namespace {

bool gMaintenance = false;
bool gLastBlocked = false;  // the last re-creation or rebuild could not work on the folder
// What the runs of the last repair could not do (their closing message said it): an opening after the
// repair does not say it a second time.
std::vector<std::string> gToldByRepair;
// The tables of another program's format that the last repair could not convert (it said why).
std::vector<fs::path> gNotConverted;

// Gathers what a run tells into its result, to be said once at its end; questions and progress reach the
// user as they come.
class Gathering : public Feedback {
  public:
    Gathering(Feedback& to, RunResult& r) : to_(to), r_(r) {}
    void info(const std::string& text) override { add(r_.done, text); }
    void stop(const std::string& text) override { add(r_.problems, text); }
    void alert(const std::string& text) override { add(r_.problems, text); }
    void alertNow(const std::string& text) override { to_.alertNow(text); }
    bool yesNo(const std::string& text) override { return to_.yesNo(text); }
    bool confirmDataLoss(const std::string& text) override { return to_.confirmDataLoss(text); }
    size_t choose(const std::string& text, const std::vector<std::string>& buttons, size_t safe) override {
        return to_.choose(text, buttons, safe);
    }
    void step(const std::string& text) override { to_.step(text); }
    void setRange(uint32_t max) override { to_.setRange(max); }
    void resetMeter() override { to_.resetMeter(); }
    void advance() override { to_.advance(); }
    void setPosition(uint32_t pos) override { to_.setPosition(pos); }
    void pump() override { to_.pump(); }

  private:
    static void add(std::vector<std::string>& list, const std::string& text) {
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    }
    Feedback& to_;
    RunResult& r_;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

enum class Attempt { Opened, NeedsRepair, Failed };

std::vector<std::string>& repairReasons() {
    static std::vector<std::string> reasons;
    return reasons;
}

// The reasons an index would give that were said already in other words ("El índice x.cdx ...").
std::vector<std::string>& explainedIndexes() {
    static std::vector<std::string> prefixes;
    return prefixes;
}

// Forgets what the last repair told, and any reason no repair took up (one refused by the
// one-child-window rule), once the opening that asked for it is over; an opening inside a repair's own
// run leaves them for the opening that follows the repair.
struct ForgetToldByRepair {
    ~ForgetToldByRepair() {
        if (gMaintenance) return;
        gToldByRepair.clear();
        gNotConverted.clear();
        repairReasons().clear();
        explainedIndexes().clear();
    }
};

void fail(Context& c, std::string_view text) {
    const std::string told(text);
    if (!told.empty() && std::find(gToldByRepair.begin(), gToldByRepair.end(), told) == gToldByRepair.end())
        c.feedback.stop(told);
    closeAll(c);
}

// A failed attempt: told and every table closed, except while surveying (see noteIndexProblems), where
// the opening that follows the repair tells it.
Attempt refuse(Context& c, std::string_view text, bool survey) {
    if (!survey) fail(c, text);
    return Attempt::Failed;
}

// True when the table file alone can be read: then an error of the open with the index lies in the
// index.
bool tableReads(const fs::path& dbfPath) {
    try {
        dbf::DbfFile::open(dbfPath, false, dbf::File::Lock::Shared);
        return true;
    } catch (const dbf::Error&) {
        return false;
    }
}

// Expression texts compared as the engine reads them: letter case and blanks do not count.
std::string expressionForm(std::string_view text) {
    std::string out;
    for (char ch : text)
        if (ch != ' ') out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    return out;
}

// True when the open index holds exactly the table's tags of the schema, in their order, with their key
// expressions and FOR conditions (a valid index of another make-up is repaired like a damaged one).
bool tagsAsDefined(const dbf::WorkArea& a, const std::string& name) {
    const schema::TableDef* t = schema::find(name);
    if (!t) return true;
    if (a.orderCount() != t->tags.size()) return false;
    for (unsigned i = 1; i <= a.orderCount(); ++i) {
        const dbf::TagSpec& spec = a.orderSpec(i);
        const dbf::TagDef& def = t->tags[i - 1];
        if (expressionForm(spec.name) != expressionForm(def.name) ||
            expressionForm(spec.keyExpr) != expressionForm(def.keyExpr) ||
            expressionForm(spec.forExpr) != expressionForm(def.forExpr))
            return false;
    }
    return true;
}

// One try at opening. A missing index, one the engine refuses while the table itself is sound, one whose
// tags are not the table's, a table cut short (the rebuild keeps its whole records) or one saved by
// another program with its memos in a DBT file (the re-creation converts it) asks for the repair when it
// is allowed, its reason noted; every other failure is told once, by name and reason, and closes every
// table (while surveying, nothing is told). Files that are not regular files are refused before the
// engine touches them (a pipe in place of a table would block the program).
Attempt tryOpen(Context& c, const std::string& name, const std::string& alias, bool withIndex, bool mayRepair,
                bool survey = false) {
    const auto dbfPath = findTableFile(c.folder, name, ".dbf");
    if (!dbfPath) {
        if (withIndex && mayRepair && !findTableFile(c.folder, name, ".cdx")) {
            return Attempt::NeedsRepair;
        }
        return refuse(c, notFoundText(c.folder / (lower(name) + ".dbf")), survey);
    }
    // Another program's table the repair could not convert: it said why, and nothing opens it.
    if (withIndex && std::find(gNotConverted.begin(), gNotConverted.end(), *dbfPath) != gNotConverted.end())
        return refuse(c, "", survey);
    std::optional<fs::path> cdxPath;
    if (withIndex) {
        cdxPath = findTableFile(c.folder, name, ".cdx");
        if (!cdxPath && mayRepair) {
            noteRepairReason("Faltaba el índice " + lower(name) + ".cdx.");
            return Attempt::NeedsRepair;
        }
        if (!cdxPath) return refuse(c, notFoundText(c.folder / (lower(name) + ".cdx")), survey);
    }
    std::error_code ec;
    for (const auto& p : {dbfPath, cdxPath}) {
        if (p && !fs::is_regular_file(*p, ec))
            return refuse(c, fileProblem(*p).value_or(notFoundText(*p)), survey);
    }
    try {
        dbf::WorkArea& a = c.ws.open(*dbfPath, alias, withIndex);
        if (const auto format = withIndex ? detail::otherFormat(*dbfPath) : std::nullopt) {
            c.ws.close(alias);
            if (mayRepair) return Attempt::NeedsRepair;  // the re-creation says what it converted
            return refuse(
                c,
                "La tabla " + detail::displayName(*dbfPath) + " está guardada en formato " + *format +
                    " por otro programa, y no se ha pasado al formato del programa.\r\nReindexe los "
                    "ficheros del programa (Utilidades, Reindexar): se pasará a él.",
                survey);
        }
        if (withIndex && !tagsAsDefined(a, name)) {
            c.ws.close(alias);
            if (mayRepair) {
                noteRepairReason(indexRepairReason(*cdxPath, nullptr));
                return Attempt::NeedsRepair;
            }
            return refuse(c,
                          openFailureText(*cdxPath, dbf::Error(dbf::ErrorCode::Corrupt,
                                                               "no tiene las etiquetas de su tabla")),
                          survey);
        }
        return Attempt::Opened;
    } catch (const dbf::Error& e) {
        // A table or its memo file cut short by an interrupted write or copy: the repair keeps its whole
        // records and texts and says what it dropped.
        if (mayRepair && (missingBytes(*dbfPath) || dbf::memoCutShort(*dbfPath))) return Attempt::NeedsRepair;
        if (e.code() != dbf::ErrorCode::Locked && withIndex && !fileProblem(*dbfPath) &&
            tableReads(*dbfPath)) {
            // The table is sound: the index is at fault (damaged, or not belonging to the table as it is).
            if (mayRepair && !fileProblem(*cdxPath)) {
                noteRepairReason(indexRepairReason(*cdxPath, &e));
                return Attempt::NeedsRepair;
            }
            return refuse(c, openFailureText(*cdxPath, e), survey);
        }
        return refuse(c, openFailureText(*dbfPath, e), survey);
    }
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace

namespace detail {

MaintenanceGuard::MaintenanceGuard() {
    refused_ = gMaintenance;
    gMaintenance = true;
}

MaintenanceGuard::~MaintenanceGuard() {
    if (!refused_) gMaintenance = false;
}

RunResult runMaintenance(Context& c, const std::function<void(Context&, RunResult&)>& job) {
    RunResult r;
    MaintenanceGuard guard;
    if (guard.refused()) {
        r.refused = true;
        return r;
    }
    Gathering gathering(c.feedback, r);
    Context run{c.ws, c.folder, gathering, c.repair};
    closeAll(run);
    gLastBlocked = false;
    if (const auto problem = folderProblem(c.folder)) {
        r.blocked = gLastBlocked = true;
        r.problems.push_back(*problem);
        r.stopped = "no se ha podido trabajar en la carpeta de datos";
        return r;
    }
    job(run, r);
    closeAll(run);
    gToldByRepair.insert(gToldByRepair.end(), r.problems.begin(), r.problems.end());
    return r;
}

bool runRepair(Context& c) {
    noteIndexProblems(c);
    gLastBlocked = false;
    gToldByRepair.clear();
    if (c.repair) {
        c.repair();
        return !gLastBlocked;
    }
    const RunResult recreation = recreateTables(c);
    if (recreation.blocked) {
        c.feedback.stop(recreation.problems.front());
        return false;
    }
    const RunResult r = rebuildIndexes(c);
    if (r.refused) return true;
    const std::string text = closingText(recreation, r, takeRepairReasons(), c.folder);
    if (r.complete && r.problems.empty() && recreation.problems.empty() && !r.dropped)
        c.feedback.info(text);
    else
        c.feedback.alert(text);
    return !r.blocked;
}

}  // namespace detail

dbf::Workspace& workspace() {
    static dbf::Workspace ws;
    return ws;
}

std::vector<std::string> takeRepairReasons() {
    std::vector<std::string> out;
    out.swap(repairReasons());
    explainedIndexes().clear();
    return out;
}

void noteIndexProblems(Context& c) {
    // In a workspace of its own: the tables the caller has open stay as they are (their files are locked,
    // so the survey passes over them; they opened, so their indexes are sound).
    dbf::Workspace probe(c.ws.indexFactory());
    Context survey{probe, c.folder, c.feedback, {}};
    for (const schema::TableDef& t : schema::tables()) {
        if (!t.hasIndex()) continue;
        tryOpen(survey, t.name, t.alias, true, true, true);
        try {
            probe.closeAll();
        } catch (const dbf::Error&) {
            // nothing was changed but a stamp, which the rebuild writes anew
        }
    }
}

void noteIndexExplained(const fs::path& table) {
    fs::path cdx = table.filename();
    cdx.replace_extension(".cdx");
    const std::string prefix = lower("El índice " + cdx.string() + " ");
    explainedIndexes().push_back(prefix);
    auto& reasons = repairReasons();
    reasons.erase(std::remove_if(reasons.begin(), reasons.end(),
                                 [&](const std::string& r) { return lower(r).starts_with(prefix); }),
                  reasons.end());
}

void noteNotConverted(const fs::path& table) {
    gNotConverted.push_back(table);
}

void noteRepairReason(const std::string& why) {
    for (const std::string& prefix : explainedIndexes())
        if (lower(why).starts_with(prefix)) return;
    auto& reasons = repairReasons();
    if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(why);
}

bool maintenanceRunning() {
    return gMaintenance;
}

std::optional<fs::path> findTableFile(const fs::path& folder, std::string_view name, std::string_view ext) {
    return dbf::findFileNoCase(folder, lower(name) + lower(ext));
}

void closeAll(Context& c) {
    try {
        c.ws.closeAll();
    } catch (const dbf::Error& e) {
        c.feedback.stop(e.what());
    }
}

bool openTable(Context& c, std::string_view name, std::string_view alias) {
    const std::string n(name), a(alias);
    ForgetToldByRepair forget;
    Attempt at = tryOpen(c, n, a, true, true);
    if (at == Attempt::NeedsRepair) {
        // A repair that could not work on the folder has said why: the open fails without a second word.
        if (!detail::runRepair(c)) {
            closeAll(c);
            return false;
        }
        at = tryOpen(c, n, a, true, false);
    }
    return at == Attempt::Opened;
}

bool openNoIndex(Context& c, std::string_view name, std::string_view alias) {
    const std::string a = alias.empty() ? upperAscii(name) : std::string(alias);
    return tryOpen(c, std::string(name), a, false, false) == Attempt::Opened;
}

bool openAll(Context& c) {
    ForgetToldByRepair forget;
    bool mayRepair = true;
    for (;;) {
        bool restart = false;
        const auto& order = schema::openAllOrder();
        for (size_t i = 0; i < order.size(); ++i) {
            const std::string& name = order[i];
            const Attempt at = tryOpen(c, name, schema::find(name)->alias, true, mayRepair);
            if (at == Attempt::Failed) return false;
            if (at == Attempt::Opened)
                c.feedback.opened(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(order.size()));
            if (at == Attempt::NeedsRepair) {
                // The repair closes what was open so far (when it runs at all): start again, once.
                mayRepair = false;
                const bool repaired = detail::runRepair(c);
                closeAll(c);
                if (!repaired) return false;
                restart = true;
                break;
            }
        }
        if (!restart) return true;
    }
}

bool openAllAndLoad(Context& c, const std::function<void()>& load) {
    // Once: a repair on the way starts the opening again, so every table is in place when it is done.
    if (!openAll(c)) return false;
    bool ok = true;
    try {
        if (load) load();
    } catch (const dbf::Error& e) {
        c.feedback.stop(e.what());
        ok = false;
    }
    closeAll(c);
    return ok;
}

std::string ansiToUtf8(std::string_view text) {
    // Unicode code points of bytes 0x80..0x9F; the others equal their byte value.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        const char16_t cp = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace datastore
