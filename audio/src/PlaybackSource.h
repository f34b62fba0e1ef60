#pragma once

// What one channel contributes to the output: a preallocated single-writer (decode thread),
// single-reader (output thread) ring of stereo frames at the output's rate, played at the
// channel's volume. The writer never blocks: frames that do not fit are dropped.

#include "Ffmpeg.h"
#include "audio/Output.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace audio::detail {

class PlaybackSource final : public OutputSource {
public:
    PlaybackSource(int outputRate, int bufferMs);

    // Any thread.
    void setVolume(float volume) { volume_.store(volume); }
    float volume() const { return volume_.load(); }

    // Decode thread: sound at `rate` Hz, converted to the output's rate when they differ.
    void push(const float* stereo, std::size_t frames, int rate);

    // Output thread.
    std::size_t read(float* stereo, std::size_t frames) override;

private:
    void append(const float* stereo, std::size_t frames);

    const int outputRate_;
    std::vector<float> ring_;
    const std::size_t capacity_; // frames
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<float> volume_{1.0f};
    bool filling_ = true; // output thread: waiting for half a buffer before playing again

    // Decode thread only.
    SwrPtr resampler_;
    int resamplerRate_ = 0;
    std::vector<float> converted_;
};

} // namespace audio::detail
