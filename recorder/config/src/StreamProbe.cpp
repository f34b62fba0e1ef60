/*
 * Probes a stream address for its bit rate and sample rate under a time limit that the caller can
 * cancel. A Deadline starts a watcher thread that sets a shared stop flag when the limit passes or
 * the caller cancels; both the codec reader and the sound system are given that flag. MMS and AAC
 * addresses are read only for the codec's bit rate. Other addresses are opened as a channel, first
 * as a plain URL and then as HLS, and the bit rate comes from an icy-br header while the sample
 * rate comes from the channel info. probedQuality turns a result into choice values, and
 * fallbackQuality gives a fixed pair.
 */
#include "config/StreamProbe.h"

#include "audio/SoundSystem.h"
#include "config/CodecBitrate.h"
#include "config/QualityChoices.h"
#include "config/StreamAddressKind.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace config {

namespace {

// How often the watcher wakes to look at the caller's cancel flag, which sends no notification of
// its own.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

// Sets `stop` when the time limit passes or the caller cancels, until dismissed.
class Deadline {
public:
    // thread_ is declared last, so stop_, expired_, mutex_, cv_ and done_ are already built when
    // the watcher thread starts using them through this.
    Deadline(std::chrono::milliseconds limit, CancelFlag cancel)
        : stop_(std::make_shared<std::atomic<bool>>(false)),
          thread_([this, limit, cancel = std::move(cancel)] { watch(limit, cancel); }) {}
    // Setting done_ under the mutex and then notifying wakes the watcher without a missed wakeup,
    // and the join keeps the thread from outliving the members it uses.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // The shared pointer lets openers keep the stop flag; it is set once the watcher ends, whether
    // by timeout, by cancel or by the destructor.
    CancelFlag flag() const { return stop_; }
    bool expired() const { return expired_.load(); }

private:
    // The loop ends on dismissal, on cancel or at the limit; only the limit sets expired_. This
    // lets the caller tell a timeout apart from a cancel.
    void watch(std::chrono::milliseconds limit, const CancelFlag& cancel) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex_);
        while (!done_) {
            if (isCancelled(cancel))
                break;
            if (std::chrono::steady_clock::now() >= end) {
                expired_ = true;
                break;
            }
            cv_.wait_for(lock, kCancelPoll);
        }
        // Set on every exit, so anything still holding the flag stops after the Deadline goes
        // away.
        stop_->store(true);
    }

    std::shared_ptr<std::atomic<bool>> stop_;
    std::atomic<bool> expired_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false; // guarded by mutex_
    std::thread thread_;
};

// Takes the first header that starts with "icy-br:" in exactly that case, and returns its value
// untrimmed: "icy-br:128" gives "128". Returns empty when there is no such header.
QString icyBitrate(const std::vector<std::string>& lines) {
    static const std::string prefix = "icy-br:";
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return QString::fromLatin1(line.substr(prefix.size()));
    }
    return {};
}

} // namespace

ProbeResult VerificaStreaming(audio::SoundSystem& som, const QString& url, const ProbeOptions& options,
                              const CancelFlag& cancel) {
    ProbeResult result;
    result.kind = ClassificaEndereco(url);
    const Deadline deadline(options.timeLimit, cancel);
    // A cancel from the caller reports Cancelled. A timeout reports NotOpened, even if the caller
    // also cancelled after the limit passed.
    const auto notOpened = [&] {
        result.outcome = isCancelled(cancel) && !deadline.expired() ? ProbeResult::Outcome::Cancelled
                                                                    : ProbeResult::Outcome::NotOpened;
        return result;
    };
    if (result.kind == QLatin1String("MMS") || result.kind == QLatin1String("AAC")) {
        // Only the bit rate, as the container or codec tells it; the sample rate is not taken.
        CodecBitrateResult codec;
        try {
            codec = codecBitrate(url, deadline.flag());
        } catch (...) {
            codec = {};
        }
        if (!codec.opened)
            return notOpened();
        result.outcome = ProbeResult::Outcome::Opened;
        if (codec.bitsPerSecond)
            result.sRetornoBitrate = QString::number(*codec.bitsPerSecond / 1000);
        return result;
    }
    audio::StreamOptions streamOptions;
    streamOptions.statusLines = false;
    streamOptions.autoFree = false;
    streamOptions.cancel = deadline.flag();
    const std::string address = url.toStdString();

    audio::Handle channel = 0;
    // A failure inside the sound layer counts as a stream that could not be opened.
    try {
        channel = som.openUrl(address, streamOptions, {});
        // HLS is tried only when the first open failed and the stop flag is still clear, so a
        // timeout or cancel does not start a second attempt.
        if (channel == 0 && !deadline.flag()->load())
            channel = som.openHlsUrl(address, streamOptions, {});
    } catch (...) {
        channel = 0;
    }
    if (channel == 0)
        return notOpened();
    const auto info = som.info(channel);
    std::vector<std::string> headers = som.httpHeaders(channel);
    // ICY headers are read only when the channel gave no HTTP headers.
    if (headers.empty())
        headers = som.icyHeaders(channel);
    // The channel is opened without auto-free, so it is freed here, after info and headers are
    // read and before the result is built.
    som.freeChannel(channel);

    result.outcome = ProbeResult::Outcome::Opened;
    result.sRetornoBitrate = icyBitrate(headers);
    // A zero or missing sample rate leaves the frequency empty.
    if (info && info->sampleRate > 0)
        result.sRetornoFrequencia = QString::number(info->sampleRate);
    return result;
}

ProbedQuality probedQuality(const ProbeResult& result) {
    // The sample rate choice is made only when a frequency was found; otherwise it stays empty.
    const bool ok = !result.sRetornoFrequencia.isEmpty();
    return {QString::number(AjustaBitrate(result.sRetornoBitrate)),
            ok ? samplerateChoice(result.sRetornoFrequencia.toInt()) : QString()};
}

// A fixed 32 and 32000, in the same text forms that probedQuality returns.
ProbedQuality fallbackQuality() {
    return {QStringLiteral("32"), QStringLiteral("32000")};
}

} // namespace config
