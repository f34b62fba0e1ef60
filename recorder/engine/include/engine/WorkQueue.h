#pragma once

// The engine's one worker: jobs (start of recording, rotation, cut, stop, reconnection pass,
// clean-up) run on one thread, one at a time, in the order asked.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class WorkQueue {
public:
    // Told, on the worker, of an exception that escaped a job (with the job's name); the worker
    // goes on with the next job.
    using FailureHandler = std::function<void(const std::string& job, std::exception_ptr)>;

    explicit WorkQueue(FailureHandler onFailure = {});
    // Finishes the running job, drops the jobs not started and joins the thread.
    ~WorkQueue();
    // The same, before the queue goes (its owner then knows the thread has ended: what the jobs
    // read of it is read before it changes); later posts are dropped.
    void stop();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void post(std::string name, std::function<void()> job);
    // Jobs of that name waiting (not yet started).
    int waiting(const std::string& name) const;
    bool idle() const;
    // Blocks until every job asked so far has run (tests and shutdown only).
    void waitIdle();
    // True on the worker thread.
    bool onWorker() const;

private:
    void run();

    const FailureHandler onFailure_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::deque<std::pair<std::string, std::function<void()>>> jobs_;
    bool running_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace engine
