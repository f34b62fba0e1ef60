// Copy mode against FFmpeg's own copy, side by side in one run: N channels of one loopback MP3
// stream (128 kbit/s) copied to files by the sound layer (as the recorder does with
// "sCopiaDireta" = "S", every station muted and no spectrum shown), then N `ffmpeg -c copy -f
// segment` processes on the same stream for as long. For each: CPU per second of audio per
// station, resident memory in all, and whether every file kept pace with the stream (nothing
// dropped: each file holds at least 95 % of the bytes the stream sent meanwhile).
//
//   python3 tests/fixture/loopback.py --dir /tmp/fx start
//   build/bench/copy_bench "$(sed -n 's/^AUDIVANE_FIXTURE_MP3=//p' /tmp/fx/fixture.env)" N SECONDS
//   python3 tests/fixture/loopback.py --dir /tmp/fx stop
// Add "ours" as a fourth argument to measure only the copy mode (the largest N this machine
// records).

#include "ProcessStats.h"
#include "audio/SoundSystem.h"
#include "common/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// User plus system CPU seconds and resident KiB of another process.
std::pair<double, double> processStats(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    double cpu = 0;
    const auto end = line.rfind(')');
    if (end != std::string::npos) {
        unsigned long utime = 0;
        unsigned long stime = 0;
        // Fields after the name: state(3) ... utime(14) stime(15).
        std::sscanf(line.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                    &stime);
        cpu = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    double rss = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(status, l);) {
        if (l.rfind("VmRSS:", 0) == 0) {
            rss = std::stod(l.substr(6));
        }
    }
    return {cpu, rss};
}

std::uintmax_t folderBytes(const fs::path& dir) {
    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        total += e.is_regular_file() ? e.file_size() : 0;
    }
    return total;
}

} // namespace

int main(int argc, char* argv[]) {
    common::prepareAllocator(); // as the recorder does, first thing
    common::raiseOpenFileLimit();
    if (argc < 4) {
        std::fprintf(stderr, "usage: copy_bench URL N SECONDS [ours]\n");
        return 2;
    }
    const std::string url = argv[1];
    const int n = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const bool oursOnly = argc > 4 && std::string(argv[4]) == "ours";
    const fs::path dir = fs::temp_directory_path() / ("audivane-copy-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "ours");
    fs::create_directories(dir / "ffmpeg");
    const double streamBytesPerSecond = 128000.0 / 8.0;

    // Ours.
    double ourCpuMs = 0;
    double ourMiB = 0;
    int ourShort = 0;
    {
        const double baseMiB = bench::residentMiB();
        audio::SoundSystem sound;
        audio::Settings settings;
        settings.forceSilentOutput = true;
        if (!sound.init(settings)) {
            return 1;
        }
        // Opened sixteen at a time, as the recorder's workers open stations.
        std::vector<audio::Handle> opened(static_cast<std::size_t>(n), 0);
        std::atomic<int> next{0};
        std::vector<std::thread> openers;
        for (int t = 0; t < 16; ++t) {
            openers.emplace_back([&] {
                for (int i = next++; i < n; i = next++) {
                    audio::StreamOptions options;
                    options.keepForFirstEncoder = true;
                    const audio::Handle h = sound.openUrl(url, options, {});
                    if (h == 0) {
                        std::fprintf(stderr, "station %d did not open (error %d)\n", i, audio::lastError());
                        continue;
                    }
                    sound.setVolume(h, 0.0f);
                    sound.play(h);
                    if (!sound.startCopy(h, (dir / "ours" / (std::to_string(i) + ".mp3")).string(),
                                         {"bench", "bench"})) {
                        std::fprintf(stderr, "station %d: no copy (error %d)\n", i, audio::lastError());
                    }
                    opened[static_cast<std::size_t>(i)] = h;
                }
            });
        }
        for (std::thread& t : openers) {
            t.join();
        }
        std::vector<audio::Handle> channels;
        std::vector<int> numbers;
        for (int i = 0; i < n; ++i) {
            if (opened[static_cast<std::size_t>(i)] != 0) {
                channels.push_back(opened[static_cast<std::size_t>(i)]);
                numbers.push_back(i);
            }
        }
        std::this_thread::sleep_for(3s); // the servers' bursts written
        std::vector<std::uintmax_t> before;
        for (const int i : numbers) {
            before.push_back(fs::file_size(dir / "ours" / (std::to_string(i) + ".mp3")));
        }
        const double cpu0 = bench::cpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double cpu1 = bench::cpuSeconds();
        ourMiB = bench::residentMiB() - baseMiB;
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const auto grown =
                fs::file_size(dir / "ours" / (std::to_string(numbers[k]) + ".mp3")) - before[k];
            ourShort += static_cast<double>(grown) < 0.95 * streamBytesPerSecond * seconds ? 1 : 0;
        }
        ourShort += n - static_cast<int>(channels.size());
        ourCpuMs = (cpu1 - cpu0) * 1000.0 / (static_cast<double>(seconds) * n);
        for (const audio::Handle h : channels) {
            sound.stopEncoder(h);
            sound.freeChannel(h);
        }
        sound.free();
    }
    std::printf("ours:   %d stations, %d s: %.3f ms CPU per second of audio per station, %.1f MiB in all, "
                "%d stations short\n",
                n, seconds, ourCpuMs, ourMiB, ourShort);
    if (oursOnly) {
        fs::remove_all(dir);
        return ourShort == 0 ? 0 : 1;
    }

    // FFmpeg's copy.
    std::vector<pid_t> pids;
    for (int i = 0; i < n; ++i) {
        const fs::path out = dir / "ffmpeg" / (std::to_string(i) + "-%03d.mp3");
        std::vector<std::string> args{
            "ffmpeg", "-nostdin", "-v",      "error",         "-i", url,         "-c",
            "copy",   "-f",       "segment", "-segment_time", "60", out.string()};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) == 0) {
            pids.push_back(pid);
        }
    }
    std::this_thread::sleep_for(3s);
    const std::uintmax_t ffBefore = folderBytes(dir / "ffmpeg");
    double cpu0 = 0;
    for (const pid_t pid : pids) {
        cpu0 += processStats(pid).first;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double cpu1 = 0;
    double rssKiB = 0;
    for (const pid_t pid : pids) {
        const auto [cpu, rss] = processStats(pid);
        cpu1 += cpu;
        rssKiB += rss;
    }
    const std::uintmax_t ffGrown = folderBytes(dir / "ffmpeg") - ffBefore;
    for (const pid_t pid : pids) {
        kill(pid, SIGTERM);
    }
    for (const pid_t pid : pids) {
        waitpid(pid, nullptr, 0);
    }
    const double theirCpuMs = (cpu1 - cpu0) * 1000.0 / (static_cast<double>(seconds) * n);
    std::printf("ffmpeg: %d processes, %d s: %.3f ms CPU per second of audio per station, %.1f MiB in all, "
                "%.0f %% of the stream's bytes written\n",
                n, seconds, theirCpuMs, rssKiB / 1024.0,
                100.0 * static_cast<double>(ffGrown) / (streamBytesPerSecond * seconds * n));
    std::printf("ours / ffmpeg: CPU %.3f, memory %.3f\n", theirCpuMs > 0 ? ourCpuMs / theirCpuMs : 0.0,
                rssKiB > 0 ? ourMiB * 1024.0 / rssKiB : 0.0);
    fs::remove_all(dir);
    return 0;
}
