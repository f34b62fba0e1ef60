/*
 * Runs named jobs one at a time, in the order posted, on a single worker thread started by the
 * constructor. post() appends under the mutex and wakes run(), which unlocks while each job runs
 * and reports anything it throws to the failure handler. stop() drops the jobs not yet started,
 * refuses later posts and joins the worker.
 */
#include "engine/WorkQueue.h"

namespace engine {

WorkQueue::WorkQueue(FailureHandler onFailure)
    : onFailure_(std::move(onFailure)), thread_([this] { run(); }) {}

WorkQueue::~WorkQueue() {
    stop();
}

void WorkQueue::stop() {
    {
        std::lock_guard lock(m_);
        quit_ = true;
        jobs_.clear();
    }
    cv_.notify_all();
    // A job that calls stop() runs on the worker itself, which cannot join its own thread, so the
    // join is skipped there.
    if (thread_.joinable() && !onWorker())
        thread_.join();
}

void WorkQueue::post(std::string name, std::function<void()> job) {
    {
        std::lock_guard lock(m_);
        if (quit_)
            return;
        jobs_.emplace_back(std::move(name), std::move(job));
    }
    cv_.notify_all();
}

int WorkQueue::waiting(const std::string& name) const {
    std::lock_guard lock(m_);
    int n = 0;
    for (const auto& j : jobs_)
        n += j.first == name ? 1 : 0;
    return n;
}

bool WorkQueue::idle() const {
    std::lock_guard lock(m_);
    return jobs_.empty() && !running_;
}

void WorkQueue::waitIdle() {
    std::unique_lock lock(m_);
    // quit_ also ends the wait, so a caller is not left blocked once stop() has discarded the
    // queue.
    idleCv_.wait(lock, [this] { return (jobs_.empty() && !running_) || quit_; });
}

bool WorkQueue::onWorker() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void WorkQueue::run() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (quit_)
            break;
        auto [name, job] = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        // Unlocked while the job runs, so post(), waiting() and idle() do not block on it and a
        // job may post more work.
        lock.unlock();
        // The one place where anything a job throws ends: the engine is told, the worker lives on.
        try {
            job();
        } catch (...) {
            if (onFailure_) {
                try {
                    onFailure_(name, std::current_exception());
                } catch (...) {
                    // A report that fails in turn must not end the worker either.
                }
            }
        }
        lock.lock();
        running_ = false;
        // Waiters wake only once the queue is empty and no job is running.
        if (jobs_.empty())
            idleCv_.notify_all();
    }
    running_ = false;
    idleCv_.notify_all();
}

} // namespace engine
