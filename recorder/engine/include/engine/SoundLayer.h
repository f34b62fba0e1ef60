#pragma once

// What the engine asks of the sound layer, narrowed to the calls it makes, so that tests can
// put a scripted layer in its place. SoundSystemLayer is the real one.

#include "audio/SoundSystem.h"

#include <optional>
#include <string>

namespace engine {

class SoundLayer {
public:
    virtual ~SoundLayer() = default;
    // Internet stream with status lines and freed when its stream ends; 0 on failure. Setting
    // cancel ends the open at once with 0.
    virtual audio::Handle openUrl(const std::string& url, audio::DownloadCallback onDownload,
                                  audio::CancelFlag cancel) = 0;
    // The same through the HLS reader (no status lines).
    virtual audio::Handle openHlsUrl(const std::string& url, audio::DownloadCallback onDownload,
                                     audio::CancelFlag cancel) = 0;
    virtual std::int64_t filePosition(audio::Handle channel, audio::FilePosition which) const = 0;
    virtual bool setVolume(audio::Handle channel, float volume) = 0;
    virtual bool setFreeCallback(audio::Handle channel, audio::FreeCallback onFree) = 0;
    virtual bool play(audio::Handle channel) = 0;
    virtual audio::Activity activity(audio::Handle channel) const = 0;
    virtual std::optional<audio::ChannelInfo> info(audio::Handle channel) const = 0;
    virtual bool stop(audio::Handle channel) = 0;
    virtual bool freeChannel(audio::Handle channel) = 0;
    virtual bool startEncoder(audio::Handle channel, const std::string& commandLine, int outputRate) = 0;
    virtual bool stopEncoder(audio::Handle channel) = 0;
    // The channel's encoder was started and has not ended (a layer that cannot tell says so).
    virtual bool encoderRunning(audio::Handle) const { return true; }
    // What the channel's stream is (a layer that cannot tell says nothing: every file encoded).
    virtual std::optional<audio::StreamFormat> streamFormat(audio::Handle) const { return std::nullopt; }
    // Writes the stream's own frames to a new file instead of starting an encoder; stopEncoder
    // ends it (a layer that cannot copy fails).
    virtual bool startCopy(audio::Handle, const std::string& /*path*/, const audio::CopyTags&) {
        return false;
    }
    // The channel's copy ended by itself, cleanly, where its stream went on with other headers
    // (a chained Ogg stream); its next file is due at once (a layer that cannot tell says no).
    virtual bool copyStreamChanged(audio::Handle) const { return false; }
    // Sound frames dropped so far on the channel because its encoder lagged (a layer that cannot
    // tell says 0).
    virtual std::uint64_t droppedFrames(audio::Handle) const { return 0; }
};

} // namespace engine
