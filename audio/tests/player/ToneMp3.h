#pragma once

// Test fixture: an MP3 file of a sine tone of known length, encoded by lame from samples made
// here (mono, signed 16-bit). Header-only so that every test of the player can use it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace audio::testing {

inline bool makeToneMp3(const std::string& path, double seconds, int rate = 22050, int kbps = 64,
                        double hz = 440.0) {
    const std::string raw = path + ".raw";
    {
        std::FILE* f = std::fopen(raw.c_str(), "wb");
        if (f == nullptr) {
            return false;
        }
        const auto frames = static_cast<std::size_t>(seconds * rate);
        std::vector<std::int16_t> samples(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            samples[i] = static_cast<std::int16_t>(
                16000.0 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        }
        const bool ok = std::fwrite(samples.data(), sizeof(std::int16_t), frames, f) == frames;
        std::fclose(f);
        if (!ok) {
            return false;
        }
    }
    const std::string khz = std::to_string(rate / 1000.0);
    const std::string bitrate = std::to_string(kbps);
    std::vector<std::string> args{
        "lame", "--quiet", "-r",    "-s", khz,     "--bitwidth", "16", "--signed", "--little-endian",
        "-m",   "m",       "--cbr", "-b", bitrate, raw,          path};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::remove(raw.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace audio::testing
