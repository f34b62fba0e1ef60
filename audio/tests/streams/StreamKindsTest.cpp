// Every kind of stream the loopback servers offer opens, fills its buffer, carries its
// headers, is heard in the spectrum, and is freed with one free call; a stream faster than
// any station is read at its pace.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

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

// A channel that only records reads what its socket gathered in pauses of half a second, and
// stops reading once a read comes back short: a stream of 2.2 Mbit/s must still be read as fast
// as the server sends it (what a second listener gets meanwhile), or the server would drop it.
TEST(StreamPace, FastStreamIsReadAsFastAsTheServerSendsIt) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.startSource("pace_flac", "noise-flac");
    ASSERT_FALSE(url.empty());
    std::atomic<std::uint64_t> reference{0};
    std::atomic<bool> stop{false};
    std::thread listener([&] {
        AVIOContext* io = nullptr;
        if (avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, nullptr) < 0) {
            return;
        }
        std::vector<unsigned char> block(64 * 1024);
        while (!stop) {
            const int n = avio_read_partial(io, block.data(), static_cast<int>(block.size()));
            if (n <= 0) {
                break;
            }
            reference += static_cast<std::uint64_t>(n);
        }
        avio_closep(&io);
    });
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    std::atomic<std::uint64_t> received{0};
    const audio::Handle channel =
        sound.openUrl(url, {}, [&](const char* data, std::size_t length) { received += data ? length : 0; });
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_TRUE(sound.setVolume(channel, 0.0f));
    ASSERT_TRUE(sound.play(channel));
    // Past both connections' bursts, then five seconds side by side.
    ASSERT_TRUE(waitFor([&] { return reference > 1'000'000 && received > 1'000'000; }, 30s));
    const std::uint64_t ours0 = received;
    const std::uint64_t theirs0 = reference;
    ASSERT_TRUE(waitFor([&] { return reference > theirs0 + 1'400'000; }, 30s)); // about five seconds
    const double ours = static_cast<double>(received - ours0);
    const double theirs = static_cast<double>(reference - theirs0);
    stop = true;
    sound.freeChannel(channel);
    servers.stopSource("pace_flac");
    listener.join();
    EXPECT_GT(ours, 0.8 * theirs) << "the channel fell behind the server: " << ours << " bytes against "
                                  << theirs;
}

} // namespace
