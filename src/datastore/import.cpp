#include "datastore/import.h"

#include <optional>

#include "datastore/internal.h"
#include "dbf/dbffile.h"
#include "dbf/error.h"

namespace datastore {

namespace fs = std::filesystem;
using detail::displayName;

namespace {

struct Source {
    std::string table;
    fs::path path;
    bool oneDigitSeason = false;
};

// Reads the whole of an old table as the append will (header, every record, every memo); the reason
// when it cannot be read, empty when it can.
std::string unreadable(const fs::path& path, bool& oneDigitSeason) {
    try {
        const dbf::DbfFile t = dbf::DbfFile::open(path, false, dbf::File::Lock::Shared);
        std::vector<size_t> memos;
        for (size_t i = 0; i < t.fields().size(); ++i) {
            const dbf::FieldDef& f = t.fields()[i];
            if (f.type == dbf::FieldType::Memo) memos.push_back(i);
            if (f.name == "REEPOCA" && f.width == 1) oneDigitSeason = true;
        }
        std::string rec;
        for (uint32_t r = 1; r <= t.count(); ++r) {
            t.read(r, rec);
            if (rec[0] == dbf::DbfFile::kDeleted) continue;
            for (size_t i : memos) t.memo()->read(t.memoBlock(i, rec));
        }
        return {};
    } catch (const dbf::Error& e) {
        return e.what();
    }
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Appends the old table into the current one, open and current in c.ws. With `replace`, the records
// the table had are removed once the append has succeeded. `appended` tells when it has.
void importTable(Context& c, const Source& s, bool replace, bool& appended) {
    dbf::WorkArea& a = c.ws.current();
    a.setOrder(0u);
    const uint32_t before = a.recCount();
    a.appendFrom(s.path);
    appended = true;
    if (s.oneDigitSeason) {
        const int pos = a.fieldPos("REEPOCA");
        for (uint32_t r = before + 1; r <= a.recCount(); ++r) {
            a.goTo(r);
            const double v = std::get<double>(a.get(pos));
            const double to = detail::migratedSeason(v);
            if (to != v) a.put(pos, to);
        }
    }
    a.commit();
    if (replace && before > 0) {
        for (uint32_t r = 1; r <= before; ++r) {
            a.goTo(r);
            if (!a.deleted()) a.deleteRecord();
        }
        a.commit();
        a.pack();
        a.commit();
    }
}

}  // namespace

const std::vector<std::string>& importTables() {
    static const std::vector<std::string> names = {"ALIMENTO", "AUTORES", "ESCANDA", "FRANCESA", "GRUPOS",
                                                   "PLATOS",   "PROVEED", "PUBLICA", "RECETAS",  "VALORAC"};
    return names;
}

bool holdsOlderData(const fs::path& folder) {
    return findTableFile(folder, "RECETAS", ".dbf").has_value();
}

ImportResult importOlder(Context& c, const fs::path& oldFolder) {
    ImportResult r;
    Feedback& fb = c.feedback;
    const bool replace = fb.confirmDataLoss(std::string(kImportQuestion));
    const auto& names = importTables();
    fb.setRange(static_cast<uint32_t>(names.size()));
    fb.setPosition(0);
    closeAll(c);

    auto stop = [&](const std::string& text, const std::string& why) {
        closeAll(c);
        fb.stop(text);
        r.stopped = why;
        return r;
    };
    if (sameFolder(oldFolder, c.folder))
        return stop(
            "El directorio indicado es el de los datos actuales del programa: no hay nada que "
            "incorporar.",
            "el directorio es el de los datos actuales");

    // Every old table is read through before any current table changes.
    std::vector<std::optional<Source>> sources;
    std::string damaged;
    for (const std::string& name : names) {
        const auto path = findTableFile(oldFolder, name, ".dbf");
        if (!path) {
            sources.emplace_back();
            continue;
        }
        Source s{name, *path};
        const std::string why = unreadable(*path, s.oneDigitSeason);
        if (!why.empty()) damaged += "\r\n" + displayName(*path) + ": " + why;
        sources.emplace_back(std::move(s));
        fb.pump();
    }
    if (!damaged.empty())
        return stop("No se pueden leer estas tablas de la versión anterior:" + damaged +
                        "\r\nNo se ha incorporado nada: los datos actuales siguen como estaban.",
                    "tablas de la versión anterior dañadas");

    // Every current table must open with its index before the first one takes records.
    for (const std::string& name : names) {
        if (!openTable(c, name, schema::find(name)->alias)) {
            fb.alert(std::string(kImportError));
            r.stopped = "no se ha podido abrir " + schema::find(name)->fileName(".dbf");
            return r;
        }
        closeAll(c);
    }

    for (size_t i = 0; i < names.size(); ++i) {
        const schema::TableDef& t = *schema::find(names[i]);
        if (!openTable(c, t.name, t.alias)) {
            fb.alert(std::string(kImportError));
            r.stopped = "no se ha podido abrir " + t.fileName(".dbf");
            return r;
        }
        if (!sources[i] && replace) {
            // Only what is imported stays: an old cost-sheet line kept here would belong to whichever
            // imported recipe takes its code.
            try {
                dbf::WorkArea& a = c.ws.current();
                a.zap();
                a.commit();
                r.emptied.push_back(t.name);
            } catch (const dbf::Error& e) {
                return stop(std::string(kImportError) + "\r\n" + e.what() +
                                "\r\nNo se han podido borrar los " + "registros de " + t.fileName(".dbf") +
                                ".",
                            t.fileName(".dbf") + ": " + e.what());
            }
        } else if (sources[i]) {
            bool appended = false;
            try {
                importTable(c, *sources[i], replace, appended);
                r.imported.push_back(t.name);
            } catch (const dbf::Error& e) {
                // A failed append leaves the table as it was; after it, the old records are in.
                const std::string state =
                    !appended ? "El fichero " + t.fileName(".dbf") + " sigue como estaba."
                    : replace ? "Los registros de la versión anterior se han incorporado a " +
                                    t.fileName(".dbf") + ", pero no se han podido quitar los que ya tenía."
                              : "Los registros de la versión anterior se han incorporado a " +
                                    t.fileName(".dbf") + ".";
                return stop(std::string(kImportError) + "\r\n" + e.what() + "\r\n" + state,
                            t.fileName(".dbf") + ": " + e.what());
            }
        }
        closeAll(c);
        fb.setPosition(static_cast<uint32_t>(i + 1));
    }
    fb.info(std::string(kImportDone));
    r.complete = true;
    return r;
}

}  // namespace datastore
