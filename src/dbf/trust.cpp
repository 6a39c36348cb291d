#include "dbf/trust.h"

#include "dbf/error.h"

namespace dbf {

void trustIndex(DbfFile& table, CdxFile& cdx, const std::filesystem::path& cdxPath) {
    const std::string index = "El índice " + cdxPath.filename().string();
    const std::string tableName = table.path().filename().string();
    const auto kept = cdx.tableStamp();
    if (!kept)
        throw Error(
            ErrorCode::StaleIndex,
            index + " no lo escribió este programa (es de otro programa xBase): hay que regenerarlo.");
    const TableStamp now = table.stamp();
    const auto changed = [&] {
        return Error(ErrorCode::StaleIndex, index + " no corresponde a la tabla " + tableName +
                                                " tal como está ahora (se ha modificado sin él): hay que "
                                                "regenerarlo.");
    };
    if (kept->size != now.size || kept->records != now.records) throw changed();
    // A stamp of an earlier make knew the modification time alone.
    const bool sameTimes = kept->changedNs ? now.sameFile(*kept) : kept->modifiedNs == now.modifiedNs;
    if (sameTimes && kept->contents) {
        table.setContents(*kept->contents);
        return;
    }
    if (!sameTimes && !kept->contents)
        throw Error(ErrorCode::StaleIndex,
                    index + " no se puede comprobar con la tabla " + tableName +
                        ", que tiene otra fecha (el índice es de una versión anterior del programa): hay que "
                        "regenerarlo.");
    // Only the times differ, the records decide; or the same file whose stamp lacks the sum gets it, so
    // that a copy of the folder is recognised from here on.
    const uint64_t contents = table.sumContents();
    if (kept->contents && contents != *kept->contents) throw changed();
    table.setContents(contents);
    TableStamp again = now;
    again.deleted = kept->deleted;
    again.contents = contents;
    cdx.setTableStamp(again);
}

}  // namespace dbf
