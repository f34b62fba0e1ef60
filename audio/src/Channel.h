#pragma once

// One stream channel: a download thread that receives the stream into the download buffer
// (HTTP), a decode thread that demuxes and decodes it, and what the sound goes to: the
// encoder feed at full volume, the playback source at the channel's volume, the spectrum.
// Decoding runs as data arrives once the channel is played or an encoder is attached; until
// then received bytes wait in the download buffer, which is what the buffer wait measures.
// The channel's parts, each in its own file: StreamAddress (which address to read: address
// checks, playlists), StreamConnection (the HTTP request with its TLS options), StreamDecoder
// (open, probe, decode, conversion). This file holds the lifecycle: the two threads, the
// channel's state and where its sound goes; ChannelRecording.cpp the files it is recorded to
// (an encoder fed with its sound, or a copy of its own packets: StreamCopy).
//
// Lock order (a lock may be taken while holding those before it, never the other way):
//   callbackMutex_  held while the user's download callback runs
//   finishMutex_
//   threadsMutex_   finish() joins the threads under it; they never take it
//   encoderMutex_
//   routeMutex_     where each packet goes (copy, decoder, which encoder feed), decided whole
//   stateMutex_
//   openMutex_      (the download thread's gather wait reads it under stateMutex_)
// headerMutex_ and freeMutex_ are taken alone. The locks of the download buffer, the encoder
// feed, the stream copy, the playback source and the output come after all of these.
//
// Closing: markClosing() is the one way a channel starts to close (freed by its user, finished,
// or failed to open). closing_ is set under stateMutex_, so that no wait on stateChanged_ misses
// it, and the download buffer is closed, so that neither thread waits on it any more.

#include "DownloadBuffer.h"
#include "SoundFft.h"
#include "StreamAddress.h"
#include "StreamConnection.h"
#include "StreamCopy.h"
#include "StreamDecoder.h"
#include "StreamLimits.h"
#include "audio/Output.h"
#include "audio/SoundSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace audio::detail {

class EncoderFeed;
class PlaybackSource;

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

class Channel final : private StreamDecoder::Host {
public:
    // The download buffer: a 32 kbit/s stream (4 KB/s) fills 75 % of it in 6 s even
    // without a burst from the server; 128 kbit/s in 1.5 s.
    static constexpr std::size_t kDownloadBufferSize = 32 * 1024;
    // The download thread reads what the socket gathered meanwhile, up to a block at a time,
    // and the decoder wakes once per block: half a second's worth for a channel that only
    // records (20 KB of a 320 kbit/s stream), a quarter of a second while the channel opens
    // or is heard, so that its sound reaches the output's buffer in small steps. (Longer
    // would make the sound reach the encoders in coarser steps: a file cut would then miss
    // more of its last second, which the next file holds instead.) A channel whose stream is
    // copied and whose sound nobody wants gathers a second, as the encoders get their sound
    // in batches of a second: each wake costs more than the copy's work, and a cut falls on
    // a frame whenever it comes.
    static constexpr std::chrono::milliseconds kGatherTime{500};
    static constexpr std::chrono::milliseconds kHeardGatherTime{250};
    static constexpr std::chrono::milliseconds kCopyGatherTime{1000};
    static constexpr std::size_t kReadBlock = 24 * 1024;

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
    // The level the channel is heard at: 1 until a volume is set.
    float volume() const;
    bool fft(float magnitudes[SoundFft::Bins]) const;
    void setFreeCallback(FreeCallback onFree);
    FreeCallback takeFreeCallback();

    bool startEncoder(const std::string& commandLine, int outputRate);
    bool startCopy(const std::string& path, const CopyTags& tags);
    std::optional<StreamFormat> streamFormat() const;
    bool stopEncoder();
    bool encoderRunning() const;
    bool copyStreamChanged() const;
    std::uint64_t droppedEncoderFrames() const;

private:
    using Clock = std::chrono::steady_clock;

    // Download thread.
    void runDownload();
    void deliverBlock(const char* data, std::size_t length);
    std::chrono::milliseconds gatherTime() const;

    // Decode thread.
    void runDecode();
    bool waitUntilActive();

    // What the parts ask of the channel (StreamDecoder::Host), on their threads.
    bool closing() const override { return closing_; }
    void log(const std::string& line) const override;
    int limitFailure(const std::string& what) override;
    std::string contentType() const override;
    int downloadError() const override { return downloadError_; }
    void packetRead(const char* data, std::size_t length) override;
    void sound(const std::int16_t* stereo, std::size_t frames, int rate) override;
    bool streamPacket(const AVPacket& packet, std::vector<PacketPtr>& decodeFirst) override;
    void newHeaders(const AVStream& stream) override;
    void caughtUp() override;
    bool soundWanted() const; // under routeMutex_

    // Either thread.
    void markClosing();
    void callDownload(const char* data, std::size_t length);
    void setOpenResult(int error);
    static int interrupted(void* self);
    bool active() const;
    bool opened() const;

    const ChannelSetup setup_;
    DownloadBuffer buffer_{kDownloadBufferSize};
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
    std::atomic<bool> closing_{false}; // set by markClosing() only
    std::atomic<bool> released_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> played_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> openedOk_{false};
    std::atomic<int> downloadError_{Ok};
    std::atomic<std::int64_t> lastData_{0};         // steady ns of the latest data
    std::shared_ptr<PlaybackSource> playbackOwner_; // guarded by stateMutex_, set once
    std::atomic<PlaybackSource*> playback_{nullptr};
    std::unique_ptr<EncoderFeed> feedOwner_; // guarded by stateMutex_, set once
    std::uint64_t droppedEarlier_ = 0;       // guarded by stateMutex_: of feeds gone
    std::atomic<EncoderFeed*> feed_{nullptr};

    // The copy of the stream's own packets; routeMutex_ makes each packet's way (copied, held,
    // decoded into which feed) one decision against the starts and stops of files.
    std::mutex routeMutex_;
    StreamCopy copy_{setup_.log, 10.0}; // held as long as the encoder feed holds sound
    std::atomic<bool> copying_{false};  // a copy file is being written
    EncoderFeed* packetFeed_ = nullptr; // decode thread: where this packet's sound goes
    // Feeds a copy replaced: the decode thread may still push the packet it routed there; it
    // frees them at its next routing (guarded by routeMutex_).
    std::vector<std::unique_ptr<EncoderFeed>> retiredFeeds_;
    mutable std::atomic<std::int64_t> spectrumAsked_{0}; // steady ns of the latest fft() call

    mutable std::mutex headerMutex_;
    std::vector<std::string> headers_; // guarded by headerMutex_
    std::string mime_;                 // guarded by headerMutex_

    std::mutex callbackMutex_; // held while the download callback runs
    std::mutex freeMutex_;
    FreeCallback onFree_; // guarded by freeMutex_
    std::mutex finishMutex_;
    std::mutex encoderMutex_; // serialises encoder start, stop and the feed's end

    std::vector<float> heard_; // decode thread: what goes to the output, for a channel heard

    // The parts. Declared last: the decoder's FFmpeg objects, freed first, may still call
    // interrupted(), which reads the members above.
    const StreamConnection connection_;
    const StreamAddress address_;
    StreamDecoder decoder_;
};

} // namespace audio::detail
