// Hostile stream servers (tests/fixture/hostile_server.py): data that never decodes, packets,
// tags and header lines that never end, playlists that swell in memory, https that turns into
// http, an absurd sample rate. Each open fails within the stall time with its code and its cause
// in the log, the process's resident memory stays within 50 MiB of where it was, and a good
// station recording beside them all the while loses nothing.

#include "LoopbackFixture.h"
#include "MuteServer.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace streamtest;
namespace fs = std::filesystem;

constexpr double kStallSeconds = 15.0;
constexpr std::int64_t kMemoryAllowanceKiB = 50 * 1024;

// A /proc/self/status value in KiB ("VmRSS", "VmHWM").
std::int64_t statusKiB(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stoll(line.substr(key.size() + 1));
        }
    }
    return -1;
}

// The peak resident memory from now on: the kernel's high-water mark, reset here.
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Everything the layer logs.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    audio::LogCallback callback() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    bool has(const std::string& a, const std::string& b) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(a) != std::string::npos && line.find(b) != std::string::npos;
        });
    }
    std::string all() {
        std::lock_guard lock(mutex);
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        return text;
    }
};

// A good station recorded through the test encoder (raw sound into a file).
class GoodStation {
public:
    GoodStation(audio::SoundSystem& sound, const std::string& url, const fs::path& file)
        : sound_(sound), file_(file) {
        channel_ = sound.openUrl(url, {}, {});
        if (channel_ == 0) {
            return;
        }
        sound.setVolume(channel_, 0.0f);
        sound.play(channel_);
        started_ = sound.startEncoder(
            channel_, std::string("\"") + AUDIO_TEST_ENCODER + "\" copy \"" + file.string() + "\"", 0);
        start_ = std::chrono::steady_clock::now();
    }
    bool recording() const { return channel_ != 0 && started_; }
    audio::Handle channel() const { return channel_; }

    // Stops the encoder; the seconds of sound in the file and the seconds that passed.
    std::pair<double, double> finish() {
        const double passed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        sound_.stopEncoder(channel_);
        return {static_cast<double>(fs::file_size(file_)) / (44100.0 * 4), passed};
    }

    // The largest second difference of the left channel, against what the tone itself gives: a
    // sample missing or doubled shows as a spike far above it.
    double worstJumpOverTone() const {
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<double> left;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            std::int16_t sample = 0;
            std::memcpy(&sample, bytes.data() + i, 2);
            left.push_back(sample);
        }
        double amplitude = 0;
        double worst = 0;
        for (std::size_t i = 22050; i + 1 < left.size(); ++i) {
            amplitude = std::max(amplitude, std::abs(left[i]));
            worst = std::max(worst, std::abs(left[i + 1] - 2 * left[i] + left[i - 1]));
        }
        const double omega = 2 * M_PI * 440.0 / 44100.0;
        return amplitude > 0 ? worst / (amplitude * omega * omega) : 0.0;
    }

private:
    audio::SoundSystem& sound_;
    fs::path file_;
    audio::Handle channel_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
};

struct HostileCase {
    const char* name;
    const char* server; // HOSTILE or HOSTILE_TLS
    const char* path;
    bool hls;
    int error;
    const char* logged; // the cause, in the line that names the address
};

const HostileCase hostileCases[] = {
    {"zeros under an audio type", "HOSTILE", "/zeros", false, audio::ErrorFileForm,
     "1024 KiB read without a sound frame decoded"},
    {"zeros, retried as HLS", "HOSTILE", "/zeros", true, audio::ErrorFileForm, "not an HLS playlist"},
    {"data that decodes to nothing, slowly", "HOSTILE", "/trickle", false, audio::ErrorTimeout,
     "not open after 15 s"},
    {"an Ogg packet that never ends", "HOSTILE", "/ogg-packet", false, audio::ErrorFileForm,
     "1024 KiB read without a sound frame decoded"},
    {"header lines without end", "HOSTILE", "/headers", false, audio::ErrorFileForm,
     "response header longer than 100 lines or 16 KiB"},
    {"header lines without end, retried as HLS", "HOSTILE", "/headers", true, audio::ErrorFileForm,
     "response header longer than 100 lines or 16 KiB"},
    {"an ID3v2 tag of 256 MB", "HOSTILE", "/id3", false, audio::ErrorFileForm,
     "1024 KiB read without a sound frame decoded"},
    {"Vorbis declaring 768 MHz", "HOSTILE", "/vorbis-rate", false, audio::ErrorFileForm,
     "sound of 768000000 Hz in 2 channels is not taken"},
    {"HLS playlist of 3 MB", "HOSTILE", "/big.m3u8", true, audio::ErrorFileForm, "is larger than 1024 KiB"},
    {"HLS playlist of 3 MB as a plain stream", "HOSTILE", "/big.m3u8", false, audio::ErrorFileForm,
     "is an HLS playlist"},
    {"HLS playlist whose key address swells in memory", "HOSTILE", "/amplified.m3u8", true,
     audio::ErrorFileForm, "would take about"},
    {"https redirected to http", "HOSTILE_TLS", "/to-http", false, audio::ErrorFileOpen,
     "https station redirected to plain http"},
    {"https redirected to http, retried as HLS", "HOSTILE_TLS", "/to-http", true, audio::ErrorFileOpen,
     "https station redirected to plain http"},
    {"https playlist listing an http stream", "HOSTILE_TLS", "/pls-http.pls", false, audio::ErrorFileOpen,
     "https station leads to plain http"},
    {"https HLS playlist with an http segment", "HOSTILE_TLS", "/hls-http.m3u8", true, audio::ErrorFileOpen,
     "names plain http"},
    {"https HLS playlist with an http key", "HOSTILE_TLS", "/hls-http-key.m3u8", true, audio::ErrorFileOpen,
     "names plain http"},
    {"https HLS segment redirected to http", "HOSTILE_TLS", "/hls-redirect.m3u8", true, audio::ErrorFileOpen,
     "https station redirected to plain http"},
};

TEST(HostileServers, OpensFailWithinTheirLimitsAndAGoodStationLosesNothing) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    Log log;
    audio::SoundSystem sound;
    sound.setLogCallback(log.callback());
    ASSERT_TRUE(sound.init({.forceSilentOutput = true, .tlsCaFile = servers.url("TLS_CA")}));
    const fs::path dir = fs::temp_directory_path() / ("audivane-hostile-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    GoodStation good(sound, servers.url("MP3"), dir / "good.raw");
    ASSERT_TRUE(good.recording()) << audio::lastError();

    for (const HostileCase& c : hostileCases) {
        SCOPED_TRACE(c.name);
        const std::string url = servers.url(c.server) + c.path;
        const std::int64_t before = statusKiB("VmRSS");
        resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        const audio::Handle channel = c.hls ? sound.openHlsUrl(url, {}, {}) : sound.openUrl(url, {}, {});
        const int error = audio::lastError();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t peak = statusKiB("VmHWM");

        EXPECT_EQ(channel, 0u);
        EXPECT_EQ(error, c.error);
        if (c.error == audio::ErrorTimeout) {
            EXPECT_NEAR(took, kStallSeconds, 2.0);
        } else {
            EXPECT_LT(took, kStallSeconds) << "ended by the stall time, not by its own limit";
        }
        EXPECT_LT(peak - before, kMemoryAllowanceKiB) << "resident memory grew from " << before << " KiB";
        EXPECT_TRUE(log.has(c.path, c.logged))
            << "the cause is logged with the address: " << c.logged << "\nlogged:\n"
            << log.all();
        std::printf("[ measure  ] %-48s error %2d after %5.2f s, resident memory +%lld KiB at its peak\n",
                    c.name, error, took, static_cast<long long>(peak - before));
        EXPECT_EQ(sound.statistics().openChannels, 1) << "only the good station";
    }

    EXPECT_EQ(sound.activity(good.channel()), audio::Activity::Playing);
    const auto [recorded, passed] = good.finish();
    EXPECT_EQ(sound.statistics().droppedEncoderFrames, 0u);
    // The file begins with what the server keeps for a new listener (Icecast's burst of 64 KiB,
    // 4 s) and what the download buffer held (2 s), decoded at once; the decoder's lag on a busy
    // machine allows a second less. A lost second still shows.
    EXPECT_GE(recorded, passed - 1.0);
    EXPECT_LE(recorded, passed + 7.0);
    EXPECT_LT(good.worstJumpOverTone(), 4.0) << "a sample missing or doubled in the good recording";
    sound.free();
    fs::remove_all(dir);
}

// After a good open the same junk ends the stream as a stall does: one end-of-download call,
// one free call, the cause logged, memory flat.
TEST(HostileServers, JunkAfterAGoodOpenEndsTheStream) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    Log log;
    audio::SoundSystem sound;
    sound.setLogCallback(log.callback());
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    std::atomic<int> ends{0};
    std::atomic<int> frees{0};
    const std::string url = servers.url("HOSTILE") + "/good-then-zeros";
    const audio::Handle channel = sound.openUrl(url, {}, [&](const char* data, std::size_t length) {
        if (!data && length == 0) {
            ++ends;
        }
    });
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_TRUE(sound.setFreeCallback(channel, [&](audio::Handle) { ++frees; }));
    const std::int64_t before = statusKiB("VmRSS");
    resetPeakMemory();
    ASSERT_TRUE(sound.play(channel));
    ASSERT_TRUE(waitFor([&] { return frees > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(ends.load(), 1);
    EXPECT_EQ(sound.activity(channel), audio::Activity::Stopped);
    EXPECT_LT(statusKiB("VmHWM") - before, kMemoryAllowanceKiB);
    EXPECT_TRUE(log.has(url, "512 KiB read without a sound frame decoded")) << log.all();
    sound.free();
    EXPECT_EQ(frees.load(), 1);
}

// free() while an open waits on a server that sends nothing that decodes: the open ends at
// once, not at the stall time.
TEST(HostileServers, FreeDuringAnOpenIsNotHeldUp) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    std::mutex mutex;
    std::condition_variable answered;
    bool headers = false;
    auto opening = std::async(std::launch::async, [&] {
        const audio::Handle channel =
            sound.openUrl(servers.url("HOSTILE") + "/trickle", {.statusLines = true},
                          [&](const char* data, std::size_t length) {
                              if (data && length == 0) {
                                  std::lock_guard lock(mutex);
                                  headers = true;
                                  answered.notify_all();
                              }
                          });
        return std::make_pair(channel, audio::lastError());
    });
    {
        // The server has answered: the open now waits for sound that never comes.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(10), [&] { return headers; }));
    }
    const auto start = std::chrono::steady_clock::now();
    sound.free();
    const auto [channel, error] = opening.get();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(channel, 0u);
    EXPECT_NE(error, audio::Ok);
    EXPECT_LT(took, kStallSeconds / 3) << "the open held free() up";
    EXPECT_EQ(sound.statistics().openChannels, 0);
}

// An open cancelled by its caller ends at once with no channel, whether the server never
// answers or answers and then sends nothing; the stall time is far longer than the wait here.
TEST(HostileServers, CancelledOpenEndsAtOnce) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const testsupport::MuteServer mute;
    const struct {
        const char* name;
        std::string url;
    } cases[] = {{"never answers", mute.url()}, {"headers, then nothing", servers.url("SILENT")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.url.empty());
        audio::SoundSystem sound;
        ASSERT_TRUE(sound.init({.stallTimeoutMs = 120'000, .forceSilentOutput = true}));
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        audio::StreamOptions options;
        options.cancel = cancel;
        std::atomic<bool> opening{false};
        auto result = std::async(std::launch::async, [&] {
            opening = true;
            const audio::Handle channel = sound.openUrl(c.url, options, {});
            return std::make_pair(channel, audio::lastError());
        });
        ASSERT_TRUE(waitFor([&] { return opening.load(); }, 10s));
        *cancel = true;
        const bool ended = result.wait_for(30s) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the cancelled open went on";
        const int open = sound.statistics().openChannels;
        sound.free(); // ends an open that went on
        const auto [channel, error] = result.get();
        EXPECT_EQ(channel, 0u);
        EXPECT_NE(error, audio::Ok);
        EXPECT_EQ(open, 0);
    }
}

} // namespace
