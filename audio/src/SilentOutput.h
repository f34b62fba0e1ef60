#pragma once

// The output of a machine without a sound device: a thread that consumes every source at
// real-time pace and throws the sound away, so that channels behave as with a card.

#include "Mixer.h"
#include "audio/Output.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace audio::detail {

class SilentOutput final : public Output {
public:
    explicit SilentOutput(int sampleRate = 44100);
    ~SilentOutput() override;

    int sampleRate() const override { return rate_; }
    bool silent() const override { return true; }
    std::uint64_t framesPlayed() const override { return framesPlayed_.load(); }
    void add(std::shared_ptr<OutputSource> source) override { mixer_.add(std::move(source)); }
    void remove(const OutputSource* source) override { mixer_.remove(source); }

private:
    void run();

    const int rate_;
    Mixer mixer_;
    std::atomic<std::uint64_t> framesPlayed_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace audio::detail
