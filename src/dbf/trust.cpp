#include "dbf/trust.h"

namespace dbf {

Error staleIndex(const std::filesystem::path& cdxPath, const DbfFile& table) {
    return Error(ErrorCode::StaleIndex, "El índice " + cdxPath.filename().string() +
                                            " no corresponde a la tabla " + table.path().filename().string() +
                                            " tal como está ahora (se ha modificado sin él): hay que "
                                            "regenerarlo.");
}

Trust trustIndex(DbfFile& table, CdxFile& cdx, const std::filesystem::path& cdxPath) {
    const std::string index = "El índice " + cdxPath.filename().string();
    const auto kept = cdx.tableStamp();
    if (!kept)
        throw Error(
            ErrorCode::StaleIndex,
            index + " no lo escribió este programa (es de otro programa xBase): hay que regenerarlo.");
    const TableStamp now = table.stamp();
    if (kept->size != now.size || kept->records != now.records) throw staleIndex(cdxPath, table);
    if (!kept->contents) {
        // Only an untouched file (its inode change time, which no program can put back) is the one the
        // index was stamped with; otherwise the records may have changed under the same times.
        if (!kept->changedNs || !now.sameFile(*kept)) return Trust::Verify;
    } else if (now.sameFile(*kept) || (!kept->changedNs && kept->modifiedNs == now.modifiedNs)) {
        table.setContents(*kept->contents);
        return Trust::Trusted;
    }
    // Only the times differ, the records decide; or the same file whose stamp lacks the sum gets it, so
    // that a copy of the folder is recognised from here on.
    const uint64_t contents = table.sumContents();
    if (kept->contents && contents != *kept->contents) throw staleIndex(cdxPath, table);
    table.setContents(contents);
    TableStamp again = now;
    again.deleted = kept->deleted;
    again.contents = contents;
    cdx.setTableStamp(again);
    return Trust::Trusted;
}

}  // namespace dbf
