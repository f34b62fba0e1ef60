// The channel's recording side: where each packet and its sound go (the encoder feed, the copy
// of the stream's own packets, both held between two files) and the starts and stops of files.
// Part of Channel (Channel.h holds the class and its lock order).

#include "Channel.h"

#include "EncoderFeed.h"
#include "PlaybackSource.h"

#include <strings.h>

#include <chrono>
#include <cstdlib>

namespace audio::detail {

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool Channel::soundWanted() const {
    const PlaybackSource* playback = playback_.load();
    const bool heard = played_ && playback != nullptr && playback->volume() > 0.0f;
    const bool shown = nowNs() - spectrumAsked_.load() < 1'000'000'000;
    return feed_.load() != nullptr || heard || shown;
}

bool Channel::streamPacket(const AVPacket& packet, std::vector<PacketPtr>& decodeFirst) {
    std::lock_guard route(routeMutex_);
    copy_.offer(packet, decodeFirst);
    packetFeed_ = feed_.load();
    retiredFeeds_.clear(); // no sound routed to them is pushed any more
    return soundWanted() || !decodeFirst.empty();
}

void Channel::newHeaders(const AVStream& stream) {
    std::lock_guard route(routeMutex_);
    copy_.newHeaders(stream);
}

void Channel::caughtUp() {
    copy_.flush();
}

bool Channel::startEncoder(const std::string& commandLine, int outputRate) {
    std::lock_guard encoder(encoderMutex_);
    if (closing_ || ended_) {
        setLastError(ErrorHandle);
        return false;
    }
    EncoderFeed* feed = nullptr;
    {
        std::lock_guard lock(stateMutex_);
        if (!feedOwner_) {
            feedOwner_ = std::make_unique<EncoderFeed>(setup_.log);
        }
        feed = feedOwner_.get();
    }
    if (feed->running() || copying_) {
        setLastError(ErrorAlready);
        return false;
    }
    const bool started = feed->start(commandLine, outputRate, decoder_.sampleRate());
    if (started) {
        {
            std::lock_guard route(routeMutex_);
            std::lock_guard lock(stateMutex_);
            // After a copied file its held packets are this file's first sound: decoded now.
            // After an encoded one the feed held that sound itself.
            copy_.release(feed_.load() == nullptr);
            feed_ = feed; // from now on the decode thread runs and feeds it
        }
        stateChanged_.notify_all();
    }
    return started;
}

bool Channel::startCopy(const std::string& path, const CopyTags& tags) {
    std::lock_guard encoder(encoderMutex_);
    if (closing_ || ended_) {
        setLastError(ErrorHandle);
        return false;
    }
    {
        std::lock_guard route(routeMutex_);
        if (copying_ || encoderRunning()) {
            setLastError(ErrorAlready);
            return false;
        }
        if (!copy_.start(path, tags)) {
            return false;
        }
        std::lock_guard lock(stateMutex_);
        copying_ = true;
        // No encoder: its held sound is the copy's held packets, and nothing is decoded for it.
        if (feedOwner_) {
            droppedEarlier_ += feedOwner_->droppedFrames();
            retiredFeeds_.push_back(std::move(feedOwner_));
        }
        feed_ = nullptr;
    }
    stateChanged_.notify_all();
    return true;
}

std::optional<StreamFormat> Channel::streamFormat() const {
    int icyBitrate = 0;
    for (const auto& line : icyLines()) {
        if (strncasecmp(line.c_str(), "icy-br:", 7) == 0) {
            icyBitrate = std::atoi(line.c_str() + 7);
        }
    }
    return copy_.format(icyBitrate, decoder_.sampleRate());
}

bool Channel::stopEncoder() {
    std::lock_guard encoder(encoderMutex_);
    if (copying_) {
        std::lock_guard route(routeMutex_);
        copying_ = false;
        return copy_.stop(); // packets from now on are held for the next file
    }
    EncoderFeed* feed = nullptr;
    {
        std::lock_guard lock(stateMutex_);
        feed = feedOwner_.get();
    }
    if (!feed || !feed->running()) {
        setLastError(ErrorNotAvailable);
        return false;
    }
    {
        // Should the next file be a copy, its packets are held from here on (the feed holds
        // their sound for an encoder). Taken before the feed's cut: nothing is lost, and at
        // most what is decoded meanwhile would be in both files.
        std::lock_guard route(routeMutex_);
        copy_.hold();
    }
    // The feed stays attached: what is decoded until the next encoder starts is held for it.
    return feed->stop();
}

bool Channel::encoderRunning() const {
    if (copying_) {
        return copy_.writing(); // false once its disk refused a write
    }
    std::lock_guard lock(stateMutex_);
    return feedOwner_ && feedOwner_->running();
}

bool Channel::copyStreamChanged() const {
    return copying_ && copy_.streamChanged();
}

std::uint64_t Channel::droppedEncoderFrames() const {
    std::lock_guard lock(stateMutex_);
    return droppedEarlier_ + (feedOwner_ ? feedOwner_->droppedFrames() : 0);
}

} // namespace audio::detail
