/*
 * Keeps the latest 1024 stereo frames a channel decoded and turns them into a spectrum on request.
 * The decode thread's push() only copies samples into a ring under mutex_. magnitudes() copies the
 * ring out oldest-first under the same lock, then mixes to mono, applies the Hann window, scales
 * and runs the FFT without holding it. The window is built once and shared by all threads.
 */
#include "SoundFft.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace audio::detail {

namespace {

struct FftConfigDeleter {
    void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
};

const std::array<float, SoundFft::Size>& hannWindow() {
    static const auto window = [] {
        std::array<float, SoundFft::Size> w{};
        for (std::size_t i = 0; i < w.size(); ++i) {
            w[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                          static_cast<float>(w.size() - 1));
        }
        return w;
    }();
    return window;
}

} // namespace

void SoundFft::push(const std::int16_t* stereo, std::size_t frames) {
    // Only the newest Size frames can matter: with 1500 frames the first 476 frames (952 samples)
    // are skipped.
    if (frames > Size) {
        stereo += (frames - Size) * 2;
        frames = Size;
    }
    std::lock_guard lock(mutex_);
    // The copy is split at the ring's end: with next_ = 1000 and 100 frames, 24 go to frames
    // 1000..1023, 76 to frames 0..75, and next_ becomes 76.
    const std::size_t first = std::min(frames, Size - next_);
    std::copy_n(stereo, first * 2, history_.data() + next_ * 2);
    std::copy_n(stereo + first * 2, (frames - first) * 2, history_.data());
    next_ = (next_ + frames) % Size;
    any_ = any_ || frames > 0;
}

bool SoundFft::magnitudes(float out[Bins]) const {
    std::array<kiss_fft_scalar, Size> samples{};
    {
        std::lock_guard lock(mutex_);
        if (!any_) {
            return false;
        }
        for (std::size_t i = 0; i < Size; ++i) {
            // i = 0 reads next_, the oldest frame, so samples run oldest to newest for the window.
            const std::size_t at = (next_ + i) % Size * 2;
            samples[i] = static_cast<float>(history_[at]) + static_cast<float>(history_[at + 1]);
        }
    }
    // The mono mix (half the sum) at full scale 1.0, windowed.
    const auto& window = hannWindow();
    constexpr float mono = 0.5f / 32768.0f;
    for (std::size_t i = 0; i < Size; ++i) {
        samples[i] *= window[i] * mono;
    }
    // Each thread allocates its own FFT configuration once and frees it at thread exit, so
    // concurrent callers never share one.
    thread_local std::unique_ptr<std::remove_pointer_t<kiss_fftr_cfg>, FftConfigDeleter> config(
        kiss_fftr_alloc(static_cast<int>(Size), 0, nullptr, nullptr));
    std::array<kiss_fft_cpx, Bins + 1> bins{};
    kiss_fftr(config.get(), samples.data(), bins.data());
    // A sine of amplitude A gives |X| = A x Size / 4 under a Hann window (coherent gain 1/2).
    constexpr float scale = 4.0f / static_cast<float>(Size);
    for (std::size_t k = 0; k < Bins; ++k) {
        out[k] = std::hypot(bins[k].r, bins[k].i) * scale;
    }
    return true;
}

} // namespace audio::detail
