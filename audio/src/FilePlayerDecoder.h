#pragma once

// Decodes one sound file with FFmpeg into interleaved stereo float at a given rate, block by
// block, and seeks to the millisecond. Used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace audio::detail {

class FilePlayerDecoder {
public:
    // Null (with the reason in `error`) when the file cannot be opened or holds no decodable sound.
    static std::unique_ptr<FilePlayerDecoder> open(const std::string& path, int outputRate,
                                                   std::string& error);
    ~FilePlayerDecoder();

    std::int64_t durationMs() const { return durationMs_; }
    int sampleRate() const { return sampleRate_; }
    int bitRateKbps() const { return bitRateKbps_; }

    // The next decode() starts exactly at `ms`.
    bool seek(std::int64_t ms);
    // Replaces `out` with the next block of frames; false at the end of the file or on an error
    // that ends decoding.
    bool decode(std::vector<float>& out);

    // FFmpeg's text for an AVERROR code.
    static std::string errorText(int code);

private:
    FilePlayerDecoder() = default;
    bool convert(AVFrame* frame, std::vector<float>& out);

    struct FormatCloser {
        void operator()(AVFormatContext* f) const;
    };
    struct CodecFreer {
        void operator()(AVCodecContext* c) const;
    };
    struct SwrFreer {
        void operator()(SwrContext* s) const;
    };
    struct PacketFreer {
        void operator()(AVPacket* p) const;
    };
    struct FrameFreer {
        void operator()(AVFrame* f) const;
    };

    std::unique_ptr<AVFormatContext, FormatCloser> format_;
    std::unique_ptr<AVCodecContext, CodecFreer> codec_;
    std::unique_ptr<SwrContext, SwrFreer> swr_;
    std::unique_ptr<AVPacket, PacketFreer> packet_;
    std::unique_ptr<AVFrame, FrameFreer> frame_;
    int stream_ = -1;
    int outputRate_ = 0;
    std::int64_t durationMs_ = 0;
    int sampleRate_ = 0;
    int bitRateKbps_ = 0;
    std::int64_t skipUntilSample_ = -1; // after a seek: samples (at the file's rate) to drop before this one
    bool draining_ = false;
    bool finished_ = false;
};

} // namespace audio::detail
