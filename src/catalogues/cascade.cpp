/*
 * Holds the comparisons the catalogues link rows by, and the two phases of a Cascade. rewrite,
 * put, remove and pack only append Steps to steps_; rewrite reads a table to decide its steps,
 * while the others take the record numbers they are given. apply then replays steps_ in order
 * against the workspace's open tables. It restores each table's place and the current table
 * afterwards, and turns any dbf::Error into a CascadeError that carries how many steps were done.
 */
#include "catalogues/cascade.h"

#include <algorithm>
#include <map>
#include <memory>

#include "dbf/charset.h"
#include "dbf/error.h"
#include "dbf/workarea.h"

namespace catalogue {

std::string rtrim(std::string_view text) {
    // Only spaces count as blanks, so an empty or all-blank text gives an empty string.
    const size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string trimmed(std::string_view text) {
    // For example, "  Ana  " gives "Ana".
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : rtrim(text.substr(first));
}

bool sameName(std::string_view a, std::string_view b) {
    // Leading blanks still count here: " Ana" and "ANA" are different names, while "Ana  " and
    // "ANA" are the same.
    return dbf::upper1252(rtrim(a)) == dbf::upper1252(rtrim(b));
}

std::string padded(std::string_view text, size_t width) {
    // Longer text is cut and shorter text is filled, so ("Ana", 5) gives "Ana  ".
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.resize(width, ' ');
    return out;
}

CascadeError::CascadeError(const QString& text, size_t done, size_t total)
    : std::runtime_error(text.toStdString()), text_(text), done_(done), total_(total) {}

// --- places ---------------------------------------------------------------------------------------

KeepCurrent::KeepCurrent(dbf::Workspace& ws)
    : ws_(ws), alias_(ws.hasCurrent() ? ws.current().alias() : std::string()) {}

KeepCurrent::~KeepCurrent() {
    // If there was no current table at construction, or that table has been closed since, the
    // selection is left alone. A select error is swallowed because this runs in a destructor.
    if (alias_.empty() || !ws_.find(alias_)) return;
    try {
        ws_.select(alias_);
    } catch (const dbf::Error&) {
    }
}

// --- planning -------------------------------------------------------------------------------------

namespace {

QString engineText(const std::exception& e) {
    return QString::fromStdString(e.what());
}

dbf::WorkArea& areaOf(dbf::Workspace& ws, const std::string& alias) {
    dbf::WorkArea* area = ws.find(alias);
    // A missing alias is raised as a dbf::Error, so rewrite and apply report it through the same
    // catch as an engine failure.
    if (!area) throw dbf::Error(dbf::ErrorCode::Usage, "no table is open under " + alias);
    return *area;
}

}  // namespace

Cascade& Cascade::rewrite(const std::string& alias, const RowChange& change) {
    try {
        dbf::WorkArea& area = areaOf(ws_, alias);
        // KeepPlace puts the table back on its order and record once planning ends, so the caller
        // does not see the pass over order 0.
        KeepPlace keep(area);
        area.setOrder(0u);
        // Steps collect in a local list and join steps_ only after the whole pass. A read error
        // midway therefore adds none and keeps the steps planned before.
        std::vector<Step> planned;
        for (area.goTop(); !area.eof(); area.skip()) {
            FieldValues values = change(area);
            if (!values.empty()) planned.push_back({Kind::Put, alias, area.recNo(), std::move(values)});
        }
        for (Step& s : planned) steps_.push_back(std::move(s));
    } catch (const dbf::Error& e) {
        // done is 0 because nothing is written, and total counts only the steps planned before
        // this pass.
        throw CascadeError(QString::fromUtf8("No se ha podido leer el fichero %1.\r\n%2\r\n"
                                             "No se ha hecho ningún cambio.")
                               .arg(QString::fromStdString(alias), engineText(e)),
                           0, steps_.size());
    }
    return *this;
}

Cascade& Cascade::put(const std::string& alias, uint32_t recno, FieldValues values) {
    steps_.push_back({Kind::Put, alias, recno, std::move(values)});
    return *this;
}

Cascade& Cascade::remove(const std::string& alias, uint32_t recno) {
    steps_.push_back({Kind::Remove, alias, recno, {}});
    return *this;
}

Cascade& Cascade::pack(const std::string& alias) {
    steps_.push_back({Kind::Pack, alias, 0, {}});
    return *this;
}

size_t Cascade::writesTo(const std::string& alias) const {
    return static_cast<size_t>(std::count_if(steps_.begin(), steps_.end(), [&](const Step& s) {
        // Aliases compare through sameName, so "re" and "RE" are counted together; removals and
        // packs are not counted.
        return s.kind == Kind::Put && sameName(s.alias, alias);
    }));
}

// --- writing --------------------------------------------------------------------------------------

void Cascade::apply() {
    // This is declared first so it is destroyed last, after the KeepPlace objects in touched have
    // put their tables back.
    KeepCurrent current(ws_);
    // Where every table touched stands now, in the order first touched.
    std::vector<std::pair<dbf::WorkArea*, std::unique_ptr<KeepPlace>>> touched;
    // The packed map also serves as the set of tables seen: a table enters touched, with its place
    // saved, on its first step.
    std::map<dbf::WorkArea*, bool> packed;
    size_t done = 0;
    try {
        for (const Step& s : steps_) {
            dbf::WorkArea& area = areaOf(ws_, s.alias);
            if (!packed.count(&area)) {
                touched.emplace_back(&area, std::make_unique<KeepPlace>(area));
                packed[&area] = false;
            }
            switch (s.kind) {
                case Kind::Put:
                    area.goTo(s.recno);
                    if (area.eof() || area.deleted()) break;  // the row is gone: nothing to write
                    for (const auto& [field, value] : s.values) area.put(field, value);
                    break;
                case Kind::Remove:
                    area.goTo(s.recno);
                    // A record that is already deleted, for example by an earlier step, is left as
                    // it is, so removing it twice has no further effect.
                    if (!area.eof() && !area.deleted()) area.deleteRecord();
                    break;
                case Kind::Pack:
                    area.pack();
                    packed[&area] = true;
                    break;
            }
            // done counts finished steps only; if the 4th of 10 steps fails, the message reads 3
            // of 10.
            ++done;
        }
        // Commits run only after every step has been written, in first-touched order.
        for (auto& [area, keep] : touched) area->commit();
    } catch (const dbf::Error& e) {
        // Keep what was written; the rest stays as it was.
        for (auto& [area, keep] : touched) {
            keep->release();
            // Each commit on this path has its own catch, so one table that fails does not stop
            // the others from committing.
            try {
                area->commit();
            } catch (const dbf::Error&) {
            }
        }
        throw CascadeError(QString::fromUtf8("No se han podido guardar todos los cambios.\r\n%1\r\n"
                                             "Hechos %2 de %3; los demás quedan como estaban.")
                               .arg(engineText(e))
                               .arg(done)
                               .arg(steps_.size()),
                           done, steps_.size());
    }
    for (auto& [area, keep] : touched) {
        // A packed table is left at its top rather than its old place, because packing renumbers
        // the records.
        if (packed[area]) {
            keep->release();
            area->goTop();
        }
    }
    // the KeepPlace objects put the other tables back as they go
}

}  // namespace catalogue
