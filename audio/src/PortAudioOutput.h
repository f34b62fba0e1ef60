#pragma once

// The default PortAudio output device, mixing every source into one stereo float stream.

#include "Mixer.h"
#include "audio/Output.h"

#include <atomic>
#include <memory>

namespace audio::detail {

class PortAudioOutput final : public Output {
public:
    // Null when PortAudio has no default output device or the device cannot be started.
    static std::unique_ptr<PortAudioOutput> open(const LogCallback& log);
    ~PortAudioOutput() override;

    int sampleRate() const override { return rate_; }
    bool silent() const override { return false; }
    std::uint64_t framesPlayed() const override { return framesPlayed_.load(); }
    void add(std::shared_ptr<OutputSource> source) override { mixer_.add(std::move(source)); }
    void remove(const OutputSource* source) override { mixer_.remove(source); }

    // PortAudio's thread: one period of the device.
    void render(float* stereo, unsigned long frames);

private:
    PortAudioOutput() = default;

    void* stream_ = nullptr; // PaStream
    int rate_ = 44100;
    Mixer mixer_;
    std::atomic<std::uint64_t> framesPlayed_{0};
};

} // namespace audio::detail
