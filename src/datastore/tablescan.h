#pragma once
// Reading a whole table side by side on the machine's cores, for work that passes over every record to
// find the few that need more (the integrity pass). The records are cut into as many stretches as there
// are workers; each worker reads its stretch in large chunks through one read-only handle of the file,
// opened without a lock, so the table may stay open in a work area of the calling thread as long as
// nothing writes it meanwhile. Only the calling thread reports to the user: it runs `waiting` (the
// progress) while the workers read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "dbf/dbffile.h"

namespace datastore::detail {

// Tests only: how many stretches a scan cuts a table into (0: one per core).
inline unsigned scanStretches = 0;

class TableScan {
  public:
    explicit TableScan(const std::filesystem::path& table);

    // The table as the handle read it: its fields, for decode().
    const dbf::DbfFile& table() const { return table_; }
    // How many stretches run() cuts the records into (one per worker), numbered from 0.
    unsigned stretches() const { return stretches_; }

    // Calls visit(stretch, recno, record) for every stored record (deleted ones included), the record as a
    // work area reads it (Windows-1252 text); the records of one stretch in order, on one worker. `done`
    // tells how many records have been read so far. What a worker throws comes back from here once every
    // worker has stopped.
    using Visit = std::function<void(unsigned stretch, uint32_t recno, std::string_view record)>;
    void run(const Visit& visit, const std::function<void(uint64_t done)>& waiting);

  private:
    dbf::DbfFile table_;
    unsigned stretches_;
};

}  // namespace datastore::detail
