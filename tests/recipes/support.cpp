/*
 * Creates every schema table empty in a temporary folder, builds an index for tables that define
 * tags, then reopens all of them in the schema's open order. Helpers append committed rows and
 * read values or row counts back, putting the table's order and current record back afterwards.
 * Other helpers read and write raw file bytes and convert UTF-8 text to the tables' encoding.
 */
#include "support.h"

#include <fstream>

#include "datastore/schema.h"
#include "shell/codec.h"

namespace testdata {

std::string trim(std::string s) {
    // Only trailing blanks go; an all-blank string becomes empty, since npos + 1 wraps to 0.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string ansi(const char* utf8) {
    return codec::toAnsi(QString::fromUtf8(utf8));
}

Tables::Tables() {
    for (const auto& t : schema::tables()) {
        const std::filesystem::path path =
            dir.filePath(QString::fromStdString(t.fileName(".dbf"))).toStdString();
        dbf::createTable(path, t.fields);
        auto& a = ws.open(path, t.alias, false);
        if (t.hasIndex()) a.createIndex(t.tags);
        // Each table is closed right after it is made, so the loop ends with nothing open before
        // openAll reopens the set.
        ws.closeAll();
    }
    openAll();
}

Tables::~Tables() {
    try {
        ws.closeAll();
    } catch (...) {
    }
}

void Tables::openAll() {
    for (const auto& name : schema::openAllOrder()) {
        const auto* t = schema::find(name);
        ws.open(dir.filePath(QString::fromStdString(t->fileName(".dbf"))).toStdString(), t->alias, true);
    }
}

uint32_t Tables::add(const char* alias, const Fields& fields) {
    dbf::WorkArea& a = area(alias);
    a.appendBlank();
    // Fields are put in list order, so a later duplicate overwrites an earlier one.
    for (const auto& [f, v] : fields) a.put(f, v);
    a.commit();
    return a.recNo();
}

uint32_t Tables::recipe(const std::string& code, const std::string& title, const Fields& more) {
    Fields f{{"RECODIGO", code}, {"RETITULO", title}};
    // Code and title go first; a RECODIGO or RETITULO in `more` is put later and wins.
    f.insert(f.end(), more.begin(), more.end());
    return add("RE", f);
}

double Tables::number(const char* alias, const char* keyField, const std::string& key, const char* field) {
    double out = -1;
    dbf::WorkArea& a = area(alias);
    const unsigned order = a.order();  // whatever order a check left the table in: every row
    const uint32_t keep = a.recNo();
    a.setOrder(0u);
    a.forEach([&](dbf::WorkArea& w) {
        // Only the first matching row sets the result; later matches are skipped while it is
        // non-negative.
        if (out < 0 && trim(w.getString(keyField)) == key) out = w.getNumber(field);
    });
    a.setOrder(order);
    // Returning to the saved record leaves the caller's position as it was.
    a.goTo(keep);
    return out;
}

int Tables::rows(const char* alias) {
    dbf::WorkArea& a = area(alias);
    const unsigned order = a.order();
    a.setOrder(0u);
    const int n = static_cast<int>(a.keyCount());
    a.setOrder(order);
    return n;
}

}  // namespace testdata
