#pragma once

// What a stream may take before it gives sound: time and bytes. A server that sends data which
// never decodes (zeros under an audio type, an Ogg packet that never ends, a tag of hundreds of
// megabytes) must neither hold an open nor fill memory.
//
// Opening: one deadline from the open's start (the stall time; redirects, playlists and data
// that decodes to nothing do not move it) and at most kOpeningBytes read without a decoded
// frame. Playing: each decoded frame re-arms the deadline and the count, and kPlayingBytes
// without a frame count as a stall. The first failure is kept with its error code and cause;
// from then on expired() is true, so that FFmpeg's interrupt callback ends whatever it waits in.
//
// Any thread may call any method.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace audio::detail {

class StreamLimits {
public:
    static constexpr std::uint64_t kOpeningBytes = 1024 * 1024;
    static constexpr std::uint64_t kPlayingBytes = 512 * 1024;

    explicit StreamLimits(std::chrono::milliseconds stall) : stall_(stall) {}

    // The open begins: the deadline runs from now, the opening budget applies.
    void start();
    // The stream opened: the playing budget applies from now.
    void opened();
    // Sound was decoded, or the decoder starts reading again after a pause of ours: the
    // deadline and the byte count start again.
    void rearm();
    // Time spent waiting for us (room in the download buffer) is no stall of the server.
    void postpone(std::chrono::nanoseconds waited);

    // Bytes read without a decoded frame; false (and a failure) once over the budget.
    bool count(std::size_t bytes);
    // Records a failure unless one was recorded before.
    void fail(int code, const std::string& cause);

    // True once failed or past the deadline (which then records a timeout failure).
    bool expired();
    // The failure's error code (Ok while none) and its cause.
    int failure() const { return failure_.load(); }
    std::string cause() const;
    bool opening() const { return opening_.load(); }

private:
    static std::int64_t now();

    const std::chrono::milliseconds stall_;
    std::atomic<std::int64_t> deadline_{0}; // steady ns
    std::atomic<std::uint64_t> bytes_{0};   // read since the last decoded frame
    std::atomic<bool> opening_{true};
    std::atomic<int> failure_{0};
    mutable std::mutex causeMutex_;
    std::string cause_; // guarded by causeMutex_
};

} // namespace audio::detail
