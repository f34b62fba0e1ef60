/*
 * Implements one channel's ring. push resamples when needed and append copies frames in on the
 * decode thread, while read drains them on the output thread. written_ and read_ are ever-growing
 * frame counts: their difference is the fill level, and each position is taken modulo capacity_.
 * Release stores paired with acquire loads hand the frames from one thread to the other.
 */
#include "PlaybackSource.h"

#include <algorithm>

namespace audio::detail {

// The buffer is at least 100 ms: 500 ms at 48000 Hz gives 24000 frames, or 48000 floats. capacity_
// relies on ring_ being declared before it.
PlaybackSource::PlaybackSource(int outputRate, int bufferMs)
    : outputRate_(outputRate), ring_(static_cast<std::size_t>(std::max(100, bufferMs)) *
                                     static_cast<std::size_t>(outputRate) / 1000 * 2),
      capacity_(ring_.size() / 2) {}

void PlaybackSource::push(const float* stereo, std::size_t frames, int rate) {
    if (volume_.load() <= 0.0f) {
        return; // nobody hears it: spare the conversion
    }
    if (rate == outputRate_) {
        append(stereo, frames);
        return;
    }
    // The resampler is rebuilt when the input rate changes. If setup fails, the block is dropped
    // and the next push tries again.
    if (!resampler_ || resamplerRate_ != rate) {
        SwrContext* swr = nullptr;
        AVChannelLayout stereoLayout = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&swr, &stereoLayout, AV_SAMPLE_FMT_FLT, outputRate_, &stereoLayout,
                                AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            return;
        }
        resampler_.reset(swr);
        resamplerRate_ = rate;
    }
    // This is an upper bound that includes samples the resampler still holds, so converted_ is
    // sized to it. n is what was actually produced.
    const int outFrames = swr_get_out_samples(resampler_.get(), static_cast<int>(frames));
    if (outFrames <= 0) {
        return;
    }
    converted_.resize(static_cast<std::size_t>(outFrames) * 2);
    auto* out = reinterpret_cast<uint8_t*>(converted_.data());
    const auto* in = reinterpret_cast<const uint8_t*>(stereo);
    const int n = swr_convert(resampler_.get(), &out, outFrames, &in, static_cast<int>(frames));
    if (n > 0) {
        append(converted_.data(), static_cast<std::size_t>(n));
    }
}

void PlaybackSource::append(const float* stereo, std::size_t frames) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    // Frames beyond the free space are cut from the end of the block and never overwrite unread
    // ones.
    frames = std::min(frames, capacity_ - static_cast<std::size_t>(w - r));
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = static_cast<std::size_t>((w + i) % capacity_) * 2;
        ring_[at] = stereo[i * 2];
        ring_[at + 1] = stereo[i * 2 + 1];
    }
    written_.store(w + frames, std::memory_order_release);
}

std::size_t PlaybackSource::read(float* stereo, std::size_t frames) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const auto available = static_cast<std::size_t>(w - r);
    // After running dry, nothing plays until half the ring is full again, for example 12000 frames
    // of a 24000-frame ring.
    if (filling_ && available < capacity_ / 2) {
        return 0;
    }
    filling_ = false;
    const std::size_t n = std::min(frames, available);
    const float volume = volume_.load();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>((r + i) % capacity_) * 2;
        stereo[i * 2] = ring_[at] * volume;
        stereo[i * 2 + 1] = ring_[at + 1] * volume;
    }
    read_.store(r + n, std::memory_order_release);
    if (n < frames) {
        filling_ = true; // ran dry: gather half a buffer before playing on
    }
    // When muted, the frames are still consumed so the ring does not fill, but zero is reported.
    return volume > 0.0f ? n : 0;
}

} // namespace audio::detail
