/*
 * Adapts the engine's sound-system interface onto the som_ object. The two open methods fill in
 * stream options, and every other method passes its arguments straight to the call of the same
 * meaning. The adapter keeps no state of its own.
 */
#include "engine/SoundSystemLayer.h"

namespace engine {

audio::Handle SoundSystemLayer::openUrl(const std::string& url, audio::DownloadCallback onDownload,
                                        audio::CancelFlag cancel) {
    // Both opens set autoFree and pass the cancel flag through. They differ only in statusLines,
    // which is on here and off for HLS.
    audio::StreamOptions o;
    o.cancel = std::move(cancel);
    o.statusLines = true;
    o.autoFree = true;
    o.keepForFirstEncoder = true; // the server's burst starts the first file
    return som_.openUrl(url, o, std::move(onDownload));
}

audio::Handle SoundSystemLayer::openHlsUrl(const std::string& url, audio::DownloadCallback onDownload,
                                           audio::CancelFlag cancel) {
    audio::StreamOptions o;
    o.cancel = std::move(cancel);
    o.statusLines = false;
    o.autoFree = true;
    o.keepForFirstEncoder = true;
    // The HLS variant also keeps data for the first encoder, so that file starts with what was
    // already received.
    return som_.openHlsUrl(url, o, std::move(onDownload));
}

std::int64_t SoundSystemLayer::filePosition(audio::Handle c, audio::FilePosition w) const {
    return som_.filePosition(c, w);
}
bool SoundSystemLayer::setVolume(audio::Handle c, float v) {
    return som_.setVolume(c, v);
}
bool SoundSystemLayer::setFreeCallback(audio::Handle c, audio::FreeCallback f) {
    return som_.setFreeCallback(c, std::move(f));
}
bool SoundSystemLayer::play(audio::Handle c) {
    return som_.play(c);
}
audio::Activity SoundSystemLayer::activity(audio::Handle c) const {
    return som_.activity(c);
}
std::optional<audio::ChannelInfo> SoundSystemLayer::info(audio::Handle c) const {
    return som_.info(c);
}
bool SoundSystemLayer::stop(audio::Handle c) {
    return som_.stop(c);
}
bool SoundSystemLayer::freeChannel(audio::Handle c) {
    return som_.freeChannel(c);
}
bool SoundSystemLayer::startEncoder(audio::Handle c, const std::string& l, int r) {
    return som_.startEncoder(c, l, r);
}
bool SoundSystemLayer::stopEncoder(audio::Handle c) {
    return som_.stopEncoder(c);
}
bool SoundSystemLayer::encoderRunning(audio::Handle c) const {
    return som_.encoderRunning(c);
}
std::uint64_t SoundSystemLayer::droppedFrames(audio::Handle c) const {
    // The engine's droppedFrames reads the encoder's dropped-frame counter, the value
    // DropSummary::update compares between calls.
    return som_.droppedEncoderFrames(c);
}
std::optional<audio::StreamFormat> SoundSystemLayer::streamFormat(audio::Handle c) const {
    return som_.streamFormat(c);
}
bool SoundSystemLayer::startCopy(audio::Handle c, const std::string& path, const audio::CopyTags& tags) {
    return som_.startCopy(c, path, tags);
}

bool SoundSystemLayer::copyStreamChanged(audio::Handle c) const {
    return som_.copyStreamChanged(c);
}

} // namespace engine
