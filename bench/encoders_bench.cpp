// Cost of feeding encoders: N channels, each pushing S seconds of 44.1 kHz stereo sound into
// its own encoder feed, paced at X times real time. Reports our process's CPU per second of
// audio per channel (conversion, queues, writer threads, pipes), the encoders' CPU, the peak
// resident memory and the dropped frames.
//   audio_encoders_bench [N=20] [S=30] [X=4] [lame|null]
// "lame" runs the recorder's MP3 command line through build/bin/Encoders/lame; "null" runs
// the test encoder that reads and discards, so that only our own side is measured.

#include "EncoderFeed.h"
#include "ProcessStats.h"
#include "audio/CommandLine.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    const int channels = argc > 1 ? std::atoi(argv[1]) : 20;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const double speed = argc > 3 ? std::atof(argv[3]) : 4.0;
    const std::string kind = argc > 4 ? argv[4] : "lame";
    const int rate = 44100;
    const auto folder = std::filesystem::temp_directory_path() / "audivane-encoders-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    const long baseKiB = bench::peakKiB();
    std::vector<std::unique_ptr<audio::detail::EncoderFeed>> feeds;
    for (int c = 0; c < channels; ++c) {
        feeds.push_back(std::make_unique<audio::detail::EncoderFeed>(
            [](const std::string& line) { std::fprintf(stderr, "log: %s\n", line.c_str()); }));
        const std::string file = audio::quoteArgument((folder / (std::to_string(c) + ".mp3")).string());
        const std::string name = audio::quoteArgument("Bench");
        const std::string line =
            kind == "lame"
                ? "\"" + std::string(AUDIVANE_ENCODERS_DIR) +
                      "/lame\" --priority 0 --alt-preset standard  -r -s 44100 -b 128 --cbr --tt " + name +
                      " --ta " + name + " - -o " + file
                : audio::quoteArgument(AUDIO_TEST_ENCODER) + " null " + file;
        if (!feeds.back()->start(line, 0, rate)) {
            std::fprintf(stderr, "cannot start encoder %d\n", c);
            return 1;
        }
    }

    // A tone with some noise, in blocks of one MP3 frame, as a decoder would push them.
    const std::size_t block = 1152;
    std::vector<std::int16_t> sound(block * 2);
    unsigned noise = 1;
    const double cpuBefore = bench::cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t total = static_cast<std::size_t>(seconds) * rate;
    for (std::size_t at = 0; at < total; at += block) {
        for (std::size_t i = 0; i < block; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(at + i) / rate;
            const float v = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * t)) +
                            0.05f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
            sound[2 * i] = sound[2 * i + 1] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
        }
        for (auto& feed : feeds) {
            feed->push(sound.data(), block, rate);
        }
        std::this_thread::sleep_until(
            start + std::chrono::duration<double>(static_cast<double>(at + block) / rate / speed));
    }
    const long peak = bench::peakKiB();
    std::uint64_t dropped = 0;
    for (auto& feed : feeds) {
        dropped += feed->droppedFrames();
        feed->stop();
    }
    const double ours = bench::cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const double encoders = bench::cpuSeconds(RUSAGE_CHILDREN);
    const double audio = static_cast<double>(seconds) * channels;
    std::printf("channels %d, %d s each at %.1fx real time, encoder %s\n", channels, seconds, speed,
                kind.c_str());
    std::printf("our process: %.3f ms CPU per second of audio per channel\n", 1000.0 * ours / audio);
    std::printf("encoders:    %.3f ms CPU per second of audio per channel\n", 1000.0 * encoders / audio);
    std::printf("peak resident memory: %.2f MiB above start, %.3f MiB per channel\n",
                static_cast<double>(peak - baseKiB) / 1024.0,
                static_cast<double>(peak - baseKiB) / 1024.0 / channels);
    std::printf("dropped frames: %llu\n", static_cast<unsigned long long>(dropped));
    std::filesystem::remove_all(folder);
    return 0;
}
