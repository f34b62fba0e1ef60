/*
 * Generates sine samples and makes a mono tone MP3 by handing raw 16-bit PCM to the external lame
 * encoder. Tone::at computes one sample, the fill overloads copy it to every channel of each
 * frame, and s16/f32 size a vector and fill it. makeToneMp3 writes a temporary .raw file beside
 * the target, spawns lame on it, waits, then deletes the raw file.
 */
#include "Tones.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <numbers>

// Passed to posix_spawnp so the spawned lame gets this process's environment.
extern char** environ;

namespace testsupport {

double Tone::at(std::int64_t frame) const {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(frame) / rate);
}

void Tone::fill(std::span<std::int16_t> interleaved, std::int64_t first) const {
    const auto width = static_cast<std::size_t>(channels);
    // Integer division drops a trailing partial frame: a span of 5 samples with 2 channels fills 2
    // frames and leaves the last sample untouched.
    for (std::size_t frame = 0; frame < interleaved.size() / width; ++frame) {
        const auto value =
            static_cast<std::int16_t>(std::lround(at(first + static_cast<std::int64_t>(frame))));
        for (std::size_t c = 0; c < width; ++c) {
            interleaved[frame * width + c] = value;
        }
    }
}

void Tone::fill(std::span<float> interleaved, std::int64_t first) const {
    const auto width = static_cast<std::size_t>(channels);
    for (std::size_t frame = 0; frame < interleaved.size() / width; ++frame) {
        const auto value = static_cast<float>(at(first + static_cast<std::int64_t>(frame)));
        for (std::size_t c = 0; c < width; ++c) {
            interleaved[frame * width + c] = value;
        }
    }
}

std::vector<std::int16_t> Tone::s16(std::size_t frames, std::int64_t first) const {
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    fill(samples, first);
    return samples;
}

std::vector<float> Tone::f32(std::size_t frames, std::int64_t first) const {
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    fill(samples, first);
    return samples;
}

bool makeToneMp3(const std::string& path, double seconds, int rate, int kbps, double hz) {
    const std::string raw = path + ".raw";
    {
        std::FILE* file = std::fopen(raw.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        // Truncates toward zero: 1.5 s at 22050 Hz gives 33075 frames, and since the tone is mono,
        // frames equals the sample count that fwrite checks.
        const auto frames = static_cast<std::size_t>(seconds * rate);
        const std::vector<std::int16_t> samples = Tone{hz, rate, 16000.0, 1}.s16(frames);
        const bool written = std::fwrite(samples.data(), sizeof(std::int16_t), frames, file) == frames;
        std::fclose(file);
        if (!written) {
            return false;
        }
    }
    // to_string prints six decimals, so 22050 becomes "22.050000", given to lame's -s as kHz.
    const std::string khz = std::to_string(rate / 1000.0);
    const std::string bitrate = std::to_string(kbps);
    std::vector<std::string> args{
        "lame", "--quiet", "-r",    "-s", khz,     "--bitwidth", "16", "--signed", "--little-endian",
        "-m",   "m",       "--cbr", "-b", bitrate, raw,          path};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) {
        std::remove(raw.c_str());
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::remove(raw.c_str());
    // Succeeds only if lame exited normally with status 0; a lame killed by a signal counts as
    // failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testsupport
