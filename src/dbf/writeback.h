#pragma once
// Writeback started alongside a job that rewrites many rows in place.
//
// A row rewritten in a large table dirties a page of its own. When the commit syncs, the system first
// submits every such page, which for pages scattered over the file takes about as long as the writes
// did, and only then waits for the disk. For the life of a WritebackAlongside, the files its thread
// writes have their writeback started on another thread every so often, so that the submission goes
// on while the job works and the sync waits for little more than the last pages. Nothing changes in
// what is written or in when a commit returns; write errors are still the sync's to report.

#include <cstddef>
#include <memory>

namespace dbf {

class WritebackAlongside {
  public:
    WritebackAlongside();
    ~WritebackAlongside();  // waits for the writeback it has started, if any is under way
    WritebackAlongside(const WritebackAlongside&) = delete;
    WritebackAlongside& operator=(const WritebackAlongside&) = delete;

    // For File: `bytes` were written to `fd` by this thread (nothing unless one is alive on it).
    static void wrote(int fd, size_t bytes) noexcept;
    // For File: `fd` is about to be closed; nothing is started on it after this returns.
    static void closing(int fd) noexcept;

  private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    WritebackAlongside* outer_;
};

}  // namespace dbf
