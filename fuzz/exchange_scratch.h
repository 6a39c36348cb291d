#pragma once
// What the exchange-file and clipboard fuzz targets share: scratch recipe, cost-sheet, ingredient and
// exchange-line tables in a folder of their own, emptied before every input, and what must hold of an
// incorporation whatever the input was.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "catalogues/cascade.h"
#include "datastore/schema.h"
#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"
#include "recipes/exchange.h"

namespace fuzzexchange {

inline const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl =
            std::filesystem::exists("/dev/shm") ? "/dev/shm/cvlfuzz-XXXXXX" : "/tmp/cvlfuzz-XXXXXX";
        if (!mkdtemp(tmpl.data())) abort();
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

// RE, ES and AL with their indexes, and MD without, created once per process.
inline dbf::Workspace& tables() {
    static dbf::Workspace* ws = [] {
        auto* w = new dbf::Workspace;
        for (const char* alias : {"RE", "ES", "AL", "MD"}) {
            for (const auto& t : schema::tables()) {
                if (t.alias != alias) continue;
                const std::filesystem::path path = folder() / t.fileName(".dbf");
                dbf::createTable(path, t.fields);
                dbf::WorkArea& a = w->open(path, t.alias, false);
                if (t.hasIndex()) a.createIndex(t.tags);
            }
        }
        return w;
    }();
    return *ws;
}

inline void emptyTables() {
    for (const char* alias : {"RE", "ES", "AL", "MD"}) tables().find(alias)->zap();
    tables().select("RE");
}

// What holds after any incorporation into empty tables: no two recipes share a code (as the index
// compares them, letter case aside), every cost-sheet line belongs to a recipe, no two ingredients share
// a code.
inline void checkIncorporated() {
    dbf::WorkArea& re = *tables().find("RE");
    dbf::WorkArea& es = *tables().find("ES");
    dbf::WorkArea& al = *tables().find("AL");
    std::set<std::string> codes;
    re.setOrder(0u);
    for (re.goTop(); !re.eof(); re.skip())
        if (!codes.insert(dbf::upper1252(catalogue::rtrim(re.getString("RECODIGO")))).second) abort();
    es.setOrder(0u);
    for (es.goTop(); !es.eof(); es.skip())
        if (!codes.count(dbf::upper1252(catalogue::rtrim(es.getString("ESRECETA"))))) abort();
    std::set<std::string> ingredients;
    al.setOrder(0u);
    for (al.goTop(); !al.eof(); al.skip())
        if (!ingredients.insert(dbf::upper1252(catalogue::rtrim(al.getString("ALCODIGO")))).second) abort();
    re.setOrder(1u);
}

// Every known tag, for mutators that keep inputs in the shape of the format.
inline std::vector<int> knownTags() {
    std::vector<int> tags;
    for (const auto* list : {&exchange::recipeTags(), &exchange::costLineTags(), &exchange::ingredientTags(),
                             &exchange::lastTags()})
        for (const exchange::TagField& t : *list) tags.push_back(t.tag);
    return tags;
}

}  // namespace fuzzexchange
