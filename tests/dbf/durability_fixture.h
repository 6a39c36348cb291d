#pragma once
// The table the durability tests write to and kill writers of: t.dbf with a number, a text and a memo,
// indexed on the number and on the upper-case text.

#include <filesystem>
#include <string>
#include <vector>

#include "dbf/workarea.h"
#include "support.h"

namespace durability {

inline const std::vector<dbf::FieldDef> kFields = {{"NUM", dbf::FieldType::Numeric, 8, 0},
                                                   {"TEXTO", dbf::FieldType::Character, 40, 0},
                                                   {"NOTAS", dbf::FieldType::Memo, 10, 0}};
inline const std::vector<dbf::TagDef> kTags = {{"NUM", "NUM", ""}, {"TEXTO", "UPPER(TEXTO)", ""}};

inline std::string textFor(uint32_t n) {
    return "registro " + std::to_string(n);
}

// `name`.dbf (t.dbf unless told) in `dir` with its index and records 1..n, closed.
inline void makeTable(const std::filesystem::path& dir, uint32_t n, const std::string& name = "t") {
    dbf::createTable(dir / (name + ".dbf"), kFields);
    dbf::Workspace ws{testsupport::testIndex()};
    auto& a = ws.open(dir / (name + ".dbf"), "T", false);
    a.createIndex(kTags);
    for (uint32_t r = 1; r <= n; ++r) {
        a.appendBlank();
        a.put("NUM", static_cast<double>(r));
        a.put("TEXTO", textFor(r));
    }
    a.commit();
}

}  // namespace durability
