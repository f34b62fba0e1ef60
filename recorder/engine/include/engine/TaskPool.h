#pragma once

// Tasks that each run on a thread of their own, at most a fixed number at a time: the engine's
// network steps of each station (open, HLS attempt, buffer wait) and its closing of files, so
// that a station that never answers, or an encoder with a long backlog, holds up no other.
//
// A task that has run longer than `slowAfter` no longer counts against the limit: a server that
// accepted the connection and never answers keeps its thread, but not a place that a station
// which answers at once could use. Threads are made as tasks need them and end after a minute
// without work.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class TaskPool {
public:
    using Clock = std::chrono::steady_clock;

    // maxParallel below 1 counts as 1; slowAfter 0: a task counts for as long as it runs.
    explicit TaskPool(int maxParallel = std::numeric_limits<int>::max(),
                      std::chrono::milliseconds slowAfter = std::chrono::milliseconds::zero());
    // Drops the tasks not started and joins the threads: the running tasks must have been told
    // to give up (their sound layer interrupted, their waits abandoned).
    ~TaskPool();
    // The same, before the pool goes; later posts are dropped.
    void stop();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Any thread. The task must not throw.
    void post(std::function<void()> task);
    // Any thread. No task waits or runs.
    bool idle() const;
    // Tasks running now (slow ones included).
    int running() const;
    // Blocks until idle() (tests and shutdown only).
    void waitIdle();

private:
    void run();
    // Under m_: tasks that count against the limit now, and the moment the next of them stops
    // counting (Clock::time_point::max() when none will).
    int countedLocked(Clock::time_point now, Clock::time_point* nextChange) const;
    void spawnLocked();
    void joinFinishedLocked(std::vector<std::thread>& out);

    const int maxParallel_;
    const std::chrono::milliseconds slowAfter_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::condition_variable idleCv_;
    std::deque<std::function<void()>> tasks_;            // guarded by m_
    std::map<std::uint64_t, Clock::time_point> running_; // guarded by m_: task -> its start
    std::uint64_t nextTask_ = 0;                         // guarded by m_
    int idleThreads_ = 0;                                // guarded by m_
    bool quit_ = false;                                  // guarded by m_
    std::map<std::thread::id, std::thread> threads_;     // guarded by m_
    std::vector<std::thread::id> finished_;              // guarded by m_: ended, to be joined
};

} // namespace engine
