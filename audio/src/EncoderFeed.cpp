#include "EncoderFeed.h"

#include "EncoderProcess.h"
#include "EncoderResampler.h"
#include "audio/CommandLine.h"
#include "audio/Errors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/statvfs.h>
#include <thread>
#include <utility>
#include <vector>

namespace audio::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Sound waiting for an encoder: interleaved signed 16-bit stereo at `rate` Hz.
struct Chunk {
    int rate = 0;
    std::vector<std::int16_t> samples;
    std::size_t frames() const { return samples.size() / 2; }
};

enum class State {
    Idle,    // no encoder yet: sound is not kept
    Running, // sound goes to the encoder's queue
    Closing, // the encoder takes what was queued before stop(); new sound is held
    Holding, // between two files, or before the first (hold()): sound is held for the next encoder
    Failed,  // the encoder ended by itself while running: sound is held for the next encoder
};

constexpr std::size_t kPoolKeep = 64;
// How long the writer waits for the program to take input before it looks at the rest again.
constexpr auto kPollStep = std::chrono::milliseconds(100);
// Sound goes to the encoder in batches of a second (176 KB at 44.1 kHz, within the pipe), so
// that the writer wakes once a second rather than for every decoded block; without sound it
// still wakes this often to notice an encoder that ended.
constexpr int kBatchesPerSecond = 1;
constexpr auto kIdleWait = std::chrono::milliseconds(1500);

std::size_t batchFrames(int rate) {
    return static_cast<std::size_t>(rate / kBatchesPerSecond);
}
constexpr auto kDropLogInterval = std::chrono::seconds(2);
// Less room than this on the disk of a file that an encoder failed to write: the disk is full.
constexpr unsigned long long kFullDiskBytes = 1024 * 1024;

std::string seconds(std::uint64_t frames, int rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate > 0 ? static_cast<double>(frames) / rate : 0.0);
    return text;
}

std::string programName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last lines of an encoder's error output, for one log line.
std::string errorTail(const std::string& errors) {
    std::string tail = errors.size() > 600 ? errors.substr(errors.size() - 600) : errors;
    std::replace(tail.begin(), tail.end(), '\r', '\n');
    std::string oneLine;
    bool blank = true;
    for (const char c : tail) {
        if (c == '\n') {
            if (!blank) {
                oneLine += " | ";
            }
            blank = true;
        } else {
            oneLine += c;
            blank = false;
        }
    }
    while (oneLine.size() >= 3 && oneLine.compare(oneLine.size() - 3, 3, " | ") == 0) {
        oneLine.resize(oneLine.size() - 3);
    }
    return oneLine.empty() ? std::string() : ": " + oneLine;
}

// "; the disk of FOLDER is full ..." when the file system that holds `file` has (almost) no room
// left: an encoder that fails to write says so only in its own words, if at all.
std::string diskFull(const std::string& file) {
    if (file.empty()) {
        return {};
    }
    const std::size_t slash = file.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) {
        return {};
    }
    const auto free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    if (free >= kFullDiskBytes) {
        return {};
    }
    return "; the disk of " + folder + " is full (" + std::to_string(free / 1024) + " KiB free)";
}

} // namespace

class EncoderFeed::Impl {
public:
    Impl(LogCallback log, EncoderLimits limits) : log_(std::move(log)), limits_(limits) {}

    void push(const std::int16_t* stereo, std::size_t frames, int rate);
    bool start(const std::string& commandLine, int outputRate, int channelRate,
               const std::string& outputPath);
    bool stop();
    void hold();
    bool running() const;
    std::uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void write(std::unique_ptr<EncoderProcess> process, int rate);
    bool finish(EncoderProcess& process);
    void ended(EncoderProcess& process, int rate);
    void keepGiven(std::deque<Chunk>& batch);
    void forgetGiven();
    void reportDrops(bool now);
    void recycle(Chunk&& chunk);
    void log(const std::string& line) const {
        if (log_) {
            log_(line);
        }
    }

    const LogCallback log_;
    const EncoderLimits limits_;
    std::mutex control_; // start(), stop() and the destructor one at a time
    std::thread writer_; // control_'s

    mutable std::mutex mutex_; // guards what follows
    std::condition_variable wake_;
    State state_ = State::Idle;
    std::deque<Chunk> queue_; // for the running encoder
    std::size_t queueFrames_ = 0;
    std::deque<Chunk> held_;  // for the next encoder
    std::deque<Chunk> given_; // the newest given to the running encoder (replaySeconds)
    std::size_t givenFrames_ = 0;
    std::size_t heldFrames_ = 0;
    std::uint64_t heldDropped_ = 0; // frames dropped from the hold since the last stop()
    bool beforeFirst_ = false;      // held by hold(): no file came before, nothing to miss
    std::uint64_t unloggedDrops_ = 0;
    int dropRate_ = 0;
    std::vector<Chunk> pool_;
    bool result_ = false; // the writer's verdict on the encoder's end

    std::atomic<std::uint64_t> dropped_{0};

    // The writer thread's own (output_ set by start() before the writer begins).
    std::string name_;
    std::string output_;
    Clock::time_point lastDropLog_{};
};

void EncoderFeed::Impl::push(const std::int16_t* stereo, std::size_t frames, int rate) {
    if (frames == 0 || rate <= 0 || stereo == nullptr) {
        return;
    }
    std::unique_lock lock(mutex_);
    if (state_ == State::Idle) {
        return;
    }
    Chunk chunk;
    if (!pool_.empty()) {
        chunk = std::move(pool_.back());
        pool_.pop_back();
    }
    lock.unlock();

    chunk.rate = rate;
    chunk.samples.assign(stereo, stereo + frames * 2);

    lock.lock();
    const bool toQueue = state_ == State::Running;
    if (!toQueue && state_ != State::Closing && state_ != State::Holding && state_ != State::Failed) {
        recycle(std::move(chunk));
        return;
    }
    std::deque<Chunk>& target = toQueue ? queue_ : held_;
    std::size_t& count = toQueue ? queueFrames_ : heldFrames_;
    const bool batchReady = toQueue && count < batchFrames(rate) && count + frames >= batchFrames(rate);
    const double boundSeconds = toQueue ? limits_.queueSeconds : limits_.holdSeconds;
    const auto bound = static_cast<std::size_t>(boundSeconds * rate);
    count += frames;
    target.push_back(std::move(chunk));
    // Past the bound the oldest sound goes: the newest is what the next file continues with.
    while (count > bound && target.size() > 1) {
        Chunk& oldest = target.front();
        const std::size_t gone = oldest.frames();
        count -= gone;
        if (toQueue) {
            unloggedDrops_ += gone;
            dropRate_ = oldest.rate;
            dropped_.fetch_add(gone, std::memory_order_relaxed);
        } else if (!beforeFirst_) {
            heldDropped_ += gone;
        }
        recycle(std::move(oldest));
        target.pop_front();
    }
    lock.unlock();
    if (batchReady) {
        wake_.notify_one();
    }
}

void EncoderFeed::Impl::recycle(Chunk&& chunk) {
    if (pool_.size() < kPoolKeep) {
        pool_.push_back(std::move(chunk));
    }
}

bool EncoderFeed::Impl::start(const std::string& commandLine, int outputRate, int channelRate,
                              const std::string& outputPath) {
    std::lock_guard control(control_);
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Running || state_ == State::Closing) {
            setLastError(ErrorAlready);
            return false;
        }
    }
    if (writer_.joinable()) {
        writer_.join(); // an encoder that ended by itself
    }
    const int rate = outputRate > 0 ? outputRate : channelRate;
    if (rate <= 0 || rate > 768000) {
        log("Encoder not started: no valid sample rate");
        setLastError(ErrorIllegalParam);
        return false;
    }
    const std::vector<std::string> arguments = splitCommandLine(commandLine);
    const std::string output = !outputPath.empty()     ? outputPath
                               : arguments.size() >= 2 ? arguments.back()
                                                       : std::string();
    auto process = std::make_unique<EncoderProcess>(log_);
    if (!process->start(arguments, output)) {
        return false; // the sound held so far stays held for the next try
    }

    std::uint64_t lost = 0;
    int lostRate = 0;
    {
        std::lock_guard lock(mutex_);
        lost = heldDropped_;
        lostRate = held_.empty() ? rate : held_.front().rate;
        queue_ = std::move(held_);
        queueFrames_ = heldFrames_;
        held_.clear();
        heldFrames_ = 0;
        heldDropped_ = 0;
        beforeFirst_ = false;
        result_ = false;
        state_ = State::Running;
    }
    if (lost > 0) {
        dropped_.fetch_add(lost, std::memory_order_relaxed);
        log("Encoder " + programName(arguments.front()) + ": " + seconds(lost, lostRate) +
            " s of sound between the previous file and this one were not recorded (the encoder started more "
            "than " +
            seconds(static_cast<std::uint64_t>(limits_.holdSeconds * 1000), 1000) +
            " s after the previous one stopped)");
    }
    output_ = output;
    writer_ = std::thread([this, p = std::move(process), rate]() mutable { write(std::move(p), rate); });
    return true;
}

bool EncoderFeed::Impl::stop() {
    std::lock_guard control(control_);
    State was;
    {
        std::lock_guard lock(mutex_);
        was = state_;
        if (state_ == State::Running) {
            state_ = State::Closing; // from now on sound is held for the next file
        } else if (state_ == State::Failed) {
            state_ = State::Holding;
        }
    }
    if (was == State::Idle || was == State::Holding) {
        setLastError(ErrorHandle); // no encoder
        return false;
    }
    wake_.notify_one();
    if (writer_.joinable()) {
        writer_.join();
    }
    std::lock_guard lock(mutex_);
    if (state_ == State::Closing) {
        state_ = State::Holding;
    }
    if (was == State::Failed || !result_) {
        setLastError(ErrorEnded);
        return false;
    }
    return true;
}

void EncoderFeed::Impl::hold() {
    std::lock_guard lock(mutex_);
    if (state_ == State::Idle) {
        state_ = State::Holding;
        beforeFirst_ = true;
    }
}

bool EncoderFeed::Impl::running() const {
    std::lock_guard lock(mutex_);
    return state_ == State::Running || state_ == State::Closing;
}

void EncoderFeed::Impl::write(std::unique_ptr<EncoderProcess> process, int rate) {
    // A program that goes away makes writes fail with EPIPE; the signal stays with this thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    pthread_setname_np(pthread_self(), "audio-encoder");

    name_ = programName(process->program());
    lastDropLog_ = Clock::time_point{};
    EncoderResampler resampler(rate);
    std::vector<std::uint8_t> bytes;
    auto lastProgress = Clock::now();
    std::optional<Clock::time_point> closingSince;

    std::deque<Chunk> batch;
    for (;;) {
        bool closing = false;
        {
            std::unique_lock lock(mutex_);
            if (queueFrames_ < batchFrames(rate) && state_ != State::Closing) {
                wake_.wait_for(lock, kIdleWait);
            }
            // At most about a second at a time: what waits for the encoder stays in the queue,
            // where its bound applies.
            std::size_t taken = 0;
            while (!queue_.empty() && taken < static_cast<std::size_t>(rate)) {
                taken += queue_.front().frames();
                queueFrames_ -= queue_.front().frames();
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            closing = state_ == State::Closing;
        }
        const bool have = !batch.empty();
        reportDrops(false);
        if (closing && !closingSince) {
            closingSince = Clock::now();
        }

        bytes.clear();
        if (have) {
            bool converted = true;
            int chunkRate = 0;
            for (const Chunk& chunk : batch) {
                chunkRate = chunk.rate;
                converted =
                    resampler.convert(chunk.samples.data(), chunk.frames(), chunk.rate, bytes) && converted;
            }
            {
                std::lock_guard lock(mutex_);
                keepGiven(batch);
            }
            if (!converted) {
                log("Encoder " + name_ + ": cannot resample " + std::to_string(chunkRate) + " Hz to " +
                    std::to_string(rate) + " Hz; sound dropped");
            }
        } else if (closing) {
            resampler.flush(bytes); // the last of the file
        } else {
            const std::uint8_t* none = nullptr;
            std::size_t zero = 0;
            if (process->pump(none, zero, std::chrono::milliseconds(0)) == EncoderProcess::Pump::Ended) {
                ended(*process, rate);
                return;
            }
            continue;
        }

        const std::uint8_t* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const std::size_t before = left;
            if (process->pump(data, left, kPollStep) == EncoderProcess::Pump::Ended) {
                ended(*process, rate); // this batch goes to the next encoder again, and the queue
                return;
            }
            const auto now = Clock::now();
            if (left < before) {
                lastProgress = now;
            }
            reportDrops(false);
            if (!closingSince) {
                std::lock_guard lock(mutex_);
                if (state_ == State::Closing) {
                    closingSince = now;
                }
            }
            // A file being closed waits for an encoder that still takes sound, however slowly,
            // but not for one that takes nothing at all.
            if (closingSince && now - std::max(lastProgress, *closingSince) > limits_.stopTimeout) {
                process->kill();
                std::uint64_t unwritten = 0;
                {
                    std::lock_guard lock(mutex_);
                    unwritten = queueFrames_ + left / 4;
                    for (Chunk& rest : queue_) {
                        recycle(std::move(rest));
                    }
                    queue_.clear();
                    queueFrames_ = 0;
                    forgetGiven();
                    result_ = false;
                }
                log("Encoder " + name_ + " took no sound for " +
                    seconds(static_cast<std::uint64_t>(limits_.stopTimeout.count()), 1000) +
                    " s while its file was being closed: killed; " + seconds(unwritten, rate) +
                    " s of sound not written" + errorTail(process->errorOutput()));
                reportDrops(true);
                return;
            }
        }

        if (!have && closing) {
            const bool ok = finish(*process);
            reportDrops(true);
            std::lock_guard lock(mutex_);
            forgetGiven();
            result_ = ok;
            return;
        }
    }
}

// Closes the encoder's input once everything is written and waits for its end.
bool EncoderFeed::Impl::finish(EncoderProcess& process) {
    process.closeInput();
    if (!process.waitEnd(limits_.stopTimeout)) {
        process.kill();
        log("Encoder " + name_ + " had not ended " +
            seconds(static_cast<std::uint64_t>(limits_.stopTimeout.count()), 1000) +
            " s after its input was closed: killed" + errorTail(process.errorOutput()));
        return false;
    }
    if (process.exitStatus() != 0) {
        log("Encoder " + name_ + " ended with " +
            (process.termSignal() != 0 ? "signal " + std::to_string(process.termSignal())
                                       : "status " + std::to_string(process.exitStatus())) +
            diskFull(output_) + errorTail(process.errorOutput()));
        return false;
    }
    return true;
}

// The encoder ended (or closed its input) while it was recording. What it still held is lost
// with it, so the newest sound given to it (EncoderLimits::replaySeconds) is held for the next
// encoder, before the sound still queued for this one and all that comes until the next one
// starts (up to EncoderLimits::holdSeconds, the newest).
void EncoderFeed::Impl::ended(EncoderProcess& process, int rate) {
    if (!process.waitEnd(std::chrono::milliseconds(1000))) {
        process.kill();
    }
    std::uint64_t again = 0;
    {
        std::lock_guard lock(mutex_);
        // Older than anything held already (the queue was filled before the hold began, and
        // what was given before the queue).
        while (!queue_.empty()) {
            heldFrames_ += queue_.back().frames();
            held_.push_front(std::move(queue_.back()));
            queue_.pop_back();
        }
        queueFrames_ = 0;
        again = givenFrames_;
        while (!given_.empty()) {
            heldFrames_ += given_.back().frames();
            held_.push_front(std::move(given_.back()));
            given_.pop_back();
        }
        givenFrames_ = 0;
        while (held_.size() > 1 &&
               heldFrames_ > static_cast<std::size_t>(limits_.holdSeconds * held_.front().rate)) {
            heldFrames_ -= held_.front().frames();
            heldDropped_ += held_.front().frames();
            recycle(std::move(held_.front()));
            held_.pop_front();
        }
        result_ = false;
        if (state_ == State::Running) {
            state_ = State::Failed;
        }
    }
    log("Encoder " + name_ + " ended unexpectedly (" +
        (process.termSignal() != 0 ? "signal " + std::to_string(process.termSignal())
                                   : "status " + std::to_string(process.exitStatus())) +
        ")" + diskFull(output_) + "; the last " + seconds(again, rate) +
        " s given to it, and what follows, are held for the next file" + errorTail(process.errorOutput()));
    reportDrops(true);
}

// A batch the encoder has been given (mutex_ held): kept as the newest of what may be given
// again, the oldest beyond EncoderLimits::replaySeconds recycled.
void EncoderFeed::Impl::keepGiven(std::deque<Chunk>& batch) {
    for (Chunk& chunk : batch) {
        givenFrames_ += chunk.frames();
        given_.push_back(std::move(chunk));
    }
    batch.clear();
    while (!given_.empty() && givenFrames_ - given_.front().frames() >=
                                  static_cast<std::size_t>(limits_.replaySeconds * given_.front().rate)) {
        givenFrames_ -= given_.front().frames();
        recycle(std::move(given_.front()));
        given_.pop_front();
    }
}

// The encoder's file is closed (mutex_ held): nothing it was given is needed again.
void EncoderFeed::Impl::forgetGiven() {
    for (Chunk& chunk : given_) {
        recycle(std::move(chunk));
    }
    given_.clear();
    givenFrames_ = 0;
}

// Drops are logged from the writer thread, at most every few seconds, never from push().
void EncoderFeed::Impl::reportDrops(bool now) {
    const auto time = Clock::now();
    if (!now && lastDropLog_ != Clock::time_point{} && time - lastDropLog_ < kDropLogInterval) {
        return;
    }
    std::uint64_t frames = 0;
    int rate = 0;
    {
        std::lock_guard lock(mutex_);
        frames = std::exchange(unloggedDrops_, 0);
        rate = dropRate_;
    }
    if (frames == 0) {
        return;
    }
    lastDropLog_ = time;
    log("Encoder " + name_ + " is falling behind: its queue of " +
        seconds(static_cast<std::uint64_t>(limits_.queueSeconds * 1000), 1000) + " s is full and " +
        seconds(frames, rate) + " s of the oldest sound (" + std::to_string(frames) +
        " frames) were dropped; " + std::to_string(droppedFrames()) + " frames dropped in all");
}

EncoderFeed::EncoderFeed(LogCallback log, EncoderLimits limits)
    : d(std::make_unique<Impl>(std::move(log), limits)) {}

EncoderFeed::~EncoderFeed() {
    const int error = lastError(); // freeing a channel leaves no "no encoder" error behind
    d->stop();
    setLastError(error);
}

void EncoderFeed::push(const std::int16_t* stereo, std::size_t frames, int rate) {
    d->push(stereo, frames, rate);
}

bool EncoderFeed::start(const std::string& commandLine, int outputRate, int channelRate,
                        const std::string& outputPath) {
    return d->start(commandLine, outputRate, channelRate, outputPath);
}

bool EncoderFeed::stop() {
    return d->stop();
}

void EncoderFeed::hold() {
    d->hold();
}

bool EncoderFeed::running() const {
    return d->running();
}

std::uint64_t EncoderFeed::droppedFrames() const {
    return d->droppedFrames();
}

} // namespace audio::detail
