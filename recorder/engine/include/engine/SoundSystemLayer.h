/*
 * Puts the real audio::SoundSystem behind the engine's SoundLayer interface, so the engine takes
 * this class where tests take a scripted layer.
 */
#pragma once

#include "engine/SoundLayer.h"

namespace engine {

// The engine's calls made on the real sound layer.
class SoundSystemLayer final : public SoundLayer {
public:
    // Holds only a reference, so the SoundSystem must outlive this layer; the reference member
    // also leaves the class without copy assignment.
    explicit SoundSystemLayer(audio::SoundSystem& som) : som_(som) {}

    audio::Handle openUrl(const std::string& url, audio::DownloadCallback onDownload,
                          audio::CancelFlag cancel) override;
    audio::Handle openHlsUrl(const std::string& url, audio::DownloadCallback onDownload,
                             audio::CancelFlag cancel) override;
    std::int64_t filePosition(audio::Handle channel, audio::FilePosition which) const override;
    bool setVolume(audio::Handle channel, float volume) override;
    bool setFreeCallback(audio::Handle channel, audio::FreeCallback onFree) override;
    bool play(audio::Handle channel) override;
    audio::Activity activity(audio::Handle channel) const override;
    std::optional<audio::ChannelInfo> info(audio::Handle channel) const override;
    bool stop(audio::Handle channel) override;
    bool freeChannel(audio::Handle channel) override;
    bool startEncoder(audio::Handle channel, const std::string& commandLine, int outputRate) override;
    bool stopEncoder(audio::Handle channel) override;
    // These five override every call that SoundLayer gives a default body. The base's fallbacks
    // (encoder always running, nothing dropped, no stream format, copying refused, no stream
    // change) never apply to this layer.
    bool encoderRunning(audio::Handle channel) const override;
    std::uint64_t droppedFrames(audio::Handle channel) const override;
    std::optional<audio::StreamFormat> streamFormat(audio::Handle channel) const override;
    bool startCopy(audio::Handle channel, const std::string& path, const audio::CopyTags& tags) override;
    bool copyStreamChanged(audio::Handle channel) const override;

private:
    audio::SoundSystem& som_;
};

} // namespace engine
