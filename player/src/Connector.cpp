/*
 * Each trigger pulls up to one display tick of interleaved stereo samples from the file player
 * into one reused buffer, zero-fills the remainder and passes that block to both meters and, while
 * they are visible, to the spectrum and the scope.
 */
#include "Connector.h"

#include <algorithm>

namespace player {

namespace {
constexpr std::size_t kFrames = 1024;
constexpr std::size_t kMeterFrames = 1323; // 30 ms at 44.1 kHz: one display tick
} // namespace

Connector::Connector(const audio::FilePlayer& source, widgets::LevelMeter& left, widgets::LevelMeter& right,
                     widgets::SpectrumView& spectrum, widgets::OscilloscopeView& scope)
    : source_(source), left_(left), right_(right), spectrum_(spectrum), scope_(scope),
      block_(kMeterFrames * 2, 0.0f) {}

void Connector::trigger() {
    std::size_t got = 0;
    if (source_.started() && !source_.paused()) {
        got = source_.latest(block_.data(), kMeterFrames);
    }
    // Without this, frames beyond those just received would still hold the previous tick's
    // samples.
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(got * 2), block_.end(), 0.0f);
    // At least 1024 frames are analysed: with nothing playing, got is 0 and 1024 zero frames go
    // out, which brings the meters to rest.
    const std::size_t frames = std::max(got, kFrames);
    left_.setLevel(widgets::LevelMeter::peakOf(block_.data(), frames, 0, 2));
    right_.setLevel(widgets::LevelMeter::peakOf(block_.data(), frames, 1, 2));
    spectrum_.setSampleRate(source_.outputRate());
    if (spectrum_.isVisible()) {
        spectrum_.feed(block_.data(), frames);
    }
    if (scope_.isVisible()) {
        scope_.feed(block_.data(), frames);
    }
}

} // namespace player
