#pragma once

// Turns the channel's sound (interleaved signed 16-bit stereo at the channel's rate) into
// the bytes an encoder reads: interleaved signed 16-bit little-endian stereo at the rate its
// command line declares, resampled with libswresample where the two rates differ.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace audio::detail {

class EncoderResampler {
public:
    explicit EncoderResampler(int outputRate);
    ~EncoderResampler();
    EncoderResampler(const EncoderResampler&) = delete;
    EncoderResampler& operator=(const EncoderResampler&) = delete;

    // Appends the converted sound to out. A change of input rate flushes what the previous
    // rate left in the filter first. False when the resampler cannot be set up.
    bool convert(const std::int16_t* stereo, std::size_t frames, int inputRate,
                 std::vector<std::uint8_t>& out);
    // Appends what is still held in the filter (end of a file).
    void flush(std::vector<std::uint8_t>& out);

    int outputRate() const { return outputRate_; }

private:
    struct SwrDeleter {
        void operator()(SwrContext* context) const;
    };

    bool setUp(int inputRate);
    void run(const std::uint8_t* input, int frames, std::vector<std::uint8_t>& out);

    int outputRate_;
    int inputRate_ = 0;
    std::unique_ptr<SwrContext, SwrDeleter> swr_;
};

} // namespace audio::detail
