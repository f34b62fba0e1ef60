#pragma once

// Carries the latest sound heard from the file player to the level meters, the spectrum and
// the oscilloscope, once per display tick. While nothing plays it feeds silence, so the
// displays fall back to rest.

#include "audio/FilePlayer.h"
#include "widgets/LevelMeter.h"
#include "widgets/OscilloscopeView.h"
#include "widgets/SpectrumView.h"

#include <vector>

namespace player {

class Connector {
public:
    Connector(const audio::FilePlayer& source, widgets::LevelMeter& left, widgets::LevelMeter& right,
              widgets::SpectrumView& spectrum, widgets::OscilloscopeView& scope);

    void trigger();

private:
    const audio::FilePlayer& source_;
    widgets::LevelMeter& left_;
    widgets::LevelMeter& right_;
    widgets::SpectrumView& spectrum_;
    widgets::OscilloscopeView& scope_;
    std::vector<float> block_;
};

} // namespace player
