// Fuzz target for the DBF and FPT readers: the input is a table file and its memo file; the engine must
// read every record, field and memo, count, skip, and append to it without crashing, hanging or writing
// outside the files. Input: 2 bytes (little-endian) = length of the table part, the table, then the memo.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbf/error.h"
#include "dbf/workarea.h"

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "cocoval-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

void put(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

dbf::IndexFactory noIndex() {
    auto refuse = [](const std::filesystem::path&) -> std::unique_ptr<dbf::CdxFile> {
        throw dbf::Error(dbf::ErrorCode::Unsupported, "no index here");
    };
    return {[refuse](const std::filesystem::path& p, const dbf::TagKindOf&) { return refuse(p); }, refuse};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    const size_t tableSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const auto table = folder() / "t.dbf";
    put(table, data + 2, tableSize);
    put(folder() / "t.fpt", data + 2 + tableSize, size - 2 - tableSize);
    const uint64_t before = std::filesystem::file_size(table);
    try {
        dbf::Workspace ws{noIndex()};
        dbf::WorkArea& a = ws.open(table, "T", false);
        if (a.recCount() > 5000) return 0;  // a valid header over a file of that size: nothing new to learn
        for (uint32_t r = 1; r <= a.recCount(); ++r) {
            a.goTo(r);
            for (int f = 0; f < static_cast<int>(a.structure().size()); ++f) a.get(f);
        }
        a.keyCount();
        for (a.goBottom(); !a.bof(); a.skip(-1)) a.keyNo();
        a.appendBlank();
        for (int f = 0; f < static_cast<int>(a.structure().size()); ++f) {
            const dbf::Value v = dbf::blankValue(a.structure()[f]);
            a.put(f, a.structure()[f].type == dbf::FieldType::Memo ? dbf::Value(std::string("memo")) : v);
        }
        a.commit();
        // An append grows the table by exactly one record (and its end-of-file byte), nothing else.
        const uint64_t after = std::filesystem::file_size(table);
        if (after >
            std::max<uint64_t>(before, 33 + 32 * a.structure().size() + a.recCount() * 65536ull) + 65536)
            std::abort();
    } catch (const dbf::Error&) {
    }
    return 0;
}
