#include "engine/TaskPool.h"

namespace engine {

namespace {

// A thread without work this long ends (the next task makes a new one).
constexpr auto kIdleEnd = std::chrono::seconds(60);

} // namespace

TaskPool::TaskPool(int maxParallel, std::chrono::milliseconds slowAfter)
    : maxParallel_(maxParallel < 1 ? 1 : maxParallel), slowAfter_(slowAfter) {}

TaskPool::~TaskPool() {
    stop();
}

void TaskPool::stop() {
    std::map<std::thread::id, std::thread> threads;
    {
        std::lock_guard lock(m_);
        quit_ = true;
        tasks_.clear();
    }
    cv_.notify_all();
    // The running tasks end by themselves; no thread is made after quit_.
    {
        std::lock_guard lock(m_);
        threads.swap(threads_);
    }
    for (auto& [id, t] : threads)
        t.join();
}

void TaskPool::post(std::function<void()> task) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_);
        if (quit_)
            return;
        tasks_.push_back(std::move(task));
        joinFinishedLocked(ended);
        if (idleThreads_ == 0)
            spawnLocked();
    }
    cv_.notify_all();
    for (auto& t : ended)
        t.join();
}

bool TaskPool::idle() const {
    std::lock_guard lock(m_);
    return tasks_.empty() && running_.empty();
}

int TaskPool::running() const {
    std::lock_guard lock(m_);
    return static_cast<int>(running_.size());
}

void TaskPool::waitIdle() {
    std::unique_lock lock(m_);
    idleCv_.wait(lock, [this] { return (tasks_.empty() && running_.empty()) || quit_; });
}

int TaskPool::countedLocked(Clock::time_point now, Clock::time_point* nextChange) const {
    *nextChange = Clock::time_point::max();
    if (slowAfter_.count() <= 0)
        return static_cast<int>(running_.size());
    int counted = 0;
    for (const auto& [id, start] : running_) {
        const auto slowFrom = start + slowAfter_;
        if (slowFrom > now) {
            ++counted;
            if (slowFrom < *nextChange)
                *nextChange = slowFrom;
        }
    }
    return counted;
}

void TaskPool::spawnLocked() {
    // Counted idle from the start, so that the tasks posted before it runs make no more threads.
    ++idleThreads_;
    std::thread t([this] { run(); });
    const auto id = t.get_id();
    threads_.emplace(id, std::move(t));
}

void TaskPool::joinFinishedLocked(std::vector<std::thread>& out) {
    for (const auto id : finished_) {
        const auto it = threads_.find(id);
        if (it != threads_.end()) {
            out.push_back(std::move(it->second));
            threads_.erase(it);
        }
    }
    finished_.clear();
}

void TaskPool::run() {
    std::unique_lock lock(m_);
    for (;;) {
        // Idle (counted so since spawnLocked() or the end of the last task): wait for a task
        // that may start now.
        const auto idleSince = Clock::now();
        for (;;) {
            if (quit_) {
                --idleThreads_;
                return;
            }
            const auto now = Clock::now();
            Clock::time_point nextChange;
            const int counted = countedLocked(now, &nextChange);
            if (!tasks_.empty() && counted < maxParallel_)
                break;
            if (tasks_.empty() && now - idleSince >= kIdleEnd) {
                --idleThreads_;
                finished_.push_back(std::this_thread::get_id());
                return;
            }
            // With tasks waiting: until a running one turns slow (or ends); without: until
            // this thread has idled long enough to end.
            const auto until = tasks_.empty() ? idleSince + kIdleEnd : nextChange;
            if (until == Clock::time_point::max())
                cv_.wait(lock);
            else
                cv_.wait_until(lock, until);
        }
        --idleThreads_;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        const std::uint64_t id = nextTask_++;
        running_.emplace(id, Clock::now());
        // Someone must watch the tasks still waiting (a place may free up, a task turn slow).
        if (!tasks_.empty() && idleThreads_ == 0)
            spawnLocked();
        lock.unlock();
        task();
        task = nullptr; // what it holds goes before the pool says idle
        lock.lock();
        running_.erase(id);
        ++idleThreads_;
        if (tasks_.empty() && running_.empty())
            idleCv_.notify_all();
        cv_.notify_all(); // a place is free
    }
}

} // namespace engine
