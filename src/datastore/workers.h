#pragma once
// Worker threads for long work that uses the machine's cores inside one operation (the tables of an
// index rebuild, the deflate blocks of a backup). The program keeps its one interface thread: the thread
// that makes the workers hands them jobs and waits for them, running its own `waiting` now and then
// (the progress, the interface's events), and only it reports to the user. The threads end with the
// object.
//
// A job runs on one worker from start to end; what it throws comes back from wait(). Jobs start in the
// order given.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace datastore {

class Workers {
  public:
    // `threads` 0: one per core.
    explicit Workers(unsigned threads = 0);
    ~Workers();  // drops the jobs not begun and waits for the others
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }

    using Ticket = size_t;
    Ticket add(std::function<void()> job);
    // Whether the job has ended (or was dropped).
    bool done(Ticket ticket);
    // Waits for the job, running `waiting` meanwhile every few hundredths of a second; rethrows what
    // the job threw. A ticket is waited for once.
    void wait(Ticket ticket, const std::function<void()>& waiting = {});
    // Drops the jobs not begun and waits for those running (what they throw is dropped).
    void abandon();

  private:
    struct Job {
        std::function<void()> run;
        bool done = false;
        std::exception_ptr error;
    };
    void serve();

    std::mutex mutex_;
    std::condition_variable work_;      // a job is waiting, or the workers end
    std::condition_variable finished_;  // a job has ended
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<Ticket, std::shared_ptr<Job>> jobs_;  // given and not yet waited for
    Ticket next_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace datastore
