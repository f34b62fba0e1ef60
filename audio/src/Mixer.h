#pragma once

// Sums the output's sources into one period of interleaved stereo float.

#include "audio/Output.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace audio::detail {

class Mixer {
public:
    Mixer();

    // Any thread.
    void add(std::shared_ptr<OutputSource> source);
    void remove(const OutputSource* source);

    // Output thread only: fills `frames` stereo frames with the sum of every source. False when
    // no source had any sound.
    bool mix(float* stereo, std::size_t frames);

private:
    static constexpr std::size_t ScratchFrames = 4096;

    std::mutex mutex_; // guards sources_; held only while a period is mixed
    std::vector<std::shared_ptr<OutputSource>> sources_;
    std::vector<float> scratch_; // output thread only
};

} // namespace audio::detail
