#pragma once

// A channel's decoder. It opens the received stream from the download buffer, with the
// server's content type as a hint, or an HLS stream through FFmpeg's HLS reader (every request
// of which goes through HlsResources); takes the first audio stream; and counts the stream open
// once its first frames decode in a row. Each packet is then decoded and converted by
// libswresample to interleaved signed 16-bit stereo at the stream's own rate, the encoders'
// format, and handed to the host; sound decoded while the stream opens is held until the
// channel is active. Every packet is handed to the host as read too (for a copy of the stream),
// and decoded only when the host asks for its sound. Decode thread only, but for info().

#include "Ffmpeg.h"
#include "HlsResources.h"
#include "StreamHost.h"
#include "audio/SoundSystem.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio::detail {

class DownloadBuffer;
class StreamConnection;
class StreamLimits;

class StreamDecoder {
public:
    // Sound outside these bounds is no broadcast: a resampler set up for a rate of millions of
    // Hz takes seconds and hundreds of MB, and the encoders' queue bounds lose their meaning.
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;
    static constexpr int kMaxChannels = 8;

    class Host : public StreamHost {
    public:
        // The server's content type (a stream from the download buffer).
        virtual std::string contentType() const = 0;
        // The download thread's failure, Ok while none (a stream from the download buffer).
        virtual int downloadError() const = 0;
        // A packet of an HLS stream as read: what the download callback gets of such a stream.
        virtual void packetRead(const char* data, std::size_t length) = 0;
        // Decoded sound, once the stream is open and the channel active.
        virtual void sound(const std::int16_t* stereo, std::size_t frames, int rate) = 0;
        // Each packet of the stream's sound, once the stream is open and the channel active
        // (those read while opening come first, in order). Returns whether it is to be
        // decoded; packets to decode before it (sound held back undecoded) come in decodeFirst.
        virtual bool streamPacket(const AVPacket& packet, std::vector<PacketPtr>& decodeFirst) = 0;
        // The stream goes on as a new logical stream with other headers, which the reader has
        // taken in (a chained Ogg Opus stream; Vorbis headers come as packets): before its
        // first packet.
        virtual void newHeaders(const AVStream& stream) = 0;
        // Everything the download buffer held has been read and the decoder is about to wait
        // for more: what waits to be put out in bigger pieces (a copy's frames) goes out now.
        virtual void caughtUp() = 0;

    protected:
        ~Host() = default;
    };

    struct Setup {
        std::string url;
        bool hls = false;
        DownloadBuffer* buffer = nullptr;             // outlives this; unused for HLS
        StreamLimits* limits = nullptr;               // outlives this
        const StreamConnection* connection = nullptr; // outlives this; HLS request options
        AVIOInterruptCB interrupt{};
    };

    StreamDecoder(Host& host, Setup setup);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Opens the stream and decodes its first sound. Ok, or an error code (its cause logged).
    int open();
    // Hands the sound decoded while opening to the host, once.
    void deliverPending();
    // Reads the next packet and decodes it if it is the stream's sound: 0, AVERROR(EAGAIN), or
    // the reader's error at the stream's end.
    int decodeNext();
    // Decodes what the decoder still holds, at the stream's end.
    void drain();

    // Any thread: the decoded sound's rate and channel count, 0 until known.
    ChannelInfo info() const { return ChannelInfo{sampleRate_, channels_}; }
    int sampleRate() const { return sampleRate_; }
    // Decode thread, once open: the stream whose packets are handed to the host.
    const AVStream* stream() const;
    // Decode thread: the packets read while opening, until deliverPending() hands them over.
    const std::vector<PacketPtr>& openingPackets() const { return pendingPackets_; }

private:
    int openFromBuffer();
    int openHls();
    int openDecoder();
    bool soundAccepted(int sampleRate, int channels);
    int decodePacket(const AVPacket* packet);
    bool headersChanged();
    void reopenCodec();
    bool convert(const AVFrame* frame);
    static int readFromBuffer(void* self, uint8_t* buf, int size);

    Host& host_;
    const Setup setup_;
    std::atomic<int> sampleRate_{0};
    std::atomic<int> channels_{0};

    // The HLS reader's resources outlive the format that reads them.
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
    std::vector<std::int16_t> converted_;   // the decoder's sound as the encoders take it
    std::vector<std::int16_t> pending_;     // sound decoded while opening, delivered once active
    std::vector<PacketPtr> pendingPackets_; // the packets read while opening, the same way
    std::vector<PacketPtr> decodeFirst_;
    bool opening_ = true;
    int verifyFrames_ = 1; // frames that must decode in a row before the stream counts as open
    int decodedFrames_ = 0;
    std::vector<std::uint8_t> headers_; // Opus: the headers the decoder was opened with
};

} // namespace audio::detail
