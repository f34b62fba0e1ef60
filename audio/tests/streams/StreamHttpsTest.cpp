// Streams over HTTPS: the loopback server relays the MP3 mount over TLS with a self-signed
// certificate made at the fixture's start. Given that certificate as its authority, the layer
// opens the stream, its buffer fills, its headers arrive and an encoder records it; HLS plays
// over TLS too. Without it (the system's store) the server is not trusted and nothing opens,
// like an https address whose server does not speak TLS or whose port is closed: no channel
// and "cannot open".

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

using namespace streamtest;
namespace fs = std::filesystem;

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(HttpsStream, OpensBuffersCarriesHeadersAndRecords) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.url("HTTPS");
    ASSERT_EQ(url.rfind("https://", 0), 0u) << url;
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true, .tlsCaFile = servers.url("TLS_CA")}));

    std::mutex mutex;
    std::vector<std::string> statusLines;
    std::size_t bytes = 0;
    auto onDownload = [&](const char* data, std::size_t length) {
        std::lock_guard lock(mutex);
        if (length > 0) {
            bytes += length;
        } else if (data) {
            statusLines.emplace_back(data);
        }
    };
    const audio::Handle channel = sound.openUrl(url, {.statusLines = true, .autoFree = true}, onDownload);
    ASSERT_NE(channel, 0u) << url << " error " << audio::lastError();
    EXPECT_EQ(sound.info(channel)->sampleRate, 44100);
    EXPECT_EQ(sound.info(channel)->channels, 2);
    EXPECT_GE(bufferWait(sound, channel, 15s), 0.0) << "buffer wait did not end";

    const auto headers = sound.httpHeaders(channel);
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.front(), "HTTP/1.0 200 OK");
    EXPECT_TRUE(contains(headers, "Content-Type: audio/mpeg"));
    const auto icy = sound.icyHeaders(channel);
    EXPECT_TRUE(contains(icy, "icy-br: 128") || contains(icy, "icy-br:128"));
    EXPECT_TRUE(contains(icy, "icy-name: Loopback relay") || contains(icy, "icy-name:Loopback relay"));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(statusLines, headers);
        EXPECT_GT(bytes, 0u);
    }

    ASSERT_TRUE(sound.setVolume(channel, 0.0f));
    ASSERT_TRUE(sound.play(channel));
    std::this_thread::sleep_for(1500ms); // the server's burst is decoded, then the real pace
    const fs::path dir = fs::temp_directory_path() / ("audivane-https-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "take.mp3").string();
    const std::string lame = std::string(std::getenv("AUDIVANE_BIN_DIR")) + "/Encoders/lame";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(sound.startEncoder(
        channel, "\"" + lame + "\" --quiet -r -s 44100 -b 128 --cbr - -o \"" + file + "\"", 44100))
        << audio::lastError();
    std::this_thread::sleep_for(3s);
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(sound.stopEncoder(channel));
    EXPECT_EQ(sound.activity(channel), audio::Activity::Playing);
    EXPECT_EQ(sound.statistics().droppedEncoderFrames, 0u);

    const DecodedFile decoded = decodeFile(file);
    EXPECT_EQ(decoded.codec, "mp3float");
    ASSERT_EQ(decoded.sampleRate, 44100);
    EXPECT_NEAR(static_cast<double>(decoded.frames) / decoded.sampleRate, recorded, 0.6);
    sound.free();
    fs::remove_all(dir);
}

// The HLS demuxer fetches its playlist and every segment over TLS.
TEST(HttpsStream, HlsOpensAndPlays) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true, .tlsCaFile = servers.url("TLS_CA")}));
    const audio::Handle channel = sound.openHlsUrl(servers.url("HTTPS_HLS"), {}, {});
    ASSERT_NE(channel, 0u) << audio::lastError();
    EXPECT_EQ(sound.info(channel)->sampleRate, 44100);
    ASSERT_TRUE(sound.setVolume(channel, 0.0f));
    ASSERT_TRUE(sound.play(channel));
    // The fixture's HLS tone is 770 Hz: it stands out in its bin once segments are decoded.
    float magnitudes[512] = {};
    ASSERT_TRUE(waitFor([&] { return sound.fft(channel, magnitudes); }, 10s));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(sound.fft(channel, magnitudes));
    const auto peak = std::max_element(magnitudes + 1, magnitudes + 512) - magnitudes;
    EXPECT_NEAR(static_cast<double>(peak), 770 * 1024.0 / 44100, 1.5);
    EXPECT_EQ(sound.activity(channel), audio::Activity::Playing);
    sound.free();
}

struct Failure {
    const char* name; // fixture address
    bool hls;
    int error;
    const char* logged; // what the log line says besides the address
};

class HttpsFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(HttpsFailure, GivesNoChannelAndCannotOpen) {
    const Failure failure = GetParam();
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    std::mutex mutex;
    std::vector<std::string> log;
    sound.setLogCallback([&](const std::string& line) {
        std::lock_guard lock(mutex);
        log.push_back(line);
    });
    const std::string url = servers.url(failure.name);
    const auto start = std::chrono::steady_clock::now();
    const audio::Handle channel = failure.hls ? sound.openHlsUrl(url, {}, {}) : sound.openUrl(url, {}, {});
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(channel, 0u);
    EXPECT_EQ(audio::lastError(), failure.error) << url;
    EXPECT_LT(took, 5.0) << "a failed handshake must not wait for the connection timeout";
    EXPECT_EQ(sound.statistics().openChannels, 0);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&](const std::string& line) {
                                return line.find(url) != std::string::npos &&
                                       line.find(failure.logged) != std::string::npos;
                            }))
        << "the failure is logged with its address and cause: " << failure.logged << "\nlogged:\n"
        << [&] {
               std::string all;
               for (const auto& line : log) {
                   all += line + "\n";
               }
               return all;
           }();
}

const Failure failures[] = {
    {"HTTPS_PLAIN", false, audio::ErrorFileOpen,
     "TLS connection failed: An unexpected TLS packet was received."},
    {"HTTPS_REFUSED", false, audio::ErrorFileOpen, "Connection refused"},
    {"HTTPS_PLAIN_HLS", true, audio::ErrorFileOpen,
     "TLS connection failed: An unexpected TLS packet was received."},
    // The fixture's certificate is in no authority's store: a server that cannot prove it is
    // the one its address names is not recorded.
    {"HTTPS", false, audio::ErrorFileOpen, "TLS connection failed: Peer certificate failed verification"},
    {"HTTPS_HLS", true, audio::ErrorFileOpen, "TLS connection failed: Peer certificate failed verification"},
};

INSTANTIATE_TEST_SUITE_P(Loopback, HttpsFailure, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
