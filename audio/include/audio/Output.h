#pragma once

// The sound card, or a silent stand-in where the machine has none. Everything that should be
// heard is an OutputSource that the output mixes in; a silent output consumes its sources at
// real-time pace, so everything downstream behaves as with a card.

#include "audio/SoundSystem.h"

#include <cstddef>
#include <memory>

namespace audio {

class OutputSource {
public:
    virtual ~OutputSource() = default;
    // Called on the output's thread: fill up to `frames` interleaved stereo float frames at the
    // output's rate. Returns the frames written; the rest of the period is taken as silence.
    // Must not block.
    virtual std::size_t read(float* stereo, std::size_t frames) = 0;
};

class Output {
public:
    virtual ~Output() = default;

    // The default PortAudio output, or the silent output when there is no device or when
    // forceSilent is set. Null only if even the silent output cannot run.
    static std::unique_ptr<Output> open(bool forceSilent, const LogCallback& log);

    virtual int sampleRate() const = 0;
    virtual bool silent() const = 0;
    // Frames the output has played since it opened (its clock).
    virtual std::uint64_t framesPlayed() const = 0;
    virtual void add(std::shared_ptr<OutputSource> source) = 0;
    virtual void remove(const OutputSource* source) = 0;
};

} // namespace audio
