// The open work areas by alias, how a table is opened with its index, and KeepPlace.

#include "dbf/workarea.h"

#include <algorithm>

#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/files.h"
#include "dbf/trust.h"
#include "dbf/writelog.h"

namespace fs = std::filesystem;

namespace dbf {

Workspace::Workspace(IndexFactory factory) : factory_(std::move(factory)) {}

Workspace::~Workspace() {
    try {
        closeAll();
    } catch (...) {
    }
}

WorkArea& Workspace::open(const fs::path& requested, std::string_view aliasText, bool withIndex) {
    const std::string alias = upperAscii(aliasText);
    if (alias.empty()) throw Error(ErrorCode::Usage, "Falta el alias de la tabla.");
    if (find(alias)) throw Error(ErrorCode::Usage, "El alias " + alias + " ya está en uso.");
    const fs::path path = resolveNoCase(requested).value_or(requested);
    DbfFile table = DbfFile::open(path, true, File::Lock::Exclusive);
    bool cdxExists = false;
    const fs::path cdxPath = siblingFile(path, ".cdx", &cdxExists);
    std::unique_ptr<CdxFile> cdx;
    const bool staleMark = table.updatingMark();
    if (withIndex) {
        if (!cdxExists)
            throw Error(ErrorCode::NotFound, "Falta el índice " + cdxPath.filename().string() + ".");
        const Error interrupted(ErrorCode::Corrupt,
                                "El índice " + cdxPath.filename().string() +
                                    " no está al día con su tabla (el programa se interrumpió): "
                                    "hay que regenerar los índices.");
        const DbfFile& fields = table;
        try {
            cdx = factory_.open(cdxPath, [&fields](const TagSpec& spec) {
                try {
                    return KeyFormat::of(Expression(spec.keyExpr, fields), fields).kind;
                } catch (const Error&) {
                    return KeyKind::Character;  // the tag is refused with a clear error once the area binds it
                }
            });
        } catch (const Error&) {
            if (staleMark) throw interrupted;
            throw;
        }
        // The table's mark stands for an index whose last change was left to the system unsynced (see
        // CdxFile::flushDeferred). It is whole when the machine has not been restarted since, the change
        // was finished (the index has no mark of its own) and the index still matches the table as it
        // is; otherwise it is rebuilt.
        if (staleMark) {
            const auto boot = currentBoot();
            if (!boot || cdx->deferredBoot() != boot) throw interrupted;
            try {
                if (trustIndex(table, *cdx, cdxPath) != Trust::Trusted) throw interrupted;
            } catch (const Error&) {
                throw interrupted;
            }
        }
    }
    std::optional<uint32_t> deleted;
    bool verify = false;
    if (cdx) {
        // (An index taken under the table's mark was judged Trusted above; judging it again costs a look
        // at the file's times.)
        verify = !staleMark && trustIndex(table, *cdx, cdxPath) == Trust::Verify;
        if (const auto kept = cdx->tableStamp(); !verify && kept->deleted != 0xFFFFFFFF)
            deleted = kept->deleted;
        // The index belongs to the table as it is: a tag without condition has an entry per record.
        for (size_t i = 0; i < cdx->tagCount() && !verify; ++i)
            if (CdxTag& tag = cdx->tag(i); tag.spec().forExpr.empty() && !tag.spec().unique)
                tag.knowSize(table.count());
    }
    std::unique_ptr<WorkArea> area(new WorkArea(alias, std::move(table), std::move(cdx), factory_, deleted));
    if (verify) area->verifyIndex(cdxPath);
    if (!withIndex) {
        area->siblingIndexExists_ = cdxExists;
        area->keepStaleMark_ = staleMark;
    }
    areas_.push_back(std::move(area));
    current_ = areas_.back().get();
    return *current_;
}

WorkArea* Workspace::find(std::string_view aliasText) {
    const std::string alias = upperAscii(aliasText);
    for (auto& a : areas_)
        if (a->alias() == alias) return a.get();
    return nullptr;
}

WorkArea& Workspace::select(std::string_view alias) {
    WorkArea* a = find(alias);
    if (!a)
        throw Error(ErrorCode::Usage,
                    "No hay ninguna tabla abierta con el alias " + std::string(alias) + ".");
    current_ = a;
    return *a;
}

WorkArea& Workspace::current() {
    if (!current_) throw Error(ErrorCode::Usage, "No hay ninguna tabla abierta.");
    return *current_;
}

void Workspace::close(std::string_view alias) {
    WorkArea* a = find(alias);
    if (!a) return;
    auto it = std::find_if(areas_.begin(), areas_.end(), [&](auto& p) { return p.get() == a; });
    std::unique_ptr<WorkArea> owned = std::move(*it);
    areas_.erase(it);
    if (current_ == a) current_ = nullptr;
    owned->closeFiles();  // throws on a write error; the destructor then only releases
}

bool Workspace::holds(const WorkArea* area) const {
    return std::any_of(areas_.begin(), areas_.end(), [&](const auto& a) { return a.get() == area; });
}

WriteLog* Workspace::writeLog(const fs::path& folder) {
    for (auto& [f, log] : logs_)
        if (f == folder) return log && log->usable() ? log.get() : nullptr;
    logs_.emplace_back(folder, WriteLog::open(folder));
    return logs_.back().second.get();
}

void Workspace::syncIndexes() {
    for (auto& a : areas_) a->syncIndex();
}

void Workspace::closeAll() {
    std::exception_ptr first;
    while (!areas_.empty()) {
        std::unique_ptr<WorkArea> owned = std::move(areas_.back());
        areas_.pop_back();
        try {
            owned->closeFiles();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    current_ = nullptr;
    if (first) std::rethrow_exception(first);
}

// ------------------------------------------------------------------------------------------- places

KeepPlace::KeepPlace(WorkArea& area, What what)
    : area_(area), what_(what), order_(area.order()), recno_(area.recNo()), eof_(area.eof()) {}

KeepPlace::~KeepPlace() {
    if (!active_) return;
    try {
        restore();
    } catch (const Error&) {
    }
}

void KeepPlace::restore() {
    if (what_ == OrderAndRecord) area_.setOrder(order_);
    area_.goTo(eof_ ? area_.recCount() + 1 : recno_);
}

}  // namespace dbf
