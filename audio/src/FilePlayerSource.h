#pragma once

// The playing side of a FilePlayer: a decoding thread fills a buffer of output-rate stereo
// frames, the output's thread drains it. Everything shared between the three threads is
// guarded by one mutex; the output's thread only ever tries it, so it never waits.

#include "FilePlayerDecoder.h"
#include "audio/Output.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace audio::detail {

class FilePlayerSource final : public OutputSource {
public:
    explicit FilePlayerSource(int outputRate);
    ~FilePlayerSource() override;

    // Control thread. Takes the decoder and starts decoding from `ms`; null stops decoding.
    void load(std::unique_ptr<FilePlayerDecoder> decoder);
    void seek(std::int64_t ms);
    void setPlaying(bool playing);
    std::int64_t positionMs() const;
    bool endOfData() const;
    std::size_t latest(float* stereo, std::size_t frames) const;

    // Output thread.
    std::size_t read(float* stereo, std::size_t frames) override;

private:
    void run();
    void stopThread();

    static constexpr std::size_t kCapacity = 65536;     // frames, about 1.5 s at 44.1 kHz
    static constexpr std::size_t kRoomForBlock = 16384; // frames one decoded block never exceeds
    static constexpr std::size_t kHistory = 4096;       // frames kept for meters and scopes

    const int outputRate_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_:
    std::vector<float> ring_;
    std::size_t readAt_ = 0;
    std::size_t count_ = 0;
    std::vector<float> history_;
    std::size_t historyAt_ = 0;
    std::size_t historyCount_ = 0;
    std::int64_t baseMs_ = 0;
    std::int64_t durationMs_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t generation_ = 0;
    bool seekPending_ = false;
    std::int64_t seekMs_ = 0;
    bool decoderDone_ = false;
    bool ended_ = false;
    bool playing_ = false;
    bool quit_ = false;
    // Decoding thread only, while it runs:
    std::unique_ptr<FilePlayerDecoder> decoder_;
    std::thread thread_;
};

} // namespace audio::detail
