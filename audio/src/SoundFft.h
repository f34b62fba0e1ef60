#pragma once

// The latest 1024 frames a channel decoded, and their spectrum on request. Only a copy of
// the sound is kept while decoding; the mono mix, window and FFT run when asked.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace audio::detail {

class SoundFft {
public:
    static constexpr std::size_t Size = 1024;
    static constexpr std::size_t Bins = Size / 2;

    // Decode thread: interleaved signed 16-bit stereo, full volume.
    void push(const std::int16_t* stereo, std::size_t frames);

    // Any thread: |X[k]| x 4 / Size for k = 0..511 of the Hann-windowed latest 1024 samples
    // (mono mix), so a full-scale sine gives about 1.0 in its bin. False before any sound.
    bool magnitudes(float out[Bins]) const;

private:
    mutable std::mutex mutex_;
    std::array<std::int16_t, Size * 2> history_{}; // guarded by mutex_: a ring of stereo frames
    std::size_t next_ = 0;                         // guarded by mutex_: the oldest frame
    bool any_ = false;                             // guarded by mutex_
};

} // namespace audio::detail
