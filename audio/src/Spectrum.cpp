/*
 * Keeps a ring of the latest mono samples and turns them into windowed magnitudes on request. push
 * mixes each stereo frame into history_ under the mutex. magnitudes copies the ring oldest first
 * under the same mutex, then windows and transforms outside the lock with an FFT setup of the
 * calling thread.
 */
#include "Spectrum.h"

#include <kiss_fftr.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace audio::detail {

namespace {

struct FftConfigDeleter {
    void operator()(kiss_fftr_cfg cfg) const { kiss_fftr_free(cfg); }
};

const std::array<float, Spectrum::Size>& hannWindow() {
    static const auto window = [] {
        std::array<float, Spectrum::Size> w{};
        for (std::size_t i = 0; i < w.size(); ++i) {
            // Dividing by Size - 1 makes the window symmetric, zero at both ends.
            w[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                          static_cast<float>(w.size() - 1));
        }
        return w;
    }();
    return window;
}

} // namespace

void Spectrum::push(const float* stereo, std::size_t frames) {
    // A block longer than the ring writes only its last Size frames: 1500 frames skip 476.
    const std::size_t skip = frames > Size ? frames - Size : 0;
    std::lock_guard lock(mutex_);
    for (std::size_t i = skip; i < frames; ++i) {
        history_[next_] = 0.5f * (stereo[i * 2] + stereo[i * 2 + 1]);
        // next_ always points at the oldest sample, so reading from it gives time order.
        next_ = (next_ + 1) % Size;
    }
    any_ = any_ || frames > 0;
}

bool Spectrum::magnitudes(float out[Bins]) const {
    std::array<kiss_fft_scalar, Size> samples{};
    {
        std::lock_guard lock(mutex_);
        if (!any_) {
            return false;
        }
        for (std::size_t i = 0; i < Size; ++i) {
            samples[i] = history_[(next_ + i) % Size];
        }
    }
    const auto& window = hannWindow();
    for (std::size_t i = 0; i < Size; ++i) {
        samples[i] *= window[i];
    }
    // Each calling thread allocates its own configuration once; it is freed when that thread ends.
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
