#pragma once
// The twenty tables of the data folder: fields in order with type, width and decimals, index tags in order
// with their key and FOR expressions (texts as written, they go into the CDX headers), the alias each is
// opened under and the file stem it has while it is re-created. Re-creation, migration, opening and the
// index rebuild all read this one definition. Plain C++ over the table engine, no Qt.

#include <string>
#include <string_view>
#include <vector>

#include "dbf/value.h"
#include "dbf/workarea.h"

namespace schema {

struct TableDef {
    std::string name;      // RECETAS; files are the name in lower case + .dbf/.cdx/.fpt
    std::string alias;     // RE
    std::string tempStem;  // "re": the file stem while the table is re-created
    std::vector<dbf::FieldDef> fields;
    std::vector<dbf::TagDef> tags;  // empty: the table has no index file (INTERMED)

    bool hasIndex() const { return !tags.empty(); }
    bool hasMemo() const;
    std::string fileName(std::string_view ext) const;  // "recetas" + ext
};

// All twenty tables, in the order in which the re-creation processes them.
const std::vector<TableDef>& tables();

// The table of that name (ignoring case), or nullptr.
const TableDef* find(std::string_view name);

// The nineteen regular tables in the order the data store opens them all, each with its alias.
const std::vector<std::string>& openAllOrder();

}  // namespace schema
