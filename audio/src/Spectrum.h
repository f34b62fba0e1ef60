#pragma once

// The latest 1024 mono samples a channel decoded, and their spectrum on request.

#include <array>
#include <cstddef>
#include <mutex>

namespace audio::detail {

class Spectrum {
public:
    static constexpr std::size_t Size = 1024;
    static constexpr std::size_t Bins = Size / 2;

    // Decode thread: interleaved stereo float, full volume.
    void push(const float* stereo, std::size_t frames);

    // Any thread: |X[k]| x 4 / Size for k = 0..511 of the Hann-windowed latest 1024 samples
    // (mono mix), so a full-scale sine gives about 1.0 in its bin. False before any sound.
    bool magnitudes(float out[Bins]) const;

private:
    mutable std::mutex mutex_;
    std::array<float, Size> history_{}; // guarded by mutex_
    std::size_t next_ = 0;              // guarded by mutex_
    bool any_ = false;                  // guarded by mutex_
};

} // namespace audio::detail
