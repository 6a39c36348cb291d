#include "datastore/store.h"

#include <cctype>

#include "datastore/internal.h"
#include "datastore/maintenance.h"
#include "dbf/error.h"
#include "dbf/files.h"

namespace datastore {

namespace fs = std::filesystem;

namespace {

bool gMaintenance = false;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

enum class Attempt { Opened, NeedsRepair, Failed };

void fail(Context& c, std::string_view text) {
    c.feedback.stop(std::string(text));
    closeAll(c);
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

// One try at opening. A missing index, or one that does not match its table, asks for the repair
// when it is allowed; every other failure is told, and closes every table.
Attempt tryOpen(Context& c, const std::string& name, const std::string& alias, bool withIndex,
                bool mayRepair) {
    const auto dbfPath = findTableFile(c.folder, name, ".dbf");
    if (withIndex) {
        const auto cdxPath = findTableFile(c.folder, name, ".cdx");
        if (!cdxPath && mayRepair) return Attempt::NeedsRepair;
        if (!dbfPath || !cdxPath) {
            fail(c, kNotFound);
            return Attempt::Failed;
        }
    } else if (!dbfPath) {
        fail(c, kNotFound);
        return Attempt::Failed;
    }
    try {
        dbf::WorkArea& a = c.ws.open(*dbfPath, alias, withIndex);
        if (withIndex && !tagsAsDefined(a, name)) {
            c.ws.close(alias);
            if (mayRepair) return Attempt::NeedsRepair;
            fail(c, kOpenError);
            return Attempt::Failed;
        }
        return Attempt::Opened;
    } catch (const dbf::Error& e) {
        using dbf::ErrorCode;
        const bool indexFault = e.code() == ErrorCode::Corrupt || e.code() == ErrorCode::Unsupported ||
                                e.code() == ErrorCode::Expression || e.code() == ErrorCode::NotFound ||
                                e.code() == ErrorCode::StaleIndex;
        if (e.code() == ErrorCode::Truncated && mayRepair) return Attempt::NeedsRepair;  // the rebuild salvages it
        if (withIndex && indexFault && tableReads(*dbfPath)) {
            if (mayRepair) return Attempt::NeedsRepair;
            fail(c, kOpenError);
            return Attempt::Failed;
        }
        fail(c, e.code() == ErrorCode::NotFound ? kNotFound : kOpenError);
        return Attempt::Failed;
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

RunResult runMaintenance(Context& c, const std::function<void(RunResult&)>& job) {
    RunResult r;
    MaintenanceGuard guard;
    if (guard.refused()) {
        r.refused = true;
        return r;
    }
    closeAll(c);
    std::error_code ec;
    if (!std::filesystem::is_directory(c.folder, ec)) {
        c.feedback.stop("No existe la carpeta de datos " + c.folder.string() + ".");
        r.stopped = "no existe la carpeta de datos";
        return r;
    }
    job(r);
    closeAll(c);
    return r;
}

void runRepair(Context& c) {
    if (c.repair) {
        c.repair();
        return;
    }
    recreateTables(c);
    const RunResult r = rebuildIndexes(c);
    if (r.refused) return;
    if (r.complete)
        c.feedback.info(rebuildEndText(r));
    else
        c.feedback.alert(rebuildEndText(r));
}

}  // namespace detail

dbf::Workspace& workspace() {
    static dbf::Workspace ws;
    return ws;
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
    Attempt at = tryOpen(c, n, a, true, true);
    if (at == Attempt::NeedsRepair) {
        detail::runRepair(c);
        at = tryOpen(c, n, a, true, false);
    }
    return at == Attempt::Opened;
}

bool openNoIndex(Context& c, std::string_view name, std::string_view alias) {
    const std::string a = alias.empty() ? upperAscii(name) : std::string(alias);
    return tryOpen(c, std::string(name), a, false, false) == Attempt::Opened;
}

bool openAll(Context& c) {
    bool mayRepair = true;
    for (;;) {
        bool restart = false;
        for (const std::string& name : schema::openAllOrder()) {
            const Attempt at = tryOpen(c, name, schema::find(name)->alias, true, mayRepair);
            if (at == Attempt::Failed) return false;
            if (at == Attempt::NeedsRepair) {
                // The repair closes what was open so far (when it runs at all): start again, once.
                mayRepair = false;
                detail::runRepair(c);
                closeAll(c);
                restart = true;
                break;
            }
        }
        if (!restart) return true;
    }
}

bool openAllAndLoad(Context& c, const std::function<void()>& load) {
    if (!openAll(c)) return false;
    closeAll(c);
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
