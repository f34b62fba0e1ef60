/*
 * Passes 16-bit stereo through untouched while the input rate equals the output rate and no filter
 * is live. Otherwise it builds a libswresample context for the current input rate when first
 * needed and runs each block through it. When the rate changes, or at the end of a file, it
 * flushes what the filter still holds and drops the context, so the next block that needs one
 * builds it for its own rate. All output is appended to the caller's vector.
 */
#include "EncoderResampler.h"

#include <bit>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace audio::detail {

namespace {
// Converts frame counts to bytes: 1024 frames take 4096 bytes.
constexpr std::size_t kFrameBytes = 4; // two 16-bit samples

// The byte order an encoder reads is little-endian; so is every machine this runs on.
static_assert(std::endian::native == std::endian::little, "raw encoder input is s16le");
} // namespace

void EncoderResampler::SwrDeleter::operator()(SwrContext* context) const {
    swr_free(&context);
}

EncoderResampler::EncoderResampler(int outputRate) : outputRate_(outputRate) {}

EncoderResampler::~EncoderResampler() = default;

// On failure swr_ and inputRate_ keep their old values, so a failed set-up changes nothing.
bool EncoderResampler::setUp(int inputRate) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_S16, outputRate_, &stereo, AV_SAMPLE_FMT_S16,
                            inputRate, 0, nullptr) < 0 ||
        context == nullptr) {
        // Frees whatever the allocation left behind before it failed.
        swr_free(&context);
        return false;
    }
    // Owned before swr_init so that a failed init still frees the context when this pointer goes
    // out of scope.
    std::unique_ptr<SwrContext, SwrDeleter> owned(context);
    if (swr_init(owned.get()) < 0) {
        return false;
    }
    swr_ = std::move(owned);
    inputRate_ = inputRate;
    return true;
}

void EncoderResampler::run(const std::uint8_t* input, int frames, std::vector<std::uint8_t>& out) {
    // An upper bound on the frames this call can make, counting what the filter already holds.
    // With null input and zero frames it is what a drain can give back.
    const int room = swr_get_out_samples(swr_.get(), frames);
    if (room <= 0) {
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(room) * kFrameBytes);
    std::uint8_t* target = out.data() + at;
    const int made = swr_convert(swr_.get(), &target, room, input != nullptr ? &input : nullptr, frames);
    // Shrinks to the frames actually made; a negative result appends nothing.
    out.resize(at + static_cast<std::size_t>(made > 0 ? made : 0) * kFrameBytes);
}

bool EncoderResampler::convert(const std::int16_t* stereo, std::size_t frames, int inputRate,
                               std::vector<std::uint8_t>& out) {
    // Equal rates and no live filter: a straight copy.
    if (inputRate == outputRate_ && !swr_) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(stereo);
        out.insert(out.end(), bytes, bytes + frames * kFrameBytes);
        return true;
    }
    // A live filter built for another rate is drained first, so its tail comes before the new
    // samples. Flushing clears swr_, so the steps below see no filter.
    if (swr_ && inputRate != inputRate_) {
        flush(out);
    }
    // Example with an output rate of 48000: a 44100 block builds the filter, then a 48000 block
    // flushes it and is copied here.
    if (inputRate == outputRate_) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(stereo);
        out.insert(out.end(), bytes, bytes + frames * kFrameBytes);
        return true;
    }
    // A live filter that reaches this point was built for this same input rate and is reused.
    if (!swr_ && !setUp(inputRate)) {
        return false;
    }
    run(reinterpret_cast<const std::uint8_t*>(stereo), static_cast<int>(frames), out);
    return true;
}

void EncoderResampler::flush(std::vector<std::uint8_t>& out) {
    if (!swr_) {
        return;
    }
    // Null input with zero frames drains the filter's held samples.
    run(nullptr, 0, out);
    swr_.reset();
    inputRate_ = 0;
}

} // namespace audio::detail
