#include "dbf/writeback.h"

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dbf {

namespace {

// Pages written to a file between two starts of its writeback: often enough that the sync finds
// little left, seldom enough that the requests cost nothing.
constexpr size_t kPagesBetweenStarts = 512;
constexpr size_t kPage = 4096;

thread_local WritebackAlongside* tActive = nullptr;

}  // namespace

struct WritebackAlongside::Worker {
    std::mutex m;
    std::condition_variable wake, done;
    std::vector<int> pending;  // files whose writeback is to be started
    int running = -1;          // the file being started now
    bool stop = false;
    std::vector<std::pair<int, size_t>> written;  // pages written since the last start, by file
    std::thread thread;

    Worker() : thread([this] { run(); }) {}

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            wake.wait(lock, [this] { return stop || !pending.empty(); });
            if (stop) return;
            running = pending.front();
            pending.erase(pending.begin());
            lock.unlock();
            ::sync_file_range(running, 0, 0, SYNC_FILE_RANGE_WRITE);
            lock.lock();
            running = -1;
            done.notify_all();
        }
    }

    // Only the job's thread touches `written`.
    void wrote(int fd, size_t bytes) {
        auto it = std::find_if(written.begin(), written.end(), [fd](const auto& w) { return w.first == fd; });
        if (it == written.end()) it = written.insert(written.end(), {fd, 0});
        it->second += bytes / kPage + 1;
        if (it->second < kPagesBetweenStarts) return;
        it->second = 0;
        std::lock_guard lock(m);
        if (running != fd && std::find(pending.begin(), pending.end(), fd) == pending.end()) {
            pending.push_back(fd);
            wake.notify_one();
        }
    }

    void closing(int fd) {
        std::erase_if(written, [fd](const auto& w) { return w.first == fd; });
        std::unique_lock lock(m);
        std::erase(pending, fd);
        done.wait(lock, [this, fd] { return running != fd; });
    }

    ~Worker() {
        {
            std::lock_guard lock(m);
            stop = true;
            pending.clear();
        }
        wake.notify_one();
        thread.join();
    }
};

WritebackAlongside::WritebackAlongside() : outer_(tActive) {
    try {
        worker_ = std::make_unique<Worker>();
    } catch (...) {  // no thread to be had: the syncs do all the work, as without one
    }
    tActive = this;
}

WritebackAlongside::~WritebackAlongside() {
    tActive = outer_;
}

void WritebackAlongside::wrote(int fd, size_t bytes) noexcept {
    for (WritebackAlongside* w = tActive; w; w = w->outer_) {
        if (!w->worker_) continue;
        try {
            w->worker_->wrote(fd, bytes);
        } catch (...) {  // only a hint: a request that cannot be made is left out
        }
        return;  // the innermost one with a thread takes it
    }
}

void WritebackAlongside::closing(int fd) noexcept {
    for (WritebackAlongside* w = tActive; w; w = w->outer_) {
        if (!w->worker_) continue;
        try {
            w->worker_->closing(fd);
        } catch (...) {
        }
    }
}

}  // namespace dbf
