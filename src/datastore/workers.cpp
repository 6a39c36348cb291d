/*
 * Runs jobs on a fixed set of threads. Each job is a shared `Job` held in `queue_` until a thread
 * takes it, and in `jobs_` under its ticket until it is waited for or abandoned. One mutex guards
 * both containers and every job's `done` and `error`. `work_` wakes the threads for new jobs or
 * for the end, and `finished_` wakes callers waiting for results.
 */
#include "datastore/workers.h"

#include <algorithm>
#include <chrono>

namespace datastore {

namespace {

constexpr std::chrono::milliseconds kPatience(40);  // how often a waiting caller runs its `waiting`

}  // namespace

Workers::Workers(unsigned threads) {
    const unsigned n = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { serve(); });
}

Workers::~Workers() {
    abandon();
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::serve() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            // A thread ends only when `ending_` is set and nothing is queued; the destructor has
            // already emptied the queue through abandon().
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        std::exception_ptr error;
        try {
            job->run();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            job->error = error;
            job->done = true;
            // Clearing `run` under the lock frees whatever the job captured as soon as it ends.
            job->run = nullptr;  // what the job held goes now, not when it is waited for
        }
        finished_.notify_all();
    }
}

Workers::Ticket Workers::add(std::function<void()> job) {
    auto j = std::make_shared<Job>();
    j->run = std::move(job);
    Ticket t;
    {
        std::lock_guard lock(mutex_);
        // Tickets count up from 0 and are never reused.
        t = next_++;
        jobs_.emplace(t, j);
        queue_.push_back(std::move(j));
    }
    work_.notify_one();
    return t;
}

bool Workers::done(Ticket ticket) {
    std::lock_guard lock(mutex_);
    const auto it = jobs_.find(ticket);
    return it == jobs_.end() || it->second->done;
}

void Workers::wait(Ticket ticket, const std::function<void()>& waiting) {
    std::shared_ptr<Job> job;
    {
        std::unique_lock lock(mutex_);
        const auto it = jobs_.find(ticket);
        // A ticket already waited for, or dropped by abandon(), returns at once without an error.
        if (it == jobs_.end()) return;
        job = it->second;
        // Checks every `kPatience` (40 ms). The lock is released around `waiting` so the workers
        // can finish meanwhile.
        while (!finished_.wait_for(lock, kPatience, [&] { return job->done; })) {
            if (!waiting) continue;
            lock.unlock();
            waiting();
            lock.lock();
        }
        jobs_.erase(ticket);
    }
    if (job->error) std::rethrow_exception(job->error);
}

void Workers::abandon() {
    std::unique_lock lock(mutex_);
    for (const auto& j : queue_) {
        j->done = true;
        j->run = nullptr;
    }
    queue_.clear();
    // Jobs already running cannot be stopped, so this waits for every remaining job in `jobs_`.
    // Clearing `jobs_` then discards their errors.
    finished_.wait(lock, [this] {
        return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& j) { return j.second->done; });
    });
    jobs_.clear();
}

}  // namespace datastore
