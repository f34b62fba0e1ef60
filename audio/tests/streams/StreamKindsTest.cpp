// Every kind of stream the loopback servers offer opens, fills its buffer, carries its
// headers, is heard in the spectrum, and is freed with one free call.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

using namespace streamtest;

struct Kind {
    const char* name; // fixture address
    bool hls;
    int rate;               // decoded rate
    int tone;               // Hz of the source's sine
    const char* statusLine; // first response line, "" when none is reported
    bool icyBr;             // icy-br:128 among the headers
};

const Kind kinds[] = {
    {"MP3", false, 44100, 440, "HTTP/1.0 200 OK", false},
    {"OGG", false, 44100, 550, "HTTP/1.0 200 OK", false},
    {"OPUS", false, 48000, 660, "HTTP/1.0 200 OK", false},
    {"AAC", false, 44100, 770, "HTTP/1.0 200 OK", false},
    {"ICY_BR", false, 44100, 880, "HTTP/1.0 200 OK", true},
    {"ICY", false, 44100, 440, "ICY 200 OK", true},
    {"REDIRECT", false, 44100, 440, "HTTP/1.0 200 OK", false},
    {"CHUNKED", false, 44100, 440, "HTTP/1.1 200 OK", true},
    {"PLS", false, 44100, 440, "HTTP/1.0 200 OK", false},
    {"M3U", false, 44100, 550, "HTTP/1.0 200 OK", false},
    {"HLS", true, 44100, 770, "", false},
};

class StreamKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(StreamKinds, OpensBuffersPlaysAndFrees) {
    const Kind kind = GetParam();
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));

    std::mutex mutex;
    std::vector<std::string> statusLines;
    std::size_t bytes = 0;
    int ends = 0;
    auto onDownload = [&](const char* data, std::size_t length) {
        std::lock_guard lock(mutex);
        if (length > 0) {
            bytes += length;
        } else if (data) {
            statusLines.emplace_back(data);
        } else {
            ++ends;
        }
    };
    const std::string url = servers.url(kind.name);
    const audio::StreamOptions options{.statusLines = !kind.hls, .autoFree = true};
    const audio::Handle channel =
        kind.hls ? sound.openHlsUrl(url, options, onDownload) : sound.openUrl(url, options, onDownload);
    ASSERT_NE(channel, 0u) << url << " error " << audio::lastError();
    EXPECT_EQ(audio::lastError(), audio::Ok);

    const auto info = sound.info(channel);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sampleRate, kind.rate);
    EXPECT_EQ(info->channels, 2);

    const double waited = bufferWait(sound, channel, 15s);
    EXPECT_GE(waited, 0.0) << "buffer wait did not end";
    if (kind.hls) {
        EXPECT_EQ(sound.filePosition(channel, audio::FilePosition::End), -1);
    } else {
        EXPECT_EQ(sound.filePosition(channel, audio::FilePosition::End), 32 * 1024);
    }

    const auto headers = sound.httpHeaders(channel);
    if (*kind.statusLine) {
        ASSERT_FALSE(headers.empty());
        EXPECT_EQ(headers.front(), kind.statusLine);
        std::lock_guard lock(mutex);
        EXPECT_EQ(statusLines, headers);
    }
    const auto icy = sound.icyHeaders(channel);
    const bool hasBr = std::find(icy.begin(), icy.end(), "icy-br:128") != icy.end() ||
                       std::find(icy.begin(), icy.end(), "icy-br: 128") != icy.end();
    EXPECT_EQ(hasBr, kind.icyBr);
    if (kind.icyBr) {
        EXPECT_NE(std::find(headers.begin(), headers.end(), icy.front()), headers.end());
    }

    EXPECT_EQ(sound.activity(channel), audio::Activity::Stopped); // opened, not yet played
    ASSERT_TRUE(sound.setVolume(channel, 0.0f));                  // muted: the spectrum still moves
    ASSERT_TRUE(sound.play(channel));
    EXPECT_EQ(sound.activity(channel), audio::Activity::Playing);

    // The tone stands out in its bin: 1024 points over the decoded rate.
    float magnitudes[512] = {};
    ASSERT_TRUE(waitFor([&] { return sound.fft(channel, magnitudes); }, 5s));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(sound.fft(channel, magnitudes));
    const auto peak = std::max_element(magnitudes + 1, magnitudes + 512) - magnitudes;
    EXPECT_NEAR(static_cast<double>(peak), kind.tone * 1024.0 / kind.rate, 1.5);
    EXPECT_GT(magnitudes[peak], 0.05f);
    EXPECT_LT(magnitudes[peak], 1.2f);

    std::atomic<int> freed{0};
    std::atomic<audio::Handle> freedHandle{0};
    ASSERT_TRUE(sound.setFreeCallback(channel, [&](audio::Handle h) {
        freedHandle = h;
        ++freed;
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_GT(bytes, 0u);
        EXPECT_EQ(ends, 0);
    }
    ASSERT_TRUE(sound.freeChannel(channel));
    EXPECT_EQ(sound.activity(channel), audio::Activity::Stopped);
    ASSERT_TRUE(waitFor([&] { return freed.load() > 0; }, 5s));
    EXPECT_EQ(freedHandle.load(), channel);
    EXPECT_FALSE(sound.freeChannel(channel));
    EXPECT_EQ(audio::lastError(), audio::ErrorHandle);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(freed.load(), 1);
    sound.free();
}

INSTANTIATE_TEST_SUITE_P(Loopback, StreamKinds, ::testing::ValuesIn(kinds),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
