// How streams fail to open and how they end: error codes, the end-of-download call, one
// free call, handles that stay dead.

#include "LoopbackFixture.h"
#include "StreamTestSupport.h"
#include "audio/SoundSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

using namespace streamtest;

// Counts what a channel's callbacks report.
struct Reports {
    // Sum of the lengths of all non-empty chunks the download callback received.
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<int> lines{0};
    std::atomic<int> ends{0};
    std::atomic<int> frees{0};
    // Sorts each call by its arguments: a positive length is stream data, a zero length with a
    // non-null pointer counts as a line, and a null pointer with a zero length counts as the end
    // of the download. The callback holds this object's pointer, so the object must stay alive
    // while the layer can still call it.
    audio::DownloadCallback download() {
        return [this](const char* data, std::size_t length) {
            if (length > 0) {
                bytes += length;
            } else if (data) {
                ++lines;
            } else {
                ++ends;
            }
        };
    }
    // Counts free calls only; the handle passed in is ignored.
    audio::FreeCallback free() {
        return [this](audio::Handle) {
            ++frees;
        };
    }
};

// One open expected to fail: playlists sets playlist processing before the open, hls picks
// openHlsUrl over openUrl, and error is the code lastError must give.
struct FailureCase {
    const char* name;
    const char* address; // fixture address
    bool hls;
    bool playlists;
    int error;
};

TEST(StreamFailures, GiveNoChannelAndTheirCode) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    // The same address can fail differently by path: PLS is only a form error with playlist
    // processing off, and NOT_FOUND gives ErrorFileOpen through both the plain and the HLS opens.
    const FailureCase cases[] = {
        {"not found", "NOT_FOUND", false, true, audio::ErrorFileOpen},
        {"refused", "REFUSED", false, true, audio::ErrorFileOpen},
        {"web page", "HTML", false, true, audio::ErrorFileForm},
        {"random bytes", "RANDOM", false, true, audio::ErrorFileForm},
        {"HLS playlist as a plain stream", "HLS", false, true, audio::ErrorFileForm},
        {"playlist without playlist processing", "PLS", false, false, audio::ErrorFileForm},
        {"MP3 stream through the HLS demuxer", "MP3", true, true, audio::ErrorFileForm},
        {"HLS that is not found", "NOT_FOUND", true, true, audio::ErrorFileOpen},
        {"playlist naming a local file", "LOCAL_PLS", false, true, audio::ErrorFileOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every pass, so each case runs with its own setting whatever the previous case
        // left.
        sound.setPlaylistProcessing(c.playlists);
        Reports reports;
        const std::string url = servers.url(c.address);
        const audio::Handle channel = c.hls ? sound.openHlsUrl(url, {}, reports.download())
                                            : sound.openUrl(url, {}, reports.download());
        EXPECT_EQ(channel, 0u);
        EXPECT_EQ(audio::lastError(), c.error);
        // A failed open must not report an end, since no channel was made to end.
        EXPECT_EQ(reports.ends.load(), 0); // a channel that never existed does not end
    }
    // Local files and pipes are refused outright by both opens, with ErrorFileOpen rather than a
    // form error.
    for (const char* local : {"file:///etc/hostname", "/etc/hostname", "pipe:0"}) {
        SCOPED_TRACE(local);
        EXPECT_EQ(sound.openUrl(local, {}, {}), 0u);
        EXPECT_EQ(audio::lastError(), audio::ErrorFileOpen);
        EXPECT_EQ(sound.openHlsUrl(local, {}, {}), 0u);
        EXPECT_EQ(audio::lastError(), audio::ErrorFileOpen);
    }
    // None of the failed opens above may leave a channel counted as open.
    EXPECT_EQ(sound.statistics().openChannels, 0);
}

TEST(StreamFailures, CallsOnUnknownHandlesAndBeforeInit) {
    audio::SoundSystem sound;
    // Before init an open fails with ErrorInit instead of touching the network.
    EXPECT_EQ(sound.openUrl("http://127.0.0.1:9/", {}, {}), 0u);
    EXPECT_EQ(audio::lastError(), audio::ErrorInit);
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    EXPECT_TRUE(sound.usingSilentOutput());
    // No channel was opened, so 0, 1 and the largest value are all unknown handles.
    for (const audio::Handle unknown : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(sound.filePosition(unknown, audio::FilePosition::End), -1);
        EXPECT_EQ(audio::lastError(), audio::ErrorHandle);
        // An unknown handle reads as Stopped rather than as an error state.
        EXPECT_EQ(sound.activity(unknown), audio::Activity::Stopped);
        EXPECT_FALSE(sound.play(unknown));
        EXPECT_FALSE(sound.setVolume(unknown, 0.5f));
        EXPECT_FALSE(sound.freeChannel(unknown));
        EXPECT_FALSE(sound.info(unknown));
        // startEncoder comes last, so the lastError check that follows is about it.
        EXPECT_FALSE(sound.startEncoder(unknown, "lame -", 0));
        EXPECT_EQ(audio::lastError(), audio::ErrorHandle);
    }
    EXPECT_TRUE(audio::SoundSystem::libraryVersionsMatch());
    for (const char* codec : {"mp3", "aac", "vorbis", "opus", "wmav2"}) {
        EXPECT_TRUE(audio::SoundSystem::hasDecoder(codec)) << codec;
    }
    EXPECT_FALSE(audio::SoundSystem::hasDecoder("no-such-codec"));
}

TEST(StreamEnds, SourceStoppedMidStream) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    const std::string url = servers.startSource("streams_drop", "mp3");
    ASSERT_FALSE(url.empty());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));
    Reports reports;
    const audio::Handle channel = sound.openUrl(url, {}, reports.download());
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_TRUE(sound.setFreeCallback(channel, reports.free()));
    ASSERT_TRUE(sound.play(channel));
    // More than 40000 bytes ensures the stream is well under way before its source is stopped.
    EXPECT_TRUE(waitFor([&] { return reports.bytes > 40000; }, 10s));

    ASSERT_TRUE(servers.stopSource("streams_drop"));
    // The free call is the last report, so once it has come the end count must already be exactly
    // 1.
    ASSERT_TRUE(waitFor([&] { return reports.frees > 0; }, 20s));
    EXPECT_EQ(reports.ends.load(), 1);
    EXPECT_EQ(sound.activity(channel), audio::Activity::Stopped);
    EXPECT_EQ(sound.statistics().openChannels, 0);
    // Waiting again and rechecking catches a second end or free call arriving late.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(reports.frees.load(), 1);
    EXPECT_EQ(reports.ends.load(), 1);

    // The handle stays dead: a new channel gets another one.
    const audio::Handle next = sound.openUrl(servers.url("MP3"), {}, {});
    ASSERT_NE(next, 0u);
    // The dead handle is not reused for a new channel.
    EXPECT_NE(next, channel);
    EXPECT_EQ(sound.activity(channel), audio::Activity::Stopped);
    // Freeing an already freed handle fails.
    EXPECT_FALSE(sound.freeChannel(channel));
    sound.free();
    // free() of the whole system ends the new channel as well.
    EXPECT_EQ(sound.activity(next), audio::Activity::Stopped);
}

TEST(StreamEnds, SilentServersEndAfterFifteenSeconds) {
    const fixture::LoopbackFixture servers;
    ASSERT_TRUE(servers.available());
    audio::SoundSystem sound;
    ASSERT_TRUE(sound.init({.forceSilentOutput = true}));

    // Headers and then nothing: the open gives up.
    auto silent = std::async(std::launch::async, [&] {
        // Runs on its own thread so that this open's 15 s wait overlaps the stall check below.
        const auto start = std::chrono::steady_clock::now();
        const audio::Handle channel = sound.openUrl(servers.url("SILENT"), {}, {});
        const int error = audio::lastError();
        return std::make_tuple(channel, error, std::chrono::steady_clock::now() - start);
    });

    // Data, then nothing: the channel ends and is freed.
    Reports reports;
    const audio::Handle channel = sound.openUrl(servers.url("STALL"), {}, reports.download());
    ASSERT_NE(channel, 0u) << audio::lastError();
    ASSERT_TRUE(sound.setFreeCallback(channel, reports.free()));
    ASSERT_TRUE(sound.play(channel));
    ASSERT_TRUE(waitFor([&] { return reports.bytes > 0; }, 5s));
    // Tracks the last moment new bytes arrived; the loop ends when the end is reported or 25 s
    // pass without data.
    std::uint64_t bytes = reports.bytes;
    auto lastData = std::chrono::steady_clock::now();
    while (reports.ends == 0 && std::chrono::steady_clock::now() - lastData < 25s) {
        if (reports.bytes != bytes) {
            bytes = reports.bytes;
            lastData = std::chrono::steady_clock::now();
        }
        // Once no data has come for 5 s the channel must already report Stalled.
        if (std::chrono::steady_clock::now() - lastData > 5s) {
            EXPECT_EQ(sound.activity(channel), audio::Activity::Stalled);
        }
        std::this_thread::sleep_for(50ms);
    }
    const double quiet = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastData).count();
    EXPECT_EQ(reports.ends.load(), 1);
    // The end must come about 15 s after the last data, within 1.5 s either way.
    EXPECT_NEAR(quiet, 15.0, 1.5);
    ASSERT_TRUE(waitFor([&] { return reports.frees > 0; }, 5s));
    EXPECT_EQ(reports.frees.load(), 1);
    EXPECT_EQ(sound.activity(channel), audio::Activity::Stopped);

    // The open that only got headers fails with ErrorTimeout after about the same 15 s.
    const auto [silentChannel, silentError, took] = silent.get();
    EXPECT_EQ(silentChannel, 0u);
    EXPECT_EQ(silentError, audio::ErrorTimeout);
    EXPECT_NEAR(std::chrono::duration<double>(took).count(), 15.0, 1.5);
}

} // namespace
