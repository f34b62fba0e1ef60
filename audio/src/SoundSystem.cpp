/*
 * The public SoundSystem hands its work to Impl, which keeps live channels in a table keyed by
 * handle under mutex_. Most per-handle calls look the channel up with find(), which sets
 * ErrorHandle for an unknown handle, and then call it outside the lock. Freeing a channel removes
 * it from the table and queues it for the reaper thread, which finishes it and runs its free
 * callback. shutdown() takes the output first, so new opens fail. It then frees every channel and
 * waits until the reaper is idle before destroying the output.
 */
#include "audio/SoundSystem.h"

#include "Channel.h"
#include "Ffmpeg.h"
#include "LogText.h"
#include "audio/Output.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace audio {

using detail::Channel;

class SoundSystem::Impl {
public:
    // reaper_ is the last member declared, so the queue, mutexes and condition variables it uses
    // already exist when the thread starts.
    Impl() : reaper_([this] { reap(); }) {}

    // shutdown() runs first so every channel is queued and finished before the reaper is told to
    // stop. reap() returns only once its queue is empty.
    ~Impl() {
        shutdown();
        {
            std::lock_guard lock(reapMutex_);
            stopReaper_ = true;
        }
        reapWake_.notify_all();
        reaper_.join();
    }

    // The channel of a handle, or null with ErrorHandle.
    std::shared_ptr<Channel> find(Handle handle) const {
        std::lock_guard lock(mutex_);
        const auto it = channels_.find(handle);
        if (it == channels_.end()) {
            setLastError(ErrorHandle);
            return nullptr;
        }
        return it->second;
    }

    Handle open(const std::string& url, bool hls, const StreamOptions& options, DownloadCallback onDownload) {
        detail::ChannelSetup setup;
        setup.url = url;
        setup.hls = hls;
        setup.options = options;
        setup.onDownload = std::move(onDownload);
        // A stream that ends on its own is freed like a user's free, but with byUser false. If the
        // handle was already freed, release() just reports it unknown.
        setup.onEnded = [this](Handle handle) {
            release(handle, false);
        };
        std::shared_ptr<Channel> channel;
        Handle handle = 0;
        {
            // The output is taken and the channel listed in one step, so that free() either
            // sees the channel and waits for it, or has taken the output and refuses it.
            std::lock_guard lock(mutex_);
            if (!output_) {
                setLastError(ErrorInit);
                return 0;
            }
            handle = nextHandle_++;
            if (nextHandle_ == 0) {
                nextHandle_ = 1; // 4 billion channels later; never 0
            }
            setup.handle = handle;
            // Settings are copied when a channel opens, so later setters affect only channels
            // opened afterwards.
            setup.playlistProcessing = settings_.playlistProcessing;
            setup.stallTimeoutMs = settings_.stallTimeoutMs;
            setup.playbackBufferMs = settings_.playbackBufferMs;
            setup.tlsCaFile = settings_.tlsCaFile;
            setup.output = output_.get();
            setup.log = log_;
            // Listed before it opens, so that a stream ending at once is freed all the same.
            channel = std::make_shared<Channel>(std::move(setup));
            channels_[handle] = channel;
        }
        // The open runs outside mutex_, so a slow server never blocks calls on other channels. If
        // onEnded already released the handle, the erase below finds nothing.
        const int error = channel->open();
        if (error != Ok) {
            std::lock_guard lock(mutex_);
            channels_.erase(handle);
            setLastError(error);
            return 0;
        }
        setLastError(Ok);
        return handle;
    }

    // Takes the channel out of the table and hands it to the reaper; false when unknown.
    bool release(Handle handle, bool byUser) {
        std::shared_ptr<Channel> channel;
        {
            std::lock_guard lock(mutex_);
            const auto it = channels_.find(handle);
            if (it == channels_.end()) {
                setLastError(ErrorHandle);
                return false;
            }
            // The channel leaves the table before it is released, so every later call with this
            // handle gets ErrorHandle at once.
            channel = std::move(it->second);
            channels_.erase(it);
        }
        // This runs outside both locks, so it may take as long as the channel needs.
        channel->release(byUser);
        {
            std::lock_guard lock(reapMutex_);
            reapQueue_.push_back(std::move(channel));
        }
        reapWake_.notify_all();
        return true;
    }

    // Frees every channel and waits until each is gone (encoders ended, files closed).
    // Opens that start meanwhile are refused; the output goes last, once no channel uses it.
    void shutdown() {
        std::unique_ptr<Output> output;
        std::vector<Handle> handles;
        {
            std::lock_guard lock(mutex_);
            // With output_ gone, open() refuses new channels with ErrorInit, and init() may
            // succeed again afterwards.
            output = std::move(output_);
            for (const auto& entry : channels_) {
                handles.push_back(entry.first);
            }
        }
        for (Handle handle : handles) {
            release(handle, true);
        }
        {
            std::unique_lock lock(reapMutex_);
            // reaping_ covers a channel the reaper has popped but not yet finished, which an empty
            // queue alone would miss.
            reapIdle_.wait(lock, [this] { return reapQueue_.empty() && !reaping_; });
        }
        output.reset();
    }

    // The reaper's thread: finishes freed channels, then calls their free callback, so that
    // no caller of freeChannel() (perhaps a callback of that very channel) waits for it.
    void reap() {
        std::unique_lock lock(reapMutex_);
        for (;;) {
            // When stopReaper_ is set with channels still queued, they are finished first. The
            // loop returns only on an empty queue.
            reapWake_.wait(lock, [this] { return stopReaper_ || !reapQueue_.empty(); });
            if (reapQueue_.empty()) {
                return;
            }
            auto channel = std::move(reapQueue_.front());
            reapQueue_.pop_front();
            reaping_ = true;
            lock.unlock();
            channel->finish();
            // Kept so that statistics() still counts dropped frames of channels that no longer
            // exist.
            droppedFromFreed_ += channel->droppedEncoderFrames();
            // The callback runs without reapMutex_, so it may itself call freeChannel() or open
            // new channels.
            if (auto onFree = channel->takeFreeCallback()) {
                onFree(channel->handle());
            }
            // This may drop the last reference, so the channel is destroyed before the lock is
            // taken again.
            channel.reset();
            lock.lock();
            reaping_ = false;
            reapIdle_.notify_all();
        }
    }

    mutable std::mutex mutex_;
    std::unordered_map<Handle, std::shared_ptr<Channel>> channels_; // guarded by mutex_
    Handle nextHandle_ = 1;                                         // guarded by mutex_
    Settings settings_;                                             // guarded by mutex_
    LogCallback log_;                                               // guarded by mutex_
    std::unique_ptr<Output> output_;                                // guarded by mutex_
    std::atomic<std::uint64_t> droppedFromFreed_{0};

    std::mutex reapMutex_;
    std::condition_variable reapWake_;
    std::condition_variable reapIdle_;
    std::deque<std::shared_ptr<Channel>> reapQueue_; // guarded by reapMutex_
    bool reaping_ = false;                           // guarded by reapMutex_
    bool stopReaper_ = false;                        // guarded by reapMutex_
    std::thread reaper_;
};

SoundSystem::SoundSystem() : d(std::make_unique<Impl>()) {
    detail::initFfmpeg();
}

SoundSystem::~SoundSystem() = default;

bool SoundSystem::init(const Settings& settings) {
    std::lock_guard lock(d->mutex_);
    if (d->output_) {
        setLastError(ErrorAlready);
        return false;
    }
    d->settings_ = settings;
    // The output gets the log callback set at this moment. A later setLogCallback() does not reach
    // it.
    d->output_ = Output::open(settings.forceSilentOutput, d->log_);
    if (!d->output_) {
        setLastError(ErrorDriver);
        return false;
    }
    setLastError(Ok);
    return true;
}

void SoundSystem::free() {
    d->shutdown();
}

// Each channel is stopped but stays open. The list is copied first so that stop() runs without
// mutex_.
void SoundSystem::stopOutput() {
    std::vector<std::shared_ptr<Channel>> channels;
    {
        std::lock_guard lock(d->mutex_);
        for (const auto& entry : d->channels_) {
            channels.push_back(entry.second);
        }
    }
    for (const auto& channel : channels) {
        channel->stop();
    }
}

bool SoundSystem::usingSilentOutput() const {
    std::lock_guard lock(d->mutex_);
    return d->output_ && d->output_->silent();
}

void SoundSystem::setPlaylistProcessing(bool on) {
    std::lock_guard lock(d->mutex_);
    d->settings_.playlistProcessing = on;
}

void SoundSystem::setPlaybackBufferMs(int ms) {
    std::lock_guard lock(d->mutex_);
    d->settings_.playbackBufferMs = ms;
}

void SoundSystem::setLogCallback(LogCallback log) {
    // Lines carry servers' text (addresses, headers, playlist entries): no control character
    // of theirs reaches the log.
    if (log) {
        // The wrapper escapes the line before the caller's callback sees it.
        log = [log = std::move(log)](const std::string& line) {
            log(detail::escapeControls(line));
        };
    }
    std::lock_guard lock(d->mutex_);
    d->log_ = std::move(log);
}

Handle SoundSystem::openUrl(const std::string& url, const StreamOptions& options,
                            DownloadCallback onDownload) {
    return d->open(url, false, options, std::move(onDownload));
}

Handle SoundSystem::openHlsUrl(const std::string& url, const StreamOptions& options,
                               DownloadCallback onDownload) {
    return d->open(url, true, options, std::move(onDownload));
}

std::int64_t SoundSystem::filePosition(Handle channel, FilePosition which) const {
    const auto c = d->find(channel);
    if (!c) {
        return -1;
    }
    const std::int64_t position = c->filePosition(which);
    // A negative position from the channel means it is not known, and -1 also stands for an
    // unknown handle.
    setLastError(position < 0 ? ErrorNotAvailable : Ok);
    return position;
}

bool SoundSystem::setVolume(Handle channel, float volume) {
    const auto c = d->find(channel);
    if (!c) {
        return false;
    }
    c->setVolume(volume);
    return true;
}

std::optional<float> SoundSystem::volume(Handle channel) const {
    const auto c = d->find(channel);
    if (!c) {
        return std::nullopt;
    }
    return c->volume();
}

bool SoundSystem::setFreeCallback(Handle channel, FreeCallback onFree) {
    const auto c = d->find(channel);
    if (!c) {
        return false;
    }
    c->setFreeCallback(std::move(onFree));
    return true;
}

bool SoundSystem::play(Handle channel) {
    const auto c = d->find(channel);
    if (!c) {
        return false;
    }
    if (!c->play()) {
        setLastError(ErrorEnded);
        return false;
    }
    return true;
}

Activity SoundSystem::activity(Handle channel) const {
    const auto c = d->find(channel);
    return c ? c->activity() : Activity::Stopped;
}

std::optional<ChannelInfo> SoundSystem::info(Handle channel) const {
    const auto c = d->find(channel);
    if (!c) {
        return std::nullopt;
    }
    return c->info();
}

std::vector<std::string> SoundSystem::httpHeaders(Handle channel) const {
    const auto c = d->find(channel);
    return c ? c->headerLines() : std::vector<std::string>{};
}

std::vector<std::string> SoundSystem::icyHeaders(Handle channel) const {
    const auto c = d->find(channel);
    return c ? c->icyLines() : std::vector<std::string>{};
}

bool SoundSystem::fft(Handle channel, float magnitudes[512]) const {
    const auto c = d->find(channel);
    if (!c) {
        return false;
    }
    if (!c->fft(magnitudes)) {
        setLastError(ErrorNotAvailable);
        return false;
    }
    return true;
}

bool SoundSystem::stop(Handle channel) {
    const auto c = d->find(channel);
    if (!c) {
        return false;
    }
    c->stop();
    return true;
}

bool SoundSystem::freeChannel(Handle channel) {
    return d->release(channel, true);
}

bool SoundSystem::startEncoder(Handle channel, const std::string& commandLine, int outputRate) {
    const auto c = d->find(channel);
    return c && c->startEncoder(commandLine, outputRate);
}

std::optional<StreamFormat> SoundSystem::streamFormat(Handle channel) const {
    const auto c = d->find(channel);
    return c ? c->streamFormat() : std::nullopt;
}

bool SoundSystem::startCopy(Handle channel, const std::string& path, const CopyTags& tags) {
    const auto c = d->find(channel);
    if (!c) {
        setLastError(ErrorHandle);
        return false;
    }
    return c->startCopy(path, tags);
}

bool SoundSystem::stopEncoder(Handle channel) {
    const auto c = d->find(channel);
    return c && c->stopEncoder();
}

bool SoundSystem::encoderRunning(Handle channel) const {
    const auto c = d->find(channel);
    return c && c->encoderRunning();
}

bool SoundSystem::copyStreamChanged(Handle channel) const {
    const auto c = d->find(channel);
    return c && c->copyStreamChanged();
}

std::uint64_t SoundSystem::droppedEncoderFrames(Handle channel) const {
    const auto c = d->find(channel);
    return c ? c->droppedEncoderFrames() : 0;
}

Statistics SoundSystem::statistics() const {
    Statistics s;
    // The total is the count kept from freed channels plus that of each channel still open.
    s.droppedEncoderFrames = d->droppedFromFreed_;
    std::lock_guard lock(d->mutex_);
    s.openChannels = static_cast<int>(d->channels_.size());
    for (const auto& entry : d->channels_) {
        s.droppedEncoderFrames += entry.second->droppedEncoderFrames();
        s.runningEncoders += entry.second->encoderRunning() ? 1 : 0;
    }
    return s;
}

bool SoundSystem::libraryVersionsMatch() {
    // Same major version (ABI), and at least the minor version built against.
    const auto matches = [](unsigned runtime, unsigned built) {
        return AV_VERSION_MAJOR(runtime) == AV_VERSION_MAJOR(built) &&
               AV_VERSION_MINOR(runtime) >= AV_VERSION_MINOR(built);
    };
    return matches(avformat_version(), LIBAVFORMAT_VERSION_INT) &&
           matches(avcodec_version(), LIBAVCODEC_VERSION_INT) &&
           matches(avutil_version(), LIBAVUTIL_VERSION_INT) &&
           matches(swresample_version(), LIBSWRESAMPLE_VERSION_INT);
}

bool SoundSystem::hasDecoder(const char* name) {
    if (!name) {
        return false;
    }
    // A name unknown as a decoder is tried as a codec name, whose decoder may carry another name.
    if (avcodec_find_decoder_by_name(name)) {
        return true;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name);
    return descriptor && avcodec_find_decoder(descriptor->id);
}

} // namespace audio
