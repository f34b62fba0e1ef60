#include "SilentOutput.h"

#include <chrono>
#include <vector>

namespace audio::detail {

namespace {
constexpr auto Period = std::chrono::milliseconds(20);
// While no source has sound (stations that are only copied decode nothing), the thread wakes
// less often: a source that starts sounding waits at most this long, well within its buffer.
constexpr auto IdlePeriod = std::chrono::milliseconds(100);
} // namespace

SilentOutput::SilentOutput(int sampleRate) : rate_(sampleRate), thread_([this] { run(); }) {}

SilentOutput::~SilentOutput() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SilentOutput::run() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::uint64_t frames = 0;
    std::vector<float> period;
    bool sounded = true;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Frames due by now, from the start time, so that sleeping late never drifts the clock.
        // After a long stall (suspend, debugger) the output skips ahead instead of racing.
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        const auto due =
            static_cast<std::uint64_t>(elapsed.count()) * static_cast<std::uint64_t>(rate_) / 1000000;
        if (due > frames + static_cast<std::uint64_t>(rate_)) {
            frames = due - static_cast<std::uint64_t>(rate_) / 10;
        }
        if (due > frames) {
            const auto n = static_cast<std::size_t>(due - frames);
            period.resize(n * 2);
            lock.unlock();
            sounded = mixer_.mix(period.data(), n);
            lock.lock();
            frames = due;
            framesPlayed_.store(frames);
        }
        wake_.wait_for(lock, sounded ? Period : IdlePeriod, [this] { return stopping_; });
    }
}

} // namespace audio::detail
