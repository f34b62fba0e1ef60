// Cost of recording N internet radio stations at once through the sound layer: N channels of
// the loopback Icecast's 128 kbit/s MP3 mount, each played (muted but one) and recorded
// through lame with the recorder's MP3 command line for S seconds.
//   audio_streams_bench [N=20] [S=60] [lame|null|none]
// "none" records nothing, to tell the cost of reception and decoding from that of feeding;
// "null" feeds a stand-in encoder that reads its input and discards it, to measure the
// feeding without the load of N lame processes on the machine.
// Needs the loopback servers running: python3 tests/fixture/loopback.py --dir build/fixture start
// Reports our process's CPU per second of audio per station (encoders apart), the encoders'
// CPU, resident memory per station and the dropped samples.

#include "LoopbackFixture.h"
#include "ProcessStats.h"
#include "audio/SoundSystem.h"
#include "common/Process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    common::prepareAllocator(); // as the recorder does, first thing
    const int stations = argc > 1 ? std::atoi(argv[1]) : 20;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const std::string mode = argc > 3 ? argv[3] : "lame";
    const bool record = mode != "none";
    const fixture::LoopbackFixture servers;
    if (!servers.available()) {
        std::fprintf(stderr, "loopback servers not running (tests/fixture/loopback.py start)\n");
        return 2;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("audivane-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    audio::SoundSystem sound;
    sound.setLogCallback([](const std::string& line) { std::fprintf(stderr, "log: %s\n", line.c_str()); });
    if (!sound.init({.forceSilentOutput = true})) {
        return 1;
    }
    const double rssBefore = bench::residentMiB();
    std::vector<audio::Handle> channels;
    for (int i = 0; i < stations; ++i) {
        const audio::Handle h = sound.openUrl(servers.url("MP3"), {}, {});
        if (h == 0) {
            std::fprintf(stderr, "station %d did not open: error %d\n", i, audio::lastError());
            continue;
        }
        const std::string file = (dir / ("station" + std::to_string(i) + ".mp3")).string();
        const std::string command =
            mode == "null" ? "\"" + std::string(AUDIVANE_TEST_ENCODER) + "\" null \"" + file + "\""
                           : "\"" + std::string(AUDIVANE_ENCODERS_DIR) +
                                 "/lame\" --priority 0 --alt-preset standard  -r -s 44100 -b 128 --cbr --tt "
                                 "\"Bench\" --ta \"Bench\" - -o \"" +
                                 file + "\"";
        sound.setVolume(h, i == 0 ? 0.5f : 0.0f);
        if (record && !sound.startEncoder(h, command, 44100)) {
            std::fprintf(stderr, "station %d: encoder did not start: error %d\n", i, audio::lastError());
        }
        sound.play(h);
        channels.push_back(h);
    }
    // Let every station's connection burst pass before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpuStart = bench::cpuSeconds(RUSAGE_SELF);
    const auto wallStart = std::chrono::steady_clock::now();
    std::fprintf(stderr, "measuring %d s\n", seconds); // a profiler may attach now
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = bench::cpuSeconds(RUSAGE_SELF) - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double rss = bench::residentMiB();
    int playing = 0;
    for (const audio::Handle h : channels) {
        playing += sound.activity(h) != audio::Activity::Stopped ? 1 : 0;
    }
    const auto stats = sound.statistics();
    const double childrenBefore = bench::cpuSeconds(RUSAGE_CHILDREN);
    for (const audio::Handle h : channels) {
        sound.stopEncoder(h);
    }
    // lame's CPU is known once it has ended (reaped); it ran from start to stop, a bit more
    // than the measured window.
    const double encoders = bench::cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
    sound.free();
    std::filesystem::remove_all(dir);

    const double audioSeconds = wall * static_cast<double>(channels.size());
    std::printf("stations %zu (still running %d), window %.1f s\n", channels.size(), playing, wall);
    std::printf("our process: %.1f %% CPU, %.3f ms per second of audio per station\n", 100.0 * cpu / wall,
                1000.0 * cpu / audioSeconds);
    std::printf("encoders (whole run, %d s + start): %.2f s CPU, %.1f ms per second of audio per station\n",
                seconds + 3, encoders,
                1000.0 * encoders / ((seconds + 3.0) * static_cast<double>(channels.size())));
    std::printf("resident: %.1f MiB before, %.1f MiB with the stations, %.2f MiB per station\n", rssBefore,
                rss, (rss - rssBefore) / static_cast<double>(std::max<std::size_t>(1, channels.size())));
    std::printf("dropped encoder frames: %llu\n",
                static_cast<unsigned long long>(stats.droppedEncoderFrames));
    return 0;
}
