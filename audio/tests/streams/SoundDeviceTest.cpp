// A real sound device: the test run's own PulseAudio server (tests/fixture/sound_server.py)
// with a null sink, which PortAudio reaches as its default device through ALSA's pulse plugin.
// What the device plays is recorded from the sink's monitor, so these tests hear what a
// listener would: the output opens the device rather than the silent stand-in, a stream channel
// is heard at its volume, and without a server the silent output takes over.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "Tones.h"
#include "audio/Output.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace streamtest;

const std::string serverDir = AUDIVANE_SOUND_SERVER_DIR;
constexpr int Rate = 44100;

// Points PortAudio (through the pulse plugin) at the test server, or at a socket that does
// not exist. The cookie is named so that no client writes one into the user's home.
void useSoundServer(bool present, const std::string& dir = serverDir) {
    const std::string socket = dir + (present ? "/native" : "/absent");
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    setenv("PULSE_COOKIE", (dir + "/config/pulse/cookie").c_str(), 1);
}

// Starts or stops a sound server of the test's own in `dir` (sound_server.py).
bool soundServer(const std::string& dir, const char* command) {
    std::vector<std::string> args = {
        "python3", std::string(std::getenv("AUDIVANE_SOURCE_DIR")) + "/tests/fixture/sound_server.py",
        "--dir", dir, command};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Records the null sink's monitor as interleaved stereo float through parec.
class Monitor {
public:
    Monitor() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> args = {"parec",
                                         "--device=audivane_null.monitor",
                                         "--raw",
                                         "--format=float32le",
                                         "--channels=2",
                                         "--rate=" + std::to_string(Rate),
                                         "--latency-msec=20"};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            std::vector<char> block(16384);
            std::string pending;
            for (;;) {
                const ssize_t n = read(fd, block.data(), block.size());
                if (n <= 0) {
                    break;
                }
                pending.append(block.data(), static_cast<std::size_t>(n));
                const std::size_t whole = pending.size() / sizeof(float) * sizeof(float);
                std::lock_guard lock(mutex_);
                const std::size_t at = samples_.size();
                samples_.resize(at + whole / sizeof(float));
                std::memcpy(samples_.data() + at, pending.data(), whole);
                pending.erase(0, whole);
            }
            close(fd);
        });
    }

    ~Monitor() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        reader_.join();
    }

    bool running() const { return pid_ > 0; }

    // Sample frames recorded so far: a mark to measure from.
    std::size_t frames() const {
        std::lock_guard lock(mutex_);
        return samples_.size() / 2;
    }

    // The left channel's level (the amplitude of a sine) and frequency over the frames
    // recorded from `from` on, from the median of its periods (rising zero crossing to rising
    // zero crossing): a loaded machine may leave gaps in what the device plays or the monitor
    // records, and the stream's first frames may click; neither bends a median.
    struct Level {
        double amplitude = 0;
        double hz = 0;
        std::size_t frames = 0;
    };
    Level since(std::size_t from) const {
        std::lock_guard lock(mutex_);
        Level level;
        struct Period {
            double length;
            double peak;
        };
        std::vector<Period> periods;
        std::size_t lastRise = 0;
        double peak = 0;
        for (std::size_t i = from * 2; i + 2 < samples_.size(); i += 2) {
            peak = std::max(peak, static_cast<double>(std::abs(samples_[i])));
            if (samples_[i] < 0 && samples_[i + 2] >= 0) {
                if (lastRise > 0) {
                    periods.push_back({static_cast<double>(i - lastRise) / 2, peak});
                }
                lastRise = i;
                peak = 0;
            }
            ++level.frames;
        }
        const auto median = [](std::vector<double> values) {
            std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
            return values[values.size() / 2];
        };
        std::vector<double> lengths;
        for (const auto& p : periods) {
            lengths.push_back(p.length);
        }
        if (lengths.empty()) {
            level.amplitude = peak; // no tone: whatever was there
            return level;
        }
        const double length = median(lengths);
        level.hz = Rate / length;
        std::vector<double> peaks;
        for (const auto& p : periods) {
            if (std::abs(p.length - length) <= length * 0.1) {
                peaks.push_back(p.peak);
            }
        }
        level.amplitude = median(peaks);
        return level;
    }

private:
    pid_t pid_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<float> samples_;
};

// What the monitor records once `settle` has let the device's latency pass: `span` of sound,
// or what came within 5 s.
Monitor::Level listen(const Monitor& monitor, std::chrono::milliseconds settle,
                      std::chrono::milliseconds span) {
    std::this_thread::sleep_for(settle);
    const std::size_t from = monitor.frames();
    const auto frames = static_cast<std::size_t>(span.count()) * Rate / 1000;
    waitFor([&] { return monitor.frames() - from >= frames; }, 5s);
    return monitor.since(from);
}

// A sine tone of a given amplitude at the output's rate.
class ToneSource : public audio::OutputSource {
public:
    ToneSource(double hz, float amplitude, int rate) : tone_{hz, rate, amplitude, 2} {}
    std::size_t read(float* stereo, std::size_t frames) override {
        tone_.fill(std::span<float>(stereo, frames * 2), position_);
        position_ += static_cast<std::int64_t>(frames);
        return frames;
    }

private:
    const testsupport::Tone tone_;
    std::int64_t position_ = 0; // output thread
};

TEST(SoundDevice, OutputPlaysThroughTheDefaultDevice) {
    useSoundServer(true);
    std::vector<std::string> log;
    auto out = audio::Output::open(false, [&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(out);
    ASSERT_FALSE(out->silent()) << (log.empty() ? "" : log.front());
    ASSERT_EQ(out->sampleRate(), Rate);
    Monitor monitor;
    ASSERT_TRUE(monitor.running());

    auto tone = std::make_shared<ToneSource>(1000, 0.4f, out->sampleRate());
    out->add(tone);
    const auto heard = listen(monitor, 800ms, 500ms);
    EXPECT_GE(heard.frames, static_cast<std::size_t>(Rate / 2));
    EXPECT_NEAR(heard.amplitude, 0.4, 0.01);
    EXPECT_NEAR(heard.hz, 1000, 10);
    // The device takes sound from the output: its clock moves.
    const auto played = out->framesPlayed();
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(out->framesPlayed() - played, static_cast<std::uint64_t>(Rate / 10));

    out->remove(tone.get());
    EXPECT_LT(listen(monitor, 800ms, 300ms).amplitude, 1e-4) << "a removed source is still heard";
}

TEST(SoundDevice, StreamChannelIsHeardAtItsVolume) {
    useSoundServer(true);
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init());
    ASSERT_FALSE(sound.usingSilentOutput());
    const audio::Handle channel = sound.openUrl(servers.url("MP3"), {}, {});
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_GE(bufferWait(sound, channel, 15s), 0.0);
    Monitor monitor;
    ASSERT_TRUE(monitor.running());

    // The source is FFmpeg's 440 Hz sine of amplitude 1/8, upmixed to stereo at -3 dB.
    ASSERT_TRUE(sound.setVolume(channel, 1.0f));
    ASSERT_TRUE(sound.play(channel));
    const auto full = listen(monitor, 1000ms, 500ms);
    EXPECT_NEAR(full.amplitude, 0.125 / std::sqrt(2.0), 0.012);
    EXPECT_NEAR(full.hz, 440, 10);

    ASSERT_TRUE(sound.setVolume(channel, 0.5f));
    const auto half = listen(monitor, 800ms, 500ms);
    EXPECT_NEAR(half.amplitude / full.amplitude, 0.5, 0.04);
    EXPECT_NEAR(half.hz, 440, 10);

    ASSERT_TRUE(sound.setVolume(channel, 0.0f));
    EXPECT_LT(listen(monitor, 800ms, 300ms).amplitude, 1e-4) << "a muted channel is heard";
    EXPECT_EQ(sound.activity(channel), audio::Activity::Playing);
    float magnitudes[512] = {};
    ASSERT_TRUE(sound.fft(channel, magnitudes)); // the spectrum still gets the full sound
    EXPECT_GT(*std::max_element(magnitudes, magnitudes + 512), 0.05f);
    sound.free();
}

TEST(SoundDevice, SilentOutputWithoutSoundServer) {
    useSoundServer(false);
    std::vector<std::string> log;
    auto out = audio::Output::open(false, [&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->silent());
    EXPECT_FALSE(log.empty());
    auto tone = std::make_shared<ToneSource>(1000, 0.4f, out->sampleRate());
    out->add(tone);
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(out->framesPlayed(), 0u);
    out.reset();

    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init());
    EXPECT_TRUE(sound.usingSilentOutput());
    const audio::Handle channel = sound.openUrl(servers.url("MP3"), {}, {});
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_TRUE(sound.play(channel));
    float magnitudes[512] = {};
    EXPECT_TRUE(waitFor([&] { return sound.fft(channel, magnitudes); }, 5s)) << "the channel does not play";
    EXPECT_EQ(sound.activity(channel), audio::Activity::Playing);
    useSoundServer(true);
    sound.free();
}

// The sound server going away (a desktop session ending, a USB card pulled) must not stop
// a recording, nor hang the layer when it closes the device.
TEST(SoundDevice, RecordingGoesOnWhenTheSoundServerGoes) {
    const std::string dir = "/tmp/audivane-sound-" + std::to_string(getpid());
    // Stopped (by its id) and removed however the test ends.
    struct OwnServer {
        std::string dir;
        ~OwnServer() {
            soundServer(dir, "stop");
            useSoundServer(true);
            std::filesystem::remove_all(dir);
        }
    } own{dir};
    ASSERT_TRUE(soundServer(dir, "start"));
    useSoundServer(true, dir);
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string file = dir + "/take.mp3";
    {
        audio::SoundSystem sound;
        ASSERT_TRUE(sound.init());
        ASSERT_FALSE(sound.usingSilentOutput());
        const audio::Handle channel = sound.openUrl(servers.url("MP3"), {}, {});
        ASSERT_NE(channel, 0u) << audio::lastError();
        ASSERT_GE(bufferWait(sound, channel, 15s), 0.0);
        ASSERT_TRUE(sound.setVolume(channel, 0.5f));
        ASSERT_TRUE(sound.play(channel));
        std::this_thread::sleep_for(1500ms); // the server's burst is decoded, then the real pace
        const std::string lame = std::string(std::getenv("AUDIVANE_BIN_DIR")) + "/Encoders/lame";
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(sound.startEncoder(
            channel, "\"" + lame + "\" --quiet -r -s 44100 -b 128 - -o \"" + file + "\"", 44100));
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(soundServer(dir, "stop"));
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(sound.activity(channel), audio::Activity::Playing);
        const double recorded =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(sound.stopEncoder(channel));
        const DecodedFile decoded = decodeFile(file);
        ASSERT_EQ(decoded.sampleRate, 44100);
        EXPECT_NEAR(static_cast<double>(decoded.frames) / decoded.sampleRate, recorded, 0.6);

        const auto closing = std::chrono::steady_clock::now();
        sound.free();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count(), 5.0);
    }
}

} // namespace
