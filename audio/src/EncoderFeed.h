#pragma once

// The encoder side of one channel: the running encoder program, its bounded queue, and the
// sound held while one file's encoder is replaced by the next one.

#include "audio/SoundSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio::detail {

class EncoderFeed {
public:
    explicit EncoderFeed(LogCallback log);
    ~EncoderFeed(); // stops a running encoder as stop() does
    EncoderFeed(const EncoderFeed&) = delete;
    EncoderFeed& operator=(const EncoderFeed&) = delete;

    // Decode thread only: the channel's decoded sound, interleaved stereo float, at `rate` Hz.
    // Never blocks.
    void push(const float* stereo, std::size_t frames, int rate);

    // Any thread. outputRate 0 means the channel's rate. Sets lastError() on failure.
    bool start(const std::string& commandLine, int outputRate, int channelRate);
    // Any thread. Returns once the program has ended (killed after 10 s).
    bool stop();
    bool running() const;
    std::uint64_t droppedFrames() const;

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace audio::detail
