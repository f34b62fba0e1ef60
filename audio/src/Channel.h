#pragma once

// One stream channel: a download thread that receives the stream into the download buffer
// (HTTP), a decode thread that demuxes and decodes it, and what the sound goes to: the
// encoder feed at full volume, the playback source at the channel's volume, the spectrum.
// Decoding runs as data arrives once the channel is played or an encoder is attached; until
// then received bytes wait in the download buffer, which is what the buffer wait measures.
// libswresample turns each decoded frame into interleaved signed 16-bit stereo, the encoders'
// format; the spectrum keeps a copy of the latest, and only a channel that is heard converts
// its sound to float for the output.

#include "DownloadBuffer.h"
#include "Ffmpeg.h"
#include "HlsResources.h"
#include "PlaybackSource.h"
#include "SoundFft.h"
#include "StreamLimits.h"
#include "audio/Output.h"
#include "audio/SoundSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio::detail {

class EncoderFeed;

struct ChannelSetup {
    Handle handle = 0;
    std::string url;
    bool hls = false;
    StreamOptions options;
    DownloadCallback onDownload;
    bool playlistProcessing = true;
    int stallTimeoutMs = 15000;
    int playbackBufferMs = 750;
    std::string tlsCaFile;    // empty: the system's certificate store
    Output* output = nullptr; // outlives the channel
    LogCallback log;
    // Decode thread: the stream ended by itself (server closed, network error, stall).
    std::function<void(Handle)> onEnded;
};

class Channel {
public:
    // The download buffer: a 32 kbit/s stream (4 KB/s) fills 75 % of it in 6 s even
    // without a burst from the server; 128 kbit/s in 1.5 s.
    static constexpr std::size_t DownloadBufferSize = 32 * 1024;
    // The download thread reads what the socket gathered meanwhile, up to a block at a time,
    // and the decoder wakes once per block: half a second's worth for a channel that only
    // records (20 KB of a 320 kbit/s stream), a quarter of a second while the channel opens
    // or is heard, so that its sound reaches the output's buffer in small steps. (Longer
    // would make the sound reach the encoders in coarser steps: a file cut would then miss
    // more of its last second, which the next file holds instead.)
    static constexpr std::chrono::milliseconds kGatherTime{500};
    static constexpr std::chrono::milliseconds kHeardGatherTime{250};
    static constexpr std::size_t kReadBlock = 24 * 1024;
    // Sound outside these bounds is no broadcast: a resampler set up for a rate of millions of
    // Hz takes seconds and hundreds of MB, and the encoders' queue bounds lose their meaning.
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;
    static constexpr int kMaxChannels = 8;

    explicit Channel(ChannelSetup setup);
    ~Channel(); // finish()
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Opening thread: starts the threads and waits until the stream's format is known and
    // its first sound decoded. Ok or an error code (the channel is then finished).
    int open();

    // Any thread. The stream stops; does not wait. byUser: no download callback starts
    // after this returns (unless called from inside one).
    void release(bool byUser);
    // Any thread but the channel's own: stops and joins the threads, stops the encoder (its
    // file closed) and leaves the output. Idempotent.
    void finish();

    Handle handle() const { return setup_.handle; }
    std::int64_t filePosition(FilePosition which) const;
    Activity activity() const;
    ChannelInfo info() const;
    std::vector<std::string> headerLines() const;
    std::vector<std::string> icyLines() const;
    bool play();
    void stop();
    void setVolume(float volume);
    bool fft(float magnitudes[SoundFft::Bins]) const;
    void setFreeCallback(FreeCallback onFree);
    FreeCallback takeFreeCallback();

    bool startEncoder(const std::string& commandLine, int outputRate);
    bool stopEncoder();
    bool encoderRunning() const;
    std::uint64_t droppedEncoderFrames() const;

private:
    using Clock = std::chrono::steady_clock;

    // Download thread.
    void runDownload();
    int connect(std::string url, OpenedIoPtr& io, std::string& firstBytes);
    void deliverBlock(const char* data, std::size_t length);
    std::chrono::milliseconds gatherTime() const;

    // Decode thread.
    void runDecode();
    int openFromBuffer();
    int openHls();
    void setTlsVerification(AVDictionary** options) const;
    void addHlsRequestOptions(AVDictionary** options) const;
    int openDecoder();
    bool soundAccepted(int sampleRate, int channels);
    bool waitUntilActive();
    int decodePacket(const AVPacket* packet);
    bool convert(const AVFrame* frame);
    void deliver(const std::int16_t* stereo, std::size_t frames, int rate);
    static int readFromBuffer(void* self, uint8_t* buf, int size);

    // Either thread.
    void callDownload(const char* data, std::size_t length);
    void setOpenResult(int error);
    static int interrupted(void* self);
    bool active() const;
    bool opened() const;
    void log(const std::string& line) const;
    // The limits' failure, logged once with `what` before its cause; Ok when none.
    int limitFailure(const std::string& what);

    const ChannelSetup setup_;
    DownloadBuffer buffer_{DownloadBufferSize};
    SoundFft spectrum_;
    StreamLimits limits_{std::chrono::milliseconds(setup_.stallTimeoutMs)};
    std::atomic<bool> limitLogged_{false};

    // Started by open() and joined by finish(), both under threadsMutex_, so that a channel
    // freed while it opens either has its threads joined or never starts them.
    std::mutex threadsMutex_;
    std::thread download_;
    std::thread decode_;

    // Opening hand-over.
    mutable std::mutex openMutex_;
    std::condition_variable openDecided_;
    bool decided_ = false; // guarded by openMutex_
    int openError_ = Ok;   // guarded by openMutex_

    // Activation and state; stateMutex_ guards the waits and the publication of objects.
    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> played_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> openedOk_{false};
    std::atomic<int> downloadError_{Ok};
    std::atomic<std::int64_t> lastData_{0}; // steady ns of the latest data
    std::atomic<int> sampleRate_{0};
    std::atomic<int> channels_{0};
    std::shared_ptr<PlaybackSource> playbackOwner_; // guarded by stateMutex_, set once
    std::atomic<PlaybackSource*> playback_{nullptr};
    std::unique_ptr<EncoderFeed> feedOwner_; // guarded by stateMutex_, set once
    std::atomic<EncoderFeed*> feed_{nullptr};

    mutable std::mutex headerMutex_;
    std::vector<std::string> headers_; // guarded by headerMutex_
    std::string mime_;                 // guarded by headerMutex_

    std::mutex callbackMutex_; // held while the download callback runs
    std::mutex freeMutex_;
    FreeCallback onFree_; // guarded by freeMutex_
    std::mutex finishMutex_;
    std::mutex encoderMutex_; // serialises encoder start, stop and the feed's end

    // Decode thread only. The HLS reader's resources outlive the format that reads them.
    std::unique_ptr<HlsResources> hlsResources_;
    FormatInputPtr format_;
    IoContextPtr io_;
    CodecContextPtr codec_;
    SwrPtr converter_;
    int converterRate_ = 0;
    int converterFormat_ = -1;
    AVChannelLayout converterLayout_{};
    int audioStream_ = -1;
    FramePtr frame_;
    PacketPtr packet_;
    std::vector<std::int16_t> converted_; // the decoder's sound as the encoders take it
    std::vector<std::int16_t> pending_;   // sound decoded while opening, delivered once active
    std::vector<float> heard_;            // what goes to the output, for a channel heard
    bool opening_ = true;
    int verifyFrames_ = 1; // frames that must decode in a row before the stream counts as open
    int decodedFrames_ = 0;
};

} // namespace audio::detail
