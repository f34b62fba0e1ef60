#include "Channel.h"

#include "AsciiText.h"
#include "EncoderFeed.h"
#include "PlaybackSource.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace audio::detail {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The channel whose download callback the current thread is running, if any.
thread_local const Channel* callbackOf = nullptr;

} // namespace

Channel::Channel(ChannelSetup setup)
    : setup_(std::move(setup)),
      connection_(*this, StreamConnection::Setup{setup_.url, setup_.tlsCaFile, &limits_,
                                                 AVIOInterruptCB{&Channel::interrupted, this}}),
      address_(*this, connection_, setup_.playlistProcessing),
      decoder_(*this, StreamDecoder::Setup{setup_.url, setup_.hls, &buffer_, &limits_, &connection_,
                                           AVIOInterruptCB{&Channel::interrupted, this}}) {}

Channel::~Channel() {
    finish();
}

void Channel::log(const std::string& line) const {
    if (setup_.log) {
        setup_.log(line);
    }
}

int Channel::open() {
    limits_.start();
    lastData_ = nowNs();
    {
        std::lock_guard threads(threadsMutex_);
        if (closing_) {
            return ErrorInit; // freed with the whole layer before it could start
        }
        if (!setup_.hls) {
            download_ = std::thread([this] {
                pthread_setname_np(pthread_self(), "audio-download");
                runDownload();
            });
        }
        decode_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "audio-decode");
            runDecode();
        });
    }
    std::unique_lock lock(openMutex_);
    openDecided_.wait(lock, [this] { return decided_; });
    const int error = openError_;
    lock.unlock();
    if (error != Ok) {
        release(true);
        finish();
    }
    return error;
}

void Channel::setOpenResult(int error) {
    std::lock_guard lock(openMutex_);
    if (!decided_) {
        decided_ = true;
        openError_ = error;
        openedOk_ = error == Ok;
        openDecided_.notify_all();
    }
}

bool Channel::opened() const {
    return openedOk_;
}

// FFmpeg's interrupt callback, on the download and decode threads: a freed channel, a stall,
// a limit passed or an open cancelled by its caller ends whatever FFmpeg waits in.
int Channel::interrupted(void* self) {
    auto* me = static_cast<Channel*>(self);
    const auto& cancel = me->setup_.options.cancel;
    return me->closing_ || me->limits_.expired() || (cancel && *cancel && !me->openedOk_) ? 1 : 0;
}

int Channel::limitFailure(const std::string& what) {
    const int failure = limits_.failure();
    if (failure != Ok && !closing_ && !limitLogged_.exchange(true)) {
        log(what + ": " + limits_.cause());
    }
    return failure;
}

void Channel::markClosing() {
    {
        std::lock_guard lock(stateMutex_);
        closing_ = true;
    }
    stateChanged_.notify_all();
    buffer_.close();
}

void Channel::callDownload(const char* data, std::size_t length) {
    if (!setup_.onDownload || released_) {
        return;
    }
    std::lock_guard lock(callbackMutex_);
    if (released_) {
        return;
    }
    callbackOf = this;
    setup_.onDownload(data, length);
    callbackOf = nullptr;
}

void Channel::release(bool byUser) {
    // A channel freed by its user reports nothing more; one that ended by itself still
    // reports the end of its download (before the free call: the reaper joins first).
    if (byUser && callbackOf == this) {
        released_ = true; // freed from inside its own download callback
    } else if (byUser) {
        std::lock_guard lock(callbackMutex_);
        released_ = true;
    }
    markClosing();
}

void Channel::finish() {
    std::lock_guard lock(finishMutex_);
    if (finished_) {
        return;
    }
    markClosing();
    {
        std::lock_guard threads(threadsMutex_);
        if (download_.joinable()) {
            download_.join();
        }
        if (decode_.joinable()) {
            decode_.join();
        }
    }
    // Stop the encoder: it gets the sound decoded so far and closes its file.
    {
        std::lock_guard encoder(encoderMutex_);
        std::unique_ptr<EncoderFeed> feed;
        {
            std::lock_guard state(stateMutex_);
            feed_ = nullptr;
            feed = std::move(feedOwner_);
            // Nothing is pushed any more: its count is final, and outlives it for the reaper.
            droppedEarlier_ += feed ? feed->droppedFrames() : 0;
        }
        feed.reset();
        copy_.stop(); // a copied file is closed with the frames it got
        copying_ = false;
    }
    if (auto* playback = playback_.load(); playback && setup_.output) {
        setup_.output->remove(playback);
    }
    played_ = false;
    finished_ = true;
}

// ---- download thread -------------------------------------------------------------------

std::chrono::milliseconds Channel::gatherTime() const {
    bool opened = false;
    {
        std::lock_guard lock(openMutex_);
        opened = decided_;
    }
    const PlaybackSource* playback = playback_.load();
    const bool heard = played_ && playback != nullptr && playback->volume() > 0.0f;
    if (!opened || heard) {
        return kHeardGatherTime;
    }
    return copying_ && !soundWanted() ? kCopyGatherTime : kGatherTime;
}

void Channel::deliverBlock(const char* data, std::size_t length) {
    lastData_ = nowNs();
    callDownload(data, length);
    buffer_.write(data, length);
}

void Channel::runDownload() {
    StreamResponse stream;
    std::string firstBytes;
    const int error = address_.open(
        setup_.url,
        [this](const StreamResponse& response) {
            std::lock_guard lock(headerMutex_);
            headers_ = response.headerLines;
            mime_ = response.mime;
        },
        stream, firstBytes);
    if (error != Ok) {
        downloadError_ = error;
        setOpenResult(error);
        buffer_.finish();
        return;
    }
    AVIOContext* io = stream.io.get();
    if (setup_.options.statusLines) {
        for (const auto& line : headerLines()) {
            callDownload(line.c_str(), 0);
        }
    }
    for (std::size_t done = 0; done < firstBytes.size();) {
        const std::size_t space = buffer_.waitForSpace();
        if (space == 0) {
            break;
        }
        const std::size_t n = std::min(space, firstBytes.size() - done);
        deliverBlock(firstBytes.data() + done, n);
        done += n;
    }
    std::vector<char> block(kReadBlock);
    std::size_t filled = 0;   // read but not yet delivered
    std::size_t gathered = 0; // read since the last pause
    int rc = 0;
    for (;;) {
        const std::int64_t before = nowNs();
        const std::size_t space = buffer_.waitForSpace();
        if (space == 0) {
            rc = AVERROR_EXIT;
            break;
        }
        limits_.postpone(std::chrono::nanoseconds(nowNs() - before)); // waiting for room is no stall
        const std::size_t room = std::min(space, block.size());
        if (filled >= room) {
            deliverBlock(block.data(), filled);
            filled = 0;
            continue;
        }
        const std::size_t wanted = room - filled;
        const std::int64_t readStart = nowNs();
        rc = avio_read_partial(io, reinterpret_cast<unsigned char*>(block.data() + filled),
                               static_cast<int>(wanted));
        // A read that returned at once found its data already waiting.
        const bool waited = nowNs() - readStart > 10'000'000;
        if (rc > 0) {
            filled += static_cast<std::size_t>(rc);
            if (opened() && !active()) {
                // Nothing decodes while the channel is neither played nor recorded: data that
                // comes meanwhile keeps it alive (the buffer holds only so much of it).
                limits_.rearm();
            }
            gathered += static_cast<std::size_t>(rc);
            // Caught up with the server: a read had to wait for its data, or (where a short
            // read means that: StreamResponse::shortReadDrains) the connection is empty. A gathering as big
            // as a block is no small one: its reads go on until one waits, so that a stream faster than the
            // reads (a backlog, a high bit rate) is never left behind.
            const bool caughtUp = static_cast<std::size_t>(rc) < wanted &&
                                  (waited || (stream.shortReadDrains && gathered < kReadBlock));
            const std::chrono::milliseconds gather = gatherTime();
            // A channel that only records hands over what it gathered in one piece, once the
            // socket is drained, so that its decoder wakes once per gathering; one that is
            // heard or opening hands over every read at once.
            if (caughtUp || filled == room || gather < kGatherTime) {
                deliverBlock(block.data(), filled);
                filled = 0;
            }
            if (caughtUp) {
                // Servers send a live stream in small pieces (an MP3 frame each, some 40 a
                // second): once a read had to wait for its data, let the socket gather
                // instead of waking this thread and the decoder for each piece. A backlog (a
                // server's burst, a buffer that was full) is read without pause.
                std::unique_lock lock(stateMutex_);
                stateChanged_.wait_for(lock, gather, [this] { return closing_.load(); });
                gathered = 0;
            }
        } else if (rc == 0) {
            if (avio_feof(io)) {
                rc = AVERROR_EOF;
                break;
            }
        } else {
            break;
        }
    }
    if (filled > 0 && !closing_) {
        deliverBlock(block.data(), filled); // what came before the end
    }
    stream.io.reset();
    if (!closing_) {
        if (limits_.failure() != Ok) {
            // Logged here once the stream played, by the decoder while it opens.
            downloadError_ = opened() ? limitFailure("Stream " + setup_.url + " ended") : limits_.failure();
        } else if (rc == AVERROR_EOF) {
            downloadError_ = ErrorEnded;
            log("Stream " + setup_.url + " closed by the server");
        } else {
            downloadError_ = errorFromAv(rc);
            log("Stream " + setup_.url + " ended: " + avErrorText(rc));
        }
    }
    buffer_.finish();
    // Empty on purpose: waitUntilActive() checks the buffer's end under this lock, so passing
    // through it means that waiter either sees the end or already waits when notified.
    { std::lock_guard lock(stateMutex_); }
    stateChanged_.notify_all();
    // The end of the download is reported only for a channel that exists.
    std::unique_lock lock(openMutex_);
    openDecided_.wait(lock, [this] { return decided_; });
    const bool opened = openError_ == Ok;
    lock.unlock();
    if (opened) {
        callDownload(nullptr, 0);
    }
}

// ---- decode thread ---------------------------------------------------------------------

std::string Channel::contentType() const {
    std::lock_guard lock(headerMutex_);
    return mime_;
}

void Channel::packetRead(const char* data, std::size_t length) {
    lastData_ = nowNs();
    callDownload(data, length);
}

bool Channel::active() const {
    return played_ || feed_.load() != nullptr || copying_;
}

bool Channel::waitUntilActive() {
    std::unique_lock lock(stateMutex_);
    const auto ready = [this] {
        return closing_ || active() || (!setup_.hls && buffer_.finished());
    };
    if (!ready()) {
        stateChanged_.wait(lock, ready);
        limits_.rearm(); // the pause was ours, not the server's
    }
    return !closing_ && active();
}

void Channel::sound(const std::int16_t* stereo, std::size_t frames, int rate) {
    spectrum_.push(stereo, frames);
    if (auto* feed = packetFeed_) {
        feed->push(stereo, frames, rate);
    }
    if (auto* playback = playback_.load(); playback && played_ && playback->volume() > 0.0f) {
        heard_.resize(frames * 2);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            heard_[i] = static_cast<float>(stereo[i]) * (1.0f / 32768.0f);
        }
        playback->push(heard_.data(), frames, rate);
    }
}

void Channel::runDecode() {
    if (const int error = decoder_.open(); error != Ok) {
        setOpenResult(error);
        markClosing(); // the download thread ends too
        return;
    }
    if (const AVStream* stream = decoder_.stream()) {
        copy_.setStream(*stream, decoder_.openingPackets());
    }
    setOpenResult(Ok);
    int rc = 0;
    while (waitUntilActive()) {
        {
            std::lock_guard route(routeMutex_);
            packetFeed_ = feed_.load(); // for the sound decoded while opening
            retiredFeeds_.clear();
        }
        decoder_.deliverPending();
        rc = decoder_.decodeNext();
        if (rc == AVERROR(EAGAIN)) {
            continue;
        }
        if (rc < 0) {
            break;
        }
        if (limits_.failure() != Ok) {
            rc = AVERROR_EXIT;
            break;
        }
    }
    if (closing_) {
        return;
    }
    if (rc < 0) {
        decoder_.drain(); // what the decoder still holds
    }
    if (setup_.hls) {
        if (limitFailure("HLS stream " + setup_.url + " ended") == Ok) {
            log("HLS stream " + setup_.url + " ended: " + avErrorText(rc));
        }
        callDownload(nullptr, 0);
    } else {
        limitFailure("Stream " + setup_.url + " ended");
    }
    ended_ = true;
    if (auto* playback = playback_.load(); playback && setup_.output) {
        setup_.output->remove(playback);
    }
    if (setup_.options.autoFree && setup_.onEnded) {
        setup_.onEnded(setup_.handle);
    }
}

// ---- queries and control (any thread) -------------------------------------------------

std::int64_t Channel::filePosition(FilePosition which) const {
    if (setup_.hls) {
        return -1;
    }
    switch (which) {
    case FilePosition::Current:
        return static_cast<std::int64_t>(buffer_.read());
    case FilePosition::Download:
        return static_cast<std::int64_t>(buffer_.written());
    case FilePosition::End:
        return static_cast<std::int64_t>(buffer_.capacity());
    }
    return -1;
}

Activity Channel::activity() const {
    if (closing_ || ended_ || !played_) {
        return Activity::Stopped;
    }
    // Waiting for data that has not come for a while (a live stream's data trickles in, so
    // a short wait is no stall).
    const auto quiet = std::chrono::nanoseconds(nowNs() - lastData_);
    if (quiet > std::chrono::seconds(3) && (setup_.hls || !buffer_.hasData())) {
        return Activity::Stalled;
    }
    return Activity::Playing;
}

ChannelInfo Channel::info() const {
    return decoder_.info();
}

std::vector<std::string> Channel::headerLines() const {
    std::lock_guard lock(headerMutex_);
    return headers_;
}

std::vector<std::string> Channel::icyLines() const {
    std::vector<std::string> icy;
    for (const auto& line : headerLines()) {
        if (lowerAscii(line.substr(0, 4)) == "icy-") {
            icy.push_back(line);
        }
    }
    return icy;
}

// The output is touched only under stateMutex_ and never once closing_ is set: finish() sets
// it under that lock, and the layer frees the output only after finishing every channel.
bool Channel::play() {
    {
        std::lock_guard lock(stateMutex_);
        if (closing_ || ended_) {
            return false;
        }
        if (!playbackOwner_ && setup_.output) {
            playbackOwner_ =
                std::make_shared<PlaybackSource>(setup_.output->sampleRate(), setup_.playbackBufferMs);
            playback_ = playbackOwner_.get();
        }
        if (!played_ && playbackOwner_) {
            setup_.output->add(playbackOwner_);
        }
        if (setup_.options.keepForFirstEncoder && !feedOwner_) {
            // The decoder now runs ahead of the first encoder's start: what it decodes waits.
            feedOwner_ = std::make_unique<EncoderFeed>(setup_.log);
            feedOwner_->hold();
            feed_ = feedOwner_.get();
            copy_.hold(); // and its packets, should the first file be a copy
        }
        played_ = true;
    }
    stateChanged_.notify_all();
    return true;
}

void Channel::stop() {
    std::lock_guard lock(stateMutex_);
    if (played_ && playbackOwner_ && !closing_) {
        setup_.output->remove(playbackOwner_.get());
    }
    played_ = false;
}

void Channel::setVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    {
        std::lock_guard lock(stateMutex_);
        if (!playbackOwner_ && setup_.output && !closing_) {
            playbackOwner_ =
                std::make_shared<PlaybackSource>(setup_.output->sampleRate(), setup_.playbackBufferMs);
            playback_ = playbackOwner_.get();
        }
    }
    if (auto* playback = playback_.load()) {
        playback->setVolume(volume);
    }
}

float Channel::volume() const {
    const PlaybackSource* playback = playback_.load();
    return playback != nullptr ? playback->volume() : 1.0f;
}

bool Channel::fft(float magnitudes[SoundFft::Bins]) const {
    spectrumAsked_ = nowNs(); // a copied channel decodes while its spectrum is shown
    return spectrum_.magnitudes(magnitudes);
}

void Channel::setFreeCallback(FreeCallback onFree) {
    std::lock_guard lock(freeMutex_);
    onFree_ = std::move(onFree);
}

FreeCallback Channel::takeFreeCallback() {
    std::lock_guard lock(freeMutex_);
    return std::exchange(onFree_, nullptr);
}

} // namespace audio::detail
