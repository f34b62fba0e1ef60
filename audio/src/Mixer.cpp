#include "Mixer.h"

#include <algorithm>

namespace audio::detail {

Mixer::Mixer() : scratch_(ScratchFrames * 2) {}

void Mixer::add(std::shared_ptr<OutputSource> source) {
    if (!source) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
        sources_.push_back(std::move(source));
    }
}

void Mixer::remove(const OutputSource* source) {
    // Whoever removes a source may free it at once: the lock makes sure no period is still
    // reading from it when this returns.
    std::lock_guard lock(mutex_);
    std::erase_if(sources_, [source](const auto& s) { return s.get() == source; });
}

bool Mixer::mix(float* stereo, std::size_t frames) {
    std::fill(stereo, stereo + frames * 2, 0.0f);
    bool sounded = false;
    std::lock_guard lock(mutex_);
    for (const auto& source : sources_) {
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t want = std::min(ScratchFrames, frames - done);
            const std::size_t got = std::min(want, source->read(scratch_.data(), want));
            sounded = sounded || got > 0;
            float* out = stereo + done * 2;
            for (std::size_t i = 0; i < got * 2; ++i) {
                out[i] += scratch_[i];
            }
            done += want;
            if (got < want) {
                break; // the rest of this source's period is silence
            }
        }
    }
    for (std::size_t i = 0; i < frames * 2; ++i) {
        stereo[i] = std::clamp(stereo[i], -1.0f, 1.0f);
    }
    return sounded;
}

} // namespace audio::detail
