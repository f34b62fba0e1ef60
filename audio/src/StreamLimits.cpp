/*
 * Keeps a stream's time and byte budgets against a steady-clock deadline held in nanoseconds.
 * start and rearm zero the byte count and set the deadline one stall time ahead, postpone pushes
 * it later, count charges bytes to the opening or playing budget, and expired turns a passed
 * deadline into a timeout. fail keeps only the first failure.
 */
#include "StreamLimits.h"

#include "audio/Errors.h"

namespace audio::detail {

std::int64_t StreamLimits::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StreamLimits::start() {
    opening_ = true;
    bytes_ = 0;
    deadline_ = now() + std::chrono::duration_cast<std::chrono::nanoseconds>(stall_).count();
}

void StreamLimits::opened() {
    opening_ = false;
    rearm();
}

void StreamLimits::rearm() {
    bytes_ = 0;
    deadline_ = now() + std::chrono::duration_cast<std::chrono::nanoseconds>(stall_).count();
}

void StreamLimits::postpone(std::chrono::nanoseconds waited) {
    deadline_ += waited.count();
}

bool StreamLimits::count(std::size_t bytes) {
    const std::uint64_t budget = opening_ ? kOpeningBytes : kPlayingBytes;
    // With the opening budget of 1 MiB, 256 reads of 4096 bytes reach exactly 1048576 and pass;
    // the 257th makes 1052672 and fails.
    if (bytes_ += bytes; bytes_ > budget) {
        fail(ErrorFileForm, std::to_string(budget / 1024) + " KiB read without a sound frame decoded");
        return false;
    }
    // False too once a failure was recorded elsewhere, such as a timeout from expired.
    return failure_ == Ok;
}

void StreamLimits::fail(int code, const std::string& cause) {
    std::lock_guard lock(causeMutex_);
    int none = Ok;
    if (failure_.compare_exchange_strong(none, code)) {
        cause_ = cause;
    }
}

bool StreamLimits::expired() {
    if (failure_ != Ok) {
        return true;
    }
    if (now() > deadline_) {
        const std::string seconds = std::to_string(stall_.count() / 1000) + " s";
        fail(ErrorTimeout, opening_ ? "not open after " + seconds : "no sound for " + seconds);
        return true;
    }
    return false;
}

std::string StreamLimits::cause() const {
    std::lock_guard lock(causeMutex_);
    return cause_;
}

} // namespace audio::detail
