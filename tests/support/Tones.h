#pragma once

// Sine tones for the tests: sound whose frequency and length a test can check after it went
// through decoders, encoders, resamplers or the output.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

struct Tone {
    double hz = 440.0;
    int rate = 44100;
    // In the samples' own scale: 32767 is full scale for 16-bit samples, 1 for float ones.
    double amplitude = 16384.0;
    int channels = 2;

    // Sample `frame` of the tone: amplitude × sin(2π · hz · frame / rate).
    double at(std::int64_t frame) const;
    // Interleaved frames from frame `first` of the tone, the same on every channel (16-bit
    // samples rounded). A span of n × channels samples holds n frames.
    void fill(std::span<std::int16_t> interleaved, std::int64_t first = 0) const;
    void fill(std::span<float> interleaved, std::int64_t first = 0) const;
    std::vector<std::int16_t> s16(std::size_t frames, std::int64_t first = 0) const;
    std::vector<float> f32(std::size_t frames, std::int64_t first = 0) const;
};

// An MP3 file of `seconds` of a mono tone (amplitude 16000 of 16-bit), encoded by lame from the
// PATH at a constant bit rate. False when lame is missing or fails.
bool makeToneMp3(const std::string& path, double seconds, int rate = 22050, int kbps = 64, double hz = 440.0);

} // namespace testsupport
