/*
 * Buffers decoded stereo frames between a decoding thread and the output thread. run() waits until
 * the ring has room for a block or a seek is pending, calls the decoder with the lock released,
 * then appends the block. read() drains the ring under try_lock and copies each frame it hands out
 * into a short history, which latest() serves. Every reset (load, seek) bumps generation_, and
 * run() drops a block decoded under an older generation. load() stops the previous thread before
 * it touches the decoder and starts run() again only when a new decoder is given.
 */
#include "FilePlayerSource.h"

#include <algorithm>
#include <cstring>

namespace audio::detail {

FilePlayerSource::FilePlayerSource(int outputRate)
    : outputRate_(outputRate), ring_(kCapacity * 2), history_(kHistory * 2) {}

FilePlayerSource::~FilePlayerSource() {
    stopThread();
}

// quit_ is set under the lock before the notify, so run() either sees it in its wait predicate or
// has not yet started waiting. The decoder is freed only after the join, once nothing uses it.
void FilePlayerSource::stopThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    decoder_.reset();
}

void FilePlayerSource::load(std::unique_ptr<FilePlayerDecoder> decoder) {
    stopThread();
    std::lock_guard lock(mutex_);
    quit_ = false;
    readAt_ = count_ = 0;
    historyCount_ = 0;
    baseMs_ = 0;
    consumed_ = 0;
    ++generation_;
    seekPending_ = false;
    // With no decoder nothing will fill the ring, so read() reports the end as soon as playback is
    // switched on.
    decoderDone_ = decoder == nullptr;
    ended_ = false;
    playing_ = false;
    durationMs_ = decoder ? decoder->durationMs() : 0;
    decoder_ = std::move(decoder);
    if (decoder_) {
        thread_ = std::thread([this] { run(); });
    }
}

void FilePlayerSource::seek(std::int64_t ms) {
    {
        std::lock_guard lock(mutex_);
        // The upper bound is kept at least 0 because std::clamp needs lo <= hi. A duration of 0 or
        // less therefore sends every seek to 0.
        ms = std::clamp<std::int64_t>(ms, 0, std::max<std::int64_t>(durationMs_, 0));
        readAt_ = count_ = 0;
        baseMs_ = ms;
        consumed_ = 0;
        ++generation_;
        seekPending_ = true;
        seekMs_ = ms;
        decoderDone_ = false;
        ended_ = false;
    }
    wake_.notify_all();
}

void FilePlayerSource::setPlaying(bool playing) {
    std::lock_guard lock(mutex_);
    playing_ = playing;
}

std::int64_t FilePlayerSource::positionMs() const {
    std::lock_guard lock(mutex_);
    // consumed_ counts the frames handed out since the last load or seek. For example, baseMs_
    // 1000 with 22050 frames consumed at 44100 Hz gives 1500 ms.
    const std::int64_t at =
        baseMs_ + static_cast<std::int64_t>(consumed_ * 1000 / static_cast<std::uint64_t>(outputRate_));
    return durationMs_ > 0 ? std::min(at, durationMs_) : at;
}

bool FilePlayerSource::endOfData() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::size_t FilePlayerSource::latest(float* stereo, std::size_t frames) const {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(frames, historyCount_);
    // Starts n frames behind the write position so that the copy runs oldest first. For example,
    // historyAt_ 10 and n 20 start at 4086 and wrap around to 9.
    const std::size_t start = (historyAt_ + kHistory - n) % kHistory;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (start + i) % kHistory;
        stereo[2 * i] = history_[2 * at];
        stereo[2 * i + 1] = history_[2 * at + 1];
    }
    return n;
}

std::size_t FilePlayerSource::read(float* stereo, std::size_t frames) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    // Never blocks: while the control or decoding thread holds the lock, this call returns 0
    // frames.
    if (!lock.owns_lock() || !playing_ || ended_) {
        return 0;
    }
    const std::size_t n = std::min(frames, count_);
    for (std::size_t done = 0; done < n;) {
        // Copies in at most two runs, split where the ring wraps back to 0.
        const std::size_t run = std::min(n - done, kCapacity - readAt_);
        std::memcpy(stereo + 2 * done, ring_.data() + 2 * readAt_, run * 2 * sizeof(float));
        readAt_ = (readAt_ + run) % kCapacity;
        done += run;
    }
    count_ -= n;
    consumed_ += n;
    for (std::size_t i = 0; i < n; ++i) {
        history_[2 * historyAt_] = stereo[2 * i];
        history_[2 * historyAt_ + 1] = stereo[2 * i + 1];
        historyAt_ = (historyAt_ + 1) % kHistory;
    }
    historyCount_ = std::min(kHistory, historyCount_ + n);
    // The end is reported only once the decoder has finished and everything it produced has been
    // handed out. A pending seek will refill the ring, so it holds the end back.
    if (count_ == 0 && decoderDone_ && !seekPending_) {
        ended_ = true;
    }
    lock.unlock();
    // Notified after unlocking, so the woken decoding thread can take the lock at once. The room
    // just freed may now satisfy its wait.
    if (n > 0) {
        wake_.notify_one();
    }
    return n;
}

void FilePlayerSource::run() {
    std::vector<float> block;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        wake_.wait(lock, [this] {
            // Waits for a whole block's worth of room so that a decoded block fits. A pending seek
            // is served even when the ring is full.
            return quit_ || seekPending_ || (!decoderDone_ && kCapacity - count_ >= kRoomForBlock);
        });
        if (quit_) {
            break;
        }
        const std::uint64_t generation = generation_;
        const bool seeking = seekPending_;
        const std::int64_t target = seekMs_;
        // Cleared before the unlocked decoder call, so a seek arriving meanwhile sets it again and
        // is served on the next turn.
        seekPending_ = false;
        lock.unlock();
        bool more = true;
        if (seeking) {
            decoder_->seek(target);
        } else {
            more = decoder_->decode(block);
        }
        lock.lock();
        // A turn that performed a seek decoded nothing, so it goes back to wait. There the emptied
        // ring has room for the first block at the new position.
        if (generation != generation_ || seeking) {
            continue; // a seek came meanwhile: what was decoded belongs to the old position
        }
        if (!more) {
            decoderDone_ = true;
            continue;
        }
        const std::size_t frames = std::min(block.size() / 2, kCapacity - count_);
        // Writes begin just past the last buffered frame and wrap at kCapacity, in at most two
        // runs.
        std::size_t writeAt = (readAt_ + count_) % kCapacity;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t run = std::min(frames - done, kCapacity - writeAt);
            std::memcpy(ring_.data() + 2 * writeAt, block.data() + 2 * done, run * 2 * sizeof(float));
            writeAt = (writeAt + run) % kCapacity;
            done += run;
        }
        count_ += frames;
    }
}

} // namespace audio::detail
