#pragma once

// The header of one MPEG audio frame (layers I-III, MPEG 1, 2 and 2.5): what a frame declares
// of itself. A stream copied into a file is checked frame by frame with it.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace audio::detail {

struct Mp3FrameHeader {
    int bitrateKbps = 0; // 0 never: free-format frames are not taken
    int sampleRate = 0;  // Hz
    int length = 0;      // bytes of the whole frame, header and padding included
};

// The header at data[0..3]; nullopt when those bytes are no valid frame header.
std::optional<Mp3FrameHeader> readMp3FrameHeader(const std::uint8_t* data, std::size_t size);

} // namespace audio::detail
