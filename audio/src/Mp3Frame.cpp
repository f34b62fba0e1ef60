/*
 * Parses a four-byte MPEG audio frame header into bitrate, sample rate and frame length in bytes.
 * It returns nullopt for a missing sync, a reserved version, layer or rate, or a free-format or
 * invalid bitrate index.
 */
#include "Mp3Frame.h"

namespace audio::detail {

std::optional<Mp3FrameHeader> readMp3FrameHeader(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version = (data[1] >> 3) & 3; // 0: MPEG 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
    const int layer = (data[1] >> 1) & 3;   // 1: III, 2: II, 3: I, 0: reserved
    const int bitrateIndex = (data[2] >> 4) & 15;
    const int rateIndex = (data[2] >> 2) & 3;
    const int padding = (data[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return std::nullopt;
    }
    static constexpr int kRates[3] = {44100, 48000, 32000};
    static constexpr int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG 1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG 1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG 1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG 2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG 2/2.5 layers II, III
    };
    const bool mpeg1 = version == 3;
    const int layerNumber = 4 - layer; // 1, 2 or 3
    const int table = mpeg1 ? layerNumber - 1 : (layerNumber == 1 ? 3 : 4);
    Mp3FrameHeader h;
    h.bitrateKbps = kBitrates[table][bitrateIndex];
    // MPEG 2 halves the rate and MPEG 2.5 quarters it, so 44100, for example, becomes 11025.
    h.sampleRate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
    if (layerNumber == 1) {
        h.length = (12 * h.bitrateKbps * 1000 / h.sampleRate + padding) * 4;
    } else if (layerNumber == 3 && !mpeg1) {
        h.length = 72 * h.bitrateKbps * 1000 / h.sampleRate + padding;
    } else {
        // For example, MPEG 1 layer III at 128 kbps and 44100 Hz gives 144 × 128000 / 44100 = 417
        // after integer division, or 418 with padding.
        h.length = 144 * h.bitrateKbps * 1000 / h.sampleRate + padding;
    }
    return h;
}

} // namespace audio::detail
